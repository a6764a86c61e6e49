// Sound buffers, voices and music streams on OpenAL Soft.
//
// Voices of ordinary buffers are mixed here, into one stereo stream at the device's rate that
// a single OpenAL source plays: each voice's samples are stepped through with a linear
// resampler (12 fraction bits of position), and each output channel takes the voice's own
// gain, so that the pan lowers the far channel by exactly its decibels and keeps the near
// one. A gain that changes between two mixes moves there linearly over the next mix, as the
// device's own mixer does. On the loopback device each slice is mixed just before it is
// rendered; the default device keeps a few slices queued.
// Stream voices are two OpenAL sources playing side by side: one hears only the left channel
// of the data, the other only the right one (each a stereo buffer with the other side silent,
// played with direct channels), fed from the layer's copy through a queue of small buffers.
// Samples are shared by the voices of one buffer.
#if KORV3_HAVE_OPENAL

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/plCore.h"
#include "sound/plSound.h"

namespace {

constexpr int kLoopbackRate = 44100;
// The loopback device's configuration file, under a temporary name beside this one.
constexpr const char* kLoopbackConfName = "alsoft.conf";

constexpr int kSliceFrames = 1024;       // the loopback device renders in slices this long
constexpr uint32_t kChunkFrames = 1024;  // stream voices: frames per queued buffer
constexpr int kQueueDepth = 4;           // buffers queued per stream source
constexpr long kMusicChunkFrames = 2048;
constexpr int kMixDepth = 3;       // slices of the voices' mix queued on the default device
constexpr int kFractionBits = 12;  // the resampler's position fraction
constexpr uint32_t kFractionOne = 1u << kFractionBits;
constexpr uint32_t kMaxStep = 255u << kFractionBits;
constexpr float kSilentGain = 0.00001f;  // a voice this quiet on a channel adds nothing there
// Hard edges: a voice that starts (or resumes) where its samples are this far from silence, or
// a one-shot whose last sample is, fades in or out over kFadeSeconds, and so does every voice
// stopped while it sounds: the mix never jumps where a voice begins or ends.
constexpr float kEdge = 1.0f / 128.0f;
constexpr double kFadeSeconds = 0.005;
constexpr float kLeap = 1.0f / 50.0f;
// Whether the edges fade (plSndSetEdgeFades); kept across opens.
bool gEdgeFades = true;

struct Samples {
  plSndFormat format;
  std::vector<uint8_t> data;
  // What the mixer hears of a buffer that is not a stream: each channel as floats (full scale
  // 1.0), refreshed when the samples are unlocked.
  std::vector<float> heard[2];
  uint32_t frames = 0;
  bool stream = false;
  bool hardEnd = false;  // the last frame is not silent: a one-shot fades out into its end
  std::vector<plSndBufferRec*> voices;
};

// The last few milliseconds of a voice stopped while it sounded, each side faded to silence,
// mixed after it is gone.
struct Tail {
  std::vector<float> sides[2];
  size_t at = 0;
};

struct Chunk {
  uint32_t start;   // byte offset in the data
  uint32_t frames;  // frames in the buffer
  ALuint buffers[2];
};

struct Module {
  std::recursive_mutex lock;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  int rate = 0;
  double carry = 0.0;
  uint64_t rendered = 0;
  bool capturing = false;
  std::vector<int16_t> capture;
  std::vector<plSndBufferRec*> buffers;
  std::vector<plSndStreamRec*> streams;
  std::thread feeder;
  std::atomic<bool> feederRun{false};
  bool reportedNoDevice = false;
  bool configured = false;
  // plSndKeepLoopback: a loopback device and context closed while kept wait here for the next
  // open of a loopback device.
  bool keepLoopback = false;
  ALCdevice* keptDevice = nullptr;
  ALCcontext* keptContext = nullptr;
  LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  // The voices' mix: its source, free buffers, and scratch.
  ALuint mixSource = 0;
  ALuint mixBuffers[kMixDepth] = {};
  std::deque<ALuint> mixFree;
  std::vector<float> mix, resampled[2], sides[2];  // sides: the mix's left and right apart
  std::vector<Tail> tails;
  // Where the last voice to start or stop did so: the frame of the capture its first sample or
  // its fade-out's first sample is mixed into (-1: none yet, or no capture).
  int64_t lastEdge = -1;
};

Module& M() {
  static Module m;
  return m;
}

// Whether hard edges are faded: on, and a device open to mix the fades.
bool edgeFadesOn() { return gEdgeFades && M().rate; }

}  // namespace

struct plSndBufferRec {
  std::shared_ptr<Samples> samples;
  unsigned options = 0;
  ALuint src[2] = {0, 0};  // stream voices only
  int volume = 0;
  int pan = 0;
  uint32_t frequency = 0;
  bool loop = false;
  uint32_t pending = 0;  // where a stopped voice starts
  // Mixed voices: state, position in frames and fraction, the gains of the last mix.
  enum class State : uint8_t { Initial, Playing, Paused, Stopped } state = State::Initial;
  bool mixed = false;  // mixed once since it started: gain changes move over a mix
  uint32_t position = 0;
  uint32_t fraction = 0;
  float gains[2] = {1.0f, 1.0f};
  // A start on a hard edge: output frames of its fade-in to go, of fadeLength.
  uint32_t fadeIn = 0, fadeLength = 0;
  bool started() const { return state == State::Playing || state == State::Paused; }
  // Stream voices.
  bool playing = false;
  uint32_t feed = 0;  // byte offset of the next chunk to queue
  bool fedToEnd = false;
  std::deque<Chunk> queued;
  std::vector<ALuint> spare;
};

struct plSndStreamRec {
  // A stream paused or closed while it sounds fades out before its source stops: its gain goes
  // to nothing over the next mix (the device's mixer moves a gain changed between two mixes
  // there across the next one), then it pauses, or it is let go of. One resumed after such a
  // pause comes back silent for a mix and fades in across the next (Resume, then In). The fade
  // under way and, on the default device, when it is over.
  enum class Fade : uint8_t { None, Resume, In, ToPause, ToClose } fade = Fade::None;
  std::chrono::steady_clock::time_point fadeOver;
  ALuint src = 0;
  ALuint buffers[kQueueDepth] = {};
  std::deque<ALuint> free;
  int rate = 0, channels = 0;
  plSndPullFn pull = nullptr;
  plSndEndFn atEnd = nullptr;
  bool endTold = false;
  void* user = nullptr;
  bool ended = false;
  bool playing = false;
  float gain = 1.0f;
  std::vector<int16_t> scratch;
};

namespace {

uint32_t blockAlign(const plSndFormat& f) { return static_cast<uint32_t>(f.bits / 8 * f.channels); }

// One side of frames of the data as 16-bit stereo with the other side silent.
void sideSamples(const plSndFormat& f, const uint8_t* data, uint32_t frames, int side, std::vector<int16_t>* out) {
  out->assign(static_cast<size_t>(frames) * 2, 0);
  const uint32_t align = blockAlign(f);
  const int ch = (f.channels == 2) ? side : 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint8_t* p = data + static_cast<size_t>(i) * align;
    int16_t v;
    if (f.bits == 8) {
      v = static_cast<int16_t>((static_cast<int>(p[ch]) - 128) * 256);
    } else {
      v = static_cast<int16_t>(static_cast<uint16_t>(p[ch * 2] | (p[ch * 2 + 1] << 8)));
    }
    (*out)[static_cast<size_t>(i) * 2 + side] = v;
  }
}

void uploadSide(ALuint buffer, const plSndFormat& f, const uint8_t* data, uint32_t frames, int side) {
  std::vector<int16_t> tmp;
  sideSamples(f, data, frames, side, &tmp);
  alBufferData(buffer, AL_FORMAT_STEREO16, tmp.data(), static_cast<ALsizei>(tmp.size() * sizeof(int16_t)), f.rate);
}

