// The sample cut-scenes, shot in the sample worlds by tools/cutsceneStage.h, and their sound
// tracks.
//   intro  the campaign's introduction ("campaign.avi"): a lance of three walks down the valley's
//          road towards the forward base, the camera rising from the road over them to the
//          base; the leader fires at the base.
//   c1m1   the first mission's cut-scene ("c1m1.avi"), played as it loads: a mech crossing the
//          valley past the base, a supply truck driving down the road to it, the camera flying
//          along beside the mech, with the briefing's first words.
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

inline std::vector<Movie> movies() {
  return {{"campaign.avi", introScene(), "Our lance marches on the base. Operation one begins."},
          {"c1m1.avi", mission1Scene(), "Operation one, mission one. A patrol has been seen near our forward base."}};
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
  if (!s.walkers.empty()) {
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
