// Developer dialogs.
#pragma once

// The display device to use: asks with the device dialog when ask or alwaysAsk is set; -1
// for the software rasteriser (always without a hardware driver).
int SelectVideoDevice(int ask, int alwaysAsk);
// The view commands' key handler (camera view kind, message log, screen mode).
void ViewCommand(int command);