float dbGain(int hundredths) { return static_cast<float>(std::pow(10.0, hundredths / 2000.0)); }

void applyGains(plSndBufferRec* b) {
  const float g = dbGain(b->volume);
  const float left = b->pan > 0 ? dbGain(-b->pan) : 1.0f;
  const float right = b->pan < 0 ? dbGain(b->pan) : 1.0f;
  alSourcef(b->src[0], AL_GAIN, g * left);
  alSourcef(b->src[1], AL_GAIN, g * right);
}

void applyPitch(plSndBufferRec* b) {
  const float pitch =
      b->frequency ? static_cast<float>(b->frequency) / static_cast<float>(b->samples->format.rate) : 1.0f;
  alSourcef(b->src[0], AL_PITCH, pitch);
  alSourcef(b->src[1], AL_PITCH, pitch);
}

void setupSource(ALuint s) {
  alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s, AL_POSITION, 0, 0, 0);
  alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

ALint sourceState(ALuint s) {
  ALint st = AL_INITIAL;
  alGetSourcei(s, AL_SOURCE_STATE, &st);
  return st;
}

uint32_t frameCount(const Samples& s) { return static_cast<uint32_t>(s.data.size() / blockAlign(s.format)); }

// The per-sample loops of the mix (and of the samples' conversion) carry no coverage hooks
// when built with clang (the fuzz build): a hook per sample was most of a fuzz input's time
// and its branches on sample values tell the fuzzer nothing. The address and
// undefined-behaviour checks stay.
#if defined(__clang__)
#define PL_SND_SAMPLE_LOOP __attribute__((no_sanitize("coverage")))
#else
#define PL_SND_SAMPLE_LOOP
#endif

// The samples as the mixer hears them.
PL_SND_SAMPLE_LOOP void hearSamples(Samples* s) {
  const uint32_t frames = frameCount(*s);
  const uint32_t align = blockAlign(s->format);
  s->frames = frames;
  for (int ch = 0; ch < s->format.channels; ++ch) {
    std::vector<float>& out = s->heard[ch];
    out.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) {
      const uint8_t* p = s->data.data() + static_cast<size_t>(i) * align;
      int v;
      if (s->format.bits == 8)
        v = (static_cast<int>(p[ch]) - 128) * 256;
      else
        v = static_cast<int16_t>(static_cast<uint16_t>(p[ch * 2] | (p[ch * 2 + 1] << 8)));
      out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
    }
  }
  s->hardEnd = false;
  for (int ch = 0; ch < s->format.channels && frames > 0; ++ch)
    s->hardEnd = s->hardEnd || std::fabs(s->heard[ch][frames - 1]) > kEdge;
}

// ---- stream voices ---------------------------------------------------------------------------

void streamUnqueueProcessed(plSndBufferRec* b) {
  ALint done = 0;
  alGetSourcei(b->src[0], AL_BUFFERS_PROCESSED, &done);
  for (ALint i = 0; i < done && !b->queued.empty(); ++i) {
    Chunk c = b->queued.front();
    b->queued.pop_front();
    alSourceUnqueueBuffers(b->src[0], 1, &c.buffers[0]);
    alSourceUnqueueBuffers(b->src[1], 1, &c.buffers[1]);
    b->spare.push_back(c.buffers[0]);
    b->spare.push_back(c.buffers[1]);
  }
}

void streamUnqueueAll(plSndBufferRec* b) {
  alSourceStopv(2, b->src);
  for (int i = 0; i < 2; ++i) alSourcei(b->src[i], AL_BUFFER, 0);
  for (const Chunk& c : b->queued) {
    b->spare.push_back(c.buffers[0]);
    b->spare.push_back(c.buffers[1]);
  }
  b->queued.clear();
}

void streamFill(plSndBufferRec* b) {
  const Samples& s = *b->samples;
  const uint32_t align = blockAlign(s.format);
  const uint32_t total = static_cast<uint32_t>(s.data.size());
  while (static_cast<int>(b->queued.size()) < kQueueDepth && !b->fedToEnd) {
    if (b->feed >= total) {
      if (!b->loop) {
        b->fedToEnd = true;
        break;
      }
      b->feed = 0;
    }
    const uint32_t frames = std::min(kChunkFrames, (total - b->feed) / align);
    if (frames == 0) {
      b->fedToEnd = true;
      break;
    }
    Chunk c{b->feed, frames, {0, 0}};
    for (int i = 0; i < 2; ++i) {
      if (b->spare.empty()) {
        ALuint n = 0;
        alGenBuffers(1, &n);
        b->spare.push_back(n);
      }
      c.buffers[i] = b->spare.back();
      b->spare.pop_back();
      uploadSide(c.buffers[i], s.format, s.data.data() + b->feed, frames, i);
      alSourceQueueBuffers(b->src[i], 1, &c.buffers[i]);
    }
    b->queued.push_back(c);
    b->feed += frames * align;
  }
}

void streamService(plSndBufferRec* b) {
  if (!b->playing) return;
  streamUnqueueProcessed(b);
  streamFill(b);
  if (sourceState(b->src[0]) != AL_PLAYING) {
    if (b->queued.empty()) {
      b->playing = false;  // played to its end
      b->fedToEnd = false;
      b->feed = 0;
      alSourceStopv(2, b->src);
    } else {
      alSourcePlayv(2, b->src);  // ran dry between two feeds
    }
  }
}

uint32_t streamPosition(plSndBufferRec* b) {
  const Samples& s = *b->samples;
  if (b->queued.empty()) return b->pending;
  ALint off = 0;
  alGetSourcei(b->src[0], AL_SAMPLE_OFFSET, &off);
  uint32_t left = static_cast<uint32_t>(off < 0 ? 0 : off);
  for (const Chunk& c : b->queued) {
    if (left < c.frames) return c.start + left * blockAlign(s.format);
    left -= c.frames;
  }
  return b->queued.back().start;
}

// ---- the voices' mix ---------------------------------------------------------------------------

