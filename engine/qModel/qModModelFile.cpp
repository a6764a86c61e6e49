// The model section of the scene file.
//
// Little-endian: i32 array size, i32 used count, i32 free head; the 96-byte record of every
// model of the array in index order (free ones included; a free record's link word is its
// free-chain link, a record with arrays holds the file offset of its array block there); then
// each record's array block: vertices, normals, morph vectors (12 bytes each), point lights
// (76 bytes each, then each light's positions), polygons (36 bytes each, the material as its
// index in the material section), then per polygon its vertex indices, normal indices (with
// QPOLY_NORMALS), texture coordinates (textured material) and colours. Pointer fields are
// written as 1 when the array is there and 0 when it is not; readers never use them.
//
// Everything read is checked before the engine sees it: a damaged section is reported and
// leaves the model array as it was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qModLocal.h"
#include "qPool.h"
#include "qVideo.h"

namespace {

constexpr size_t kHeader = 12;
constexpr size_t kRecord = 96;
constexpr size_t kPolygon = 36;
constexpr size_t kLight = 76;
constexpr int kRecordsPerPiece = 256;  // records read or written at once
constexpr int kMaxCorners = Q_POLY_SLOTS;
constexpr uint32_t kPolygonBits = QPOLY_COUNT_MASK | QPOLY_BACKFACE | QPOLY_NORMALS | QPOLY_STRIP;

uint32_t present(const void* p) { return p ? 1u : 0u; }

// ---- packing -------------------------------------------------------------------------------------

void packRecord(const Model3D& m, uint8_t* p) {
  std::memset(p, 0, kRecord);
  if (!m.inUse) {
    modPut32(p + 92, static_cast<uint32_t>(m.link));
    return;
  }
  modPut32(p + 0, static_cast<uint32_t>(m.displayMode));
  modPut32(p + 4, static_cast<uint32_t>(m.facadeKind));
  modPut32(p + 8, m.flags);
  modPut32(p + 12, static_cast<uint32_t>(m.refCount));
  modPut32(p + 16, static_cast<uint32_t>(m.polygonCount));
  modPut32(p + 20, static_cast<uint32_t>(m.vertexCount));
  modPut32(p + 24, static_cast<uint32_t>(m.normalCount));
  modPut32(p + 28, static_cast<uint32_t>(m.morphCount));
  modPut32(p + 32, static_cast<uint32_t>(m.lightCount));
  modPutF(p + 36, m.morphWeight);
  modPutF(p + 40, m.scrollU);
  modPutF(p + 44, m.scrollV);
  modPut32(p + 48, m.scrollStamp);
  modPut32(p + 52, present(m.polygons));
  modPut32(p + 56, present(m.vertices));
  modPut32(p + 60, present(m.normals));
  modPut32(p + 64, present(m.lights));
  modPut32(p + 68, present(m.morph));
  modPutF(p + 72, m.center.x);
  modPutF(p + 76, m.center.y);
  modPutF(p + 80, m.center.z);
  modPutF(p + 84, m.radius);
  modPut32(p + 88, static_cast<uint32_t>(m.hitCache));
  modPut32(p + 92, static_cast<uint32_t>(m.link));
}

// The record's fields; its pointers null, not yet in use.
void unpackRecord(const uint8_t* p, Model3D* m) {
  *m = Model3D{};
  m->displayMode = static_cast<int32_t>(modGet32(p + 0));
  m->facadeKind = static_cast<int32_t>(modGet32(p + 4));
  m->flags = modGet32(p + 8);
  m->refCount = static_cast<int32_t>(modGet32(p + 12));
  m->polygonCount = static_cast<int32_t>(modGet32(p + 16));
  m->vertexCount = static_cast<int32_t>(modGet32(p + 20));
  m->normalCount = static_cast<int32_t>(modGet32(p + 24));
  m->morphCount = static_cast<int32_t>(modGet32(p + 28));
  m->lightCount = static_cast<int32_t>(modGet32(p + 32));
  m->morphWeight = modGetF(p + 36);
  m->scrollU = modGetF(p + 40);
  m->scrollV = modGetF(p + 44);
  m->scrollStamp = modGet32(p + 48);
  m->center = {modGetF(p + 72), modGetF(p + 76), modGetF(p + 80)};
  m->radius = modGetF(p + 84);
  m->hitCache = static_cast<int32_t>(modGet32(p + 88));
  m->link = static_cast<int32_t>(modGet32(p + 92));
}

void packLight(const ModelPointLight& l, uint8_t* p) {
  modPut32(p + 0, static_cast<uint32_t>(l.kind));
  modPut32(p + 4, static_cast<uint32_t>(l.blink));
  modPutF(p + 8, l.period);
  modPut32(p + 12, static_cast<uint32_t>(l.positionCount));
  modPutF(p + 16, l.timer);
  modPut32(p + 20, l.stepColor);
  modPut16(p + 24, static_cast<uint16_t>(l.priority));
  modPut16(p + 26, l.reserved0);
  for (int c = 0; c < 3; ++c) modPutF(p + 28 + 4 * c, l.color[c]);
  modPut16(p + 40, l.pixel);
  modPut16(p + 42, l.reserved1);
  modPut32(p + 44, present(l.positions));
  modPutF(p + 48, l.fadeNear);
  modPutF(p + 52, l.fadeFar);
  modPutF(p + 56, l.fadeInvRange);
  modPut32(p + 60, static_cast<uint32_t>(l.sprite));
  for (int i = 0; i < 3; ++i) modPut32(p + 64 + 4 * i, l.params[i]);
}

void unpackLight(const uint8_t* p, ModelPointLight* l) {
  *l = ModelPointLight{};
  l->kind = static_cast<int32_t>(modGet32(p + 0));
  l->blink = static_cast<int32_t>(modGet32(p + 4));
  l->period = modGetF(p + 8);
  l->positionCount = static_cast<int32_t>(modGet32(p + 12));
  l->timer = modGetF(p + 16);
  l->stepColor = modGet32(p + 20);
  l->priority = static_cast<int16_t>(modGet16(p + 24));
  l->reserved0 = modGet16(p + 26);
  for (int c = 0; c < 3; ++c) l->color[c] = modGetF(p + 28 + 4 * c);
  l->pixel = modGet16(p + 40);
  l->reserved1 = modGet16(p + 42);
  l->fadeNear = modGetF(p + 48);
  l->fadeFar = modGetF(p + 52);
  l->fadeInvRange = modGetF(p + 56);
  l->sprite = static_cast<int32_t>(modGet32(p + 60));
  for (int i = 0; i < 3; ++i) l->params[i] = modGet32(p + 64 + 4 * i);
}

void packPolygon(const ModelPolygon& poly, int32_t material, uint8_t* p) {
  modPut32(p + 0, poly.word);
  modPut32(p + 4, static_cast<uint32_t>(poly.priority));
  modPut32(p + 8, present(poly.vertices));
  modPut32(p + 12, present(poly.normals));
  modPut32(p + 16, present(poly.texCoords));
  modPut32(p + 20, present(poly.colors));
  modPut32(p + 24, 0);  // the lighting cache is not stored
  modPut32(p + 28, static_cast<uint32_t>(material));
  p[32] = poly.zone.count;
  for (int i = 0; i < 3; ++i) p[33 + i] = poly.zone.ids[i];
}

// ---- writing -------------------------------------------------------------------------------------

struct Out {
  FILE* file;
  bool ok = true;
  void put(const void* data, size_t n) {
    if (ok && n && std::fwrite(data, n, 1, file) != 1) ok = false;
  }
  void vec3s(const qVec3* v, int n) {
    std::vector<uint8_t> b(12 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      modPutF(&b[12 * i], v ? v[i].x : 0.0f);
      modPutF(&b[12 * i + 4], v ? v[i].y : 0.0f);
      modPutF(&b[12 * i + 8], v ? v[i].z : 0.0f);
    }
    put(b.data(), b.size());
  }
  void ints(const int32_t* v, int n) {
    std::vector<uint8_t> b(4 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) modPut32(&b[4 * i], static_cast<uint32_t>(v ? v[i] : 0));
    put(b.data(), b.size());
  }
};

// One record's array block; true when anything was written.
bool writeArrays(Out& out, const Model3D& m) {
  bool wrote = false;
  if (m.vertexCount > 0) out.vec3s(m.vertices, m.vertexCount), wrote = true;
  if (m.normalCount > 0) out.vec3s(m.normals, m.normalCount), wrote = true;
  if (m.morphCount > 0) out.vec3s(m.morph, m.morphCount), wrote = true;
  if (m.lightCount > 0 && m.lights) {
    std::vector<uint8_t> b(kLight * static_cast<size_t>(m.lightCount));
    for (int l = 0; l < m.lightCount; ++l) packLight(m.lights[l], &b[kLight * l]);
    out.put(b.data(), b.size());
    for (int l = 0; l < m.lightCount; ++l)
      if (m.lights[l].positionCount > 0) out.vec3s(m.lights[l].positions, m.lights[l].positionCount);
    wrote = true;
  }
  if (m.polygonCount > 0 && m.polygons) {
    std::vector<uint8_t> b(kPolygon * static_cast<size_t>(m.polygonCount));
    for (int i = 0; i < m.polygonCount; ++i)
      packPolygon(m.polygons[i], gModMatlToIndex(m.polygons[i].material), &b[kPolygon * i]);
    out.put(b.data(), b.size());
    for (int i = 0; i < m.polygonCount; ++i) {
      const ModelPolygon& p = m.polygons[i];
      const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
      if (n == 0) continue;
      out.ints(p.vertices, n);
      if (p.word & QPOLY_NORMALS) out.ints(p.normals, n);
      if (p.material && (p.material->flags & QMATL_TEXTURED)) {
        std::vector<uint8_t> t(8 * static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
          modPutF(&t[8 * c], p.texCoords ? p.texCoords[c].x : 0.0f);
          modPutF(&t[8 * c + 4], p.texCoords ? p.texCoords[c].y : 0.0f);
        }
        out.put(t.data(), t.size());
      }
      if (p.colors) {
        out.vec3s(p.colors, n);
      } else {
        std::vector<qVec3> white(n, qVec3{255, 255, 255});
        out.vec3s(white.data(), n);
      }
    }
    wrote = true;
  }
  return wrote;
}

// ---- reading -------------------------------------------------------------------------------------

// A file being read, with the bytes left after its position.
struct In {
  FILE* file;
  long size = -1;
  explicit In(FILE* f) : file(f) {
    long at = std::ftell(f);
    if (at >= 0 && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fseek(f, at, SEEK_SET);
  }
  // Bytes between the position and the end (0 when unknown).
  uint64_t left() const {
    long at = std::ftell(file);
    return (size < 0 || at < 0 || at > size) ? 0 : static_cast<uint64_t>(size - at);
  }
  bool fits(uint64_t count, uint64_t each) const { return count == 0 || count <= left() / each; }
  bool get(void* data, size_t n) { return n == 0 || std::fread(data, n, 1, file) == 1; }
};

int fail(const char* message) {
  Q_REPORT(QERR_FAILURE, "%s", message);
  return -1;
}

int damaged(const char* what, long value) {
  Q_REPORT(QERR_FAILURE, "Damaged model section: %s (%ld)", what, value);
  return -1;
}

// n vectors into a new array; false on a short read (nothing kept).
bool readVec3s(In& in, int n, qVec3** out) {
  if (!in.fits(static_cast<uint64_t>(n), 12)) return false;
  std::vector<uint8_t> b(12 * static_cast<size_t>(n));
  if (!in.get(b.data(), b.size())) return false;
  auto* v = static_cast<qVec3*>(std::malloc(sizeof(qVec3) * n));
  for (int i = 0; i < n; ++i) v[i] = {modGetF(&b[12 * i]), modGetF(&b[12 * i + 4]), modGetF(&b[12 * i + 8])};
  *out = v;
  return true;
}

// n indices, each below limit, into a new array; 1 short read, 2 an index out of range.
int readIndices(In& in, int n, int limit, int32_t** out) {
  if (!in.fits(static_cast<uint64_t>(n), 4)) return 1;
  std::vector<uint8_t> b(4 * static_cast<size_t>(n));
  if (!in.get(b.data(), b.size())) return 1;
  auto* v = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
  for (int i = 0; i < n; ++i) {
    v[i] = static_cast<int32_t>(modGet32(&b[4 * i]));
    if (v[i] < 0 || v[i] >= limit) {
      std::free(v);
      return 2;
    }
  }
  *out = v;
  return 0;
}

// The counts of a record in use that drawing and the queries can take.
const char* badCounts(const Model3D& m) {
  if (m.polygonCount < 0) return "polygon count";
  if (m.vertexCount < 0 || m.vertexCount > Q_WORK_VERTICES) return "vertex count";
  if (m.normalCount < 0 || m.normalCount > Q_WORK_VERTICES) return "normal count";
  if (m.morphCount < 0 || m.morphCount > m.vertexCount) return "morph vector count";
  if (m.lightCount < 0) return "point light count";
  if (m.hitCache != 0 && (m.hitCache < 0 || m.hitCache >= m.polygonCount)) return "cached polygon index";
  return nullptr;
}

int readArrays(In& in, Model3D* model) {
  Model3D& m = *model;
  modShapeChanged(model);
  if (const char* what = badCounts(m)) {
    m.polygonCount = m.vertexCount = m.normalCount = m.morphCount = m.lightCount = 0;
    return damaged(what, 0);
  }
  // Each count is set again once its array is there, so that a failed read can free what it
  // attached.
  const int vertices = m.vertexCount, normals = m.normalCount, morphs = m.morphCount;
  const int lights = m.lightCount, polygons = m.polygonCount;
  m.polygonCount = m.vertexCount = m.normalCount = m.morphCount = m.lightCount = 0;
  if (vertices > 0) {
    if (!readVec3s(in, vertices, &m.vertices)) return fail("Error reading Brelk Model3D vertex data.");
    m.vertexCount = vertices;
  }
  if (normals > 0) {
    if (!readVec3s(in, normals, &m.normals)) return fail("Error reading Brelk Model3D vertex normal data.");
    m.normalCount = normals;
  }
  if (morphs > 0) {
    if (!readVec3s(in, morphs, &m.morph)) return fail("Error reading Brelk Model3D morph vertex data.");
    m.morphCount = morphs;
  }

  if (lights > 0) {
    if (!in.fits(static_cast<uint64_t>(lights), kLight)) return fail("Error reading Brelk Model3D point light data.");
    std::vector<uint8_t> b(kLight * static_cast<size_t>(lights));
    if (!in.get(b.data(), b.size())) return fail("Error reading Brelk Model3D point light data.");
    m.lights = static_cast<ModelPointLight*>(std::calloc(lights, sizeof(ModelPointLight)));
    m.lightCount = lights;
    for (int l = 0; l < lights; ++l) {
      ModelPointLight& light = m.lights[l];
      unpackLight(&b[kLight * l], &light);
      const int positions = light.positionCount;
      light.positionCount = 0;
      if (positions < 0) return damaged("point light position count", positions);
      auto round = [](float c) { return static_cast<float>(qFtoiTrunc(c + 0.5f)); };
      const float rgb[3] = {round(light.color[0]), round(light.color[1]), round(light.color[2])};
      light.pixel = static_cast<uint16_t>(qVidColorToPixel(rgb));
      if (positions > 0 && !readVec3s(in, positions, &light.positions))
        return fail("Error reading Brelk Model3D point light data.");
      light.positionCount = positions;
    }
  }

  if (polygons > 0) {
    if (!in.fits(static_cast<uint64_t>(polygons), kPolygon)) return fail("Error reading Brelk Model3D polygon buffer.");
    std::vector<uint8_t> b(kPolygon * static_cast<size_t>(polygons));
    if (!in.get(b.data(), b.size())) return fail("Error reading Brelk Model3D polygon buffer.");
    m.polygons = static_cast<ModelPolygon*>(std::calloc(polygons, sizeof(ModelPolygon)));
    for (int i = 0; i < polygons; ++i) {
      const uint8_t* p = &b[kPolygon * i];
      ModelPolygon& poly = m.polygons[i];
      poly.word = modGet32(p);
      poly.priority = static_cast<int32_t>(modGet32(p + 4));
      const int32_t material = static_cast<int32_t>(modGet32(p + 28));
      poly.zone.count = p[32];
      for (int z = 0; z < 3; ++z) poly.zone.ids[z] = p[33 + z];
      const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
      if ((poly.word & ~kPolygonBits) || n < 3 || n > kMaxCorners) return damaged("polygon word", poly.word);
      if (material != -1) {
        poly.material = gModMatlFromIndex(material);
        if (!poly.material) return damaged("material index", material);
      }
    }
    for (int i = 0; i < polygons; ++i) {
      ModelPolygon& poly = m.polygons[i];
      const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
      m.polygonCount = i + 1;  // the polygon's arrays are freed with the model from here on
      switch (readIndices(in, n, vertices, &poly.vertices)) {
        case 1: return fail("Error reading Brelk Model3D polygon vertex index.");
        case 2: return damaged("vertex index beyond the model's vertices", i);
      }
      if (poly.word & QPOLY_NORMALS) switch (readIndices(in, n, normals, &poly.normals)) {
          case 1: return fail("Error reading Brelk Model3D polygon vertex normal index.");
          case 2: return damaged("normal index beyond the model's normals", i);
        }
      if (poly.material && (poly.material->flags & QMATL_TEXTURED)) {
        std::vector<uint8_t> t(8 * static_cast<size_t>(n));
        if (!in.get(t.data(), t.size())) return fail("Error reading Brelk Model3D polygon texture vertex data.");
        poly.texCoords = static_cast<qVec2*>(std::malloc(sizeof(qVec2) * n));
        for (int c = 0; c < n; ++c) poly.texCoords[c] = {modGetF(&t[8 * c]), modGetF(&t[8 * c + 4])};
      }
      if (!readVec3s(in, n, &poly.colors)) return fail("Error reading Brelk Model3D polygon vertex color data.");
      poly.lightCache = static_cast<float*>(std::calloc(n, sizeof(float)));
    }
  }
  return 0;
}

// Reads a record's arrays into a staged record; on failure its arrays are freed again.
int readArraysOrClear(In& in, Model3D* model) {
  if (readArrays(in, model) == 0) return 0;
  modModelClear(model);
  return -1;
}

}  // namespace

// ---- the section -------------------------------------------------------------------------------------

int gModWriteModels(FILE* file) {
  if (!file) return 0;
  const int size = gMod.models ? gMod.arraySize : 0;
  uint8_t head[kHeader];
  modPut32(head, static_cast<uint32_t>(size));
  modPut32(head + 4, static_cast<uint32_t>(gMod.models ? gMod.usedCount : 0));
  modPut32(head + 8, static_cast<uint32_t>(gMod.models ? gMod.freeHead : -1));
  Out out{file};
  for (int w = 0; w < 3; ++w) {
    out.ok = true;
    out.put(head + 4 * w, 4);
    if (!out.ok) Q_REPORT(QERR_FAILURE, "Error writing Brelk Model3D buffer header data.");
  }
  if (size == 0) return 0;

  out.ok = true;
  const long recordsAt = std::ftell(file);
  // The array blocks go after room for the records, then the records into the room (a record
  // names where its arrays start), a piece at a time. The room is skipped, not written: the
  // records fill it.
  if (recordsAt < 0 || std::fseek(file, recordsAt + static_cast<long>(kRecord) * size, SEEK_SET) != 0) out.ok = false;
  std::vector<uint8_t> piece(kRecord * static_cast<size_t>(std::min(size, kRecordsPerPiece)));
  for (int i = 0; i < size && out.ok; ++i) {
    Model3D& m = gMod.models[i];
    if (!m.inUse) continue;
    const long at = std::ftell(file);
    if (m.refCount <= 0) Q_REPORT(QERR_WARNING, "Writing Brelk Model3D buffer data for model that has no parents.");
    if (writeArrays(out, m)) m.link = static_cast<int32_t>(at);
  }
  if (!out.ok) Q_REPORT(QERR_FAILURE, "Error writing model3d buffer.");
  const bool arraysOk = out.ok;
  const long end = std::ftell(file);
  out.ok = true;
  if (recordsAt < 0 || std::fseek(file, recordsAt, SEEK_SET) != 0) out.ok = false;
  for (int first = 0; first < size; first += kRecordsPerPiece) {
    const int n = std::min(kRecordsPerPiece, size - first);
    for (int k = 0; k < n; ++k) packRecord(gMod.models[first + k], &piece[kRecord * static_cast<size_t>(k)]);
    out.put(piece.data(), kRecord * static_cast<size_t>(n));
  }
  if (end < 0 || std::fseek(file, end, SEEK_SET) != 0) out.ok = false;
  if (!out.ok) Q_REPORT(QERR_FAILURE, "Error writing model3d buffer.");
  return (out.ok && arraysOk) ? size : 0;
}

int gModReadModels(FILE* file) {
  if (!file) return -1;
  In in(file);
  uint8_t head[kHeader];
  if (!in.get(head, sizeof head)) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk Model3D buffer data.");
    return fail("Error reading Brelk Model3D buffer header data.");
  }
  const int32_t size = static_cast<int32_t>(modGet32(head));
  const int32_t used = static_cast<int32_t>(modGet32(head + 4));
  const int32_t freeHead = static_cast<int32_t>(modGet32(head + 8));
  if (size < 0) return damaged("array size", size);
  if (size == 0) {
    // The stored engine had no model array: neither has this one now.
    modFreeModelArray();
    return 0;
  }
  if (!in.fits(static_cast<uint64_t>(size), kRecord)) return fail("Error reading Brelk Model3D buffer data.");
  if (used < 0 || used > size) return damaged("used count", used);
  if (freeHead < -1 || freeHead >= size) return damaged("free head", freeHead);

