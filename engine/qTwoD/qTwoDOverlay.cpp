// Screen-effect overlays (tint, ripples, darkening) and the fifteen centred message lines.
#include <algorithm>
#include <cstring>

#include "qTwoD.h"

namespace {

// Draws an overlay effect: once on its own, once per clip rectangle inside an overlay (into
// the overlay's effect target), its clip rect left at the overlay's first rectangle.
template <typename E>
void drawEffect(E* element) {
  element->DrawBackground();
  // An effect whose owner is not an overlay renders once with the clip rectangle it already holds,
  // which may be null.
  auto* overlay = dynamic_cast<CQTwoDOverlay*>(element->owner);
  if (!overlay) {
    element->Render();
    return;
  }
  if (overlay->target.pixels)
    qRndrSetEffectTarget(overlay->target.pixels, overlay->target.width, overlay->target.height, overlay->target.pitch);
  // Null entries are skipped, so inside an overlay with no clip rectangles set the effect renders
  // nothing at all.
  for (const qTwoDRect* rect : overlay->clipRects) {
    if (!rect) continue;
    element->clipRect = rect;
    element->Render();
  }
  element->clipRect = overlay->clipRects[0];
}

// The screen overlay and its darkening element live for the whole run.
struct ScreenOverlay {
  CQTwoDOverlay overlay;
  CQTwoDDarken darken;
  qTwoDTintState tintState{};
  qTwoDRipple rippleState[QTWOD_RIPPLES]{};
};

ScreenOverlay& screen() {
  // The function-local static is built on the first call, and every later call returns the same
  // object.
  static ScreenOverlay s;
  return s;
}

}  // namespace

// ---- effect elements ----------------------------------------------------------------------------

void CQTwoDRipple::SetRipple(int px, int py, int in, int out, int amp, float wave, float ph) {
  x = px;
  y = py;
  inner = in;
  outer = out;
  amplitude = amp;
  wavelength = wave;
  phase = ph;
}

void CQTwoDRipple::Render() {
  // The outer radius is raised to zero first because std::clamp needs its lower bound to be no
  // greater than its upper one. An inner radius of 50 with an outer of 30 becomes 30, and an outer
  // of -5 makes both zero.
  const int o = std::max(outer, 0);
  const int i = std::clamp(inner, 0, o);
  qRndrRipple(x, y, i, o, amplitude, wavelength, phase, clipRect);
}

void CQTwoDRipple::Draw() { drawEffect(this); }

void CQTwoDTint::Render() { qRndrSetScreenTint(colour, clipRect, strength); }
void CQTwoDTint::Draw() { drawEffect(this); }

void CQTwoDDarken::Render() { qRndrDarkenRect(clipRect); }
void CQTwoDDarken::Draw() { drawEffect(this); }

// ---- overlay ------------------------------------------------------------------------------------

CQTwoDOverlay::CQTwoDOverlay() {
  // The list refers to elements that are members of this object. They start hidden, so nothing
  // shows until SetTint or AddRipple calls Show.
  Add(&tint);
  tint.Hide();
  for (CQTwoDRipple& r : ripples) {
    Add(&r);
    r.Hide();
  }
  active = 1;
}

// Members are destroyed before the base list, so they are taken out of it here while both still
// exist.
CQTwoDOverlay::~CQTwoDOverlay() {
  Remove(&tint);
  for (CQTwoDRipple& r : ripples) Remove(&r);
}

void CQTwoDOverlay::Update(float dt) {
  CQTwoDElementList::Update(dt);
  // The next AddRipple starts again at slot 0. Ripples are therefore expected anew after each
  // Update, and the old slots are reused in order.
  rippleCount = 0;
}

void CQTwoDOverlay::SetActive(int flag) { CQTwoDElementList::SetActive(flag); }

void CQTwoDOverlay::SetTint(uint16_t colour, float strength, int second) {
  tint.colour = colour;
  tint.strength = strength;
  tint.second = second;
  tint.Show(0.0f);
}

void CQTwoDOverlay::AddRipple(int px, int py, int inner, int outer, int amplitude, float wavelength, float phase) {
  CQTwoDRipple& r = ripples[rippleCount];
  r.SetRipple(px, py, inner, outer, amplitude, wavelength, phase);
  r.Show(0.0f);
  // The count stops at the last slot, so once all slots are taken each further ripple overwrites
  // the last one instead of running past the array.
  if (rippleCount < QTWOD_RIPPLES - 1) ++rippleCount;
}

void CQTwoDOverlay::SetClipRect(int index, const qTwoDRect* rect) {
  // Only the pointer is kept, so the caller's rectangle must outlive its use here. Indexes other
  // than 0 and 1 are ignored, and null switches that slot off.
  if (index == 0 || index == 1) clipRects[index] = rect;
}

void CQTwoDOverlay::SetEffectTarget(uint16_t* pixels, int width, int height, int pitch) {
  target = {pixels, width, height, pitch};
}

// ---- the global screen overlay ------------------------------------------------------------------

void qTwoDOverlayUpdate(float frameTime) { screen().overlay.Update(frameTime); }

void qTwoDOverlaySetTint(uint16_t colour, float strength, int second) {
  ScreenOverlay& s = screen();
  s.overlay.SetTint(colour, strength, second);
  // This copy of the last tint is what qTwoDOverlayTint hands out, and calls goes up by one with
  // each request until a reset.
  s.tintState = {colour, strength, second, s.tintState.calls + 1};
}

