// WAV data and sound buffers: RIFF images read whole, their chunks located and checked,
// buffers made from their PCM, cue tables from their 'cue ' chunks.
#include <cstdlib>
#include <cstring>

#include "core/plCore.h"
#include "qArchive.h"
#include "qSndLocal.h"

namespace {

// Turns RIFF WAVE data into playable sound buffers with their cue tables, and releases them again.
// A QSndWave is initialised with a path, filled from a file or a bank entry, parsed, handed to
// qSndCreateBuffer and then freed. After parsing, its format, data and cue pointers point into the
// image it owns, so they are valid only while that image lives. qSndCreateBuffer accepts only a
// wave marked as parsed; qSndCreateStreamSound sets that mark itself for data that has no RIFF
// wrapper.
constexpr const char* kModule = "qSound\\qsnd_create";
// The limit also keeps sizes within int, the type that imageSize and dataSize are stored as.
constexpr uint32_t kMaxImage = 256u << 20;  // no sound of the game comes near this

// Little-endian, byte by byte, so p needs no alignment: 44 AC 00 00 gives 68 + 172 * 256 = 44100.
// The top byte is cast first because shifting it as an int could overflow.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

const char* pathOf(const QSndWave* w) { return w->path ? w->path : "(unnamed)"; }

// Leaves image and path alone. Used on refusal too, so that no pointer or number of a rejected
// file stays behind.
void clearParse(QSndWave* w) {
  w->parsed = 0;
  w->dataSize = 0;
  w->format = w->cuePoints = w->data = nullptr;
  w->cuePointCount = 0;
  w->formatTag = w->channels = w->rate = w->avgBytes = w->blockAlign = w->bits = 0;
}

}  // namespace

// Overwrites the struct without freeing anything, so a wave that has been used must go through
// qSndWaveFree first.
void qSndWaveInit(QSndWave* w, const char* path) {
  std::memset(w, 0, sizeof *w);
  if (path) w->path = strdup(path);
}

void qSndWaveFree(QSndWave* w) {
  std::free(w->image);
  std::free(w->path);
  std::memset(w, 0, sizeof *w);
}

// A file that cannot be opened gives a quiet 0, while an empty or oversized one is reported. A
// wave that is already parsed is not read again.
int qSndWaveReadFile(QSndWave* w) {
  if (w->parsed) return 1;
  if (!w->path) return 0;
  FILE* f = plFopen(w->path, "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size <= 0 || static_cast<unsigned long>(size) > kMaxImage) {
    std::fclose(f);
    Q_REPORT(QERR_WARNING, "%s: not a sound file (size %ld)", pathOf(w), size);
    return 0;
  }
  std::free(w->image);
  w->image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  const size_t got = w->image ? std::fread(w->image, 1, static_cast<size_t>(size), f) : 0;
  std::fclose(f);
  if (got != static_cast<size_t>(size)) return 0;
  w->imageSize = static_cast<int>(size);
  return qSndWaveParse(w);
}

int qSndWaveReadEntry(QSndWave* w, CQArchive* bank) {
  if (w->parsed) return 1;
  if (!bank || !w->path) return 0;
  const int index = bank->Find(w->path);
  if (index < 0) return 0;
  const qArchiveEntry* entry = bank->GetEntry(index);
  const uint32_t size = entry ? entry->size : 0;
  if (size == 0 || size > kMaxImage) return 0;
  std::free(w->image);
  w->image = static_cast<uint8_t*>(std::malloc(size));
  if (!w->image) return 0;
  uint32_t cap = size;
  // cap goes in as the room available in image; any result other than 0 counts as a failed read.
  if (bank->Read(index, w->image, &cap) != 0) return 0;
  w->imageSize = static_cast<int>(size);
  return qSndWaveParse(w);
}

