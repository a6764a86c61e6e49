// Fuzzes the binary scene file reader: any file gives a refused read or a scene that the
// engine can work with: its nodes updated and walked, drawn from each of its cameras, written
// again, and read back into the same bytes.
//
// An input is the file itself, or, when its first byte is 'K', a compact form the file is built
// from. A scene file holds a record for every node slot, model and material of the pools, most
// of them free: in the compact form such runs take a few bytes, so the fuzzer hashes, copies
// and mutates a few kilobytes instead of most of a megabyte, while every byte of the file can
// still come from the input. After the 'K', until the input ends:
//   'L' n:u16, n bytes            the bytes as they stand
//   'C' size:u16 count:u32 links:u8, per link (offset:u16 width:u8 first:i32 step:i32
//       last:i32), then size bytes of a record
//                                 count copies of the record, each with its link fields
//                                 (2 or 4 bytes at offset) set to first + k * step, the last
//                                 copy's to last: a free chain of slots, models or materials
//   any other byte                itself
// Numbers are little-endian; what the input lacks reads as zeros.
//
// The seeds in fuzz/corpus/sceneFile are scene files written by the engine: the sample data
// set's world (tools/sampleData) and small scenes of the scene file tests, in the compact form
// (the files named *.k), the smallest also as the file itself. The fuzzer makes no input
// longer than its longest seed, so no seed is a whole file of the sample world: mutating most
// of a megabyte per input, and copying it, cost more than reading the scene it held.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzzScratch.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

constexpr int kW = 160, kH = 120;

// The whole file in one read (a byte-by-byte stream costs more than the parser does), into a
// buffer kept across inputs (a fresh one per read mapped and faulted in most of a megabyte).
void bytesOf(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<size_t>(size));
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
  }
  std::fclose(f);
}

// The file a compact input stands for (see the top of the file), at most kMaxFile bytes: a
// little more than the largest seed, as the fuzzer's length limit keeps raw inputs.
constexpr size_t kMaxFile = 5u << 18;

// Without coverage hooks under clang: the expansion is not what is tested, and the counts of
// its loops, as features, made the fuzzer keep every input that built a longer file. It works
// on plain pointers and memcpy: container calls would be calls into code that carries hooks
// (clang inlines nothing across differing sanitizer attributes), which made the expansion of
// a whole pool of records cost more than reading it.
#if defined(__clang__)
#define SCENE_FUZZ_NO_HOOKS __attribute__((no_sanitize("coverage")))
#define SCENE_FUZZ_PLAIN __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define SCENE_FUZZ_NO_HOOKS
#define SCENE_FUZZ_PLAIN
#endif

struct Compact {
  const uint8_t* p;
  size_t n;
  SCENE_FUZZ_NO_HOOKS uint32_t get(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t b = n ? (--n, *p++) : 0;
      v |= b << (8 * i);
    }
    return v;
  }
};

// A field of a repeated record that counts up from copy to copy: the link of a free chain.
struct CopyLink {
  uint32_t offset, width;
  int32_t first, step, last;
};

