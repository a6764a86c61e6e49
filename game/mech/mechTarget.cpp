// The mech's targeting: a part of the target mech (with the targeting computer), the target
// and its announcement, the aim point with lead for the selected weapon, aiming the torso,
// the once-a-second target marker and the torso's aim arcs.
#include <bit>
#include <cfloat>
#include <cmath>

#include "entity/sensors.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qUtil.h"
#include "qWeapon.h"

using namespace mechmath;

namespace {

enum { kVoiceTargetName = 24, kWeaponBeamFlag = 0x2, kWeaponInstantFlag = 0x800 };

// The square root the lead uses: halving the exponent through the float's bits.
float approxSqrt(float d) { return std::bit_cast<float>((std::bit_cast<uint32_t>(d) >> 1) + 0x1fc00000u); }

}  // namespace

// An unknown name or an id outside the fifteen counters reads as none carried.
int CMech::EquipmentCount(const char* name) const {
  const int id = CMechLib::FindEquipment(name);
  return id >= 0 && id < 15 ? equipmentCounts[id] : 0;
}

// Works as a toggle: naming the part already targeted clears it. Without the "tc" equipment, a
// target mech or an intact part the choice becomes -1, the whole target.
bool CMech::TargetPart(int partId) {
  CMech* target = currentTarget ? currentTarget->GetMech() : nullptr;
  if (!EquipmentCount("tc") || !target) {
    partId = -1;
  } else {
    CMechPart* p = target->GetPart(partId);
    if (!p || p->destroyed) partId = -1;
  }
  targetedPart = partId == targetedPart ? -1 : partId;
  RefreshTargetPoint();
  return true;
}

// True only when targetPoint was taken from a part that still stands. TargetPart calls it right
// after a change of part.
bool CMech::RefreshTargetPoint() {
  if (!currentTarget || targetedPart < 0) return false;
  CMech* target = currentTarget->GetMech();
  CMechPart* p = target ? target->GetPart(targetedPart) : nullptr;
  if (p && !p->destroyed && p->GetNode()) {
    if ((targetedPart == PART_LTORSO || targetedPart == PART_RTORSO) && target->torso && target->torso->GetNode()) {
      // The side torsos have no point of their own here: the aim goes three quarters out from the
      // torso's middle, so a halfWidth of 2 gives x = -1.5 or 1.5.
      const float side = 0.75f * target->torso->halfWidth;
      qVec3 point{targetedPart == PART_LTORSO ? -side : side, 0, 0};
      gwNodeLocalToWorld(target->torso->GetNode(), &point);
      targetPoint = point;
    } else {
      gwNodeGetWorldPosition(p->GetNode(), &targetPoint);
    }
    return true;
  }
  if (CWorldEntity* e = currentTarget->GetEntity()) {
    // A lost part falls back to the whole target, whose marker then supplies the point.
    targetedPart = -1;
    if (const qVec3* marker = e->GetTargetWorldPosition()) targetPoint = *marker;
  }
  return false;
}

bool CMech::SetTarget(SensorContact* contact, bool keepSides) {
  const bool result = CWorldEntity::SetTarget(contact, keepSides);
  // The target is already set by now; the display and the voice follow only for the player's own
  // mech seen with its display.
  if (!keepSides && IsPlayerMech() && viewedWithHud) {
    RefreshHudWeapons("target");
    if (CMech* m = contact ? contact->GetMech() : nullptr) m->StartVoice(kVoiceTargetName, 1.0f);
  }
  return result;
}

// Takes the targeted part first, then the target's centroid, then its position. The lead works
// with the target's velocity relative to this mech.
bool CMech::GetTargetAimPoint(qVec3* out) {
  CWeapon* w = weaponSet ? weaponSet->GetSelectedWeapon() : nullptr;
  CWorldEntity* t = currentTarget ? currentTarget->GetEntity() : nullptr;
  if (!w || !t || !out) return false;
  qVec3 a{};
  if (targetedPart >= 0) {
    a = targetPoint;
  } else if (t->GetCentroid()) {
    gwNodeGetWorldPosition(t->GetCentroid(), &a);
  } else if (const qVec3* p = t->GetWorldPosition()) {
    a = *p;
  }
  // Beam and instant weapons keep this huge speed, which shrinks the lead to practically nothing.
  float q = FLT_MAX;
  if (w->type && !(w->type->flags & (kWeaponBeamFlag | kWeaponInstantFlag))) q = w->type->velocity;
  qVec3 theirs{}, mine{};
  t->GetVelocity(&theirs);
  GetVelocity(&mine);
  const qVec3* here = GetWorldPosition();
  return LeadAimPoint(a, here ? *here : qVec3{}, sub(theirs, mine), q, out);
}

