// The sound configuration and sound sets: both layouts, sub-sets, banks by quality.
#include "../qSndLocal.h"
#include "sndFixture.h"

namespace {

using sndtest::SoundTest;
namespace ss = soundsynth;

// Each test writes a configuration text, usually opens the sound module over it and checks what
// was parsed into sets and sounds. Parsing and loading are separate steps: qSndFindSet gives the
// definitions once the module is open, while qSndFind gives a sound after qSndLoadSet has loaded
// its set. Wave data comes from generated tones in bank files or in a loose file. Faulty entries
// are counted by their reports through qErrCount, with the rest of the configuration still in use.
class SoundSets : public SoundTest {};

TEST_F(SoundSets, Syntax1PositionalEntries) {
  // Without a SYNTAX key the entries are read by position: an optional volume, three flags, then
  // the range. "n" has a string where "v" has 0.5, so its volume falls back to 1.
  open(
      "SETS (\"a\" ((\"v\" \"t.wav\" 0.5 \"TRUE\" \"FALSE\" \"FALSE\" 10.0 200.0)"
      " (\"n\" \"t.wav\" \"TRUE\" \"FALSE\" \"FALSE\" 10.0 200.0)"
      " (\"r\" \"t.wav\" \"FALSE\" \"TRUE\" \"TRUE\" 10.0)))",
      {{"t.wav", sndtest::toneWav(0.1)}});
  QSndSet* set = qSndFindSet("a");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->soundCount, 3);
  const QSndSound& v = set->sounds[0];
  EXPECT_FLOAT_EQ(v.volume, 0.5f);
  EXPECT_EQ(v.flags, Q_SND_LOOPED);
  EXPECT_FLOAT_EQ(v.rangeMin, 10.0f);
  EXPECT_FLOAT_EQ(v.rangeMax, 200.0f);
  EXPECT_FLOAT_EQ(v.queueDelay, 0.0f);
  const QSndSound& n = set->sounds[1];
  EXPECT_FLOAT_EQ(n.volume, 1.0f);
  EXPECT_EQ(n.flags, Q_SND_LOOPED);
  EXPECT_FLOAT_EQ(n.rangeMax, 200.0f);
  const QSndSound& r = set->sounds[2];  // one range value: the defaults
  EXPECT_EQ(r.flags, Q_SND_3D | Q_SND_PURGEABLE);
  EXPECT_FLOAT_EQ(r.rangeMin, 50.0f);
  EXPECT_FLOAT_EQ(r.rangeMax, 400.0f);
  EXPECT_EQ(qSndFind("v"), nullptr);  // not loaded yet
  ASSERT_EQ(qSndLoadSet("a"), 1);
  // Loading a set that is already loaded answers 0.
  EXPECT_EQ(qSndLoadSet("a"), 0);
  // The lookup gives a pointer into the set's own array, not a copy.
  EXPECT_EQ(qSndFind("v"), &set->sounds[0]);
}

TEST_F(SoundSets, Syntax2KeysByType) {
  open(
      "SYNTAX 2 SETS (\"a\" ("
      "(\"q\" \"t.wav\" QUEUE (3) VOLUME 1.5 A3DDIST 2 NONSENSE 7)"
      "(\"lo\" \"t.wav\" VOLUME -0.2 HIGH \"t_h.wav\" MED (22050 16 1) RANGE (5 60))"
      "(\"bad\" \"t.wav\" QUEUE 4)"
      "(\"t.wav\")"
      "(\"dup\" \"t.wav\") (\"dup\" \"u.wav\")))");
  QSndSet* set = qSndFindSet("a");
  // Six entries are written and five stay: ("t.wav") is dropped, while both "dup" entries are
  // kept.
  ASSERT_EQ(set->soundCount, 5);  // the definition without a file is left out, reported
  EXPECT_EQ(qErrCount("has no name and file"), 1);
  const QSndSound& q = set->sounds[0];
  // A3DDIST sets the distance scale without making the sound 3D, and the unknown key NONSENSE does
  // not spoil the entry.
  EXPECT_EQ(q.flags, Q_SND_QUEUE);
  EXPECT_FLOAT_EQ(q.queueDelay, 3.0f);
  // 1.5 is held to the top of the range 0 to 1, as -0.2 is held to the bottom for "lo" below.
  EXPECT_FLOAT_EQ(q.volume, 1.0f);
  EXPECT_FLOAT_EQ(q.distanceScale, 2.0f);
  const QSndSound& lo = set->sounds[1];
  EXPECT_FLOAT_EQ(lo.volume, 0.0f);
  // "lo" has no 3D key; the flag comes from its RANGE.
  EXPECT_EQ(lo.flags, Q_SND_3D);
  EXPECT_STREQ(lo.high.file, "t_h.wav");
  EXPECT_EQ(lo.medium.rate, 22050);
  EXPECT_EQ(lo.low.bits, 8);  // the default low format
  // QUEUE 4 is not a list, so the sound stays in the set but is not queued.
  EXPECT_EQ(set->sounds[2].flags, 0u);
  EXPECT_EQ(qErrCount("QUEUE needs a list"), 1);
}

