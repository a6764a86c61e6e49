// The developer dialogs' windows: a fixed window drawn into a 16-bit picture equals its
// reference, a scripted click reaches its button, the three-state box cycles, the windows
// are drawn over the presented frame, and ImGui's OpenGL3 backend draws them on the OpenGL
// device's context, and ImGui's SDL2 backend feeds them from the core's raw events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devui/plDevUi.h"
#if __has_include(<epoxy/egl.h>)
#include <epoxy/egl.h>
#define KORV3_DEVUI_TEST_EGL 1
#endif
#include "gl/plGl.h"
#include "testSupport.h"

#if __has_include(<SDL2/SDL.h>)
#include <SDL2/SDL.h>

#include "core/plCore.h"
#include "core/plCoreDriver.h"
#define KORV3_DEVUI_TEST_SDL 1
#endif

namespace {

constexpr int kW = 320, kH = 240;

struct Sample {
  int clicks = 0;
  int combo = 1;
  int three = 2;
  int check = 1;
  int radio = 0;
  std::string edit = "42";
  std::vector<std::string> items{"Direct", "Zig Zag", "Circle"};
};

void drawSample(void* ctx) {
  auto* s = static_cast<Sample*>(ctx);
  plDevUiCombo("Strategy", s->items, &s->combo);
  if (plDevUiBeginTabs("pages")) {
    if (plDevUiTab("p1")) {
      plDevUiCheck3("Enable Now", &s->three);
      plDevUiCheck("Always active", &s->check);
      plDevUiRadio("Friend", &s->radio, 0);
      plDevUiSameLine();
      plDevUiRadio("Foe", &s->radio, 1);
      plDevUiEdit("Skin", &s->edit, 8);
      plDevUiEndTab();
    }
    if (plDevUiTab("p2")) plDevUiEndTab();
    plDevUiEndTabs();
  }
  if (plDevUiButton("Apply")) ++s->clicks;
}

class DevUi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plDevUiInit()); }
  void TearDown() override { plDevUiShutdown(); }
  // One frame with the input, drawn over a grey picture.
  std::vector<uint16_t> frame(const plDevUiInput& in) {
    plDevUiFrame(in, 1.0f / 30, kW, kH);
    std::vector<uint16_t> px(kW * kH, 0x4208);
    plDevUiRender(px.data(), kW, kH, kW * 2, 0xF800, 0x07E0, 0x001F);
    return px;
  }
  Sample sample;
};

TEST_F(DevUi, FixedWindowEqualsItsReference) {
  plDevUiOpen("Sample", 10, 10, 280, 200, drawSample, &sample);
  plDevUiInput idle;
  frame(idle);  // the first frame lays out; the second draws settled
  const std::vector<uint16_t> px = frame(idle);
  EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/devuiWindow.ppm", px.data(), kW, kH, kW * 2, 6), "");
  // Something was drawn over the background.
  EXPECT_NE(std::count(px.begin(), px.end(), uint16_t{0x4208}), kW * kH);
}

TEST_F(DevUi, ScriptedClickReachesTheButtonNotTheGame) {
  // A window of its own with only the button, so that its place is known.
  struct Btn {
    int clicks = 0;
  } b;
  plDevUiOpen(
      "B", 100, 100, 120, 60,
      [](void* c) {
        if (plDevUiButton("Apply")) ++static_cast<Btn*>(c)->clicks;
      },
      &b);
  plDevUiInput in;
  in.x = 5;
  in.y = 5;
  frame(in);
  EXPECT_FALSE(plDevUiWantsMouse());  // the cursor outside the window stays with the game
  // The button sits under the title bar at the window's padding.
  in.x = 100 + 8 + 10;
  in.y = 100 + 19 + 4 + 6;
  frame(in);
  EXPECT_TRUE(plDevUiWantsMouse());
  in.down[0] = true;
  frame(in);
  in.down[0] = false;
  frame(in);
  EXPECT_EQ(b.clicks, 1);
}

