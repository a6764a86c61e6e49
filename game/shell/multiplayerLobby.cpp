/*
 * Runs the multiplayer room between joining a session and starting the match. Network handlers
 * find the current peer's room and either store what a message carries or just mark the room
 * changed; Frame then rebuilds the player and team lists from the network layer and refreshes
 * rows, scores and buttons. The host owns the settings and the slot order and sends both; the
 * other machines check them before taking them over. Enter must run first, since it resets the
 * state and registers the handlers. Start and Cancel unregister them again, and Start copies the
 * choices into the multiplayer record.
 */
#include "shell/multiplayerLobby.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <set>
#include <tuple>
#include <utility>

#include "common/msgBox.h"
#include "lab/labState.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/mechSalvage.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qError.h"
#include "qRandom.h"
#include "qUtil.h"
#include "shell/app.h"

namespace {

// One room and one set of reported messages are kept per network peer, so several peers can run in
// one process. A peer number outside 0 to 7 is clamped to the nearest end.
constexpr int kPeers = 8;
CMpLobbyDialog* g_room[kPeers] = {};
std::set<std::pair<uint32_t, int>> g_reported[kPeers];
CMpLobbyDialog*& room() { return g_room[std::clamp(qNetCurrentPeer(), 0, kPeers - 1)]; }

// Message fields are copied out with memcpy because they need not be aligned: the score entries,
// for example, start at byte 6.
uint32_t U32(const uint8_t* b) {
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}
uint16_t U16(const uint8_t* b) {
  uint16_t v;
  std::memcpy(&v, b, 2);
  return v;
}
const uint8_t* Bytes(const NetMsgHeader* m) { return reinterpret_cast<const uint8_t*>(m); }
// The four bytes that begin a lobby message: type, then size, each 16 bits with the low byte
// first. The size counts the header too, so a settings message passes 16.
void Header(uint8_t* b, int type, int size) {
  b[0] = static_cast<uint8_t>(type);
  b[1] = static_cast<uint8_t>(type >> 8);
  b[2] = static_cast<uint8_t>(size);
  b[3] = static_cast<uint8_t>(size >> 8);
}

// A lobby message that is malformed, carries values the room does not offer, or is not the
// sender's to send: dropped, reported once per sender and type.
void Drop(uint32_t from, const NetMsgHeader* m, const char* why) {
  // The set outlives the room, so a sender who repeats a bad message is still reported only once
  // after the room is entered again. A null message is filed under type -1.
  auto& seen = g_reported[std::clamp(qNetCurrentPeer(), 0, kPeers - 1)];
  if (seen.insert({from, m ? m->type : -1}).second)
    Q_REPORT(1, "lobby: message %d from player %u dropped: %s", m ? m->type : -1, from, why);
}

bool Listed(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

std::string Text(int id) {
  const char* t = qLocGetString(id);
  return t ? t : "";
}
// The word that marks the host's row.
constexpr int kLobbyHostText = 9962;

// Both lookups accept a null record and answer null, so callers can pass Record() on without
// testing it first.
MultiplayerPlayer* Entry(CMultiplayerRecord* r, uint32_t id) {
  return r ? r->players.Find(static_cast<int32_t>(id)) : nullptr;
}
MultiplayerTeam* Team(CMultiplayerRecord* r, uint32_t id) {
  return r ? r->teams.FindTeam(static_cast<int32_t>(id)) : nullptr;
}

// Word 0 is the team's leader (a player id, 0 for none) and word 1 its colour. Both are zeroed
// before the read, because callers ignore the result and count zero as "not set".
bool ReadGroupData(uint32_t group, uint32_t out[2]) {
  out[0] = out[1] = 0;
  return qNetGetGroupData(group, out, 8);
}

// ---- handlers -----------------------------------------------------------------------------------

int Changed(uint32_t, const NetMsgHeader*) {
  // Only marks the room. Several changes arriving between two frames therefore cost a single
  // rebuild, done in Frame.
  if (CMpLobbyDialog* r = room()) r->settingsChanged = true;
  return 0;
}

// Message types answered by Changed alone. Registering and unregistering both walk this list, so a
// type added here is also removed again.
constexpr int kChangeTypes[] = {3, 4, 9, 10, 5, 6, 8, 2};

}  // namespace

// The handlers from here on only pass the message to the current peer's room and do nothing when
// there is none.
int MpLobbyOnRemoved(uint32_t, const NetMsgHeader*) {
  if (CMpLobbyDialog* r = room()) r->OnRemoved();
  return 0;
}
int MpLobbyOnHost(uint32_t, const NetMsgHeader*) {
  if (CMpLobbyDialog* r = room()) r->OnHost();
  return 0;
}
int MpLobbyShowChat(uint32_t from, const NetMsgHeader* m) {
  if (CMpLobbyDialog* r = room()) r->OnChat(from, m);
  return 0;
}
int MpLobbyOnSettings(uint32_t from, const NetMsgHeader* m) {
  if (CMpLobbyDialog* r = room()) r->OnSettings(from, m);
  return 0;
}
int MpLobbyOnSlots(uint32_t from, const NetMsgHeader* m) {
  if (CMpLobbyDialog* r = room()) r->OnSlots(from, m);
  return 0;
}
int MpLobbyOnScores(uint32_t from, const NetMsgHeader* m) {
  if (CMpLobbyDialog* r = room()) r->OnScores(from, m);
  return 0;
}

// ---- settings block and lists ------------------------------------------------------------------------

void MpWriteSettingsBlock(const MpSettingsBlock& b, uint8_t out[16]) {
  // Fields are written one at a time to fixed offsets, so the 16 bytes that the CRC is taken over
  // do not depend on how the compiler lays out the struct.
  std::memcpy(out, &b.flags, 4);
  std::memcpy(out + 4, &b.world, 2);
  std::memcpy(out + 6, &b.kills, 2);
  std::memcpy(out + 8, &b.time, 2);
  std::memcpy(out + 10, &b.weight, 2);
  std::memcpy(out + 12, &b.random, 4);
}

// A world value holds the map number in its high byte and the world in its low byte: 258 is map 1
// of world 2, 515 is map 2 of world 3. Start splits it the same way.
const std::vector<int>& MpLobbyWorldValues() {
  static const std::vector<int> v{256, 512, 257, 513, 258, 514, 259, 515};
  return v;
}
// The two lists differ, so a kill value is only valid together with the play mode; OnSettings
// checks it against the list for the record's mode.
const std::vector<int>& MpLobbyKillValues(bool teamPlay) {
  static const std::vector<int> team{2, 10, 20, 40, 80, 100}, free{1, 5, 10, 20, 40, 100};
  return teamPlay ? team : free;
}
const std::vector<int>& MpLobbyTimeValues() {
  static const std::vector<int> v{5, 10, 20, 30, 100};
  return v;
}
const std::vector<int>& MpLobbyWeightValues() {
  // Tonnage limits from 30 to 100 in steps of 5, fifteen values, built once on the first call.
  static const std::vector<int> v = [] {
    std::vector<int> w;
    for (int n = 30; n <= 100; n += 5) w.push_back(n);
    return w;
  }();
  return v;
}

// Turns a stored limit back into a list value. INT_MAX is what Start stores for 100, so it comes
// back as 100. Any other limit not on the list becomes 5, or in team play the entry nearest to 5:
// 2 is 3 away and 10 is 5 away, so the answer is 2.
int MpLobbyKillValueFor(int32_t limit, bool teamPlay) {
  if (limit == INT_MAX) return 100;
  const std::vector<int>& list = MpLobbyKillValues(teamPlay);
  if (Listed(list, limit)) return limit;
  if (!teamPlay) return 5;
  int best = list.front();
  for (int v : list)
    if (std::abs(v - 5) < std::abs(best - 5)) best = v;
  return best;
}

// ---- the room --------------------------------------------------------------------------------------

std::function<int(int, int)> CMpLobbyDialog::ask = [](int caption, int text) {
  return GameMessageBox(1, caption, text);
};
std::function<void()> CMpLobbyDialog::startGame;
std::function<bool(CPilotProfile*, bool)> CMpLobbyDialog::enterLab = [](CPilotProfile* p, bool stockOnly) {
  return EnterLab(p, p ? p->GetInventory() : nullptr, stockOnly);
};

CMpLobbyDialog::CMpLobbyDialog(CPilotProfile* pilot) : pilot_(pilot) {}

CMpLobbyDialog::~CMpLobbyDialog() {
  // Only the registered room takes the handlers down. A dialog that another one has already
  // replaced must not remove its successor's.
  if (room() == this) MpUnregisterLobbyHandlers();
}

CMultiplayerRecord* CMpLobbyDialog::Record() const {
  if (!pilot_) return nullptr;
  pilot_->GetRecord(PILOT_RECORD_MULTIPLAYER);
  return pilot_->Multiplayer();
}

MpLobbyData CMpLobbyDialog::LocalData() const {
  MpLobbyData d;
  const uint32_t me = qNetGetLocalPlayerId();
  // Only data of exactly 8 bytes is the lobby's own pair of colour and state; with other sizes, or
  // a failed read, the defaults are returned.
  if (qNetGetPlayerDataSize(me) == 8) {
    uint32_t w[2] = {};
    if (qNetGetPlayerData(me, w, 8)) d = {w[0], w[1]};
  }
  return d;
}

void CMpLobbyDialog::SetLocalData(const MpLobbyData& d) {
  const uint32_t w[2] = {d.colour, d.state};
  qNetSetLocalPlayerData(8, w);
}

void CMpLobbyDialog::Enter() {
  CMultiplayerRecord* r = Record();
  const uint32_t me = qNetGetLocalPlayerId();
  MpLobbyData d;
  // A colour lookup that answers below zero counts as 0, no colour.
  if (r) d.colour = static_cast<uint32_t>(std::max(0, r->GetPlayerColour(static_cast<int32_t>(me))));
  d.state = 0;
  slotsFixed = false;
  // Slots from an earlier match are forgotten, so that Rebuild numbers the players afresh.
  std::fill(std::begin(slotIds), std::end(slotIds), 0u);
  SetLocalData(d);
  Rebuild();
  // Without teams a player needs a colour before UpdateButtons lets him get ready, so one who has
  // none gets colour 1. The data is therefore published a second time.
  if (r && !r->teamPlay && d.colour == 0) d.colour = 1;
  SetLocalData(d);
  if (r) {
    // Record values that the lists do not offer are replaced here: the world is clamped to 0-3 and
    // the map to 1-2, the time falls back to 10 and the weight to 55. The other machines would
    // drop a settings message carrying an unlisted value.
    worldValue = std::clamp(r->world, 0, 3) + 256 * std::clamp(r->mapNumber, 1, 2);
    killValue = MpLobbyKillValueFor(r->killLimit, r->teamPlay);
    const int minutes = static_cast<int>(r->timeLimit);
    timeValue = Listed(MpLobbyTimeValues(), minutes) ? minutes : 10;
    weightValue = Listed(MpLobbyWeightValues(), r->weightLimit) ? r->weightLimit : 55;
    regen = r->regen;
    mobile = r->mobile;
    stock = r->stock;
    ammo = r->ammo;
    select = r->select;
  }
  teamRows.clear();
  playerRows.clear();
  chatLines.clear();
  chatEntry.clear();
  optionsLocked = allReady = start = false;
  ready = false;
  teamSelection = playerSelection = -1;
  joinOn = removeOn = pickSkinOn = kickOn = newTeamOn = kick2On = vantryOn = startOn = readyOn = false;
  // Must follow the reset of optionsLocked, which it reads: a host gets the controls only while
  // the options are open.
  OnHost();
  // Makes the first Frame send the settings (on the host) and fill the rows and buttons.
  settingsChanged = true;
  removal = false;
  entered = true;
  MpRegisterLobbyHandlers(this);
  NetSessionInfo info{};
  if (qNetGetSessionInfo(&info)) {
    // The record names the game by its session (the pilot's list and the briefing show it).
    if (CMultiplayerRecord* r = Record(); r && info.name[0]) r->sessionName = info.name;
    if (qNetIsHost()) {
      // The host marks the stage of the room in this session field: 1 on entering, 3 once the
      // options are locked, 2 when the match starts.
      info.user[3] = 1;
      qNetSetSessionInfo(&info);
    }
  }
}

void CMpLobbyDialog::OnHost() { hostControls = qNetIsHost() && !optionsLocked; }

void CMpLobbyDialog::Frame() {
  // Removal comes before everything else: the room is being left, so pending changes and a pending
  // start are not worked on.
  if (removal) {
    removal = false;
    OnCommand(kLobbyCancel);
    return;
  }
  if (settingsChanged) {
    // The host sends its settings with each change it handles, so a machine that has just joined
    // receives them as well.
    if (qNetIsHost()) SendSettings();
    Rebuild();
    UpdateButtons();
    settingsChanged = false;
  }
  // Comes after the rebuild, so that Start works on the current player list.
  if (start) Start();
}

void CMpLobbyDialog::Rebuild() {
  CMultiplayerRecord* r = Record();
  if (!r) return;
  // The kills of the match played last stay with their players until the next match starts:
  // the scores list is the match's result when the room comes back after it.
  for (const MultiplayerPlayer& p : r->players) scoresKept_[static_cast<uint32_t>(p.id)] = {p.kills, p.selfKills};
  r->players.clear();
  r->teams.clear();
  allReady = true;
  // The enumeration callbacks are plain functions without captures, so the room, the record and
  // the next free slot reach them through this struct.
  struct Ctx {
    CMpLobbyDialog* room;
    CMultiplayerRecord* r;
    int nextSlot = 1;
  } ctx{this, r};
  qNetEnumPlayers();
  qNetEnumGroups();
  qNetEnumGroupMembers();
  qNetForEachPlayer(
      [](uint32_t id, uint32_t group, bool isHost, const char* name, void* c) {
        Ctx& x = *static_cast<Ctx*>(c);
        MultiplayerPlayer e;
        e.id = static_cast<int32_t>(id);
        e.team = static_cast<int32_t>(group);
        e.host = isHost;
        e.name = name ? name : "";
        const uint32_t size = qNetGetPlayerDataSize(id);
        // Data longer than the lobby's 8 bytes is in another layout: only the top four bits of its
        // first word are used, as colour minus one. A first word of 0x30000000 gives colour 4.
        // Such a player counts as state 2, not ready.
        if (size > 8) {
          uint8_t head[4] = {};
          std::vector<uint8_t> all(size);
          if (qNetGetPlayerData(id, all.data(), size)) std::memcpy(head, all.data(), 4);
          e.colour = (U32(head) >> 28) + 1;
          e.state = 2;
        } else if (size > 0) {
          uint32_t w[2] = {};
          qNetGetPlayerData(id, w, size);
          // Values the room does not offer count as none.
          e.colour = w[0] <= 8 ? w[0] : 0;
          // An unknown state becomes 2, which keeps the player from counting as ready; only 3
          // does.
          e.state = w[1] <= 3 ? static_cast<int32_t>(w[1]) : 2;
        } else {
          e.colour = 1;
          e.state = 2;
        }
        // A slot the host has handed out wins. Before that, players are numbered in the order they
        // are enumerated: the first three get 1, 2 and 3. Once the slots are fixed, a player
        // missing from slotIds keeps 0, meaning no slot.
        e.slot = 0;
        for (int i = 0; i < 8; ++i)
          if (x.room->slotIds[i] == id) e.slot = i + 1;
        if (!x.room->slotsFixed && !e.slot) e.slot = x.nextSlot++;
        // The record's list was just cleared, so the kills set aside above are put back by player
        // id.
        if (auto kept = x.room->scoresKept_.find(id); kept != x.room->scoresKept_.end())
          std::tie(e.kills, e.selfKills) = kept->second;
        x.r->players.push_back(e);
      },
      &ctx);
  if (r->teamPlay) {
    qNetForEachGroup(
        [](uint32_t id, const NetGroup* g, void* c) {
          Ctx& x = *static_cast<Ctx*>(c);
          uint32_t w[2];
          ReadGroupData(id, w);
          MultiplayerTeam t;
          t.id = static_cast<int32_t>(id);
          t.name = g ? g->name : "";
          t.leader = w[0];
          t.colour = w[1] >= 1 && w[1] <= 8 ? static_cast<int32_t>(w[1]) : 0;
          x.r->teams.push_back(t);
        },
        &ctx);
  }
  // A player's row reads his name, "(host)" for the host and his state; the colour is drawn
  // beside it by the screen, not written.
  auto state = [&](const MultiplayerPlayer& p) {
    std::string s = p.name;
    if (p.host) s += " " + Text(kLobbyHostText);
    if (p.state == 1) s += " " + Text(703);
    if (p.state == 3) s += " " + Text(704);
    if (p.state != 3) allReady = false;
    return s;
  };
  teamRows.clear();
  if (r->teamPlay)
    for (MultiplayerTeam& t : r->teams) {
      teamRows.push_back({t.name, static_cast<uint32_t>(t.id), true, std::clamp(t.colour, 0, 8)});
      // Counted again from the players, because the remove button and command allow only a team
      // with no members to go.
      t.members = 0;
      for (const MultiplayerPlayer& p : r->players)
        if (p.team == t.id) {
          teamRows.push_back({"   " + state(p), static_cast<uint32_t>(p.id), false});
          ++t.members;
        }
    }
  playerRows.clear();
  for (const MultiplayerPlayer& p : r->players) {
    // Players whose team is listed already stand under it. Without team play the team list is
    // empty, so everybody is listed here.
    if (p.team && Team(r, static_cast<uint32_t>(p.team))) continue;
    const int colour = !r->teamPlay && p.colour >= 1 && p.colour <= 8 ? static_cast<int>(p.colour) : 0;
    playerRows.push_back({state(p), static_cast<uint32_t>(p.id), false, colour});
  }
  RefreshScores();
}

void CMpLobbyDialog::RefreshScores() {
  scoreLines.clear();
  CMultiplayerRecord* r = Record();
  if (!r || r->players.empty()) {
    scoreLines.push_back(Text(701));
    return;
  }
  // Must come before the rows are read: the scores printed below are taken from them.
  r->UpdateScores();
  // One line per name: the players, then the teams in team play. Names are shown as sent.
  for (const MultiplayerPlayer& p : r->players)
    scoreLines.push_back(p.name + " ( " +
                         std::to_string(r->teamPlay ? std::max(0, p.kills - p.selfKills) : p.row.score) + " )");
  if (r->teamPlay)
    for (const MultiplayerTeam& t : r->teams) scoreLines.push_back(t.name + " ( " + std::to_string(t.row.score) + " )");
}

// Relies on Rebuild having just refreshed the record and allReady. Getting ready takes locked
// options and a place: a listed team in team play, a colour otherwise.
void CMpLobbyDialog::UpdateButtons() {
  CMultiplayerRecord* r = Record();
  if (!r) return;
  const MultiplayerPlayer* me = Entry(r, qNetGetLocalPlayerId());
  const bool inTeam = me && me->team && Team(r, static_cast<uint32_t>(me->team));
  const bool placed = r->teamPlay ? inTeam : (me && me->colour);
  readyOn = optionsLocked && placed;
  vantryOn = optionsLocked && (!r->teamPlay || inTeam) && !ready;
  startOn = qNetIsHost() && allReady;
  // A ready player has his choices fixed, so selections are dropped together with the buttons that
  // act on them.
  if (ready) {
    teamSelection = playerSelection = -1;
    pickSkinOn = joinOn = removeOn = kickOn = kick2On = false;
  }
  // At most eight teams, as many as there are colours.
  newTeamOn = r->teamPlay && qNetIsHost() && r->teams.size() < 8 && !ready;
}

void CMpLobbyDialog::SendSettings() {
  uint8_t b[16] = {};
  Header(b, NETMSG_LOBBY_SETTINGS, 16);
  // One bit per option, the lock being bit 5: stock and locked alone give 4 + 32 = 36. OnSettings
  // unpacks the same order and rejects bits above these six, so a new option must be added in both
  // places and in BuildSettingsBlock.
  const uint32_t flags = uint32_t(regen) | uint32_t(mobile) << 1 | uint32_t(stock) << 2 | uint32_t(ammo) << 3 |
                         uint32_t(select) << 4 | uint32_t(optionsLocked) << 5;
  std::memcpy(b + 4, &flags, 4);
  const uint16_t v[4] = {static_cast<uint16_t>(worldValue), static_cast<uint16_t>(killValue),
                         static_cast<uint16_t>(timeValue), static_cast<uint16_t>(weightValue)};
  std::memcpy(b + 8, v, 8);
  // Guaranteed: a lost lock would leave a machine with settings the host has changed since.
  qNetSend(b, 16, true, 0);
}

// Fills the record's settings bytes and stores their CRC. Lock calls it after setting
// optionsLocked, so that the lock bit is part of the block. With fresh the random generator is
// seeded from the clock before the random word is drawn.
void CMpLobbyDialog::BuildSettingsBlock(bool fresh) {
  CMultiplayerRecord* r = Record();
  if (!r) return;
  MpSettingsBlock b;
  b.flags = uint32_t(regen) | uint32_t(mobile) << 1 | uint32_t(stock) << 2 | uint32_t(ammo) << 3 |
            uint32_t(select) << 4 | uint32_t(optionsLocked) << 5;
  b.world = static_cast<uint16_t>(worldValue);
  b.kills = static_cast<uint16_t>(killValue);
  b.time = static_cast<uint16_t>(timeValue);
  b.weight = static_cast<uint16_t>(weightValue);
  if (fresh) qSRand(static_cast<uint32_t>(std::time(nullptr)));
  b.random = static_cast<uint32_t>(qRand());
  MpWriteSettingsBlock(b, r->settings);
  unsigned crc = 0;
  qCrc32(&crc, r->settings, 16);
  r->settingsCrc = crc;
}

void CMpLobbyDialog::OnSettings(uint32_t from, const NetMsgHeader* m) {
  if (m->size != 16) return Drop(from, m, "size");
  if (!qNetIsPlayerHost(from)) return Drop(from, m, "not from the host");
  // The host's own fields are the source of the settings, so it never takes them from a message.
  if (qNetIsHost()) return;
  CMultiplayerRecord* r = Record();
  const uint8_t* b = Bytes(m);
  const uint32_t flags = U32(b + 4);
  const int world = U16(b + 8), kills = U16(b + 10), time = U16(b + 12), weight = U16(b + 14);
  // All checks come before the first assignment, so a dropped message leaves the room's settings
  // as they were.
  if (flags & ~0x3Fu) return Drop(from, m, "unknown flags");
  if (!Listed(MpLobbyWorldValues(), world) || !Listed(MpLobbyKillValues(r && r->teamPlay), kills) ||
      !Listed(MpLobbyTimeValues(), time) || !Listed(MpLobbyWeightValues(), weight))
    return Drop(from, m, "a value the lists do not offer");
  worldValue = world;
  killValue = kills;
  timeValue = time;
  weightValue = weight;
  regen = flags & 1;
  mobile = flags & 2;
  stock = flags & 4;
  ammo = flags & 8;
  select = flags & 16;
  const bool wasLocked = optionsLocked;
  optionsLocked = flags & 32;
  BuildSettingsBlock(false);
  settingsChanged = true;
  OnHost();
  // Only the change from open to locked applies the weight rule; a repeated message with the lock
  // still on does not run it again.
  if (optionsLocked && !wasLocked) {
    qNetEnumPlayers();
    ApplyWeightRule();
  }
}

void CMpLobbyDialog::OnSlots(uint32_t from, const NetMsgHeader* m) {
  if (m->size != 36) return Drop(from, m, "size");
  if (!qNetIsPlayerHost(from)) return Drop(from, m, "not from the host");
  CMultiplayerRecord* r = Record();
  for (int i = 0; i < 8; ++i) {
    // Entry i sits at byte 4 + 4 * i and stands for slot i + 1, matching the offset 4 * slot at
    // which Start writes it. Zero is an empty slot.
    slotIds[i] = U32(Bytes(m) + 4 + 4 * i);
    if (MultiplayerPlayer* p = slotIds[i] ? Entry(r, slotIds[i]) : nullptr) p->slot = i + 1;
  }
  slotsFixed = true;
  // The start itself is left to Frame, since Start unregisters the handlers and this code runs
  // inside one of them.
  start = true;
}

void CMpLobbyDialog::ShowChat(const char* name, bool team, const char* text) {
  char line[256] = "";
  qLocFormat(line, sizeof line, team ? 3907 : 3908, name);
  // The text is appended after formatting, so the 256-byte buffer cannot cut it and percent signs
  // in it are not read as format codes.
  chatLines.push_back(std::string(line) + " " + text);
  // Only the latest 14 lines are kept.
  if (chatLines.size() > 14) chatLines.erase(chatLines.begin());
}

void CMpLobbyDialog::OnChat(uint32_t from, const NetMsgHeader* m) {
  if (m->size < 12) return Drop(from, m, "short");
  const uint32_t flags = U32(Bytes(m) + 4);
  if (flags & ~1u) return Drop(from, m, "unknown flags");
  const char* text = reinterpret_cast<const char*>(m) + 8;
  // The terminating zero has to lie within the message, otherwise reading the text as a string
  // would run past its end.
  if (!std::memchr(text, 0, m->size - 8u)) return Drop(from, m, "text without its end");
  const char* name = qNetGetPlayerName(from);
  ShowChat(name ? name : "Unknown", flags & 1, text);
}

void CMpLobbyDialog::OnScores(uint32_t from, const NetMsgHeader* m) {
  if (m->size < 6) return Drop(from, m, "short");
  const uint16_t n = U16(Bytes(m) + 4);
  // Each entry takes 12 bytes (id, kills, self-kills) after the 6 bytes of header and count, so
  // two players make 30 bytes.
  if (m->size != 6 + 12 * n) return Drop(from, m, "count does not match the size");
  if (!qNetIsPlayerHost(from)) return Drop(from, m, "not from the host");
  CMultiplayerRecord* r = Record();
  if (!r) return;
  // A first pass only checks, so that a bad entry late in the message cannot leave some scores
  // changed and others not.
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = Bytes(m) + 6 + 12 * i;
    const int32_t kills = static_cast<int32_t>(U32(e + 4)), self = static_cast<int32_t>(U32(e + 8));
    if (kills < 0 || self < 0) return Drop(from, m, "negative count");
  }
  // A player this room does not list is left out (the setters answer -1).
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = Bytes(m) + 6 + 12 * i;
    const int32_t id = static_cast<int32_t>(U32(e));
    r->SetKills(id, static_cast<int32_t>(U32(e + 4)));
    r->SetSelfKills(id, static_cast<int32_t>(U32(e + 8)));
  }
  RefreshScores();
}

