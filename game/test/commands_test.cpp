// The command table and the key-map files.
#include <gtest/gtest.h>

#include <string>

#include "common/axes.h"
#include "common/commands.h"
#include "core/plCore.h"
#include "qInput.h"
#include "qReader.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

using korv3test::readFile;
using korv3test::writeFile;

class KeyMap : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(".");
    qInCmdMapInit(CMD_COUNT, nullptr);
    CmdMapSetDefaults();
  }
  void TearDown() override {
    CmdGroupsClear();
    qInCmdMapTerm();
    qRdrTerm();
    qListPoolTerm();
  }
  // Reads a key map given as text through the file reader.
  bool readText(const std::string& text) {
    writeFile("map.qrd", text);
    return KeyMapRead("./map.qrd");
  }
};

TEST_F(KeyMap, DefaultTable) {
  EXPECT_EQ(CmdFindByName("CMD_THROTTLE_UP"), 24);
  EXPECT_EQ(CmdFindByName("CMD_NOPE"), 0);
  EXPECT_EQ(CmdFindByName(nullptr), 0);
  EXPECT_EQ(qInCmdGetKeyA(CmdFindByName("CMD_LOOK_LEFT")), 331);
  EXPECT_EQ(qInCmdGetKeyB(2), 210);   // CMD_TURN_LEFT's second key is INSERT
  EXPECT_EQ(qInCmdGetKeyA(17), 210);  // and CMD_JJ_ROTLEFT's first
  EXPECT_EQ(qInCmdGetMouseButton(61), 1);
  EXPECT_EQ(qInCmdGetJoyButton(26), 10);
  EXPECT_EQ(qInCmdGetKeyA(CMD_QUIT), Q_KEY_ALT_F4);
  // Seven groups in creation order; the first holds the movement commands.
  ASSERT_EQ(CmdGroupCount(), 7);
  EXPECT_EQ(CmdGroupSize(0), 32);
  EXPECT_EQ(CmdGroupCommand(0, 0), 24);
  EXPECT_EQ(CmdGroupCommand(6, 2), 112);
  EXPECT_EQ(CmdGroupCommand(6, 3), 0);
  int total = 0;
  for (int g = 0; g < CmdGroupCount(); ++g) total += CmdGroupSize(g);
  EXPECT_EQ(total, 105);
  // The eight axis commands.
  EXPECT_EQ(CmdTableGet(25)->axisFlag, 1);
  EXPECT_EQ(CmdTableGet(25)->axisIndex, 0);
  EXPECT_EQ(CmdTableGet(3)->axisIndex, 3);
  EXPECT_EQ(CmdTableGet(61)->axisFlag, 0);
  CmdMapClear();
  EXPECT_EQ(CmdTableGet(25)->axisFlag, 0);
}

TEST_F(KeyMap, DefaultMapRoundTripsByteForByte) {
  ASSERT_TRUE(KeyMapWrite("first.qrd"));
  const std::string first = readFile("first.qrd");
  // Keys in byte order of the names; command 1 has no name and is never written.
  EXPECT_LT(first.find("CMD_ALPHASTRIKE"), first.find("CMD_AMS_TOGGLE"));
  EXPECT_EQ(first.find("0x13e"), std::string::npos);
  EXPECT_NE(first.find("\t\t(CMD_LOOK_LEFT\tkeya(0x14b))\n"), std::string::npos);
  EXPECT_NE(first.find("\t\t(CMD_TRIGGER1\tkeya(0x39)\tmousebtn(0x1)\tjoybtn(0x1))\n"), std::string::npos);
  EXPECT_NE(first.find("\t\t(Throttle\tjoystick(Z)\tslope(-0.500000)\tintercept(0.500000)\tdeadzone(0.050000))\n"),
            std::string::npos);
  // Scrambled, then read back: the same bindings and axes, the same bytes.
  qInCmdMapReset(0);
  AxisMapGet().record[0].source = 0;
  ASSERT_TRUE(KeyMapRead("./first.qrd"));
  ASSERT_TRUE(KeyMapWrite("second.qrd"));
  EXPECT_EQ(readFile("second.qrd"), first);
}

