// The network layer's module state, start-up and shutdown, sessions, players and groups,
// lobby launch and the texts of the session object's results.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/plCore.h"
#include "qError.h"
#include "qNetLocal.h"
#include "qUtil.h"

namespace {

constexpr int kPeers = 8;
// Each peer has its own full state, and the calls work on the one g_current selects.
QNetState g_peers[kPeers];
int g_current = 0;

// Destroys and rebuilds the state at the same address, so references to it stay good. The handlers
// are carried over, and callers that want none clear them afterwards. The records in connections
// are raw pointers that this does not free, so qNetShutdown frees them first.
void ClearState(QNetState& s) {
  auto handlers = std::move(s.handlers);
  s.~QNetState();
  new (&s) QNetState();
  s.handlers = std::move(handlers);
}

void ReadCaps(NetPlayer* p) {
  plNetCaps c;
  // The caps are reset first, so a failed query leaves them empty except for the size, and isHost
  // as it was.
  p->caps = NetCaps{};
  p->caps.size = 40;
  if (qNetDp() && qNetDp()->GetPlayerCaps(p->id, &c) == PL_DP_OK) {
    p->caps = NetCaps{c.size,        c.flags,   c.maxBufferSize,   c.maxQueueSize, c.maxPlayers,
                      c.hundredBaud, c.latency, c.maxLocalPlayers, c.headerLength, c.timeout};
    p->isHost = (c.flags & PL_DPCAPS_ISHOST) != 0;
  }
}

// Asynchronous sends stay on only when they were on and the caps allow them.
HRESULT_Q ReadSessionCaps() {
  QNetState& s = qNetState();
  plNetCaps c;
  // Needs a session object, which the callers have checked. On failure the stored caps and the
  // send mode stay as they were, and the error goes back.
  const int32_t r = s.dp->GetCaps(&c, 1);
  if (r == PL_DP_OK) {
    s.caps = NetCaps{c.size,        c.flags,   c.maxBufferSize,   c.maxQueueSize, c.maxPlayers,
                     c.hundredBaud, c.latency, c.maxLocalPlayers, c.headerLength, c.timeout};
    s.asyncSends = s.asyncSends && (c.flags & PL_DPCAPS_ASYNCSUPPORTED);
  }
  return r;
}

// Index -1 means the current session, which may live outside the list in use. Other indexes count
// in the list of the last successful enumeration, so they lose their meaning at the next one. Out
// of range gives null.
NetSession* Listed(int index) {
  QNetState& s = qNetState();
  if (index == -1) return s.currentSession;
  auto& list = s.sessionLists[s.currentList];
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[index].get();
}

void SetName(const char* from) {
  QNetState& s = qNetState();
  std::snprintf(s.sessionName, sizeof s.sessionName, "%s", from ? from : "");
}

void LobbyFailed(const char* text) { plMessageBox(nullptr, text, "Network Error", PL_MB_OK); }

}  // namespace

QNetState& qNetState() { return g_peers[g_current]; }

// A number outside 0 to 7 leaves the selection as it is. A state reference taken before the call
// still belongs to the earlier peer.
void qNetSelectPeer(int n) {
  if (n >= 0 && n < kPeers) g_current = n;
}
int qNetCurrentPeer() { return g_current; }

plNetDp* qNetDp() { return qNetState().dp.get(); }

// Only the latest line is kept, and a pointer from qNetLastTrace is good until the next one
// replaces it.
void qNetTrace(const std::string& line) { qNetState().trace = line; }
const char* qNetLastTrace() { return qNetState().trace.c_str(); }

