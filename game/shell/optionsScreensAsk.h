// What the options screens ask outside themselves, each null for the real way: a display
// device's free video memory in bytes, false when it cannot be told (null: the video layer's);
// the question asked before a device change, given the caption and text ids (null: the game's
// message box asks the player).
#pragma once

#include <cstdint>

extern bool (*gOptionsDeviceMemory)(int device, uint32_t* bytes);
extern int (*gOptionsScreensAsk)(int caption, int text);
