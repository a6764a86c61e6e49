// Projectiles: launching from the pool, the flight models (straight, accelerating, ballistic,
// homing, terrain-following, wobbling, instant), mines that skip and land, hit tests, impacts
// and splash damage.
#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "qEffect.h"
#include "qModel.h"
#include "qRandom.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWepLocal.h"

namespace {

qVec3 add(qVec3 a, qVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
qVec3 sub(qVec3 a, qVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
qVec3 mul(qVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(qVec3 a, qVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(qVec3 a) { return std::sqrt(dot(a, a)); }
qVec3 unit(qVec3 a) {
  const float l = length(a);
  return l > 0.0f ? mul(a, 1.0f / l) : a;
}
// Spherical interpolation of unit vectors by t.
qVec3 slerp(qVec3 a, qVec3 b, float t) {
  const float c = std::fmax(-1.0f, std::fmin(1.0f, dot(a, b)));
  const float angle = std::acos(c);
  if (angle < 1e-5f) return b;
  const float s = std::sin(angle);
  return unit(add(mul(a, std::sin((1.0f - t) * angle) / s), mul(b, std::sin(t * angle) / s)));
}

constexpr float kMineSpin = 3.4906585f;  // radians per second
constexpr uint32_t kProjectileMark = 0x8000000u;

int gProximityExplosions = 1;

float frameTime() { return qTimerFrameTime; }

void orient(gw_node* node, qVec3 d) {
  const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y)));
  const float yaw = std::atan2(-d.x, -d.z);
  gwObject3DSetRotate(node, pitch, yaw, 0.0f);
}

// Which nodes a segment query takes: every one, those that stood still at a frame, or those
// that moved after it.
enum class Nodes { All, StillAt, MovedAfter };

// The query switches for one query; they go back to their start values after it, so that every
// other query (sight lines, the ground below, beams) sees every node.
class NodeFilter {
 public:
  NodeFilter(Nodes nodes, uint32_t frame) {
    if (nodes == Nodes::StillAt) gwDISetStaticOnly(1);
    if (nodes == Nodes::MovedAfter) gwDISetMovedAfter(1, static_cast<int>(frame));
  }
  ~NodeFilter() {
    gwDISetStaticOnly(0);
    gwDISetMovedAfter(0, 0);
  }
  NodeFilter(const NodeFilter&) = delete;
  NodeFilter& operator=(const NodeFilter&) = delete;
};

// The segment query of a shot or beam from a to b: the owner (unless allowed) and the shot's own
// node left out, and the nodes every weapon passes through. 0 with hits, else nonzero.
int segmentQuery(QWepType* type, gw_node* owner, gw_node* own, bool excludeOwner, qVec3 a, qVec3 b, Nodes nodes,
                 uint32_t frame, gw_di_result* result) {
  QWepShared sh = qWepShared();
  *result = gw_di_result{};
  if (!sh.world) return 1;
  WriteTextureSetType(type->impactType >= 0 && type->impactType <= 2 ? type->impactType : 0);
  excludeOwner = excludeOwner && owner;
  const uint32_t ownerFlags = excludeOwner ? owner->flags : 0;
  const uint32_t nodeFlags = own ? own->flags : 0;
  if (excludeOwner) owner->flags &= ~GW_NODE_INTERSECT_SURFACE;
  if (own) own->flags &= ~GW_NODE_INTERSECT_SURFACE;
  gwDISetExcludeFlags(GW_NODE_SIGHT_EXCLUDE);
  int none = 1;
  {
    const NodeFilter filter(nodes, frame);
    none = gwDISegmentNearest(sh.world, &a, &b, result);
  }
  if (excludeOwner)
    owner->flags = (owner->flags & ~GW_NODE_INTERSECT_SURFACE) | (ownerFlags & GW_NODE_INTERSECT_SURFACE);
  if (own) own->flags = (own->flags & ~GW_NODE_INTERSECT_SURFACE) | (nodeFlags & GW_NODE_INTERSECT_SURFACE);
  return none || result->count >= GW_DI_MAX_HITS ? 1 : 0;
}

bool splashes(const QWepType* type, const gw_di_hit* hit) {
  return !(type->flags & QWEP_DETONATE_ON_WATER) && qWepSurfaceOf(hit) == 1;
}

void splashAt(const QWepType* type, qVec3 p) {
  if (QEffAnimation* splash = type->impact[1].animation)
    qEffAnimStart(splash, nullptr, p.x, p.y, p.z, 0, 0, 0, 0, 0, 0);
}

// The nearest hit of a segment query under the water rule: types that do not detonate on water
// show the splash there and take the nearest hit that is not water. Whether one was left.
bool nearestHit(const QWepType* type, const gw_di_result& result, gw_di_hit* out) {
  const gw_di_hit* nearest = &result.hits[result.count];
  if (splashes(type, nearest)) {
    splashAt(type, nearest->point);
    nearest = nullptr;
    const int n = result.nearest_count < GW_DI_MAX_HITS ? result.nearest_count : GW_DI_MAX_HITS;
    for (int i = 0; i < n; ++i)
      if (qWepSurfaceOf(&result.hits[i]) != 1 && (!nearest || result.hits[i].distance < nearest->distance))
        nearest = &result.hits[i];
    if (!nearest) return false;
  }
  *out = *nearest;
  return true;
}

// Whether the owner is left out of the shot's tests: always, but for types that may hit their
// own shooter once they are half a second old.
bool ownerLeftOut(const QWepProjectile* s) { return s->owner && !((s->type->flags & QWEP_HIT_OWNER) && s->age > 0.5f); }

// The next number of a shot's own random sequence: the engine generator's formula (qRand's) on
// the shot's own state, so that a wobble never moves the shared sequence.
int ownRand(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return static_cast<int>((*state >> 16) & 0x7FFFu);
}

// The seed of the n-th wobbling shot's own random sequence: n's bits mixed well, so that the
// shots of one salvo start far apart in the generator's cycle and do not wobble alike.
uint32_t wobbleSeed(uint32_t n) {
  n ^= n >> 16;
  n *= 0x85EBCA6Bu;
  n ^= n >> 13;
  n *= 0xC2B2AE35u;
  n ^= n >> 16;
  return n;
}

// The hit test of a step from a to b, the owner left out unless the type may hit it.
bool hitTest(QWepProjectile* s, qVec3 a, qVec3 b, gw_di_hit* out) {
  return qWepHitTest(s->type, s->owner, s->node, ownerLeftOut(s), a, b, out);
}

// The first surface of a node standing still on the rest of a straight shot's path, from the
// given distance along it to its range: the query gives one hit of each model it crosses, not
// always the model's nearest, so the segment is cut back to the nearest hit found until no
// nearer one is left.
void findStillHit(QWepType* type, QWepProjectile* s, float from) {
  s->pathHasHit = 0;
  const qVec3 p = add(s->start, mul(s->pathDirection, from));
  qVec3 end = add(s->start, mul(s->pathDirection, type->range));
  for (int guard = 0; guard < 8 && from < type->range; ++guard) {
    gw_di_result result;
    if (segmentQuery(type, s->owner, s->node, ownerLeftOut(s), p, end, Nodes::StillAt, 0, &result) != 0) return;
    const int n = result.nearest_count < GW_DI_MAX_HITS ? result.nearest_count : GW_DI_MAX_HITS;
    const gw_di_hit* nearest = nullptr;
    float best = 0.0f;
    for (int i = 0; i < n; ++i) {
      const qVec3 d = sub(result.hits[i].point, p);
      if (!nearest || dot(d, d) < best) nearest = &result.hits[i], best = dot(d, d);
    }
    if (!nearest) return;
    s->pathHit = *nearest;
    const qVec3 d = sub(nearest->point, s->start);
    s->pathHit.distance = dot(d, d);
    s->pathHasHit = 1;
    if (best < 1e-6f) return;
    end = sub(nearest->point, mul(s->pathDirection, 1e-3f));
  }
}

// A straight shot's path, tested once at launch along its whole range against the nodes that
// stand still. The path runs along the shot's velocity, which carries the shooter's motion: a
// walking mech's shot flies a little off its aim. A path that meets nothing is kept too: the
// shot flies on and only what moves can stop it.
void testPathAtLaunch(QWepType* type, QWepProjectile* s) {
  s->hasPath = 1;
  s->launchFrame = qVidFrameNumber;
  s->pathDirection = length(s->velocity) > 0.0f ? unit(s->velocity) : s->direction;
  findStillHit(type, s, 0.0f);
}

// The hit test of a step of a shot whose path was tested at launch. The path's hit is taken
// once the distance flown reaches it, unless its node has moved since the launch. It is looked
// for again where it lay, a short stretch of the launch line, so that a node deleted meanwhile
// (or its pool slot taken by another) is never struck from the launch's memory. A hit passed
// by (water, a node gone or moved) makes the path be tested again beyond it. The step itself is
// tested against the nodes that moved since the launch only. The nearer of the two hits wins.
bool pathHitTest(QWepProjectile* s, qVec3 a, qVec3 b, gw_di_hit* out) {
  QWepType* type = s->type;
  const float reach = s->travelled * s->travelled;
  bool still = false;
  gw_di_hit stillHit{};
  for (int guard = 0; guard < 8 && !still && s->pathHasHit; ++guard) {
    const gw_di_hit h = s->pathHit;
    const float along = std::sqrt(h.distance);
    // Node memory stays in the scene's node pool while shots fly: reading a deleted node's
    // stamp is safe, and the search below decides what is there now.
    if (h.node && h.node->moved_until > s->launchFrame) {
      findStillHit(type, s, along + 1e-2f);
      continue;
    }
    if (h.distance > reach) break;
    if (splashes(type, &h)) {
      splashAt(type, h.point);
      findStillHit(type, s, along + 1e-2f);
      continue;
    }
    constexpr float kLook = 0.25f;
    const qVec3 from = add(s->start, mul(s->pathDirection, std::fmax(0.0f, along - kLook)));
    const qVec3 to = add(s->start, mul(s->pathDirection, along + kLook));
    gw_di_result result;
    if (segmentQuery(type, s->owner, s->node, ownerLeftOut(s), from, to, Nodes::All, 0, &result) == 0)
      still = nearestHit(type, result, &stillHit);
    if (!still) findStillHit(type, s, along + kLook);
  }
  gw_di_result result;
  gw_di_hit movedHit{};
  const bool moved =
      segmentQuery(type, s->owner, s->node, ownerLeftOut(s), a, b, Nodes::MovedAfter, s->launchFrame, &result) == 0 &&
      nearestHit(type, result, &movedHit);
  if (!still && !moved) return false;
  if (still && moved) {
    const qVec3 ds = sub(stillHit.point, a), dm = sub(movedHit.point, a);
    *out = dot(dm, dm) < dot(ds, ds) ? movedHit : stillHit;
  } else {
    *out = still ? stillHit : movedHit;
  }
  return true;
}

bool damageable(const gw_node* node) { return node && node->hit_callbacks; }

int surfaceOf(const gw_di_hit* hit) { return qWepSurfaceOf(hit); }

// A shape with its random spread: each spread draws its own number.
void spreadShape(int32_t points, int32_t pointSpread, float radius, float radiusSpread, float depth, float depthSpread,
                 int32_t* outPoints, float* outRadius, float* outDepth) {
  *outPoints = points;
  if (pointSpread != 0) *outPoints += static_cast<int32_t>(static_cast<float>(qRand()) / 32767.0f * pointSpread);
  *outRadius = radius;
  if (radiusSpread > 0.0f) *outRadius += static_cast<float>(qRand()) / 32767.0f * radiusSpread;
  *outDepth = depth;
  if (depthSpread > 0.0f) *outDepth += static_cast<float>(qRand()) / 32767.0f * depthSpread;
}

// The deformable ground nearest below a point (the point itself counts): whether one was found.
bool groundBelow(qVec3 p, gw_di_hit* out) {
  QWepShared sh = qWepShared();
  if (!sh.world) return false;
  static gw_di_result result;
  result = gw_di_result{};
  if (gwDIPoint(sh.world, &result, p.x, p.y + 1.0f, p.z) != 0) return false;
  bool found = false;
  for (int i = 0; i < result.count && i < GW_DI_MAX_HITS; ++i) {
    const gw_di_hit& h = result.hits[i];
    if (!h.node || !(h.node->flags & GW_NODE_CAN_MODIFY)) continue;
    if (!found || h.point.y > out->point.y) *out = h;
    found = true;
  }
  return found;
}

void startAnimation(QEffAnimation* a, qVec3 p) {
  if (a) qEffAnimStart(a, nullptr, p.x, p.y, p.z, 0, 0, 0, 0, 0, 0);
}

void playRandom(QSndSound* const* sounds, uint32_t count, qVec3 p, float volume) {
  if (count == 0) return;
  const uint32_t i = static_cast<uint32_t>(qRand()) * count / 32768u;
  if (i < count && sounds[i]) qSndPlay3D(sounds[i], &p, volume, nullptr);
}

// The type's flyout model hangs under the shot's node while it flies: shared by every shot of
// the type (a node may have several parents), except for types whose model runs an animation of
// its own, where each shot flies a copy (an idle one of the type when there is one).
void attachFlyout(gw_node* node, gw_node* model) {
  if (!node || !model) return;
  for (int i = 0; i < node->child_count; ++i)
    if (node->children[i] == model) return;
  gwNodeAddChild(node, model);
}

gw_node* takeFlyoutCopy(QWepType* type) {
  gw_node* copy = type->spareFlyouts;
  if (copy) {
    type->spareFlyouts = static_cast<gw_node*>(copy->owner);
    copy->owner = nullptr;
    return copy;
  }
  copy = gwNodeCopyTree(type->flyout.model, 0, 0);
  if (copy) gwNodeSetActive(copy, 1);
  return copy;
}

void detachFlyout(gw_node* node) {
  if (!node) return;
  while (node->child_count > 0)
    if (gwNodeRemoveChild(node, node->children[node->child_count - 1]) != 0) break;
}

// Starts the FLYOUT block's animations: the animation linked to the shot's node, the attached
// one at the node and the model's own on the shot's copy of the model.
void startFlyoutAnimations(QWepType* type, QWepProjectile* s) {
  const QWepEffect& f = type->flyout;
  if (!s->node) return;
  if (f.animation) {
    s->linkedFlyout = qEffAnimStartLinked(f.animation, nullptr, s->node, nullptr, nullptr, nullptr);
  }
  if (f.attached) {
    s->attachedFlyout = qEffAnimStartAtNode(f.attached, nullptr, s->node, nullptr, nullptr);
  }
  if (f.modelAnimation && s->flyoutCopy) {
    s->movingFlyout = qEffAnimStartMoving(f.modelAnimation, s->flyoutCopy, 0, 0, 0);
  }
}

// Ends what the shot shows: its flyout animations stop, its model copy goes back to the type's
// idle copies and its node lets go of the model. At unload the animations are only forgotten:
// the animation file may have gone (or been replaced) before the weapons. An instance that
// ended on its own may have been started again by someone else since: only one that still runs
// on this shot's node (or model copy) is stopped.
void releaseFlyout(QWepType* type, QWepProjectile* s, bool stopAnimations) {
  if (stopAnimations) {
    if (s->linkedFlyout && s->linkedFlyout->startNode == s->node) qEffAnimStop(s->linkedFlyout);
    if (s->attachedFlyout && s->attachedFlyout->startNode == s->node) qEffAnimStop(s->attachedFlyout);
    if (s->movingFlyout && s->flyoutCopy && s->movingFlyout->root == s->flyoutCopy) qEffAnimStop(s->movingFlyout);
  }
  s->linkedFlyout = s->attachedFlyout = s->movingFlyout = nullptr;
  detachFlyout(s->node);
  if (gw_node* copy = s->flyoutCopy) {
    s->flyoutCopy = nullptr;
    copy->owner = type ? type->spareFlyouts : nullptr;
    if (type) type->spareFlyouts = copy;
  }
}

void freeShot(QWepType* type, QWepProjectile* s) {
  releaseFlyout(type, s, true);
  if (s->node) {
    qWepDetach(s->node);
    s->node->hit_callbacks = nullptr;
    s->node->owner = nullptr;
    s->node->flags &= ~kProjectileMark;
    qWepForgetNode(s->node);
  }
  s->state = QWEP_SHOT_FINISHED;
}

// Explodes the shot where it is, as if it had hit its own node.
void explodeInPlace(QWepType* type, QWepProjectile* s) {
  gw_di_hit hit{};
  hit.point = s->position;
  hit.node = s->node;
  hit.normal = {0, 1, 0};
  qWepImpact(type, &hit, s, nullptr);
  if (gProximityExplosions && type->impactProximity > 0.0f && qWepProximityQuery(type, s))
    qWepSplashDamage(type, s, nullptr);
  s->state = QWEP_SHOT_FINISHED;
}

// The impact of a flying shot at a hit.
void impactStep(QWepType* type, QWepProjectile* s, const gw_di_hit* hit) {
  QEffAnimation* override = nullptr;
  if ((type->flags & QWEP_RANGE_MINIMUM) && s->travelled < type->minRange) {
    if (type->minRangeDamage == 0.0f) {
      s->flyoutHealth = 0.0f;  // a dud: destroyed next frame, nothing else
      return;
    }
    override = type->impact[surfaceOf(hit)].minRangeAnimation;
    if (!override) override = type->destroyAnimation;
    s->damageScale *= type->minRangeDamage;
  }
  s->state = QWEP_SHOT_FINISHED;
  s->position = hit->point;
  qWepImpact(type, hit, s, override);
  if (type->impactProximity > 0.0f && qWepProximityQuery(type, s))
    qWepSplashDamage(type, s, hit->node ? hit->node->hit_callbacks : nullptr);
}

// A flying mine meeting something: a damageable node sets it off; a surface makes it skip at a
// quarter of its speed, or land when it is slow enough.
void mineContact(QWepType* type, QWepProjectile* s, gw_di_hit hit) {
  for (int guard = 0; guard < 16; ++guard) {
    if (damageable(hit.node)) {
      impactStep(type, s, &hit);
      return;
    }
    if (s->speed <= 0.2f) {
      s->speed = 0.0f;
      s->state = QWEP_SHOT_RESTING;
      s->travelled = type->range;
      s->position = s->nextPosition = hit.point;
      if (s->node) gwObject3DSetScale(s->node, 5, 5, 5);
      return;
    }
    const QWepEffect& e = type->impact[surfaceOf(&hit)];
    playRandom(e.bounceSounds, e.bounceSoundCount, hit.point,
               (s->maxSpeed > 0 ? s->speed / s->maxSpeed + 1.0f : 1.0f) * 0.5f);
    const float remaining = length(sub(s->nextPosition, hit.point));
    s->speed *= 0.25f;
    s->velocity = mul(s->direction, s->speed);
    // The continuation starts a hair before the surface so that it meets it again.
    const qVec3 from = sub(hit.point, mul(s->direction, 1e-3f));
    const qVec3 to = add(hit.point, mul(s->direction, remaining * 0.5f));
    s->nextPosition = from;
    gw_di_hit again{};
    if (!hitTest(s, from, to, &again)) return;
    hit = again;
  }
}

// Follows the lock point's motion: its velocity over the last frame.
void trackLock(QWepProjectile* s, float dt) {
  const qVec3 p = *s->lockPoint;
  if (s->lockFrames > 0 && dt > 0.0f) {
    s->lockMotion = mul(sub(p, s->lockLast), 1.0f / dt);
    s->lockVelocity = &s->lockMotion;
  }
  s->lockLast = p;
  if (s->lockFrames < 2) ++s->lockFrames;
}

// The shot's height above the ground below it (kept in the type, where the motion step's
// tether reads it); with no ground below, the range.
float measureHeight(QWepType* type, const QWepProjectile* s) {
  QWepShared sh = qWepShared();
  gw_di_result result{};
  type->heightAboveGround = type->range;
  if (sh.world && gwDIGroundHeight(sh.world, &s->position, &result) == 0 && result.count > 0)
    type->heightAboveGround = s->position.y - result.hits[0].point.y;
  return type->heightAboveGround;
}

// Terrain following while homing: a tether-guided shot stops climbing once it nears its cruise
// height; a shot that follows the terrain (the lock-on bonus) pitches up while it flies low and
// the ground, or anything else that takes no damage, stands between it and its target.
void followTerrain(QWepType* type, QWepProjectile* s, qVec3* desired) {
  const float height = measureHeight(type, s);
  const float cruise = *qWepShared().cruiseHeight;
  if ((type->flags & QWEP_TETHER_GUIDED) && height > cruise - 5.0f && desired->y > 0.0f) desired->y = 0.0f;
  if (s->terrainFollow && height < 10.0f) {
    gw_di_hit hit{};
    if (hitTest(s, s->position, *s->lockPoint, &hit) && !damageable(hit.node)) {
      desired->y += type->pitchRate * s->pitchScale * 0.6366199f;
      *desired = unit(*desired);
    }
  }
}

void homingStep(QWepType* type, QWepProjectile* s, float dt) {
  trackLock(s, dt);
  qVec3 desired = unit(sub(*s->lockPoint, s->position));
  // Leading: towards where a shot of this speed meets the target, fully once the age reaches
  // the lead end, turned in by the ramp from the lead start.
  if ((type->flags & QWEP_LOCK_ON_LEAD) && s->lockVelocity && s->age >= type->leadStart) {
    qVec3 meet{};
    if (qVecIntercept(s->lockPoint, &s->position, s->speed, s->lockVelocity, &meet)) {
      const qVec3 lead = unit(sub(meet, s->position));
      desired = s->age >= type->leadEnd ? lead : slerp(desired, lead, (s->age - type->leadStart) * type->leadRamp);
    }
  }
  float c = 1.0f;
  if (s->homingClock < type->turnSuspendTime)
    c = 0.0f;
  else if (type->turnSuspendTime > 0.0f)
    c = type->lockOnTime > 0.0f ? (s->homingClock - type->turnSuspendTime) / type->lockOnTime : 1.0f;
  const float maxTurn = c * type->turnRate * s->turnScale * dt;
  if ((type->flags & QWEP_TETHER_GUIDED) || s->terrainFollow) followTerrain(type, s, &desired);
  const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot(s->direction, desired))));
  float turned = angle;
  if (angle <= maxTurn) {
    s->direction = desired;
  } else if (angle > 0.0f) {
    s->direction = slerp(s->direction, desired, maxTurn / angle);
    turned = maxTurn;
  }
  s->speed = (0.8f + 0.2f * std::cos(turned)) * s->speed;
  if (s->homingClock > type->lockOnTime) {
    s->velocity = mul(s->direction, s->speed);
  } else {
    s->homingClock += dt;
    const float f = type->lockOnTime > 0.0f ? (type->lockOnTime - s->homingClock) / type->lockOnTime : 0.0f;
    s->velocity = add(mul(s->direction, s->speed), mul(s->baseVelocity, f));
  }
  if (s->node) orient(s->node, s->direction);
}

