// The game options and graphics-and-audio options screens.
#include "shell/optionsScreens.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/msgBox.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qSettings.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/controlsScreen.h"
#include "shell/mainMenu.h"
#include "shell/optionsScreensAsk.h"
#include "shell/states.h"

// Runs the game options screen and the graphics and audio screen. Each state creates its dialog,
// which binds its controls to a definition file, fills its lists and passes itself to the backdrop
// before becoming active. On Enter the state calls SyncOptions(false) to copy the settings into
// the controls; Accept calls SyncOptions(true) to copy them back. On the graphics screen the
// chosen device decides the resolution and texture lists, so RefreshForDevice rebuilds them when
// it changes. LinkOptionStates joins the separately created states, which the buttons and a device
// change rely on.
bool (*gOptionsDeviceMemory)(int, uint32_t*) = nullptr;
// When set, this replaces the message box that confirms a device change. It takes caption and text
// ids, and a result of 1 means consent.
int (*gOptionsScreensAsk)(int, int) = nullptr;

namespace {

// A missing string becomes an empty one, since building a std::string from null is undefined.
// Callers pass c_str() of the temporary, so that pointer lives only until the call's full
// expression ends.
std::string message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

// Reports free memory rather than total. Zero free bytes count as a failed query, and fillTextures
// then assumes 2 MB.
bool videoLayerMemory(int device, uint32_t* bytes) {
  uint32_t total = 0, free = 0;
  qVidQueryVideoMemory(device, &total, &free);
  *bytes = free;
  return free != 0;
}

int messageBoxAsk(int caption, int text) { return GameMessageBox(1, caption, text); }

// Gives the value stored with the selected item, not its index. The two differ in lists such as
// the camera's, whose first item has the value 1.
intptr_t selectedValue(const CCycleButton& c) { return c.GetItemValue(c.GetSelection()); }

// Detail levels are stored the other way round from the lists: 0 -> 2, 1 -> 1, 2 -> 0, else 0.
int flipLevel(intptr_t v) { return v >= 0 && v <= 2 ? 2 - static_cast<int>(v) : 0; }

void popScreen() {
  if (CQMechApp* app = qMechApp()) app->PopState(1);
}

// The owner check skips elements that are not in this dialog, such as controls never bound because
// the file did not load, or decoration already taken out after baking.
void removeAll(CQTwoDDialog* d, std::initializer_list<CQTwoDElement*> elements) {
  for (CQTwoDElement* e : elements)
    if (e->owner == d) d->Remove(e);
}

}  // namespace

// ---- the backdrop ------------------------------------------------------------------------------------

bool COptionsBackdrop::FromMainMenu() {
  // A running mission rules the picture out even if the menu dialog still exists.
  const CMainMenuDialog* menu = CurrentMainMenuDialog();
  return menu && menu->background.image && !GetMissionWorld();
}

void COptionsBackdrop::Apply(CQTwoDDialog* d, std::initializer_list<CQTwoDElement*> decoration,
                             std::initializer_list<CMenuButton*> menuButtons) {
  if (FromMainMenu()) {
    const CMainMenuDialog* menu = CurrentMainMenuDialog();
    picture.centred = 0;
    picture.SetImage(menu->background.image);
    picture.SetPosition(menu->background.x, menu->background.y);
    // Drawn first, under everything the screen's own file places.
    picture.owner = d;
    // Linked in at the head by hand, because the list is drawn from its head and the picture must
    // lie below the rest. In an empty list it is the tail as well.
    picture.next = d->head;
    d->head = &picture;
    if (!d->tail) d->tail = &picture;
  }
  // Without the fast menu the picture and decoration stay in the list as ordinary elements, and
  // nothing is baked.
  if (!OptionsGetFastMenu()) return;
  // Only the picture, the decoration and the menu buttons go into the baked image: what the
  // other controls show changes, and would stay behind in the picture they erase to.
  auto inBakedImage = [&](CQTwoDElement* e) {
    if (e == &picture) return true;
    for (CQTwoDElement* k : decoration)
      if (k == e) return true;
    for (CMenuButton* b : menuButtons)
      if (b == e) return true;
    return false;
  };
  // Remembers just the elements hidden here, so that those already hidden before the baking stay
  // hidden afterwards.
  std::vector<CQTwoDElement*> hidden;
  for (CQTwoDElement* e = d->head; e; e = e->next)
    if (!inBakedImage(e) && !e->IsHidden()) {
      e->flags |= QTWOD_HIDDEN;
      hidden.push_back(e);
    }
  BakeDialogBackground(d, &this->baked);
  for (CQTwoDElement* e : hidden) e->flags &= ~QTWOD_HIDDEN;
  // The picture and decoration are now part of the baked image, so their elements would draw the
  // same thing twice. The menu buttons must stay in the list to take clicks, and merely stop
  // showing their own picture.
  if (picture.owner == d) d->Remove(&picture);
  for (CQTwoDElement* e : decoration)
    if (e->owner == d) d->Remove(e);
  for (CMenuButton* b : menuButtons) b->SetPictureHidden(1);
  d->InvalidateAll();
}

