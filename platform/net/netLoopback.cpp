// The loopback backend: machines in one process, linked through a hub that plays the network
// with a seeded generator: loss, delay, jitter, reordering and a sending-rate cap. Guaranteed
// frames that are lost are sent again after a retransmission time, so they still arrive once
// and in order, later.
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "net/plNetTransport.h"

namespace {

// Lets several transports in one process exchange links, frames and connectionless datagrams
// without a socket. Each bound endpoint is registered under its port in one shared hub, which also
// holds the link model, the random generator and the clock. Sending works out a due time and
// places an event straight into the receiver's inbox; Poll hands out the earliest event whose time
// has come. An endpoint must be bound before it can connect or send. Nothing here takes a lock, so
// the hub and its endpoints must not be used from two threads at once.
struct Endpoint;

constexpr uint16_t kFirstFreePort = 40000;  // the first port handed out to a bind of any port

struct Pending {
  uint32_t due = 0;
  // Taken from one counter for the whole hub; it settles which of two events with the same due
  // time comes first.
  uint64_t order = 0;
  plNetEvent event;
  uint32_t departure = 0;  // kReceived: when it left the sender (cancel before that)
  // Set on frames and raw datagrams so that Cancel and Unbind can find them in other inboxes; null
  // on link events and send notices.
  Endpoint* sender = nullptr;
  uint32_t senderTicket = 0;
};

struct Hub {
  plNetLinkModel model;
  uint32_t rng = 1;
  uint32_t manualNow = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::map<uint16_t, Endpoint*> ports;
  uint16_t nextPort = kFirstFreePort;
  uint64_t order = 0;

  uint32_t Now() const {
    // With the manual clock, time moves only through Wait and plNetLoopbackAdvance, so a run does
    // not depend on the machine's speed.
    if (model.manualClock) return manualNow;
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  // The C library's generator, 15 bits a draw.
  uint32_t Next() {
    // From a state of 1 this gives 2745024, and the draw is 41.
    rng = rng * 214013u + 2531011u;
    return (rng >> 16) & 0x7FFF;
  }
  // At least 0 and always below 1, so a loss of 1 loses every lossy frame.
  double Uniform() { return Next() / 32768.0; }
  // Both ends are included: a jitter of 10 gives 0 to 10 ms. Without jitter no number is drawn, so
  // the generator's sequence does not move.
  uint32_t Jitter() { return model.jitterMs ? Next() % (model.jitterMs + 1) : 0; }
};

// Never destroyed: session objects of static lifetime may still leave it at exit.
Hub& hub() {
  static Hub* h = new Hub;
  return *h;
}

constexpr uint32_t kUdpOverhead = 28;  // what an IPv4 UDP datagram adds
constexpr uint32_t kOurHeader = 4;     // the link's own sequence word

struct Endpoint final : plNetTransport {
  uint16_t port = 0;
  struct Link {
    uint16_t remotePort = 0;
    uint32_t remoteLink = 0;
    uint32_t lastGuaranteedDue = 0;
  };
  std::map<uint32_t, Link> links;
  // Both count up across rebinds, so an event left over from an old link does not match a new one.
  // They start at 1 because 0 is the answer for failure.
  uint32_t nextLink = 1, nextTicket = 1;
  uint32_t sendFreeAt = 0;  // the sending-rate cap: when the line is free again
  std::vector<Pending> inbox;

  // The hub keeps plain pointers to endpoints, so one must leave it before it is destroyed.
  ~Endpoint() override { Unbind(); }

  void Unbind() {
    if (!port) return;
    for (auto& [id, l] : links) Tell(l.remotePort, l.remoteLink, plNetEvent::kDisconnected, 0);
    links.clear();
    hub().ports.erase(port);
    // Frames and datagrams still under way from this endpoint vanish with it. The disconnect
    // notices sent above carry no sender, so they stay.
    for (auto& [p, ep] : hub().ports) std::erase_if(ep->inbox, [this](const Pending& q) { return q.sender == this; });
    port = 0;
  }

  void Tell(uint16_t toPort, uint32_t toLink, plNetEvent::Kind kind, uint32_t delay) {
    auto it = hub().ports.find(toPort);
    if (it == hub().ports.end()) return;
    Pending p;
    p.due = hub().Now() + delay;
    p.order = hub().order++;
    p.event.kind = kind;
    p.event.link = toLink;
    // The other side loses its link at once, though the notice is due later: its sends on that
    // link now return 0, and Poll skips frames still waiting for it.
    if (kind == plNetEvent::kDisconnected) it->second->links.erase(toLink);
    it->second->inbox.push_back(std::move(p));
  }

