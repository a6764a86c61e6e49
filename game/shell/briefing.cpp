// The briefing screen: the definition of "briefing.qrd", its locators and events, the dialog.
#include "shell/briefing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/briefingLoad.h"
#include "common/eventLog.h"
#include "common/msgBox.h"
#include "common/soundCue.h"
#include "common/worldState.h"
#include "lab/labState.h"
#include "net/multiplayerGame.h"
#include "pilot/carriedSalvage.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qInput.h"
#include "qMath.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/briefingCue.h"
#include "shell/salvageScreen.h"
#include "shell/states.h"
#include "world/aiWaynet.h"
#include "world/mapBitmap.h"
#include "world/mission.h"

// Plays a briefing in step with its voice while the mission loads behind it. The dialog's
// constructor reads a section of the definition, sets the map and turns the SOUND entry into a
// list of events: start the voice, wait for a cue, show that cue's locators. Update runs at most
// one event a frame and moves on when it returns true. The voice's callback stores the cue reached
// in gBriefingCue, which the waiting events compare with their own number; -1 means none yet.
// Update also polls the load, and its end opens the buttons that lead to the mission, the lab or
// back to the main menu.
std::atomic<int> gBriefingCue{-1};

namespace {

constexpr const char* kFile = "briefing.qrd";
constexpr const char* kDefaultFont = "brief_grey";
constexpr int kMaxLabel = 512;

// The dialog that CurrentBriefing and the console sink reach. The dialog does not belong to this
// pointer; its constructor sets it and its destructor clears it.
CBriefingDialog* gCurrent = nullptr;
// Set, tested and cleared under SoundLookupLock. It outlives the dialog, so a new briefing has to
// stop what the last one left playing.
QSndVoice* gVoice = nullptr;
std::string gVoiceName;  // the voice playing, for the event log's cue lines
const QSndSound* gVoiceSound = nullptr;

// The voice reached a cue point, or its end (the last entry): the briefing's next locators
// follow, and the log says where in the sound output each cue point fell.
void cueReached(int cue) {
  // The cue is stored for the end entry too, but only the earlier ones are logged: with a cueCount
  // of 5, cues 0 to 3 are logged and 4 is not.
  gBriefingCue.store(cue);
  if (gVoiceSound && cue < gVoiceSound->cueCount - 1)
    EventLog("sound", {{"name", gVoiceName}, {"cue", cue}, {"audio", EventLogAudioSeconds()}});
}

// The load console of the briefing shown (called under the loader channel's lock).
void printToConsole(const char* text) {
  if (gCurrent) gCurrent->loadConsole.Printf("%s", text);
}

bool defaultLoadPoll() { return Mission().WaitForLoad(); }

CPilotRecord* currentRecord() {
  CPilotProfile* p = GetCurrentPilot();
  return p ? p->CurrentRecord() : nullptr;
}

// Null without a pilot or a record, and for records of other kinds; the test of the kind is what
// makes the cast valid.
CCampaignRecord* campaignRecord() {
  CPilotRecord* r = currentRecord();
  return r && r->GetKind() == PILOT_RECORD_CAMPAIGN ? static_cast<CCampaignRecord*>(r) : nullptr;
}

// Went down this frame (a tap pressed and released within the frame too) or is held.
bool pressedOrHeld(int key) {
  const int s = qInKeyState(key);
  return (s & Q_KEY_DOWN) != 0 || s == Q_KEY_HELD;
}

QSndVoice* playSound(QSndSound* sound) {
  if (!sound) return nullptr;
  std::lock_guard<std::mutex> hold(SoundLookupLock());
  return qSndPlay(sound, 1.0f);
}

// Takes SoundLookupLock itself, as playSound does. The mutex is not recursive, so neither may be
// called by code that already holds it.
QSndSound* findSound(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> hold(SoundLookupLock());
  return qSndFind(name);
}

// Copies part of the erase background back to the screen.
void restore(Image* background, const qTwoDRect& r) {
  if (!background || r.right <= r.left || r.bottom <= r.top) return;
  qRndrDrawImage(background, r.left, r.top, 0, &r);
}

// ---- parameters of a locator entry (key-value pairs of its list) ----

const qRdrValue* param(const qRdrValue* params, const char* key) { return qRdrFindKeyFrom(params, key, 1); }

// A locator's place or size, held to the coordinate range as a button's place is: the locators
// add their sizes and their text's extent to it.
bool intPair(const qRdrValue* params, const char* key, int* a, int* b) {
  // Items are counted from list[1], so two numbers need a count of at least 2. Both are checked
  // before either is written: on false the caller's defaults stand whole.
  const qRdrValue* v = param(params, key);
  if (qRdrItemCount(v) < 2 || v->list[1].type != Q_RDR_INT || v->list[2].type != Q_RDR_INT) return false;
  *a = qTwoDCoord(v->list[1].i);
  *b = qTwoDCoord(v->list[2].i);
  return true;
}

// Accepts the value bare or as the first item of a list; null when it is missing or not a string.
const char* stringParam(const qRdrValue* params, const char* key) {
  const qRdrValue* v = param(params, key);
  if (v && v->type == Q_RDR_STRING) return v->s;
  if (qRdrItemCount(v) >= 1 && v->list[1].type == Q_RDR_STRING) return v->list[1].s;
  return nullptr;
}

// White unless all three components are integers. Each is held to a byte: 300, -5, 128 becomes
// 255, 0, 128.
uint16_t colourParam(const qRdrValue* params) {
  int rgb[3] = {255, 255, 255};
  const qRdrValue* v = param(params, "color");
  if (qRdrItemCount(v) >= 3 && v->list[1].type == Q_RDR_INT && v->list[2].type == Q_RDR_INT &&
      v->list[3].type == Q_RDR_INT)
    for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(v->list[i + 1].i, 0, 255);
  return static_cast<uint16_t>(
      qVidRGBToPixel(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2])));
}

