// The session object: sessions, the roster of players and groups, their data and the
// messages, kept in step between machines over a transport (see plNet.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>

#include "core/plCore.h"
#include "net/netBytes.h"
#include "net/plNetTransport.h"

namespace {

// Connectionless frames that find sessions. A question is padded with zeros to the size of the
// largest answer, so that answering it sends no more than was received.
constexpr uint8_t kAsk[4] = {'K', 'V', '3', '?'};
constexpr uint8_t kAnswer[4] = {'K', 'V', '3', '!'};
// OnRaw takes a question only at exactly this size: 4 tag bytes, a 16-byte application Guid and
// zeros for the rest. Ask builds it so, and an answer that would be larger is not sent.
constexpr size_t kAskBytes = 328;
constexpr uint32_t kAnswersPerSecond = 8;  // answers one address gets a second
constexpr size_t kAskersKept = 256;        // addresses whose questions are counted

// Frames on a link; the first byte is the kind.
enum Frame : uint8_t {
  kJoinRequest = 1,
  kJoinAccept = 2,
  kJoinRefuse = 3,
  // The first frame on a link that one member opens to another; it carries the sender's machine
  // number, which a bare link does not tell.
  kHello = 4,
  kCreatePlayerRequest = 5,
  kCreateGroupRequest = 6,
  kReply = 7,
  kPlayerCreated = 10,
  // This kind, kGroupDestroyed, the two member kinds and the two data kinds travel both ways: a
  // member tells the host of its change, and the host passes the same layout on to the other
  // members. The two created kinds come from the host only.
  kPlayerDestroyed = 11,
  kGroupCreated = 12,
  kGroupDestroyed = 13,
  kMemberAdded = 14,
  kMemberRemoved = 15,
  kPlayerData = 16,
  kGroupData = 17,
  kSessionDesc = 18,
  kMachineJoined = 19,
  kMachineLeft = 20,
  kApp = 21,
  kAppToAll = 22,  // a message to every player: the sender's id in 1 to 5 bytes, no receiver
};

constexpr uint32_t kNameLimit = 255;
// The 64 bytes leave room in a frame for the kind, ids and length written around the data. The
// public calls stop 16 bytes lower still, so what they accept fits what the readers allow.
constexpr uint32_t kDataLimit = PL_NET_MAX_FRAME - 64;
constexpr uint32_t kJoinTimeoutMs = 3000;
constexpr uint32_t kRequestTimeoutMs = 3000;
constexpr uint32_t kEnumWaitMs = 300;
constexpr uint32_t kFloodFrames = 4000;     // frames a link may send a second
constexpr uint32_t kFloodBytes = 4u << 20;  // bytes a link may send a second
// What a link may send over a longer while: a machine of a running match sends some 20 state
// messages a second and a few more, about 2 KiB, to each other machine; ten times that for
// 5 s is a flood.
constexpr uint32_t kSustainMs = 5000;
// 1500 frames in 5 s is 300 a second on average, so a link may burst up to kFloodFrames within one
// second but cannot keep that up.
constexpr uint32_t kSustainFrames = 1500;
constexpr uint32_t kSustainBytes = 512u << 10;
constexpr uint32_t kGarbageFrames = 16;  // frames no machine of ours sends, in 5 s, before a drop
constexpr uint32_t kMaxRoster = 1024;    // players, groups or machines a snapshot may hold
// Groups are the game's teams: a machine asks for one per team at most, and the session holds
// few. A machine's further requests are refused, and the groups together never take the room
// the roster keeps for players.
constexpr uint32_t kGroupsPerMachine = 8;
constexpr uint32_t kMaxGroups = 256;
constexpr uint32_t kStrangerMs = 5000;  // a link that neither joins nor says hello is let go

// Must write the fields in the order ReadDesc reads them. Without the password an empty text takes
// its place, so the layout is the same either way. Snapshots and kSessionDesc frames carry the
// real one, because a member that becomes host has to check it against join requests; answers to
// session questions and system messages leave it out.
void WriteDesc(plNetWriter& w, const plNetSessionDesc& d, bool withPassword) {
  w.U32(d.flags);
  w.Guid(d.instance);
  w.Guid(d.application);
  w.U32(d.maxPlayers);
  w.U32(d.currentPlayers);
  w.Text(d.name);
  w.Text(withPassword ? d.password : std::string());
  for (uint32_t u : d.user) w.U32(u);
}

// Returns whatever could be read, even from a short frame; callers must see r.End() hold before
// they use the result.
plNetSessionDesc ReadDesc(plNetReader& r) {
  plNetSessionDesc d;
  d.flags = r.U32();
  d.instance = r.Guid();
  d.application = r.Guid();
  d.maxPlayers = r.U32();
  d.currentPlayers = r.U32();
  d.name = r.Text(kNameLimit);
  d.password = r.Text(kNameLimit);
  for (uint32_t& u : d.user) u = r.U32();
  return d;
}

// Never destroyed, like the loopback hub: session objects may outlive static destruction.
std::vector<plNetDp::Impl*>& live() {
  // Impl adds itself on construction and takes itself out on destruction; plNetServiceAll walks
  // this list.
  static auto* all = new std::vector<plNetDp::Impl*>;
  return *all;
}

}  // namespace

// ---- system messages and addresses -------------------------------------------------------------------

std::vector<uint8_t> plNetSysMsgEncode(const plNetSysMsg& m) {
  // The order of fields is shared with plNetSysMsgDecode. The result goes through an unsigned cast
  // and back, which keeps negative error codes intact.
  plNetWriter w;
  w.U32(m.type);
  w.U32(m.playerType);
  w.U32(m.id);
  w.U32(m.group);
  w.U32(m.messageId);
  w.U32(m.sendTime);
  w.U32(static_cast<uint32_t>(m.result));
  w.Text(m.shortName);
  w.Text(m.longName);
  WriteDesc(w, m.desc, false);
  return std::move(w.bytes);
}

// Writes *out only when the bytes hold exactly one message; on short or surplus input it returns
// false and leaves *out as it was.
bool plNetSysMsgDecode(std::span<const uint8_t> bytes, plNetSysMsg* out) {
  plNetReader r{bytes};
  plNetSysMsg m;
  m.type = r.U32();
  m.playerType = r.U32();
  m.id = r.U32();
  m.group = r.U32();
  m.messageId = r.U32();
  m.sendTime = r.U32();
  m.result = static_cast<int32_t>(r.U32());
  m.shortName = r.Text(kNameLimit);
  m.longName = r.Text(kNameLimit);
  m.desc = ReadDesc(r);
  if (!r.End()) return false;
  *out = std::move(m);
  return true;
}

// Packs each element as its kind followed by a length and the data, the form plNetEnumAddress
// walks. Meant to be called twice: with a null or too small buffer it stores the needed size in
// *size and returns PL_DPERR_BUFFERTOOSMALL, and the second call fills the buffer. An element of
// size 0 may have null data.
int32_t plNetCreateCompoundAddress(const plNetAddressElement* elements, uint32_t count, void* buffer, uint32_t* size) {
  if ((!elements && count) || !size) return PL_DPERR_INVALIDPARAMS;
  plNetWriter w;
  for (uint32_t i = 0; i < count; ++i) {
    if (elements[i].size && !elements[i].data) return PL_DPERR_INVALIDPARAMS;
    w.Guid(elements[i].kind);
    w.Blob({static_cast<const uint8_t*>(elements[i].data), elements[i].size});
  }
  if (!buffer || *size < w.bytes.size()) {
    *size = static_cast<uint32_t>(w.bytes.size());
    return PL_DPERR_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, w.bytes.data(), w.bytes.size());
  *size = static_cast<uint32_t>(w.bytes.size());
  return PL_DP_OK;
}

// Returns false when an element is cut short, but the elements before it have been handed to fn by
// then, so a caller should hold back what it collects until this returns true. When fn returns
// false the walk ends with true and the remaining bytes are not checked.
bool plNetEnumAddress(std::span<const uint8_t> address,
                      const std::function<bool(const plGuid&, std::span<const uint8_t>)>& fn) {
  plNetReader r{address};
  while (r.ok && r.at < address.size()) {
    plGuid kind = r.Guid();
    auto data = r.Blob(kDataLimit);
    if (!r.ok) return false;
    if (!fn(kind, data)) return true;
  }
  return r.ok;
}