// Four floats the processor adds and multiplies at once (each lane as the plain float
// operations would: the same results).
using Float4 = float __attribute__((vector_size(16)));
inline Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }
// Two neighbouring floats in one load, and four positions side by side.
using Float2 = float __attribute__((vector_size(8)));
using Int4 = int32_t __attribute__((vector_size(16)));
using UInt4 = uint32_t __attribute__((vector_size(16)));
inline Float2 load2(const float* p) {
  Float2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The value at place p (fraction bits below the frame) between its two neighbours.
inline float interpolate(const float* at, uint32_t p) {
  const float* k = at + (p >> kFractionBits);
  return k[0] + (k[1] - k[0]) * (static_cast<float>(p & (kFractionOne - 1)) * (1.0f / kFractionOne));
}

// The values at four places at once: each value's two neighbours come in one load, the four
// pairs are sorted into the values before and after, and the interpolation is done on all four
// lanes (the same operations, so the same results as interpolate one at a time).
inline Float4 interpolate4(const float* at, UInt4 p) {
  const UInt4 k = p >> kFractionBits;
  const Float2 k0 = load2(at + k[0]), k1 = load2(at + k[1]), k2 = load2(at + k[2]), k3 = load2(at + k[3]);
  const Float4 k01 = __builtin_shufflevector(k0, k1, 0, 1, 2, 3);
  const Float4 k23 = __builtin_shufflevector(k2, k3, 0, 1, 2, 3);
  const Float4 before = __builtin_shufflevector(k01, k23, 0, 2, 4, 6);
  const Float4 after = __builtin_shufflevector(k01, k23, 1, 3, 5, 7);
  const Float4 f =
      __builtin_convertvector(__builtin_convertvector(p & (kFractionOne - 1), Int4), Float4) * (1.0f / kFractionOne);
  return before + (after - before) * f;
}

// Whether n values from the position lie inside the data, each value's place (frames and
// fraction from the position) within 32 bits: the slice then steps four values at a time.
bool sliceInside(uint32_t frames, uint32_t position, uint32_t fraction, uint32_t step, int n) {
  const uint64_t reach = fraction + static_cast<uint64_t>(n - 1) * step;
  return reach <= UINT32_MAX && position + (reach >> kFractionBits) + 1 < frames;
}

// One voice's resampled channel: n values from the position on, linearly interpolated; past the
// end a looping voice reads from its start again and a one-shot reads silence.
PL_SND_SAMPLE_LOOP void resampleChannel(const float* data, uint32_t frames, bool loop, uint32_t position,
                                        uint32_t fraction, uint32_t step, int n, float* out) {
  // Inside the data, each value's place is worked out from the slice's start, not from the
  // value before it, so that the values do not wait on each other (the same places and
  // fractions).
  if (sliceInside(frames, position, fraction, step, n)) {
    const float* at = data + position;
    const UInt4 lanes{0, step, 2 * step, 3 * step};
    int i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, interpolate4(at, (fraction + static_cast<uint32_t>(i) * step) + lanes));
    for (; i < n; ++i) out[i] = interpolate(at, fraction + static_cast<uint32_t>(i) * step);
    return;
  }
  const uint64_t reach = fraction + static_cast<uint64_t>(n - 1) * step;
  const uint64_t lastTouched = position + (reach >> kFractionBits) + 1;
  if (lastTouched < frames) {  // inside the data, places past 32 bits
    const float* at = data + position;
    for (int i = 0; i < n; ++i) {
      const uint64_t p = fraction + static_cast<uint64_t>(i) * step;
      const float* k = at + (p >> kFractionBits);
      out[i] = k[0] + (k[1] - k[0]) * (static_cast<float>(p & (kFractionOne - 1)) * (1.0f / kFractionOne));
    }
    return;
  }
  auto sample = [&](uint64_t k) -> float {
    if (k < frames) return data[k];
    return loop ? data[k % frames] : 0.0f;
  };
  uint64_t at = position;
  for (int i = 0; i < n; ++i) {
    const float a = sample(at), b = sample(at + 1);
    out[i] = a + (b - a) * (static_cast<float>(fraction) * (1.0f / kFractionOne));
    fraction += step;
    at += fraction >> kFractionBits;
    fraction &= kFractionOne - 1;
  }
}

// Adds n resampled values into one side of the mix. A gain that changed since the last mix
// moves from the old one toward the new one across the mix (ramp samples); each value's gain
// is taken from the ramp's start, so that the values do not wait on each other.
PL_SND_SAMPLE_LOOP void mixChannel(const float* in, int n, int ramp, float* gain, float target, float* out) {
  int i = 0;
  float g = *gain;
  const float step = ramp > 0 ? (target - g) * (1.0f / static_cast<float>(ramp)) : 0.0f;
  if (std::fabs(step) > FLT_EPSILON) {
    const int steps = std::min(n, ramp);
    const float from = g;
    const Float4 lanes{0.0f, 1.0f, 2.0f, 3.0f};
    for (; i + 4 <= steps; i += 4) {
      const Float4 gains = from + step * (lanes + static_cast<float>(i));
      store4(out + i, load4(out + i) + load4(in + i) * gains);
    }
    for (; i < steps; ++i) out[i] += in[i] * (from + step * static_cast<float>(i));
    g = i == ramp ? target : from + step * static_cast<float>(i);
    *gain = g;
  }
  if (!(std::fabs(g) > kSilentGain)) return;
  for (; i + 4 <= n; i += 4) store4(out + i, load4(out + i) + load4(in + i) * g);
  for (; i < n; ++i) out[i] += in[i] * g;
}

// A mono voice whose slice lies inside its data (sliceInside), from at on, resampled and added
// into both sides of the mix in one pass, each side with its own gain: ramped across the whole
// mix (ramp) or held, and left out where it is silent. The same operations as resampleChannel
// and then mixChannel on each side, so the same results.
PL_SND_SAMPLE_LOOP void mixMono(const float* at, uint32_t fraction, uint32_t step, int n, bool ramp, float gains[2],
                                const float target[2], float* const out[2]) {
  float from[2], slope[2];
  bool ramped[2], heard[2];
  for (int side = 0; side < 2; ++side) {
    from[side] = gains[side];
    slope[side] = ramp ? (target[side] - from[side]) * (1.0f / static_cast<float>(n)) : 0.0f;
    ramped[side] = std::fabs(slope[side]) > FLT_EPSILON;
    if (ramped[side]) gains[side] = target[side];
    heard[side] = ramped[side] || std::fabs(from[side]) > kSilentGain;
  }
  const UInt4 places{0, step, 2 * step, 3 * step};
  const Float4 lanes{0.0f, 1.0f, 2.0f, 3.0f};
  const Float4 from0 = Float4{} + from[0], from1 = Float4{} + from[1];
  const Float4 slope0 = Float4{} + slope[0], slope1 = Float4{} + slope[1];
  const bool ramped0 = ramped[0], ramped1 = ramped[1], heard0 = heard[0], heard1 = heard[1];
  float* const left = out[0];
  float* const right = out[1];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Float4 v = interpolate4(at, (fraction + static_cast<uint32_t>(i) * step) + places);
    const Float4 offsets = lanes + static_cast<float>(i);
    if (heard0) store4(left + i, load4(left + i) + v * (ramped0 ? from0 + slope0 * offsets : from0));
    if (heard1) store4(right + i, load4(right + i) + v * (ramped1 ? from1 + slope1 * offsets : from1));
  }
  for (; i < n; ++i) {
    const float v = interpolate(at, fraction + static_cast<uint32_t>(i) * step);
    for (int side = 0; side < 2; ++side)
      if (heard[side])
        out[side][i] += v * (ramped[side] ? from[side] + slope[side] * static_cast<float>(i) : from[side]);
  }
}

// The resampler's step through a voice's data for one frame of the mix.
uint32_t stepOf(const plSndBufferRec* b) {
  const Samples& s = *b->samples;
  const float pitch = b->frequency ? static_cast<float>(b->frequency) / static_cast<float>(s.format.rate) : 1.0f;
  const float rate = static_cast<float>(s.format.rate) / static_cast<float>(M().rate) * pitch;
  return rate > 255.0f ? kMaxStep : static_cast<uint32_t>(std::max(1L, std::lrintf(rate * kFractionOne)));
}

// Frames of the mix a fade takes.
uint32_t fadeFrames() { return static_cast<uint32_t>(std::max(1.0, kFadeSeconds * M().rate)); }

// Whether starting the voice at its position would jump: its samples there are far from
// silence, or, starting at silence, they leap within the fade's time (a step between two frames
// of the mix above kLeap at the voice's gain: a button's crack or an engine's rasp that sets in
// at full strength is heard as a click; a tone rising from a zero crossing is not).
bool onHardEdge(const plSndBufferRec* b) {
  const Samples& s = *b->samples;
  if (b->position >= s.frames) return false;
  for (int ch = 0; ch < s.format.channels; ++ch)
    if (std::fabs(s.heard[ch][b->position]) > kEdge) return true;
  const float g = dbGain(b->volume);  // the pan keeps the near channel's gain
  const float perFrame = static_cast<float>(stepOf(b)) / static_cast<float>(kFractionOne);
  const uint32_t span = static_cast<uint32_t>(std::max(1.0, kFadeSeconds * s.format.rate));
  const uint32_t end = std::min(s.frames, b->position + span + 1);
  float most = 0;
  for (int ch = 0; ch < s.format.channels; ++ch)
    for (uint32_t i = b->position + 1; i < end; ++i)
      most = std::max(most, std::fabs(s.heard[ch][i] - s.heard[ch][i - 1]));
  return most * std::min(perFrame, 1.0f) * g > kLeap;
}