void CMpLobbyDialog::OnRemoved() {
  GameMessageBox(48, 680, 707);
  // Frame does the leaving, because Cancel would remove the handlers from within this one.
  removal = true;
}

void CMpLobbyDialog::SendChat(bool team) {
  std::string text = chatEntry;
  // Takes an unsigned char because isspace is undefined for negative values, which a plain char
  // can hold for accented letters.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t lead = 0;
  while (lead < text.size() && blank(text[lead])) ++lead;
  text.erase(0, lead);
  chatEntry.clear();
  if (text.empty()) return;
  CMultiplayerRecord* r = Record();
  const MultiplayerPlayer* me = Entry(r, qNetGetLocalPlayerId());
  // A team line from a player without a team, or outside team play, goes out as a line to all and
  // is shown as one.
  team = team && r && r->teamPlay && me && me->team;
  // Eight bytes of header and flags, the text, then four zero bytes that end it: "hello" makes 17
  // bytes, with the text at 8 to 12. Even a single letter thus passes the receiver's minimum of
  // 12.
  std::vector<uint8_t> b(text.size() + 12, 0);
  Header(b.data(), NETMSG_CHAT, static_cast<int>(b.size()));
  b[4] = team ? 1 : 0;
  std::memcpy(b.data() + 8, text.data(), text.size());
  // Guaranteed: a line the player typed and saw in his own list must not go missing on a busy
  // link (an unguaranteed one is the first to be dropped when the link throttles).
  qNetSend(b.data(), static_cast<uint32_t>(b.size()), true, team ? static_cast<uint32_t>(me->team) : 0);
  const char* name = qNetGetPlayerName(qNetGetLocalPlayerId());
  ShowChat(name ? name : "Unknown", team, text.c_str());
}

