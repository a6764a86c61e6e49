// The model section of the scene file: its layout, round trips, reading one record, and
// damaged sections that must leave the model array as it was.
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "modFixture.h"

namespace {

// Puts a 32-bit value together from four bytes, lowest first, whatever the byte order of the
// machine. The top byte is cast before its shift because a uint8_t would be promoted to a signed
// int, and a shift by 24 could reach the sign bit.
uint32_t modelGet32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Overwrites four bytes in place, lowest first, so 1025 becomes 01 04 00 00. The buffer keeps its
// size, and the caller must stay at least four bytes before its end.
void modelPut32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A file holding the bytes, positioned at its start.
FILE* fileOf(const std::vector<uint8_t>& bytes) {
  // The temporary file disappears when it is closed, which is up to the caller.
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Writes model sections into memory, where tests can inspect or damage the bytes, and reads them
// back through temporary files. The two materials are interned in a fixed order during set-up, and
// tests that reset the module intern those they use again, because polygons are stored with
// material indices and the old pointers no longer serve.
class ModelFileTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    textured = intern(1, 1, 1, TextureAdd("wall"));
    flat = intern(90, 20, 20);
  }

  // Returns the bytes of a freshly written section. The expected result is the number of records
  // in the array, used or not, so an array of the standard size gives 1750 even with a single
  // model in it.
  std::vector<uint8_t> write(int expected) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(gModWriteModels(f), expected);
    // The writer must leave the file position at the end of the section, because the size is taken
    // from there.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
  }
  // Passes on the reader's result: the array size of the section, or -1 if it was refused.
  int read(const std::vector<uint8_t>& bytes) {
    FILE* f = fileOf(bytes);
    int result = gModReadModels(f);
    std::fclose(f);
    return result;
  }

  // Two textured triangles with normals sharing an edge; no point lights, no morph vectors.
  Model3D* pair(Material* m) {
    // The six corners hold four different points and all have the same normal, so the model stores
    // 4 vertices and 1 normal. The shared edge runs in opposite directions in the two triangles
    // and has the same texture coordinates in both, which also lets them join into one strip.
    Model3D* model = gModModelNew();
    const qVec3 up[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    qVec3 a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    qVec3 b[3] = {{1, 0, 0}, {0, 0, 0}, {1, 0, -1}};
    const qVec2 uvA[3] = {{0, 0}, {0.5f, 0}, {0, 0.5f}};
    const qVec2 uvB[3] = {{0.5f, 0}, {0, 0}, {0.5f, -0.5f}};
    EXPECT_EQ(gModModelAddPolygon(model, 3, a, up, uvA, 0, nullptr, nullptr, m, 2, 0, nullptr, nullptr), 0);
    EXPECT_EQ(gModModelAddPolygon(model, 3, b, up, uvB, 0, nullptr, nullptr, m, 2, 0, nullptr, nullptr), 0);
    return model;
  }

  // A model with every kind of array: morph vectors, a point light with positions, an
  // untextured quadrilateral without normals.
  Model3D* everything() {
    // Three polygons result, with 8 vertices, since the quadrilateral shares no point with the
    // triangles, and still 1 normal.
    Model3D* model = pair(textured);
    qVec3 q[4] = {{0, 2, 0}, {1, 2, 0}, {1, 3, 0}, {0, 3, 0}};
    EXPECT_EQ(gModModelAddPolygon(model, 4, q, nullptr, nullptr, 0, nullptr, nullptr, flat, 0, 1, nullptr, nullptr), 0);
    // No vectors are passed in, so they are made here, one for each vertex. The call must come
    // after the last polygon for the two counts to agree.
    gModModelSetMorphVertices(model, nullptr, 0.5f, 0, 0);
    model->lightCount = 1;
    // The memory comes from calloc, so the fields not set below are zero, among them the light's
    // pixel. The model owns both arrays from here on, and the test does not free them.
    model->lights = static_cast<ModelPointLight*>(std::calloc(1, sizeof(ModelPointLight)));
    model->lights[0].kind = 1;
    model->lights[0].color[0] = 200.4f;
    model->lights[0].positionCount = 2;
    model->lights[0].positions = static_cast<qVec3*>(std::calloc(2, sizeof(qVec3)));
    model->lights[0].positions[1] = {4, 5, 6};
    model->lights[0].params[2] = 77;
    model->scrollU = 0.25f;
    model->hitCache = 2;
    return model;
  }

  // The two models have separate arrays, so contents are compared instead of pointers, except for
  // the material, which must be the same one. The counts are checked with ASSERT first, since the
  // memory comparisons below read as many elements as the first model has.
  static void expectSame(const Model3D* a, const Model3D* b) {
    EXPECT_EQ(a->displayMode, b->displayMode);
    EXPECT_EQ(a->flags, b->flags);
    EXPECT_EQ(a->refCount, b->refCount);
    ASSERT_EQ(a->polygonCount, b->polygonCount);
    ASSERT_EQ(a->vertexCount, b->vertexCount);
    ASSERT_EQ(a->normalCount, b->normalCount);
    ASSERT_EQ(a->morphCount, b->morphCount);
    ASSERT_EQ(a->lightCount, b->lightCount);
    EXPECT_EQ(a->scrollU, b->scrollU);
    EXPECT_EQ(a->hitCache, b->hitCache);
    EXPECT_EQ(a->radius, b->radius);
    EXPECT_EQ(std::memcmp(a->vertices, b->vertices, sizeof(qVec3) * a->vertexCount), 0);
    // An optional array may be null when its count is 0, and memcmp must not get a null pointer
    // even for zero bytes.
    if (a->normalCount) {
      EXPECT_EQ(std::memcmp(a->normals, b->normals, sizeof(qVec3) * a->normalCount), 0);
    }
    if (a->morphCount) {
      EXPECT_EQ(std::memcmp(a->morph, b->morph, sizeof(qVec3) * a->morphCount), 0);
    }
    for (int l = 0; l < a->lightCount; ++l) {
      EXPECT_EQ(a->lights[l].kind, b->lights[l].kind);
      EXPECT_EQ(a->lights[l].params[2], b->lights[l].params[2]);
      ASSERT_EQ(a->lights[l].positionCount, b->lights[l].positionCount);
      // The fixed 2 is the number of positions that everything() gives its light; a light with
      // another number would need this length changed.
      EXPECT_EQ(std::memcmp(a->lights[l].positions, b->lights[l].positions, sizeof(qVec3) * 2), 0);
    }
    for (int i = 0; i < a->polygonCount; ++i) {
      const ModelPolygon &p = a->polygons[i], &q = b->polygons[i];
      // The low bits of the word are the number of corners. Each array of a polygon has one entry
      // per corner, so this sets the length of all the comparisons below.
      const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
      EXPECT_EQ(p.word, q.word);
      EXPECT_EQ(p.priority, q.priority);
      EXPECT_EQ(p.material, q.material);
      EXPECT_EQ(std::memcmp(&p.zone, &q.zone, 4), 0);
      EXPECT_EQ(std::memcmp(p.vertices, q.vertices, 4 * n), 0);
      EXPECT_EQ(p.normals == nullptr, q.normals == nullptr);
      if (p.normals) {
        EXPECT_EQ(std::memcmp(p.normals, q.normals, 4 * n), 0);
      }
      EXPECT_EQ(p.texCoords == nullptr, q.texCoords == nullptr);
      if (p.texCoords) {
        EXPECT_EQ(std::memcmp(p.texCoords, q.texCoords, sizeof(qVec2) * n), 0);
      }
      EXPECT_EQ(std::memcmp(p.colors, q.colors, sizeof(qVec3) * n), 0);
      // The light cache has no bytes in the file, so there is nothing to compare. The reader still
      // has to allocate one for each polygon.
      EXPECT_NE(q.lightCache, nullptr);
    }
  }

  Material* textured = nullptr;
  Material* flat = nullptr;
};

