// Fuzzes the binary scene file reader: any file gives a refused read or a scene that the
// engine can work with: its nodes updated and walked, drawn from each of its cameras, written
// again, and read back into the same bytes.
//
// The seeds in fuzz/corpus/sceneFile are scene files written by the engine: the sample data
// set's world (tools/sampleData) and small scenes of the scene file tests.
#include <unistd.h>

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

// The whole file in one read (a byte-by-byte stream costs more than the parser does).
std::vector<uint8_t> bytesOf(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<size_t>(size));
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
  }
  std::fclose(f);
  return bytes;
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
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  start();
  if (gClsReadQBDFile(path.c_str()) == 0) {
    // What was read writes and reads again, and then stays the same.
    if (gClsWriteQBDFile(path.c_str()) != 0) std::abort();
    const std::vector<uint8_t> first = bytesOf(path);
    drawEveryCamera();
    stop();
    start();
    if (gClsReadQBDFile(path.c_str()) != 0) std::abort();
    if (gClsWriteQBDFile(again.c_str()) != 0) std::abort();
    if (bytesOf(again) != first) std::abort();
  }
  stop();
  qErrClearRecords();
  return 0;
}
