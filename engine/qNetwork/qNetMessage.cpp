// Messages: the handler registry, sending, the receive loop with its one growing buffer, the
// system messages of the session object turned into local messages, and the local notice.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qError.h"
#include "qNetLocal.h"

namespace {

// What a peer may send: the wire types and their sizes (0: at least the minimum, checked
// by the type's own reader).
struct WireType {
  uint16_t type;
  // The exact length in bytes, header included, or 0 for a type of varying length, where only the
  // minimum counts.
  uint16_t size;
  uint16_t minimum;
};
// A type that machines send to each other must have a row here, or CheckWire keeps it from the
// handlers. NETMSG_HOST is a bare header, hence 4.
constexpr WireType kWire[] = {
    {NETMSG_HOST, 4, 4},           {NETMSG_MECH_STATE, 0, 60},      {NETMSG_TIMING, 20, 20},
    {NETMSG_GAME_RESULT, 12, 12},  {NETMSG_RESPAWN, 16, 16},        {NETMSG_KILL, 12, 12},
    {NETMSG_SCORES, 0, 6},         {NETMSG_PART_DESTROYED, 8, 8},   {NETMSG_IMPULSE, 16, 16},
    {NETMSG_WORLD_EFFECT, 28, 28}, {NETMSG_ANIM_TRIGGER, 0, 4},     {NETMSG_LOBBY_SLOTS, 36, 36},
    {NETMSG_CHAT, 0, 12},          {NETMSG_LOBBY_SETTINGS, 16, 16}, {NETMSG_PART_DAMAGE, 16, 16},
};

// These numbers are refused from a peer before the table is looked at, so a row in kWire would not
// let them in.
bool LocalOnly(uint16_t type) { return (type >= 2 && type <= 12) || type == 14; }

// A peer's message is taken when its size field is the received length and its type is one
// of the wire types with that type's size; other types reach no handler.
enum class Check { kDispatch, kNoHandler, kDrop };
// Reads four header bytes, low byte first, so the caller must have checked that size is at least
// 4. The length field has 16 bits, so a message over 65535 bytes cannot match it.
Check CheckWire(const uint8_t* bytes, uint32_t size) {
  const uint16_t type = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  const uint16_t field = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
  if (LocalOnly(type)) return Check::kDrop;
  if (field != size) return Check::kDrop;
  for (const WireType& w : kWire)
    if (w.type == type) {
      if (w.size ? size != w.size : size < w.minimum) return Check::kDrop;
      // Scores are 6 bytes and then entries of 12: 30 bytes hold two entries and pass, 20 leave a
      // rest of 2 and are dropped. The minimum of 6 was tested above, so the subtraction cannot
      // wrap.
      if (type == NETMSG_SCORES && (size - 6) % 12) return Check::kDrop;
      return Check::kDispatch;
    }
  return Check::kNoHandler;
}

// Token 0 means none and gives a bare 4-byte header; otherwise the token follows it and the size
// is 8. The message lives on the stack, so a handler must copy what it wants to keep.
void DispatchLocal(uint16_t type, uint32_t from, uint32_t token = 0) {
  struct {
    NetMsgHeader h;
    uint32_t token;
  } m{{type, static_cast<uint16_t>(token ? 8 : 4)}, token};
  qNetDispatch(from, &m.h);
}

void RemovePlayerRecord(uint32_t id) {
  QNetState& s = qNetState();
  // The local pointer refers to a record in the list, so it is cleared before the erase frees that
  // record.
  if (s.localPlayer && s.localPlayer->id == id) s.localPlayer = nullptr;
  std::erase_if(s.players, [id](const auto& p) { return p->id == id; });
}

}  // namespace

// ---- handlers --------------------------------------------------------------------------------------

int qNetAddHandler(int type, NetHandler handler) {
  // Duplicates are not filtered: a pair added twice is called twice for a message, and one
  // qNetRemoveHandler call takes both out.
  qNetState().handlers.emplace_back(type, handler);
  return 1;
}

int qNetRemoveHandler(int type, NetHandler handler) {
  auto& h = qNetState().handlers;
  std::erase_if(h, [&](const auto& e) { return e.first == type && e.second == handler; });
  return 1;
}

