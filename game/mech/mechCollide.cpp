// The mech's collision response: after it moved, eleven probe points of its body are tested
// along the path each travelled; walls slide it, ceilings bounce it, light vehicles are pushed or
// crushed, mechs trade damage, destructible objects take collision damage, and the mech keeps
// clear of the vehicles it senses close by.
#include <cmath>

#include "common/forceFeedback.h"
#include "common/worldState.h"
#include "entity/groundVehicle.h"
#include "entity/nodeObjectRef.h"
#include "entity/sensors.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechSkis.h"
#include "qVideo.h"
#include "qWeapon.h"

using namespace mechmath;

namespace {
// Slots in collision.flags, cleared at the start of each ResolveCollisions. A ceiling hit has its
// own slot but does not count as handled there, so on its own it neither stops the push away from
// sensed vehicles nor starts the second probe.
enum Flag { kVehiclePushed = 0, kMechBumped = 1, kCeilingHit = 2, kSlid = 3 };
constexpr float kSenseDistance = 9.0f;
constexpr int kHeldFramesAtMost = 10;  // frames a contact may hold the mech before it is let go

float dotXZ(const qVec3& a, const qVec3& b) { return a.x * b.x + a.z * b.z; }

bool hasCollideCallback(const gw_node* node) {
  const void* cb = node ? node->hit_callbacks : nullptr;
  // Besides null, the pointer may hold the marker value 1, which is no table; reading a callback
  // through it would crash.
  if (!cb || cb == reinterpret_cast<const void*>(1)) return false;
  return static_cast<const QWepHitCallbacks*>(cb)->collide != nullptr;
}
}  // namespace

void MechCollisionState::Init() {
  clear = 0;
  FreeLists();
  bounce = 0.1f;
  spin = 0.01f;
  probeCount = kProbes;
  for (int k = 0; k < kProbes; ++k) local[k] = current[k] = previous[k] = {};
  for (uint8_t& f : flags) f = 0;
  held = 0;
}

// Puts both ends of each probe's path at the same place, so the next test does not sweep from
// wherever the mech stood before it was placed here.
void MechCollisionState::ResetPoints(const qMat34& m) {
  for (int k = 0; k < kProbes; ++k) current[k] = previous[k] = transform(m, local[k]);
  held = 0;
}

void MechCollisionState::FreeLists() {
  for (auto& l : lists) l.clear();
}

// Lays out the eleven probes in the mech's own frame: 0 to 2 behind, 3 to 5 in front, 6 to 9 at
// the feet, 10 on top. If there is no node or its bounds cannot be had, the earlier layout stays.
void CMech::SetupCollisionProbes() {
  if (!node_) return;
  gwNodeUpdateChildBounds(node_);
  float b[6] = {};
  if (gwNodeGetBounds(node_, b) != 0) return;
  const float x0 = b[0], y0 = b[1], z0 = b[2], x1 = b[3], y1 = b[4], z1 = b[5];
  // The height is 0.4 of the sum, not half: bounds from 0 to 10 put the body probes at 4, a little
  // under the middle.
  const float cx = (x0 + x1) / 2, cy = 0.4f * (y0 + y1), cz = (z0 + z1) / 2;
  // The body probes reach twice as far as the bounds, so z from -2 to 2 puts them at -4 and 4.
  // Skis replace that reach with 1.1 times their length each way.
  float back = 2 * z0, front = 2 * z1;
  if (skis) {
    back = -(skis->length * 1.1f);
    front = skis->length * 1.1f;
  }
  qVec3* p = collision.local;
  p[0] = {x0, cy, back};
  p[1] = {cx, cy, back};
  p[2] = {x1, cy, back};
  p[3] = {x0, cy, front};
  p[4] = {cx, cy, front};
  p[5] = {x1, cy, front};
  // The feet probes stand as far to the side as the feet: the foot's place in the mech's frame,
  // through the leg's nodes that carry it (a foot hung under its leg has no offset of its own,
  // and probes on the middle line let a mech walk over a vehicle between its wheels).
  float f = 0;
  if (CMechFoot* foot = GetFoot(0); foot && foot->node) {
    qVec3 at{0, 0, 0};
    int depth = 0;
    // Climbs by first parents and applies each node's matrix, stopping before the mech's own node
    // so that the result stays in the mech's frame. The depth limit ends the walk if the chain
    // never meets that node.
    for (gw_node* n = foot->node; n && n != node_ && depth < GW_MAX_ANCESTOR_CHAIN; ++depth) {
      if (const qMat34* m = gwNodeOwnMatrix(n)) at = transform(*m, at);
      n = n->parent_count > 0 ? n->parents[0] : nullptr;
    }
    f = std::fabs(at.x);
  }
  p[6] = {f, 0.75f, z0};
  p[7] = {-f, 0.75f, z0};
  p[8] = {f, 0.75f, -z0};
  p[9] = {-f, 0.75f, -z0};
  p[10] = {cx, y1, cz};
}