TEST_F(DevUi, ThreeStateBoxCyclesAndWindowsClose) {
  struct T {
    int state = 0;
  } t;
  const int id = plDevUiOpen(
      "T", 0, 0, 200, 80, [](void* c) { plDevUiCheck3("Enable Now", &static_cast<T*>(c)->state); }, &t);
  plDevUiInput in;
  in.x = 8 + 9;
  in.y = 19 + 4 + 9;
  frame(in);
  const int expected[] = {1, 2, 0};
  for (int want : expected) {
    in.down[0] = true;
    frame(in);
    in.down[0] = false;
    frame(in);
    EXPECT_EQ(t.state, want);
  }
  EXPECT_EQ(plDevUiWindowCount(), 1);
  plDevUiClose(id);
  EXPECT_FALSE(plDevUiIsOpen(id));
  EXPECT_EQ(plDevUiWindowCount(), 0);
  EXPECT_FALSE(plDevUiFrame(in, 0.1f, kW, kH));
}

// Once the last window is closed nothing more is drawn, though no frame ran since (the game
// runs no frame without windows): a closed window leaves no ghost over the pictures after.
TEST_F(DevUi, AClosedWindowIsNotDrawnAgain) {
  const int id = plDevUiOpen("Sample", 10, 10, 280, 200, drawSample, &sample);
  plDevUiInput idle;
  frame(idle);
  ASSERT_NE(frame(idle), std::vector<uint16_t>(kW * kH, 0x4208));
  plDevUiClose(id);
  std::vector<uint16_t> px(kW * kH, 0x4208);
  plDevUiRender(px.data(), kW, kH, kW * 2, 0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(px, std::vector<uint16_t>(kW * kH, 0x4208));
}

// With the OpenGL device open (its context on EGL's surfaceless platform), ImGui's OpenGL3
// backend draws the window over the picture: inside the window's rectangle the picture
// changes and agrees with our own renderer but for the text's filtering; outside it and in
// the device's own picture nothing changes. Closing the device frees the backend's objects
// with it, and a device opened again is drawn on afresh.
TEST_F(DevUi, TheOpenGl3BackendDrawsTheWindowOnTheDevicesContext) {
  korv3test::pinLlvmpipe();
  plGlSelect("gl");
  if (!plGlOpen(kW, kH, plGlPixelFormat{}, nullptr)) {
    plGlSelect(nullptr);
    GTEST_SKIP() << "no OpenGL context on EGL's surfaceless platform";
  }
  plGlClear(nullptr, true, 0x001F, true);
  std::vector<uint16_t> device(kW * kH), deviceAfter(kW * kH);
  plGlReadPixels(device.data(), kW * 2);
  constexpr int kX = 40, kY = 30, kWinW = 200, kWinH = 150;
  plDevUiOpen("Sample", kX, kY, kWinW, kWinH, drawSample, &sample);
  plDevUiInput idle;
  frame(idle);
  const std::vector<uint16_t> gl = frame(idle);
  EXPECT_STREQ(plDevUiRendererName(), "opengl3");
  std::vector<uint16_t> own(kW * kH, 0x4208);
  plDevUiUseOwnRenderer(true);
  plDevUiRender(own.data(), kW, kH, kW * 2, 0xF800, 0x07E0, 0x001F);
  plDevUiUseOwnRenderer(false);
  EXPECT_STREQ(plDevUiRendererName(), "own");
  int inside = 0, changed = 0, agree = 0, outsideChanged = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint16_t p = gl[static_cast<size_t>(y) * kW + x];
      if (x < kX || x >= kX + kWinW || y < kY || y >= kY + kWinH) {
        outsideChanged += p != 0x4208;
        continue;
      }
      ++inside;
      changed += p != 0x4208;
      const uint16_t o = own[static_cast<size_t>(y) * kW + x];
      agree += std::abs((p >> 11) - (o >> 11)) <= 1 && std::abs(((p >> 5) & 63) - ((o >> 5) & 63)) <= 2 &&
               std::abs((p & 31) - (o & 31)) <= 1;
    }
  EXPECT_GT(changed, inside * 9 / 10) << "the window is drawn in its rectangle";
  EXPECT_GT(agree, inside * 95 / 100) << "and looks as our own renderer draws it";
  EXPECT_EQ(outsideChanged, 0) << "nothing is drawn outside it";
  plGlReadPixels(deviceAfter.data(), kW * 2);
  EXPECT_EQ(deviceAfter, device) << "the device's own picture is left as it was";
  // The device closed under the backend, then opened again.
  plGlClose();
  std::vector<uint16_t> px(kW * kH, 0x4208);
  plDevUiRender(px.data(), kW, kH, kW * 2, 0xF800, 0x07E0, 0x001F);
  EXPECT_STREQ(plDevUiRendererName(), "own");
  ASSERT_TRUE(plGlOpen(kW, kH, plGlPixelFormat{}, nullptr));
  EXPECT_EQ(frame(idle), gl);
  EXPECT_STREQ(plDevUiRendererName(), "opengl3");
  plDevUiShutdown();
  plGlClose();
  plGlSelect(nullptr);
  EXPECT_EQ(plGlErrorCount(), 0);
}

