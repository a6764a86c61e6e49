// The shell's small services: the display mode during a game, modes by video memory, the
// screenshot key, CD music and the vector, matrix and scene routines.
#include <cmath>
#include <filesystem>
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "common/shellUtilState.h"
#include "qClass.h"
#include "qModel.h"
#include "qSettings.h"
#include "video/plVideo.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// Starts each test in software mode 5 with a span buffer of 480 lines, and closes everything in
// the reverse order. The span buffer opener is a global hook, so it is reset first; left in place,
// it would make mode changes in later tests fail.
class ShellUtilTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    qRdrInit(".");
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetHardware(0);
    OptionsSetVideoMode(5);
    ASSERT_EQ(qRndrSpanBufferOpen(480), 0);
  }
  void TearDown() override {
    gSpanBufferOpener = nullptr;
    qRndrSpanBufferClose();
    OptionsShutdown();
    qSettingsTerm();
    qRdrTerm();
    ScreenTest::TearDown();
  }
  // Anything but 0 counts as a failure to open, as the check in SetUp shows.
  static int failingSpans(int) { return 1; }
};

// Mode 5 is 640 pixels wide and mode 6 is 800. The effect target has to follow each change: with
// the old pointer or width, effects would be drawn outside the current display.
TEST_F(ShellUtilTest, AModeChangeLaysTheDisplayOutForTheNewMode) {
  EXPECT_EQ(ChangeVideoMode(5), 5);  // the same mode only re-activates
  EXPECT_EQ(ChangeVideoMode(6), 6);
  EXPECT_EQ(OptionsGetVideoMode(), 6);
  EXPECT_EQ(qVidGetDisplayWidth(), 800);
  int w = 0;
  EXPECT_EQ(qRndrGetEffectTarget(&w, nullptr, nullptr), qVidGetDisplayPixels());
  EXPECT_EQ(w, 800);
  EXPECT_EQ(ChangeVideoMode(5), 5);
  EXPECT_EQ(qVidGetDisplayWidth(), 640);
}

// ChangeVideoMode returns the mode in force afterwards, so a failed change to 6 gives 5. The
// option, the display and the effect target must all agree on that mode.
TEST_F(ShellUtilTest, ASpanBufferFailureSetsTheOldModeBack) {
  gSpanBufferOpener = failingSpans;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ChangeVideoMode(6), 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening HSE... ABORTING RUN\n");
  // The display is back in the old mode with it, not left in the new one.
  EXPECT_EQ(OptionsGetVideoMode(), 5);
  EXPECT_EQ(qVidGetDisplayWidth(), 640);
  int w = 0;
  qRndrGetEffectTarget(&w, nullptr, nullptr);
  EXPECT_EQ(w, 640);
}

// From mode 3 the calls give 5, then wrap to 3, then 5 again. These are the base and highest modes
// ChooseVideoDefaults reports below.
TEST_F(ShellUtilTest, TheVideoModeKeyCyclesWithinWhatTheMemoryAllows) {
  OptionsSetVideoMode(3);
  ASSERT_EQ(qVidSetMode(3), 0);
  const int expected[] = {5, 3, 5};
  for (int mode : expected) {
    FitVideoModeToMemory();
    EXPECT_EQ(OptionsGetVideoMode(), mode);
    EXPECT_EQ(OptionsGetInGameVideoMode(), mode);
  }
  int base = 0, highest = 0;
  EXPECT_TRUE(ChooseVideoDefaults(-1, &base, &highest));
  EXPECT_EQ(base, 3);
  EXPECT_EQ(highest, 5);
}

