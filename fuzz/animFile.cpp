// Fuzzes the animation file: any bytes loaded as the animation file onto a small scene (a world
// with named nodes, a library tree outside it and an effect table) give a refused file or
// definitions that start, run a few frames, reset and stop without reading outside what was
// loaded, and the module gives back every node it made.
//
// The seeds in fuzz/corpus/animFile are compiled by tools/animCompile from small descriptions
// like the tests' fixtures (every control event, damaged records on purpose).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzzScratch.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qMath.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

gw_node* object(const char* name, gw_node* parent, float x) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, x, 0, 0);
  if (parent && parent->class_type == GW_CLASS_WORLD)
    gwWorldAddChild(parent, n);
  else if (parent)
    gwNodeAddChild(parent, n);
  return n;
}

void frames(int n) {
  for (int i = 0; i < n; ++i) {
    qTimerFrameTime = 0.25f;
    gwListRunActionCallbacks();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    const std::filesystem::path d = FuzzScratchDir("anim");
    FILE* fx = std::fopen((d / "effects.qrd").string().c_str(), "wb");
    if (!fx) std::abort();
    std::fputs("EFFECTS ((\"flash_tpl\" NAME \"flash\" MAPS (\"fx_1\") SPEED 8 LOOPING ON))\n", fx);
    std::fclose(fx);
    return d.string();
  }();
  const std::string path = dir + "/anim.qbd";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  qMatStackReset();
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  qEffInit();
  qEffAnimSeedRandom(1);
  gw_node* world = gwWorldNew();
  gw_node* door = object("door", world, 10);
  object("panel", door, 1);
  object("lamp", world, 20);
  object("door", world, 30);
  gw_node* crate = object("crate", nullptr, 0);
  object("lid", crate, 0);
  gw_node* tpl = object("flash_tpl", world, 0);
  Material t{};
  MatlNew(&t);
  Model3D* m = gModModelNew();
  qVec3 p[3] = {{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}};
  gModModelAddPolygon(m, 3, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
  gwNodeSetModel(tpl, m);
  gw_node* eye = object("eye", world, 0);
  qEffLoadEffectTable(world, eye, (dir + "/effects.qrd").c_str());
  qEffAnimSetWorld(world);
  const qVec3 reference{12, 0, 0};
  qEffAnimSetReferencePosition(&reference);
  qEffAnimSetQBDFile(path.c_str());
  const int baseline = gwNodeCountUsed();

  const int loaded = qEffAnimLoad();
  if (loaded == 0) {
    for (int i = 1; i < qEffAnimCount(); ++i) {
      QEffAnimation* a = qEffAnimAt(i);
      const qVec3 at{1, 2, 3};
      switch (i % 4) {
        case 0: qEffAnimStart(a, nullptr, 1, 2, 3, 0.1f, 0.2f, 0.3f, 0, 0, 0); break;
        case 1: qEffAnimStartMoving(a, nullptr, 1, 0, 0); break;
        case 2: qEffAnimStartAtNode(a, nullptr, door, &at, nullptr); break;
        default: qEffAnimStartLinked(a, nullptr, door, &at, eye, &at); break;
      }
      // A second start on another node chains a copy.
      qEffAnimStart(a, door, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      frames(3);
      qEffAnimApplyCollideDamage(a, 5);
    }
    frames(4);
    qEffAnimResetAll(1);
    frames(2);
    qEffAnimStopForNode(door, 1, 1);
    qEffAnimStopAll(1);
    qEffAnimFreeCopies();
  }
  qEffTerminate();
  gwListPurge();
  if (gwNodeCountUsed() != baseline) std::abort();  // every node the animations made is gone
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qErrClearRecords();
  return 0;
}