// Fades the resampled values of a voice's slice: in, while its fade-in lasts; out, as a
// one-shot that ends on a hard edge comes to its last kFadeSeconds of data.
PL_SND_SAMPLE_LOOP void fadeSlice(plSndBufferRec* b, uint32_t step, int n, float* const values[2], int channels) {
  const Samples& s = *b->samples;
  if (b->fadeIn > 0) {
    const uint32_t done = b->fadeLength - b->fadeIn;
    const int k = static_cast<int>(std::min<uint32_t>(b->fadeIn, static_cast<uint32_t>(n)));
    for (int i = 0; i < k; ++i) {
      const float f = static_cast<float>(done + static_cast<uint32_t>(i)) / static_cast<float>(b->fadeLength);
      for (int ch = 0; ch < channels; ++ch) values[ch][i] *= f;
    }
    b->fadeIn -= static_cast<uint32_t>(k);
  }
  if (b->loop || !s.hardEnd || !gEdgeFades) return;
  const double span = std::max(1.0, kFadeSeconds * s.format.rate);
  for (int i = 0; i < n; ++i) {
    const uint64_t place = b->position + ((b->fraction + static_cast<uint64_t>(i) * step) >> kFractionBits);
    const double left = static_cast<double>(s.frames) - static_cast<double>(place);
    if (left >= span) continue;
    const float f = left > 0 ? static_cast<float>(left / span) : 0.0f;
    for (int ch = 0; ch < channels; ++ch) values[ch][i] *= f;
  }
}

// Whether the slice needs fadeSlice: a fade-in under way, or a hard end within reach.
bool sliceFades(const plSndBufferRec* b, uint32_t step, int n) {
  const Samples& s = *b->samples;
  if (b->fadeIn > 0) return true;
  if (b->loop || !s.hardEnd || !gEdgeFades) return false;
  const uint64_t last = b->position + ((b->fraction + static_cast<uint64_t>(n) * step) >> kFractionBits);
  return last + static_cast<uint64_t>(std::max(1.0, kFadeSeconds * s.format.rate)) + 1 >= s.frames;
}

// A voice about to stop while it sounds leaves its next kFadeSeconds behind, faded out, for the
// mix to play after it.
void leaveTail(plSndBufferRec* b) {
  Module& m = M();
  const Samples& s = *b->samples;
  if (!gEdgeFades || s.stream || s.frames == 0 || b->state != plSndBufferRec::State::Playing || !b->mixed || !m.rate)
    return;
  const uint32_t step = stepOf(b);
  const int n = static_cast<int>(fadeFrames());
  const int channels = s.format.channels;
  std::vector<float> values[2];
  float* pointers[2] = {nullptr, nullptr};
  for (int ch = 0; ch < channels; ++ch) {
    values[ch].resize(static_cast<size_t>(n));
    resampleChannel(s.heard[ch].data(), s.frames, b->loop, b->position, b->fraction, step, n, values[ch].data());
    pointers[ch] = values[ch].data();
  }
  fadeSlice(b, step, n, pointers, channels);
  Tail t;
  for (int side = 0; side < 2; ++side) {
    const std::vector<float>& v = values[channels == 2 ? side : 0];
    t.sides[side].resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      t.sides[side][static_cast<size_t>(i)] =
          v[static_cast<size_t>(i)] * b->gains[side] * (1.0f - static_cast<float>(i) / static_cast<float>(n));
  }
  m.tails.push_back(std::move(t));
}

void mixVoice(plSndBufferRec* b, int n, float* const out[2]) {
  Module& m = M();
  const Samples& s = *b->samples;
  if (s.frames == 0) return;
  const uint32_t step = stepOf(b);
  const float g = dbGain(b->volume);
  const float target[2] = {g * (b->pan > 0 ? dbGain(-b->pan) : 1.0f), g * (b->pan < 0 ? dbGain(b->pan) : 1.0f)};
  int ramp = n;
  if (!b->mixed) {  // a voice just started takes its gains at once
    b->gains[0] = target[0];
    b->gains[1] = target[1];
    ramp = 0;
  }
  const int channels = s.format.channels;
  const bool fades = sliceFades(b, step, n);
  if (channels == 1 && !fades && sliceInside(s.frames, b->position, b->fraction, step, n)) {
    mixMono(s.heard[0].data() + b->position, b->fraction, step, n, ramp > 0, b->gains, target, out);
  } else {
    float* values[2] = {nullptr, nullptr};
    for (int ch = 0; ch < channels; ++ch) {
      std::vector<float>& r = m.resampled[ch];
      if (r.size() < static_cast<size_t>(n)) r.resize(static_cast<size_t>(n));
      resampleChannel(s.heard[ch].data(), s.frames, b->loop, b->position, b->fraction, step, n, r.data());
      values[ch] = r.data();
    }
    if (fades) fadeSlice(b, step, n, values, channels);
    for (int side = 0; side < 2; ++side)
      mixChannel(m.resampled[channels == 2 ? side : 0].data(), n, ramp, &b->gains[side], target[side], out[side]);
  }
  b->mixed = true;
  const uint64_t advanced = b->fraction + static_cast<uint64_t>(n) * step;
  uint64_t position = b->position + (advanced >> kFractionBits);
  b->fraction = static_cast<uint32_t>(advanced & (kFractionOne - 1));
  if (position >= s.frames) {
    if (b->loop) {
      position %= s.frames;
    } else {  // a one-shot that played out stops, back at its start
      b->state = plSndBufferRec::State::Stopped;
      position = 0;
      b->fraction = 0;
    }
  }
  b->position = static_cast<uint32_t>(position);
}

// n frames of every playing voice, into the module's mix (interleaved stereo).
void mixVoices(int n) {
  Module& m = M();
  // Each side is mixed on its own (values side by side, which the processor adds several at
  // a time), then the two are interleaved.
  for (std::vector<float>& side : m.sides) side.assign(static_cast<size_t>(n), 0.0f);
  float* const sides[2] = {m.sides[0].data(), m.sides[1].data()};
  for (plSndBufferRec* b : m.buffers)
    if (!b->samples->stream && b->state == plSndBufferRec::State::Playing) mixVoice(b, n, sides);
  for (Tail& t : m.tails) {
    const size_t k = std::min(t.sides[0].size() - t.at, static_cast<size_t>(n));
    for (int side = 0; side < 2; ++side)
      for (size_t i = 0; i < k; ++i) sides[side][i] += t.sides[side][t.at + i];
    t.at += k;
  }
  std::erase_if(m.tails, [](const Tail& t) { return t.at >= t.sides[0].size(); });
  m.mix.resize(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    m.mix[2 * i] = sides[0][i];
    m.mix[2 * i + 1] = sides[1][i];
  }
}

void mixUnqueueProcessed() {
  Module& m = M();
  ALint done = 0;
  alGetSourcei(m.mixSource, AL_BUFFERS_PROCESSED, &done);
  for (ALint i = 0; i < done; ++i) {
    ALuint buf = 0;
    alSourceUnqueueBuffers(m.mixSource, 1, &buf);
    m.mixFree.push_back(buf);
  }
}

// Mixes n frames and queues them on the mix source, which plays them next.
void mixQueue(int n) {
  Module& m = M();
  if (m.mixFree.empty()) return;
  mixVoices(n);
  const ALuint buf = m.mixFree.front();
  m.mixFree.pop_front();
  alBufferData(buf, AL_FORMAT_STEREO_FLOAT32, m.mix.data(), static_cast<ALsizei>(m.mix.size() * sizeof(float)), m.rate);
  alSourceQueueBuffers(m.mixSource, 1, &buf);
  if (sourceState(m.mixSource) != AL_PLAYING) alSourcePlay(m.mixSource);
}

