// Movie scripts: the steps of a section of "fmv.qrd" (pictures, waits, fades, blurs, sounds,
// AVI and MPEG movies) run one after another from the game state's per-frame call; Space, Esc,
// Enter or keypad Enter skip the rest. The clock is the platform's tick count.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qError.h"
#include "qFMV.h"
#include "qGame.h"
#include "qInput.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qVideo.h"

namespace {

const char* const kSource = "qFMV\\fmv_script";

// Made on first use and kept for the whole run. Load appends each section name asked for, and the
// qFmvRequested functions at the end read the list back.
std::vector<std::string>& requests() {
  static std::vector<std::string> r;
  return r;
}

double nowSeconds() { return static_cast<double>(plTimeTickCount()) * 0.001; }

// Items count from 1: a step's keyword is item 1 and its arguments start at item 2. Only the upper
// end is checked here, so callers must not pass an index below 1.
const qRdrValue* item(const qRdrValue* list, int i) { return i <= qRdrItemCount(list) ? &list->list[i] : nullptr; }

// The result points at the reader's own string, without a copy. Load frees the tree once its steps
// are made, so nothing may hold on to this pointer after that.
const char* stringAt(const qRdrValue* list, int i) {
  const qRdrValue* v = item(list, i);
  return v && v->type == Q_RDR_STRING ? v->s : nullptr;
}

// On failure *out keeps its value, so a caller's default survives a missing item.
bool intAt(const qRdrValue* list, int i, int* out) {
  const qRdrValue* v = item(list, i);
  if (!v || v->type != Q_RDR_INT) return false;
  *out = v->i;
  return true;
}

// An int item is refused, and so are infinities and NaN: an infinite WAIT would never end, and a
// NaN would spoil the comparisons that end a fade.
bool floatAt(const qRdrValue* list, int i, float* out) {
  const qRdrValue* v = item(list, i);
  if (!v || v->type != Q_RDR_FLOAT || !std::isfinite(v->f)) return false;
  *out = v->f;
  return true;
}

void effectTargetAtDisplay() {
  qRndrSetEffectTarget(qVidGetDisplayPixels(), qVidGetDisplayWidth(), qVidGetDisplayHeight(), qVidGetDisplayPitch());
}

void present() { qVidPresent(nullptr, nullptr, 0, 0); }

}  // namespace

// ---- steps -------------------------------------------------------------------------------------------

void CQFmvStep::Run() {
  // Runs a single step to its end and blocks meanwhile, with a clock that starts at the step
  // itself. A script does not use this: it spreads the same Begin, Update and End calls over the
  // game's frames.
  const double t0 = nowSeconds();
  Begin(0.0);
  while (Update(nowSeconds() - t0)) {
  }
  End();
}

CQFmvImageStep::CQFmvImageStep(const char* imageName, int mode, bool placed, int px, int py)
    : name(imageName ? imageName : ""), kind(mode), positioned(placed), x(px), y(py) {}

CQFmvImageStep::~CQFmvImageStep() { End(); }

void CQFmvImageStep::Begin(double) {
  // Beginning again first gives back the image of an earlier run; End clears the pointer, so
  // calling it twice releases nothing twice.
  End();
  image = qImgLibraryGet(name.c_str());
}

void CQFmvImageStep::End() {
  if (image) qImgLibraryRelease(image);
  image = nullptr;
}

bool CQFmvImageStep::Update(double) {
  if (!image) return false;
  const int passes = qVidHardwareMode ? 2 : 1;  // both display pages on the 3-D device
  for (int pass = 0; pass < passes; ++pass) {
    if (positioned) {
      qVidLockDisplaySurface();
      qRndrDrawImage(image, x, y, 0, nullptr);
      qVidUnlockDisplaySurface();
    } else if (qVidDriver.BlitImage) {
      const VidRect dest{0, 0, qVidGetRenderWidth(), qVidGetRenderHeight()};
      qVidDriver.BlitImage(image, 0, nullptr, &dest);
    }
    // LOADIMAGE draws without presenting. The picture appears with the next present, for example
    // the one at the end of a WAIT.
    if (kind != kLoad) present();
  }
  return false;
}

// The time is the script's, not the step's: with begin at 3.0 and 2.0 seconds to wait, the step
// runs until elapsed reaches 5.0.
bool CQFmvWaitStep::Update(double elapsed) { return elapsed < begin + seconds; }

void CQFmvWaitStep::End() { present(); }

CQFmvFadeStep::~CQFmvFadeStep() { End(); }

void CQFmvFadeStep::Begin(double elapsed) {
  End();
  // Each update draws this untouched copy again before tinting it, so tints do not add up from
  // frame to frame.
  captured = qVidCaptureSurface(1);
  begin = elapsed;
}

