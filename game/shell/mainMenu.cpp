// The main menu state, its dialog and its buttons.
#include "shell/mainMenu.h"
#include "shell/missionExit.h"

#include <cstdio>
#include <cstring>

#include "common/options.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/credits.h"
#include "shell/entryStates.h"
#include "shell/multiplayerState.h"
#include "shell/optionsScreens.h"
#include "shell/pilotScreen.h"
#include "shell/states.h"

namespace {

// The names, kButtonKeys and kButtonState share the button number as their index, so an entry
// moved in one must move in the others.
const char* const kButtonNames[kMenuButtons] = {"INSTANTACTION", "NEWCAMPAIGN", "MULTIPLAYER", "TRAINING",
                                                "OPTIONS",       "CREDITS",     "QUIT"};
// DirectInput scan codes of the buttons' letters, and the order the keys are checked in.
const int kButtonKeys[kMenuButtons] = {23 /*I*/, 46 /*C*/, 50 /*M*/, 20 /*T*/, 24 /*O*/, 19 /*R*/, 16 /*Q*/};
// Frame acts on the first pressed key in this order and skips the rest: with O and C down
// together, the options open.
const int kKeyOrder[kMenuButtons] = {kMenuOptions,  kMenuCampaign, kMenuMultiplayer, kMenuAction,
                                     kMenuTraining, kMenuQuit,     kMenuCredits};
const char* const kFrontEndNames[9] = {"Action State",   "Pilot State",        "Campaign State",
                                       "Training State", "Game Options State", "Graphics and Audio Options State",
                                       "Controls State", "Multiplayer State",  "Credits State"};
// The front-end state of each button (-1: QUIT).
const int kButtonState[kMenuButtons] = {0, 2, 7, 3, 4, 8, -1};

// How long the menu stays on top before it pushes the attract state; suspending or resuming the
// menu starts the time again.
constexpr float kIdleSeconds = 60.0f;

// Not owned: the dialog's constructor sets it and its destructor clears it.
CMainMenuDialog* gCurrentMenu = nullptr;

}  // namespace

CMainMenuDialog* CurrentMainMenuDialog() { return gCurrentMenu; }

// ---- buttons ------------------------------------------------------------------------------------------

CMainMenuButton::CMainMenuButton(CMainState* s, int w) : CMenuButton(w + 1), state(s), which(w) {}

CMainMenuButton::~CMainMenuButton() {
  // The kept image goes back to the button so that it is released once.
  if (baked) SetBaked(false);
}

// The extra picture is a member of the button and not added to the dialog, so its update has to
// come from here.
void CMainMenuButton::Update(float dt) {
  aux.Update(dt);
  CMenuButton::Update(dt);
}

int CMainMenuButton::LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) {
  CMenuButton::LoadButton(node, dialog);
  // AUXBITMAP holds a picture name and an x and y offset from the button: at x 200 an offset of
  // -30 puts it at 170. The count is checked before items 1 to 3 are read, and an entry of another
  // form shows no picture.
  if (const qRdrValue* a = qRdrFind(node, "AUXBITMAP"); a && a->type == Q_RDR_LIST && qRdrItemCount(a) >= 3 &&
                                                        a->list[1].type == Q_RDR_STRING &&
                                                        a->list[2].type == Q_RDR_INT && a->list[3].type == Q_RDR_INT) {
    aux.LoadImage(a->list[1].s);
    aux.SetPosition(qTwoDCoord(int64_t{x} + a->list[2].i), qTwoDCoord(int64_t{y} + a->list[3].i));
    aux.Show(-1.0f);
  }
  return 1;
}

void CMainMenuButton::SetBaked(bool on) {
  // A second call with the same value must stop here: baking twice would overwrite unbaked with
  // the null image and lose the button's picture.
  if (on == baked) return;
  baked = on;
  if (on) {
    aux.Hide();
    unbaked = image;
    image = nullptr;
  } else {
    aux.Show(-1.0f);
    image = unbaked;
    unbaked = nullptr;
  }
  Invalidate();
}

void CMainMenuButton::OnLeftUp() {
  // A disabled button ignores the release altogether, base class included.
  if (!enabled) return;
  CMenuButton::OnLeftUp();
  if (state) state->Press(which);
}

// ---- dialog --------------------------------------------------------------------------------------------

CMainMenuDialog::CMainMenuDialog(CMainState* state) : CQTwoDCommandDialog(state) {
  // The dialog owns the buttons and deletes them in its destructor.
  for (int i = 0; i < kMenuButtons; ++i) buttons[i] = new CMainMenuButton(state, i);
  // The front end's own sounds (buttons, screen changes) for as long as the menu lives.
  qSndLoadSet("MENU");
  PlayCdMusic(qCdPickTrack("menu"), 2);
  const bool fast = OptionsGetFastMenu() != 0;
  loaded = LoadFile("dialog.qrd", "MAINMENU", fast ? 0 : 1);
  if (loaded) {
    BindPrimitive(&background, "BACKGROUND");
    for (int i = 0; i < kMenuButtons; ++i) BindButton(buttons[i], kButtonNames[i]);
    if (fast) {
      // The order matters: the capture needs the background and the button pictures still in
      // place. Only afterwards does the background leave the list and do the buttons put their own
      // pictures aside, as the baked picture now shows them.
      BakeDialogBackground(this);
      Remove(&background);
      for (CMainMenuButton* b : buttons) b->SetBaked(true);
    } else {
      BindPrimitive(&korv3Text, "KORV3TEXT");
    }
  }
  SetAllFlags(fast ? QTWOD_REDRAW_INVALID : 0u);
  // Has to follow the baking, which leaves the dialog inactive.
  SetActive(1);
  gCurrentMenu = this;
}

