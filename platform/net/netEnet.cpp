// The enet backend: links over UDP through ENet (channel 0 guaranteed, channel 1 lossy) and
// connectionless datagrams on the same socket for finding sessions. The session object takes
// ENet's events inside its sends and receives, on the game's thread; a thread of the transport
// keeps the protocol going in between (reads the socket, acknowledges, resends, keeps links
// alive and times them out) and takes what ENet hands out, so a link lives or dies by the other
// machine and the line, not by how long a frame, a load or a flood of junk at the port holds
// the game's thread. One lock guards every call into ENet.
//
// ENet keeps a peer slot's user data when the slot is reset and handed to the next connection,
// so a link is ours only while its slot still holds the peer the link was made with. One
// address may have a few handshakes under way and a bounded number of peers, so that
// half-open connects from one sender cannot take every slot; a handshake that does not
// complete lets its slot go after a few seconds. The handshakes under way from all addresses
// together are bounded too, far below the slots: a connect beyond the bound takes the slot of
// the oldest handshake of the address that has the most, so connects that are never completed,
// from however many addresses, neither fill the slots nor keep a real joiner waiting for their
// timeout. The service thread takes ENet's events as they come (a completed handshake among
// them), so that ENet does not refuse a new link's first frames until the game's thread comes
// round. Datagrams are compressed with ENet's range coder (every peer of ours has it on).
//
// Lossy frames (a match's state messages, 20 a second to every other machine) skip ENet's
// framing: each goes in a datagram of its own on the same socket, one byte to mark it and the
// frame range-coded, to the address of a connected peer, and is taken as that peer's only when
// it comes from the peer's address. That is 9 bytes a datagram fewer than ENet's header and
// unsequenced command, and keeps an 8-player match under 10 KiB/s a machine on the wire.
#include "net/plNetTransport.h"

#if KORV3_HAVE_ENET
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kPeerSlots = 64;
constexpr int kHandshakesPerAddress = 4;  // incoming handshakes one address may have under way
constexpr int kHandshakesInAll = 16;      // incoming handshakes under way from every address
constexpr size_t kPeersPerAddress = 16;   // peers one address may hold
constexpr uint32_t kTimeoutMs = 3000;     // a silent peer or a stalled handshake is let go
constexpr int kReceiveBuffer = 4 << 20;   // the socket's, asked for (the system may grant less)
constexpr int kMaxServicePasses = 64;     // 64 x 256 datagrams read at most per service
constexpr int kKeepWaitMs = 5;            // the service thread's longest sleep between two passes
constexpr size_t kRawWaiting = 256;       // connectionless datagrams held for the session at most
constexpr size_t kLossyWaiting = 1024;    // lossy frames held for the session at most
constexpr size_t kLossyMost = 1200;       // larger lossy frames go through ENet, which splits them
// What ENet has handed out waits for the session up to this many bytes, each event counted as
// kEventBytes and its frame; beyond, ENet keeps it.
constexpr size_t kTakenWaiting = 4 * PL_NET_MAX_FRAME;
constexpr size_t kEventBytes = 64;
// First bytes of a lossy frame's datagram, plain or range-coded. ENet reads a datagram's first
// byte as the high bits of a peer id, which are 0 for every peer of a host this size.
constexpr uint8_t kLossyPlain = 0x0C, kLossyPacked = 0x0D;

struct EnetTransport;
std::map<ENetHost*, EnetTransport*>& hosts() {
  static auto* h = new std::map<ENetHost*, EnetTransport*>;
  return *h;
}

// Every call into ENet, from the game's thread or a service thread, of every transport.
std::mutex& EnetLock() {
  static auto* m = new std::mutex;
  return *m;
}

// A peer is given up after a second without an acknowledgement once its resends have backed
// off, and after kTimeoutMs in any case, so that a dead peer is noticed within a few seconds.
void LimitSilence(ENetPeer* p) { enet_peer_timeout(p, 32, 1000, kTimeoutMs); }

std::string AddressText(const ENetAddress& a) {
  char ip[64] = "";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(a.port);
}

bool Resolve(const std::string& host, uint16_t port, ENetAddress* out) {
  out->port = port;
  if (host.empty()) {
    out->host = ENET_HOST_BROADCAST;
    return true;
  }
  return enet_address_set_host(out, host.c_str()) == 0;
}