// Random deviation: the wobble velocity takes a random push each frame (turned round when it
// would brake the wobble) and is pulled back while the offset is beyond its bounds (1 across,
// 0.75 up and down); offset and step move by it. A homing shot wobbles only while it is still
// well away from its target. The pull is a steady 10 a second, the pushes always speed the
// wobble up: the swings about the line widen over a long flight (some 4 m after 5 s). The
// pushes come from the shot's own random sequence.
void wobble(const QWepType* type, QWepProjectile* s, bool homing, float dt, qVec3* step) {
  if (homing) {
    const qVec3 d = sub(*s->lockPoint, s->position);
    const float near = dot(d, d);
    if (near < 4.0f * type->detonationDistanceSquared || near < 400.0f) return;
  }
  auto draw = [s, dt] { return (static_cast<float>(ownRand(&s->wobbleRandom)) / 32767.0f * 2.0f - 1.0f) * 5.0f * dt; };
  qVec3 push{};
  push.x = draw();
  push.y = draw();
  push.z = draw();
  if (dot(push, s->wobbleVelocity) < 0.0f) push = mul(push, -1.0f);
  s->wobbleVelocity = add(s->wobbleVelocity, push);
  const float pull = 10.0f * dt;
  auto back = [pull](float& v, float offset, float bound) {
    if (offset > bound)
      v -= pull;
    else if (offset < -bound)
      v += pull;
  };
  back(s->wobbleVelocity.x, s->wobbleOffset.x, 1.0f);
  back(s->wobbleVelocity.y, s->wobbleOffset.y, 0.75f);
  back(s->wobbleVelocity.z, s->wobbleOffset.z, 1.0f);
  const qVec3 move = mul(s->wobbleVelocity, dt);
  s->wobbleOffset = add(s->wobbleOffset, move);
  *step = add(*step, move);
}