  // Every record's link word, and a copy of each record that holds anything besides it (the
  // engine writes a free record as zeros and its link), read a piece at a time. A file holds a
  // record for every model of the array, most of them free: only the models in use are staged.
  std::vector<int32_t> links(static_cast<size_t>(size));
  std::vector<int32_t> recordAt(static_cast<size_t>(size), -1);
  std::vector<uint8_t> records;
  {
    std::vector<uint8_t> piece(kRecord * static_cast<size_t>(std::min(size, kRecordsPerPiece)));
    for (int first = 0; first < size; first += kRecordsPerPiece) {
      const int n = std::min(kRecordsPerPiece, size - first);
      if (!in.get(piece.data(), kRecord * static_cast<size_t>(n)))
        return fail("Error reading Brelk Model3D buffer data.");
      for (int k = 0; k < n; ++k) {
        const uint8_t* p = &piece[kRecord * static_cast<size_t>(k)];
        links[first + k] = static_cast<int32_t>(modGet32(p + 92));
        if (qPoolAllZero(p, 92)) continue;
        recordAt[first + k] = static_cast<int32_t>(records.size());
        records.insert(records.end(), p, p + kRecord);
      }
    }
  }
  // A record of zeros but for its link word, as unpacked.
  const auto emptyRecord = [](int32_t link) {
    uint8_t p[kRecord] = {};
    modPut32(p + 92, static_cast<uint32_t>(link));
    Model3D m;
    unpackRecord(p, &m);
    return m;
  };

