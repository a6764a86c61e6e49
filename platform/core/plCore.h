// plCore: the machine services the engine needs in place of the Windows kernel, user and
// GDI calls: the main window and its message pump, message boxes, the clock, files and
// paths, the message catalogue and a few process facts.
//
// Two backends implement it, chosen by name at start (plCoreInit): "headless" (always
// built; deterministic; what tests and CI use) and "sdl" (a real window through SDL2).
// KORV3_BACKEND=headless|sdl forces one; otherwise sdl is used when a display is there.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/plMsgArg.h"

// ---------------------------------------------------------------------------------------
// Backend
// ---------------------------------------------------------------------------------------

// Chooses and starts the backend once; later calls do nothing. Returns false only when a
// forced backend is not available.
bool plCoreInit();
// Stops the backend, destroys every window and empties the message queue.
void plCoreShutdown();
// "headless" or "sdl" (starts the backend when needed).
const char* plCoreBackendName();
bool plCoreIsHeadless();

// ---------------------------------------------------------------------------------------
// Windows and messages
// ---------------------------------------------------------------------------------------

struct plWindowRec;
using plWindow = plWindowRec*;

// Message kinds, after the window messages the engine handles.
enum plMsgKind : int {
  PL_MSG_NONE = 0,
  PL_MSG_CREATE,      // sent by plWindowCreate before it returns
  PL_MSG_DESTROY,     // sent by plWindowDestroy
  PL_MSG_CLOSE,       // the user asked to close the window
  PL_MSG_PAINT,       // wparam/lparam unused
  PL_MSG_SIZE,        // wparam = width, lparam = height of the client area
  PL_MSG_MOVE,        // wparam = x, lparam = y of the client area on the screen
  PL_MSG_ACTIVATE,    // wparam = PL_WA_* state, lparam = 1 when minimised
  PL_MSG_MCINOTIFY,   // wparam = notify flags, lparam = device id (posted by platform/media)
  PL_MSG_QUIT,        // wparam = exit code; never reaches a window procedure
  PL_MSG_SYSKEYDOWN,  // a key went down with Alt held: wparam = scan code
  PL_MSG_SYSKEYUP,    // and went up
  PL_MSG_USER = 0x400
};
enum { PL_WA_INACTIVE = 0, PL_WA_ACTIVE = 1, PL_WA_CLICKACTIVE = 2 };

struct plMsg {
  plWindow window = nullptr;
  int kind = PL_MSG_NONE;
  intptr_t wparam = 0;
  intptr_t lparam = 0;
};

// A window procedure: the window's owner handles the message and returns its result.
using plWndProc = intptr_t (*)(void* user, const plMsg& msg);

struct plRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Creates a top-level window of a class name (used to find a running instance), sends it
// PL_MSG_CREATE, and returns it hidden. Null on failure.
plWindow plWindowCreate(const char* className, const char* title, const plRect& rect, plWndProc proc, void* user);
// Sends PL_MSG_DESTROY and frees the window.
void plWindowDestroy(plWindow w);
// Shows the window (the first show activates it, as on the desktop).
void plWindowShow(plWindow w, bool show);
void plWindowSetTitle(plWindow w, const char* title);
// The client rectangle in screen coordinates.
plRect plWindowClientRect(plWindow w);
bool plWindowIsMinimized(plWindow w);
void plWindowRestore(plWindow w);
// Shrinks the window to its icon, as the desktop's minimise button does.
void plWindowMinimize(plWindow w);
// Brings the window to the front (nothing headless).
void plWindowRaise(plWindow w);
// Takes the keyboard from the desktop, so that its own key combinations (Alt+Tab and the
// like) reach the window, or gives it back; whether it is taken.
void plWindowGrabKeyboard(plWindow w, bool on);
bool plWindowKeyboardGrabbed(plWindow w);
// Reports the screen saver as running (it cannot start while the game holds the desktop's key
// combinations) or as not running; whether it is reported so.
void plScreenSaverSetRunning(bool running);
bool plScreenSaverReportedRunning();
// The desktop's usable area in screen coordinates (headless: an invented 1024 x 768).
plRect plDesktopWorkArea();
// The first window of that class name, or null.
plWindow plWindowFind(const char* className);
// The backend's own window object (SDL_Window* on sdl, null headless), for platform/video.
void* plWindowNative(plWindow w);
// Sends a message straight to the window procedure and returns its result.
intptr_t plWindowSend(plWindow w, int kind, intptr_t wparam = 0, intptr_t lparam = 0);

