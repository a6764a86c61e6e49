// Fuzzes what a peer's bytes do on the way through qNetReceive into every handler of the
// network layer and the remote mechs: the input is cut into messages (a u16 length, then the
// bytes; the first message becomes the sender's published record), which the host of a
// loopback session sends to a member. Each message is also applied to a remote mech of the
// member's own, so the state message's reader sees every input whatever the record was.
//
// The seeds in fuzz/corpus/netMessage are state, respawn, host and other messages, sound and
// damaged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzInput.h"
#include "mech/standingVehicleBase.h"
#include "net/netRemote.h"
#include "net/plNet.h"
#include "qNetwork.h"

namespace {

struct Session {
  CNetConnection* conn[2] = {};
  uint32_t host = 0;
  Session() {
    static const unsigned char app[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    plNetLoopbackConfigure(plNetLinkModel{});
    for (int n = 0; n < 2; ++n) {
      qNetSelectPeer(n);
      qNetInit(app);
      for (NetConnectionInfo* i : qNetEnumConnections())
        if (i->kind == 2) conn[n] = qNetCreateConnection(i);
      conn[n]->SetAddress("127.0.0.1:6300");
      if (!conn[n]->Connect(false)) std::abort();
    }
    qNetSelectPeer(0);
    NetSessionInfo info{};
    info.maxPlayers = 8;
    if (qNetHostSession(&info) != Q_S_OK) std::abort();
    host = qNetCreateLocalPlayer("host");
    qNetSelectPeer(1);
    int count = 0;
    if (qNetEnumSessions(&count, conn[1]) != Q_S_OK || count != 1 || qNetJoinSession(&info) != Q_S_OK) std::abort();
    if (!qNetCreateLocalPlayer("member")) std::abort();
    MpRegisterRemoteHandlers();
  }
  ~Session() {
    for (int n = 1; n >= 0; --n) {
      qNetSelectPeer(n);
      MpUnregisterRemoteHandlers();
      qNetShutdown();
      delete conn[n];
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static Session session;
  static StandingVehicle<CRemoteMech> own(nullptr, 0);
  bool first = true;
  for (size_t at = 0; at + 2 <= size;) {
    const size_t len = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    at += 2;
    const std::vector<uint8_t> msg(data + at, data + at + len);
    at += len;
    qNetSelectPeer(0);
    if (first)
      qNetSetLocalPlayerData(static_cast<uint32_t>(msg.size()), msg.data());
    else if (!msg.empty())
      qNetSend(msg.data(), static_cast<uint32_t>(msg.size()), true, 0);
    first = false;
    qNetSelectPeer(1);
    qNetReceive(-1, false);
    // The host takes what came back, as its frame would: the completions of its sends and
    // its system messages otherwise pile up in its queue, input after input.
    qNetSelectPeer(0);
    qNetReceive(-1, false);
    if (msg.size() >= 4 && msg.size() <= 0xFFFF) {
      std::vector<uint32_t> aligned((msg.size() + 3) / 4);
      std::memcpy(aligned.data(), msg.data(), msg.size());
      auto* h = reinterpret_cast<NetMsgHeader*>(aligned.data());
      h->size = static_cast<uint16_t>(msg.size());
      if (h->type == NETMSG_MECH_STATE) own.ApplyState(h);
      own.NetUpdate(0.016f);
    }
  }
  for (CRemoteMech* r : MpRemoteMechs()) r->NetUpdate(0.016f);
  return 0;
}
