// The messages of a test's loads and missions (the loading console's, the HUD's), read back
// from the game event log, which the object opens on a file of its own while it lives.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/eventLog.h"

class LoadMessageLog {
 public:
  LoadMessageLog() : path_(::testing::TempDir() + "load_messages_" + std::to_string(getpid()) + ".log") { Clear(); }
  ~LoadMessageLog() {
    EventLogOpenFile("");
    std::remove(path_.c_str());
  }
  LoadMessageLog(const LoadMessageLog&) = delete;
  LoadMessageLog& operator=(const LoadMessageLog&) = delete;

  // Forgets the messages logged so far.
  void Clear() {
    EventLogOpenFile("");
    std::remove(path_.c_str());
    EventLogOpenFile(path_);
  }
  // The messages from where ("load": the loading console, "hud": the HUD's message window)
  // logged since the last Clear, in order.
  std::vector<std::string> Messages(const std::string& where = "load") const {
    const std::string from = "\"where\": \"" + where + "\", \"text\": \"";
    std::vector<std::string> out;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(from);
      if (at == std::string::npos) continue;
      std::string text;
      for (size_t i = at + from.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        text += line[i];
      }
      out.push_back(text);
    }
    return out;
  }
  bool Said(const std::string& text) const {
    const std::vector<std::string> all = Messages();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

 private:
  std::string path_;
};