// Shifts the current probe points together with the mech, so the second probe of the frame tests
// the corrected place. The previous points stay, as they are where the paths begin.
void CMech::MoveBy(const qVec3& d) {
  if (const qVec3* at = GetWorldPosition()) {
    const qVec3 to = add(*at, d);
    SetPosition(&to);
  }
  for (qVec3& c : collision.current) c = add(c, d);
}

// Sweeps the chosen probes from their previous to their current points and sorts the hits into the
// contact lists. clear stays 1 when no hit needs an answer, and also when there is no world or
// node.
void CMech::ProbeCollisions() {
  MechCollisionState& s = collision;
  s.clear = 1;
  s.FreeLists();
  gw_node* world = GetMissionWorld();
  if (!world || !node_) return;
  bool chosen[MechCollisionState::kProbes] = {};
  const qVec3 v = localVelocity, w = slideVelocity;
  const bool player = IsPlayerMech();
  // Turning on the spot swings the corners further than the walk carries them, so all four are
  // tested. With a turn rate of 1 and a forward speed of 2, 2 is below 3.3 and probes 0, 2, 3 and
  // 5 are chosen.
  if (std::fabs(v.z) < std::fabs(angularVelocity.y * 3.3f)) chosen[0] = chosen[2] = chosen[3] = chosen[5] = true;
  // Otherwise just the leading side is tested. A mech that is moved by slideVelocity alone has v.z
  // at 0 and takes the front probes. The feet probes are used for the player's mech only.
  if (dot(v, v) + dot(w, w) > 0) {
    if (v.z < 0) {
      chosen[0] = chosen[1] = chosen[2] = true;
      if (player) chosen[6] = chosen[7] = true;
    } else {
      chosen[3] = chosen[4] = chosen[5] = true;
      if (player) chosen[8] = chosen[9] = true;
    }
  }
  chosen[MechCollisionState::kTop] = true;
  // The top probe tests the vertical line from the body's middle up to the top.
  s.previous[10] = {s.current[10].x, s.current[0].y, s.current[10].z};
  qVec3 points[2 * MechCollisionState::kProbes];
  int probeOf[MechCollisionState::kProbes];
  int n = 0;
  // Packs the chosen paths as pairs of points without gaps; probeOf leads from a result back to
  // its probe number.
  for (int k = 0; k < MechCollisionState::kProbes; ++k) {
    if (!chosen[k]) continue;
    points[2 * n] = s.previous[k];
    points[2 * n + 1] = s.current[k];
    probeOf[n++] = k;
  }
  // Being static, this buffer is overwritten by the next call for any mech, so each contact keeps
  // its own copy of the hit.
  static gw_di_result results[MechCollisionState::kProbes];
  // The mech's own surface is taken out of the test, or its probes would hit its own body. It must
  // be switched on again right after the call, since the setting stays with the node.
  gwNodeSetIntersectSurface(node_, 0);
  gwDISegments(world, points, 2 * n, results);
  gwNodeSetIntersectSurface(node_, 1);
  for (int i = 0; i < n; ++i) {
    const int k = probeOf[i];
    for (int h = 0; h < results[i].count; ++h) {
      const gw_di_hit& hit = results[i].hits[h];
      const CNodeObjectRef ref(hit.node);
      int list = -1;
      // The first kind that fits wins. Mechs must be asked for before vehicles, because a mech is
      // a vehicle too and would otherwise land in the list of things to push.
      if (CMech* m = ref.GetMech()) {
        if (m == this) continue;  // its own body
        list = MechCollisionState::kMechs;
      } else if (ref.GetVehicle()) {
        list = MechCollisionState::kVehicles;
      } else if (hasCollideCallback(hit.node)) {
        list = MechCollisionState::kDamageable;
      } else if (k == MechCollisionState::kTop && hit.normal.y < -0.9f) {
        // A normal with y below -0.9 faces down within about 26 degrees of the vertical.
        list = MechCollisionState::kCeilings;
      } else if (k <= 5 && hit.normal.y < 0.71f) {
        // Steeper than about 45 degrees counts as a wall. A ramp with a normal y of 0.9 goes into
        // no list, and neither does plain ground touched by a foot probe.
        list = MechCollisionState::kWalls;
      }
      if (list < 0) continue;
      // New contacts go in at the front, and the responses read front(). If probes 3 and 5 both
      // meet a wall, the mech slides off the contact of probe 5.
      s.lists[list].insert(s.lists[list].begin(), MechContact{hit, points[2 * i], points[2 * i + 1], k});
    }
  }
  for (const auto& l : s.lists)
    if (!l.empty()) s.clear = 0;
}

