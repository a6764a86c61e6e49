// Backend choice, window records and the message queue shared by both core backends.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "core/plCore.h"
#include "core/plCoreDriver.h"
#include "core/plInstance.h"

// Keeps the window records and one message queue on top of a driver, SDL or headless, that is
// chosen when the core first starts. Drivers turn outside events into queued messages through
// plCorePostFromBackend; plMsgGet takes them in order and plMsgDispatch hands them to the window's
// procedure, while plWindowSend skips the queue and calls the procedure at once. A window handle
// is the address of its record and is looked up in the list before use, so one no longer listed is
// ignored. Only the queue has a lock.
struct plWindowRec {
  std::string className;
  std::string title;
  plRect rect;
  plWndProc proc = nullptr;
  void* user = nullptr;
  void* native = nullptr;
  bool shown = false;
  bool everShown = false;
  bool destroying = false;
  bool keyboardGrabbed = false;
};

namespace {

struct CoreState {
  const plCoreDriver* driver = nullptr;
  std::vector<std::unique_ptr<plWindowRec>> windows;
  std::deque<plMsg> queue;
  // Guards the queue alone; the window list, the hooks and the counters are read and written
  // without it.
  std::mutex queueLock;
  plRawEventHook rawHook = nullptr;
  void* rawCtx = nullptr;
  plRawEventHook devUiRawHook = nullptr;
  void* devUiRawCtx = nullptr;
  uint64_t passes = 0;
  plPassHook passHook = nullptr;
  void* passCtx = nullptr;
  plPassHook scriptHook = nullptr;
  void* scriptCtx = nullptr;
  uint64_t exitAfter = 0;  // 0: never
  bool cursorVisible = true;
};

// Built on the first call, so code that runs during static initialisation can already use it.
CoreState& core() {
  static CoreState s;
  return s;
}

const plCoreDriver* chooseDriver() {
  const char* forced = std::getenv("KORV3_BACKEND");
  const plCoreDriver* sdl = plCoreSdlDriver();
  if (forced && *forced) {
    if (std::strcmp(forced, "headless") == 0) return plCoreHeadlessDriver();
    if (std::strcmp(forced, "sdl") == 0) {
      // A forced sdl skips the available() test, but if its init fails plCoreInit still falls back
      // to headless.
      if (sdl) return sdl;
      std::fprintf(stderr, "KORV3_BACKEND=sdl: this build has no SDL2 backend\n");
      return nullptr;
    }
    std::fprintf(stderr, "KORV3_BACKEND=%s is unknown; using the automatic choice\n", forced);
  }
  if (sdl && sdl->available()) return sdl;
  return plCoreHeadlessDriver();
}

// Compares addresses without following w, so a null or outdated handle just gives nullptr.
plWindowRec* findRec(plWindow w) {
  for (auto& r : core().windows)
    if (r.get() == w) return r.get();
  return nullptr;
}

}  // namespace

bool plCoreInit() {
  CoreState& c = core();
  // Many calls below start the core on demand through here; once a driver is set, this costs one
  // test.
  if (c.driver) return true;
  const plCoreDriver* d = chooseDriver();
  if (!d) return false;
  if (!d->init()) {
    if (d == plCoreHeadlessDriver()) return false;
    std::fprintf(stderr, "%s backend failed to start; falling back to headless\n", d->name);
    d = plCoreHeadlessDriver();
    if (!d->init()) return false;
  }
  // Set only after init succeeded, so a failed start leaves the core stopped and the next call
  // tries again.
  c.driver = d;
  // Saves killed half-way leave their temporary files: those of processes gone are removed.
  plSweepTempFiles(plUserDir().c_str());
  plSweepTempFiles(plUserRuntimeDir().c_str());
  const char* n = std::getenv("KORV3_EXIT_AFTER_FRAMES");
  // Text without leading digits parses as 0, which means no limit.
  c.exitAfter = (n && *n) ? std::strtoull(n, nullptr, 10) : 0;
  c.passes = 0;
  return true;
}