void CMpLobbyDialog::Join(uint32_t team) {
  CMultiplayerRecord* r = Record();
  MultiplayerPlayer* me = Entry(r, qNetGetLocalPlayerId());
  if (!me || !team) return;
  // The old team is left first, and the local entry is changed only when the network call
  // succeeds.
  if (me->team && qNetRemovePlayerFromGroup(static_cast<uint32_t>(me->team), static_cast<uint32_t>(me->id)))
    me->team = 0;
  if (qNetAddPlayerToGroup(team, static_cast<uint32_t>(me->id))) {
    me->team = static_cast<int32_t>(team);
    uint32_t w[2];
    ReadGroupData(team, w);
    // The first player to join a team without a leader becomes its leader. The colour just read is
    // written back unchanged.
    if (!w[0]) {
      w[0] = static_cast<uint32_t>(me->id);
      qNetSetGroupData(team, w, 8);
    }
  }
  joinOn = removeOn = false;
}

void CMpLobbyDialog::Kick(const Row* row) {
  if (!row || row->team) return;
  // A player cannot kick himself; he gets a message instead.
  if (row->id == qNetGetLocalPlayerId()) {
    GameMessageBox(48, 680, 705);
    return;
  }
  qNetDestroyPlayer(row->id);
}

bool CMpLobbyDialog::CreateTeam(const char* name, int colour, bool join) {
  if (!name || colour < 1 || colour > 8) return false;
  const uint32_t id = qNetCreateGroup(name);
  if (!id) return false;
  const uint32_t w[2] = {0, static_cast<uint32_t>(colour)};
  qNetSetGroupData(id, w, 8);
  // Added to the record at once, so that the new team's colour counts as taken before the next
  // rebuild.
  if (CMultiplayerRecord* r = Record()) {
    MultiplayerTeam t;
    t.id = static_cast<int32_t>(id);
    t.name = name;
    t.colour = colour;
    r->teams.push_back(t);
  }
  if (join) Join(id);
  return true;
}

