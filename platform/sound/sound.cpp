// Sound buffers, voices and music streams on OpenAL Soft.
//
// A voice is two OpenAL sources playing side by side: one hears only the left channel of the
// data, the other only the right one (each a stereo buffer with the other side silent,
// played with direct channels), so that the pan can lower one output channel and keep the
// other exactly, as the engine expects. Both sources start, stop and move together.
// Samples are shared by the voices of one buffer; the layer keeps its own copy of the PCM,
// which stream voices feed from through a queue of small buffers.
#if KORV3_HAVE_OPENAL

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "core/plCore.h"
#include "sound/plSound.h"

namespace {

constexpr int kLoopbackRate = 44100;
constexpr int kSliceFrames = 1024;       // the loopback device renders in slices this long
constexpr uint32_t kChunkFrames = 1024;  // stream voices: frames per queued buffer
constexpr int kQueueDepth = 4;           // buffers queued per stream source
constexpr long kMusicChunkFrames = 2048;

struct Samples {
  plSndFormat format;
  std::vector<uint8_t> data;
  ALuint side[2] = {0, 0};  // left-only and right-only stereo buffers (not for streams)
  bool stream = false;
  std::vector<plSndBufferRec*> voices;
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
  LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

Module& M() {
  static Module m;
  return m;
}

}  // namespace

struct plSndBufferRec {
  std::shared_ptr<Samples> samples;
  unsigned options = 0;
  ALuint src[2] = {0, 0};
  int volume = 0;
  int pan = 0;
  uint32_t frequency = 0;
  bool loop = false;
  uint32_t pending = 0;  // where a stopped voice starts
  // Stream voices.
  bool playing = false;
  uint32_t feed = 0;  // byte offset of the next chunk to queue
  bool fedToEnd = false;
  std::deque<Chunk> queued;
  std::vector<ALuint> spare;
};

struct plSndStreamRec {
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

void serviceAll() {
  Module& m = M();
  for (plSndBufferRec* b : m.buffers)
    if (b->samples->stream) streamService(b);
  for (plSndStreamRec* s : m.streams) musicService(s);
}

// The loopback device's options, written where OpenAL Soft reads its configuration before
// the library starts (the environment names the file).
void pinLoopbackOptions() {
  Module& m = M();
  if (m.configured) return;
  m.configured = true;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path file = fs::temp_directory_path(ec) / ("korv3-alsoft-" + std::to_string(::getpid()) + ".conf");
  std::ofstream out(file);
  out << "[general]\nhrtf = false\noutput-limiter = false\ndither = false\nresampler = linear\n"
         "disable-cpu-exts = all\ncf_level = 0\nsources = 4096\nstereo-mode = speakers\n"
         "volume-adjust = 0\nfront-stablizer = false\n";
  out.close();
  ::setenv("ALSOFT_CONF", file.c_str(), 1);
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
  std::error_code ec;
  if (const char* conf = std::getenv("ALSOFT_CONF")) std::filesystem::remove(conf, ec);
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

bool openDefault() {
  Module& m = M();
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

}  // namespace

// ---- device ----------------------------------------------------------------------------------

int plSndOpen(const char* device) {
  Module& m = M();
  std::lock_guard g(m.lock);
  if (m.context) return 1;
  bool loop = device ? std::strcmp(device, "loopback") == 0 : plCoreIsHeadless();
  bool ok = loop ? openLoopback() : openDefault();
  if (!ok) {
    if (!m.reportedNoDevice) {
      std::fprintf(stderr, "Sound: no %s sound device could be opened; sound is off.\n", loop ? "loopback" : "output");
      m.reportedNoDevice = true;
    }
    return 0;
  }
  alcMakeContextCurrent(m.context);
  alDistanceModel(AL_NONE);
  alDopplerFactor(0.0f);
  alListenerf(AL_GAIN, 1.0f);
  m.carry = 0.0;
  m.rendered = 0;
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
  while (!m.streams.empty()) plSndStreamClose(m.streams.back());
  while (!m.buffers.empty()) plSndRelease(m.buffers.back());
  if (m.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m.context);
    m.context = nullptr;
  }
  if (m.device) alcCloseDevice(m.device);
  m.device = nullptr;
  m.loopback = false;
  m.capturing = false;
  m.capture.clear();
  m.capture.shrink_to_fit();
}

bool plSndIsOpen() { return M().context != nullptr; }

const char* plSndDeviceKind() {
  Module& m = M();
  if (!m.context) return "none";
  return m.loopback ? "loopback" : "default";
}

int plSndOutputRate() { return M().rate; }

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
    const int n = static_cast<int>(std::min<uint64_t>(frames, kSliceFrames));
    m.renderSamples(m.device, slice, n);
    if (m.capturing) m.capture.insert(m.capture.end(), slice, slice + n * 2);
    m.rendered += static_cast<uint64_t>(n);
    frames -= static_cast<uint64_t>(n);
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

// ---- buffers -----------------------------------------------------------------------------------

namespace {

plSndBufferRec* newVoice(const std::shared_ptr<Samples>& s, unsigned options) {
  Module& m = M();
  auto* b = new plSndBufferRec;
  b->samples = s;
  b->options = options;
  alGetError();
  alGenSources(2, b->src);
  if (alGetError() != AL_NO_ERROR) {
    delete b;
    return nullptr;
  }
  for (ALuint src : b->src) setupSource(src);
  if (!s->stream) {
    alSourcei(b->src[0], AL_BUFFER, static_cast<ALint>(s->side[0]));
    alSourcei(b->src[1], AL_BUFFER, static_cast<ALint>(s->side[1]));
  }
  applyGains(b);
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
  if (!s->stream) {
    alGetError();
    alGenBuffers(2, s->side);
    for (int i = 0; i < 2; ++i) uploadSide(s->side[i], format, s->data.data(), frameCount(*s), i);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(2, s->side);
      return *error = PL_SND_ERR_OUTOFMEMORY, nullptr;
    }
  }
  plSndBufferRec* b = newVoice(s, options);
  if (!b) {
    if (!s->stream) alDeleteBuffers(2, s->side);
    return *error = PL_SND_ERR_OUTOFMEMORY, nullptr;
  }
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
  alSourceStopv(2, b->src);
  for (ALuint s : b->src) alSourcei(s, AL_BUFFER, 0);
  alDeleteSources(2, b->src);
  for (const Chunk& c : b->queued) alDeleteBuffers(2, c.buffers);
  if (!b->spare.empty()) alDeleteBuffers(static_cast<ALsizei>(b->spare.size()), b->spare.data());
  auto& v = b->samples->voices;
  std::erase(v, b);
  if (v.empty() && !b->samples->stream) alDeleteBuffers(2, b->samples->side);
  std::erase(m.buffers, b);
  delete b;
}

int plSndPlay(plSndBuffer b, bool loop) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  b->loop = loop;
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
  alSourcei(b->src[0], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcei(b->src[1], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  if (sourceState(b->src[0]) != AL_PLAYING) {
    const ALint st = sourceState(b->src[0]);
    alSourcePlayv(2, b->src);
    if (st != AL_PAUSED && b->pending) {
      const ALint frame = static_cast<ALint>(b->pending / blockAlign(b->samples->format));
      alSourcei(b->src[0], AL_SAMPLE_OFFSET, frame);
      alSourcei(b->src[1], AL_SAMPLE_OFFSET, frame);
    }
    b->pending = 0;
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
  if (sourceState(b->src[0]) == AL_PLAYING) alSourcePausev(2, b->src);
  return PL_SND_OK;
}

bool plSndIsPlaying(plSndBuffer b) {
  std::lock_guard g(M().lock);
  if (!b) return false;
  if (b->samples->stream) return b->playing;
  return sourceState(b->src[0]) == AL_PLAYING;
}

uint32_t plSndGetPosition(plSndBuffer b) {
  std::lock_guard g(M().lock);
  if (!b) return 0;
  if (b->samples->stream) return b->playing ? streamPosition(b) : b->pending;
  const ALint st = sourceState(b->src[0]);
  if (st != AL_PLAYING && st != AL_PAUSED) return b->pending;
  ALint off = 0;
  alGetSourcei(b->src[0], AL_SAMPLE_OFFSET, &off);
  const uint32_t pos = static_cast<uint32_t>(off < 0 ? 0 : off) * blockAlign(b->samples->format);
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
  const ALint st = sourceState(b->src[0]);
  if (st == AL_PLAYING || st == AL_PAUSED) {
    alSourcei(b->src[0], AL_SAMPLE_OFFSET, static_cast<ALint>(byte / align));
    alSourcei(b->src[1], AL_SAMPLE_OFFSET, static_cast<ALint>(byte / align));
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
  applyGains(b);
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
  applyGains(b);
  return PL_SND_OK;
}

int plSndSetFrequency(plSndBuffer b, uint32_t hz) {
  std::lock_guard g(M().lock);
  if (!b) return PL_SND_ERR_INVALIDPARAM;
  if (!(b->options & PL_SND_CTRL_FREQUENCY)) return PL_SND_ERR_CONTROLUNAVAIL;
  if (hz != 0 && (hz < PL_SND_FREQUENCY_MIN || hz > PL_SND_FREQUENCY_MAX)) return PL_SND_ERR_INVALIDPARAM;
  b->frequency = hz;
  applyPitch(b);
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
  for (plSndBufferRec* v : s.voices) {
    const ALint st = sourceState(v->src[0]);
    if (st == AL_PLAYING || st == AL_PAUSED) return PL_SND_ERR_INVALIDCALL;
  }
  for (plSndBufferRec* v : s.voices)
    for (ALuint src : v->src) alSourcei(src, AL_BUFFER, 0);
  for (int i = 0; i < 2; ++i) uploadSide(s.side[i], s.format, s.data.data(), frameCount(s), i);
  for (plSndBufferRec* v : s.voices)
    for (int i = 0; i < 2; ++i) alSourcei(v->src[i], AL_BUFFER, static_cast<ALint>(s.side[i]));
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
  Module& m = M();
  std::lock_guard g(m.lock);
  if (!st) return;
  alSourceStop(st->src);
  alSourcei(st->src, AL_BUFFER, 0);
  alDeleteSources(1, &st->src);
  alDeleteBuffers(kQueueDepth, st->buffers);
  std::erase(m.streams, st);
  delete st;
}

void plSndStreamPlay(plSndStream st) {
  std::lock_guard g(M().lock);
  if (!st) return;
  st->playing = true;
  musicService(st);
}

void plSndStreamPause(plSndStream st) {
  std::lock_guard g(M().lock);
  if (!st) return;
  st->playing = false;
  alSourcePause(st->src);
}

void plSndStreamSetGain(plSndStream st, float gain) {
  std::lock_guard g(M().lock);
  if (!st) return;
  st->gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
  alSourcef(st->src, AL_GAIN, st->gain);
}

bool plSndStreamFinished(plSndStream st) {
  std::lock_guard g(M().lock);
  return st && musicFinished(st);
}

#endif  // KORV3_HAVE_OPENAL
