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
// set's world (tools/sampleData) and small scenes of the scene file tests, each also in the
// compact form (the files named *.k).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

struct Compact {
  const uint8_t* p;
  size_t n;
  uint32_t get(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t b = n ? (--n, *p++) : 0;
      v |= b << (8 * i);
    }
    return v;
  }
};

// Without coverage hooks under clang: the expansion is not what is tested, and the counts of
// its loops, as features, made the fuzzer keep every input that built a longer file.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
void expand(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  Compact in{data, size};
  while (in.n && out.size() < kMaxFile) {
    const uint8_t op = static_cast<uint8_t>(in.get(1));
    if (op == 'L') {
      const size_t n = std::min<size_t>(in.get(2), in.n);
      out.insert(out.end(), in.p, in.p + n);
      in.p += n, in.n -= n;
    } else if (op == 'C') {
      const size_t recordSize = in.get(2);
      size_t count = in.get(4);
      struct Link {
        uint32_t offset, width;
        int32_t first, step, last;
      } links[2] = {};
      const uint32_t linkCount = std::min<uint32_t>(in.get(1), 2);
      for (uint32_t l = 0; l < linkCount; ++l) {
        links[l].offset = in.get(2);
        links[l].width = in.get(1) == 2 ? 2 : 4;
        links[l].first = static_cast<int32_t>(in.get(4));
        links[l].step = static_cast<int32_t>(in.get(4));
        links[l].last = static_cast<int32_t>(in.get(4));
      }
      std::vector<uint8_t> record(recordSize);
      for (uint8_t& b : record) b = static_cast<uint8_t>(in.get(1));
      if (recordSize == 0) continue;
      count = std::min(count, (kMaxFile - out.size()) / recordSize);
      for (size_t k = 0; k < count; ++k) {
        for (uint32_t l = 0; l < linkCount; ++l) {
          const Link& link = links[l];
          if (link.offset + link.width > recordSize) continue;
          const uint32_t v = k + 1 == count ? static_cast<uint32_t>(link.last)
                                            : static_cast<uint32_t>(link.first) +
                                                  static_cast<uint32_t>(k) * static_cast<uint32_t>(link.step);
          for (uint32_t i = 0; i < link.width; ++i) record[link.offset + i] = static_cast<uint8_t>(v >> (8 * i));
        }
        out.insert(out.end(), record.begin(), record.end());
      }
    } else {
      out.push_back(op);
    }
  }
  if (out.size() > kMaxFile) out.resize(kMaxFile);
}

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
  const std::string path = dir + "/scene.qbd", again = dir + "/again.qbd";
  // Kept across inputs: its capacity grows once, not per input.
  static std::vector<uint8_t> built;
  if (size > 0 && data[0] == 'K') {
    expand(data + 1, size - 1, built);
    data = built.data();
    size = built.size();
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  start();
  if (gClsReadQBDFile(path.c_str()) == 0) {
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