void plCoreShutdown() {
  CoreState& c = core();
  if (!c.driver) return;
  while (!c.windows.empty()) plWindowDestroy(c.windows.back().get());
  {
    std::lock_guard<std::mutex> g(c.queueLock);
    c.queue.clear();
  }
  // The driver goes last: plWindowDestroy needs it to release the native windows.
  c.driver->shutdown();
  c.driver = nullptr;
  c.rawHook = nullptr;
  c.rawCtx = nullptr;
  c.devUiRawHook = nullptr;
  c.devUiRawCtx = nullptr;
  c.cursorVisible = true;
}

const char* plCoreBackendName() {
  plCoreInit();
  return core().driver ? core().driver->name : "none";
}

bool plCoreIsHeadless() {
  plCoreInit();
  return core().driver == plCoreHeadlessDriver();
}

// ---- windows ----------------------------------------------------------------------------

plWindow plWindowCreate(const char* className, const char* title, const plRect& rect, plWndProc proc, void* user) {
  // Opening a window starts the core when nothing has done so yet.
  if (!plCoreInit()) return nullptr;
  CoreState& c = core();
  auto rec = std::make_unique<plWindowRec>();
  rec->className = className ? className : "";
  rec->title = title ? title : "";
  rec->rect = rect;
  rec->proc = proc;
  rec->user = user;
  // The record lives on the heap, so this address stays valid as a handle after rec moves into the
  // list.
  plWindowRec* w = rec.get();
  w->native = c.driver->createWindow(w, rec->title.c_str(), rect);
  // Listed before PL_MSG_CREATE is sent, because plWindowSend finds the record through the list
  // and would otherwise return 0 without calling proc.
  c.windows.push_back(std::move(rec));
  // A procedure refuses the window by returning -1; it then also receives PL_MSG_DESTROY, and the
  // caller gets nullptr.
  if (plWindowSend(w, PL_MSG_CREATE) == -1) {
    plWindowDestroy(w);
    return nullptr;
  }
  return w;
}

namespace {
void (*gWindowDestroyHook)(void* native) = nullptr;
}  // namespace

void plCoreSetWindowDestroyHook(void (*hook)(void* native)) { gWindowDestroyHook = hook; }

void plWindowDestroy(plWindow w) {
  CoreState& c = core();
  plWindowRec* r = findRec(w);
  if (!r || r->destroying) return;
  // Set before the message goes out, so a handler that destroys the same window again returns at
  // the test above instead of recursing.
  r->destroying = true;
  // The record is still listed and the native window still exists, so the handler can query both.
  plWindowSend(r, PL_MSG_DESTROY);
  if (c.driver && r->native) {
    // Runs while the native window is still alive, the last moment to let go of what is bound to
    // it.
    if (gWindowDestroyHook) gWindowDestroyHook(r->native);
    c.driver->destroyWindow(r->native);
  }
  {
    std::lock_guard<std::mutex> g(c.queueLock);
    // Done after PL_MSG_DESTROY, so that messages the handler posted for this window are dropped
    // too.
    std::erase_if(c.queue, [r](const plMsg& m) { return m.window == r; });
  }
  // Frees the record; r and the caller's handle dangle from here on.
  std::erase_if(c.windows, [r](const std::unique_ptr<plWindowRec>& p) { return p.get() == r; });
}

void plWindowShow(plWindow w, bool show) {
  plWindowRec* r = findRec(w);
  if (!r) return;
  // Worked out before everShown changes: show, hide, show sends PL_MSG_ACTIVATE from here only the
  // first time.
  bool first = show && !r->everShown;
  r->shown = show;
  r->everShown = r->everShown || show;
  if (core().driver) core().driver->showWindow(r->native, show);
  // A window shown for the first time becomes the active one, as on the desktop.
  if (first) plWindowSend(r, PL_MSG_ACTIVATE, PL_WA_ACTIVE, 0);
}

void plWindowSetTitle(plWindow w, const char* title) {
  plWindowRec* r = findRec(w);
  if (!r) return;
  r->title = title ? title : "";
  if (core().driver) core().driver->setTitle(r->native, r->title.c_str());
}

plRect plWindowClientRect(plWindow w) {
  plWindowRec* r = findRec(w);
  if (!r) return {};
  // The rectangle given at creation stands in when there is no driver or native window to ask.
  plRect out = r->rect;
  if (core().driver && r->native) core().driver->clientRect(r->native, &out);
  return out;
}

