// The front end as a player meets it: the program on a copy of the run tree walks from the
// main menu into each screen and back by its keys and buttons, writing a picture of every
// screen. Each screen's picture shows its own words (read back by the tesseract OCR program
// when it is installed), and the menu a Back returns to is drawn again as it was, but for the
// cursor, which the options screen's clicks moved: nothing of the screen that was left stays.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runTreeFixture.h"

namespace fs = std::filesystem;

namespace {

// The words tesseract reads in a picture (scaled up, grey, inverted and thresholded: light text
// on the dark screens reads best as dark text on white); empty when tesseract is missing.
std::string ocrWords(const std::string& picture) {
  const std::string png = picture + ".ocr.png";
  const std::string prepare =
      "convert '" + picture + "' -resize 300% -colorspace Gray -negate -threshold 45% '" + png + "' >/dev/null 2>&1";
  if (std::system(prepare.c_str()) != 0) return {};
  const std::string text = png + ".txt";
  // One thread: tesseract's OpenMP threads crawl on a busy machine.
  const std::string read = "OMP_THREAD_LIMIT=1 tesseract '" + png + "' '" + png + "' --psm 11 >/dev/null 2>&1";
  if (std::system(read.c_str()) != 0) return {};
  std::string words = korv3test::readFile(text);
  for (char& c : words)
    if (c == '\n') c = ' ';
  return words;
}

// Pixels that differ between two binary PPM pictures of one size; -1 when they cannot be compared.
long differingPixels(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.compare(0, 2, "P6") != 0) return -1;
  // The header: P6, width, height, maximum, each followed by one white-space character.
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    at = a.find_first_of(" \n", at);
    if (at == std::string::npos) return -1;
    ++at;
  }
  if (a.compare(0, at, b, 0, at) != 0) return -1;
  long n = 0;
  for (size_t i = at; i + 2 < a.size(); i += 3) n += a.compare(i, 3, b, i, 3) != 0;
  return n;
}

bool haveOcr() {
  return std::system("command -v tesseract >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") == 0;
}

// The tour: O (options), its Graphics button and Back, its Controls button and Back, Escape
// (the menu); C (the pilot screen: a new pilot, then Escape); R (credits, Escape); M (a new
// pilot, the network game screen, its Cancel at (40, 420)); I (a new pilot, instant action's
// set-up, Escape). The mouse is moved only to press the screens' buttons, then to the top
// left corner, where the cursor covers no word. Clicks push the mouse to the top left first; the headless mouse moves
// by its motion times 1.3.
const char* const kTour = R"(0 state Main State
3 picture fe-menu.ppm
5 key 0x18 down
6 key 0x18 up
7 state Game Options State
18 picture fe-options.ppm
19 mouse move -2000 -2000
20 mouse move 322 332
22 mouse button 0 down
24 mouse button 0 up
25 state Gfx and Audio Options State
40 picture fe-graphics.ppm
42 key 0x01 down
43 key 0x01 up
44 state Game Options State
55 picture fe-options-after-graphics.ppm
57 mouse move 110 0
59 mouse button 0 down
61 mouse button 0 up
62 state Controls Configure State
80 picture fe-controls.ppm
82 key 0x01 down
83 key 0x01 up
84 state Game Options State
85 mouse move -2000 -2000
95 picture fe-options-after-controls.ppm
97 key 0x01 down
98 key 0x01 up
99 state Main State
110 picture fe-menu-after-options.ppm
112 key 0x2E down
113 key 0x2E up
114 state Pilot State
115 key 0x1E down A
116 key 0x1E up
117 key 0x31 down n
118 key 0x31 up
119 key 0x1C down
120 key 0x1C up
130 picture fe-pilot.ppm
132 key 0x01 down
133 key 0x01 up
134 state Main State
145 picture fe-menu-after-pilot.ppm
147 key 0x13 down
148 key 0x13 up
149 state Credits State
200 picture fe-credits.ppm
202 key 0x01 down
203 key 0x01 up
204 state Main State
215 picture fe-menu-after-credits.ppm
217 key 0x32 down
218 key 0x32 up
219 state Pilot State
220 key 0x30 down b
221 key 0x30 up
222 key 0x18 down o
223 key 0x18 up
224 key 0x1C down
225 key 0x1C up
226 mouse move -2000 -2000
227 mouse move 385 331
229 mouse button 0 down
231 mouse button 0 up
232 state Multiplayer State
233 mouse move -2000 -2000
250 picture fe-multiplayer.ppm
252 mouse move 82 332
254 mouse button 0 down
256 mouse button 0 up
257 state Main State
258 mouse move -2000 -2000
270 picture fe-menu-after-multiplayer.ppm
272 key 0x17 down
273 key 0x17 up
274 state Pilot State
275 key 0x2E down c
276 key 0x2E up
277 key 0x15 down y
278 key 0x15 up
279 key 0x1C down
280 key 0x1C up
281 mouse move -2000 -2000
282 mouse move 385 331
284 mouse button 0 down
286 mouse button 0 up
287 state Action State
288 mouse move -2000 -2000
305 picture fe-action.ppm
307 key 0x01 down
308 key 0x01 up
309 state Main State
320 picture fe-menu-after-action.ppm
325 quit
)";

