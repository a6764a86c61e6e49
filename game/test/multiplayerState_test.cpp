// The Multiplayer State around its screens: the pilot first (and back to the menu when it is
// cancelled), then the session screen, the lobby room after hosting, the new-team screen in its
// two modes and back, the start into the Load state, and the main menu's button that reaches it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/aivReader.h"
#include "core/plCore.h"
#include "gtest/gtest.h"
#include "mech/mechLib.h"
#include "mpPeers.h"
#include "net/multiplayerGame.h"
#include "net/netRemote.h"
#include "net/plNet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qError.h"
#include "qInput.h"
#include "qList.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qUtil.h"
#include "shell/app.h"
#include "shell/briefing.h"
#include "shell/entryStates.h"
#include "shell/multiplayerState.h"
#include "shell/pilotScreen.h"
#include "testSupport.h"
#include "world/objective.h"

namespace {

using Commands = std::vector<std::string>;

// The application's queue of state commands, read as "push Pilot State", "pop 1", ...
class App : public CQMechApp {
 public:
  Commands Take() {
    Commands out;
    for (const auto& c : queue_) {
      const std::string name = c->state && c->state->GetName() ? c->state->GetName() : "";
      out.push_back(c->op == Q_STATE_POP    ? "pop " + std::to_string(c->arg)
                    : c->op == Q_STATE_PUSH ? "push " + name
                                            : "switch " + name);
    }
    queue_.clear();
    return out;
  }
};

class MultiplayerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg"));
    qLocInit("korv3Msg.msg");
    plMkdirs(PilotGamesDirectory().c_str());
    plNetLoopbackConfigure(plNetLinkModel{});
    MpSelectPeer(0);
    SetEntryPilotState(&pilots);
    ana = PilotProfileCreate("Ana");
    SetCurrentPilot(ana);
  }
  void TearDown() override {
    SetEntryPilotState(nullptr);
    SetCurrentPilot(nullptr);
    qNetShutdown();
    PilotProfileFreeAll();
    qLocTerm();
  }
  int TcpIndex() {
    const auto& list = qNetEnumConnections();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]->kind == 2) return static_cast<int>(i);
    return -1;
  }
  App app;
  CPilotState pilots;
  CPilotProfile* ana = nullptr;
};

TEST_F(MultiplayerStateTest, CancellingThePilotLeavesNetworkPlay) {
  CMultiplayerState state;
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_EQ(app.Take(), (Commands{"push Pilot State"}));
  EXPECT_EQ(pilots.Mode(), PILOT_RECORD_MULTIPLAYER);
  EXPECT_EQ(state.Requested(), CMultiplayerState::kSession);
  state.Resume(3);
  EXPECT_EQ(app.Take(), (Commands{"pop 1"}));
  EXPECT_FALSE(app.IsNetworkOn());
  state.Exit();
  // With a pilot, Escape on the session screen leaves network play like its Cancel.
  ASSERT_EQ(state.Enter(), 1);
  state.Resume(2);
  state.Frame();
  app.Take();
  ASSERT_TRUE(app.IsNetworkOn());
  state.OnEscape();
  EXPECT_EQ(app.Take(), (Commands{"pop 1"}));
  EXPECT_FALSE(app.IsNetworkOn());
  state.Exit();
}

