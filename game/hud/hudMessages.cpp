// The HUD message window and its process-wide functions.
#include "hud/hudMessages.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/eventLog.h"
#include "common/hudLine.h"
#include "hud/hud.h"
#include "hud/hudMission.h"
#include "qImage.h"

namespace {

std::unique_ptr<CHudMessages> gMessages;

// The history the mission's tests read; the last lines only.
void Note(const char* text) {
  EventLog("message", {{"where", "hud"}, {"text", text ? text : ""}});
  auto& lines = HudMissionRecordGet().lines;
  // Dropping the oldest line at 256 before appending keeps the history from ever exceeding 256
  // entries.
  if (lines.size() >= 256) lines.erase(lines.begin());
  lines.emplace_back(text ? text : "");
}

}  // namespace

CHudMessages::CHudMessages() : CQTwoDScrollText(4) {
  if (WinFont* f = qImgWinFontGet("hud_messages")) {
    SetWinFont(f, 1);
    qImgWinFontRelease(f);
  }
  backdrop.SetColour(DefaultPanelColour());
  backdrop.SetOpacity(PanelOpacity());
  Relayout();
  curX = closedX;
  curY = closedY;
  SetPosition(curX, curY);
  Hide();
  backdrop.Hide();
}

CHudMessages::~CHudMessages() = default;

// At least one pixel, so the backdrop never gets an empty height.
int CHudMessages::WindowHeight() { return std::max(1, LinePitch() * 4); }

// Only computes the two resting places; the caller must still move the window. On a 640 x 480
// display with width 320, x is 160 and closedY is 481, just past the bottom edge.
void CHudMessages::Relayout() {
  const int w = qTwoDGetDisplayWidth(), h = qTwoDGetDisplayHeight();
  openX = closedX = (w - width) / 2;
  openY = h - WindowHeight();
  closedY = h + 1;
}

void CHudMessages::SetPosition(int px, int py) {
  curX = px;
  curY = py;
  CQTwoDScrollText::SetPosition(px, py);
  backdrop.SetPosition(px - 4, py);
  backdrop.SetSize(width, WindowHeight());
}

void CHudMessages::Show(float seconds) {
  if (seconds > 0.0f) {
    if (IsHidden() || !open) {
      // A closed window opens; so does a hidden one already flagged open (the flag would
      // otherwise flip it shut and the message would close the window it asks to show).
      open = true;
      timer = seconds;
    } else if (timer > 0.0f && seconds > timer) {
      // Extends a running time but never shortens it. A window open without a time (timer not
      // above 0) stays open without one.
      timer = seconds;
    }
  }
  CQTwoDScrollText::Show(-1.0f);
}

void CHudMessages::Update(float dt) {
  if (IsHidden()) return;
  backdrop.Update(dt);
  CQTwoDScrollText::Update(dt);
}

void CHudMessages::Slide(float dt) {
  if (timer > 0.0f) {
    timer -= dt;
    // Runs once per timed opening: the timer is now at or below 0, so later frames skip this
    // block.
    if (timer <= 0.0f) open = !open;
  }
  // Whole pixels a frame, the fractions carried over so that fast frames still move.
  slideCarry += slideSpeed * std::max(0.0f, dt);
  // At 60 px/s a frame of 0.025 s adds 1.5: one pixel moves and 0.5 is carried, so the next such
  // frame moves two. The small bias keeps a sum just short of a whole pixel from losing it, and
  // can leave the remainder slightly negative, hence the clamp below.
  const int step = int(std::floor(slideCarry + 1e-3f));
  slideCarry = std::max(0.0f, slideCarry - float(step));
  if (open) {
    CQTwoDScrollText::Show(-1.0f);
    backdrop.Show(-1.0f);
    if (curY > openY)
      SetPosition(curX, std::clamp(curY - step, openY, closedY));
    else
      slideCarry = 0.0f;
  } else if (curY >= closedY) {
    // Clears only on the frame the visible window arrives at the bottom, not on each frame it
    // rests there.
    if (!IsHidden()) Clear();
    Hide();
    backdrop.Hide();
    slideCarry = 0.0f;
  } else {
    SetPosition(curX, std::clamp(curY + step, openY, closedY));
  }
}

int CreateHudMessages() {
  if (!gMessages) gMessages = std::make_unique<CHudMessages>();
  HudLineSetSink(HudMessage);
  return 1;
}
void DestroyHudMessages() {
  HudLineSetSink(nullptr);
  gMessages.reset();
}
CHudMessages* HudMessages() { return gMessages.get(); }

void HudMessage(float seconds, const char* text) {
  // Recorded before the window check, so the history grows even when no window exists.
  Note(text);
  if (!gMessages) return;
  gMessages->Show(seconds);
  gMessages->Printf("%s", text ? text : "");
}

// Without a positive time the line is added but the window's open state and timer stay untouched.
void HudPrint(const char* text, float seconds) {
  if (seconds > 0.0f) {
    HudMessage(seconds, text);
    return;
  }
  Note(text);
  if (gMessages) gMessages->Printf("%s", text ? text : "");
}

void HudMessagesToggle() {
  if (!gMessages) return;
  // A timer left running would flip the closed window open again when it ran out in Slide.
  if (gMessages->open) gMessages->timer = -1.0f;
  gMessages->open = !gMessages->open;
  EventLog("message", {{"where", "hud"}, {"window", gMessages->open ? "opened" : "closed"}});
}

void HudMessagesSetOpen(bool openNow) {
  if (!gMessages) return;
  gMessages->open = openNow;
  if (!openNow) gMessages->timer = -1.0f;
}

void HudMessagesClear() {
  ++HudMissionRecordGet().clears;
  if (gMessages) gMessages->Clear();
}

void HudMessagesFitDisplay() {
  if (!gMessages) return;
  CHudMessages& m = *gMessages;
  // Must be read before Relayout replaces both places. Going from 480 to 600 lines, a window
  // closed at 481 moves to 601 instead of being left on screen.
  const bool closed = m.curY >= m.closedY, opened = m.curY <= m.openY;
  m.Relayout();
  m.SetPosition(m.openX, closed ? m.closedY : opened ? m.openY : std::clamp(m.curY, m.openY, m.closedY));
}

void HudMessagesRelayout() {
  if (!gMessages) return;
  gMessages->Clear();
  gMessages->open = false;
  gMessages->timer = -1.0f;
  gMessages->Relayout();
  // Jumps there without sliding; the next Slide finds it at the closed place and hides it.
  gMessages->SetPosition(gMessages->closedX, gMessages->closedY);
}

void HudMessagesPlaceClosed() {
  if (!gMessages) return;
  gMessages->Relayout();
  // With the open flag still set, the next Slide starts it upward again.
  gMessages->SetPosition(gMessages->closedX, gMessages->closedY);
}

void GetHudMessagesPosition(int* x, int* y) {
  *x = gMessages ? gMessages->curX : 0;
  *y = gMessages ? gMessages->curY : 0;
}

void HudMessagesUpdate(float dt) {
  if (gMessages) gMessages->Slide(dt);
  if (CHud* hud = PlayerMechHud()) hud->UpdateReadouts(dt);
}

void DrawHudMessagesPanel() {
  if (gMessages && !gMessages->IsHidden()) gMessages->backdrop.DrawQuad();
}