// Returns the step of this frame; may end the shot at its range.
qVec3 motionStep(QWepType* type, QWepProjectile* s, float dt) {
  const bool homing = (type->flags & QWEP_LOCK_ON) && s->lockPoint;
  if (!(type->flags & QWEP_MINE) && s->speed < s->maxSpeed && type->acceleration != 0.0f) {
    s->speed = std::fmin(s->speed + type->acceleration * dt, s->maxSpeed);
    if (!homing || (type->flags & QWEP_TETHER_GUIDED))
      s->velocity = add(type->gravity != 0.0f ? s->velocity : s->baseVelocity, mul(s->direction, s->speed));
  }
  s->velocity.y -= type->gravity * dt;
  qVec3 step = mul(s->velocity, dt);
  if (type->flags & QWEP_RANDOM_DEVIATION) wobble(type, s, homing, dt, &step);
  // The tether: never higher above the ground than the cruise height (a homing shot measured
  // its height in its homing step). With no ground below the height reads the range, and the
  // tether holds nothing: it would pull the shot down that far in one step.
  if (type->flags & QWEP_TETHER_GUIDED) {
    if (!homing) measureHeight(type, s);
    if (type->heightAboveGround < type->range)
      step.y = std::fmin(step.y, *qWepShared().cruiseHeight - type->heightAboveGround);
  }
  s->travelled += length(step);
  if (type->flags & QWEP_MINE) s->travelled *= 0.5f;
  if (s->travelled >= type->range) {
    const bool silent = !homing || (type->flags & QWEP_EXPIRES);
    if (!silent || (type->flags & QWEP_DETONATE_AT_RANGE)) explodeInPlace(type, s);
    s->state = QWEP_SHOT_FINISHED;
  } else if (homing && type->detonationDistanceSquared > 0.0f) {
    const qVec3 d = sub(*s->lockPoint, s->position);
    if (dot(d, d) <= type->detonationDistanceSquared) explodeInPlace(type, s);
  }
  return step;
}