// Counts, over a picture drawn on a grey background, the pixels of a rectangle that changed
// and that agree with another picture within a level or two, and the pixels outside it that
// changed.
struct Against {
  int inside = 0, changed = 0, agree = 0, outsideChanged = 0;
  Against(const std::vector<uint16_t>& px, const std::vector<uint16_t>& other, int rx, int ry, int rw, int rh) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint16_t p = px[static_cast<size_t>(y) * kW + x];
        if (x < rx || x >= rx + rw || y < ry || y >= ry + rh) {
          outsideChanged += p != 0x4208;
          continue;
        }
        ++inside;
        changed += p != 0x4208;
        const uint16_t o = other[static_cast<size_t>(y) * kW + x];
        agree += std::abs((p >> 11) - (o >> 11)) <= 1 && std::abs(((p >> 5) & 63) - ((o >> 5) & 63)) <= 2 &&
                 std::abs((p & 31) - (o & 31)) <= 1;
      }
  }
};

// On the software path (no device open) the backend draws in the spare context: made on the
// first frame that needs it, not before, and never while our own renderer is kept or, headless,
// unless asked. The window's rectangle is the backend's and agrees with our own renderer, the
// rest of the frame is left as it was. A device opened later takes the spare's place (the
// same picture, drawn in the device's context), the spare comes back when it closes, and
// shutting the layer down frees it.
TEST_F(DevUi, OnTheSoftwarePathTheOpenGl3BackendDrawsInASpareContext) {
  korv3test::pinLlvmpipe();
  plGlSelect(nullptr);
  uint16_t probe = 0;
  if (!plGlSpareDrawOver(
          &probe, 1, 1, 2, plGlPixelFormat{}, [](void*) {}, nullptr))
    GTEST_SKIP() << "no OpenGL context on EGL's surfaceless platform";
  plGlSpareClose();
  ASSERT_FALSE(plGlSpareIsOpen());
  constexpr int kX = 40, kY = 30, kWinW = 200, kWinH = 150;
  plDevUiOpen("Sample", kX, kY, kWinW, kWinH, drawSample, &sample);
  plDevUiInput idle;
  frame(idle);
  const std::vector<uint16_t> own = frame(idle);
  EXPECT_STREQ(plDevUiRendererName(), "own") << "headless, our own renderer unless asked";
  EXPECT_FALSE(plGlSpareIsOpen());
  plDevUiUseGlOnSoftwarePath(true);
  plDevUiUseOwnRenderer(true);
  EXPECT_EQ(frame(idle), own);
  EXPECT_STREQ(plDevUiRendererName(), "own") << "our own renderer kept wins";
  EXPECT_FALSE(plGlSpareIsOpen());
  plDevUiUseOwnRenderer(false);

  const std::vector<uint16_t> gl = frame(idle);
  EXPECT_STREQ(plDevUiRendererName(), "opengl3");
  EXPECT_TRUE(plGlSpareIsOpen());
  EXPECT_FALSE(plGlIsOpen());
  const Against a(gl, own, kX, kY, kWinW, kWinH);
  EXPECT_GT(a.changed, a.inside * 9 / 10) << "the window is drawn in its rectangle";
  EXPECT_GT(a.agree, a.inside * 95 / 100) << "and looks as our own renderer draws it";
  EXPECT_EQ(a.outsideChanged, 0) << "the rest of the frame is left as it was";
  EXPECT_EQ(frame(idle), gl) << "the next frame is drawn the same";

  // The hardware path takes over, then the software path again.
  ASSERT_TRUE(plGlOpen(kW, kH, plGlPixelFormat{}, nullptr));
  EXPECT_FALSE(plGlSpareIsOpen()) << "the device's context takes the spare's place";
  EXPECT_EQ(frame(idle), gl);
  EXPECT_STREQ(plDevUiRendererName(), "opengl3");
  plGlClose();
  EXPECT_EQ(frame(idle), gl);
  EXPECT_STREQ(plDevUiRendererName(), "opengl3");
  EXPECT_TRUE(plGlSpareIsOpen());
  plDevUiShutdown();
  EXPECT_FALSE(plGlSpareIsOpen());
  EXPECT_EQ(plGlErrorCount(), 0);
}

