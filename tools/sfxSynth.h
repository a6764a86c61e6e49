// A small subtractive synthesiser for the sample's sound effects: layers of oscillators and
// noise, each with a pitch sweep, an attack and an exponential decay, tremolo and vibrato, and
// a resonant filter whose cutoff sweeps; layers are summed and the result scaled to a peak.
// Looping sounds render a little more than their length and fold the tail over their start,
// so that the loop point does not click.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace soundsynth {

struct Format {
  int rate = 22050, bits = 16, channels = 1;
};

enum class Wave { Sine, Saw, Square, Triangle, Noise, Crackle };
enum class Filter { None, Low, High, Band };

struct Layer {
  Wave wave = Wave::Sine;
  double f0 = 440, f1 = 440;  // pitch at the layer's start and end, Hz (exponential sweep)
  double amp = 0.5;
  double start = 0, length = 1;  // seconds
  double attack = 0.003;         // linear rise, seconds
  double decay = 0;              // exponential decay time constant, seconds; 0 holds
  Filter filter = Filter::None;
  double c0 = 1000, c1 = 1000, q = 0.7;  // cutoff at start and end (exponential), resonance
  double tremolo = 0, tremoloDepth = 0;  // Hz, 0..1
  double vibrato = 0, vibratoDepth = 0;  // Hz, fraction of the pitch
  double density = 200;                  // Crackle: impulses a second
  uint32_t seed = 1;
};

namespace detail {
inline float rnd(uint32_t& s) {
  s = s * 214013u + 2531011u;
  return static_cast<float>((s >> 16) & 0x7FFF) / 16383.5f - 1.0f;
}
}  // namespace detail

// One layer added into out (mono, rate frames a second), from its start for its length.
inline void renderLayer(std::vector<float>& out, int rate, const Layer& l, bool release) {
  const size_t first = static_cast<size_t>(l.start * rate);
  const size_t n = static_cast<size_t>(l.length * rate);
  double phase = 0;
  uint32_t seed = l.seed * 2654435761u + 12345u;
  double low = 0, band = 0;
  const double tail = std::min(0.01, l.length / 4);
  for (size_t i = 0; i < n && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double x = l.length > 0 ? t / l.length : 0;
    double hz = l.f0 * std::pow(l.f1 / l.f0, x);
    if (l.vibrato > 0) hz *= 1.0 + l.vibratoDepth * std::sin(2 * M_PI * l.vibrato * t);
    phase += hz / rate;
    phase -= std::floor(phase);
    double v = 0;
    switch (l.wave) {
      case Wave::Sine: v = std::sin(2 * M_PI * phase); break;
      case Wave::Saw: v = 2 * phase - 1; break;
      case Wave::Square: v = phase < 0.5 ? 1 : -1; break;
      case Wave::Triangle: v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
      case Wave::Noise: v = detail::rnd(seed); break;
      case Wave::Crackle: {
        const float r = detail::rnd(seed);
        v = (r + 1.0f) * 0.5f < l.density / rate ? detail::rnd(seed) * 3.0 : 0.0;
        break;
      }
    }
    if (l.filter != Filter::None) {
      double fc = l.c0 * std::pow(l.c1 / l.c0, x);
      // A state-variable filter run twice a sample, its coefficient held where it is stable.
      const double damp = 1.0 / std::max(0.5, l.q);
      const double f = std::min(2 * std::sin(M_PI * std::max(fc, 20.0) / (2.0 * rate)), 1.9 - damp);
      double high = 0;
      for (int k = 0; k < 2; ++k) {
        low += f * band;
        high = v - low - damp * band;
        band += f * high;
      }
      v = l.filter == Filter::Low ? low : (l.filter == Filter::High ? high : band);
    }
    double env = l.amp;
    if (t < l.attack) env *= t / l.attack;
    if (l.decay > 0) env *= std::exp(-t / l.decay);
    if (release && l.length - t < tail) env *= (l.length - t) / tail;
    if (l.tremolo > 0) env *= 1.0 - l.tremoloDepth * 0.5 * (1 - std::cos(2 * M_PI * l.tremolo * t));
    out[first + i] += static_cast<float>(v * env);
  }
}

// The layers summed over seconds, scaled to the peak, in every channel of the format. A
// looping sound's layers should last at least seconds + 0.05.
inline std::vector<float> render(const Format& f, double seconds, const std::vector<Layer>& layers, float peak = 0.9f,
                                 bool loop = false) {
  const double fold = loop ? 0.05 : 0.0;
  const size_t frames = static_cast<size_t>(seconds * f.rate);
  const size_t extra = static_cast<size_t>(fold * f.rate);
  std::vector<float> mono(frames + extra, 0.0f);
  for (const Layer& l : layers) renderLayer(mono, f.rate, l, !loop);
  for (size_t i = 0; i < extra && i < frames; ++i) {  // the tail fades into the start
    const float w = static_cast<float>(i) / static_cast<float>(extra);
    mono[i] = mono[i] * w + mono[frames + i] * (1.0f - w);
  }
  mono.resize(frames);
  float top = 0;
  for (float v : mono) top = std::max(top, std::fabs(v));
  const float scale = top > 0 ? peak / top : 0.0f;
  std::vector<float> out(frames * f.channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < f.channels; ++c) out[i * f.channels + c] = mono[i] * scale;
  return out;
}

}  // namespace soundsynth
