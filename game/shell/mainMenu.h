// The main menu: the MAINMENU dialog of "dialog.qrd" with its seven big buttons, one-letter
// keys, the attract movie after a minute and the screens a returning game flow asks for. With
// FastMenu on, the menu's static picture is baked into one image and only the buttons redraw.
//
// - Main menu (mainMenu.cpp): CMainState shows "dialog.qrd" MAINMENU (BACKGROUND, KORV3TEXT,
//   seven CMainMenuButtons), answers the letter keys in the order O, C, M, I, T, Q, R (the first
//   that went down this frame), pushes Attract after 60 s whatever the keys, opens the screen a
//   return flag asks for, and with FastMenu bakes its static picture into one image drawn first
//   (BakeDialogBackground; the form taking any dialog and the element that shows the picture bakes
//   the set-up screen too, copying the picture into the dialog's background image that its elements
//   borrow). Its Enter makes the nine front-end states: Action, Campaign and Training
//   (entryStates.cpp), Pilot (pilotScreen.cpp), the three options screens (optionsScreens.cpp,
//   controlsScreen.cpp), Credits (credits.cpp); Multiplayer is CMultiplayerState
//   (game/shell/multiplayerState.h).
//
// - The menu state frees the mouse (nothing there steers) and answers Esc with the exit question.
#pragma once

#include <string>
#include <vector>

#include "ui/dialogState.h"
#include "ui/widgets.h"

class CMainState;

// Which button: INSTANTACTION, NEWCAMPAIGN, MULTIPLAYER, TRAINING, OPTIONS, CREDITS, QUIT.
enum MainMenuButtonId : int {
  kMenuAction,
  kMenuCampaign,
  kMenuMultiplayer,
  kMenuTraining,
  kMenuOptions,
  kMenuCredits,
  kMenuQuit,
  kMenuButtons
};

class CMainMenuButton : public CMenuButton {
 public:
  CMainMenuButton(CMainState* state, int which);
  ~CMainMenuButton() override;
  // The auxiliary image, then the menu button.
  void Update(float dt) override;
  // The plain button's definition, RADIUS and MAXRADIUS, then AUXBITMAP (name dx dy).
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  // Baked: the auxiliary image hidden and the button's image kept aside; else both back.
  virtual void SetBaked(bool baked);
  // Enabled: the button's click, Notify(1, 0), then the button's action.
  void OnLeftUp() override;

  CMainState* state;
  int which;
  CQTwoDImage aux;
  Image* unbaked = nullptr;
  bool baked = false;
};

class CMainMenuDialog : public CQTwoDCommandDialog {
 public:
  explicit CMainMenuDialog(CMainState* state);
  ~CMainMenuDialog() override;

  bool loaded = false;
  CQTwoDImage background;
  CQTwoDTextWindow korv3Text;
  CQTwoDImage bakedBackground;
  CMainMenuButton* buttons[kMenuButtons]{};
};

// Draws the dialog once without its cursor and makes the capture its snapshot and the image of
// its first element.
void BakeDialogBackground(CMainMenuDialog* dialog);
// The same for any dialog: the capture becomes the picture of the baked element, which goes to
// the head of the dialog's list (drawn first).
void BakeDialogBackground(CQTwoDDialog* dialog, CQTwoDImage* baked);
// The same with the live elements (whose pictures change) kept out of the capture: they leave
// the list while it is taken and come back at its end, in the order given.
void BakeDialogBackground(CQTwoDDialog* dialog, CQTwoDImage* baked, const std::vector<CQTwoDElement*>& live);
// The picture becomes the dialog's snapshot, which its elements (and theirs) erase to. A
// snapshot of the same size keeps its place and takes the picture's pixels, so that every
// element pointing at it sees the new picture; the picture is then freed. Returns the snapshot.
Image* ReplaceDialogSnapshot(CQTwoDDialog* dialog, Image* picture);
// The main menu dialog that exists now (null: none); the screens it opens show its picture.
CMainMenuDialog* CurrentMainMenuDialog();

class CMainState : public CDialogState {
 public:
  CMainState();
  ~CMainState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;
  void Suspend(int argument) override;
  void Resume(int argument) override;
  void OnEscape() override;

  // Deletes the dialog and the front-end states (the engine stopping with the menu on the
  // stack: they hold images and sounds of modules about to stop).
  void Release();
  // A button's action (its click, or its key): the matching front-end state is pushed, QUIT
  // asks whether to leave.
  void Press(int which);
  CQGameState* FrontEndState(int which) const;
  CMainMenuDialog* Menu() const { return static_cast<CMainMenuDialog*>(dialog_); }

  float idle = 60.0f;
  // What the menu asked the application for, in order (state names, "confirm exit").
  std::vector<std::string> requests;

 private:
  void Push(CQGameState* state);
  // Action, Pilot, Campaign, Training, the three options screens, Multiplayer, Credits.
  void makeFrontEndStates();
  void deleteFrontEndStates();
  CQGameState* frontEnd_[9]{};
  bool firstFrameLogged_ = false;  // the program's first frame: its start-up time to the log
};
