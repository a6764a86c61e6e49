// The stored "CmdMap" setting: any bytes loaded as bindings must leave a map whose every
// query and rebuild stays inside its tables.
#include <cstddef>
#include <cstdint>

#include "qError.h"
#include "qInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  int n = static_cast<int>(size / 4);
  if (n < 1 || n > 512) return 0;
  if (!qInCmdMapInit(n, nullptr)) return 0;
  qInCmdMapFromBytes(data, n * 4);
  char name[64];
  for (int cmd = 0; cmd <= n; ++cmd) {
    qInCmdState(cmd);
    qInKeyGetName(qInCmdGetKeyA(cmd), name, sizeof name);
    qInKeyGetName(qInCmdGetKeyB(cmd), name, sizeof name);
    qInCmdForKey(qInCmdGetKey(cmd));
    qInCmdForJoyButton(qInCmdGetJoyButton(cmd));
    qInCmdForMouseButton(qInCmdGetMouseButton(cmd));
  }
  qInCmdMapPush(nullptr);
  qInCmdMapRebuild();
  qInCmdMapPop();
  qInCmdMapTerm();
  qErrClearRecords();
  return 0;
}