void qTwoDOverlayAddRipple(int x, int y, int inner, int outer, int amplitude, int wavelength, int phase) {
  ScreenOverlay& s = screen();
  // The record must be written before AddRipple, which advances rippleCount. Afterwards the index
  // would name the next slot, and record and element would no longer match.
  s.rippleState[s.overlay.rippleCount] = {x, y, inner, outer, amplitude, wavelength, phase};
  s.overlay.AddRipple(x, y, inner, outer, amplitude, static_cast<float>(wavelength), static_cast<float>(phase));
}

void qTwoDOverlaySetClipRect(int index, const qRndrRect* rect) { screen().overlay.SetClipRect(index, rect); }

void qTwoDOverlaySetEffectTarget(uint16_t* pixels, int width, int height, int pitch) {
  screen().overlay.SetEffectTarget(pixels, width, height, pitch);
}

CQTwoDElementList* qTwoDOverlayList() { return &screen().overlay; }
CQTwoDElement* qTwoDDarkenElement() { return &screen().darken; }

const qTwoDTintState* qTwoDOverlayTint() { return &screen().tintState; }

const qTwoDRipple* qTwoDOverlayRipple(int slot) {
  return slot >= 0 && slot < QTWOD_RIPPLES ? &screen().rippleState[slot] : nullptr;
}

// ---- centred message lines ----------------------------------------------------------------------

namespace {

struct CenterLines {
  CQTwoDElementList list;
  CQTwoDTextWindow lines[QTWOD_CENTER_LINES];
  CenterLines() {
    for (int i = 0; i < QTWOD_CENTER_LINES; ++i) {
      CQTwoDTextWindow& l = lines[i];
      l.SetAlignment(1);
      l.SetPosition(320, 30 + 18 * i);
      l.CreateFont("Arial", 10, 500, 6, 0, 0, 0);
      l.SetColors(0x996A00, 0x95C7FF);
      l.SetShadow(1, -1, -1);
      l.Hide();
      list.Add(&l);
    }
  }
  ~CenterLines() {
    for (CQTwoDTextWindow& l : lines) list.Remove(&l);
  }
};

CenterLines& centerLines() {
  static CenterLines c;
  return c;
}

// Line `to` takes line `from`'s text, time and colours and is shown; `from` is hidden.
void copyLine(CQTwoDTextWindow& from, CQTwoDTextWindow& to) {
  to.SetText(from.text);
  to.SetColors(from.colour, from.colour2);
  to.Show(-1.0f);
  // An untimed source must also clear the target's flag, or the line would keep the timer of the
  // message it held before.
  if (from.flags & QTWOD_TIMED)
    to.SetTimer(from.timer);
  else
    to.flags &= ~QTWOD_TIMED;
  from.Hide();
}

}  // namespace

void qTwoDCenterPrint(const char* text, float seconds) {
  CenterLines& c = centerLines();
  // Null is treated as an empty message, since both strcmp and the %s format need a real string.
  if (!text) text = "";
  c.list.active = 1;
  CQTwoDTextWindow& first = c.lines[0];
  // Repeating the text already on the visible first line only restarts its time. The older lines
  // move down only for a different message, and only when the first line is showing.
  if (!first.IsHidden() && std::strcmp(first.text, text) != 0) {
    // Working from the bottom up copies each line before its slot is overwritten. When the last
    // two lines are both showing, the text of the last is lost.
    for (int i = QTWOD_CENTER_LINES - 2; i >= 0; --i)
      if (!c.lines[i].IsHidden()) copyLine(c.lines[i], c.lines[i + 1]);
  }
  first.SetTimer(seconds);
  // The text goes through %s so that percent signs in a message are printed and not taken as
  // format codes.
  first.Printf("%s", text);
  first.Show(-1.0f);
}

void qTwoDCenterSetFont(const char* face, int height, int weight, int width) {
  for (CQTwoDTextWindow& l : centerLines().lines) l.CreateFont(face, height, weight, width, 0, 0, 0);
}

void qTwoDCenterSetColor(uint32_t colour, uint32_t colour2) {
  for (CQTwoDTextWindow& l : centerLines().lines) l.SetColors(colour, colour2);
}

void qTwoDCenterUpdate(float frameTime) { centerLines().list.Update(frameTime); }

CQTwoDTextWindow* qTwoDCenterLine(int line) {
  return line >= 0 && line < QTWOD_CENTER_LINES ? &centerLines().lines[line] : nullptr;
}

void qTwoDScreenFxReset() {
  ScreenOverlay& s = screen();
  s.overlay.tint.Hide();
  for (CQTwoDRipple& r : s.overlay.ripples) r.Hide();
  s.overlay.rippleCount = 0;
  // With both rectangles null, the overlay's effects render nothing until qTwoDOverlaySetClipRect
  // is called again. The effect target is left as it was.
  s.overlay.clipRects[0] = s.overlay.clipRects[1] = nullptr;
  s.tintState = {};
  for (qTwoDRipple& r : s.rippleState) r = {};
  CenterLines& c = centerLines();
  for (CQTwoDTextWindow& l : c.lines) {
    l.SetText("");
    l.flags &= ~QTWOD_TIMED;
    l.Hide();
  }
  // The list stays inactive until the next qTwoDCenterPrint, which sets the flag again.
  c.list.active = 0;
}