void qNetCopyName(char (&to)[80], const std::string& from) {
  const size_t n = std::min<size_t>(from.size(), sizeof to - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

plGuid qNetGuidFromBytes(const void* bytes) {
  plGuid g{};
  if (!bytes) return g;
  const auto* b = static_cast<const uint8_t*>(bytes);
  // The first three fields are read low byte first whatever the machine's own order: bytes 01 02
  // 00 00 give 0x0201. The top byte is made unsigned before its shift, since a value of 0x80 or
  // more would not fit a signed int.
  g.data1 = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
  g.data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
  g.data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
  std::memcpy(g.data4, b + 8, 8);
  return g;
}

// The exact reverse of qNetGuidFromBytes; the output needs room for 16 bytes. Session instances
// are compared in this byte form.
void qNetGuidToBytes(const plGuid& g, uint8_t* b) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.data1 >> (8 * i));
  b[4] = g.data2 & 0xFF, b[5] = g.data2 >> 8, b[6] = g.data3 & 0xFF, b[7] = g.data3 >> 8;
  std::memcpy(b + 8, g.data4, 8);
}

void qNetSessionFromDesc(NetSession* s, const plNetSessionDesc& d) {
  s->flags = d.flags;
  qNetGuidToBytes(d.instance, s->instance);
  qNetGuidToBytes(d.application, s->application);
  s->maxPlayers = d.maxPlayers;
  s->currentPlayers = d.currentPlayers;
  std::copy(std::begin(d.user), std::end(d.user), s->user);
  // A longer name is cut to fit the record, with its NUL.
  std::snprintf(s->name, sizeof s->name, "%s", d.name.c_str());
}

// Fields of the description that the session record does not hold keep their defaults.
plNetSessionDesc qNetDescFromSession(const NetSession& s) {
  plNetSessionDesc d;
  d.flags = s.flags;
  d.instance = qNetGuidFromBytes(s.instance);
  d.application = qNetGuidFromBytes(s.application);
  d.maxPlayers = s.maxPlayers;
  d.currentPlayers = s.currentPlayers;
  std::copy(std::begin(s.user), std::end(s.user), d.user);
  d.name = s.name;
  return d;
}

// A listed player is returned as it is, without taking over the new names. The pointer survives
// later additions, because the list holds owners and growth moves only those. It ends when the
// record is erased.
NetPlayer* qNetListPlayer(uint32_t id, const std::string& shortName, const std::string& longName) {
  QNetState& s = qNetState();
  for (auto& p : s.players)
    if (p->id == id) return p.get();
  auto p = std::make_unique<NetPlayer>();
  *p = NetPlayer{};
  p->id = id;
  qNetCopyName(p->shortName, shortName);
  qNetCopyName(p->longName, longName);
  ReadCaps(p.get());
  s.players.push_back(std::move(p));
  return s.players.back().get();
}

// ---- start and stop ----------------------------------------------------------------------------------

int qNetInit(const void* applicationId) {
  QNetState& s = qNetState();
  // A second start shuts the running layer down first, even if the creation of the new session
  // object then fails.
  if (s.initialised) qNetShutdown();
  auto dp = plNetDp::Create(plNetDp::DefaultBackend());
  if (!dp) {
    // The result is 0 here as on success. The failure shows in the trace, which is not cleared on
    // this path, and in qNetIsActive staying false.
    qNetTrace("Class not registered");
    return 0;
  }
  ClearState(s);
  s.dp = std::move(dp);
  s.initialised = true;
  s.application = qNetGuidFromBytes(applicationId);
  s.hasApplication = applicationId != nullptr;
  // ClearState keeps the handlers, so they are dropped here and the host handler becomes the first
  // one registered.
  s.handlers.clear();
  qNetAddHandler(NETMSG_HOST, qNetHostIdHandler);
  return 0;
}

int qNetShutdown() {
  QNetState& s = qNetState();
  if (!s.initialised) return 0;
  // Waiting messages are handed out while the handlers, players and session object still exist,
  // and the receive buffer is freed. The handlers go next, so nothing after this reaches them.
  qNetReceive(0, true);
  s.handlers.clear();
  if (s.localPlayer && s.dp) s.dp->DestroyPlayer(s.localPlayer->id);
  // Both pointers refer to records owned by the lists below, so they are cleared before those
  // lists are.
  s.localPlayer = nullptr;
  s.currentSession = nullptr;
  s.sessionLists[0].clear();
  s.sessionLists[1].clear();
  qNetFreeConnections();
  s.players.clear();
  s.groups.clear();
  if (s.dp) s.dp->Close();
  s.dp.reset();
  ClearState(s);
  s.handlers.clear();
  return 0;
}