// Two shots in a row must not overwrite each other, so two files are expected.
TEST_F(ShellUtilTest, AScreenshotOfANetworkGameIsANewBitmapInTheRunDirectory) {
  clear(rgb(255, 0, 0));
  testing::internal::CaptureStdout();
  SaveScreenshotAsking(false);
  SaveScreenshotAsking(false);
  const std::string log = testing::internal::GetCapturedStdout();
  int files = 0;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("kv3_", 0) != 0) continue;
    ++files;
    // Four characters of prefix, six that vary and four of extension make 14.
    EXPECT_EQ(name.size(), 14u);
    EXPECT_EQ(name.substr(10), ".bmp");
    // A bitmap's two headers take 54 bytes, so a larger file also holds pixels.
    EXPECT_GT(fs::file_size(e.path()), 54u);
    EXPECT_NE(log.find("Screenshot saved as " + name), std::string::npos);
  }
  EXPECT_EQ(files, 2);
}

TEST_F(ShellUtilTest, AScreenshotIsWrittenWhereTheSaveDialogSays) {
  clear(rgb(0, 255, 0));
  testing::internal::CaptureStdout();
  plVidSetSaveDialogAnswer("mine");  // the dialog adds ".bmp"
  SaveScreenshot();                  // no network game: the dialog asks
  plVidSetSaveDialogAnswer(nullptr);
  auto bitmaps = [] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(".")) n += e.path().extension() == ".bmp";
    return n;
  };
  // Counted after the first shot, so mine.bmp is included and a cancelled dialog must leave the
  // number as it is.
  const int before = bitmaps();
  testing::internal::CaptureStderr();
  SaveScreenshot();  // cancelled: nothing written
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(bitmaps(), before);
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fs::exists("mine.bmp"));
  EXPECT_GT(fs::file_size("mine.bmp"), 54u);
  EXPECT_NE(log.find("Screenshot saved as mine.bmp"), std::string::npos);
}

// One channel at 2048 is enough to be heard, while 2047 on both is not. The track and mode given
// while silent are kept for when the volume rises.
TEST(ShellCdMusic, AudibilityDecidesWhetherTheTrackPlays) {
  PlayCdMusic(3, 2);
  SetCdMusicVolume(2047, 2047);
  EXPECT_FALSE(gCdMusic.audible);
  SetCdMusicVolume(2048, 0);
  EXPECT_TRUE(gCdMusic.audible);
  EXPECT_EQ(gCdMusic.track, 3);
  EXPECT_EQ(gCdMusic.mode, 2);
  EXPECT_EQ(gCdMusic.left, 2048);
}

TEST(ShellText, DecimalPointsBecomeCommas) {
  char text[] = "1.5.2";
  DecimalPointToComma(text);
  EXPECT_STREQ(text, "1,5,2");
  DecimalPointToComma(nullptr);
}