void CMpLobbyDialog::SetColour(int colour) {
  if (colour < 1 || colour > 8) return;
  CMultiplayerRecord* r = Record();
  if (r && r->teamPlay) {
    const MultiplayerPlayer* me = Entry(r, qNetGetLocalPlayerId());
    if (!me || !me->team) return;
    uint32_t w[2];
    // Both words are read first, so that writing the new colour keeps the team's leader.
    ReadGroupData(static_cast<uint32_t>(me->team), w);
    w[1] = static_cast<uint32_t>(colour);
    qNetSetGroupData(static_cast<uint32_t>(me->team), w, 8);
    return;
  }
  MpLobbyData d = LocalData();
  d.colour = static_cast<uint32_t>(colour);
  SetLocalData(d);
}

uint32_t CMpLobbyDialog::TeamWithColour(int colour, int except) const {
  CMultiplayerRecord* r = Record();
  // The excepted colour counts as free, which lets a team keep its own. FreeColours passes 0,
  // which is no colour, and so excepts none.
  if (!r || !r->teamPlay || colour == except) return 0;
  for (const MultiplayerTeam& t : r->teams)
    if (t.colour == colour) return static_cast<uint32_t>(t.id);
  return 0;
}

std::vector<int> CMpLobbyDialog::FreeColours() const {
  CMultiplayerRecord* r = Record();
  std::vector<int> free;
  for (int c = 1; c <= 8; ++c) {
    bool taken = false;
    if (r && r->teamPlay) {
      taken = TeamWithColour(c, 0) != 0;
    } else if (r) {
      for (const MultiplayerPlayer& p : r->players)
        if (static_cast<int>(p.colour) == c && static_cast<uint32_t>(p.id) != qNetGetLocalPlayerId()) taken = true;
    }
    if (!taken) free.push_back(c);
  }
  return free;
}

