/*
 * Runs the session screen and the new-team screen as plain values that a drawing layer copies,
 * with user actions coming back through the two OnCommand methods. Choosing a connection creates a
 * network connection object, Frame then polls it on a countdown and rebuilds the rows, and Join or
 * Host turns a row or a typed name into a live session. SelectConnection(false) is the common
 * reset, reached from cancelling, failing, hanging up and succeeding alike. Results leave as
 * flags, requestedScreen and done, which the Multiplayer State picks up in its next frame.
 */
#include "shell/multiplayerSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/msgBox.h"
#include "net/netMechState.h"
#include "net/plNet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "shell/app.h"
#include "shell/multiplayerLobby.h"

namespace {

constexpr int32_t kConnecting = PL_DPERR_CONNECTING;
constexpr int32_t kNoConnection = PL_DPERR_NOCONNECTION;

std::string Text(int id) {
  const char* t = qLocGetString(id);
  return t ? t : "";
}
template <class... A>
std::string Format(int id, const A&... args) {
  char buffer[256] = "";
  qLocFormat(buffer, sizeof buffer, id, args...);
  return buffer;
}
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}
// A row's text cut before the character that precedes its first '<' (its session name).
std::string RowName(const std::string& text) {
  // For a row reading "Alpha <2/8>", '<' is at 6 and the result is the first 5 characters,
  // "Alpha". A row without '<' gives an empty name.
  const size_t at = text.find('<');
  if (at == std::string::npos) return "";
  return text.substr(0, at > 0 ? at - 1 : 0);
}

// Context handed through the void pointer of the player enumeration in Join. The name is borrowed,
// so the string behind it must outlive the call.
struct NameSearch {
  const char* name;
  bool found = false;
};

}  // namespace

// ---- session screen ------------------------------------------------------------------------------

CMpSessionDialog::CMpSessionDialog() { SelectConnection(false); }

CMpSessionDialog::~CMpSessionDialog() { delete connection; }

// The last entry is preselected: a modem offers just 2, otherwise the list 2 to 8 has seven
// entries and selection 6 means 8 players.
void CMpSessionDialog::FillMaxPlayers(bool modem) {
  maxPlayers.clear();
  if (modem) {
    maxPlayers.push_back(2);
  } else {
    for (int n = 2; n <= 8; ++n) maxPlayers.push_back(n);
  }
  maxPlayersSelection = static_cast<int>(maxPlayers.size()) - 1;
}

// The names are stored in the order of qNetEnumConnections, because SelectConnection uses the
// chosen position as an index into that same list. A null profile gives an empty player name.
void CMpSessionDialog::SetProfile(CPilotProfile* p) {
  profile = p;
  connectionNames.clear();
  for (NetConnectionInfo* i : qNetEnumConnections()) connectionNames.emplace_back(i->displayName ? i->displayName : "");
  playerName = p ? p->Name() : "";
  newSessionName = Format(667, playerName.c_str());
  FillMaxPlayers(false);
  SelectConnection(false);
}

