// The material section of the scene file: round trips and damaged sections.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "modFixture.h"
#include "testSupport.h"

namespace {

// The size comes from the file position left by the write, so ftell has to run before the rewind
// that readies the file for reading back.
std::vector<uint8_t> writeSection() {
  FILE* f = std::tmpfile();
  EXPECT_EQ(gModWriteMaterials(f), 1000);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

// The file holds exactly the given bytes, so a shortened vector reaches the reader as a file that
// ends early.
int readSection(const std::vector<uint8_t>& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  int result = gModReadMaterials(f);
  std::fclose(f);
  return result;
}

// Values are little-endian. The top byte is widened to unsigned before its shift, because a byte
// of 128 or more moved up 24 bits would not fit a signed int.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Offset of a material's record after the 16-byte counters; record(3) is 16 + 132 = 148.
constexpr size_t record(int i) { return 16 + 44 * static_cast<size_t>(i); }
// Where the cycle data starts, at 44016. This holds only for a section of one block of 1000 slots.
constexpr size_t kCycleAt = 16 + 44 * 1000;

// Leaves three used materials in slots 0, 1 and 3 and a hole at slot 2, so that a round trip has
// to keep indices and list order and not just the contents.
class MatlFileTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    wall = TextureAdd("wall");
    fire1 = TextureAdd("fire_1");
    fire2 = TextureAdd("fire_2");
    plain = intern(10, 20, 30);
    walled = intern(1, 1, 1, wall);
    Material* gone = intern(99);
    cycled = intern(2, 2, 2, fire1);
    // Room for four frames but only two are added, which leaves two places to test the default
    // frame.
    gModMatlMakeCycled(cycled, 4);
    gModMatlAddCycleFrame(cycled, fire1);
    gModMatlAddCycleFrame(cycled, fire2);
    SetCycleTextureLoop(cycled, 1);
    SetCycleTextureSpeed(cycled, 8.0f);
    cycled->cycle->position = 1.5f;
    gModMatlSetSoil(walled, 3);
    // Freed only after the cycled material has its slot. Freed earlier, slot 2 would be taken
    // again and there would be no hole. Being freed last also puts it at the head of the free
    // list.
    gModMatlFree(gone);
    goneIndex = 2;
  }
  TextureEntry *wall = nullptr, *fire1 = nullptr, *fire2 = nullptr;
  Material *plain = nullptr, *walled = nullptr, *cycled = nullptr;
  int goneIndex = 0;
};

TEST_F(MatlFileTest, RoundTripKeepsIndicesListsAndTextures) {
  // Indices are taken before the reset below, since they are the only way to find the same
  // materials once the table has been rebuilt.
  const int iPlain = gModMatlToIndex(plain), iWalled = gModMatlToIndex(walled), iCycled = gModMatlToIndex(cycled);
  std::vector<uint8_t> bytes = writeSection();
  // 16 bytes of counters, 1000 records of 44, one cycle record of 28 and its four frame indices of
  // 4 bytes: 44060.
  ASSERT_EQ(bytes.size(), 16 + 44000 + 28 + 4 * 4u);
  // Counters, then records with texture indices in place of pointers.
  EXPECT_EQ(get32(bytes, 0), 1000u);
  EXPECT_EQ(get32(bytes, 4), 3u);
  EXPECT_EQ(get32(bytes, 8), static_cast<uint32_t>(goneIndex));
  EXPECT_EQ(get32(bytes, 12), static_cast<uint32_t>(iCycled));
  // A textured and an untextured material both store 0 here, so the index alone cannot tell them
  // apart. The checks after reading make sure that one gets "wall" back and the other no texture.
  EXPECT_EQ(get32(bytes, record(iWalled) + 16), 0u);        // "wall" is texture 0
  EXPECT_EQ(get32(bytes, record(iPlain) + 16), 0u);         // untextured
  EXPECT_EQ(get32(bytes, record(iCycled) + 36), 0u);        // the cycle pointer
  EXPECT_EQ(get32(bytes, kCycleAt + 16), 4u);               // capacity
  EXPECT_EQ(get32(bytes, kCycleAt + 28 + 8), 0xFFFFFFFFu);  // default frame

  gModReset();
  gModCreateModelArray();
  ASSERT_EQ(readSection(bytes), 1000);
  EXPECT_EQ(gModMatlGetUsedCount(), 3);
  Material* p = gModMatlFromIndex(iPlain);
  Material* w = gModMatlFromIndex(iWalled);
  Material* c = gModMatlFromIndex(iCycled);
  ASSERT_TRUE(p && w && c);
  EXPECT_EQ(p->color[1], 20.0f);
  EXPECT_EQ(p->texture, nullptr);
  EXPECT_EQ(p->pixel, qVidColorToPixel(p->color));
  EXPECT_EQ(w->texture, wall);
  EXPECT_EQ(w->soil, 3);
  ASSERT_NE(c->cycle, nullptr);
  EXPECT_EQ(c->cycle->loop, 1);
  EXPECT_EQ(c->cycle->speed, 8.0f);
  EXPECT_EQ(c->cycle->position, 1.5f);
  EXPECT_EQ(c->cycle->count, 2);
  // The two places never filled were written as 0xFFFFFFFF and come back as the default texture,
  // although the count stays 2.
  const TextureEntry* frames[] = {fire1, fire2, qImgGetDefaultTexture(), qImgGetDefaultTexture()};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->cycle->frames[i], frames[i]);
  // Interning finds the materials read; a new one takes the freed slot first.
  Material t = makeTemplate(10, 20, 30);
  t.pixel = p->pixel;
  EXPECT_EQ(gModMatlGet(&t), p);
  EXPECT_EQ(gModMatlToIndex(intern(55)), goneIndex);
}