// Returns 1 only when the sound can be played. Broken cues do not count against it; they are just
// dropped.
int qSndWaveParse(QSndWave* w) {
  clearParse(w);
  if (!w->image || w->imageSize < 12) {
    if (w->image) Q_REPORT(QERR_WARNING, "%s: not a RIFF WAVE file", pathOf(w));
    return 0;
  }
  const uint8_t* img = w->image;
  if (std::memcmp(img, "RIFF", 4) != 0 || std::memcmp(img + 8, "WAVE", 4) != 0) {
    Q_REPORT(QERR_WARNING, "%s: not a RIFF WAVE file", pathOf(w));
    return 0;
  }
  // The walk ends at the RIFF size or at the end of the image, whichever comes first.
  const uint64_t end = std::min<uint64_t>(8ull + u32(img + 4), static_cast<uint64_t>(w->imageSize));
  uint32_t fmtSize = 0, cueSize = 0;
  // Positions are 64-bit so that body + size cannot wrap when a damaged chunk claims nearly 4 GB.
  uint64_t pos = 12;
  while (pos + 8 <= end) {
    const uint8_t* id = img + pos;
    const uint32_t size = u32(img + pos + 4);
    const uint64_t body = pos + 8;
    // Ends the walk but not the parse: chunks found before this one are still used.
    if (body + size > end) {
      Q_REPORT(QERR_WARNING, "%s: chunk '%.4s' of %u bytes runs past the end of the file; ignored", pathOf(w),
               reinterpret_cast<const char*>(id), size);
      break;
    }
    // The first chunk of each kind wins. A cue chunk needs at least 4 bytes, which hold its count
    // and keep cueSize - 4 below from wrapping.
    if (!w->format && std::memcmp(id, "fmt ", 4) == 0) {
      w->format = img + body;
      fmtSize = size;
    } else if (!w->data && std::memcmp(id, "data", 4) == 0) {
      w->data = img + body;
      w->dataSize = static_cast<int>(size);
    } else if (!w->cuePoints && std::memcmp(id, "cue ", 4) == 0 && size >= 4) {
      w->cuePoints = img + body;
      cueSize = size;
    }
    // Chunks are padded to an even length: a body at 20 with size 5 puts the next header at 26.
    pos = body + size + (size & 1);
  }
  // 14 bytes reach just to the end of the block align, the last field that must be there.
  if (!w->format || fmtSize < 14) {
    Q_REPORT(QERR_WARNING, "%s: no usable 'fmt ' chunk", pathOf(w));
    return clearParse(w), 0;
  }
  const uint8_t* f = w->format;
  w->formatTag = u16(f);
  w->channels = u16(f + 2);
  w->rate = static_cast<int>(u32(f + 4));
  w->avgBytes = static_cast<int>(u32(f + 8));
  w->blockAlign = u16(f + 12);
  // A 14-byte format has no bits per sample: they follow from the block align.
  w->bits = fmtSize >= 16 ? u16(f + 14) : (w->channels ? w->blockAlign * 8 / w->channels : 0);
  if (w->formatTag != 1) {
    Q_REPORT(QERR_WARNING, "%s: format %d is not PCM", pathOf(w), w->formatTag);
    return clearParse(w), 0;
  }
  // Both are divisors in qSndReadCues, so neither may be 0.
  if (w->rate <= 0 || w->avgBytes <= 0) {
    Q_REPORT(QERR_WARNING, "%s: a sample rate of 0", pathOf(w));
    return clearParse(w), 0;
  }
  // The block align must agree with the rest: 2 channels of 16 bits need 4. This also rules out 0
  // before dataSize is divided by it.
  if ((w->channels != 1 && w->channels != 2) || (w->bits != 8 && w->bits != 16) ||
      w->blockAlign != w->channels * w->bits / 8) {
    Q_REPORT(QERR_WARNING, "%s: %d channels of %d bits (block %d) cannot be played", pathOf(w), w->channels, w->bits,
             w->blockAlign);
    return clearParse(w), 0;
  }
  if (!w->data || w->dataSize < w->blockAlign) {
    Q_REPORT(QERR_WARNING, "%s: no sound data", pathOf(w));
    return clearParse(w), 0;
  }
  if (w->cuePoints) {
    const uint32_t count = u32(w->cuePoints);
    // Each cue record takes 24 bytes after the 4-byte count, so a 52-byte chunk holds at most 2.
    // Dividing avoids the overflow that count * 24 could cause.
    if (count > (cueSize - 4) / 24) {
      Q_REPORT(QERR_WARNING, "%s: %u cue points do not fit their chunk; no cues", pathOf(w), count);
      w->cuePoints = nullptr;
    } else {
      w->cuePointCount = static_cast<int>(count);
      // Steps over the count, so cuePoints now addresses the first record.
      w->cuePoints += 4;
    }
  }
  w->parsed = 1;
  return 1;
}

