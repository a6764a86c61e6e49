// Beams: straight beams that grow to their range, pulse, reflect off surfaces (BOUNCES) and
// deal damage by length, chain beams that jump between their targets, and target designators
// that mark what they rest on for a dwell time.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "qEffect.h"
#include "qRandom.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWepLocal.h"

// Runs beam weapons from creation to release. A beam keeps pointers to the caller's start and
// direction and reads them again each frame, so both must stay valid while it exists. Starting a
// beam resets its per-firing state and links it into gBeams; the frame update walks that list,
// tests segments for hits, places a scene node for each one drawn and hands damage to
// qWepApplyDamage. Stopping unlinks the beam and hides its nodes, so the same beam can fire again.
// Straight and chain beams share the nodes and the damage helper but find their corners
// differently.
struct QWepBeam {
  QWepBeam* next;
  QWepBeam* prev;
  QWepType* type;
  gw_node* owner;
  const gw_zone_set* zones;
  QSndVoice* voice;
  const qVec3* start;
  const qVec3* direction;
  float length;
  // Time on target for a designator; for other straight beams, time spent on plain surfaces.
  float contact;
  float pulseClock;
  float damageScale;
  float rangeScale;
  int segmentCount;
  int segmentsUsed;
  struct Segment {
    gw_node* node;
    qVec3 start;
    qVec3 direction;
    float length;
  } segments[8];
  int* targetCount;  // chain beams: the targets taken at the start of a firing
  const qVec3* targets;
  uint32_t flags;  // bit 0 impact animations on, bit 1 damage dealt this firing
  bool firing;
};