// count copies of the record at out, each with its link fields set (see the top of the file).
// The copies are made by doubling what is already written, then the links are set in place: a
// pool of thousands of small records costs a few block copies instead of a copy call apiece.
SCENE_FUZZ_PLAIN void fillCopies(uint8_t* out, const uint8_t* record, size_t recordSize, size_t count,
                                 const CopyLink* links, uint32_t linkCount) {
  if (count == 0) return;
  const size_t total = count * recordSize;
  std::memcpy(out, record, recordSize);
  for (size_t filled = recordSize; filled < total;) {
    const size_t n = filled < total - filled ? filled : total - filled;
    std::memcpy(out + filled, out, n);
    filled += n;
  }
  for (uint32_t l = 0; l < linkCount; ++l) {
    const CopyLink& link = links[l];
    if (link.offset + link.width > recordSize) continue;
    for (size_t k = 0; k < count; ++k) {
      const uint32_t v = k + 1 == count ? static_cast<uint32_t>(link.last)
                                        : static_cast<uint32_t>(link.first) +
                                              static_cast<uint32_t>(k) * static_cast<uint32_t>(link.step);
      uint8_t* at = out + k * recordSize + link.offset;
      for (uint32_t i = 0; i < link.width; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
}

// Writes the file into out (kMaxFile bytes) and gives its length.
SCENE_FUZZ_NO_HOOKS size_t expand(const uint8_t* data, size_t size, uint8_t* out) {
  size_t length = 0;
  Compact in{data, size};
  uint8_t record[65535];
  while (in.n && length < kMaxFile) {
    const uint8_t op = static_cast<uint8_t>(in.get(1));
    if (op == 'L') {
      size_t n = in.get(2);
      if (n > in.n) n = in.n;
      const size_t kept = n < kMaxFile - length ? n : kMaxFile - length;
      std::memcpy(out + length, in.p, kept);
      length += kept;
      in.p += n, in.n -= n;
    } else if (op == 'C') {
      const size_t recordSize = in.get(2);
      size_t count = in.get(4);
      CopyLink links[2] = {};
      uint32_t linkCount = in.get(1);
      if (linkCount > 2) linkCount = 2;
      for (uint32_t l = 0; l < linkCount; ++l) {
        links[l].offset = in.get(2);
        links[l].width = in.get(1) == 2 ? 2 : 4;
        links[l].first = static_cast<int32_t>(in.get(4));
        links[l].step = static_cast<int32_t>(in.get(4));
        links[l].last = static_cast<int32_t>(in.get(4));
      }
      for (size_t i = 0; i < recordSize; ++i) record[i] = static_cast<uint8_t>(in.get(1));
      if (recordSize == 0) continue;
      if (count > (kMaxFile - length) / recordSize) count = (kMaxFile - length) / recordSize;
      fillCopies(out + length, record, recordSize, count, links, linkCount);
      length += count * recordSize;
    } else {
      out[length++] = op;
    }
  }
  return length;
}

// The input file, kept open across inputs with what it holds: most inputs are a mutation of the
// last one, so only the span of pages where the two differ is written (a whole file of most of
// a megabyte per input cost more than the read that refuses it). Scene writes go to other
// paths, so nothing else replaces this file.
class InputFile {
 public:
  explicit InputFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {
    if (fd_ < 0) std::abort();
  }

  void put(const uint8_t* data, size_t size) {
    const size_t common = std::min(size, held_.size());
    size_t lo = 0, hi = common;
    while (lo < hi && samePiece(data + lo, held_.data() + lo, std::min(kPage, hi - lo))) lo += std::min(kPage, hi - lo);
    while (hi > lo) {
      const size_t page = (hi - 1) / kPage * kPage;
      if (!samePiece(data + page, held_.data() + page, hi - page)) break;
      hi = page;
    }
    if (hi > lo) writeAt(data + lo, hi - lo, lo);
    if (size > common) writeAt(data + common, size - common, common);
    if (size < held_.size() && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) std::abort();
    // What the file holds now: only the pieces written change.
    held_.resize(size);
    if (hi > lo) std::memcpy(held_.data() + lo, data + lo, hi - lo);
    if (size > common) std::memcpy(held_.data() + common, data + common, size - common);
  }

 private:
  static constexpr size_t kPage = 4096;

  // Without hooks and without an early exit, so that it vectorises: memcmp would hand the two
  // inputs' bytes to the fuzzer as a comparison the input should try to satisfy.
  SCENE_FUZZ_PLAIN static bool samePiece(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t differ = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      differ |= x ^ y;
    }
    for (; i < n; ++i) differ |= static_cast<uint64_t>(a[i] ^ b[i]);
    return differ == 0;
  }

  void writeAt(const uint8_t* p, size_t n, size_t at) const {
    while (n) {
      const ssize_t done = ::pwrite(fd_, p, n, static_cast<off_t>(at));
      if (done <= 0) std::abort();
      p += done, n -= static_cast<size_t>(done), at += static_cast<size_t>(done);
    }
  }

  int fd_;
  std::vector<uint8_t> held_;
};

// The modules start once per process (see the entry point); each read starts a scene and each
// stop frees what the read made: the scene, the models and materials, the texture directory.
void start() {
  gModCreateModelArray();
  gClsStartScene();
}

void stop() {
  gClsFreeScene();
  gModReset();
  qImgClearTextureDirectory();
}

// Draws the world of every camera that has one into a small frame.
void drawEveryCamera() {
  static uint16_t frame[kW * kH];
  for (gw_list_entry* e = gwListHead(GW_LIST_CAMERAS); e; e = e->next) {
    if (!e->node || e->removed || !gwCameraGetWorld(e->node)) continue;
    qRndrRect rect{0, 0, kW, kH};
    qRndrSetTarget(frame, &rect, 16, kW * 2);
    gwCameraRender(e->node, 0, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    qRndrSetGfxFlags(nullptr, -1);
    qRndrOpen();
    qRndrSpanBufferOpen(kH);
    qImgInit(nullptr, 0);
    gModInit();
    gClsInit();
    // The scene writer flushes its file to the disk: in memory (tmpfs) that costs little.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path d = FuzzScratchDir("qbd", base);
    return d.string();
  }();
  const std::string input = dir + "/input.qbd", path = dir + "/scene.qbd", again = dir + "/again.qbd";
  static InputFile file(input);
  // Kept across inputs: its capacity grows once, not per input.
  static std::vector<uint8_t> built(kMaxFile);
  if (size > 0 && data[0] == 'K') {
    size = expand(data + 1, size - 1, built.data());
    data = built.data();
  }
  file.put(data, size);

  start();
  if (gClsReadQBDFile(input.c_str()) == 0) {
    // What was read writes and reads again, and then stays the same.
    if (gClsWriteQBDFile(path.c_str()) != 0) std::abort();
    static std::vector<uint8_t> first, second;
    bytesOf(path, first);
    drawEveryCamera();
    stop();
    start();
    if (gClsReadQBDFile(path.c_str()) != 0) std::abort();
    if (gClsWriteQBDFile(again.c_str()) != 0) std::abort();
    bytesOf(again, second);
    if (second != first) std::abort();
  }
  stop();
  qErrClearRecords();
  return 0;
}