// Replaces any earlier table. Returns true only if at least one cue from the file was kept; the
// end entry alone does not count.
bool qSndReadCues(QSndSound* s, const QSndWave* w) {
  std::free(s->cueTimes);
  std::free(s->cueDue);
  std::free(s->cueOffsets);
  s->cueTimes = s->cueDue = nullptr;
  s->cueOffsets = nullptr;
  s->cueCount = 0;
  s->cueCallback = nullptr;
  if (!w->parsed || w->cuePointCount <= 0) return false;
  const int n = w->cuePointCount;
  // One slot more than there are cues, for the end-of-data entry added after the loop.
  s->cueTimes = static_cast<float*>(std::calloc(n + 1, sizeof(float)));
  s->cueDue = static_cast<float*>(std::calloc(n + 1, sizeof(float)));
  s->cueOffsets = static_cast<uint64_t*>(std::calloc(n + 1, sizeof(uint64_t)));
  if (!s->cueTimes || !s->cueDue || !s->cueOffsets) return false;
  const uint32_t frames = static_cast<uint32_t>(w->dataSize / w->blockAlign);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t sample = u32(w->cuePoints + 24 * i + 4);
    // A cue exactly at the end, sample == frames, is kept.
    if (sample > frames) {
      Q_REPORT(QERR_WARNING, "%s: cue point at sample %u lies past the end of the data; dropped", pathOf(w), sample);
      continue;
    }
    // For 16-bit stereo at 44100, sample 22050 gives a time of 0.5 seconds and a byte offset of 2
    // * 2 * 22050 = 88200.
    s->cueTimes[kept] = static_cast<float>(sample) / static_cast<float>(w->rate);
    s->cueOffsets[kept] = static_cast<uint64_t>(w->channels) * (w->bits / 8) * sample;
    ++kept;
  }
  // The last entry is the length of the sound in seconds: 176400 bytes at 176400 per second give
  // 1. Its offset stays 0 from calloc.
  s->cueTimes[kept] = static_cast<float>(w->dataSize) / static_cast<float>(w->avgBytes);
  s->cueCount = kept + 1;
  return kept > 0;
}

namespace {

unsigned bufferOptions(uint32_t flags) {
  unsigned o = 0;
  if (flags & Q_SND_3D) o |= PL_SND_CTRL_PAN;
  if (flags & Q_SND_FREQUENCY) o |= PL_SND_CTRL_FREQUENCY;
  // A stream gets pan and frequency control whatever its other flags say.
  if (flags & Q_SND_STREAM) o |= PL_SND_STREAM | PL_SND_CTRL_PAN | PL_SND_CTRL_FREQUENCY;
  return o;
}

}  // namespace

// The sound's flags must be set beforehand, because they choose the buffer options. firstVoice is
// overwritten whole, so an earlier buffer has to be released first.
int qSndCreateBuffer(QSndSound* s, QSndWave* w) {
  if (!s || s->kind != 0 || !w || !w->parsed) return 0;
  int error = PL_SND_OK;
  const plSndFormat format{w->rate, w->bits, w->channels};
  plSndBuffer b =
      plSndCreateBuffer(format, w->data, static_cast<uint32_t>(w->dataSize), bufferOptions(s->flags), &error);
  // A null buffer without an error code is still reported, as a generic error.
  if (!b) return Q_SND_DSERR(error ? error : PL_SND_ERR_GENERIC, kModule);
  s->firstVoice = QSndVoice{};
  s->firstVoice.buffer = b;
  // Points back at the sound, so the record must stay at its address while the buffer exists.
  s->firstVoice.sound = s;
  plSndSetPosition(b, 0);
  qSndReadCues(s, w);
  return 1;
}

