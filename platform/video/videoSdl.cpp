// The SDL2 video backend: the presented frame goes into a streaming texture of the screen's
// 16-bit format and is drawn into the main window, scaled to fill it with its aspect kept
// (black bars only where the aspects differ). Full screen is the desktop's full screen;
// KORV3_WINDOWED=1 keeps a resizable window instead, a whole multiple of the mode's size. Where
// the picture lands is recorded for the input backend, which maps the pointer through it.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/plCoreDriver.h"
#include "video/plVideoDriver.h"

#ifdef KORV3_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

struct SdlVideo {
  SDL_Window* window = nullptr;
  Uint32 windowId = 0;  // to notice a window destroyed (with its renderer) behind our back
  SDL_Renderer* renderer = nullptr;
  bool rendererWithoutGL = false;  // made without a GL context (software renderer)
  SDL_Texture* texture = nullptr;
  Uint32 textureFormat = 0;
  int textureW = 0, textureH = 0;
  bool wasFullScreen = false;
  int oldW = 0, oldH = 0;
  bool sized = false;  // a windowed mode has given the window its size
};

SdlVideo gVid;

bool windowedRequested() {
  const char* w = std::getenv("KORV3_WINDOWED");
  return w && *w && std::strcmp(w, "0") != 0;
}

void dropTexture() {
  if (gVid.texture) SDL_DestroyTexture(gVid.texture);
  gVid.texture = nullptr;
  gVid.textureW = gVid.textureH = 0;
  gVid.textureFormat = 0;
}

// True while the window we show in still exists.
bool windowAlive() { return gVid.window && SDL_GetWindowFromID(gVid.windowId) == gVid.window; }

void restoreMode() {
  if (!windowAlive()) {
    gVid = {};  // the window took its renderer and texture with it
    return;
  }
  dropTexture();
  if (gVid.renderer) SDL_DestroyRenderer(gVid.renderer);
  gVid.renderer = nullptr;
  if (gVid.window) {
    if (!gVid.wasFullScreen) {
      SDL_SetWindowFullscreen(gVid.window, 0);
      SDL_SetWindowBordered(gVid.window, SDL_TRUE);
    }
    if (gVid.oldW > 0 && gVid.oldH > 0) SDL_SetWindowSize(gVid.window, gVid.oldW, gVid.oldH);
  }
  gVid = {};
}

#ifdef KORV3_HAVE_X11
// True when a window manager runs on the X display (it advertises itself on the root window).
bool x11HasWindowManager(Display* d) {
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int rc =
      XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return rc == Success && type == XA_WINDOW && count == 1;
}
#endif

// Without a window manager nobody carries out a full-screen request: the X window keeps its
// size while SDL draws for the whole display, so only a corner of the picture would show.
// The window is then made to cover the display by hand.
void coverDisplayWithoutWindowManager(SDL_Window* win) {
#ifdef KORV3_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* d = info.info.x11.display;
  if (x11HasWindowManager(d)) return;
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win), &bounds) != 0) return;
  XMoveResizeWindow(d, info.info.x11.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                    static_cast<unsigned>(bounds.h));
  XRaiseWindow(d, info.info.x11.window);
  XFlush(d);
#else
  (void)win;
#endif
}

bool makeRenderer() {
  if (gVid.renderer) return true;
  if (!gVid.rendererWithoutGL) gVid.renderer = SDL_CreateRenderer(gVid.window, -1, SDL_RENDERER_ACCELERATED);
  if (!gVid.renderer) gVid.renderer = SDL_CreateRenderer(gVid.window, -1, SDL_RENDERER_SOFTWARE);
  if (!gVid.renderer) std::fprintf(stderr, "video: SDL_CreateRenderer: %s\n", SDL_GetError());
  return gVid.renderer != nullptr;
}

