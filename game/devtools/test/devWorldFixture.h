// The developer tools' tests share a 640 x 480 software frame over an empty mission world
// "world1" seen by the game camera at the origin (90 degrees each way: the projection's
// factors are 1), with the input module on a window of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/worldState.h"
#include "core/plCore.h"
#include "qClass.h"
#include "qError.h"
#include "qInput.h"
#include "qModel.h"
#include "qRender.h"
#include "qSettings.h"
#include "softwareFrame.h"
#include "world/missionServices.h"

class DevWorldTest : public ::testing::Test {
 protected:
  void OpenWorld(const char* title) {
    ASSERT_TRUE(plCoreInit());
    window = plWindowCreate(title, title, plRect{0, 0, 640, 480}, nullptr, nullptr);
    ASSERT_EQ(qInInit(window, nullptr), 0);
    qErrSetEcho(0);
    ASSERT_EQ(korv3test::startSoftwareFrame(pixels, 640, 480), 0);
    gClsInit();
    gClsStartScene();
    gModInit();
    gModCreateModelArray();
    world = gwWorldNew();
    gwNodeSetDescription(world, "world1");
    SetMissionWorld(world);
    camera = gwCameraNew();
    gw_node* win = gwWindowNew();
    gwWindowSetResolution(win, 640, 480);
    gwCameraSetWindow(camera, win);
    gwCameraSetWorld(camera, world);
    gwCameraSetNearFarClip(camera, 1, 1000);
    gwCameraSetFOV(camera, 1.5707964f, 1.5707964f);
    GameCameraCreate(camera, world);
  }
  // After the test's own things are gone.
  void CloseWorld() {
    GameCameraDelete();
    SetMissionWorld(nullptr);
    gClsTerminate();
    gModShutdown();
    qRndrShutdown();
    qInCmdMapTerm();
    qSettingsTerm();
    qInTerm();
    plWindowDestroy(window);
    plCoreShutdown();
  }

  plWindow window = nullptr;
  std::vector<uint16_t> pixels;
  gw_node* world = nullptr;
  gw_node* camera = nullptr;
};