namespace {

QWepBeam* gBeams = nullptr;  // the firing beams, newest first

qVec3 add(qVec3 a, qVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
qVec3 sub(qVec3 a, qVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
qVec3 mul(qVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(qVec3 a, qVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qVec3 unit(qVec3 a) {
  const float l = std::sqrt(dot(a, a));
  // A zero vector comes back unchanged instead of being divided by zero.
  return l > 0.0f ? mul(a, 1.0f / l) : a;
}

void unlink(QWepBeam* b) {
  // The firing flag stands for list membership. Without this test, a beam that was never started
  // has a null prev and would overwrite gBeams with its own null next, losing the beams that are
  // firing.
  if (!b->firing) return;
  if (b->prev)
    b->prev->next = b->next;
  else
    gBeams = b->next;
  if (b->next) b->next->prev = b->prev;
  b->next = b->prev = nullptr;
  b->firing = false;
}

void placeSegment(QWepBeam* b, int i, qVec3 start, qVec3 dir, float length) {
  QWepBeam::Segment& s = b->segments[i];
  s.start = start;
  s.direction = dir;
  s.length = length;
  if (!s.node) return;
  gwNodeSetActive(s.node, 1);
  gwObject3DSetTranslate(s.node, start.x, start.y, start.z);
  // The clamp keeps asin from returning NaN when rounding pushes a unit vector's y just past 1. A
  // direction of (0, 0, -1) gives no rotation, matching a model that lies along -z.
  gwObject3DSetRotate(s.node, std::asin(std::fmax(-1.0f, std::fmin(1.0f, dir.y))), std::atan2(-dir.x, -dir.z), 0.0f);
  const QWepType* type = b->type;
  // Maps the sine from -1..1 to 0..1, so opacity swings between pulseLow and pulseHigh. At clock 0
  // the wave is 0.5: limits of 0.2 and 0.8 start at 0.5.
  const float wave = (std::sin(type->pulseRate * b->pulseClock * 2.0f * std::numbers::pi_v<float>) + 1.0f) * 0.5f;
  gwObject3DSetOpacity(s.node, type->pulseLow + wave * (type->pulseHigh - type->pulseLow));
  gwObject3DSetScale(s.node, 1.0f, 1.0f, length);
}

// The damage a beam deals this frame at the length (timed beams per second of contact,
// untimed ones once per firing).
float beamDamageNow(QWepBeam* b, float length, float dt) {
  const QWepType* type = b->type;
  // Only reads the flag. The callers set bit 1 after asking for damage, which lets a chain hurt
  // several targets in one pass before the firing counts as spent.
  if (!(type->flags & QWEP_TIMED_DAMAGE) && (b->flags & 2u)) return 0.0f;
  const float damage = b->damageScale * qWepBeamDamage(type, length, b->rangeScale);
  return (type->flags & QWEP_TIMED_DAMAGE) ? damage * dt : damage;
}

// Centred on zero: a qRand of 0 gives -scale/2 and 32767 gives +scale/2.
float jitter(float scale) { return (static_cast<float>(qRand()) / 32767.0f - 0.5f) * scale; }

// A chain beam: segments from the start through jittered points to each target in turn (at
// most 4), each tested as a straight beam's; a plain surface ends the chain, damageable nodes
// take the beam's damage and the chain goes on.
void updateChain(QWepBeam* b, float dt) {
  QWepType* type = b->type;
  int n = *b->targetCount;
  n = n > 8 ? 8 : n;
  // Each target adds two corners, so four targets just fill points[8]; the local targets and along
  // arrays hold four as well.
  n = n > 4 ? 4 : n;
  const qVec3 start = *b->start;
  qVec3 points[8];  // the corners of the chain after the start
  int count = 0;
  if (n == 1) {
    // One target gets a single bend at the midpoint. For a target 10 units away h is 5, so the
    // bend moves by up to 0.5 in x and in z, while its height stays on the line.
    const qVec3 half = mul(sub(b->targets[0], start), 0.5f);
    const float h = std::sqrt(dot(half, half));
    qVec3 mid = add(start, half);
    mid.x += jitter(0.2f * h);
    mid.z += jitter(0.2f * h);
    points[count++] = mid;
    points[count++] = b->targets[0];
  } else {
    qVec3 targets[4];
    int farthest = 0;
    // Starts below any squared distance, so a target standing exactly at the start can still be
    // chosen.
    float farthestD = -1.0f;
    for (int i = 0; i < n; ++i) {
      targets[i] = b->targets[i];
      const qVec3 d = sub(targets[i], start);
      if (dot(d, d) > farthestD) farthestD = dot(d, d), farthest = i;
    }
    const qVec3 axis = unit(sub(targets[farthest], start));
    float along[4];
    for (int i = 0; i < n; ++i) along[i] = dot(sub(targets[i], start), axis);
    // Bubble sort by distance along the axis to the farthest target, so the chain works outwards.
    // It sorts the local copies and leaves the caller's array in its own order. No projection
    // exceeds the farthest target's distance, so that distance ends up in the last slot.
    for (int pass = 0; pass < n; ++pass)
      for (int i = 0; i + 1 < n; ++i)
        if (along[i] > along[i + 1]) {
          std::swap(along[i], along[i + 1]);
          std::swap(targets[i], targets[i + 1]);
        }
    const float last = along[n - 1];
    for (int i = 0; i < n; ++i) {
      // Each target but the last is approached through a corner at 40% of its own distance along
      // the axis; the last one's corner lies at its full distance. Targets at 10 and 20 give
      // corners at 4 and 20, each shifted by up to 1 in x and z.
      qVec3 q = add(start, mul(axis, i + 1 < n ? along[i] * 0.4f : along[i]));
      q.x += jitter(0.1f * last);
      q.z += jitter(0.1f * last);
      points[count++] = q;
      points[count++] = targets[i];
    }
  }
  qVec3 from = start;
  int drawn = 0;
  bool damaged = false;
  for (int k = 0; k < count && drawn < b->segmentCount; ++k) {
    const qVec3 to = points[k];
    const qVec3 d = sub(to, from);
    const float length = std::sqrt(dot(d, d));
    // Coinciding corners use up no segment and would otherwise divide by zero below.
    if (length <= 0.0f) continue;
    const qVec3 dir = mul(d, 1.0f / length);
    gw_di_hit hit{};
    // A little beyond the corner, so that a target standing there is met.
    const qVec3 end = add(to, mul(dir, 0.5f));
    if (!qWepHitTest(type, b->owner, nullptr, drawn == 0, from, end, &hit)) {
      placeSegment(b, drawn++, from, dir, length);
      from = to;
      continue;
    }
    const qVec3 h = sub(hit.point, from);
    // The test runs 0.5 past the corner, so the drawn length is cut back to the corner when the
    // hit lies beyond it.
    placeSegment(b, drawn++, from, dir, std::fmin(length, std::sqrt(dot(h, h))));
    if (!(hit.node && hit.node->hit_callbacks)) {
      const QWepEffect& e = type->impact[qWepSurfaceOf(&hit)];
      if ((b->flags & 1u) && e.animation)
        qEffAnimStart(e.animation, nullptr, hit.point.x, hit.point.y, hit.point.z, 0, 0, 0, 0, 0, 0);
      break;
    }
    // Falloff goes by the straight distance from the beam's start to the hit, not by the length of
    // the bent path.
    const qVec3 reach = sub(hit.point, start);
    const float damage = beamDamageNow(b, std::sqrt(dot(reach, reach)), dt);
    if (damage != 0.0f) qWepApplyDamage(type, b->owner, b->start, &hit, damage);
    damaged = true;
    from = to;
  }
  if (damaged && !(type->flags & QWEP_TIMED_DAMAGE)) b->flags |= 2u;
  for (int i = drawn; i < b->segmentCount; ++i)
    if (b->segments[i].node) gwNodeSetActive(b->segments[i].node, 0);
  b->segmentsUsed = drawn;
}

void updateBeam(QWepBeam* b, float dt) {
  QWepType* type = b->type;
  if (!b->start || !b->direction) return;
  // A chain beam without targets falls through and behaves as a straight beam. The count and the
  // targets are read through their pointers each frame, so that storage must last as long as the
  // firing.
  if ((type->flags & QWEP_MULTI_TARGET) && b->targetCount && *b->targetCount > 0 && b->targets) {
    b->pulseClock += dt;
    updateChain(b, dt);
    return;
  }
  const float target = type->range * b->rangeScale;
  // Closes a share of the remaining gap each frame: with range 100, velocity 5 and dt 0.02 the
  // length runs 10, 19, 27.1. The last 0.1 is snapped, and fmin prevents overshoot when velocity
  // times dt exceeds 1.
  if (target - b->length > 0.1f)
    b->length = std::fmin(b->length + (target - b->length) * type->velocity * dt, target);
  else
    b->length = target;
  b->pulseClock += dt;
  const bool designator = type->flags & QWEP_DESIGNATE;
  qVec3 start = *b->start;
  qVec3 dir = unit(*b->direction);
  float remaining = b->length;
  float used = 0.0f;
  int drawn = 0;
  bool anyHit = false;
  while (drawn < b->segmentCount && remaining > 0.0f) {
    const qVec3 end = add(start, mul(dir, remaining));
    gw_di_hit hit{};
    const bool hitSomething = qWepHitTest(type, b->owner, nullptr, drawn == 0, start, end, &hit);
    if (!hitSomething) {
      placeSegment(b, drawn++, start, dir, remaining);
      break;
    }
    anyHit = true;
    const qVec3 d = sub(hit.point, start);
    const float along = std::sqrt(dot(d, d));
    // Sums the path over reflections: 30 units to a mirror and 20 beyond it count as 50 for the
    // damage falloff.
    used += along;
    placeSegment(b, drawn++, start, dir, along);
    const QWepEffect& e = type->impact[qWepSurfaceOf(&hit)];
    if (hit.node && hit.node->hit_callbacks) {
      if (designator) {
        b->contact += dt;
        // For a designator this field holds the dwell time, in the same unit as dt, and not a
        // squared distance.
        if (b->contact >= type->detonationDistanceSquared) {
          // qWepImpact expects a projectile, so a zeroed temporary carries the type, owner, damage
          // scale and start point.
          QWepProjectile temp{};
          temp.type = type;
          temp.owner = b->owner;
          temp.damageScale = b->damageScale;
          temp.start = temp.position = *b->start;
          qWepImpact(type, &hit, &temp, nullptr);
          b->contact = 0.0f;
        } else {
          // Zero damage still reaches a destroy callback on the node, so the target is notified
          // while the dwell time builds up.
          qWepApplyDamage(type, b->owner, b->start, &hit, 0.0f);
        }
      } else {
        // The beam is shortened to the hit, so once the target is gone it grows out again from
        // here.
        b->length = used;
        const float damage = beamDamageNow(b, b->length, dt);
        // Must follow beamDamageNow, which returns 0 for an untimed beam once this bit is set.
        if (!(type->flags & QWEP_TIMED_DAMAGE)) b->flags |= 2u;
        if (damage != 0.0f) qWepApplyDamage(type, b->owner, b->start, &hit, damage);
      }
      break;
    }
    // A plain surface.
    if (designator) {
      // On a plain surface the dwell time drains as fast as it grew; hitting nothing at all clears
      // it below.
      b->contact = std::fmax(0.0f, b->contact - dt);
    } else {
      if ((b->flags & 1u) && e.animation)
        qEffAnimStart(e.animation, nullptr, hit.point.x, hit.point.y, hit.point.z, 0, 0, 0, 0, 0, 0);
      b->contact += dt;
    }
    // A hit at no distance ends the path, since reflecting there would spend segments without
    // covering any range.
    if (!(type->flags & QWEP_REFLECTS) || along <= 0.0f) break;
    qVec3 reflected{};
    qVecReflect(&hit.normal, &dir, &reflected);
    dir = unit(reflected);
    start = hit.point;
    remaining -= along;
  }
  if (!anyHit && designator) b->contact = 0.0f;
  // Hides nodes left showing by an earlier frame that needed more segments.
  for (int i = drawn; i < b->segmentCount; ++i)
    if (b->segments[i].node) gwNodeSetActive(b->segments[i].node, 0);
  b->segmentsUsed = drawn;
}

}  // namespace

// Scales damage by half a cosine wave over the range, never below damageAtMaxRange; a value of 1
// or more there turns falloff off. With damage 10, range 100, rangeScale 1 and a floor of 0.2,
// length 50 deals 5 and length 100 deals 2.
float qWepBeamDamage(const QWepType* type, float length, float rangeScale) {
  if (!type) return 0.0f;
  float factor = 1.0f;
  if (type->damageAtMaxRange < 1.0f) {
    const float full = rangeScale * type->range;
    const float c = full > 0.0f ? (std::cos(std::numbers::pi_v<float> * length / full) + 1.0f) * 0.5f : 1.0f;
    factor = std::fmax(type->damageAtMaxRange, c);
  }
  return type->damage * factor;
}

QWepBeam* qWepBeamCreate(QWepType* type, gw_node* owner, const gw_zone_set* zones, const qVec3* start,
                         const qVec3* direction, int segments) {
  if (!type || !(type->flags & QWEP_BEAM)) return nullptr;
  // Zeroed memory leaves the links, voice and targets null and firing false, which unlink and
  // qWepBeamStart rely on.
  auto* b = static_cast<QWepBeam*>(std::calloc(1, sizeof(QWepBeam)));
  if (!b) return nullptr;
  b->type = type;
  b->owner = owner;
  b->zones = zones;
  b->start = start;
  b->direction = direction;
  // Keeps the count within the fixed segments array and gives every beam at least one.
  b->segmentCount = segments < 1 ? 1 : segments > 8 ? 8 : segments;
  if (type->flags & QWEP_DESIGNATE) b->segmentCount = 1;
  b->flags = 1u;
  b->damageScale = b->rangeScale = 1.0f;
  for (int i = 0; i < b->segmentCount; ++i) {
    gw_node* n = gwObject3DNew();
    char name[32];
    std::snprintf(name, sizeof name, "BeamReflect_%d", i);
    gwNodeSetDescription(n, name);
    gwNodeSetIntersectSurface(n, 0);
    gwNodeSetAltitudeSurface(n, 0);
    gwNodeSetActive(n, 0);
    if (!(type->flags & QWEP_MULTI_TARGET)) gwObject3DSetOpacityIsSet(n, 1);
    // The segment shows the type's flyout model, one unit long along -z, stretched to the
    // segment's length; the model is shared by every segment of the type.
    if (type->flyout.model) gwNodeAddChild(n, type->flyout.model);
    qWepAttach(n, false);
    b->segments[i].node = n;
  }
  return b;
}

void qWepBeamFree(QWepBeam* beam) {
  if (!beam) return;
  unlink(beam);
  for (int i = 0; i < beam->segmentCount; ++i) {
    gw_node* n = beam->segments[i].node;
    if (!n) continue;
    // Drops queued damage that names this node before the node can be deleted.
    qWepForgetNode(n);
    qWepDetach(n);
    // The shared flyout model stays with its own tree.
    while (n->child_count > 0)
      if (gwNodeRemoveChild(n, n->children[n->child_count - 1]) != 0) break;
    if (gClsSceneStarted()) gwNodeDeleteTree(n);
  }
  std::free(beam);
}

void qWepBeamStart(QWepBeam* b) {
  if (!b || b->firing) return;
  QWepType* type = b->type;
  const qVec3 at = b->start ? *b->start : qVec3{};
  if (type->fire.soundCount > 0 && type->fire.sounds[0]) qSndPlay3D(type->fire.sounds[0], &at, 1.0f, nullptr);
  if (type->flyout.soundCount > 0 && type->flyout.sounds[0])
    b->voice = qSndPlay3D(type->flyout.sounds[0], &at, 1.0f, nullptr);
  // An effect index of 0 or more takes precedence over the animation.
  if (type->fire.effect >= 0)
    qEffSpawnEffect(type->fire.effect, &at);
  else if (type->fire.animation)
    type->fire.running = qEffAnimStart(type->fire.animation, nullptr, at.x, at.y, at.z, 0, 0, 0, 0, 0, 0);
  b->length = b->contact = b->pulseClock = 0.0f;
  b->flags &= ~2u;
  QWepShared sh = qWepShared();
  // The shared scales apply to one firing: they are copied here and set back to 1 straight after.
  b->damageScale = *sh.damageScale;
  b->rangeScale = *sh.beamRangeScale;
  *sh.damageScale = *sh.beamRangeScale = 1.0f;
  // Homing and chain beams take the stored lock target: a chain beam's targets.
  b->targetCount = nullptr;
  b->targets = nullptr;
  // The lock is handed over, not copied: clearing the shared pointers keeps the next firing from
  // taking the same targets.
  if ((type->flags & (QWEP_LOCK_ON | QWEP_MULTI_TARGET)) && *sh.lockPoint) {
    b->targetCount = *sh.lockCount;
    b->targets = *sh.lockPoint;
    *sh.lockCount = nullptr;
    *sh.lockPoint = nullptr;
  }
  b->next = gBeams;
  b->prev = nullptr;
  if (gBeams) gBeams->prev = b;
  gBeams = b;
  b->firing = true;
}

void qWepBeamStop(QWepBeam* b) {
  if (!b || !b->firing) return;
  QWepType* type = b->type;
  // Clearing the handle keeps a later stop from acting on a voice that has already ended.
  if (b->voice) {
    qSndStop(b->voice);
    b->voice = nullptr;
  }
  const qVec3 at = b->start ? *b->start : qVec3{};
  // The fire sound is played at the end of a firing as well as at its start.
  if (type->fire.soundCount > 0 && type->fire.sounds[0]) qSndPlay3D(type->fire.sounds[0], &at, 1.0f, nullptr);
  if (type->fire.running) {
    qEffAnimStop(type->fire.running);
    type->fire.running = nullptr;
  }
  unlink(b);
  for (int i = 0; i < b->segmentCount; ++i)
    if (b->segments[i].node) gwNodeSetActive(b->segments[i].node, 0);
  b->segmentsUsed = 0;
}

// Chain updates never write the length, so a beam that has chained since its start reports 0.
float qWepBeamLength(const QWepBeam* beam) { return beam ? beam->length : 0.0f; }
float qWepBeamContact(const QWepBeam* beam) { return beam ? beam->contact : 0.0f; }

// Beams are added at the head, so one started during this walk gets its first update next frame.
void qWepUpdateBeams() {
  const float dt = qTimerFrameTime;
  for (QWepBeam* b = gBeams; b; b = b->next) updateBeam(b, dt);
}

// Empties the list without freeing beams or hiding their nodes; their owners still have to free
// them. A later qWepBeamStop on such a beam returns at once, because firing is already false.
void qWepForgetBeams() {
  while (gBeams) unlink(gBeams);
}