void CQFmvFadeStep::End() {
  qImgFree(captured);
  captured = nullptr;
}

bool CQFmvFadeStep::Update(double elapsed) {
  if (!captured) return false;
  // For a fade begun at 2.0 and lasting 4.0 seconds, elapsed 3.0 gives a = 0.25: FADEOUT tints at
  // level 0.25, FADEIN at 0.75. MakeStep lets no duration of 0 or less through, so the division
  // holds.
  const double a = (elapsed - begin) / seconds;
  bool running;
  if (fadeOut) {
    // The update that passes the end is still drawn, with the level held at exactly 1.0 (0.0 for a
    // fade in), so the final picture does not depend on the frame rate.
    running = a <= 1.0;
    level = running ? a : 1.0;
  } else {
    level = 1.0 - a;
    running = level > 0.0;
    if (!running) level = 0.0;
  }
  if (qVidHardwareMode) {
    qVidLockRenderSurface();
    qRndrDrawImage(captured, 0, 0, 0, nullptr);
    qVidUnlockRenderSurface();
  } else {
    qVidLockDisplaySurface();
    qRndrDrawImage(captured, 0, 0, 0, nullptr);
  }
  qRndrSetScreenTint(qVidRGBToPixel(red, green, blue), nullptr, strength * level);
  if (qVidHardwareMode) {
    qVidBeginScene();
    qVidEndScene();
  } else {
    // Without the 3-D device the tint is worked into the display surface here, which is why the
    // lock taken above is held until now. Clearing it afterwards keeps it off later drawing.
    qRndrApplyScreenTint();
    qRndrClearScreenTint();
    qVidUnlockDisplaySurface();
  }
  present();
  return running;
}

