// The interpreter console on the headless keyboard, and the palette file.
#include <algorithm>
#include <string>

#include "core/plCore.h"
#include "input/plInput.h"
#include "interpFixture.h"
#include "qInput.h"
#include "qSettings.h"

using interptest::InterpTest;

namespace {

// Drives the interpreter's console with scripted keys and checks which colours a palette file
// sends to the display. Typed characters go through plInScriptKey and qInPoll to the console,
// whose lines are then read back. The palette tests put capturePalette in the video driver's place
// and compare what lands in gShown. Both fixtures change state outside the interpreter, so each
// undoes its changes before the base fixture stops the engine.
class InterpConsole : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    ASSERT_TRUE(plCoreInit());
    window_ = plWindowCreate("InterpConsole", "console", plRect{0, 0, 640, 480}, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(qInInit(window_, nullptr), 0);
    ASSERT_NE(qInCmdMapInit(4, nullptr), nullptr);
    // Command 1 sits on the same key that Type sends, so a test can see whether typing also fires
    // commands.
    qInCmdDefine(1, "Fire", kKeyF, 0, 0, 0);
  }
  // Goes backwards through SetUp: the input ends before the window it was given, and the window
  // before the core.
  void TearDown() override {
    qInSetTextHook(nullptr, nullptr);
    qInCmdMapTerm();
    qSettingsTerm();
    qInTerm();
    plWindowDestroy(window_);
    plCoreShutdown();
    InterpTest::TearDown();
  }
  // Every character is sent as the F key with its own character attached, so the text depends on
  // the character and not on the key code. One poll follows the whole line.
  static void Type(const std::string& text) {
    for (char c : text) {
      plInScriptKey(kKeyF, true, c);
      plInScriptKey(kKeyF, false);
    }
    plInScriptKey(kKeyEnter, true, '\r');
    plInScriptKey(kKeyEnter, false);
    qInPoll(1);
  }
  static bool Shows(const CQTwoDConsole& console, const std::string& text) {
    for (const std::string& line : console.Lines())
      if (line == text) return true;
    return false;
  }

  enum : int { kKeyF = 0x21, kKeyEnter = 0x1C };
  plWindow window_ = nullptr;
};

TEST_F(InterpConsole, TypedLinesRunAndTheirOutputIsShown) {
  // Taken before the console exists, because an open console adds a command map of its own and the
  // depth reads one higher.
  const int depth = qInCmdMapDepth();
  {
    // The inner block ends the console's life. The checks behind it expect the attached flag, the
    // output and the command map to be released; the output is then null, not the fixture's
    // capture.
    CQInterpConsole console(interp_.get());
    EXPECT_EQ(interp_->consoleAttached, 1);
    EXPECT_EQ(console.Lines().front(), "Brelk Interpreter");
    EXPECT_EQ(console.EditText(), "> ");
    Type("set A true");
    Type("who");
    EXPECT_TRUE(interp_->IsDefined("A"));
    EXPECT_TRUE(Shows(console, "> set A true"));
    EXPECT_TRUE(Shows(console, "1 Macros"));
    EXPECT_TRUE(Shows(console, "           A: true"));
    // While it is open no command reads as pressed.
    plInScriptKey(kKeyF, true, 'f');
    qInPoll(1);
    EXPECT_EQ(qInCmdState(1), 0);
    EXPECT_EQ(qInCmdMapDepth(), depth + 1);
    plInScriptKey(kKeyF, false);
    qInPoll(1);
  }
  EXPECT_EQ(interp_->consoleAttached, 0);
  EXPECT_EQ(interp_->GetOutput(), nullptr);
  EXPECT_EQ(qInCmdMapDepth(), depth);
  // The same key press that read as 0 under the open console now reaches the command, so the
  // earlier 0 was the console's doing.
  plInScriptKey(kKeyF, true, 'f');
  qInPoll(1);
  EXPECT_NE(qInCmdState(1), 0);
}

TEST_F(InterpConsole, TheScrollTextKeepsTwentyFiveLines) {
  CQInterpConsole console(interp_.get());
  for (int i = 0; i < 40; ++i) interp_->Print("line %d", i);
  const std::vector<std::string> lines = console.Lines();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[23], "line 39");
  EXPECT_EQ(lines.back(), "> ");  // every print leaves a fresh prompt on the last line
  console.OnChar('\b', 0x0E);     // backspace stops at the prompt
  EXPECT_EQ(console.EditText(), "> ");
}

// ---- the palette file ------------------------------------------------------------------------------

