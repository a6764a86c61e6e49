// A started engine (lists, images, models, scene) with one interpreter whose prints are kept
// line by line; tests write their scripts into the test's own temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qInterp.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"
#include "testSupport.h"

namespace interptest {

// Starts a small engine and one interpreter around each test and offers helpers to run script text
// and search the prints. The interpreter is made after the engine and dropped before it stops. Its
// prints pass through capture into gOutput, one element per print, where Printed and BadCommands
// look. gOutput is shared by the whole process: SetUp empties it, NewInterp does not.
inline std::vector<std::string> gOutput;

inline void capture(const char* format, va_list args) {
  // Prints longer than 2047 characters are cut to fit.
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  gOutput.emplace_back(text);
}

inline void startEngine() {
  qListPoolInit(64);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
}

inline void stopEngine() {
  qInterpScrollAlwaysClear();
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qPathListFreeDefault();
  qListPoolTerm();
  qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
}

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    gOutput.clear();
    startEngine();
    NewInterp();
  }
  void TearDown() override {
    interp_.reset();
    stopEngine();
  }
  void NewInterp() {
    // The old interpreter is gone before the next is built. hit_, other_ and ratio_ keep their
    // values, so a test that loops over cases has to reset them itself.
    interp_.reset();
    interp_ = std::make_unique<CQInterp>("interp.qbd", ".;qbd");
    interp_->SetOutput(capture);
    interp_->AddVariable("hit", Q_VAR_INT, &hit_);
    interp_->AddVariable("other", Q_VAR_INT, &other_);
    interp_->AddVariable("ratio", Q_VAR_FLOAT, &ratio_);
  }
  // Runs the text as the script "test.gs".
  bool Run(const std::string& text, const char* path = "test.gs") {
    korv3test::writeFile(path, text);
    return interp_->Source(path);
  }
  static bool Printed(const std::string& text) {
    for (const std::string& line : gOutput)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static int BadCommands() {
    int n = 0;
    // rfind from position 0 matches at the start of the line only.
    for (const std::string& line : gOutput) n += line.rfind("BadCommand", 0) == 0;
    return n;
  }

  std::unique_ptr<CQInterp> interp_;
  int hit_ = 0;
  int other_ = 0;
  float ratio_ = 0;
};

}  // namespace interptest
