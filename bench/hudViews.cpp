// KORV3_BENCH_OWN_MAIN
// The cost of the HUD's camera views at 640 x 480 in software on one core, on the frame
// benchmark's world (16 x 16 cells, 2000 nodes): the same frames from a circling camera plain,
// then with the side display's own-mech view, the target display's view (each one node
// rendered alone through its window's camera) and the zoom window's view of the world through
// a 5-degree camera in a 90 x 90 window; and the reticle's pick through the main camera alone.
// Last line: "hudViews: plain P us, with views V us (ratio R), pick K us".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/options.h"
#include "frameWorld.h"
#include "hud/hudReticle.h"
#include "qRender.h"
#include "testSupport.h"

namespace {

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  qRndrSetRenderThreads(1);
  frameworld::World w(false);
  OptionsSetDisplaySize(frameworld::kW, frameworld::kH);
  // The displays' subjects: two boxes in front of the camera's circle.
  Material t{};
  MatlNew(&t);
  t.pixel = frameworld::rgb565(60, 90, 200);
  Material* blue = gModMatlGet(&t);
  Model3D* box = frameworld::boxModel(6, blue);
  auto node = [&](float x, float z) {
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, box);
    gwObject3DSetTranslate(n, x, 6, z);
    gwListFlushUpdates();
    gwNodeAddChild(w.world, n);
    return n;
  };
  gw_node* own = node(0, 0);
  gw_node* target = node(40, -40);
  CHudViewWindow side(530, 370, 75, 100), targetView(10, 370, 75, 100);
  CHudZoomWindow zoom;
  for (CHudCameraWindow* v : {static_cast<CHudCameraWindow*>(&side), static_cast<CHudCameraWindow*>(&targetView),
                              static_cast<CHudCameraWindow*>(&zoom)}) {
    v->MakeNodes(w.world);
    v->Show(-1.0f);
  }
  gwCameraSetTranslate(side.camera, 0, 20, 30);
  gwCameraSetTranslate(targetView.camera, 40, 20, -10);
  zoom.SetRect(275, 195, 90, 90);

  const int frames = 120, runs = 5;
  auto run = [&](bool views) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < frames; ++i) {
        const float angle = 0.01f * float(i);
        w.aim(angle);
        for (auto& p : w.frame) p = 0x3A5F;
        gwCameraRender(w.camera, 0, 1);
        if (views) {
          side.RenderNode(own);
          targetView.RenderNode(target);
          gwCameraSetTranslate(zoom.camera, 1500 * std::sin(angle), 80, 1500 * std::cos(angle));
          gwCameraSetRotate(zoom.camera, -0.12f, angle, 0);
          gwCameraRender(zoom.camera, 0, 0);
        }
      }
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      frames);
    }
    return medianOf(times);
  };
  const double plain = run(false);
  const double withViews = run(true);

  CHudReticle reticle("ret_on", "ret_off");
  w.aim(0.3f);
  const int picks = 2000;
  std::vector<double> pickTimes;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < picks; ++i) reticle.Pick(w.camera, w.world, 200 + (i % 240), 240);
    pickTimes.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                        picks);
  }
  const double pick = medianOf(pickTimes);
  std::printf("hudViews: plain %.1f us, with views %.1f us (ratio %.2f), pick %.2f us\n", plain, withViews,
              withViews / plain, pick);
  return 0;
}
