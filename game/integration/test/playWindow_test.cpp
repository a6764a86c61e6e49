// The program in a real window: a virtual X display (Xvfb) and a real pointer moved and
// clicked by xdotool, on the SDL backend. What headless input cannot show: the picture fills
// the screen, the cursor is drawn where the pointer is, and a click on a button's picture
// presses that button. The screen is read from Xvfb's frame buffer file (-fbdir, XWD format).
// Without Xvfb or xdotool the tests are skipped (make test installs them).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "playScenario.h"

namespace fs = std::filesystem;

namespace {

using integrationtest::GameEvent;
using playcheck::Picture;

uint32_t Be(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) | static_cast<uint8_t>(s[at + 3]);
}

// Xvfb's screen file: an XWD header (big-endian fields), the colour map, then the pixels of a
// 24- or 32-bit TrueColor screen.
Picture ReadXwdScreen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string s = buf.str();
  if (s.size() < 100) return Picture{};
  const uint32_t headerSize = Be(s, 0), width = Be(s, 16), height = Be(s, 20), byteOrder = Be(s, 28);
  const uint32_t bitsPerPixel = Be(s, 44), bytesPerLine = Be(s, 48), redMask = Be(s, 56), greenMask = Be(s, 60),
                 blueMask = Be(s, 64), colours = Be(s, 76);
  const size_t start = headerSize + static_cast<size_t>(colours) * 12;
  if (bitsPerPixel != 32 || start + static_cast<size_t>(bytesPerLine) * height > s.size()) return Picture{};
  auto shift = [](uint32_t mask) {
    int n = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++n;
    }
    return n;
  };
  Picture p = playcheck::MakePicture(static_cast<int>(width), static_cast<int>(height));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = start + static_cast<size_t>(y) * bytesPerLine + x * 4;
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        const uint32_t b = static_cast<uint8_t>(s[at + i]);
        v |= byteOrder == 0 ? b << (8 * i) : b << (8 * (3 - i));
      }
      uint8_t* c = p.At(static_cast<int>(x), static_cast<int>(y));
      c[0] = static_cast<uint8_t>((v & redMask) >> shift(redMask));
      c[1] = static_cast<uint8_t>((v & greenMask) >> shift(greenMask));
      c[2] = static_cast<uint8_t>((v & blueMask) >> shift(blueMask));
    }
  return p;
}

