// The ground dynamics: BASIC and TRACK steps, the collision pass, placing, status lines and the
// world tick.
#include "world/vehicleDynamics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "common/hudCalls.h"
#include "common/shellUtil.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "entity/aiCalls.h"
#include "qEntity.h"
#include "qModel.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "world/groundVehicle.h"
#include "world/nodeObjectRef.h"
#include "world/player.h"

namespace {

// The step length and its inverse are kept as a pair. SetVehicleFrameTime writes both together,
// and the steps below read them, so a changed gDt without a matching gInvDt would skew the support
// speeds in trackFit.
float gDt = 0.1f;
float gInvDt = 10.0f;
int gAiUpdates = 0;

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kAirborneAttitude = 0.5236f;
constexpr int kSoilWater = 1;
constexpr int kSoilClass5 = 5;

qVec3 add(qVec3 a, qVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
qVec3 sub(qVec3 a, qVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
qVec3 scale(qVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(qVec3 a, qVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qVec3 cross(qVec3 a, qVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
qVec3 transform(const qMat34& m, qVec3 p) {
  return {m.X.x * p.x + m.Y.x * p.y + m.Z.x * p.z + m.T.x, m.X.y * p.x + m.Y.y * p.y + m.Z.y * p.z + m.T.y,
          m.X.z * p.x + m.Y.z * p.y + m.Z.z * p.z + m.T.z};
}
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The flat forward direction of a yaw (forward is -z at yaw 0).
qVec3 flatForward(float yaw) { return {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }

// A null node yields the world origin, because the array starts zeroed.
qVec3 positionOf(gw_node* node) {
  float t[3] = {};
  if (node) gwObject3DGetTranslate(node, t);
  return {t[0], t[1], t[2]};
}

// The inverse of worldToLocal for the same yaw. Local z is positive backwards, so driving ahead
// gives a negative z: at yaw 0 a local (2, 0, -5) becomes the same world (2, 0, -5). Pitch and
// roll take no part, and y is copied across.
void localToWorld(VehicleDynamics& d) {
  const qVec3 f = flatForward(d.angles.y);
  const float lat = d.localVelocity.x, fwd = d.localVelocity.z;
  d.worldVelocity.x = -f.z * lat - f.x * fwd;
  d.worldVelocity.z = f.x * lat - f.z * fwd;
  d.worldVelocity.y = d.localVelocity.y;
}

// Projects the world velocity on the flat side and forward directions of the current yaw. Whoever
// changes worldVelocity has to call this afterwards, or the next step would rebuild it from the
// stale local values through localToWorld.
void worldToLocal(VehicleDynamics& d) {
  const qVec3 f = flatForward(d.angles.y);
  const qVec3 w = d.worldVelocity;
  d.localVelocity.x = -f.z * w.x + f.x * w.z;
  d.localVelocity.z = -(f.x * w.x + f.z * w.z);
  d.localVelocity.y = w.y;
}

// Takes off at most one full turn, which is enough while a single step turns by less than that.
// The result lies between minus and plus two pi, so 6.5 becomes about 0.217, while -3 stays as it
// is.
float wrapYaw(float yaw) {
  if (yaw > kTwoPi) return yaw - kTwoPi;
  if (yaw < -kTwoPi) return yaw + kTwoPi;
  return yaw;
}

void buildMatrix(VehicleDynamics& d, qVec3 position) {
  EulerToFrame(&d.rotation, d.angles.x, d.angles.y, d.angles.z);
  d.rotation.T = position;
  d.up = d.rotation.Y;
}

// The forward-speed step of both models, with the lateral decay.
void forwardSpeedStep(CVehicleController* k, float dt) {
  VehicleDynamics& d = k->dynamics;
  const VehicleDynamicsParams& p = d.params;
  const float t = k->throttle;
  float& v = d.localVelocity.z;
  // Exponential damping makes the decay depend on elapsed time and not on the number of frames:
  // two steps of 0.05 slow the vehicle as much as one of 0.1.
  const float coast = std::exp(-p.rateDamping[1] * dt);
  if (t == 0.0f) {
    v *= coast;
  } else {
    // Forward speed is negative z, so throttle and speed of the same sign mean that the vehicle
    // rolls against its throttle. The coasting decay then helps the throttle to brake it.
    if ((t > 0.0f && v > 0.0f) || (t < 0.0f && v < 0.0f)) v *= coast;
    v -= t * p.acceleration * dt;
    // Part throttle also caps the speed. With maxSpeed 20 and throttle 0.5 the limit is 10, and a
    // vehicle doing 20 drops to 10 within this one step.
    const float limit = std::fabs(t) * d.maxSpeed;
    v = clampf(v, -limit, limit);
  }
  float& lat = d.localVelocity.x;
  if (lat != 0.0f) {
    lat *= std::exp(-p.rateDamping[0] * dt);
    // The decay alone would approach zero without reaching it, so a small remainder is cut off.
    if (std::fabs(lat) < 0.01f) lat = 0.0f;
  }
}

// Vertical queries at the points with the vehicle's own node out of the ground surfaces.
void groundQuery(CGroundVehicle* v, const qVec3* points, int count, gw_di_result* results) {
  gw_node* node = v->GetNode();
  const uint32_t own = node ? node->flags & GW_NODE_ALTITUDE_SURFACE : 0;
  if (node) node->flags &= ~GW_NODE_ALTITUDE_SURFACE;
  // Counts are zeroed first so that a point the query leaves untouched reads as having no ground.
  for (int i = 0; i < count; ++i) results[i].count = 0;
  gwDIPoints(GetMissionWorld(), points, count, 500.0f, results);
  if (node) node->flags |= own;
}

// Passes on the whole attribute word of the surface together with its low byte as a number.
void setGroundFrom(CGroundVehicle* v, const gw_di_hit& hit) {
  const uint32_t word = hit.attribute;
  v->SetGroundInfo(&word, static_cast<int>(word & 0xFFu));
}

// The pose of the node from the angles and the position.
void applyPose(CGroundVehicle* v, const VehicleDynamics& d, qVec3 position) {
  gw_node* node = v->GetNode();
  if (!node) return;
  // The node's angles stay those of the pose, but its matrix is set whole: the entity's update
  // writes the node's own matrix back as set, and one composed only from the angles later would
  // be written back before the step's turn reached it.
  gwObject3DSetRotate(node, d.angles.x, d.angles.y, d.angles.z);
  qMat34 pose;
  EulerToFrame(&pose, d.angles.x, d.angles.y, d.angles.z);
  pose.T = position;
  gwObject3DSetMatrix(node, &pose);
  v->UpdateIfAttached();
}

// Stores the pose that the next collision pass sweeps from. It belongs at the end of a step, once
// rotation holds the final position, since ceilingResponse also takes its fallback height from
// here.
void saveFrame(VehicleDynamics& d) {
  d.previousMatrix = d.rotation;
  d.previousForward = {-d.rotation.Z.x, -d.rotation.Z.y, -d.rotation.Z.z};
}

void recomputeProbes(VehicleDynamics& d) {
  VehicleDynamicsParams& p = d.params;
  const int n = StoredProbeCount(p);
  for (int i = 0; i < n; ++i) p.probeWorld[i] = transform(d.rotation, p.collision[i]);
}

// ---- the collision responses ------------------------------------------------------------------

void moveVehicle(CGroundVehicle* v, qVec3 delta, qVec3* position) {
  VehicleDynamics& d = v->GetVehicleController()->dynamics;
  *position = add(*position, delta);
  d.rotation.T = *position;
  const int n = StoredProbeCount(d.params);
  for (int i = 0; i < n; ++i) d.params.probeWorld[i] = add(d.params.probeWorld[i], delta);
}

// Answers an entity or wall hit in the ground plane: it mirrors the part of the sweep beyond the
// hit, moves the vehicle by the difference, then rebuilds the flat velocity from the speed before
// the hit and adds some spin. Height and vertical speed are left alone.
void slideAgainst(CGroundVehicle* v, const gw_di_hit& hit, qVec3 start, qVec3 end, qVec3* position) {
  CVehicleController* k = v->GetVehicleController();
  VehicleDynamics& d = k->dynamics;
  if (hit.node && hit.node->hit_callbacks) {
    // The damage call gets a copy, so the const hit used for the response below stays unchanged
    // whatever the call does with its argument.
    gw_di_hit copy = hit;
    qWepApplyCollideDamage(&copy.point, &copy, 1.0f);
  }
  qVec3 n = hit.normal;
  // A normal that points straight up or down has no flat direction to slide along, and normalising
  // it below would divide by zero.
  if (n.x == 0.0f && n.z == 0.0f) return;
  const float speed = std::sqrt(dot(d.localVelocity, d.localVelocity));
  qVec3 p = hit.point, e = end;
  (void)start;
  // Flattening all three vectors keeps the reflection horizontal, so a sloping wall can't lift the
  // vehicle or press it into the ground.
  p.y = e.y = n.y = 0.0f;
  const float nl = std::sqrt(n.x * n.x + n.z * n.z);
  n = scale(n, 1.0f / nl);
  const qVec3 dd = sub(e, p);
  // A two-sided surface may give the normal of its far side: it must face the way the probe
  // came from, or the reflection would push the vehicle through.
  if (dot(dd, n) > 0.0f) n = scale(n, -1.0f);
  qVec3 r;
  qVecReflect(&n, &dd, &r);
  // The probe's end point e is carried to the hit point plus the reflected remainder, and the
  // whole vehicle moves by that same offset.
  moveVehicle(v, sub(add(p, r), e), position);

  qVec3 rf{r.x, 0.0f, r.z};
  const float rl = std::sqrt(rf.x * rf.x + rf.z * rf.z);
  // A zero reflected vector, as when the sweep ended exactly at the hit point, has no direction,
  // so the surface normal is used instead.
  rf = rl > 0.0f ? scale(rf, 1.0f / rl) : n;
  const qVec3 u = sub(rf, n);
  rf = scale(rf, speed);
  const float along = dot(rf, u), normal = dot(rf, n);
  d.worldVelocity.x = along * u.x + d.params.collisionBounce * normal * n.x;
  d.worldVelocity.z = along * u.z + d.params.collisionBounce * normal * n.z;
  worldToLocal(d);
  // The side to which the reflected direction turns from the sweep picks the sign of the spin, and
  // faster impacts turn the vehicle more. The rate is added to the present one, not put in its
  // place.
  const float s = rf.x * dd.z - rf.z * dd.x < 0.0f ? -1.0f : 1.0f;
  d.angularRates.y += s * speed * d.params.collisionSpin;
}

// Turns upward motion of the body and its supports downward and puts the height back to that of
// the previous step. Horizontal movement is kept, so the vehicle can go on driving under a low
// roof.
void ceilingResponse(CGroundVehicle* v, qVec3* position) {
  VehicleDynamics& d = v->GetVehicleController()->dynamics;
  if (d.worldVelocity.y > 0.0f) {
    d.worldVelocity.y = -d.worldVelocity.y;
    d.localVelocity.y = d.worldVelocity.y;
  }
  for (int i = 0; i < VehicleDynamicsParams::kMaxSupports; ++i)
    if (d.params.supportSpeed[i] > 0.0f) d.params.supportSpeed[i] = -d.params.supportSpeed[i];
  position->y = d.previousMatrix.T.y;
  d.rotation.T.y = position->y;
  const int n = StoredProbeCount(d.params);
  // The probes take their old heights too, so that they agree with the restored position.
  for (int i = 0; i < n; ++i) d.params.probeWorld[i].y = d.probePrevious[i].y;
}

void freeHits(ProbeHit*& list) {
  while (list) {
    ProbeHit* next = list->next;
    delete list;
    list = next;
  }
}

// New hits go to the front, so the head of a list is the hit recorded last. collisionPass answers
// only that head. The nodes belong to the ProbeHits that holds the list and are freed by its
// destructor.
void push(ProbeHit*& list, const gw_di_hit& hit, qVec3 start, qVec3 end) { list = new ProbeHit{hit, start, end, list}; }

// The collision pass proper, on the position being built this step.
void collisionPass(CGroundVehicle* v, qVec3* position) {
  CVehicleController* k = v->GetVehicleController();
  VehicleDynamics& d = k->dynamics;
  VehicleDynamicsParams& p = d.params;
  // Contact flags describe a single pass, so they are cleared before any probe is swept.
  d.entityContact = d.ceilingContact = d.wallContact = 0;
  d.probeClear = 1;

  const float fwd = d.localVelocity.z, lat = d.localVelocity.x, yawRate = d.angularRates.y;
  uint32_t slots = 0;
  // When turning outweighs driving, the corners swing into things on both ends, so probes of both
  // ends are swept. At speed 1 and yaw rate 0.5 the comparison is 1 against 1.65, and the turning
  // set is used.
  if (std::fabs(fwd) < std::fabs(yawRate * 3.3f)) slots |= (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
  if (dot(d.localVelocity, d.localVelocity) > 0.01f) {
    // A local z of zero or more means backing up or standing still lengthwise, which selects slots
    // 3 and 5; driving ahead selects 0, 1 and 2.
    if (fwd >= 0.0f)
      slots |= (1u << 3) | (1u << 5);
    else
      slots |= (1u << 0) | (1u << 1) | (1u << 2);
    slots |= 1u << 4;
    if (lat > 1.0f) slots |= (1u << 6) | (1u << 7) | (1u << 8);
    if (lat < -1.0f) slots |= (1u << 9) | (1u << 10) | (1u << 11);
  }
  const int stored = StoredProbeCount(p);
  qVec3 points[2 * VehicleDynamicsParams::kProbes];
  int count = 0;
  for (int s = 0; s < stored; ++s) {
    if (!(slots & (1u << s))) continue;
    qVec3 from = d.probePrevious[s], to = p.probeWorld[s];
    // Slots from 6 up take both end points from their local positions through the current and the
    // previous matrix, while the lower slots use the stored world points.
    if (s >= 6) {
      to = transform(d.rotation, p.collision[s]);
      from = transform(d.previousMatrix, p.collision[s]);
    }
    points[count++] = from;
    points[count++] = to;
  }
  if (count > 0) {
    ProbeHits hits;
    // Entity, ceiling and wall are answered in this order on one shared position, so a wall slide
    // starts from where the entity slide and the ceiling drop left the vehicle.
    d.probeClear = ProbeSegments(v, points, count, &hits) ? 1 : 0;
    if (!d.probeClear) {
      if (hits.entity) {
        slideAgainst(v, hits.entity->hit, hits.entity->start, hits.entity->end, position);
        d.entityContact = 1;
      }
      if (hits.ceiling) {
        ceilingResponse(v, position);
        d.ceilingContact = 1;
      }
      if (hits.wall) {
        slideAgainst(v, hits.wall->hit, hits.wall->start, hits.wall->end, position);
        d.wallContact = 1;
      }
    }
  }
  // The boundary clamp's contact, while it lasts, is a wall the vehicle slides along.
  if (!d.entityContact && !d.wallContact && v->contactRecord) {
    const InOutContactRecord& r = *v->contactRecord;
    const uint32_t now = qVidFrameNumber;
    // The record counts as lasting contact when it was renewed this frame and its earlier touch
    // lies one to four frames back. With frame 100 now, an earlier touch at 97 passes and one at
    // 95 doesn't.
    if ((r.valid[0] || r.valid[1]) && r.latestFrame == now && r.previousFrame != now && now - r.previousFrame < 5) {
      // The zeroed hit has no node, so slideAgainst skips the damage call and does just the slide.
      gw_di_hit hit{};
      hit.normal = r.normal;
      hit.point = r.point;
      slideAgainst(v, hit, r.point, *position, position);
      d.wallContact = 1;
    }
  }
}

// ---- the models --------------------------------------------------------------------------------

// BASIC's support step: the highest support height plus the ride height. False when no
// support found ground.
bool basicSupport(CGroundVehicle* v, qVec3* position, float dt) {
  CVehicleController* k = v->GetVehicleController();
  VehicleDynamics& d = k->dynamics;
  VehicleDynamicsParams& p = d.params;
  // The count comes from the parameters, so it is held to the size of the arrays that it indexes
  // below.
  const int n = std::clamp(p.supportCount, 0, int(VehicleDynamicsParams::kMaxSupports));
  if (n == 0) return false;
  const float rise = d.worldVelocity.y * dt;
  for (int i = 0; i < n; ++i) {
    p.supportWorld[i] = transform(d.rotation, p.support[i]);
    p.supportWorld[i].y += rise;
  }
  gw_di_result results[VehicleDynamicsParams::kMaxSupports];
  groundQuery(v, p.supportWorld, n, results);
  // The supports were already lowered by the fall of this step, so the reach grows to match. With
  // a rise of -5 the reach is 6, and ground up to 1 above the support's old height is still found
  // instead of being fallen through.
  const float step = std::max(4.0f, 1.0f - rise);
  bool found = false;
  float highest = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (results[i].count == 0) continue;
    int index = 0, water = 0;
    float waterHeight = 0.0f;
    // Water counts as a support surface here, unlike in trackFit.
    const float h = FindSupportHeight(&results[i], p.supportWorld[i].y, step, &index, 1, &water, &waterHeight);
    // The first support alone decides which ground the vehicle reports, and it leaves the previous
    // report in place when it finds none.
    if (i == 0) setGroundFrom(v, results[i].hits[index]);
    if (!found || h > highest) highest = h;
    found = true;
  }
  if (!found) return false;
  d.maxYawRate = p.maxTurnRate;
  // The vehicle stands level on its highest support, whatever the slope.
  d.angles.x = d.angles.z = 0.0f;
  position->y = highest + p.modeAlt;
  return true;
}

// One BASIC step: heading, speed, flat movement, then height from the supports. Vertical speed
// isn't integrated into the position, so without ground under any support the vehicle keeps the
// height it had.
void basicStep(CGroundVehicle* v, float dt) {
  CVehicleController* k = v->GetVehicleController();
  VehicleDynamics& d = k->dynamics;
  VehicleDynamicsParams& p = d.params;
  qVec3 position = positionOf(v->GetNode());
  // Under the overhead camera the turn input shifts the vehicle sideways and the yaw is held at 0.
  // In the other modes the same input steers.
  const bool strafe = GameCameraModeId() == CGroundVehicle::kOverheadCameraMode;
  float lateral = d.localVelocity.x;
  if (strafe) {
    d.angles.y = 0.0f;
    const float t = k->turn;
    if (t == 0.0f) {
      lateral = 0.0f;
    } else {
      // Positive turn drives toward negative x, so equal signs mean a change of direction: the old
      // sideways speed is dropped at once before the new one builds up.
      if ((t > 0.0f && lateral > 0.0f) || (t < 0.0f && lateral < 0.0f)) lateral = 0.0f;
      lateral -= t * p.acceleration * dt;
    }
  } else {
    if (k->turnToHeading) {
      // Forward at a yaw is (-sin, -cos), hence the two minus signs. A goal of (1, 0) gives minus
      // a quarter turn, whose forward direction is (1, 0) again.
      d.angles.y = std::atan2(-k->goalHeadingX, -k->goalHeadingZ);
      k->turn = 0.0f;
      d.angularRates.y = 0.0f;
      k->turnToHeading = 0;
    }
    k->UpdateTurnRate(&p);
    d.angles.y = wrapYaw(d.angles.y + d.angularRates.y * dt);
  }
  buildMatrix(d, position);
  d.maxSpeed = p.topSpeed;
  forwardSpeedStep(k, dt);
  // forwardSpeedStep has just damped the lateral speed. The value worked out above replaces that
  // result, so strafing isn't damped.
  if (strafe) d.localVelocity.x = lateral;
  localToWorld(d);
  position.x += d.worldVelocity.x * dt;
  position.z += d.worldVelocity.z * dt;
  // basicSupport places the supports through this matrix, so it must hold the new x and z before
  // the call, and the new height after it.
  d.rotation.T = position;
  basicSupport(v, &position, dt);
  d.rotation.T = position;
  applyPose(v, d, position);
  saveFrame(d);
}

// TRACK's terrain fit over its four supports.
void trackFit(CGroundVehicle* v, qVec3* position, float dt) {
  CVehicleController* k = v->GetVehicleController();
  VehicleDynamics& d = k->dynamics;
  VehicleDynamicsParams& p = d.params;
  for (int i = 0; i < 4; ++i) p.supportWorld[i] = transform(d.rotation, p.support[i]);
  gw_di_result results[4];
  groundQuery(v, p.supportWorld, 4, results);
  float height[4], landing[4];
  for (int i = 0; i < 4; ++i) {
    if (results[i].count == 0) return;  // the fit waits for ground under every support
    int index = 0, water = 0;
    float waterHeight = 0.0f;
    height[i] = FindSupportHeight(&results[i], p.supportWorld[i].y, 4.0f, &index, 0, &water, &waterHeight);
    const qVec3& n = results[i].hits[index].normal;
    // The vertical speed that flat motion takes on along the slope. Moving at -5 along x against a
    // normal with x 0.6 gives 3, which is a climb.
    landing[i] = -(d.worldVelocity.x * n.x + d.worldVelocity.z * n.z);
    if (i == 0) setGroundFrom(v, results[i].hits[index]);
  }
  d.maxSpeed = p.topSpeed;
  d.maxYawRate = p.maxTurnRate;

  // The support over the lowest ground is left out, since four points seldom share a plane. Its
  // speed is derived from the others further down.
  int low = 0;
  for (int i = 1; i < 4; ++i)
    if (height[i] < height[low]) low = i;
  int airborneCount = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == low) continue;
    float& speed = p.supportSpeed[i];
    float& y = p.supportWorld[i].y;
    speed -= p.gravity * dt;
    const float next = y + speed * dt;
    if (next > height[i]) {
      p.airborne[i] = 1;
      y = next;
      ++airborneCount;
    } else {
      // A support that lands takes the slope speed, because the height difference over one frame
      // would turn a hard landing into a large jump in speed. One already on the ground takes just
      // the speed needed to follow it.
      speed = p.airborne[i] ? landing[i] : (height[i] - y) * VehicleInverseFrameTime();
      y = height[i];
      p.airborne[i] = 0;
    }
  }
  // Three supports are tested, so the vehicle counts as airborne when none of them touches. One
  // contact is enough to keep ground control.
  d.airborne = airborneCount == 3 ? 1 : 0;

  // The steadiest of the three, with the smallest vertical speed, becomes the reference for the
  // vehicle's vertical speed and for the edges.
  int ref = -1;
  for (int i = 0; i < 4; ++i)
    if (i != low && (ref < 0 || std::fabs(p.supportSpeed[i]) < std::fabs(p.supportSpeed[ref]))) ref = i;
  // Picks the two supports that are neither the reference nor the lowest. With low 1 and ref 0, e1
  // steps over 1 to 2 and e2 becomes 3; with low 3 and ref 1 they are 2 and 0.
  int e1 = (ref + 1) % 4;
  if (e1 == low) e1 = (low + 1) % 4;
  int e2 = (e1 + 1) % 4;
  if (e2 == low) e2 = (low + 1) % 4;
  d.worldVelocity.y = d.localVelocity.y = p.supportSpeed[ref];
  const qVec3 E1 = sub(p.support[e1], p.support[ref]);
  const qVec3 E2 = sub(p.support[e2], p.support[ref]);
  const qVec3 E3 = sub(p.support[low], p.support[ref]);
  const float dv1 = p.supportSpeed[e1] - p.supportSpeed[ref];
  const float dv2 = p.supportSpeed[e2] - p.supportSpeed[ref];

  float pitchTarget = 0.0f, rollTarget = 0.0f;
  if (d.airborne) {
    // In the air the nose is drawn down toward -0.5236 radians. From level the target rate is
    // about -0.37, and it is held at -0.7 or above for a raised nose. Roll is drawn back to zero.
    pitchTarget = std::max(-(d.angles.x + kAirborneAttitude) * 0.7f, -0.7f);
    rollTarget = -0.7f * d.angles.z;
  } else {
    // Supports in a line give no plane to fit: no attitude change this frame.
    const float det = E1.x * E2.z - E1.z * E2.x;
    if (std::fabs(det) >= 1e-6f) {
      // Solves the two edge equations dv = E.x * roll - E.z * pitch for the two rates by Cramer's
      // rule. The same relation is used below to turn the smoothed rates back into support speeds.
      pitchTarget = (E2.x * dv1 - E1.x * dv2) / det;
      rollTarget = (E2.z * dv1 - E1.z * dv2) / det;
    }
  }
  // The share of the old rate that survives this step. With aDamping 0 it is 1 and the target has
  // no effect; larger values follow the terrain faster.
  const float a = std::exp(-p.aDamping * dt);
  d.angularRates.x = a * d.angularRates.x + (1.0f - a) * pitchTarget;
  d.angularRates.z = a * d.angularRates.z + (1.0f - a) * rollTarget;
  const int others[3] = {e1, e2, low};
  const qVec3 edges[3] = {E1, E2, E3};
  for (int i = 0; i < 3; ++i)
    p.supportSpeed[others[i]] = p.supportSpeed[ref] + edges[i].x * d.angularRates.z - edges[i].z * d.angularRates.x;

  // The plane through the three supports other than the lowest one.
  int tri[3], m = 0;
  for (int i = 0; i < 4; ++i)
    if (i != low) tri[m++] = i;
  qVec3 n;
  qPlaneNormal(&p.supportWorld[tri[0]], &p.supportWorld[tri[1]], &p.supportWorld[tri[2]], &n);
  if (n.y < 0.0f) n = scale(n, -1.0f);
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) n = {0.0f, 1.0f, 0.0f};
  PlaneHeightAt(position, &p.supportWorld[tri[0]], &n);
  d.up = n;
  qVec3 f = flatForward(d.angles.y);
  if (n.y != 0.0f) {
    // Tilts the flat forward into the plane by making its dot product with the normal zero. For a
    // normal of (0, 0.8, 0.6) at yaw 0, y becomes 0.75, and normalising gives (0, 0.6, -0.8).
    f.y = -(n.x * f.x + n.z * f.z) / n.y;
    const float l = std::sqrt(dot(f, f));
    f = scale(f, 1.0f / l);
  }
  d.rotation.X = cross(f, n);
  d.rotation.Y = n;
  d.rotation.Z = scale(f, -1.0f);
  d.rotation.T = *position;
  v->forward = f;

  qVec3 turned;
  // Turning the normal back by the yaw leaves the tilt in the vehicle's own axes, from which pitch
  // and roll can be read. The clamps keep rounding from pushing asin out of its range.
  qVecRotateY(&turned, &n, -d.angles.y);
  d.angles.x = std::asin(clampf(turned.z, -1.0f, 1.0f));
  d.angles.z = std::asin(clampf(-turned.x, -1.0f, 1.0f));
  if (d.airborne) {
    bool limited = false;
    if (std::fabs(d.angles.x) > kAirborneAttitude) {
      d.angles.x = clampf(d.angles.x, -kAirborneAttitude, kAirborneAttitude);
      d.angularRates.x = 0.0f;
      limited = true;
    }
    if (std::fabs(d.angles.z) > kAirborneAttitude) {
      d.angles.z = clampf(d.angles.z, -kAirborneAttitude, kAirborneAttitude);
      d.angularRates.z = 0.0f;
      limited = true;
    }
    if (limited)
      for (int i = 0; i < 4; ++i) p.supportSpeed[i] = std::min(p.supportSpeed[i], 0.0f);
  }
}

void turnToHeading(CVehicleController* k, float dt) {
  if (!k->turnToHeading) return;
  VehicleDynamics& d = k->dynamics;
  // A steering input present on entry takes precedence and cancels the goal heading.
  if (k->turn != 0.0f) {
    k->turnToHeading = 0;
    return;
  }
  const float gx = k->goalHeadingX, gz = k->goalHeadingZ;
  const qVec3 f = flatForward(d.angles.y);
  // Snaps to the goal when the angle left is within what one step can turn, which avoids swinging
  // past it. At a rate of 1 and a step of 0.1 that is 0.1 radians. The comparison expects a goal
  // vector of unit length.
  if (gx * f.x + gz * f.z >= std::cos(dt * d.params.maxTurnRate)) {
    k->turnToHeading = 0;
    k->turn = 0.0f;
    d.angles.y = std::atan2(-gx, -gz);
    d.angularRates.y = 0.0f;
  } else {
    const float s = f.z * gx - f.x * gz < 0.0f ? -1.0f : 1.0f;
    k->turn = s;
    d.angularRates.y = s * d.params.maxTurnRate;
  }
}

// Turning adds to one track and takes from the other. Driving ahead at 4 with a yaw rate of 1
// scrolls the right track at 6.25 * 1.72 and the left at 1.75 * 1.72. Nothing scrolls without a
// right track node.
void scrollTracks(const VehicleDynamics& d) {
  const VehicleDynamicsParams& p = d.params;
  if (!p.rightTracks) return;
  const float fwd = d.localVelocity.z, yawRate = d.angularRates.y;
  Model3D* m = nullptr;
  if (gwNodeGetModel(p.rightTracks, &m) == 0 && m) gModModelSetScroll(m, 1, 0.0f, (-fwd + 2.25f * yawRate) * 1.72f);
  m = nullptr;
  if (p.leftTracks && gwNodeGetModel(p.leftTracks, &m) == 0 && m)
    gModModelSetScroll(m, 1, 0.0f, (-fwd - 2.25f * yawRate) * 1.72f);
}

// One TRACK step: steer, move flat, sweep for collisions, fit to the ground, then store the pose
// for the next sweep. The collision pass comes before the fit so that supports are measured at the
// corrected place.
void trackStep(CGroundVehicle* v, float dt) {
  CVehicleController* k = v->GetVehicleController();
  VehicleDynamics& d = k->dynamics;
  VehicleDynamicsParams& p = d.params;
  qVec3 position = positionOf(v->GetNode());

  turnToHeading(k, dt);
  if (!d.airborne)
    k->UpdateTurnRate(&p);
  else
    d.angularRates.y *= std::exp(-dt);
  d.angles.y = wrapYaw(d.angles.y + d.angularRates.y * dt);
  d.anglesCopy = d.angles;
  buildMatrix(d, position);

  if (d.airborne) {
    const float decay = std::exp(-0.5f * dt);
    d.localVelocity.x *= decay;
    d.localVelocity.z *= decay;
  } else {
    forwardSpeedStep(k, dt);
  }
  localToWorld(d);
  position.x += d.worldVelocity.x * dt;
  position.z += d.worldVelocity.z * dt;
  d.previousWorldVelocity = d.worldVelocity;
  d.rotation.T = position;
  // The sweep runs from the stored previous points to these, so they must reflect this step's turn
  // and movement before collisionPass is called.
  recomputeProbes(d);
  // The first step after placing has no previous probe points to sweep from.
  if (!d.stepped) {
    for (int i = 0; i < VehicleDynamicsParams::kProbes; ++i) d.probePrevious[i] = p.probeWorld[i];
    d.previousMatrix = d.rotation;
    d.stepped = 1;
  }
  if (!k->IgnoresCollisions()) collisionPass(v, &position);
  d.rotation.T = position;

  // Four supports fit the ground; any other count steps as BASIC on its supports.
  if (p.supportCount == 4) {
    trackFit(v, &position, dt);
  } else {
    basicSupport(v, &position, dt);
    d.airborne = 0;
    d.rotation.T = position;
  }
  // The shadow changes only when this step and the last agree, so a one-step hop over a bump
  // doesn't make it flicker.
  if (k->shadow) {
    if (d.airborne && d.previousAirborne) gwNodeSetActive(k->shadow, 0);
    if (!d.airborne && !d.previousAirborne) gwNodeSetActive(k->shadow, 1);
  }
  d.previousAirborne = d.airborne;

  applyPose(v, d, position);
  // The fit may have limited the angles after it wrote its matrix. Rebuilding from the angles
  // makes the matrix, and the probes saved from it, match the pose given to the node.
  buildMatrix(d, position);
  recomputeProbes(d);
  const int n = StoredProbeCount(p);
  for (int i = 0; i < n; ++i) d.probePrevious[i] = p.probeWorld[i];
  saveFrame(d);
  scrollTracks(d);
}

}  // namespace

ProbeHits::~ProbeHits() {
  freeHits(entity);
  freeHits(ceiling);
  freeHits(wall);
}

float VehicleInverseFrameTime() { return gInvDt; }
// A zero step, as in a paused frame, gets a large finite inverse instead of a division by zero.
void SetVehicleFrameTime(float dt) {
  gDt = dt;
  gInvDt = dt != 0.0f ? 1.0f / dt : 10000.0f;
}

int& VehicleAiUpdateCount() { return gAiUpdates; }

// Sets the frame time before anything moves, since every step below works from it. The
// thinking-pilot and update counts are cleared ahead of the registry walk.
int GameTimeTick(gw_node* /*node*/) {
  SetVehicleFrameTime(qTimerFrameTime);
  // The player's vehicle is updated here, first: the sensor pass keeps it out of the
  // registry's walk (its update flag stays clear, so it is never updated twice).
  if (CWorldEntity* player = GetPlayerMech()) {
    player->enabled = 0;
    player->Integrate(gDt);
  }
  gAiUpdates = 0;
  // The pilots count themselves as they think in the walk below: a fresh count each frame.
  AiResetThinkingPilotCount();
  // The debug vehicle moves only while the camera follows it.
  if (CWorldEntity* debug = GetDebugVehicle(); debug && debug == GetFollowedEntity()) debug->Integrate(gDt);
  qEntUpdateAll(gDt);
  return 0;
}

// Picks the highest hit not above reference plus step, so a bridge overhead isn't taken for
// ground. With reference 10 and step 4, hits at 20, 13 and 8 give 13. If no hit is within reach,
// as with 20 and 30, the lowest is used. An empty result gives height 0 and index 0.
float FindSupportHeight(const gw_di_result* hits, float reference, float step, int* index, int waterCounts, int* water,
                        float* waterHeight) {
  if (index) *index = 0;
  if (water) *water = 0;
  if (waterHeight) *waterHeight = -200.0f;
  if (!hits || hits->count == 0) return 0.0f;
  const int n = std::min<int>(hits->count, GW_DI_MAX_HITS);
  int best = -1, lowest = 0;
  for (int i = 0; i < n; ++i) {
    const gw_di_hit& h = hits->hits[i];
    const bool isWater = h.material && h.material->soil == kSoilWater;
    if (isWater) {
      if (waterHeight) *waterHeight = h.point.y;
      // Water is reported even when it doesn't count as support: the flag is set once the surface
      // reaches to within one step below the reference.
      if (water && reference <= h.point.y + step) *water = 1;
      if (!waterCounts) continue;
    }
    if (h.point.y < hits->hits[lowest].point.y) lowest = i;
    if (h.point.y <= reference + step && (best < 0 || h.point.y > hits->hits[best].point.y)) best = i;
  }
  if (best < 0) best = lowest;
  if (index) *index = best;
  return hits->hits[best].point.y;
}

void UpdateTurnRate(CVehicleController* k) {
  VehicleDynamics& d = k->dynamics;
  const VehicleDynamicsParams& p = d.params;
  const float t = k->turn, dt = gDt;
  float& rate = d.angularRates.y;
  if (t == 0.0f) {
    rate *= std::exp(-p.turnDamping * dt);
  } else {
    // Steering against the present spin stops it first, so the vehicle answers a reversed input
    // without having to work off the old rate.
    if ((t > 0.0f && rate < 0.0f) || (t < 0.0f && rate > 0.0f)) rate = 0.0f;
    rate += p.turnAcceleration * t * dt;
  }
  rate = clampf(rate, -d.maxYawRate, d.maxYawRate);
}

void CVehicleController::UpdateTurnRate(VehicleDynamicsParams* /*params*/) { ::UpdateTurnRate(this); }

// Runs the step of the vehicle's mode, then copies the results to the entity. A frozen vehicle
// keeps its last values, while a mode other than BASIC or TRACK takes no step but still has its
// orientation and velocities copied.
void DynamicsStep(CGroundVehicle* v) {
  CVehicleController* k = v ? v->GetVehicleController() : nullptr;
  if (!k || k->dynamics.frozen) return;
  VehicleDynamics& d = k->dynamics;
  if (d.params.mode == VM_BASIC)
    basicStep(v, gDt);
  else if (d.params.mode == VM_TRACK)
    trackStep(v, gDt);
  qVec3 full = {-d.rotation.Z.x, -d.rotation.Z.y, -d.rotation.Z.z};
  const float l = std::sqrt(dot(full, full));
  if (l > 0.0f) {
    full = scale(full, 1.0f / l);
    const qVec3 ahead{0.0f, 0.0f, -1.0f};
    // The orientation is built from the forward direction alone, so roll isn't an input to it.
    qQuatFromTo(&ahead, &full, &v->orientation);
  }
  v->velocity = d.worldVelocity;
  v->localVelocity = d.localVelocity;
}

// Runs the collision pass outside a step. It sweeps between the stored previous and current
// probes, so those must already be set.
void SweepProbes(CGroundVehicle* v) {
  if (!v || !v->GetVehicleController()) return;
  qVec3 position = positionOf(v->GetNode());
  collisionPass(v, &position);
  applyPose(v, v->GetVehicleController()->dynamics, position);
}

// Returns true when the way is free, and also when there is nothing to test with. Points come in
// pairs of start and end; an odd last one is dropped, so 5 points make 2 segments. The vehicle's
// own node is hidden from the query and then restored.
bool ProbeSegments(CGroundVehicle* v, const qVec3* points, int count, ProbeHits* hits) {
  CVehicleController* k = v ? v->GetVehicleController() : nullptr;
  gw_node* world = GetMissionWorld();
  if (!k || !world || !points || count < 2) return true;
  count = std::min(count, 2 * int(VehicleDynamicsParams::kProbes)) & ~1;
  gw_node* node = v->GetNode();
  const uint32_t own = node ? node->flags & GW_NODE_INTERSECT_SURFACE : 0;
  if (node) node->flags &= ~GW_NODE_INTERSECT_SURFACE;
  gw_di_result results[VehicleDynamicsParams::kProbes];
  for (gw_di_result& r : results) r.count = 0;
  gwDISegments(world, points, count, results);
  if (node) node->flags |= own;
  VehicleDynamics& d = k->dynamics;
  for (int s = 0; s < count / 2; ++s) {
    const gw_di_result& r = results[s];
    for (int h = 0; h < r.count && h < GW_DI_MAX_HITS; ++h) {
      const gw_di_hit& hit = r.hits[h];
      const qVec3 a = points[2 * s], b = points[2 * s + 1];
      // Entities are sorted out before the normal is looked at, so the top of another vehicle
      // counts as an entity and not as ground. Of the rest, a normal y below -0.9 is a ceiling and
      // below 0.71, steeper than about 45 degrees, a wall.
      if (hit.node && CNodeObjectRef(hit.node).AsEntity())
        push(hits->entity, hit, a, b);
      else if (hit.normal.y < -0.9f)
        push(hits->ceiling, hit, a, b);
      else if (hit.normal.y < 0.71f)
        push(hits->wall, hit, a, b);
      else if (hit.material && hit.material->soil == kSoilClass5)
        d.class5Contact = 1;
    }
  }
  return !hits->entity && !hits->ceiling && !hits->wall;
}

// Starts the vehicle afresh at a spot: the height comes from a ground query begun 10 above the
// given point, or stays as given when that finds nothing. Speeds and flags are cleared so that no
// motion carries over from the old place.
void VehiclePlaceAt(CGroundVehicle* v, const qVec3* at, float yaw) {
  if (!v || !at) return;
  qVec3 position = *at;
  gw_di_result r{};
  if (gw_node* world = GetMissionWorld())
    if (gwDIPoint(world, &r, position.x, position.y + 10.0f, position.z) == 0 && r.count > 0)
      position.y = r.hits[0].point.y + 0.1f;
  v->SetPosition(&position);
  CVehicleController* k = v->GetVehicleController();
  if (!k) return;
  VehicleDynamics& d = k->dynamics;
  d.angles.y = yaw;
  k->StopAll();
  buildMatrix(d, position);
  applyPose(v, d, position);
  saveFrame(d);
  d.localVelocity = {};
  d.worldVelocity = {};
  for (float& s : d.params.supportSpeed) s = 0.0f;
  d.airborne = d.previousAirborne = 0;
  // Makes the next TRACK step reseed its previous probes. Otherwise it would sweep from the old
  // place to the new one and hit whatever lies between.
  d.stepped = 0;
  if (k->serial != 0)
    for (qVec3& q : d.probePrevious) q = position;
}

std::string VehicleStatusLine(CGroundVehicle* v, int line) {
  static const char* const kModeNames[] = {"BASIC", "TRACK", "HOVER", "AMPHIB", "SUB", "FLY"};
  CVehicleController* k = v ? v->GetVehicleController() : nullptr;
  if (!v) return {};
  const char* name = v->GetName();
  char text[256] = "";
  switch (line) {
    case 0:
      if (!k) break;
      if (k->IgnoresCollisions()) {
        const int mode = k->dynamics.params.mode;
        const char* m = mode >= 0 && mode < 6 ? kModeNames[mode] : "UNKNOWN";
        std::snprintf(text, sizeof text, k->dynamics.airborne ? "%s using %s dynamics - A" : "%s using %s dynamics",
                      name, m);
      } else if (k->IsDriving()) {
        std::snprintf(text, sizeof text, "%s is in mode %d and had goal node %d", name, k->GetAiState(),
                      k->GetGoalNodeId());
      } else if (k->IsInert()) {
        std::snprintf(text, sizeof text, "%s is DEAD!", name);
      }
      break;
    case 1: {
      const qVec3 p = positionOf(v->GetNode());
      const float yaw = k ? k->dynamics.angles.y : 0.0f;
      // The yaw is turned into degrees and cut off toward zero, so 1.57 radians prints as 89.
      std::snprintf(text, sizeof text, "POS %d %d %d YAW %d", qFtoiTrunc(p.x), qFtoiTrunc(p.y), qFtoiTrunc(p.z),
                    qFtoiTrunc(yaw * 57.29577951308f));
      break;
    }
    case 2:
    case 3: {
      // The vehicle's zones are those of its ground; no game camera is followed here yet.
      std::string list;
      int zones = 0;
      if (line == 2) {
        const uint32_t word = v->GroundWord();
        // The ground word is reread bit for bit as a zone set, which requires the two types to be
        // of equal size. The loop is held to three ids even if the count in the word is larger.
        const gw_zone_set set = std::bit_cast<gw_zone_set>(word);
        for (int i = 0; i < set.count && i < 3; ++i) {
          list += std::to_string(set.ids[i]) + " ";
          ++zones;
        }
      }
      return (line == 2 ? "VEH ZONES(" : "CAM ZONES(") + std::to_string(zones) + "): " + list;
    }
    default: break;
  }
  return text;
}