bool qNetIsActive() {
  const QNetState& s = qNetState();
  // A lobby launch binds the session object without setting connectionInitialised, so its stored
  // settings count as well. qNetReceive does nothing while this is false.
  return s.initialised && (s.connectionInitialised || s.lobbyConnection);
}

// 0 means there is no local player; local notices then carry 0 as their sender.
uint32_t qNetGetLocalPlayerId() { return qNetState().localPlayer ? qNetState().localPlayer->id : 0; }

bool qNetIsHost() {
  const QNetState& s = qNetState();
  // Compares with hostId rather than the record's isHost flag. Without a local player the answer
  // is false, even while hostId is still 0.
  return s.localPlayer && s.localPlayer->id == s.hostId;
}

// ---- lobby ------------------------------------------------------------------------------------------

bool qNetIsLobbyLaunched() {
  QNetState& s = qNetState();
  // Any answer but "not lobbied" counts as a launch, so settings that exist but are refused are
  // reported later by qNetConnectLobby.
  s.lobby = plNetGetConnectionSettings(nullptr, nullptr) != PL_DPERR_NOTLOBBIED;
  return s.lobby;
}

bool qNetConnectLobby(const void* applicationId) {
  QNetState& s = qNetState();
  // From here on the state is built up step by step, and the failure paths call ClearState, which
  // drops the session object and leaves the layer not initialised.
  if (s.initialised) qNetShutdown();
  ClearState(s);
  s.initialised = true;
  s.application = qNetGuidFromBytes(applicationId);
  s.hasApplication = applicationId != nullptr;
  auto block = std::make_unique<plNetConnectionSettings>();
  std::string why;
  if (plNetGetConnectionSettings(block.get(), &why) != PL_DP_OK) {
    Q_REPORT(QERR_FAILURE, "the lobby's connection settings are refused: %s", why.c_str());
    LobbyFailed("Failed to connect to the lobby.");
    ClearState(s);
    return false;
  }
  auto session = std::make_unique<NetSession>();
  *session = NetSession{};
  qNetSessionFromDesc(session.get(), block->session);
  SetName(block->session.name.c_str());
  const bool create = block->flags & PL_DPLCONNECTION_CREATESESSION;
  // Only a created session gets these flags; a joined one keeps those of the lobby's description.
  if (create) session->flags = PL_DPSESSION_MIGRATEHOST | PL_DPSESSION_KEEPALIVE;
  // Connect: the session object on the lobby's provider and address, then the session.
  s.dp = plNetDp::Create(block->backend.empty() ? plNetDp::DefaultBackend() : block->backend);
  // A missing session object becomes an error code, so it takes the same failure path as a refused
  // address or a failed open.
  int32_t r = s.dp ? PL_DP_OK : PL_DPERR_UNAVAILABLE;
  if (r == PL_DP_OK) {
    // The elements point into block, so it must stay alive through both calls. It is moved into
    // the state only after the session is open.
    plNetAddressElement e[2] = {
        {PL_DPAID_SERVICEPROVIDER, 16, &block->provider},
        {PL_DPAID_INET, static_cast<uint32_t>(block->address.size() + 1), block->address.c_str()}};
    uint32_t size = 0;
    // Without a buffer this call only sets the size, which the second call then fills.
    plNetCreateCompoundAddress(e, 2, nullptr, &size);
    std::vector<uint8_t> address(size);
    plNetCreateCompoundAddress(e, 2, address.data(), &size);
    r = s.dp->InitializeConnection(address);
  }
  if (r == PL_DP_OK) {
    plNetSessionDesc d = qNetDescFromSession(*session);
    // Open returns at once while the connection is being made, so it is repeated until it succeeds
    // or fails. The caller is held in this loop meanwhile.
    do r = s.dp->Open(d, (create ? PL_DPOPEN_CREATE : PL_DPOPEN_JOIN) | PL_DPOPEN_RETURNSTATUS);
    while (r == PL_DPERR_CONNECTING);
  }
  if (r != PL_DP_OK) {
    qNetCheck(r);
    LobbyFailed("Failed to connect to the lobby.");
    ClearState(s);
    return false;
  }
  plNetSessionDesc now;
  // The opened session is read back, because its instance and player counts may differ from what
  // the lobby described. If that fails, the earlier values stay.
  if (s.dp->GetSessionDesc(&now) == PL_DP_OK) qNetSessionFromDesc(session.get(), now);
  s.lobbyConnection = std::move(block);
  s.sessionLists[s.currentList].push_back(std::move(session));
  // The list owns the record and session is empty after the move, so the pointer is taken from the
  // list.
  s.currentSession = s.sessionLists[s.currentList].back().get();
  plNetCaps caps;
  r = s.dp->GetCaps(&caps, 0);
  if (r != PL_DP_OK) {
    plMessageBox(nullptr, qNetErrorText(r), "Network Error", PL_MB_OK);
  } else {
    // Here the caps alone decide the send mode, since no connection object was built to ask for
    // it. If they can't be read, it stays off and the launch still succeeds.
    s.asyncSends = caps.flags & PL_DPCAPS_ASYNCSUPPORTED;
    if (!s.asyncSends) plMessageBox(nullptr, "NOT Using Asynchronous Sends.", "Network Notice", PL_MB_OK);
  }
  s.handlers.clear();
  qNetAddHandler(NETMSG_HOST, qNetHostIdHandler);
  return true;
}