TEST_F(ModelFileTest, EmptyArrayWritesTwelveBytes) {
  // After the reset there is no array, so the section is the header alone: three 32-bit values for
  // the array size, the used count and the head of the free chain, which is -1 when there is none.
  gModReset();
  std::vector<uint8_t> bytes = write(0);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(modelGet32(bytes, 0), 0u);
  EXPECT_EQ(modelGet32(bytes, 8), 0xFFFFFFFFu);
  // Reading it back leaves no array.
  gModCreateModelArray();
  // An array exists again at this point, and reading a section of size 0 must remove it, so that
  // even index 0 gives null.
  EXPECT_EQ(read(bytes), 0);
  EXPECT_EQ(gModModelFromIndex(0), nullptr);
}

TEST_F(ModelFileTest, LayoutOfTwoTexturedTriangles) {
  // The size can be set once for each array, so the reset has to come first. Three records are
  // enough for one empty, one filled and one free.
  gModReset();
  SetModel3DArraySize(3);
  gModCreateModelArray();
  textured = intern(1, 1, 1, TextureAdd("wall"));
  gModModelNew();  // record 0 stays empty
  Model3D* m = pair(textured);
  gModModelAddRef(m);
  std::vector<uint8_t> bytes = write(3);
  // The 12-byte header and three records of 96 bytes make 300. After them come 48 bytes of
  // vertices, 12 for the normal, two polygon records of 36 and twice 84 bytes of corner data, 600
  // in all.
  const size_t block = 12 + 3 * 96;
  // Vertices and normals, the polygon records, then per polygon 12 + 12 + 24 + 36 bytes.
  ASSERT_EQ(bytes.size(), block + 12 * 4 + 12 * 1 + 72 + 2 * (12 + 12 + 24 + 36));
  EXPECT_EQ(modelGet32(bytes, 0), 3u);
  EXPECT_EQ(modelGet32(bytes, 4), 2u);
  EXPECT_EQ(modelGet32(bytes, 8), 2u);                          // record 2 is free
  // The last four bytes of a record have two uses. In a record with a model they give the file
  // offset of its arrays, in a free record the index of the next free one.
  EXPECT_EQ(modelGet32(bytes, 12 + 96 + 92), block);            // record 1's arrays
  EXPECT_EQ(modelGet32(bytes, 12 + 2 * 96 + 92), 0xFFFFFFFFu);  // the end of the free chain
  // The first polygon record starts at 300 + 48 + 12 = 360. Its word joins the corner count 3 with
  // the bit for normals, offset 4 holds the priority 2 passed in by pair(), and offset 28 holds
  // the material.
  const size_t polygons = block + 12 * 4 + 12;
  EXPECT_EQ(modelGet32(bytes, polygons), 3u | QPOLY_NORMALS);
  EXPECT_EQ(modelGet32(bytes, polygons + 4), 2u);
  EXPECT_EQ(static_cast<int>(modelGet32(bytes, polygons + 28)), gModMatlToIndex(textured));
}