std::string CMpLobbyDialog::DefaultTeamName() const {
  const std::vector<int> free = FreeColours();
  // The letter follows the first free colour: with 1 and 2 taken, colour 3 gives 'C'. With none
  // free it is 'Z'.
  const std::string letter(1, free.empty() ? 'Z' : static_cast<char>('A' + free.front() - 1));
  char buffer[128] = "";
  qLocFormat(buffer, sizeof buffer, 3940, letter.c_str());
  return buffer;
}

// Puts back the state that the lab command saved; until then the other players see state 1 for
// this one.
void CMpLobbyDialog::ReturnFromLab() {
  MpLobbyData d = LocalData();
  d.state = savedState;
  SetLocalData(d);
}

void CMpLobbyDialog::OnCommand(int id) {
  CMultiplayerRecord* r = Record();
  // A selection may be -1 or left over from a longer list, so it is checked against the current
  // rows; null means nothing is selected.
  const Row* teamRow =
      teamSelection >= 0 && size_t(teamSelection) < teamRows.size() ? &teamRows[teamSelection] : nullptr;
  const Row* playerRow =
      playerSelection >= 0 && size_t(playerSelection) < playerRows.size() ? &playerRows[playerSelection] : nullptr;
  const uint32_t me = qNetGetLocalPlayerId();
  switch (id) {
    case kLobbyStart:
      if (qNetIsHost() && startOn) Start();
      break;
    case kLobbyCancel: Cancel(); break;
    case kLobbyChatAll: SendChat(false); break;
    case kLobbyChatTeam: SendChat(true); break;
    case kLobbyJoinTeam:
      if (teamRow && teamRow->team) Join(teamRow->id);
      break;
    case kLobbyRemoveTeam:
      if (teamRow && teamRow->team) {
        // The member count is checked again here, since somebody may have joined after the button
        // was enabled.
        const MultiplayerTeam* t = Team(r, teamRow->id);
        if (t && t->members == 0) qNetDestroyGroup(teamRow->id);
        teamSelection = -1;
      }
      break;
    case kLobbyKick: Kick(teamRow); break;
    case kLobbyKick2: Kick(playerRow); break;
    case kLobbyLab: {
      MpLobbyData d = LocalData();
      savedState = d.state;
      d.state = 1;
      SetLocalData(d);
      if (enterLab) enterLab(pilot_, stock);
      break;
    }
    case kLobbyLock:
      if (qNetIsHost() && !optionsLocked) Lock();
      break;
    case kLobbyReady: {
      MpLobbyData d = LocalData();
      // Publishes the value ready already holds; it is not toggled here. State 3 is ready, 2 is
      // not.
      d.state = ready ? 3 : 2;
      qNetSetPlayerData(me, &d, 8);
      settingsChanged = true;
      break;
    }
    case kLobbyTeamSelect:
      if (ready) {
        teamSelection = -1;
        break;
      }
      joinOn = removeOn = kickOn = pickSkinOn = false;
      if (teamRow && teamRow->team) {
        const MultiplayerTeam* t = Team(r, teamRow->id);
        pickSkinOn = qNetIsHost() && r && r->teams.size() < 8;
        joinOn = !r || !r->players.IsMember(static_cast<int32_t>(me), static_cast<int32_t>(teamRow->id));
        removeOn = qNetIsHost() && t && t->members == 0;
      } else if (teamRow) {
        kickOn = qNetIsHost() && teamRow->id != me;
      }
      break;
    case kLobbyPlayerSelect:
      if (ready) {
        playerSelection = -1;
        break;
      }
      kick2On = pickSkinOn = false;
      if (playerRow) {
        kick2On = qNetIsHost() && playerRow->id != me;
        pickSkinOn = r && !r->teamPlay && playerRow->id == me;
      }
      break;
    default:
      if (id >= 12 && id <= 20) settingsChanged = true;
      break;
  }
}

