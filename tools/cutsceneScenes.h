// The sample cut-scenes, shot in the sample worlds by tools/cutsceneStage.h, and their sound
// tracks.
//   intro  the campaign's introduction ("campaign.avi"): a lance of three walks down the valley's
//          road towards the forward base, the camera rising from the road over them to the
//          base; the leader fires at the base.
//   c1m1   the first mission's cut-scene ("c1m1.avi"), played as it loads: a mech crossing the
//          valley past the base, a supply truck driving down the road to it, the camera flying
//          along beside the mech, with the briefing's first words.
//   c1m2   the convoy escort ("c1m2.avi"): the two fuel trucks driving down the valley's east
//          side toward the depot where the mission sends them, their escort walking beside
//          them, the camera travelling ahead of the column.
//   c1m3   the base defence ("c1m3.avi"): the field base parked north of the base with the
//          lancemate by it, the base's reserve lance of three coming at it over the level
//          ground, the camera rising west of the field base.
//   c1m4   the boss lance ("c1m4.avi"): the marshal's heavy dellor and his two threnn escorts
//          marching out to hold the way out beyond the base's far wall, the camera low before
//          them; the marshal fires a shot into the ground ahead.
//   c4win  the campaign's closing movie ("c4win.avi"): the victorious lance standing by the
//          taken base, the camera swinging round them; the leader fires a salute over the base.
// A sound track is a low drone under the game's own sounds: a heavy footfall at every step of
// the first walker, the shot and its blast, and the line the captions show spoken as the
// briefings are (espeak-ng at build time; silence without it).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "cutsceneStage.h"
#include "soundSynth.h"