void restingMine(QWepType* type, QWepProjectile* s) {
  if ((type->flags & QWEP_REMOTE_DETONATE) || !qWepProximityQuery(type, s)) return;
  qWepSplashDamage(type, s, nullptr);
  s->state = QWEP_SHOT_FINISHED;
  gProximityExplosions = 0;
  qWepDetonate(type, &s->position, s->owner);
  gProximityExplosions = 1;
}

void updateShot(QWepType* type, QWepProjectile* s, float dt) {
  if (s->state != QWEP_SHOT_FLYING && !(s->state == QWEP_SHOT_RESTING && s->speed == 0.0f)) return;
  if (s->state == QWEP_SHOT_FLYING && s->hook) s->hook(s);
  if (s->state == QWEP_SHOT_FLYING && s->flyoutHealth == 0.0f) {
    if (type->destroyAnimation)
      startAnimation(type->destroyAnimation, s->position);
    else
      explodeInPlace(type, s);
    s->state = QWEP_SHOT_FINISHED;
    return;
  }
  qVec3 step{};
  if (s->speed != 0.0f) {
    if ((type->flags & QWEP_LOCK_ON) && s->lockPoint) homingStep(type, s, dt);
    if (type->flags & QWEP_INSTANT)
      step = mul(s->direction, type->range);
    else
      step = motionStep(type, s, dt);
  } else if (type->flags & QWEP_MINE) {
    restingMine(type, s);
    return;
  }
  if (s->state != QWEP_SHOT_FLYING) return;
  s->nextPosition = add(s->position, step);
  gw_di_hit hit{};
  if (s->hasPath ? pathHitTest(s, s->position, s->nextPosition, &hit)
                 : hitTest(s, s->position, s->nextPosition, &hit)) {
    if (type->flags & QWEP_MINE)
      mineContact(type, s, hit);
    else
      impactStep(type, s, &hit);
  }
  if (type->flags & QWEP_INSTANT) s->state = QWEP_SHOT_FINISHED;
}