TEST_F(ModelFileTest, RoundTripRestoresRecordsAndTheFreeChain) {
  // The empty record moves the filled model away from index 0, so a mix-up of indices would show.
  gModModelNew();
  Model3D* a = everything();
  gModModelAddRef(a);
  Model3D* gap = gModModelNew();
  Model3D* b = pair(flat);
  // Freeing a record between two used ones puts it at the head of the chain, in front of the
  // records at the end. A reader that simply chained free records anew would lose that order only
  // if it did not keep the head, so the index is checked at the end.
  gModModelFree(gap);
  // The indices are taken now because the reset below makes the three pointers useless.
  const int aIndex = gModModelToIndex(a), bIndex = gModModelToIndex(b), gapIndex = gModModelToIndex(gap);
  const int used = gModModelCount();
  std::vector<uint8_t> bytes = write(1750);

  // Read into a fresh array holding other models, which go.
  gModReset();
  gModCreateModelArray();
  // The materials are interned in the same order as during set-up, so each gets the index it has
  // in the file.
  textured = intern(1, 1, 1, TextureAdd("wall"));
  flat = intern(90, 20, 20);
  for (int i = 0; i < 5; ++i) pair(flat);
  // The material table stays as it was written: the indices match.
  ASSERT_EQ(read(bytes), 1750);
  // The five models made just before do not count any more: the section replaces the whole array
  // and adds nothing to it.
  EXPECT_EQ(gModModelCount(), used);
  Model3D* ra = gModModelFromIndex(aIndex);
  EXPECT_EQ(ra->polygons[0].material, textured);
  // The test set no pixel for the light, so this value is derived from its colour. A red of 200.4
  // must give the same pixel as 200.
  EXPECT_EQ(ra->lights[0].pixel, qVidColorToPixel(std::array<float, 3>{200, 0, 0}.data()));
  // The next record handed out is the one freed before writing.
  // A second write is the same file.
  EXPECT_EQ(write(1750), bytes);
  EXPECT_EQ(gModModelToIndex(gModModelNew()), gapIndex);
  EXPECT_EQ(gModModelFromIndex(bIndex)->polygons[1].material, flat);
}