CMainMenuDialog::~CMainMenuDialog() {
  // Another menu dialog may have become the current one since; its pointer is left alone.
  if (gCurrentMenu == this) gCurrentMenu = nullptr;
  qSndUnloadSet("MENU");
  qCdStop();
  for (CMainMenuButton*& b : buttons) {
    // Out of the list before the delete, so that the list never holds a freed button.
    Remove(b);
    delete b;
    b = nullptr;
  }
  // bakedBackground is in the list only after a successful bake, and korv3Text only without the
  // fast menu.
  Remove(&bakedBackground);
  Remove(&background);
  Remove(&korv3Text);
}

// Takes over picture and returns the image the dialog holds afterwards. Callers must go on with
// the result, because picture may have been copied into the old image and freed. A null picture
// leaves the old one in place.
Image* ReplaceDialogSnapshot(CQTwoDDialog* d, Image* picture) {
  Image* old = d->backgroundImage;
  if (!picture || old == picture) return old;
  // Only images with 16-bit pixels in memory, without palette, alpha or surface, can be copied row
  // by row below.
  const auto plain = [](const Image* i) { return i->paletteSize == 0 && !i->alpha && !i->surface && i->pixels; };
  // With the same size the old image keeps its address, so elements that point to it as their
  // background need no change.
  if (old && plain(old) && plain(picture) && old->width == picture->width && old->height == picture->height) {
    // Each image steps by its own stride, as the two may differ; for a width of 640 a row copies
    // 640 * 2 = 1280 bytes.
    for (int y = 0; y < picture->height; ++y)
      std::memcpy(old->pixels + static_cast<size_t>(y) * old->stride,
                  picture->pixels + static_cast<size_t>(y) * picture->stride,
                  static_cast<size_t>(picture->width) * sizeof(uint16_t));
    qImgFree(picture);
    return old;
  }
  // Another size: the elements of the list take the new picture before the old one is freed.
  for (CQTwoDElement* e = d->head; e; e = e->next)
    if (e->background && e->background == old) e->background = picture;
  d->SetSnapshot(picture);
  return picture;
}

void BakeDialogBackground(CMainMenuDialog* d) { BakeDialogBackground(d, &d->bakedBackground); }

// Bakes the dialog without the elements in live, which go on being drawn by themselves. Only those
// that Remove found in the list are added again, in the order of live, and this also happens when
// the capture failed.
void BakeDialogBackground(CQTwoDDialog* d, CQTwoDImage* baked, const std::vector<CQTwoDElement*>& live) {
  std::vector<CQTwoDElement*> off;
  for (CQTwoDElement* e : live)
    if (d->Remove(e)) off.push_back(e);
  BakeDialogBackground(d, baked);
  for (CQTwoDElement* e : off) d->Add(e);
}

// Draws the dialog once, captures the surface and puts the capture at the head of the list as one
// picture. The dialog is inactive on return, so the caller must activate it again.
void BakeDialogBackground(CQTwoDDialog* d, CQTwoDImage* baked) {
  d->SetActive(1);
  // The cursor must not become part of the picture; it is shown again only if it was visible
  // before.
  const bool cursorShown = !d->cursorElement.IsHidden();
  d->cursorElement.Hide();
  qVidLockDisplaySurface();
  // A step of 0 seconds draws the elements without moving their time on.
  d->Update(0.0f);
  qVidUnlockDisplaySurface();
  if (cursorShown) d->cursorElement.Show(-1.0f);
  Image* capture = qVidCaptureSurface(1);
  d->SetActive(0);
  d->DrawSnapshot();
  // Without a capture the list stays as it was, with no baked picture.
  if (!capture) return;
  // The capture may have been freed in this call, so the pointer is replaced by the one returned.
  capture = ReplaceDialogSnapshot(d, capture);
  baked->SetImage(capture);
  baked->SetPosition(0, 0);
  // The baked picture is drawn first, under the buttons.
  baked->owner = d;
  baked->next = d->head;
  d->head = baked;
  // In an empty list the baked picture is the last element as well as the first.
  if (!d->tail) d->tail = baked;
}

// ---- state ----------------------------------------------------------------------------------------------

CMainState::CMainState() : CDialogState("Main State") {}

CMainState::~CMainState() {
  DropDialog();
  deleteFrontEndStates();
}