bool CMech::LeadAimPoint(const qVec3& a, const qVec3& from, const qVec3& relative, float q, qVec3* out) {
  // A shot that does not move (or a broken speed) cannot lead: aim at the point, as a beam does.
  if (!(q > 0) || !std::isfinite(q)) {
    *out = a;
    return true;
  }
  // Dividing by the shot's speed leaves a quadratic in the flight time. For a target 100 away
  // crossing at 30 and a shot at 50, r is 2 long and v 0.6, so A = 0.64, B = 0, c = 4; the time is
  // about 1.6 / 0.64 = 2.5 and the lead about 75. The rough square root makes this approximate.
  const qVec3 r = mul(sub(a, from), 1.0f / q);
  const qVec3 v = mul(relative, 1.0f / q);
  const float A = 1.0f - dot(v, v);
  // A target as fast as the shot or faster has no usable solution; out is left untouched.
  if (!(A > 0)) return false;
  const float B = dot(v, r), c = dot(r, r);
  const float s = approxSqrt(c * A + B * B);
  const float t = (s + B) / A;
  *out = add(a, mul(relative, t));
  return true;
}

// A null point clears the aim of both weapons and torso. Without useView only the weapons learn
// the point and the answer is false. Otherwise the torso is turned too, and the answer says
// whether it accepted the direction.
bool CMech::AimAt(const qVec3* point, qVec3* out, bool useView) {
  if (!point) {
    if (weaponSet) weaponSet->SetAimPoint(nullptr);
    return torso ? torso->SetAimTarget(nullptr, true) : false;
  }
  if (!useView) {
    if (weaponSet) weaponSet->SetAimPoint(point);
    return false;
  }
  qVec3 from{};
  if (torso && torso->GetNode())
    gwNodeGetWorldPosition(torso->GetNode(), &from);
  else if (const qVec3* p = GetWorldPosition())
    from = *p;
  const qVec3 d = sub(*point, from);
  if (out) *out = normalised(d);
  bool accepted = false;
  if (IsViewed() && cockpitView) {
    accepted = torso && torso->AimAtDirection(out ? out : nullptr, true);
  } else {
    // The node's forward is its negative z axis, so a negative product means the point lies
    // behind.
    const qVec3 forward = node_ ? mul(nodeWorldMatrix(node_).Z, -1.0f) : qVec3{0, 0, -1};
    if (dot(d, forward) < 0) {
      if (weaponSet) weaponSet->SetAimPoint(nullptr);
      return false;  // behind the mech
    }
    const qVec3 direction = normalised(d);
    accepted = torso && torso->AimAtDirection(&direction, true);
  }
  // The weapons get the point even if the torso did not accept the direction.
  if (weaponSet) weaponSet->SetAimPoint(point);
  return accepted;
}

bool CMech::GetWeaponAimPoint(qVec3* out) {
  const qVec3* p = weaponSet ? weaponSet->GetAimPoint() : nullptr;
  if (!p) return false;
  if (out) *out = *p;
  return true;
}

bool CMech::AimAtPoint(const qVec3* point, bool useView) {
  // In the cockpit view AimAt passes its out pointer on to the torso, so a real vector is needed
  // even though the result is dropped here.
  qVec3 scratch{};
  return AimAt(point, &scratch, useView);
}

void CMech::RefreshTargetMarker() {
  // Lets at most one refresh through per second of game time, and keeps the old time stamp when
  // there is no torso.
  if (qTimerGameTime - markerRefreshTime <= 1.0f || !torso || !torso->GetNode()) return;
  markerRefreshTime = qTimerGameTime;
  CQEntity::SetTarget(torso->GetNode());
  Update();
}

bool CMech::TestAimArc(const qVec3* direction) {
  return torso && direction && torso->ClampWorldToArcs(*direction, nullptr, nullptr);
}

bool CMech::TestAimArcLocal(const qVec3* direction) {
  return torso && direction && torso->ClampToArcs(*direction, nullptr, nullptr);
}

namespace {
// The inverse of the angles in ClampToArcs: pitch 0 and yaw 0 give (0, 0, -1), straight ahead, and
// the result has unit length.
qVec3 fromPitchYaw(float p, float y) { return {std::sin(y) * std::cos(p), std::sin(p), -std::cos(p) * std::cos(y)}; }
}  // namespace

bool CMech::ClampAimArc(const qVec3* direction, qVec3* out) {
  if (!torso || !direction) return false;
  float p = 0, y = 0;
  const bool inside = torso->ClampWorldToArcs(*direction, &p, &y);
  if (out) *out = inside ? *direction : fromPitchYaw(p, y);
  return inside;
}

// True when the direction already lies inside the arcs and is handed back as it came; otherwise
// out gets the nearest pitch and yaw allowed, as a direction.
bool CMech::ClampAimArcLocal(const qVec3* direction, qVec3* out) {
  if (!torso || !direction) return false;
  float p = 0, y = 0;
  const bool inside = torso->ClampToArcs(*direction, &p, &y);
  if (out) *out = inside ? *direction : fromPitchYaw(p, y);
  return inside;
}

// The measure is a cosine, so a value nearer 1 asks for a tighter aim.
bool CMech::IsAimedWithin(float cosine) { return torso && torso->GetAimMeasure() > cosine; }

void CMech::SetAimPoint(const qVec3* direction, int) {
  // The vector goes in as a direction in the mech's own frame, not as a point in the world.
  if (torso) torso->SetAimTarget(direction, false);
}