// True when a message is waiting (the backend's own events are gathered first).
bool plMsgPeek();
// Takes one message and hands it to its window's procedure. Returns false when the message
// taken was the quit message; *quitCode then holds its exit code.
bool plMsgPump(int* quitCode = nullptr);
// Takes one message (waiting for one when none is there); false when it is the quit message.
bool plMsgGet(plMsg* out);
// Hands a message taken with plMsgGet to its window's procedure.
void plMsgDispatch(const plMsg& msg);
// Appends a message to the queue (any thread).
void plMsgPost(plWindow w, int kind, intptr_t wparam = 0, intptr_t lparam = 0);
void plMsgPostQuit(int code);
// Waits until a message arrives or the time-out passes.
void plMsgWait(uint32_t timeoutMs);
// Called by the main loop once per idle pass. With KORV3_EXIT_AFTER_FRAMES=N in the
// environment a quit is posted after the Nth pass.
void plAppNotePass();
// The number of passes noted so far.
uint64_t plAppPassCount();
// Called by plAppNotePass with the pass number (tests script the loop with it). Null removes.
using plPassHook = void (*)(uint64_t pass, void* ctx);
void plAppSetPassHook(plPassHook hook, void* ctx);
// A second hook, called before the one above, for the input script player (platform/input):
// it feeds the pass's scripted events and moves the manual clock on. Null removes it.
void plAppSetScriptPassHook(plPassHook hook, void* ctx);

// Raw backend events (SDL_Event* on sdl) go to this hook before the core translates them,
// so platform/input can read keys and the mouse. Null removes it.
using plRawEventHook = void (*)(const void* event, void* ctx);
void plCoreSetRawEventHook(plRawEventHook hook, void* ctx);
// A second hook for the developer windows (platform/devui): it sees each raw event before the
// one above. Null removes it.
void plCoreSetDevUiRawEventHook(plRawEventHook hook, void* ctx);

// ---------------------------------------------------------------------------------------
// Message boxes and the cursor
// ---------------------------------------------------------------------------------------

enum : unsigned {
  PL_MB_OK = 0x0,
  PL_MB_OKCANCEL = 0x1,
  PL_MB_YESNO = 0x4,
  PL_MB_ICONHAND = 0x10,
  PL_MB_ICONQUESTION = 0x20,
  PL_MB_ICONEXCLAMATION = 0x30,
  PL_MB_ICONINFORMATION = 0x40,
};
enum : int { PL_IDOK = 1, PL_IDCANCEL = 2, PL_IDYES = 6, PL_IDNO = 7 };

// Shows a modal message box and returns the button pressed. Every backend writes the box to
// standard error as "[message box] CAPTION: TEXT" (a core that cannot start writes
// "CAPTION: TEXT" and answers OK). Headless: the first button is the answer (Yes to a yes/no
// question).
int plMessageBox(plWindow owner, const char* text, const char* caption, unsigned flags);

void plCursorShow(bool show);
bool plCursorVisible();

// ---------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------

// Monotonic time since program start. Never goes backwards.
uint64_t plTimeMicros();
double plTimeSeconds();
// Milliseconds since program start, as a 32-bit tick count would give them.
uint32_t plTimeTickCount();
// Sleeps; on a manual clock the clock advances instead.
void plSleepMs(uint32_t ms);
// Manual clock (tests): while on, time only moves by plTimeAdvanceMicros and plSleepMs.
void plTimeSetManual(bool on);
void plTimeAdvanceMicros(uint64_t us);
// Performance counter (high resolution, for profiling only).
uint64_t plPerfCounter();
uint64_t plPerfFrequency();

// ---------------------------------------------------------------------------------------
// Files and paths
// ---------------------------------------------------------------------------------------

// Turns a path written the Windows way ("..\data\common\qrdr") into a native one and finds
// each existing component whatever its letter case. Components that do not exist keep
// their spelling, so the result also serves to create files.
std::string plPathNative(std::string_view path);
// fopen through plPathNative.
FILE* plFopen(const char* path, const char* mode);
// 1 when the file or directory exists.
int plFileExists(const char* path);
struct plStatInfo {
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
  bool isDir = false;
};
bool plStat(const char* path, plStatInfo* out);
bool plMkdirs(const char* path);
bool plRemoveFile(const char* path);
// Renames over an existing target atomically.
bool plRenameFile(const char* from, const char* to);
// Writes a file whole or not at all: the bytes go to a new file beside it, which is flushed
// to the disk and then renamed over the old one. On any failure the old file is untouched,
// the new one removed, and false returned.
bool plWriteFileAtomic(const char* path, std::string_view bytes, bool exactName = false);
// Creates a new, empty file with a unique name in the directory of path (the directory is
// created when missing) and returns its name; "" on failure. For writers that stream a
// file under a temporary name and put it in place with plCommitFile. The name is
// "<path>.tmp.<process id>.<6 characters>"; before creating it, the temporary files of path
// left by processes that no longer run are removed.
std::string plCreateTempBeside(const char* path);
// Removes the temporary files in dir (those of plCreateTempBeside) whose writing process no
// longer runs; only those of target when it is given (a file name without directory).
// Returns how many were removed. Run at start-up over the folders the program saves to.
int plSweepTempFiles(const char* dir, const char* target = nullptr);
// Flushes the finished file tmp to the disk and renames it over path (then flushes the
// directory). false, with tmp removed and path untouched, when any step fails. The target is
// never created before the rename, so it is either the old file or the whole new one. With
// exactName the path is taken as written (a native path): a file of the same name in another
// letter case is left alone, where the usual lookup would put the new file over it.
bool plCommitFile(const char* tmp, const char* path, bool exactName = false);
// The temporary directory with a trailing '/'.
std::string plTempDir();
// The per-user folder for files that live only while a run does (the sound library's
// configuration): $XDG_RUNTIME_DIR/korv3/ when that is set, else plUserDir(). Created on
// demand by callers; swept of the files of runs gone at start-up.
std::string plUserRuntimeDir();
// The directory of per-user files: $KORV3_HOME, else $XDG_CONFIG_HOME/korv3, else
// ~/.config/korv3 (with a trailing '/'; created on demand by callers).
std::string plUserDir();
// The directory of the player's own data (pilots, saved games, mech configurations):
// $KORV3_HOME, else $XDG_DATA_HOME/korv3, else ~/.local/share/korv3 (trailing '/'; created
// on demand by callers).
std::string plUserDataDir();