// ---- events ----

class CPlayVoiceEvent : public CBriefingEvent {
 public:
  explicit CPlayVoiceEvent(std::string name) : name_(std::move(name)) {}
  bool Run(float) override {
    // Stopping the old voice also puts the cue back to -1, so a cue it had reached cannot release
    // the waits of the new one.
    if (CBriefingDialog* b = CurrentBriefing()) b->StopVoice();
    QSndSound* sound = findSound(name_.c_str());
    if (!sound) {
      // With no sound no cue would ever come. 999 lets the waits for cue numbers up to that pass,
      // so the locators still appear, one event a frame.
      gBriefingCue.store(999);
      return true;
    }
    // Taken only now because StopVoice and findSound lock the same mutex; holding it across them
    // would deadlock.
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    // The callback, the name and the sound are set before the voice starts, so that even a cue
    // reached at once finds them ready.
    qSndSetCueCallback(sound, cueReached);
    gVoiceName = name_;
    gVoiceSound = sound;
    gVoice = qSndPlay(sound, 1.0f);
    return true;
  }

 private:
  std::string name_;
};

// Waits for a cue number, or, when that is negative, until the voice has stopped playing.
class CWaitCueEvent : public CBriefingEvent {
 public:
  explicit CWaitCueEvent(int cue) : cue_(cue) {}
  bool Run(float) override {
    // At least, not equal: several cues may pass between two frames. If cue 2 arrives while cue 1
    // is awaited, both waits still end, one after the other.
    if (cue_ >= 0) return gBriefingCue.load() >= cue_;
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    return qSndIsPlaying(gVoice) == 0;
  }

 private:
  int cue_;
};

class CShowElementEvent : public CBriefingEvent {
 public:
  // The element belongs to the dialog's locators; the event only points at it, so it must not be
  // run or reset after they are gone.
  explicit CShowElementEvent(CQTwoDElement* e) : element_(e) {}
  bool Run(float) override {
    element_->Show(-1.0f);
    element_->Invalidate();
    return true;
  }
  // Replay calls this for the whole list, so texts that were visible from the start are hidden as
  // well and come back when their own marker is reached.
  void Reset() override {
    element_->Hide();
    element_->Invalidate();
  }

 private:
  CQTwoDElement* element_;
};

}  // namespace

CBriefingDialog* CurrentBriefing() { return gCurrent; }
// A replaceable function, asked by Update until it returns true; by default it asks the mission.
bool (*CBriefingDialog::loadPoll)() = defaultLoadPoll;

// ---- locators -----------------------------------------------------------------------------------

CBriefingText::CBriefingText(const char* text, int px, int py) : CQTwoDTextWindow(text, px, py) {
  // Starts hidden; its show event, or CreateLocator for the texts taken from the pilot record,
  // brings it up.
  flags |= QTWOD_HIDDEN | QTWOD_REDRAW_INVALID;
}

void CBriefingText::DrawBackground() {
  qTwoDRect r;
  GetBounds(&r);
  restore(background, r);
}

void CBriefingText::Update(float dt) {
  CQTwoDTextWindow::Update(dt);
  // Drawn every frame while shown (a circle's erase may cross it); erased once hidden.
  if (!IsHidden()) CQTwoDElement::Invalidate();
}

void CBriefingText::SetPosition(int px, int py) {
  if (px == x && py == y) return;
  // The old place has to be erased before x and y change, because the bounds follow them.
  if (background && !IsHidden()) {
    qTwoDRect old;
    GetBounds(&old);
    backgroundRect = old;
    restore(background, old);
  }
  x = px;
  y = py;
  Invalidate();
}

namespace {
// A circle's radius from the file, held to what a screen can show (a damaged file may give any
// int, and the circle's rectangles are its centre plus and minus the radius).
int screenRadius(int r) { return std::clamp(r, 0, 4096); }
}  // namespace

