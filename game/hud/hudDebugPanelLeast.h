// Least stand-in for the developer's text panel of the HUD until the HUD exists: the status
// lines a vehicle shows about itself, kept for whoever draws or reads them.
#pragma once

#include <string>

inline constexpr int kHudDebugPanelLines = 8;
// Line 0..7 replaced; others ignored.
void HudDebugPanelSetLine(int line, const std::string& text);
// The line's text ("" out of range or never set).
const std::string& HudDebugPanelLine(int line);
void HudDebugPanelClear();