// Splits at the last colon: "alpha:2300" gives "alpha" and 2300, "alpha" gives the default port,
// ":2300" gives an empty host. "alpha:", "alpha:0" and "alpha:65536" fail. The outputs are written
// before the port is checked, so after a false return they hold the host and the default port.
bool plNetSplitAddress(const std::string& text, std::string* host, uint16_t* port) {
  const size_t colon = text.rfind(':');
  *host = text.substr(0, colon);
  *port = PL_NET_DEFAULT_PORT;
  if (colon == std::string::npos) return true;
  const std::string p = text.substr(colon + 1);
  // At most five digits and nothing else, so strtoul sees no sign or blank and cannot overflow;
  // the largest value left, 99999, falls to the range check.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long v = std::strtoul(p.c_str(), nullptr, 10);
  if (v < 1 || v > 65535) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

// ---- the session object --------------------------------------------------------------------------------

struct plNetDp::Impl {
  std::unique_ptr<plNetTransport> t;
  std::string backend;

  // The bound provider and its address.
  bool initialised = false;
  plGuid provider;
  // Set by InitializeConnection. It may stay empty; then Open can join only a session that was
  // found by a question.
  std::string host;
  uint16_t port = PL_NET_DEFAULT_PORT;

  // Sessions found.
  struct Found {
    plNetSessionDesc desc;
    std::string address;
    // Transport time of the latest answer; the asynchronous enumeration forgets entries by it.
    uint32_t seen = 0;
  };
  std::map<std::string, Found> found;  // by instance text
  bool enumAsync = false;
  uint32_t enumAskedAt = 0;
  plGuid enumApplication;

  // The session.
  enum State { kOut, kJoining, kIn } state = kOut;
  // While joining, this holds the caller's description, from which OnConnected takes the
  // application and password; the host's snapshot then replaces it.
  plNetSessionDesc desc;
  bool isHost = false;
  // The creator is machine 1 and joiners count up from 2, so a lower number means an earlier
  // joiner, which the choice of a new host rests on; 0 means no machine. Players and groups draw
  // their ids from the one counter nextId, so an id names one or the other.
  uint32_t me = 0, hostMachine = 0, nextMachine = 2, nextId = 0x100;
  // joinLink is the link of a join under way and 0 otherwise. Once the snapshot is taken the link
  // belongs to the host's Machine record instead.
  uint32_t joinLink = 0, joinDeadline = 0;
  // PL_DPERR_CONNECTING means undecided. The event handlers store the outcome here and the next
  // call of Open reports it.
  int32_t joinResult = PL_DPERR_CONNECTING;
  plGuid joinInstance;
  struct Machine {
    // 0 while there is no link: the machine was announced but its own link has not come in yet, or
    // connecting to it failed.
    uint32_t link = 0;
    std::string address;
    bool connected = false;
    std::vector<std::vector<uint8_t>> outbox;  // guaranteed frames waiting for the link
  };
  std::map<uint32_t, Machine> machines;  // every other machine
  // The reverse of Machine::link; the two must change together, since OnFrame learns the sender of
  // a frame from this map alone.
  std::map<uint32_t, uint32_t> linkMachine;
  struct Player {
    uint32_t machine = 0;
    std::string shortName, longName;
    std::vector<uint8_t> data;
  };
  struct Group {
    std::string name;
    std::vector<uint8_t> data;
    // Each id here must also be in players: EnumGroupPlayers and SendEx look members up with at(),
    // which throws on a missing one. RemovePlayer, AddMember and TakeSnapshot keep this true.
    std::vector<uint32_t> members;
    uint32_t machine = 0;  // on the host: the machine that asked for it (0: not known)
  };
  std::map<uint32_t, Player> players;
  std::map<uint32_t, Group> groups;

  // Requests to the host.
  uint32_t nextTag = 1;
  struct Reply {
    bool done = false;
    int32_t result = 0;
    uint32_t id = 0;
  };
  // By tag. An entry exists while Request waits for it, so a reply that comes after the timeout
  // finds none and is ignored.
  std::map<uint32_t, Reply> replies;

  // Received messages.
  struct Message {
    // from 0 marks a system message, whose bytes are an encoded plNetSysMsg. to 0 in a player's
    // message means it went to everyone.
    uint32_t from, to;
    std::vector<uint8_t> bytes;
  };
  std::deque<Message> queue;

  // Asynchronous sends.
  uint32_t nextMessageId = 1;
  struct Send {
    std::vector<uint32_t> tickets;
    // Tickets the transport has not reported done; the completion message is posted when this
    // reaches 0.
    uint32_t left = 0;
    uint32_t sendTime = 0;
  };
  std::map<uint32_t, Send> sends;
  std::map<uint32_t, uint32_t> ticketMessage;

  // Flooding.
  struct Rate {
    uint32_t windowStart = 0, frames = 0, bytes = 0;
  };
  // All three are keyed by link: frames in a second, frames over kSustainMs, and refused frames.
  // OnDisconnected erases them, so a later link of the same number starts from nothing.
  std::map<uint32_t, Rate> rates, sustained, garbage;
  int dropped = 0;

  // Links made to us that have not joined or said hello yet, with when they came; a hello
  // naming a machine the host has not announced yet waits here for the announcement.
  struct Stranger {
    uint32_t since = 0;
    uint32_t hello = 0;  // the machine its hello named
  };
  std::map<uint32_t, Stranger> strangers;
  // Session questions answered per address in the current second.
  std::map<std::string, Rate> askers;

  Impl() { live().push_back(this); }
  ~Impl() {
    // Runs in the body because it still needs t to disconnect the links; the members are destroyed
    // only afterwards.
    CloseSession();
    std::erase(live(), this);
  }

  // ---- helpers ----

  void Post(const plNetSysMsg& m) { queue.push_back({0, 0, plNetSysMsgEncode(m)}); }

  // Before the machine's link is up, a guaranteed frame waits in the outbox, which OnConnected or
  // AdoptHello sends in order, and any other frame is lost. A machine that is not known is skipped
  // without an error.
  void SendFrame(uint32_t machine, const std::vector<uint8_t>& frame, bool guaranteed = true) {
    auto it = machines.find(machine);
    if (it == machines.end()) return;
    if (!it->second.connected) {
      if (guaranteed) it->second.outbox.push_back(frame);
      return;
    }
    t->Send(it->second.link, guaranteed, frame);
  }
  // Machine numbers start at 1, so the default of 0 leaves nobody out. The frames go guaranteed.
  void Broadcast(const std::vector<uint8_t>& frame, uint32_t except = 0) {
    for (auto& [id, m] : machines)
      if (id != except) SendFrame(id, frame);
  }

  // Blocks the caller but keeps servicing all session objects of the process, so a host living in
  // the same process can answer. The roster and even the state may change meanwhile, so callers
  // must look again after it. done is tested at least once, even with a timeout of 0.
  bool Wait(const std::function<bool()>& done, uint32_t timeoutMs) {
    const uint32_t start = t->Now();
    for (;;) {
      plNetServiceAll();
      if (done()) return true;
      // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 0x20, or
      // 32 ms.
      if (t->Now() - start >= timeoutMs) return false;
      t->Wait(1);
    }
  }

  // Ends the session but leaves the queue alone, so messages received before, the one about a lost
  // session among them, can still be read. The provider, its address and the sessions found stay
  // too, so Open may be called again.
  void CloseSession() {
    for (auto& [id, m] : machines)
      if (m.link) t->Disconnect(m.link);
    if (joinLink) t->Disconnect(joinLink);
    machines.clear();
    linkMachine.clear();
    players.clear();
    groups.clear();
    replies.clear();
    rates.clear();
    sustained.clear();
    garbage.clear();
    // Strangers have no Machine record, so the loop over machines above has not reached their
    // links.
    for (auto& [link, st] : strangers) t->Disconnect(link);
    strangers.clear();
    state = kOut;
    isHost = false;
    me = hostMachine = joinLink = 0;
  }

  uint32_t CountPlayers() const { return static_cast<uint32_t>(players.size()); }

  // Why the host refuses a machine another group: 0 when it may have one.
  int32_t RefuseGroup(uint32_t machine) const {
    // The total is checked first, then the share of this machine: one that holds 8 groups is
    // refused a ninth. Groups of machine 0 count towards the total only; a member that becomes
    // host has the older groups so.
    if (groups.size() >= kMaxGroups) return PL_DPERR_CANTCREATEGROUP;
    const auto held =
        std::count_if(groups.begin(), groups.end(), [&](const auto& g) { return g.second.machine == machine; });
    return held >= kGroupsPerMachine ? PL_DPERR_CANTCREATEGROUP : 0;
  }

  // ---- roster changes; notify: post the system message (the change came from elsewhere) ----

  void AddPlayer(uint32_t id, uint32_t machine, std::string s, std::string l, bool notify) {
    // Players and groups share ids, so an id taken by either is refused. An announcement that
    // arrives twice, or names id 0, changes nothing.
    if (!id || players.count(id) || groups.count(id)) return;
    players[id] = Player{machine, s, l, {}};
    desc.currentPlayers = CountPlayers();
    // Kept up on members too, so that one that becomes host goes on with unused ids: after seeing
    // 0x105 the next is 0x106.
    nextId = std::max(nextId, id + 1);
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_CREATEPLAYERORGROUP;
      m.id = id;
      m.shortName = std::move(s);
      m.longName = std::move(l);
      Post(m);
    }
  }
  // The id is struck from every group before the player goes, which keeps the member lists valid.
  // No separate message tells of the groups it left.
  void RemovePlayer(uint32_t id, bool notify) {
    auto it = players.find(id);
    if (it == players.end()) return;
    for (auto& [gid, g] : groups) std::erase(g.members, id);
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_DESTROYPLAYERORGROUP;
      m.id = id;
      // The names are copied into the message before the erase below, as a reader can no longer
      // look them up by id.
      m.shortName = it->second.shortName;
      m.longName = it->second.longName;
      Post(m);
    }
    players.erase(it);
    desc.currentPlayers = CountPlayers();
  }
  // Only the host passes a machine; on members it stays 0, since just the host counts groups and
  // decides who may destroy them.
  void AddGroup(uint32_t id, std::string name, bool notify, uint32_t machine = 0) {
    if (!id || players.count(id) || groups.count(id)) return;
    groups[id] = Group{name, {}, {}, machine};
    nextId = std::max(nextId, id + 1);
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_CREATEPLAYERORGROUP;
      m.playerType = PL_DPPLAYERTYPE_GROUP;
      m.id = id;
      m.shortName = m.longName = std::move(name);
      Post(m);
    }
  }
  // The members stay in the session as players. A group that is not there is no error and posts
  // nothing.
  void RemoveGroup(uint32_t id, bool notify) {
    if (!groups.erase(id)) return;
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_DESTROYPLAYERORGROUP;
      m.playerType = PL_DPPLAYERTYPE_GROUP;
      m.id = id;
      Post(m);
    }
  }
  // False means that the group or the player does not exist. Adding a member a second time returns
  // true and leaves the list as it was, but still posts the message when notify is set.
  bool AddMember(uint32_t group, uint32_t player, bool notify) {
    auto g = groups.find(group);
    if (g == groups.end() || !players.count(player)) return false;
    if (std::find(g->second.members.begin(), g->second.members.end(), player) == g->second.members.end())
      g->second.members.push_back(player);
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_ADDPLAYERTOGROUP;
      m.id = player;
      m.group = group;
      Post(m);
    }
    return true;
  }
  // Unlike AddMember this returns false when there is nothing to change, so the host does not pass
  // such a request on.
  bool RemoveMember(uint32_t group, uint32_t player, bool notify) {
    auto g = groups.find(group);
    if (g == groups.end()) return false;
    auto& v = g->second.members;
    if (std::find(v.begin(), v.end(), player) == v.end()) return false;
    std::erase(v, player);
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_DELETEPLAYERFROMGROUP;
      m.id = player;
      m.group = group;
      Post(m);
    }
    return true;
  }
  // One lookup serves both kinds, as no id is in both maps. The data is replaced as a whole, and
  // false means that nobody has this id.
  bool SetData(uint32_t id, std::vector<uint8_t> data, bool notify) {
    if (auto p = players.find(id); p != players.end())
      p->second.data = std::move(data);
    else if (auto g = groups.find(id); g != groups.end())
      g->second.data = std::move(data);
    else
      return false;
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_SETPLAYERORGROUPDATA;
      // The message names only the kind and id; a reader fetches the bytes with GetPlayerData or
      // GetGroupData and so gets the latest, even if several changes are queued.
      m.playerType = players.count(id) ? PL_DPPLAYERTYPE_PLAYER : PL_DPPLAYERTYPE_GROUP;
      m.id = id;
      Post(m);
    }
    return true;
  }
  // Instance, application and player count are never taken from d: the first two identify the
  // session in found lists and join requests, and the count must follow the roster.
  void SetDesc(const plNetSessionDesc& d, bool notify) {
    const plGuid instance = desc.instance, application = desc.application;
    desc = d;
    desc.instance = instance;
    desc.application = application;
    desc.currentPlayers = CountPlayers();
    if (notify) {
      plNetSysMsg m;
      m.type = PL_DPSYS_SETSESSIONDESC;
      m.desc = desc;
      Post(m);
    }
  }

  // ---- frames ----

  static std::vector<uint8_t> IdFrame(Frame kind, uint32_t a, uint32_t b = 0) {
    // Kind and two numbers, always both: a frame that needs one id carries 0 as the second, and
    // the receivers read it as well, because r.End() would fail otherwise.
    plNetWriter w;
    w.U8(kind);
    w.U32(a);
    w.U32(b);
    return std::move(w.bytes);
  }
  static std::vector<uint8_t> DataFrame(Frame kind, uint32_t id, std::span<const uint8_t> data) {
    plNetWriter w;
    w.U8(kind);
    w.U32(id);
    w.Blob(data);
    return std::move(w.bytes);
  }
  // The player must be in the roster already, since at() throws on an unknown id; callers add
  // first and build the frame afterwards.
  std::vector<uint8_t> PlayerFrame(uint32_t id) const {
    const Player& p = players.at(id);
    plNetWriter w;
    w.U8(kPlayerCreated);
    w.U32(id);
    w.U32(p.machine);
    w.Text(p.shortName);
    w.Text(p.longName);
    return std::move(w.bytes);
  }
  std::vector<uint8_t> GroupFrame(uint32_t id) const {
    plNetWriter w;
    w.U8(kGroupCreated);
    w.U32(id);
    w.Text(groups.at(id).name);
    return std::move(w.bytes);
  }
  std::vector<uint8_t> DescFrame() const {
    plNetWriter w;
    w.U8(kSessionDesc);
    WriteDesc(w, desc, true);
    return std::move(w.bytes);
  }

  // The newcomer must be in machines before this is called: the count is size() - 1 and the loop
  // skips it. With machines 2, 3 and 4 and newcomer 4, it writes 2 and then lists 2 and 3. The
  // host is not in its own map, so its number goes ahead as me. TakeSnapshot reads the same order.
  std::vector<uint8_t> Snapshot(uint32_t newcomer) const {
    plNetWriter w;
    w.U8(kJoinAccept);
    w.U32(newcomer);
    w.U32(me);
    WriteDesc(w, desc, true);
    w.U32(static_cast<uint32_t>(machines.size() - 1));
    for (const auto& [id, m] : machines)
      if (id != newcomer) {
        w.U32(id);
        w.Text(m.address);
      }
    w.U32(static_cast<uint32_t>(players.size()));
    for (const auto& [id, p] : players) {
      w.U32(id);
      w.U32(p.machine);
      w.Text(p.shortName);
      w.Text(p.longName);
      w.Blob(p.data);
    }
    // Groups follow the players so that the reader can check each member against players it
    // already has.
    w.U32(static_cast<uint32_t>(groups.size()));
    for (const auto& [id, g] : groups) {
      w.U32(id);
      w.Text(g.name);
      w.Blob(g.data);
      w.U32(static_cast<uint32_t>(g.members.size()));
      for (uint32_t p : g.members) w.U32(p);
    }
    return std::move(w.bytes);
  }

  // Everything is read into locals first and the object is changed only after the checks below
  // pass, so a damaged snapshot leaves it as it was. Each count is checked before its loop, and
  // each loop stops once the reader has failed.
  bool TakeSnapshot(plNetReader& r) {
    const uint32_t mine = r.U32(), host = r.U32();
    plNetSessionDesc d = ReadDesc(r);
    std::map<uint32_t, std::string> others;
    const uint32_t nm = r.U32();
    if (nm > kMaxRoster) return false;
    for (uint32_t i = 0; i < nm && r.ok; ++i) {
      uint32_t id = r.U32();
      others[id] = r.Text(kNameLimit);
    }
    std::map<uint32_t, Player> ps;
    const uint32_t np = r.U32();
    if (np > kMaxRoster) return false;
    for (uint32_t i = 0; i < np && r.ok; ++i) {
      uint32_t id = r.U32();
      Player p;
      p.machine = r.U32();
      p.shortName = r.Text(kNameLimit);
      p.longName = r.Text(kNameLimit);
      p.data = r.Blob(kDataLimit);
      if (id) ps[id] = std::move(p);
    }
    std::map<uint32_t, Group> gs;
    const uint32_t ng = r.U32();
    if (ng > kMaxRoster) return false;
    for (uint32_t i = 0; i < ng && r.ok; ++i) {
      uint32_t id = r.U32();
      Group g;
      g.name = r.Text(kNameLimit);
      g.data = r.Blob(kDataLimit);
      const uint32_t n = r.U32();
      if (n > kMaxRoster) return false;
      for (uint32_t k = 0; k < n && r.ok; ++k) {
        uint32_t p = r.U32();
        // A member that is not among the players is left out, which keeps the lists fit for
        // lookups with at().
        if (ps.count(p)) g.members.push_back(p);
      }
      if (id && !ps.count(id)) gs[id] = std::move(g);
    }
    // The two numbers must be set, differ from each other and not appear among the other machines;
    // otherwise one record would stand for two machines.
    if (!r.End() || !mine || !host || mine == host || others.count(mine) || others.count(host)) return false;
    me = mine;
    hostMachine = host;
    desc = d;
    players = std::move(ps);
    groups = std::move(gs);
    desc.currentPlayers = CountPlayers();
    for (auto& [id, p] : players) nextId = std::max(nextId, id + 1);
    for (auto& [id, g] : groups) nextId = std::max(nextId, id + 1);
    // The host does not list itself in the snapshot, so its record is made from the link the join
    // went over.
    Machine& hm = machines[host];
    hm.link = joinLink;
    hm.connected = true;
    hm.address = t->LinkAddress(joinLink);
    linkMachine[joinLink] = host;
    // From here the link is the host's: if it breaks, OnDisconnected must treat that as the loss
    // of a machine, not as a failed join.
    joinLink = 0;
    // Every machine links to every other one.
    for (auto& [id, address] : others) {
      std::string h;
      uint16_t p;
      // An address that cannot be split leaves that machine without a record here, so nothing is
      // sent to it.
      if (id == 0 || !plNetSplitAddress(address, &h, &p)) continue;
      Machine& m = machines[id];
      m.address = address;
      // Only the newcomer connects; the machines already in the session wait for its hello, which
      // gives each pair one link. The link is not up yet, so frames gather in the outbox until
      // OnConnected.
      m.link = t->Connect(h, p);
      if (m.link) linkMachine[m.link] = id;
    }
    nextMachine = std::max(nextMachine, me + 1);
    return true;
  }

  // Three kinds of link end up here: the one of our own join, one we opened to a machine from the
  // snapshot, and one that somebody else opened to us.
  void OnConnected(uint32_t link) {
    if (link == joinLink && state == kJoining) {
      plNetWriter w;
      w.U8(kJoinRequest);
      w.Guid(desc.application);
      // An empty instance asks for whatever session the host runs, as when joining by address
      // without having enumerated.
      w.Guid(joinInstance);
      w.Text(desc.password);
      t->Send(link, true, w.bytes);
      return;
    }
    auto lm = linkMachine.find(link);
    if (lm == linkMachine.end()) {  // a machine linking to us: it joins or says hello
      // Outside a session the link is not noted, and OnFrame then ignores what comes over it.
      if (state == kIn) strangers[link] = Stranger{t->Now(), 0};
      return;
    }
    Machine& m = machines[lm->second];
    m.connected = true;
    // The hello must go ahead of the waiting frames: until the other side has it, the link belongs
    // to no machine there and its frames are thrown away.
    t->Send(link, true, IdFrame(kHello, me));
    for (auto& f : m.outbox) t->Send(link, true, f);
    m.outbox.clear();
  }

  // Called for the transport's event and also directly by DropLink. A link that is in none of the
  // maps changes nothing, so a second call for the same link does no harm.
  void OnDisconnected(uint32_t link) {
    rates.erase(link);
    sustained.erase(link);
    garbage.erase(link);
    strangers.erase(link);
    if (link == joinLink && state == kJoining) {
      joinResult = PL_DPERR_NOSESSIONS;
      joinLink = 0;
      return;
    }
    auto lm = linkMachine.find(link);
    if (lm == linkMachine.end()) return;
    const uint32_t machine = lm->second;
    linkMachine.erase(lm);
    LoseMachine(machine);
  }

  // On the host this cleans the roster and tells the others. On a member the loss of another
  // member only removes the record, as the host decides whether its players go; the loss of the
  // host ends the session or picks a new one.
  void LoseMachine(uint32_t machine) {
    if (!machines.count(machine) || state != kIn) return;
    machines.erase(machine);
    if (isHost) {
      std::vector<uint32_t> gone;
      // Ids are gathered first, because RemovePlayer erases from the map this loop walks.
      for (auto& [id, p] : players)
        if (p.machine == machine) gone.push_back(id);
      for (uint32_t id : gone) {
        RemovePlayer(id, true);
        Broadcast(IdFrame(kPlayerDestroyed, id));
      }
      // The groups it asked for and nobody is in go with it; those with players stay theirs.
      std::vector<uint32_t> empty;
      // This comes after the players have gone, so a group that held only players of the lost
      // machine counts as empty by now.
      for (auto& [id, g] : groups)
        if (g.machine == machine && g.members.empty()) empty.push_back(id);
      for (uint32_t id : empty) {
        RemoveGroup(id, true);
        Broadcast(IdFrame(kGroupDestroyed, id));
      }
      Broadcast(IdFrame(kMachineLeft, machine));
      return;
    }
    if (machine != hostMachine) return;
    // The host has gone: its players go with it, and the earliest joiner left succeeds it.
    std::vector<uint32_t> gone;
    for (auto& [id, p] : players)
      if (p.machine == machine) gone.push_back(id);
    for (uint32_t id : gone) RemovePlayer(id, true);
    // Without migration the loss ends the session. The message can be posted before CloseSession
    // because that leaves the queue alone.
    if (!(desc.flags & PL_DPSESSION_MIGRATEHOST)) {
      plNetSysMsg m;
      m.type = PL_DPSYS_SESSIONLOST;
      Post(m);
      CloseSession();
      return;
    }
    uint32_t successor = me;
    // Each member works this out alone, with no frames exchanged: if host 1 goes and 2, 3 and 5
    // remain, each of them arrives at 2. This relies on their lists of machines agreeing.
    for (auto& [id, m] : machines) successor = std::min(successor, id);
    hostMachine = successor;
    if (successor == me) {
      isHost = true;
      // New joiners must get numbers above any known one: machine 2 taking over with 3 and 5 left
      // goes on at 6. Its own number was allowed for in TakeSnapshot.
      for (auto& [id, m] : machines) nextMachine = std::max(nextMachine, id + 1);
      plNetSysMsg m;
      m.type = PL_DPSYS_HOST;
      Post(m);
    }
  }

  // A link is let go, named once on the error output; on the host its machine's players leave
  // the session as when it goes by itself, so every machine tells its players.
  void DropLink(uint32_t link, const char* why) {
    // Looked up before the link is forgotten below; a link that belongs to no machine is reported
    // as machine 0.
    auto lm = linkMachine.find(link);
    std::fprintf(stderr, "network: dropping machine %u at %s: %s\n", lm == linkMachine.end() ? 0u : lm->second,
                 t->LinkAddress(link).c_str(), why);
    ++dropped;
    strangers.erase(link);
    t->Disconnect(link);
    // Done at once and not left to the transport's event, so the roster is right when this
    // returns. Callers must not go on using the link or its machine.
    OnDisconnected(link);
  }

  // Counts a frame into a window of the given length; true when the window is over either limit.
  bool Over(Rate& r, uint32_t windowMs, size_t bytes, uint32_t maxFrames, uint32_t maxBytes) {
    // The window is fixed, not sliding: it starts with the first frame after the previous one ran
    // out, and that frame is the first counted in it.
    const uint32_t now = t->Now();
    if (now - r.windowStart >= windowMs) r = Rate{now, 0, 0};
    ++r.frames;
    // Added in 64 bits and held at one above the limit, so the total cannot wrap back below it:
    // with a limit of 4194304 it stops at 4194305, which still counts as over.
    r.bytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(r.bytes) + bytes, maxBytes + 1ull));
    return r.frames > maxFrames || r.bytes > maxBytes;
  }

  // A link that sends too much, in a second or over several, is dropped.
  bool Flooding(uint32_t link, size_t bytes) {
    // Either limit is enough. A link sending 500 frames a second never nears the 4000 of the
    // first, but reaches its 1501st within one 5 s window and is dropped by the second. True means
    // the link is gone.
    if (!Over(rates[link], 1000, bytes, kFloodFrames, kFloodBytes) &&
        !Over(sustained[link], kSustainMs, bytes, kSustainFrames, kSustainBytes))
      return false;
    DropLink(link, "it floods the session");
    return true;
  }

  // A frame of a machine of the session that none of ours sends: damaged, of an unknown kind or
  // of a kind it may not send. A few are let pass (a frame may be late across a change of host);
  // more in a short while drop the machine. A frame in the name of another machine's player
  // drops it at once.
  void Refuse(uint32_t link, bool claim) {
    // Only the number of frames matters here, so they count as 0 bytes: 16 within the window pass
    // and the 17th drops the link.
    if (!claim && !Over(garbage[link], kSustainMs, 0, kGarbageFrames, ~0u)) return;
    DropLink(link, claim ? "it claims another machine's player" : "it sends frames that are no frames of ours");
  }

  // Frames from addresses without a link: a host answers questions about its session, and an asker
  // collects the answers in found. Whatever does not fit is ignored without a reply.
  void OnRaw(const plNetEvent& ev) {
    std::span<const uint8_t> b(ev.data);
    if (b.size() < 4) return;
    plNetReader r{b.subspan(4)};
    if (std::equal(kAsk, kAsk + 4, b.begin())) {
      const plGuid app = r.Guid();
      if (b.size() != kAskBytes || state != kIn || !isHost) return;
      // The first 20 bytes are the tag and the Guid. The size check above has to come first, as it
      // is what makes the step to byte 20 valid.
      if (std::any_of(b.begin() + 20, b.end(), [](uint8_t c) { return c != 0; })) return;
      if (app != plGuid{} && app != desc.application) return;
      std::string h;
      uint16_t p;
      // The count is kept by host without the port, so questions from several ports of one address
      // share the same allowance.
      if (!plNetSplitAddress(ev.from, &h, &p) || !MayAnswer(h)) return;
      plNetWriter w;
      w.bytes.assign(kAnswer, kAnswer + 4);
      WriteDesc(w, desc, false);
      // A description too long for the size of the question is not answered at all, so a long name
      // can keep a session from being found.
      if (w.bytes.size() <= kAskBytes) t->SendRaw(h, p, w.bytes);
    } else if (std::equal(kAnswer, kAnswer + 4, b.begin())) {
      plNetSessionDesc d = ReadDesc(r);
      if (!r.End() || found.size() >= kMaxRoster) return;
      if (enumApplication != plGuid{} && d.application != enumApplication) return;
      // By instance, so repeated answers from one session refresh its entry. The address the
      // answer came from is the one Open connects to.
      Found& f = found[plGuidText(d.instance)];
      f.desc = std::move(d);
      f.address = ev.from;
      f.seen = t->Now();
    }
  }

  // At most so many answers a second to one address; the table of addresses stays bounded.
  bool MayAnswer(const std::string& address) {
    // When the table is full, entries whose second has passed are cleared out. If that frees
    // nothing, an unknown address gets no answer, while known ones keep their count: the eighth
    // answer in a second goes out and the ninth does not.
    const uint32_t now = t->Now();
    if (askers.size() >= kAskersKept)
      std::erase_if(askers, [&](const auto& a) { return now - a.second.windowStart >= 1000; });
    if (askers.size() >= kAskersKept && !askers.count(address)) return false;
    Rate& r = askers[address];
    if (now - r.windowStart >= 1000) r = Rate{now, 0, 0};
    return ++r.frames <= kAnswersPerSecond;
  }

  // Takes the frames of all links. Join frames and hellos are handled first, since they come over
  // links that have no machine yet; then the players' messages, which travel straight between
  // machines; last the replies and roster changes, which go to HostTakes or MemberTakes by our
  // role.
  void OnFrame(uint32_t link, std::span<const uint8_t> bytes, bool guaranteed) {
    // Only links of the session, a join under way or a link that may still join are heard (a
    // link dropped here may have frames on the way).
    if (!linkMachine.count(link) && link != joinLink && !strangers.count(link)) return;
    // Counted before anything is read, so damaged and refused frames use up the allowance as well.
    if (bytes.empty() || Flooding(link, bytes.size())) return;
    plNetReader r{bytes.subspan(1)};
    const uint8_t kind = bytes[0];
    auto lm = linkMachine.find(link);
    // 0 means that the link belongs to no machine, as machine numbers start at 1; the checks of
    // from below rest on this.
    const uint32_t from = lm == linkMachine.end() ? 0 : lm->second;

    if (kind == kJoinRequest) {
      const plGuid app = r.Guid(), instance = r.Guid();
      const std::string password = r.Text(kNameLimit);
      if (!r.End() || from || !guaranteed || state != kIn || !isHost) return;
      if (app != desc.application || (instance != plGuid{} && instance != desc.instance) ||
          machines.size() >= kMaxRoster) {
        t->Send(link, true, IdFrame(kJoinRefuse, static_cast<uint32_t>(PL_DPERR_NOSESSIONS)));
        return;
      }
      if (password != desc.password) {
        // After a refusal the link stays a stranger, so it may ask again with another password
        // until DropStrangers lets it go.
        t->Send(link, true, IdFrame(kJoinRefuse, static_cast<uint32_t>(PL_DPERR_INVALIDPASSWORD)));
        return;
      }
      if (desc.maxPlayers && CountPlayers() >= desc.maxPlayers) {  // no room for its player
        t->Send(link, true, IdFrame(kJoinRefuse, static_cast<uint32_t>(PL_DPERR_CANTADDPLAYER)));
        return;
      }
      const uint32_t id = nextMachine++;
      // If it stayed among the strangers, DropStrangers would cut off the new member once
      // kStrangerMs had passed.
      strangers.erase(link);
      Machine& m = machines[id];
      m.link = link;
      m.connected = true;
      m.address = t->LinkAddress(link);
      linkMachine[link] = id;
      // The others need the newcomer's number and address to accept the link it will open to each
      // of them. It is left out itself, so the first frame it gets is the snapshot, which is built
      // now that its record exists.
      plNetWriter w;
      w.U8(kMachineJoined);
      w.U32(id);
      w.Text(m.address);
      Broadcast(w.bytes, id);
      t->Send(link, true, Snapshot(id));
      return;
    }
    if (kind == kJoinAccept || kind == kJoinRefuse) {
      if (state != kJoining || link != joinLink || !guaranteed) return;
      if (kind == kJoinRefuse) {
        const uint32_t code = r.U32();
        // Only a negative code counts as a reason; a damaged refusal, or one with a code of
        // success, is reported as no session, so the join cannot seem to have worked.
        joinResult = r.ok && static_cast<int32_t>(code) < 0 ? static_cast<int32_t>(code) : PL_DPERR_NOSESSIONS;
        return;
      }
      // Kept aside because TakeSnapshot replaces desc; a session of another application must not
      // be entered.
      const plGuid application = desc.application;
      if (TakeSnapshot(r) && desc.application == application) {
        state = kIn;
        joinResult = PL_DP_OK;
      } else {
        joinResult = PL_DPERR_NOSESSIONS;
        machines.clear();
        linkMachine.clear();
        players.clear();
        groups.clear();
      }
      return;
    }
    if (state != kIn) return;
    if (kind == kHello) {
      const uint32_t id = r.U32();
      r.U32();
      if (!r.End() || from || !id || id == me || !guaranteed) return;
      auto st = strangers.find(link);
      if (st == strangers.end() || isHost) return;  // the host admits machines by their join only
      st->second.hello = id;
      AdoptHello(link);
      return;
    }
    if (!from) return;  // every other frame comes from a machine of the session

    if (kind == kApp || kind == kAppToAll) {
      // A message to one receiver has two plain ids; one to everyone has only the sender in the
      // short form, and to is then 0.
      const uint32_t fromId = kind == kApp ? r.U32() : r.Var32(), to = kind == kApp ? r.U32() : 0;
      // Checks r.ok and not r.End(), because the message itself follows the ids.
      if (!r.ok) return Refuse(link, false);
      auto p = players.find(fromId);
      if (p == players.end()) return;  // a player that has just left
      if (p->second.machine != from) return Refuse(link, true);
      // The reader began after the kind byte, so the message starts at 1 + r.at; with the two
      // 4-byte ids of kApp that is byte 9.
      queue.push_back({fromId, to, std::vector<uint8_t>(bytes.begin() + 1 + r.at, bytes.end())});
      return;
    }
    // The players' messages above are the only ones that may come unguaranteed; a lost roster
    // change would leave the machines with different rosters.
    if (!guaranteed) return Refuse(link, false);
    if (kind == kReply) {
      const uint32_t tag = r.U32();
      const int32_t result = static_cast<int32_t>(r.U32());
      const uint32_t id = r.U32();
      if (!r.End() || from != hostMachine) return Refuse(link, false);
      // No entry means that Request has given up on this tag already.
      auto it = replies.find(tag);
      if (it != replies.end()) it->second = Reply{true, result, id};
      return;
    }
    if (isHost)
      HostTakes(link, from, kind, r, bytes);
    else if (from == hostMachine)
      MemberTakes(kind, r);
    else
      Refuse(link, false);  // only the host tells of changes
  }

  // A link that said hello becomes the link of the machine it named, once the host has
  // announced that machine, the machine has no link yet and the link comes from its address.
  void AdoptHello(uint32_t link) {
    // Called when the hello arrives and again when the host announces the machine; whichever comes
    // second completes the link. If something is still lacking, the link stays a stranger and its
    // time runs on.
    auto st = strangers.find(link);
    if (st == strangers.end() || !st->second.hello) return;
    const uint32_t id = st->second.hello;
    auto it = machines.find(id);
    if (it == machines.end() || id == hostMachine) return;  // not announced yet: it waits
    Machine& m = it->second;
    // The machine has a link already, so this one is not taken; it is left for DropStrangers.
    if (m.link && m.link != link) return;
    std::string announced, seen;
    uint16_t port;
    // Only the hosts are compared, as the ports of two links of one machine may differ. If either
    // address cannot be split, the comparison is skipped.
    if (!m.address.empty() && plNetSplitAddress(m.address, &announced, &port) &&
        plNetSplitAddress(t->LinkAddress(link), &seen, &port) && announced != seen) {
      std::fprintf(stderr, "network: dropping a link from %s: it names machine %u of %s\n",
                   t->LinkAddress(link).c_str(), id, m.address.c_str());
      strangers.erase(st);
      t->Disconnect(link);
      return;
    }
    strangers.erase(st);
    m.link = link;
    m.connected = true;
    if (m.address.empty()) m.address = t->LinkAddress(link);
    linkMachine[link] = id;
    // Frames meant for this machine have gathered since its announcement; they go out now, in
    // their order.
    for (auto& f : m.outbox) t->Send(link, true, f);
    m.outbox.clear();
  }

  // Links that neither joined nor were adopted in time are let go.
  void DropStrangers() {
    const uint32_t now = t->Now();
    std::vector<uint32_t> late;
    for (auto& [link, st] : strangers)
      if (now - st.since >= kStrangerMs) late.push_back(link);
    for (uint32_t link : late) {
      std::fprintf(stderr, "network: dropping the link from %s: it did not join the session\n",
                   t->LinkAddress(link).c_str());
      strangers.erase(link);
      t->Disconnect(link);
    }
  }

  // A member asks the host for a change: checked, applied here, passed on to the others.
  void HostTakes(uint32_t link, uint32_t from, uint8_t kind, plNetReader& r, std::span<const uint8_t> bytes) {
    auto ownedBy = [&](uint32_t id) {
      auto p = players.find(id);
      return p != players.end() && p->second.machine == from;
    };
    // A player of another machine named: refused, and the machine dropped.
    auto claims = [&](uint32_t id) {
      // An unknown id is no claim, as the player may just have left, so callers test ownedBy as
      // well. After true the link has been dropped and the machine removed, and the caller must
      // return at once.
      auto p = players.find(id);
      if (p == players.end() || p->second.machine == from) return false;
      Refuse(link, true);
      return true;
    };
    switch (kind) {
      case kCreatePlayerRequest:
      case kCreateGroupRequest: {
        // Both requests share one layout; for a group the second name is sent empty and not used.
        const uint32_t tag = r.U32();
        std::string s = r.Text(kNameLimit), l = r.Text(kNameLimit);
        if (!r.End()) return Refuse(link, false);
        int32_t result = PL_DP_OK;
        uint32_t id = 0;
        if (kind == kCreatePlayerRequest && desc.maxPlayers && CountPlayers() >= desc.maxPlayers) {
          result = PL_DPERR_CANTADDPLAYER;
        } else if (kind == kCreatePlayerRequest && players.size() >= kMaxRoster - kMaxGroups) {
          // 1024 - 256 leaves 768 places for players, so players and groups together stay within
          // what a snapshot and the members accept.
          result = PL_DPERR_CANTCREATEPLAYER;
        } else if (kind == kCreateGroupRequest && RefuseGroup(from)) {
          result = RefuseGroup(from);
        } else {
          id = nextId++;
          if (kind == kCreatePlayerRequest) {
            AddPlayer(id, from, s, l, true);
            // The asker is left out here, since it adds the player itself when the reply brings
            // the id.
            Broadcast(PlayerFrame(id), from);
          } else {
            AddGroup(id, s, true, from);
            Broadcast(GroupFrame(id), from);
          }
        }
        // A refusal is answered too, with id 0; without it the asker would block until its
        // timeout.
        plNetWriter w;
        w.U8(kReply);
        w.U32(tag);
        w.U32(static_cast<uint32_t>(result));
        w.U32(id);
        SendFrame(from, w.bytes);
        return;
      }
      case kPlayerDestroyed: {
        const uint32_t id = r.U32();
        r.U32();
        if (!r.End()) return Refuse(link, false);
        if (claims(id) || !ownedBy(id)) return;
        RemovePlayer(id, true);
        Broadcast(IdFrame(kPlayerDestroyed, id), from);
        return;
      }
      case kGroupDestroyed: {  // a member's own groups only: the host keeps the others' teams
        const uint32_t id = r.U32();
        r.U32();
        auto g = groups.find(id);
        if (!r.End() || g == groups.end() || g->second.machine != from) return;
        RemoveGroup(id, true);
        Broadcast(IdFrame(kGroupDestroyed, id), from);
        return;
      }
      case kMemberAdded:
      case kMemberRemoved: {  // a member moves its own players between groups
        const uint32_t group = r.U32(), player = r.U32();
        if (!r.End() || claims(player) || !ownedBy(player)) return;
        // Only a change that took effect is passed on: removing a player from a group it is not in
        // stops here.
        const bool ok = kind == kMemberAdded ? AddMember(group, player, true) : RemoveMember(group, player, true);
        if (ok) Broadcast(IdFrame(static_cast<Frame>(kind), group, player), from);
        return;
      }
      case kPlayerData:
      case kGroupData: {
        const uint32_t id = r.U32();
        auto data = r.Blob(kDataLimit);
        if (!r.End()) return Refuse(link, false);
        if (kind == kPlayerData && claims(id)) return;
        // Player data may be set only by the player's own machine, but group data by any machine
        // of the session.
        if (kind == kPlayerData ? !ownedBy(id) : !groups.count(id)) return;
        SetData(id, data, true);
        // The frame is passed on byte for byte, as the host tells of data in the same layout in
        // which it is told.
        Broadcast(std::vector<uint8_t>(bytes.begin(), bytes.end()), from);
        return;
      }
      default: Refuse(link, false); return;  // the rest only the host says
    }
  }

  // The host tells of a change.
  void MemberTakes(uint8_t kind, plNetReader& r) {
    // Applies the host's word without asking who owns what. A frame that does not read to its end,
    // or is of another kind, is ignored and does not count against the host's link.
    switch (kind) {
      case kPlayerCreated: {
        const uint32_t id = r.U32(), machine = r.U32();
        std::string s = r.Text(kNameLimit), l = r.Text(kNameLimit);
        // Players and groups count together against 1024; an announcement beyond that is ignored.
        if (r.End() && players.size() + groups.size() < kMaxRoster) AddPlayer(id, machine, s, l, true);
        return;
      }
      case kGroupCreated: {
        const uint32_t id = r.U32();
        std::string name = r.Text(kNameLimit);
        if (r.End() && players.size() + groups.size() < kMaxRoster) AddGroup(id, name, true);
        return;
      }
      case kPlayerDestroyed:
      case kGroupDestroyed: {
        const uint32_t id = r.U32();
        r.U32();
        if (!r.End()) return;
        if (kind == kPlayerDestroyed)
          RemovePlayer(id, true);
        else
          RemoveGroup(id, true);
        return;
      }
      case kMemberAdded:
      case kMemberRemoved: {
        const uint32_t group = r.U32(), player = r.U32();
        if (!r.End()) return;
        if (kind == kMemberAdded)
          AddMember(group, player, true);
        else
          RemoveMember(group, player, true);
        return;
      }
      case kPlayerData:
      case kGroupData: {
        const uint32_t id = r.U32();
        auto data = r.Blob(kDataLimit);
        if (r.End()) SetData(id, std::move(data), true);
        return;
      }
      case kSessionDesc: {
        plNetSessionDesc d = ReadDesc(r);
        if (r.End()) SetDesc(d, true);
        return;
      }
      case kMachineJoined: {
        const uint32_t id = r.U32();
        std::string address = r.Text(kNameLimit);
        if (!r.End() || !id || id == me || machines.size() >= kMaxRoster) return;
        // Makes a record without a link: the newcomer connects to us, and guaranteed frames for it
        // wait in the outbox until then.
        Machine& m = machines[id];
        if (m.address.empty()) m.address = address;
        for (auto& [link, st] : strangers)
          if (st.hello == id) {
            // AdoptHello may erase the stranger this loop stands on, so the loop must end right
            // after it.
            AdoptHello(link);
            break;
          }
        return;
      }
      case kMachineLeft: {
        const uint32_t id = r.U32();
        // The loss of the host is settled by its link breaking, in LoseMachine, and not by a
        // frame.
        if (!r.End() || id == hostMachine || id == me) return;
        auto it = machines.find(id);
        if (it == machines.end()) return;
        if (it->second.link) {
          // Forgotten before the disconnect, so a later event for this link finds no machine to
          // lose. Its players need no handling here, as the host announces each of their
          // departures by itself.
          linkMachine.erase(it->second.link);
          t->Disconnect(it->second.link);
        }
        machines.erase(it);
        return;
      }
      default: return;
    }
  }

  // A message to three machines has three tickets and is reported once, after the third. Tickets
  // that belong to no asynchronous message, or to a cancelled one, are not found and are ignored.
  void OnSendDone(uint32_t ticket) {
    auto tm = ticketMessage.find(ticket);
    if (tm == ticketMessage.end()) return;
    const uint32_t id = tm->second;
    ticketMessage.erase(tm);
    auto s = sends.find(id);
    if (s == sends.end() || --s->second.left) return;
    plNetSysMsg m;
    m.type = PL_DPSYS_SENDCOMPLETE;
    m.messageId = id;
    m.sendTime = s->second.sendTime;
    m.result = PL_DP_OK;
    Post(m);
    sends.erase(s);
  }

  // Takes all waiting events first and then does the timed work, so a hello or join that has
  // already arrived is handled before its link can be let go as late.
  void Service() {
    plNetEvent ev;
    while (t->Poll(&ev)) {
      switch (ev.kind) {
        case plNetEvent::kConnected: OnConnected(ev.link); break;
        case plNetEvent::kDisconnected: OnDisconnected(ev.link); break;
        case plNetEvent::kRaw: OnRaw(ev); break;
        case plNetEvent::kReceived: OnFrame(ev.link, ev.data, ev.guaranteed); break;
        case plNetEvent::kSendDone: OnSendDone(ev.ticket); break;
        default: break;
      }
    }
    if (enumAsync && t->Now() - enumAskedAt >= 1000) Ask();
    if (!strangers.empty()) DropStrangers();
  }

  // Sends one question to the bound address. The Guid follows the tag directly, and the resize
  // fills up with the zeros that OnRaw requires.
  void Ask() {
    plNetWriter w;
    w.bytes.assign(kAsk, kAsk + 4);
    w.Guid(enumApplication);
    w.bytes.resize(kAskBytes, 0);
    t->SendRaw(host, port, w.bytes);
    enumAskedAt = t->Now();
  }

  bool IsLocal(uint32_t id) const {
    auto p = players.find(id);
    return p != players.end() && p->second.machine == me;
  }

  // Makes a request to the host look like a plain call: it sends a tagged frame and blocks until
  // the reply with that tag, the end of the session or 3 s. *id is written only when a reply came,
  // and is 0 if that was a refusal.
  int32_t Request(Frame kind, const std::string& a, const std::string& b, uint32_t* id) {
    const uint32_t tag = nextTag++;
    replies[tag] = Reply{};
    plNetWriter w;
    w.U8(kind);
    w.U32(tag);
    w.Text(a);
    w.Text(b);
    SendFrame(hostMachine, w.bytes);
    const bool answered = Wait([&] { return state != kIn || replies[tag].done; }, kRequestTimeoutMs);
    // If the session ended during the wait, CloseSession has cleared replies; the lookup then
    // makes a fresh entry that is not done, and the caller gets the timeout error.
    Reply r = replies[tag];
    replies.erase(tag);
    if (!answered || !r.done) return PL_DPERR_TIMEOUT;
    *id = r.id;
    return r.result;
  }

  // A change made here: applied, then told to the host (or, on the host, to everyone).
  void Tell(const std::vector<uint8_t>& frame) {
    // The host leaves the sender out when it passes a change on, so a member must have applied its
    // change before it calls this.
    if (isHost)
      Broadcast(frame);
    else
      SendFrame(hostMachine, frame);
  }
};

