/*
 * Turns a destination into a turn and a throttle by comparing flat direction vectors: the dot
 * product tells how far off the nose the goal lies, the cross product on which side.
 * ApproachTarget heads straight for a point, while SteerAlongSegment follows the aim point of the
 * pilot's SegmentTracker; both end in TurnToward. SteerAlongSegment reads vehicle offsets stored
 * by the tracker's last SetSegment or Update, so those must run first. CAiPathTravelInstance sets
 * up the segment, steers along it and hands over to the next link at its end.
 */
#include "ai/aiSteering.h"

#include <algorithm>
#include <cmath>

#include "ai/aiPilot.h"
#include "common/worldState.h"
#include "world/aiNetMechInOut.h"
#include "world/sensors.h"

namespace {
constexpr float kDeadBandDegrees = 5.0f;
constexpr float kPi = 3.14159265358979f;
constexpr float kInvCos45 = 0.70710677f;
}  // namespace

const float kCos45 = std::cos(45.0f * kPi / 180.0f);
const float kCos10 = std::cos(10.0f * kPi / 180.0f);
const float kCos135 = std::cos(135.0f * kPi / 180.0f);

const TurnDeadBandRecord& TurnDeadBand() {
  static const TurnDeadBandRecord band{std::cos(kDeadBandDegrees * kPi / 180.0f),
                                       std::sin(kDeadBandDegrees * kPi / 180.0f), 1.2f, 0.1f};
  return band;
}

void StartSteeringTarget(SteeringTarget* target, const qVec3* point) {
  if (!target) return;
  target->tag = -1;
  target->start = point ? *point : qVec3{0, 0, 0};
}

void CompleteSteeringTarget(SteeringTarget* t, const qVec3* end, const qVec3* fallback, int32_t tag) {
  if (!t || !end) return;
  qVec3 d{end->x - t->start.x, 0, end->z - t->start.z};
  float len = Vec3Normalize(&d);
  // Points this close give no dependable heading, so the fallback supplies it, but the measured
  // length is kept: 0.5 stays 0.5, and 0 becomes 0.1 below.
  if (len < 1.0f) {
    d = fallback ? qVec3{fallback->x, 0, fallback->z} : qVec3{0, 0, 0};
    if (Vec3Normalize(&d) == 0.0f) d = {0, 0, 1};
  }
  len = std::max(len, 0.1f);
  t->direction = d;
  t->length = len;
  // Keeps start + length * direction equal to the end even with a fallback direction. As d.y is 0,
  // the start takes the end's height.
  t->start = {end->x - len * d.x, end->y - len * d.y, end->z - len * d.z};
  t->tag = tag;
}

float FlatDirection(const qVec3* from, const qVec3* to, qVec3* out) {
  qVec3 d{to->x - from->x, 0, to->z - from->z};
  const float len = Vec3Normalize(&d);
  if (out) *out = d;
  return len;
}

float Normalize2D(float* x, float* z) {
  const float len = std::sqrt(*x * *x + *z * *z);
  if (len != 0.0f) {
    *x /= len;
    *z /= len;
  }
  return len;
}

float TurnFromCross(float cross, const TurnDeadBandRecord& band, float dot) {
  // The cross shrinks again toward the tail and would give too weak a turn, so behind only its
  // sign counts; exactly 0 turns positive.
  if (dot < 0) return cross < 0 ? -1.0f : 1.0f;
  if (cross > band.sine) {
    // Subtracting the sine (about 0.087) starts the ramp at the band's edge: a cross of 0.5 gives
    // about 0.50, 0.1 gives 0.015 and is raised to 0.1, and 1 gives 1.10 and is cut to 1.
    const float t = (cross - band.sine) * band.gain;
    return t > 1 ? 1.0f : t < band.minimum ? band.minimum : t;
  }
  if (cross < -band.sine) {
    const float t = (cross + band.sine) * band.gain;
    return t < -1 ? -1.0f : t > -band.minimum ? -band.minimum : t;
  }
  return 0.0f;
}

