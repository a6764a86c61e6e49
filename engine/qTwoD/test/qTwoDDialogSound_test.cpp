// A dialog's background sounds: one alternative plays, the first that starts.
#include <filesystem>

#include "../../qSound/test/sndFixture.h"
#include "media/plMedia.h"
#include "qTwoD.h"
#include "testSupport.h"

namespace {

// Checks which of a dialog's background alternatives is heard once the dialog becomes active. The
// fixture loads a sound set giving two names to one tone; each test then writes a small definition
// file, loads dialogs from it and looks at their voices after SetActive. The second test puts
// music tracks ahead of the tone and is skipped where no track can be encoded.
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
  // The set has no "missing", so that entry cannot start and the choice falls to "tone"; "other"
  // could play too but comes later.
  korv3test::writeFile("d.qrd",
                       "D (BACKGROUND_SOUNDS ((\"missing\") (\"tone\" 0.5) (\"other\")))\n"
                       "QUIET (FONTS ((0 \"Arial\" 10 (1 1 1))))\n");
  CQTwoDDialog d;
  ASSERT_TRUE(d.LoadFile("d.qrd", "D", 1));
  // An entry whose sound does not exist still counts; it fails only on activation.
  EXPECT_EQ(d.soundCount, 3);
  EXPECT_EQ(d.soundsOff, 0);
  d.SetActive(1);
  EXPECT_EQ(d.sounds[0].voice, nullptr);
  ASSERT_NE(d.sounds[1].voice, nullptr);
  EXPECT_EQ(d.sounds[2].voice, nullptr);  // only one alternative plays
  // Kept because deactivating clears the dialog's own pointer, and the voice must still be asked
  // whether it stopped.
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

TEST_F(DialogSound, AMusicTrackPlaysInsteadOfTheSoundUnlessItCannot) {
#if KORV3_HAVE_VORBISENC
  // A disc with a playable track 2 and a damaged track 3.
  std::filesystem::create_directories("music");
  ASSERT_TRUE(soundsynth::writeOgg("music/track02.ogg", 44100, 2, soundsynth::musicPiece(2.0, 220.0)));
  korv3test::writeFile("music/track03.ogg", "not a track");
  plCdSetFolder("music");
  qCdClose();
  const char lists[] = "((\"menu\" 2) (\"broken\" 3))";
  qRdrValue* tracks = qRdrParseText(lists, sizeof lists - 1);
  ASSERT_NE(tracks, nullptr);
  ASSERT_EQ(qCdOpen(&tracks->list[1]), 1);  // the value after CD_TRACKS
  // The parsed list is gone before a dialog loads, so the track lookups below rest on what qCdOpen
  // kept.
  qRdrFree(tracks);
  korv3test::writeFile("d.qrd",
                       "PLAYS (BACKGROUND_SOUNDS ((\"menu\") (\"tone\")))\n"
                       "FAILS (BACKGROUND_SOUNDS ((\"broken\") (\"tone\")))\n");
  const struct {
    const char* dialog;
    int track;
    bool cdPlays;
  } cases[] = {{"PLAYS", 2, true}, {"FAILS", 3, false}};
  for (const auto& c : cases) {
    CQTwoDDialog d;
    ASSERT_TRUE(d.LoadFile("d.qrd", c.dialog, 1));
    // Loading matches the name to a track without playing it, so the damaged track 3 is marked as
    // music too.
    EXPECT_EQ(d.sounds[0].cd, 1) << c.dialog;
    EXPECT_EQ(d.sounds[0].track, c.track) << c.dialog;
    d.SetActive(1);
    EXPECT_EQ(qCdPlayMode() != 0, c.cdPlays) << c.dialog;
    EXPECT_EQ(d.sounds[1].voice != nullptr, !c.cdPlays) << c.dialog;
    d.SetActive(0);  // the music goes on; the dialog's sound stops
    EXPECT_EQ(d.sounds[1].voice, nullptr);
    // Music outlives its dialog, so without this stop track 2 could still be playing when FAILS
    // expects silence from the disc.
    qCdStop();
  }
  qCdClose();
  plCdSetFolder(nullptr);
#else
  GTEST_SKIP() << "built without the Vorbis encoder";
#endif
}

}  // namespace
