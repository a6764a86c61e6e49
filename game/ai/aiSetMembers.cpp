/*
 * Here a pilot acts toward the owner of an order set: each instance reads the set through its
 * layer's binding, works out a direction relative to the owner and writes a turn and throttle to
 * the pilot. The factories at the end choose the instance by the order's kind. The attack drives
 * up to the target and then replaces itself with the pattern held in the binding. Escort, attack
 * and patterns first call OwnerGone, which may finish the layer and so destroy the instance. The
 * last turn is kept between frames in most instances because the turn functions take it as input.
 */
#include "ai/aiSetMembers.h"

#include <algorithm>
#include <cmath>

#include "ai/aiManoeuvres.h"
#include "ai/aiPilot.h"
#include "ai/aiSteering.h"
#include "common/worldState.h"
#include "world/aiNetMechInOut.h"
#include "world/entities.h"
#include "world/mobileFieldBase.h"

namespace {

COrderSetBinding* SetBindingOf(CAiPilotLayer* layer) {
  return layer && layer->binding ? layer->binding->AsSetBinding() : nullptr;
}

// Common end test: no set position, no vehicle position, a dead owner, or (for the attack
// and the patterns) a pilot that must retreat. True when the layer was finished.
bool OwnerGone(CAiOrderInstance* self, bool retreats) {
  CAiPilotLayer* layer = self->layer;
  COrderSetBinding* b = SetBindingOf(layer);
  CAiPilot* p = self->Pilot();
  CVehicle* v = self->Vehicle();
  CWorldEntity* owner = b ? b->set->owner : nullptr;
  const bool gone = !b || !b->set->GetPosition() || !v || !v->GetWorldPosition() || !owner || !owner->IsAlive() ||
                    (retreats && p && p->ShouldRetreat(v));
  if (gone) layer->Finish();
  return gone;
}

// ---- escort

class CEscortInstance : public CAiCombatInstance {
 public:
  explicit CEscortInstance(CAiPilotLayer* layer) : CAiCombatInstance(layer) {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    COrderSetBinding* b = SetBindingOf(layer);
    const qVec3* P = b ? b->set->GetPosition() : nullptr;
    if (p && v && P) {
      // From the vehicle to the place to reach: the cursor is measured back from the place.
      p->tracker.SetSegment(v->GetWorldPosition(), P, Speed(), p);
      p->tracker.alignCosine = kCos10;
    }
  }
  float Speed() {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    if (!p || !v) return 0;
    return v->ThrottleToSpeed(p->block.approachThrottle != 0 ? p->block.approachThrottle : p->speedFactor);
  }
  // Rebuilds the segment from where the vehicle now stands to X, since the owner may move each
  // frame. The sideways offset and the progress along the old segment are read before SetSegment
  // and carried into the new one, so the steering continues instead of starting over.
  void ReAim(const qVec3* X) {
    CAiPilot* p = Pilot();
    SegmentTracker& t = p->tracker;
    const float lateral = t.lateralOffset, along = t.vehicleAlong;
    t.SetSegment(Vehicle()->GetWorldPosition(), X, Speed(), p);
    t.alignCosine = kCos10;
    t.lateralOffset = lateral;
    t.cursor -= along;
  }
  void Update(float dt) override {
    if (OwnerGone(this, false)) return;
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    SegmentTracker& t = p->tracker;
    const qVec3 P = *SetBindingOf(layer)->set->GetPosition();
    qVec3 C;
    float da, dl;
    if (InOutNetsClamp(v, &P, &C)) {
      // While the clamped point still equals the segment's start the segment is kept, so a vehicle
      // waiting there does not have its tracking reset every frame.
      if (!(clamped && C.x == t.start.x && C.z == t.start.z)) {
        ReAim(&C);
        t.minCursor = 0;
        // The shift in ReAim can push the cursor below its minimum, so it is raised again after
        // each new minimum is set.
        t.cursor = std::max(t.cursor, t.minCursor);
      }
      clamped = true;
      da = dl = 0;
    } else {
      ReAim(&P);
      // Aims for the middle of the range band. With a minimum range of 10 and an approach range of
      // 30, the cursor stops at 20 and the tolerance da is 10, so anywhere from 10 to 30 is
      // accepted.
      t.minCursor = (p->block.minimumRange + p->block.approachRange) * 0.5f;
      t.cursor = std::max(t.cursor, t.minCursor);
      clamped = false;
      da = (p->block.approachRange - p->block.minimumRange) * 0.5f;
      dl = 2.0f;
    }
    // Must follow the re-aiming and precede the steering, which works from the tracker's values
    // for this frame.
    t.Update(dt, v);
    float turn = 0, throttle = 0;
    SteerAlongSegment(p, 2.0f, 0.05f, da, dl, &turn, &throttle);
    p->SetTurn(turn);
    p->SetThrottle(throttle);
  }
  bool clamped = false;
};

// ---- attack: approach, then the pattern

class CAttackInstance : public CAiCombatInstance {
 public:
  using CAiCombatInstance::CAiCombatInstance;
  void Update(float) override {
    if (OwnerGone(this, true)) return;
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    COrderSetBinding* b = SetBindingOf(layer);
    const qVec3 target = *b->set->GetPosition();
    float throttle = 0;
    // Until ApproachTarget reports true it goes on steering. If the binding has no member, there
    // is no pattern to hand over to and the approach simply continues. SetAction destroys this
    // instance, so it has to stay the last statement.
    if (ApproachTarget(p, v, &target, v->GetWorldPosition(), &turn, &throttle, true) && b->member)
      layer->SetAction(b->member);  // this instance is gone from here on
  }
  float turn = 0;
};

// ---- circle and random move

class CCircleInstance : public CAiCombatInstance {
 public:
  CCircleInstance(CAiPilotLayer* layer, CAiOrder* order, bool lookAhead)
      : CAiCombatInstance(layer), order(order), lookAhead(lookAhead) {
    CAiPilot* p = Pilot();
    // Fixed when the instance is built: later changes to the attack throttle or speed factor do
    // not reach a running pattern.
    throttle = p ? std::min(p->block.attackThrottle, p->speedFactor) : 0;
  }
  CAiOrder* CurrentOrder() override { return order; }
  // Each return from a layer above reverses the direction of circling.
  void Resume() override { sign = -sign; }
  void Update(float) override {
    if (OwnerGone(this, true)) return;
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    const qVec3* own = v->GetWorldPosition();
    const qVec3* P = SetBindingOf(layer)->set->GetPosition();
    float ux = P->x - own->x, uz = P->z - own->z;
    const float L = Normalize2D(&ux, &uz);
    // A pattern distance of 0 or below acts as 1.
    const float R = p->block.patternDistance > 0 ? p->block.patternDistance : 1.0f;
    // The heading is the tangent around the owner plus f times the direction toward it. With R at
    // 100, a distance of 150 gives 0.5 and bends the path inward, 50 gives -0.5 and bends it
    // outward, and 100 leaves the pure circle.
    const float f = (L - R) / R;
    float wx = uz * sign + f * ux, wz = uz * f - sign * ux;
    Normalize2D(&wx, &wz);
    const qVec3 wanted{wx, 0, wz};
    bool clampedAhead = false;
    if (lookAhead) {
      // Looks three stopping distances ahead, but at least 10 units, so that a slow vehicle still
      // notices a boundary.
      const float ahead = std::max(3.0f * v->StoppingDistanceAtThrottle(throttle), 10.0f);
      const qVec3 point{own->x + ahead * wx, own->y, own->z + ahead * wz};
      qVec3 out;
      if (InOutNetsClamp(v, &point, &out)) {
        // The new direction takes effect from the next frame; this frame still turns toward the
        // old heading but with the throttle at zero.
        sign = -sign;
        clampedAhead = true;
      }
    }
    qVec3 forward;
    v->GetForwardXZ(&forward);
    float dot = 0;
    turn = TurnRate(&forward, &wanted, &dot, nullptr, turn, TurnDeadBand());
    // A cosine of 0.5 means the vehicle drives only when it faces within 60 degrees of the wanted
    // heading.
    p->SetThrottle(!clampedAhead && dot >= 0.5f ? throttle : 0.0f);
    p->SetTurn(turn);
  }
  CAiOrder* order;
  bool lookAhead;
  float turn = 0, throttle = 0, sign = 1.0f;
};

// ---- zig-zag: sideways across the line through the owner, short of it by the pattern distance

class CZigZagInstance : public CAiCombatInstance {
 public:
  CZigZagInstance(CAiPilotLayer* layer, CAiOrder* order) : CAiCombatInstance(layer), order(order) {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    COrderSetBinding* b = SetBindingOf(layer);
    const qVec3* P = b ? b->set->GetPosition() : nullptr;
    throttle = p ? p->block.attackThrottle : 0;
    if (v && P) {
      const qVec3* own = v->GetWorldPosition();
      dx = P->x - own->x, dz = P->z - own->z;
      // Standing exactly on the owner gives no direction, so a fixed axis is used. The axis is set
      // once and never follows the owner's later movement, which keeps the zig-zag line from
      // rotating.
      if (Normalize2D(&dx, &dz) <= 0) dx = 0, dz = -1;
    }
  }
  CAiOrder* CurrentOrder() override { return order; }
  void Update(float) override {
    if (OwnerGone(this, true)) return;
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    const qVec3* own = v->GetWorldPosition();
    qVec3 f;
    const float L = FlatDirection(own, SetBindingOf(layer)->set->GetPosition(), &f);
    const float px = dz, pz = -dx;
    // A pattern distance of 0 or below acts as 1.
    const float R = p->block.patternDistance > 0 ? p->block.patternDistance : 1.0f;
    // u is the relative error in distance along the fixed axis and w is the owner's sideways
    // offset from the vehicle. With R at 100 and 150 units along the axis, u is 0.5 and the path
    // leans toward the owner.
    const float u = (L * (f.x * dx + f.z * dz) - R) / R;
    const float w = L * (f.x * px + f.z * pz);
    const float length = p->block.zigZagLength;
    // Driving forward along the sideways direction lowers w and backing up raises it. With a
    // length of 50 the vehicle goes forward until w is below -50, then reverses until it is above
    // 50, without turning round.
    if (reversing && w > length)
      reversing = 0;
    else if (!reversing && w < -length)
      reversing = 1;
    const float t = p->GetThrottle();
    // A vehicle moving backward travels against its heading, so the distance correction changes
    // sign with it. The current throttle is consulted as well because, just after a switch, the
    // vehicle may still be commanded the other way.
    const float a = (!reversing && t > -0.1f) || (reversing && t >= 0.1f) ? u : -u;
    float Dx = a * dx + px, Dz = a * dz + pz;
    Normalize2D(&Dx, &Dz);
    const qVec3 D{Dx, 0, Dz};
    qVec3 forward;
    v->GetForwardXZ(&forward);
    float c = 0;
    turn = TurnRate(&forward, &D, &c, nullptr, turn, TurnDeadBand());
    p->SetTurn(turn);
    c = forward.x * D.x + forward.z * D.z;
    float look = std::min(3.0f * v->StoppingDistanceAtThrottle(throttle), 10.0f);
    // When reversing, the probe is placed behind the heading, on the side the vehicle is moving
    // to.
    if (reversing) look = -look;
    const qVec3 probe{own->x + look * D.x, own->y, own->z + look * D.z};
    qVec3 out;
    // Flipped before the throttle is set, so the vehicle is already sent away from the boundary in
    // this frame.
    if (InOutNetsClamp(v, &probe, &out)) reversing = !reversing;
    p->SetThrottle(c >= 0.5f ? (reversing ? -throttle : throttle) : 0.0f);
  }
  CAiOrder* order;
  float turn = 0, dx = 0, dz = -1, throttle = 0;
  int32_t reversing = 0;
};

// ---- avoidance

class CAvoidanceInstance : public CAiCombatInstance {
 public:
  CAvoidanceInstance(CAiPilotLayer* layer, CAiOrder* order) : CAiCombatInstance(layer), order(order) { Recompute(); }
  CAiOrder* CurrentOrder() override { return order; }
  // The distances are cached here, at construction and on resuming, so changes to the pilot's
  // parameters go unnoticed while the layer keeps running.
  void Recompute() {
    CAiPilot* p = Pilot();
    throttle = p && p->IsReversing() ? -1.0f : 1.0f;
    inner = AvoidanceInnerDistance(p);
    outer = AvoidanceOuterDistance(p);
  }
  void Resume() override { Recompute(); }
  void Update(float) override {
    COrderSetBinding* b = SetBindingOf(layer);
    CWorldEntity* owner = b ? b->set->owner : nullptr;
    CAiPilot* p = Pilot();
    CVehicle* V = Vehicle();
    if (!owner || !owner->IsAlive() || !p || !V) {
      layer->Finish();
      return;
    }
    CVehicle* W = owner->AsVehicle();
    qVec3 u;
    const float D = FlatDirection(V->GetWorldPosition(), owner->GetWorldPosition(), &u);
    qVec3 forward;
    V->GetForwardXZ(&forward);
    // F is the cosine between the vehicle's heading and the direction to the owner: 1 is straight
    // ahead, -1 straight behind. B is the same for the motion relative to the owner, positive when
    // closing, and S tells which side that motion passes on.
    const float F = forward.x * u.x + forward.z * u.z;
    qVec3 vv{0, 0, 0}, wv{0, 0, 0};
    V->GetVelocity(&vv);
    if (W) W->GetVelocity(&wv);
    qVec3 m{vv.x - wv.x, vv.y - wv.y, vv.z - wv.z};
    const float s = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    if (s > 0) m = {m.x / s, m.y / s, m.z / s};
    const float B = m.x * u.x + m.y * u.y + m.z * u.z;
    const float S = m.z * u.x - m.x * u.z;
    const float A = p->block.avoidanceDistance;
    const float reversing = p->IsReversing() ? -1.0f : 1.0f;
    bool give = true;
    // State 0 decides, 1 backs away from an owner in front, 2 drives off from one behind and 3
    // slides past one at the side. A change of state has to run again to get a command: in state 1
    // with F at -0.6 and the owner close, the passes go 1 to 0, 0 to 2, and then 2 steers.
    for (int pass = 0; pass < 4; ++pass) {
      const int before = state;
      give = true;
      if (state == 0) {
        if (D > outer) {
          layer->Finish();
          return;
        } else if (D < inner && F > 0.5f) {
          throttle = -1.0f, reverseCounter = 0, state = 1;
        } else if (D < inner && F < -0.5f) {
          throttle = 1.0f, reverseCounter = 0, state = 2;
        } else if (D < inner) {
          throttle = throttle < 0 ? -1.0f : 1.0f, reverseCounter = 0, state = 3;
        } else if (s > 0.2f && B > 0 && B * D <= A) {
          turn = S < -0.17f ? 1.0f : S > 0.17f ? -1.0f : 0.0f;
          throttle = reversing;
          // Once the danger has passed, the vehicle holds a straight course for eight more updates
          // before the pilot's other commands stand again.
          reverseCounter = 8;
        } else if (reverseCounter > 0) {
          turn = 0;
          throttle = reversing;
          --reverseCounter;
        } else {
          give = false;
        }
      } else if (state == 1) {
        if (F < 0 || D > A)
          state = 0;
        else
          turn = TurnRate(&forward, &u, nullptr, nullptr, turn, TurnDeadBand());
      } else if (state == 2) {
        if (F > 0 || D > A) {
          state = 0;
        } else {
          // The turn is computed for the reversed heading, which swings the vehicle's rear toward
          // the owner while it drives forward.
          const qVec3 back{-forward.x, -forward.y, -forward.z};
          turn = TurnRate(&back, &u, nullptr, nullptr, turn, TurnDeadBand());
        }
      } else {
        if (F < -0.8f || F > 0.8f || D > A) {
          state = 0;
        } else {
          // Takes whichever perpendicular to the line to the owner belongs to the sign of F, and
          // turns the vehicle along it while keeping the sign of the throttle chosen in state 0.
          const qVec3 w = F >= 0 ? qVec3{u.z, 0, -u.x} : qVec3{-u.z, 0, u.x};
          const float cross = forward.z * w.x - forward.x * w.z;
          turn = TurnFromCross(cross, TurnDeadBand(), std::fabs(F));
        }
      }
      if (state == before) break;  // a change of state runs the machine again
    }
    // With nothing to avoid, the commands are left untouched rather than zeroed, so whatever the
    // pilot was already told stays in force.
    if (!give) return;
    p->SetTurn(turn);
    p->SetThrottle(throttle);
  }
  CAiOrder* order;
  float turn = 0, throttle = 1, inner = 0, outer = 0;
  int16_t reverseCounter = 0, state = 0;
};

// The field base keeps clear of nothing: it only ends its layer once the other is far.
class CFieldBaseAvoidanceInstance : public CAiCombatInstance {
 public:
  CFieldBaseAvoidanceInstance(CAiPilotLayer* layer, CAiOrder* order) : CAiCombatInstance(layer), order(order) {}
  CAiOrder* CurrentOrder() override { return order; }
  void Update(float) override {
    COrderSetBinding* b = SetBindingOf(layer);
    CWorldEntity* owner = b ? b->set->owner : nullptr;
    CVehicle* V = Vehicle();
    if (!owner || !V) {
      layer->Finish();
      return;
    }
    const qVec3* a = V->GetWorldPosition();
    const qVec3* o = owner->GetWorldPosition();
    const float dx = a->x - o->x, dy = a->y - o->y, dz = a->z - o->z;
    // This is the full distance including height, unlike the flat one used by the other avoidance.
    // Without a pilot the outer distance is 0 and the layer ends.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= AvoidanceOuterDistance(Pilot())) layer->Finish();
  }
  CAiOrder* order;
};

CAiOrderInstance* CreateAvoidance(CAiOrder* order, void* storage, CAiPilotLayer* layer) {
  CAiPilot* p = layer ? layer->pilot : nullptr;
  CVehicle* V = p ? p->GetVehicle() : nullptr;
  COrderNet* net = layer ? layer->Net() : nullptr;
  COrderSet* set = net ? net->AsOrderSet() : nullptr;
  CWorldEntity* owner = set ? set->owner : nullptr;
  CVehicle* W = owner ? owner->AsVehicle() : nullptr;
  // Null means there is no avoidance to run. That holds for owners that are not vehicles, for two
  // field bases, and for a lancemate facing another lancemate or the player's mech.
  if (!V || !W) return nullptr;
  if (V->AsFieldBase()) {
    if (W->AsFieldBase()) return nullptr;
    return ConstructAction<CFieldBaseAvoidanceInstance>(storage, layer, order);
  }
  if ((V->entityFlags & ENT_LANCEMATE) && ((W->entityFlags & ENT_LANCEMATE) || W == GetPlayerMech())) return nullptr;
  return ConstructAction<CAvoidanceInstance>(storage, layer, order);
}

}  // namespace