void placeShot(QWepType* type, QWepProjectile* s, float dt) {
  if (s->node) {
    if (type->gravity != 0.0f && !(type->flags & QWEP_FIXED_ROTATE) && !(type->flags & QWEP_MINE))
      orient(s->node, unit(s->velocity));
    if ((type->flags & QWEP_MINE) && s->age > 0.0f) {
      gwObject3DSetRotate(s->node, 0.0f, std::fmod(s->age * kMineSpin, 2.0f * std::numbers::pi_v<float>), 0.0f);
      if (s->age < 1.0f) {
        const float k = 1.0f + 4.0f * s->age;
        gwObject3DSetScale(s->node, k, k, k);
      }
    }
    gwObject3DSetTranslate(s->node, s->position.x, s->position.y, s->position.z);
  }
  s->age += dt;
  s->position = s->nextPosition;
}

QWepProjectile* anyFreeRecord() {
  QWepShared sh = qWepShared();
  QWepProjectile* s = *sh.freeList;
  if (s) *sh.freeList = s->next;
  return s;
}

}  // namespace

void qWepFreeSpareFlyouts(QWepType* type) {
  if (!type) return;
  while (gw_node* copy = type->spareFlyouts) {
    type->spareFlyouts = static_cast<gw_node*>(copy->owner);
    copy->owner = nullptr;
    if (gClsSceneStarted() && copy->parent_count == 0) gwNodeDeleteTree(copy);
  }
}

int qWepSurfaceOf(const gw_di_hit* hit) {
  const int s = hit && hit->material ? hit->material->soil : 0;
  return s >= 0 && s < QWEP_SURFACE_COUNT ? s : 0;
}

