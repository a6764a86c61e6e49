// The SDL2 core backend: a real window, its events and message boxes.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "core/plCoreDriver.h"
#include "core/plText.h"

#ifdef KORV3_HAVE_X11
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace {

bool gStarted = false;

#ifdef KORV3_HAVE_X11
// The X server went away (it ended, or the connection broke). Xlib ends the process after this
// handler whatever it does, through exit(), whose destructors would tear down windows, the 3-D
// device and the sound over a connection that is gone: the program ends here instead, with a
// line in its error log and status 1, its logs written out first.
int displayLost(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "The connection to the display %s was lost: the game ends.\n", name && *name ? name : "");
  std::fflush(nullptr);
  ::_exit(1);
}
#endif

bool available() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

bool init() {
  if (gStarted) return true;
  // Windows on X take their GL contexts through GLX, SDL's default there: on a software
  // rasteriser its buffer swap hands the picture to the X server through shared memory, where
  // EGL's X11 platform sends every pixel down the socket. The device's EGL contexts (the
  // offscreen and the spare one) release a GLX context current on the thread before they are
  // made current, and give it back after (platform/gl).
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return false;
  }
#ifdef KORV3_HAVE_X11
  // After SDL's start, which may set a handler of its own.
  if (std::strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") == 0)
    XSetIOErrorHandler(displayLost);
#endif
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

void minimize(void* native) {
  if (native) SDL_MinimizeWindow(static_cast<SDL_Window*>(native));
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

// The box of our own, drawn with the platform's outline text in SDL's message-box colours, for a
// desktop where SDL can show none (no dialog program and none of the core X fonts its own box
// is drawn with). It stands centred on the display until a button, Return, Escape or the
// window's close answers it; -1 when it cannot be made.
int ownMessageBox(const char* text, const char* caption, const SDL_MessageBoxButtonData* buttons, int count) {
  if (!gStarted && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return -1;
  plFontDesc desc;
  desc.height = -15;
  plFont* font = plTextCreateFont(desc);
  if (!font) return -1;
  constexpr int kMargin = 16, kLineWidth = 600, kButtonWidth = 96, kButtonHeight = 28;
  // The text in lines no wider than kLineWidth, broken at spaces and at its own line breaks.
  std::vector<std::string> lines;
  const auto width = [&](const std::string& t) {
    int w = 0, h = 0;
    plTextMeasure(font, t, &w, &h);
    return w;
  };
  for (const char* p = text ? text : ""; *p;) {
    std::string line;
    while (*p && *p != '\n') {
      const char* end = p;
      while (*end && *end != ' ' && *end != '\n') ++end;
      const std::string word(p, end);
      if (!line.empty() && width(line + " " + word) > kLineWidth) break;
      line += (line.empty() ? "" : " ") + word;
      p = *end == ' ' ? end + 1 : end;
    }
    if (*p == '\n') ++p;
    lines.push_back(line);
  }
  plTextMetrics metrics{};
  plTextGetMetrics(font, &metrics);
  const int lineHeight = std::max(metrics.height, 1);
  int w = count * (kButtonWidth + kMargin) + kMargin;
  for (const std::string& l : lines) w = std::max(w, width(l) + 2 * kMargin);
  const int h = kMargin * 3 + lineHeight * int(lines.size()) + kButtonHeight;
  SDL_Window* window = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
  if (!window || !picture) {
    if (window) SDL_DestroyWindow(window);
    SDL_FreeSurface(picture);
    plTextFreeFont(font);
    return -1;
  }
  const auto fill = [&](int x, int y, int rw, int rh, int r, int g, int b) {
    SDL_Rect rect{x, y, rw, rh};
    SDL_FillRect(picture, &rect, SDL_MapRGB(picture->format, Uint8(r), Uint8(g), Uint8(b)));
  };
  const plTextTarget target{static_cast<uint16_t*>(picture->pixels), w, h, picture->pitch, 6};
  const uint32_t textColour = 209 | 207 << 8 | 205 << 16;
  fill(0, 0, w, h, 56, 54, 53);
  for (size_t i = 0; i < lines.size(); ++i)
    plTextDraw(font, target, kMargin, kMargin + int(i) * lineHeight, lines[i], textColour);
  std::vector<SDL_Rect> places;
  const int buttonsTop = h - kMargin - kButtonHeight;
  for (int i = 0; i < count; ++i) {
    const SDL_Rect r{w - (count - i) * (kButtonWidth + kMargin), buttonsTop, kButtonWidth, kButtonHeight};
    places.push_back(r);
    fill(r.x, r.y, r.w, r.h, 140, 135, 129);
    fill(r.x + 1, r.y + 1, r.w - 2, r.h - 2, 105, 102, 99);
    const std::string label = buttons[i].text ? buttons[i].text : "";
    plTextDraw(font, target, r.x + (r.w - width(label)) / 2, r.y + (r.h - lineHeight) / 2, label, textColour);
  }
  plTextFreeFont(font);
  const auto answer = [&](Uint32 flag) {
    for (int i = 0; i < count; ++i)
      if (buttons[i].flags & flag) return buttons[i].buttonid;
    return -2;
  };
  int pressed = -2;
  while (pressed == -2) {
    if (SDL_Surface* shown = SDL_GetWindowSurface(window)) {
      SDL_BlitSurface(picture, nullptr, shown, nullptr);
      SDL_UpdateWindowSurface(window);
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    const bool ours = e.type == SDL_WINDOWEVENT || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_KEYDOWN
                          ? SDL_GetWindowFromID(e.window.windowID) == window
                          : false;
    if (e.type == SDL_QUIT || (ours && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
      pressed = answer(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    if (ours && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RETURN)
      pressed = answer(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
    if (ours && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
      pressed = answer(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    if (ours && e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
      const SDL_Point at{e.button.x, e.button.y};
      for (int i = 0; i < count; ++i)
        if (SDL_PointInRect(&at, &places[size_t(i)])) pressed = buttons[i].buttonid;
    }
    if (pressed == -2 && e.type == SDL_QUIT) pressed = buttons[count - 1].buttonid;
  }
  SDL_FreeSurface(picture);
  SDL_DestroyWindow(window);
  return pressed;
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
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    std::fprintf(stderr, "[message box] SDL's own box could not be shown (%s): the game draws its own\n",
                 SDL_GetError());
    std::fflush(stderr);
    pressed = ownMessageBox(text, caption, buttons, count);
  }
  if (pressed < 0) pressed = buttons[count - 1].buttonid;
  return pressed;
}

void showCursor(bool show) {
  if (gStarted) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

const plCoreDriver kDriver = {
    "sdl",         available,  init,         shutdown,           createWindow,
    destroyWindow, showWindow, setTitle,     clientRect,         isMinimized,
    restore,       poll,       wait,         messageBox,         showCursor,
    raise,         workArea,   grabKeyboard, inhibitScreenSaver, minimize,
};

}  // namespace

const plCoreDriver* plCoreSdlDriver() { return &kDriver; }
