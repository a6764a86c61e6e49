// Game options read and written whole: the game flag word as one value, the display depth,
// the rasteriser stride and the camera node the options were last given.
#include <gtest/gtest.h>

#include <vector>

#include "common/options.h"
#include "qClass.h"
#include "qInput.h"
#include "qList.h"
#include "qReader.h"
#include "qSettings.h"

namespace {

class OptionsWord : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(".");
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    qInCmdMapInit(167, "DefaultCmdMap");
    ASSERT_EQ(OptionsInit(nullptr), 1);
  }
  void TearDown() override {
    qInCmdMapTerm();
    OptionsShutdown();
    qSettingsTerm();
    qRdrTerm();
    qListPoolTerm();
  }
};

TEST_F(OptionsWord, GameFlagsAreStoredWholeAndReadBitByBit) {
  // What the getters read: camera mode, Invincible, InfiniteAmmo, HeatMgmt, TorsoAutoRtn,
  // ThrottleConst, UseJoystick, KV2JJets, FastMenu.
  const struct {
    int word;
    std::vector<int> read;
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x3FF, {1, 1, 1, 1, 1, 1, 1, 1, 1}},  // bit 0 wins over bit 8 for the camera
      {0x100, {2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x2 | 0x8 | 0x20 | 0x80, {0, 1, 0, 1, 0, 1, 0, 1, 0}},
      {0x4 | 0x10 | 0x40 | 0x200, {0, 0, 1, 0, 1, 0, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    OptionsSetGameFlags(c.word);
    EXPECT_EQ(qSettingsFind("GameOptions")->value.i, c.word);
    const std::vector<int> read{OptionsGetCameraMode(),  OptionsGetInvincible(),   OptionsGetInfiniteAmmo(),
                                OptionsGetHeatMgmt(),    OptionsGetTorsoAutoRtn(), OptionsGetThrottleConst(),
                                OptionsGetUseJoystick(), OptionsGetKV2JJets(),     OptionsGetFastMenu()};
    EXPECT_EQ(read, c.read) << std::hex << c.word;
  }
}

TEST_F(OptionsWord, DisplayDepthStrideAndCameraNode) {
  EXPECT_EQ(OptionsGetVStride(), 1);
  OptionsSetVideoMode(6);
  EXPECT_EQ(OptionsGetDisplayDepth(), 16);
  OptionsSetDisplayDepth(32);
  EXPECT_EQ(OptionsGetDisplayDepth(), 32);
  EXPECT_EQ(OptionsGetCameraNode(), nullptr);
  gw_node node{};
  OptionsSetCameraNode(&node);
  EXPECT_EQ(OptionsGetCameraNode(), &node);
  OptionsSetCameraNode(nullptr);
  EXPECT_EQ(OptionsGetCameraNode(), nullptr);
}

}  // namespace