void CQFmvBlurStep::Begin(double) {
  // All passes are made in one Update, which counts this down to 0 and so returns false the first
  // time.
  updatesLeft = 1;
  const VidRect render{0, 0, qVidGetRenderWidth(), qVidGetRenderHeight()};
  const VidRect display{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
  // With the 3-D device the blur works on the display surface, which first receives the render
  // picture. Otherwise it works in the render buffer, filled here from the display, and Update
  // copies the result back.
  if (qVidHardwareMode) {
    effectTargetAtDisplay();
    if (qVidDriver.BlitRenderToDisplay) qVidDriver.BlitRenderToDisplay(&render, &display);
  } else {
    qRndrSetEffectTarget(qVidGetRenderPixels(), qVidGetRenderWidth(), qVidGetRenderHeight(), qVidGetRenderPitch());
    if (qVidDriver.BlitDisplayToRender) qVidDriver.BlitDisplayToRender(&display, &render);
  }
}

bool CQFmvBlurStep::Update(double) {
  --updatesLeft;
  const VidRect render{0, 0, qVidGetRenderWidth(), qVidGetRenderHeight()};
  const VidRect display{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
  if (qVidHardwareMode) {
    qVidLockDisplaySurface();
    for (int i = 0; i < passes; ++i) qRndrBlur(nullptr, mode);
    qVidUnlockDisplaySurface();
  } else {
    qVidLockRenderSurface();
    for (int i = 0; i < passes; ++i) qRndrBlur(nullptr, mode);
    qVidUnlockRenderSurface();
    if (qVidDriver.BlitRenderToDisplay) qVidDriver.BlitRenderToDisplay(&render, &display);
  }
  present();
  return updatesLeft > 0;
}

// Begin may have pointed the effects at the render buffer; the later steps expect the display, as
// Start set it.
void CQFmvBlurStep::End() { effectTargetAtDisplay(); }

// The blur ignores the time, so this loop needs no clock.
void CQFmvBlurStep::Run() {
  Begin(0.0);
  while (Update(0.0)) {
  }
  End();
}

void CQFmvSoundStep::Begin(double) {
  QSndSound* sound = qSndFind(name.c_str());
  // A voice left from an earlier Begin is stopped before its handle is replaced. An unknown sound
  // leaves voice null.
  if (voice) qSndStop(voice);
  voice = sound ? qSndPlay(sound, 1.0f) : nullptr;
}

// ---- the script ----------------------------------------------------------------------------------------

CQFmvScript::CQFmvScript(const char* file, const char* section, plWindow window)
    : window_(window ? window : qUtlMainWnd) {
  // With either name missing the script stays empty, and Start and Update return false.
  if (file && section) Load(file, section);
}

CQFmvScript::~CQFmvScript() {
  Stop(1);
  std::free(moviePath_);
}

// Turns one list of the section into a step that the caller owns. A malformed step is reported and
// gives null, which AddStep passes over, so the rest of the section still plays. The index counts
// from 1 and serves only the warnings.
CQFmvStep* CQFmvScript::MakeStep(const qRdrValue* s, const char* file, const char* section, int index) {
  auto bad = [&](const char* why) -> CQFmvStep* {
    qErrReport(QERR_WARNING, kSource, __LINE__, "%s, section %s, step %d: %s", file, section, index, why);
    return nullptr;
  };
  const char* keyword = stringAt(s, 1);
  if (!keyword) return bad("no keyword");
  const int n = qRdrItemCount(s);
  if (!std::strcmp(keyword, "SHOWIMAGE") || !std::strcmp(keyword, "LOADIMAGE") || !std::strcmp(keyword, "BLITIMAGE")) {
    const char* name = stringAt(s, 2);
    if (!name) return bad("no image name");
    const bool blit = !std::strcmp(keyword, "BLITIMAGE");
    int x = 0, y = 0;
    // Four items are keyword, name, x and y. SHOWIMAGE with just an x has three, so it counts as
    // unplaced and the x is ignored; BLITIMAGE must have both numbers or it is refused.
    const bool placed = n >= 4;
    if ((placed || blit) && !(intAt(s, 3, &x) && intAt(s, 4, &y))) return bad("the position is not two ints");
    const int kind = !std::strcmp(keyword, "LOADIMAGE") ? CQFmvImageStep::kLoad
                     : blit                             ? CQFmvImageStep::kBlit
                                                        : CQFmvImageStep::kShow;
    return new CQFmvImageStep(name, kind, placed || blit, x, y);
  }
  if (!std::strcmp(keyword, "WAIT")) {
    auto* w = new CQFmvWaitStep;
    if (!floatAt(s, 2, &w->seconds)) {
      delete w;
      return bad("the seconds are not a float");
    }
    return w;
  }
  if (!std::strcmp(keyword, "FADEIN") || !std::strcmp(keyword, "FADEOUT")) {
    const qRdrValue* colour = item(s, 2);
    auto* f = new CQFmvFadeStep;
    f->fadeOut = !std::strcmp(keyword, "FADEOUT");
    const bool ok = colour && colour->type == Q_RDR_LIST && intAt(colour, 1, &f->red) && intAt(colour, 2, &f->green) &&
                    intAt(colour, 3, &f->blue) && floatAt(s, 3, &f->seconds) && floatAt(s, 4, &f->strength);
    if (!ok) {
      delete f;
      return bad("a fade needs ( red green blue ), seconds and strength");
    }
    // Update divides by the seconds, so zero and negative durations are turned away here.
    if (!(f->seconds > 0.0f)) {
      delete f;
      return bad("a fade needs more than 0 seconds");
    }
    return f;
  }
  if (!std::strcmp(keyword, "BLUR") || !std::strcmp(keyword, "BLURH") || !std::strcmp(keyword, "BLURV")) {
    auto* b = new CQFmvBlurStep;
    b->mode = !std::strcmp(keyword, "BLURH") ? 1 : !std::strcmp(keyword, "BLURV") ? 2 : 3;
    if (!intAt(s, 2, &b->passes)) {
      delete b;
      return bad("the passes are not an int");
    }
    // Every pass of an update runs within one frame over the whole screen: a count from the file
    // beyond this would hold the movie (or, for a huge one, the game) still.
    constexpr int kMaxPasses = 64;
    // Only the upper end is limited. A count of 0 or less makes no pass, and the step then merely
    // copies and presents the picture.
    if (b->passes > kMaxPasses) {
      qErrReport(QERR_WARNING, kSource, __LINE__,
                 "%s, section %s, step %d: %d blur passes are more than %d; %d are made", file, section, index,
                 b->passes, kMaxPasses, kMaxPasses);
      b->passes = kMaxPasses;
    }
    return b;
  }
  if (!std::strcmp(keyword, "PLAYSOUND")) {
    const char* name = stringAt(s, 2);
    if (!name) return bad("no sound name");
    if (std::strlen(name) > 49) return bad("the sound name is longer than 49 characters");
    auto* p = new CQFmvSoundStep;
    p->name = name;
    return p;
  }
  if (!std::strcmp(keyword, "PLAYAVI")) {
    const char* name = stringAt(s, 2);
    if (!name) return bad("no movie name");
    // Stays 1 when the file leaves the flag out; a flag of another type drops the step.
    int stream = 1;
    if (n >= 3 && !intAt(s, 3, &stream)) return bad("the stream flag is not an int");
    return new CQFmvAviStep(moviePath_, name, stream);
  }
  if (!std::strcmp(keyword, "PLAYMCI")) {
    const char* name = stringAt(s, 2);
    if (!name) return bad("no movie name");
    return new CQFmvMciStep(window_, moviePath_, name);
  }
  return nullptr;  // an unknown keyword adds no step
}

// Returns -1 when the file cannot be opened, and 0 when the section is missing, is no list or
// holds an element that is no list; steps made before such an element stay in the script.
// Otherwise it returns the number of elements, not of steps: five elements with one unknown
// keyword give 5 but add four steps.
int CQFmvScript::Load(const char* file, const char* section) {
  // Noted before anything can fail, so sections that could not be loaded are listed too.
  requests().push_back(section ? section : "");
  qRdrValue* tree = file ? qRdrOpen(file, nullptr, 0) : nullptr;
  if (!tree) {
    qErrReport(QERR_WARNING, kSource, __LINE__, "Failed to find FMV definitions (fmv.qrd)");
    return -1;
  }
  // Has to come before the steps are made, because the movie steps join this path with their file
  // name in their constructors. It is copied since the tree is freed below.
  if (const char* p = qRdrGetString(tree, "FMV_PATH")) {
    std::free(moviePath_);
    moviePath_ = strdup(p);
  }
  if (const char* images = qRdrGetString(tree, "IMAGE_PATH")) SetTextureDirectory(images);
  const qRdrValue* s = section ? qRdrFind(tree, section) : nullptr;
  if (!s || s->type != Q_RDR_LIST) {
    qRdrFree(tree);
    return 0;
  }
  const int n = qRdrItemCount(s);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue* element = &s->list[i];
    if (element->type != Q_RDR_LIST) {
      qErrReport(QERR_WARNING, kSource, __LINE__, "Error in parsing fmv actions:  file=%s, tag=%s", file, section);
      qRdrFree(tree);
      return 0;
    }
    AddStep(MakeStep(element, file, section, i));
  }
  qRdrFree(tree);
  return n;
}

// Takes ownership of the step and appends it; Stop deletes it. The first step added also becomes
// the current one, which is what lets Start run.
bool CQFmvScript::AddStep(CQFmvStep* step) {
  if (!step) return false;
  if (last_)
    last_->next = step;
  else
    first_ = step;
  last_ = step;
  if (!current_) current_ = step;
  return true;
}

bool CQFmvScript::Start() {
  const double now = nowSeconds();
  if (!current_) return false;
  effectTargetAtDisplay();
  qSndLoadSet("FMV");
  // Key presses left in the buffer would otherwise reach PLAYMCI, which reads the buffer for Esc
  // and would break off its movie.
  qInKbdFlush();
  start_ = now;
  // This call can take long: PLAYMCI plays its whole movie inside Begin.
  current_->Begin(0.0);
  return true;
}

// Does at most one step change per call. The call that ends the last step still returns true; the
// next one finds no current step and returns false.
bool CQFmvScript::Update() {
  const double now = nowSeconds();
  if (!current_) return false;
  for (int key : {57, 1, 28, 156}) {
    if (qInKeyState(key)) {
      // The running step is ended properly before the script is dropped, so it gives back what it
      // holds. The steps themselves stay in the list until Stop deletes them or rewinds to the
      // first.
      current_->End();
      qList* playing = qSndListPlaying();
      qSndStopList(playing);
      qSndFreeList(playing);
      current_ = nullptr;
      return false;
    }
  }
  if (!current_->Update(now - start_)) {
    current_->End();
    current_ = current_->next;
    // The new step gets the time of this call as its beginning, and its first Update comes with
    // the next frame.
    if (current_) current_->Begin(now - start_);
  }
  return true;
}

// With 0 the script only goes back to its first step, ready for another Start; the current step is
// not ended. Otherwise the steps are deleted, and whatever they still hold is left to their
// destructors.
void CQFmvScript::Stop(int deleteSteps) {
  if (!deleteSteps) {
    current_ = first_;
    return;
  }
  while (first_) {
    CQFmvStep* next = first_->next;
    delete first_;
    first_ = next;
  }
  // Both pointers would otherwise point at deleted steps; with last_ null, AddStep starts a new
  // list.
  last_ = current_ = nullptr;
}

// Gives null for an index out of range. The string belongs to the list, so use it before the next
// Load or clear.
const char* qFmvRequestedSection(int index) {
  return index >= 0 && index < qFmvRequestedCount() ? requests()[index].c_str() : nullptr;
}
int qFmvRequestedCount() { return static_cast<int>(requests().size()); }
void qFmvClearRequests() { requests().clear(); }
