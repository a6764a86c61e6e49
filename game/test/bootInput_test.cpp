// The start-up application quits on Esc through the command map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../../tools/sampleData.h"
#include "boot.h"
#include "core/plApp.h"
#include "core/plCore.h"
#include "qInput.h"
#include "testSupport.h"

namespace {

using korv3test::KeepStreams;

struct Script {
  uint64_t escAt = 0;
  uint64_t giveUpAt = 0;
  bool gaveUp = false;
};

void onPass(uint64_t pass, void* ctx) {
  auto* s = static_cast<Script*>(ctx);
  if (pass == s->escAt) plInScriptKey(0x01, true);
  if (pass == s->giveUpAt) {
    s->gaveUp = true;
    plMsgPostQuit(3);
  }
}

TEST(BootState, EscQuitsThroughTheCommandMap) {
  // The start-up state runs only with its world to show.
  ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
  std::filesystem::current_path("run/bin");
  Script script;
  script.escAt = 20;
  script.giveUpAt = 400;
  plTimeSetManual(true);
  plAppSetPassHook(onPass, &script);
  int rc;
  uint64_t passes;
  {
    KeepStreams keep;
    CBootApp app;
    char name[] = "korv3";
    char* argv[] = {name, nullptr};
    rc = plAppMain(1, argv);
    passes = plAppPassCount();
  }
  plAppSetPassHook(nullptr, nullptr);
  plTimeSetManual(false);
  EXPECT_FALSE(script.gaveUp);
  EXPECT_EQ(rc, 0);
  EXPECT_LT(passes, 30u);
  EXPECT_EQ(qInCmdMapCurrent(), nullptr);  // the map went with the application
  std::filesystem::current_path("../..");
}

}  // namespace
