// installer: what the game's installer leaves on a machine. Writes the per-machine install
// options (the software renderer with every texture level) under the game's settings key
// when they are missing; a value already there is kept.
//
//   installer <message catalogue>
#include <cstdio>
#include <string>

#include "core/plCore.h"
#include "core/plRegistry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: installer <message catalogue>\n");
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
    // Bits 8-15: the software renderer and its texture levels. Bits 0-7 (an accelerator) are
    // left to a hardware path.
    const uint32_t options = 0xFF00;
    ok = plRegSet(k, "InstallOptions", PL_REG_DWORD, &options, 4);
  }
  if (!plRegClose(k) || !ok) {
    std::fprintf(stderr, "installer: the install options could not be stored in %s\n",
                 plRegFilePath(PL_REG_MACHINE).c_str());
    return 1;
  }
  return 0;
}