class PlayWindow : public integrationtest::PlayScenario {
 protected:
  void SetUp() override {
    xvfb_ = playcheck::Which("Xvfb");
    xdotool_ = playcheck::Which("xdotool");
    if (xvfb_.empty() || xdotool_.empty())
      GTEST_SKIP() << "Xvfb or xdotool is not installed (apt-get install xvfb xdotool; make test installs them)";
    PlayScenario::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fbdir_ = fs::absolute("fb").string();
    fs::create_directories(fbdir_);
    display_ = ":" + std::to_string(200 + ::getpid() % 700);
    server_ = korv3test::StartChild(
        {xvfb_, display_, "-screen", "0", ScreenGeometry(), "-fbdir", fbdir_, "-nolisten", "tcp"}, ".", {});
    const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(socket)) FAIL() << "Xvfb did not start on " << display_;
  }

  // The virtual display's size and depth.
  virtual std::string ScreenGeometry() const { return "1024x768x24"; }

  void TearDown() override {
    if (game_ > 0) {
      ::kill(game_, SIGKILL);
      korv3test::WaitChild(game_);
    }
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      korv3test::WaitChild(server_);
    }
    if (HasFailure() && !bin_.empty()) {
      const Picture screen = Screen();
      if (!screen.Empty()) playcheck::WritePpm(bin_ + "/screen.ppm", screen);
    }
    PlayScenario::TearDown();
  }

  // Starts the program on the display, full screen (or in a window), with the event log on.
  // `home` names the per-user folders (the fixture's KORV3_HOME unless given).
  void StartGame(bool windowed = false, const std::vector<std::string>& home = {}) {
    fs::remove(EventsPath());
    std::vector<std::string> env = {
        "KORV3_BACKEND=sdl",     "DISPLAY=" + display_, "KORV3_EVENT_LOG=" + EventsPath(),
        "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null", std::string("KORV3_WINDOWED=") + (windowed ? "1" : "0")};
    if (home.empty()) env.push_back(home_);
    env.insert(env.end(), home.begin(), home.end());
    game_ = korv3test::StartChild({KORV3_PROGRAM}, bin_, env);
  }
  void StopGame() {
    if (game_ <= 0) return;
    ::kill(game_, SIGKILL);
    korv3test::WaitChild(game_);
    game_ = -1;
  }

  // The program's window on the screen (xdotool's geometry of the named window); empty when
  // none is found.
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Rect GameWindow() {
    const std::string out = fs::absolute("geometry.txt").string();
    korv3test::RunChild({"/bin/sh", "-c", xdotool_ + " search --name . getwindowgeometry --shell > " + out}, ".",
                        {"DISPLAY=" + display_});
    std::ifstream in(out);
    std::string line;
    Rect r;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") r.x = value;
      if (key == "Y") r.y = value;
      if (key == "WIDTH") r.width = value;
      if (key == "HEIGHT") r.height = value;
    }
    return r;
  }

  // Waits (at most `seconds`) for an event that passes the test; whether one came.
  bool WaitFor(const std::function<bool(const GameEvent&)>& test, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      for (const GameEvent& e : Events())
        if (test(e)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void Pointer(const std::vector<std::string>& args) {
    std::vector<std::string> all = {xdotool_};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(korv3test::RunChild(all, ".", {"DISPLAY=" + display_}), 0) << "xdotool " << args[0];
  }

  // The device chosen already (the first one offered) in the per-user settings of Home(), so
  // that no device dialog asks at start.
  void SaveDeviceChoice() {
    const std::string machine = korv3test::readFile(Home() + "/machine.reg");
    const size_t open = machine.find('['), close = machine.find(']', open);
    ASSERT_NE(close, std::string::npos) << machine;
    korv3test::writeFile(Home() + "/user.reg",
                         machine.substr(open, close - open + 1) + "\n\"HWCardDev\"=dword:00000000\n");
  }

  Picture Screen() const { return ReadXwdScreen(fbdir_ + "/Xvfb_screen0"); }

  // The screen after the program has drawn a few frames more.
  Picture SettledScreen() {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return Screen();
  }

  std::string xvfb_, xdotool_, fbdir_, display_;
  pid_t server_ = -1, game_ = -1;
};

// Where the menu's 640 x 480 picture lies on the screen, found from the light blue frames of
// its column of buttons (220 wide from (56, 146) in the picture): scale and origin.
struct WindowPlacement {
  double x0 = 0, y0 = 0, scale = 0;
  int X(double x) const { return static_cast<int>(x0 + x * scale); }
  int Y(double y) const { return static_cast<int>(y0 + y * scale); }
};
WindowPlacement FindMenu(const Picture& screen) {
  int left = screen.width, right = -1, top = screen.height;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width / 2; ++x) {
      const uint8_t* c = screen.At(x, y);
      if (c[2] > 150 && c[2] > c[0] + 50 && c[2] > c[1] + 25 && c[1] > c[0] + 15) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
      }
    }
  WindowPlacement p;
  if (right < left) return p;
  p.scale = (right - left + 1) / 220.0;
  p.x0 = left - 56 * p.scale;
  p.y0 = top - 146 * p.scale;
  return p;
}