// Answers the contacts of one frame and returns true while something is still in the way
// afterwards. The order matters: current points from the matrix, first probe, responses,
// separation from sensed vehicles, boundary record, then a second probe of the corrected place.
bool CMech::ResolveCollisions() {
  MechCollisionState& s = collision;
  if (!matrix_) return false;
  for (int k = 0; k < MechCollisionState::kProbes; ++k) s.current[k] = transform(*matrix_, s.local[k]);
  // The flags say what was handled this frame.
  for (uint8_t& f : s.flags) f = 0;
  ProbeCollisions();
  if (!s.clear) {
    if (!s.lists[MechCollisionState::kVehicles].empty()) PushVehicles();
    if (!s.lists[MechCollisionState::kMechs].empty()) CollideWithMech(s.lists[MechCollisionState::kMechs].front());
    if (!s.lists[MechCollisionState::kDamageable].empty() && DamageObjects()) s.flags[kSlid] = 1;
    if (!s.lists[MechCollisionState::kCeilings].empty()) {
      HitCeiling(s.lists[MechCollisionState::kCeilings].front());
      s.flags[kCeilingHit] = 1;
    }
    if (!s.lists[MechCollisionState::kWalls].empty()) {
      SlideAlong(s.lists[MechCollisionState::kWalls].front());
      s.flags[kSlid] = 1;
    }
    s.FreeLists();
  }
  auto handled = [&s] { return s.flags[kVehiclePushed] || s.flags[kMechBumped] || s.flags[kSlid]; };
  if (!handled()) PushApartFromSensed();
  bool result = false;
  bool slidByRecord = false;
  if (!handled() && contactRecord) {
    // The boundary nets pushed the vehicle back within the last few frames.
    const InOutContactRecord& r = *contactRecord;
    // One touch is not enough: the latest must be of this frame and the one before it at most four
    // frames older. Touches in frames 97 and 100 count, 95 and 100 do not.
    if (r.valid[0] && r.valid[1] && r.latestFrame == qVidFrameNumber && r.previousFrame < r.latestFrame &&
        r.latestFrame - r.previousFrame <= 4) {
      MechContact c;
      c.hit.normal = r.normal;
      c.hit.point = r.point;
      c.start = r.point;
      c.end = GetWorldPosition() ? *GetWorldPosition() : r.point;
      SlideAlong(c);
      s.flags[kSlid] = 1;
      slidByRecord = true;
    }
  }
  // Only HasResponse is wanted from this second probe; its contacts are thrown away and not
  // answered until the next frame.
  if (!slidByRecord && handled()) {
    ProbeCollisions();
    result = s.HasResponse();
    s.FreeLists();
  }
  // A contact that outlasts the response is probed again from the old points next frame. Wedged
  // among things that each slide leads into the next (the trunks of a clump of trees), that
  // would hold the mech where it stands for good, not even able to turn away: after a third of
  // a second of it the points are taken from where the mech now stands.
  if (result && ++s.held >= kHeldFramesAtMost) result = false;
  // The start points move on only when the way is free or the hold has run out. Otherwise the next
  // sweep begins again from the last free place, not from inside the obstacle.
  if (!result) {
    s.held = 0;
    for (int k = 0; k < MechCollisionState::kProbes; ++k) s.previous[k] = s.current[k];
  }
  return result;
}