CBriefingCircle::CBriefingCircle(int px, int py, int radius, int final, uint16_t colour, QSndSound* s)
    : CQTwoDCircle(qTwoDCoord(px), qTwoDCoord(py), screenRadius(radius), colour, nullptr),
      finalRadius(screenRadius(final)),
      sound(s) {
  const qTwoDRect display{0, 0, qTwoDGetDisplayWidth(), qTwoDGetDisplayHeight()};
  SetClipRect(&display);
  flags |= QTWOD_HIDDEN | QTWOD_REDRAW_INVALID;
  // The radius held to the screen, not the file's (the argument of the same name).
  caption.SetPosition(x + this->radius, y + this->radius);
}

// Right and bottom lie one past the last pixel, hence the 1: radius 10 around (100, 100) covers 90
// to 110 and gives 90 and 111.
qTwoDRect CBriefingCircle::Bounds() const { return {x - radius, y - radius, x + radius + 1, y + radius + 1}; }

// The rectangle the circle covered when this frame began (before it shrank).
void CBriefingCircle::DrawBackground() { restore(background, backgroundRect); }

// The caption sits at the lower right corner of the circle's square, so it has to move whenever
// the radius changes. The same radius again does nothing.
void CBriefingCircle::SetCurrentRadius(int r) {
  r = screenRadius(r);
  if (r == radius) return;
  SetRadius(r);
  caption.SetPosition(x + radius, y + radius);
}

void CBriefingCircle::SetPosition(int px, int py) {
  x = px;
  y = py;
  caption.SetPosition(x + radius, y + radius);
  Invalidate();
}

// The sound plays on each showing, so a replay sounds it again; a circle without a sound appears
// silently.
void CBriefingCircle::Show(float seconds) {
  playSound(sound);
  CQTwoDCircle::Show(seconds);
}

void CBriefingCircle::Hide() {
  CQTwoDCircle::Hide();
  caption.Hide();
  caption.Invalidate();
}

void CBriefingCircle::Update(float dt) {
  if (!IsHidden()) {
    // Taken before the radius shrinks: DrawBackground erases this larger rectangle, and with the
    // new one the old outline would stay on the screen.
    backgroundRect = Bounds();
    int r = radius;
    // Shrinks by 20 pixels a second but at least one pixel a frame, since smaller steps would be
    // cut to 0. At 0.1 s the step is 2; at 0.02 s it would be 0.4 and becomes 1, so 10 down to 3
    // takes seven frames.
    if (r > finalRadius) r -= static_cast<int>(std::max(20.0f * dt, 1.0f));
    // Stops an overshoot at the final radius; a circle that starts smaller than its final radius
    // jumps to it on its first visible frame.
    if (r < finalRadius) r = finalRadius;
    SetCurrentRadius(r);
    CQTwoDCircle::Update(dt);
    Invalidate();
  } else {
    CQTwoDCircle::Update(dt);
  }
  // Comes after the radius step, so the caption is updated at the place that step gave it.
  caption.Update(dt);
}

CBriefingWaypoint::CBriefingWaypoint(CNavMarker* n, CMapBitmap* m, const char* label, int radius, int final,
                                     uint16_t colour, QSndSound* s)
    : CBriefingCircle(0, 0, radius, final, colour, s), node(n), map(m) {
  // The label goes through "%s" so that a percent sign in it is shown as text and not taken for a
  // format.
  caption.Printf("%s", label ? label : "");
  caption.Show(-1.0f);
}

// While visible, the circle follows its node: the world position is turned into map pixels each
// frame, once the scene has started, and the circle moves only when the pixel differs.
void CBriefingWaypoint::Update(float dt) {
  if (!IsHidden() && map && node && gClsSceneStarted()) {
    int px = 0, py = 0;
    map->WorldToMap(*node->GetPosition(), &px, &py);
    if (px != x || py != y) SetPosition(px, py);
  }
  CBriefingCircle::Update(dt);
}

CBriefingTriangle::CBriefingTriangle(int px, int py, float s, uint16_t c, QSndSound* snd)
    : CQTwoDTriangle(px, py, s, c), sound(snd) {
  flags |= QTWOD_HIDDEN | QTWOD_REDRAW_INVALID;
}

// Erases the square reaching the triangle's size in each direction from its position, with right
// and bottom one past the last pixel.
void CBriefingTriangle::DrawBackground() {
  const int s = static_cast<int>(size);
  restore(background, {GetX() - s, GetY() - s, GetX() + s + 1, GetY() + s + 1});
}

void CBriefingTriangle::Show(float seconds) {
  playSound(sound);
  CQTwoDTriangle::Show(seconds);
}

void CBriefingTriangle::Update(float dt) {
  CQTwoDTriangle::Update(dt);
  if (!IsHidden()) Invalidate();
}

