// The AVI player: frames decoded through the platform's AVI file and codec services into the
// player's own image, the sound track streamed through a looping stream sound.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/plAvi.h"
#include "qError.h"
#include "qFMV.h"
#include "qSound.h"
#include "qVideo.h"

namespace {

constexpr int kReport = QERR_FAILURE;
constexpr const char* kSource = "qFMV\\fmv_stream";
#define FMV_REPORT(...) qErrReport(kReport, kSource, __LINE__, __VA_ARGS__)

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// a x b / c without overflow for the sizes of movies (frames, samples, rates).
int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

}  // namespace

CQAviPlayer::CQAviPlayer(const char* p, int stream) : streamFlag(stream) {
  if (p) {
    path = static_cast<char*>(std::malloc(std::strlen(p) + 1));
    if (path) std::strcpy(path, p);
  }
  int error = 0;
  file = plAviFile::Open(path, &error);
  if (!file) {
    FMV_REPORT("Cannot Open AVI File %s: %s", path ? path : "(none)", plAviErrorText());
    return;
  }
  OpenAudio();
  OpenVideo();
  if (!videoReady) {
    // Without a picture the movie is over: the sound goes with it.
    qSndDestroySound(sound);
    sound = nullptr;
    audioReady = false;
  }
}

CQAviPlayer::~CQAviPlayer() {
  if (sound) qSndDestroySound(sound);
  if (image.surface) qVidDDFreeImageSurface(&image);
  std::free(path);
}

void CQAviPlayer::OpenAudio() {
  audioStream = file->FindStream(PL_AVI_AUDS);
  if (!audioStream) return;
  const std::vector<uint8_t>& f = audioStream->format;
  if (f.size() < 16) {
    FMV_REPORT("Cannot Read AVI Sound Format %s", path);
    return;
  }
  std::memcpy(audioFormat, f.data(), 16);
  const int tag = u16(f.data());
  samplesPerSecond = u32(f.data() + 4);
  const uint32_t blockAlign = u16(f.data() + 12);
  sampleSize = audioStream->info.sampleSize;
  if (tag != 1) {
    FMV_REPORT("AVI sound format %d of %s is not PCM: the movie plays without sound", tag, path);
    return;
  }
  if (sampleSize == 0 || samplesPerSecond == 0 || blockAlign == 0) {
    FMV_REPORT("Cannot Read AVI Sound Stream Info %s: a sample size or rate of 0", path);
    return;
  }
  // What the sound device plays: 8 or 16 bits, one or two channels, whole blocks.
  const uint32_t channels = u16(f.data() + 2), bits = u16(f.data() + 14);
  if ((bits != 8 && bits != 16) || channels < 1 || channels > 2 || blockAlign != channels * bits / 8 ||
      sampleSize != blockAlign || samplesPerSecond > 200000) {
    FMV_REPORT("Cannot Read AVI Sound Format %s: %u channels of %u bits in blocks of %u at %u Hz", path, channels, bits,
               sampleSize, samplesPerSecond);
    return;
  }
  if (streamFlag) {
    // H: the suggested buffer size, or one second when that is 0 or larger than the file
    // could hold; whole blocks only.
    uint64_t h = audioStream->info.suggestedBufferSize;
    const uint64_t second = static_cast<uint64_t>(samplesPerSecond) * sampleSize;
    if (h == 0 || h > file->Size()) h = second;
    h -= h % sampleSize;
    if (h == 0) h = sampleSize;
    halfSize = static_cast<uint32_t>(h);
    audioBuffer.assign(2 * static_cast<size_t>(halfSize), audioFormat[14] == 8 ? 0x80 : 0);
    uint32_t got = 0;
    if (file->Read(audioStream, 0, halfSize / sampleSize, audioBuffer.data(), halfSize, &got, nullptr) != PL_AVI_OK) {
      FMV_REPORT("Cannot Read AVI Sound Stream %s", path);
      return;
    }
    sound = qSndCreateStreamSound(audioFormat, audioBuffer.data(), 2 * halfSize);
    samplesRead = halfSize / sampleSize;
    secondHalfDue = true;
  } else {
    const uint64_t bytes = audioStream->samples * sampleSize;
    if (bytes == 0 || bytes > (256u << 20)) {
      FMV_REPORT("Cannot Read AVI Sound Stream %s", path);
      return;
    }
    audioBuffer.resize(bytes);
    uint32_t got = 0;
    if (file->Read(audioStream, 0, audioStream->samples, audioBuffer.data(), static_cast<uint32_t>(bytes), &got,
                   nullptr) != PL_AVI_OK) {
      FMV_REPORT("Cannot Read AVI Sound Stream %s", path);
      return;
    }
    sound = qSndCreateStreamSound(audioFormat, audioBuffer.data(), got);
    // The sound has its own copy.
    audioBuffer.clear();
    audioBuffer.shrink_to_fit();
  }
  audioReady = sound != nullptr;
}