// Works in the ground plane: the part of the step beyond the contact is mirrored at the wall, then
// speed, throttle and turn follow. A normal that points straight up or down gives no direction and
// is ignored.
void CMech::SlideAlong(const MechContact& c) {
  qVec3 n = c.hit.normal;
  if (n.x == 0 && n.z == 0) return;
  const float s = length(localVelocity);
  const qVec3 e{c.end.x, 0, c.end.z}, p{c.hit.point.x, 0, c.hit.point.z};
  const qVec3 d = sub(e, p);
  qVec3 h{0, 0, 0};
  qVecHeadingXZ(&n, &h);
  h.y = 0;
  qVec3 r;
  qVecReflect(&h, &d, &r);
  // Example: a wall point at x = 10 facing -x and a path end at x = 11 give d = 1 and r = -1, so
  // the end is moved to x = 9.
  MoveBy(sub(add(p, r), e));
  qVec3 u{0, 0, 0};
  qVecHeadingXZ(&r, &u);
  u.y = 0;
  const qVec3 su = mul(u, s);
  const qVec3 k = sub(u, h);
  // The part along the wall comes from k, the part away from it is scaled by bounce. Head-on, u
  // equals h and k is zero, so with a bounce of 0.1 a speed of 10 comes back as 1.
  const qVec3 a = mul(k, dotXZ(su, k));
  const qVec3 b = mul(h, dotXZ(su, h) * collision.bounce);
  qVec3 nv = add(a, b);
  nv.y = velocity.y;
  // Stored as the difference from the present velocity, so that both added together give the new
  // one. The vertical part is left out.
  slideVelocity = sub(nv, velocity);
  slideVelocity.y = 0;
  if (CController* ctl = GetController()) {
    // A controller that drives (reverses out of a wall) turns its throttle round.
    CMechController* mc = ctl->AsMechController();
    const float throttle = mc ? mc->throttle : ctl->GetThrottle();
    const float next = ctl->IsDriving() ? -throttle : 0.1f * throttle;
    if (mc)
      mc->throttle = next;
    else
      ctl->SetThrottle(next);
  }
  // The sign of the cross product picks the side to turn to. At a spin of 0.01, a speed of 20 adds
  // 0.2 to the turn.
  const float t = d.z * su.x - d.x * su.z < 0 ? -1.0f : 1.0f;
  angularVelocity.y += t * s * collision.spin;
  if (CForceFeedback* ff = PlayerFeedback()) ff->PlaySpin(topSpeed > 0 ? s / topSpeed : 0.0f);
}