// With false, drops the connection and returns the controls to the first step, but keeps the
// chosen connection, the typed names, the team box and the countdown. With true, opens the chosen
// connection and shows the controls its kind needs. The object is owned here, so pointers to it
// die with either call.
bool CMpSessionDialog::SelectConnection(bool use) {
  if (!use) {
    sessions.clear();
    sessionSelection = -1;
    connectChecked = false;
    connectionListEnabled = true;
    hostShown = answerShown = dialShown = findShown = joinShown = false;
    infoText1 = Text(676);
    infoText2 = Text(677);
    connectInfoShown = connectInfoLocked = false;
    connectInfo.clear();
    connectInfoLabel.clear();
    FillMaxPlayers(false);
    findLabel = Text(678);
    dialLabel = Text(679);
    delete connection;
    connection = nullptr;
    kind = -1;
    firstPress = true;
    return true;
  }
  std::vector<NetConnectionInfo*>& infos = qNetEnumConnections();
  // A selection out of range returns before anything is touched, so the present connection
  // survives.
  if (connectionSelection < 0 || size_t(connectionSelection) >= infos.size()) return false;
  NetConnectionInfo* info = infos[size_t(connectionSelection)];
  delete connection;
  connection = qNetCreateConnection(info);
  if (!connection) {
    SelectConnection(false);
    return false;
  }
  kind = info->kind;
  connectChecked = true;
  connectionListEnabled = false;
  sessions.clear();
  sessionSelection = -1;
  switch (kind) {
    case 0:
      answerShown = connectInfoShown = dialShown = true;
      infoText1 = Text(670);
      infoText2 = Text(671);
      connectInfoLabel = Text(672);
      firstPress = true;
      FillMaxPlayers(true);
      return true;
    case 1:
      // This kind needs no address or number, so it connects at once, and Frame first asks for
      // sessions half a second later.
      if (connection->Connect(true)) {
        infoText1 = Text(669);
        infoText2 = Text(668);
        hostShown = true;
        joinShown = false;
        countdown = 0.5f;
      }
      return true;
    case 2: {
      // The wanted version goes in and the found one is read back for the message, so 1 and 1
      // print as "1.1". Both zero leave the text empty.
      int major = 2, minor = 0;
      if (qUtlCheckWinsock(&major, &minor)) {
        hostShown = connectInfoShown = findShown = true;
        infoText1 = Text(673);
        infoText2 = Text(674);
        connectInfoLabel = Text(675);
        firstPress = true;
        return true;
      }
      SelectConnection(false);
      char version[32] = "";
      if (major || minor) std::snprintf(version, sizeof version, "%d.%d", major, minor);
      GameMessageBox(48, 680, 3936, version);
      return false;
    }
    default: SelectConnection(false); return false;
  }
}

// Polls for sessions when the countdown runs out. While the connection is still being made the
// countdown becomes 0, so the next frame asks again; otherwise the next request comes 3 seconds
// later. Errors other than a lost connection leave the rows as they are.
void CMpSessionDialog::Frame(float dt) {
  if (!connection) return;
  countdown -= dt;
  if (countdown > 0) return;
  int count = 0;
  const int32_t r = qNetEnumSessions(&count, connection);
  countdown = r == kConnecting ? 0.0f : 3.0f;
  if (r == Q_S_OK)
    RebuildSessionList(count);
  else if (r == kNoConnection)
    SelectConnection(false);
}

// Refills the rows while keeping the player's choice by name, since positions may shift between
// refreshes. With no earlier choice the first row is taken; if the remembered session has gone,
// nothing is selected in this pass.
void CMpSessionDialog::RebuildSessionList(int count) {
  const bool hadSelection = sessionSelection >= 0 && size_t(sessionSelection) < sessions.size();
  const std::string remembered = hadSelection ? RowName(sessions[size_t(sessionSelection)].text) : "";
  sessions.clear();
  sessionSelection = -1;
  for (int i = 0; i < count; ++i) {
    const char* listed = qNetGetSessionName(i);
    if (!listed || !*listed) continue;
    const std::string name = listed;  // the layer's buffer is reused by the calls below
    NetSessionInfo info{};
    if (!qNetGetListedSessionInfo(i, &info)) continue;
    uint32_t current = 0, max = 0;
    qNetGetListedSessionPlayers(i, &current, &max);
    std::string text;
    // The host's user[3] value picks the row text: 3 marks a session that cannot be joined, 2 has
    // its own text but stays joinable, and other values show the player counts.
    if (info.user[3] == 2)
      text = Format(4025, name.c_str());
    else if (info.user[3] == 3)
      text = Format(4026, name.c_str());
    else
      text = Format(666, name.c_str(), static_cast<int>(current), static_cast<int>(max));
    if (text.size() > 63) text.resize(63);
    const bool joinable = info.user[3] != 3;
    if (hadSelection && remembered == name) joinShown = joinable;
    // Skipped entries make row numbers differ from the network layer's numbers, so the row carries
    // i for later lookups.
    sessions.push_back({text, i});
    if (sessionSelection < 0 && (hadSelection ? RowName(text) == remembered : true))
      sessionSelection = static_cast<int>(sessions.size()) - 1;
  }
  if (!hadSelection && sessionSelection >= 0) joinShown = SelectedJoinable();
}

bool CMpSessionDialog::SelectedJoinable() const {
  if (sessionSelection < 0 || size_t(sessionSelection) >= sessions.size()) return false;
  NetSessionInfo info{};
  return qNetGetListedSessionInfo(sessions[size_t(sessionSelection)].index, &info) && info.user[3] != 3;
}