TEST_F(ModelFileTest, ReadingOneRecord) {
  Model3D* a = everything();
  gModModelAddRef(a);
  gModModelAddRef(a);
  std::vector<uint8_t> bytes = write(1750);
  gModModelNew();
  gModModelNew();
  const int usedBefore = gModModelCount();
  FILE* f = fileOf(bytes);
  // The index selects a record in the file, while the model goes into a new record of the array in
  // memory. The models already there are not touched, which is why the original can be compared
  // with its copy.
  Model3D* copy = gModReadModel(f, gModModelToIndex(a));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  expectSame(a, copy);
  // The reference count comes from the file with the rest of the record, so the new model starts
  // with the two references of the original.
  EXPECT_EQ(copy->refCount, 2);
  // An index at the array size, or a free record, takes nothing.
  std::rewind(f);
  // The first index lies just past the last record. The second, 1700, is inside the array but was
  // free at the time of writing. Each attempt needs the file at the start of the section.
  EXPECT_EQ(gModReadModel(f, 1750), nullptr);
  std::rewind(f);
  EXPECT_EQ(gModReadModel(f, 1700), nullptr);
  // Just the successful read took a record; the two refused ones must not leave one behind.
  EXPECT_EQ(gModModelCount(), usedBefore + 1);
  std::fclose(f);
}

TEST_F(ModelFileTest, ReadingOneRecordBuildsStripsWhenSwitchedOn) {
  Model3D* a = pair(textured);
  std::vector<uint8_t> bytes = write(1750);
  for (int on : {0, 1}) {
    gModSetStripBuilding(on);
    FILE* f = fileOf(bytes);
    Model3D* m = gModReadModel(f, gModModelToIndex(a));
    std::fclose(f);
    ASSERT_NE(m, nullptr);
    // The two triangles share an edge, so with strip building on they become one strip; otherwise
    // both stay as written.
    EXPECT_EQ(m->polygonCount, on ? 1 : 2);
    EXPECT_EQ((m->polygons[0].word & QPOLY_STRIP) != 0, on == 1);
  }
  // The setting is not tied to a model, so it is switched off again for the tests that follow.
  gModSetStripBuilding(0);
}

