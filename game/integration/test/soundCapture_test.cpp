// What a player hears, from a capture of the mixed output: the program plays the sample
// scripts headless with KORV3_SOUND_CAPTURE (everything the loopback device renders, as a WAV
// file) and the event log, whose sound and music lines say where in the capture each voice and
// track starts. Each sound heard stands out from what played before it, three weapons sound
// unlike each other, every screen has its music (the menu's again after a mission), and a run
// without an audio device goes on silently with one line about it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "eventLogReader.h"
#include "runTreeFixture.h"

namespace fs = std::filesystem;

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using integrationtest::ReadGameEvents;

// A 16-bit PCM WAV file read whole: its rate, channels and the samples (-1..1) mixed to mono.
struct Capture {
  int rate = 0, channels = 0;
  std::vector<float> mono;
  double Seconds() const { return rate ? static_cast<double>(mono.size()) / rate : 0.0; }

  // RMS of the span [from, from + length) in seconds (0 outside the capture).
  double Rms(double from, double length) const {
    const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
    const size_t b = std::min(mono.size(), static_cast<size_t>(std::max(0.0, from + length) * rate));
    if (b <= a) return 0.0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(mono[i]) * mono[i];
    return std::sqrt(sum / static_cast<double>(b - a));
  }
};

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The chunks of a RIFF WAVE file; an empty capture when it is not one in 16-bit PCM.
Capture ReadWav(const std::string& path) {
  Capture c;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return c;
  int bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le32(d + at + 4);
    const size_t body = at + 8, end = std::min(bytes.size(), body + size);
    if (std::memcmp(d + at, "fmt ", 4) == 0 && size >= 16) {
      c.channels = le16(d + body + 2);
      c.rate = static_cast<int>(le32(d + body + 4));
      bits = le16(d + body + 14);
    } else if (std::memcmp(d + at, "data", 4) == 0 && bits == 16 && c.channels > 0) {
      for (size_t i = body; i + 2 * c.channels <= end; i += 2 * c.channels) {
        float sum = 0;
        for (int ch = 0; ch < c.channels; ++ch) sum += static_cast<int16_t>(le16(d + i + 2 * ch)) / 32768.0f;
        c.mono.push_back(sum / c.channels);
      }
    }
    at = body + size + (size & 1);
  }
  return c;
}

// Energies of the span in octave bands from 125 Hz to 8 kHz (a plain DFT of its first 4096
// samples, Hann-windowed), as fractions of their sum.
std::vector<double> BandShares(const Capture& c, double from, double length) {
  const size_t a = static_cast<size_t>(from * c.rate);
  const size_t n = std::min<size_t>(4096, static_cast<size_t>(length * c.rate));
  std::vector<double> bands(7, 0.0);
  if (a + n > c.mono.size()) return bands;
  for (size_t k = 1; k < n / 2; ++k) {
    const double hz = static_cast<double>(k) * c.rate / n;
    if (hz < 125 || hz >= 16000) continue;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
      const double v = c.mono[a + i] * w, phase = 2 * M_PI * static_cast<double>(k * i) / n;
      re += v * std::cos(phase);
      im -= v * std::sin(phase);
    }
    bands[std::min<size_t>(6, static_cast<size_t>(std::log2(hz / 125)))] += re * re + im * im;
  }
  double total = 0;
  for (double b : bands) total += b;
  if (total > 0)
    for (double& b : bands) b /= total;
  return bands;
}

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

// The amplitude of one frequency in the span (Hann-windowed, at a quarter second's resolution
// of about 4 Hz).
double ToneLevel(const Capture& c, double from, double length, double hz) {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * c.rate);
  const size_t n = std::min(c.mono.size() - std::min(c.mono.size(), a), static_cast<size_t>(length * c.rate));
  if (n < 2) return 0.0;
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)), phase = 2 * M_PI * hz * i / c.rate;
    re += c.mono[a + i] * w * std::cos(phase);
    im += c.mono[a + i] * w * std::sin(phase);
  }
  return 4 * std::sqrt(re * re + im * im) / n;
}

// RMS of the span in the speech band: a second-order high-pass at 300 Hz and low-pass at
// 3400 Hz (Butterworth biquads) run over it from its start.
double SpeechBandRms(const Capture& c, double from, double length) {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * c.rate);
  const size_t b = std::min(c.mono.size(), static_cast<size_t>(std::max(0.0, from + length) * c.rate));
  if (b <= a) return 0.0;
  struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Biquad(double hz, double rate, bool high) {
      const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * M_SQRT1_2), cw = std::cos(w);
      const double a0 = 1 + alpha;
      b0 = (high ? (1 + cw) / 2 : (1 - cw) / 2) / a0;
      b1 = (high ? -(1 + cw) : 1 - cw) / a0;
      b2 = b0;
      a1 = -2 * cw / a0;
      a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  } high(300, c.rate, true), low(3400, c.rate, false);
  double sum = 0;
  for (size_t i = a; i < b; ++i) {
    const double v = low(high(c.mono[i]));
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(b - a));
}