void CMpSessionDialog::OnCommand(int id) {
  switch (id) {
    case kSessionCancel:
      // The connection is deleted before Leave switches the network off.
      SelectConnection(false);
      Leave();
      break;
    case kSessionJoin: Join(); break;
    case kSessionHost:
    case kSessionAnswer: Host(); break;
    case kSessionDial:
    case kSessionFind: DialOrFind(); break;
    case kSessionSelect: joinShown = SelectedJoinable(); break;
    default: break;
  }
}

void CMpSessionDialog::Leave() {
  leave = true;
  if (CQMechApp* app = qMechApp()) {
    app->PopState(1);
    app->EnableNetwork(false);
  }
}

// A session joined but refused (no slot for the player, another version of the program): the
// player has been told why; the session is left and this screen starts again from its first
// step, on a network layer of its own.
void CMpSessionDialog::LeaveRefusedSession() {
  SelectConnection(false);
  if (CQMechApp* app = qMechApp()) {
    app->EnableNetwork(false);
    app->EnableNetwork(true);
  }
  // Fills the connection names again from the restarted network layer.
  if (profile) SetProfile(profile);
}

// Checks run from cheap to binding: the row, whether the session is still open, the names visible
// from outside, then joining, the version, the names seen from inside, and last the player's
// creation.
void CMpSessionDialog::Join() {
  if (sessionSelection < 0 || size_t(sessionSelection) >= sessions.size()) return;
  const int index = sessions[size_t(sessionSelection)].index;
  NetSessionInfo info{};
  if (!qNetGetListedSessionInfo(index, &info) || info.user[3] == 3) return;
  qNetEnumSessionPlayers(index);
  const std::string name = Trim(playerName);
  NameSearch search{name.c_str()};
  qNetForEachPlayer(
      [](uint32_t, uint32_t, bool, const char* n, void* c) {
        auto& s = *static_cast<NameSearch*>(c);
        if (n && std::string(n) == s.name) s.found = true;
      },
      &search);
  if (search.found) {
    GameMessageBox(48, 680, 681);
    return;
  }
  // The players of a session show only from inside it: a session joined by an earlier press
  // whose name was taken is not joined again, and the names are checked once more in it.
  NetSessionInfo joined{};
  if (!qNetGetSessionInfo(&joined)) {
    info.index = index;
    if (qNetJoinSession(&info) != Q_S_OK) {
      // A failed join makes the next frame refresh the list at once, as the row may be out of
      // date.
      countdown = 0;
      return;
    }
    qNetGetSessionInfo(&joined);
    // Host stores its own kNetVersion in user[1]. A mismatch leaves the session, so a session kept
    // from an earlier press has already passed this test.
    if (joined.user[1] != kNetVersion) {
      GameMessageBox(48, 680, joined.user[1] > kNetVersion ? 4062 : 4061);
      LeaveRefusedSession();
      return;
    }
  }
  qNetEnumPlayers();
  if (qNetPlayerNameExists(name.c_str())) {
    GameMessageBox(48, 680, 681);
    return;
  }
  // A session without a slot for the player refuses it; the network's notice has said why.
  if (!qNetCreateLocalPlayer(name.c_str())) {
    LeaveRefusedSession();
    return;
  }
  // Without a connection Frame returns at once, so the list is no longer polled.
  SelectConnection(false);
  if (profile) {
    profile->GetRecord(PILOT_RECORD_MULTIPLAYER);
    if (CMultiplayerRecord* r = profile->Multiplayer()) r->teamPlay = joined.user[0] & 1;
  }
  // FollowScreens of the Multiplayer State reads this, opens the lobby room and sets it back to 0.
  requestedScreen = 2;
}