const char* qNetGetLobbyPlayerName() {
  const QNetState& s = qNetState();
  // The returned text belongs to the stored settings and lasts until the state is cleared. The
  // long name is preferred, the short one used when it is empty.
  if (!s.lobbyConnection) return nullptr;
  return s.lobbyConnection->playerLongName.empty() ? s.lobbyConnection->playerShortName.c_str()
                                                   : s.lobbyConnection->playerLongName.c_str();
}

// ---- sessions ---------------------------------------------------------------------------------------

const char* qNetGetSessionName(int index) {
  // An unknown index gives an empty string rather than null. Otherwise the text belongs to the
  // session's record.
  NetSession* s = Listed(index);
  return s ? s->name : "";
}

// The buffer can be written by the caller and holds 80 bytes with the NUL. Its text is what
// qNetSetSessionInfo publishes as the session's name.
char* qNetGetSessionNameBuffer() { return qNetState().sessionName; }

bool qNetGetListedSessionInfo(int index, NetSessionInfo* out) {
  NetSession* s = Listed(index);
  if (!s || !out) return false;
  std::copy(std::begin(s->user), std::end(s->user), out->user);
  out->maxPlayers = s->maxPlayers;
  out->currentPlayers = s->currentPlayers;
  qNetCopyName(out->name, s->name[0] ? s->name : "Unknown");
  return true;
}

void qNetGetListedSessionPlayers(int index, uint32_t* current, uint32_t* max) {
  NetSession* s = Listed(index);
  // For an unknown index neither output is written, so the caller should set them beforehand.
  if (!s) return;
  if (current) *current = s->currentPlayers;
  if (max) *max = s->maxPlayers;
}

bool qNetGetSessionInfo(NetSessionInfo* out) {
  NetSession* s = qNetState().currentSession;
  if (!s || !out) return false;
  std::copy(std::begin(s->user), std::end(s->user), out->user);
  out->maxPlayers = s->maxPlayers;
  out->currentPlayers = s->currentPlayers;
  // The session's name goes with it: the multiplayer record and the lobby show it. A found
  // session's name may be longer than the record holds: its start is kept.
  const size_t length = strnlen(s->name, sizeof out->name - 1);
  std::memcpy(out->name, s->name, length);
  out->name[length] = '\0';
  return true;
}