// Which of the two elements is in the list depends on the fast menu and on whether the main menu's
// picture was available, so each is checked by owner.
void COptionsBackdrop::Remove(CQTwoDDialog* d) {
  for (CQTwoDImage* e : {&picture, &baked})
    if (e->owner == d) d->Remove(e);
}

// ---- widgets ------------------------------------------------------------------------------------------

COptionToggle::COptionToggle(int id, int warning) : CCycleButton(id), warningIndex(warning) {}

// The images are taken once, even if the button is loaded again. The selection is then set anew,
// because an earlier SetSelection had no images to show.
int COptionToggle::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  const int result = CCycleButton::LoadButton(node, d);
  if (!green) green = TakeImage("ia_small_green");
  if (!red) red = TakeImage("ia_small_red");
  SetSelection(selection);
  return result;
}

// The warning index can be either side: invincible uses 1 and turns red when on, heatMgmt uses 0
// and turns red when off. If the image is missing, the present picture stays.
void COptionToggle::SetSelection(int index) {
  CCycleButton::SetSelection(index);
  showsWarning = index == warningIndex;
  if (Image* picture = showsWarning ? red : green) ShowPicture(picture);
}

int CVolumeSlider::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  // Must enclose the base class's load exactly: GetRect consults this flag, and left set it would
  // deny the slider its rectangle afterwards.
  loading = true;
  const int result = CQTwoDSlider::LoadButton(node, d);
  loading = false;
  return result;
}

const qTwoDRect* CVolumeSlider::GetRect() {
  if (loading && !OptionsGetFastMenu()) return nullptr;
  return CQTwoDSlider::GetRect();
}

// The base class handles the release first, so the dialog's OnCommand, which reads the slider's
// fraction, runs after it. A slider in a dialog that takes no commands reports nothing.
void CVolumeSlider::OnLeftUp() {
  CQTwoDSlider::OnLeftUp();
  if (auto* d = dynamic_cast<CQTwoDCommandDialog*>(dialog)) d->OnCommand(commandId, 1, 0);
}

// ---- game options ---------------------------------------------------------------------------------------