void plNetServiceAll() {
  // A session object may be destroyed by nothing here, but one may be created by a caller of
  // a handler later: walk a copy.
  const auto all = live();
  // An object that has left the list since the copy was made is skipped.
  for (plNetDp::Impl* impl : all)
    if (std::find(live().begin(), live().end(), impl) != live().end()) impl->Service();
}

// ---- the public operations ------------------------------------------------------------------------

plNetDp::plNetDp(std::unique_ptr<plNetTransport> transport, std::string backend) : impl_(std::make_unique<Impl>()) {
  // Impl is on the live list from its construction, before it has a transport, so plNetServiceAll
  // must not run before this assignment.
  impl_->t = std::move(transport);
  impl_->backend = std::move(backend);
}
plNetDp::~plNetDp() = default;

// Returns null for an unknown name and also when the transport could not be made.
std::unique_ptr<plNetDp> plNetDp::Create(std::string_view backend) {
  std::unique_ptr<plNetTransport> t;
  if (backend == "loopback")
    t = plNetMakeLoopback();
  else if (backend == "enet")
    t = plNetMakeEnet();
  if (!t) return nullptr;
  return std::unique_ptr<plNetDp>(new plNetDp(std::move(t), std::string(backend)));
}

std::string plNetDp::DefaultBackend() {
  // The variable counts only if it holds one of the two known names; with any other value the
  // choice falls to the core's backend.
  if (const char* e = std::getenv("KORV3_NET");
      e && (std::string_view(e) == "enet" || std::string_view(e) == "loopback"))
    return e;
  return std::string_view(plCoreBackendName()) == "headless" ? "loopback" : "enet";
}

