// KORV3_BENCH_OWN_MAIN
// The network load of a mission: 8 machines in one process on 127.0.0.1 over ENet, each mech
// walking, firing a weapon each second and losing a part each 5 s, for 60 s of game time at
// 60 frames a second. Prints the state-message rate and the bytes each machine hands to ENet
// (our messages and framing) beside what ENet put on the wire.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "../test_support/freeUdpPort.h"
#include "core/plCore.h"
#include "net/netRemote.h"
#include "net/plNet.h"
#include "qNetwork.h"

namespace {

constexpr int kPeers = 8;
constexpr float kSeconds = 60.0f;
constexpr float kFrame = 1.0f / 60.0f;

}  // namespace

// All machines live in one process, and qNetSelectPeer chooses the one that the following qNet and
// Mp calls work for. Each pass over the machines must therefore select before it does anything
// else; without that, traffic and counters would land on the wrong machine.
int main() {
  ::setenv("KORV3_NET", "enet", 1);
  static const unsigned char app[16] = {0x00, 0x92, 0x88, 0x50, 0x90, 0x2F, 0xD3, 0x11,
                                        0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0};
  // The port is picked once and shared: machine 0 hosts at this address and the other seven
  // connect to it.
  const std::string address = "127.0.0.1:" + std::to_string(korv3test::FreeUdpPort());
  CNetConnection* conn[kPeers] = {};
  for (int n = 0; n < kPeers; ++n) {
    qNetSelectPeer(n);
    qNetInit(app);
    for (NetConnectionInfo* i : qNetEnumConnections())
      if (i->kind == 2) conn[n] = qNetCreateConnection(i);
    if (!conn[n]) {
      std::fprintf(stderr, "netRate: no TCP/IP connection (built without ENet?)\n");
      return 1;
    }
    conn[n]->SetAddress(address.c_str());
    if (!conn[n]->Connect(false)) return 1;
    NetSessionInfo info{};
    info.maxPlayers = kPeers;
    // Machine 0 comes first in the loop, so the session is already open when the others look for
    // it.
    if (n == 0) {
      if (qNetHostSession(&info) != Q_S_OK) return 1;
    } else {
      int count = 0;
      // Looks up to ten times and stops at the first answer. Exactly one session must be found,
      // since otherwise it would be unclear which one is joined.
      for (int tries = 0; tries < 10 && count == 0; ++tries) qNetEnumSessions(&count, conn[n]);
      if (count != 1 || qNetJoinSession(&info) != Q_S_OK) {
        std::fprintf(stderr, "netRate: machine %d could not join\n", n);
        return 1;
      }
    }
    char name[16];
    std::snprintf(name, sizeof name, "pilot%d", n);
    if (!qNetCreateLocalPlayer(name)) return 1;
    MpRegisterRemoteHandlers();
  }
  // The counters are read once everyone has joined and are subtracted at the end, so the traffic
  // of connecting and joining stays out of the rates.
  uint64_t payload0[kPeers], wire0[kPeers];
  for (int n = 0; n < kPeers; ++n) {
    qNetSelectPeer(n);
    qNetReceive(-1, false);
    payload0[n] = qNetPayloadBytes();
    wire0[n] = qNetWireBytes();
  }

  NetMechStateIn mech[kPeers];
  for (int n = 0; n < kPeers; ++n) {
    mech[n].position = {10.0f * n, 0, 0};
    mech[n].velocity = {0, 0, -4.5f};
    mech[n].motionState = 3;
    mech[n].throttle = 0.6f;
    for (int p = 1; p <= 8; ++p) mech[n].parts[p][0] = mech[n].parts[p][1] = mech[n].parts[p][2] = 1;
  }
  const int frames = static_cast<int>(kSeconds / kFrame);
  for (int f = 0; f < frames; ++f) {
    const float t = f * kFrame;
    for (int n = 0; n < kPeers; ++n) {
      qNetSelectPeer(n);
      NetMechStateIn& m = mech[n];
      m.position.z += m.velocity.z * kFrame;
      // Cosine and sine of the same angle keep the quaternion at unit length while the mech turns
      // slowly.
      m.orientation = {std::cos(t * 0.1f), 0, std::sin(t * 0.1f), 0};
      // The remainder staggers the machines: machine 3 fires at frames 3, 63, 123 and so on, so
      // the shots do not fall in one frame. The shift binds first, so the argument is 1 | 16 = 17.
      if (f % 60 == n) MpLocalNetSendEvent(22, 1 | 1 << 4, m);
      if (f % 300 == n * 7) {
        // Every 300 frames the next part is hit: part 1 in frames 0 to 299, part 2 from 300, part
        // 8 from 2100, then part 1 again. The value is lowered before the event goes out, so the
        // message carries the new state.
        const int part = 1 + (f / 300) % 8;
        m.parts[part][0] *= 0.9f;
        MpLocalNetSendEvent(21, part, m);
      }
      // Within a frame a machine sends its own state, then handles what has arrived, then moves
      // its copies of the other mechs on by one frame.
      MpLocalNetUpdate(t, m);
      qNetReceive(-1, false);
      for (CRemoteMech* r : MpRemoteMechs()) r->NetUpdate(kFrame);
    }
  }
  double sent = 0, wire = 0, states = 0, interval = 0;
  for (int n = 0; n < kPeers; ++n) {
    qNetSelectPeer(n);
    sent += static_cast<double>(qNetPayloadBytes() - payload0[n]);
    wire += static_cast<double>(qNetWireBytes() - wire0[n]);
    states += MpLocalNetState().sentStates;
    interval += MpLocalNetState().clock.interval;
  }
  // Shutdown runs backwards so that the host, machine 0, goes last. Each connection is deleted
  // only after its machine's network layer is down.
  for (int n = kPeers - 1; n >= 0; --n) {
    qNetSelectPeer(n);
    MpUnregisterRemoteHandlers();
    qNetShutdown();
    delete conn[n];
  }
  std::printf("state interval %.3f s (mean of the machines)\n", interval / kPeers);
  std::printf("netRate: %d peers, state %.1f Hz, sent %.0f B/s, wire %.0f B/s per peer\n", kPeers,
              states / kPeers / kSeconds, sent / kPeers / kSeconds, wire / kPeers / kSeconds);
  return 0;
}
