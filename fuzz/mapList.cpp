// The mission map list: any reader text taken as maps.qrd, read, searched and every map's
// world-to-pixel mapping tried both ways. Nothing may crash, leak or overflow.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "world/mapBitmap.h"
#include "world/mapList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    qImgInit(nullptr, 0);
    std::atexit([] {
      qImgShutdown();
      qRdrTerm();
      qListPoolTerm();
    });
    return true;
  }();
  (void)started;
  if (FILE* f = std::fopen("fuzz_maps.qrd", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (LoadMapList("fuzz_maps.qrd")) {
    FindMapPreferLarge("large");
    FindMapPreferLarge(nullptr);
    for (size_t i = 0; i < gMapList.maps.size(); ++i) {
      CMapBitmap* m = gMapList.maps[i];
      int px = 0, py = 0;
      for (const qVec3& p : {qVec3{0, 0, 0}, m->offset, qVec3{1e30f, 0, -1e30f}}) m->WorldToMap(p, &px, &py);
      qVec3 w{};
      m->MapToWorld(320, 320, &w, nullptr);
    }
    UnloadAllMaps();
  }
  FreeMapList();
  std::remove("fuzz_maps.qrd");
  qErrClearRecords();
  return 0;
}
