// A dialog screen over the sample rules, one dialog file and the message catalogue, with a
// per-user folder inside the test's own folder and a new current pilot: the set-up the front
// end's screens that read and write a pilot share.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "pilot/pilotProfile.h"
#include "qSave.h"
#include "qSettings.h"
#include "qUtil.h"

class PilotDialogTest : public twodtest::DialogScreenTest {
 protected:
  // The rules, the sample dialog file and the messages, opened; then a pilot named `name`
  // in a per-user folder `folder` of the test's own, made current.
  void SetUpPilot(const char* dialogFile, const char* folder, const char* name) {
    namespace fs = std::filesystem;
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
    fs::copy_file(src + "sample/detail.qrd", "detail.qrd", fs::copy_options::overwrite_existing);
    fs::copy_file(src + "sample/" + dialogFile, dialogFile, fs::copy_options::overwrite_existing);
    fs::copy_file(src + "korv3Msg.msg", "korv3Msg.msg", fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    qLocInit("korv3Msg.msg");
    home = (fs::current_path() / folder).string();
    if (const char* old = std::getenv("KORV3_HOME")) oldHome = old;
    setenv("KORV3_HOME", home.c_str(), 1);
    qSaveInit();
    plMkdirs(PilotGamesDirectory().c_str());
    pilot = PilotProfileCreate(name);
    ASSERT_NE(pilot, nullptr);
  }
  void TearDown() override {
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    qSaveTerm();
    oldHome.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", oldHome.c_str(), 1);
    qLocTerm();
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }

  CPilotProfile* pilot = nullptr;
  std::string home, oldHome;
};