bool qWepHitTest(QWepType* type, gw_node* owner, gw_node* own, bool excludeOwner, qVec3 a, qVec3 b, gw_di_hit* out) {
  gw_di_result result;
  if (segmentQuery(type, owner, own, excludeOwner, a, b, Nodes::All, 0, &result) != 0) return false;
  return nearestHit(type, result, out);
}

void qWepCreateProjectileNodes(int create) {
  QWepShared sh = qWepShared();
  // Made first to last, deleted last to first: a node made later is nearer the head of the
  // node list, where its deletion finds it.
  for (int k = 0; k < sh.poolSize; ++k) {
    const int i = create ? k : sh.poolSize - 1 - k;
    QWepProjectile* s = &sh.pool[i];
    if (create) {
      if (s->node) continue;
      gw_node* n = gwObject3DNew();
      char name[32];
      std::snprintf(name, sizeof name, "Projectile_%d", i);
      gwNodeSetDescription(n, name);
      gwNodeSetIntersectSurface(n, 0);
      gwNodeSetAltitudeSurface(n, 0);
      gwNodeSetIntersectBBox(n, 1);
      s->node = n;
    } else if (s->node) {
      releaseFlyout(s->type, s, false);
      qWepDetach(s->node);
      s->node->hit_callbacks = nullptr;
      s->node->owner = nullptr;
      qWepForgetNode(s->node);
      if (gClsSceneStarted() && s->node->parent_count == 0) gwNodeDeleteTree(s->node);
      s->node = nullptr;
    }
  }
}

QWepProjectile* qWepFireProjectile(QWepType* type, gw_node* owner, const gw_zone_set* zones, const qVec3* position,
                                   const qVec3* direction, const qVec3* shooterVelocity, int user,
                                   QWepProjectile* record) {
  if (!type || !position || !direction) return nullptr;
  QWepShared sh = qWepShared();
  QWepProjectile* s = record ? record : anyFreeRecord();
  if (!s) return nullptr;
  gw_node* node = s->node;
  *s = QWepProjectile{};
  s->node = node;
  s->type = type;
  s->state = QWEP_SHOT_FLYING;
  s->next = type->active;
  type->active = s;
  s->start = s->position = s->nextPosition = *position;
  s->direction = *direction;
  s->owner = owner;
  s->zones = zones;
  s->user = user;
  s->damageScale = *sh.damageScale;
  s->turnScale = *sh.turnScale;
  s->pitchScale = *sh.pitchScale;
  s->terrainFollow = *sh.terrainFollow;
  *sh.damageScale = *sh.turnScale = *sh.pitchScale = 1.0f;
  *sh.terrainFollow = 0;
  s->maxSpeed = type->velocity;
  const qVec3 shooter = shooterVelocity ? *shooterVelocity : qVec3{};
  if (type->acceleration != 0.0f || (type->flags & QWEP_INSTANT)) {
    s->speed = 0.0001f;
    const float l = length(shooter);
    s->maxSpeed += l;
    s->speed += l;
    s->velocity = sub(shooter, mul(*direction, l));
  } else {
    s->speed = type->velocity;
    s->velocity = add(shooter, mul(*direction, s->speed));
    // A straight flight's path is known at launch (mines are left out: their distance flown is
    // halved every frame and measures no path).
    if (type->gravity == 0.0f && !(type->flags & (QWEP_LOCK_ON | QWEP_MINE))) testPathAtLaunch(type, s);
  }
  if (type->flags & QWEP_RANDOM_DEVIATION) s->wobbleRandom = wobbleSeed((*sh.wobbleSeeds)++);
  // Fire effects: the chosen sound, then the effect or the chosen animation.
  QWepEffect& fire = type->fire;
  if (fire.chosenSound >= 0 && static_cast<uint32_t>(fire.chosenSound) < fire.soundCount &&
      fire.sounds[fire.chosenSound])
    qSndPlay3D(fire.sounds[fire.chosenSound], position, 1.0f, nullptr);
  if (fire.effect >= 0) {
    qEffSpawnEffect(fire.effect, position);
  } else if (fire.chosenAnimation >= 0) {
    QEffAnimation* a = fire.chosenAnimation == 0 ? fire.animation : fire.running;
    if (a && fire.attachNode) {
      qEffAnimStartAtNode(a, nullptr, fire.attachNode, nullptr, direction);
      fire.attachNode = nullptr;
    } else if (a) {
      float roll = 0.0f;
      if (fire.flags & 1u) roll = (static_cast<float>(qRand()) / 32767.0f - 0.5f) * std::numbers::pi_v<float>;
      qEffAnimStart(a, nullptr, position->x, position->y, position->z,
                    std::asin(std::fmax(-1.f, std::fmin(1.f, direction->y))), std::atan2(-direction->x, -direction->z),
                    roll, 0, 0, 0);
    }
  }
  if (node) {
    if (type->flyout.model && type->flyout.modelAnimation) s->flyoutCopy = takeFlyoutCopy(type);
    attachFlyout(node, s->flyoutCopy ? s->flyoutCopy : type->flyout.model);
    if (!(type->flags & QWEP_MINE)) orient(node, *direction);
    gwObject3DSetTranslate(node, position->x, position->y, position->z);
  }
  if (type->flyout.chosenAnimation != -1) startFlyoutAnimations(type, s);
  if ((type->flags & QWEP_LOCK_ON) && *sh.lockPoint) {
    s->baseVelocity = shooter;
    if (*sh.lockCount && **sh.lockCount > 0) s->lockPoint = *sh.lockPoint;
    *sh.lockCount = nullptr;
    *sh.lockPoint = nullptr;
  }
  if (node) {
    qWepAttach(node, (type->flags & QWEP_SHOOTABLE) != 0);
    if (type->flags & QWEP_SHOOTABLE) {
      gwNodeSetIntersectSurface(node, 1);
      node->flags |= kProjectileMark;
      node->hit_callbacks = reinterpret_cast<void*>(1);
      node->owner = s;
      s->flyoutHealth = type->flyoutHealth;
    } else {
      gwNodeSetIntersectSurface(node, 0);
      node->flags &= ~kProjectileMark;
      s->flyoutHealth = -1.0f;
    }
  } else {
    s->flyoutHealth = (type->flags & QWEP_SHOOTABLE) ? type->flyoutHealth : -1.0f;
  }
  fire.chosenSound = 0;
  fire.chosenAnimation = 0;
  type->flyout.chosenAnimation = 0;
  return s;
}