bool qNetSetSessionInfo(const NetSessionInfo* info) {
  QNetState& s = qNetState();
  // Only the host may change the session, so other machines get false before anything is altered.
  if (!info || !s.currentSession || !s.dp || !qNetIsHost()) return false;
  NetSession* cur = s.currentSession;
  std::copy(std::begin(info->user), std::end(info->user), cur->user);
  cur->maxPlayers = info->maxPlayers;
  // The name comes from the session name buffer, not from the info record.
  std::snprintf(cur->name, sizeof cur->name, "%s", s.sessionName);
  plNetSessionDesc d;
  // The live description is fetched first, so fields that are not set here, such as the flags and
  // the instance, go back unchanged.
  if (s.dp->GetSessionDesc(&d) != PL_DP_OK) return false;
  std::copy(std::begin(cur->user), std::end(cur->user), d.user);
  d.maxPlayers = cur->maxPlayers;
  d.name = cur->name;
  return qNetCheck(s.dp->SetSessionDesc(d));
}

bool qNetRefreshSessionDesc() {
  QNetState& s = qNetState();
  if (!s.dp || !s.currentSession) return false;
  plNetSessionDesc d;
  if (!qNetCheck(s.dp->GetSessionDesc(&d))) return false;
  char keep[sizeof s.currentSession->name];
  // The record's own name is saved and put back, as for a changed description arriving as a system
  // message; the other fields follow the session object.
  std::memcpy(keep, s.currentSession->name, sizeof keep);
  qNetSessionFromDesc(s.currentSession, d);
  std::memcpy(s.currentSession->name, keep, sizeof keep);
  return true;
}

HRESULT_Q qNetHostSession(NetSessionInfo* info) {
  QNetState& s = qNetState();
  if (!info || !s.dp) return Q_E_FAIL;
  // The name goes through the state's buffer, so a later qNetSetSessionInfo publishes the same
  // one.
  SetName(info->name);
  auto session = std::make_unique<NetSession>();
  *session = NetSession{};
  session->flags = PL_DPSESSION_MIGRATEHOST | PL_DPSESSION_KEEPALIVE;
  qNetGuidToBytes(s.application, session->application);
  session->maxPlayers = info->maxPlayers;
  std::copy(std::begin(info->user), std::end(info->user), session->user);
  std::snprintf(session->name, sizeof session->name, "%s", s.sessionName);
  int32_t r;
  // Repeated while the answer is "connecting", so the call returns only once the session is open
  // or has failed.
  do r = s.dp->Open(qNetDescFromSession(*session), PL_DPOPEN_CREATE | PL_DPOPEN_RETURNSTATUS);
  while (r == PL_DPERR_CONNECTING);
  if (!qNetCheck(r)) return Q_E_FAIL;
  ReadSessionCaps();
  plNetSessionDesc d;
  // The instance is known only after the session is created. qNetEnumSessionPlayers compares it to
  // recognise the session this machine is in.
  if (s.dp->GetSessionDesc(&d) == PL_DP_OK) qNetGuidToBytes(d.instance, session->instance);
  // The new session is added to the list in use, so it can be reached by index as well as by -1.
  s.sessionLists[s.currentList].push_back(std::move(session));
  s.currentSession = s.sessionLists[s.currentList].back().get();
  return Q_S_OK;
}

HRESULT_Q qNetJoinSession(NetSessionInfo* info) {
  QNetState& s = qNetState();
  if (!info || !s.dp) return Q_E_FAIL;
  // The index is the one from the last enumeration; -1 opens the current session's description
  // again.
  NetSession* listed = Listed(info->index);
  if (!listed) return Q_E_FAIL;
  int32_t r;
  do r = s.dp->Open(qNetDescFromSession(*listed), PL_DPOPEN_JOIN | PL_DPOPEN_RETURNSTATUS);
  while (r == PL_DPERR_CONNECTING);
  if (!qNetCheck(r)) {
    qNetPostLocalNotice(qNetErrorText(r));
    return r;
  }
  // This points into the enumerated list; qNetEnumSessions rescues the record when it empties that
  // list.
  s.currentSession = listed;
  std::copy(std::begin(listed->user), std::end(listed->user), info->user);
  info->maxPlayers = listed->maxPlayers;
  qNetCopyName(info->name, listed->name);
  SetName(listed->name);
  // The session is already joined and set as current here, so an error from this last step
  // concerns only the reading of the caps.
  return ReadSessionCaps();
}

