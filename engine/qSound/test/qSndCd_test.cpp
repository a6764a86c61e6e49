// CD audio over Ogg Vorbis track files, through the loopback device.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/plCore.h"
#include "media/plMedia.h"
#include "sndFixture.h"

namespace {

using sndtest::SoundTest;

class SoundCd : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    dir_ = std::string("music-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    plCdSetFolder(dir_.c_str());
  }
  void TearDown() override {
    SoundTest::TearDown();
    plCdSetFolder(nullptr);
  }
  void writeTrack(int n, double seconds) {
#if KORV3_HAVE_VORBISENC
    char name[32];
    std::snprintf(name, sizeof name, "/track%02d.ogg", n);
    ASSERT_TRUE(soundsynth::writeOgg(dir_ + name, 44100, 2, soundsynth::musicPiece(seconds, 110.0 * n)));
#else
    GTEST_SKIP() << "built without the Vorbis encoder";
#endif
  }
  std::string dir_;
  // Renders and hands every end-of-play notice to the module; the notices seen.
  int advance(float seconds) {
    int notices = 0;
    for (int i = 0, n = static_cast<int>(seconds * 100 + 0.5f); i < n; ++i) {
      plSndAdvance(0.01);
      while (plMsgPeek()) {
        plMsg m;
        if (!plMsgGet(&m)) break;
        if (m.kind == PL_MSG_MCINOTIFY) {
          ++notices;
          qCdOnNotify(m.wparam, m.lparam);
        }
      }
    }
    return notices;
  }
};

TEST_F(SoundCd, NoTrackFilesNoDisc) {
  open("SYNTAX 2 CD_TRACKS ((\"menu\" 2))");
  EXPECT_EQ(qCdTrackCount(), 0);
  EXPECT_EQ(qCdOpen(nullptr), 0);
  EXPECT_EQ(qCdPlay(2, 2), 0);
  EXPECT_EQ(qCdPickTrack("menu"), 0);
}

// The disc has as many tracks as the highest track file names, found whatever its letter
// case; names that are not a track's, and a folder by a track's name, are no track.
TEST_F(SoundCd, TheTrackCountIsTheHighestTrackFile) {
  for (const char* name : {"TRACK03.OGG", "track02.ogg", "track100.ogg", "track5.ogg", "track00.ogg", "xtrack09.ogg",
                           "track08.ogg.bak", "track0a.ogg"})
    sndtest::writeText(dir_ + "/" + name, "x");
  std::filesystem::create_directories(dir_ + "/track07.ogg");
  open("SYNTAX 2");
  EXPECT_EQ(qCdTrackCount(), 3);
}

TEST_F(SoundCd, PlayModesAndLooping) {
  for (int t = 2; t <= 4; ++t) writeTrack(t, 0.5);
  if (IsSkipped()) return;
  open("SYNTAX 2 CD_TRACKS ((\"menu\" (2 3 4)) (\"one\" 3) (\"bad\" \"x\") (\"worse\" (2 \"y\")) 7)");
  EXPECT_EQ(qErrCount("sounds.qrd: CD_TRACKS entry"), 3);
  ASSERT_EQ(qCdTrackCount(), 4);
  EXPECT_EQ(qCdPickTrack("one"), 3);
  for (int i = 0; i < 20; ++i) {
    const int t = qCdPickTrack("menu");
    EXPECT_TRUE(t >= 2 && t <= 4);
  }
  // Mode 2 on a playing track changes nothing: the play ends 0.5 s after its start.
  ASSERT_EQ(qCdPlay(3, 2), 1);
  EXPECT_EQ(advance(0.3f), 0);
  EXPECT_EQ(qCdPlay(3, 2), 1);
  EXPECT_EQ(advance(0.4f), 1);
  EXPECT_FALSE(plCdIsPlaying());
  // Mode 6 restarts it.
  ASSERT_EQ(qCdPlay(3, 6), 1);
  advance(0.3f);
  ASSERT_EQ(qCdPlay(3, 6), 1);
  EXPECT_EQ(advance(0.4f), 0);
  EXPECT_TRUE(plCdIsPlaying());
  // Mode 5 loops through the notice.
  ASSERT_EQ(qCdPlay(2, 5), 1);
  EXPECT_GE(advance(1.3f), 2);
  EXPECT_TRUE(plCdIsPlaying());
  EXPECT_EQ(qCdPlayMode(), 6);
  EXPECT_EQ(qCdStop(), 1);
  EXPECT_FALSE(plCdIsPlaying());
}

