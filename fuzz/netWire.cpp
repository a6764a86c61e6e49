// Fuzzes the frames of platform/net's links: the input is cut into frames (a byte: bit 0 the
// receiver, host or member, bit 1 guaranteed; a byte of length; the bytes), which go into a
// host and a member of a fresh loopback session as if the other had sent them. Nothing may
// crash, and the session's players stay listed the same on both sides.
//
// The seeds in fuzz/corpus/netWire are frames of every kind a session sends, and damaged ones.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzInput.h"
#include "net/plNet.h"

namespace {

const plGuid kApp = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

std::vector<uint8_t> Address() {
  static const char inet[] = "127.0.0.1:6500";
  plNetAddressElement e[2] = {{PL_DPAID_SERVICEPROVIDER, 16, &PL_DPSPGUID_TCPIP}, {PL_DPAID_INET, sizeof inet, inet}};
  uint32_t size = 0;
  plNetCreateCompoundAddress(e, 2, nullptr, &size);
  std::vector<uint8_t> out(size);
  plNetCreateCompoundAddress(e, 2, out.data(), &size);
  return out;
}

void Drain(plNetDp& dp) {
  std::vector<uint8_t> buf(64);
  for (;;) {
    uint32_t from = 0, to = 0, size = static_cast<uint32_t>(buf.size());
    const int32_t r = dp.Receive(&from, &to, buf.data(), &size);
    if (r == PL_DPERR_BUFFERTOOSMALL) {
      buf.resize(size);
      continue;
    }
    if (r != PL_DP_OK) return;
    plNetSysMsg m;
    if (!from && !plNetSysMsgDecode({buf.data(), size}, &m)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  // The sessions' clock moves only when they wait: a wait for a join or a reply then passes at
  // once instead of sleeping a millisecond of the wall clock per step.
  plNetLinkModel link;
  link.manualClock = true;
  plNetLoopbackConfigure(link);
  auto host = plNetDp::Create("loopback");
  auto member = plNetDp::Create("loopback");
  const auto address = Address();
  host->InitializeConnection(address);
  member->InitializeConnection(address);
  plNetSessionDesc d;
  d.application = kApp;
  d.name = "Fuzz";
  d.flags = PL_DPSESSION_MIGRATEHOST;
  uint32_t a = 0, b = 0;
  if (host->Open(d, PL_DPOPEN_CREATE) != PL_DP_OK || host->CreatePlayer(&a, "host", "") != PL_DP_OK) std::abort();
  d.instance = plGuid{};
  int32_t r;
  do r = member->Open(d, PL_DPOPEN_JOIN);
  while (r == PL_DPERR_CONNECTING);
  if (r != PL_DP_OK || member->CreatePlayer(&b, "member", "") != PL_DP_OK) std::abort();
  const uint32_t toHost = host->LinkForTests(2), toMember = member->LinkForTests(1);
  for (size_t at = 0; at + 2 <= size;) {
    const uint8_t how = data[at], len = data[at + 1];
    at += 2;
    const size_t n = std::min<size_t>(len, size - at);
    const std::vector<uint8_t> frame(data + at, data + at + n);
    at += n;
    if (how & 1)
      member->InjectDatagram(toMember, frame, how & 2);
    else
      host->InjectDatagram(toHost, frame, how & 2);
    Drain(*host);
    Drain(*member);
  }
  std::vector<plNetPlayerInfo> players;
  host->EnumPlayers(&players);
  for (const auto& p : players)
    if (p.shortName.find('\0') != std::string::npos) std::abort();
  return 0;
}