std::string_view plNetDp::Backend() const { return impl_->backend; }

int32_t plNetDp::EnumConnections(const plGuid&, std::vector<plNetProvider>* out) {
  if (!out) return PL_DPERR_INVALIDPARAMS;
  out->clear();
  for (plNetProvider p : impl_->t->Providers()) {
    plNetWriter w;
    // The same layout as plNetCreateCompoundAddress makes: kind, length 16, then the provider's
    // Guid. InitializeConnection takes it back in this form.
    w.Guid(PL_DPAID_SERVICEPROVIDER);
    w.U32(16);
    w.Guid(p.guid);
    p.connection = std::move(w.bytes);
    out->push_back(std::move(p));
  }
  return PL_DP_OK;
}

// Succeeds once per object. The elements are gathered in locals and judged after the whole address
// has been read; if a kind appears twice the later one counts.
int32_t plNetDp::InitializeConnection(std::span<const uint8_t> connection) {
  Impl& s = *impl_;
  if (s.initialised) return PL_DPERR_ALREADYINITIALIZED;
  plGuid provider{};
  std::string inet, phone;
  bool hasProvider = false;
  const bool ok = plNetEnumAddress(connection, [&](const plGuid& kind, std::span<const uint8_t> data) {
    if (kind == PL_DPAID_SERVICEPROVIDER && data.size() == 16) {
      plNetReader r{data};
      provider = r.Guid();
      hasProvider = true;
    } else if (kind == PL_DPAID_INET || kind == PL_DPAID_PHONE) {
      std::string text(data.begin(), data.end());
      // The text may have been stored with its terminating zero, which must not become part of the
      // host or port.
      if (!text.empty() && text.back() == '\0') text.pop_back();
      (kind == PL_DPAID_INET ? inet : phone) = text;
    }
    return true;
  });
  if (!ok || !hasProvider) return PL_DPERR_INVALIDPARAMS;
  bool known = false;
  for (const plNetProvider& p : s.t->Providers()) known |= p.guid == provider;
  if (!known || provider == PL_DPSPGUID_SERIAL) return PL_DPERR_UNAVAILABLE;
  // A modem's number stands for the port of the machine called.
  std::string address = provider == PL_DPSPGUID_MODEM ? (phone.empty() ? "" : "127.0.0.1:" + phone) : inet;
  // A phone number of "2301" becomes port 2301 on this machine, and no address at all passes as an
  // empty host with the default port. On failure host and port may have been overwritten, but
  // initialised is still false and Open refuses.
  if (address.find_first_of("\r\n") != std::string::npos || !plNetSplitAddress(address, &s.host, &s.port))
    return PL_DPERR_INVALIDPARAMS;
  s.provider = provider;
  s.initialised = true;
  return PL_DP_OK;
}