int qNetDispatch(uint32_t from, const NetMsgHeader* message) {
  if (!message) return 0;
  // Because the walk uses a copy, a handler removed by an earlier one still gets this message, and
  // one added now first sees the next.
  int called = 0;
  // A handler may add or remove handlers: the walk goes over a copy of the registry.
  const auto list = qNetState().handlers;
  for (const auto& [type, handler] : list)
    if (type == message->type && handler) {
      handler(from, message);
      ++called;
    }
  return called;
}

// ---- sending ---------------------------------------------------------------------------------------

uint32_t qNetSend(const void* message, uint32_t size, bool guaranteed, uint32_t to) {
  QNetState& s = qNetState();
  if (!s.dp || !message || !s.localPlayer) return 0;
  uint32_t flags = guaranteed ? PL_DPSEND_GUARANTEED : 0;
  if (s.asyncSends) flags |= PL_DPSEND_ASYNC;
  // Cleared first, so an asynchronous send that writes no id returns 0. Synchronous sends and
  // failures return 0 too, so 0 alone does not tell an error.
  s.messageWord = 0;
  const int32_t r = s.dp->SendEx(s.localPlayer->id, to, flags, {static_cast<const uint8_t*>(message), size},
                                 s.asyncSends ? &s.messageWord : nullptr);
  // A pending result means the send was accepted and is still under way.
  if (r >= 0 || r == PL_DPERR_PENDING) return s.asyncSends ? s.messageWord : 0;
  qNetCheck(r);
  return 0;
}

HRESULT_Q qNetCancelSend(uint32_t messageId) {
  QNetState& s = qNetState();
  if (!s.dp) return Q_E_FAIL;
  return s.dp->CancelMessage(messageId);
}

// ---- receiving -------------------------------------------------------------------------------------

int qNetReceive(int count, bool freeBuffer) {
  QNetState& s = qNetState();
  if (!qNetIsActive() || !s.dp) return 0;
  // The count falls by one for each message of at least 4 bytes. With 2 the loop stops after two;
  // with -1 it runs until nothing is left; 0 falls to -1 at the first counted message and then
  // drains as well.
  int dispatched = 0, left = count;
  for (;;) {
    uint32_t from = 0, to = 0;
    uint32_t size = static_cast<uint32_t>(s.buffer.size());
    int32_t r = s.dp->Receive(&from, &to, s.buffer.empty() ? nullptr : s.buffer.data(), &size);
    // The buffer starts empty, so the first message reports its size here and is fetched again
    // after the resize. A 40-byte message grows it to 40, a later one of 20 fits, and one of 100
    // grows it to 100.
    if (r == PL_DPERR_BUFFERTOOSMALL) {
      char line[96];
      std::snprintf(line, sizeof line, "Receiving buffer size increased from %d to %d", int(s.buffer.size()),
                    int(size));
      qNetTrace(line);
      s.buffer.resize(size);
      s.bufferAllocated = true;
      r = s.dp->Receive(&from, &to, s.buffer.data(), &size);
    }
    if (r != PL_DP_OK) break;
    if (size >= 4) {
      // Counted before the checks, so the result includes messages that reach no handler.
      ++dispatched;
      --left;
      if (from == PL_DPID_SYSMSG) {
        plNetSysMsg m;
        if (plNetSysMsgDecode({s.buffer.data(), size}, &m)) qNetHandleSystemMessage(m);
      } else if (CheckWire(s.buffer.data(), size) == Check::kDispatch) {
        // A copy aligned for the handlers' reads; the buffer itself is reused.
        std::vector<uint32_t> aligned((size + 3) / 4);
        // The size is rounded up to whole words: 30 bytes take (30 + 3) / 4 = 8 words, with the
        // last two bytes zero.
        std::memcpy(aligned.data(), s.buffer.data(), size);
        qNetDispatch(from, reinterpret_cast<const NetMsgHeader*>(aligned.data()));
      }
    }
    if (left == 0) break;
    // The state is rebuilt in place by ClearState, so s can still be read after a handler's
    // shutdown.
    if (!s.dp) break;  // a handler shut the layer down
  }
  if (freeBuffer && s.bufferAllocated) {
    s.buffer.clear();
    s.buffer.shrink_to_fit();
    s.bufferAllocated = false;
  }
  return dispatched;
}

