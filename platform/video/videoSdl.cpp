// The SDL2 video backend: the presented frame goes to the main window, scaled to fill it with its
// aspect kept (black bars only where the aspects differ), by a presenting thread of its own: the
// game draws its next frame while the last one goes to the screen (which waits for the display
// server), and waits only before it writes again the picture being read. With a renderer that
// draws on a graphics card the picture goes into a streaming texture in a format the renderer
// takes as it is (converted into it where it is locked, with no copy between) and the card
// scales it; where GL draws on the processor (llvmpipe) or there is none, the picture is scaled
// and converted in one pass straight into the window's own memory, which the display server
// reads (its scaling on the processor cost the frame rate). With the 3-D device's GL context on
// the game's thread, the game's thread presents through a software renderer itself. Full screen
// is the desktop's full screen; KORV3_WINDOWED=1 keeps a resizable window instead, a whole
// multiple of the mode's size. Where the picture lands is recorded for the input backend, which
// maps the pointer through it.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/plCoreDriver.h"
#include "video/pictureScale.h"
#include "video/plVideoDriver.h"

#ifdef KORV3_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

// ---- the picture into the texture --------------------------------------------------------------

using plvideo::Picture;

// The renderer's texture format for the picture: the picture's own when the renderer takes it as
// it is, else a 32-bit one it takes (the picture converted into it), else the picture's own (the
// renderer converts it).
Uint32 textureFormatFor(SDL_Renderer* renderer, Uint32 own) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return own;
  for (Uint32 i = 0; i < info.num_texture_formats; ++i)
    if (info.texture_formats[i] == own) return own;
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    const Uint32 f = info.texture_formats[i];
    if (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888) return f;
  }
  return own;
}

// A renderer and its streaming texture.
struct Screen {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  Uint32 pictureFormat = 0, textureFormat = 0;
  int textureW = 0, textureH = 0;

  void dropTexture() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    textureW = textureH = 0;
    pictureFormat = textureFormat = 0;
  }
  void drop() {
    dropTexture();
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }

  // Puts the picture into the texture. read: called once the picture's pixels are no longer
  // read. False when there is no texture to show.
  template <class Read>
  bool fill(const Picture& p, Read&& read) {
    const Uint32 own = p.rgb555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
    if (!texture || textureW != p.width || textureH != p.height || pictureFormat != own) {
      dropTexture();
      const Uint32 format = textureFormatFor(renderer, own);
      texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, p.width, p.height);
      if (!texture) {
        std::fprintf(stderr, "video: SDL_CreateTexture: %s\n", SDL_GetError());
        read();
        return false;
      }
      textureW = p.width;
      textureH = p.height;
      pictureFormat = own;
      textureFormat = format;
    }
    if (textureFormat == own) {
      SDL_UpdateTexture(texture, nullptr, p.pixels, p.pitch);
      read();
      return true;
    }
    // The texture's memory locked and the picture converted into it where it lies.
    void* memory = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &memory, &pitch) != 0) {
      read();
      return false;
    }
    for (int y = 0; y < p.height; ++y)
      plvideo::widenRow(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + static_cast<size_t>(y) * pitch),
                        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(p.pixels) +
                                                          static_cast<size_t>(y) * p.pitch),
                        p.width, p.rgb555);
    read();
    SDL_UnlockTexture(texture);
    return true;
  }
};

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

// Draws the texture over black, scaled to fit the renderer's output.
void show(Screen& s, int width, int height) {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(s.renderer, &outW, &outH);
  const SDL_Rect dst = fitRect(outW, outH, width, height);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, s.texture, nullptr, &dst);
  SDL_RenderPresent(s.renderer);
}

// ---- the picture into the window's memory ---------------------------------------------------------

// Draws the picture into rectangle dst of the window's surface: widened into its 8-bit channels,
// or as it is into a surface of the picture's own 16-bit format. False for any other format.
bool drawInto(SDL_Surface* surface, const SDL_Rect& dst, const Picture& p, plvideo::PictureScaler& scaler) {
  const SDL_PixelFormat* f = surface->format;
  const Uint32 own = p.rgb555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
  const bool wide =
      f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu;
  if (!wide && f->format != own) return false;
  auto* at = static_cast<uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(dst.y) * surface->pitch +
             static_cast<std::ptrdiff_t>(dst.x) * f->BytesPerPixel;
  scaler.draw(p, at, surface->pitch, dst.w, dst.h, wide);
  return true;
}

// ---- the presenting thread ---------------------------------------------------------------------

// Shows the pictures on a thread of its own, through a renderer (made on the game's thread, whose
// GL context it then gives up) or, with none, in the window's memory. The game's thread hands
// over one picture at a time and waits, before it writes the picture's pixels again, until they
// have been read.
class Presenter {
 public:
  bool running() const { return thread_.joinable(); }