TEST_F(SoundSets, SubSetsLoadWithTheSetOnlyOnce) {
  open(
      "SYNTAX 2 SETS (\"A\" ((\"a\" \"t.wav\")) \"B\" ((\"b\" \"t.wav\"))"
      " \"C\" ((\"c1\" \"t.wav\") SUB_SET (\"A\" \"B\" \"Z\") (\"c2\" \"t.wav\") (\"c3\" \"t.wav\")))",
      {{"t.wav", sndtest::toneWav(0.1)}});
  QSndSet* c = qSndFindSet("C");
  ASSERT_EQ(c->soundCount, 3);
  // The unknown "Z" keeps its place as a null entry, so code that walks the sub-sets has to expect
  // null.
  ASSERT_EQ(c->subSetCount, 3);
  EXPECT_EQ(c->subSets[2], nullptr);
  EXPECT_EQ(qErrCount("not declared before"), 1);
  ASSERT_EQ(qSndLoadSet("C"), 1);
  EXPECT_TRUE(qSndFindSet("A")->loaded);
  EXPECT_NE(qSndFind("b"), nullptr);
  ASSERT_EQ(qSndUnloadSet("C"), 1);
  EXPECT_FALSE(qSndFindSet("A")->loaded);
  ASSERT_EQ(qSndLoadSet("C"), 1);
  EXPECT_NE(qSndFind("c2"), nullptr);
  EXPECT_EQ(qSndFind("a"), nullptr);  // former sub-sets stay unloaded
  EXPECT_EQ(qSndUnloadSet("nope"), 0);
}

TEST_F(SoundSets, LevelOfDetailFallsBackThroughTheBanks) {
  // The fixture has already started the module, so it is started again here with SoundLOD at 1.
  qSndShutdown();
  qSetting* lod = qSettingsAdd("SoundLOD", Q_SETTING_INT, 4, Q_SCOPE_MEMORY);
  lod->value.i = 1;
  ASSERT_EQ(qSndInit(nullptr), 1);
  const ss::Format low{11025, 8, 1};
  // "t.wav" is 8-bit here and 16-bit in the soundsH bank that open writes, so the bit depth shows
  // which bank was read. "x.wav" is in soundsH alone.
  ASSERT_TRUE(ss::writeBank("soundsL.qbd", {{"t.wav", ss::wav(low, std::vector<uint8_t>(100, 128))}}));
  open(
      "SYNTAX 2 PLAYBACK_FORMAT (HIGH (44100 16 2) MED (22050 16 1) LOW (11025 8 1))"
      " SETS (\"a\" ((\"t\" \"t.wav\") (\"x\" \"x.wav\")))",
      {{"t.wav", sndtest::toneWav(0.1)}, {"x.wav", sndtest::toneWav(0.1)}});
  ASSERT_EQ(qSndLoadSet("a"), 1);
  QSndSound* t = qSndFind("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(plSndBufferFormat(t->firstVoice.buffer).bits, 8);  // soundsM missing: soundsL next
  EXPECT_EQ(gSnd.playbackLevel, 2);
  EXPECT_EQ(qSndFind("x"), nullptr);  // the first bank that opens is the only one read
  qSettingsTerm();
}

TEST_F(SoundSets, BadSyntaxAndMissingFilesAreReported) {
  sndtest::writeText("sounds.qrd", "SYNTAX 3 SETS (\"a\" ((\"t\" \"t.wav\")))");
  // An unknown syntax number still lets the open succeed, but no set is read.
  EXPECT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr, 0), 1);
  EXPECT_EQ(qSndSetCount(), 0);
  EXPECT_EQ(qErrCount("sounds.qrd: SYNTAX 3"), 1);
  qSndShutdown();
  ASSERT_EQ(qSndInit(nullptr), 1);
  EXPECT_EQ(qSndOpen(nullptr, "missing.qrd", nullptr, 0), 0);
  EXPECT_EQ(qSndFind("t"), nullptr);
}

TEST_F(SoundSets, LooseFilesOnTheSoundPathAndDemoSets) {
  std::filesystem::create_directories("snd");
  std::ofstream("snd/t.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(sndtest::toneWav(0.1).data()),
             static_cast<std::streamsize>(sndtest::toneWav(0.1).size()));
  sndtest::writeText(
      "sounds.qrd",
      "SYNTAX 2 SOUND_PATH \"snd\" DEMO_SETS (\"b\") SETS (\"a\" ((\"ta\" \"t.wav\")) \"b\" ((\"tb\" \"t.wav\")))");
  // The last argument 1 asks for the demo sets, so "b" is kept and "a" is left out.
  ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr, 1), 1);
  EXPECT_EQ(qSndSetCount(), 1);
  ASSERT_EQ(qSndLoadSet("b"), 1);
  EXPECT_NE(qSndFind("tb"), nullptr);
}

}  // namespace
