// KORV3_BENCH_OWN_MAIN
// AI pilots fighting in the sample world, headless, one core, seeded, 1/30 s frames. First a
// duel: a sample mech under an allied pilot against two hostile AI mechs 200 units away, for
// 60 seconds: the frame of the first shot and the hits scored. Then 30 AI mechs in two teams,
// with the damage scale at 0, for 60 seconds, timing the pilots' own work (Think with its
// queries; the mechs' updates and the sensor pass apart): microseconds per frame on average
// and at the 99th percentile. The pilots have no net of their own: they stand and fight what
// they sense within 250 units.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/imgSample.h"
#include "../tools/motionSample.h"
#include "../tools/sampleData.h"
#include "ai/aiControllers.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qArchive.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qError.h"
#include "qImage.h"
#include "qRandom.h"
#include "qReader.h"
#include "qSIScript.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "sampleMechWorld.h"
#include "world/mission.h"
#include "world/sensors.h"

namespace {

using Clock = std::chrono::steady_clock;

// An AI mech's controller that times its pilot's thinking and counts the hits it takes.
class TimedPilot : public CAiMechController {
 public:
  using CAiMechController::CAiMechController;
  int Update(float dt) override {
    const auto t0 = Clock::now();
    const int r = CAiMechController::Update(dt);
    thinking += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return r;
  }
  void OnHit(const QWepType* type, const gw_di_hit* hit, float damage, CWorldEntity* attacker) override {
    if (attacker && attacker != GetVehicle()) ++hits;
    CAiMechController::OnHit(type, hit, damage, attacker);
  }
  static inline double thinking = 0;
  static inline int hits = 0;
};

// Pilots that fight whatever they meet: always active, engaging and acquiring out to 250.
CAiPilotParams fighter() {
  CAiPilotParams p;
  p.block.enabled = 1;
  p.block.alwaysActive = 1;
  p.block.acquisitionRange = 250;
  p.block.leaveNetRange = 250 * 250;
  p.block.returnRange = 1000 * 1000;
  return p;
}

struct Scene {
  std::vector<CMech*> mechs;
  std::vector<TimedPilot*> pilots;
  ~Scene() {
    SetPlayerMech(nullptr);
    for (CMech* m : mechs) delete m;
  }
  bool add(const qVec3& at, float yaw, int side) {
    auto* c = new TimedPilot(nullptr, nullptr, fighter());
    CMech* m = CMech::Create(3, c, 0, nullptr);
    if (!m) {
      delete c;
      return false;
    }
    m->ApplyConfig(0);  // the standard fitting, with its weapons
    m->PlaceOnGround(&at, yaw);
    m->SetTeamCode(DefaultTeamCode(side));
    mechs.push_back(m);
    pilots.push_back(c);
    return true;
  }
  bool anyFiring() const {
    for (size_t i = 0; i < mechs.size(); ++i)
      if (pilots[i]->IsTriggerPulled() || (mechs[i]->weaponSet && mechs[i]->weaponSet->timedEnd != 0)) return true;
    return false;
  }
};

constexpr float kDt = 1.0f / 30;

// One frame: the clocks, the sensor pass, every entity's update (the pilots think inside it).
void step(float* t) {
  *t += kDt;
  qTimerFrameTime = kDt;
  qTimerGameTime = *t;
  Mission().elapsed = *t;
  ++qVidFrameNumber;
  SensorPass();
  qEntUpdateAll(kDt);
  weapon_tick(qWepGetWeaponsNode());  // the shots fly and hit
}

// Every scenario starts as a mission does: seeded, no shot in the air, every weapon ready.
void begin(unsigned seed) {
  qSRand(seed);
  qWepFreeAllShots();
  CWeaponDef::ResetAllRefire();
  // The clock starts again at 0: salvo impacts remembered from an earlier scenario would keep
  // this one's craters off.
  for (int id = 0; id < CMechLib::kWeaponCount; ++id)
    if (CWeaponDef* def = CWeaponDef::ForWeaponId(id)) def->salvoImpacts.clear();
  AiEnable();
}

// The duel: the first frame a trigger was pulled (-1 none) and the hits taken by any mech.
bool duel(int* firstShot, int* hits) {
  begin(1212);
  Scene s;
  const float pi = 3.14159265f;
  if (!s.add({0, 0, 0}, 0, 0) || !s.add({-30, 0, -200}, pi, 1) || !s.add({30, 0, -200}, pi, 1)) return false;
  TimedPilot::hits = 0;
  *firstShot = -1;
  float t = 0;
  for (int f = 0; f < 30 * 60; ++f) {
    step(&t);
    if (*firstShot < 0 && s.anyFiring()) *firstShot = f;
  }
  *hits = TimedPilot::hits;
  AiDisable();
  return true;
}

// 30 pilots in two teams, 15 a side, facing each other 150 units apart: the pilots' thinking
// per frame, averaged and at the 99th percentile.
bool melee(double* average, double* p99) {
  begin(3030);
  const float saved = DamageScale;
  DamageScale = 0;
  Scene s;
  for (int i = 0; i < 30; ++i) {
    const int side = i & 1;
    const qVec3 at{-140.0f + 20.0f * float(i / 2), 0, side ? -150.0f : 0.0f};
    if (!s.add(at, side ? 3.14159265f : 0.0f, side)) return false;
  }
  float t = 0;
  std::vector<double> frames;
  for (int f = 0; f < 30 * 60; ++f) {
    TimedPilot::thinking = 0;
    step(&t);
    frames.push_back(TimedPilot::thinking);
  }
  double sum = 0;
  for (double d : frames) sum += d;
  *average = sum / double(frames.size());
  std::sort(frames.begin(), frames.end());
  *p99 = frames[frames.size() * 99 / 100];
  DamageScale = saved;
  AiDisable();
  return true;
}

}  // namespace

int main() {
  qErrSetEcho(0);
  char dir[] = "/tmp/aiDuelXXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  if (!benchsample::startEngineWithSample()) {
    std::fprintf(stderr, "aiDuel: the sample chassis could not be set up\n");
    return 1;
  }
  int first = 0, hits = 0, first2 = 0, hits2 = 0;
  double average = 0, p99 = 0;
  if (!duel(&first, &hits) || !duel(&first2, &hits2) || !melee(&average, &p99)) {
    std::fprintf(stderr, "aiDuel: mechs could not be built\n");
    return 1;
  }
  if (first != first2 || hits != hits2)
    std::printf("aiDuel: the two duels differ: first shot %d and %d, hits %d and %d\n", first, first2, hits, hits2);
  std::printf("aiDuel: first shot frame %d, hits %d, 30 pilots %.1f us per frame, p99 %.1f us\n", first, hits, average,
              p99);
  return 0;
}