void qWepUpdateShots() {
  const float dt = frameTime();
  QWepShared sh = qWepShared();
  for (int i = 0; i < qWepTypeCount(); ++i) {
    QWepType* t = qWepTypeAt(i);
    if (t->flags & QWEP_BEAM) continue;
    for (QWepProjectile* s = t->active; s; s = s->next) updateShot(t, s, dt);
  }
  for (int i = 0; i < qWepTypeCount(); ++i) {
    QWepType* t = qWepTypeAt(i);
    if (t->flags & QWEP_BEAM) continue;
    QWepProjectile** link = &t->active;
    while (QWepProjectile* s = *link) {
      if (s->state == QWEP_SHOT_FLYING) {
        placeShot(t, s, dt);
      } else if (s->state == QWEP_SHOT_FINISHED) {
        *link = s->next;
        freeShot(t, s);
        // Records of the pool go back to it; a caller's own record stays the caller's.
        if (s >= sh.pool && s < sh.pool + sh.poolSize) {
          s->next = *sh.freeList;
          *sh.freeList = s;
        } else {
          s->next = nullptr;
        }
        continue;
      }
      link = &s->next;
    }
  }
}

void qWepFreeAllShots() {
  for (int i = 0; i < qWepTypeCount(); ++i)
    for (QWepProjectile* s = qWepTypeAt(i)->active; s; s = s->next) s->state = QWEP_SHOT_FINISHED;
  const float saved = qTimerFrameTime;
  qTimerFrameTime = 0.0f;
  // Only the freeing pass: finished shots do not move.
  qWepUpdateShots();
  qTimerFrameTime = saved;
}

namespace {
QWepImpactOwnerHook gImpactOwnerHook = nullptr;
}

QWepImpactOwnerHook qWepSetImpactOwnerHook(QWepImpactOwnerHook hook) {
  const QWepImpactOwnerHook old = gImpactOwnerHook;
  gImpactOwnerHook = hook;
  return old;
}

int qWepImpact(QWepType* type, const gw_di_hit* hit, QWepProjectile* shot, QEffAnimation* override) {
  if (!type || !hit) return 0;
  if (gImpactOwnerHook) gImpactOwnerHook(shot ? shot->owner : nullptr);
  const int surface = surfaceOf(hit);
  int bits = 0;
  if (type->impactHook) bits = type->impactHook(type, shot, hit);
  const float scale = shot ? shot->damageScale : 1.0f;
  const qVec3 start = shot ? shot->start : hit->point;
  const int result = qWepApplyDamage(type, shot ? shot->owner : nullptr, &start, hit, type->damage * scale);
  const gw_di_hit* killHit = qWepGetKillHit();
  const gw_di_hit kill = killHit ? *killHit : gw_di_hit{};
  bool skipAnimations = false;
  if ((type->flags & QWEP_CRATER) && !(bits & 2))
    skipAnimations = qWepMakeCrater(type, hit) == 0 && !(type->flags & QWEP_ANIMATION_ALWAYS);
  if (killHit && !(bits & 2)) {
    // Quicksand types leave their patch where the kill was, on the ground below it; the crater
    // the others make there would keep it off (features of a cell stay 5 apart).
    if (type->flags & QWEP_QUICKSAND) {
      gw_di_hit ground{};
      if (groundBelow(kill.point, &ground)) qWepMakeQuicksand(type, &ground);
      return result;
    }
    if (type->flags & QWEP_CRATER) qWepMakeCrater(type, &kill);
  }
  const QWepEffect& e = type->impact[surface];
  if (!(bits & 1)) playRandom(e.sounds, e.soundCount, hit->point, 1.0f);
  if (result == 0 && !(bits & 4) && !skipAnimations) {
    startAnimation(override ? override : e.animation, hit->point);
    if (e.surfaceAnimation) {
      qVec3 up{0, 1, 0}, angles{};
      qVecAnglesTo(&up, &hit->normal, &angles);
      qEffAnimStart(e.surfaceAnimation, nullptr, hit->point.x, hit->point.y, hit->point.z, angles.x, angles.y, angles.z,
                    0, 0, 0);
    }
  }
  if (!(bits & 2) && e.effect >= 0) qEffSpawnEffect(e.effect, &hit->point);
  return result;
}

int qWepMakeCrater(const QWepType* type, const gw_di_hit* ground) {
  if (!type || !ground || !ground->node || !(ground->node->flags & GW_NODE_CAN_MODIFY)) return -1;
  // The quicksand types' requests carry the same shape in the quicksand layout.
  const bool sand = (type->flags & QWEP_QUICKSAND) != 0;
  const int32_t points = sand ? type->crater.quicksand.points : type->crater.crater.points;
  const int32_t pointSpread = sand ? type->craterSpread.quicksand.points : type->craterSpread.crater.points;
  QDecCraterRequest r{};
  qDecCraterDefaults(&r);
  spreadShape(points, pointSpread, sand ? type->crater.quicksand.radius : type->crater.crater.radius,
              sand ? type->craterSpread.quicksand.radius : type->craterSpread.crater.radius,
              sand ? type->crater.quicksand.depth : type->crater.crater.depth,
              sand ? type->craterSpread.quicksand.depth : type->craterSpread.crater.depth, &r.points, &r.radius,
              &r.depth);
  r.groundKey = qDecMaterialKey(ground->material);
  r.position[0] = ground->point.x;
  r.position[1] = ground->point.y;
  r.position[2] = ground->point.z;
  // Beside a crater already there, or in a cell that holds all it may, the ground takes no new
  // one.
  if (!qDecCraterFits(&r)) return -1;
  return qDecMakeCraterChecked(&r);
}