struct EnetTransport final : plNetTransport {
  ENetHost* host = nullptr;
  std::map<uint32_t, ENetPeer*> links;
  uint32_t nextLink = 1, nextTicket = 1;
  std::deque<plNetEvent> events;
  size_t rawWaiting = 0;         // kRaw events in `events`
  size_t takenBytes = 0;         // what ENet handed out waits in `events` (see kTakenWaiting)
  std::deque<plNetEvent> lossy;  // lossy frames taken off the socket, handed out after ENet's events
  void* coder = enet_range_coder_create();
  // When each peer slot's incoming handshake was first seen (the transport's milliseconds).
  std::vector<uint32_t> handshakeSince = std::vector<uint32_t>(kPeerSlots, 0);
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::thread keeper;
  std::atomic<bool> stopKeeper{false};

  EnetTransport() {
    static const bool started = enet_initialize() == 0;
    (void)started;
  }
  ~EnetTransport() override {
    Drop();
    if (coder) enet_range_coder_destroy(coder);
  }

  void Drop() {
    if (keeper.joinable()) {
      stopKeeper = true;
      keeper.join();
      stopKeeper = false;
    }
    std::lock_guard lock(EnetLock());
    if (!host) return;
    for (auto& [id, peer] : links) {
      enet_peer_disconnect_now(peer, 0);
      peer->data = nullptr;
    }
    enet_host_flush(host);
    CountWire();
    hosts().erase(host);
    enet_host_destroy(host);
    host = nullptr;
    links.clear();
    lossy.clear();
  }

  void CountWire() {
    if (!host) return;
    traffic.wireBytes += host->totalSentData + uint64_t(host->totalSentPackets) * 28;
    host->totalSentData = 0;
    host->totalSentPackets = 0;
  }

  // Incoming handshakes from one address that have not completed yet.
  static int Handshakes(ENetHost* h, enet_uint32 from) {
    int n = 0;
    for (ENetPeer* p = h->peers; p < h->peers + h->peerCount; ++p)
      if (p->address.host == from &&
          (p->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED))
        ++n;
    return n;
  }