  // The free chain decides which records are free: each at most once, inside the array, and
  // with nothing in it.
  std::vector<uint8_t> isFree(static_cast<size_t>(size), 0);
  int freeCount = 0;
  for (int i = freeHead; i != -1; i = links[i]) {
    if (i < 0 || i >= size || isFree[i]) return damaged("free chain", i);
    if (recordAt[i] >= 0) return damaged("free record holds a model", i);
    isFree[i] = 1;
    ++freeCount;
  }
  if (freeCount != size - used) return damaged("free records besides the used count", freeCount);

  std::vector<Model3D> staged;  // the records in use, in index order
  staged.reserve(static_cast<size_t>(used));
  auto dropStaged = [&staged] {
    for (Model3D& m : staged)
      if (m.inUse) modModelClear(&m);
  };
  for (int i = 0; i < size; ++i) {
    if (isFree[i]) continue;
    Model3D& m = staged.emplace_back();
    if (recordAt[i] >= 0) {
      unpackRecord(&records[static_cast<size_t>(recordAt[i])], &m);
      if (m.refCount <= 0) Q_REPORT(QERR_WARNING, "Reading Brelk Model3D buffer data for model that has no parents.");
    } else {
      m = emptyRecord(links[i]);
    }
    m.inUse = 1;
    if (readArraysOrClear(in, &m) != 0) {
      dropStaged();
      return -1;
    }
  }