TEST_F(MultiplayerStateTest, HostThenTheRoomThenTheNewTeamScreenAndTheStart) {
  CMultiplayerState state;
  ASSERT_EQ(state.Enter(), 1);
  app.Take();
  state.Resume(2);
  EXPECT_TRUE(app.IsNetworkOn());
  EXPECT_EQ(state.Pilot(), ana);
  ASSERT_NE(ana->CurrentRecord(), nullptr);
  EXPECT_EQ(ana->CurrentRecord()->GetKind(), PILOT_RECORD_MULTIPLAYER);
  EXPECT_EQ(state.Session().playerName, "Ana");
  state.Frame();
  EXPECT_EQ(state.Shown(), CMultiplayerState::kSession);

  // Hosting asks for the room, which the next frame enters.
  CMpSessionDialog& session = state.Session();
  session.connectionSelection = TcpIndex();
  ASSERT_TRUE(session.SelectConnection(true));
  session.teamChecked = true;
  session.OnCommand(kSessionHost);
  ASSERT_TRUE(qNetIsHost());
  state.Frame();
  EXPECT_EQ(state.Shown(), CMultiplayerState::kLobby);
  EXPECT_TRUE(state.Lobby().entered);
  EXPECT_EQ(state.Lobby().Record(), ana->Multiplayer());

  // New team: a name, the join box checked; OK makes the team and returns to the room.
  state.LobbyCommand(kLobbyNewTeam);
  state.Frame();
  ASSERT_EQ(state.Shown(), CMultiplayerState::kNewTeam);
  CMpNewTeamDialog& team = state.NewTeam();
  EXPECT_TRUE(team.nameShown);
  EXPECT_TRUE(team.joinChecked);
  EXPECT_EQ(team.name, "Team A");
  team.OnCommand(0);
  qNetReceive(-1, false);
  state.Frame();
  EXPECT_EQ(state.Shown(), CMultiplayerState::kLobby);
  ASSERT_EQ(ana->Multiplayer()->teams.size(), 1u);
  EXPECT_EQ(ana->Multiplayer()->teams[0].name, "Team A");

  // Pick colour: no name, the colour list on; cancel goes back without entering the room again.
  state.LobbyCommand(kLobbyPickColour);
  state.Frame();
  ASSERT_EQ(state.Shown(), CMultiplayerState::kNewTeam);
  EXPECT_FALSE(team.nameShown);
  EXPECT_TRUE(team.colourListEnabled);
  EXPECT_FALSE(team.joinShown);
  team.OnCommand(1);
  state.Frame();
  EXPECT_EQ(state.Shown(), CMultiplayerState::kLobby);
  // Escape on the new-team screen is its Cancel.
  state.LobbyCommand(kLobbyPickColour);
  state.Frame();
  ASSERT_EQ(state.Shown(), CMultiplayerState::kNewTeam);
  state.OnEscape();
  state.Frame();
  EXPECT_EQ(state.Shown(), CMultiplayerState::kLobby);

  // The room's start hands over to the Load state.
  app.Take();
  ASSERT_TRUE(CMpLobbyDialog::startGame);
  CMpLobbyDialog::startGame();
  EXPECT_EQ(app.Take(), (Commands{"pop 0", "switch Load State"}));
  state.Exit();

  // Still in the session: entering again goes straight to the room.
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_EQ(state.Requested(), CMultiplayerState::kLobby);
  state.Exit();
}

TEST_F(MultiplayerStateTest, WithNeitherAPilotNorALocalPlayerNetworkPlayIsLeft) {
  SetCurrentPilot(nullptr);
  CMultiplayerState state;
  ASSERT_EQ(state.Enter(), 1);
  state.Resume(2);
  // Not in a session and no pilot: nothing to play with, back to the menu.
  EXPECT_EQ(app.Take(), (Commands{"push Pilot State", "pop 1"}));
  EXPECT_FALSE(app.IsNetworkOn());
  EXPECT_EQ(state.Pilot(), nullptr);
  state.Exit();
}