uint32_t qNetReceiveBufferSize() { return static_cast<uint32_t>(qNetState().buffer.size()); }

// ---- system messages -----------------------------------------------------------------------------------

void qNetHandleSystemMessage(const plNetSysMsg& m) {
  QNetState& s = qNetState();
  switch (m.type) {
    case PL_DPSYS_CREATEPLAYERORGROUP:
      if (m.playerType == PL_DPPLAYERTYPE_PLAYER) {
        // The record is listed before the message goes out, so a handler can look the player up.
        // One already listed, as by qNetEnumPlayers, is not announced again.
        if (!qNetFindPlayer(m.id)) {
          qNetListPlayer(m.id, m.shortName, m.longName);
          DispatchLocal(NETMSG_PLAYER_JOINED, m.id);
        }
        // The host repeats its announcement whenever a player appears, so that a newcomer learns
        // the host's id.
        if (qNetIsHost()) {
          const NetMsgHeader host{NETMSG_HOST, 4};
          qNetSend(&host, 4, true, 0);
        }
      } else {
        bool listed = false;
        // A group made by qNetCreateGroup is already in the list when its message arrives.
        for (auto& g : s.groups) listed |= g->id == m.id;
        if (!listed) {
          auto g = std::make_unique<NetGroup>();
          qNetCopyName(g->name, m.shortName);
          g->id = m.id;
          s.groups.push_back(std::move(g));
        }
      }
      DispatchLocal(NETMSG_GROUP_CREATED, m.id);
      break;
    case PL_DPSYS_DESTROYPLAYERORGROUP:
      if (m.playerType == PL_DPPLAYERTYPE_PLAYER) {
        const bool local = s.localPlayer && s.localPlayer->id == m.id;
        // The handlers run before the record is removed, so they can still read the leaving
        // player's name.
        DispatchLocal(local ? NETMSG_LOCAL_PLAYER_LEFT : NETMSG_PLAYER_LEFT, m.id);
        RemovePlayerRecord(m.id);
      } else {
        auto it = std::find_if(s.groups.begin(), s.groups.end(), [&](const auto& g) { return g->id == m.id; });
        if (it != s.groups.end()) {
          // Members are reset to group 0 first, so no player record names a group that is gone.
          for (auto& p : s.players)
            if (p->group == m.id) p->group = 0;
          s.groups.erase(it);
          DispatchLocal(NETMSG_GROUP_DESTROYED, m.id);
        }
      }
      break;
    case PL_DPSYS_ADDPLAYERTOGROUP:
      for (auto& p : s.players)
        if (p->id == m.id) p->group = m.group;
      DispatchLocal(NETMSG_GROUP_MEMBER_ADDED, m.id);
      break;
    case PL_DPSYS_DELETEPLAYERFROMGROUP:
      for (auto& p : s.players)
        if (p->id == m.id) p->group = 0;
      // The details are stored before the dispatch, and qNetGetGroupMemberLeft reads them back by
      // token. When the counter wraps to 0 it is stepped once more, to 1, because 0 stands for no
      // token.
      s.sys = m;
      DispatchLocal(NETMSG_GROUP_MEMBER_LEFT, m.id, ++s.sysToken ? s.sysToken : ++s.sysToken);
      break;
    case PL_DPSYS_SESSIONLOST: qNetPostLocalNotice(qNetErrorText(PL_DPERR_SESSIONLOST)); break;
    case PL_DPSYS_HOST:
      if (s.localPlayer) {
        s.localPlayer->isHost = true;
        const NetMsgHeader host{NETMSG_HOST, 4};
        qNetSend(&host, 4, true, 0);
        // The announcement is also dispatched here, so this machine's own qNetHostIdHandler can
        // set hostId.
        qNetDispatch(s.localPlayer->id, &host);
      }
      break;
    case PL_DPSYS_SETPLAYERORGROUPDATA:
      DispatchLocal(m.playerType == PL_DPPLAYERTYPE_PLAYER ? NETMSG_PLAYER_DATA : NETMSG_GROUP_DATA, m.id);
      break;
    case PL_DPSYS_SETPLAYERORGROUPNAME: DispatchLocal(NETMSG_NAME_CHANGED, m.id); break;
    case PL_DPSYS_SETSESSIONDESC:
      if (s.currentSession) {
        // The new description replaces the whole record, but the name it had is put back.
        char keep[sizeof s.currentSession->name];
        std::memcpy(keep, s.currentSession->name, sizeof keep);
        qNetSessionFromDesc(s.currentSession, m.desc);
        std::memcpy(s.currentSession->name, keep, sizeof keep);
      }
      break;
    case PL_DPSYS_SENDCOMPLETE:
      s.sys = m;
      DispatchLocal(NETMSG_SEND_COMPLETE, qNetGetLocalPlayerId(), ++s.sysToken ? s.sysToken : ++s.sysToken);
      break;
    default: break;
  }
}