// ---- players and groups ----------------------------------------------------------------------------

uint32_t qNetCreateLocalPlayer(const char* name) {
  QNetState& s = qNetState();
  if (!s.dp) return 0;
  auto p = std::make_unique<NetPlayer>();
  *p = NetPlayer{};
  qNetCopyName(p->shortName, name ? name : "noname");
  qNetCopyName(p->longName, name ? name : "noname");
  // The order matters: memberships are written into the player records by walking the groups, so
  // both lists must be filled first.
  qNetEnumPlayers();
  qNetEnumGroups();
  qNetEnumGroupMembers();
  uint32_t id = 0;
  const int32_t r = s.dp->CreatePlayer(&id, p->shortName, p->longName);
  // On failure the new record is dropped, but the players and groups just listed stay.
  if (r != PL_DP_OK) {
    qNetPostLocalNotice(qNetErrorText(r));
    return 0;
  }
  p->id = id;
  s.localPlayer = p.get();
  ReadCaps(p.get());
  // The list may not hold the id yet; a record of another origin is replaced by ours.
  std::erase_if(s.players, [id](const auto& q) { return q->id == id; });
  // The move passes on ownership only; the record keeps its address, so the pointers taken before
  // and after are the same.
  s.players.push_back(std::move(p));
  NetPlayer* me = s.players.back().get();
  s.localPlayer = me;
  // Handles the messages that are already waiting, with no limit on their number, and keeps the
  // buffer for later calls.
  qNetReceive(-1, false);
  if (me->caps.flags & PL_DPCAPS_ISHOST) {
    // The host id is set directly, so qNetIsHost is true at once without waiting for a NETMSG_HOST
    // to come in.
    s.hostId = id;
    me->isHost = true;
    const NetMsgHeader host{NETMSG_HOST, 4};
    qNetSend(&host, 4, true, 0);
  }
  return id;
}

bool qNetDestroyLocalPlayer() {
  QNetState& s = qNetState();
  if (!s.dp || !s.localPlayer) return false;
  // The id is copied first, because the pointer is cleared before the record is erased by that id.
  // If the session object refuses, both are kept.
  const uint32_t id = s.localPlayer->id;
  const int32_t r = s.dp->DestroyPlayer(id);
  if (r != PL_DP_OK) {
    qNetCheck(r);
    return false;
  }
  s.localPlayer = nullptr;
  std::erase_if(s.players, [id](const auto& p) { return p->id == id; });
  return true;
}

bool qNetDestroyPlayer(uint32_t id) {
  QNetState& s = qNetState();
  if (!s.dp) return false;
  // The record is not removed here; that happens when the system message about the destroyed
  // player is handled.
  return s.dp->DestroyPlayer(id) == PL_DP_OK;
}

int qNetEnumPlayers() {
  QNetState& s = qNetState();
  if (!s.dp) return 0;
  std::vector<plNetPlayerInfo> all;
  const int32_t r = s.dp->EnumPlayers(&all);
  // "No connection" is an expected answer and is not reported. The call adds missing players but
  // removes none, and the result is the length of the whole list.
  if (r != PL_DP_OK && r != PL_DPERR_NOCONNECTION) qNetCheck(r);
  for (const auto& p : all) qNetListPlayer(p.id, p.shortName, p.longName);
  return static_cast<int>(s.players.size());
}

