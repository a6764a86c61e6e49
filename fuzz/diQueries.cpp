// Fuzzes the intersection queries: the bytes are played as a sequence of queries (kind, raw
// float coordinates, counts, option switches) against two small worlds of the same scene, one
// on a fixed and one on a virtual (wrapping) partition. Every query must end, stay within its
// result arrays and leave the engine usable; a hang is a failure.
//
// The seeds in fuzz/corpus/diQueries are short query sequences written by hand: each kind once
// with ordinary coordinates, and NaN, infinite and 1e30 coordinates.
#include <cstdint>
#include <cstring>

#include "fuzzInput.h"
#include "qClass.h"
#include "qError.h"
#include "qMath.h"
#include "qModel.h"

namespace {

// Hands out the input one value at a time. An exhausted input yields zeros instead of failing, so
// callers read whatever they need without checking the length; p moves only while n counts a byte
// left.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  float real() {
    // Assembled lowest byte first, so an input gives the same number on any host: 00 00 80 3F
    // becomes 0x3F800000, which is 1.0. No bit pattern is filtered, so NaN and infinities reach
    // the queries.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  // A braced list is evaluated left to right, which fixes the order of the bytes as x, y, z.
  qVec3 vec() { return {real(), real(), real()}; }
};

// A horizontal quad centred on the origin with half-side h. Height y is baked into the vertices,
// so it adds to the node's own translation.
Model3D* square(Material* m, float h, float y, int twoSided) {
  Model3D* model = gModModelNew();
  qVec3 p[4] = {{-h, y, -h}, {-h, y, h}, {h, y, h}, {h, y, -h}};
  gModModelAddPolygon(model, 4, p, nullptr, nullptr, 0, nullptr, nullptr, m, 0, twoSided, nullptr, nullptr);
  return model;
}

// An upright quad in the plane x = 0, two-sided, reaching h up, down and along z from the node's
// position.
Model3D* wall(Material* m, float h) {
  Model3D* model = gModModelNew();
  qVec3 p[4] = {{0, -h, -h}, {0, h, -h}, {0, h, h}, {0, -h, h}};
  gModModelAddPolygon(model, 4, p, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr, nullptr);
  return model;
}

gw_node* buildWorld(Material* m, int wrapping) {
  gw_node* w = gwWorldNew();
  gwNodeSetDescription(w, "world");
  gwWorldSetOrigin(w, 0, 0);
  gwWorldSetExtents(w, 400, -400);
  gwWorldSetPartition(w, 100, -100);
  auto put = [&](Model3D* model, float x, float y, float z, const char* name) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwNodeSetModel(n, model);
    gwObject3DSetTranslate(n, x, y, z);
    gwListFlushUpdates();
    gwNodeAddChild(w, n);
    return n;
  };
  // Sixteen tiles of side 100 cover the 400 by 400 extents, one per partition cell: i = 3, j = 3
  // is centred at (350, -350) and spans x 300 to 400, z -300 to -400.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) put(square(m, 50, 0, 1), 50 + 100.0f * i, 0, -50 - 100.0f * j, "ground");
  gw_node* target = put(square(m, 3, 5, 0), 120, 0, -220, "tgt_a");
  gwNodeSetProximity(target, 1);
  target->flags |= GW_NODE_SIGHT_TEST;
  put(wall(m, 20), 150, 10, -150, "wall");
  gw_node* crate = put(wall(m, 5), 250, 5, -250, "crate");
  gwNodeSetIntersectBBox(crate, 1);
  // Spans 170 to 230 in x and -170 to -230 in z, so it straddles the corner where four cells meet,
  // while the other named objects each fit inside one cell.
  gw_node* land = put(square(m, 30, 40, 0), 200, 0, -200, "tgt_land");
  gwNodeSetLandmark(land, 1);
  if (wrapping) {
    gwWorldSetVirtualPartition(w, 1);
    gwWorldSetVirtualPartitionMapSize(w, 2, 2);
  }
  return w;
}

gw_node* gWorlds[2];

// Runs once per process. Both worlds are then kept and queried by every later input.
void start() {
  static bool started = false;
  if (started) return;
  started = true;
  qErrSetEcho(0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  qMatStackReset();
  Material t{};
  MatlNew(&t);
  Material* m = gModMatlGet(&t);
  gWorlds[0] = buildWorld(m, 0);
  gWorlds[1] = buildWorld(m, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  start();
  qErrClearRecords();
  Bytes in{data, size};
  gw_di_result results[32] = {};
  qVec3 points[32] = {};
  // Each operation takes one byte for the world (lowest bit) and one for the kind. An operation
  // begun on the last bytes is completed with zeros, and 64 operations is the cap.
  for (int op = 0; op < 64 && in.n; ++op) {
    gw_node* world = gWorlds[in.byte() & 1];
    const uint8_t kind = in.byte();
    switch (kind % 9) {
      case 0: {
        const qVec3 p = in.vec();
        gwDIPoint(world, results, p.x, p.y, p.z);
        break;
      }
      case 1: {
        const qVec3 p = in.vec();
        gwDIGroundHeight(world, &p, results);
        break;
      }
      case 2: {
        // At most 31, which stays within the 32 entries of points.
        const int count = in.byte() % 32;
        for (int i = 0; i < count; ++i) points[i] = in.vec();
        gwDIPoints(world, points, count, in.real(), results);
        break;
      }
      case 3: {
        const qVec3 a = in.vec(), b = in.vec();
        gwDISegment(world, results, a.x, a.y, a.z, b.x, b.y, b.z);
        break;
      }
      case 4: {
        const qVec3 a = in.vec(), b = in.vec();
        gwDISegmentNearest(world, &a, &b, results);
        break;
      }
      case 5: {
        const int count = in.byte() % 32;
        for (int i = 0; i < count; ++i) points[i] = in.vec();
        gwDISegments(world, points, count, results);
        break;
      }
      case 6: {
        const qVec3 c = in.vec();
        const uint8_t flags = in.byte();
        gwDIRadius(world, &c, (flags & 4) ? "tgt" : nullptr, in.real(), flags & 1, flags & 2, results);
        break;
      }
      case 7: {
        // These options outlive the operation and shape the queries after it. A flags byte of 0x0B
        // turns on first-hit, static-only and the exclude flag, and leaves moved-after off.
        const uint8_t flags = in.byte();
        gwDISetFirstHitOnly(flags & 1);
        gwDISetStaticOnly((flags >> 1) & 1);
        gwDISetMovedAfter((flags >> 2) & 1, static_cast<int8_t>(in.byte()));
        gwDISetExcludeFlags((flags & 8) ? GW_NODE_SIGHT_EXCLUDE : 0u);
        break;
      }
      default: gwDISetFirstHitOnly(0); break;
    }
    // Checks all 32 entries, including those this query left alone; they hold zeros or earlier
    // results.
    for (const gw_di_result& r : results)
      if (r.count > GW_DI_MAX_HITS || r.nearest_count > GW_DI_MAX_HITS) __builtin_trap();
  }
  // The options are global, so they are put back here to keep one input from changing how the next
  // behaves.
  gwDIResetOptions();
  if (qMatStackDepth() != 0) __builtin_trap();
  return 0;
}