class FrontEndScreens : public integrationtest::RunTreeTest {
 protected:
  int playTour() {
    const std::string script = fs::absolute("tour.keys").string();
    korv3test::writeFile(script, kTour);
    return integrationtest::run(
        {KORV3_PROGRAM}, bin_,
        {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script, "KORV3_EXIT_AFTER_FRAMES=3000"});
  }
  std::string picture(const char* name) const { return bin_ + "/" + name; }
  // The install options' accelerator byte in the per-user settings store: the next run draws
  // through the 3-D device.
  void useHardware() {
    const std::string reg = Home() + "/machine.reg";
    std::string text = korv3test::readFile(reg);
    const size_t at = text.find("\"InstallOptions\"=dword:");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t digits = at + 23;
    char value[32];
    std::snprintf(value, sizeof value, "%08lx", (std::stoul(text.substr(digits, 8), nullptr, 16) & ~0xFFul) | 0x01ul);
    text.replace(digits, 8, value);
    korv3test::writeFile(reg, text);
  }
  void checkTour();
};

TEST_F(FrontEndScreens, EachScreenShowsItsWordsAndBackLeavesNothingOfIt) { checkTour(); }

TEST_F(FrontEndScreens, OnThe3DDeviceEachScreenShowsItsWordsAndBackLeavesNothingOfIt) {
  useHardware();
  checkTour();
}

void FrontEndScreens::checkTour() {
  ASSERT_EQ(playTour(), 0) << Log();
  // The cursor (12 x 18) is drawn at the mouse's place on each picture: the two places differ.
  constexpr long kTwoCursors = 2 * 12 * 18;
  const struct {
    const char* screen;
    const char* returnedTo;  // the menu, pictured again after the screen's Back
  } returns[] = {
      {"fe-options.ppm", "fe-menu-after-options.ppm"}, {"fe-pilot.ppm", "fe-menu-after-pilot.ppm"},
      {"fe-credits.ppm", "fe-menu-after-credits.ppm"}, {"fe-multiplayer.ppm", "fe-menu-after-multiplayer.ppm"},
      {"fe-action.ppm", "fe-menu-after-action.ppm"},
  };
  const std::string menu = korv3test::readFile(picture("fe-menu.ppm"));
  ASSERT_FALSE(menu.empty()) << "the menu was pictured";
  for (const auto& r : returns) {
    SCOPED_TRACE(r.screen);
    const std::string shown = korv3test::readFile(picture(r.screen));
    ASSERT_FALSE(shown.empty()) << "the screen was pictured";
    EXPECT_GT(differingPixels(shown, menu), 640L * 480 / 2) << "the screen covers the menu";
    const long left = differingPixels(korv3test::readFile(picture(r.returnedTo)), menu);
    EXPECT_GE(left, 0) << r.returnedTo;
    EXPECT_LE(left, kTwoCursors) << r.returnedTo << ": pixels that differ from the menu's first picture";
  }
  for (const char* p :
       {"fe-graphics.ppm", "fe-controls.ppm", "fe-options-after-graphics.ppm", "fe-options-after-controls.ppm"})
    EXPECT_FALSE(korv3test::readFile(picture(p)).empty()) << p;

  if (!haveOcr()) {
    std::printf("tesseract or convert is not installed: the screens' words are not read back\n");
    return;
  }
  const struct {
    const char* picture;
    std::vector<const char*> words;
  } screens[] = {
      {"fe-menu.ppm",
       {"KORVATH", "Campaign", "Training", "Instant action", "Multiplayer", "Options", "Credits", "Quit"}},
      {"fe-options.ppm", {"Difficulty", "Invincible", "Accept", "Back", "Graphics", "Controls"}},
      {"fe-graphics.ppm", {"Music", "Resolution", "Accept", "Back"}},
      {"fe-controls.ppm", {"Controls", "Mouse defaults", "Joystick defaults", "Save", "Load"}},
      {"fe-pilot.ppm", {"Pilots", "Delete pilot", "Rename pilot", "Back", "Accept"}},
      {"fe-credits.ppm", {"Credits", "Back"}},
      {"fe-multiplayer.ppm", {"Network game", "Connection", "Your name", "Cancel"}},
      {"fe-action.ppm", {"Instant action", "Your lance", "Enemies", "Back", "Fight"}},
  };
  for (const auto& s : screens) {
    const std::string words = ocrWords(picture(s.picture));
    for (const char* w : s.words)
      EXPECT_NE(words.find(w), std::string::npos) << s.picture << " lacks \"" << w << "\": " << words;
  }
  // The menu after each Back: the menu's words, none of the screen left.
  const struct {
    const char* picture;
    std::vector<const char*> gone;
  } after[] = {
      {"fe-options-after-controls.ppm", {"Mouse defaults", "Joystick defaults"}},
      {"fe-menu-after-options.ppm", {"Difficulty", "Invincible"}},
      {"fe-menu-after-pilot.ppm", {"Pilots", "Delete", "Rename"}},
      {"fe-menu-after-credits.ppm", {"Back"}},
      {"fe-menu-after-multiplayer.ppm", {"Network game", "Connection", "Cancel"}},
      {"fe-menu-after-action.ppm", {"Your lance", "Enemies", "Fight"}},
  };
  for (const auto& a : after) {
    const std::string words = ocrWords(picture(a.picture));
    for (const char* w : a.gone)
      EXPECT_EQ(words.find(w), std::string::npos) << a.picture << " still shows \"" << w << "\": " << words;
  }
}

