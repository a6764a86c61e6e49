// The small scene the animation fuzz targets share: a world with named nodes, a light and an
// animation file compiled from a fixed description, every animation started once. The seed
// generators (fuzz/corpus/*/README) use the same description, so definition indices match.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/animCompile.h"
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

namespace animfuzz {

// Definitions 1 "slide" (door: one sequence, a light, node states), 2 "lift" (gate, two
// sequences, a sound node), 3 "burst" (chunk: ballistic motion).
inline const char* kAnimations =
    "ANIMATIONS ("
    "(\"slide\" root \"door\" flags (STATES_RESTORABLE) node_states (\"door\") nodes (\"door\") lights (\"bulb\")"
    " sequence (\"s\" events ((LIGHT name \"bulb\" flags 1 active 1 position (1 2 3))"
    " (INTERPOLATE channels 1 node 1 translation_end (9 0 0) translation_rate (1 0 0) duration 9))))"
    " (\"lift\" root \"gate\" node_states (\"gate\") nodes (\"gate\") sound_nodes (\"hum\")"
    " sequence (\"a\" events ((SOUND_NODE name \"hum\" active 1 flags 1 position (0 1 0)) (NOP cond 3 time 4)))"
    " sequence (\"b\" mode 3 events ((NODE_POSITION node 1 position (0 3 0)))))"
    " (\"burst\" root \"chunk\" nodes (\"chunk\") sequence (\"s\" events ((BALLISTIC flags 5 node 1 gravity -9.8"
    " velocity (2 5 0))))))";

inline gw_node* object(const char* name, gw_node* world, float x) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, x, 0, 0);
  gwWorldAddChild(world, n);
  return n;
}

inline void frames(int n) {
  for (int i = 0; i < n; ++i) {
    qTimerFrameTime = 0.25f;
    gwListRunActionCallbacks();
  }
}

inline std::string tempDir(const char* what) {
  static std::string kept;
  if (kept.empty()) {
    auto d =
        std::filesystem::temp_directory_path() / (std::string("korv3-fuzz-") + what + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    kept = d.string();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(kept, ec);
    });
  }
  return kept;
}

struct Scene {
  gw_node* world = nullptr;
  gw_node* door = nullptr;
  int baseline = 0;
};

// The model array starts once per process and stays up between inputs while an input leaves
// it as it found it (no model or material in use once its scene is freed); an input that
// leaves any has it started afresh. The node pool starts afresh for every input: activation
// records name nodes by their pool slot, so the slots must be handed out in the same order.
inline void startModules() {
  gModInit();
  gModCreateModelArray();
}

inline void stopModules() { gModShutdown(); }

inline bool modulesAsStarted() { return gModModelCount() == 0 && gModMatlGetUsedCount() == 0; }

// Starts the per-input modules, builds the scene, loads the animations and starts them.
inline Scene start(const std::string& dir) {
  qErrSetEcho(0);
  static const std::vector<uint8_t> bytes = animcompile::compileText(kAnimations);
  if (bytes.empty()) std::abort();
  const std::string path = dir + "/anim.qbd";
  // The file never changes: it is written once per process.
  static const bool written = [&] {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && whole;
  }();
  if (!written) std::abort();
  static const bool started = (startModules(), true);
  (void)started;
  qMatStackReset();
  qImgInit(nullptr, 0);
  gClsInit();
  gClsStartScene();
  qEffInit();
  qEffAnimSeedRandom(1);
  Scene s;
  s.world = gwWorldNew();
  s.door = object("door", s.world, 0);
  object("gate", s.world, 10);
  object("chunk", s.world, 20);
  qEffAnimSetWorld(s.world);
  qEffAnimSetQBDFile(path.c_str());
  s.baseline = gwNodeCountUsed();
  if (qEffAnimLoad() != 0) std::abort();
  return s;
}

// What an input leaves that a later run of it must match: where the scene's nodes ended,
// the nodes left before the animations stopped, and the reports given.
struct Outcome {
  qMat34 poses[3]{};
  int nodes = 0, reports = 0;
  bool operator==(const Outcome& o) const {
    return nodes == o.nodes && reports == o.reports && std::memcmp(poses, o.poses, sizeof poses) == 0;
  }
};

// Runs what the input left running, then stops everything and checks every node the
// animations made is gone.
inline Outcome finish(const Scene& s) {
  frames(3);
  Outcome out;
  out.nodes = gwNodeCountUsed();
  const char* names[3] = {"door", "gate", "chunk"};
  for (int i = 0; i < 3; ++i)
    if (gw_node* n = gwNodeFindByName(s.world, names[i]))
      if (const qMat34* m = gwObject3DGetMatrix(n)) out.poses[i] = *m;
  out.reports = static_cast<int>(qErrRecords().size());
  qEffAnimResetAll(1);
  frames(2);
  qEffAnimStopAll(1);
  qEffAnimFreeCopies();
  qEffTerminate();
  gwListPurge();
  if (gwNodeCountUsed() != s.baseline) std::abort();
  gClsTerminate();
  qImgShutdown();
  qErrClearRecords();
  return out;
}

// Runs an input on the kept modules. The first inputs of a process and every 256th after
// them run again on modules started afresh: the kept modules must give what fresh ones
// give, or they have kept something.
template <class Run>
void runChecked(Run run) {
  static unsigned long inputs = 0;
  const Outcome kept = run();
  const bool clean = modulesAsStarted();
  if (!clean || inputs < 64 || inputs % 256 == 0) {
    stopModules();
    startModules();
    if (clean && (!(run() == kept) || !modulesAsStarted())) std::abort();
  }
  ++inputs;
}

}  // namespace animfuzz