  std::vector<plNetProvider> Providers() override {
    std::vector<plNetProvider> out;
    auto add = [&](const plGuid& g, const char* name) {
      plNetProvider p;
      p.guid = g;
      p.name = name;
      out.push_back(std::move(p));
    };
    add(PL_DPSPGUID_IPX, "Loopback IPX");
    add(PL_DPSPGUID_TCPIP, "Loopback TCP/IP");
    add(PL_DPSPGUID_MODEM, "Loopback Modem");
    add(PL_DPSPGUID_SERIAL, "Loopback Serial Cable");
    return out;
  }

  bool Bind(uint16_t want, const std::string&) override {
    // A port held by another endpoint is refused before Unbind, so a failed request keeps the
    // present port and links. Asking for the port already held closes its links and binds again.
    if (want && hub().ports.count(want) && hub().ports[want] != this) return false;
    Unbind();
    if (!want) {
      // Ports handed out run from the first free one to the top and come round again (a long
      // run opens and closes many machines), skipping the ports in use.
      Hub& h = hub();
      for (int tries = 0; !want && tries <= 65535 - kFirstFreePort; ++tries) {
        const uint16_t p = h.nextPort;
        h.nextPort = p == 65535 ? kFirstFreePort : static_cast<uint16_t>(p + 1);
        if (!h.ports.count(p)) want = p;
      }
      if (!want) return false;
    }
    port = want;
    hub().ports[port] = this;
    return true;
  }
  bool Bound() const override { return port != 0; }

  uint32_t Connect(const std::string&, uint16_t toPort) override {
    if (!port) return 0;
    const uint32_t id = nextLink++;
    Link& l = links[id];
    l.remotePort = toPort;
    auto it = hub().ports.find(toPort);
    const uint32_t delay = hub().model.delayMs;
    if (it == hub().ports.end() || it->second == this) {
      links.erase(id);
      Tell(port, id, plNetEvent::kDisconnected, delay * 2);
      links[id] = l;  // the event erases it when it is handed out
      return id;
    }
    Endpoint* other = it->second;
    const uint32_t theirs = other->nextLink++;
    // The accepting side's link exists before its event is due. With a delay of 40 ms it hears of
    // the connection at 40 and the caller at 80, a full round trip.
    other->links[theirs] = Link{port, id, 0};
    l.remoteLink = theirs;
    Tell(toPort, theirs, plNetEvent::kConnected, delay);
    Tell(port, id, plNetEvent::kConnected, delay * 2);
    return id;
  }

  void Disconnect(uint32_t link) override {
    auto it = links.find(link);
    if (it == links.end()) return;
    Tell(it->second.remotePort, it->second.remoteLink, plNetEvent::kDisconnected, hub().model.delayMs);
    links.erase(it);
    // Drops whatever waits here for the link, send notices included, so nothing about it is polled
    // after this call.
    std::erase_if(inbox, [link](const Pending& p) { return p.event.link == link; });
  }

  std::string LinkAddress(uint32_t link) const override {
    auto it = links.find(link);
    return it == links.end() ? std::string() : "127.0.0.1:" + std::to_string(it->second.remotePort);
  }

  // When a frame of this many bytes leaves, with the rate cap.
  uint32_t Departure(size_t bytes) {
    Hub& h = hub();
    // A frame leaves now or when the previous one has cleared the line, whichever is later.
    uint32_t at = std::max(h.Now(), sendFreeAt);
    if (h.model.bytesPerSecond) {
      const uint64_t wire = bytes + kUdpOverhead + kOurHeader;
      // Rounded up to a whole millisecond: 68 bytes make 100 on the wire, which at 3000 bytes a
      // second hold the line for 34 ms.
      sendFreeAt = at + static_cast<uint32_t>((wire * 1000 + h.model.bytesPerSecond - 1) / h.model.bytesPerSecond);
    }
    return at;
  }

  uint32_t Send(uint32_t link, bool guaranteed, std::span<const uint8_t> bytes) override {
    auto it = links.find(link);
    if (it == links.end()) return 0;
    Hub& h = hub();
    auto other = h.ports.find(it->second.remotePort);
    const uint32_t ticket = nextTicket++;
    traffic.payloadBytes += bytes.size();
    const uint32_t depart = Departure(bytes.size());
    uint32_t attempts = 1, at = depart;
    bool lost = false;
    if (guaranteed) {
      // With a delay of 50 and a jitter of 10 each loss costs 130 ms, so a frame lost twice leaves
      // for good 260 ms late. The cap of 64 attempts ends the loop even at a loss of 1, and the
      // frame is then delivered.
      const uint32_t rto = 2 * h.model.delayMs + h.model.jitterMs + 20;
      while (h.model.loss > 0 && h.Uniform() < h.model.loss && attempts < 64) {
        ++attempts;
        at += rto;
      }
    } else {
      lost = h.model.loss > 0 && h.Uniform() < h.model.loss;
    }
    traffic.wireBytes += uint64_t(attempts) * (bytes.size() + kUdpOverhead + kOurHeader);
    uint32_t due = at + h.model.delayMs + h.Jitter();
    if (!guaranteed && h.model.reorder > 0 && h.Uniform() < h.model.reorder) due += h.Jitter() + 1;
    if (guaranteed) {
      // Keeps guaranteed frames in order: if one is due at 150 and the next works out at 130, the
      // next is raised to 150 and the order counter puts it second.
      due = std::max(due, it->second.lastGuaranteedDue);
      it->second.lastGuaranteedDue = due;
    }
    // The sender learns that the frame has left.
    Pending done;
    // Due at departure whether or not the frame is lost; while it is still in the future, Cancel
    // can take the frame back.
    done.due = depart;
    done.order = h.order++;
    done.event.kind = plNetEvent::kSendDone;
    done.event.ticket = ticket;
    done.event.link = link;
    inbox.push_back(std::move(done));
    if (!lost && other != h.ports.end()) {
      Pending p;
      p.due = due;
      p.order = h.order++;
      p.departure = depart;
      p.sender = this;
      p.senderTicket = ticket;
      p.event.kind = plNetEvent::kReceived;
      p.event.link = it->second.remoteLink;
      p.event.guaranteed = guaranteed;
      p.event.data.assign(bytes.begin(), bytes.end());
      other->second->inbox.push_back(std::move(p));
    }
    return ticket;
  }

