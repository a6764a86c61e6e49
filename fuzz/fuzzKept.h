// Fuzz targets that keep the node pool, model array and class lists up between inputs, and
// check that the kept modules keep nothing an input left.
#pragma once

#include "qClass.h"
#include "qModel.h"

// The modules start once per process and stay up while an input leaves them as it found them:
// no node, model or material in use once its world is deleted.
inline void FuzzStartSceneModules() {
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
}

inline void FuzzStopSceneModules() {
  gClsTerminate();
  gModShutdown();
}

inline bool FuzzSceneModulesAsStarted() {
  return gwNodeCountUsed() == 0 && gModModelCount() == 0 && gModMatlGetUsedCount() == 0;
}

// Whether this input runs again on modules started afresh: the first inputs of a process and
// every 256th after them (the kept modules must give what fresh ones give). Call once per input.
inline bool FuzzCheckThisInput() {
  static unsigned long inputs = 0;
  const unsigned long n = inputs++;
  return n < 64 || n % 256 == 0;
}