void CMpLobbyDialog::Lock() {
  // Top values for both kills and time ask for one more confirmation; Start turns 100 kills into
  // no kill limit at all.
  if (killValue == 100 && timeValue == 100 && (!ask || ask(483, 4029) != 1)) return;
  if (!ask || ask(483, 708) != 1) return;
  qNetEnumPlayers();
  NetSessionInfo info{};
  if (qNetGetSessionInfo(&info)) {
    info.user[3] = 3;
    qNetSetSessionInfo(&info);
  }
  // Set before OnHost and SendSettings, which both read it: the host's controls close and the lock
  // goes out with the settings.
  optionsLocked = true;
  OnHost();
  SendSettings();
  settingsChanged = true;
  ApplyWeightRule();
  BuildSettingsBlock(true);
}

namespace {
// The chassis' built-in configurations (null without its definition).
const CMechConfigList* StockConfigs(int chassis) {
  const CMechDefinition* d = CMechLib::ChassisDefinition(chassis);
  return d && d->configs ? d->configs.get() : nullptr;
}
// Stock is decided by name: the configuration must share its name with one of the chassis' own
// that is not marked as user-made.
bool IsStock(const CMechConfig* c) {
  const CMechConfigList* list = c ? StockConfigs(c->chassis) : nullptr;
  if (!list) return false;
  for (int i = 0; i < list->GetCount(); ++i)
    if (const CMechConfig* s = list->Get(i); s && !s->user && s->name == c->name) return true;
  return false;
}
}  // namespace

