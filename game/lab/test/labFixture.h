// The lab tests' fixture: the sample lab screen over two chassis with built-in
// configurations, the pilot profile and a stock, and the answers to the lab's questions.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "../../../engine/qTwoD/test/dialogFixture.h"
#include "../../test/sampleChassis.h"
#include "common/options.h"
#include "core/plCore.h"
#include "lab/labAnswer.h"
#include "lab/labMenu.h"
#include "lab/labState.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qClass.h"
#include "qError.h"
#include "qList.h"
#include "qRandom.h"
#include "qSettings.h"

namespace labtest {

using namespace twodtest;

// Grondar (100 tons, sphere, first in table order) and Threnn (55 tons, sphere) come from the
// game's test constants.
constexpr int kCorrask = 2;  // 50 tons, clan

inline int gAnswer = 1;
inline std::vector<int> gAsked;
inline int answer(int textId) {
  gAsked.push_back(textId);
  return gAnswer;
}

// Three chassis with built-in configurations: armour and engine only, so the masses are known.
inline const char* kThrennDfn =
    "version 2 firepoints (fp (part larm)) configurations ("
    " std (engine (rating 200) armor (mass 4 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0))"
    " heavy (engine (rating 300) armor (mass 8 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0)))";
inline const char* kCorraskDfn =
    "version 2 firepoints (fp (part larm)) configurations ("
    " basic (engine (rating 250) armor (mass 5 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0)))";
inline const char* kGrondarDfn =
    "version 2 firepoints (fp (part larm)) configurations ("
    " assault (engine (rating 300) armor (mass 12 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0)))";

class LabTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    namespace fs = std::filesystem;
    const std::string source = KORV3_SOURCE_DIR;
    for (const char* f : {"detail.qrd", "dlgVantryII.qrd"})
      fs::copy_file(source + "/data/sample/" + f, f, fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    korv3test::writeFile("dfn_threnn.qrd", kThrennDfn);
    korv3test::writeFile("dfn_corrask.qrd", kCorraskDfn);
    korv3test::writeFile("dfn_grondar.qrd", kGrondarDfn);
    ASSERT_NE(CMechLib::ChassisDefinition(kThrenn), nullptr);
    ASSERT_NE(CMechLib::ChassisDefinition(kCorrask), nullptr);
    gLabAnswerHook = answer;
    gAnswer = 1;
    gAsked.clear();
    profile = std::make_unique<CPilotProfile>("Ace");
    profile->unsaved = 0;
  }
  void TearDown() override {
    LabState().FreeMenu();
    Lab() = LabContext{};
    gLabAnswerHook = nullptr;
    profile.reset();
    CMechLib::Unload();
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  // The instant-action record with n slots of these chassis, as the lab's current record.
  CPilotRecord* instantAction(std::initializer_list<int> chassis) {
    auto* r = static_cast<CInstantActionRecord*>(profile->GetRecord(PILOT_RECORD_INSTANT_ACTION));
    bool first = true;
    for (int c : chassis) {
      if (first)
        r->GetMechSlot(0)->chassisId = c;
      else
        r->AddMech(c, true, nullptr, 0);
      first = false;
    }
    return r;
  }
  // Opens the lab on the profile's current record the way the state's Enter does.
  CLabMenu* open(bool stockOnly = false) {
    Lab().profile = profile.get();
    Lab().inventory = &stock;
    Lab().stockOnly = stockOnly;
    EXPECT_EQ(LabState().Enter(), 1);
    return LabMenu();
  }
  CMechConfig* config() { return CLabMenu::Config(); }

  std::unique_ptr<CPilotProfile> profile;
  CSalvageInventory stock;
};

}  // namespace labtest
