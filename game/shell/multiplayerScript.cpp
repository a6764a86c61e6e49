// Input script lines of network play: a script waits for what the other machines do (a player
// in the lobby room, the host's lock, everyone ready, a chat line, the other players' mechs) instead of
// guessing a frame, since the machines run at their own pace.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/plInputScript.h"
#include "net/netRemote.h"
#include "pilot/pilotRecords.h"
#include "qNetwork.h"
#include "shell/multiplayerLobby.h"

namespace {

bool count(const std::string& word, size_t* out) {
  long long n = 0;
  if (!plInScriptNumber(word, &n) || n < 0 || n > 64) return false;
  *out = static_cast<size_t>(n);
  return true;
}

// Whether the player is in the lobby room on its machine: a room publishes the player's colour
// and state (8 bytes); a program that has only joined publishes nothing yet, and one in the
// mission its record.
bool inRoom(const MultiplayerPlayer& p) { return qNetGetPlayerDataSize(static_cast<uint32_t>(p.id)) == 8; }

// lobby players N | lobby locked | lobby startable | lobby chat WORD
bool parseLobby(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  const std::string what = args.empty() ? "" : args[0];
  size_t n = 0;
  if (what == "players" && args.size() == 2 && count(args[1], &n)) {
    *action = [n] {
      const CMpLobbyDialog* room = MpLobby();
      const CMultiplayerRecord* r = room ? room->Record() : nullptr;
      return r && room->entered &&
             static_cast<size_t>(std::count_if(r->players.begin(), r->players.end(), inRoom)) >= n;
    };
    return true;
  }
  if (what == "chat" && args.size() == 2) {
    const std::string word = args[1];
    *action = [word] {
      const CMpLobbyDialog* room = MpLobby();
      return room && std::any_of(room->chatLines.begin(), room->chatLines.end(),
                                 [&](const std::string& line) { return line.find(word) != std::string::npos; });
    };
    return true;
  }
  if ((what == "locked" || what == "startable") && args.size() == 1) {
    const bool start = what == "startable";
    *action = [start] {
      const CMpLobbyDialog* room = MpLobby();
      return room && (start ? room->startOn : room->optionsLocked);
    };
    return true;
  }
  *error = "lobby takes \"players N\", \"locked\", \"startable\" or \"chat WORD\"";
  return false;
}

// remote N: the mission shows N mechs of other players; remote none: it shows none (any more).
bool parseRemote(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  size_t n = 0;
  if (args.size() == 1 && args[0] == "none") {
    *action = [] { return MpRemoteMechs().empty(); };
    return true;
  }
  if (args.size() != 1 || !count(args[0], &n)) {
    *error = "remote takes a number of mechs or \"none\"";
    return false;
  }
  *action = [n] { return MpRemoteMechs().size() >= n; };
  return true;
}

}  // namespace

void MpRegisterScriptLines() {
  plInScriptAddLineKind("lobby", parseLobby);
  plInScriptAddLineKind("remote", parseRemote);
}