int qWepMakeQuicksand(const QWepType* type, const gw_di_hit* ground) {
  if (!type || !ground || !ground->node || !(ground->node->flags & GW_NODE_CAN_MODIFY) || qWepSurfaceOf(ground) != 0 ||
      !(type->flags & QWEP_QUICKSAND))
    return -1;
  QDecQuicksandRequest r{};
  qDecQuicksandDefaults(&r);
  spreadShape(type->crater.quicksand.points, type->craterSpread.quicksand.points, type->crater.quicksand.radius,
              type->craterSpread.quicksand.radius, type->crater.quicksand.depth, type->craterSpread.quicksand.depth,
              &r.points, &r.radius, &r.depth);
  r.position[0] = ground->point.x;
  r.position[1] = ground->point.y;
  r.position[2] = ground->point.z;
  if (!qDecQuicksandFits(&r)) return -1;
  return qDecMakeQuicksand(&r);
}

int qWepProximityQuery(QWepType* type, QWepProjectile* shot) {
  QWepShared sh = qWepShared();
  if (!type || !shot || !sh.world) return 0;
  static gw_di_result result;
  const uint32_t flags = shot->node ? shot->node->flags : 0;
  if (shot->node) shot->node->flags &= ~GW_NODE_PROXIMITY;
  const int none =
      gwDIRadius(sh.world, &shot->position, nullptr, type->impactProximity * shot->damageScale, 1, 0, &result);
  if (shot->node) shot->node->flags = flags;
  if (none || result.count == 0) return 0;
  if (shot->state == QWEP_SHOT_RESTING && result.count == 1 && result.hits[0].node == shot->owner) return 0;
  return 1;
}

int qWepSplashDamage(QWepType* type, QWepProjectile* shot, const void* excluded) {
  QWepShared sh = qWepShared();
  if (!type || !shot || !sh.world) return 0;
  gw_di_result result{};
  const uint32_t flags = shot->node ? shot->node->flags : 0;
  if (shot->node) shot->node->flags &= ~GW_NODE_PROXIMITY;
  const float radius = type->impactProximity * shot->damageScale;
  const int none = gwDIRadius(sh.world, &shot->position, nullptr, radius, 1, 0, &result);
  if (shot->node) shot->node->flags = flags;
  if (none) return 0;
  int damaged = 0;
  const float r2 = type->impactProximitySquared;
  for (int i = 0; i < result.count && i < GW_DI_MAX_HITS; ++i) {
    gw_di_hit hit = result.hits[i];
    if (!hit.node || !hit.node->hit_callbacks || hit.node->hit_callbacks == excluded) continue;
    float damage = type->damage;
    if (!(type->flags & QWEP_MINE)) damage *= r2 > 0.0f ? 1.0f - hit.distance / r2 : 1.0f;
    damage *= shot->damageScale;
    if (qWepQueuedDamageCount() < 31 && !(type->flags & QWEP_CATCHES_FIRE))
      qWepQueueDamage(type, shot->owner, &shot->position, &hit, damage);
    else
      qWepApplyDamage(type, shot->owner, &shot->position, &hit, damage);
    damaged = 1;
  }
  return damaged;
}

int qWepDetonate(QWepType* type, const qVec3* point, gw_node* owner) {
  if (!type) return 0;
  QWepShared sh = qWepShared();
  if (point) {
    QWepProjectile temp{};
    temp.type = type;
    temp.owner = owner;
    temp.damageScale = 1.0f;
    temp.position = temp.start = *point;
    temp.state = QWEP_SHOT_FINISHED;
    int impacts = 0;
    if (sh.world) {
      const qVec3 top{point->x, point->y + 1.0f, point->z};
      const qVec3 bottom{point->x, point->y - type->impactProximity * 0.1f, point->z};
      gw_di_result result{};
      if (gwDISegmentNearest(sh.world, &top, &bottom, &result) == 0 && result.count < GW_DI_MAX_HITS) {
        qWepImpact(type, &result.hits[result.count], &temp, nullptr);
        impacts = 1;
      }
    }
    if (gProximityExplosions && type->impactProximity > 0.0f && qWepProximityQuery(type, &temp))
      qWepSplashDamage(type, &temp, nullptr);
    return impacts;
  }
  int impacts = 0;
  for (QWepProjectile* s = type->active; s; s = s->next) {
    if (s->state != QWEP_SHOT_RESTING || s->speed != 0.0f || (owner && s->owner != owner)) continue;
    explodeInPlace(type, s);
    ++impacts;
  }
  return impacts;
}

int qWepDetonateAt(QWepType* type, const qVec3* point) { return point ? qWepDetonate(type, point, nullptr) : 0; }

float qWepAimElevation(const QWepType* type, const qVec3* from, const qVec3* to, float* distance) {
  if (!type || !from || !to || type->gravity == 0.0f) return -1.0f;
  const float dx = to->x - from->x, dz = to->z - from->z, dy = to->y - from->y;
  const float d2 = dx * dx + dz * dz;
  const float d = std::bit_cast<float>((std::bit_cast<uint32_t>(d2) >> 1) + 0x1FC00000u);
  if (distance) *distance = d;
  if (d <= 0.0f) return -1.0f;
  if (d <= type->range) return dy / d + 0.24f * d / type->range;
  return (type->flags & QWEP_MINE) ? dy / d + 0.24f : -1.0f;
}

int qWepShotState(const QWepProjectile* shot) { return shot ? shot->state : 0; }
qVec3 qWepShotPosition(const QWepProjectile* shot) { return shot ? shot->position : qVec3{}; }
float qWepShotSpeed(const QWepProjectile* shot) { return shot ? shot->speed : 0.0f; }
qVec3 qWepShotDirection(const QWepProjectile* shot) { return shot ? shot->direction : qVec3{}; }
gw_node* qWepShotOwner(const QWepProjectile* shot) { return shot ? shot->owner : nullptr; }
void qWepShotSetHook(QWepProjectile* shot, void (*hook)(QWepProjectile* shot), void* data) {
  if (!shot) return;
  shot->hook = hook;
  shot->hookData = data;
}
void* qWepShotHookData(const QWepProjectile* shot) { return shot ? shot->hookData : nullptr; }
void qWepShotSetFlyoutHealth(QWepProjectile* shot, float health) {
  if (shot) shot->flyoutHealth = health;
}