// Fits the pilot's inventory and first mech slot to the weight limit. Returns the fallback
// chassis, or -1 without a pilot or when no chassis is light enough.
int CMpLobbyDialog::ApplyWeightRule() {
  if (!pilot_) return -1;
  pilot_->GetRecord(PILOT_RECORD_MULTIPLAYER);
  const float limit = static_cast<float>(weightValue);
  CSalvageInventory* inventory = pilot_->GetInventory();
  // Items nobody can fit go first, so the lab never offers them.
  if (inventory) inventory->PurgeInvalid();
  // Every chassis within the limit (never chassis 7) is there to choose in the lab; the
  // heaviest of them, the first on equal tonnage, is the fallback.
  int fallback = -1;
  for (int c = 0; c < CMechLib::kChassisCount; ++c) {
    if (c == 7 || CMechLib::ChassisTonnage(c) > limit) continue;
    if (inventory) {
      CSalvageChassis key;
      key.id = c;
      if (!inventory->FindItem(key)) inventory->AddChassis(c);
    }
    // Strictly greater keeps the first of equals: with a limit of 55 and chassis of 50, 55 and 55
    // tons, the first 55 wins.
    if (fallback < 0 || CMechLib::ChassisTonnage(c) > CMechLib::ChassisTonnage(fallback)) fallback = c;
  }
  CMechSlot* slot = pilot_->CurrentRecord() ? pilot_->CurrentRecord()->GetMechSlot(0) : nullptr;
  if (!slot) return fallback;
  if (slot->chassisId < 0 || CMechLib::ChassisTonnage(slot->chassisId) > limit) {
    // Too heavy (or none): the fallback chassis with its default configuration.
    slot->SetConfig(nullptr);
    slot->chassisId = fallback;
  } else if (slot->config) {
    if (stock && !IsStock(slot->config)) slot->SetConfig(nullptr);
  } else if (const CMechConfigList* list = StockConfigs(slot->chassisId); list && list->GetCount() > 0) {
    slot->SetConfig(list->Get(0));
  }
  return fallback;
}

