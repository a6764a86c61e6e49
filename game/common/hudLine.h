// A line for the player on the HUD's message window, for the rooms below the HUD (the mech,
// the world): the HUD hands its message window in when it makes it; without one a line goes
// nowhere.
#pragma once

using HudLineSink = void (*)(float seconds, const char* text);

// The window that shows the lines from now on (null: none).
void HudLineSetSink(HudLineSink sink);
// Shows the text for seconds on the message window.
void HudLine(float seconds, const char* text);
// Shows message id of the message library with its inserts (texts) for seconds.
void HudLineFmt(float seconds, int messageId, const char* insert1 = nullptr, const char* insert2 = nullptr);