// The default device: keeps its few slices of the mix queued.
void mixService() {
  Module& m = M();
  if (!m.mixSource || m.loopback) return;
  mixUnqueueProcessed();
  while (!m.mixFree.empty()) mixQueue(kSliceFrames);
}

bool mixOpen() {
  Module& m = M();
  alGetError();
  alGenSources(1, &m.mixSource);
  alGenBuffers(kMixDepth, m.mixBuffers);
  if (alGetError() != AL_NO_ERROR) return false;
  setupSource(m.mixSource);
  alSourcef(m.mixSource, AL_GAIN, 1.0f);
  m.mixFree.assign(m.mixBuffers, m.mixBuffers + kMixDepth);
  return true;
}

void mixClose() {
  Module& m = M();
  if (!m.mixSource) return;
  alSourceStop(m.mixSource);
  alSourcei(m.mixSource, AL_BUFFER, 0);
  alDeleteSources(1, &m.mixSource);
  alDeleteBuffers(kMixDepth, m.mixBuffers);
  m.mixSource = 0;
  m.mixFree.clear();
}

// ---- music streams -----------------------------------------------------------------------------

bool musicFinished(plSndStreamRec* st);

void musicService(plSndStreamRec* st) {
  ALint done = 0;
  alGetSourcei(st->src, AL_BUFFERS_PROCESSED, &done);
  for (ALint i = 0; i < done; ++i) {
    ALuint b = 0;
    alSourceUnqueueBuffers(st->src, 1, &b);
    st->free.push_back(b);
  }
  while (!st->ended && !st->free.empty()) {
    st->scratch.resize(static_cast<size_t>(kMusicChunkFrames) * st->channels);
    long got = 0;
    while (got < kMusicChunkFrames) {
      long n = st->pull(st->user, st->scratch.data() + got * st->channels, kMusicChunkFrames - got);
      if (n <= 0) {
        st->ended = true;
        break;
      }
      got += std::min(n, kMusicChunkFrames - got);
    }
    if (got == 0) break;
    std::vector<int16_t> stereo(static_cast<size_t>(got) * 2);
    for (long i = 0; i < got; ++i) {
      stereo[i * 2] = st->scratch[i * st->channels];
      stereo[i * 2 + 1] = st->scratch[i * st->channels + (st->channels == 2 ? 1 : 0)];
    }
    ALuint b = st->free.front();
    st->free.pop_front();
    alBufferData(b, AL_FORMAT_STEREO16, stereo.data(), static_cast<ALsizei>(stereo.size() * sizeof(int16_t)), st->rate);
    alSourceQueueBuffers(st->src, 1, &b);
  }
  if (st->playing && sourceState(st->src) != AL_PLAYING) {
    ALint queued = 0;
    alGetSourcei(st->src, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) alSourcePlay(st->src);
  }
  if (st->playing && st->atEnd && !st->endTold && musicFinished(st)) {
    st->endTold = true;
    st->atEnd(st->user);
  }
}

bool musicFinished(plSndStreamRec* st) {
  if (!st->ended) return false;
  ALint queued = 0, done = 0;
  alGetSourcei(st->src, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(st->src, AL_BUFFERS_PROCESSED, &done);
  return queued == done;
}

void destroyStream(plSndStreamRec* st) {
  Module& m = M();
  alSourceStop(st->src);
  alSourcei(st->src, AL_BUFFER, 0);
  alDeleteSources(1, &st->src);
  alDeleteBuffers(kQueueDepth, st->buffers);
  std::erase(m.streams, st);
  delete st;
}

// How long the default device is given to mix a stream's fade (a few of its mixes).
constexpr std::chrono::milliseconds kStreamFadeWait{60};

// Sets the stream's gain for the fade: its own for a fade in, nothing for a resumption's first
// mix and a fade out.
void startStreamFade(plSndStreamRec* st, plSndStreamRec::Fade fade) {
  using Fade = plSndStreamRec::Fade;
  st->fade = fade;
  st->fadeOver = std::chrono::steady_clock::now() + kStreamFadeWait;
  alSourcef(st->src, AL_GAIN, fade == Fade::In ? st->gain : 0.0f);
}

bool streamsFading() {
  for (const plSndStreamRec* st : M().streams)
    if (st->fade != plSndStreamRec::Fade::None) return true;
  return false;
}

// Takes the fades that have been mixed on: on the loopback device once a mix has been
// rendered after they began (`rendered`), on the default device once their time is over. A
// fade out ends in the pause or the close it was for; a resumption's silent first mix goes on
// into its fade in.
void endStreamFades(bool rendered) {
  using Fade = plSndStreamRec::Fade;
  Module& m = M();
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < m.streams.size();) {
    plSndStreamRec* st = m.streams[i];
    if (st->fade == Fade::None || (m.loopback ? !rendered : now < st->fadeOver)) {
      ++i;
      continue;
    }
    const Fade was = std::exchange(st->fade, Fade::None);
    if (was == Fade::ToClose) {
      destroyStream(st);
      continue;
    }
    if (was == Fade::ToPause) alSourcePause(st->src);  // silent now; its gain comes back as it resumes
    if (was == Fade::Resume) startStreamFade(st, Fade::In);
    ++i;
  }
}

void serviceAll() {
  Module& m = M();
  for (plSndBufferRec* b : m.buffers)
    if (b->samples->stream) streamService(b);
  for (plSndStreamRec* s : m.streams) musicService(s);
  mixService();
  endStreamFades(false);
}

// The loopback device's options, written where OpenAL Soft reads its configuration before
// the library starts (the environment names the file): a temporary file of this run in the
// per-user runtime folder, removed once the device is open; a run killed before that leaves
// it to the sweep of the next start (plCoreInit).
std::string& loopbackConf() {
  static std::string path;
  return path;
}

void pinLoopbackOptions() {
  Module& m = M();
  if (m.configured) return;
  m.configured = true;
  const std::string file = plCreateTempBeside((plUserRuntimeDir() + kLoopbackConfName).c_str());
  if (file.empty()) return;
  std::ofstream out(file);
  out << "[general]\nhrtf = false\noutput-limiter = false\ndither = false\nresampler = linear\n"
         "disable-cpu-exts = all\ncf_level = 0\nsources = 4096\nstereo-mode = speakers\n"
         "volume-adjust = 0\nfront-stablizer = false\n";
  out.close();
  ::setenv("ALSOFT_CONF", file.c_str(), 1);
  loopbackConf() = file;
  // The library reads it once, when it starts; the file is removed after the device opens.
}

void feederLoop() {
  Module& m = M();
  while (m.feederRun) {
    {
      std::lock_guard g(m.lock);
      serviceAll();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool openLoopback() {
  Module& m = M();
  pinLoopbackOptions();
  m.loopbackOpen =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  m.formatSupported =
      reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  m.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!m.loopbackOpen || !m.renderSamples) return false;
  m.device = m.loopbackOpen(nullptr);
  if (!loopbackConf().empty()) {
    ::unlink(loopbackConf().c_str());
    loopbackConf().clear();
  }
  if (!m.device) return false;
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_SHORT_SOFT,
                          ALC_FREQUENCY,
                          kLoopbackRate,
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          ALC_OUTPUT_LIMITER_SOFT,
                          ALC_FALSE,
                          ALC_MONO_SOURCES,
                          16,
                          ALC_STEREO_SOURCES,
                          4000,
                          0};
  m.context = alcCreateContext(m.device, attrs);
  if (!m.context) {
    alcCloseDevice(m.device);
    m.device = nullptr;
    return false;
  }
  m.loopback = true;
  m.rate = kLoopbackRate;
  return true;
}

// ALSA's library writes its own errors to the error output (a machine without a sound card
// gives a dozen lines); they are dropped, since the open's result says all the game needs.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

// Keeps the audio libraries quiet while the output device is looked for: OpenAL Soft's log off
// (unless ALSOFT_LOGLEVEL asks otherwise) and ALSA's error handler replaced. ALSA stays loaded,
// so OpenAL Soft later finds the same library with the same handler.
void quietAudioLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  ::setenv("ALSOFT_LOGLEVEL", "0", 0);
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL))
    if (auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&silentAlsa);
}