float AvoidanceInnerDistance(const CAiPilot* pilot) { return pilot ? 0.9f * pilot->block.avoidanceDistance : 0; }
float AvoidanceOuterDistance(const CAiPilot* pilot) {
  // The square root is taken of the stored alert distance, so 10000 gives 110. Negative values are
  // raised to 0 first, because their root would not be a number.
  return pilot ? 1.1f * std::sqrt(std::max(pilot->block.alertDistance, 0.0f)) : 0;
}

CAiOrderInstance* CSetMemberOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  if (!storage) return nullptr;
  switch (kind) {
    case 0: return ConstructAction<CEscortInstance>(storage, layer);
    case 1: return ConstructAction<CAttackInstance>(storage, layer);
    // Patterns and avoidance receive this order so that CurrentOrder can name it; it must
    // therefore outlive the instance.
    case 2: return ConstructAction<CZigZagInstance>(storage, layer, this);
    case 3: return ConstructAction<CCircleInstance>(storage, layer, this, true);
    case 5: return CreateAvoidance(this, storage, layer);
    case 6: return ConstructAction<CCircleInstance>(storage, layer, this, false);
    default: return CAiOrder::CreateInstance(storage, layer);
  }
}

CAiOrderInstance* CZigZagOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return storage ? ConstructAction<CZigZagInstance>(storage, layer, this) : nullptr;
}

// Each call allocates a fresh order that the caller takes over. Index 4 gets its own class, and an
// unknown index still yields an order, whose CreateInstance falls back to the base class.
CAiOrder* MakeSetMember(int32_t index) {
  switch (index) {
    case 0: return new CEscortOrder();
    case 1: return new CAttackOrder();
    case 2: return new CZigZagOrder();
    case 3: return new CCircleOrder();
    case 4: return new CJumpManoeuvreOrder(false);
    case 5: return new CAvoidanceOrder();
    case 6: return new CRandomMoveOrder();
    default: return new CSetMemberOrder(index);
  }
}
