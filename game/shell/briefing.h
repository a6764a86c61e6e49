// The briefing screen: one section of "briefing.qrd" (layout, MAP, the voice-over SOUND and its
// MARKERS of locators), shown by the Load state while the mission loads. The voice plays; at
// each of its cue points the next marker's locators (circles, texts, pictures, waypoint
// rings, triangles, lines) appear on the map. A progress bar follows the mission loader; once
// the mission has loaded, LAUNCH (or L) starts it, ABORT leaves for the main menu, VANTRY (M)
// opens the lab, SALVAGE the salvage screen, REPLAY plays the voice and locators again.
//
// Threads: the mission loader reaches the screen only through BriefingSetLoadProgress and
// BriefingSetLoadMessage (briefingLoad.h); everything else runs on the main thread.
//
// - Briefing (briefing.cpp): CBriefingDialog reads its set's section of "briefing.qrd" (else
//   "default"; the buttons always from the first BRIEFINGDIALOG), picks the map
//   (FindMapPreferLarge, kept as CMission::GetMap, an empty map when none matched), and builds an
//   event list from SOUND and MARKERS: play the voice, wait for cue i, show each locator of marker
//   i, wait for the voice's end. The cue counter is an atomic set by the voice's cue callback (999
//   when the voice is missing). Locators (CBriefingCircle, CBriefingWaypoint, CBriefingText,
//   CBriefingTriangle, CBriefingLine, images) are owned by the dialog, erase with the composed
//   screen captured after the layout loaded, and redraw every frame while shown (a shrinking
//   circle's erase may cross a text). Bad entries (unknown types, missing parameters, more than 21
//   points, voice names of 80+ characters, labels over 512) are cut or skipped and kept in reports.
//   The screen learns that the mission has loaded through CBriefingDialog::loadPoll (the mission's
//   event; a stub in tests), and prints "Briefing: <set>, N locators, map \"<name>\"" when it is
//   built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lab/labWidgets.h"
#include "mech/mechSalvage.h"
#include "qTwoD.h"
#include "ui/dialogState.h"
#include "ui/salvageList.h"

class CLoadState;
class CMapBitmap;
class CNavMarker;
struct QSndSound;
struct qRdrValue;

// ---- locators -----------------------------------------------------------------------------------

// A text that starts hidden; moving it first erases the text at its old place.
class CBriefingText : public CQTwoDTextWindow {
 public:
  CBriefingText(const char* text = nullptr, int x = 0, int y = 0);
  void SetPosition(int x, int y) override;
  void Update(float dt) override;
  void DrawBackground() override;
};

// A circle that shrinks from its starting radius to its final radius (20 pixels a second, at
// least one pixel a frame), with a caption at its lower right.
class CBriefingCircle : public CQTwoDCircle {
 public:
  CBriefingCircle(int x, int y, int radius, int finalRadius, uint16_t colour, QSndSound* sound);
  void Update(float dt) override;
  void DrawBackground() override;
  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  void SetCurrentRadius(int r);
  // The rectangle the circle covers at its current radius.
  qTwoDRect Bounds() const;

  int finalRadius;
  QSndSound* sound;
  CBriefingText caption;
};

// A circle that follows a node of the mission's waynet on the map, captioned with its label.
class CBriefingWaypoint : public CBriefingCircle {
 public:
  CBriefingWaypoint(CNavMarker* node, CMapBitmap* map, const char* label, int radius, int finalRadius, uint16_t colour,
                    QSndSound* sound);
  void Update(float dt) override;

  CNavMarker* node;
  CMapBitmap* map;
};

// A triangle locator: plays its sound when shown.
class CBriefingTriangle : public CQTwoDTriangle {
 public:
  CBriefingTriangle(int x, int y, float size, uint16_t colour, QSndSound* sound);
  void Update(float dt) override;
  void DrawBackground() override;
  void Show(float seconds) override;
  QSndSound* sound;
};

// A polyline locator, drawn every frame while shown.
class CBriefingLine : public CQTwoDPolyline {
 public:
  void Update(float dt) override;
};

// The loading progress: a fill bar drawn up to its fraction that ignores the mouse.
class CBriefingProgressBar : public CQTwoDSlider {
 public:
  void OnLeftUp() override {}
};

// ---- events -------------------------------------------------------------------------------------

// One step of the briefing's sequence: Run reports done; Reset undoes it (REPLAY).
class CBriefingEvent {
 public:
  virtual ~CBriefingEvent() = default;
  virtual bool Run(float dt) = 0;
  virtual void Reset() {}
};

// ---- the dialog ---------------------------------------------------------------------------------

class CBriefingDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kAbort = 0, kLaunch = 1, kVantry = 2, kReplay = 3, kSalvage = 4, kLoading = 5, kReallocOk = 7 };
  enum : int { kButtons = 6, kMaxPoints = QTWOD_MAX_POINTS, kMaxVoiceName = 79 };

  // Builds the briefing of a set name (the "default" section when the set has none) for the
  // Load state that shows it (null: none).
  explicit CBriefingDialog(const char* setName, CLoadState* state = nullptr);
  ~CBriefingDialog() override;

  // The section of the set name: texture folders, MAP, then the layout; false without the
  // section or its layout.
  bool ReadDefinition(const char* setName, int keepScreen);
  // One locator from a type and its parameter list; null (reported) for an unknown type or a
  // missing required parameter. The element is kept by the dialog.
  CQTwoDElement* CreateLocator(const qRdrValue* type, const qRdrValue* params);
  // The events of the section's SOUND and MARKERS.
  void BuildEvents();

  void OnCommand(int id, int a, intptr_t b) override;
  void Update(float dt) override;

  // The buttons follow the loaded flag and the record kind (only when the value changes).
  void SetLoaded(bool loaded);
  void Launch();
  void Abort();
  // Switches to the state of an id and tells the Load state where it went.
  void SwitchTo(int id);
  // The mission unloaded once this briefing has gone (at once without a load state).
  void UnloadWhenGone();
  void Replay();
  // Stops the voice (cue counter -1).
  void StopVoice();
  // Stops the event sequence (cursor at the end).
  void StopSequence();
  // Starts the sequence at the first event.
  void StartSequence();
  // The reallocation list with its OK, and the six buttons disabled while it shows.
  void ShowReallocation(bool show);
  // The buttons by the record kind's table, the loaded flag and the reallocation list.
  void ApplyButtons();
  // The lab's stock: the record's inventory plus a campaign's mission salvage.
  CSalvageInventory* PrepareLabInventory();
  // The displayed progress fraction.
  float Progress() const { return displayed; }

  std::string setName;
  const qRdrValue* section = nullptr;
  // The screens' backdrop under the map, which covers only the part above the buttons.
  CQTwoDImage backdrop;
  CQTwoDImage mapImage;
  CMapBitmap* map = nullptr;
  // The six buttons by command id (0 ABORT, 1 LAUNCH, 2 VANTRY, 3 REPLAY, 4 SALVAGE, 5 LOADING).
  CIconButton& Button(int id) { return *buttons[id]; }
  CIconButton abortButton{kAbort}, launchButton{kLaunch}, vantryButton{kVantry}, replayButton{kReplay},
      salvageButton{kSalvage}, loadingButton{kLoading};
  CIconButton* buttons[kButtons] = {&abortButton,  &launchButton,  &vantryButton,
                                    &replayButton, &salvageButton, &loadingButton};
  CBriefingProgressBar progressBar;
  CSalvageList reallocList{6};
  CQTwoDCommandButton reallocOk{kReallocOk};
  CQTwoDScrollText loadConsole{25};
  CQTwoDLabel versionLabel;
  std::vector<std::unique_ptr<CBriefingEvent>> events;
  size_t eventCursor = 0;
  bool running = false;
  bool loaded = true;
  float displayed = 0.0f;
  bool salvageVisited = false;
  bool reallocShown = false;
  CSalvageInventory carried, overflow;
  std::vector<std::unique_ptr<CQTwoDElement>> locators;
  // What reading the file said (bad entries), for whoever looks.
  std::vector<std::string> reports;
  // How the screen learns that the mission has loaded (the mission's event, polled without
  // waiting); tests put a stub loader here.
  static bool (*loadPoll)();

 private:
  void Report(const std::string& what);
  bool SequenceAtEnd() const { return eventCursor >= events.size(); }
};

// The briefing being shown, or null.
CBriefingDialog* CurrentBriefing();

// Stops the briefing's voice and forgets its handle. Called before the sound sets are freed:
// a briefing left without launching or aborting (the program closed on it) still holds its
// voice, and the next briefing would stop it through a handle into freed sets.
void BriefingStopVoice();

// ---- the Load state -----------------------------------------------------------------------------

// The Load state: a campaign mission's cut-scene first (when movies are on), then the briefing
// with the mission loader running; LAUNCH switches to the Core state, ABORT to Main. Each
// launch is logged as "Launch: <briefing set name> ok" (or "failed").
class CQFmvScript;
class CLoadState : public CDialogState {
 public:
  CLoadState() : CDialogState("Load State") {}
  ~CLoadState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;
  void Resume(int argument) override;
  void OnEscape() override {}

  // The state it switched to (the Core or Main id), -1 until then.
  int next = -1;
  // The briefing set name of the current record ("brief_c11" for campaign mission c1, 1).
  std::string setName;
  CQFmvScript* cutScene = nullptr;
  bool pending = false;  // the set-up (or the cut-scene's start) is still to come
  // A replay: no cut-scene, and the mission launches by itself as soon as it has loaded (the
  // briefing shows only while it loads). Cleared by the launch.
  bool launchWhenLoaded = false;
  // The briefing was left for the menu: the mission goes once the briefing (whose buttons use
  // the mission's pictures) has gone.
  bool unloadOnExit = false;
};

// The briefing set name of a career record: "brief_%s%d" (campaign, training), "brief_ia%s%d"
// (instant action), "brief_mp%s%d" (multiplayer) with the mission kind's name and the mission
// number, "default" for any other kind.
std::string BriefingSetName(int recordKind, const char* kindName, int mission);
// The record kind the mission plays follows the current pilot's current record.
void LoadStateFollowCurrentRecord();
