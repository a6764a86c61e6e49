// A started scene graph on an empty matrix stack, with reports counted instead of printed.
#pragma once

#include <gtest/gtest.h>

#include "qClass.h"
#include "qError.h"
#include "qMath.h"
#include "qUtil.h"
#include "qVideo.h"

// Gives each test a fresh scene graph: SetUp clears the reports, matrix stack and frame counters,
// then starts the module and a scene. TearDown stops the module and fails the test if nodes or
// pushed matrices remain. A derived fixture calls SetUp before its own start and TearDown after
// its own stop.
class ClsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qMatStackReset();
    qVidFrameNumber = 0;
    qTimerFrameTime = 0;
    gClsInit();
    gClsStartScene();
  }
  void TearDown() override {
    gClsTerminate();
    EXPECT_EQ(gwNodeCountAllocated(), 0);
    EXPECT_EQ(qMatStackDepth(), 0);
  }

  // An Object3d named and placed.
  static gw_node* object(const char* name, float x = 0, float y = 0, float z = 0) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    // A node placed at the origin skips the call and keeps its translation from creation.
    if (x != 0 || y != 0 || z != 0) gwObject3DSetTranslate(n, x, y, z);
    return n;
  }
  static qVec3 worldPosition(gw_node* n) {
    qVec3 p{};
    EXPECT_EQ(gwNodeGetWorldPosition(n, &p), 0);
    return p;
  }
};

#define EXPECT_VEC3_NEAR(v, ex, ey, ez) \
  do {                                  \
    const qVec3 v_ = (v);               \
    EXPECT_NEAR(v_.x, (ex), 1e-4f);     \
    EXPECT_NEAR(v_.y, (ey), 1e-4f);     \
    EXPECT_NEAR(v_.z, (ez), 1e-4f);     \
  } while (0)