  void start(SDL_Window* window, SDL_Renderer* renderer) {
    stop();
    window_ = window;
    screen_ = Screen{};
    screen_.renderer = renderer;
    // A thread has the renderer's GL context current at a time: the presenting one from now on.
    if (renderer) SDL_GL_MakeCurrent(window, nullptr);
    placed_ = SDL_Rect{0, 0, 0, 0};
    surface_ = nullptr;
    stopping_ = false;
    queued_ = reading_ = false;
    thread_ = std::thread([this] { run(); });
  }

  // Waits for the pictures handed over to be on the screen, ends the thread and gives the
  // renderer back to the calling thread (null when none ran).
  SDL_Renderer* stop() {
    if (!thread_.joinable()) return nullptr;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    SDL_Renderer* r = screen_.renderer;
    screen_.renderer = nullptr;
    return r;
  }

  // Hands the picture over (the last one has been read: the video layer waited for it before
  // writing these pixels).
  void post(const Picture& p) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      done_.wait(hold, [this] { return !queued_ && !reading_; });
      picture_ = p;
      queued_ = true;
    }
    wake_.notify_all();
  }

  // Returns once the picture handed over has been read.
  void finish() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return !queued_ && !reading_; });
  }

  // The renderer's output size as last drawn (0 before the first picture).
  void outputSize(int* w, int* h) const {
    *w = outW_.load(std::memory_order_relaxed);
    *h = outH_.load(std::memory_order_relaxed);
  }

 private:
  void run() {
    for (;;) {
      Picture p;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [this] { return queued_ || stopping_; });
        if (!queued_) break;
        p = picture_;
        queued_ = false;
        reading_ = true;
      }
      auto read = [this] {
        {
          std::lock_guard<std::mutex> hold(mutex_);
          reading_ = false;
        }
        done_.notify_all();
      };
      if (!screen_.renderer) {
        toWindow(p, read);
        continue;
      }
      const bool shown = screen_.fill(p, read);
      if (shown) {
        show(screen_, p.width, p.height);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(screen_.renderer, &w, &h);
        outW_.store(w, std::memory_order_relaxed);
        outH_.store(h, std::memory_order_relaxed);
      }
    }
    // The texture goes with the thread; the renderer's context is given back.
    screen_.dropTexture();
    if (screen_.renderer) SDL_GL_MakeCurrent(window_, nullptr);
  }

  // The picture into the window's memory, scaled to fit; the display server is handed the
  // picture's part, or the whole window (its black bars) when it is new or the picture moved.
  // read() is called once the picture's pixels are no longer read: before the display server
  // takes the window's memory (the update waits for it to have copied the window, and the game
  // may meanwhile write its next picture).
  template <class Read>
  void toWindow(const Picture& p, const Read& read) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
      read();
      return;
    }
    const SDL_Rect dst = fitRect(surface->w, surface->h, p.width, p.height);
    const bool fresh = surface != surface_ || dst.x != placed_.x || dst.y != placed_.y || dst.w != placed_.w ||
                       dst.h != placed_.h || surface->w != surfaceW_ || surface->h != surfaceH_;
    if (fresh) SDL_FillRect(surface, nullptr, 0);
    const bool drawn = drawInto(surface, dst, p, scaler_);
    read();
    if (!drawn) {
      if (!unshown_) std::fprintf(stderr, "video: the window's pixel format cannot show the picture\n");
      unshown_ = true;
      return;
    }
    if (fresh)
      SDL_UpdateWindowSurface(window_);
    else
      SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
    surface_ = surface;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    placed_ = dst;
    outW_.store(surface->w, std::memory_order_relaxed);
    outH_.store(surface->h, std::memory_order_relaxed);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Picture picture_;
  bool queued_ = false, reading_ = false, stopping_ = false;
  SDL_Window* window_ = nullptr;
  Screen screen_;
  // Without a renderer: the window's surface last drawn in, its size and where the picture lay.
  plvideo::PictureScaler scaler_;
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  SDL_Rect placed_{0, 0, 0, 0};
  bool unshown_ = false;
  std::atomic<int> outW_{0}, outH_{0};
};

// ---- the window ----------------------------------------------------------------------------------

struct SdlVideo {
  SDL_Window* window = nullptr;
  Uint32 windowId = 0;             // to notice a window destroyed (with its renderer) behind our back
  bool rendererWithoutGL = false;  // made without a GL context (software renderer)
  // The renderer when the game's thread presents itself (without GL), or the one made for the
  // presenting thread before it runs; none and toSurface: the window's memory.
  Screen screen;
  bool toSurface = false;
  bool wasFullScreen = false;
  int oldW = 0, oldH = 0;
  bool sized = false;  // a windowed mode has given the window its size
};

SdlVideo gVid;
Presenter gPresenter;

bool windowedRequested() {
  const char* w = std::getenv("KORV3_WINDOWED");
  return w && *w && std::strcmp(w, "0") != 0;
}

// True while the window we show in still exists.
bool windowAlive() { return gVid.window && SDL_GetWindowFromID(gVid.windowId) == gVid.window; }