  bool Cancel(uint32_t ticket) override {
    const uint32_t now = hub().Now();
    auto mine = std::find_if(inbox.begin(), inbox.end(), [&](const Pending& p) {
      return p.event.kind == plNetEvent::kSendDone && p.event.ticket == ticket;
    });
    // No notice means it was already polled or the ticket is unknown; one already due means the
    // frame has left.
    if (mine == inbox.end() || mine->due <= now) return false;
    inbox.erase(mine);
    // Tickets are counted per endpoint, so the sender has to match as well as the number.
    for (auto& [pt, ep] : hub().ports)
      std::erase_if(ep->inbox, [&](const Pending& p) { return p.sender == this && p.senderTicket == ticket; });
    return true;
  }

  void SendRaw(const std::string& host, uint16_t toPort, std::span<const uint8_t> bytes) override {
    if (!port) return;
    Hub& h = hub();
    traffic.payloadBytes += bytes.size();
    traffic.wireBytes += bytes.size() + kUdpOverhead;
    auto deliver = [&](Endpoint* to) {
      if (to == this) return;
      if (h.model.loss > 0 && h.Uniform() < h.model.loss) return;
      Pending p;
      p.due = h.Now() + h.model.delayMs + h.Jitter();
      p.order = h.order++;
      p.sender = this;
      p.event.kind = plNetEvent::kRaw;
      p.event.from = "127.0.0.1:" + std::to_string(port);
      p.event.data.assign(bytes.begin(), bytes.end());
      to->inbox.push_back(std::move(p));
    };
    // An empty host is a broadcast and reaches every other endpoint whatever its port; otherwise
    // the port alone picks the receiver.
    if (host.empty()) {
      std::vector<Endpoint*> all;
      for (auto& [p, ep] : h.ports) all.push_back(ep);
      for (Endpoint* ep : all) deliver(ep);
    } else if (auto it = h.ports.find(toPort); it != h.ports.end()) {
      deliver(it->second);
    }
  }

  bool Poll(plNetEvent* event) override {
    const uint32_t now = hub().Now();
    auto best = inbox.end();
    for (auto it = inbox.begin(); it != inbox.end(); ++it)
      if (it->due <= now &&
          (best == inbox.end() || it->due < best->due || (it->due == best->due && it->order < best->order)))
        best = it;
    if (best == inbox.end()) return false;
    *event = std::move(best->event);
    inbox.erase(best);
    if (event->kind == plNetEvent::kDisconnected) links.erase(event->link);
    // The link was closed while the frame was under way; the frame is dropped and the search goes
    // on with the next due event.
    if (event->kind == plNetEvent::kReceived && !links.count(event->link)) return Poll(event);
    return true;
  }

  uint32_t Now() const override { return hub().Now(); }
  // The manual clock is shared, so waiting on one endpoint moves time for all of them and returns
  // at once.
  void Wait(uint32_t ms) override {
    if (hub().model.manualClock)
      hub().manualNow += ms;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

std::unique_ptr<plNetTransport> plNetMakeLoopback() { return std::make_unique<Endpoint>(); }

void plNetLoopbackConfigure(const plNetLinkModel& model) {
  Hub& h = hub();
  h.model = model;
  h.rng = model.seed;
  h.manualNow = 0;
  h.start = std::chrono::steady_clock::now();
  for (auto& [p, ep] : h.ports) {
    // These are absolute times on the clock just restarted; left as they were, they would hold new
    // frames back until the old time came round.
    ep->sendFreeAt = 0;
    for (auto& [id, l] : ep->links) l.lastGuaranteedDue = 0;
  }
}

void plNetLoopbackAdvance(uint32_t ms) { hub().manualNow += ms; }
uint32_t plNetLoopbackNow() { return hub().Now(); }
