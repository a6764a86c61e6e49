// Running the game itself in a test: a run tree made ready as the installer leaves it, and the
// program quick-started into its menu state (or on from there to the sample world viewer) with
// a pass hook.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/plApp.h"
#include "core/plCore.h"
#include "core/plRegistry.h"
#include "mech/mech.h"
#include "qEntity.h"
#include "sampleWorldState.h"
#include "shell/app.h"
#include "shell/states.h"
#include "testSupport.h"
#include "world/entities.h"

namespace gametest {

// Destroys every living mech the player counts as an enemy, each as the player's kill (the
// fight a script need not play); how many.
inline int destroyEnemyMechs(CWorldEntity* player) {
  int destroyed = 0;
  for (int i = 0; player && i < qEntCount(); ++i) {
    auto* e = dynamic_cast<CWorldEntity*>(qEntAt(i));
    CMech* m = e ? e->AsMech() : nullptr;
    if (!m || e == player || !player->IsEnemy(e) || !m->IsAlive()) continue;
    m->lastAttacker = player;
    m->Destroy();
    ++destroyed;
  }
  return destroyed;
}

// The installer's option word of the game's key, per machine.
inline void setInstallOptions(uint32_t value) {
  plRegKey key = plRegCreate(PL_REG_MACHINE, "SOFTWARE\\Westmoor\\Korvath 3\\1.0");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(plRegSet(key, "InstallOptions", PL_REG_DWORD, &value, 4));
  ASSERT_TRUE(plRegClose(key));
}

// What the game reads at start-up beside a run tree: the message catalogue, the rule files,
// the software renderer chosen.
inline void prepareRunTree(const std::string& run) {
  namespace fs = std::filesystem;
  const std::string source = KORV3_SOURCE_DIR;
  fs::create_directories(run + "/bin");
  fs::create_directories(run + "/data/common/qrdr");
  fs::copy_file(source + "/data/korv3Msg.msg", run + "/bin/korv3Msg.msg", fs::copy_options::overwrite_existing);
  fs::copy_file(source + "/data/sample/detail.qrd", run + "/data/common/qrdr/detail.qrd",
                fs::copy_options::overwrite_existing);
  setInstallOptions(0xFF00);
}

// Runs the game in the current folder, quick-started into its menu state; its status.
inline int run(plPassHook hook, void* ctx) {
  plAppSetPassHook(hook, ctx);
  int rc;
  {
    korv3test::KeepStreams keep;
    CQMechApp app;
    app.StaticStart();
    app.SetMenuState(true);
    char name[] = "korv3";
    char* argv[] = {name, nullptr};
    rc = plAppMain(1, argv);
  }
  plAppSetPassHook(nullptr, nullptr);
  return rc;
}

// Runs the game as run() does, but the first time the menu state is on top the sample world
// viewer replaces it: the engine drawing a whole world without a mission.
inline int runSampleWorld(plPassHook hook, void* ctx) {
  struct Chain {
    plPassHook hook;
    void* ctx;
    bool switched = false;
  } chain{hook, ctx};
  return run(
      [](uint64_t pass, void* c) {
        auto* ch = static_cast<Chain*>(c);
        CQMechApp* app = qMechApp();
        if (!ch->switched && app && app->GetTopState() == CQMechApp::GetState(GS_MAIN)) {
          app->SwitchState(&gSampleWorld, 0);
          ch->switched = true;
        }
        if (ch->hook) ch->hook(pass, ch->ctx);
      },
      &chain);
}

}  // namespace gametest