class SoundCapture : public integrationtest::RunTreeTest {
 protected:
  // Plays the script (a sample script's name, or a path) headless with the capture and the
  // event log; the program's status.
  int PlayCaptured(const char* script, const std::vector<std::string>& more = {}) {
    fs::remove(bin_ + "/capture.wav");
    fs::remove(bin_ + "/events.log");
    std::vector<std::string> env = {home_,
                                    "KORV3_BACKEND=headless",
                                    "KORV3_INPUT_SCRIPT=" + (script[0] == '/' ? script : ScriptPath(script)),
                                    "KORV3_EXIT_AFTER_FRAMES=30000",
                                    "KORV3_EVENT_LOG=" + bin_ + "/events.log",
                                    "KORV3_SOUND_CAPTURE=" + bin_ + "/capture.wav"};
    env.insert(env.end(), more.begin(), more.end());
    return integrationtest::run({KORV3_PROGRAM}, bin_, env);
  }
  // The capture of the last run; skips the test when the program could not keep one.
  bool LoadCapture() {
    capture_ = ReadWav(bin_ + "/capture.wav");
    events_ = ReadGameEvents(bin_ + "/events.log");
    return capture_.rate > 0 && !capture_.mono.empty();
  }
  // A music line in the second before `at` (or with it) that replaced a track playing until
  // then: what is heard around `at` is the music changing.
  bool MusicChangesNear(double at) const {
    const auto music = EventsOf(events_, "music");
    for (const GameEvent& m : music) {
      const double when = m.Number("audio");
      if (when < at - 1.0 || when > at + 0.05) continue;
      int before = 0;
      for (const GameEvent& earlier : music)
        if (earlier.Number("audio") < when - 0.05) before = std::atoi(earlier["track"].c_str());
      if (before != 0) return true;
    }
    return false;
  }
  // A mech's footfall: its chassis' sound for the ground, "<chassis>Default" on the sample's.
  static bool IsFootfall(const std::string& name) {
    return name.size() > 7 && name.compare(name.size() - 7, 7, "Default") == 0;
  }
  const GameEvent* FirstSound(const std::string& name) const {
    for (const GameEvent& e : events_)
      if (e.Kind() == "sound" && e["name"] == name) return &e;
    return nullptr;
  }
  // The mission's music alone, as heard between its sounds: the median of the 250 ms before
  // each of the mission's sound lines that comes a second or more after the one before it (the
  // music and the idle engine's loop); 0 when the mission had no such moment.
  double MusicAloneInMission() const {
    const auto sounds = EventsOf(events_, "sound");
    std::vector<double> between;
    for (size_t i = 1; i < sounds.size(); ++i) {
      const double at = sounds[i].Number("audio");
      if (sounds[i].Time() >= 0 && at - sounds[i - 1].Number("audio") >= 1.0)
        between.push_back(capture_.Rms(at - 0.25, 0.25));
    }
    if (between.empty()) return 0.0;
    std::nth_element(between.begin(), between.begin() + between.size() / 2, between.end());
    return between[between.size() / 2];
  }
  // Every sound of that name in the mission is 6 dB over the music alone in the 250 ms after
  // its line; at least one played.
  void ExpectEveryInMissionOver(const std::string& name, double musicAlone) const {
    int heard = 0;
    for (const GameEvent& e : EventsOf(events_, "sound")) {
      const double at = e.Number("audio");
      if (e["name"] != name || e.Time() < 0 || at + 0.25 > capture_.Seconds()) continue;
      EXPECT_GE(Db(capture_.Rms(at, 0.25) / musicAlone), 6.0)
          << name << " at " << at << " s: " << capture_.Rms(at, 0.25) << " against the music's " << musicAlone;
      ++heard;
    }
    EXPECT_GE(heard, 1) << name << " never played";
  }
  Capture capture_;
  std::vector<GameEvent> events_;
};