void CBriefingLine::Update(float dt) {
  CQTwoDPolyline::Update(dt);
  if (!IsHidden()) Invalidate();
}

// ---- the dialog ---------------------------------------------------------------------------------

CBriefingDialog::CBriefingDialog(const char* name, CLoadState* state)
    : CQTwoDCommandDialog(state), setName(name ? name : "default") {
  // The voice and the cue are shared by all briefings; clearing them keeps a cue from the last one
  // from releasing this one's events.
  StopVoice();
  gCurrent = this;
  BriefingSetLoadProgress(0.0f);
  if (!ReadDefinition(setName.c_str(), 0)) {
    // Cleared so that, when "default" is not found either, no events are built from the section
    // that failed.
    section = nullptr;
    ReadDefinition("default", 0);
  }
  // The buttons, and the cursor when the section has none of its own: always from the first
  // BRIEFINGDIALOG of the file.
  const qRdrValue* common = fileRoot ? qRdrFind(fileRoot, "BRIEFINGDIALOG") : nullptr;
  if (common && !cursor) LoadCursor(common);
  static const char* const kNames[kButtons] = {"ABORT", "LAUNCH", "VANTRY", "REPLAY", "SALVAGE", "LOADING"};
  for (int i = 0; i < kButtons; ++i) {
    if (common) BindButton(this, common, buttons[i], kNames[i]);
    // Disabled until ApplyButtons decides by the load and the kind of game.
    buttons[i]->SetEnabled(0);
    buttons[i]->UpdateState();
  }
  // The version line in the bottom right corner and the hidden load console.
  WinFont* debugFont = qImgWinFontGet("debug_font");
  if (debugFont) versionLabel.SetWinFont(debugFont, 1);
  const char* title = qLocGetString(7);
  versionLabel.Printf("%s %s", title ? title : "", GetProgramVersion());
  qTwoDRect r{};
  // Measured after the font and the text are set, as the place depends on the size: a text 100
  // wide and 12 high goes to 535, 465.
  versionLabel.GetBounds(&r);
  versionLabel.SetPosition(640 - 5 - (r.right - r.left), 480 - 3 - (r.bottom - r.top));
  versionLabel.SetBackground(backgroundImage, nullptr);
  Add(&versionLabel);
  versionLabel.Show(-1.0f);
  if (debugFont) loadConsole.SetWinFont(debugFont, 1);
  loadConsole.SetPosition(300, 12);
  loadConsole.Hide();
  Add(&loadConsole);
  // Connected only once the console has its font and place; from here the loader's messages may
  // arrive.
  BriefingSetMessageSink(printToConsole);
  if (section) BindButton(this, section, &progressBar, "TRANSPORT_PROGRESS");
  // Needs the section, the map and the background image, so it comes after ReadDefinition.
  BuildEvents();
  if (common) {
    BindButton(this, common, &reallocList, "REALLOC_LIST");
    BindButton(this, common, &reallocOk, "REALLOC_OK");
  }
  ShowReallocation(false);
  SetActive(1);
  SetLoaded(false);
  std::printf("Briefing: %s, %d locators, map \"%s\"\n", section ? setName.c_str() : "default",
              static_cast<int>(locators.size()), map && map->name ? map->name : "");
  std::fflush(stdout);
  {
    // Held in a block of its own: Update below may run code that takes the same lock.
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUpdate(0);
  }
  qVidLockDisplaySurface();
  // Draws the first frame at once. It also polls the load, so a multiplayer mission that is
  // already loaded launches from inside this constructor.
  Update(0.0f);
  qVidUnlockDisplaySurface();
  qVidPresent(nullptr, nullptr, 0, 0);
}

CBriefingDialog::~CBriefingDialog() {
  // Disconnected first, so that no loader message is printed to a console being destroyed.
  BriefingSetMessageSink(nullptr);
  // Another dialog may have become the current one by now; its pointer must stay.
  if (gCurrent == this) gCurrent = nullptr;
  // Elements leave the dialog's list while they still exist; the members and the owned locators
  // are destroyed after this body.
  for (auto& l : locators) Remove(l.get());
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{&backdrop, &mapImage, &progressBar, &reallocList,
                                                                &reallocOk, &loadConsole, &versionLabel})
    Remove(e);
  for (CIconButton* b : buttons) Remove(b);
  mapImage.SetImage(nullptr);
}

// Keeps the message in the dialog and logs it as a warning; reading the definition goes on.
void CBriefingDialog::Report(const std::string& what) {
  reports.push_back(what);
  Q_REPORT(QERR_WARNING, "%s, briefing %s: %s", kFile, setName.c_str(), what.c_str());
}

