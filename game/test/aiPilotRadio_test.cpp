// The pilot's commands and radio: replies to the lancemate menu's commands, who gets a radio
// set, the reactions to hits and kills, and cue lookup for long sound tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aiRadio.h"
#include "aiFixture.h"
#include "missionFixture.h"
#include "qUtil.h"
#include "world/aiOrderNets.h"
#include "world/sensors.h"

namespace {

using korv3test::AiTest;
using korv3test::CountingOrder;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

// Stands in for a pilot with a radio. PlayCue writes the cue name into a list instead of sounding
// it, so a test can compare the exact replies and their order. The speaks flag is what the code
// under test gets when it asks for a radio set.
class SpeakingPilot : public RecordingPilot {
 public:
  using RecordingPilot::RecordingPilot;
  bool HasRadioSet() override { return speaks; }
  void PlayCue(const char* cue) override { cues.emplace_back(cue); }
  std::vector<std::string> cues;
  bool speaks = true;
};

class PilotRadioTest : public AiTest {
 protected:
  // Each call appends a new contact to the observer's list, so a second call for the same pair
  // would leave two.
  SensorContact* contactOf(CVehicle* observer, CWorldEntity* other) {
    auto* c = new SensorContact(observer, other);
    observer->contacts.push_back(c);
    return c;
  }
};

TEST_F(PilotRadioTest, CommandsAndTheirReplies) {
  SpeakingPilot pilot;
  DrivingVehicle* v = drive(&pilot, 0, 0);  // team 2
  auto* friendly = make<DrivingVehicle>("friend", 0, -30, 2);
  auto* enemy = make<DrivingVehicle>("enemy", 0, 30, 1);
  SensorContact* f = contactOf(v, friendly);
  SensorContact* e = contactOf(v, enemy);
  // A default-constructed contact, not a null pointer. Following it is refused, while entries 5
  // and 11 are accepted with no contact at all.
  SensorContact none;
  struct Case {
    int entry;
    SensorContact* contact;
    int result;
    const char* reply;
    // An accepted order shows as a second layer, and a refused one leaves the single layer of
    // IdleNet.
    int layers;  // after the command, from one layer
  } cases[] = {
      {3, f, 1, "follow", 2},
      {4, e, 1, "follow", 2},
      {3, &none, 0, "disregard_order", 1},
      {5, nullptr, 1, "stop", 2},
      {6, e, 1, "confirm_order", 2},
      {6, f, 0, "disregard_order", 1},
      {7, f, 1, "confirm_order", 2},
      {7, e, 0, "disregard_order", 1},
      {8, f, 1, "confirm_order", 2},
      {9, f, 0, "disregard_order", 1},
      {10, f, 0, "disregard_order", 1},
      {11, nullptr, 1, "disengages_order", 1},  // one layer: nothing to pop, still 1
      {12, e, 1, "confirm_order", 2},
      {13, f, 1, "confirm_order", 2},
      {99, f, 0, "disregard_order", 1},
  };
  for (const Case& c : cases) {
    // Puts the stack back to one layer, so that an order accepted in one case does not count in
    // the next.
    pilot.AssignOrderNet(IdleNet());
    pilot.cues.clear();
    EXPECT_EQ(pilot.RadioCommand(c.entry, c.contact), c.result) << c.entry;
    // Comparing the whole list requires exactly one reply, so silence and a second cue both fail.
    EXPECT_EQ(pilot.cues, std::vector<std::string>{c.reply}) << c.entry;
    EXPECT_EQ(pilot.LayerCount(), c.layers) << c.entry;
  }
  // Following replaces what the pilot was doing with the escort, on the entity's set.
  pilot.AssignOrderNet(IdleNet());
  CountingOrder order;
  // This makes two layers. FollowA must leave two as well, not three: the counting order's layer
  // goes, its instance destroyed once, and the escort takes its place.
  pilot.PushAction(&order);
  EXPECT_EQ(pilot.FollowA(f), 1);
  EXPECT_EQ(pilot.LayerCount(), 2);
  EXPECT_EQ(pilot.TopLayer()->Net(), friendly->GetOrderSet());
  EXPECT_EQ(order.destroyed, 1);

  // With no radio set, entry 9 would still be refused, but its "disregard_order" must not reach
  // PlayCue.
  pilot.speaks = false;
  pilot.cues.clear();
  pilot.RadioCommand(9, f);
  EXPECT_TRUE(pilot.cues.empty());
}

TEST_F(PilotRadioTest, OnlyThePlayersSideGetsARadioSet) {
  auto* player = make<DrivingVehicle>("player", 0, 0, DefaultTeamCode(0));
  struct Case {
    const char* tag;
    uint32_t team;
    bool withPlayer;
    bool radio;
  } cases[] = {
      {"wolf", DefaultTeamCode(0), true, true},
      {"wolf", DefaultTeamCode(1), true, false},  // an enemy never speaks
      {"wolf", DefaultTeamCode(1), false, true},
      {"", DefaultTeamCode(0), true, false},
  };
  for (const Case& c : cases) {
    // The player's mech is set before the pilot is built, because the radio is checked straight
    // after construction with no later call that could create it.
    SetPlayerMech(c.withPlayer ? player : nullptr);
    CAiPilotParams p;
    p.block.teamCode = static_cast<int32_t>(c.team);
    p.soundTag = c.tag;
    RecordingPilot pilot(p);
    EXPECT_EQ(pilot.radio != nullptr, c.radio) << c.tag << " " << c.team;
  }
}

TEST_F(PilotRadioTest, ReactionsToHitsKillsAndTheLossOfTheVehicle) {
  auto* player = make<DrivingVehicle>("player", 0, 0, 2);
  SetPlayerMech(player);
  SpeakingPilot pilot;
  DrivingVehicle* v = drive(&pilot, 0, -100);
  auto* enemy = make<DrivingVehicle>("enemy", 0, -150, 1);
  v->playerContact = contactOf(v, player);

  // The distance is squared: 400 is 20 units and draws no call, while 10000 below is 100 units and
  // does.
  v->playerContact->squaredDistance = 400;  // the player is near: no call
  pilot.OnHit(nullptr, nullptr, 1, enemy);
  EXPECT_TRUE(pilot.cues.empty());
  v->playerContact->squaredDistance = 10000;
  pilot.OnHit(nullptr, nullptr, 1, enemy);
  pilot.OnHit(nullptr, nullptr, 1, v);  // its own hits say nothing
  pilot.OnKill(enemy);
  pilot.OnKill(player);
  pilot.OnOwnerDestroyed();
  // Five calls leave three cues: the hit by its own vehicle adds none, and just one of the two
  // kills is announced.
  EXPECT_EQ(pilot.cues, (std::vector<std::string>{"call_help", "last_shot", "ejecting"}));

  // The player shooting an ally: a complaint each hit; past 3 s of hits the lance turns.
  pilot.cues.clear();
  const uint32_t enemies = player->enemies;
  // The hits are 1.5 s apart, so the third falls exactly 3 s after the first (13 - 10) and the
  // enemy mask must not have changed yet. The fourth, at 14.5, is 4.5 s after it. These times are
  // exact in a float, which the boundary check relies on.
  for (float t : {10.0f, 11.5f, 13.0f}) {
    qTimerGameTime = t;
    pilot.OnHit(nullptr, nullptr, 1, player);
  }
  EXPECT_EQ(pilot.cues.size(), 3u);
  EXPECT_EQ(player->enemies, enemies);  // 3 s exactly is not past it
  qTimerGameTime = 14.5f;
  pilot.OnHit(nullptr, nullptr, 1, player);
  EXPECT_NE(player->enemies, enemies);
  // The contact and the global clock are put back so that teardown and later tests do not start
  // from this scene.
  v->playerContact = nullptr;
  qTimerGameTime = 0;
}

TEST(AiRadio, CueNamesAndLongTags) {
  EXPECT_STREQ(AiRadioCueName(RADIO_DISREGARD_ORDER), "disregard_order");
  EXPECT_EQ(AiRadioCueIndex("out_of_ammo"), RADIO_OUT_OF_AMMO);
  EXPECT_EQ(AiRadioCueIndex("shout"), -1);
  // The count is one past the last cue, so it has no name.
  EXPECT_EQ(AiRadioCueName(RADIO_CUE_COUNT), nullptr);
  const std::string tag(40, 'k');
  // The full name is 40 + 1 + 16 = 57 characters and must come back uncut.
  EXPECT_EQ(AiRadioSoundName(tag.c_str(), "disengages_order"), tag + "_disengages_order");
}

class RadioSounds : public missiontest::SoundFixture {};

TEST_F(RadioSounds, AFortyCharacterTagFindsItsCues) {
  const std::string tag(40, 'k');
  // The sound set defines two cues under the long tag. The loop below then checks that both are
  // found and that each other index stays null.
  open("SYNTAX 2 SETS (\"a\" ((\"" + tag + "_disengages_order\" \"d.wav\") (\"" + tag + "_follow\" \"f.wav\")))",
       {"d", "f"});
  ASSERT_EQ(qSndLoadSet("a"), 1);
  CAiRadioSet set(tag.c_str());
  for (int i = 0; i < RADIO_CUE_COUNT; ++i)
    EXPECT_EQ(set.Sound(i) != nullptr, i == RADIO_DISENGAGES_ORDER || i == RADIO_FOLLOW) << AiRadioCueName(i);
  set.Play(RADIO_FOLLOW);
  set.Play(RADIO_NUKE);  // a null handle plays nothing
}

}  // namespace
