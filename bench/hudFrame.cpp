// KORV3_BENCH_OWN_MAIN
// The cockpit HUD at 640 x 480 in 5-6-5 on the headless display, software path: the radar
// (large scope, 10 blips, 20 mines, both region outlines of 40 points), the gauges, the
// timer, four message lines and the objectives panel open. A quiet frame changes the speed
// and the timer; a busy frame adds interference on every kind, radar jitter and a large
// scope animating. Without a mech: the contacts and the navigation point are not in it.
// Last line: "hudFrame: quiet Q us, busy B us".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "headlessScreen.h"
#include "hud/hud.h"
#include "hud/hudMessages.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "video/plVideo.h"

int main() {
  plWindow window = benchscreen::Open("hudFrame");
  if (!window) return 1;
  qTwoDSetDrawTarget(qVidGetDisplayPixels(), 640, 480, qVidGetDisplayPitch());
  qTwoDSetDoubleBuffered(0);
  qTwoDSetOptions(0, 640, 480);
  qListPoolInit(64);
  qRdrInit(nullptr);
  qImgInit(nullptr, 0);

  CreateHudMessages();
  {
    CHud hud(nullptr);
    hud.SetActive(1);
    hud.radar.SetHud(&hud, nullptr);
    hud.radar.SetLarge(true);
    for (int i = 0; i < 30; ++i) hud.radar.Animate();
    for (int i = 0; i < 10; ++i) hud.radar.blips.push_back({{float(i * 40 - 200), 0, float(-i * 30)}, i & 1});
    for (int i = 0; i < 20; ++i) hud.radar.mines.push_back({{float(i * 9 - 90), 0, float(i * 4 - 40)}, 1});
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 40; ++i) {
        const float a = float(i) / 40.0f * 6.2831853f, r = 300.0f + 200.0f * float(k);
        hud.radar.outlines[k].push_back({r * std::cos(a), 0, r * std::sin(a)});
      }
    for (int i = 0; i < 4; ++i) HudMessage(1e6f, "A message line of the HUD");
    for (int i = 0; i < 200; ++i) HudMessagesUpdate(0.016f);
    hud.ToggleObjectives();
    hud.target.mode = 1;

    auto frame = [&](int i, bool busy) {
      hud.gauges.SetSpeed(float(i % 50));
      hud.timer.SetText(CHud::FormatTimer(float(i)).c_str());
      if (busy) {
        hud.AddValue(0.6f, HUD_KIND_ALL, 0.1f);
        hud.radar.SetLarge(i % 20 < 10);
      }
      HudMessagesUpdate(0.016f);
      hud.gauges.Update(0.016f);
      hud.timer.Update(0.016f);
      hud.objectives.Update(0.016f);
      hud.radar.Update(0.016f);
      HudMessages()->Update(0.016f);
      hud.FrameUpdate(0.016f);
    };
    for (int i = 0; i < 20; ++i) frame(i, false);
    const double quiet = benchscreen::MedianMicros(400, [&](int i) { frame(i, false); });
    const double busy = benchscreen::MedianMicros(400, [&](int i) { frame(i, true); });
    std::printf("hudFrame: quiet %.1f us, busy %.1f us\n", quiet, busy);
    std::fflush(stdout);
  }
  HudProcessReset();
  qImgShutdown();
  qRdrTerm();
  qListPoolTerm();
  qRndrShutdown();
  qVidClose();
  plWindowDestroy(window);
  plCoreShutdown();
  return 0;
}
