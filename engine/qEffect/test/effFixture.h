// A started scene with a world, the effect module started on it, and helpers that compile an
// animation description with the tools' compiler, load it and run frames.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../tools/animCompile.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qMath.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
#include "testSupport.h"

class EffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qMatStackReset();
    qVidFrameNumber = 0;
    qTimerFrameTime = 0;
    qListPoolInit(64);
    qRdrInit(nullptr);
    qImgInit(nullptr, 0);
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    qEffInit();
    qEffAnimSeedRandom(1);
    world = gwWorldNew();
    gwNodeSetDescription(world, "world");
    qEffAnimSetWorld(world);
  }
  void TearDown() override {
    qEffTerminate();
    EXPECT_EQ(gModPuffEmitterCount(), 0);
    gClsTerminate();
    EXPECT_EQ(gwNodeCountAllocated(), 0);
    gModShutdown();
    qImgShutdown();
    qRdrTerm();
    EXPECT_EQ(qMatStackDepth(), 0);
  }

  // An Object3d named, placed and put in the world (or under parent).
  gw_node* object(const char* name, float x = 0, float y = 0, float z = 0, gw_node* parent = nullptr) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwObject3DSetTranslate(n, x, y, z);
    if (parent)
      gwNodeAddChild(parent, n);
    else
      gwWorldAddChild(world, n);
    return n;
  }

  // A horizontal ground square of half size h at height y whose material has the soil index.
  gw_node* ground(const char* name, float y, int soil, float h = 50.0f) {
    Material t{};
    MatlNew(&t);
    t.color[0] = static_cast<float>(10 + soil);
    t.soil = soil;
    Material* m = gModMatlGet(&t);
    Model3D* model = gModModelNew();
    qVec3 p[4] = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    EXPECT_EQ(gModModelAddPolygon(model, 4, p, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr, nullptr), 0);
    gw_node* n = object(name, 0, y, 0);
    gwNodeSetModel(n, model);
    gwNodeSetAltitudeSurface(n, 1);
    gwListFlushUpdates();
    return n;
  }
  // A named animation of the loaded file, started moving.
  static QEffAnimation* run(const char* name) {
    QEffAnimation* a = qEffAnimFind(name);
    EXPECT_NE(a, nullptr) << name;
    return a ? qEffAnimStartMoving(a, nullptr, 0, 0, 0) : nullptr;
  }
  static qVec3 position(gw_node* n) {
    qVec3 p{};
    gwObject3DGetTranslate(n, &p.x);
    return p;
  }

  static std::vector<uint8_t> compile(const std::string& text) {
    std::string error;
    std::vector<uint8_t> bytes = animcompile::compileText(text, &error);
    EXPECT_TRUE(error.empty()) << error;
    return bytes;
  }
  static void writeBytes(const char* path, const std::vector<uint8_t>& bytes) {
    korv3test::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Compiles the description, writes it as the animation file and loads it.
  int load(const std::string& text) {
    const std::vector<uint8_t> bytes = compile(text);
    if (bytes.empty()) return -2;
    writeBytes("anim.qbd", bytes);
    qEffAnimSetQBDFile("anim.qbd");
    return qEffAnimLoad();
  }
  // One frame of the scene's callbacks.
  static void frame(float dt) {
    qTimerFrameTime = dt;
    gwListRunActionCallbacks();
  }

  gw_node* world = nullptr;
};

// The stop callback's codes, frame by frame: "1 2|3 0" (frames separated by '|').
struct NotifyLog {
  std::string text;
  static void record(QEffAnimation*, void* user, int code) {
    auto* log = static_cast<NotifyLog*>(user);
    if (!log->text.empty() && log->text.back() != '|') log->text += ' ';
    log->text += std::to_string(code);
  }
  void nextFrame() { text += '|'; }
};