// Both vectors must be unit length in the x-z plane, since dot is compared with a cosine. Straight
// behind, the sign of the cross flips with the slightest change of heading, so the previous turn
// decides. There and inside the dead band crossOut receives 0, not the real cross.
float TurnToward(const qVec3* f, const qVec3* d, float dot, float* crossOut, float previousTurn,
                 const TurnDeadBandRecord& band) {
  float cross = 0;
  float turn;
  if (dot < -band.cosine)
    turn = previousTurn != 0.0f ? previousTurn : 1.0f;  // keeps turning the way it was
  else if (dot >= band.cosine)
    turn = 0.0f;
  else {
    cross = f->z * d->x - d->z * f->x;
    turn = TurnFromCross(cross, band, dot);
  }
  if (crossOut) *crossOut = cross;
  return turn;
}

float TurnRate(const qVec3* f, const qVec3* d, float* dotOut, float* crossOut, float previousTurn,
               const TurnDeadBandRecord& band) {
  const float dot = f->x * d->x + f->z * d->z;
  if (dotOut) *dotOut = dot;
  return TurnToward(f, d, dot, crossOut, previousTurn, band);
}

// When reversing, the forward vector is negated and steered as usual, so dotOut then measures the
// tail's alignment: a dot of -0.8 sets reverse and yields 0.8. Callers can test alignment alike in
// both cases.
float TurnRateWithReverse(const qVec3* f, const qVec3* d, float* dotOut, float* crossOut, float previousTurn,
                          const TurnDeadBandRecord& band, bool* reverse) {
  const float dot = f->x * d->x + f->z * d->z;
  const bool rev = dot < -kInvCos45;
  if (reverse) *reverse = rev;
  if (!rev) return TurnRate(f, d, dotOut, crossOut, previousTurn, band);
  const qVec3 back{-f->x, -f->y, -f->z};
  return TurnRate(&back, d, dotOut, crossOut, previousTurn, band);
}

// turn is read as well as written: its old value is the previous turn that TurnToward uses for a
// target straight behind, so it must be initialised.
bool ApproachTarget(CAiPilot* pilot, CVehicle* vehicle, const qVec3* target, const qVec3* own, float* turn,
                    float* throttle, bool keepDistance) {
  if (!pilot || !vehicle || !target || !own || !turn || !throttle) return false;
  const AiParamBlock& b = pilot->block;
  const float maxThrottle = b.approachThrottle != 0.0f ? b.approachThrottle : pilot->speedFactor;
  qVec3 forward;
  vehicle->GetForwardXZ(&forward);
  bool arrived = false;
  qVec3 clamped;
  qVec3 dir;
  if (InOutNetsClamp(vehicle, target, &clamped)) {
    FlatDirection(own, &clamped, &dir);
    const float dot = forward.x * dir.x + forward.z * dir.z;
    *turn = TurnToward(&forward, &dir, dot, nullptr, *turn, TurnDeadBand());
    *throttle = dot >= 0.9f ? maxThrottle : 0.0f;
    arrived = true;
  } else {
    const float distance = FlatDirection(own, target, &dir);
    const float dot = forward.x * dir.x + forward.z * dir.z;
    *turn = TurnToward(&forward, &dir, dot, nullptr, *turn, TurnDeadBand());
    // Three zones: from approachRange outward it drives, nearer it stands and reports arrival, and
    // with keepDistance inside minimumRange it backs off, but only while facing the target.
    if (!keepDistance || distance >= b.minimumRange) {
      if (distance >= b.approachRange) {
        // Aims to stop midway between the two ranges: with ranges 20 and 40 and the target 100
        // away, it asks for a stopping distance of 70. A present throttle above the answer is cut
        // to 0.
        float t = vehicle->ThrottleForStoppingDistance(distance - (b.minimumRange + b.approachRange) * 0.5f);
        if (pilot->GetThrottle() > t) t = 0;
        *throttle = std::min(t, maxThrottle);
      } else {
        *throttle = 0;
        arrived = true;
      }
    } else {
      *throttle = dot >= 0.9f ? -maxThrottle : 0.0f;
    }
  }
  pilot->SetThrottle(*throttle);
  pilot->SetTurn(*turn);
  return arrived;
}

// ---- the segment tracker -----------------------------------------------------------------------

SegmentTracker::SegmentTracker() : alignCosine(kCos45) {}

// Projects the offset from start onto the segment and its perpendicular. With start at the origin,
// direction (0, 1), cursor 50 and no lateral offset, x 3, z 60 gives along 10, lateral 3. AimPoint
// is the inverse for (0, 0), so the signs must match.
void SegmentTracker::ToLocal(const qVec3* p, float* along, float* lateral) const {
  const float rx = p->x - start.x, rz = p->z - start.z;
  if (along) *along = rx * dirX + rz * dirZ - cursor;
  if (lateral) *lateral = rx * dirZ - rz * dirX - lateralOffset;
}