CGameOptionsDialog::CGameOptionsDialog(CGameOptionsState* state) : CQTwoDCommandDialog(state), state_(state) {
  const bool fast = OptionsGetFastMenu() != 0;
  loaded = LoadFile("dlgOptions.qrd", "GAME_OPTION_DIALOG", fast ? 0 : 1);
  if (loaded) {
    BindPrimitive(&lines, "LINES");
    BindPrimitive(&lines1, "LINES1");
    BindButton(&accept, "ACCEPT");
    BindButton(&back, "BACK");
    BindButton(&gfxAudio, "GFX_AUDIO_OPTIONS");
    BindButton(&controls, "CONTROLS_CFG");
    BindButton(&difficulty, "DIFFICULTY");
    BindButton(&camera, "CAMERA");
    BindButton(&invincible, "INVINCIBLE");
    BindButton(&infiniteAmmo, "INFINITE_AMMO");
    BindButton(&heatMgmt, "HEAT_MGMT");
    BindButton(&torsoAutoRtn, "TORSO_AUTO_RTN");
    BindButton(&throttleConst, "THROTTLE_CONST");
    BindButton(&jumpJets, "KV2JJETS");
    BindButton(&invertMouseY, "CMD_INVERT_MOUSE_Y");
  }
  // The lists are filled even when the file did not load, so SyncOptions still has items to select
  // and read.
  difficulty.AddThreeItems();
  camera.OnLoaded();
  // The values 1, 0, 2 do not follow the list order, so this control has to be set with
  // SelectValue, not by index.
  camera.AddItem(message(28).c_str(), 1);
  camera.AddItem(message(27).c_str(), 0);
  camera.AddItem(message(3516).c_str(), 2);
  // A braced list needs one element type. The first three are COptionToggle pointers, hence the
  // casts to the base class.
  for (CCycleButton* c :
       {static_cast<CCycleButton*>(&invincible), static_cast<CCycleButton*>(&infiniteAmmo),
        static_cast<CCycleButton*>(&heatMgmt), &torsoAutoRtn, &throttleConst, &jumpJets, &invertMouseY})
    c->AddTwoItems();
  backdrop.Apply(this, {&lines, &lines1}, {&accept, &back, &gfxAudio, &controls});
  SetActive(1);
}

CGameOptionsDialog::~CGameOptionsDialog() {
  // The backdrop and controls are members, destroyed before the base class's destructor runs. They
  // leave the dialog's list here so that it holds no pointers to dead elements.
  backdrop.Remove(this);
  removeAll(this, {&lines, &lines1, &accept, &back, &gfxAudio, &controls, &difficulty, &camera, &invincible,
                   &infiniteAmmo, &heatMgmt, &torsoAutoRtn, &throttleConst, &jumpJets, &invertMouseY});
}

void CGameOptionsDialog::SyncOptions(bool apply) {
  struct Flag {
    CCycleButton* control;
    int (*get)();
    void (*set)(int);
  };
  // One table serves both directions, so an on/off option added here is both shown and applied.
  // Mouse inversion is handled apart because it is kept as the sign of a float.
  const Flag flags[] = {{&invincible, OptionsGetInvincible, OptionsSetInvincible},
                        {&infiniteAmmo, OptionsGetInfiniteAmmo, OptionsSetInfiniteAmmo},
                        {&heatMgmt, OptionsGetHeatMgmt, OptionsSetHeatMgmt},
                        {&torsoAutoRtn, OptionsGetTorsoAutoRtn, OptionsSetTorsoAutoRtn},
                        {&throttleConst, OptionsGetThrottleConst, OptionsSetThrottleConst},
                        {&jumpJets, OptionsGetKV2JJets, OptionsSetKV2JJets}};
  if (!apply) {
    difficulty.SelectValue(OptionsGetIntensity());
    camera.SelectValue(OptionsGetCameraMode());
    for (const Flag& f : flags) f.control->SetSelection(f.get() ? 1 : 0);
    // Only the sign matters: 1.3 selects index 0 (not inverted), -1.3 selects index 1.
    invertMouseY.SetSelection(OptionsGetMouseAccelY() >= 0.0f ? 0 : 1);
    return;
  }
  OptionsSetIntensity(static_cast<int>(selectedValue(difficulty)));
  OptionsSetCameraMode(static_cast<int>(selectedValue(camera)));
  for (const Flag& f : flags) f.set(static_cast<int>(selectedValue(*f.control)));
  // Writes -1.3 for inverted and 1.3 otherwise, which the reading branch turns back into the same
  // selection. If the setting does not exist, nothing is written.
  if (qSetting* s = qSettingsFind("MouseAccelY")) s->value.f = selectedValue(invertMouseY) ? -1.3f : 1.3f;
}

