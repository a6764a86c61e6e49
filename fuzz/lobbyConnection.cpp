// Fuzzes the reader of a lobby's connection-settings file: any text is read or refused with
// a reason, and settings that were read, written again, read back the same.
//
// The seeds in fuzz/corpus/lobbyConnection are files that create and join sessions, and
// damaged ones.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzInput.h"
#include "net/plNet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  plNetConnectionSettings s, back;
  std::string why;
  if (!plNetConnectionParse(text, &s, &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (!plNetConnectionParse(plNetConnectionFormat(s), &back, &why)) std::abort();
  if (back.flags != s.flags || back.session.name != s.session.name ||
      !(back.session.application == s.session.application) || back.address != s.address ||
      back.playerShortName != s.playerShortName || back.session.maxPlayers != s.session.maxPlayers)
    std::abort();
  return 0;
}