// In the air the mech bounces off and its head takes a small fixed damage; on the ground the
// damage grows with the size of the thing it ran under.
void CMech::HitCeiling(const MechContact& c) {
  if (IsAirborne()) {
    if (velocity.y > 0) {
      airborneVelocity = 0;
      // A rise of 3 becomes a fall of 1.98. localVelocity and the skis hold the vertical speed as
      // well and must be given the same value.
      velocity.y = -0.66f * velocity.y;
      localVelocity.y = velocity.y;
      if (skis) skis->SetVerticalSpeed(velocity.y);
      if (const qVec3* at = GetWorldPosition()) {
        // Sets the mech so that its height ends 0.11 under the hit point: a ceiling at 30 and a
        // height of 10 give 19.89.
        const qVec3 to{at->x, c.hit.point.y - height - 0.11f, at->z};
        SetPosition(&to);
      }
    }
    if (head) head->TakeDamage(0.002f, 0);
    return;
  }
  float b[6] = {};
  if (!c.hit.node || gwNodeGetBounds(c.hit.node, b) != 0) return;
  // This is the volume of the bounds divided by 720. A box of 6 by 6 by 10 gives 0.5, of which the
  // head takes 0.05 and the torso 0.2, 0.125 and 0.125.
  const float g = (b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]) / 180.0f * 0.25f;
  if (g == 0) return;
  SetDamageCause("collision", nullptr);
  if (head) head->TakeDamage(g * 0.1f, 0);
  if (torso) {
    torso->TakeDamage(g * 0.4f, 0);
    torso->TakeDamage(g * 0.25f, 1);
    torso->TakeDamage(g * 0.25f, 2);
  }
  if (hip) hip->Drop(g);
}

// Damage and knock-back are kept for mechs that share no team bit with this one; the bump flag and
// the slide follow in any case.
void CMech::CollideWithMech(const MechContact& c) {
  CMech* o = CNodeObjectRef(c.hit.node).GetMech();
  if (o && o != this && !(o->allies & teamMask)) {
    const float T = topSpeed != 0 ? topSpeed : 1.0f;
    // The squared share of top speed, at most 0.02 when running flat out. A top speed of zero is
    // replaced by 1 to avoid the division.
    const float m = (velocity.x * velocity.x + velocity.z * velocity.z) / (T * T) * 0.02f;
    const float m1 = Tonnage(), m2 = o->Tonnage(), total = m1 + m2;
    lastTouched = o;
    // The lighter mech suffers more: with 50 tons against 100 at full speed this mech takes about
    // 0.0133 and the other about 0.0067.
    const float mine = m2 * m / total;
    SetDamageCause("collision", o);
    if (c.probe >= 6 && c.probe <= 9) {
      // Probes 6 and 8 stand for leg 0, probes 7 and 9 for leg 1, following the sides set in
      // SetupCollisionProbes.
      if (CMechLeg* leg = legs[c.probe % 2]) leg->TakeDamage(mine, 0);
    } else if (torso) {
      torso->TakeDamage(0.5f * mine, 0);
      torso->TakeDamage(0.25f * mine, 1);
      torso->TakeDamage(0.25f * mine, 2);
    }
    const float share = m1 / total, k = collision.bounce * share;
    // A remote mech is not changed here; its damage and push are sent instead.
    if (o->IsRemote()) {
      SendCollision(o, share * m, k * velocity.x, k * velocity.z);
    } else {
      o->lastTouched = this;
      o->SetDamageCause("collision", this);
      if (o->torso) o->torso->TakeDamage(share * m, 0);
      // Knock-back: the other mech's own velocity is rebuilt each update.
      o->pushVelocity.x += k * velocity.x;
      o->pushVelocity.z += k * velocity.z;
    }
  }
  collision.flags[kMechBumped] = 1;
  SlideAlong(c);
}

