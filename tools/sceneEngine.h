// The part of the engine a tool starts to build or write a scene offline: the list pool, a
// 16-bit pixel format, the image and model modules and a started scene; stop() shuts them down
// in reverse. Used by tools/sampleData and tools/lightData.
#pragma once

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"

namespace sceneengine {

// modelArraySize above 0 sizes the model array for a kind's scene; 0 keeps the default.
inline void start(int modelArraySize = 0) {
  qErrSetEcho(0);
  qListPoolInit(64);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qImgInit(nullptr, 0);
  gModInit();
  if (modelArraySize > 0) SetModel3DArraySize(modelArraySize);
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
}

inline void stop() {
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qPathListFreeDefault();
  qListPoolTerm();
}

}  // namespace sceneengine
