// Fuzzes a peer's bytes into the network game of a running mission: the input is cut into
// messages (a u16 length, then the bytes; the first becomes the host's published record),
// which the host of a loopback session sends to a member with every mission handler
// registered and to a third machine waiting in the lobby room (its room's frame runs after
// each message); each message is also handed to the host's own dispatcher as if the member
// had sent it, so the host-only paths (scores, craters from peers) see every input too.
//
// The seeds in fuzz/corpus/netGame: match.bin is what one machine received in the three-machine
// team match of the game's tests (multiplayerGame_test writes it with
// KORV3_UPDATE_REFERENCES=1); the others are kills, score tables, results, chat, craters,
// timing samples, pushes, part damage and the lobby's messages written in the same shape.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/plCore.h"
#include "fuzzInput.h"
#include "fuzzScratch.h"
#include "mech/standingVehicleBase.h"
#include "net/multiplayerGame.h"
#include "net/multiplayerGameState.h"
#include "net/netRemote.h"
#include "net/plNet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qDEClient.h"
#include "qNetwork.h"
#include "shell/multiplayerLobby.h"

namespace {

// Machine n of the network layer with its network game records and its current pilot.
void selectPeer(int n) {
  MpCurrentGame().pilot = GetCurrentPilot();
  qNetSelectPeer(n);
  SetCurrentPilot(MpCurrentGame().pilot);
}

int NoCrater(const QDecCraterRequest*) { return 0; }

struct Session {
  CNetConnection* conn[3] = {};
  uint32_t host = 0, member = 0;
  CPilotProfile* pilot = nullptr;
  CMpLobbyDialog* room = nullptr;
  StandingVehicle<CMech>* mech[2] = {};
  Session() {
    static const unsigned char app[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 7};
    // The waiting machine's pilot is saved: into the run's scratch folder, not the user's.
    setenv("KORV3_HOME", FuzzScratchDir("netGame").c_str(), 1);
    plNetLoopbackConfigure(plNetLinkModel{});
    gMpCraterMaker = NoCrater;
    for (int n = 0; n < 3; ++n) {
      selectPeer(n);
      qNetInit(app);
      for (NetConnectionInfo* i : qNetEnumConnections())
        if (i->kind == 2) conn[n] = qNetCreateConnection(i);
      conn[n]->SetAddress("127.0.0.1:6301");
      if (!conn[n]->Connect(false)) std::abort();
    }
    selectPeer(0);
    NetSessionInfo info{};
    info.maxPlayers = 8;
    if (qNetHostSession(&info) != Q_S_OK) std::abort();
    host = qNetCreateLocalPlayer("host");
    selectPeer(1);
    int count = 0;
    if (qNetEnumSessions(&count, conn[1]) != Q_S_OK || count != 1 || qNetJoinSession(&info) != Q_S_OK) std::abort();
    member = qNetCreateLocalPlayer("member");
    if (!member) std::abort();
    // The third machine waits in the lobby room with a pilot of its own.
    selectPeer(2);
    count = 0;
    if (qNetEnumSessions(&count, conn[2]) != Q_S_OK || count != 1 || qNetJoinSession(&info) != Q_S_OK) std::abort();
    if (!qNetCreateLocalPlayer("waiting")) std::abort();
    plMkdirs(PilotGamesDirectory().c_str());
    pilot = PilotProfileCreate("waiting");
    if (!pilot) std::abort();
    pilot->GetRecord(PILOT_RECORD_MULTIPLAYER);
    SetCurrentPilot(pilot);
    room = new CMpLobbyDialog(pilot);
    room->Enter();
    for (int n = 0; n < 2; ++n) {
      selectPeer(n);
      mech[n] = new StandingVehicle<CMech>(nullptr, 0);
      MpRegisterMissionHandlers();
      MpStartGame(mech[n], 600);
    }
  }
  ~Session() {
    selectPeer(2);
    MpUnregisterLobbyHandlers();
    delete room;
    qNetShutdown();
    delete conn[2];
    SetCurrentPilot(nullptr);
    for (int n = 1; n >= 0; --n) {
      selectPeer(n);
      MpUnregisterMissionHandlers();
      qNetShutdown();
      delete conn[n];
      delete mech[n];
    }
    gMpCraterMaker = qDecMakeCraterChecked;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static Session session;
  bool first = true;
  for (size_t at = 0; at + 2 <= size;) {
    const size_t len = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    at += 2;
    const std::vector<uint8_t> msg(data + at, data + at + len);
    at += len;
    selectPeer(0);
    if (first)
      qNetSetLocalPlayerData(static_cast<uint32_t>(msg.size()), msg.data());
    else if (!msg.empty())
      qNetSend(msg.data(), static_cast<uint32_t>(msg.size()), true, 0);
    first = false;
    if (msg.size() >= 4 && msg.size() <= 0xFFFF) {
      std::vector<uint32_t> aligned((msg.size() + 3) / 4);
      std::memcpy(aligned.data(), msg.data(), msg.size());
      auto* h = reinterpret_cast<NetMsgHeader*>(aligned.data());
      h->size = static_cast<uint16_t>(msg.size());
      MpDispatchMissionMessage(session.member, h);
    }
    // The host takes what came back, as its frame would: its own queue (completions of its
    // sends, the members' answers) must not pile up over millions of inputs.
    qNetReceive(-1, false);
    selectPeer(1);
    qNetReceive(-1, false);
    MpCurrentGame().hudLines.clear();
    // The room takes what came and does its frame; a start or a leave ends its handlers, so it
    // is entered again for the next message.
    selectPeer(2);
    qNetReceive(-1, false);
    session.room->Frame();
    if (!MpLobby()) session.room->Enter();
  }
  selectPeer(0);
  MpCurrentGame().hudLines.clear();
  return 0;
}