// Under a real X display (Xvfb at 1280 x 960, the program full screen on it, the picture
// scaled twice): the game's cursor is drawn where the desktop's pointer is, and a click on a
// main-menu button opens that button's screen.
class FrontEndPointer : public integrationtest::RunTreeTest {
 protected:
  void TearDown() override {
    for (const char* pidFile : {"korv3.pid", "xvfb.pid"})
      if (fs::exists(pidFile)) std::system(("kill $(cat " + std::string(pidFile) + ") 2>/dev/null").c_str());
    integrationtest::RunTreeTest::TearDown();
  }
  // Runs a shell command on the test's display.
  int onDisplay(const std::string& command) const {
    return std::system(("DISPLAY=" + display_ + " " + command).c_str());
  }
  // Waits up to the seconds for the event log to name the screen with the operation.
  // op "enter": the state was pushed or switched to; "resume": the last screen shown is the
  // state's again (a screen above it was left).
  bool waitForScreen(const std::string& name, const char* op, int seconds) const {
    const std::string state = "\"name\": \"" + name + "\", \"change\": \"";
    for (int i = 0; i < seconds * 10; ++i) {
      const std::string log = korv3test::readFile(bin_ + "/events.log");
      if (std::string(op) == "enter") {
        if (log.find(state + "pushed\"") != std::string::npos || log.find(state + "switched\"") != std::string::npos)
          return true;
      } else {
        const size_t last = log.rfind("\"ev\": \"screen\"");
        const size_t end = last == std::string::npos ? last : log.find('\n', last);
        if (last != std::string::npos &&
            log.substr(last, end - last).find("\"state\": \"" + name + "\"") != std::string::npos)
          return true;
      }
      usleep(100000);
    }
    return false;
  }
  // The screen's pixel (r, g, b) at (x, y), from a capture of the whole display.
  bool pixel(int x, int y, int rgb[3]) const {
    const std::string shot = fs::absolute("shot.ppm").string();
    if (onDisplay("import -window root -depth 8 '" + shot + "' >/dev/null 2>&1") != 0) return false;
    const std::string p = korv3test::readFile(shot);
    if (const char* keep = std::getenv("KORV3_KEEP_PICTURES"))
      std::system(("cp '" + shot + "' '" + keep + "'").c_str());
    size_t at = 0;
    for (int field = 0; field < 4; ++field) {
      at = p.find_first_of(" \n", at);
      if (at == std::string::npos) return false;
      ++at;
    }
    const size_t i = at + (static_cast<size_t>(y) * 1280 + x) * 3;
    if (i + 2 >= p.size()) return false;
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned char>(p[i + k]);
    return true;
  }
  // Each main-menu button pointed at and clicked with the desktop's pointer, full screen or in
  // a 1280 x 960 window.
  void clickEachMenuButton(bool windowed);
  // The sample campaign's first mission reached with the keyboard and the pointer; its picture
  // fills the display, full screen or in a 1280 x 960 window.
  void missionFills(bool windowed);
  std::string display_;
};

