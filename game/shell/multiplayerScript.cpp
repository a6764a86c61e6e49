// Input script lines of network play: a script waits for what the other machines do (a player
// joining the lobby, the host's lock, everyone ready, the other players' mechs) instead of
// guessing a frame, since the machines run at their own pace.
#include <cstdlib>
#include <string>
#include <vector>

#include "input/plInputScript.h"
#include "net/netRemote.h"
#include "pilot/pilotRecords.h"
#include "shell/multiplayerLobby.h"

namespace {

bool count(const std::string& word, size_t* out) {
  long long n = 0;
  if (!plInScriptNumber(word, &n) || n < 0 || n > 64) return false;
  *out = static_cast<size_t>(n);
  return true;
}

// lobby players N | lobby locked | lobby startable
bool parseLobby(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  const std::string what = args.empty() ? "" : args[0];
  size_t n = 0;
  if (what == "players" && args.size() == 2 && count(args[1], &n)) {
    *action = [n] {
      const CMpLobbyDialog* room = MpLobby();
      const CMultiplayerRecord* r = room ? room->Record() : nullptr;
      return r && room->entered && r->players.size() >= n;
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
  *error = "lobby takes \"players N\", \"locked\" or \"startable\"";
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
