/*
 * Runs a pilot's scan or jump as an order instance that lives on the pilot's layer until a random
 * end time. Each update reads the speed along the nose, brakes until it is low, then looks for a
 * target and turns to it, and sends thrust, throttle and turn to the pilot. Braking and jet thrust
 * come from two pure functions, so the instance itself holds just the phase, the target and the
 * last commands.
 */
#include "ai/aiManoeuvres.h"

#include <algorithm>
#include <cmath>

#include "ai/aiPilot.h"
#include "ai/aiSequenceOrders.h"
#include "ai/aiSteering.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "qRandom.h"
#include "world/entities.h"
#include "world/sensors.h"

namespace {

class CManoeuvreInstance : public CAiOrderInstance {
 public:
  CManoeuvreInstance(CAiPilotLayer* layer, bool jump) : CAiOrderInstance(layer), jump(jump) {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    if (p) ++p->scanCount;
    if (p) p->StopAll();
    CMech* mech = v ? v->AsMech() : nullptr;
    // Without jets, thrust stays 0 for the whole life of the instance, because Update leaves it
    // alone when noJets is set.
    noJets = !jump || !mech || mech->jumpJets < 1;
    thrust = noJets ? 0.0f : 1.0f;
    const float minHold = p ? p->block.scanMinHold : 0, maxHold = p ? p->block.scanMaxHold : 0;
    const float r = static_cast<float>(qRand());
    // The random number picks a point between the two hold times: with 2 and 6 and r = 16384, the
    // end lies about 4 seconds from now.
    endTime = MissionElapsedTime() + minHold + r * (maxHold - minHold) / 32767.0f;
  }
  ~CManoeuvreInstance() override {
    if (CAiPilot* p = Pilot()) {
      p->StopAll();
      --p->scanCount;
    }
  }
  bool CanEngage() override { return false; }
  bool CanScan() override { return false; }
  CAiOrder* CurrentOrder() override { return jump ? JumpOrder() : ScanOrder(); }
  void Suspend() override { layer->SetAction(FinishOrder()); }  // this instance is gone

  void Update(float) override {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    if (!p || !v) {
      layer->Finish();
      return;
    }
    if (jump && !noJets) thrust = ManoeuvreThrust(v->GetMechGauge(), thrust);
    const float now = MissionElapsedTime();
    if (now >= endTime) {
      layer->Finish();
      return;
    }
    qVec3 forward;
    v->GetForwardXZ(&forward);
    float g = v->GetSpeed();
    if (v->IsAirborne()) {
      // The speed along the nose (the motion's third component in the vehicle's frame, negated).
      qVec3 m{0, 0, 0};
      v->GetVelocity(&m);
      g = m.x * forward.x + m.z * forward.z;
    }
    const float b = ManoeuvreBrake(g);
    // State 0 brakes, 1 searches, 2 faces. A phase that completes falls through to the next in the
    // same frame, and every path ends in a break, so the body runs once. With no target found,
    // state stays 1 and the search repeats next frame.
    for (;;) {
      if (state == 0) {
        if (std::fabs(b) > 0.0001f) break;
        state = 1;
      }
      if (state == 1) {
        if (!target) target = FindTarget(p, v);
        if (!target) break;
        p->scanContactFlag = 1;
        state = 2;
      }
      Face(p, v, forward);
      break;
    }
    const qVec3* pos = v->GetWorldPosition();
    // The ceiling is compared with world height, not height above the ground.
    p->SetJumpJet(pos->y >= p->block.jumpCeiling ? 0.0f : thrust);
    if (v->IsAirborne())
      p->SetJumpJetForward(b);
    else
      p->SetThrottle(b);
    p->SetTurn(turn);
  }

  // The nearest enemy, else the last attacker of a recent hit, else the nearest contact.
  static CWorldEntity* FindTarget(CAiPilot* p, CVehicle* v) {
    SensorContact* c = v->FirstContactOfKind(1);
    if (CWorldEntity* e = c ? c->GetEntity() : nullptr) return e;
    if (p->WasHitRecently())
      if (CWorldEntity* a = p->GetHitRecord().attacker) return a;
    c = v->FirstContactOfKind(3);
    return c ? c->GetEntity() : nullptr;
  }

  void Face(CAiPilot* p, CVehicle* v, const qVec3& forward) {
    const qVec3* aim = target->GetAimPoint();
    // Without an aim point the last turn command stays in force, since Update still sends it.
    if (!aim) return;
    qVec3 dir;
    FlatDirection(v->GetWorldPosition(), aim, &dir);
    turn = TurnRate(&forward, &dir, nullptr, nullptr, turn, TurnDeadBand());
    // With the quit flag a pilot that is not firing at what it faces ends the scan next frame.
    if ((p->block.flags & AIP_QUIT_SCAN_ON_TRIGGER) && !p->IsTriggerPulled()) endTime = 0;
  }

  bool jump;
  bool noJets = true;
  float thrust = 0;
  int32_t state = 0;
  float turn = 0;
  float endTime = 0;
  CWorldEntity* target = nullptr;
};

}  // namespace

// A speed of 3 gives -0.4 and -3 gives 0.4; from 6 on the brake is full at -1. The result is
// exactly 0 within the band, which is what lets the manoeuvre leave its braking phase.
float ManoeuvreBrake(float g) {
  if (g > 1) return -std::min((g - 1) * 0.2f, 1.0f);
  if (g < -1) return std::min(-(g + 1) * 0.2f, 1.0f);
  return 0;
}

// The gap between the limits stops the jets from flickering: at 0.3 fuel they still burn if it
// fell from 0.7, but stay off if it is climbing back from below 0.1.
float ManoeuvreThrust(float fuel, float thrust) {
  if (fuel < 0.1f) return 0;
  if (fuel >= 0.6f) return 1.0f;
  return thrust;
}

CAiOrderInstance* CManoeuvreOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CManoeuvreInstance>(storage, layer, jump);
}