TEST_F(FrontEndPointer, TheCursorFollowsThePointerAndAClickOpensTheButtonsScreen) { clickEachMenuButton(false); }

// The same in a window the player made 1280 x 960 (at the display's corner): the picture is
// scaled to the window, and the pointer is mapped through the same scaling.
TEST_F(FrontEndPointer, InAWindowTheCursorFollowsThePointerAndAClickOpensTheButtonsScreen) {
  clickEachMenuButton(true);
}

void FrontEndPointer::clickEachMenuButton(bool windowed) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
  display_ = ":" + std::to_string(300 + (getpid() + (windowed ? 151 : 0)) % 200);
  ASSERT_EQ(
      std::system(
          ("Xvfb " + display_ + " -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 & echo $! > xvfb.pid").c_str()),
      0);
  sleep(1);
  const std::string start = "cd '" + bin_ + "' && DISPLAY=" + display_ + " " + home_ +
                            " KORV3_BACKEND=sdl KORV3_EVENT_LOG=events.log KORV3_WINDOWED=" + (windowed ? "1" : "0") +
                            " '" + KORV3_PROGRAM + "' >korv3.log 2>&1 & echo $! > '" +
                            fs::absolute("korv3.pid").string() + "'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  ASSERT_TRUE(waitForScreen("Main State", "enter", 30)) << korv3test::readFile(bin_ + "/korv3.log");
  if (windowed) {
    // The window opens at the mode's 640 x 480; the player makes it 1280 x 960.
    ASSERT_EQ(onDisplay("xdotool search --name . windowsize 1280 960 windowmove 0 0 >/dev/null 2>&1"), 0);
    const std::string geometry = fs::absolute("geometry.txt").string();
    onDisplay("xdotool search --name . getwindowgeometry > '" + geometry + "'");
    EXPECT_NE(korv3test::readFile(geometry).find("1280x960"), std::string::npos) << korv3test::readFile(geometry);
  }
  sleep(1);
  // The menu's buttons (frame pixels of their middles) and the screens they open: the ways into
  // the game ask for a pilot first (Escape there goes back), Quit asks in a box.
  const struct {
    int x, y;
    const char* screen;
  } buttons[] = {{166, 162, "Campaign State"},
                 {166, 206, "Training State"},
                 {166, 250, "Action State"},
                 {166, 294, "Multiplayer State"},
                 {166, 338, "Game Options State"},
                 {166, 382, "Credits State"},
                 {166, 426, ""}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(*b.screen ? b.screen : "the exit box");
    const int px = 2 * b.x, py = 2 * b.y;  // the frame fills the display twice over
    onDisplay("xdotool mousemove " + std::to_string(px - 40) + " " + std::to_string(py - 3));
    usleep(300000);
    onDisplay("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py));
    // The cursor's arrow has its tip on the pointer. On the frame its row 6 is light from
    // column 1 to 5 (dark edges at 0 and 6), its row 2 only at column 1: light at all three
    // places holds the arrow to its place on the frame, one frame pixel being two of the display.
    // A busy machine may take a few seconds to draw the menu's next frames (the screen just
    // left was still being taken down), so the picture is read again until the arrow shows.
    const int places[3][2] = {{1, 6}, {5, 6}, {1, 2}};
    int light[3][3] = {};
    for (int tries = 0; tries < 50; ++tries) {
      usleep(tries == 0 ? 800000 : 200000);
      bool all = true;
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pixel(px + 2 * places[i][0] + 1, py + 2 * places[i][1] + 1, light[i]));
        all = all && light[i][0] + light[i][1] + light[i][2] > 3 * 200;
      }
      if (all) break;
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_GT(light[i][0] + light[i][1] + light[i][2], 3 * 200)
          << "the cursor's pixel " << places[i][0] << ", " << places[i][1] << ": " << light[i][0] << " " << light[i][1]
          << " " << light[i][2];
    onDisplay("xdotool click 1");
    if (*b.screen) {
      EXPECT_TRUE(waitForScreen(b.screen, "enter", 10)) << korv3test::readFile(bin_ + "/events.log");
    } else {
      bool asked = false;
      for (int i = 0; i < 100 && !asked; ++i, usleep(100000))
        asked = korv3test::readFile(bin_ + "/events.log").find("\"caption\": \"Leave the game\"") != std::string::npos;
      EXPECT_TRUE(asked) << "no exit box: " << korv3test::readFile(bin_ + "/events.log");
    }
    usleep(300000);
    onDisplay("xdotool key Escape");
    EXPECT_TRUE(waitForScreen("Main State", "resume", 10));
    usleep(500000);
  }
  // The menu is still there, and the program with it.
  EXPECT_EQ(korv3test::readFile(bin_ + "/events.log").find("Underflow"), std::string::npos);
  EXPECT_EQ(std::system(("kill -0 $(cat '" + fs::absolute("korv3.pid").string() + "')").c_str()), 0)
      << "the program ended";
}