bool CBriefingDialog::ReadDefinition(const char* name, int keepScreen) {
  // The directory is shared state and its order matters: the map is looked up under "maps", then
  // it is changed to "textures" before the backdrop is loaded, and it stays there.
  SetTextureDirectory("..\\data\\common\\images\\maps");
  // Opened once: the second try, with "default", searches the same tree.
  if (!fileRoot) fileRoot = qRdrOpen(kFile, nullptr, 0);
  if (!fileRoot) return false;
  fileName = kFile;
  const qRdrValue* node = qRdrFind(fileRoot, name);
  if (!node || node->type != Q_RDR_LIST) return false;
  section = node;
  // The map: the pattern's large map, else the first one, else an empty map.
  map = FindMapPreferLarge(qRdrGetString(node, "MAP"));
  // The map is read back after being handed over, so the dialog shows the same one as the mission.
  Mission().SetMap(map);
  map = Mission().GetMap();
  SetTextureDirectory("..\\data\\common\\textures");
  // This method may run twice, so each element is added only while it has no owner.
  if (backdrop.owner == nullptr) Add(&backdrop);
  backdrop.LoadImage("screen_background");
  backdrop.Show(-1.0f);
  backdrop.SetPosition(0, 0);
  backdrop.flags |= QTWOD_REDRAW_INVALID;
  backdrop.Invalidate();
  if (mapImage.owner == nullptr) Add(&mapImage);
  mapImage.Show(-1.0f);
  mapImage.SetPosition(0, 0);
  mapImage.SetImage(map->image);
  mapImage.flags |= QTWOD_REDRAW_INVALID;
  mapImage.Invalidate();
  // Load keeps the whole file; the dialog frees it.
  qRdrValue* root = fileRoot;
  return Load(root, name, keepScreen);
}

// Reads the parameters the types share, with defaults, then builds the element by type. The
// dialog's locators own the result and the caller gets a plain pointer; on failure a report is
// made and null returned.
CQTwoDElement* CBriefingDialog::CreateLocator(const qRdrValue* typeValue, const qRdrValue* params) {
  const char* type = typeValue && typeValue->type == Q_RDR_STRING ? typeValue->s : nullptr;
  const char* fontName = stringParam(params, "font");
  WinFont* font = qImgWinFontGet(fontName ? fontName : kDefaultFont);
  const uint16_t colour = colourParam(params);
  // The middle of the 640 x 480 screen. Circles and triangles without "at" appear there, while
  // texts and bitmaps fail without it.
  int ax = 320, ay = 240;
  const bool hasAt = intPair(params, "at", &ax, &ay);
  int r0 = 10, r1 = 3;
  intPair(params, "radius", &r0, &r1);
  int h0 = 10, h1 = 3;
  intPair(params, "height", &h0, &h1);
  QSndSound* sound = findSound(stringParam(params, "sound"));
  auto fail = [&]() -> CQTwoDElement* {
    char text[128];
    std::snprintf(text, sizeof text, "Failed to create locator (%s)", type ? type : "?");
    Report(text);
    return nullptr;
  };
  if (!type) return fail();
  const std::string t = type;
  std::unique_ptr<CQTwoDElement> made;
  auto textOf = [&](const char* s) {
    auto text = std::make_unique<CBriefingText>(nullptr, ax, ay);
    if (font) text->SetWinFont(font, 1);
    text->Printf("%s", s ? s : "");
    return text;
  };
  if (t == "circle") {
    made = std::make_unique<CBriefingCircle>(ax, ay, r0, r1, colour, sound);
  } else if (t == "text") {
    if (!hasAt) return fail();
    const char* s = stringParam(params, "string");
    made = textOf(s ? qLocString(s) : "");
  } else if (t == "game_type" || t == "db_name" || t == "scenario_name" || t == "scenario_desc") {
    if (!hasAt) return fail();
    // Without a record these texts are made empty and do not fail.
    CPilotRecord* rec = currentRecord();
    const char* s = !rec                   ? ""
                    : t == "game_type"     ? rec->GetModeName()
                    : t == "db_name"       ? rec->GetTitle()
                    : t == "scenario_name" ? rec->GetDescription()
                                           : rec->GetDetails();
    made = textOf(s);
    made->Show(-1.0f);  // shown from the start
  } else if (t == "bitmap") {
    if (!hasAt) return fail();
    auto image = std::make_unique<CQTwoDImage>(stringParam(params, "image"), ax, ay, 0);
    image->flags |= QTWOD_HIDDEN | QTWOD_REDRAW_INVALID;
    made = std::move(image);
  } else if (t == "waypoint") {
    const char* label = stringParam(params, "label");
    // The mission's own waynet goes before the general one. The node is looked up only here, so a
    // label not found now gives no locator.
    CWaynet* net = Mission().missionWaynet ? Mission().missionWaynet : Mission().waynet;
    CNavMarker* node = label && net ? net->FindNodeByName(label) : nullptr;
    if (!node) return fail();
    // The label names a node of the waynet: shown as its message when one has that name, else
    // as written (a node's name is no error).
    std::string caption = qLocGetId(label) && qLocString(label) ? qLocString(label) : label;
    if (caption.size() > kMaxLabel) {
      Report("a waypoint label is longer than 512 characters: cut");
      caption.resize(kMaxLabel);
    }
    auto w = std::make_unique<CBriefingWaypoint>(node, map, caption.c_str(), r0, r1, colour, sound);
    if (font) w->caption.SetWinFont(font, 1);
    if (map) {
      // The waypoint is built at 0, 0 and gets its place on the map here.
      int px = 0, py = 0;
      map->WorldToMap(*node->GetPosition(), &px, &py);
      w->SetPosition(px, py);
    }
    w->caption.SetBackground(map ? map->image : nullptr, nullptr);
    made = std::move(w);
  } else if (t == "triangle") {
    // Uses only the first of the two heights.
    made = std::make_unique<CBriefingTriangle>(ax, ay, static_cast<float>(h0), colour, sound);
  } else if (t == "line") {
    const qRdrValue* points = param(params, "points");
    if (!points || points->type != Q_RDR_LIST) return fail();
    auto line = std::make_unique<CBriefingLine>();
    line->colour = colour;
    line->flags |= QTWOD_HIDDEN | QTWOD_REDRAW_INVALID;
    int n = 0;
    for (int i = 1; i <= qRdrItemCount(points); ++i) {
      const qRdrValue* p = &points->list[i];
      // A malformed point is skipped and n does not advance, so the good ones stay consecutive:
      // good, bad, good fills points 0 and 1.
      if (qRdrItemCount(p) != 2) continue;
      float px = 0, py = 0;
      if (!qRdrToFloat(&p->list[1], &px) || !qRdrToFloat(&p->list[2], &py)) continue;
      if (n == kMaxPoints) {
        Report("a line has more than 21 points: cut to 21");
        break;
      }
      line->SetPoint(n++, qTwoDCoord(qFtoiTrunc(px)), qTwoDCoord(qFtoiTrunc(py)));
    }
    made = std::move(line);
  } else {
    return fail();
  }
  // Taken before the move, which leaves made empty.
  CQTwoDElement* e = made.get();
  locators.push_back(std::move(made));
  return e;
}

