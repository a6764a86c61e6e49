// Least stand-ins for what the mech asks of the cockpit HUD until the HUD itself lands: the
// values it raises (heat haze), the timed messages of the message library, and hiding and
// showing the cockpit display while the mech is shut down. Each records the last call so that
// the mech's tests can see it.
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
HudValuesRecord& HudValuesLeast();

// Raises the HUD value of the kind to at least value (kept for hold seconds).
void HudRaiseValue(CMech* mech, int kind, float value, float hold);
// Shows message id of the message library for seconds.
void HudMessageFmt(float seconds, int messageId, ...);
// Hides the cockpit display; whether it was showing.
bool HudHide(CMech* mech);
void HudShow(CMech* mech);