// Each case damages a fresh copy of a valid section in one place. The reader has to refuse it
// before it gives up anything of the present array, because -1 promises the caller that the old
// models are still there.
TEST_F(ModelFileTest, DamagedSectionsLeaveTheArrayAsItWas) {
  gModReset();
  SetModel3DArraySize(4);
  gModCreateModelArray();
  textured = intern(1, 1, 1, TextureAdd("wall"));
  flat = intern(90, 20, 20);
  Model3D* m = everything();  // record 0: 4 + 4 vertices... see below
  gModModelAddRef(m);
  std::vector<uint8_t> good = write(4);
  const size_t rec = 12, arrays = modelGet32(good, rec + 92);
  const int vertices = m->vertexCount, normals = m->normalCount;
  // The arrays of record 0 lie in this order: vertices, normals, morph vectors, one light record
  // of 76 bytes and its two positions of 12. They start at 12 + 4 * 96 = 396. With 8 vertices and
  // 1 normal they take 204 + 100 bytes, so the polygon records begin at 700 and the corner data,
  // after three records of 36, at 808.
  const size_t polyRecords = arrays + 12 * (vertices + normals + vertices) + 76 + 24;
  const size_t corners0 = polyRecords + 3 * 36;  // the first polygon's vertex indices
  // Several values sit right at a limit. A free head of 4 is one past the last record, and a
  // cached polygon of 3 is one past the last polygon. The loop comes from linking record 3 back to
  // 1, so that the chain 1, 2, 3 has no end. A used count of 2 contradicts three free records out
  // of four. Material 7 lies inside the table but was not handed out, unlike 5000, which lies
  // beyond it.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"short header", [](auto& b) { b.resize(8); }},
      {"negative size", [](auto& b) { modelPut32(b, 0, 0xFFFFFFFFu); }},
      {"size beyond the file", [](auto& b) { modelPut32(b, 0, 5000); }},
      {"used count above the size", [](auto& b) { modelPut32(b, 4, 5); }},
      {"free head outside", [](auto& b) { modelPut32(b, 8, 4); }},
      {"free chain loop", [](auto& b) { modelPut32(b, 12 + 3 * 96 + 92, 1); }},
      {"used count disagrees with the chain", [](auto& b) { modelPut32(b, 4, 2); }},
      {"free record with a model", [](auto& b) { modelPut32(b, 12 + 96 + 16, 1); }},
      {"vertex count above 1024", [=](auto& b) { modelPut32(b, rec + 20, 1025); }},
      {"negative polygon count", [=](auto& b) { modelPut32(b, rec + 16, 0xFFFFFFFFu); }},
      {"morph count above the vertices", [=](auto& b) { modelPut32(b, rec + 28, vertices + 1); }},
      {"cached polygon index", [=](auto& b) { modelPut32(b, rec + 88, 3); }},
      {"two-corner polygon", [=](auto& b) { modelPut32(b, polyRecords, 2 | QPOLY_NORMALS); }},
      {"65-corner polygon", [=](auto& b) { modelPut32(b, polyRecords, 65 | QPOLY_NORMALS); }},
      {"255-corner polygon", [=](auto& b) { modelPut32(b, polyRecords, 255 | QPOLY_NORMALS); }},
      {"unknown polygon bit", [=](auto& b) { modelPut32(b, polyRecords, 3 | QPOLY_NORMALS | 0x800); }},
      {"material beyond the table", [=](auto& b) { modelPut32(b, polyRecords + 28, 5000); }},
      {"free material", [=](auto& b) { modelPut32(b, polyRecords + 28, 7); }},
      {"vertex index at the count", [=](auto& b) { modelPut32(b, corners0, static_cast<uint32_t>(vertices)); }},
      {"negative vertex index", [=](auto& b) { modelPut32(b, corners0 + 4, 0xFFFFFFFFu); }},
      {"normal index beyond", [=](auto& b) { modelPut32(b, corners0 + 12, static_cast<uint32_t>(normals)); }},
      {"point light positions beyond the file",
       [=](auto& b) { modelPut32(b, arrays + 12 * (2 * vertices + normals) + 12, 1u << 30); }},
      {"cut in the polygon arrays", [=](auto& b) { b.resize(corners0 + 10); }},
      {"cut in the colours", [](auto& b) { b.resize(b.size() - 4); }},
  };
  // Taken before the first damaged read, so that an array rebuilt at another address is noticed as
  // well.
  Model3D* kept = gModModelFromIndex(0);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    // Clearing the log makes the error count below belong to this case alone.
    qErrClearRecords();
    EXPECT_EQ(read(bytes), -1) << c.what;
    EXPECT_GT(qErrCount(), 0) << c.what;
    // Nothing changed: the same array, records and counts.
    EXPECT_EQ(gModGetModel3DArraySize(), 4) << c.what;
    EXPECT_EQ(gModModelFromIndex(0), kept) << c.what;
    EXPECT_EQ(gModModelCount(), 1) << c.what;
    EXPECT_EQ(kept->polygonCount, 3) << c.what;
  }
  // The undamaged section is still accepted at the end, so the refusals came from the damage and
  // left the reader in working order.
  EXPECT_EQ(read(good), 4);
}

}  // namespace