bool plWindowIsMinimized(plWindow w) {
  plWindowRec* r = findRec(w);
  return r && core().driver && r->native && core().driver->isMinimized(r->native);
}

void plWindowRestore(plWindow w) {
  plWindowRec* r = findRec(w);
  if (r && core().driver && r->native) core().driver->restore(r->native);
}

void plWindowMinimize(plWindow w) {
  plWindowRec* r = findRec(w);
  if (r && core().driver && r->native && core().driver->minimize) core().driver->minimize(r->native);
}

void plWindowRaise(plWindow w) {
  plWindowRec* r = findRec(w);
  // The headless driver leaves this entry null, as it does grabKeyboard and inhibitScreenSaver,
  // hence the extra test.
  if (r && core().driver && r->native && core().driver->raise) core().driver->raise(r->native);
}

void plWindowGrabKeyboard(plWindow w, bool on) {
  plWindowRec* r = findRec(w);
  if (!r) return;
  // Records the request even where the driver cannot grab, and plWindowKeyboardGrabbed reports
  // this flag, not the desktop's state.
  r->keyboardGrabbed = on;
  if (core().driver && r->native && core().driver->grabKeyboard) core().driver->grabKeyboard(r->native, on);
}

namespace {
bool gScreenSaverRunning = false;
}

void plScreenSaverSetRunning(bool running) {
  gScreenSaverRunning = running;
  if (core().driver && core().driver->inhibitScreenSaver) core().driver->inhibitScreenSaver(running);
}

bool plScreenSaverReportedRunning() { return gScreenSaverRunning; }

bool plWindowKeyboardGrabbed(plWindow w) {
  plWindowRec* r = findRec(w);
  return r && r->keyboardGrabbed;
}

plRect plDesktopWorkArea() {
  // Stays the answer when the core cannot start or the driver fails to fill it in.
  plRect out{0, 0, 1024, 768};
  if (plCoreInit() && core().driver->workArea) core().driver->workArea(&out);
  return out;
}

plWindow plWindowFind(const char* className) {
  for (auto& r : core().windows)
    if (!r->destroying && className && r->className == className) return r.get();
  return nullptr;
}

void* plWindowNative(plWindow w) {
  plWindowRec* r = findRec(w);
  return r ? r->native : nullptr;
}

// Calls the procedure directly, before anything queued. A result of 0 can come from the procedure
// or mean that there was no window or procedure to call.
intptr_t plWindowSend(plWindow w, int kind, intptr_t wparam, intptr_t lparam) {
  plWindowRec* r = findRec(w);
  if (!r || !r->proc) return 0;
  plMsg m;
  m.window = r;
  m.kind = kind;
  m.wparam = wparam;
  m.lparam = lparam;
  return r->proc(r->user, m);
}

plWindow plCoreWindowFromNative(void* native) {
  for (auto& r : core().windows)
    if (r->native == native) return r.get();
  return nullptr;
}

plWindow plCoreFirstWindow() {
  // Windows are appended as they are created, so this yields the oldest one not being destroyed.
  for (auto& r : core().windows)
    if (!r->destroying) return r.get();
  return nullptr;
}

// ---- messages ---------------------------------------------------------------------------

void plCorePostFromBackend(plWindow w, int kind, intptr_t wparam, intptr_t lparam) {
  plMsgPost(w, kind, wparam, lparam);
}

void plCoreSetRawEventHook(plRawEventHook hook, void* ctx) {
  core().rawHook = hook;
  core().rawCtx = ctx;
}

void plCoreSetDevUiRawEventHook(plRawEventHook hook, void* ctx) {
  core().devUiRawHook = hook;
  core().devUiRawCtx = ctx;
}

void plCoreCallRawHook(const void* event) {
  // Both hooks see each event, this one first; neither can hold it back from the other.
  if (core().devUiRawHook) core().devUiRawHook(event, core().devUiRawCtx);
  if (core().rawHook) core().rawHook(event, core().rawCtx);
}

