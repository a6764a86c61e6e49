// A play scenario: the program on a copy of the run tree, driven by an input script of
// game/integration/test/play/, with the game event log and the sound capture on; then checked
// as a player sees and hears it (playCheck.h). A scenario that fails keeps its pictures, log,
// capture and the program's logs under the build tree (play-artifacts/<test>/) and says where.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "eventLogReader.h"
#include "playCheck.h"
#include "runTreeFixture.h"

namespace integrationtest {

class PlayScenario : public RunTreeTest {
 protected:
  // Each scenario in a folder of its own, so that several run in one process too.
  void SetUp() override {
    namespace fs = std::filesystem;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    outer_ = fs::current_path();
    const fs::path own = outer_ / (std::string(info->test_suite_name()) + "." + info->name());
    fs::create_directories(own);
    fs::current_path(own);
    RunTreeTest::SetUp();
  }
  void TearDown() override {
    // KORV3_KEEP_PLAY_ARTIFACTS=1 keeps them after a passing run too, to look at the pictures.
    if ((HasFailure() || std::getenv("KORV3_KEEP_PLAY_ARTIFACTS")) && !bin_.empty()) KeepArtifacts();
    if (!outer_.empty()) std::filesystem::current_path(outer_);
  }

  // The script's full path: play/<name> beside this test (a full path stays as it is: a script
  // the test wrote).
  static std::string PlayScriptPath(const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : std::string(KORV3_TEST_DIR) + "/play/" + name;
  }

  // Plays the script headless with the event log and the sound capture; the program's status.
  // Each run starts a fresh log and capture.
  int PlayScenarioScript(const std::string& script, const std::vector<std::string>& env = {}, int frames = 30000) {
    namespace fs = std::filesystem;
    fs::remove(EventsPath());
    fs::remove(CapturePath());
    std::vector<std::string> all = {home_,
                                    "KORV3_BACKEND=headless",
                                    "KORV3_INPUT_SCRIPT=" + PlayScriptPath(script),
                                    "KORV3_EXIT_AFTER_FRAMES=" + std::to_string(frames),
                                    "KORV3_EVENT_LOG=" + EventsPath(),
                                    "KORV3_SOUND_CAPTURE=" + CapturePath()};
    all.insert(all.end(), env.begin(), env.end());
    return run({KORV3_PROGRAM}, bin_, all);
  }

  // The 3-D device (OpenGL) or the software rasteriser for the next runs: the install options'
  // accelerator byte in the per-user settings store, as the installer leaves it for a machine
  // with a 3-D card. `accelerator` is that byte: bit 0 the card's small textures, bits 1 and 2
  // its larger ones (bit 2 the high-detail textures, with which hits cut holes into mech skins).
  void UseHardware(bool on, unsigned long accelerator = 0x01) {
    const std::string path = Home() + "/machine.reg";
    std::string text = korv3test::readFile(path);
    const size_t at = text.find("\"InstallOptions\"=dword:");
    if (at != std::string::npos) {
      const size_t digits = at + 23;
      const unsigned long v = std::stoul(text.substr(digits, 8), nullptr, 16);
      char value[16];
      std::snprintf(value, sizeof value, "%08lx", (v & ~0xFFul) | (on ? (accelerator & 0xFFul) : 0ul));
      text.replace(digits, 8, value);
    }
    korv3test::writeFile(path, text);
  }

  std::filesystem::path outer_;

  std::string EventsPath() const { return bin_ + "/events.log"; }
  std::string CapturePath() const { return bin_ + "/capture.wav"; }
  std::vector<GameEvent> Events() const { return ReadGameEvents(EventsPath()); }
  playcheck::Picture Shot(const std::string& name) const { return playcheck::ReadPpm(bin_ + "/" + name); }
  playcheck::Sound Capture() const { return playcheck::ReadWav(CapturePath()); }

  // The picture's text read back; the test is skipped when tesseract is not installed.
  std::string ReadText(const std::string& picture) { return ReadText(Shot(picture), picture); }
  // The same of a picture made by the test (a part of a shot); `name` names its work files.
  std::string ReadText(const playcheck::Picture& p, const std::string& name) {
    std::string error;
    const std::string text = playcheck::Ocr(p, bin_ + "/" + name + ".ocr", &error);
    if (!error.empty()) ADD_FAILURE() << "reading " << name << ": " << error;
    return text;
  }

  // Copies what the run left (pictures, logs, capture, OCR text) to play-artifacts/<test>/.
  void KeepArtifacts() {
    namespace fs = std::filesystem;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(KORV3_PLAY_ARTIFACTS) / (std::string(info->test_suite_name()) + "." + info->name());
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    for (const auto& e : fs::directory_iterator(bin_, ec)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".ppm" || ext == ".log" || ext == ".wav" || ext == ".txt" || ext == ".out" || ext == ".err" ||
          ext == ".png")
        fs::copy(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing, ec);
    }
    std::cout << "The scenario's pictures, event log, sound capture and logs: " << dir.string() << std::endl;
  }
};

// Fails the test with the check's words when it did not hold.
#define PLAY_CHECK(check)                    \
  do {                                       \
    const std::string failed_ = (check);     \
    EXPECT_TRUE(failed_.empty()) << failed_; \
  } while (0)

}  // namespace integrationtest