void CMpSessionDialog::Host() {
  if (!connection) return;
  const std::string session = Trim(newSessionName);
  if (session.empty()) {
    GameMessageBox(48, 680, 682);
    return;
  }
  NetSessionInfo info{};
  std::snprintf(info.name, sizeof info.name, "%s", session.c_str());
  info.maxPlayers = maxPlayersSelection >= 0 && size_t(maxPlayersSelection) < maxPlayers.size()
                        ? static_cast<uint32_t>(maxPlayers[size_t(maxPlayersSelection)])
                        : 8;
  // Bit 0 of user[0] carries team play, which Join copies into the joining player's record.
  // user[3] stays 0 from the initialiser, so the new session lists as joinable.
  info.user[0] = teamChecked ? 1 : 0;
  info.user[1] = kNetVersion;
  // Kinds 0 and 2 connect only now, since until this press the player could still choose to dial
  // or search instead. Kind 1 was connected when it was selected.
  if (kind == 0 || kind == 2) {
    if (!connection->Connect(true)) return;
  } else if (kind != 1) {
    return;
  }
  if (qNetHostSession(&info) != Q_S_OK) return;
  if (!qNetCreateLocalPlayer(Trim(playerName).c_str())) return;
  if (profile) {
    profile->GetRecord(PILOT_RECORD_MULTIPLAYER);
    if (CMultiplayerRecord* r = profile->Multiplayer()) r->teamPlay = teamChecked;
  }
  SelectConnection(false);
  requestedScreen = 2;
}

// One button with two meanings: the first press locks the address or number and connects, the
// second hangs up and resets the screen. The reset sets firstPress again.
void CMpSessionDialog::DialOrFind() {
  if (!connection || (kind != 0 && kind != 2)) return;
  if (firstPress) {
    connectInfoLocked = true;
    firstPress = false;
    if (kind == 2) {
      findLabel = Text(683);
      connection->SetAddress(connectInfo.c_str());
      connection->Connect(false);
    } else {
      dialLabel = Text(684);
      connection->SetPhoneNumber(connectInfo.c_str());
      connection->Connect(false);
    }
    countdown = 0.5f;
    return;
  }
  // The reset keeps the countdown, so a connection chosen next is not polled until a later step
  // sets a short one.
  countdown = 10000.0f;
  connection->Disconnect();
  SelectConnection(false);
}

// ---- new-team screen ---------------------------------------------------------------------------------

void CMpNewTeamDialog::Init(CMpLobbyDialog* room, bool newTeam, bool pickColour, bool join) {
  // Prepares the screen for either naming a team or just picking a colour. Colours 1 to 8 are
  // offered unless a team in the room has them; without a room all eight are.
  room_ = room;
  newTeam_ = newTeam;
  pickColour_ = pickColour;
  done = false;
  nameShown = newTeam;
  colourListEnabled = pickColour;
  joinShown = join;
  joinChecked = join;
  colours.clear();
  for (int c = 1; c <= 8; ++c)
    if (!room || !room->TeamWithColour(c, 0)) colours.push_back(c);
  colourSelection = colours.empty() ? -1 : 0;
  // The default letter follows the first free colour: colour 1 gives 'A', colour 3 gives 'C'. With
  // no colour free, 1000 is capped to 25 and gives 'Z'.
  const int m = colours.empty() ? 1000 : colours.front() - 1;
  const std::string letter(1, static_cast<char>('A' + std::min(m, 25)));
  name = newTeam ? Format(3940, letter.c_str()) : "";
  ShowImage();
}

void CMpNewTeamDialog::ShowImage() {
  char buffer[32];
  // With no colour selected the picture name ends in 0.
  std::snprintf(buffer, sizeof buffer, "popup_box%d", colourSelection >= 0 ? colours[size_t(colourSelection)] : 0);
  image = buffer;
}

void CMpNewTeamDialog::OnCommand(int id) {
  if (id == 2) {
    ShowImage();
    return;
  }
  if (id == 0) {
    const int colour = colourSelection >= 0 ? colours[size_t(colourSelection)] : 0;
    // Tested before the colour mode because a new team sets both flags, and its colour goes along
    // with CreateTeam.
    if (newTeam_) {
      const std::string team = Trim(name);
      if (team.empty()) {
        GameMessageBox(48, 484, 485);
        // Returning here skips done, so the screen stays open for another name; the taken-name
        // refusal works the same way.
        return;
      }
      if (qNetGroupNameExists(team.c_str())) {
        GameMessageBox(48, 484, 486);
        return;
      }
      if (room_) room_->CreateTeam(team.c_str(), colour, joinChecked);
    } else if (pickColour_ && room_) {
      room_->SetColour(colour);
    }
  }
  // Cancel comes straight here without changing the room. The Multiplayer State then shows the
  // room again without entering it anew.
  if (id == 0 || id == 1) done = true;
}