bool plMsgPeek() {
  CoreState& c = core();
  if (!plCoreInit()) return false;
  c.driver->poll();
  plInstancePoll();
  // Taken only after polling: the driver posts through plMsgPost, which takes the same lock, and
  // std::mutex must not be locked twice by one thread.
  std::lock_guard<std::mutex> g(c.queueLock);
  return !c.queue.empty();
}

bool plMsgGet(plMsg* out) {
  CoreState& c = core();
  if (!plCoreInit()) return false;
  c.driver->poll();
  while (true) {
    {
      // The inner block releases the lock before the wait below, so that messages can be posted
      // meanwhile.
      std::lock_guard<std::mutex> g(c.queueLock);
      if (!c.queue.empty()) {
        *out = c.queue.front();
        c.queue.pop_front();
        // The quit message is copied out and removed like the others, so the caller can read the
        // exit code from wparam although the result is false.
        return out->kind != PL_MSG_QUIT;
      }
    }
    // Nothing waiting: block as GetMessage does.
    c.driver->wait(100);
    // The SDL wait translates a single event; this takes the others that came with it.
    c.driver->poll();
    plInstancePoll();
  }
}

void plMsgDispatch(const plMsg& m) {
  // Messages without a window are dropped here, and plWindowSend ignores those whose window has
  // gone since they were posted.
  if (m.window && m.kind != PL_MSG_QUIT) plWindowSend(m.window, m.kind, m.wparam, m.lparam);
}

bool plMsgPump(int* quitCode) {
  plMsg m;
  if (!plMsgGet(&m)) {
    if (quitCode) *quitCode = static_cast<int>(m.wparam);
    return false;
  }
  plMsgDispatch(m);
  return true;
}

void plMsgPost(plWindow w, int kind, intptr_t wparam, intptr_t lparam) {
  CoreState& c = core();
  plMsg m;
  m.window = w;
  m.kind = kind;
  m.wparam = wparam;
  m.lparam = lparam;
  // The handle is stored unchecked; it is looked up when the message is dispatched.
  std::lock_guard<std::mutex> g(c.queueLock);
  c.queue.push_back(m);
}

// Joins the end of the queue, so messages posted earlier are handled before the loop ends.
void plMsgPostQuit(int code) { plMsgPost(nullptr, PL_MSG_QUIT, code, 0); }

void plMsgWait(uint32_t timeoutMs) {
  CoreState& c = core();
  if (!plCoreInit()) return;
  c.driver->poll();
  plInstancePoll();
  {
    std::lock_guard<std::mutex> g(c.queueLock);
    // Something is already waiting, so the caller gets control back without sleeping; the message
    // stays queued.
    if (!c.queue.empty()) return;
  }
  c.driver->wait(timeoutMs);
}

void plAppNotePass() {
  CoreState& c = core();
  ++c.passes;
  // Tests for equality, so the quit is posted once: with a limit of 3, on pass 3 and not again on
  // pass 4. The hooks still run on that pass.
  if (c.exitAfter && c.passes == c.exitAfter) plMsgPostQuit(0);
  if (c.scriptHook) c.scriptHook(c.passes, c.scriptCtx);
  if (c.passHook) c.passHook(c.passes, c.passCtx);
}

void plAppSetScriptPassHook(plPassHook hook, void* ctx) {
  core().scriptHook = hook;
  core().scriptCtx = ctx;
}

void plAppSetPassHook(plPassHook hook, void* ctx) {
  core().passHook = hook;
  core().passCtx = ctx;
}

uint64_t plAppPassCount() { return core().passes; }

// ---- message boxes and cursor -------------------------------------------------------------

int plMessageBox(plWindow owner, const char* text, const char* caption, unsigned flags) {
  CoreState& c = core();
  if (!plCoreInit()) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return PL_IDOK;
  }
  // An unknown or null owner is allowed and gives a box without a parent.
  plWindowRec* r = findRec(owner);
  return c.driver->messageBox(r ? r->native : nullptr, text ? text : "", caption ? caption : "", flags);
}

void plCursorShow(bool show) {
  // Remembered even without a driver; plCoreShutdown sets it back to true.
  core().cursorVisible = show;
  if (core().driver) core().driver->showCursor(show);
}

bool plCursorVisible() { return core().cursorVisible; }