TEST_F(MatlFileTest, TwoBlocksRoundTrip) {
  // With 3 slots in use, 997 of these fill the first block: slot 2, then 4 to 999. The value 1997
  // opens the second block at slot 1000 and 1998 lands in slot 1001.
  for (int i = 0; i < 1000; ++i) intern(1000.0f + i);
  ASSERT_EQ(gModMatlGetCapacity(), 2000);
  std::vector<uint8_t> bytes = writeSection();
  gModReset();
  gModCreateModelArray();
  ASSERT_EQ(readSection(bytes), 2000);
  EXPECT_EQ(gModMatlGetUsedCount(), 1003);
  EXPECT_EQ(gModMatlFromIndex(1001)->color[0], 1998.0f);  // slot 2 and 4..999 came first
}

TEST_F(MatlFileTest, ShortLastBlockIsFilledWithFreeSlots) {
  // Capacity 3: slot 0 used, slots 1 and 2 free.
  std::vector<uint8_t> bytes(16 + 3 * 44, 0);
  // Counters in file order: capacity, used count, head of the free list, head of the used list.
  put32(bytes, 0, 3);
  put32(bytes, 4, 1);
  put32(bytes, 8, 1);
  put32(bytes, 12, 0);
  bytes[record(0)] = 255;
  put16(bytes, record(0) + 40, 0xFFFF);
  put16(bytes, record(0) + 42, 0xFFFF);
  // In each record the link at 40 leads to the previous slot and the one at 42 to the next, with
  // -1 (0xFFFF) as the end. The free list is therefore 1, 2, end.
  for (int i = 1; i <= 2; ++i) {
    bytes[record(i) + 1] = QMATL_FREE;
    put16(bytes, record(i) + 40, static_cast<uint16_t>(i == 1 ? -1 : 1));
    put16(bytes, record(i) + 42, static_cast<uint16_t>(i == 1 ? 2 : -1));
  }
  gModReset();
  gModCreateModelArray();
  ASSERT_EQ(readSection(bytes), 1000);
  EXPECT_EQ(gModMatlGetCapacity(), 1000);
  // Every free slot is handed out once before the table grows.
  std::vector<int> indices;
  // The same template is passed each time, yet each call must yield a different slot. Sorted, the
  // indices have to be exactly 1 to 999: a gap or a repeat would mean that the 997 added slots
  // were badly linked to the two from the file.
  for (int i = 0; i < 999; ++i) indices.push_back(gModMatlToIndex(gModMatlNew(gModMatlGetTemplate())));
  std::sort(indices.begin(), indices.end());
  for (int i = 0; i < 999; ++i) ASSERT_EQ(indices[i], i + 1);
  EXPECT_EQ(gModMatlGetCapacity(), 1000);
}

// A capacity of 0 is a valid section, not an error: the result is 0 and the three materials
// already in the table stay.
TEST_F(MatlFileTest, EmptySection) {
  std::vector<uint8_t> bytes(16, 0);
  EXPECT_EQ(readSection(bytes), 0);
  EXPECT_EQ(gModMatlGetUsedCount(), 3);
}