// Pixels that differ between the two screens within `radius` of (x, y).
int ChangedNear(const Picture& a, const Picture& b, int x, int y, int radius) {
  int n = 0;
  for (int yy = std::max(0, y - radius); yy < std::min(a.height, y + radius); ++yy)
    for (int xx = std::max(0, x - radius); xx < std::min(a.width, x + radius); ++xx) {
      const uint8_t *p = a.At(xx, yy), *q = b.At(xx, yy);
      n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  return n;
}

// In a window, the main menu fills its window, its buttons where the picture has them.
TEST_F(PlayWindow, InAWindowTheMenuFillsTheWindow) {
  StartGame(true);
  ASSERT_TRUE(WaitFor([](const GameEvent& e) { return e.Kind() == "screen" && e["section"] == "MAINMENU"; }, 60))
      << "the main menu never showed";
  const Picture screen = SettledScreen();
  ASSERT_FALSE(screen.Empty()) << "the screen could not be read from " << fbdir_;
  playcheck::WritePpm(bin_ + "/screen.ppm", screen);
  const Rect r = GameWindow();
  ASSERT_GT(r.width, 0) << "xdotool found no window";
  const Picture window = playcheck::Crop(screen, r.x, r.y, r.width, r.height);
  playcheck::WritePpm(bin_ + "/window.ppm", window);
  PLAY_CHECK(playcheck::CheckFillsFrame(window));
  const WindowPlacement at = FindMenu(window);
  ASSERT_GT(at.scale, 0) << "no button of the menu in the window";
  EXPECT_NEAR(at.scale, std::min(r.width / 640.0, r.height / 480.0), 0.05)
      << "the menu is not scaled to the window's " << r.width << "x" << r.height;
}

// On the 3-D device in a window: the device draws straight into the game's window, with no
// read-back of its picture (the log says which), and the menu fills the window there.
TEST_F(PlayWindow, OnTheDeviceTheMenuIsDrawnStraightIntoTheWindow) {
  UseHardware(true);
  ASSERT_NO_FATAL_FAILURE(SaveDeviceChoice());
  StartGame(true);
  ASSERT_TRUE(WaitFor([](const GameEvent& e) { return e.Kind() == "screen" && e["section"] == "MAINMENU"; }, 60))
      << "the main menu never showed";
  const Picture screen = SettledScreen();
  ASSERT_FALSE(screen.Empty()) << "the screen could not be read from " << fbdir_;
  playcheck::WritePpm(bin_ + "/screen.ppm", screen);
  EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
  EXPECT_NE(Log().find("3-D device: drawing to the window"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("read back"), std::string::npos) << "the device's picture is read back: " << Log();
  const Rect r = GameWindow();
  ASSERT_GT(r.width, 0) << "xdotool found no window";
  const Picture window = playcheck::Crop(screen, r.x, r.y, r.width, r.height);
  playcheck::WritePpm(bin_ + "/window.ppm", window);
  PLAY_CHECK(playcheck::CheckFillsFrame(window));
  const WindowPlacement at = FindMenu(window);
  ASSERT_GT(at.scale, 0) << "no button of the menu in the window";
  EXPECT_NEAR(at.scale, std::min(r.width / 640.0, r.height / 480.0), 0.05)
      << "the menu is not scaled to the window's " << r.width << "x" << r.height;
}

// The main menu fills the screen; moving the pointer over an empty part of it moves the drawn
// cursor with it.
TEST_F(PlayWindow, TheMenuFillsTheScreenAndTheCursorFollowsThePointer) {
  StartGame();
  ASSERT_TRUE(WaitFor([](const GameEvent& e) { return e.Kind() == "screen" && e["section"] == "MAINMENU"; }, 60))
      << "the main menu never showed";
  const Picture menu = SettledScreen();
  ASSERT_FALSE(menu.Empty()) << "the screen could not be read from " << fbdir_;
  playcheck::WritePpm(bin_ + "/menu.ppm", menu);
  PLAY_CHECK(playcheck::CheckFillsFrame(menu));
  const WindowPlacement at = FindMenu(menu);
  ASSERT_GT(at.scale, 0) << "no button of the menu on the screen";
  // Two empty places of the menu, far from its buttons.
  const int ax = at.X(400), ay = at.Y(250), bx = at.X(300), by = at.Y(380);
  Pointer({"mousemove", std::to_string(ax), std::to_string(ay)});
  const Picture first = SettledScreen();
  Pointer({"mousemove", std::to_string(bx), std::to_string(by)});
  const Picture second = SettledScreen();
  playcheck::WritePpm(bin_ + "/pointerA.ppm", first);
  playcheck::WritePpm(bin_ + "/pointerB.ppm", second);
  const int radius = static_cast<int>(24 * at.scale);
  EXPECT_GT(ChangedNear(first, second, ax, ay, radius), 10) << "no cursor drawn at the pointer's first place";
  EXPECT_GT(ChangedNear(first, second, bx, by, radius), 10) << "no cursor drawn at the pointer's second place";
}

// A click on the campaign button's picture (the second of the menu's column) opens the
// campaign: the log shows the campaign's state pushed. On the 3-D device drawing straight into
// the window too: the pointer is mapped through where the device placed its picture.
class PlayWindowClick : public PlayWindow, public testing::WithParamInterface<bool> {};

TEST_P(PlayWindowClick, AClickOnAButtonsPictureOpensItsScreen) {
  if (GetParam()) {
    UseHardware(true);
    ASSERT_NO_FATAL_FAILURE(SaveDeviceChoice());
  }
  StartGame(GetParam());
  ASSERT_TRUE(WaitFor([](const GameEvent& e) { return e.Kind() == "screen" && e["section"] == "MAINMENU"; }, 60))
      << "the main menu never showed";
  const Picture menu = SettledScreen();
  ASSERT_FALSE(menu.Empty());
  const WindowPlacement at = FindMenu(menu);
  ASSERT_GT(at.scale, 0) << "no button of the menu on the screen";
  const int x = at.X(166), y = at.Y(161);  // the middle of the button at 56..275, 146..176
  Pointer({"mousemove", std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Pointer({"click", "1"});
  EXPECT_TRUE(WaitFor(
      [](const GameEvent& e) {
        return e.Kind() == "state" && e["change"] == "pushed" &&
               (e["name"] == "Campaign State" || e["name"] == "Pilot State");
      },
      15))
      << "the click at (" << x << ", " << y << ") opened no campaign screen";
}

INSTANTIATE_TEST_SUITE_P(Paths, PlayWindowClick, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

// A newcomer's display: 1280 x 960, as large as a desktop's, with no window manager.
class PlayWindowNewcomer : public PlayWindow {
 protected:
  std::string ScreenGeometry() const override { return "1280x960x24"; }
};

// Each way a newcomer starts the program for the first time (the installer just run on empty
// per-user folders, full screen or in a window): the main menu fills the 1280 x 960 display,
// scaled twice with its aspect kept, on the software path and on the 3-D device, whether the
// per-user folders come from KORV3_HOME or from the desktop's XDG folders. The window opens at
// twice the menu's 640 x 480, the largest whole multiple the display holds.
TEST_F(PlayWindowNewcomer, TheFirstMenuFillsTheDisplayHoweverTheProgramIsStarted) {
  const struct Start {
    const char* name;
    bool device;    // the installation has a 3-D card and the device is chosen
    bool xdg;       // the per-user folders are the desktop's (no KORV3_HOME)
    bool windowed;  // KORV3_WINDOWED=1
  } starts[] = {
      {"software", false, false, false},
      {"software-xdg", false, true, false},
      {"device", true, false, false},
      {"software-window", false, false, true},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    const std::string folder = fs::absolute(std::string("home-") + s.name).string();
    fs::create_directories(folder);
    std::vector<std::string> home = {"KORV3_HOME=" + folder};
    if (s.xdg)
      home = {"KORV3_HOME=", "HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config",
              "XDG_DATA_HOME=" + folder + "/data"};
    ASSERT_EQ(integrationtest::run({KORV3_INSTALLER, "korv3Msg.msg", "./lobbyreg"}, bin_, home), 0);
    if (s.device) {
      const std::string saved = home_;
      home_ = home[0];
      UseHardware(true);
      ASSERT_NO_FATAL_FAILURE(SaveDeviceChoice());
      home_ = saved;
    }
    StartGame(s.windowed, home);
    ASSERT_TRUE(WaitFor([](const GameEvent& e) { return e.Kind() == "screen" && e["section"] == "MAINMENU"; }, 60))
        << "the main menu never showed";
    const Picture screen = SettledScreen();
    ASSERT_FALSE(screen.Empty()) << "the screen could not be read from " << fbdir_;
    playcheck::WritePpm(bin_ + "/first-" + s.name + ".ppm", screen);
    if (s.windowed) {
      const Rect r = GameWindow();
      EXPECT_EQ(r.width, 1280) << "the window's width";
      EXPECT_EQ(r.height, 960) << "the window's height";
    }
    PLAY_CHECK(playcheck::CheckFillsFrame(screen, 0.0));
    const WindowPlacement at = FindMenu(screen);
    ASSERT_GT(at.scale, 0) << "no button of the menu on the screen";
    EXPECT_NEAR(at.scale, 2.0, 0.05) << "the menu is not scaled to the 1280 x 960 display";
    EXPECT_NEAR(at.x0, 0.0, 3.0) << "the menu does not start at the display's left edge";
    EXPECT_NEAR(at.y0, 0.0, 3.0) << "the menu does not start at the display's top edge";
    if (s.device) {
      EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
    }
    StopGame();
  }
}

// Before any picture: a box the program shows before its first screen (here the newcomer who
// skipped the installer: "The software renderer was not installed; run the installer again.")
// stands across the middle of the 1280 x 960 display, in a window and full screen, not at the
// lower right where a 640 x 480 window's position counted twice put it. The box is found by its
// grey face (the desktop's message-box grey, on the black of the display).
TEST_F(PlayWindowNewcomer, ABoxShownBeforeTheFirstPictureStandsInTheMiddleOfTheDisplay) {
  struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Found() const { return right - left > 200 && bottom - top > 60; }
  };
  const auto find = [](const Picture& screen) {
    Box b{screen.width, screen.height, -1, -1};
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x) {
        const uint8_t* c = screen.At(x, y);
        if (std::abs(c[0] - 56) < 12 && std::abs(c[1] - 54) < 12 && std::abs(c[2] - 53) < 12) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
      }
    return b;
  };
  for (const bool windowed : {true, false}) {
    SCOPED_TRACE(windowed ? "in a window" : "full screen");
    const std::string folder = fs::absolute(windowed ? "home-window" : "home-full").string();
    fs::create_directories(folder);
    StartGame(windowed, {"KORV3_HOME=" + folder});
    Box box;
    Picture screen;
    for (int i = 0; i < 150 && !box.Found(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      screen = Screen();
      if (!screen.Empty()) box = find(screen);
    }
    // Once more, now that the box has been drawn whole.
    screen = SettledScreen();
    box = find(screen);
    playcheck::WritePpm(bin_ + (windowed ? "/box-window.ppm" : "/box-full.ppm"), screen);
    ASSERT_TRUE(box.Found()) << "no message box on the display";
    EXPECT_NEAR((box.left + box.right) / 2.0, screen.width / 2.0, 4.0)
        << "the box spans x " << box.left << ".." << box.right << " of " << screen.width;
    const double middle = (box.top + box.bottom) / 2.0;
    EXPECT_GT(middle, screen.height / 4.0) << "the box spans y " << box.top << ".." << box.bottom;
    EXPECT_LT(middle, screen.height * 3 / 4.0) << "the box spans y " << box.top << ".." << box.bottom;
    PLAY_CHECK(playcheck::CheckText(
        ReadText(playcheck::Crop(screen, box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1, 10),
                 windowed ? "box-window" : "box-full"),
        {"software renderer was not installed"}, {}, "the box"));
    StopGame();
  }
}

// The campaign's introduction movie, the newcomer's first campaign started with the keyboard
// and the pointer, fills the 1280 x 960 display as the menus do: scaled with its aspect kept,
// no part of the frame left black at an edge.
TEST_F(PlayWindowNewcomer, TheCampaignsMovieFillsTheDisplay) {
  StartGame();
  ASSERT_TRUE(WaitFor([](const GameEvent& e) { return e.Kind() == "screen" && e["section"] == "MAINMENU"; }, 60))
      << "the main menu never showed";
  SettledScreen();
  ASSERT_NO_FATAL_FAILURE(Pointer({"key", "c"}));
  ASSERT_TRUE(WaitFor([](const GameEvent& e) { return e.Kind() == "state" && e["name"] == "Pilot State"; }, 15))
      << "C opened no pilot screen";
  SettledScreen();
  ASSERT_NO_FATAL_FAILURE(Pointer({"type", "Ann"}));
  ASSERT_NO_FATAL_FAILURE(Pointer({"key", "Return"}));
  SettledScreen();
  // ACCEPT at (500, 430) of the 640 x 480 picture, shown twice over.
  ASSERT_NO_FATAL_FAILURE(Pointer({"mousemove", "1000", "860"}));
  SettledScreen();
  ASSERT_NO_FATAL_FAILURE(Pointer({"click", "1"}));
  ASSERT_TRUE(WaitFor(
      [](const GameEvent& e) { return e.Kind() == "state" && e["name"] == "Pilot State" && e["change"] == "popped"; },
      15))
      << "the pilot screen's ACCEPT started no campaign";
  const Picture movie = SettledScreen();
  ASSERT_FALSE(movie.Empty()) << "the screen could not be read from " << fbdir_;
  playcheck::WritePpm(bin_ + "/movie.ppm", movie);
  EXPECT_FALSE(WaitFor([](const GameEvent& e) { return e.Kind() == "state" && e["name"] == "Load State"; }, 0.1))
      << "the movie was over before its picture";
  PLAY_CHECK(playcheck::CheckFillsFrame(movie, 0.0));
}

}  // namespace