TEST_F(MultiplayerStateTest, InASessionThePilotStateLeavesTheMouseInUse) {
  // In a session the pilot state pops itself without showing its screen; leaving it must not
  // take the mouse out of use, or the mission after the room never reads it (the cursor of its
  // box stands still).
  ASSERT_TRUE(plCoreInit());
  plWindow window = plWindowCreate(
      "MouseTest", "mouse", plRect{0, 0, 640, 480}, [](void*, const plMsg&) -> intptr_t { return 0; }, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(qInInit(window, nullptr), 0);
  const auto uses = [] {
    const int n = qInMouseEnable();
    qInMouseDisable();
    return n - 1;
  };
  CMultiplayerState state;
  ASSERT_EQ(state.Enter(), 1);
  state.Resume(2);
  state.Frame();
  CMpSessionDialog& session = state.Session();
  session.connectionSelection = TcpIndex();
  ASSERT_TRUE(session.SelectConnection(true));
  session.OnCommand(kSessionHost);
  ASSERT_TRUE(qNetIsActive());
  app.Take();
  const int before = uses();
  EXPECT_GT(before, 0);
  ASSERT_EQ(pilots.Enter(), 1);
  EXPECT_EQ(app.Take(), (Commands{"pop 2"}));
  pilots.Exit();
  EXPECT_EQ(uses(), before);
  state.Exit();
  qInTerm();
  plWindowDestroy(window);
}

// The sample world's network mission: a spawn point for every slot, the slots' pairs across a
// ring from each other, and the "mp1" objectives.
TEST(SampleNetworkMission, SpawnPointsForEverySlotAndItsObjectives) {
  qListPoolInit(64);
  qRdrInit(nullptr);
  qErrSetEcho(0);
  qErrClearRecords();
  korv3test::writeFile("korv3Msg.msg", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg"));
  qLocInit("korv3Msg.msg");
  // Copies beside the test, taken away at the end: later tests must not find them.
  for (const char* f : {"aiv.qrd", "objectives.qrd"})
    korv3test::writeFile(f, korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/c1/qrdr/" + f));
  std::vector<MpSpawnRecord> points;
  for (int i = 0; i <= 9; ++i) {
    const std::string name = "remote_" + std::to_string(i);
    MpSpawnRecord r;
    const bool found = MpLoadSpawnRecord(name.c_str(), &r);
    EXPECT_EQ(found, i <= 8) << name;
    if (!found) continue;
    // No two mechs start in each other.
    for (const MpSpawnRecord& q : points)
      EXPECT_GT(std::hypot(r.position.x - q.position.x, r.position.z - q.position.z), 20.0f) << name;
    points.push_back(r);
  }
  // The players of slots 1 and 2, 3 and 4, ... start across the ring from each other: in sight,
  // but not at arm's length.
  ASSERT_EQ(points.size(), 9u);
  for (int slot = 1; slot <= 7; slot += 2) {
    const MpSpawnRecord &a = points[slot], &b = points[slot + 1];
    const float apart = std::hypot(a.position.x - b.position.x, a.position.z - b.position.z);
    EXPECT_GT(apart, 100.0f) << "slots " << slot << " and " << slot + 1;
    EXPECT_LT(apart, 200.0f) << "slots " << slot << " and " << slot + 1;
  }
  ObjectiveSets sets{};
  EXPECT_TRUE(ObjectivesLoad("objectives.qrd", "mp1", &sets));
  EXPECT_TRUE(sets.hasDescription);
  EXPECT_EQ(sets.description, "Network game: the session's kill and time limits end it.");
  EXPECT_EQ(sets.primary, nullptr);  // only the session's limits end a network game
  ObjectiveSetsDestroy(&sets);
  EXPECT_EQ(qErrCount(), 0) << (qErrRecords().empty() ? "" : qErrRecords()[0].message);
  AiVehicleDefList().Free();
  for (const char* f : {"aiv.qrd", "objectives.qrd"}) std::remove(f);
  qLocTerm();
  qRdrTerm();
  qListPoolTerm();
}

// The Load state takes the network game's field-base tick from the room's record, so the
// mission has its field base only when the room ticked it; any other game has none.
TEST_F(MultiplayerStateTest, TheFieldBaseIsThereWhenTheRoomTickedIt) {
  ASSERT_NE(ana->GetRecord(PILOT_RECORD_MULTIPLAYER), nullptr);
  CMultiplayerRecord* r = ana->GetMultiplayerRecord();
  ASSERT_NE(r, nullptr);
  // What the mission's field base service asks.
  const auto fieldBase = [] {
    const CMultiplayerRecord* mp = GetMultiplayerRecord();
    return mp && mp->mobile;
  };
  for (const bool ticked : {true, false, true}) {
    r->mobile = ticked;
    LoadStateFollowCurrentRecord();
    EXPECT_EQ(fieldBase(), ticked);
  }
  ASSERT_NE(ana->GetRecord(PILOT_RECORD_INSTANT_ACTION), nullptr);
  LoadStateFollowCurrentRecord();
  EXPECT_FALSE(fieldBase()) << "instant action after a network game with the field base";
  SetPilotRecord(false, -1);
}

// The sample's briefing of the network game: the Load state's set name for the multiplayer
// record of the list's first entry finds its section, its map is one of the sample's maps, and
// its texts are the record's own (game type, map, session, players), shown from the start.
TEST(SampleNetworkMission, TheBriefingSectionOfTheFirstMap) {
  qListPoolInit(64);
  qRdrInit(nullptr);
  korv3test::writeFile("korv3Msg.msg", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg"));
  qLocInit("korv3Msg.msg");
  CMultiplayerRecord record(nullptr);
  record.world = 0;  // "DATABASE_LIST" 256: world 0, map 1
  record.mapNumber = 1;
  const std::string set = BriefingSetName(PILOT_RECORD_MULTIPLAYER, CMechLib::MissionKindName(record.GetMissionKind()),
                                          record.GetMission());
  EXPECT_EQ(set, "brief_mpc11");
  qRdrValue* root = qRdrOpen((std::string(KORV3_SOURCE_DIR) + "/data/sample/briefing.qrd").c_str(), nullptr, 0);
  ASSERT_NE(root, nullptr);
  const qRdrValue* section = qRdrFind(root, set.c_str());
  ASSERT_NE(section, nullptr);
  const char* map = qRdrGetString(section, "MAP");
  ASSERT_NE(map, nullptr);
  EXPECT_NE(
      korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/maps.qrd").find(std::string("\"") + map + "\""),
      std::string::npos);
  const qRdrValue* markers = qRdrFind(qRdrFind(section, "SOUND"), "MARKERS");
  ASSERT_NE(markers, nullptr);
  for (const char* text : {"game_type", "db_name", "scenario_name", "scenario_desc"})
    EXPECT_NE(qRdrFind(markers, text), nullptr) << text;
  EXPECT_STREQ(record.GetModeName(), qLocGetString(269));
  EXPECT_STREQ(record.GetTitle(), qLocGetString(800));
  qRdrFree(root);
  qLocTerm();
  qRdrTerm();
  qListPoolTerm();
}

}  // namespace