void CMpLobbyDialog::Start() {
  start = false;
  CMultiplayerRecord* r = Record();
  // A new match counts from nothing.
  scoresKept_.clear();
  // Both stores have to be emptied: Rebuild copies the kills from the record's players into
  // scoresKept_, so old counts left in either would come back.
  if (r)
    for (MultiplayerPlayer& p : r->players) p.kills = p.selfKills = 0;
  if (qNetIsHost()) {
    uint8_t b[36] = {};
    Header(b, NETMSG_LOBBY_SLOTS, 36);
    if (r)
      for (const MultiplayerPlayer& p : r->players)
        if (p.slot >= 1 && p.slot <= 8) {
          const uint32_t id = static_cast<uint32_t>(p.id);
          // Slot 1 goes to byte 4 and slot 8 to byte 32, the last four of the 36. Unused slots
          // stay zero.
          std::memcpy(b + 4 * p.slot, &id, 4);
        }
    // Guaranteed: one loss would leave a machine in the lobby while the others play.
    qNetSend(b, 36, true, 0);
    NetSessionInfo info{};
    if (qNetGetSessionInfo(&info)) {
      info.user[3] = 2;
      qNetSetSessionInfo(&info);
    }
    slotsFixed = true;
  }
  if (r) {
    r->killLimit = killValue == 100 ? INT_MAX : killValue;
    r->regen = regen;
    r->ammo = ammo;
    r->select = select;
    r->stock = stock;
    r->mobile = mobile;
    r->weightLimit = weightValue;
    r->timeLimit = static_cast<float>(timeValue);
    // The block stays as the lock made it: the host's check in the game compares it with the
    // CRC stored then.
    r->world = worldValue & 0xFF;
    r->mapNumber = worldValue >> 8;
    // The game's details the briefing shows: the names of the list the room showed, the teams
    // with their members under them in team play, else the players.
    std::vector<std::string> names;
    if (r->teamPlay) {
      for (const MultiplayerTeam& t : r->teams) {
        names.push_back(t.name);
        for (const MultiplayerPlayer& p : r->players)
          if (p.team == t.id) names.push_back("   " + p.name);
      }
    } else {
      for (const MultiplayerPlayer& p : r->players)
        if (!p.team || !Team(r, static_cast<uint32_t>(p.team))) names.push_back(p.name);
    }
    r->JoinNames(names);
  }
  // The room stops listening before the game is started, so lobby messages arriving later no
  // longer change it.
  MpUnregisterLobbyHandlers();
  if (startGame) startGame();
}

void CMpLobbyDialog::Cancel() {
  // The handlers go first, so nothing that arrives while the state is popped and the network
  // switched off reaches the room.
  MpUnregisterLobbyHandlers();
  if (CQMechApp* app = qMechApp()) {
    app->PopState(1);
    app->EnableNetwork(false);
  }
  settingsChanged = false;
  if (CMultiplayerRecord* r = Record()) {
    r->players.clear();
    r->teams.clear();
  }
}

// ---- handlers ------------------------------------------------------------------------------------------

CMpLobbyDialog* MpLobby() { return room(); }

void MpRegisterLobbyHandlers(CMpLobbyDialog* r) {
  // A peer has one room at a time: the previous room's handlers are removed first, or they would
  // be registered twice.
  if (room()) MpUnregisterLobbyHandlers();
  room() = r;
  for (int t : kChangeTypes) qNetAddHandler(t, Changed);
  qNetAddHandler(NETMSG_LOCAL_PLAYER_LEFT, MpLobbyOnRemoved);
  qNetAddHandler(NETMSG_HOST, MpLobbyOnHost);
  qNetAddHandler(NETMSG_CHAT, MpLobbyShowChat);
  qNetAddHandler(NETMSG_LOBBY_SETTINGS, MpLobbyOnSettings);
  qNetAddHandler(NETMSG_LOBBY_SLOTS, MpLobbyOnSlots);
  qNetAddHandler(NETMSG_SCORES, MpLobbyOnScores);
}

void MpUnregisterLobbyHandlers() {
  // Does nothing without a room, so Start, Cancel and the destructor can follow one another. The
  // removals below must mirror the list in MpRegisterLobbyHandlers.
  if (!room()) return;
  for (int t : kChangeTypes) qNetRemoveHandler(t, Changed);
  qNetRemoveHandler(NETMSG_LOCAL_PLAYER_LEFT, MpLobbyOnRemoved);
  qNetRemoveHandler(NETMSG_HOST, MpLobbyOnHost);
  qNetRemoveHandler(NETMSG_CHAT, MpLobbyShowChat);
  qNetRemoveHandler(NETMSG_LOBBY_SETTINGS, MpLobbyOnSettings);
  qNetRemoveHandler(NETMSG_LOBBY_SLOTS, MpLobbyOnSlots);
  qNetRemoveHandler(NETMSG_SCORES, MpLobbyOnScores);
  room() = nullptr;
}