// The quiet sound script: the menu's buttons, the training ground's first lesson, where the
// trainee's mech stands alone; the briefing's music, the power-up, three weapon groups fired
// seconds apart while the mech stands, a jump, a torso twist, a shutdown and restart, a walk at
// full throttle, an alpha strike's heat warning, and back to the menu.
TEST_F(SoundCapture, EachSoundStandsOutAndEveryScreenHasItsMusic) {
  ASSERT_EQ(PlayCaptured("quietSound.keys"), 0) << Log();
  if (!LoadCapture()) GTEST_SKIP() << "the program kept no capture of its sound output (no loopback device)";
  // The device mixes at the playback format the game set from the sample's sound configuration
  // (its high quality: 44100 Hz stereo), as the device reports it back.
  EXPECT_EQ(capture_.rate, 44100);
  EXPECT_EQ(capture_.channels, 2);
  // Sounds that start on their own (none other in the second before them; sounds of the same
  // moment count as one) are at least 6 dB above what was heard in the 250 ms before them.
  int checked = 0;
  std::map<std::string, int> heard;
  const auto sounds = EventsOf(events_, "sound");
  double powerUp = -100;
  for (size_t i = 0; i < sounds.size(); ++i) {
    const GameEvent& e = sounds[i];
    const double at = e.Number("audio");
    const std::string& name = e["name"];
    if (name == "mech_powerup") powerUp = at;
    // Loops start silent (an engine at zero throttle, a music bed) or play softly under the
    // sound that starts them (the jets' roar under their ignition).
    if (name == "mech_engine" || name == "mech_servo" || name == "briefing_music" || name == "mech_jumpjet" ||
        name.empty())
      continue;
    // The sample dialog's and the briefing locators' plain test tones are not event sounds.
    if (name == "tone" || name == "tone8" || name == "cue") continue;
    size_t prior = i;
    while (prior > 0 && sounds[prior - 1].Number("audio") > at - 0.02) --prior;
    if (prior > 0 && at - sounds[prior - 1].Number("audio") < 1.0) continue;
    // At a mission's start the engine's start-up comes under the power-up's rising sweep; the
    // restart after a shutdown is heard on its own.
    if (name == "mech_engine_up" && at - powerUp < 2.5) continue;
    // Nor does one that comes with a change of music (a track taking over from another).
    if (MusicChangesNear(at)) continue;
    // Positioned sounds fade with distance: of those, the player's own mech's are checked
    // (beside the listener: its weapons and jets); an impact far away may rightly be faint.
    // Footfalls are heard below, over what played before the walk.
    if (IsFootfall(name)) continue;
    const bool own = name.find("_fire") != std::string::npos || name.find("_launch") != std::string::npos ||
                     name == "mech_jumpjet_start";
    if (e["3d"] == "true" && !own) continue;
    if (at + 0.25 > capture_.Seconds()) continue;
    const double before = capture_.Rms(at - 0.25, 0.25), after = capture_.Rms(at, 0.25);
    EXPECT_GE(Db(after / std::max(before, 1e-4)), 6.0)
        << name << " at " << at << " s: " << after << " after, " << before << " before";
    ++checked;
    ++heard[name];
  }
  EXPECT_GE(checked, 6);
  for (const char* name : {"snd_laser_fire", "snd_ac_fire", "snd_missile_launch", "mech_powerup", "mech_jumpjet_start",
                           "mech_engine_down", "mech_engine_up"})
    EXPECT_TRUE(heard.count(name)) << name << " was not heard on its own";
  // The mech's footfalls follow the gait, one foot after the other: none lands a moment after the
  // one before (both feet come down at once only when the mech lands from a jump). Through a
  // walk (three footfalls or more, none more than 1.5 s after the last) each is 6 dB over what
  // was heard before the walk began (the music and the idle engine).
  std::vector<double> falls;
  for (const GameEvent& e : sounds)
    if (IsFootfall(e["name"])) falls.push_back(e.Number("audio"));
  ASSERT_GE(falls.size(), 4u) << "the walk has too few footfalls";
  int walked = 0;
  for (size_t first = 0, last; first < falls.size(); first = last) {
    for (last = first + 1; last < falls.size() && falls[last] - falls[last - 1] <= 1.5; ++last) {
      const double gap = falls[last] - falls[last - 1];
      EXPECT_TRUE(gap < 0.02 || gap > 0.3) << "footfalls " << gap << " s apart at " << falls[last] << " s";
    }
    if (last - first < 3) continue;
    ++walked;
    const double before = capture_.Rms(falls[first] - 0.25, 0.25);
    for (size_t k = first; k < last && falls[k] + 0.25 <= capture_.Seconds(); ++k)
      EXPECT_GE(Db(capture_.Rms(falls[k], 0.25) / std::max(before, 1e-4)), 6.0)
          << "footfall at " << falls[k] << " s against " << before << " before the walk";
  }
  EXPECT_GE(walked, 1) << "no walk among the footfalls";
  // The engine's loop at throttle: between the walk's footfalls (from 0.4 s after one, once it
  // has died away, to the next) its 55 Hz drone stands 10 dB over what the standing mech (its
  // engine at zero throttle, with the music) put there in the 2 s before the walk.
  for (size_t first = 0, last; first < falls.size(); first = last) {
    for (last = first + 1; last < falls.size() && falls[last] - falls[last - 1] <= 1.5; ++last) {
    }
    if (last - first < 3) continue;
    double standing = 0, atThrottle = 0;
    for (double at = falls[first] - 2.0; at + 0.25 <= falls[first]; at += 0.25)
      standing = std::max(standing, ToneLevel(capture_, at, 0.25, 55));
    for (size_t k = first; k + 1 < last; ++k)
      if (falls[k + 1] - falls[k] >= 0.65)
        atThrottle = std::max(atThrottle, ToneLevel(capture_, falls[k] + 0.4, 0.25, 55));
    EXPECT_GE(Db(atThrottle / std::max(standing, 1e-5)), 10.0)
        << "the engine at throttle (" << atThrottle << " at 55 Hz) against the mech standing (" << standing << ")";
    break;
  }
  // The alpha strike's heat warning, over the music alone (as it was before the first shot).
  const GameEvent* shot = FirstSound("snd_laser_fire");
  const GameEvent* heat = FirstSound("mech_heat_warning");
  ASSERT_NE(heat, nullptr) << "the alpha strike gave no heat warning";
  ASSERT_NE(shot, nullptr);
  const double musicAlone = capture_.Rms(shot->Number("audio") - 0.25, 0.25);
  EXPECT_GE(Db(capture_.Rms(heat->Number("audio"), 0.25) / std::max(musicAlone, 1e-4)), 6.0)
      << "the heat warning against the music's " << musicAlone;
  // The beam's hum, heard through the beam's whole fire time: over the music alone in the 250 ms
  // after its line, and still so once the shot's zap has died away (0.35 s on) while the beam is
  // on (to 0.5 s).
  const GameEvent* hum = FirstSound("snd_beam_hum");
  ASSERT_NE(hum, nullptr) << "the laser's beam gave no hum";
  EXPECT_GE(Db(capture_.Rms(hum->Number("audio"), 0.25) / std::max(musicAlone, 1e-4)), 6.0)
      << "the beam's hum against the music's " << musicAlone;
  EXPECT_GE(Db(capture_.Rms(hum->Number("audio") + 0.35, 0.15) / std::max(musicAlone, 1e-4)), 6.0)
      << "the beam's hum after the shot's zap, against the music's " << musicAlone;
  // The torso's servos while it twists, over the music alone.
  const GameEvent* servo = FirstSound("mech_servo");
  ASSERT_NE(servo, nullptr) << "the torso twisted without its servos";
  EXPECT_GE(Db(capture_.Rms(servo->Number("audio"), 0.25) / std::max(musicAlone, 1e-4)), 6.0)
      << "the servos against the music's " << musicAlone;
  // The menu's button rollover and press, over the menu's music alone (before the rollover).
  const GameEvent* rollover = FirstSound("btn_rollover");
  const GameEvent* press = FirstSound("btn_press");
  ASSERT_NE(rollover, nullptr);
  ASSERT_NE(press, nullptr);
  const double menuMusic = capture_.Rms(rollover->Number("audio") - 0.25, 0.25);
  for (const GameEvent* button : {rollover, press})
    EXPECT_GE(Db(capture_.Rms(button->Number("audio"), 0.25) / std::max(menuMusic, 1e-4)), 6.0)
        << (*button)["name"] << " against the menu's music " << menuMusic;
  // Every screen of the front end, on the way into the lesson and back out of it, opens with
  // the screen-change sound over the menu's music alone.
  int screens = 0;
  for (const GameEvent& e : sounds) {
    const double at = e.Number("audio");
    if (e["name"] != "screen_change" || e.Time() >= 0 || at + 0.25 > capture_.Seconds()) continue;
    EXPECT_GE(Db(capture_.Rms(at, 0.25) / std::max(menuMusic, 1e-4)), 6.0)
        << "the screen change at " << at << " s against the menu's music " << menuMusic;
    ++screens;
  }
  EXPECT_GE(screens, 4);
  // Three weapons: their band energies differ by more than 10% in at least one band.
  const char* weapons[] = {"snd_laser_fire", "snd_ac_fire", "snd_missile_launch"};
  std::vector<std::vector<double>> spectra;
  for (const char* w : weapons) {
    const GameEvent* e = FirstSound(w);
    ASSERT_NE(e, nullptr) << w << " was never played";
    spectra.push_back(BandShares(capture_, e->Number("audio"), 0.25));
  }
  for (size_t a = 0; a < spectra.size(); ++a)
    for (size_t b = a + 1; b < spectra.size(); ++b) {
      double most = 0;
      for (size_t k = 0; k < spectra[a].size(); ++k) {
        const double top = std::max(spectra[a][k], spectra[b][k]);
        if (top > 0.02) most = std::max(most, std::fabs(spectra[a][k] - spectra[b][k]) / top);
      }
      EXPECT_GT(most, 0.10) << weapons[a] << " and " << weapons[b] << " have the same spectrum";
    }
  // Music: the menu's track, the mission's, and the menu's again after it; each audible.
  const auto music = EventsOf(events_, "music");
  ASSERT_GE(music.size(), 3u);
  const int menu = std::atoi(music.front()["track"].c_str());
  bool mission = false, menuAgain = false;
  for (const GameEvent& m : music) {
    // A line with no track playing is the music stopping for the next screen.
    if (m["playing"] != "true") continue;
    const int track = std::atoi(m["track"].c_str());
    if (track != menu) mission = true;
    if (mission && track == menu) menuAgain = true;
    const double at = m.Number("audio");
    if (at + 2.0 <= capture_.Seconds()) {
      EXPECT_GT(capture_.Rms(at + 0.5, 1.5), 0.01) << "track " << track << " at " << at << " s is not heard";
    }
  }
  EXPECT_TRUE(mission) << "the mission has no music of its own";
  EXPECT_TRUE(menuAgain) << "the menu's music did not come back after the mission";
  // The briefing's music plays under its voice.
  const GameEvent* briefing = FirstSound("briefing_music");
  ASSERT_NE(briefing, nullptr);
  EXPECT_GT(capture_.Rms(briefing->Number("audio") + 0.5, 1.0), 0.005);
}