int qSndLockBuffer(QSndSound* s, uint32_t offset, uint32_t bytes, void** p1, void** p2, uint32_t* n1, uint32_t* n2) {
  if (!s || s->kind != 0 || !s->firstVoice.buffer) return 0;
  // The argument order changes here: this function takes both pointers and then both sizes,
  // plSndLock takes each pointer with its size.
  return Q_SND_DSERR(plSndLock(s->firstVoice.buffer, offset, bytes, p1, n1, p2, n2), kModule);
}

int qSndUnlockBuffer(QSndSound* s, void* p1, void* p2, uint32_t n1, uint32_t n2) {
  if (!s || s->kind != 0 || !s->firstVoice.buffer) return 0;
  return Q_SND_DSERR(plSndUnlock(s->firstVoice.buffer, p1, n1, p2, n2), kModule);
}

// A result of 0 can mean the start of the sound or that there is no buffer.
int qSndGetPlayPosition(QSndSound* s) {
  if (!s || s->kind != 0 || !s->firstVoice.buffer) return 0;
  return static_cast<int>(plSndGetPosition(s->firstVoice.buffer));
}

// Name, file name and user data survive, so the record can still be identified. Groups, which may
// arrive cast to QSndSound, are refused by their kind.
int qSndReleaseSound(QSndSound* s) {
  if (!s || s->kind != 0) return 0;
  // Comes first, while the voices freed below still exist.
  qSndForgetVoices(s);
  std::free(s->cueTimes);
  std::free(s->cueDue);
  std::free(s->cueOffsets);
  s->cueTimes = s->cueDue = nullptr;
  s->cueOffsets = nullptr;
  s->cueCount = 0;
  for (QSndFormat* f : {&s->high, &s->medium, &s->low}) {
    std::free(f->file);
    f->file = nullptr;
  }
  for (int i = 0; i < s->voiceCount; ++i) {
    if (s->voices[i]) plSndRelease(s->voices[i]->buffer);
    std::free(s->voices[i]);
  }
  std::free(s->voices);
  s->voices = nullptr;
  s->voiceCount = 0;
  // firstVoice is part of the sound itself, so only its buffer is released, while the entries of
  // voices are freed as well.
  plSndRelease(s->firstVoice.buffer);
  s->firstVoice.buffer = nullptr;
  // Lets loadSet try this sound again.
  s->flags &= ~Q_SND_LOADED;
  return 1;
}

// format must hold at least 16 bytes laid out like a 'fmt ' chunk. The checks of qSndWaveParse are
// not run on it.
QSndSound* qSndCreateStreamSound(const uint8_t* format, const void* data, uint32_t size) {
  if (!format || !data || size == 0) return nullptr;
  auto* s = static_cast<QSndSound*>(std::calloc(1, sizeof(QSndSound)));
  if (!s) return nullptr;
  // Set before the buffer is made, since bufferOptions reads the stream flag.
  s->flags = Q_SND_LOOPED | Q_SND_STREAM;
  s->volume = 1.0f;
  s->rangeMin = 50.0f;
  s->rangeMax = 400.0f;
  s->frequencyMin = 20000.0f;
  s->frequencyMax = 90000.0f;
  QSndWave w{};
  w.parsed = 1;
  w.formatTag = u16(format);
  w.channels = u16(format + 2);
  w.rate = static_cast<int>(u32(format + 4));
  w.avgBytes = static_cast<int>(u32(format + 8));
  w.blockAlign = u16(format + 12);
  w.bits = u16(format + 14);
  w.data = static_cast<const uint8_t*>(data);
  w.dataSize = static_cast<int>(size);
  if (!qSndCreateBuffer(s, &w)) {
    // Freeing the record is enough: it has no names yet, and a failed creation returns before any
    // cue table is allocated.
    std::free(s);
    return nullptr;
  }
  s->flags |= Q_SND_LOADED;
  return s;
}

// For sounds allocated singly, as by qSndCreateStreamSound. A sound of a set lies inside the set's
// array and must be left to qSndFreeAllSets.
void qSndDestroySound(QSndSound* s) {
  if (!s) return;
  qSndReleaseSound(s);
  std::free(s->name);
  std::free(s->fileName);
  std::free(s);
}