int qNetEnumSessionPlayers(int index) {
  QNetState& s = qNetState();
  if (!s.dp) return 0;
  NetSession* listed = Listed(index);
  if (!listed) return 0;
  // The local player's record stays: it is the layer's own.
  std::erase_if(s.players, [&](const auto& p) { return p.get() != s.localPlayer; });
  // Only the session this machine is in can be examined.
  if (s.currentSession && std::memcmp(listed->instance, s.currentSession->instance, 16) == 0) return qNetEnumPlayers();
  // For another session only the local player's record is left, so the result is 1, or 0 without a
  // local player.
  return static_cast<int>(s.players.size());
}

int qNetEnumGroups() {
  QNetState& s = qNetState();
  if (!s.dp) return 0;
  // The list is rebuilt, so group pointers handed out by qNetForEachGroup end here.
  s.groups.clear();
  std::vector<plNetPlayerInfo> all;
  s.dp->EnumGroups(&all);
  for (const auto& g : all) {
    if (g.playerType != PL_DPPLAYERTYPE_GROUP) continue;
    auto rec = std::make_unique<NetGroup>();
    qNetCopyName(rec->name, g.shortName);
    rec->id = g.id;
    s.groups.push_back(std::move(rec));
  }
  return static_cast<int>(s.groups.size());
}

bool qNetEnumGroupMembers() {
  QNetState& s = qNetState();
  if (!s.dp) return false;
  for (auto& g : s.groups) {
    std::vector<plNetPlayerInfo> members;
    // A group that can't be read is skipped. Memberships are only set, not cleared, and a player
    // found in two groups keeps the later one.
    if (s.dp->EnumGroupPlayers(g->id, &members) != PL_DP_OK) continue;
    for (const auto& m : members)
      for (auto& p : s.players)
        if (p->id == m.id) p->group = g->id;
  }
  return true;
}

uint32_t qNetCreateGroup(const char* name) {
  QNetState& s = qNetState();
  if (!s.dp || !name) return 0;
  uint32_t id = 0;
  const int32_t r = s.dp->CreateGroup(&id, name);
  if (r != PL_DP_OK) {
    qNetCheck(r);
    qNetPostLocalNotice(qNetErrorText(r));
    return 0;
  }
  auto g = std::make_unique<NetGroup>();
  qNetCopyName(g->name, name);
  g->id = id;
  // Listed at once, so the caller can use the group before its system message arrives; that
  // message then finds it and adds no second record.
  s.groups.push_back(std::move(g));
  return id;
}

bool qNetAddPlayerToGroup(uint32_t group, uint32_t player) {
  QNetState& s = qNetState();
  if (!s.dp) return false;
  // The player's record gets its group when the system message comes in, not here.
  const int32_t r = s.dp->AddPlayerToGroup(group, player);
  if (r != PL_DP_OK) qNetPostLocalNotice(qNetErrorText(r));
  return r == PL_DP_OK;
}

bool qNetRemovePlayerFromGroup(uint32_t group, uint32_t player) {
  QNetState& s = qNetState();
  if (!s.dp) return false;
  const int32_t r = s.dp->DeletePlayerFromGroup(group, player);
  if (r != PL_DP_OK) {
    qNetPostLocalNotice(qNetErrorText(r));
    return false;
  }
  // The record is reset at once; the system message that follows sets the same value.
  for (auto& p : s.players)
    if (p->id == player) p->group = 0;
  return true;
}

bool qNetDestroyGroup(uint32_t group) {
  QNetState& s = qNetState();
  if (!s.dp) return false;
  // The group's record and its members' numbers are cleaned up when the destroy message is
  // handled.
  const int32_t r = s.dp->DestroyGroup(group);
  if (r != PL_DP_OK) qNetPostLocalNotice(qNetErrorText(r));
  return r == PL_DP_OK;
}

const NetPlayer* qNetFindPlayer(uint32_t id) {
  // The pointer lasts until the player leaves or the list is rebuilt. An unknown id gives null,
  // and so does qNetGetPlayerName.
  for (auto& p : qNetState().players)
    if (p->id == id) return p.get();
  return nullptr;
}