// File dialogs for choosing a file to save or open. Our backends have no dialog of their own
// yet: the answer is the one given by plFileDialogSetAnswer (used once), else the dialog is
// cancelled. A save answer without an extension gets the default one; an open answer must
// name an existing file.
struct plFileDialogRequest {
  const char* title = nullptr;
  const char* filterName = nullptr;     // "Korv3 Configurations"
  const char* filterPattern = nullptr;  // "*.k3c"
  const char* defaultExt = nullptr;     // ".k3c"
  const char* initialDir = nullptr;
  const char* proposedName = nullptr;
};
bool plFileDialogSave(const plFileDialogRequest& request, std::string* path);
bool plFileDialogOpen(const plFileDialogRequest& request, std::string* path);
// The next dialog's answer (null: cancel).
void plFileDialogSetAnswer(const char* path);
// Drive roots of a Windows drive type: 3 fixed disks ("/"), 5 CD-ROM mount points.
std::vector<std::string> plDriveRoots(int driveType);
// Names (not paths) of the entries of a directory; empty when it cannot be read.
std::vector<std::string> plListDir(const char* path);

// ---------------------------------------------------------------------------------------
// Message catalogue (in place of the localised message library)
// ---------------------------------------------------------------------------------------
//
// A text file of our own: "version <n>" once, then one message per line
// "<id> <NAME> <text>" where the text may use \n, \r, \t and \\ escapes and the
// FormatMessage inserts %1..%99 (with optional !printf-format!), %n, %%, %0, %t, %r.
// As the message compiler did, every text is stored with a trailing "\r\n" unless it ends
// with %0. '#' starts a comment line. The installed catalogue is sealed: its version line reads
// "version <n> seal <8 hex digits>", the CRC-32 of the whole file with those digits as zeros,
// so that a file damaged anywhere (a single flipped bit too) is refused as the catalogue.

struct plMsgCatalog;
// Loads a catalogue by file name; a name ending in ".dll" loads "<base>.msg" beside it.
// Null when missing or unreadable, with errno ENOENT (or the system's reason) when it cannot be
// opened, EINVAL when it holds no version line or no message, EBADMSG when it was cut short,
// EILSEQ when its seal does not match its contents (damaged).
plMsgCatalog* plMsgCatalogLoad(const char* fileName);
// The catalogue text sealed: its first version line given the seal of the whole text (a seal
// already there is made again). The text as it is when it has no version line.
std::string plMsgCatalogSeal(std::string_view text);
void plMsgCatalogFree(plMsgCatalog* cat);
int plMsgCatalogVersion(const plMsgCatalog* cat);
// The catalogue's lookup of a message name: its id, 0 when unknown or for a null catalogue or
// name. The message library exported it under this name for the engine's qLocGetId.
int QLocGetID(const plMsgCatalog* cat, const char* name);
// FormatMessage: expands message id into buf (size bytes, terminated) taking the inserts
// from args (null: inserts are left as written). Each insert is taken from the arguments once,
// typed by its first use; an insert beyond the arguments, an argument that does not fit its
// first use, or a later use with a conversion of another type is written as it stands in the
// text and counted in *unfit (when given). Returns the length written, 0 when the id is
// unknown or the text does not fit (buf then holds an empty text).
int plMsgCatalogFormat(const plMsgCatalog* cat, int id, char* buf, int size, const plMsgArgs* args,
                       int* unfit = nullptr);
// The same over a text given directly (used by the catalogue and by tests).
int plFormatMessageText(std::string_view text, char* buf, int size, const plMsgArgs* args, int* unfit = nullptr);

// ---------------------------------------------------------------------------------------
// Process facts
// ---------------------------------------------------------------------------------------

// Windows Sockets start-up as the sockets library answers it: the highest version offered
// is 2.2 unless a test sets another. Returns 0 and the granted version, or nonzero when the
// request is below the lowest version offered (1.0).
int plWinsockStartup(int reqMajor, int reqMinor, int* grantedMajor, int* grantedMinor);
void plWinsockSetOffered(int major, int minor);
// The running program's file name, whole (any length); "" when the system does not say.
std::string plProgramPath();
// Thread priority requests (the loop raises its thread; the loader lowers it): no-ops here.
void plThreadSetPriorityHighest();
void plThreadSetPriorityNormal();
