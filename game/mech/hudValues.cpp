/*
 * Keeps one program-wide record and one hook table, each built on first use. Where a call writes
 * the record, it does so before its hook runs, so the hook already sees the new state.
 */
#include "mech/hudValues.h"

#include "mech/mech.h"

HudValuesRecord& HudValuesLast() {
  static HudValuesRecord record;
  return record;
}

HudValueHooksRecord& HudValueHooks() {
  static HudValueHooksRecord hooks;
  return hooks;
}

void HudAddValue(CMech* mech, int kind, float value, float hold) {
  if (!mech) return;
  mech->HudAddValue(kind, value, hold);
  if (HudValueHooks().addValue) HudValueHooks().addValue(mech, kind, value, hold);
}

void HudRaiseValue(CMech* mech, int kind, float value, float hold) {
  HudValuesRecord& r = HudValuesLast();
  // A new kind replaces the value even with a lower one, while the same kind can only climb: 0.5
  // then 0.3 keeps 0.5, though the hook still gets 0.3.
  if (r.raisedKind != kind || value > r.raisedValue) r.raisedValue = value;
  r.raisedKind = kind;
  r.raisedHold = hold;
  if (HudValueHooks().raiseValue) HudValueHooks().raiseValue(mech, kind, value, hold);
}

void HudMessageFmt(float seconds, int messageId, ...) {
  HudValuesRecord& r = HudValuesLast();
  r.messageId = messageId;
  r.messageSeconds = seconds;
  ++r.messages;
}

bool HudHide(CMech* mech) {
  HudValuesRecord& r = HudValuesLast();
  ++r.hides;
  bool was = r.visible;
  r.visible = false;
  // A set hook's answer wins over the recorded one; the record turns hidden either way.
  if (HudValueHooks().hide) was = HudValueHooks().hide(mech);
  return was;
}

void HudShow(CMech* mech) {
  HudValuesRecord& r = HudValuesLast();
  ++r.shows;
  r.visible = true;
  if (HudValueHooks().show) HudValueHooks().show(mech);
}