// A single play that has played out is over: asking for its track again plays it again (the
// menu's music after a mission), in every mode; while it still plays, mode 2 leaves it be.
TEST_F(SoundCd, ATrackPlayedOutPlaysAgainWhenAskedFor) {
  writeTrack(2, 0.5);
  if (IsSkipped()) return;
  open("SYNTAX 2 CD_TRACKS ((\"menu\" 2))");
  ASSERT_EQ(qCdPlay(2, 2), 1);
  advance(0.8f);
  ASSERT_FALSE(plCdIsPlaying());
  EXPECT_EQ(qCdCurrentTrack(), 2);
  ASSERT_EQ(qCdPlay(2, 2), 1);
  EXPECT_TRUE(plCdIsPlaying()) << "the track played out is played again";
  advance(0.2f);
  EXPECT_EQ(qCdPlay(2, 2), 1);
  EXPECT_EQ(advance(0.4f), 1) << "a track still playing is not restarted: it ends at its own time";
  // A paused track is not played out: asking for it leaves it paused.
  ASSERT_EQ(qCdPlay(2, 6), 1);
  advance(0.1f);
  ASSERT_EQ(qCdPause(), 1);
  EXPECT_EQ(qCdPlay(2, 2), 1);
  EXPECT_FALSE(plCdIsPlaying());
  EXPECT_EQ(qCdPlayMode(), 1);
}

TEST_F(SoundCd, MissingAndDamagedTracksAreTracksTheDiscLacks) {
  writeTrack(2, 0.3);
  if (IsSkipped()) return;
  sndtest::writeText(dir_ + "/track04.ogg", "OggS but not really");
  open("SYNTAX 2");
  ASSERT_EQ(qCdTrackCount(), 4);
  EXPECT_EQ(qCdPlay(3, 2), 0);
  EXPECT_EQ(qErrCount("MCIError [track 3 is not on the disc"), 1);
  EXPECT_EQ(qCdPlay(4, 2), 0);
  EXPECT_EQ(qErrCount("MCIError [track 4 is not on the disc"), 1);
  // A play to the end of the disc skips the damaged track and ends.
  ASSERT_EQ(qCdPlay(2, 1), 1);
  EXPECT_EQ(advance(0.6f), 1);
}

// A track cut short (its last page does not end the stream) plays as far as it goes and is
// named on the error output once, however often it is played; whole tracks are not.
TEST_F(SoundCd, ATrackCutShortPlaysAndIsNamedOnce) {
  writeTrack(2, 4.0);
  writeTrack(3, 0.3);
  if (IsSkipped()) return;
  const std::string cut = dir_ + "/track02.ogg";
  std::ifstream in(cut, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sndtest::writeText(cut, whole.substr(0, whole.size() / 2));
  open("SYNTAX 2");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qCdPlay(2, 2), 1);
  EXPECT_EQ(qCdPlay(3, 2), 1);
  EXPECT_EQ(qCdPlay(2, 2), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  size_t reports = 0;
  for (size_t at = err.find("track02.ogg is cut short"); at != std::string::npos;
       at = err.find("track02.ogg is cut short", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << err;
  EXPECT_EQ(err.find("track03.ogg"), std::string::npos) << err;
}

TEST_F(SoundCd, VolumeIsTheMusicGainAndCloseRestoresIt) {
  writeTrack(2, 0.3);
  if (IsSkipped()) return;
  open("SYNTAX 2");
  int l = 0, r = 0;
  ASSERT_EQ(qCdGetVolume(&l, &r), 1);
  EXPECT_EQ(l, 65535);
  ASSERT_EQ(qCdSetVolume(60000, 20000), 1);
  ASSERT_EQ(qCdGetVolume(&l, &r), 1);
  EXPECT_EQ(l, 40000);
  EXPECT_EQ(r, 40000);
  // Pause and resume.
  ASSERT_EQ(qCdPlay(2, 2), 1);
  advance(0.1f);
  EXPECT_EQ(qCdPause(), 1);
  EXPECT_EQ(qCdPlayMode(), 1);
  EXPECT_EQ(advance(0.5f), 0);
  EXPECT_EQ(qCdResume(2), 1);
  EXPECT_EQ(advance(0.4f), 1);
  qCdClose();
  uint32_t v = 0;
  plCdOpen(nullptr);
  plCdGetVolume(&v);
  EXPECT_EQ(v, 65535u);
}

}  // namespace
