// Least developer text panel: the lines as last set.
#include "hudDebugPanelLeast.h"

namespace {
std::string gLines[kHudDebugPanelLines];
const std::string kEmpty;
}  // namespace

void HudDebugPanelSetLine(int line, const std::string& text) {
  if (line >= 0 && line < kHudDebugPanelLines) gLines[line] = text;
}

const std::string& HudDebugPanelLine(int line) {
  return line >= 0 && line < kHudDebugPanelLines ? gLines[line] : kEmpty;
}

void HudDebugPanelClear() {
  for (std::string& s : gLines) s.clear();
}