// An installation with a 3-D device and no device chosen yet (the saved choice 999), on a machine
// with one usable device: nothing to choose, so nothing is asked. The menu comes straight away,
// drawn on the device, and no developer dialog stands on a black display.
TEST_F(FrontEndPointer, OneUsableDeviceIsTakenWithoutAsking) {
  if (std::system("command -v Xvfb >/dev/null") != 0) GTEST_SKIP() << "Xvfb is not installed";
  // The installation offers the hardware path: the first start would ask for a device.
  const std::string reg = Home() + "/machine.reg";
  std::string text = korv3test::readFile(reg);
  const size_t at = text.find("\"InstallOptions\"=dword:");
  ASSERT_NE(at, std::string::npos) << text;
  const size_t digits = at + 23;
  char value[32];
  std::snprintf(value, sizeof value, "%08lx", std::stoul(text.substr(digits, 8), nullptr, 16) | 0x01ul);
  text.replace(digits, 8, value);
  korv3test::writeFile(reg, text);
  display_ = ":" + std::to_string(300 + (getpid() + 53) % 200);
  ASSERT_EQ(
      std::system(
          ("Xvfb " + display_ + " -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 & echo $! > xvfb.pid").c_str()),
      0);
  sleep(1);
  const std::string start = "cd '" + bin_ + "' && DISPLAY=" + display_ + " " + home_ +
                            " KORV3_BACKEND=sdl KORV3_EVENT_LOG=events.log '" + KORV3_PROGRAM +
                            "' >korv3.log 2>&1 & echo $! > '" + fs::absolute("korv3.pid").string() + "'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  EXPECT_TRUE(waitForScreen("Main State", "enter", 30)) << korv3test::readFile(bin_ + "/korv3.log");
  const std::string events = korv3test::readFile(bin_ + "/events.log");
  EXPECT_EQ(events.find("device dialog"), std::string::npos) << "the device was asked for: " << events;
  EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
}

// The program told to end (SIGTERM, as the desktop's session end or a service manager sends it)
// while the exit box asks: the box ends, the program closes its window and ends in order, with
// a status of its own and no crash.
TEST_F(FrontEndPointer, TerminatedWhileTheExitBoxAsksTheProgramEndsInOrder) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  display_ = ":" + std::to_string(300 + (getpid() + 71) % 200);
  ASSERT_EQ(
      std::system(
          ("Xvfb " + display_ + " -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 & echo $! > xvfb.pid").c_str()),
      0);
  sleep(1);
  const std::string pid = fs::absolute("korv3.pid").string(), status = fs::absolute("status.txt").string();
  const std::string start = "cd '" + bin_ + "' && DISPLAY=" + display_ + " " + home_ +
                            " KORV3_BACKEND=sdl KORV3_EVENT_LOG=events.log KORV3_WINDOWED=0 sh -c '\"" + KORV3_PROGRAM +
                            "\" >korv3.log 2>&1 & echo $! > \"" + pid + "\"; wait $!; echo $? > \"" + status +
                            "\"' >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(start.c_str()), 0);
  ASSERT_TRUE(waitForScreen("Main State", "enter", 30)) << korv3test::readFile(bin_ + "/korv3.log");
  sleep(1);
  // QUIT, the menu's last button (frame 166, 426; the display shows the frame twice over).
  onDisplay("xdotool mousemove 332 852");
  usleep(500000);
  onDisplay("xdotool click 1");
  bool asked = false;
  for (int i = 0; i < 100 && !asked; ++i, usleep(100000))
    asked = korv3test::readFile(bin_ + "/events.log").find("\"caption\": \"Leave the game\"") != std::string::npos;
  ASSERT_TRUE(asked) << "no exit box: " << korv3test::readFile(bin_ + "/events.log");
  usleep(500000);
  ASSERT_EQ(std::system(("kill -TERM $(cat '" + pid + "')").c_str()), 0);
  std::string code;
  for (int i = 0; i < 200 && code.empty(); ++i, usleep(100000)) code = korv3test::readFile(status);
  ASSERT_FALSE(code.empty()) << "the program did not end: " << korv3test::readFile(bin_ + "/korv3.log");
  fs::remove(pid);
  const std::string log = korv3test::readFile(bin_ + "/korv3.log");
  EXPECT_LT(std::atoi(code.c_str()), 128) << "the program was ended by a signal (status " << code << "): " << log;
  for (const char* crash : {"AddressSanitizer", "runtime error", "Segmentation"})
    EXPECT_EQ(log.find(crash), std::string::npos) << log;
}