bool openDefault() {
  Module& m = M();
  quietAudioLibraries();
  m.device = alcOpenDevice(nullptr);
  if (!m.device) return false;
  const ALCint attrs[] = {ALC_MONO_SOURCES, 16, ALC_STEREO_SOURCES, 4000, 0};
  m.context = alcCreateContext(m.device, attrs);
  if (!m.context) {
    alcCloseDevice(m.device);
    m.device = nullptr;
    return false;
  }
  ALCint rate = 44100;
  alcGetIntegerv(m.device, ALC_FREQUENCY, 1, &rate);
  m.rate = rate;
  m.loopback = false;
  return true;
}

// ---- the capture file (KORV3_SOUND_CAPTURE) ----------------------------------------------------

struct CaptureFile {
  std::string path;
  uint64_t framesWritten = 0;  // stereo frames already in the file
};
// The file named the first time the variable is seen set (each look while it is not).
CaptureFile& captureFile() {
  static CaptureFile c;
  if (c.path.empty()) {
    if (const char* p = std::getenv("KORV3_SOUND_CAPTURE"); p && *p) {
      c.path = p;
      std::error_code ec;
      std::filesystem::remove(c.path, ec);  // a run's capture starts empty
    }
  }
  return c;
}

void putLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

// Appends the frames to the capture file, writing its header first or mending its sizes.
void appendCapture(const std::vector<int16_t>& samples, int rate) {
  CaptureFile& c = captureFile();
  if (c.path.empty()) return;
  std::FILE* f = std::fopen(c.path.c_str(), c.framesWritten || std::filesystem::exists(c.path) ? "r+b" : "w+b");
  if (!f) return;
  std::fseek(f, 0, SEEK_END);
  if (std::ftell(f) < 44) {
    std::fseek(f, 0, SEEK_SET);
    std::fwrite("RIFF", 1, 4, f);
    putLe(f, 36, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    putLe(f, 16, 4);
    putLe(f, 1, 2);  // PCM
    putLe(f, 2, 2);  // stereo
    putLe(f, static_cast<uint32_t>(rate), 4);
    putLe(f, static_cast<uint32_t>(rate) * 4, 4);
    putLe(f, 4, 2);
    putLe(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    putLe(f, 0, 4);
    c.framesWritten = 0;
  }
  for (int16_t v : samples) putLe(f, static_cast<uint16_t>(v), 2);
  c.framesWritten += samples.size() / 2;
  const uint32_t data = static_cast<uint32_t>(c.framesWritten * 4);
  std::fseek(f, 4, SEEK_SET);
  putLe(f, 36 + data, 4);
  std::fseek(f, 40, SEEK_SET);
  putLe(f, data, 4);
  std::fclose(f);
}

// The frame of the capture the next mix lands on: the loopback device mixes each slice just
// before it renders it, so a voice started or stopped now starts or stops there. -1 without a
// capture.
int64_t nextCaptureFrame() {
  Module& m = M();
  if (!m.capturing || captureFile().path.empty()) return -1;
  return static_cast<int64_t>(captureFile().framesWritten + m.capture.size() / 2);
}

}  // namespace

// ---- device ----------------------------------------------------------------------------------

int plSndOpen(const char* device) {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (m.context) return 1;
  // KORV3_SOUND_DEVICE (loopback or default) overrides the backend's choice.
  const char* forced = std::getenv("KORV3_SOUND_DEVICE");
  if (!device && forced && (std::strcmp(forced, "loopback") == 0 || std::strcmp(forced, "default") == 0))
    device = forced;
  bool loop = device ? std::strcmp(device, "loopback") == 0 : plCoreIsHeadless();
  bool ok;
  if (loop && m.keptContext) {  // every source of the last session was deleted at its close
    m.device = std::exchange(m.keptDevice, nullptr);
    m.context = std::exchange(m.keptContext, nullptr);
    m.loopback = true;
    m.rate = kLoopbackRate;
    ok = true;
  } else {
    ok = loop ? openLoopback() : openDefault();
  }
  if (!ok) {
    if (!m.reportedNoDevice) {
      std::printf("sound: no %s device, sound off\n", loop ? "loopback" : "output");
      std::fflush(stdout);
      m.reportedNoDevice = true;
    }
    return 0;
  }
  alcMakeContextCurrent(m.context);
  alDistanceModel(AL_NONE);
  alDopplerFactor(0.0f);
  alListenerf(AL_GAIN, 1.0f);
  if (!mixOpen()) {
    mixClose();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m.context);
    m.context = nullptr;
    alcCloseDevice(m.device);
    m.device = nullptr;
    if (!m.reportedNoDevice) {
      std::printf("sound: the %s device cannot mix, sound off\n", loop ? "loopback" : "output");
      std::fflush(stdout);
      m.reportedNoDevice = true;
    }
    return 0;
  }
  m.carry = 0.0;
  m.rendered = 0;
  if (m.loopback && !captureFile().path.empty()) {
    m.capturing = true;
    m.capture.clear();
  }
  if (!m.loopback) {
    m.feederRun = true;
    m.feeder = std::thread(feederLoop);
  }
  return 1;
}

void plSndClose() {
  Module& m = M();
  if (m.feeder.joinable()) {
    m.feederRun = false;
    m.feeder.join();
  }
  std::lock_guard g(m.lock);
  while (!m.streams.empty()) destroyStream(m.streams.back());
  while (!m.buffers.empty()) plSndRelease(m.buffers.back());
  m.tails.clear();
  mixClose();
  if (m.context && m.loopback && m.keepLoopback) {
    m.keptDevice = std::exchange(m.device, nullptr);
    m.keptContext = std::exchange(m.context, nullptr);
  }
  if (m.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m.context);
    m.context = nullptr;
  }
  if (m.device) alcCloseDevice(m.device);
  m.device = nullptr;
  if (m.loopback && m.capturing) appendCapture(m.capture, m.rate);
  m.loopback = false;
  m.capturing = false;
  m.capture.clear();
  m.capture.shrink_to_fit();
}

void plSndSetEdgeFades(bool on) { gEdgeFades = on; }

void plSndKeepLoopback(bool on) {
  Module& m = M();
  std::lock_guard g(m.lock);
  m.keepLoopback = on;
  if (on || !m.keptContext) return;
  if (alcGetCurrentContext() == m.keptContext) alcMakeContextCurrent(nullptr);
  alcDestroyContext(std::exchange(m.keptContext, nullptr));
  alcCloseDevice(std::exchange(m.keptDevice, nullptr));
}

bool plSndIsOpen() { return M().context != nullptr; }

const char* plSndDeviceKind() {
  Module& m = M();
  if (!m.context) return "none";
  return m.loopback ? "loopback" : "default";
}

int plSndOutputRate() { return M().rate; }

