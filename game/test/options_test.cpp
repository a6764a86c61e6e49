// Game options: the capability rules, the intensity presets, the video modes, the game flag
// word and a saved value winning over the rules.
#include <gtest/gtest.h>

#include <string>

#include "common/options.h"
#include "common/optionsMachine.h"
#include "common/shellUtilState.h"
#include "common/worldLinks.h"
#include "qInput.h"
#include "qReader.h"
#include "qSettings.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

qRdrValue* parse(const std::string& text) { return qRdrParseText(text.data(), text.size()); }

struct RuleCase {
  const char* rules;
  OptionsMachine machine;
  int expected;
};

TEST(OptionsRules, FirstHoldingRuleGivesTheValue) {
  // machine: cpuClass, cpuMhz, ramKb, videoKb, hwAccel
  const RuleCase cases[] = {
      {"K (((VIDEO_KB ~= 4096) 1) (DEFAULT 2))", {0, 0, 0, 4050, 0}, 1},  // |46| < 81
      {"K (((VIDEO_KB ~= 4096) 1) (DEFAULT 2))", {0, 0, 0, 4000, 0}, 2},  // 96 >= 80
      {"K (((VIDEO_KB ~= 4096) 1))", {0, 0, 0, 0, 0}, 7},                 // nothing within 0 %
      {"K ((DEFAULT 2.9))", {}, 2},                                       // floats truncate
      {"K ((DEFAULT -2.9))", {}, -2},
      {"K (((CPU_MHZ >= 400) HIGH) (DEFAULT LOW))", {0, 400, 0, 0, 0}, 0},
      {"K (((CPU_MHZ >= 400) HIGH) (DEFAULT LOW))", {0, 399, 0, 0, 0}, 2},
      {"K (((CPU_MHZ <> 400) 5) (DEFAULT 6))", {0, 400, 0, 0, 0}, 6},  // unknown operator
      {"K (((GPU_MHZ == 0) 5) (DEFAULT 6))", {0, 400, 0, 0, 0}, 5},    // unknown variable is 0
      {"K ((DEFAULT NO_SUCH_NAME))", {}, 0},                           // unknown constant is 0
      {"K (((HW_ACCEL == TRUE) QVID_800x600x16) (DEFAULT QVID_640x480x16))", {0, 0, 0, 0, 1}, 6},
      {"K (((RAM_KB < 65536) 1) ((RAM_KB != 65536) 2) (DEFAULT 3))", {0, 0, 65536, 0, 0}, 3},
      {"K (((CPU_CLASS > CPU_CLASS_PENTIUM) camTetherZ))", {6, 0, 0, 0, 0}, 2},
      {"K (junk (1) ((RAM_KB)) (DEFAULT 4))", {}, 4},  // malformed rules are skipped
      {"OTHER ((DEFAULT 1))", {}, 7},                  // key absent
  };
  for (const RuleCase& c : cases) {
    qRdrValue* tree = parse(c.rules);
    ASSERT_NE(tree, nullptr) << c.rules;
    gOptionsMachine = c.machine;
    EXPECT_EQ(OptionsDefault(tree, "K", 7), c.expected) << c.rules;
    qRdrFree(tree);
  }
  EXPECT_EQ(OptionsDefault(nullptr, "K", 7), 7);
}

// The settings store, the command map and the reader, as the start-up opens them.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(".");
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    qInCmdMapInit(167, "DefaultCmdMap");
  }
  void TearDown() override {
    qInCmdMapTerm();
    OptionsShutdown();
    qSettingsTerm();
    qRdrTerm();
    qListPoolTerm();
  }
};