// The briefing speaks: its voice starts with the briefing's music, and after each cue point
// (where the next locators appear) the speech band carries the voice, far above what the
// music alone puts there once the voice has ended. Screens come up with their sound.
TEST_F(SoundCapture, TheBriefingSpeaksAtItsCuePointsAndScreensSoundAsTheyOpen) {
  // sound.keys as far as the briefing, held there for 30 s of the scripted clock.
  std::string script = korv3test::readFile(ScriptPath("sound.keys"));
  script = script.substr(0, script.find("\n33 key 0x26 down")) + "\n33 state Load State\n933 quit\n";
  const std::string path = fs::absolute("briefing-voice.keys").string();
  korv3test::writeFile(path, script);
  ASSERT_EQ(PlayCaptured(path.c_str()), 0) << Log();
  if (!LoadCapture()) GTEST_SKIP() << "the program kept no capture of its sound output (no loopback device)";
  const GameEvent* voice = nullptr;
  std::vector<const GameEvent*> cues;
  for (const GameEvent& e : events_) {
    if (e.Kind() != "sound" || e["name"] != "voice_brief_c11") continue;
    if (e["cue"].empty() && !voice) voice = &e;
    if (!e["cue"].empty()) cues.push_back(&e);
  }
  ASSERT_NE(voice, nullptr) << "the briefing's voice never started";
  ASSERT_EQ(cues.size(), 2u) << "the voice of brief_c11 has two cue points";
  const double music = SpeechBandRms(capture_, capture_.Seconds() - 2.5, 2.0);
  ASSERT_LT(cues.back()->Number("audio") + 10.0, capture_.Seconds() - 2.5) << "the voice had not ended";
  for (const GameEvent* cue : cues) {
    const double speech = SpeechBandRms(capture_, cue->Number("audio"), 1.5);
    EXPECT_GT(speech, 0.01) << "cue " << (*cue)["cue"] << " at " << cue->Number("audio") << " s";
    EXPECT_GT(Db(speech / std::max(music, 1e-5)), 12.0)
        << "cue " << (*cue)["cue"] << ": " << speech << " in the speech band against the music's " << music;
  }
  EXPECT_LT(cues[0]->Number("audio"), cues[1]->Number("audio"));
  // The menu, the pilot screen and the briefing each open with the screen-change sound.
  int screens = 0;
  for (const GameEvent& e : events_)
    if (e.Kind() == "sound" && e["name"] == "screen_change") ++screens;
  EXPECT_GE(screens, 3);
}

