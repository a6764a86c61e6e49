/*
 * Answers the HUD calls from a single function-local record alone; the mech argument goes unused,
 * so calls for different mechs share one state.
 */
#include "mech/hudValuesLeast.h"

HudValuesRecord& HudValuesLeast() {
  static HudValuesRecord record;
  return record;
}

void HudRaiseValue(CMech*, int kind, float value, float hold) {
  HudValuesRecord& r = HudValuesLeast();
  if (r.raisedKind != kind || value > r.raisedValue) r.raisedValue = value;
  r.raisedKind = kind;
  r.raisedHold = hold;
}

void HudMessageFmt(float seconds, int messageId, ...) {
  HudValuesRecord& r = HudValuesLeast();
  r.messageId = messageId;
  r.messageSeconds = seconds;
  ++r.messages;
}

bool HudHide(CMech*) {
  HudValuesRecord& r = HudValuesLeast();
  ++r.hides;
  // Read before the flag is cleared, so a second hide in a row answers false.
  const bool was = r.visible;
  r.visible = false;
  return was;
}

void HudShow(CMech*) {
  HudValuesRecord& r = HudValuesLeast();
  ++r.shows;
  r.visible = true;
}