std::vector<uint8_t> plNetDp::ProviderAddress() const {
  plNetWriter w;
  w.Guid(PL_DPAID_SERVICEPROVIDER);
  w.U32(16);
  w.Guid(impl_->provider);
  if (impl_->provider == PL_DPSPGUID_MODEM) {
    static const char kModem[] = "Loopback Modem";
    w.Guid(PL_DPAID_MODEM);
    // sizeof counts the terminating zero, so it is part of the element.
    w.Blob({reinterpret_cast<const uint8_t*>(kModem), sizeof kModem});
  }
  return std::move(w.bytes);
}

// Asynchronous: the first call asks and returns at once, Service repeats the question each second,
// and later calls return what has come in. Otherwise the call blocks for kEnumWaitMs. Stopping is
// handled first, so it works even before a connection is set up.
int32_t plNetDp::EnumSessions(const plGuid& application, uint32_t flags, std::vector<plNetSessionDesc>* out) {
  Impl& s = *impl_;
  if (flags & PL_DPENUMSESSIONS_STOPASYNC) {
    s.enumAsync = false;
    return PL_DP_OK;
  }
  if (!s.initialised) return PL_DPERR_NOCONNECTION;
  if (!s.t->Bound() && !s.t->Bind(0)) return PL_DPERR_NOCONNECTION;
  s.enumApplication = application;
  if (flags & PL_DPENUMSESSIONS_ASYNC) {
    if (!s.enumAsync) {
      s.enumAsync = true;
      s.found.clear();
      s.Ask();
    }
    plNetServiceAll();
    const uint32_t now = s.t->Now();
    // With a question each second, a session is dropped from the list after about three went
    // unanswered.
    std::erase_if(s.found, [&](const auto& f) { return now - f.second.seen > 3000; });
  } else {
    s.found.clear();
    s.Ask();
    // The condition never holds, so the full time is waited: several hosts may answer, and there
    // is no telling which answer is the last.
    s.Wait([] { return false; }, kEnumWaitMs);
  }
  if (out) {
    out->clear();
    for (auto& [k, f] : s.found) out->push_back(f.desc);
  }
  return PL_DP_OK;
}