// Maps a button to its slot in frontEnd_: MULTIPLAYER is button 2 and slot 7. QUIT, a number out
// of range and a state not yet made give null, which Push ignores.
CQGameState* CMainState::FrontEndState(int which) const {
  return which >= 0 && which < kMenuButtons && kButtonState[which] >= 0 ? frontEnd_[kButtonState[which]] : nullptr;
}

void CMainState::Push(CQGameState* state) {
  if (!state) return;
  // The request is noted even when there is no app to push the state.
  requests.emplace_back(state->GetName());
  if (CQMechApp* app = qMechApp()) app->PushState(state, 0);
}

void CMainState::Press(int which) {
  if (which == kMenuQuit) {
    requests.emplace_back("confirm exit");
    if (CQMechApp* app = qMechApp()) app->ConfirmExit();
    return;
  }
  Push(FrontEndState(which));
}

int CMainState::Enter() {
  MissionFinishEnd();
  CDialogState::Enter();
  Release();  // what a run that ended on the menu left (Exit never came)
  dialog_ = new CMainMenuDialog(this);
  dialog_->InvalidateAll();
  // Must come before the presses below, which look their states up in frontEnd_.
  makeFrontEndStates();
  dialog_->FreeDefinition();
  idle = kIdleSeconds;
  CQMechApp* app = qMechApp();
  if (!app) return 1;
  // At most one screen is opened, network play first. A flag is cleared only when its own branch
  // is taken, so one passed over stays set for a later entry.
  if (app->IsNetworkOn()) {
    Press(kMenuMultiplayer);
  } else if (app->returnToAction_) {
    app->returnToAction_ = false;
    Press(kMenuAction);
  } else if (app->returnToTraining_) {
    app->returnToTraining_ = false;
    Press(kMenuTraining);
  } else if (app->returnToCredits_) {
    app->returnToCredits_ = false;
    Press(kMenuCredits);
  }
  return 1;
}

int CMainState::Frame() {
  const int result = CDialogState::Frame();
  if (!firstFrameLogged_) {
    firstFrameLogged_ = true;
    std::printf("first frame after %llu ms\n", static_cast<unsigned long long>(plTimeMicros() / 1000));
    std::fflush(stdout);
  }
  // Input does not hold the attract movie back.
  idle -= qTimerFrameTime;
  if (!(idle > 0.0f)) {
    Push(CQMechApp::GetState(GS_ATTRACT));
    // Starts the time again, so the attract state is not pushed on each following frame.
    idle = kIdleSeconds;
  }
  for (int which : kKeyOrder) {
    if (qInKeyState(kButtonKeys[which]) & 1) {
      Press(which);
      break;
    }
  }
  return result;
}

void CMainState::Suspend(int argument) {
  idle = kIdleSeconds;
  CDialogState::Suspend(argument);
}

void CMainState::Resume(int argument) {
  // Other screens may have drawn over the menu, so all of it is drawn again.
  if (dialog_) dialog_->InvalidateAll();
  idle = kIdleSeconds;
  CDialogState::Resume(argument);
}

void CMainState::Exit() {
  CDialogState::Exit();
  DropDialog();
  deleteFrontEndStates();
}

// Can run when nothing is left, as deleted slots are set to null and deleting null does nothing.
void CMainState::Release() {
  DropDialog();
  deleteFrontEndStates();
}

// Fills only the empty slots. The slot numbers are those in kButtonState; slots 1, 5 and 6 (pilot,
// graphics, controls) belong to no button.
void CMainState::makeFrontEndStates() {
  if (!frontEnd_[0]) frontEnd_[0] = new CActionState;
  if (!frontEnd_[1]) {
    auto* pilot = new CPilotState;
    frontEnd_[1] = pilot;
    SetEntryPilotState(pilot);
  }
  if (!frontEnd_[2]) frontEnd_[2] = new CCampaignState;
  if (!frontEnd_[3]) frontEnd_[3] = new CTrainingState;
  if (!frontEnd_[4]) frontEnd_[4] = CreateGameOptionsState();
  if (!frontEnd_[5]) frontEnd_[5] = CreateGraphicsOptionsState();
  if (!frontEnd_[6]) frontEnd_[6] = CreateControlsState();
  if (!frontEnd_[7]) frontEnd_[7] = new CMultiplayerState;
  // Needs all three option states, so it follows their creation.
  LinkOptionStates(frontEnd_[4], frontEnd_[5], frontEnd_[6]);
  if (!frontEnd_[8]) frontEnd_[8] = new CCreditsState;
}

void CMainState::deleteFrontEndStates() {
  // Cleared before the deletes, so that the entry states never hold a pointer to a deleted pilot
  // state.
  SetEntryPilotState(nullptr);
  for (CQGameState*& s : frontEnd_) {
    delete s;
    s = nullptr;
  }
}

// There is no state beneath to return to by Escape here, so it asks to confirm the exit, just as
// QUIT does.
void CMainState::OnEscape() {
  requests.emplace_back("confirm exit");
  if (CQMechApp* app = qMechApp()) app->ConfirmExit();
}
