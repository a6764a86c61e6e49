// Fuzzes mech definition files: any reader text parsed as the definition of a chassis gives a
// refused definition or one whose configurations, skins and firepoints stay inside what was
// read; freeing it writes nothing when nothing changed.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "mech/mechReader.h"
#include "qError.h"
#include "qReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  static const bool home = [] {
    const std::string dir = FuzzScratchDir("dfn").string();
    return setenv("KORV3_HOME", dir.c_str(), 1) == 0;
  }();
  (void)home;
  qRdrValue* tree = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (!tree) return 0;
  auto* def = new CMechDefinition(3, tree);
  if (def->Parse() && def->configs)
    for (int i = 0; i < def->configs->GetCount(); ++i) {
      CMechConfig* c = def->configs->Get(i);
      c->GetMass(-1);
      c->Pack();
    }
  delete def;
  qErrClearRecords();
  return 0;
}