  // Commit: the old records go, the array takes the stored size and records.
  if (gMod.models) {
    for (int i = 0; i < gMod.arraySize; ++i)
      if (gMod.models[i].inUse) modModelClear(&gMod.models[i]);
  }
  if (!gMod.models || gMod.arraySize < size) {
    auto* grown = static_cast<Model3D*>(std::realloc(gMod.models, sizeof(Model3D) * static_cast<size_t>(size)));
    if (!grown) {
      dropStaged();
      return fail("Error reading Brelk Model3D buffer data.");
    }
    gMod.models = grown;
  }
  const Model3D empty = emptyRecord(0);
  for (int i = 0, k = 0; i < size; ++i) {
    if (isFree[i]) {
      std::memcpy(static_cast<void*>(&gMod.models[i]), &empty, sizeof(Model3D));
      gMod.models[i].link = links[i];
    } else {
      std::memcpy(static_cast<void*>(&gMod.models[i]), &staged[static_cast<size_t>(k++)], sizeof(Model3D));
    }
  }
  gMod.arraySize = size;
  gMod.usedCount = used;
  gMod.freeHead = freeHead;
  return size;
}

int gModReadModelArrays(FILE* file, Model3D* model) {
  if (!file || !model) return -1;
  In in(file);
  return readArraysOrClear(in, model);
}

