// Fuzzes the force-feedback project file: any text gives a manager over the headless
// recorder whose effects, however few, play, switch and stop without fault.
#include <cmath>
#include <cstdint>

#include "common/forceFeedback.h"
#include "qError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The headless driver is installed once, before the first manager is built.
  static const bool ready = [] {
    qErrSetEcho(0);
    plFfSetDriver(plFfHeadlessDriver());
    return true;
  }();
  (void)ready;
  plFfHeadlessReset();
  {
    // Lives in an inner block so that it is destroyed before the error records are cleared below.
    CForceFeedback m(reinterpret_cast<const char*>(data), size, nullptr);
    // The middle component doubles as the impact strength, so the three calls pass 0, 0 and
    // infinity.
    const float hits[3][3] = {{0, 0, -1}, {1, 0, 0}, {NAN, INFINITY, -0.0f}};
    for (const auto& hit : hits) m.PlayImpact(hit, hit[1]);
    for (int type = -1; type <= 37; ++type) m.PlayWeaponFire(type);
    m.PlaySpin(2.0f);
    m.PlayFootfall(1e30f);
    m.PlayLanding(NAN);
    m.PlayFall();
    for (bool on : {true, false}) {
      m.SetJets(on);
      m.SetSpring(on);
      m.SetDeadSpring(on);
      m.SetDeadDance(on);
      m.SetWater(on);
    }
    m.StopAll();
    for (int e = 0; e < CForceFeedback::kEffects; ++e) {
      const CForceEffect* effect = m.Get(static_cast<CForceFeedback::Effect>(e));
      if (!effect) continue;
      const plFfParams& p = effect->Params();
      // Whatever was played above, NaN included, must leave gain within 0 to 10000 and direction
      // within 0 to 36000, both ends allowed. Effects with a zero count are not checked.
      if (effect->Count() > 0 && (p.gain < 0 || p.gain > 10000 || p.direction < 0 || p.direction > 36000))
        __builtin_trap();
    }
  }
  qErrClearRecords();
  return 0;
}