// Under fire: a quenlet's streak missiles lock on the player's mech before they leave, and the
// enemies' hits take armour off it. Every lock-on warning and every damage alarm stands 6 dB over
// the mission's music alone in the 250 ms after its sound line, as does every small explosion
// of the missiles striking the player's mech, over the music alone as heard between sounds.
TEST_F(SoundCapture, TheLockOnWarningAndTheDamageAlarmSoundOverTheMusic) {
  ASSERT_EQ(PlayCaptured("underFire.keys"), 0) << Log();
  if (!LoadCapture()) GTEST_SKIP() << "the program kept no capture of its sound output (no loopback device)";
  const auto sounds = EventsOf(events_, "sound");
  const double musicAlone = MusicAloneInMission();
  ASSERT_GT(musicAlone, 0.002) << "no music in the mission";
  for (const char* name : {"mech_lockon_warning", "damaged", "snd_expl_small"})
    ExpectEveryInMissionOver(name, musicAlone);
  // The warning is the enemy's lock: it comes with a streak missile's launch.
  for (const GameEvent& e : sounds)
    if (e["name"] == "mech_lockon_warning") {
      bool launched = false;
      for (const GameEvent& l : sounds)
        launched |= l["name"] == "snd_missile_launch" && std::fabs(l.Number("audio") - e.Number("audio")) < 0.05;
      EXPECT_TRUE(launched) << "the lock-on warning at " << e.Number("audio") << " s came with no launch";
    }
}

