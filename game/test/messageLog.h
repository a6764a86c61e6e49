// The messages a test's code made the game show (the loading console's, the HUD's, the message
// boxes), read back from the game event log, which the object opens on a file of its own while
// it lives. The game has one event log: one such object at a time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../integration/test/eventLogReader.h"
#include "common/eventLog.h"

class MessageLog {
 public:
  // One message box: its caption and its text.
  struct Box {
    std::string caption, text;
  };

  MessageLog() : path_(::testing::TempDir() + "messages_" + std::to_string(getpid()) + ".log") { Clear(); }
  ~MessageLog() {
    EventLogOpenFile("");
    std::remove(path_.c_str());
  }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Forgets the messages logged so far.
  void Clear() {
    EventLogOpenFile("");
    std::remove(path_.c_str());
    EventLogOpenFile(path_);
  }
  // How far the log has come: a mark for the readers below that take only what follows it.
  std::streamoff End() const {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    return in ? std::streamoff(in.tellg()) : 0;
  }
  // The messages from where ("load": the loading console, "hud": the HUD's message window)
  // logged since the last Clear (or the mark), in order.
  std::vector<std::string> Messages(const std::string& where = "load", std::streamoff from = 0) const {
    std::vector<std::string> out;
    for (const integrationtest::GameEvent& e : Read(where, from)) out.push_back(e["text"]);
    return out;
  }
  bool Said(const std::string& text) const {
    const std::vector<std::string> all = Messages();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // The message boxes shown since the last Clear (or the mark), in order.
  std::vector<Box> Boxes(std::streamoff from = 0) const {
    std::vector<Box> out;
    for (const integrationtest::GameEvent& e : Read("box", from)) out.push_back({e["caption"], e["text"]});
    return out;
  }

 private:
  std::vector<integrationtest::GameEvent> Read(const std::string& where, std::streamoff from) const {
    std::vector<integrationtest::GameEvent> out;
    std::ifstream in(path_, std::ios::binary);
    if (from > 0) in.seekg(from);
    for (std::string line; std::getline(in, line);) {
      integrationtest::GameEvent e = integrationtest::ParseGameEvent(line);
      if (e.Kind() == "message" && e["where"] == where) out.push_back(std::move(e));
    }
    return out;
  }

  std::string path_;
};