qVec3 SegmentTracker::AimPoint() const {
  return {start.x + dirX * cursor + dirZ * lateralOffset, start.y, start.z + dirZ * cursor - dirX * lateralOffset};
}

bool SegmentTracker::NearSegment() const {
  float excess = std::fabs(vehicleLateral);
  if (vehicleAlong > length)
    excess += vehicleAlong - length;
  else if (vehicleAlong < 0)
    excess += -vehicleAlong;
  return excess < tolerance;
}

void SegmentTracker::Refresh(CVehicle* vehicle) {
  if (vehicle) ToLocal(vehicle->GetWorldPosition(), &vehicleAlong, &vehicleLateral);
}

void SegmentTracker::SetSegment(const qVec3* from, const qVec3* to, float rate, CAiPilot* pilot) {
  if (!from || !to) return;
  start = *to;
  dirX = from->x - to->x;
  dirZ = from->z - to->z;
  length = cursor = Normalize2D(&dirX, &dirZ);
  minCursor = 0;
  lateralOffset = lateralTarget = 0;
  cursorRate = rate;
  CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
  // Must come before ScanObstacles, which compares contacts with the vehicle's stored offsets.
  Refresh(v);
  if (v) ScanObstacles(v);
}

void SegmentTracker::Update(float dt, CVehicle* vehicle) {
  lateralOffset += (lateralTarget - lateralOffset) * 2.0f * dt;
  if (std::fabs(lateralTarget - lateralOffset) < 0.05f) lateralOffset = lateralTarget;
  cursor = std::max(cursor - cursorRate * dt, minCursor);
  if (!vehicle) return;
  Refresh(vehicle);
  // Keeps the aim point within 30 of the vehicle, less when it is off to the side. With along 50
  // and lateral 10 the window is 20, so the cursor moves by 30 and vehicleAlong drops to 20,
  // staying relative to the new cursor.
  const float window = std::max(30.0f - std::fabs(vehicleLateral), 0.0f);
  if (std::fabs(vehicleAlong) > window) {
    const float move = (std::fabs(vehicleAlong) - window) * (vehicleAlong > 0 ? 1.0f : -1.0f);
    cursor += move;
    vehicleAlong -= move;
  }
  if (NearSegment()) ScanObstacles(vehicle);
}

void SegmentTracker::ScanObstacles(CVehicle* vehicle) {
  const float lookAhead = 30.0f + std::max(vehicleAlong, 0.0f);
  const float rangeSq = lookAhead * lookAhead + 10.0f * 10.0f;
  for (SensorContact* c : vehicle->contacts) {
    if (!c || c->squaredDistance >= rangeSq) continue;
    CWorldEntity* e = c->GetEntity();
    if (!e) continue;
    float along, lateral;
    ToLocal(e->GetWorldPosition(), &along, &lateral);
    // Ahead of the vehicle (the travel runs toward smaller along), not more than 30 behind
    // the aim point, within 10 to either side.
    const float latDiff = vehicleLateral - lateral;
    if (along >= vehicleAlong || along < -30.0f || std::fabs(latDiff) >= 10.0f) continue;
    const float overlap = 30.0f + along - std::fabs(latDiff);
    if (overlap <= 0) continue;
    qVec3 f;
    e->GetForwardXZ(&f);
    // Only a vehicle going our way (along the travel, not against it) holds us back.
    const float k = std::min((-dirX * f.x - dirZ * f.z) / kInvCos45, 1.0f);
    if (k <= 0) continue;
    // k is 1 up to 45 degrees off the travel direction and falls to 0 at 90. The aim point drops
    // back toward the origin and slides away from the other vehicle's side; the first contact that
    // qualifies ends the scan.
    cursor += k * overlap;
    lateralOffset += (latDiff < 0 ? -1.0f : 1.0f) * k * overlap;
    return;
  }
}