// The player's key map as the program reads it at start: a binding written "0X14b" or "-5" is
// not a number of the key-map format, which has decimal digits or a lowercase "0x": each is read
// as its leading digits (0, no key) and reported with the file. The controls screen's view
// group then shows no key for the two looks, and the others' keys as before.
class KeyMapNumbers : public integrationtest::RunTreeTest {};

TEST_F(KeyMapNumbers, WidenedNumbersReadAsTheFormatSaysWithAReport) {
  fs::create_directories(Home() + "/keys");
  korv3test::writeFile(Home() + "/keys/default.qrd",
                       "(KEYS ((CMD_LOOK_LEFT keya(0X14b)) (CMD_LOOK_RIGHT keya(-5))))\n");
  // O, the options' Controls (about 560, 432), the next group twice (the arrow at 440, 71): the
  // view group.
  const std::string script = fs::absolute("keymap.keys").string();
  korv3test::writeFile(script, R"(0 state Main State
2 key 0x18 down
4 key 0x18 up
5 state Game Options State
12 mouse move -2000 -2000
13 mouse move 431 332
15 mouse button 0 down
17 mouse button 0 up
18 state Controls Configure State
20 mouse move -2000 -2000
21 mouse move 338 55
23 mouse button 0 down
25 mouse button 0 up
27 mouse button 0 down
29 mouse button 0 up
31 mouse move 2000 2000
35 picture keymap-view.ppm
37 quit
)");
  ASSERT_EQ(integrationtest::run(
                {"/bin/sh", "-c", "exec \"$0\" 2>keymap.err", KORV3_PROGRAM}, bin_,
                {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script, "KORV3_EXIT_AFTER_FRAMES=3000"}),
            0)
      << Log();
  const std::string err = korv3test::readFile(bin_ + "/keymap.err");
  for (const char* report : {"default.qrd: keya(0X14b) is not a number of the key-map format; read as 0",
                             "default.qrd: keya(-5) is not a number of the key-map format; read as 0"}) {
    EXPECT_NE(err.find(report), std::string::npos) << report << " not in: " << err;
    EXPECT_EQ(err.find(report), err.rfind(report)) << "reported more than once: " << report;
  }
  const std::string picture = bin_ + "/keymap-view.ppm";
  ASSERT_FALSE(korv3test::readFile(picture).empty()) << "the controls screen was not pictured";
  if (!haveOcr()) GTEST_SKIP() << "tesseract or convert is not installed: the keys shown are not read back";
  // The key column's rows (from 216, 106): change camera, look left, right, up, down, behind.
  const std::string keys = fs::absolute("keys.ppm").string();
  ASSERT_EQ(std::system(("convert '" + picture + "' -crop 100x110+216+106 +repage '" + keys + "'").c_str()), 0);
  const std::string words = ocrWords(keys);
  EXPECT_NE(words.find("NUMPAD2"), std::string::npos) << "look up keeps its key: " << words;
  EXPECT_NE(words.find("DECIMAL"), std::string::npos) << "look behind keeps its key: " << words;
  for (const char* gone : {"NUMPAD4", "NUMPAD6"})
    EXPECT_EQ(words.find(gone), std::string::npos) << gone << " is still bound: " << words;
}

// A dialog file naming a picture and a font the data lacks (the main menu's backdrop and its
// title's font): the menu is shown with what there is, its buttons named, and each missing
// thing is reported once with the file and the dialog, however often the menu comes back.
class DialogGaps : public integrationtest::RunTreeTest {};