void CQAviPlayer::OpenVideo() {
  videoStream = file->FindStream(PL_AVI_VIDS);
  if (!videoStream) {
    FMV_REPORT("Cannot Open AVI File %s: no video stream", path);
    return;
  }
  rate = videoStream->info.rate;
  scale = videoStream->info.scale;
  if (rate == 0 || scale == 0) {
    FMV_REPORT("Cannot Read AVI Stream Info %s: a frame rate of %u / %u", path, rate, scale);
    return;
  }
  frameCount = static_cast<int>(std::min<size_t>(videoStream->chunks.size(), 0x7FFFFFFF));
  // The screen's format: its bits and channel masks (24 bits: plain RGB).
  plAviOutput out;
  out.bits = qVidGetBitsPerPixel() == 24 ? 24 : 16;
  uint32_t r = 0, g = 0, b = 0;
  qVidGetChannelMasks(&r, &g, &b);
  if (out.bits == 16 && r && g && b) {
    out.redMask = r;
    out.greenMask = g;
    out.blueMask = b;
  }
  codec = plAviCodec::Open(videoStream->info.handler, videoStream->format, out);
  if (!codec) {
    FMV_REPORT("Cannot Decompress AVI Video Stream %s: %s", path, plAviCodecErrorText());
    return;
  }
  // The input buffer: the suggested size, or the largest frame when that is 0, beyond the
  // file or too small for a frame.
  uint32_t in = videoStream->info.suggestedBufferSize;
  if (in == 0 || in > file->Size() || in < videoStream->largestChunk) in = videoStream->largestChunk;
  inputBuffer.resize(in);
  const plAviOutput& o = codec->Output();
  frameBuffer.assign(static_cast<size_t>(o.stride) * o.height * (o.bits / 8), 0);
  image.width = static_cast<int16_t>(o.width);
  image.height = static_cast<int16_t>(o.height);
  image.stride = o.stride;
  image.pixelCount = o.width * o.height;
  image.flags = o.bits == 16 ? QIMG_TWO_BYTES : 0;
  image.pixels = reinterpret_cast<uint16_t*>(frameBuffer.data());
  videoReady = true;
}

int CQAviPlayer::FrameAt(double seconds) const {
  if (!(seconds > 0.0) || rate == 0 || scale == 0) return 0;
  const auto us = static_cast<int64_t>(std::min(seconds, 1.0e9) * 1.0e6 + 0.5);
  return static_cast<int>(std::min<int64_t>(mulDiv(us, rate, static_cast<int64_t>(scale) * 1000000), 0x7FFFFFFF));
}

int CQAviPlayer::FillHalf(int half) {
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  refills.emplace_back(qSndGetPlayPosition(sound), half);
  if (!qSndLockBuffer(sound, half ? halfSize : 0, halfSize, &p1, &p2, &n1, &n2) || !p1) return 0;
  // Past the end of the track the half is silence.
  std::memset(p1, audioFormat[14] == 8 ? 0x80 : 0, n1);
  uint32_t got = 0;
  file->Read(audioStream, samplesRead, n1 / sampleSize, p1, n1, &got, nullptr);
  qSndUnlockBuffer(sound, p1, p2, n1, n2);
  samplesRead += halfSize / sampleSize;
  return 1;
}

