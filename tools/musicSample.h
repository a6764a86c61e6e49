// The sample's music: a small sequencer over the synthesiser. A piece is a key, a tempo, a
// chord progression (one chord a bar) and a choice of parts (pad, bass, arpeggio, lead, drums);
// its bars repeat to the asked length and it ends where a loop can start again. Stereo 44100 Hz.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "sfxSynth.h"

namespace soundsynth {

struct Piece {
  double bpm = 100;
  double root = 110;                                       // Hz of scale degree 0
  std::vector<int> scale{};                                // semitones of the scale's degrees
  std::vector<int> chords{};                               // scale degree of each bar's chord root
  double pad = 0, bass = 0, arp = 0, lead = 0, drums = 0;  // part levels
  int arpSteps = 8;                                        // arpeggio notes a bar
  std::vector<int> melody{};                               // scale degrees a beat (-99: rest), cycled
  Wave padWave = Wave::Saw, leadWave = Wave::Square;
  double padCut = 1200;
  uint32_t seed = 1;
};

namespace detail {
inline double degreeHz(const Piece& p, int degree) {
  const int n = static_cast<int>(p.scale.size());
  const int octave = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
  const int step = degree - octave * n;
  return p.root * std::pow(2.0, (p.scale[step] + 12.0 * octave) / 12.0);
}

// One note of the synthesiser into a stereo buffer at a pan (-1 left .. 1 right).
inline void note(std::vector<float>& out, int rate, Layer l, double pan) {
  const size_t at = static_cast<size_t>(l.start * rate);
  l.start = 0;
  std::vector<float> mono(static_cast<size_t>(l.length * rate) + 1, 0.0f);
  renderLayer(mono, rate, l, true);
  const float gl = static_cast<float>(std::sqrt(0.5 * (1 - pan))), gr = static_cast<float>(std::sqrt(0.5 * (1 + pan)));
  for (size_t i = 0; i < mono.size() && 2 * (at + i) + 1 < out.size(); ++i) {
    out[2 * (at + i)] += mono[i] * gl;
    out[2 * (at + i) + 1] += mono[i] * gr;
  }
}
}  // namespace detail

// The peak leaves the music below the sound effects, which the game plays at full scale.
inline std::vector<float> compose(const Piece& p, double seconds, float peak = 0.25f, int rate = 44100) {
  const double beat = 60.0 / p.bpm, bar = 4 * beat;
  const int bars = std::max(1, static_cast<int>(std::round(seconds / bar)));
  std::vector<float> out(static_cast<size_t>(bars * bar * rate) * 2, 0.0f);
  uint32_t seed = p.seed;
  for (int b = 0; b < bars; ++b) {
    const double t0 = b * bar;
    const int chord = p.chords[b % p.chords.size()];
    const int tones[3] = {chord, chord + 2, chord + 4};
    if (p.pad > 0)
      for (int k = 0; k < 3; ++k)
        detail::note(out, rate,
                     Layer{.wave = p.padWave,
                           .f0 = detail::degreeHz(p, tones[k]),
                           .f1 = detail::degreeHz(p, tones[k]),
                           .amp = p.pad,
                           .start = t0,
                           .length = bar,
                           .attack = bar * 0.3,
                           .filter = Filter::Low,
                           .c0 = p.padCut,
                           .c1 = p.padCut * 0.6,
                           .vibrato = 4.5,
                           .vibratoDepth = 0.003},
                     k - 1.0);
    if (p.bass > 0)
      for (int q = 0; q < 4; ++q) {
        const double hz = detail::degreeHz(p, chord - p.scale.size()) * (q == 2 ? 1.5 : 1.0);
        detail::note(out, rate,
                     Layer{.wave = Wave::Saw,
                           .f0 = hz,
                           .f1 = hz,
                           .amp = p.bass,
                           .start = t0 + q * beat,
                           .length = beat * 0.9,
                           .decay = beat * 0.6,
                           .filter = Filter::Low,
                           .c0 = 500,
                           .c1 = 250},
                     0);
      }
    if (p.arp > 0)
      for (int q = 0; q < p.arpSteps; ++q) {
        const int deg = tones[q % 3] + (q / 3 % 2 ? static_cast<int>(p.scale.size()) : 0);
        const double hz = detail::degreeHz(p, deg + static_cast<int>(p.scale.size()));
        const double step = bar / p.arpSteps;
        detail::note(out, rate,
                     Layer{.wave = Wave::Triangle,
                           .f0 = hz,
                           .f1 = hz,
                           .amp = p.arp,
                           .start = t0 + q * step,
                           .length = step * 0.95,
                           .decay = step * 0.5},
                     q % 2 ? 0.5 : -0.5);
      }
    if (p.lead > 0 && !p.melody.empty())
      for (int q = 0; q < 4; ++q) {
        const int deg = p.melody[(b * 4 + q) % p.melody.size()];
        if (deg == -99) continue;
        const double hz = detail::degreeHz(p, deg + static_cast<int>(p.scale.size()));
        detail::note(out, rate,
                     Layer{.wave = p.leadWave,
                           .f0 = hz,
                           .f1 = hz,
                           .amp = p.lead,
                           .start = t0 + q * beat,
                           .length = beat * 0.9,
                           .attack = 0.02,
                           .decay = beat * 1.2,
                           .filter = Filter::Low,
                           .c0 = 2500,
                           .c1 = 1500,
                           .vibrato = 5.5,
                           .vibratoDepth = 0.006},
                     0.2);
      }
    if (p.drums > 0)
      for (int q = 0; q < 8; ++q) {
        const double t = t0 + q * beat / 2;
        if (q % 4 == 0 || (q == 5 && b % 2))
          detail::note(out, rate,
                       Layer{.wave = Wave::Sine,
                             .f0 = 120,
                             .f1 = 40,
                             .amp = p.drums * 1.4,
                             .start = t,
                             .length = 0.3,
                             .attack = 0.001,
                             .decay = 0.1},
                       0);
        if (q % 4 == 2)
          detail::note(out, rate,
                       Layer{.wave = Wave::Noise,
                             .amp = p.drums,
                             .start = t,
                             .length = 0.2,
                             .attack = 0.001,
                             .decay = 0.05,
                             .filter = Filter::Band,
                             .c0 = 1800,
                             .c1 = 1500,
                             .seed = ++seed},
                       0);
        detail::note(out, rate,
                     Layer{.wave = Wave::Noise,
                           .amp = p.drums * 0.35,
                           .start = t,
                           .length = 0.05,
                           .attack = 0.001,
                           .decay = 0.015,
                           .filter = Filter::High,
                           .c0 = 3000,
                           .c1 = 3000,
                           .seed = ++seed},
                     q % 2 ? 0.4 : -0.4);
      }
  }
  float top = 0;
  for (float v : out) top = std::max(top, std::fabs(v));
  const float scale = top > 0 ? peak / top : 0.0f;
  const size_t fade = std::min<size_t>(out.size() / 2, 441);
  for (size_t i = 0; i < out.size(); ++i) {
    float g = scale;
    const size_t frame = i / 2, frames = out.size() / 2;
    if (frame < fade) g *= static_cast<float>(frame) / fade;
    if (frames - frame < fade) g *= static_cast<float>(frames - frame) / fade;
    out[i] *= g;
  }
  return out;
}

// The sample's tracks by number: 1 the menu, 2 a calm mission, 3 a mission in combat, 4 the
// result of a won mission, 5 of a lost one, 6 the briefing (a loop of the sound banks). Each
// is its own key, tempo and set of parts.
inline std::vector<float> sampleTrack(int track, double seconds, int rate = 44100) {
  const std::vector<int> minor{0, 2, 3, 5, 7, 8, 10}, major{0, 2, 4, 5, 7, 9, 11}, dorian{0, 2, 3, 5, 7, 9, 10};
  Piece p;
  switch (track) {
    case 1:  // the menu: a steady, heroic march in D minor
      p = Piece{.bpm = 96,
                .root = 146.83,
                .scale = minor,
                .chords = {0, 5, 3, 4},
                .pad = 0.25,
                .bass = 0.35,
                .arp = 0.18,
                .lead = 0.22,
                .drums = 0.5,
                .melody = {4, 4, 2, 0, 5, 4, 2, -99, 3, 2, 0, 2, 4, -99, 1, -99},
                .seed = 11};
      break;
    case 2:  // a calm mission: a slow, open pad in E dorian with a soft arpeggio
      p = Piece{.bpm = 72,
                .root = 164.81,
                .scale = dorian,
                .chords = {0, 3, 0, 6},
                .pad = 0.35,
                .bass = 0.2,
                .arp = 0.15,
                .arpSteps = 6,
                .padWave = Wave::Triangle,
                .padCut = 900,
                .seed = 23};
      break;
    case 3:  // combat: fast, driving, in A minor, with drums and a hard lead
      p = Piece{.bpm = 140,
                .root = 110.0,
                .scale = minor,
                .chords = {0, 0, 5, 6},
                .pad = 0.12,
                .bass = 0.5,
                .arp = 0.2,
                .lead = 0.25,
                .drums = 0.8,
                .arpSteps = 16,
                .melody = {0, 2, 4, 7, 6, 4, 2, 4},
                .leadWave = Wave::Saw,
                .seed = 37};
      break;
    case 4:  // victory: bright G major, a rising fanfare
      p = Piece{.bpm = 112,
                .root = 196.0,
                .scale = major,
                .chords = {0, 3, 4, 0},
                .pad = 0.3,
                .bass = 0.3,
                .lead = 0.3,
                .drums = 0.4,
                .melody = {0, 2, 4, 7, 4, 5, 6, 7},
                .seed = 41};
      break;
    case 6:  // the briefing: a tense, quiet pulse in B minor under the voice
      p = Piece{.bpm = 84,
                .root = 123.47,
                .scale = minor,
                .chords = {0, 0, 5, 4},
                .pad = 0.3,
                .bass = 0.25,
                .arp = 0.1,
                .arpSteps = 8,
                .padWave = Wave::Triangle,
                .padCut = 800,
                .seed = 67};
      break;
    default:  // defeat: slow, in low C minor, a dark pad, bass and a slow lament
      p = Piece{.bpm = 60,
                .root = 65.41,
                .scale = minor,
                .chords = {0, 5, 3, 4},
                .pad = 0.4,
                .bass = 0.45,
                .lead = 0.15,
                .melody = {4, -99, 3, -99, 2, -99, 1, -99},
                .padWave = Wave::Saw,
                .leadWave = Wave::Sine,
                .padCut = 450,
                .seed = 53};
      break;
  }
  return compose(p, seconds, 0.25f, rate);
}

}  // namespace soundsynth
