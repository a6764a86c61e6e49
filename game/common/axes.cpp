// The analogue controls of the player's mech.
#include "common/axes.h"

#include <cmath>

namespace {

// Turns joystick and mouse state into control values for the mech through one shared table of
// records, which starts out zeroed. AxisMapInit or AxisMapInitMouse has to fill it before a
// reading means anything. AxisGetValue then finds a record, fetches its source through AxisReadRaw
// and shapes the number with the record's slope, intercept and dead zone. The table has no lock,
// and AxisMapGet hands out a reference through which callers change it directly.
AxisMap gAxes = {};

// Rows follow the AXIS_ order, with fields source, slope, intercept, dead zone. Throttle maps a
// raw -1 to 1 and a raw 1 to 0; a raw 0.92 gives 0.04, which is below 0.05 and becomes 0.
constexpr AxisRecord kJoystickDefaults[AXIS_COUNT] = {
    {3, -0.5f, 0.5f, 0.05f},  // Throttle: joystick Z
    {6, -1.0f, 0.0f, 0.0f},   // Twist: Rz
    {2, 1.0f, 0.0f, 0.0f},    // Pitch: Y
    {1, -1.0f, 0.0f, 0.0f},   // LR: X
};

const AxisRecord* record(int index) { return index >= 0 && index < AXIS_COUNT ? &gAxes.record[index] : nullptr; }

// The integer value of a joystick source (1-8) in the state record.
int32_t joyValue(int source, const qInJoyState& j) {
  switch (source) {
    case 1: return j.lX;
    case 2: return j.lY;
    case 3: return j.lZ;
    case 4: return j.lRx;
    case 5: return j.lRy;
    case 6: return j.lRz;
    case 7: return j.rglSlider[0];
    case 8: return j.rglSlider[1];
    default: return 0;
  }
}

int32_t joyVelocity(int source, const qInJoyState& j) {
  switch (source) {
    case 1: return j.lVX;
    case 2: return j.lVY;
    case 3: return j.lVZ;
    case 4: return j.lVRx;
    case 5: return j.lVRy;
    case 6: return j.lVRz;
    case 7: return j.rglVSlider[0];
    case 8: return j.rglVSlider[1];
    default: return 0;
  }
}

}  // namespace

AxisMap& AxisMapGet() { return gAxes; }

void AxisMapInit() {
  for (int i = 0; i < AXIS_COUNT; ++i) gAxes.record[i] = kJoystickDefaults[i];
  gAxes.autoDefaults = 1;
}

// Slopes and intercepts of Throttle and LR keep whatever they held, since only their sources are
// cleared.
void AxisMapInitMouse() {
  gAxes.record[AXIS_THROTTLE].source = 0;
  gAxes.record[AXIS_TWIST] = {9, 1.0f, 0.0f, 0.0f};
  gAxes.record[AXIS_PITCH] = {10, 1.0f, 0.0f, 0.0f};
  gAxes.record[AXIS_LR].source = 0;
  gAxes.autoDefaults = 1;
}

const char* AxisRecordName(int index) {
  static const char* const kNames[AXIS_COUNT] = {"Throttle", "Twist", "Pitch", "LR"};
  return index >= 0 && index < AXIS_COUNT ? kNames[index] : "";
}

float AxisReadRaw(int source, const qInJoyState* joy, const qMouseState* mouse) {
  if (source >= 1 && source <= 8) {
    if (!joy) return 0;
    const int32_t v = joyValue(source, *joy);
    if (source >= 7) return static_cast<float>(v);  // sliders are not calibrated
    const qInJoyAxis* axes = qInJoyGetAxes();
    if (!axes) return 0;
    // Sources count from 1 and the calibration array from 0; the sliders have already returned, so
    // the index stays within 0 to 5.
    const qInJoyAxis& a = axes[source - 1];
    return (static_cast<float>(v) - a.centre) * a.scale;
  }
  if (source >= 9 && source <= 11) {
    if (!mouse) return 0;
    return source == 9 ? mouse->nx : source == 10 ? mouse->ny : mouse->nz;
  }
  return 0;
}

float AxisGetValue(int index, const qInJoyState* joy, const qMouseState* mouse) {
  const AxisRecord* r = record(index);
  if (!r) return 0;
  const float v = r->slope * AxisReadRaw(r->source, joy, mouse) + r->intercept;
  // The dead zone is measured on the finished value, after slope and intercept, not on the raw
  // reading.
  return std::fabs(v) < r->deadZone ? 0.0f : v;
}

float AxisGetVelocity(int index, const qInJoyState* joy, const qMouseState* mouse) {
  const AxisRecord* r = record(index);
  if (!r) return 0;
  float velocity = 0;
  if (r->source >= 1 && r->source <= 8 && joy) {
    velocity = static_cast<float>(joyVelocity(r->source, *joy));
  } else if (r->source >= 9 && r->source <= 11 && mouse) {
    velocity = r->source == 9 ? mouse->ndx : r->source == 10 ? mouse->ndy : mouse->ndz;
  }
  return velocity * r->slope + r->intercept;
}

// Names repeat between devices ("X" is both 1 and 9), so a name identifies a source only together
// with its device.
const char* AxisSourceName(int source) {
  static const char* const kNames[12] = {"", "X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1", "X", "Y", "Z"};
  return source >= 0 && source <= 11 ? kNames[source] : "";
}

bool AxisSourceAvailable(int source) { return (source >= 1 && source <= 6) || (source >= 9 && source <= 11); }

// The "none" result is one past the last record, so check it before indexing.
int AxisFindRecordBySource(int source) {
  for (int i = 0; i < AXIS_COUNT; ++i)
    if (gAxes.record[i].source == source) return i;
  return AXIS_COUNT;
}

void AxisSetRecordSource(int index, int source) {
  if (index < 0 || index >= AXIS_COUNT) return;
  gAxes.record[index].source = source;
  gAxes.autoDefaults = 0;
}