void CGameOptionsDialog::OnCommand(int id, int a, intptr_t) {
  // Only a click, reported as 1, is acted on. The cycle buttons send kToggle, which falls to the
  // default case, so their changes stay in the controls until Accept.
  if (a != 1) return;
  CQMechApp* app = qMechApp();
  switch (id) {
    case kAccept:
      // The options must take the controls' values before the store is saved, or the old values
      // would be written. Back skips both steps, and the next Enter reloads the controls from the
      // settings.
      SyncOptions(true);
      qSettingsSave();
      if (state_) state_->OnEscape();
      break;
    case kBack:
      if (state_) state_->OnEscape();
      break;
    case kGfxAudio:
      // The target states stay null until LinkOptionStates has run; until then the button does
      // nothing.
      if (app && state_ && state_->gfxAudioState) app->PushState(state_->gfxAudioState, 0);
      break;
    case kControls:
      if (app && state_ && state_->controlsState) app->PushState(state_->controlsState, 0);
      break;
    default: break;
  }
}

CGameOptionsState::CGameOptionsState() : CDialogState("Game Options State") { dialog_ = new CGameOptionsDialog(this); }

int CGameOptionsState::Enter() {
  ChangeVideoMode(5);
  CDialogState::Enter();
  if (dialog_) dialog_->InvalidateAll();
  // Runs on every entry, which is how changes abandoned with Back disappear from the controls.
  Screen()->SyncOptions(false);
  return 1;
}

void CGameOptionsState::OnEscape() { popScreen(); }

// ---- graphics and audio options -------------------------------------------------------------------------

CGfxAudioOptionsDialog::CGfxAudioOptionsDialog(CGfxAndAudioOptionsState* state)
    : CQTwoDCommandDialog(state), state_(state) {
  const bool fast = OptionsGetFastMenu() != 0;
  loaded = LoadFile("dlgOptions.qrd", "GFX_AUDIO_OPTIONDIALOG", fast ? 0 : 1);
  if (loaded) {
    BindPrimitive(&lines, "LINES");
    BindPrimitive(&lines1, "LINES1");
    BindButton(&accept, "ACCEPT");
    BindButton(&back, "BACK");
    BindButton(&music, "MUSICSLIDER");
    BindButton(&sfx, "SFXSLIDER");
    BindButton(&shadows, "SHADOWS");
    BindButton(&selfShadows, "SELF_SHADOWS");
    BindButton(&lighting, "LIGHTING");
    BindButton(&videoDevice, "VIDEO_DEVICE");
    BindButton(&resolution, "RESOLUTION");
    BindButton(&textures, "TEXTURES");
    BindButton(&soundQuality, "SOUND_QUALITY");
    BindButton(&objectDetail, "OBJECT_DETAIL");
    BindButton(&specialEffects, "SPECIAL_EFFECTS");
  }
  for (CCycleButton* c : {&shadows, &selfShadows, &lighting}) c->AddTwoItems();
  for (CCycleButton* c : {&objectDetail, &specialEffects}) c->AddThreeItems();
  videoDevice.OnLoaded();
  videoDevice.Clear();
  // The install options decide which kinds of device are offered. The software rasteriser has the
  // value -1 and hardware devices carry their index from 0, so code elsewhere tells them apart by
  // the sign.
  if (qInstallOptionTest(0xff00)) videoDevice.AddItem(message(77).c_str(), -1);
  if (qInstallOptionTest(0xff))
    for (int i = 0; i < qVidGetDeviceCount(); ++i) videoDevice.AddItem(qVidGetDeviceDescription(i), i);
  soundQuality.OnLoaded();
  soundQuality.Clear();
  if (qInstallOptionTest(0x40000)) soundQuality.AddItem(message(56).c_str(), 0);
  if (qInstallOptionTest(0x10000)) soundQuality.AddItem(message(64).c_str(), 2);
  // These two lists get no items yet, since their contents depend on the device; RefreshForDevice
  // fills them.
  resolution.OnLoaded();
  textures.OnLoaded();
  backdrop.Apply(this, {&lines, &lines1}, {&accept, &back});
  SetActive(1);
}

