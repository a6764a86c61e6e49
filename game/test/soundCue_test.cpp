// Sound cues: the minimum repeat delay and the subtitle a sound or group carries, read from
// the sound configuration and applied when game code plays through the cue.
#include <gtest/gtest.h>

#include <vector>

#include "common/soundCueState.h"
#include "missionFixture.h"
#include "world/mission.h"

namespace {

class SoundCues : public missiontest::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    open(
        "SYNTAX 2 SETS (\"a\" ("
        " (\"gate\" \"gate.wav\" MINDELAY (10.0))"
        " (\"bare\" \"bare.wav\" MINDELAY 10)"
        " (\"word\" \"word.wav\" MINDELAY (soon))"
        " (\"sub\" \"sub.wav\" SUBTITLE (\"MSG_NO_SUCH_TEXT\"))"
        " (\"both\" \"both.wav\" MINDELAY (10.0) SUBTITLE (\"second line\"))"
        " (\"plain\" \"plain.wav\")))"
        " SOUND_GROUPS ((\"grp\" EXTRA (MINDELAY (10)) (\"plain\" WEIGHT 1)))",
        {"gate", "bare", "word", "sub", "both", "plain"});
    ASSERT_EQ(qSndLoadSet("a"), 1);
  }
  // Plays through the cue at each mission time; the times at which a voice came back.
  std::vector<float> playsAt(QSndSound* sound, const std::vector<float>& times) {
    std::vector<float> played;
    for (float t : times) {
      Mission().elapsed = t;
      if (SoundCuePlay(sound, 1.0f)) played.push_back(t);
    }
    return played;
  }
};

TEST_F(SoundCues, TheMinimumDelayGatesRepeatsAndOtherCuesNever) {
  struct Case {
    const char* sound;
    std::vector<float> expected;
  };
  const std::vector<float> times = {0.0f, 5.0f, 10.0f, 10.5f};
  const Case cases[] = {
      {"gate", {0.0f, 10.0f}},                // a list holding the delay
      {"bare", {0.0f, 10.0f}},                // a bare integer counts as seconds
      {"word", {0.0f, 5.0f, 10.0f, 10.5f}},   // no number: no throttle
      {"sub", {0.0f, 5.0f, 10.0f, 10.5f}},    // a subtitle alone never throttles
      {"plain", {0.0f, 5.0f, 10.0f, 10.5f}},  // no cue at all
  };
  for (const Case& c : cases) {
    SoundCueResetGates();
    QSndSound* s = qSndFind(c.sound);
    ASSERT_NE(s, nullptr) << c.sound;
    EXPECT_EQ(playsAt(s, times), c.expected) << c.sound;
  }
  EXPECT_EQ(SoundCuePlay(nullptr, 1.0f), nullptr);
  EXPECT_EQ(qSndGetUserData(qSndFind("plain")), nullptr);
}

TEST_F(SoundCues, AGroupUsesTheCueOfItsExtraList) {
  QSndSound* group = qSndFind("grp");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(playsAt(group, {0.0f, 5.0f, 10.0f}), (std::vector<float>{0.0f, 10.0f}));
  // Its member's own (absent) cue plays no part: the member plays every time.
  EXPECT_EQ(playsAt(qSndFind("plain"), {10.0f, 11.0f}).size(), 2u);
}

TEST_F(SoundCues, APairIgnoresAndKeepsTheGatesAndJoinsTheSubtitles) {
  gSoundCues.subtitles = true;
  QSndSound* both = qSndFind("both");
  QSndSound* sub = qSndFind("sub");
  Mission().elapsed = 0.0f;
  ASSERT_NE(SoundCuePlay(both, 1.0f), nullptr);  // the gate closes until 10
  QSndVoice* second = nullptr;
  Mission().elapsed = 1.0f;
  EXPECT_NE(SoundCuePlayPair(sub, both, 1.0f, nullptr, nullptr, -1.0f, &second), nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(SoundCuePlay(both, 1.0f), nullptr);  // still closed: the pair did not move it
  const std::vector<std::string> expected = {"second line", "MSG_NO_SUCH_TEXT second line"};
  EXPECT_EQ(HudMissionRecordGet().lines, expected);
  // A pair of which only the first has a subtitle prints it alone.
  SoundCuePlayPair(both, qSndFind("plain"), 1.0f, nullptr, nullptr, -1.0f, nullptr);
  EXPECT_EQ(HudMissionRecordGet().lines.back(), "second line");
}

TEST_F(SoundCues, AMissionLoadOpensEveryGate) {
  QSndSound* gate = qSndFind("gate");
  Mission().elapsed = 50.0f;
  ASSERT_NE(SoundCuePlay(gate, 1.0f), nullptr);  // closed until 60 of the old mission
  Mission().elapsed = 1.0f;
  EXPECT_EQ(SoundCuePlay(gate, 1.0f), nullptr);
  SoundCueResetGates();  // what the mission load does
  EXPECT_NE(SoundCuePlay(gate, 1.0f), nullptr);
}

TEST_F(SoundCues, ClosingTheLibraryFreesEveryCue) {
  EXPECT_EQ(gSoundCues.cues.size(), 6u);  // five sounds with a key and the group's EXTRA list
  qSndCloseWith(SoundCueFree);
  EXPECT_EQ(gSoundCues.cues.size(), 0u);
}

}  // namespace
