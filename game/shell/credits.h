// The credits screen: CREDITSDIALOG of "dlgCredits.qrd". Groups of text lines rise through a
// rectangle, one group per SCROLL_RATE seconds, the whole text again and again until CANCEL or
// Esc.
#pragma once

#include <memory>
#include <vector>

#include "ui/dialogState.h"
#include "ui/widgets.h"

// The scrolling text: RECT (two corners relative to the button), SCROLL_RATE (seconds of
// scrolling per group) and SCROLLING_TEXT (groups of lines; a line is a list of message names,
// then "offset" x y and "font" name).
class CCreditsScroller : public CQTwoDButton {
 public:
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Update(float dt) override;
  // Places every line for a scroll fraction 0..1; lines not wholly inside the rectangle hide.
  void SetScroll(float fraction);
  int Groups() const { return static_cast<int>(groups.size()); }

  struct Line {
    std::unique_ptr<CQTwoDTextWindow> text;
    int x = 0, y = 0;  // offset in the whole text
  };
  int left = 0, top = 0, right = 0, bottom = 0;
  float scrollRate = 0.0f;
  std::vector<std::vector<Line>> groups;
  int totalHeight = 0;
};

class CCreditsDialog : public CQTwoDCommandDialog {
 public:
  explicit CCreditsDialog(CDialogState* state);
  ~CCreditsDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  void Update(float dt) override;

  bool loaded = false;
  float elapsed = 0.0f;
  CQTwoDImage lines;
  CQTwoDLabel text;
  CMenuButton cancel{-1};
  CCreditsScroller scroller;

 private:
  CDialogState* state_;
};

class CCreditsState : public CDialogState {
 public:
  CCreditsState() : CDialogState("Credits State") {}
  int Enter() override;
  void Exit() override;
  void OnEscape() override;
  CCreditsDialog* Screen() const { return static_cast<CCreditsDialog*>(dialog_); }
};