bool setMode(plWindow window, int width, int height, bool fullScreen) {
  auto* win = static_cast<SDL_Window*>(plWindowNative(window));
  if (!win) {
    std::fprintf(stderr, "video: the window has no native window to show the display in\n");
    return false;
  }
  if (gVid.window && (gVid.window != win || !windowAlive())) restoreMode();
  if (!gVid.window) {
    gVid.window = win;
    gVid.windowId = SDL_GetWindowID(win);
    gVid.wasFullScreen = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_GetWindowSize(win, &gVid.oldW, &gVid.oldH);
  }
  bool cover = false;
  if (fullScreen && !windowedRequested()) {
    // The window is first made a borderless one over the whole display: where nobody carries
    // out the full-screen request (no window manager), it still covers the display, and the
    // picture is scaled to it instead of showing in a mode-sized window.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win), &bounds) == 0) {
      SDL_SetWindowBordered(win, SDL_FALSE);
      SDL_SetWindowPosition(win, bounds.x, bounds.y);
      SDL_SetWindowSize(win, bounds.w, bounds.h);
    }
    if (SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      std::fprintf(stderr, "video: full screen refused (%s); staying in a window\n", SDL_GetError());
    else
      cover = true;
  } else {
    SDL_SetWindowFullscreen(win, 0);
    SDL_SetWindowBordered(win, SDL_TRUE);
    SDL_SetWindowResizable(win, SDL_TRUE);
    // The first mode sizes the window: the largest whole multiple of the mode's size that fits
    // the display's usable part (a 640 x 480 menu is no postage stamp on a large display). Later
    // modes keep the window as it is, the picture scaled to it, so the window neither jumps
    // when a mission starts nor forgets a size the player gave it.
    if (!gVid.sized) {
      int times = 1;
      SDL_Rect usable;
      const int display = SDL_GetWindowDisplayIndex(win);
      if (width > 0 && height > 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0)
        times = std::max(1, std::min(usable.w / width, usable.h / height));
      SDL_SetWindowSize(win, width * times, height * times);
      SDL_SetWindowPosition(win, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
      gVid.sized = true;
    }
  }
  SDL_ShowWindow(win);
  // With the 3-D device's GL context on this thread the picture is shown without one of ours:
  // a thread has one current context at a time.
  const bool withoutGL = plVidPresentsWithoutGL();
  if (gVid.renderer && withoutGL != gVid.rendererWithoutGL) {
    dropTexture();
    SDL_DestroyRenderer(gVid.renderer);
    gVid.renderer = nullptr;
  }
  gVid.rendererWithoutGL = withoutGL;
  // The software renderer's window framebuffer must not be a GL texture either.
  if (withoutGL) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // With the 3-D device the renderer waits for the first picture presented through this layer:
  // a device drawing into the window itself presents there, and no renderer may share it.
  if (!gVid.renderer && !withoutGL && !makeRenderer()) return false;
  // After the renderer: making it may build the window anew.
  if (cover) coverDisplayWithoutWindowManager(win);
  return true;
}

// The largest picture of the frame's aspect that fits the output, centred.
SDL_Rect fitRect(int outW, int outH, int w, int h) {
  SDL_Rect r{0, 0, outW, outH};
  if (w <= 0 || h <= 0 || outW <= 0 || outH <= 0) return r;
  if (static_cast<int64_t>(outW) * h <= static_cast<int64_t>(outH) * w) {
    r.w = outW;
    r.h = static_cast<int>(static_cast<int64_t>(outW) * h / w);
  } else {
    r.h = outH;
    r.w = static_cast<int>(static_cast<int64_t>(outH) * w / h);
  }
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

void present(const uint16_t* pixels, int width, int height, int pitch, const plVidPixelFormat& format) {
  if (!windowAlive() || !makeRenderer()) return;
  const Uint32 fmt = (format.greenMask == 0x03E0) ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
  if (!gVid.texture || gVid.textureW != width || gVid.textureH != height || gVid.textureFormat != fmt) {
    dropTexture();
    gVid.texture = SDL_CreateTexture(gVid.renderer, fmt, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!gVid.texture) {
      std::fprintf(stderr, "video: SDL_CreateTexture: %s\n", SDL_GetError());
      return;
    }
    gVid.textureW = width;
    gVid.textureH = height;
    gVid.textureFormat = fmt;
  }
  SDL_UpdateTexture(gVid.texture, nullptr, pixels, pitch);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(gVid.renderer, &outW, &outH);
  SDL_Rect dst = fitRect(outW, outH, width, height);
  // The pointer arrives in window coordinates, which differ from the renderer's pixels on a
  // scaled desktop.
  int winW = 0, winH = 0;
  SDL_GetWindowSize(gVid.window, &winW, &winH);
  const double kx = outW > 0 && winW > 0 ? static_cast<double>(winW) / outW : 1.0;
  const double ky = outH > 0 && winH > 0 ? static_cast<double>(winH) / outH : 1.0;
  plCoreSetPresentMap(width, height,
                      plRect{static_cast<int>(dst.x * kx), static_cast<int>(dst.y * ky),
                             static_cast<int>((dst.x + dst.w) * kx), static_cast<int>((dst.y + dst.h) * ky)});
  SDL_SetRenderDrawColor(gVid.renderer, 0, 0, 0, 255);
  SDL_RenderClear(gVid.renderer);
  SDL_RenderCopy(gVid.renderer, gVid.texture, nullptr, &dst);
  SDL_RenderPresent(gVid.renderer);
}

const plVideoDriver kDriver = {"sdl", setMode, restoreMode, present};

}  // namespace

const plVideoDriver* plVideoSdlDriver() { return &kDriver; }
