// installer: what the game's installer leaves on a machine. Writes the per-machine install
// options (the software renderer with every texture level) under the game's settings key
// when they are missing; a value already there is kept. With a registration program, the
// current directory (the run directory) is registered for lobby launches when the game's
// registration is missing or names another directory.
//
//   installer <message catalogue> [<lobbyreg program>]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/plCore.h"
#include "core/plRegistry.h"
#include "lobbyInstall.h"
#include "lobbyreg.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: installer <message catalogue> [<lobbyreg program>]\n");
    return 2;
  }
  plMsgCatalog* cat = plMsgCatalogLoad(argv[1]);
  if (!cat) {
    std::fprintf(stderr, "installer: the message catalogue %s cannot be read\n", argv[1]);
    return 1;
  }
  char title[256] = "";
  plMsgCatalogFormat(cat, 7, title, sizeof title, nullptr);
  plMsgCatalogFree(cat);
  std::string t = title;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const std::string key = "SOFTWARE\\Westmoor\\" + t + "\\1.0";
  plRegKey k = plRegCreate(PL_REG_MACHINE, key.c_str());
  if (!k) {
    std::fprintf(stderr, "installer: the settings key %s cannot be made\n", key.c_str());
    return 1;
  }
  plRegValue v;
  bool ok = true;
  if (!plRegQuery(k, "InstallOptions", &v)) {
    // Bits 8-15: the software renderer and its texture levels; bits 16 and 18: both sound
    // qualities. Bits 0-7 (an accelerator) are left to a hardware path.
    const uint32_t options = 0xFF00 | 0x10000 | 0x40000;
    ok = plRegSet(k, "InstallOptions", PL_REG_DWORD, &options, 4);
  }
  if (!plRegClose(k) || !ok) {
    std::fprintf(stderr, "installer: the install options could not be stored in %s\n",
                 plRegFilePath(PL_REG_MACHINE).c_str());
    return 1;
  }
  if (argc == 3) {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) {
      std::fprintf(stderr, "installer: the current directory is unknown\n");
      return 1;
    }
    const std::string dir = cwd;
    std::free(cwd);
    return installLobbyRegistration(kKorv3ApplicationGuid, dir, argv[2]);
  }
  return 0;
}
