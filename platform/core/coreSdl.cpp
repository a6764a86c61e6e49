// The SDL2 core backend: a real window, its events and message boxes.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "core/plCore.h"
#include "core/plCoreDriver.h"

namespace {

bool gStarted = false;

bool available() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

bool init() {
  if (gStarted) return true;
  // Windows on X choose their visuals through EGL rather than GLX: the 3-D device's context is
  // an EGL one on the same thread, and a GLX library loaded beside it refuses to let it be made
  // current.
  SDL_SetHintWithPriority("SDL_VIDEO_X11_FORCE_EGL", "1", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  gStarted = true;
  return true;
}

void shutdown() {
  if (!gStarted) return;
  SDL_Quit();
  gStarted = false;
}

void* createWindow(plWindow, const char* title, const plRect& rect) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0) w = 640;
  if (h <= 0) h = 480;
  // An OpenGL window, so that the 3-D device can draw straight into it; a plain one where GL
  // offers no visual.
  SDL_Window* win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
  if (!win)
    win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                           SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!win) std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
  return win;
}

void destroyWindow(void* native) {
  if (native) SDL_DestroyWindow(static_cast<SDL_Window*>(native));
}

void showWindow(void* native, bool show) {
  if (!native) return;
  if (show)
    SDL_ShowWindow(static_cast<SDL_Window*>(native));
  else
    SDL_HideWindow(static_cast<SDL_Window*>(native));
}

void setTitle(void* native, const char* title) {
  if (native) SDL_SetWindowTitle(static_cast<SDL_Window*>(native), title);
}

bool clientRect(void* native, plRect* out) {
  if (!native) return false;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(static_cast<SDL_Window*>(native), &x, &y);
  SDL_GetWindowSize(static_cast<SDL_Window*>(native), &w, &h);
  *out = {x, y, x + w, y + h};
  return true;
}

bool isMinimized(void* native) {
  return native && (SDL_GetWindowFlags(static_cast<SDL_Window*>(native)) & SDL_WINDOW_MINIMIZED);
}

void restore(void* native) {
  if (native) SDL_RestoreWindow(static_cast<SDL_Window*>(native));
}

void raise(void* native) {
  if (native) SDL_RaiseWindow(static_cast<SDL_Window*>(native));
}

void grabKeyboard(void* native, bool on) {
  if (native) SDL_SetWindowKeyboardGrab(static_cast<SDL_Window*>(native), on ? SDL_TRUE : SDL_FALSE);
}

void inhibitScreenSaver(bool inhibit) {
  if (!gStarted) return;
  if (inhibit)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

bool workArea(plRect* out) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  *out = {r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

void translate(const SDL_Event& e) {
  plCoreCallRawHook(&e);
  if (e.type == SDL_QUIT) {
    // The last window was closed from outside (a window manager or a signal): close them all.
    if (plWindow w = plCoreFirstWindow()) plCorePostFromBackend(w, PL_MSG_CLOSE, 0, 0);
    return;
  }
  if (e.type != SDL_WINDOWEVENT) return;
  plWindow w = plCoreWindowFromNative(SDL_GetWindowFromID(e.window.windowID));
  if (!w) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE: plCorePostFromBackend(w, PL_MSG_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: plCorePostFromBackend(w, PL_MSG_ACTIVATE, PL_WA_ACTIVE, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: plCorePostFromBackend(w, PL_MSG_ACTIVATE, PL_WA_INACTIVE, 0); break;
    case SDL_WINDOWEVENT_MINIMIZED: plCorePostFromBackend(w, PL_MSG_ACTIVATE, PL_WA_INACTIVE, 1); break;
    case SDL_WINDOWEVENT_RESTORED: plCorePostFromBackend(w, PL_MSG_ACTIVATE, PL_WA_ACTIVE, 0); break;
    case SDL_WINDOWEVENT_MOVED: plCorePostFromBackend(w, PL_MSG_MOVE, e.window.data1, e.window.data2); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: plCorePostFromBackend(w, PL_MSG_SIZE, e.window.data1, e.window.data2); break;
    case SDL_WINDOWEVENT_EXPOSED: plCorePostFromBackend(w, PL_MSG_PAINT, 0, 0); break;
    default: break;
  }
}

void poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
}

void wait(uint32_t ms) {
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(ms))) translate(e);
}

int messageBox(void* owner, const char* text, const char* caption, unsigned flags) {
  std::fprintf(stderr, "[message box] %s: %s\n", caption, text);
  std::fflush(stderr);
  Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
  unsigned icon = flags & 0xF0;
  if (icon == PL_MB_ICONHAND) kind = SDL_MESSAGEBOX_ERROR;
  if (icon == PL_MB_ICONEXCLAMATION) kind = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  unsigned type = flags & 0xF;
  if (type == PL_MB_YESNO) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PL_IDYES, "Yes"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PL_IDNO, "No"};
    count = 2;
  } else if (type == PL_MB_OKCANCEL) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PL_IDOK, "OK"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PL_IDCANCEL, "Cancel"};
    count = 2;
  } else {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PL_IDOK, "OK"};
    count = 1;
  }
  // SDL places a box with an owner by the owner's position counted twice where no window manager
  // has reparented the window (a 640 x 480 window centred on a 1280 x 960 display puts the box
  // at its lower right). The box is centred on the display instead, unless the owner lies at the
  // display's origin (full screen), where both placements agree and the owner keeps the box
  // above it.
  SDL_Window* parent = static_cast<SDL_Window*>(owner);
  if (parent) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(parent, &x, &y);
    const bool shown = (SDL_GetWindowFlags(parent) & SDL_WINDOW_SHOWN) != 0;
    if (!shown || x != 0 || y != 0) parent = nullptr;
  }
  SDL_MessageBoxData data{kind, parent, caption, text, count, buttons, nullptr};
  int pressed = buttons[0].buttonid;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) pressed = buttons[count - 1].buttonid;
  return pressed;
}

void showCursor(bool show) {
  if (gStarted) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

const plCoreDriver kDriver = {
    "sdl",         available,  init,         shutdown,           createWindow,
    destroyWindow, showWindow, setTitle,     clientRect,         isMinimized,
    restore,       poll,       wait,         messageBox,         showCursor,
    raise,         workArea,   grabKeyboard, inhibitScreenSaver,
};

}  // namespace

const plCoreDriver* plCoreSdlDriver() { return &kDriver; }
