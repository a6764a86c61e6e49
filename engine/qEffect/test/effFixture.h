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