VidPaletteEntry gShown[256];
int gShownCount = 0;
// Takes the driver's place and reports success with 0. The count is kept as it was passed, while
// the copy stops at entry 255.
int capturePalette(int first, int count, const VidPaletteEntry* entries) {
  gShownCount = count;
  for (int i = 0; i < count && first + i < 256; ++i) gShown[first + i] = entries[i];
  return 0;
}

class InterpPalette : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    saved_ = qVidDriver.SetPalette;
    qVidDriver.SetPalette = capturePalette;
    // Loading is refused with 2050 while the video is closed, so the flag is set although no
    // display is opened.
    qVidIsOpen = 1;
    std::string bytes;
    // Three bytes per entry, 768 in all. Entry 10 becomes red 10, green 245, blue 20, so a swapped
    // channel would show.
    for (int i = 0; i < 256; ++i) bytes += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(20)};
    korv3test::writeFile("game.pal", bytes);
  }
  void TearDown() override {
    qVidDriver.SetPalette = saved_;
    qVidIsOpen = 0;
    // Level 4 shifts nothing, so the tests that follow start from unshifted colours.
    qVidPaletteBrightness = 4;
    InterpTest::TearDown();
  }
  int (*saved_)(int, int, const VidPaletteEntry*) = nullptr;
};

TEST_F(InterpPalette, BrightnessLevelsShiftEveryChannel) {
  struct Case {
    uint8_t level;
    int offset;
  };
  for (const Case c : {Case{4, 0}, Case{0, -32}, Case{8, 32}}) {
    qVidPaletteBrightness = c.level;
    gShownCount = 0;
    ASSERT_EQ(SetPaletteLoad("game.pal"), 0);
    ASSERT_EQ(gShownCount, 256);
    for (int i = 0; i < 256; ++i) {
      // Sums are clamped, not wrapped: at level 0 blue becomes 20 - 32 = -12 and shows as 0, at
      // level 8 a green of 245 becomes 277 and shows as 255.
      auto expect = [&](int v) { return std::clamp(v + c.offset, 0, 255); };
      ASSERT_EQ(gShown[i].red, expect(i)) << int(c.level) << " entry " << i;
      ASSERT_EQ(gShown[i].green, expect(255 - i)) << int(c.level) << " entry " << i;
      ASSERT_EQ(gShown[i].blue, expect(20)) << int(c.level) << " entry " << i;
      ASSERT_EQ(gShown[i].flags, 0);
    }
  }
  // The table keeps the file's colours; null reloads the last file.
  EXPECT_EQ(qInterpPaletteTable()[10].red, 10);
  // The last load ran at level 8, yet the table still reads 245 here, so the shift touches the
  // shown copy and not the table.
  EXPECT_EQ(qInterpPaletteTable()[10].green, 245);
  EXPECT_EQ(SetPaletteLoad(nullptr), 0);
}

TEST_F(InterpPalette, MissingShortAndUnshownPalettesChangeNothing) {
  ASSERT_EQ(SetPaletteLoad("game.pal"), 0);
  // All 700 bytes are 127, so a partial load would be seen in entry 10 of the table, which has to
  // keep its red of 10.
  korv3test::writeFile("short.pal", std::string(700, '\x7f'));
  gShownCount = 0;
  EXPECT_EQ(SetPaletteLoad("short.pal"), 2049);
  EXPECT_EQ(qErrCount("Palette short.pal holds 700 of its 768 bytes"), 1);
  EXPECT_EQ(SetPaletteLoad("nothing.pal"), 2048);
  qVidIsOpen = 0;
  EXPECT_EQ(SetPaletteLoad("game.pal"), 2050);
  EXPECT_EQ(gShownCount, 0);
  EXPECT_EQ(qInterpPaletteTable()[10].red, 10);
  // The keyword hands the file on.
  qVidIsOpen = 1;
  interp_->Execute("SetPaletteName game.pal");
  EXPECT_EQ(gShownCount, 256);
}

TEST_F(InterpTest, ClutterTemplatesAreKeptInOrder) {
  // The count is compared with its value at the start, so templates added before this test do not
  // disturb it.
  const int before = qInterpClutterCount();
  interp_->Execute("AddClutterTemplates rocks");
  interp_->Execute("AddClutterTemplates two words");  // another argument count is ignored
  EXPECT_EQ(qInterpClutterCount(), before + 1);
  EXPECT_EQ(BadCommands(), 0);
  qInterpClutterFree();
  EXPECT_EQ(qInterpClutterCount(), 0);
}

}  // namespace