TEST_F(DialogGaps, AMissingPictureAndFontAreReportedOnceAndTheMenuShowsWithoutThem) {
  const std::string file = fs::path(bin_).parent_path().string() + "/data/common/qrdr/dialog.qrd";
  std::string text = korv3test::readFile(file);
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"BITMAP \"menu_background\"", "BITMAP \"no_such_backdrop\""},
        {"FONT \"menu_title\"", "FONT \"no_such_font\""}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  korv3test::writeFile(file, text);
  // The menu, the pilot screen (C) and back, the credits (R) and back, the menu again.
  const std::string script = fs::absolute("gaps.keys").string();
  korv3test::writeFile(script, R"(0 state Main State
5 picture gaps-menu.ppm
7 key 0x2E down
8 key 0x2E up
9 state Pilot State
12 key 0x01 down
13 key 0x01 up
14 state Main State
16 key 0x13 down
17 key 0x13 up
18 state Credits State
20 key 0x01 down
21 key 0x01 up
22 state Main State
30 picture gaps-menu-again.ppm
32 quit
)");
  ASSERT_EQ(integrationtest::run(
                {KORV3_PROGRAM}, bin_,
                {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script, "KORV3_EXIT_AFTER_FRAMES=3000"}),
            0)
      << Log();
  const std::string err = korv3test::readFile(bin_ + "/korv3.err");
  for (const char* report :
       {"dialog.qrd, dialog MAINMENU: the image \"no_such_backdrop\" is missing; the screen is shown without it",
        "dialog.qrd, dialog MAINMENU: the font \"no_such_font\" is missing; the screen is shown without it"}) {
    EXPECT_NE(err.find(report), std::string::npos) << report << " not in: " << err;
    EXPECT_EQ(err.find(report), err.rfind(report)) << "reported more than once: " << report;
  }
  ASSERT_FALSE(korv3test::readFile((bin_ + "/gaps-menu-again.ppm")).empty()) << "the menu was not pictured";
  if (!haveOcr()) GTEST_SKIP() << "tesseract or convert is not installed: the menu's words are not read back";
  const std::string words = ocrWords((bin_ + "/gaps-menu-again.ppm"));
  for (const char* w : {"Campaign", "Training", "Options", "Credits", "Quit"})
    EXPECT_NE(words.find(w), std::string::npos) << "the menu lacks \"" << w << "\": " << words;
}

// The instant-action set-up's Fight opens the briefing of the battle: its map shows the four
// points round the arena by their bearings, north above south and west left of east.
class BriefingBearings : public integrationtest::RunTreeTest {};

TEST_F(BriefingBearings, TheArenasPointsStandByTheirBearingsOnTheMap) {
  if (!haveOcr()) GTEST_SKIP() << "tesseract or convert is not installed: the map's labels cannot be read back";
  // action.keys as far as the briefing: I, a new pilot, ACCEPT, then FIGHT.
  std::string script = korv3test::readFile(ScriptPath("action.keys"));
  script = script.substr(0, script.find("\n30 key 0x26 down")) +
           "\n27 state Load State\n29 picture fe-briefing.ppm\n31 quit\n";
  const std::string path = fs::absolute("briefing.keys").string();
  korv3test::writeFile(path, script);
  ASSERT_EQ(integrationtest::run(
                {KORV3_PROGRAM}, bin_,
                {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + path, "KORV3_EXIT_AFTER_FRAMES=3000"}),
            0)
      << Log();
  const std::string picture = bin_ + "/fe-briefing.ppm";
  ASSERT_FALSE(korv3test::readFile(picture).empty());
  // tesseract's table of words: the word's left and top in its 12th, 7th and 8th columns.
  const std::string png = picture + ".ocr.png";
  ASSERT_EQ(std::system(("convert '" + picture + "' -resize 300% -colorspace Gray -negate -threshold 45% '" + png +
                         "' && OMP_THREAD_LIMIT=1 tesseract '" + png + "' '" + png + "' --psm 11 tsv >/dev/null 2>&1")
                            .c_str()),
            0);
  std::map<std::string, std::pair<int, int>> at;
  std::istringstream table(korv3test::readFile(png + ".tsv"));
  for (std::string line; std::getline(table, line);) {
    std::vector<std::string> columns;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
    if (columns.size() >= 12) at[columns[11]] = {std::atoi(columns[6].c_str()), std::atoi(columns[7].c_str())};
  }
  for (const char* w : {"north", "south", "west", "east"}) ASSERT_TRUE(at.count(w)) << w << " not read on the map";
  EXPECT_LT(at["north"].second, at["south"].second) << "north stands above south";
  EXPECT_LT(at["west"].first, at["east"].first) << "west stands left of east";
  EXPECT_LT(at["north"].second, at["west"].second);
  EXPECT_GT(at["south"].second, at["east"].second);
}