TEST_F(OptionsTest, MissingOrDamagedRuleFileFails) {
  EXPECT_EQ(OptionsInit("nothere.qrd"), 0);
  korv3test::writeFile("detail.qrd", "VMode ((DEFAULT 6)");
  testing::internal::CaptureStderr();
  EXPECT_EQ(OptionsInit("detail.qrd"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("detail.qrd cannot be read"), std::string::npos);
}

TEST_F(OptionsTest, RuleFileChoosesFirstValues) {
  korv3test::writeFile("detail.qrd",
                       "VMode ((DEFAULT QVID_800x600x16))\nObjectLOD_SW ((DEFAULT LOW))\n"
                       "EffectsLevel_SW ((DEFAULT 0))\nInvincible ((DEFAULT TRUE))\nLighting ((DEFAULT FALSE))\n");
  ASSERT_EQ(OptionsInit("detail.qrd"), 1);
  EXPECT_EQ(OptionsGetVideoMode(), 6);
  EXPECT_EQ(OptionsGetDisplayWidth(), 800);
  OptionsSetHardware(0);
  EXPECT_EQ(OptionsGetObjectLOD(), 2);
  EXPECT_EQ(OptionsGetEffectsLevel(), 0);
  EXPECT_EQ(OptionsGetInvincible(), 1);
  EXPECT_EQ(OptionsGetGfxFlags() & (GFX_LIGHTING | GFX_TRANSPARENCY | GFX_GLOBALLIGHT), GFX_TRANSPARENCY);
  OptionsSetHardware(1);
  EXPECT_EQ(OptionsGetEffectsLevel(), 0);  // the hardware variant's own default
  EXPECT_EQ(OptionsGetGfxFlags() & GFX_GLOBALLIGHT, GFX_GLOBALLIGHT);
  EXPECT_STREQ(OptionsGetActiveKeyMap(), "");  // no message library in this test
}

TEST_F(OptionsTest, SavedValueBeatsTheRuleFileAtTheNextStart) {
  korv3test::writeFile("detail.qrd", "ObjectLOD_SW ((DEFAULT LOW))\n");
  ASSERT_EQ(OptionsInit("detail.qrd"), 1);
  OptionsSetHardware(0);
  ASSERT_EQ(OptionsGetObjectLOD(), 2);
  OptionsSetObjectLOD(1);
  ASSERT_EQ(qSettingsSave(), 1);
  // A second start on the same store.
  TearDown();
  SetUp();
  ASSERT_EQ(OptionsInit("detail.qrd"), 1);
  OptionsSetHardware(0);
  EXPECT_EQ(OptionsGetObjectLOD(), 1);
}

TEST_F(OptionsTest, IntensityPresets) {
  struct Case {
    const char* file;  // null: no intensity.qrd
    int level;
    float f0;
    bool flag0;
  };
  const Case cases[] = {
      {nullptr, 0, 0.5f, true},
      {nullptr, 2, 1.2f, false},
      {nullptr, 9, 1.2f, false},                 // clamped to high
      {"high (2 3 4 1 0)", 2, 2.0f, true},       // integers read as floats
      {"high (2.5 3 4 1)", 2, 1.2f, false},      // four items: built-in kept
      {"high (2.5 3 4 1.5 0)", 2, 1.2f, false},  // a float flag: built-in kept
      {"low (2.5 3 4 0 0) medium (9 9 9 1 1)", 1, 9.0f, true},
      {"medium (9 9 9 1 1", 1, 1.0f, false},  // unreadable: named, built-in kept
  };
  ASSERT_EQ(OptionsInit(nullptr), 1);
  for (const Case& c : cases) {
    std::remove("intensity.qrd");
    if (c.file) korv3test::writeFile("intensity.qrd", c.file);
    OptionsSetIntensity(c.level);
    EXPECT_EQ(OptionsGetIntensity(), c.level) << (c.file ? c.file : "");
    EXPECT_FLOAT_EQ(OptionsGetIntensityBlock().factor[0], c.f0) << (c.file ? c.file : "");
    EXPECT_EQ(OptionsGetIntensityBlock().flag[0], c.flag0) << (c.file ? c.file : "");
  }
}

TEST_F(OptionsTest, VideoModes) {
  ASSERT_EQ(OptionsInit(nullptr), 1);
  OptionsSetVideoMode(7);
  OptionsSetVideoMode(3);
  EXPECT_EQ(OptionsGetRenderRect()->width, 320);
  EXPECT_EQ(OptionsGetRenderRect()->lastY, 239);
  EXPECT_EQ(OptionsGetDisplayWidth(), 640);
  EXPECT_EQ(OptionsGetHalfResRender(), 1);
  // Mode 4 keeps the sizes and the half-resolution flag.
  OptionsSetVideoMode(4);
  EXPECT_EQ(OptionsGetVideoMode(), 4);
  EXPECT_EQ(OptionsGetRenderRect()->width, 320);
  EXPECT_EQ(OptionsGetHalfResRender(), 1);
  OptionsSetVideoMode(10);
  EXPECT_EQ(OptionsGetWindowRect()->right, 1600);
  EXPECT_EQ(OptionsGetDisplayHeight(), 1200);
  EXPECT_EQ(OptionsGetDisplayRect()->depth, 16);
  EXPECT_EQ(OptionsGetHalfResRender(), 0);
}

TEST_F(OptionsTest, GameFlagWordAndLevels) {
  ASSERT_EQ(OptionsInit(nullptr), 1);
  // The camera bits in the stored game-option word.
  qSetting* word = qSettingsFind("GameOptions");
  ASSERT_NE(word, nullptr);
  word->value.i = 0;
  OptionsSetCameraMode(2);
  EXPECT_EQ(word->value.i, 0x100);
  EXPECT_EQ(OptionsGetCameraMode(), 2);
  OptionsSetCameraMode(1);  // bit 8 stays; the getter reports 1
  EXPECT_EQ(word->value.i, 0x101);
  EXPECT_EQ(OptionsGetCameraMode(), 1);
  OptionsSetCameraMode(0);
  EXPECT_EQ(word->value.i, 0);
  EXPECT_EQ(OptionsSetFastMenu(1), 0);
  EXPECT_EQ(OptionsSetFastMenu(0), 1);

  OptionsSetHardware(0);
  OptionsSetObjectLOD(1);
  EXPECT_FLOAT_EQ(WorldLinksGet().detailFactor, 0.75f);
  OptionsSetObjectLOD(5);  // acts as level 0 but is stored
  EXPECT_EQ(OptionsGetObjectLOD(), 5);
  EXPECT_FLOAT_EQ(WorldLinksGet().detailFactor, 1.0f);
  OptionsSetEffectsLevel(2);
  EXPECT_EQ(WorldLinksGet().effectDetail, 0);
  OptionsSetShadow(1);  // stored only with the hardware selector
  EXPECT_EQ(OptionsGetShadow(), 0);
  OptionsSetCdVolume(1.0f);
  EXPECT_EQ(gCdMusic.left, 65535);
}

TEST(ViewRect, ClampAndHalfResolutionPoints) {
  ViewRect r{};
  ViewRectSetSize(&r, 320, 240);
  ViewRectSetPos(&r, 10, 20);
  EXPECT_EQ(r.right, 330);
  EXPECT_EQ(r.lastY, 259);
  float p[2] = {400, 0};
  ViewRectClamp(&r, p);
  EXPECT_FLOAT_EQ(p[0], 329);
  EXPECT_FLOAT_EQ(p[1], 20);
  ViewRect empty{};
  float q[2] = {5, 5};
  ViewRectClamp(&empty, q);  // an empty rectangle puts the point on its corner
  EXPECT_FLOAT_EQ(q[0], 0);
}

}  // namespace