// Creating is finished when this returns. Joining is polled: the first call starts it and returns
// PL_DPERR_CONNECTING, and the caller repeats the call until it gets another result. A failure
// closes the attempt, so the next call starts afresh.
int32_t plNetDp::Open(const plNetSessionDesc& d, uint32_t flags) {
  Impl& s = *impl_;
  if (!s.initialised) return PL_DPERR_UNINITIALIZED;
  if (flags & PL_DPOPEN_CREATE) {
    if (s.state != Impl::kOut) return PL_DPERR_ALREADYINITIALIZED;
    if (!s.t->Bind(s.port, s.host)) return PL_DPERR_CANNOTCREATESERVER;
    s.desc = d;
    static uint32_t made = 0;
    // The clock, a count of sessions made by this process and the port tell instances apart; the
    // count separates two made in the same millisecond.
    s.desc.instance = plGuid{s.t->Now() ^ 0x4B563300u, static_cast<uint16_t>(++made), s.port, {1, 2, 3, 4, 5, 6, 7, 8}};
    s.desc.currentPlayers = 0;
    s.isHost = true;
    s.me = s.hostMachine = 1;
    s.nextMachine = 2;
    s.state = Impl::kIn;
    return PL_DP_OK;
  }
  if (!(flags & PL_DPOPEN_JOIN)) return PL_DPERR_INVALIDFLAGS;
  // A poll after the join has gone through reports success again.
  if (s.state == Impl::kIn) return s.joinResult == PL_DP_OK ? PL_DP_OK : PL_DPERR_ALREADYINITIALIZED;
  if (s.state == Impl::kOut) {
    std::string host = s.host;
    uint16_t port = s.port;
    // A session found by a question is joined at the address that answered; otherwise the bound
    // address is tried, if there is one.
    if (auto f = s.found.find(plGuidText(d.instance)); f != s.found.end()) {
      if (!plNetSplitAddress(f->second.address, &host, &port)) return PL_DPERR_NOSESSIONS;
    } else if (host.empty()) {
      return PL_DPERR_NOSESSIONS;
    }
    if (!s.t->Bound() && !s.t->Bind(0)) return PL_DPERR_NOCONNECTION;
    s.desc = d;
    s.joinInstance = d.instance;
    s.joinResult = PL_DPERR_CONNECTING;
    s.joinLink = s.t->Connect(host, port);
    if (!s.joinLink) return PL_DPERR_NOSESSIONS;
    s.joinDeadline = s.t->Now() + kJoinTimeoutMs;
    // Must be set before the events are serviced below, since OnConnected sends the join request
    // only in this state.
    s.state = Impl::kJoining;
  }
  plNetServiceAll();
  if (s.state == Impl::kIn) return PL_DP_OK;
  // The signed difference works across a wrap of the clock: a deadline of 0xFFFFFFF0 seen at 0x10
  // gives +32, so it has passed.
  if (s.joinResult != PL_DPERR_CONNECTING || static_cast<int32_t>(s.t->Now() - s.joinDeadline) >= 0) {
    const int32_t r = s.joinResult != PL_DPERR_CONNECTING ? s.joinResult : PL_DPERR_TIMEOUT;
    s.CloseSession();
    return r;
  }
  s.t->Wait(1);
  return PL_DPERR_CONNECTING;
}

