// The record of functions a core backend fills in. Private to platform/.
#pragma once

#include "core/plCore.h"

struct plCoreDriver {
  const char* name;
  // True when the backend can run here (for sdl: SDL2 built in and a display present).
  bool (*available)();
  bool (*init)();
  void (*shutdown)();
  // Native window for a new window record; may return null (headless).
  void* (*createWindow)(plWindow w, const char* title, const plRect& rect);
  void (*destroyWindow)(void* native);
  void (*showWindow)(void* native, bool show);
  void (*setTitle)(void* native, const char* title);
  bool (*clientRect)(void* native, plRect* out);
  bool (*isMinimized)(void* native);
  void (*restore)(void* native);
  // Moves the backend's pending events into the core queue (through plCorePostFromBackend).
  void (*poll)();
  // Waits at most ms for a backend event; returns at once when one is there.
  void (*wait)(uint32_t ms);
  // A modal box; returns the button pressed.
  int (*messageBox)(void* owner, const char* text, const char* caption, unsigned flags);
  void (*showCursor)(bool show);
  // Brings the window to the front (may be null).
  void (*raise)(void* native);
  // The desktop's usable area (without task bars); false when unknown.
  bool (*workArea)(plRect* out);
  // Takes the keyboard from the desktop (its own key combinations reach the window) or gives
  // it back (may be null).
  void (*grabKeyboard)(void* native, bool on);
  // Keeps the desktop's screen saver from starting (inhibit) or lets it start again (may be null).
  void (*inhibitScreenSaver)(bool inhibit);
  // Shrinks the window to its icon (may be null).
  void (*minimize)(void* native);
};

const plCoreDriver* plCoreHeadlessDriver();
const plCoreDriver* plCoreSdlDriver();  // null when SDL2 is not built in

// For backends: the window record behind a native window, and posting into the queue.
plWindow plCoreWindowFromNative(void* native);
plWindow plCoreFirstWindow();
void plCorePostFromBackend(plWindow w, int kind, intptr_t wparam, intptr_t lparam);
// Where the last presented frame lies in the window's client area (client pixels), set by the
// video backend at each present; the input backend maps the pointer through it. Client to
// frame clamps to the frame (a pointer on a bar stands on the picture's nearest edge); both
// are false before the first present.
void plCoreSetPresentMap(int frameW, int frameH, const plRect& placed);
// Called with a window's native window just before the window is destroyed (one hook: the video
// layer's, whose presenting thread must let go of it first); null removes it.
void plCoreSetWindowDestroyHook(void (*hook)(void* native));
void plCoreClearPresentMap();
bool plCoreClientToFrame(int cx, int cy, int* fx, int* fy);
bool plCoreFrameToClient(int fx, int fy, int* cx, int* cy);
// The raw event hook (platform/input reads backend events through it).
void plCoreCallRawHook(const void* event);