// Makes the voice event, then for marker i a wait for cue i followed by its locators, and last a
// wait for the voice's end. Two markers with one locator each give: play, wait 0, show, wait 1,
// show, wait for the end. Without a voice name the list stays empty.
void CBriefingDialog::BuildEvents() {
  events.clear();
  eventCursor = 0;
  const qRdrValue* sound = section ? qRdrFindKeyFrom(section, "SOUND", 1) : nullptr;
  if (!sound) return;
  const char* voice = nullptr;
  if (sound->type == Q_RDR_STRING) voice = sound->s;
  if (qRdrItemCount(sound) >= 1 && sound->list[1].type == Q_RDR_STRING) voice = sound->list[1].s;
  if (!voice) {
    Report("SOUND names no voice");
    return;
  }
  std::string name = voice;
  if (name.size() > kMaxVoiceName) {
    Report("the voice's name is 80 characters or more: cut to 79");
    name.resize(kMaxVoiceName);
  }
  events.push_back(std::make_unique<CPlayVoiceEvent>(name));
  const qRdrValue* markers = sound->type == Q_RDR_LIST ? qRdrFindKeyFrom(sound, "MARKERS", 1) : nullptr;
  if (!markers) Report("SOUND has no MARKERS: the voice plays alone");
  const int n = markers && markers->type == Q_RDR_LIST ? qRdrItemCount(markers) : 0;
  for (int i = 0; i < n; ++i) {
    events.push_back(std::make_unique<CWaitCueEvent>(i));
    const qRdrValue* marker = &markers->list[i + 1];
    const int m = qRdrItemCount(marker);
    // Items come in pairs of type and parameters. Five items give the pairs 1-2 and 3-4; the fifth
    // is left over and reported below.
    for (int j = 1; j + 1 <= m; j += 2) {
      CQTwoDElement* e = CreateLocator(&marker->list[j], &marker->list[j + 1]);
      // A locator that failed is left out; the rest of the marker still appears.
      if (!e) continue;
      e->SetBackground(backgroundImage, nullptr);
      events.push_back(std::make_unique<CShowElementEvent>(e));
      Add(e);
      if (auto* c = dynamic_cast<CBriefingCircle*>(e)) {
        c->caption.SetBackground(backgroundImage, nullptr);
        // Must follow the general background set above: a waypoint's caption is erased from the
        // map's picture instead.
        if (auto* w = dynamic_cast<CBriefingWaypoint*>(e); w && w->map)
          w->caption.SetBackground(w->map->image, nullptr);
      }
    }
    if (m % 2) Report("a marker's last locator has no parameters");
  }
  events.push_back(std::make_unique<CWaitCueEvent>(-1));
}