int32_t plNetDp::Close() {
  impl_->CloseSession();
  impl_->enumAsync = false;
  return PL_DP_OK;
}

int32_t plNetDp::GetCaps(plNetCaps* caps, uint32_t) {
  if (!caps) return PL_DPERR_INVALIDPARAMS;
  if (!impl_->initialised) return PL_DPERR_UNINITIALIZED;
  *caps = plNetCaps{};
  caps->flags = PL_DPCAPS_GUARANTEEDSUPPORTED | PL_DPCAPS_ASYNCSUPPORTED | (impl_->isHost ? PL_DPCAPS_ISHOST : 0);
  // The same limit that SendEx and the data setters enforce; the two must change together.
  caps->maxBufferSize = kDataLimit - 16;
  caps->maxPlayers = kMaxRoster;
  caps->hundredBaud = 1000000;
  caps->latency = 50;
  caps->maxLocalPlayers = 16;
  // The kind byte and two 4-byte ids, as in a kApp frame.
  caps->headerLength = 9;
  caps->timeout = kRequestTimeoutMs;
  return PL_DP_OK;
}

int32_t plNetDp::GetPlayerCaps(uint32_t id, plNetCaps* caps) {
  auto p = impl_->players.find(id);
  if (!caps) return PL_DPERR_INVALIDPARAMS;
  if (p == impl_->players.end()) return PL_DPERR_INVALIDPLAYER;
  GetCaps(caps, 0);
  // GetCaps has set this flag for our own machine; here it has to tell whether the player's
  // machine is the host.
  caps->flags &= ~PL_DPCAPS_ISHOST;
  if (p->second.machine == impl_->hostMachine) caps->flags |= PL_DPCAPS_ISHOST;
  return PL_DP_OK;
}

int32_t plNetDp::GetSessionDesc(plNetSessionDesc* out) {
  if (impl_->state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (out) *out = impl_->desc;
  return PL_DP_OK;
}

int32_t plNetDp::SetSessionDesc(const plNetSessionDesc& d) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.isHost) return PL_DPERR_ACCESSDENIED;
  // ReadDesc on the other machines accepts texts up to this limit, so a longer one would make the
  // frame unreadable to them.
  if (d.name.size() > kNameLimit || d.password.size() > kNameLimit) return PL_DPERR_INVALIDPARAMS;
  // Comes before DescFrame, which is built from desc and so carries the kept instance and the real
  // player count.
  s.SetDesc(d, false);
  s.Broadcast(s.DescFrame());
  return PL_DP_OK;
}

// The host hands out the id itself; a member asks for one and may block for up to
// kRequestTimeoutMs. No system message is posted here, as the caller learns the result from the
// return.
int32_t plNetDp::CreatePlayer(uint32_t* id, const std::string& shortName, const std::string& longName) {
  Impl& s = *impl_;
  if (!id) return PL_DPERR_INVALIDPARAMS;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (shortName.size() > kNameLimit || longName.size() > kNameLimit) return PL_DPERR_INVALIDPARAMS;
  if (s.isHost) {
    if (s.desc.maxPlayers && s.CountPlayers() >= s.desc.maxPlayers) return PL_DPERR_CANTADDPLAYER;
    *id = s.nextId++;
    s.AddPlayer(*id, s.me, shortName, longName, false);
    s.Broadcast(s.PlayerFrame(*id));
    return PL_DP_OK;
  }
  uint32_t got = 0;
  const int32_t r = s.Request(kCreatePlayerRequest, shortName, longName, &got);
  if (r != PL_DP_OK) return r;
  // The host announces the player to the other members but not to the asker, which therefore adds
  // it here.
  s.AddPlayer(got, s.me, shortName, longName, false);
  *id = got;
  return PL_DP_OK;
}

int32_t plNetDp::DestroyPlayer(uint32_t id) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.players.count(id)) return PL_DPERR_INVALIDPLAYER;
  // A member may remove only its own players, the host anyone's.
  if (!s.IsLocal(id) && !s.isHost) return PL_DPERR_ACCESSDENIED;
  s.RemovePlayer(id, false);
  s.Tell(Impl::IdFrame(kPlayerDestroyed, id));
  return PL_DP_OK;
}

int32_t plNetDp::CreateGroup(uint32_t* id, const std::string& name) {
  Impl& s = *impl_;
  if (!id) return PL_DPERR_INVALIDPARAMS;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (name.size() > kNameLimit) return PL_DPERR_INVALIDPARAMS;
  if (s.isHost) {
    if (const int32_t refused = s.RefuseGroup(s.me)) return refused;
    *id = s.nextId++;
    s.AddGroup(*id, name, false, s.me);
    s.Broadcast(s.GroupFrame(*id));
    return PL_DP_OK;
  }
  uint32_t got = 0;
  const int32_t r = s.Request(kCreateGroupRequest, name, "", &got);
  if (r != PL_DP_OK) return r;
  // No machine is given, as only the host needs to know who asked for a group.
  s.AddGroup(got, name, false);
  *id = got;
  return PL_DP_OK;
}

int32_t plNetDp::DestroyGroup(uint32_t id) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.groups.count(id)) return PL_DPERR_INVALIDGROUP;
  s.RemoveGroup(id, false);
  s.Tell(Impl::IdFrame(kGroupDestroyed, id));
  return PL_DP_OK;
}

int32_t plNetDp::AddPlayerToGroup(uint32_t group, uint32_t player) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.groups.count(group)) return PL_DPERR_INVALIDGROUP;
  // The group is known to exist at this point, so false can only mean an unknown player.
  if (!s.AddMember(group, player, false)) return PL_DPERR_INVALIDPLAYER;
  s.Tell(Impl::IdFrame(kMemberAdded, group, player));
  return PL_DP_OK;
}

int32_t plNetDp::DeletePlayerFromGroup(uint32_t group, uint32_t player) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.groups.count(group)) return PL_DPERR_INVALIDGROUP;
  if (!s.RemoveMember(group, player, false)) return PL_DPERR_INVALIDPLAYER;
  s.Tell(Impl::IdFrame(kMemberRemoved, group, player));
  return PL_DP_OK;
}

