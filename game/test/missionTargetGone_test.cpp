// The sample mission with its chassis, launched and run without drawing: a pilot that fights a
// mech which then dies lets go of it at once, and its orders turn from the fight.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "../integration/test/eventLogReader.h"
#include "ai/aiPilot.h"
#include "common/eventLog.h"
#include "common/soundCue.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "qEntity.h"
#include "qModel.h"
#include "qSound.h"
#include "qUtil.h"
#include "sampleChassisFixture.h"
#include "sampleMissionFixture.h"
#include "shell/coreFrameSteps.h"
#include "world/aiOrderNets.h"
#include "world/aiSwitch.h"
#include "world/entities.h"
#include "world/mission.h"

namespace {

using integrationtest::GameEvent;

class MissionTargets : public missiontest::SampleMissionTest {
 protected:
  void load() {
    CMission& m = Mission();
    ASSERT_TRUE(m.LoadWaynets());
    ASSERT_TRUE(m.StartLoader());
    while (!m.WaitForLoad()) {
      std::lock_guard<std::mutex> hold(SoundLookupLock());
      qSndUpdate(0);
    }
    ASSERT_TRUE(m.loaded);
  }
  // One in-mission frame without drawing, as the frame renderers run it.
  static void frame(float dt) {
    qTimerFrameTime = dt;
    qTimerGameTime += dt;
    gwListRunActionCallbacks();
    {
      std::lock_guard<std::mutex> hold(SoundLookupLock());
      qSndUpdate(1);
    }
    gCoreFrameSteps.sensorPass();
    gCoreFrameSteps.missionUpdate(dt);
    gCoreFrameSteps.tickMech(dt);
  }
  static CMech* mechNamed(const char* name) {
    CQMovingEntity* e = qEntFindByName(name);
    CWorldEntity* w = e ? e->AsWorldEntity() : nullptr;
    return w ? w->AsMech() : nullptr;
  }
};

// An enemy pilot of the sample lance engages (a layer on its foe's attack order, the foe its
// target); the foe dies: the pilot lets go of it at once, and its orders leave the fight.
TEST_F(MissionTargets, APilotWhoseTargetDiesLetsGoOfItAndLeavesTheFight) {
  ASSERT_EQ(gModCreateModelArray(), 0);
  writeSampleChassis();
  ASSERT_FALSE(HasFatalFailure());
  load();
  ASSERT_TRUE(Mission().Launch());
  AiEnable();  // as the in-mission state does when it starts the mission
  const std::string log = ::testing::TempDir() + "missionTargets_" + std::to_string(getpid()) + ".log";
  std::remove(log.c_str());
  EventLogOpenFile(log);

  CMech* hunter = nullptr;
  CAiPilot* pilot = nullptr;
  CWorldEntity* foe = nullptr;
  for (int f = 0; f < 300 && !foe; ++f) {
    frame(1.0f / 30.0f);
    for (const char* name : {"threnn_alpha", "quenlet_bravo", "grondar_charlie", "threnn_delta"}) {
      CMech* m = mechNamed(name);
      CAiPilot* p = m && m->GetController() ? m->GetController()->GetAiPilot() : nullptr;
      COrderNet* net = p && p->TopLayer() ? p->TopLayer()->Net() : nullptr;
      COrderSet* set = net ? net->AsOrderSet() : nullptr;
      if (!set || !set->owner || !set->owner->AsMech()) continue;
      hunter = m, pilot = p, foe = set->owner;
      break;
    }
  }
  ASSERT_NE(foe, nullptr) << "an enemy pilot engaged within ten seconds";
  auto contact = std::find_if(hunter->contacts.begin(), hunter->contacts.end(),
                              [&](SensorContact* c) { return c->GetEntity() == foe; });
  ASSERT_NE(contact, hunter->contacts.end()) << "the hunter senses its foe";
  hunter->SetTarget(*contact, false);
  COrderNet* fight = pilot->TopLayer()->Net();

  CMech* dying = foe->AsMech();
  ASSERT_NE(dying->torso, nullptr);
  dying->torso->OnDestroyed(0, 0);
  EXPECT_EQ(hunter->currentTarget, nullptr) << "let go at once";
  // The target goes at once; the orders leave the fight by their own steps, which may first finish
  // a manoeuvre begun under fire (its length is drawn at random): within ten seconds.
  // (The fight is a layer on the dead mech's own order set.)
  const auto fightsTheDead = [&] { return pilot->TopLayer() && pilot->TopLayer()->Net() == fight; };
  for (int i = 0; i < 300 && fightsTheDead(); ++i) frame(1.0f / 30.0f);
  EventLogOpenFile("");

  const std::string who = ShownName(hunter), dead = ShownName(foe);
  size_t gone = 0, orderAfter = 0;
  const std::vector<GameEvent> events = integrationtest::ReadGameEvents(log);
  for (size_t i = 0; i < events.size(); ++i) {
    const GameEvent& e = events[i];
    if (e.Kind() != "ai" || e["pilot"] != who) continue;
    if (e["change"] == "target gone" && e["target"] == dead && gone == 0) gone = i + 1;
    if (e["change"] == "order" && gone != 0 && orderAfter == 0) orderAfter = i + 1;
  }
  EXPECT_NE(gone, 0u) << who << "'s target gone in the log";
  EXPECT_NE(orderAfter, 0u) << "and an order change of " << who << " after it";
  EXPECT_FALSE(fightsTheDead()) << "the fight with the dead mech is gone";
  std::remove(log.c_str());
  AiDisable();
  ASSERT_TRUE(Mission().Unload(false));
}

}  // namespace