// The cue goes back to -1 with the voice, so numbered waits hold again until a new voice reaches
// their cue.
void BriefingStopVoice() {
  std::lock_guard<std::mutex> hold(SoundLookupLock());
  if (gVoice) qSndStop(gVoice);
  gVoice = nullptr;
  gVoiceSound = nullptr;
  gBriefingCue.store(-1);
}

void CBriefingDialog::StopVoice() { BriefingStopVoice(); }

// Puts the cursor past the last event. Locators already shown stay, and those not yet reached stay
// hidden.
void CBriefingDialog::StopSequence() {
  running = false;
  eventCursor = events.size();
}

void CBriefingDialog::StartSequence() {
  running = true;
  eventCursor = 0;
}

// The voice stops first, which clears the cue, and the locators are hidden before the sequence
// starts again from its first event.
void CBriefingDialog::Replay() {
  StopVoice();
  StopSequence();
  for (auto& e : events) e->Reset();
  StartSequence();
}

// Sets each button by the load and the kind of record. All stay disabled until the load is done
// and while the reallocation list is up. In the first mission of operation 1 the lab and salvage
// buttons are visible but disabled; in multiplayer only launch remains visible.
void CBriefingDialog::ApplyButtons() {
  const int kind = GetPilotRecordKind();
  bool first = false;
  if (kind == PILOT_RECORD_CAMPAIGN) {
    CPilotRecord& rec = MissionRecord();
    first = rec.GetOperation() == 1 && rec.GetMission() == 1;
  }
  const bool net = kind == PILOT_RECORD_MULTIPLAYER;
  const bool ia = kind == PILOT_RECORD_INSTANT_ACTION;
  const bool training = kind == PILOT_RECORD_TRAINING;
  const bool on = loaded && !reallocShown;
  auto set = [&](int id, bool enabled, bool hidden) {
    CIconButton& b = Button(id);
    if (hidden) b.Hide();
    b.SetEnabled(enabled ? 1 : 0);
    b.UpdateState();
    b.Invalidate();
  };
  set(kAbort, on && !net, net);
  set(kLaunch, on, false);
  set(kVantry, on && !first && !net && !training, net || training);
  set(kSalvage, on && !first && !net && !training && !ia, net || training || ia);
  set(kReplay, on && !net && !training && !ia, net || training || ia);
}

void CBriefingDialog::SetLoaded(bool now) {
  // The steps below run on a change only, not on each frame's poll.
  if (now == loaded) return;
  // Set before ApplyButtons and Launch, which both read it.
  loaded = now;
  ApplyButtons();
  const int kind = GetPilotRecordKind();
  if (kind == PILOT_RECORD_CAMPAIGN && loaded) salvageVisited = false;
  if (loaded) {
    EventLog("screen", {{"name", "briefing loaded"}, {"set", setName}});
    cursorElement.Show(-1.0f);
    loadingButton.Hide();
    loadingButton.Invalidate();
    PrepareMechSlots(currentRecord(), &carried, &overflow);
  } else {
    cursorElement.Hide();
  }
  // A multiplayer mission starts by itself as soon as it is loaded, with no button pressed.
  if (kind == PILOT_RECORD_MULTIPLAYER && loaded) Launch();
}

void CBriefingDialog::Launch() {
  if (!loaded) return;
  // Asks first when salvage is waiting and its screen was not opened since the load; any answer
  // but 1 stays in the briefing.
  if (GetPilotRecordKind() == PILOT_RECORD_CAMPAIGN && !salvageVisited) {
    CCampaignRecord* c = campaignRecord();
    if (c && !c->missionSalvage.Items().empty() && GameMessageBox(1, 480, 481) != 1) return;
  }
  const bool net = GetPilotRecordKind() == PILOT_RECORD_MULTIPLAYER;
  // Registered ahead of the launch, so the handlers are in place when the mission starts.
  if (net) MpRegisterMissionHandlers();
  StopVoice();
  const bool ok = Mission().Launch();
  std::printf("Launch: %s %s\n", setName.c_str(), ok ? "ok" : "failed");
  std::fflush(stdout);
  if (ok) {
    // A campaign mission starts: the record takes its checkpoint (the lance's mechs and the
    // field-base allowance) that a quit or a lost mission rolls back to; the file is written.
    if (GetPilotRecordKind() == PILOT_RECORD_CAMPAIGN)
      if (CPilotProfile* p = GetCurrentPilot()) p->SaveProgress(false);
    SwitchTo(GS_CORE);
    return;
  }
  // A failed launch leaves no network handler behind.
  if (net) MpUnregisterMissionHandlers();
  // The player learns why the mission did not start (a world missing from the data, a damaged
  // file) before the main menu comes back.
  const std::string world = MissionKindName();
  EventLog("error", {{"what", "mission not started"}, {"world", world}});
  // The box names the first thing the load reported (a damaged file by its path), or sends the
  // player to the error log when the load reported nothing.
  const std::string problem = Mission().LoadProblem();
  const char* toLog = qLocGetString(4091);
  GameMessageBox(0, 7, 4090, world.c_str(), problem.empty() ? (toLog ? toLog : "") : ("\n" + problem).c_str());
  // Comes after the world's name and the load's problem were copied and shown, since without an
  // owner the mission is unloaded at once.
  UnloadWhenGone();
  SwitchTo(GS_MAIN);
}