int CQAviPlayer::AudioClock() {
  if (startPlaying) {
    startPlaying = false;
    qSndPlay(sound, 1.0f);
    return 0;
  }
  if (!streamFlag) return -1;
  const int64_t c = qSndGetPlayPosition(sound);
  const int64_t h = halfSize / sampleSize;
  int64_t base = 0;
  if (secondHalfDue) {
    // The first half plays (also at byte 0, the moment the sound wraps round): the second
    // half is refilled behind it.
    if (c < halfSize) {
      FillHalf(1);
      secondHalfDue = false;
      base = static_cast<int64_t>(samplesRead) - 2 * h;
    } else {
      base = static_cast<int64_t>(samplesRead) - 3 * h;
    }
  } else if (c > halfSize) {
    FillHalf(0);
    secondHalfDue = true;
    base = static_cast<int64_t>(samplesRead) - 3 * h;
  } else {
    base = static_cast<int64_t>(samplesRead) - 2 * h;
  }
  const int64_t frame = mulDiv(base + c / sampleSize, rate, static_cast<int64_t>(scale) * samplesPerSecond);
  return static_cast<int>(std::clamp<int64_t>(frame, 0, 0x7FFFFFFF));
}

int CQAviPlayer::Decode(int frame, unsigned options) {
  uint32_t bytes = 0;
  if (file->Read(videoStream, static_cast<uint64_t>(frame), 1, inputBuffer.data(),
                 static_cast<uint32_t>(inputBuffer.size()), &bytes, nullptr) != PL_AVI_OK) {
    FMV_REPORT("Cannot Read AVI Video Stream %s: %s", path, plAviErrorText());
    return 0;
  }
  if (!file->IsKey(videoStream, frame)) options |= PL_AVI_NOT_KEY;
  int r = 0;
  {
    std::lock_guard<std::mutex> hold(decodeLock);
    r = codec->Decompress(std::span<const uint8_t>(inputBuffer.data(), bytes), options, frameBuffer.data());
  }
  if (r != 0) {
    FMV_REPORT("Cannot Decompress AVI Video Stream %s: %s", path, plAviCodecErrorText());
    return 0;
  }
  lastDecoded = frame;
  if (options & PL_AVI_HURRY_UP)
    ++hurriedCount;
  else
    ++decodedCount;
  return 1;
}

// Brings the decoder to just before `frame`: skipped frames are decoded in hurry-up mode from
// the nearest key frame; when the frame after `frame` is a key frame, the decoder jumps to it
// instead. False on an error.
bool CQAviPlayer::CatchUp(int frame) {
  // A key frame needs nothing before it.
  if (file->IsKey(videoStream, frame)) return true;
  // A frame that stands just before a key frame: the key frame is shown at once in its place,
  // whether the movie fell behind or plays in order.
  const int64_t next = file->FindKey(videoStream, frame, PL_AVI_NEXT_KEY);  // from frame + 1 on
  if (next > frame && next - frame < 2 && next < frameCount) return Decode(static_cast<int>(next), 0) != 0;
  // The frame after the one decoded last needs nothing more.
  if (lastDecoded + 1 >= frame) return true;
  // Start at the key frame before, or just after the frame last decoded when that is nearer:
  // a delta frame is never applied twice.
  int64_t start = file->FindKey(videoStream, frame - 1, PL_AVI_PREV_KEY);
  if (start <= lastDecoded) start = lastDecoded + 1;
  if (start < 0) start = 0;
  for (int64_t f = start; f <= frame - 1; ++f)
    if (!Decode(static_cast<int>(f), PL_AVI_HURRY_UP)) return false;
  return true;
}

int CQAviPlayer::DecodeFrame(int wanted) {
  if (!videoReady) return 0;
  int frame = wanted;
  if (audioReady) {
    const int clock = AudioClock();
    if (streamFlag) frame = clock;
  }
  if (frame < 0) frame = wanted < 0 ? nextFrame : 0;
  // The sound's clock never sends the picture back.
  if (audioReady && streamFlag && frame < lastAsked) frame = lastAsked;
  // A frame before the one asked for last (a looping caller) decodes again from its key
  // frame; the frame asked for last is already in the picture.
  if (frame < lastAsked) lastDecoded = -1;
  if (frame < frameCount && frame != lastAsked) {
    lastAsked = frame;
    if (!CatchUp(frame)) return 0;
    if (lastDecoded < frame && !Decode(frame, 0)) return 0;
  }
  nextFrame = frame + 1;
  if (nextFrame >= frameCount) return 0;
  return nextFrame;
}
