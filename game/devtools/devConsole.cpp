// The developer's interpreter console in a mission (see devConsole.h).
#include "devtools/devConsole.h"

#include <memory>

#include "common/eventLog.h"
#include "qInput.h"
#include "qInterp.h"
#include "world/gameInterp.h"

namespace {

// Null means closed; there is no separate open flag.
std::unique_ptr<CQInterpConsole> gConsole;

}  // namespace

void DevConsoleFrame() {
  if (qInKeyState(kDevConsoleKey) & 1) {
    if (gConsole) {
      DevConsoleClose();
    } else {
      gConsole = std::make_unique<CQInterpConsole>(GameInterp());
      EventLog("state", {{"console", "opened"}});
    }
  }
  // Runs after the key check, so a console just opened is drawn in the same frame and one just
  // closed is not.
  if (gConsole) gConsole->Draw();
}

void DevConsoleClose() {
  // A call with no console open logs no closed event.
  if (!gConsole) return;
  gConsole.reset();
  EventLog("state", {{"console", "closed"}});
}
