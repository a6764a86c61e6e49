// Fuzzes the lobby registration file's reader: any text gives applications (damaged lines are
// reported and skipped), and what was read, written again, reads back the same.
//
// The seeds in fuzz/corpus/lobbyRegistration are files as lobbyreg writes them, with several
// applications, values kept as given, and damaged lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzInput.h"
#include "net/plLobby.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  const auto apps = plLobbyParse(text, "lobby.reg", &problems);
  for (const std::string& p : problems)
    if (p.rfind("lobby.reg:", 0) != 0) std::abort();
  std::vector<std::string> again;
  const auto back = plLobbyParse(plLobbyFormat(apps), "lobby.reg", &again);
  if (!again.empty() || back.size() != apps.size()) std::abort();
  for (size_t i = 0; i < apps.size(); ++i) {
    const plLobbyApp &a = apps[i], &b = back[i];
    if (!(a.guid == b.guid) || a.name != b.name || a.file != b.file || a.hasFile != b.hasFile ||
        a.commandLine != b.commandLine || a.path != b.path || a.hasPath != b.hasPath ||
        a.currentDirectory != b.currentDirectory)
      std::abort();
  }
  return 0;
}