TEST_F(MatlFileTest, DamagedSectionsAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> good = writeSection();
  const int iWalled = gModMatlToIndex(walled), iCycled = gModMatlToIndex(cycled);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each entry spoils one thing in a good section with 3 used materials, 1000 slots (0 to 999) and
  // a cycle of capacity 4. The values sit just past a limit where possible: used count 4, list
  // head 1000, cycle count 5. Cutting the next link of slot 998 strands slot 999, and dropping 2
  // bytes cuts the last frame index in half.
  const Case cases[] = {
      {"counters cut short", [](auto& b) { b.resize(10); }},
      {"block cut short", [](auto& b) { b.resize(record(500)); }},
      {"capacity beyond the limit", [](auto& b) { put32(b, 0, 0x7FFFFFFF); }},
      {"used count too high", [](auto& b) { put32(b, 4, 4); }},
      {"used count beyond capacity", [](auto& b) { put32(b, 4, 5000); }},
      {"used head outside", [](auto& b) { put32(b, 12, 1000); }},
      {"used list loops", [&](auto& b) { put16(b, record(iCycled) + 42, static_cast<uint16_t>(iCycled)); }},
      {"link outside the table", [&](auto& b) { put16(b, record(700) + 40, 1000); }},
      {"free bit on a used material", [&](auto& b) { b[record(iWalled) + 1] |= QMATL_FREE; }},
      {"slot on neither list", [&](auto& b) { put16(b, record(998) + 42, 0xFFFF); }},
      {"texture not in the directory", [&](auto& b) { put32(b, record(iWalled) + 16, 77); }},
      {"negative texture index", [&](auto& b) { put32(b, record(iWalled) + 16, 0xFFFFFFF0u); }},
      {"cycle record missing", [](auto& b) { b.resize(kCycleAt + 10); }},
      {"cycle capacity 0", [](auto& b) { put32(b, kCycleAt + 16, 0); }},
      {"cycle capacity huge", [](auto& b) { put32(b, kCycleAt + 16, 100000); }},
      {"cycle count beyond capacity", [](auto& b) { put32(b, kCycleAt + 20, 5); }},
      {"cycle frames cut short", [](auto& b) { b.resize(b.size() - 2); }},
      {"frame not in the directory", [](auto& b) { put32(b, kCycleAt + 28 + 4, 12345); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    // Cleared for each case, so that an error from an earlier one cannot satisfy the count below.
    qErrClearRecords();
    EXPECT_EQ(readSection(bytes), -1);
    EXPECT_GE(qErrCount(), 1);
    EXPECT_EQ(gModMatlGetUsedCount(), 3);
    // The same pointer, not just an equal material: a refused section must leave the live table in
    // place, as callers may hold pointers into it.
    EXPECT_EQ(gModMatlFromIndex(iWalled), walled);
    EXPECT_EQ(walled->texture, wall);
    EXPECT_EQ(cycled->cycle->capacity, 4);
  }
  // The undamaged bytes still load after all the refusals, so it was the damage that was refused.
  EXPECT_EQ(readSection(good), 1000);
}

// The fuzz target's seed sections were made by hand from the documented layout.
TEST_F(MatlFileTest, HandMadeSections) {
  const struct {
    const char* file;
    int result, used;
  } cases[] = {{"valid.bin", 1000, 3},
               {"short-block.bin", 1000, 1},
               {"two-blocks.bin", 2000, 1},
               {"empty.bin", 0, 3},
               {"list-loop.bin", -1, 3}};
  // Three materials are interned before each file. A used count of 3 with result 0 or -1 thus
  // means the old table survived, while the count of 1 shows that it was replaced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    gModMatlTableReset();
    for (int i = 0; i < 3; ++i) intern(static_cast<float>(i));
    std::vector<uint8_t> bytes =
        korv3test::readBytes(std::string(KORV3_SOURCE_DIR) + "/fuzz/corpus/modelMaterials/" + c.file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(readSection(bytes), c.result);
    EXPECT_EQ(gModMatlGetUsedCount(), c.used);
  }
  // The cycled material of valid.bin: frames fire_1, fire_2 and the default texture.
  gModMatlTableReset();
  ASSERT_EQ(readSection(korv3test::readBytes(std::string(KORV3_SOURCE_DIR) + "/fuzz/corpus/modelMaterials/valid.bin")),
            1000);
  Material* c = gModMatlFromIndex(2);
  ASSERT_NE(c->cycle, nullptr);
  EXPECT_EQ(c->texture, fire1);
  EXPECT_EQ(c->cycle->frames[0], fire1);
  EXPECT_EQ(c->cycle->frames[1], fire2);
  EXPECT_EQ(c->cycle->frames[2], qImgGetDefaultTexture());
  EXPECT_EQ(gModMatlFromIndex(1)->texture, wall);
}

TEST_F(MatlFileTest, FailedWritesAreReported) {
  // A stream opened for reading makes the writes fail without needing a full disk. The section
  // writer must then return 0 and record the error.
  FILE* f = std::fopen("/dev/null", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(gModWriteMaterials(f), 0);
  std::fclose(f);
  EXPECT_GE(qErrCount("Error writing material buffer."), 1);
}

}  // namespace