TEST_F(KeyMap, NumbersAndAxes) {
  struct Case {
    const char* text;
    int keyA;
  };
  const Case cases[] = {
      {"(KEYS ((CMD_LOOK_LEFT keya(0x14b))))", 331},   {"(KEYS ((CMD_LOOK_LEFT keya(331))))", 331},
      {"(KEYS ((CMD_LOOK_LEFT keya(\"331\"))))", 331}, {"(KEYS ((CMD_LOOK_LEFT keya(abc))))", 0},
      {"(KEYS ((CMD_LOOK_LEFT keyb(0x10))))", 0},  // an item clears what it does not name
  };
  for (const Case& c : cases) {
    CmdMapSetDefaults();
    ASSERT_TRUE(readText(c.text)) << c.text;
    EXPECT_EQ(qInCmdGetKeyA(98), c.keyA) << c.text;
  }
  // No AXES: the records stay; an empty AXES clears every source.
  CmdMapSetDefaults();
  ASSERT_TRUE(readText("(KEYS ())"));
  EXPECT_EQ(AxisMapGet().record[AXIS_THROTTLE].source, 3);
  ASSERT_TRUE(readText("(AXES ())"));
  for (const AxisRecord& r : AxisMapGet().record) EXPECT_EQ(r.source, 0);
  // Sources by device word; a record without one gets none; defaults for missing numbers.
  ASSERT_TRUE(readText("(AXES ((Twist mouse(X)) (Pitch joystick(Slider1) slope(2)) (LR slope(3)) (Gas joystick(X))))"));
  const AxisMap& m = AxisMapGet();
  EXPECT_EQ(m.record[AXIS_TWIST].source, 9);
  EXPECT_FLOAT_EQ(m.record[AXIS_TWIST].slope, 1.0f);
  EXPECT_EQ(m.record[AXIS_PITCH].source, 8);
  EXPECT_FLOAT_EQ(m.record[AXIS_PITCH].slope, 2.0f);
  EXPECT_EQ(m.record[AXIS_LR].source, 0);
  EXPECT_EQ(m.record[AXIS_THROTTLE].source, 0);
}

TEST_F(KeyMap, BadBindingsAreDroppedWithAReport) {
  testing::internal::CaptureStderr();
  ASSERT_TRUE(
      readText("(KEYS ((CMD_HUD_TOGGLE keya(0xFF) keyb(0x23) joybtn(16) mousebtn(2)) (CMD_WHAT keya(0x10))"
               " (CMD_CROUCH keya(0x800)) (12 keya(1))))"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qInCmdGetKeyA(107), 0);
  EXPECT_EQ(qInCmdGetKeyB(107), 0x23);
  EXPECT_EQ(qInCmdGetJoyButton(107), 0);
  EXPECT_EQ(qInCmdGetMouseButton(107), 2);
  EXPECT_EQ(qInCmdGetKeyA(19), 0);
  EXPECT_NE(err.find("map.qrd: keya 0xff of CMD_HUD_TOGGLE"), std::string::npos) << err;
  EXPECT_NE(err.find("joybtn 0x10 of CMD_HUD_TOGGLE"), std::string::npos) << err;
  EXPECT_NE(err.find("unknown command CMD_WHAT"), std::string::npos) << err;
  EXPECT_NE(err.find("keya 0x800 of CMD_CROUCH"), std::string::npos) << err;
}

// A binding number is "0x" and hexadecimal digits or decimal digits; any other text is read
// as its leading decimal digits (else 0) and reported, whatever wider syntax the reader knows.
TEST_F(KeyMap, NumbersOutsideTheFormatAreReadByItsDigitsWithAReport) {
  const struct {
    const char* number;
    int keyA;
    bool reported;
  } cases[] = {
      {"0x14b", 0x14b, false}, {"331", 331, false}, {"0X14b", 0, true}, {"-5", 0, true},
      {"12ab", 12, true},      {"+7", 0, true},     {"0x", 0, true},    {"1e2", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    CmdMapSetDefaults();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readText(std::string("; keya(0X7) in a comment is left alone\n(KEYS ((CMD_LOOK_LEFT keya(") + c.number +
                         "))))"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qInCmdGetKeyA(98), c.keyA);
    EXPECT_EQ(
        err.find(std::string("keya(") + c.number + ") is not a number of the key-map format") != std::string::npos,
        c.reported)
        << err;
    EXPECT_EQ(err.find("0X7"), std::string::npos) << err;
  }
}

TEST_F(KeyMap, UnreadableFileChangesNothing) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(KeyMapRead("./missing.qrd"));
  EXPECT_FALSE(readText("(KEYS ((CMD_LOOK_LEFT keya(0x10)))"));  // unbalanced
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qInCmdGetKeyA(98), 331);
  EXPECT_NE(err.find("./map.qrd could not be read"), std::string::npos) << err;
}

TEST_F(KeyMap, FailedWriteKeepsTheOldMap) {
  ASSERT_TRUE(KeyMapWrite("keys/mine.qrd"));
  const std::string before = readFile("keys/mine.qrd");
  qInCmdSetKeyA(0x10, 98);
  testing::internal::CaptureStderr();
  bool wrote;
  {
    korv3test::FileSizeLimit full(100);  // the disk fills up part-way
    wrote = KeyMapWrite("keys/mine.qrd");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(wrote);
  EXPECT_NE(err.find("keys/mine.qrd could not be written"), std::string::npos) << err;
  EXPECT_EQ(readFile("keys/mine.qrd"), before);
}

TEST_F(KeyMap, NamesLiveInTheUserDirectory) {
  EXPECT_EQ(KeyMapPath("pilot"), plUserDir() + "keys/pilot.qrd");
  EXPECT_EQ(KeyMapPath("a\\b.qrd"), "a\\b.qrd");
}

}  // namespace
