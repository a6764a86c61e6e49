// The four analogue controls of the player's mech (Throttle, Twist, Pitch, LR): each record
// names the joystick axis, slider or mouse axis that feeds it and turns its raw reading into a
// control value through a slope, an intercept and a dead zone.
#pragma once

#include "qInput.h"

// Axis sources: 0 none, 1-8 joystick X, Y, Z, Rx, Ry, Rz, Slider0, Slider1, 9-11 mouse X, Y, Z.
enum : int { AXIS_SOURCE_NONE = 0, AXIS_SOURCE_JOY_LAST = 8, AXIS_SOURCE_MOUSE_X = 9, AXIS_SOURCE_LAST = 11 };
enum : int { AXIS_THROTTLE = 0, AXIS_TWIST = 1, AXIS_PITCH = 2, AXIS_LR = 3, AXIS_COUNT = 4 };

struct AxisRecord {
  int source;
  float slope;
  float intercept;
  float deadZone;
};

// The records and, right after them, the automatic-defaults flag (1 while the records hold
// the current device's defaults).
struct AxisMap {
  AxisRecord record[AXIS_COUNT];
  unsigned char autoDefaults;
};
AxisMap& AxisMapGet();

// The joystick defaults.
void AxisMapInit();
// The mouse defaults (Throttle and LR unassigned, Twist mouse X, Pitch mouse Y).
void AxisMapInitMouse();
// "Throttle", "Twist", "Pitch", "LR".
const char* AxisRecordName(int index);

// slope x raw + intercept, 0 inside the dead zone (a value equal to it passes).
float AxisGetValue(int index, const qInJoyState* joy, const qMouseState* mouse);
// The source's velocity x slope + intercept, no dead zone.
float AxisGetVelocity(int index, const qInJoyState* joy, const qMouseState* mouse);
// The raw reading of a source (0 for none, unknown sources or a missing state).
float AxisReadRaw(int source, const qInJoyState* joy, const qMouseState* mouse);
// "X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1", then "X", "Y", "Z"; "" otherwise.
const char* AxisSourceName(int source);
// Sources 1-6 and 9-11 may be offered for assignment.
bool AxisSourceAvailable(int source);
// The first record of that source, 4 when none.
int AxisFindRecordBySource(int source);
// The record's source (an index outside 0..3 changes nothing); a manual change, so the
// automatic-defaults flag goes.
void AxisSetRecordSource(int index, int source);
