// The HUD message window: four lines on a backdrop at the bottom of the screen that slide up
// when a message arrives and slide away after their time. One exists per process.
#pragma once

#include "common/hudCalls.h"
#include "hud/hudParts.h"
#include "qTwoD.h"
#include "qUtil.h"

class CHudMessages : public CQTwoDScrollText {
 public:
  CHudMessages();
  ~CHudMessages() override;

  // seconds > 0: a hidden or closed window opens for that time; an open one with time
  // running keeps the longer of the two times. The element is shown.
  void Show(float seconds) override;
  void SetPosition(int x, int y) override;
  void Update(float dt) override;
  // Recomputes the open and closed positions from the display size.
  void Relayout();
  int WindowHeight();
  // One frame of the slide (HudMessagesUpdate without the HUD readouts).
  void Slide(float dt);

  float timer = -1.0f;
  float slideSpeed = 60.0f;
  int width = 320;
  bool open = false;
  int openX = 0, openY = 0;
  int closedX = 0, closedY = 0;
  int curX = 0, curY = 0;
  float slideCarry = 0.0f;  // the fraction of a pixel not moved yet
  CHudPanel backdrop;
};

// ---- the process-wide window -----------------------------------------------------------------

// Makes the window when there is none (closed, below the screen); 1.
int CreateHudMessages();
void DestroyHudMessages();
// The window (null before CreateHudMessages).
CHudMessages* HudMessages();
// Shows the window for seconds, then prints one line (the text is never read as a format).
void HudMessage(float seconds, const char* text);
// One line of the message library's text with its inserts, the window shown for seconds. The
// window shows first, so a message the library cannot format still opens it.
template <class... A>
void HudMessageFmt(float seconds, int messageId, const A&... args) {
  if (CHudMessages* window = HudMessages()) window->Show(seconds);
  char buffer[256];
  if (qLocFormat(buffer, sizeof buffer, messageId, args...) > 0) HudPrint(buffer);
}
// Clears, closes and moves the window below the screen.
void HudMessagesRelayout();
// The open and closed places recomputed for the display, the window moved to the closed one;
// its lines and its open flag are kept.
void HudMessagesPlaceClosed();
// Places the window for the display's present size, keeping its lines and whether it is open,
// closed or on its way (after a change of the video mode).
void HudMessagesFitDisplay();
void GetHudMessagesPosition(int* x, int* y);
// Per frame: the window's time and slide, then the readouts of the player mech's HUD.
void HudMessagesUpdate(float dt);
// The window's backdrop as one translucent quad, when visible (inside the HUD's scene).
void DrawHudMessagesPanel();