CGfxAudioOptionsDialog::~CGfxAudioOptionsDialog() {
  backdrop.Remove(this);
  removeAll(this, {&lines, &lines1, &accept, &back, &music, &sfx, &shadows, &selfShadows, &lighting, &videoDevice,
                   &resolution, &textures, &soundQuality, &objectDetail, &specialEffects});
}

// Whether the display of the device (the primary one for the software renderer) lists a mode of
// that size; a device that lists no modes shows them all.
static bool displayShows(int device, int width, int height) {
  // The software rasteriser's -1 is mapped to device 0, the primary display.
  const VidDevice* d = qVidGetDevice(device < 0 ? 0 : device);
  if (!d || d->modeCount <= 0) return true;
  for (int i = 0; i < d->modeCount && i < QVID_MAX_MODES; ++i)
    if (d->modes[i].width == width && d->modes[i].height == height) return true;
  return false;
}

void CGfxAudioOptionsDialog::fillResolution(int device) {
  // Read before the list is cleared. With no selection it is 0, which lies below the range and
  // leads to the lowest mode.
  const int before = resolution.GetSelection() >= 0 ? static_cast<int>(selectedValue(resolution)) : 0;
  int low = 3, high = 7;
  ChooseVideoDefaults(device, &low, &high);
  resolution.Clear();
  // The modes in the range, with the message naming each and the size shown on the display;
  // those the display cannot show are left out (the lowest always stays). The software
  // rasteriser also offers the mode the missions run at above its range: the screen shows what
  // is in use (the detail rules give a fast machine's missions 800 x 600).
  const int inUse = device < 0 ? OptionsGetInGameVideoMode() : 0;
  static constexpr struct {
    int mode, text, width, height;
  } kModes[] = {{3, 65, 640, 480},    {5, 66, 640, 480},     {6, 67, 800, 600},     {7, 68, 1024, 768},
                {8, 4058, 1152, 864}, {9, 4059, 1280, 1024}, {10, 4060, 1600, 1200}};
  // For example, with the software rasteriser, a range of 3 to 5 and mode 6 in use, 800 x 600 is
  // added if the display lists it. For a hardware device inUse is 0, so the second condition never
  // holds.
  for (const auto& m : kModes)
    if ((low <= m.mode && m.mode <= high && (m.mode == low || displayShows(device, m.width, m.height))) ||
        (m.mode == inUse && inUse > high && displayShows(device, m.width, m.height)))
      resolution.AddItem(message(m.text).c_str(), m.mode);
  // The mode kept, or the nearest offered below it.
  int want = before >= low ? std::min(high, before) : low;
  while (want > low && resolution.SelectValue(want) < 0) --want;
  // The loop above selects as it tests, but stops at the lowest mode without trying it, so that
  // one is selected here. With a range of 3 to 7 and mode 10 before, it tries 7, then 6 if 7 is
  // not offered.
  if (want == low) resolution.SelectValue(low);
}

void CGfxAudioOptionsDialog::fillTextures(int device) {
  textures.Clear();
  // Ends up as the value of the last entry added, which is the default when no texture setting is
  // stored.
  intptr_t candidate = 0;
  auto add = [&](bool on, int text, int value) {
    if (!on) return false;
    textures.AddItem(message(text).c_str(), value);
    candidate = value;
    return true;
  };
  if (device < 0) {
    add(qInstallOptionTest(0x100) != 0, 24, 6);
    add(qInstallOptionTest(0x200) != 0, 23, 5);
    add(qInstallOptionTest(0x400) != 0, 20, 0);
  } else {
    uint32_t bytes = 0;
    // Whole megabytes, rounded down. With every option installed, 8 MB offers the values 6, 5 and
    // 3 and defaults to 3, while the assumed 2 MB offers just 6.
    const uint32_t mb =
        (gOptionsDeviceMemory ? gOptionsDeviceMemory : videoLayerMemory)(device, &bytes) ? bytes / 1048576u : 2u;
    const bool first = add(qInstallOptionTest(0x1) && mb > 1, 24, 6);
    bool later = add(qInstallOptionTest(0x2) && mb > 3, 23, 5);
    // The call stands before the || on purpose: the other way round, a true later would skip it
    // and the entry would be lost.
    later = add(qInstallOptionTest(0x4) && mb > 7, 21, 3) || later;
    if (!first && !later) candidate = mb;
  }
  // A stored setting other than 0 overrides the default. If this device does not offer it, the
  // list is left with no selection.
  if (OptionsGetTextureMemory() != 0) candidate = OptionsGetTextureMemory();
  if (textures.SelectValue(candidate) < 0) textures.SetSelection(-1);
}

