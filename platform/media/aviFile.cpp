// The AVI file service: a RIFF reader of the header, the stream lists, 'movi' and 'idx1'.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "core/plFile.h"
#include "media/plAvi.h"

namespace {

// Parses an AVI file from disk or memory into streams, each with its header, raw format bytes and
// a list of chunks, and then serves frames or sound samples from those lists. Both openers end in
// Parse, which reads the headers, then fills the chunk lists from the index or, if that is absent
// or wrong, by walking the 'movi' list. Read, FrameSize, IsKey and FindKey work on the finished
// lists. All file access goes through ReadAt, which checks the bounds. Error texts are kept per
// thread in this string.
thread_local std::string tError;

constexpr uint32_t kRiff = plFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = plFourCC('L', 'I', 'S', 'T');
constexpr uint32_t kAvi = plFourCC('A', 'V', 'I', ' ');
constexpr uint32_t kHdrl = plFourCC('h', 'd', 'r', 'l');
constexpr uint32_t kAvih = plFourCC('a', 'v', 'i', 'h');
constexpr uint32_t kStrl = plFourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = plFourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = plFourCC('s', 't', 'r', 'f');
constexpr uint32_t kMovi = plFourCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = plFourCC('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = plFourCC('i', 'd', 'x', '1');
constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr int kMaxStreams = 100;  // chunk ids carry the stream number in two digits
// Caps at 1 MiB what a size field in the file can make Parse allocate for one format.
constexpr uint32_t kMaxFormat = 1u << 20;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Its constant false lets a caller record the text and return in one statement; error may be null.
bool fail(int* error, int code, const std::string& text) {
  tError = text;
  if (error) *error = code;
  return false;
}

// The stream number of a chunk id ("01wb" -> 1), or -1.
int streamOfChunk(uint32_t id) {
  // The first character of an id sits in its lowest byte, so the low byte holds the tens and the
  // next one the units.
  const int a = static_cast<int>(id & 0xFF) - '0', b = static_cast<int>((id >> 8) & 0xFF) - '0';
  if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
  return a * 10 + b;
}

// Whether a video chunk id marks an uncompressed frame ("##db"), every one a key frame.
bool isUncompressedFrame(uint32_t id) { return (id >> 16) == (static_cast<uint32_t>('d') | 'b' << 8); }

}  // namespace

const char* plAviErrorText() { return tError.c_str(); }

plAviFile::~plAviFile() {
  if (handle_ != PL_INVALID_FILE) plFileClose(handle_);
}

// On failure the result is null and the half-built object, with its open handle, is destroyed on
// return.
std::unique_ptr<plAviFile> plAviFile::Open(const char* path, int* error) {
  if (error) *error = PL_AVI_OK;
  std::unique_ptr<plAviFile> f(new plAviFile);
  f->handle_ = path ? plFileOpenRead(path) : PL_INVALID_FILE;
  if (f->handle_ == PL_INVALID_FILE) {
    fail(error, PL_AVI_ERR_OPEN, std::string("cannot open ") + (path ? path : "(no name)"));
    return nullptr;
  }
  const int64_t size = plFileSize(f->handle_);
  // A failed or empty size becomes 0, so Parse rejects the file at its first read instead of
  // working with a huge unsigned number.
  f->size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (f->Parse(error) != PL_AVI_OK) return nullptr;
  return f;
}

// The bytes are copied, so the caller may release its own as soon as this returns.
std::unique_ptr<plAviFile> plAviFile::OpenMemory(std::span<const uint8_t> bytes, int* error) {
  if (error) *error = PL_AVI_OK;
  std::unique_ptr<plAviFile> f(new plAviFile);
  f->memory_.assign(bytes.begin(), bytes.end());
  f->inMemory_ = true;
  f->size_ = f->memory_.size();
  if (f->Parse(error) != PL_AVI_OK) return nullptr;
  return f;
}

// Reads exactly size bytes or fails; a short read counts as a failure.
bool plAviFile::ReadAt(uint64_t offset, void* buffer, uint32_t size) {
  // Subtracting after the first test avoids the sum offset + size, which could wrap.
  if (offset > size_ || size > size_ - offset) return false;
  if (size == 0) return true;
  if (inMemory_) {
    std::memcpy(buffer, memory_.data() + offset, size);
    return true;
  }
  // Each read seeks for itself, so callers may read in any order.
  if (plFileSeek(handle_, static_cast<int64_t>(offset), PL_SEEK_BEGIN) != static_cast<int64_t>(offset)) return false;
  uint32_t got = 0;
  return plFileRead(handle_, buffer, size, &got) && got == size;
}

// Works in three steps: collect the stream headers and the places of 'movi' and 'idx1', try the
// index, and fall back to the walk. Returns PL_AVI_OK or the format error, whose text is then in
// tError.
int plAviFile::Parse(int* error) {
  auto bad = [&](const std::string& text) {
    fail(error, PL_AVI_ERR_FORMAT, text);
    return PL_AVI_ERR_FORMAT;
  };
  uint8_t h[12];
  if (!ReadAt(0, h, 12) || u32(h) != kRiff || u32(h + 8) != kAvi) return bad("not an AVI file");
  // A RIFF size beyond the file is taken as the file's end: every chunk inside is then
  // checked against what is really there.
  const uint64_t riffEnd = std::min<uint64_t>(8 + static_cast<uint64_t>(u32(h + 4)), size_);

  // moviEnd stays 0 until a 'movi' list is found, which is how its absence is noticed below.
  uint64_t moviStart = 0, moviEnd = 0;  // the list's data after the 'movi' code
  uint64_t idxOffset = 0;
  uint32_t idxSize = 0;
  bool haveHeader = false, idxFits = false;

  // One chunk header at pos inside [pos, end): its id, size and data offset.
  auto chunkAt = [&](uint64_t pos, uint64_t end, uint32_t* id, uint32_t* size) {
    uint8_t c[8];
    // Testing end < pos first keeps the unsigned difference from wrapping when padding has carried
    // pos past the end.
    if (end < pos || end - pos < 8 || !ReadAt(pos, c, 8)) return false;
    *id = u32(c);
    *size = u32(c + 4);
    return true;
  };

  for (uint64_t pos = 12; pos + 8 <= riffEnd;) {
    uint32_t id = 0, size = 0;
    if (!chunkAt(pos, riffEnd, &id, &size)) break;
    // Positions are 64-bit, so adding a 32-bit size from the file cannot wrap.
    const uint64_t data = pos + 8, end = data + size;
    if (id == kIdx1) {
      // A cut index is not fatal: the 'movi' list is walked instead.
      idxOffset = data;
      idxSize = size;
      idxFits = end <= riffEnd;
      // The scan stops at the index; chunks after it are not looked at.
      break;
    }
    if (end > riffEnd) return bad("a chunk runs past the end of the file");
    if (id == kList) {
      uint8_t t[4];
      if (size < 4 || !ReadAt(data, t, 4)) return bad("a list too short for its type");
      const uint32_t type = u32(t);
      if (type == kHdrl) {
        // The main header, then one 'strl' list per stream.
        for (uint64_t p = data + 4; p + 8 <= end;) {
          uint32_t cid = 0, csize = 0;
          if (!chunkAt(p, end, &cid, &csize)) break;
          const uint64_t cdata = p + 8, cend = cdata + csize;
          if (cend > end) return bad("a header chunk runs past its list");
          if (cid == kAvih) {
            uint8_t a[56]{};
            // 40 bytes are enough; at most 56 are read, and what a shorter header lacks stays
            // zero.
            if (csize < 40 || !ReadAt(cdata, a, std::min<uint32_t>(csize, 56)))
              return bad("the main header is too short");
            usPerFrame_ = u32(a);
            haveHeader = true;
          } else if (cid == kList) {
            uint8_t lt[4];
            if (csize < 4 || !ReadAt(cdata, lt, 4)) return bad("a list too short for its type");
            if (u32(lt) == kStrl) {
              if (static_cast<int>(streams_.size()) >= kMaxStreams) return bad("too many streams");
              plAviStream s;
              // The first header and the first format of a stream count; repeats are passed over.
              bool haveStrh = false, haveStrf = false;
              for (uint64_t q = cdata + 4; q + 8 <= cend;) {
                uint32_t sid = 0, ssize = 0;
                if (!chunkAt(q, cend, &sid, &ssize)) break;
                const uint64_t sdata = q + 8, send = sdata + ssize;
                if (send > cend) return bad("a stream chunk runs past its list");
                if (sid == kStrh && !haveStrh) {
                  uint8_t b[64]{};
                  // Only 48 bytes are required. The frame rectangle after them is taken when the
                  // chunk has at least 56, otherwise i.frame is left as it was.
                  if (ssize < 48 || !ReadAt(sdata, b, std::min<uint32_t>(ssize, 64)))
                    return bad("a stream header is too short");
                  plAviStreamInfo& i = s.info;
                  i.type = u32(b);
                  i.handler = u32(b + 4);
                  i.flags = u32(b + 8);
                  i.priority = u16(b + 12);
                  i.language = u16(b + 14);
                  i.initialFrames = u32(b + 16);
                  i.scale = u32(b + 20);
                  i.rate = u32(b + 24);
                  i.start = u32(b + 28);
                  i.length = u32(b + 32);
                  i.suggestedBufferSize = u32(b + 36);
                  i.quality = u32(b + 40);
                  i.sampleSize = u32(b + 44);
                  if (ssize >= 56)
                    for (int k = 0; k < 4; ++k) i.frame[k] = static_cast<int16_t>(u16(b + 48 + 2 * k));
                  haveStrh = true;
                } else if (sid == kStrf && !haveStrf) {
                  if (ssize > kMaxFormat) return bad("a stream format is too large");
                  s.format.resize(ssize);
                  if (!ReadAt(sdata, s.format.data(), ssize)) return bad("a stream format cannot be read");
                  haveStrf = true;
                }
                // Chunks start at even offsets, so one of 5 bytes is followed by a padding byte
                // that its size does not count.
                q = send + (ssize & 1);
              }
              if (!haveStrh || !haveStrf) return bad("a stream without its header or format");
              // The order of the 'strl' lists matters: a stream's place here is the number that
              // its chunk ids carry.
              streams_.push_back(std::move(s));
            }
          }
          p = cend + (csize & 1);
        }
      } else if (type == kMovi) {
        moviStart = data + 4;
        moviEnd = end;
      }
    }
    pos = end + (size & 1);
  }
  if (!haveHeader) return bad("no main header");
  if (streams_.empty()) return bad("no streams");
  if (moviEnd == 0) return bad("no 'movi' list");

  // Appends one chunk and keeps the stream's totals. Must be called in playing order, since each
  // chunk's first sample is the running total so far.
  auto addChunk = [&](int stream, uint32_t id, uint64_t offset, uint32_t size, bool key) {
    plAviStream& s = streams_[static_cast<size_t>(stream)];
    plAviChunk c;
    c.offset = offset;
    c.size = size;
    c.key = key;
    c.firstSample = s.samples;
    // With 4-byte samples a 4096-byte chunk adds 1024, so the next one starts at sample 1024. A
    // sample size of 0 means one sample per chunk.
    s.samples += s.info.sampleSize ? size / s.info.sampleSize : 1;
    s.largestChunk = std::max(s.largestChunk, size);
    s.chunks.push_back(c);
  };
  // Drops what a rejected index has added; otherwise the walk would list those chunks a second
  // time.
  auto clearChunks = [&] {
    for (plAviStream& s : streams_) {
      s.chunks.clear();
      s.samples = 0;
      s.largestChunk = 0;
    }
  };

  // The index: entries whose chunk lies inside 'movi', offsets from the 'movi' code (or, in
  // some writers' files, from the start of the file).
  if (idxFits && idxSize >= 16) {
    // Entries are 16 bytes; a cut last one is ignored, so 40 bytes give 2.
    const uint32_t n = idxSize / 16;
    std::vector<uint8_t> idx(static_cast<size_t>(n) * 16);
    bool ok = ReadAt(idxOffset, idx.data(), static_cast<uint32_t>(idx.size()));
    // The position of the 'movi' code itself, four bytes before the list's data.
    uint64_t base = moviStart - 4;
    if (ok) {
      uint8_t c[4];
      const uint32_t firstOffset = u32(idx.data() + 8);
      // The first entry decides for all: its chunk id must stand where the offset points. With
      // moviStart at 2048, offset 4 leads to 2044 + 4 = 2048 and matches; if the id is not found
      // there, offsets are counted from the start of the file.
      if (!(ReadAt(base + firstOffset, c, 4) && u32(c) == u32(idx.data()))) base = 0;
    }
    for (uint32_t k = 0; ok && k < n; ++k) {
      const uint8_t* e = idx.data() + static_cast<size_t>(k) * 16;
      const uint32_t id = u32(e), flags = u32(e + 4), offset = u32(e + 8), size = u32(e + 12);
      if (id == kRec || (flags & 1)) continue;  // list markers
      const int stream = streamOfChunk(id);
      // Entries of no known stream are passed over without spoiling the index.
      if (stream < 0 || stream >= static_cast<int>(streams_.size())) continue;
      const uint64_t data = base + offset + 8;
      // A single entry outside 'movi' condemns the whole index. The tests run in this order so
      // that moviEnd - data is computed only when it cannot wrap.
      if (base + offset < moviStart || data > moviEnd || size > moviEnd - data) {
        ok = false;
        break;
      }
      addChunk(stream, id, data, size, (flags & kIndexKeyFrame) != 0);
    }
    hadIndex_ = ok;
    if (!ok) clearChunks();
  }
  if (!hadIndex_) {
    // Walk 'movi' (and its 'rec ' lists). Without an index only uncompressed frames and the
    // first frame of a stream are known to be key frames.
    std::vector<std::pair<uint64_t, uint64_t>> lists{{moviStart, moviEnd}};
    // A stack of ranges still to be read, used in place of recursion.
    while (!lists.empty()) {
      auto [pos, end] = lists.back();
      lists.pop_back();
      while (pos + 8 <= end) {
        uint32_t id = 0, size = 0;
        if (!chunkAt(pos, end, &id, &size)) break;
        const uint64_t data = pos + 8;
        // The loop condition guarantees data <= end, so the difference cannot wrap.
        if (size > end - data) return bad("a chunk runs past the 'movi' list");
        if (id == kList) {
          uint8_t t[4];
          if (size >= 4 && ReadAt(data, t, 4) && u32(t) == kRec) {
            // Lists inside are read in place, in file order.
            lists.emplace_back(pos + 8 + size + (size & 1), end);
            // Pushed last so that it is popped first: the inside of the 'rec ' list is read before
            // the rest of the outer range, and chunks keep their file order.
            lists.emplace_back(data + 4, data + size);
            break;
          }
        } else {
          const int stream = streamOfChunk(id);
          if (stream >= 0 && stream < static_cast<int>(streams_.size())) {
            const plAviStream& s = streams_[static_cast<size_t>(stream)];
            // The test for an empty list is made before the chunk is added, so it is true just for
            // the stream's first chunk.
            addChunk(stream, id, data, size, s.chunks.empty() || isUncompressedFrame(id));
          }
        }
        pos = data + size + (size & 1);
      }
    }
  }
  return PL_AVI_OK;
}

// Returns the first stream of that type or null. The pointer leads into streams_, so it must not
// outlive the file object.
const plAviStream* plAviFile::FindStream(uint32_t type) const {
  for (const plAviStream& s : streams_)
    if (s.info.type == type) return &s;
  return nullptr;
}

// Reads one frame, or a range of samples that may span chunks. A null buffer asks only for the
// sizes. Starting past the end is no error: it returns PL_AVI_OK with both counts 0.
int plAviFile::Read(const plAviStream* s, uint64_t start, uint64_t count, void* buffer, uint32_t bufferSize,
                    uint32_t* bytes, uint64_t* samples) {
  if (bytes) *bytes = 0;
  if (samples) *samples = 0;
  if (!s) return PL_AVI_ERR_READ;
  if (s->info.sampleSize == 0) {
    // One chunk per sample: one frame per read.
    if (start >= s->chunks.size() || count == 0) return PL_AVI_OK;
    const plAviChunk& c = s->chunks[start];
    // Set before the buffer is checked, so a caller whose buffer is too small learns the size it
    // needs.
    if (bytes) *bytes = c.size;
    if (samples) *samples = 1;
    if (!buffer) return PL_AVI_OK;
    // The comma drops fail's false: the text is recorded, and the method returns its own code.
    if (c.size > bufferSize) return fail(nullptr, 0, "a frame is larger than its buffer"), PL_AVI_ERR_READ;
    if (!ReadAt(c.offset, buffer, c.size)) return fail(nullptr, 0, "a frame cannot be read"), PL_AVI_ERR_READ;
    return PL_AVI_OK;
  }
  const uint32_t unit = s->info.sampleSize;
  uint64_t want = std::min<uint64_t>(count, s->samples > start ? s->samples - start : 0);
  // Only whole samples are delivered: a 1002-byte buffer takes 250 samples of 4 bytes.
  if (buffer) want = std::min<uint64_t>(want, bufferSize / unit);
  // The chunk that holds the first sample.
  auto it = std::upper_bound(s->chunks.begin(), s->chunks.end(), start,
                             [](uint64_t v, const plAviChunk& c) { return v < c.firstSample; });
  uint64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // The search gives the first chunk that starts after the wanted sample, so the one before it
  // holds that sample. With starts 0, 1024 and 2048, sample 1500 finds the third and steps back to
  // the second.
  for (auto c = it == s->chunks.begin() ? it : it - 1; c != s->chunks.end() && done < want; ++c) {
    const uint64_t inChunk = c->size / unit;
    const uint64_t first = start + done;
    // Passes over chunks without the next wanted sample, such as those shorter than one sample,
    // which count as none.
    if (first < c->firstSample || first >= c->firstSample + inChunk) continue;
    const uint64_t skip = first - c->firstSample;
    // For 1000 samples from 1500, the chunk at 1024 skips 476 and gives 548, and the next gives
    // the other 452.
    const uint64_t take = std::min(inChunk - skip, want - done);
    // Without a buffer the loop only counts.
    if (out && !ReadAt(c->offset + skip * unit, out + done * unit, static_cast<uint32_t>(take * unit)))
      return fail(nullptr, 0, "a sound chunk cannot be read"), PL_AVI_ERR_READ;
    done += take;
  }
  // May be less than was asked for when the stream or the buffer ends first.
  if (bytes) *bytes = static_cast<uint32_t>(done * unit);
  if (samples) *samples = done;
  return PL_AVI_OK;
}

// Gives 0 for a null stream, for a frame past the end and for streams read by samples, where a
// chunk is not a frame.
uint32_t plAviFile::FrameSize(const plAviStream* s, uint64_t frame) const {
  return s && s->info.sampleSize == 0 && frame < s->chunks.size() ? s->chunks[frame].size : 0;
}

// The sign is tested before the cast, which would turn a negative frame into a huge index.
bool plAviFile::IsKey(const plAviStream* s, int64_t frame) const {
  return s && frame >= 0 && static_cast<uint64_t>(frame) < s->chunks.size() && s->chunks[frame].key;
}

// Returns a frame number, or -1 if there is no such key frame. With keys at 0, 15 and 30, going on
// from 15 gives 30, while the other direction gives 15 itself.
int64_t plAviFile::FindKey(const plAviStream* s, int64_t from, int direction) const {
  if (!s) return -1;
  const auto n = static_cast<int64_t>(s->chunks.size());
  if (direction == PL_AVI_NEXT_KEY) {
    // Starts after from, and a negative from begins at frame 0.
    for (int64_t f = std::max<int64_t>(from + 1, 0); f < n; ++f)
      if (s->chunks[f].key) return f;
    return -1;
  }
  // Every other direction searches backwards and includes from; a position past the end starts at
  // the last frame.
  for (int64_t f = std::min(from, n - 1); f >= 0; --f)
    if (s->chunks[f].key) return f;
  return -1;
}