// The mission, reached with the desktop's keyboard and pointer, fills the 1280 x 960 display:
// the 800 x 600 picture is scaled by 1.6 with no bars (the aspects agree).
TEST_F(FrontEndPointer, TheMissionFillsTheDisplay) { missionFills(false); }

// The same in a window the player made 1280 x 960 on the menu: the window keeps its size when
// the mission's mode comes, and the mission's picture fills it.
TEST_F(FrontEndPointer, TheMissionFillsAWindowThePlayerMade1280By960) { missionFills(true); }

void FrontEndPointer::missionFills(bool windowed) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
  display_ = ":" + std::to_string(300 + (getpid() + (windowed ? 131 : 97)) % 200);
  ASSERT_EQ(
      std::system(
          ("Xvfb " + display_ + " -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 & echo $! > xvfb.pid").c_str()),
      0);
  sleep(1);
  const std::string start = "cd '" + bin_ + "' && DISPLAY=" + display_ + " " + home_ +
                            " KORV3_BACKEND=sdl KORV3_EVENT_LOG=events.log KORV3_WINDOWED=" + (windowed ? "1" : "0") +
                            " '" + KORV3_PROGRAM + "' >korv3.log 2>&1 & echo $! > '" +
                            fs::absolute("korv3.pid").string() + "'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  ASSERT_TRUE(waitForScreen("Main State", "enter", 30)) << korv3test::readFile(bin_ + "/korv3.log");
  if (windowed) {
    ASSERT_EQ(onDisplay("xdotool search --name . windowsize 1280 960 windowmove 0 0 >/dev/null 2>&1"), 0);
  }
  sleep(1);
  // C, a new pilot's name, Enter, then ACCEPT (frame 542, 432) with the pointer.
  onDisplay("xdotool key c");
  ASSERT_TRUE(waitForScreen("Pilot State", "enter", 10));
  sleep(1);
  onDisplay("xdotool key a n n Return");
  sleep(1);
  onDisplay("xdotool mousemove 1084 864");
  usleep(500000);
  onDisplay("xdotool click 1");
  // Space skips the campaign's movies; L launches the mission once it has loaded.
  bool briefing = false;
  for (int i = 0; i < 30 && !briefing; ++i) {
    onDisplay("xdotool key space");
    briefing = waitForScreen("Load State", "enter", 1);
  }
  ASSERT_TRUE(briefing) << korv3test::readFile(bin_ + "/events.log");
  bool mission = false;
  for (int i = 0; i < 60 && !mission; ++i) {
    onDisplay("xdotool key l");
    mission = waitForScreen("Core State", "enter", 1);
  }
  ASSERT_TRUE(mission) << korv3test::readFile(bin_ + "/events.log");
  sleep(3);  // the fade from black
  if (windowed) {
    const std::string geometry = fs::absolute("geometry.txt").string();
    onDisplay("xdotool search --name . getwindowgeometry > '" + geometry + "'");
    EXPECT_NE(korv3test::readFile(geometry).find("1280x960"), std::string::npos)
        << "the mission's mode changed the window: " << korv3test::readFile(geometry);
  }
  // The display's outermost rows and columns show the picture: not black.
  const struct {
    int x0, y0, dx, dy, n;
  } edges[] = {{0, 0, 1, 0, 1280}, {0, 959, 1, 0, 1280}, {0, 0, 0, 1, 960}, {1279, 0, 0, 1, 960}};
  const std::string shot = fs::absolute("shot.ppm").string();
  ASSERT_EQ(onDisplay("import -window root -depth 8 '" + shot + "' >/dev/null 2>&1"), 0);
  const std::string p = korv3test::readFile(shot);
  size_t at = 0;
  for (int field = 0; field < 4; ++field) at = p.find_first_of(" \n", at) + 1;
  for (const auto& e : edges) {
    int lit = 0;
    for (int k = 0; k < e.n; ++k) {
      const size_t i = at + (static_cast<size_t>(e.y0 + k * e.dy) * 1280 + e.x0 + k * e.dx) * 3;
      if (i + 2 < p.size() && (p[i] || p[i + 1] || p[i + 2])) ++lit;
    }
    EXPECT_GT(lit, e.n / 2) << "the edge from " << e.x0 << ", " << e.y0 << " is black: a bar";
  }
}

}  // namespace