void CGfxAudioOptionsDialog::RefreshForDevice(int device) {
  fillResolution(device);
  fillTextures(device);
  shadows.SetEnabled(device >= 0 && qVidHasCaps(3) ? 1 : 0);
  lighting.SetEnabled(device >= 0 ? 1 : 0);
  selfShadows.SetEnabled(device >= 0 ? 1 : 0);
  // The paired software/hardware settings are read for the device being looked at.
  const int current = OptionsGetVideoDevice();
  // The getters answer for the device that is set, so the inspected device is put in place while
  // the controls are read, then the real one is restored. Without the restore, merely browsing the
  // device list would change the setting.
  OptionsSetVideoDevice(device);
  lighting.SetSelection(OptionsGetGfxFlags() & 1);
  specialEffects.SelectValue(2 - OptionsGetEffectsLevel());
  selfShadows.SetSelection(OptionsGetShadowParts() ? 1 : 0);
  shadows.SetSelection(OptionsGetShadow() ? 1 : 0);
  OptionsSetVideoDevice(current);
  const char* flags = device >= 0 ? "GfxFlags_HW" : "GfxFlags_SW";
  gModBindGfxFlags(flags, OptionsGetGfxFlags());
  qRndrSetGfxFlags(flags, OptionsGetGfxFlags());
}

void CGfxAudioOptionsDialog::SyncOptions(bool apply) {
  if (!apply) {
    music.SetFraction(OptionsGetCdVolume());
    sfx.SetFraction(OptionsGetSoundVolume());
    resolution.SelectValue(OptionsGetInGameVideoMode());
    videoDevice.SelectValue(OptionsGetVideoDevice());
    textures.SelectValue(OptionsGetTextureMemory());
    lighting.SetSelection(OptionsGetGfxFlags() & 1);
    soundQuality.SelectValue(OptionsGetSoundLOD());
    // Levels run opposite to the list values: level 0 selects value 2. A level outside 0 to 2
    // leaves the control as it was.
    if (OptionsGetObjectLOD() >= 0 && OptionsGetObjectLOD() <= 2) objectDetail.SelectValue(2 - OptionsGetObjectLOD());
    if (OptionsGetEffectsLevel() >= 0 && OptionsGetEffectsLevel() <= 2)
      specialEffects.SelectValue(2 - OptionsGetEffectsLevel());
    selfShadows.SetSelection(OptionsGetShadowParts() ? 1 : 0);
    shadows.SetSelection(OptionsGetShadow() ? 1 : 0);
    // Kept so that Accept can tell whether the player chose another device.
    deviceAtEntry = static_cast<int>(selectedValue(videoDevice));
    RefreshForDevice(deviceAtEntry);
    // The list is made for the device only now: the mode in use is chosen in it.
    resolution.SelectValue(OptionsGetInGameVideoMode());
    return;
  }
  // A confirmed device change ends the program; everything is written to the store first, so
  // the next start uses the new device.
  bool restart = false;
  const int device = static_cast<int>(selectedValue(videoDevice));
  if (device != deviceAtEntry) {
    // Refusing keeps the old device, but the other values on the screen are still applied below.
    if ((gOptionsScreensAsk ? gOptionsScreensAsk : messageBoxAsk)(3886, 3887) == 1) {
      OptionsSetVideoDevice(device);
      restart = true;
      if (state_ && state_->gameOptions && state_->gameOptions->Screen())
        state_->gameOptions->Screen()->SyncOptions(true);
    } else {
      OptionsSetVideoDevice(deviceAtEntry);
    }
  }
  // Read after the device is settled, because the flags are kept separately for software and
  // hardware. Only bit 0 is changed later: flags of 6 become 7 with lighting on and stay 6 with it
  // off.
  const int g = OptionsGetGfxFlags();
  OptionsSetCdVolume(music.fraction);
  OptionsSetTextureMemory(static_cast<int>(selectedValue(textures)));
  OptionsSetSoundVolume(sfx.fraction);
  OptionsSetSoundLOD(static_cast<int>(selectedValue(soundQuality)));
  OptionsSetObjectLOD(flipLevel(selectedValue(objectDetail)));
  OptionsSetEffectsLevel(flipLevel(selectedValue(specialEffects)));
  OptionsSetInGameVideoMode(static_cast<int>(selectedValue(resolution)));
  // Without hardware rendering, lighting and both shadow settings are forced off, whatever the
  // controls show.
  if (OptionsGetHardware() && qInstallOptionTest(0xff)) {
    OptionsSetGfxFlags(selectedValue(lighting) ? (g | 1) : (g & ~1));
    OptionsSetShadowParts(static_cast<int>(selectedValue(selfShadows)));
    OptionsSetShadow(static_cast<int>(selectedValue(shadows)));
  } else {
    OptionsSetGfxFlags(g & ~1);
    OptionsSetShadowParts(0);
    OptionsSetShadow(0);
  }
  // The store is saved before the switch to Exit, so the new device is there at the next start.
  // Without a device change this dialog does not save the store itself.
  if (restart) {
    qSettingsSave();
    exitQueued = true;
    if (CQMechApp* app = qMechApp()) app->SwitchState(CQMechApp::GetState(GS_EXIT), 0);
  }
}

