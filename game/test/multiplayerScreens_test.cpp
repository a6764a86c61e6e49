// The network screens drawn from the sample's dlgMultiplayer.qrd: the session screen of a
// player who found a host's game (its rows, the buttons its connection offers, a click on JOIN
// that joins), and the lobby room with the new-team screen over it; each against its
// reference picture.
#include <filesystem>
#include <string>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "core/plText.h"
#include "mpPeers.h"
#include "net/multiplayerGame.h"
#include "net/plNet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qNetwork.h"
#include "qSettings.h"
#include "shell/multiplayerScreens.h"
#include "shell/multiplayerState.h"

namespace {

using namespace twodtest;
namespace fs = std::filesystem;

class MpScreensTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/dlgMultiplayer.qrd", "dlgMultiplayer.qrd",
                  fs::copy_options::overwrite_existing);
    plMkdirs(PilotGamesDirectory().c_str());
    plNetLinkModel link;
    link.manualClock = true;
    plNetLoopbackConfigure(link);
    static const unsigned char app[16] = {7, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int n = 0; n < 2; ++n) {
      MpSelectPeer(n);
      qNetInit(app);
      pilot[n] = PilotProfileCreate(n ? "Bo" : "Ana");
      model[n].SetProfile(pilot[n]);
    }
  }
  void TearDown() override {
    for (int n = 1; n >= 0; --n) {
      MpSelectPeer(n);
      model[n].SelectConnection(false);
      qNetShutdown();
    }
    MpSelectPeer(0);
    PilotProfileFreeAll();
    DialogScreenTest::TearDown();
  }
  int KindIndex(int kind) {
    const auto& list = qNetEnumConnections();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]->kind == kind) return static_cast<int>(i);
    return -1;
  }
  // Ana hosts a team game over TCP/IP; Bo connects and finds it at 127.0.0.1.
  void HostAndFind() {
    MpSelectPeer(0);
    model[0].connectionSelection = KindIndex(2);
    ASSERT_TRUE(model[0].SelectConnection(true));
    model[0].teamChecked = true;
    model[0].OnCommand(kSessionHost);
    ASSERT_EQ(model[0].requestedScreen, 2);
    MpSelectPeer(1);
    model[1].connectionSelection = KindIndex(2);
    ASSERT_TRUE(model[1].SelectConnection(true));
    model[1].connectInfo = "127.0.0.1";
    model[1].OnCommand(kSessionFind);
    for (int i = 0; i < 6; ++i) {
      plNetLoopbackAdvance(1100);
      MpSelectPeer(0);
      qNetReceive(-1, false);
      MpSelectPeer(1);
      model[1].Frame(3.1f);
    }
    ASSERT_EQ(model[1].sessions.size(), 1u);
  }
  CPilotProfile* pilot[2] = {};
  CMpSessionDialog model[2];
};

TEST_F(MpScreensTest, TheSessionScreenShowsTheFoundGameAndItsJoinButtonJoins) {
  HostAndFind();
  MpSelectPeer(1);
  clear(rgb(0, 0, 0));
  CMpSessionScreen screen(nullptr, &model[1]);
  ASSERT_TRUE(screen.loaded);
  screen.SetActive(1);
  frame(screen, 630, 470);
  frame(screen, 630, 470);
  // What the model holds is what the controls show.
  ASSERT_EQ(screen.sessionList.ItemCount(), 1);
  EXPECT_EQ(screen.sessionList.items[0].name, "Ana's game <1/8>");
  EXPECT_EQ(screen.sessionList.GetSelection(), 0);
  EXPECT_TRUE(screen.connect.IsChecked());
  EXPECT_EQ(screen.connectionList.GetItem(screen.connectionList.GetSelection())->name,
            model[1].connectionNames[static_cast<size_t>(KindIndex(2))]);
  EXPECT_EQ(screen.maxPlayersList.ItemCount(), 7);
  EXPECT_STREQ(screen.playerName.GetText(), "Bo");
  EXPECT_STREQ(screen.connectInfo.GetText(), "127.0.0.1");
  EXPECT_EQ(screen.info1.normalLabels.front()->text, model[1].infoText1);
  EXPECT_EQ(screen.find.normalLabels.front()->text, model[1].findLabel);
  if (plTextAvailable()) {
    EXPECT_EQ(picture("mpSession.ppm"), "");
  }
  // The name boxes refuse the nine characters no name may hold.
  screen.playerName.SetFocus(1);
  for (char c : std::string("B:o|<>/?\"*\\")) screen.playerName.OnChar(c, 0);
  screen.playerName.SetFocus(0);
  EXPECT_STREQ(screen.playerName.GetText(), "BoBo");
  screen.playerName.SetText("Bo");
  // A click on JOIN joins Ana's game and asks for the lobby room.
  click(screen, 510, 430);
  EXPECT_EQ(model[1].requestedScreen, 2);
  EXPECT_NE(qNetGetLocalPlayerId(), 0u);
  screen.SetActive(0);
}