  // Room for a connect from the address: when the handshakes under way from every address
  // are at their bound, the oldest handshake of the address that has the most gives up its
  // slot. A connect sent again for a handshake already under way changes nothing.
  void MakeRoomForHandshake(const ENetAddress& from) {
    int total = 0;
    std::map<enet_uint32, int> perAddress;
    for (ENetPeer* p = host->peers; p < host->peers + host->peerCount; ++p) {
      if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
        handshakeSince[size_t(p - host->peers)] = 0;  // a slot let go in this service
        continue;
      }
      if (p->address.host == from.host && p->address.port == from.port) return;
      ++total;
      ++perAddress[p->address.host];
    }
    if (total < kHandshakesInAll) return;
    ENetPeer* victim = nullptr;
    for (ENetPeer* p = host->peers; p < host->peers + host->peerCount; ++p) {
      if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || LinkOf(p)) continue;
      if (!victim || perAddress[p->address.host] > perAddress[victim->address.host] ||
          (perAddress[p->address.host] == perAddress[victim->address.host] && Older(p, victim)))
        victim = p;
    }
    if (!victim) return;
    enet_peer_reset(victim);
    handshakeSince[size_t(victim - host->peers)] = 0;
  }
  // Handshakes not yet stamped came in the current service: they are the newest.
  bool Older(ENetPeer* a, ENetPeer* b) const {
    const uint32_t sa = handshakeSince[size_t(a - host->peers)], sb = handshakeSince[size_t(b - host->peers)];
    if (!sb) return sa != 0;
    return sa && static_cast<int32_t>(sa - sb) < 0;
  }

  // Connectionless datagrams of ours are taken before ENet reads them as its own; a connect
  // from an address with too many handshakes under way is dropped unread, and one from another
  // address finds a slot among the handshakes.
  static int ENET_CALLBACK Intercept(ENetHost* h, ENetEvent*) {
    if (h->receivedDataLength >= 2) {
      const unsigned peerId = (unsigned(h->receivedData[0]) << 8 | h->receivedData[1]) & 0x0FFF;
      if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        if (Handshakes(h, h->receivedAddress.host) >= kHandshakesPerAddress) return 1;
        if (auto it = hosts().find(h); it != hosts().end()) it->second->MakeRoomForHandshake(h->receivedAddress);
      }
    }
    if (h->receivedDataLength >= 1 && (h->receivedData[0] == kLossyPlain || h->receivedData[0] == kLossyPacked)) {
      if (auto it = hosts().find(h); it != hosts().end()) it->second->TakeLossy();
      return 1;
    }
    if (h->receivedDataLength < 4 || std::memcmp(h->receivedData, "KV3", 3) != 0) return 0;
    auto it = hosts().find(h);
    if (it == hosts().end() || it->second->rawWaiting >= kRawWaiting) return 1;
    plNetEvent ev;
    ev.kind = plNetEvent::kRaw;
    ev.from = AddressText(h->receivedAddress);
    ev.data.assign(h->receivedData, h->receivedData + std::min<size_t>(h->receivedDataLength, 4096));
    it->second->events.push_back(std::move(ev));
    ++it->second->rawWaiting;
    return 1;
  }

  // A lossy frame's datagram: kept when it comes from a connected peer's address and unpacks.
  void TakeLossy() {
    if (lossy.size() >= kLossyWaiting || host->receivedDataLength < 2) return;
    ENetPeer* from = nullptr;
    for (auto& [id, peer] : links)
      if (peer->state == ENET_PEER_STATE_CONNECTED && peer->address.host == host->receivedAddress.host &&
          peer->address.port == host->receivedAddress.port)
        from = peer;
    if (!from) return;
    const enet_uint8* body = host->receivedData + 1;
    const size_t size = host->receivedDataLength - 1;
    plNetEvent out;
    if (host->receivedData[0] == kLossyPacked) {
      uint8_t frame[kLossyMost];
      const size_t n = enet_range_coder_decompress(coder, body, size, frame, sizeof frame);
      if (n == 0) return;
      out.data.assign(frame, frame + n);
    } else {
      out.data.assign(body, body + size);
    }
    // ENet pings a peer it has had no acknowledgement from for half a second, and the other
    // end acknowledges each ping: on links that carry only lossy frames that would be two
    // datagrams each way every half second of real time, whatever the game sends. A frame
    // from the peer shows it is there as well as a ping would, so ENet pings only a peer that
    // has gone quiet (and still times out one that does not answer then).
    from->lastReceiveTime = host->serviceTime;
    out.kind = plNetEvent::kReceived;
    out.link = LinkOf(from);
    lossy.push_back(std::move(out));
  }

  // Sends a lossy frame in a datagram of its own; false when it is too large for one.
  bool SendLossy(ENetPeer* peer, std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kLossyMost || peer->state != ENET_PEER_STATE_CONNECTED) return false;
    uint8_t datagram[1 + kLossyMost];
    ENetBuffer in;
    in.data = const_cast<uint8_t*>(bytes.data());
    in.dataLength = bytes.size();
    size_t n = coder ? enet_range_coder_compress(coder, &in, 1, bytes.size(), datagram + 1, bytes.size() - 1) : 0;
    if (n > 0) {
      datagram[0] = kLossyPacked;
    } else {
      datagram[0] = kLossyPlain;
      std::memcpy(datagram + 1, bytes.data(), bytes.size());
      n = bytes.size();
    }
    ENetBuffer out;
    out.data = datagram;
    out.dataLength = n + 1;
    if (enet_socket_send(host->socket, &peer->address, &out, 1) < 0) return false;
    traffic.wireBytes += n + 1 + 28;
    return true;
  }

  std::vector<plNetProvider> Providers() override {
    plNetProvider p;
    p.guid = PL_DPSPGUID_TCPIP;
    p.name = "Internet TCP/IP Connection (ENet)";
    return {p};
  }

  bool Bind(uint16_t port, const std::string& address) override {
    Drop();
    std::lock_guard lock(EnetLock());
    ENetAddress a{};
    a.host = ENET_HOST_ANY;
    a.port = port;
    if (!address.empty() && enet_address_set_host(&a, address.c_str()) != 0) {
      std::fprintf(stderr, "network: the address %s is not known; listening on every interface\n", address.c_str());
      a.host = ENET_HOST_ANY;
    }
    host = enet_host_create(&a, kPeerSlots, 2, 0, 0);
    if (!host && a.host != ENET_HOST_ANY) {
      // An address of another machine names where to find the session, not where to listen.
      std::fprintf(stderr, "network: %s is no address of this machine; listening on every interface\n",
                   address.c_str());
      a.host = ENET_HOST_ANY;
      host = enet_host_create(&a, kPeerSlots, 2, 0, 0);
    }
    if (!host) return false;
    host->duplicatePeers = kPeersPerAddress;
    enet_host_compress_with_range_coder(host);
    enet_socket_get_address(host->socket, &host->address);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_BROADCAST, 1);
    // Room for a burst of junk at the port while the service thread waits for its turn.
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kReceiveBuffer);
    host->intercept = Intercept;
    host->maximumPacketSize = PL_NET_MAX_FRAME;
    host->maximumWaitingData = 4 * PL_NET_MAX_FRAME;
    hosts()[host] = this;
    keeper = std::thread([this] { Keep(); });
    return true;
  }
  bool Bound() const override { return host != nullptr; }

  // The service thread: whenever the socket has datagrams, and every few milliseconds for
  // ENet's resends, pings and timeouts; the events ENet makes wait for the game's Poll.
  void Keep() {
    const ENetSocket socket = host->socket;
    while (!stopKeeper) {
      {
        std::lock_guard lock(EnetLock());
        ServiceAndTake();
        ShortenHandshakes();
      }
      enet_uint32 readable = ENET_SOCKET_WAIT_RECEIVE;
      enet_socket_wait(socket, &readable, kKeepWaitMs);
    }
  }

  // One service of ENet, repeated while the socket has datagrams (up to a bound): a flood of
  // junk at the port would outrun one service's 256 datagrams, fill the socket's buffer and
  // push the players' own datagrams out of it. True when ENet handed out an event.
  bool Service(ENetEvent* ev) {
    for (int passes = 0; passes < kMaxServicePasses; ++passes) {
      const int r = enet_host_service(host, ev, 0);
      if (r != 0) return r > 0;
      enet_uint32 readable = ENET_SOCKET_WAIT_RECEIVE;
      if (enet_socket_wait(host->socket, &readable, 0) != 0 || !(readable & ENET_SOCKET_WAIT_RECEIVE)) return false;
    }
    return false;
  }

  uint32_t Connect(const std::string& h, uint16_t port) override {
    std::lock_guard lock(EnetLock());
    ENetAddress a{};
    if (!host || h.empty() || !Resolve(h, port, &a)) return 0;
    ENetPeer* peer = enet_host_connect(host, &a, 2, 0);
    if (!peer) return 0;
    const uint32_t id = nextLink++;
    peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    LimitSilence(peer);
    links[id] = peer;
    enet_host_flush(host);
    return id;
  }

  void Disconnect(uint32_t link) override {
    std::lock_guard lock(EnetLock());
    auto it = links.find(link);
    if (it == links.end()) return;
    enet_peer_disconnect_now(it->second, 0);
    it->second->data = nullptr;
    links.erase(it);
  }

  // The link a peer stands for: 0 when its slot was reset and handed on since.
  uint32_t LinkOf(ENetPeer* peer) const {
    const uint32_t id = peer ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data)) : 0;
    auto it = links.find(id);
    return it != links.end() && it->second == peer ? id : 0;
  }

  // What ENet hands out, in `events`: a link's arrival (its link made here), its departure, a
  // frame it sent.
  void Take(const ENetEvent& ev) {
    uint32_t id = LinkOf(ev.peer);
    plNetEvent out;
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (!id) {
          id = nextLink++;
          ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
          LimitSilence(ev.peer);
          links[id] = ev.peer;
        }
        out.kind = plNetEvent::kConnected;
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        ev.peer->data = nullptr;
        if (!id || !links.erase(id)) return;
        out.kind = plNetEvent::kDisconnected;
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        ev.peer->lastReceiveTime = host->serviceTime;  // heard from (see TakeLossy)
        if (id) {
          out.kind = plNetEvent::kReceived;
          out.guaranteed = ev.channelID == 0;  // a large lossy frame goes in reliable fragments
          out.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        }
        enet_packet_destroy(ev.packet);
        if (!id) return;
        break;
      default: return;
    }
    out.link = id;
    takenBytes += kEventBytes + out.data.size();
    events.push_back(std::move(out));
  }

  // The service thread's pass: what ENet hands out joins `events` here, not at the game's next
  // Poll, while what waits there stays under kTakenWaiting bytes (beyond, ENet keeps it within
  // its own bound of waiting data, and the pass only keeps the protocol going). ENet completes
  // a handshake only as it hands out the connect: until then it refuses the new peer's
  // guaranteed frames, the joiner's request among them, which comes in the same datagram as the
  // handshake's last acknowledgement; the joiner then sends it again only after its resend
  // time, half a second and more, and a join would wait on how soon the game's thread comes
  // round.
  void ServiceAndTake() {
    ENetEvent ev;
    while (takenBytes < kTakenWaiting)
      if (Service(&ev)) {
        Take(ev);
      } else {
        return;
      }
    Service(nullptr);
  }

  // Handshakes under way give up as soon as an established link would; each is stamped with
  // when it was first seen here.
  void ShortenHandshakes() {
    const uint32_t now = Now() | 1;  // 0 marks a slot without a handshake
    for (ENetPeer* p = host->peers; p < host->peers + host->peerCount; ++p) {
      uint32_t& since = handshakeSince[size_t(p - host->peers)];
      if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
        since = 0;
      } else if (!since) {
        since = now;
      }
      if (p->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && p->timeoutMaximum != kTimeoutMs) LimitSilence(p);
    }
  }

  std::string LinkAddress(uint32_t link) const override {
    std::lock_guard lock(EnetLock());
    auto it = links.find(link);
    return it == links.end() ? std::string() : AddressText(it->second->address);
  }

  uint32_t Send(uint32_t link, bool guaranteed, std::span<const uint8_t> bytes) override {
    std::lock_guard lock(EnetLock());
    auto it = links.find(link);
    if (it == links.end() || bytes.size() > PL_NET_MAX_FRAME) return 0;
    if (guaranteed || !SendLossy(it->second, bytes)) {
      // Lossy frames are unsequenced: one overtaken by a later one still arrives (ENet's
      // sequenced kind would drop it, and with it the events it carries), as on the loopback line.
      ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                         guaranteed ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
      if (!p || enet_peer_send(it->second, guaranteed ? 0 : 1, p) != 0) {
        if (p) enet_packet_destroy(p);
        return 0;
      }
      enet_host_flush(host);
      CountWire();
    }
    traffic.payloadBytes += bytes.size();
    plNetEvent done;
    done.kind = plNetEvent::kSendDone;
    done.ticket = nextTicket++;
    done.link = link;
    events.push_back(done);
    return done.ticket;
  }

  bool Cancel(uint32_t) override { return false; }  // sent at once

  void SendRaw(const std::string& h, uint16_t port, std::span<const uint8_t> bytes) override {
    std::lock_guard lock(EnetLock());
    ENetAddress a{};
    if (!host || !Resolve(h, port, &a)) return;
    ENetBuffer b;
    b.data = const_cast<uint8_t*>(bytes.data());
    b.dataLength = bytes.size();
    enet_socket_send(host->socket, &a, &b, 1);
    traffic.payloadBytes += bytes.size();
    traffic.wireBytes += bytes.size() + 28;
  }

  bool Poll(plNetEvent* event) override {
    std::lock_guard lock(EnetLock());
    if (host && events.empty()) {
      ENetEvent ev;
      while (events.empty() && Service(&ev)) Take(ev);
      ShortenHandshakes();
      CountWire();
    }
    // Lossy frames follow what ENet holds (a player's arrival before its first frames); those
    // of a link let go since are dropped.
    bool fromLossy = false;
    while (events.empty() && !lossy.empty()) {
      if (links.count(lossy.front().link)) {
        events.push_back(std::move(lossy.front()));
        fromLossy = true;
      }
      lossy.pop_front();
    }
    if (events.empty()) return false;
    *event = std::move(events.front());
    events.pop_front();
    if (event->kind == plNetEvent::kRaw) --rawWaiting;
    const bool taken = !fromLossy && (event->kind == plNetEvent::kConnected ||
                                      event->kind == plNetEvent::kDisconnected || event->kind == plNetEvent::kReceived);
    if (taken) takenBytes -= std::min(takenBytes, kEventBytes + event->data.size());
    return true;
  }

  uint32_t Now() const override {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  void Wait(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

std::unique_ptr<plNetTransport> plNetMakeEnet() { return std::make_unique<EnetTransport>(); }

#else

std::unique_ptr<plNetTransport> plNetMakeEnet() { return nullptr; }

#endif