// A spare draw leaves no context current: the device opened after it is the one drawn into,
// and a picture drawn over with nothing drawn comes back as it went in (565 and 555, rows
// with padding).
TEST(GlSpare, DrawsOverAPictureAndLeavesItsContextBehind) {
  korv3test::pinLlvmpipe();
  plGlSelect(nullptr);
  struct Case {
    plGlPixelFormat format;
    uint16_t pixel;
  };
  plGlPixelFormat f555;
  f555.redMask = 0x7C00;
  f555.greenMask = 0x03E0;
  const Case cases[] = {{plGlPixelFormat{}, 0xF81F}, {f555, 0x7C1F}};
  constexpr int w = 5, h = 3, pitch = 7 * 2;
  for (const Case& c : cases) {
    std::vector<uint16_t> px(static_cast<size_t>(pitch / 2) * h, c.pixel);
    px[1] = 0x0001;
    px[pitch / 2 * 2 + 4] = 0x0020;
    px[pitch / 2 - 1] = 0xAAAA;  // padding: left alone
    const std::vector<uint16_t> before = px;
    int calls = 0;
    if (!plGlSpareDrawOver(
            px.data(), w, h, pitch, c.format, [](void* n) { ++*static_cast<int*>(n); }, &calls))
      GTEST_SKIP() << "no OpenGL context on EGL's surfaceless platform";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(px, before);
#ifdef KORV3_DEVUI_TEST_EGL
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "the spare context is current only inside the call";
#endif
  }
  // Nothing while a device is open; the picture is left alone.
  ASSERT_TRUE(plGlOpen(8, 8, plGlPixelFormat{}, nullptr));
  uint16_t one = 0x1234;
  EXPECT_FALSE(plGlSpareDrawOver(
      &one, 1, 1, 2, plGlPixelFormat{}, [](void*) {}, nullptr));
  EXPECT_EQ(one, 0x1234);
  plGlClear(nullptr, true, 0x07E0, true);
  std::vector<uint16_t> dev(64);
  plGlReadPixels(dev.data(), 16);
  EXPECT_EQ(std::count(dev.begin(), dev.end(), uint16_t{0x07E0}), 64);
  plGlClose();
  plGlSelect("none");
  EXPECT_FALSE(plGlSpareDrawOver(
      &one, 1, 1, 2, plGlPixelFormat{}, [](void*) {}, nullptr));
  EXPECT_FALSE(plGlSpareIsOpen());
  plGlSelect(nullptr);
  plGlSpareClose();
  EXPECT_EQ(plGlErrorCount(), 0);
}

#ifdef KORV3_DEVUI_TEST_SDL
// On an X display SDL's GL contexts are GLX ones, and a thread takes no EGL context while one
// is current: a spare draw made meanwhile puts SDL's context aside for its own and makes it
// current again after.
TEST(GlSpare, GivesSdlsGlContextBackAfterItsDraw) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display for an SDL GL context";
  korv3test::pinLlvmpipe();
  plGlSelect(nullptr);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  SDL_Window* win = SDL_CreateWindow("spare", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  SDL_GLContext context = win ? SDL_GL_CreateContext(win) : nullptr;
  if (!context) {
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GTEST_SKIP() << "no GL context on an SDL window: " << SDL_GetError();
  }
  ASSERT_EQ(SDL_GL_MakeCurrent(win, context), 0);
  std::vector<uint16_t> px = {0xF81F, 0x07E0, 0x001F, 0xFFFF};
  const std::vector<uint16_t> before = px;
  int calls = 0;
  EXPECT_TRUE(plGlSpareDrawOver(
      px.data(), 2, 2, 4, plGlPixelFormat{}, [](void* n) { ++*static_cast<int*>(n); }, &calls));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(px, before);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
  // Current for GL itself, not only in SDL's books: GL answers.
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  ASSERT_NE(getString, nullptr);
  EXPECT_NE(getString(0x1F02 /* GL_VERSION */), nullptr);
  plGlSpareClose();
  EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
  SDL_GL_MakeCurrent(win, nullptr);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_EQ(plGlErrorCount(), 0);
}