const char* qNetGetPlayerName(uint32_t id) {
  const NetPlayer* p = qNetFindPlayer(id);
  return p ? p->shortName : nullptr;
}

bool qNetPlayerNameExists(const char* name) {
  if (!name) return false;
  // The match is exact, case included. Stored names are cut to 79 characters, so a longer name
  // finds nothing, even if its start is listed.
  for (auto& p : qNetState().players)
    if (std::strcmp(p->shortName, name) == 0) return true;
  return false;
}

bool qNetGroupNameExists(const char* name) {
  if (!name) return false;
  for (auto& g : qNetState().groups)
    if (std::strcmp(g->name, name) == 0) return true;
  return false;
}

int qNetForEachPlayer(void (*fn)(uint32_t, uint32_t, bool, const char*, void*), void* ctx) {
  QNetState& s = qNetState();
  int n = 0;
  // The walk goes over the live list, so the callback must not add or remove players. With no
  // callback it only counts them.
  for (auto& p : s.players) {
    if (fn) fn(p->id, p->group, p->id == s.hostId, p->shortName, ctx);
    ++n;
  }
  return n;
}

int qNetForEachGroup(void (*fn)(uint32_t, const NetGroup*, void*), void* ctx) {
  int n = 0;
  // As with the players, the callback must leave the list of groups unchanged while it runs.
  for (auto& g : qNetState().groups) {
    if (fn) fn(g->id, g.get(), ctx);
    ++n;
  }
  return n;
}

bool qNetSetLocalPlayerData(uint32_t size, const void* data) {
  QNetState& s = qNetState();
  if (!s.dp || !s.localPlayer) return false;
  // Takes the size before the data, the reverse of qNetSetPlayerData, so the arguments change
  // places here.
  return qNetSetPlayerData(s.localPlayer->id, data, size);
}

bool qNetSetPlayerData(uint32_t id, const void* data, uint32_t size) {
  QNetState& s = qNetState();
  // A null pointer is accepted only with a size of 0.
  if (!s.dp || (size && !data)) return false;
  return s.dp->SetPlayerData(id, {static_cast<const uint8_t*>(data), size}) == PL_DP_OK;
}

uint32_t qNetGetPlayerDataSize(uint32_t id) {
  QNetState& s = qNetState();
  if (!s.dp) return 0;
  uint32_t size = 0;
  // With no buffer the call only asks for the size, so "buffer too small" is a good answer. A
  // failure gives 0, the same as a player without data.
  const int32_t r = s.dp->GetPlayerData(id, nullptr, &size);
  return r == PL_DP_OK || r == PL_DPERR_BUFFERTOOSMALL ? size : 0;
}

bool qNetGetPlayerData(uint32_t id, void* buffer, uint32_t size) {
  QNetState& s = qNetState();
  if (!s.dp) return false;
  // The size is a local copy, so the caller doesn't learn how much was written or needed. Ask
  // qNetGetPlayerDataSize first.
  return s.dp->GetPlayerData(id, buffer, &size) == PL_DP_OK;
}

bool qNetSetGroupData(uint32_t group, const void* data, uint32_t size) {
  QNetState& s = qNetState();
  if (!s.dp || (size && !data)) return false;
  return s.dp->SetGroupData(group, {static_cast<const uint8_t*>(data), size}) == PL_DP_OK;
}

bool qNetGetGroupData(uint32_t group, void* buffer, uint32_t size) {
  QNetState& s = qNetState();
  if (!s.dp) return false;
  // As for a player's data, only success or failure comes back, so the caller must know how large
  // the block can be.
  return s.dp->GetGroupData(group, buffer, &size) == PL_DP_OK;
}

bool qNetAsyncSends() { return qNetState().asyncSends; }
// Both byte counts are read from the session object, so they are 0 while there is none.
uint64_t qNetPayloadBytes() { return qNetDp() ? qNetDp()->Traffic().payloadBytes : 0; }
uint64_t qNetWireBytes() { return qNetDp() ? qNetDp()->Traffic().wireBytes : 0; }