namespace cutscene {

struct Movie {
  const char* file;  // under common\movies
  Scene scene;
  std::string voice;  // spoken from `voiceAt` seconds; empty: none
  double voiceAt = 0.3;
};

inline Scene introScene() {
  Scene s;
  s.kind = "c1";
  s.seconds = 5;
  s.walkers = {{"threnn", 0, 200, 0, -300, 7.5, 0, 0.0},
               {"dellor", -16, 226, -16, -280, 7.5, 0, 0.35},
               {"grondar", 16, 232, 16, -270, 7.5, 0, 0.7}};
  // In front of the lance and to its right, swinging round over it to look down the valley
  // at the base past the leader's shot.
  s.camera = {{0.0, {26, 5, -42}, {0, 8, 12}, 0},
              {2.4, {38, 13, -4}, {0, 7, 14}, 0},
              {3.5, {42, 19, 50}, {-10, 6, -60}, 0},
              {5.0, {0, 22, 74}, {-20, 4, -150}, 0}};
  s.shots = {{3.8, 0, {-45, 4, -8}}};
  s.captions = {{0.2, 2.5, "The valley. Our lance marches on the base."},
                {2.6, 5.0, "Operation one begins with the first shot."}};
  return s;
}

inline Scene mission1Scene() {
  Scene s;
  s.kind = "c1";
  s.seconds = 4;
  s.walkers = {{"threnn", 40, 110, -10, -60, 8.0, 0, 0.2}, {"truck", 3, 70, 3, -300, 9.0}};
  // Ahead of the mech on its left, flying round to follow it toward the base.
  s.camera = {{0.0, {-22, 6, -18}, {0, 7, 0}, 0}, {4.0, {-11, 12, 34}, {-8, 6, -40}, 0}};
  s.captions = {{0.2, 2.0, "Operation one, mission one."}, {2.0, 4.0, "A patrol nears our forward base."}};
  return s;
}

// The second mission's convoy on its way (data/c1/m2: the trucks start behind the player's
// start on the east side, x 205, and drive south to the depot at z -185).
inline Scene mission2Scene() {
  Scene s;
  s.kind = "c1";
  s.seconds = 4;
  s.walkers = {{"threnn", 189, 206, 189, -100, 7.5, 0, 0.1},
               {"truck", 205, 196, 205, -185, 8.0},
               {"truck", 205, 216, 205, -185, 8.0}};
  // Ahead of the column on its right, looking back across it to the valley, drawing back as
  // it comes on.
  s.camera = {{0.0, {18, 5, -22}, {-9, 3, 8}, 1}, {4.0, {16, 8, -30}, {-10, 3, 6}, 1}};
  s.captions = {{0.2, 2.0, "Mission two. A fuel convoy for the depot."}, {2.0, 4.0, "Bring both trucks through."}};
  return s;
}

// The third mission's field base (data/c1/m3: parked at (-100, 40), the lancemate by the
// player's start) and the base's reserve lance coming at it.
inline Scene mission3Scene() {
  Scene s;
  s.kind = "c1";
  s.seconds = 4;
  s.walkers = {{"threnn", -76, -8, -120, 30, 6.5, 0, 0.0},
               {"quenlet", -62, -2, -110, 36, 6.5, 0, 0.4},
               {"threnn", -92, -18, -130, 22, 6.5, 0, 0.75},
               {"mobilehq", -100, 40, -100, 41, 0.0},
               {"threnn", -130, 6, -80, -10, 0.0, 0, 0.25}};
  // West of the field base, between it and the lancemate, looking at the lance coming on,
  // rising.
  s.camera = {{0.0, {-145, 9, 42}, {-80, 6, -2}, -1}, {4.0, {-150, 14, 48}, {-88, 4, 0}, -1}};
  s.captions = {{0.2, 2.0, "Mission three. Hold the field base."}, {2.0, 4.0, "Their reserve lance is coming."}};
  return s;
}

// The fourth mission's boss lance (data/c1/m4: the marshal at (0, -400), his escorts 30 m
// to either side, holding the way out beyond the base's far wall).
inline Scene mission4Scene() {
  Scene s;
  s.kind = "c1";
  s.seconds = 4;
  s.walkers = {{"dellor", 0, -370, 0, -410, 6.0, 0, 0.0},
               {"threnn", -22, -360, -22, -410, 6.0, 0, 0.3},
               {"threnn", 22, -360, 22, -410, 6.0, 0, 0.65}};
  // Low before the lance as it marches out to its post, looking back past it at the base's far
  // wall, drawing back and rising as it comes on.
  s.camera = {{0.0, {14, 14, -34}, {0, 8, 10}, 0}, {4.0, {18, 16, -40}, {0, 7, 10}, 0}};
  s.shots = {{3.0, 0, {10, 0, -430}}};
  s.captions = {{0.2, 2.0, "Mission four. The way out is held."}, {2.0, 4.0, "Marshal Grask and his heavy lance."}};
  return s;
}

// The campaign won: the lance stands by the base it took, facing the valley's mouth.
inline Scene victoryScene() {
  Scene s;
  s.kind = "c1";
  s.seconds = 4;
  s.walkers = {{"threnn", 0, -20, 0, 0, 0.0, 0, 0.25},
               {"dellor", -16, -12, -16, 8, 0.0, 0, 0.0},
               {"grondar", 16, -12, 16, 8, 0.0, 0, 0.5}};
  // Round the lance from its right to its front, the base behind it.
  s.camera = {{0.0, {55, 10, 22}, {0, 9, -30}, -1}, {4.0, {-6, 10, 40}, {0, 9, -40}, -1}};
  s.shots = {{2.2, 0, {30, 60, -200}}};
  s.captions = {{0.2, 2.0, "The base is ours."}, {2.0, 4.0, "Operation one is won."}};
  return s;
}

inline std::vector<Movie> movies() {
  return {{"campaign.avi", introScene(), "Our lance marches on the base. Operation one begins."},
          {"c1m1.avi", mission1Scene(), "Operation one, mission one. A patrol has been seen near our forward base."},
          {"c1m2.avi", mission2Scene(), "Mission two. Escort the fuel convoy to the depot."},
          {"c1m3.avi", mission3Scene(), "Mission three. Hold the field base against their reserve lance."},
          {"c1m4.avi", mission4Scene(), "Mission four. Marshal Grask holds the way out."},
          {"c4win.avi", victoryScene(), "The base is ours. Operation one is won."}};
}

// The movie's sound track at 22050 Hz, 16-bit mono: samples -1..1 mixed, then PCM bytes.
inline std::vector<uint8_t> soundTrack(const Movie& m, bool speak) {
  using soundsynth::Format;
  const Format f{22050, 16, 1};
  const Scene& s = m.scene;
  std::vector<float> mix(static_cast<size_t>(s.frames()) * f.rate / s.fps, 0.0f);
  const auto add = [&](const std::vector<float>& samples, double at, float gain) {
    const size_t from = static_cast<size_t>(std::max(0.0, at) * f.rate);
    for (size_t i = 0; i < samples.size() && from + i < mix.size(); ++i) mix[from + i] += gain * samples[i];
  };
  // The drone, fading in and out.
  for (size_t i = 0; i < mix.size(); ++i) {
    const double t = static_cast<double>(i) / f.rate, left = static_cast<double>(mix.size() - i) / f.rate;
    const double fade = std::min({1.0, t / 0.5, left / 0.5});
    mix[i] += static_cast<float>(0.12 * fade * std::sin(2 * M_PI * 110 * t));
  }
  std::vector<float> step, shot, blast;
  for (auto& [name, samples] : soundsynth::effectSounds(f)) {
    if (name == "step_heavy.wav") step = samples;
    if (name == "wep_ppc.wav") shot = samples;
    if (name == "expl_large.wav") blast = samples;
  }
  if (!s.walkers.empty() && s.walkers.front().speed > 0) {
    // A footfall at every half stride of the first walker.
    const Walker& w = s.walkers.front();
    const double half = 1.5 * motionsample::kThrennScale / w.speed;
    for (double t = w.delay + half * (1 - std::fmod(w.phase * 2, 1.0)); t < s.seconds; t += half) add(step, t, 0.5f);
  }
  for (const Shot& k : s.shots) {
    add(shot, k.t, 0.7f);
    add(blast, k.t + 0.15, 0.6f);
  }
  if (!m.voice.empty()) {
    const soundsynth::VoiceLine line{m.file, m.voice.c_str()};
    add(soundsynth::voiceLine(f, line, speak), m.voiceAt, 0.8f);
  }
  for (float& v : mix) v = std::clamp(v, -1.0f, 1.0f);
  return soundsynth::pcm(f, mix);
}

}  // namespace cutscene