// The result screen of a won mission has music of its own. In the mission before it, the
// mechs that blow up are heard: every large explosion stands 6 dB over the music alone. Shots
// strike the player's mech, standing where the mission starts her, and the ground about: every
// impact within 12 m of the listener (the ground at the feet lies about 10.5 m from the cockpit)
// stands 6 dB over the music alone, among them hits on armour, and those 100 m off or more are
// fainter (their median level 3 dB below the near ones'). Whether a miss strikes the ground at
// her feet depends on the enemy's aim to the metre: ground hits are only asked for somewhere. The quenlet's streak
// missiles are heard far off: the allied mech beside the player shoots them down with its anti-missile system as they
// leave the launcher, tens of metres off, so no small explosion need come near the listener here (the under-fire
// capture hears them strike the player's mech). The mission's ground has no water, so no shot lands in any. An
// autocannon shell that strikes a mech sounds as armour, one that strikes the ground as ground.
TEST_F(SoundCapture, ImpactsFadeWithDistanceAndTheResultScreenHasMusic) {
  ASSERT_EQ(PlayCaptured("campaign_win.keys"), 0) << Log();
  if (!LoadCapture()) GTEST_SKIP() << "the program kept no capture of its sound output (no loopback device)";
  const double musicAlone = MusicAloneInMission();
  ASSERT_GT(musicAlone, 0.002) << "no music in the mission";
  ExpectEveryInMissionOver("snd_expl_large", musicAlone);
  std::map<std::string, int> nearHeard, heardAnywhere;
  std::vector<double> nearDb, farDb;
  const auto sounds = EventsOf(events_, "sound");
  // A far impact's window that another sound nearer the listener (or in the cockpit) shares
  // measures that sound: a lancemate's footfall beside the player, a warning, and one that
  // started a little before and still rings (a missile salvo's launch, a nearer impact).
  const auto drownedOut = [&](const GameEvent& e) {
    const double at = e.Number("audio");
    for (const GameEvent& o : sounds) {
      const double t = o.Number("audio");
      if (&o == &e || t < at - 0.35 || t > at + 0.25) continue;
      if (o["heard"].empty() || o.Number("heard") < 100) return true;
    }
    return false;
  };
  for (const GameEvent& e : sounds) {
    const std::string& name = e["name"];
    const double at = e.Number("audio");
    if (name != "snd_hit_armour" && name != "snd_hit_ground" && name != "snd_expl_small") continue;
    if (e.Time() < 0 || at + 0.25 > capture_.Seconds()) continue;
    ASSERT_FALSE(e["heard"].empty()) << name << " at " << at << " s played at no place in the world";
    const double heard = e.Number("heard"), level = Db(capture_.Rms(at, 0.25) / musicAlone);
    ++heardAnywhere[name];
    if (heard <= 12) {
      EXPECT_GE(level, 6.0) << name << " " << heard << " m off at " << at << " s";
      nearDb.push_back(level);
      ++nearHeard[name];
    } else if (heard >= 100 && !drownedOut(e)) {
      farDb.push_back(level);
    }
  }
  EXPECT_GE(nearHeard["snd_hit_armour"], 1) << "no snd_hit_armour within 12 m of the listener";
  EXPECT_GE(heardAnywhere["snd_hit_ground"], 1) << "no shot struck the ground";
  EXPECT_GE(heardAnywhere["snd_expl_small"], 1) << "no missile exploded in the mission";
  ASSERT_GE(nearDb.size(), 3u);
  ASSERT_GE(farDb.size(), 3u) << "no impacts 100 m off";
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  EXPECT_GE(median(nearDb) - median(farDb), 3.0)
      << "impacts 100 m off (" << median(farDb) << " dB) against those within 12 m (" << median(nearDb) << " dB)";
  // The hit lines say where each hit landed and how far from the listener: those on the
  // player's own mech are beside it (most of them: when it is down, the view leaves it).
  std::vector<double> onPlayer;
  for (const GameEvent& hit : EventsOf(events_, "hit")) {
    ASSERT_FALSE(hit["x"].empty() || hit["y"].empty() || hit["z"].empty() || hit["heard"].empty());
    if (hit["target"] == "Ann") onPlayer.push_back(hit.Number("heard"));
  }
  ASSERT_FALSE(onPlayer.empty()) << "no hit on the player's mech";
  const double playerHeard = median(onPlayer);
  EXPECT_TRUE(playerHeard >= 0 && playerHeard < 10.0) << "hits on the player's mech heard " << playerHeard << " m off";
  // What an autocannon shell struck picks its sound: each of its hits on a mech (a hit line)
  // sounds as armour where it landed (a line of the same frame heard from as far), never as
  // ground.
  int shells = 0;
  for (const GameEvent& hit : EventsOf(events_, "hit")) {
    if (hit["weapon"] != "AC10") continue;
    ++shells;
    const auto there = [&](const char* name) {
      for (const GameEvent& e : EventsOf(events_, "sound"))
        if (e["name"] == name && e["frame"] == hit["frame"] && std::fabs(e.Number("heard") - hit.Number("heard")) < 0.5)
          return true;
      return false;
    };
    EXPECT_TRUE(there("snd_hit_armour")) << "the shell's hit on " << hit["target"] << " at frame " << hit["frame"]
                                         << " does not sound as armour";
    EXPECT_FALSE(there("snd_hit_ground"))
        << "the shell's hit on " << hit["target"] << " at frame " << hit["frame"] << " sounds as ground";
  }
  EXPECT_GE(shells, 3) << "too few autocannon hits on mechs";
  const auto music = EventsOf(events_, "music");
  ASSERT_FALSE(music.empty());
  const int menu = std::atoi(music.front()["track"].c_str());
  const GameEvent* result = nullptr;
  for (const GameEvent& m : music)
    if (std::atoi(m["track"].c_str()) != menu && m["mode"] == "5") result = &m;
  ASSERT_NE(result, nullptr) << "no result screen track among the music lines";
  // The script leaves the screen a few frames later: what was rendered of it is heard.
  const double at = result->Number("audio"), heard = std::min(1.0, capture_.Seconds() - at - 0.05);
  ASSERT_GT(heard, 0.1);
  EXPECT_GT(capture_.Rms(at + 0.05, heard), 0.01);
}

