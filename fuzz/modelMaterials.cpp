// Fuzzes the material section of the scene file: any bytes give a table or a failed read
// that leaves the table as it was; a table read is usable (interning, freeing, the purges)
// and survives another trip through the section unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qModel.h"

namespace {

int readBytes(const std::vector<uint8_t>& bytes) {
  FILE* f = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  if (!f) std::abort();
  int result = gModReadMaterials(f);
  std::fclose(f);
  return result;
}

std::vector<uint8_t> writeBytes() {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  if (gModWriteMaterials(f) == 0) std::abort();
  std::fclose(f);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    qErrSetEcho(0);
    // Texture indices 0 to 3 exist.
    TextureAdd("wall");
    TextureAdd("fire_1");
    TextureAdd("fire_2");
    TextureAdd("floor");
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  gModMatlTableReset();
  Material* kept = gModMatlNew(gModMatlGetTemplate());
  std::vector<uint8_t> input(data, data + size);
  int capacity = readBytes(input);
  if (capacity < 0) {
    // A failed read changes nothing.
    if (gModMatlGetUsedCount() != 1 || gModMatlToIndex(kept) != 0) std::abort();
  } else if (capacity > 0) {
    if (capacity % Q_MATL_BLOCK != 0 || gModMatlGetUsedCount() > capacity) std::abort();
    std::vector<uint8_t> first = writeBytes();
    gModMatlTableReset();
    if (readBytes(first) != capacity) std::abort();
    if (writeBytes() != first) std::abort();
    // The table works on: cycle updates, interning, a purge, freeing.
    for (int i = 0; i < capacity; ++i) {
      Material* m = gModMatlFromIndex(i);
      if (m && (m->flags & QMATL_CYCLED)) gModMatlCycleUpdate(m);
    }
    Material t{};
    MatlNew(&t);
    for (int i = 0; i < 3; ++i) {
      t.color[0] = static_cast<float>(i);
      if (!gModMatlGet(&t)) std::abort();
    }
    gModMatlPurgeUnused();
    gModMatlFreeAll();
    if (gModMatlGetUsedCount() != 0) std::abort();
  }
  gModMatlDestroy();
  qErrClearRecords();
  return 0;
}