void SteerAlongSegment(CAiPilot* pilot, float threshold, float gain, float alongDeadZone, float lateralDeadZone,
                       float* turnOut, float* throttleOut) {
  float turn = 0, throttle = 0;
  CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
  if (v) {
    SegmentTracker& t = pilot->tracker;
    const qVec3* own = v->GetWorldPosition();
    const float along = t.vehicleAlong, lateral = t.vehicleLateral;
    // At first this is permission to back up, given once the vehicle has passed the aim point;
    // TurnRateWithReverse overwrites it with the actual choice.
    bool reverse = along < 0;
    qVec3 dir{0, 0, 0};
    qVec3 aim = t.AimPoint();
    qVec3 clamped;
    if (!t.NearSegment() && InOutNetsClamp(v, &aim, &clamped)) {
      FlatDirection(own, &clamped, &dir);
      reverse = false;
    } else if (std::fabs(along) + std::fabs(lateral) >= threshold) {
      FlatDirection(own, &aim, &dir);
    } else {
      // So near the aim point its bearing swings with small movements, so the heading comes from
      // the segment itself.
      dir = along >= 0 ? qVec3{-t.dirX, 0, -t.dirZ} : qVec3{t.dirX, 0, t.dirZ};
    }
    qVec3 forward;
    v->GetForwardXZ(&forward);
    float dot = 0;
    const float previous = pilot->GetTurnCommand();
    if (reverse)
      turn = TurnRateWithReverse(&forward, &dir, &dot, nullptr, previous, TurnDeadBand(), &reverse);
    else
      turn = TurnRate(&forward, &dir, &dot, nullptr, previous, TurnDeadBand());
    if (dot > t.alignCosine) {
      const float eA = std::fabs(along) - alongDeadZone, eL = std::fabs(lateral) - lateralDeadZone;
      if (eA > 0 || eL > 0) {
        // Error along the segment weighs four times the sideways error: with gain 0.05, excesses
        // of 2 along and 1 sideways give 0.05 * (1 + 8) = 0.45. The clamp below needs a
        // speedFactor that is not negative.
        throttle = gain * (std::max(eL, 0.0f) + 4.0f * std::max(eA, 0.0f));
        if (reverse) throttle = -throttle;
        throttle = std::clamp(throttle, -pilot->speedFactor, pilot->speedFactor);
      }
    }
  }
  if (turnOut) *turnOut = turn;
  if (throttleOut) *throttleOut = throttle;
}

// ---- path travel -------------------------------------------------------------------------------

CAiPathTravelInstance::CAiPathTravelInstance(CAiPilotLayer* layer, CAiOrder* target)
    : CAiOrderInstance(layer), target(target) {
  CAiPilot* p = Pilot();
  CVehicle* v = Vehicle();
  if (!p || !target) return;
  const float rate = v ? v->ThrottleToSpeed(p->speedFactor) : 0.0f;
  p->tracker.SetSegment(&p->startPosition, target->Position(), rate, p);
  // A motion model without a braking distance still arrives within one unit.
  brakingDistance = std::max(v ? v->StoppingDistanceAtThrottle(p->speedFactor) : 0.0f, 1.0f);
  inverseBraking = 1.0f / brakingDistance;
}

// The tracker keeps its cursor, so travel goes on from there; state 0 also ends a pending wait.
void CAiPathTravelInstance::Resume() {
  state = 0;
  if (CController* c = Controller()) c->StopAll();
}

void CAiPathTravelInstance::Update(float) {
  CAiPilot* p = Pilot();
  CController* c = Controller();
  if (!p || !c || !target) return;
  const float now = MissionElapsedTime();
  if (state == 2 && now < waitUntil) return;
  SegmentTracker& t = p->tracker;
  if (t.cursor <= t.minCursor && std::fabs(t.vehicleAlong) + std::fabs(t.vehicleLateral) <= brakingDistance) {
    CAiOrder* next = ChooseNextLink(p, target, -t.dirX, -t.dirZ);
    if (next) {
      // Must be set before SetAction, because the constructor of a following path travel reads
      // startPosition as its segment's origin.
      if (const qVec3* pos = target->OwnPosition()) p->startPosition = *pos;
      layer->SetAction(next);  // destroys this instance
      return;
    }
    turn = throttle = 0;
    c->SetThrottle(0);
    c->SetTurn(0);
    waitUntil = now + 5.0f;
    state = 2;
    return;
  }
  SteerAlongSegment(p, brakingDistance * 0.5f, inverseBraking, 0.04f, 0.04f, &turn, &throttle);
  c->SetTurn(turn);
  c->SetThrottle(throttle);
  state = 1;
}
