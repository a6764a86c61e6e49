// The state that shows one dialog (poll, sound tick, Escape, draw, present every frame) and
// the Fade State, which fades the screen to or from a colour and then switches, pushes or
// pops as it was asked.
//
// - Dialog states (dialogState.cpp): CDialogState polls, ticks sound, offers Escape (bit 0 of its
//   key state), draws its dialog and presents; the static Fade State fades a captured surface to or
//   from a colour with the rasteriser's screen tint, then pushes, pops or switches; a step whose
//   advance is not finite (no duration, or no time yet) ends the fade. Pause (shell/pause.cpp):
//   blurs the picture four times, stops the playing voices and detaches the running groups until
//   RESUME, binds REPLAY for the campaign and instant-action records only; CPopupBox takes mouse
//   button 1's binding while open. Widgets (widgets.cpp): CEditBox, CCycleButton, CListControl
//   (auto-repeat 0.5 s, then every 0.15 s), CStaticText over the CStockItemView interface of stock
//   items (a header row is never chosen; the highlight is the rollover font), CMenuButton,
//   CCommandCheckBox.
#pragma once

#include <cstdint>

#include "qGame.h"
#include "qTwoD.h"

struct Image;

class CDialogState : public CQGameState {
 public:
  CDialogState(const char* name, CQTwoDCommandDialog* dialog = nullptr);
  ~CDialogState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;
  void Suspend(int argument) override;
  void Resume(int argument) override;
  // Called by Frame when Escape went down this frame.
  virtual void OnEscape() {}

  // Double buffering off; the rasteriser draws onto the whole display surface.
  static void ResetViewport();
  // Deletes the dialog and forgets it.
  void DropDialog();
  CQTwoDCommandDialog* Dialog() const { return dialog_; }

 protected:
  // The screen-change sound, once per screen shown: Enter and Resume(1) make it due and the
  // first frame that draws a dialog plays it (after a state's own set-up, such as the pause
  // screen stopping the mission's voices or the briefing made once its sounds are loaded).
  void PlayScreenSoundWhenDue();
  bool screenSoundDue_ = false;
  int savedDoubleBuffer_ = 0;
  CQTwoDCommandDialog* dialog_ = nullptr;
};

class CFadeState : public CQGameState {
 public:
  CFadeState() : CQGameState("Fade State") {}
  ~CFadeState() override;
  void PrepareEnter() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;
  // One step of the fade by the frame time; false once the fade has ended (the step that
  // ends it still draws its frame).
  bool Step(float dt);

  int argument = 0;
  int operation = 2;  // 0 push the target after the fade, 1 pop twice, 2 switch to the target
  CQGameState* target = nullptr;
  int savedDoubleBuffer = 0;
  Image* captured = nullptr;
  int direction = -1;  // -1 from the colour to the picture, else from the picture to the colour
  uint16_t colour = 0;
  float duration = 0.0f;
  float progress = 0.0f;
  float rate = 0.0f;
  int captureSource = 0;  // 0 render, 1 display, 2 window surface
  double lastStrength = 0.0;
  bool ended = false;
};

// Fades, then pops the Fade State and pushes the target (when set) with the argument.
void PushFadeState(CQGameState* target, int argument, int direction, int captureSource, float seconds, int red,
                   int green, int blue);
// Fades, then switches to the target (or pops with the argument when there is none).
void SwitchFadeState(CQGameState* target, int argument, int direction, int captureSource, float seconds, int red,
                     int green, int blue);
void PushFadeStateNoTarget(int argument, int direction, int captureSource, float seconds, int red, int green, int blue);

// With the event log on: logs each state change and, after it, the dialog of the state then on
// top ("state" and "screen" events).
void WatchDialogScreens();