Model3D* gModReadModel(FILE* file, int index) {
  if (!file) return nullptr;
  In in(file);
  const long start = std::ftell(file);
  uint8_t head[kHeader];
  if (start < 0 || !in.get(head, sizeof head)) return nullptr;
  const int32_t size = static_cast<int32_t>(modGet32(head));
  if (size <= 0 || index < 0 || index >= size) return nullptr;
  uint8_t record[kRecord];
  if (std::fseek(file, start + static_cast<long>(kHeader + kRecord * static_cast<size_t>(index)), SEEK_SET) != 0 ||
      !in.get(record, sizeof record))
    return nullptr;
  if (qPoolAllZero(record, 92)) {
    Q_REPORT(QERR_FAILURE, "No model stored at index %d of the model section", index);
    return nullptr;
  }
  Model3D stored;
  unpackRecord(record, &stored);
  const bool hasArrays =
      stored.vertexCount || stored.normalCount || stored.morphCount || stored.lightCount || stored.polygonCount;
  if (hasArrays && (stored.link < 0 || std::fseek(file, stored.link, SEEK_SET) != 0)) {
    Q_REPORT(QERR_FAILURE, "Damaged model section: array block offset %d", stored.link);
    return nullptr;
  }

  Model3D* model = gModModelNew();
  const int32_t link = model->link;
  stored.link = link;
  stored.inUse = 1;
  *model = stored;
  if (readArraysOrClear(in, model) != 0) {
    // A record that could not be read is given back whatever its stored reference count.
    model->refCount = 0;
    gModModelFree(model);
    return nullptr;
  }
  if (gModGetStripBuilding()) gModBuildStrips(model, 0x7FFFFFFF, 4);
  return model;
}