void CMech::PushVehicles() {
  auto& contacts = collision.lists[MechCollisionState::kVehicles];
  const float T = topSpeed != 0 ? topSpeed : 1.0f;
  const float strength = (velocity.x * velocity.x + velocity.z * velocity.z) / (T * T) * 20.0f;
  for (const MechContact& c : contacts) {
    CVehicle* v = CNodeObjectRef(c.hit.node).GetVehicle();
    if (!v || v == this || v->AsMech()) continue;
    // A disabled vehicle does not stop the feet, so the mech can step over it; a body probe still
    // meets it.
    if (!v->enabled && c.probe >= 6 && c.probe <= 9) continue;
    CGroundVehicle* g = v->AsGroundVehicle();
    CController* vctl = v->GetController();
    CVehicleController* vc = vctl ? vctl->AsVehicleController() : nullptr;
    if (!g || !vc) continue;
    collision.flags[kVehiclePushed] = 1;
    const bool fieldBase = v->AsFieldBase() != nullptr;
    // A field base of the mech's own team is not crushed, only pushed. What was crushed needs no
    // push.
    if ((!fieldBase || !(v->allies & teamMask)) && g->Crush(strength)) continue;
    // The shift grows with the ratio of the two masses, so a heavy vehicle gives way less.
    const qVec3 shift = mul(velocity, Tonnage() * vc->dynamics.params.inverseMass * 0.1f * accumulatedTime);
    if (const qVec3* at = g->GetWorldPosition()) {
      const qVec3 to = add(*at, shift);
      g->SetPosition(&to);
    }
    VehicleDynamicsParams& p = vc->dynamics.params;
    // The vehicle's dynamics keep probe points in world space; they must move with it or they
    // would lag behind by the shift.
    for (int i = 0; i < p.probeCount && i < VehicleDynamicsParams::kProbes; ++i)
      p.probeWorld[i] = add(p.probeWorld[i], shift);
  }
  // One slide answers the whole group. The flag is raised before the crush test, so a crushed
  // vehicle deflects the mech as well.
  if (collision.flags[kVehiclePushed] && !contacts.empty()) SlideAlong(contacts.front());
}

// Needs a non-empty list, which the caller checks. When no damage was applied the mech is not
// deflected and false is returned.
bool CMech::DamageObjects() {
  const MechContact& c = collision.lists[MechCollisionState::kDamageable].front();
  if (qWepApplyCollideDamage(&c.start, &c.hit, 20.0f) > 0) {
    SlideAlong(c);
    return true;
  }
  return false;
}

// The first other mech or field base in the sensor list decides: if it is 9 or further away, the
// search ends without a push.
bool CMech::PushApartFromSensed() {
  for (SensorContact* c : contacts) {
    CWorldEntity* e = c ? c->GetEntity() : nullptr;
    if (!e || e == this) continue;
    CVehicle* v = e->AsVehicle();
    if (!e->AsMech() && !(v && v->AsFieldBase())) continue;
    if (!(c->squaredDistance < kSenseDistance * kSenseDistance)) return false;
    const float distance = std::sqrt(c->squaredDistance);
    const qVec3 n = normalised(qVec3{-c->offset.x, 0, -c->offset.z});
    // At a distance of 7 the mech is moved (9 - 7) * 1.1 = 2.2 directly away, and the slide speed
    // over this update is added to that.
    qVec3 push = mul(n, (kSenseDistance - distance) * 1.1f);
    slideVelocity = add(slideVelocity, mul(n, std::fabs(localVelocity.z) * 0.6f));
    push = add(push, mul(slideVelocity, accumulatedTime));
    MoveBy(push);
    const float side = c->offset.z * velocity.x - c->offset.x * velocity.z >= 0 ? 1.0f : -1.0f;
    angularVelocity.y = GetTurnRate() * side * 1.8f;
    if (CController* ctl = GetController())
      if (CMechController* mc = ctl->AsMechController()) mc->throttle *= 0.1f;
    collision.flags[kMechBumped] = 1;
    if (IsViewed() && chassisData) voices[13] = chassisData->PlaySound(13, 1.0f, GetWorldPosition(), nullptr);
    return true;
  }
  return false;
}