int plSndSetOutputRate(int rate) {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (!m.context || !m.device || rate < 8000 || rate > 192000) return 0;
  if (rate == m.rate) return m.rate;
  auto reset = reinterpret_cast<ALCboolean(ALC_APIENTRY*)(ALCdevice*, const ALCint*)>(
      alcGetProcAddress(m.device, "alcResetDeviceSOFT"));
  if (!reset) return m.rate;
  const ALCint loopAttrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                              ALC_STEREO_SOFT,
                              ALC_FORMAT_TYPE_SOFT,
                              ALC_SHORT_SOFT,
                              ALC_FREQUENCY,
                              rate,
                              ALC_HRTF_SOFT,
                              ALC_FALSE,
                              ALC_OUTPUT_LIMITER_SOFT,
                              ALC_FALSE,
                              ALC_MONO_SOURCES,
                              16,
                              ALC_STEREO_SOURCES,
                              4000,
                              0};
  const ALCint outAttrs[] = {ALC_FREQUENCY, rate, ALC_MONO_SOURCES, 16, ALC_STEREO_SOURCES, 4000, 0};
  if (!reset(m.device, m.loopback ? loopAttrs : outAttrs)) return m.rate;
  // What the device mixes at now, as it says: the layer mixes its voices at the same rate.
  ALCint now = m.rate;
  alcGetIntegerv(m.device, ALC_FREQUENCY, 1, &now);
  if (now > 0) {
    m.rate = now;
    m.carry = 0.0;
  }
  return m.rate;
}

int plSndDeviceRate() {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (!m.device) return 0;
  ALCint rate = 0;
  alcGetIntegerv(m.device, ALC_FREQUENCY, 1, &rate);
  return rate;
}

void plSndAdvance(double seconds) {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (!m.context) return;
  if (!m.loopback || !(seconds > 0.0)) {
    serviceAll();
    return;
  }
  double want = m.carry + seconds * m.rate;
  if (want > 3600.0 * m.rate) want = 3600.0 * m.rate;
  uint64_t frames = static_cast<uint64_t>(want);
  m.carry = want - static_cast<double>(frames);
  int16_t slice[kSliceFrames * 2];
  while (frames > 0) {
    serviceAll();
    int n = static_cast<int>(std::min<uint64_t>(frames, kSliceFrames));
    // A music stream's fade is mixed across one short slice: the fade's length.
    if (streamsFading()) n = std::min(n, static_cast<int>(fadeFrames()));
    mixQueue(n);
    m.renderSamples(m.device, slice, n);
    mixUnqueueProcessed();
    if (m.capturing) m.capture.insert(m.capture.end(), slice, slice + n * 2);
    m.rendered += static_cast<uint64_t>(n);
    frames -= static_cast<uint64_t>(n);
    endStreamFades(true);
  }
  serviceAll();
}

void plSndCaptureStart() {
  Module& m = M();
  std::lock_guard g(m.lock);
  m.capturing = true;
  m.capture.clear();
}

std::vector<int16_t> plSndCaptureStop() {
  Module& m = M();
  std::lock_guard g(m.lock);
  m.capturing = false;
  std::vector<int16_t> out;
  out.swap(m.capture);
  return out;
}

uint64_t plSndRenderedFrames() { return M().rendered; }

int64_t plSndLastEdgeFrame() {
  Module& m = M();
  std::lock_guard g(m.lock);
  return m.lastEdge;
}

double plSndCaptureSeconds() {
  Module& m = M();
  CaptureFile& c = captureFile();
  if (c.path.empty() || m.rate <= 0) return 0;
  std::lock_guard g(m.lock);
  return static_cast<double>(c.framesWritten + m.capture.size() / 2) / m.rate;
}

// ---- buffers -----------------------------------------------------------------------------------

namespace {

plSndBufferRec* newVoice(const std::shared_ptr<Samples>& s, unsigned options) {
  Module& m = M();
  auto* b = new plSndBufferRec;
  b->samples = s;
  b->options = options;
  if (s->stream) {
    alGetError();
    alGenSources(2, b->src);
    if (alGetError() != AL_NO_ERROR) {
      delete b;
      return nullptr;
    }
    for (ALuint src : b->src) setupSource(src);
    applyGains(b);
  }
  s->voices.push_back(b);
  m.buffers.push_back(b);
  return b;
}

bool validFormat(const plSndFormat& f) {
  return (f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2) && f.rate >= 1 && f.rate <= 1000000;
}

}  // namespace

plSndBuffer plSndCreateBuffer(const plSndFormat& format, const void* data, uint32_t bytes, unsigned options,
                              int* error) {
  Module& m = M();
  std::lock_guard g(m.lock);
  int dummy;
  if (!error) error = &dummy;
  if (!m.context) return *error = PL_SND_ERR_NODRIVER, nullptr;
  if (!validFormat(format)) return *error = PL_SND_ERR_BADFORMAT, nullptr;
  const uint32_t align = blockAlign(format);
  bytes -= bytes % align;
  if (bytes == 0 || (!data && bytes)) return *error = PL_SND_ERR_INVALIDPARAM, nullptr;
  auto s = std::make_shared<Samples>();
  s->format = format;
  s->stream = (options & PL_SND_STREAM) != 0;
  s->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
  if (!s->stream) hearSamples(s.get());
  plSndBufferRec* b = newVoice(s, options);
  if (!b) return *error = PL_SND_ERR_OUTOFMEMORY, nullptr;
  *error = PL_SND_OK;
  return b;
}

plSndBuffer plSndDuplicate(plSndBuffer buffer) {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (!buffer || !m.context) return nullptr;
  return newVoice(buffer->samples, buffer->options);
}

void plSndRelease(plSndBuffer b) {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (!b) return;
  if (m.context && !b->samples->stream && b->state == plSndBufferRec::State::Playing) {
    leaveTail(b);  // a voice let go of while it sounds fades out
    m.lastEdge = nextCaptureFrame();
  }
  if (b->samples->stream) {
    alSourceStopv(2, b->src);
    for (ALuint s : b->src) alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(2, b->src);
    for (const Chunk& c : b->queued) alDeleteBuffers(2, c.buffers);
    if (!b->spare.empty()) alDeleteBuffers(static_cast<ALsizei>(b->spare.size()), b->spare.data());
  }
  std::erase(b->samples->voices, b);
  std::erase(m.buffers, b);
  delete b;
}

int plSndPlay(plSndBuffer b, bool loop) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  b->loop = loop;
  M().lastEdge = nextCaptureFrame();
  if (b->samples->stream) {
    if (b->playing) return PL_SND_OK;
    if (b->queued.empty()) {
      b->feed = b->pending;
      b->fedToEnd = false;
      streamFill(b);
    }
    b->playing = true;
    alSourcePlayv(2, b->src);
    return PL_SND_OK;
  }
  using State = plSndBufferRec::State;
  if (b->state != State::Playing) {
    if (b->state != State::Paused) {  // from its start, or from where it was stopped before
      b->position = b->pending / blockAlign(b->samples->format);
      b->fraction = 0;
      b->mixed = false;
    }
    b->state = State::Playing;
    b->pending = 0;
    // Started or resumed where its samples are far from silence: it fades in.
    b->fadeIn = b->fadeLength = 0;
    if (edgeFadesOn() && onHardEdge(b)) b->fadeIn = b->fadeLength = fadeFrames();
  }
  return PL_SND_OK;
}

int plSndStop(plSndBuffer b) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  if (b->samples->stream) {
    if (b->playing) {
      b->pending = streamPosition(b);
      alSourcePausev(2, b->src);
      b->playing = false;
    }
    return PL_SND_OK;
  }
  if (b->state == plSndBufferRec::State::Playing) {
    leaveTail(b);
    b->state = plSndBufferRec::State::Paused;
    M().lastEdge = nextCaptureFrame();
  }
  return PL_SND_OK;
}

bool plSndIsPlaying(plSndBuffer b) {
  std::lock_guard g(M().lock);
  if (!b) return false;
  if (b->samples->stream) return b->playing;
  return b->state == plSndBufferRec::State::Playing;
}

uint32_t plSndGetPosition(plSndBuffer b) {
  std::lock_guard g(M().lock);
  if (!b) return 0;
  if (b->samples->stream) return b->playing ? streamPosition(b) : b->pending;
  if (!b->started()) return b->pending;
  const uint32_t pos = b->position * blockAlign(b->samples->format);
  return pos < b->samples->data.size() ? pos : 0;
}

