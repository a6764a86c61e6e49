// A started model module with its model array and material table, and small builders.
#pragma once

#include <gtest/gtest.h>

#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qUtil.h"
#include "qVideo.h"

class ModTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qVidHardwareMode = 0;
    gModInit();
    gModCreateModelArray();
  }
  void TearDown() override {
    gModShutdown();
    qVidHardwareMode = 0;
  }

  // A template of the given colour (textured when a texture is given).
  static Material makeTemplate(float r, float g = 0, float b = 0, TextureEntry* texture = nullptr) {
    Material t{};
    MatlNew(&t);
    t.color[0] = r, t.color[1] = g, t.color[2] = b;
    if (texture) {
      t.texture = texture;
      t.flags |= QMATL_TEXTURED;
    }
    return t;
  }
  static Material* intern(float r, float g = 0, float b = 0, TextureEntry* texture = nullptr) {
    Material t = makeTemplate(r, g, b, texture);
    return gModMatlGet(&t);
  }
};