void CGfxAudioOptionsDialog::OnCommand(int id, int a, intptr_t) {
  if (a != 1) return;
  switch (id) {
    case kAccept:
      // The pop is requested before the settings are applied, so that a switch to Exit, if
      // SyncOptions asks for one, comes after it.
      popScreen();
      SyncOptions(true);
      break;
    case kBack: popScreen(); break;
    // Volumes take effect as soon as the slider is released, and Back does not undo them.
    case kMusic: OptionsSetCdVolume(music.fraction); break;
    case kSfx: OptionsSetSoundVolume(sfx.fraction); break;
    // Shows what the selected device offers; the device setting itself waits for Accept.
    case kDevice: RefreshForDevice(static_cast<int>(selectedValue(videoDevice))); break;
    default: break;
  }
}

CGfxAndAudioOptionsState::CGfxAndAudioOptionsState() : CDialogState("Gfx and Audio Options State") {
  dialog_ = new CGfxAudioOptionsDialog(this);
}

int CGfxAndAudioOptionsState::Enter() {
  CDialogState::Enter();
  if (dialog_) dialog_->InvalidateAll();
  Screen()->SyncOptions(false);
  return 1;
}

void CGfxAndAudioOptionsState::OnEscape() { popScreen(); }

// ---- the set of one creator -----------------------------------------------------------------------------

CQGameState* CreateGameOptionsState() { return new CGameOptionsState; }
CQGameState* CreateGraphicsOptionsState() { return new CGfxAndAudioOptionsState; }
CQGameState* CreateControlsState() { return new CControlsConfigureState; }

// Call this once the states exist. They arrive as base pointers, so the casts find the two that
// hold links, and a null or different state is skipped. The links do not own their targets, so the
// linked states must outlive their use.
void LinkOptionStates(CQGameState* gameOptions, CQGameState* gfxAudio, CQGameState* controls) {
  auto* game = dynamic_cast<CGameOptionsState*>(gameOptions);
  auto* gfx = dynamic_cast<CGfxAndAudioOptionsState*>(gfxAudio);
  if (game) {
    game->gfxAudioState = gfxAudio;
    game->controlsState = controls;
  }
  if (gfx) gfx->gameOptions = game;
}