int plSndSetPosition(plSndBuffer b, uint32_t byte) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  const uint32_t align = blockAlign(b->samples->format);
  if (byte >= b->samples->data.size()) byte = 0;
  byte -= byte % align;
  if (b->samples->stream) {
    const bool was = b->playing;
    streamUnqueueAll(b);
    b->pending = byte;
    b->playing = false;
    if (was) plSndPlay(b, b->loop);
    return PL_SND_OK;
  }
  if (b->started()) {
    // A voice moved while it sounds leaves its sound where it was faded out, and fades in
    // where it goes on if that is far from silence: a restart does not click.
    const bool sounding = b->state == plSndBufferRec::State::Playing && b->mixed;
    if (sounding) leaveTail(b);
    b->position = byte / align;
    b->fraction = 0;
    if (sounding) {
      b->fadeIn = b->fadeLength = 0;
      if (edgeFadesOn() && onHardEdge(b)) b->fadeIn = b->fadeLength = fadeFrames();
      M().lastEdge = nextCaptureFrame();
    }
  } else {
    b->pending = byte;
  }
  return PL_SND_OK;
}

int plSndSetVolume(plSndBuffer b, int volume) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  if (volume < PL_SND_VOLUME_MIN || volume > PL_SND_VOLUME_MAX) return PL_SND_ERR_INVALIDPARAM;
  b->volume = volume;
  if (b->samples->stream) applyGains(b);
  return PL_SND_OK;
}

int plSndGetVolume(plSndBuffer b, int* volume) {
  if (!b || !volume) return PL_SND_ERR_INVALIDPARAM;
  *volume = b->volume;
  return PL_SND_OK;
}

int plSndSetPan(plSndBuffer b, int pan) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  if (!(b->options & PL_SND_CTRL_PAN)) return PL_SND_ERR_CONTROLUNAVAIL;
  if (pan < PL_SND_PAN_LEFT || pan > PL_SND_PAN_RIGHT) return PL_SND_ERR_INVALIDPARAM;
  b->pan = pan;
  if (b->samples->stream) applyGains(b);
  return PL_SND_OK;
}

int plSndSetFrequency(plSndBuffer b, uint32_t hz) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  if (!(b->options & PL_SND_CTRL_FREQUENCY)) return PL_SND_ERR_CONTROLUNAVAIL;
  if (hz != 0 && (hz < PL_SND_FREQUENCY_MIN || hz > PL_SND_FREQUENCY_MAX)) return PL_SND_ERR_INVALIDPARAM;
  b->frequency = hz;
  if (b->samples->stream) applyPitch(b);
  return PL_SND_OK;
}

int plSndGetFrequency(plSndBuffer b, uint32_t* hz) {
  if (!b || !hz) return PL_SND_ERR_INVALIDPARAM;
  if (!(b->options & PL_SND_CTRL_FREQUENCY)) return PL_SND_ERR_CONTROLUNAVAIL;
  *hz = b->frequency ? b->frequency : static_cast<uint32_t>(b->samples->format.rate);
  return PL_SND_OK;
}

int plSndLock(plSndBuffer b, uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
              uint32_t* size2) {
  std::lock_guard g(M().lock);
  if (!b || !part1 || !size1) return PL_SND_ERR_INVALIDPARAM;
  auto& data = b->samples->data;
  const uint32_t total = static_cast<uint32_t>(data.size());
  if (offset >= total || bytes > total) return PL_SND_ERR_INVALIDPARAM;
  if (bytes == 0) bytes = total;
  *part1 = data.data() + offset;
  *size1 = std::min(bytes, total - offset);
  const uint32_t rest = bytes - *size1;
  if (part2) *part2 = rest ? data.data() : nullptr;
  if (size2) *size2 = rest;
  if (rest && (!part2 || !size2)) return PL_SND_ERR_INVALIDPARAM;
  return PL_SND_OK;
}

int plSndUnlock(plSndBuffer b, void*, uint32_t, void*, uint32_t) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  Samples& s = *b->samples;
  if (s.stream) return PL_SND_OK;  // read when fed
  for (plSndBufferRec* v : s.voices)
    if (v->started()) return PL_SND_ERR_INVALIDCALL;
  hearSamples(&s);
  return PL_SND_OK;
}

uint32_t plSndBufferBytes(plSndBuffer b) { return b ? static_cast<uint32_t>(b->samples->data.size()) : 0; }

plSndFormat plSndBufferFormat(plSndBuffer b) { return b ? b->samples->format : plSndFormat{}; }

int plSndLiveBuffers() { return static_cast<int>(M().buffers.size()); }

// ---- music streams -----------------------------------------------------------------------------

plSndStream plSndStreamOpen(int rate, int channels, plSndPullFn fn, void* user, plSndEndFn atEnd) {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (!m.context || !fn || rate < 1 || rate > 1000000 || (channels != 1 && channels != 2)) return nullptr;
  auto* st = new plSndStreamRec;
  alGetError();
  alGenSources(1, &st->src);
  alGenBuffers(kQueueDepth, st->buffers);
  if (alGetError() != AL_NO_ERROR) {
    delete st;
    return nullptr;
  }
  setupSource(st->src);
  for (ALuint b : st->buffers) st->free.push_back(b);
  st->rate = rate;
  st->channels = channels;
  st->pull = fn;
  st->user = user;
  st->atEnd = atEnd;
  m.streams.push_back(st);
  musicService(st);
  return st;
}

void plSndStreamClose(plSndStream st) {
  std::lock_guard g(M().lock);
  if (!st || st->fade == plSndStreamRec::Fade::ToClose) return;
  // Nothing more is pulled from the caller, whose source of samples may go with the close, nor
  // is its end told; what was queued plays on while the stream fades out.
  st->ended = st->endTold = true;
  st->playing = false;
  if (edgeFadesOn() && sourceState(st->src) == AL_PLAYING)
    startStreamFade(st, plSndStreamRec::Fade::ToClose);
  else
    destroyStream(st);
}

void plSndStreamPlay(plSndStream st) {
  using Fade = plSndStreamRec::Fade;
  std::lock_guard g(M().lock);
  if (!st || st->fade == Fade::ToClose) return;
  st->playing = true;
  if (st->fade == Fade::ToPause) {
    startStreamFade(st, Fade::In);  // still sounding: back up from where the fade out got to
  } else if (edgeFadesOn() && sourceState(st->src) == AL_PAUSED) {
    startStreamFade(st, Fade::Resume);
  } else if (st->fade == Fade::None) {
    alSourcef(st->src, AL_GAIN, st->gain);
  }
  musicService(st);
}

void plSndStreamPause(plSndStream st) {
  using Fade = plSndStreamRec::Fade;
  std::lock_guard g(M().lock);
  if (!st || st->fade == Fade::ToClose || st->fade == Fade::ToPause) return;
  const bool sounding = st->playing && sourceState(st->src) == AL_PLAYING;
  st->playing = false;
  if (sounding && edgeFadesOn()) {
    startStreamFade(st, Fade::ToPause);
    return;
  }
  st->fade = Fade::None;
  alSourcePause(st->src);
}

void plSndStreamSetGain(plSndStream st, float gain) {
  using Fade = plSndStreamRec::Fade;
  std::lock_guard g(M().lock);
  if (!st) return;
  st->gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
  // A stream fading out, or silent for a resumption's first mix, takes it up when it is heard.
  if (st->fade == Fade::None || st->fade == Fade::In) alSourcef(st->src, AL_GAIN, st->gain);
}

bool plSndStreamFinished(plSndStream st) {
  std::lock_guard g(M().lock);
  return st && musicFinished(st);
}

#endif  // KORV3_HAVE_OPENAL
