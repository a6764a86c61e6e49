// plAvi: AVI movie files and their codecs, on our own terms.
//
// The file service reads the RIFF 'AVI ' form: the main header, one stream list per stream
// ('strh' header, 'strf' format), the 'movi' list and its 'idx1' index (without an index, or
// with one that does not fit, 'movi' is walked instead). A stream is read by sample number:
// for video one sample is one frame (one chunk); for sound one sample is one block of the
// stream's sample size, and chunks hold many. Every size, count and index entry is checked
// against the file and the list that holds it; a damaged file fails to open with a text that
// says why (plAviErrorText).
//
// The codec service turns frames into the screen's format: 16 bits per pixel with the given
// channel masks, or 24-bit RGB (blue first), top-down, lines rounded up to 4 pixels.
// Uncompressed frames (8 bits with a palette, 16-bit 5-5-5, 24 bits; bottom-up or top-down)
// and RLE8/RLE4 (delta frames drawn onto the previous picture) are decoded here; any other
// four-character code goes to FFmpeg's libavcodec when it is built in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Four-character codes as they lie in the file (first character in the low byte).
constexpr uint32_t plFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
inline constexpr uint32_t PL_AVI_VIDS = plFourCC('v', 'i', 'd', 's');
inline constexpr uint32_t PL_AVI_AUDS = plFourCC('a', 'u', 'd', 's');

// ---- the file service -------------------------------------------------------------------------

// A stream header ('strh'), field by field.
struct plAviStreamInfo {
  uint32_t type = 0;     // 'vids', 'auds', ...
  uint32_t handler = 0;  // the codec's four-character code
  uint32_t flags = 0;
  uint16_t priority = 0, language = 0;
  uint32_t initialFrames = 0;
  uint32_t scale = 0, rate = 0;  // rate / scale samples per second
  uint32_t start = 0;
  uint32_t length = 0;  // in samples
  uint32_t suggestedBufferSize = 0;
  uint32_t quality = 0;
  uint32_t sampleSize = 0;  // bytes per sample; 0: one chunk per sample
  int16_t frame[4]{};
};

// One chunk of a stream: where its data lie in the file, its size, whether it is a key frame,
// and (sound) the first sample it holds.
struct plAviChunk {
  uint64_t offset = 0;
  uint32_t size = 0;
  bool key = false;
  uint64_t firstSample = 0;
};

struct plAviStream {
  plAviStreamInfo info;
  std::vector<uint8_t> format;  // the 'strf' body
  std::vector<plAviChunk> chunks;
  uint64_t samples = 0;  // samples the chunks hold
  uint32_t largestChunk = 0;
};

enum : int { PL_AVI_OK = 0, PL_AVI_ERR_OPEN = 1, PL_AVI_ERR_FORMAT = 2, PL_AVI_ERR_NO_STREAM = 3, PL_AVI_ERR_READ = 4 };

// Search directions of plAviFindKey.
enum : int { PL_AVI_NEXT_KEY = 1, PL_AVI_PREV_KEY = 2 };

class plAviFile {
 public:
  ~plAviFile();
  plAviFile(const plAviFile&) = delete;
  plAviFile& operator=(const plAviFile&) = delete;

  // Opens a file (Windows-style path) or a copy of bytes in memory; null on failure with
  // *error and the error text set.
  static std::unique_ptr<plAviFile> Open(const char* path, int* error);
  static std::unique_ptr<plAviFile> OpenMemory(std::span<const uint8_t> bytes, int* error);

  uint32_t MicroSecondsPerFrame() const { return usPerFrame_; }
  uint64_t Size() const { return size_; }
  int StreamCount() const { return static_cast<int>(streams_.size()); }
  // The first stream of the type, or null.
  const plAviStream* FindStream(uint32_t type) const;
  // Reads up to `count` samples from sample `start` into the buffer (whole samples that fit;
  // buffer may be null to ask the size). *bytes and *samples receive what was (or would be)
  // read. PL_AVI_OK; PL_AVI_ERR_READ when the file cannot give the bytes.
  int Read(const plAviStream* stream, uint64_t start, uint64_t count, void* buffer, uint32_t bufferSize,
           uint32_t* bytes, uint64_t* samples);
  // The frame's chunk size (video); 0 for a frame beyond the stream.
  uint32_t FrameSize(const plAviStream* stream, uint64_t frame) const;
  // Whether the frame is a key frame; frames beyond the stream are not.
  bool IsKey(const plAviStream* stream, int64_t frame) const;
  // The next key frame after `from` (NEXT), or the last one at or before it (PREV); -1 when
  // there is none.
  int64_t FindKey(const plAviStream* stream, int64_t from, int direction) const;
  // Whether the index came from 'idx1' (else 'movi' was walked).
  bool HadIndex() const { return hadIndex_; }

 private:
  plAviFile() = default;
  int Parse(int* error);
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size);

  intptr_t handle_ = -1;
  std::vector<uint8_t> memory_;
  bool inMemory_ = false;
  uint64_t size_ = 0;
  uint32_t usPerFrame_ = 0;
  std::vector<plAviStream> streams_;
  bool hadIndex_ = false;
};

// The text of the last failure of the calling thread ("" when none).
const char* plAviErrorText();

// ---- the codec service ------------------------------------------------------------------------

// The picture the codec delivers.
struct plAviOutput {
  int bits = 16;  // 16 (masks below) or 24 (RGB, blue first)
  uint32_t redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;
  int width = 0, height = 0;
  int stride = 0;  // pixels per line: width rounded up to 4
};

// Options of a decompression.
enum : unsigned {
  PL_AVI_NOT_KEY = 0x1,   // the frame draws onto the previous picture
  PL_AVI_HURRY_UP = 0x2,  // keep the decoder's state, do not convert the picture
};

class plAviCodec {
 public:
  virtual ~plAviCodec() = default;
  // A codec for the stream's handler and 'strf' format (a BITMAPINFOHEADER and its palette)
  // that delivers `output`; null (with the error text) when none can. Output lines are
  // stride pixels, rounded up from the width.
  static std::unique_ptr<plAviCodec> Open(uint32_t handler, std::span<const uint8_t> format, plAviOutput output);
  // Decodes one frame into the picture (stride x height pixels of the output's size). 0, or
  // PL_AVI_ERR_FORMAT (with the error text) for data the codec cannot use.
  virtual int Decompress(std::span<const uint8_t> data, unsigned options, void* picture) = 0;
  // Whether FFmpeg decodes this stream (tests).
  virtual bool External() const { return false; }

  const plAviOutput& Output() const { return out_; }

 protected:
  plAviOutput out_;
};

// The text of the codec service's last failure on the calling thread.
const char* plAviCodecErrorText();

// The output line length in pixels for a width: rounded up to 4.
inline int plAviStride(int width) { return (width + 3) & ~3; }