// A missile striking water sounds as water. Instant action on the lake basin (the set-up
// screen's world arrow clicked once): the player's mech walks west-south-west to the lake's
// shore and stops there, facing the water; the torso pitches down as far as it goes (the mouse
// moved far enough down to bring it to its stop, whatever the pitch rate: the nearest splash it
// reaches is the loudest; the fire lines aim at the lake's bed, which lies too steep below to be
// aimed at nearer than some 60 m) and the long-range missiles (the third weapon group) are fired
// into the lake twice, some five seconds apart. Each strike on the water plays the missile's
// water sound, not its explosion, and within 80 m of the listener it stands 6 dB over the
// mission's music alone in the 250 ms after its line.
TEST_F(SoundCapture, AMissileStrikingTheLakeSplashes) {
  const std::string script = integrationtest::IntoInstantAction(1) + R"(113 state Core State
114 walk to -262 -1 within 6 limit 60
115 stop
116 turn to -532 -104
117 mouse move 0 700
180 fire 3 for 0.1
195 picture splash.ppm
330 fire 3 for 0.1
600 quit
)";
  const std::string path = fs::absolute("lake.keys").string();
  korv3test::writeFile(path, script);
  ASSERT_EQ(PlayCaptured(path.c_str()), 0) << Log();
  if (!LoadCapture()) GTEST_SKIP() << "the program kept no capture of its sound output (no loopback device)";
  int salvos = 0;
  for (const GameEvent& e : EventsOf(events_, "fire")) salvos += e["player"] == "true" && e["weapon"] == "LRM20";
  ASSERT_GE(salvos, 2) << "the player's missiles were not fired";
  const double musicAlone = MusicAloneInMission();
  ASSERT_GT(musicAlone, 0.002) << "no music in the mission";
  const auto sounds = EventsOf(events_, "sound");
  int near = 0;
  for (const GameEvent& e : sounds) {
    if (e["name"] != "snd_splash" || e.Time() < 0) continue;
    const double at = e.Number("audio"), heard = e.Number("heard");
    // The strike plays the water's sound in place of the missile's explosion there.
    for (const GameEvent& o : sounds)
      EXPECT_FALSE(o["name"] == "snd_expl_small" && o["frame"] == e["frame"] &&
                   std::fabs(o.Number("heard") - heard) < 0.5)
          << "the missile striking the water at " << at << " s exploded as on the ground";
    if (heard > 80 || at + 0.25 > capture_.Seconds()) continue;
    ++near;
    EXPECT_GE(Db(capture_.Rms(at, 0.25) / musicAlone), 6.0)
        << "the splash " << heard << " m off at " << at << " s: " << capture_.Rms(at, 0.25) << " against the music's "
        << musicAlone;
  }
  EXPECT_GE(near, 2) << "too few of the missiles struck the lake within 80 m of the listener";
}

