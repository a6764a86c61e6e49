// Fuzzes the deformable-terrain client: the input's first bytes are a "declient.qrd" text (its
// length in the first two bytes), the rest a run of records as saves and peers hand them over
// (a selector byte, then a 52-byte feature item, a 40-byte crater or a 44-byte quicksand
// request), each built on a world of 2 x 2 cells of cut-able ground. Nothing may read outside
// what it was given, and removing every feature gives back every node and the ground's models.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzzScratch.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qMath.h"
#include "qModel.h"
#include "qReader.h"

namespace {

gw_node* groundQuad(gw_node* world, Material* material, int column, int row) {
  const float x0 = 100.0f * column, x1 = x0 + 100, z0 = -100.0f * row, z1 = z0 - 100;
  qVec3 p[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
  qVec2 uv[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  Model3D* m = gModModelNew();
  gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, material, 0, 0, nullptr, nullptr);
  gw_node* n = gwObject3DNew();
  n->flags |= GW_NODE_CAN_MODIFY;
  gwNodeSetModel(n, m);
  gwListFlushUpdates();
  gwWorldPlaceChild(world, n, column, row);
  return n;
}

std::string fileBytes(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    const std::filesystem::path d = FuzzScratchDir("dec");
    static std::string kept = d.string();
    // The client finds its file on the reader search path.
    qRdrAddPath(kept.c_str());
    return d.string();
  }();
  size_t textSize = size >= 2 ? static_cast<size_t>(data[0] | data[1] << 8) : 0;
  if (textSize > size - (size >= 2 ? 2 : size)) textSize = size >= 2 ? size - 2 : 0;
  const uint8_t* text = data + (size >= 2 ? 2 : size);
  FILE* f = std::fopen((dir + "/declient.qrd").c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(text, 1, textSize, f);
  std::fclose(f);

  qMatStackReset();
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  qEffInit();
  gw_node* world = gwWorldNew();
  gwWorldSetOrigin(world, 0, 0);
  gwWorldSetExtents(world, 200, -200);
  gwWorldSetPartition(world, 100, -100);
  gwWorldSetPartitionMaxDECFeatureCount(world, 3);
  Material t{};
  MatlNew(&t);
  t.flags |= QMATL_TEXTURED;
  t.texture = TextureAdd("ground");
  Material* grass = gModMatlGet(&t);
  gw_node* ground[4];
  for (int i = 0; i < 4; ++i) ground[i] = groundQuad(world, grass, i % 2, i / 2);
  // The ground is the same for every input, so its scene file (what removing a feature reads
  // the ground's models back from) is written once. Later inputs settle the scene as writing
  // does and name the file; the second input writes it again once to show the bytes are equal.
  static int inputs = 0;
  const std::string scene = dir + "/scene.qbd";
  if (inputs++ < 2) {
    const std::string path = inputs == 1 ? scene : dir + "/again.qbd";
    if (gClsWriteQBDFile(path.c_str()) != 0) std::abort();
    if (inputs == 2 && fileBytes(path) != fileBytes(scene)) std::abort();
  } else {
    gwListFlushUpdates();
    gwWorldUpdate(world);
    gwWorldSettleCellBoxes(world);
    gwListPurge();
    gwListFreeQueued();
  }
  gClsSetSceneFileName(scene.c_str());
  const int baseline = gwNodeCountUsed();

  qDecInit(world);
  const uint8_t* p = text + textSize;
  const uint8_t* end = data + size;
  for (int records = 0; p < end && records < 16; ++records) {
    const int selector = *p++ % 4;
    const size_t need = selector == 0   ? QDEC_FEATURE_SIZE
                        : selector == 1 ? QDEC_CRATER_REQUEST_SIZE
                        : selector == 2 ? QDEC_QUICKSAND_REQUEST_SIZE
                                        : 0;
    if (static_cast<size_t>(end - p) < need) break;
    if (selector == 0) {
      QDecFeature feature{};
      if (qDecUnpackFeature(p, QDEC_FEATURE_SIZE, &feature) == 0 && !feature.dummy) {
        if (feature.kind == QDEC_KIND_CRATER)
          qDecMakeCrater(&feature.request.crater, 1);
        else
          qDecMakeQuicksand(&feature.request.quicksand);
      }
    } else if (selector == 1) {
      QDecCraterRequest r{};
      if (qDecUnpackCrater(p, QDEC_CRATER_REQUEST_SIZE, &r) == 0) qDecMakeCraterChecked(&r);
    } else if (selector == 2) {
      QDecQuicksandRequest r{};
      if (qDecUnpackQuicksand(p, QDEC_QUICKSAND_REQUEST_SIZE, &r) == 0) qDecMakeQuicksand(&r);
    } else {
      qDecRemoveAllFeatures();
    }
    p += need;
  }
  qDecRemoveAllFeatures();
  for (gw_node* g : ground)
    if (!g->graphics_data || g->graphics_data->polygonCount != 1) std::abort();  // the ground is whole again
  qDecShutdown();
  qEffTerminate();
  gwListPurge();
  if (gwNodeCountUsed() != baseline) std::abort();  // every feature node is gone
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qErrClearRecords();
  return 0;
}
