// What the mech asks of the cockpit HUD: the values it raises (heat haze), the timed messages of
// the message library, and hiding and showing the cockpit display while the mech is shut down.
// Each records the last call so that the mech's tests can see it, and passes it on to the HUD
// through HudValueHooks (set by the HUD) when they are set.
#pragma once

class CMech;

struct HudValuesRecord {
  int raisedKind = -1;
  float raisedValue = 0;
  float raisedHold = 0;
  int messageId = -1;
  float messageSeconds = 0;
  int messages = 0;
  int hides = 0, shows = 0;
  bool visible = true;
};
HudValuesRecord& HudValuesLast();

// The cockpit display's side: the HUD sets these (each may stay null). addValue grows an
// interference value of a kind (static on hits), raiseValue raises it to at least a value (heat
// haze), hide darkens the display (whether it was showing), show lights it again.
struct HudValueHooksRecord {
  void (*addValue)(CMech* mech, int kind, float value, float hold) = nullptr;
  void (*raiseValue)(CMech* mech, int kind, float value, float hold) = nullptr;
  bool (*hide)(CMech* mech) = nullptr;
  void (*show)(CMech* mech) = nullptr;
};
HudValueHooksRecord& HudValueHooks();

// Grows the HUD value of the kind by value (kept for hold seconds): a hit on the mech's torso or
// arm. The mech records it (CMech::HudAddValue) and the display takes it.
void HudAddValue(CMech* mech, int kind, float value, float hold);
// Raises the HUD value of the kind to at least value (kept for hold seconds).
void HudRaiseValue(CMech* mech, int kind, float value, float hold);
// Shows message id of the message library for seconds.
void HudMessageFmt(float seconds, int messageId, ...);
// Hides the cockpit display; whether it was showing.
bool HudHide(CMech* mech);
void HudShow(CMech* mech);