// With fast menus the background and both line pictures are drawn once into one picture under
// the controls, which stay live: the found game still shows and JOIN still joins.
TEST_F(MpScreensTest, WithFastMenusTheSessionScreenStandsOnOneBakedPicture) {
  HostAndFind();
  MpSelectPeer(1);
  clear(rgb(0, 0, 0));
  qSettingsInit("Westmoor", "Korvath 3", "1.0");
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(OptionsInit("detail.qrd"), 1);
  OptionsSetFastMenu(1);
  CMpSessionScreen screen(nullptr, &model[1]);
  OptionsSetFastMenu(0);
  ASSERT_TRUE(screen.loaded);
  EXPECT_EQ(screen.head, &screen.baked) << "the baked picture is drawn first";
  EXPECT_NE(screen.baked.image, nullptr);
  CQTwoDElement* previous = nullptr;
  EXPECT_FALSE(screen.FindPrevious(&screen.lines1, &previous));
  EXPECT_FALSE(screen.FindPrevious(&screen.lines2, &previous));
  EXPECT_TRUE(screen.FindPrevious(&screen.join, &previous));
  EXPECT_TRUE(screen.cancel.enabled);
  screen.SetActive(1);
  frame(screen, 630, 470);
  frame(screen, 630, 470);
  ASSERT_EQ(screen.sessionList.ItemCount(), 1);
  click(screen, 510, 430);
  EXPECT_EQ(model[1].requestedScreen, 2);
  screen.SetActive(0);
  OptionsShutdown();
}

TEST_F(MpScreensTest, TheLobbyRoomAndTheNewTeamScreenOverIt) {
  HostAndFind();
  MpSelectPeer(0);
  CMultiplayerRecord* r = pilot[0]->GetMultiplayerRecord();
  if (!r) {
    pilot[0]->GetRecord(PILOT_RECORD_MULTIPLAYER);
    r = pilot[0]->GetMultiplayerRecord();
  }
  ASSERT_NE(r, nullptr);
  r->teamPlay = true;
  SetCurrentPilot(pilot[0]);
  CMultiplayerState state;
  CMpLobbyDialog& room = state.Lobby();
  room.SetPilot(pilot[0]);
  const auto ask = CMpLobbyDialog::ask;
  CMpLobbyDialog::ask = [](int, int) { return 1; };
  room.Enter();
  room.Frame();
  ASSERT_TRUE(room.CreateTeam("Red Wolves", 1, true));
  room.Rebuild();
  room.UpdateButtons();
  room.chatLines = {"Ana to everyone: ready when you are"};
  clear(rgb(0, 0, 0));
  CMpLobbyScreen lobby(&state, &room);
  ASSERT_TRUE(lobby.loaded);
  lobby.SetActive(1);
  frame(lobby, 630, 470);
  frame(lobby, 630, 470);
  EXPECT_EQ(lobby.database.ItemCount(), 8);
  EXPECT_EQ(lobby.kills.GetItemValue(lobby.kills.GetSelection()), room.killValue);
  EXPECT_EQ(lobby.weight.GetItemValue(lobby.weight.GetSelection()), room.weightValue);
  ASSERT_GE(lobby.teams.ItemCount(), 2);
  EXPECT_EQ(lobby.teams.items[0].name.rfind("Red Wolves", 0), 0u);
  EXPECT_EQ(lobby.chat.ItemCount(), 1);
  EXPECT_TRUE(lobby.lock.enabled) << "the host's settings";
  EXPECT_FALSE(lobby.start.enabled);
  // A settings choice goes to the room as its command.
  const int before = room.weightValue;
  lobby.weight.Step(1);
  lobby.OnCommand(15, 1, 0);
  EXPECT_EQ(room.weightValue, before + 5);
  EXPECT_TRUE(room.settingsChanged);
  frame(lobby, 630, 470);
  if (plTextAvailable()) {
    EXPECT_EQ(picture("mpLobby.ppm"), "");
  }
  lobby.SetActive(0);

  // The new-team screen over the room: the default name, the free colours, the colour's box.
  CMpNewTeamDialog& newTeam = state.NewTeam();
  newTeam.Init(&room, true, true, true);
  CMpNewTeamScreen popup(&state, &newTeam);
  ASSERT_TRUE(popup.loaded);
  popup.SetActive(1);
  frame(popup, 630, 470);
  frame(popup, 630, 470);
  EXPECT_STREQ(popup.name.GetText(), newTeam.name.c_str());
  EXPECT_EQ(popup.skinList.ItemCount(), 7) << "red is taken";
  EXPECT_TRUE(popup.joinTeam.IsChecked());
  EXPECT_EQ(newTeam.image, "popup_box2");
  ASSERT_NE(popup.skinTextures.image, nullptr);
  popup.skinList.Step(1);
  popup.OnCommand(2, 1, 0);
  EXPECT_EQ(newTeam.image, "popup_box3");
  frame(popup, 630, 470);
  if (plTextAvailable()) {
    EXPECT_EQ(picture("mpNewTeam.ppm"), "");
  }
  popup.SetActive(0);
  CMpLobbyDialog::ask = ask;
  room.OnCommand(kLobbyCancel);
  SetCurrentPilot(nullptr);
}

}  // namespace