// Ends the presenting thread; its renderer is the game thread's again.
void stopPresenter() {
  if (SDL_Renderer* r = gPresenter.stop()) gVid.screen.renderer = r;
}

// The core destroys a window (and SDL the renderer with it): not while the thread draws in it.
void onWindowDestroy(void* native) {
  if (native && native == gVid.window) stopPresenter();
}

void dropRenderer() {
  stopPresenter();
  gVid.screen.drop();
}

void restoreMode() {
  if (!windowAlive()) {
    // The window took its renderer with it: the thread stops without touching either.
    stopPresenter();
    gVid = {};
    return;
  }
  dropRenderer();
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

// The renderer of the game's thread when the 3-D device holds GL on it: SDL's software one.
bool makeRenderer() {
  Screen& s = gVid.screen;
  if (s.renderer) return true;
  s.renderer = SDL_CreateRenderer(gVid.window, -1, SDL_RENDERER_SOFTWARE);
  if (!s.renderer) std::fprintf(stderr, "video: SDL_CreateRenderer: %s\n", SDL_GetError());
  return s.renderer != nullptr;
}

// True when the renderer draws on a graphics card: GL that runs on the processor (llvmpipe,
// softpipe) scales a picture slower than the processor does with a table.
bool drawsOnCard(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return true;
  // Its context is current on this thread while it is new.
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
  if (!name) return false;
  const char* n = reinterpret_cast<const char*>(name);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"})
    if (std::strstr(n, soft)) return false;
  return true;
}

// How pictures reach the window when no 3-D device holds GL on the game's thread: through a
// renderer that draws on a graphics card, else into the window's memory.
void chooseScreen() {
  if (gVid.screen.renderer || gVid.toSurface || gPresenter.running()) return;
  SDL_Renderer* r = SDL_CreateRenderer(gVid.window, -1, SDL_RENDERER_ACCELERATED);
  if (r && drawsOnCard(r)) {
    gVid.screen.renderer = r;
    return;
  }
  if (r) SDL_DestroyRenderer(r);
  // The window's own memory (shared with an X server), not a texture SDL would draw it through.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  gVid.toSurface = true;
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
  // The window changes on this thread only while nobody else draws into it.
  stopPresenter();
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
  if (withoutGL != gVid.rendererWithoutGL) {
    gVid.screen.drop();
    gVid.toSurface = false;
  }
  gVid.rendererWithoutGL = withoutGL;
  // The software renderer's window framebuffer must not be a GL texture either.
  if (withoutGL) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // With the 3-D device the renderer waits for the first picture presented through this layer:
  // a device drawing into the window itself presents there, and no renderer may share it.
  if (!withoutGL) chooseScreen();
  // After the renderer: making it may build the window anew.
  if (cover) coverDisplayWithoutWindowManager(win);
  return true;
}

void present(const uint16_t* pixels, int width, int height, int pitch, const plVidPixelFormat& format) {
  if (!windowAlive()) return;
  const Picture picture{pixels, width, height, pitch, format.greenMask == 0x03E0};
  if (gVid.rendererWithoutGL) {
    if (!makeRenderer()) return;
  } else if (!gPresenter.running()) {
    // The presenting thread takes the renderer (or the window's memory) with the first picture.
    chooseScreen();
    if (!gVid.screen.renderer && !gVid.toSurface) return;
    gVid.screen.dropTexture();
    plCoreSetWindowDestroyHook(onWindowDestroy);
    gPresenter.start(gVid.window, gVid.screen.renderer);
    gVid.screen.renderer = nullptr;
  }
  int outW = 0, outH = 0;
  if (gPresenter.running()) {
    gPresenter.post(picture);
    gPresenter.outputSize(&outW, &outH);
    if (outW <= 0 || outH <= 0) SDL_GetWindowSize(gVid.window, &outW, &outH);
  } else {
    if (gVid.screen.fill(picture, [] {})) show(gVid.screen, width, height);
    SDL_GetRendererOutputSize(gVid.screen.renderer, &outW, &outH);
  }
  const SDL_Rect dst = fitRect(outW, outH, width, height);
  // The pointer arrives in window coordinates, which differ from the renderer's pixels on a
  // scaled desktop.
  int winW = 0, winH = 0;
  SDL_GetWindowSize(gVid.window, &winW, &winH);
  const double kx = outW > 0 && winW > 0 ? static_cast<double>(winW) / outW : 1.0;
  const double ky = outH > 0 && winH > 0 ? static_cast<double>(winH) / outH : 1.0;
  plCoreSetPresentMap(width, height,
                      plRect{static_cast<int>(dst.x * kx), static_cast<int>(dst.y * ky),
                             static_cast<int>((dst.x + dst.w) * kx), static_cast<int>((dst.y + dst.h) * ky)});
}

void finish() { gPresenter.finish(); }

const plVideoDriver kDriver = {"sdl", setMode, restoreMode, present, finish};

}  // namespace

const plVideoDriver* plVideoSdlDriver() { return &kDriver; }