// The player's chassis chosen on the instant-action set-up screen is the one that walks: the
// arrow right of the player's row steps through the chassis the data holds (threnn, quenlet,
// dellor), and the battle's mech stands for two seconds, then walks at full throttle 60 m up the
// road. Its own footfalls (within 15 m of the listener) are that chassis's, each 6 dB over what
// was heard while it stood (the music and the idle engine) in the 250 ms after its line, and
// the heavy dellor's footfall sounds unlike the light quenlet's: their band energies differ by
// more than 10% in at least one band.
TEST_F(SoundCapture, TheChassisChosenForInstantActionWalksWithItsOwnFootfall) {
  const struct Choice {
    const char* chassis;
    int steps;  // clicks on the arrow from the sample chassis (threnn)
  } choices[] = {{"quenlet", 1}, {"dellor", 2}};
  std::map<std::string, std::vector<double>> spectra;
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.chassis);
    // The menu's I, a new pilot, the set-up screen's arrow (about 287, 147), its FIGHT (about
    // 500, 430), the briefing's L, two seconds standing (timed: what is heard then is the music
    // alone the footfalls are measured against) and a walk at full throttle from the start at
    // (0, 100) up the road to (0, 40).
    std::string script =
        "0 state Main State\n2 key 0x17 down\n4 key 0x17 up\n5 state Pilot State\n6 key 0x1E down A\n7 key 0x1E up\n"
        "8 key 0x31 down n\n9 key 0x31 up\n12 key 0x1C down\n13 key 0x1C up\n14 mouse move -2000 -2000\n"
        "15 mouse move 385 331\n17 mouse button 0 down\n19 mouse button 0 up\n20 state Action State\n"
        "22 mouse move -2000 -2000\n23 mouse move 221 113\n";
    int frame = 25;
    for (int k = 0; k < c.steps; ++k, frame += 20)
      script += std::to_string(frame) + " mouse button 0 down\n" + std::to_string(frame + 2) + " mouse button 0 up\n";
    script +=
        "70 mouse move -2000 -2000\n71 mouse move 385 331\n73 mouse button 0 down\n75 mouse button 0 up\n"
        "78 state Load State\n85 key 0x26 down\n86 state Core State\n87 key 0x26 up\n"
        "150 walk to 0 40 within 5 limit 30\n151 quit\n";
    const std::string path = fs::absolute(std::string("walk-") + c.chassis + ".keys").string();
    korv3test::writeFile(path, script);
    // A new pilot each time: the last one's set-up would open with its chassis chosen.
    fs::remove_all(Home() + "/pilots");
    ASSERT_EQ(PlayCaptured(path.c_str()), 0) << Log();
    if (!LoadCapture()) GTEST_SKIP() << "the program kept no capture of its sound output (no loopback device)";
    // The mech's own footfalls, and the music alone: the quietest quarter second of the mission
    // before the first of them (the enemy's shots and the alarms only add to it).
    const std::vector<GameEvent> sounds = EventsOf(events_, "sound");
    std::vector<const GameEvent*> falls;
    double missionStart = -1;
    for (const GameEvent& e : sounds) {
      if (e.Time() < 0) continue;
      if (missionStart < 0) missionStart = e.Number("audio");
      if (IsFootfall(e["name"]) && e.Number("heard") <= 15 && e.Number("audio") + 0.25 <= capture_.Seconds())
        falls.push_back(&e);
    }
    ASSERT_GE(falls.size(), 3u) << "the player's mech took too few steps";
    double musicAlone = 1e9;
    for (double t = missionStart; t + 0.25 <= falls.front()->Number("audio"); t += 0.05)
      musicAlone = std::min(musicAlone, capture_.Rms(t, 0.25));
    ASSERT_GT(musicAlone, 0.0) << "nothing heard before the walk";
    ASSERT_LT(musicAlone, 1e9) << "no moment of the mission before the walk";
    // Each footfall is heard; the spectrum is taken of those with no other sound starting within
    // a quarter second of them.
    std::vector<double> sum(7, 0.0);
    int clean = 0;
    for (const GameEvent* f : falls) {
      const GameEvent& e = *f;
      const double at = e.Number("audio");
      EXPECT_EQ(e["name"], std::string(c.chassis) + "Default") << "a footfall of another chassis at " << at << " s";
      EXPECT_GE(Db(capture_.Rms(at, 0.25) / musicAlone), 6.0)
          << "footfall at " << at << " s: " << capture_.Rms(at, 0.25) << " against the music's " << musicAlone;
      bool alone = true;
      for (const GameEvent& o : sounds)
        alone &= &o == f || IsFootfall(o["name"]) || std::fabs(o.Number("audio") - at) >= 0.25;
      if (!alone) continue;
      const std::vector<double> b = BandShares(capture_, at, 0.25);
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += b[k];
      ++clean;
    }
    ASSERT_GE(clean, 2) << "too few footfalls heard with no other sound";
    for (double& v : sum) v /= clean;
    spectra[c.chassis] = sum;
    fs::rename(bin_ + "/capture.wav", bin_ + "/capture-" + c.chassis + ".wav");
    fs::rename(bin_ + "/events.log", bin_ + "/events-" + c.chassis + ".log");
  }
  const std::vector<double>&light = spectra["quenlet"], &heavy = spectra["dellor"];
  double most = 0;
  std::string shares;
  for (size_t k = 0; k < light.size(); ++k) {
    const double top = std::max(light[k], heavy[k]);
    if (top > 0.02) most = std::max(most, std::fabs(light[k] - heavy[k]) / top);
    shares += " " + std::to_string(light[k]) + "/" + std::to_string(heavy[k]);
  }
  EXPECT_GT(most, 0.10) << "the light and the heavy footfall have the same spectrum (band shares light/heavy:" << shares
                        << ")";
}

// No audio device: the program runs on, says so in one line of korv3.out and nothing about
// it in korv3.err. The output device is asked for (not the loopback one) with OpenAL Soft
// told to use ALSA only, over an ALSA configuration that has no device at all.
TEST_F(SoundCapture, WithoutAnAudioDeviceTheGameRunsOnSilently) {
  const std::string conf = fs::absolute("empty-asound.conf").string();
  korv3test::writeFile(conf, "");
  ASSERT_EQ(
      PlayCaptured("mission.keys", {"KORV3_SOUND_DEVICE=default", "ALSOFT_DRIVERS=alsa", "ALSA_CONFIG_PATH=" + conf}),
      0)
      << Log();
  const std::string out = Log(), err = korv3test::readFile(bin_ + "/korv3.err");
  size_t lines = 0;
  for (size_t at = out.find("sound"); at != std::string::npos; at = out.find("sound", at + 1))
    if (at == 0 || out[at - 1] == '\n') ++lines;
  EXPECT_EQ(lines, 1u) << out;
  EXPECT_NE(out.find("sound: no output device, sound off\n"), std::string::npos) << out;
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_EQ(err.find("AL lib"), std::string::npos) << err;
  EXPECT_NE(out.find("Launch: brief_c11 ok"), std::string::npos) << "the game went on into the mission";
}

}  // namespace