// On an SDL window ImGui's SDL2 backend feeds the windows from the core's raw events: a click
// shorter than a frame focuses the edit, keys and typed text reach it, and our own feed's text
// is not read meanwhile; the cursor's place stays the caller's. Given back, our own feed types
// again and the raw events no longer reach the windows.
TEST_F(DevUi, TheSdl2BackendFeedsTheWindowsFromTheCoresRawEvents) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  SDL_Window* win = SDL_CreateWindow("devui", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
  ASSERT_NE(win, nullptr);
  struct Edit {
    std::string text = "42";
  } e;
  plDevUiOpen(
      "E", 20, 20, 220, 80, [](void* c) { plDevUiEdit("Value", &static_cast<Edit*>(c)->text, 16); }, &e);
  ASSERT_TRUE(plDevUiAttachSdlWindow(win));
  EXPECT_TRUE(plDevUiSdlFeed());
  plDevUiInput in;
  frame(in);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(plDevUiItemRect("Value", &x, &y, &w, &h));
  in.x = x + 10;
  in.y = y + h / 2;
  frame(in);
  auto send = [](SDL_Event ev) { plCoreCallRawHook(&ev); };
  auto button = [&](Uint32 type) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    send(ev);
  };
  auto key = [&](SDL_Scancode code) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = code;
    send(ev);
    frame(in);
    ev.type = SDL_KEYUP;
    send(ev);
    frame(in);
  };
  auto text = [&](const char* t) {
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    std::snprintf(ev.text.text, sizeof ev.text.text, "%s", t);
    send(ev);
    frame(in);
  };
  button(SDL_MOUSEBUTTONDOWN);
  button(SDL_MOUSEBUTTONUP);
  frame(in);
  frame(in);
  EXPECT_TRUE(plDevUiWantsKeyboard()) << "the click reached the edit";
  key(SDL_SCANCODE_END);
  text("7");
  EXPECT_EQ(e.text, "427");
  key(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(e.text, "42");
  in.text = "9";
  frame(in);
  in.text.clear();
  EXPECT_EQ(e.text, "42") << "our own feed's text is not read while the backend feeds";
  ASSERT_TRUE(plDevUiAttachSdlWindow(nullptr));
  EXPECT_FALSE(plDevUiSdlFeed());
  text("5");
  in.text = "8";
  frame(in);
  EXPECT_EQ(e.text, "428");
  plDevUiShutdown();
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// On the core's sdl backend the feed follows the game's window by itself: a press pushed into
// SDL's queue, shorter than a frame and read by the core's own event pump, clicks the button
// under the caller's cursor; with the game's window gone the feed is our own again.
TEST_F(DevUi, TheSdl2FeedFollowsTheGamesWindow) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("KORV3_BACKEND", "sdl", 1);
  if (!plCoreInit() || std::strcmp(plCoreBackendName(), "sdl") != 0) GTEST_SKIP() << "no sdl core";
  plWindow game = plWindowCreate(
      "DevUi", "devui", plRect{0, 0, kW, kH}, [](void*, const plMsg&) -> intptr_t { return 0; }, nullptr);
  ASSERT_NE(game, nullptr);
  struct Btn {
    int clicks = 0;
  } b;
  plDevUiOpen(
      "B", 100, 100, 120, 60,
      [](void* c) {
        if (plDevUiButton("Apply")) ++static_cast<Btn*>(c)->clicks;
      },
      &b);
  plDevUiInput in;
  frame(in);
  EXPECT_TRUE(plDevUiSdlFeed());
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(plDevUiItemRect("Apply", &x, &y, &w, &h));
  in.x = x + w / 2;
  in.y = y + h / 2;
  frame(in);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
  }
  plMsgPeek();
  frame(in);
  frame(in);
  EXPECT_EQ(b.clicks, 1);
  plWindowDestroy(game);
  frame(in);
  EXPECT_FALSE(plDevUiSdlFeed());
  plDevUiShutdown();
  plCoreShutdown();
}
#endif

}  // namespace
