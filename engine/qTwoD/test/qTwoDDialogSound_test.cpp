// A dialog's background sounds: one alternative plays, the first that starts.
#include "../../qSound/test/sndFixture.h"
#include "qTwoD.h"
#include "testSupport.h"

namespace {

class DialogSound : public sndtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    open("SYNTAX 2 SETS (\"s\" ((\"tone\" \"tone.wav\") (\"other\" \"tone.wav\")))",
         {{"tone.wav", sndtest::toneWav(2.0)}});
    ASSERT_EQ(qSndLoadSet("s"), 1);
  }
};

TEST_F(DialogSound, TheFirstAlternativeThatStartsPlaysOnActivation) {
  korv3test::writeFile("d.qrd",
                       "D (BACKGROUND_SOUNDS ((\"missing\") (\"tone\" 0.5) (\"other\")))\n"
                       "QUIET (FONTS ((0 \"Arial\" 10 (1 1 1))))\n");
  CQTwoDDialog d;
  ASSERT_TRUE(d.LoadFile("d.qrd", "D", 1));
  EXPECT_EQ(d.soundCount, 3);
  EXPECT_EQ(d.soundsOff, 0);
  d.SetActive(1);
  EXPECT_EQ(d.sounds[0].voice, nullptr);
  ASSERT_NE(d.sounds[1].voice, nullptr);
  EXPECT_EQ(d.sounds[2].voice, nullptr);  // only one alternative plays
  QSndVoice* playing = d.sounds[1].voice;
  EXPECT_EQ(qSndIsPlaying(playing), 1);
  d.SetActive(1);  // already active: nothing starts again
  EXPECT_EQ(d.sounds[1].voice, playing);
  d.SetActive(0);
  EXPECT_EQ(d.sounds[1].voice, nullptr);
  EXPECT_EQ(qSndIsPlaying(playing), 0);

  // Without BACKGROUND_SOUNDS the dialog's sounds stay off.
  CQTwoDDialog quiet;
  ASSERT_TRUE(quiet.LoadFile("d.qrd", "QUIET", 1));
  EXPECT_EQ(quiet.soundsOff, 1);
  quiet.SetActive(1);
  for (const CQTwoDDialog::Sound& s : quiet.sounds) EXPECT_EQ(s.voice, nullptr);
  quiet.SetActive(0);
}

}  // namespace