// Tells both the application, which switches, and the owning load state, which keeps where it is
// going. The cast holds because the constructor takes a CLoadState as owner.
void CBriefingDialog::SwitchTo(int id) {
  if (CQMechApp* app = qMechApp()) app->SwitchState(CQMechApp::GetState(id), 0);
  if (owner) static_cast<CLoadState*>(owner)->next = id;
}

void CBriefingDialog::UnloadWhenGone() {
  // Left to the state's exit when there is an owner: the waypoints still point at the mission's
  // nodes and map while the dialog lives.
  if (owner)
    static_cast<CLoadState*>(owner)->unloadOnExit = true;
  else
    Mission().Unload(true);
}

void CBriefingDialog::Abort() {
  if (!loaded) return;
  if (CPilotProfile* p = GetCurrentPilot()) p->SaveProgress(false);
  if (CCampaignRecord* c = campaignRecord()) c->RollBack();
  UnloadWhenGone();
  SwitchTo(GS_MAIN);
}

// The leading :: is needed: a plain name would find this method, which takes no arguments.
CSalvageInventory* CBriefingDialog::PrepareLabInventory() { return ::PrepareLabInventory(currentRecord(), &carried); }

void CBriefingDialog::ShowReallocation(bool show) {
  // Asking for the list with nothing in the overflow is the same as hiding it. Set before
  // ApplyButtons, which keeps the buttons off while it is true.
  reallocShown = show && !overflow.Items().empty();
  if (reallocShown) {
    for (CIconButton* b : buttons) {
      b->SetEnabled(0);
      b->UpdateState();
    }
    reallocList.Fill(&overflow);
    reallocList.Show(-1.0f);
    reallocOk.Show(-1.0f);
  } else {
    reallocList.Hide();
    reallocOk.Hide();
    ApplyButtons();
  }
  InvalidateAll();
}

void CBriefingDialog::OnCommand(int id, int, intptr_t) {
  switch (id) {
    case kAbort:
      // Tested here as well as in Abort, so that a command given too early does not stop the voice
      // and the sequence.
      if (!loaded) return;
      StopVoice();
      StopSequence();
      Abort();
      break;
    case kLaunch: Launch(); break;
    case kVantry:
      if (!loaded) return;
      StopVoice();
      StopSequence();
      vantryButton.StopBlinking();
      vantryButton.UpdateState();
      EnterLab(GetCurrentPilot(), PrepareLabInventory(), false);
      break;
    case kReplay: Replay(); break;
    case kSalvage:
      if (!loaded) return;
      StopVoice();
      salvageButton.StopBlinking();
      salvageButton.UpdateState();
      if (CQMechApp* app = qMechApp()) app->PushState(GameSalvageState(), 0);
      // From now on Launch no longer asks about the waiting salvage, until another load ends.
      salvageVisited = true;
      break;
    case kReallocOk: ShowReallocation(false); break;
    default: break;
  }
}

void CBriefingDialog::Update(float dt) {
  // The end is tested before the event is touched, so the cursor never indexes past the list. An
  // event that returns false is run again next frame.
  if (running && !SequenceAtEnd() && events[eventCursor]->Run(dt)) ++eventCursor;
  if (!loaded) SetLoaded(loadPoll());
  const float target = BriefingGetLoadProgress();
  // The bar creeps by a fixed step a frame, whatever the time passed: from empty to full takes
  // about 200 frames. Once loaded it shows full at once.
  if (displayed < target) displayed += 0.005f;
  displayed = std::clamp(displayed, 0.0f, 1.0f);
  progressBar.SetFraction(loaded ? 1.0f : displayed);
  CQTwoDCommandDialog::Update(dt);
  if (loaded) {
    // A key counts only while its button is enabled and visible, so the lab key does nothing in
    // the first campaign mission or in training.
    auto click = [&](CIconButton& b) {
      if (b.enabled && !b.IsHidden()) OnCommand(b.commandId, 1, 0);
    };
    if (pressedOrHeld(38))
      click(launchButton);
    else if (pressedOrHeld(50))
      click(vantryButton);
  }
  // Skips the rest of the briefing, before the load is done as well; the load goes on, as its poll
  // does not depend on the sequence.
  if (pressedOrHeld(57) || pressedOrHeld(31)) {
    qInKbdFlush();
    StopVoice();
    StopSequence();
  }
}