bool qNetGetSendComplete(const NetMsgHeader* message, uint32_t* messageId, uint32_t* sendTime, int32_t* result) {
  const QNetState& s = qNetState();
  if (!message || message->type != NETMSG_SEND_COMPLETE || message->size != 8) return false;
  uint32_t token;
  std::memcpy(&token, reinterpret_cast<const uint8_t*>(message) + 4, 4);
  // A changed token means a later system message has overwritten the details, so a stored copy of
  // an old message gets false. Call this from within the handler. The three outputs may be null.
  if (token != s.sysToken || s.sys.type != PL_DPSYS_SENDCOMPLETE) return false;
  if (messageId) *messageId = s.sys.messageId;
  if (sendTime) *sendTime = s.sys.sendTime;
  if (result) *result = s.sys.result;
  return true;
}

bool qNetGetGroupMemberLeft(const NetMsgHeader* message, uint32_t* group, uint32_t* player) {
  const QNetState& s = qNetState();
  if (!message || message->type != NETMSG_GROUP_MEMBER_LEFT || message->size != 8) return false;
  uint32_t token;
  std::memcpy(&token, reinterpret_cast<const uint8_t*>(message) + 4, 4);
  // The type is tested as well as the token, because send completions share the same store and
  // counter.
  if (token != s.sysToken || s.sys.type != PL_DPSYS_DELETEPLAYERFROMGROUP) return false;
  if (group) *group = s.sys.group;
  if (player) *player = s.sys.id;
  return true;
}

int qNetPostLocalNotice(const char* text) {
  if (!text) text = "";
  // The size is the header's 4 bytes, the text and a NUL, and must fit 16 bits: at most 65530 + 5
  // = 65535. "abc" gives 8 bytes, two words. The block starts zeroed, which supplies the NUL.
  const size_t len = std::min<size_t>(std::strlen(text), 0xFFFF - 5);
  std::vector<uint32_t> block((len + 5 + 3) / 4, 0);
  auto* h = reinterpret_cast<NetMsgHeader*>(block.data());
  h->type = NETMSG_NOTICE;
  h->size = static_cast<uint16_t>(len + 5);
  std::memcpy(reinterpret_cast<char*>(block.data()) + 4, text, len);
  qNetDispatch(qNetGetLocalPlayerId(), h);
  return 0;
}

bool qNetIsPlayerHost(uint32_t id) {
  QNetState& s = qNetState();
  plNetCaps caps;
  return id && s.dp && s.dp->GetPlayerCaps(id, &caps) == PL_DP_OK && (caps.flags & PL_DPCAPS_ISHOST);
}

// Only the session's host may say it is host: the sender's caps must say so.
int qNetHostIdHandler(uint32_t from, const NetMsgHeader*) {
  QNetState& s = qNetState();
  plNetCaps caps;
  if (s.dp && s.dp->GetPlayerCaps(from, &caps) == PL_DP_OK && (caps.flags & PL_DPCAPS_ISHOST)) {
    // The id and the flags of all listed players change together, so at most the sender's record
    // is marked as host.
    s.hostId = from;
    for (auto& p : s.players) p->isHost = p->id == from;
  }
  return 1;
}