// The curve is symmetric about zero, meets the straight line at the knee and at full, and is held
// to 1 beyond that. Between them it bends: 0.25 gives 0.125, below the line, and 0.75 gives 0.875,
// above it.
TEST(ShellMath, ResponseCurve) {
  const struct {
    float x, knee, full, expected;
  } cases[] = {{-0.5f, 0.5f, 1.0f, -0.5f},  {2.0f, 0.5f, 1.0f, 1.0f},    {0.0f, 0.5f, 1.0f, 0.0f},
               {0.25f, 0.5f, 1.0f, 0.125f}, {0.75f, 0.5f, 1.0f, 0.875f}, {-1.0f, 0.5f, 1.0f, -1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ResponseCurve(c.x, c.knee, c.full), c.expected) << c.x;
}

TEST(ShellMath, EulerIdentityAndPlanes) {
  float m[12];
  EulerToMatrix(0, 0, 0, m);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
  EulerToMatrix(0, 0, static_cast<float>(M_PI / 2), m);
  EXPECT_NEAR(m[1], 1.0f, 1e-6f);
  EXPECT_NEAR(m[3], -1.0f, 1e-6f);
  qVec3 p{2, 0, 0};
  const qVec3 q{0, 1, 0}, n{-1, 1, 0};
  // The plane through q with normal n satisfies -x + (y - 1) = 0, so at x = 2 the height is 3.
  PlaneHeightAt(&p, &q, &n);
  EXPECT_FLOAT_EQ(p.y, 3.0f);
}

// The vehicles pose their nodes with this frame while the engine's nodes compose theirs from
// the same angles: the two must agree row for row.
TEST(ShellMath, EulerFrameMatchesTheEngineRotation) {
  const qVec3 angles[] = {{0, 0, 0}, {0.3f, -1.2f, 0.7f}, {-1.5f, 2.9f, -0.2f}};
  for (const qVec3& a : angles) {
    qMat34 ours, engine;
    // The loop compares all twelve floats, so these nines fail the test unless EulerToFrame
    // overwrites the translation too.
    ours.T = {9, 9, 9};
    EulerToFrame(&ours, a.x, a.y, a.z);
    qMatFromEuler(&engine, a.x, a.y, a.z);
    const float* o = &ours.X.x;
    const float* e = &engine.X.x;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(o[i], e[i], 1e-6f) << a.x << " " << a.y << " " << a.z << " @" << i;
  }
}

TEST(ShellScene, SupportHeightAndWater) {
  gw_di_result r{};
  EXPECT_EQ(FindSupportHeight(&r, 10, 1, nullptr, false, nullptr, nullptr), 0.0f);
  gw_node* pond = reinterpret_cast<gw_node*>(&r);  // only compared
  Material wet{}, grass{};
  wet.soil = 1;
  grass.soil = 2;
  r.count = 3;
  r.hits[0].point.y = 4.0f;
  r.hits[0].attribute = 1;  // the ground's zone word: zone 1 is no water
  r.hits[0].material = &grass;
  r.hits[1].point.y = 9.5f;
  r.hits[1].material = &wet;
  r.hits[1].node = pond;
  r.hits[2].point.y = 12.0f;  // more than a step above
  int index = -1;
  gw_node* water = nullptr;
  float level = 0;
  // From height 10 with a step of 1, surfaces up to 11 can be stood on, which rules out 12. The
  // water at 9.5 is not support here but is reported, and the ground at 4 carries.
  EXPECT_EQ(FindSupportHeight(&r, 10, 1, &index, false, &water, &level), 4.0f);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(water, pond);
  EXPECT_EQ(level, 9.5f);
  // With water allowed as support, its surface is the highest one in reach. It is then no longer
  // reported as water.
  EXPECT_EQ(FindSupportHeight(&r, 10, 1, &index, true, &water, &level), 9.5f);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(water, nullptr);
  // From 20 the surface at 12 is in reach and higher than the water, so the water does not matter.
  EXPECT_EQ(FindSupportHeight(&r, 20, 1, &index, false, &water, &level), 12.0f);
  EXPECT_EQ(water, nullptr) << "far above the water";
  // Ground alone, in zone 1: no water met.
  r.count = 1;
  r.hits[0].node = pond;
  EXPECT_EQ(FindSupportHeight(&r, 4, 1, &index, false, &water, &level), 4.0f);
  EXPECT_EQ(water, nullptr);
  // This level stands for no water found, since 0 could be a real height.
  EXPECT_EQ(level, -200.0f) << "the ground of zone 1 taken for water";
}

TEST(ShellScene, NodesByPrefixDepthFirst) {
  gw_node root{}, a{}, b{}, c{};
  std::snprintf(root.description, sizeof root.description, "mech");
  std::snprintf(a.description, sizeof a.description, "arm_left");
  std::snprintf(b.description, sizeof b.description, "gun_left");
  std::snprintf(c.description, sizeof c.description, "gun_right");
  gw_node* rootChildren[] = {&a, &c};
  gw_node* aChildren[] = {&b};
  root.child_count = 2;
  root.children = rootChildren;
  a.child_count = 1;
  a.children = aChildren;
  // Both guns match. The left one wins although it lies deeper, because the first child's whole
  // branch is searched before the second child.
  EXPECT_EQ(FindNodeByPrefix(&root, "gun"), &b);
  EXPECT_EQ(FindNodeByPrefix(&root, "me"), &root);
  EXPECT_EQ(FindNodeByPrefix(&root, "leg"), nullptr);
  EXPECT_EQ(FindNodeByPrefix(nullptr, "gun"), nullptr);
}

}  // namespace