int32_t plNetDp::EnumPlayers(std::vector<plNetPlayerInfo>* out) {
  if (!out) return PL_DPERR_INVALIDPARAMS;
  out->clear();
  if (impl_->state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  for (auto& [id, p] : impl_->players) out->push_back({id, PL_DPPLAYERTYPE_PLAYER, p.shortName, p.longName});
  return PL_DP_OK;
}

int32_t plNetDp::EnumGroups(std::vector<plNetPlayerInfo>* out) {
  if (!out) return PL_DPERR_INVALIDPARAMS;
  out->clear();
  if (impl_->state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  // A group has a single name, which fills both fields.
  for (auto& [id, g] : impl_->groups) out->push_back({id, PL_DPPLAYERTYPE_GROUP, g.name, g.name});
  return PL_DP_OK;
}

int32_t plNetDp::EnumGroupPlayers(uint32_t group, std::vector<plNetPlayerInfo>* out) {
  if (!out) return PL_DPERR_INVALIDPARAMS;
  out->clear();
  auto g = impl_->groups.find(group);
  if (g == impl_->groups.end()) return PL_DPERR_INVALIDGROUP;
  for (uint32_t id : g->second.members) {
    const auto& p = impl_->players.at(id);
    out->push_back({id, PL_DPPLAYERTYPE_PLAYER, p.shortName, p.longName});
  }
  return PL_DP_OK;
}

int32_t plNetDp::SetPlayerData(uint32_t id, std::span<const uint8_t> data) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.players.count(id)) return PL_DPERR_INVALIDPLAYER;
  if (!s.IsLocal(id) && !s.isHost) return PL_DPERR_ACCESSDENIED;
  // The 16 bytes allow for what DataFrame puts around the data.
  if (data.size() > kDataLimit - 16) return PL_DPERR_SENDTOOBIG;
  s.SetData(id, {data.begin(), data.end()}, false);
  s.Tell(Impl::DataFrame(kPlayerData, id, data));
  return PL_DP_OK;
}

int32_t plNetDp::SetGroupData(uint32_t id, std::span<const uint8_t> data) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.groups.count(id)) return PL_DPERR_INVALIDGROUP;
  if (data.size() > kDataLimit - 16) return PL_DPERR_SENDTOOBIG;
  s.SetData(id, {data.begin(), data.end()}, false);
  s.Tell(Impl::DataFrame(kGroupData, id, data));
  return PL_DP_OK;
}

namespace {
// A null or too small buffer gets the needed size in *size and PL_DPERR_BUFFERTOOSMALL. This holds
// for empty data too: with a null buffer the answer is that code and a size of 0.
int32_t CopyOut(const std::vector<uint8_t>& data, void* buffer, uint32_t* size) {
  if (!size) return PL_DPERR_INVALIDPARAMS;
  if (!buffer || *size < data.size()) {
    *size = static_cast<uint32_t>(data.size());
    return PL_DPERR_BUFFERTOOSMALL;
  }
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  *size = static_cast<uint32_t>(data.size());
  return PL_DP_OK;
}
}  // namespace

int32_t plNetDp::GetPlayerData(uint32_t id, void* buffer, uint32_t* size) {
  auto p = impl_->players.find(id);
  if (p == impl_->players.end()) return PL_DPERR_INVALIDPLAYER;
  return CopyOut(p->second.data, buffer, size);
}

int32_t plNetDp::GetGroupData(uint32_t id, void* buffer, uint32_t* size) {
  auto g = impl_->groups.find(id);
  if (g == impl_->groups.end()) return PL_DPERR_INVALIDGROUP;
  return CopyOut(g->second.data, buffer, size);
}

// Sends straight to the machines concerned, not by way of the host. A synchronous send returns
// PL_DP_OK once the frames are handed over; an asynchronous one returns PL_DPERR_PENDING and
// reports its end through the queue.
int32_t plNetDp::SendEx(uint32_t from, uint32_t to, uint32_t flags, std::span<const uint8_t> data,
                        uint32_t* messageId) {
  Impl& s = *impl_;
  if (s.state != Impl::kIn) return PL_DPERR_NOCONNECTION;
  if (!s.IsLocal(from)) return PL_DPERR_INVALIDPLAYER;
  if (data.size() > kDataLimit - 16) return PL_DPERR_SENDTOOBIG;
  // The machines the message goes to, and the players of this one.
  std::set<uint32_t> targets;
  std::vector<uint32_t> here;
  // The sender gets no copy of its own message. Targets form a set, so a group with two players on
  // machine 2 and one on machine 3 costs two frames, each with the group's id as receiver.
  auto addPlayer = [&](uint32_t id) {
    if (id == from) return;
    const uint32_t m = s.players.at(id).machine;
    if (m == s.me)
      here.push_back(id);
    else
      targets.insert(m);
  };
  if (to == PL_DPID_ALLPLAYERS) {
    for (auto& [id, m] : s.machines) targets.insert(id);
  } else if (s.players.count(to)) {
    addPlayer(to);
  } else if (auto g = s.groups.find(to); g != s.groups.end()) {
    for (uint32_t id : g->second.members) addPlayer(id);
  } else {
    return PL_DPERR_INVALIDPLAYER;
  }
  // Players on this machine are served without the transport, one message each, addressed to the
  // player even if it was sent to a group.
  for (uint32_t id : here) s.queue.push_back({from, id, {data.begin(), data.end()}});
  plNetWriter w;
  w.U8(to ? kApp : kAppToAll);
  if (to) {
    w.U32(from);
    w.U32(to);
  } else {
    w.Var32(from);
  }
  w.bytes.insert(w.bytes.end(), data.begin(), data.end());
  const bool guaranteed = flags & PL_DPSEND_GUARANTEED;
  const bool async = flags & PL_DPSEND_ASYNC;
  Impl::Send send;
  send.sendTime = s.t->Now();
  for (uint32_t m : targets) {
    auto it = s.machines.find(m);
    if (it == s.machines.end()) continue;
    // The same rule as in SendFrame; it is repeated here because the ticket of each send is
    // needed. Frames put in the outbox have no ticket, and the completion does not wait for them.
    if (!it->second.connected) {
      if (guaranteed) it->second.outbox.push_back(w.bytes);
      continue;
    }
    const uint32_t ticket = s.t->Send(it->second.link, guaranteed, w.bytes);
    if (ticket && async) send.tickets.push_back(ticket);
  }
  if (!async) {
    plNetServiceAll();
    return PL_DP_OK;
  }
  const uint32_t id = s.nextMessageId++;
  // Skips 0 when the counter wraps, so no message gets the id 0.
  if (!s.nextMessageId) s.nextMessageId = 1;
  if (messageId) *messageId = id;
  send.left = static_cast<uint32_t>(send.tickets.size());
  // Entered before the service call below, which may already bring the done events for these
  // tickets.
  for (uint32_t t : send.tickets) s.ticketMessage[t] = id;
  // With nothing to wait for, completion is posted at once, so the caller sees one message per
  // asynchronous send in this case too.
  if (!send.left) {
    plNetSysMsg m;
    m.type = PL_DPSYS_SENDCOMPLETE;
    m.messageId = id;
    m.sendTime = send.sendTime;
    s.Post(m);
  } else {
    s.sends[id] = std::move(send);
  }
  plNetServiceAll();
  return PL_DPERR_PENDING;
}

// One ticket that can still be cancelled makes the whole message count as cancelled, though other
// machines may have received it. If none can, the message stays and completes in the usual way.
int32_t plNetDp::CancelMessage(uint32_t messageId) {
  Impl& s = *impl_;
  auto it = s.sends.find(messageId);
  if (it == s.sends.end()) return PL_DPERR_UNKNOWNMESSAGE;
  bool any = false;
  for (uint32_t t : it->second.tickets)
    if (s.t->Cancel(t)) {
      any = true;
      s.ticketMessage.erase(t);
    }
  if (!any) return PL_DPERR_CANCELFAILED;
  plNetSysMsg m;
  m.type = PL_DPSYS_SENDCOMPLETE;
  m.messageId = messageId;
  m.sendTime = it->second.sendTime;
  m.result = PL_DPERR_CANCELLED;
  s.Post(m);
  // The tickets that could not be cancelled are forgotten as well, so their done events do not
  // report the message a second time.
  for (uint32_t t : it->second.tickets) s.ticketMessage.erase(t);
  s.sends.erase(it);
  return PL_DP_OK;
}

// Hands out the oldest message. If the buffer is null or too small, the message stays at the front
// and *size tells what it needs, so the caller can repeat the call. A from of 0 means the bytes
// are for plNetSysMsgDecode.
int32_t plNetDp::Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) {
  Impl& s = *impl_;
  if (!size) return PL_DPERR_INVALIDPARAMS;
  plNetServiceAll();
  if (s.queue.empty()) return PL_DPERR_NOMESSAGES;
  Impl::Message& m = s.queue.front();
  if (!buffer || *size < m.bytes.size()) {
    *size = static_cast<uint32_t>(m.bytes.size());
    return PL_DPERR_BUFFERTOOSMALL;
  }
  if (!m.bytes.empty()) std::memcpy(buffer, m.bytes.data(), m.bytes.size());
  *size = static_cast<uint32_t>(m.bytes.size());
  // Read before pop_front, which ends the life of the message m refers to.
  if (from) *from = m.from;
  if (to) *to = m.to;
  s.queue.pop_front();
  return PL_DP_OK;
}

const plNetTraffic& plNetDp::Traffic() const { return impl_->t->traffic; }

// Takes the same way as a frame from the transport, so an unknown link is ignored and the flood
// limits apply.
void plNetDp::InjectDatagram(uint32_t link, std::span<const uint8_t> bytes, bool guaranteed) {
  impl_->OnFrame(link, bytes, guaranteed);
}

uint32_t plNetDp::LinkForTests(uint32_t machine) const {
  auto it = impl_->machines.find(machine);
  // 0 stands both for an unknown machine and for one that has no link yet.
  return it == impl_->machines.end() ? 0 : it->second.link;
}

// Counts the links let go by DropLink; strangers that ran out of time or named a machine of
// another address are not in it.
int plNetDp::DroppedPeers() const { return impl_->dropped; }
