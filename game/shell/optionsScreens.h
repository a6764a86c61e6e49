// The game options screen (GAME_OPTION_DIALOG of "dlgOptions.qrd") and the graphics and audio
// options screen (GFX_AUDIO_OPTIONDIALOG). Both load their controls from the settings on every
// entry and write them back only on ACCEPT; the game options screen's ACCEPT also saves the
// settings store. The main menu and the pause screen each create their own set of options
// states (game options, graphics and audio, controls).
//
// - Options screens ("dlgOptions.qrd"; the main menu and the pause screen each make and link their
//   own set with LinkOptionStates): CGameOptionsState (GAME_OPTION_DIALOG) loads its cycle buttons
//   from the options on every Enter and applies them and saves the settings store only on ACCEPT;
//   its COptionToggles show "ia_small_red" when the assisting setting is chosen.
//   CGfxAndAudioOptionsState (GFX_AUDIO_OPTIONDIALOG) fills the device, resolution and texture
//   lists by device and install options (RefreshForDevice), the CVolumeSliders set the volumes at
//   once; a confirmed device change saves the store, then switches to Exit. CControlsConfigureState
//   (CTL_CFG_DIALOG): five CBindingList columns of the commands of a group; a click on a binding
//   column captures the next key, joystick button (or a lever moved through more than 1.0, which
//   opens the axis pop-up) or mouse button; a binding owned by another command moves only with the
//   player's consent. Its two pop-up states: the axis pop-up (ASSIGN_AXIS_POPUP: OK binds the
//   source so that its present position reads 0) and the key-map pop-up (LOAD_SAVE_POPUP: "Load
//   Save Popup State", keys\<name>.qrd of the per-user directory through KeyMapWrite/KeyMapRead;
//   ActiveCtlCfg keeps "keys\<name>.qrd", which KeyMapPath resolves to the same per-user file). The
//   three screens stand on the main menu's picture (COptionsBackdrop: the current main menu
//   dialog's background image, borrowed, drawn first; none while a mission runs, so the pause
//   screen's set has none); with FastMenu that picture, the screen's decoration and its menu
//   buttons are baked into one image (BakeDialogBackground), the decoration leaves the list and the
//   menu buttons hide their own picture.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "ui/dialogState.h"
#include "ui/widgets.h"

// An on/off cycle button (items 32 -> 0, 33 -> 1) showing "ia_small_red" when its selection is
// the warning index (the setting that assists the player) and "ia_small_green" otherwise.
class COptionToggle : public CCycleButton {
 public:
  COptionToggle(int commandId, int warningIndex);
  void SetSelection(int index) override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  bool ShowsWarning() const { return showsWarning; }

  int warningIndex;
  bool showsWarning = false;
  Image* green = nullptr;  // owned by the button
  Image* red = nullptr;
};

// A slider that reports its clicks to the owning dialog (command id, 1, 0). With FastMenu off it
// has no rectangle while it loads, so the dialog makes no background erase rectangle for it.
class CVolumeSlider : public CQTwoDSlider {
 public:
  explicit CVolumeSlider(int commandId) : commandId(commandId) {}
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  const qTwoDRect* GetRect() override;
  void OnLeftUp() override;

  int commandId;
  bool loading = false;
};

// The picture under an options screen: the main menu's background picture at its place when the
// main menu exists (none while a mission runs: the pause screen's set). With FastMenu on, that
// picture, the decoration and the menu buttons are baked into one image under the controls, the
// picture and the decoration leave the list and the menu buttons take their baked look (no
// picture of their own over the baked one).
struct COptionsBackdrop {
  // After the dialog is loaded and its controls filled, before it is made active.
  void Apply(CQTwoDDialog* dialog, std::initializer_list<CQTwoDElement*> decoration,
             std::initializer_list<CMenuButton*> menuButtons);
  // Before the dialog goes: both elements out of its list (the picture is the menu's, borrowed).
  void Remove(CQTwoDDialog* dialog);

  // True when the main menu's picture is there to be shown (no mission running).
  static bool FromMainMenu();

  CQTwoDImage picture;
  CQTwoDImage baked;
};

class CGameOptionsState;
class CGfxAndAudioOptionsState;

class CGameOptionsDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kAccept = 1, kBack, kGfxAudio, kControls, kToggle };
  explicit CGameOptionsDialog(CGameOptionsState* state);
  ~CGameOptionsDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  void Hook2(int apply) override { SyncOptions(apply != 0); }
  // false: the controls show the settings; true: the settings take the controls' values.
  void SyncOptions(bool apply);

  bool loaded = false;
  CQTwoDImage lines, lines1;
  CMenuButton accept{kAccept}, back{kBack}, gfxAudio{kGfxAudio}, controls{kControls};
  CCycleButton difficulty{kToggle}, camera{kToggle};
  COptionToggle invincible{kToggle, 1}, infiniteAmmo{kToggle, 1}, heatMgmt{kToggle, 0};
  CCycleButton torsoAutoRtn{kToggle}, throttleConst{kToggle}, jumpJets{kToggle}, invertMouseY{kToggle};
  COptionsBackdrop backdrop;

 private:
  CGameOptionsState* state_;
};

class CGameOptionsState : public CDialogState {
 public:
  CGameOptionsState();
  int Enter() override;
  void OnEscape() override;
  CGameOptionsDialog* Screen() const { return static_cast<CGameOptionsDialog*>(dialog_); }

  // The other two screens of the same creator (not owned).
  CQGameState* gfxAudioState = nullptr;
  CQGameState* controlsState = nullptr;
};

class CGfxAudioOptionsDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kAccept = 1, kBack, kMusic, kSfx, kDevice, kOther };
  explicit CGfxAudioOptionsDialog(CGfxAndAudioOptionsState* state);
  ~CGfxAudioOptionsDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  void Hook2(int apply) override { SyncOptions(apply != 0); }
  void SyncOptions(bool apply);
  // Refills the resolution and texture lists and the lighting controls for a device (-1 the
  // software rasteriser).
  void RefreshForDevice(int device);

  bool loaded = false;
  int deviceAtEntry = 0;
  bool exitQueued = false;  // a confirmed device change asked for the Exit state
  CQTwoDImage lines, lines1;
  CMenuButton accept{kAccept}, back{kBack};
  CVolumeSlider music{kMusic}, sfx{kSfx};
  CCycleButton shadows{kOther}, selfShadows{kOther}, lighting{kOther}, videoDevice{kDevice}, resolution{kOther},
      textures{kOther}, soundQuality{kOther}, objectDetail{kOther}, specialEffects{kOther};
  COptionsBackdrop backdrop;

 private:
  void fillResolution(int device);
  void fillTextures(int device);
  CGfxAndAudioOptionsState* state_;
};

class CGfxAndAudioOptionsState : public CDialogState {
 public:
  CGfxAndAudioOptionsState();
  int Enter() override;
  void OnEscape() override;
  CGfxAudioOptionsDialog* Screen() const { return static_cast<CGfxAudioOptionsDialog*>(dialog_); }

  // The game options state of the same creator (not owned); its options are applied too when a
  // device change ends the program.
  CGameOptionsState* gameOptions = nullptr;
};

// The three options screens of one creator (main menu or pause screen), owned and deleted by
// the caller, and their links to each other.
CQGameState* CreateGameOptionsState();
CQGameState* CreateGraphicsOptionsState();
CQGameState* CreateControlsState();
void LinkOptionStates(CQGameState* gameOptions, CQGameState* gfxAudio, CQGameState* controls);
