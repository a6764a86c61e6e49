// Particle puffers: emitters that spawn sprites by time or by distance moved, particles that
// fly under velocity, acceleration and a drag toward a wandering global wind, and their drawing
// as screen-aligned sprites with age keys and distance fades. One tick node drives them.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModLocal.h"
#include "qRandom.h"
#include "qUtil.h"

namespace {

// Setters store checked values in an emitter, and emit copies them into each particle it makes, so
// later setter calls or the emitter's deletion leave flying particles as they are. The tick node's
// callback passes the frame time to gModPuffTick, which steps the wind, lets the emitters add
// particles, then ages, moves and removes particles. Drawing is a separate pass that changes only
// the particles' key cursors. Emitters and particles sit in two doubly linked lists owned by the
// single gPuff, which also holds the wind and the tick node.
struct TexKey {
  float age;
  TextureEntry* texture;
};
struct ColourKey {
  float r, g, b, a, age;
};
struct SizeKey {
  float age, scale;
};

}  // namespace

// The default state emits one particle per unit of time at the origin, at rest, once switched on.
// Position and direction are in the node's axes when a node is set, otherwise in world axes;
// velocity offset, random velocity and acceleration are not turned with the node.
struct gModPuffer {
  gModPuffer* prev = nullptr;
  gModPuffer* next = nullptr;
  int on = 0;
  int count = 1;
  // Chooses how textures is read: nonzero makes it an age sequence copied whole to the particle,
  // zero makes it a pool from which one entry is drawn at random.
  int keyed = 0;
  std::vector<TexKey> textures;
  std::vector<ColourKey> colours;
  std::vector<SizeKey> sizes;
  int byDistance = 0;
  // rate is held as 1 / interval. accumulator carries the time or distance not yet spent on an
  // emission from one tick to the next.
  float interval = 1.0f, rate = 1.0f, accumulator = 0.0f;
  float sizeMin = 1.0f, sizeMax = 1.0f;
  float lifeMin = 1.0f, lifeMax = 1.0f;
  float startMin = 0.0f, startMax = 0.0f;
  float jitter = 0.0f, drag = 0.0f, windFactor = 1.0f;
  gw_node* node = nullptr;
  // The emitter's world place at the last tick, meaningful only while previousValid is set.
  // Particles are spread between it and the present place.
  qVec3 previous{};
  int previousValid = 0;
  qVec3 position{}, direction{}, velocityOffset{}, randomMin{}, randomMax{}, acceleration{};
  float nearStart = 0, nearEnd = 0, nearSlope = 0;
  float farStart = FLT_MAX, farEnd = FLT_MAX, farSlope = 0;
  uint32_t reported = 0;  // bad-input reports already given, one bit per kind
};

namespace {

// Holds its own copies of the key lists and fade ranges and keeps no pointer to its emitter, so it
// can outlive it.
struct Particle {
  Particle* prev = nullptr;
  Particle* next = nullptr;
  qVec3 position{}, velocity{}, acceleration{};
  float size = 0, age = 0, lifetime = 1, invLifetime = 1;
  float nearStart = 0, nearEnd = 0, nearSlope = 0, farStart = 0, farEnd = 0, farSlope = 0;
  float drag = 0, windFactor = 1;
  std::vector<TexKey> textures;
  std::vector<ColourKey> colours;
  std::vector<SizeKey> sizes;
  // Each cursor is the index of the current key in its list. They only move forward, which works
  // because a particle's age does not fall.
  size_t texCursor = 0, colourCursor = 0, sizeCursor = 0;
};

// heading is in radians in the x-z plane. staticVelocity is the steady part, and current is the
// sum that windStep leaves for the particles.
struct Wind {
  qVec3 staticVelocity{};
  float heading = 0, speed = 0, maxSpeed = 0, accel = 0, angVel = 0;
  qVec3 current{};
};

// The list pointers are raw, so both lists must be emptied before this struct is overwritten.
struct PuffState {
  gModPuffer* emitters = nullptr;
  gModPuffer* lastEmitter = nullptr;
  int emitterCount = 0;
  Particle* particles = nullptr;
  Particle* lastParticle = nullptr;
  int particleCount = 0;
  gw_node* tick = nullptr;
  Wind wind;
  // Holds back the warning about a full particle list until the count drops below the limit again
  // or the particles are freed.
  bool fullReported = false;
  uint32_t windReported = 0;
};

PuffState gPuff;

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kJump = 200.0f;  // a move longer than this in one frame spawns nothing

float random01() { return static_cast<float>(qRand()) / static_cast<float>(QRAND_MAX); }
// The bounds need no order: 2 and 6 with a random value of 0.25 give 3, while 6 and 2 give 5, from
// the same range.
float sample(float lo, float hi) { return lo + random01() * (hi - lo); }

bool finite3(const qVec3* v) { return v && std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z); }

// Reports a refused value once per emitter and kind.
enum : uint32_t {
  kBadVector = 1,
  kBadNumber = 2,
  kBadNegative = 4,
  kBadKeys = 8,
  kBadCount = 16,
  kBadEmission = 32,
};
// The bit stands for the kind and not for the setting: after a refused position, a refused
// direction on the same emitter is silent too. The bits last as long as the emitter.
void refuse(gModPuffer* p, uint32_t kind, const char* what) {
  if (p->reported & kind) return;
  p->reported |= kind;
  Q_REPORT(QERR_WARNING, "Puffer: %s refused", what);
}

bool takeVector(gModPuffer* p, const qVec3* v, const char* what) {
  if (finite3(v)) return true;
  refuse(p, kBadVector, what);
  return false;
}
bool takeFinite(gModPuffer* p, float v, const char* what) {
  if (std::isfinite(v)) return true;
  refuse(p, kBadNumber, what);
  return false;
}
// NaN and infinity are reported as a bad number before the sign is looked at, so the two faults
// use separate report bits.
bool takeNonNegative(gModPuffer* p, float v, const char* what) {
  if (!takeFinite(p, v, what)) return false;
  if (v >= 0.0f) return true;
  refuse(p, kBadNegative, what);
  return false;
}

// Takes the particle out of the list without freeing it; its own links stay as they were. The
// caller deletes it.
void unlinkParticle(Particle* q) {
  if (q->prev)
    q->prev->next = q->next;
  else
    gPuff.particles = q->next;
  if (q->next)
    q->next->prev = q->prev;
  else
    gPuff.lastParticle = q->prev;
  --gPuff.particleCount;
}

// Adding at the tail keeps the list in order of creation, and lets the move loop in gModPuffTick
// reach particles made earlier in the same tick.
void appendParticle(Particle* q) {
  q->prev = gPuff.lastParticle;
  q->next = nullptr;
  if (gPuff.lastParticle)
    gPuff.lastParticle->next = q;
  else
    gPuff.particles = q;
  gPuff.lastParticle = q;
  ++gPuff.particleCount;
}

void freeParticles() {
  for (Particle* q = gPuff.particles; q;) {
    Particle* next = q->next;
    delete q;
    q = next;
  }
  gPuff.particles = gPuff.lastParticle = nullptr;
  gPuff.particleCount = 0;
  gPuff.fullReported = false;
}

int tickAction(gw_node*) {
  gModPuffTick(qTimerFrameTime);
  return 0;
}

// R x v for the rotation rows of a matrix.
qVec3 turn(const qMat34& R, const qVec3& v) {
  // X, Y and Z are the images of the three axes, so (1, 0, 0) turns into R.X. The translation T is
  // left out, which makes this fit for directions as well as for offsets.
  return {v.x * R.X.x + v.y * R.Y.x + v.z * R.Z.x, v.x * R.X.y + v.y * R.Y.y + v.z * R.Z.y,
          v.x * R.X.z + v.y * R.Y.z + v.z * R.Z.z};
}

// A random walk of heading and speed, run once per tick before any particle reads the wind.
void windStep(float dt) {
  Wind& w = gPuff.wind;
  w.heading += (2.0f * random01() - 1.0f) * dt * w.angVel;
  if (w.heading < 0.0f)
    w.heading += kTwoPi;
  else if (w.heading >= kTwoPi)
    w.heading -= kTwoPi;
  w.speed += (2.0f * random01() - 1.0f) * w.accel;
  // A speed below zero is the same wind blowing the other way: speed -2 at heading 1 becomes speed
  // 2 at heading 1 + pi. This keeps speed non-negative for the clamp that follows.
  if (w.speed < 0.0f) {
    w.heading += kPi;
    if (w.heading >= kTwoPi) w.heading -= kTwoPi;
    w.speed = -w.speed;
  }
  if (w.speed > w.maxSpeed) w.speed = w.maxSpeed;
  // The wandering part lies in the x-z plane; the vertical wind comes from the static velocity
  // alone.
  w.current = {w.staticVelocity.x + w.speed * std::cos(w.heading), w.staticVelocity.y,
               w.staticVelocity.z + w.speed * std::sin(w.heading)};
}

// Turns the time or distance since the last tick into a whole number of emissions and spreads them
// along the path the emitter travelled. The first tick after switching on only records the place,
// since there is no path yet.
void emit(gModPuffer* p, float dt) {
  if (!p->on) return;
  qVec3 P = p->position;
  qMat34 R;
  const bool turned = p->node != nullptr;
  if (turned) {
    qVec3 angles{}, at{};
    gwNodeGetWorldRotation(p->node, &angles);
    gwNodeGetWorldPosition(p->node, &at);
    qMatFromEuler(&R, angles.x, angles.y, angles.z);
    const qVec3 local = turn(R, p->position);
    // The offset is turned first and the node's place added after, so the emitter swings round
    // with its node.
    P = {local.x + at.x, local.y + at.y, local.z + at.z};
  }
  if (p->previousValid) {
    const qVec3 D{P.x - p->previous.x, P.y - p->previous.y, P.z - p->previous.z};
    float m = dt;
    if (p->byDistance) {
      m = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
      // A jump, such as a teleported node, would otherwise leave a trail across the gap. This
      // limit applies only to spawning by distance.
      if (m > kJump) m = 0.0f;
    }
    if (std::isfinite(m) && m > 0.0f) p->accumulator += m;
    const float acc = p->accumulator;
    const float emissions = std::floor(acc * p->rate);
    if (emissions >= 1.0f && std::isfinite(emissions)) {
      // Only whole emissions are paid for. With interval 0.25 and 0.6 accumulated, 0.6 * 4 = 2.4
      // gives 2 emissions and leaves 0.1 for the next tick. The full number is subtracted even
      // when the cap below cuts it, so the excess does not pile up.
      p->accumulator -= emissions * p->interval;
      // One emitter makes at most Q_PUFF_EMIT_MAX particles a tick; the excess is dropped.
      const int perEmission = p->count > 0 ? p->count : 0;
      // Integer division rounds down, so the cap times the count stays within the limit. A count
      // of zero gives a cap of zero: nothing is made, but the accumulator is still drained.
      const float cap = perEmission > 0 ? static_cast<float>(Q_PUFF_EMIT_MAX / perEmission) : 0.0f;
      // The smaller value is taken while still a float, because a huge emission count would not
      // fit an int.
      int n = static_cast<int>(emissions < cap ? emissions : cap);
      if (emissions > cap && perEmission > 0) refuse(p, kBadEmission, "emission beyond the particles of one tick");
      const qVec3 base = turned ? turn(R, p->direction) : p->direction;
      for (int i = 1; i <= n; ++i) {
        // The emission's place along the path as a fraction. With interval 0.25 and 0.6
        // accumulated, the two emissions fall at about 0.42 and 0.83, so they do not bunch at the
        // emitter's present place.
        const float u = static_cast<float>(i) * p->interval / acc;
        for (int j = 0; j < perEmission; ++j) {
          if (gPuff.particleCount >= Q_PUFF_PARTICLES_MAX) {
            if (!gPuff.fullReported) {
              gPuff.fullReported = true;
              Q_REPORT(QERR_WARNING, "Puffers: %d particles live; no more are made", Q_PUFF_PARTICLES_MAX);
            }
            // Leaves both loops but still records the present place, so the next tick does not
            // start from an old one.
            goto done;
          }
          const float lifetime = sample(p->lifeMin, p->lifeMax);
          // Emissions earlier on the path have a smaller u and start older, by up to dt.
          const float age = sample(p->startMin, p->startMax) + dt * (1.0f - u);
          // A particle already past its life is not made. The negated tests also turn away NaN,
          // and a zero lifetime is stopped before the division below.
          if (!(age < lifetime) || !(lifetime > 0.0f)) continue;
          auto* q = new (std::nothrow) Particle;
          if (!q) goto done;
          q->lifetime = lifetime;
          q->invLifetime = 1.0f / lifetime;
          q->age = age;
          // Jitter is the full width of the spread: a jitter of 2 moves each axis by at most 1
          // either way.
          q->position = {p->previous.x + (random01() - 0.5f) * p->jitter + u * D.x,
                         p->previous.y + (random01() - 0.5f) * p->jitter + u * D.y,
                         p->previous.z + (random01() - 0.5f) * p->jitter + u * D.z};
          q->size = sample(p->sizeMin, p->sizeMax);
          q->velocity = {
              base.x + p->velocityOffset.x + p->randomMin.x + random01() * (p->randomMax.x - p->randomMin.x),
              base.y + p->velocityOffset.y + p->randomMin.y + random01() * (p->randomMax.y - p->randomMin.y),
              base.z + p->velocityOffset.z + p->randomMin.z + random01() * (p->randomMax.z - p->randomMin.z)};
          if (p->keyed) {
            q->textures = p->textures;
          } else if (!p->textures.empty()) {
            // The single picked texture gets age 0, so the cursor stays on it for the particle's
            // whole life.
            q->textures.push_back({0.0f, p->textures[static_cast<size_t>(qRand()) % p->textures.size()].texture});
          } else {
            q->textures.push_back({0.0f, qImgGetDefaultTexture()});
          }
          q->acceleration = p->acceleration;
          q->nearStart = p->nearStart, q->nearEnd = p->nearEnd, q->nearSlope = p->nearSlope;
          q->farStart = p->farStart, q->farEnd = p->farEnd, q->farSlope = p->farSlope;
          q->drag = p->drag;
          q->windFactor = p->windFactor;
          q->colours = p->colours;
          q->sizes = p->sizes;
          appendParticle(q);
        }
      }
    }
  }
done:
  // Runs on each path except for a switched-off emitter, including ticks with no emission, so the
  // next path starts where this one ended.
  p->previous = P;
  p->previousValid = 1;
}

// The key pair around t: advances the cursor while the next key's age is at most t.
template <typename Key>
size_t advance(const std::vector<Key>& keys, size_t cursor, float t) {
  while (cursor + 1 < keys.size() && keys[cursor + 1].age <= t) ++cursor;
  // For key ages 0, 0.5 and 1, t = 0.6 gives index 1. Before the first key the index stays 0. The
  // lists are not sorted, so keys have to be added in rising age. Several keys may be passed at
  // once, so a particle that went undrawn for a while catches up.
  return cursor;
}

// Works out size, distance fade and alpha for one particle and draws it, leaving early once it
// cannot be seen. It must follow a gModPuffTick-style ageing, as key ages are compared with the
// fraction of life used up.
void drawParticle(Particle* q, const qMat34& W, const qVec2& proj) {
  const float t = q->age > 0.0f ? q->age * q->invLifetime : 0.0f;
  float s = 1.0f;
  if (!q->sizes.empty()) {
    q->sizeCursor = advance(q->sizes, q->sizeCursor, t);
    const SizeKey& a = q->sizes[q->sizeCursor];
    if (a.age < t && q->sizeCursor + 1 < q->sizes.size()) {
      const SizeKey& b = q->sizes[q->sizeCursor + 1];
      const float span = b.age - a.age;
      // Linear between two keys: scale 1 at age 0 and 3 at age 0.5 give 2 at t = 0.25. At or
      // before the first key, and past the last, the key's own scale holds.
      s = span > 0.0f ? a.scale + (t - a.age) / span * (b.scale - a.scale) : a.scale;
    } else {
      s = a.scale;
    }
  }
  // Only the near and far planes are asked for, so a particle off to the side passes this test.
  // The radius is made positive because a scale key may be negative.
  int planes = QCLIP_NEAR | QCLIP_FAR;
  if (gModSphereCull(&q->position, &planes, std::fabs(s * q->size)) != 0) return;
  const qVec3& p = q->position;
  const qVec3 v{p.x * W.X.x + p.y * W.Y.x + p.z * W.Z.x + W.T.x, p.x * W.X.y + p.y * W.Y.y + p.z * W.Z.y + W.T.y,
                p.x * W.X.z + p.y * W.Y.z + p.z * W.Z.z + W.T.z};
  // Guards the division by v.z and the projection; a centre at or behind the eye is dropped even
  // if its sphere reaches past the near plane.
  if (!(v.z > 0.0f)) return;
  const float d = v.z;
  float f;
  // The far range is tested first and wins where the two overlap. With a fade-out from 100 to 200
  // the slope is 0.01, so a depth of 150 gives 0.5. The default ranges give 1.
  if (d >= q->farEnd)
    f = 0.0f;
  else if (d > q->farStart)
    f = (q->farEnd - d) * q->farSlope;
  else if (d <= q->nearStart)
    f = 0.0f;
  else if (d < q->nearEnd)
    f = (d - q->nearStart) * q->nearSlope;
  else
    f = 1.0f;
  if (!(f > 0.0f)) return;
  qVec3 screen;
  qViewProject(&v, &screen, 1);
  // Half the sprite's width in pixels: size 2 at scale 1, with a projection scale of 400 and depth
  // 100, gives 8.
  const float half = q->size * s * proj.x / v.z;
  float alpha;
  int lit = 0;
  if (!q->colours.empty()) {
    q->colourCursor = advance(q->colours, q->colourCursor, t);
    const ColourKey& a = q->colours[q->colourCursor];
    float alphaKey = a.a;
    if (a.age < t && q->colourCursor + 1 < q->colours.size()) {
      const ColourKey& b = q->colours[q->colourCursor + 1];
      const float span = b.age - a.age;
      if (span > 0.0f) alphaKey = a.a + (t - a.age) / span * (b.a - a.a);
    }
    alpha = alphaKey * f;
    lit = 1;
  } else {
    // Without colour keys the particle fades evenly from full to nothing over its life.
    alpha = (1.0f - t) * f;
  }
  alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
  // The list is empty when the emitter was in keyed mode without having a texture key.
  if (q->textures.empty()) return;
  q->texCursor = advance(q->textures, q->texCursor, t);
  TextureEntry* texture = q->textures[q->texCursor].texture;
  // Sprites under one pixel in half size are skipped, as are negative sizes and NaN.
  if (!(half >= 1.0f)) return;
  const qRndrVertex centre{screen.x, screen.y, screen.z};
  qRndrDrawScreenQuad(&centre, texture, half, alpha, lit);
}

}  // namespace

// ---- module -----------------------------------------------------------------------------------------

int gModPuffInit() {
  if (!gPuff.tick) {
    gPuff.tick = gwObject3DNew();
    if (!gPuff.tick) {
      Q_REPORT(QERR_FAILURE, "Puffers: the tick node could not be created; no particles move");
    } else {
      std::snprintf(gPuff.tick->description, sizeof gPuff.tick->description, "%s", "PuffTick");
      gwNodeSetActionPriority(gPuff.tick, 5);
      gwNodeSetActionCallback(gPuff.tick, tickAction);
    }
  }
  Wind& w = gPuff.wind;
  w.current = w.staticVelocity = {0, 0, 0};
  w.maxSpeed = w.accel = w.angVel = 0;
  return gPuff.tick ? 0 : 1;
}

// The callback is removed before its node is freed, and both lists are emptied before the state is
// reset. Emitter pointers held by callers are dead afterwards.
void gModPuffShutdown() {
  if (gPuff.tick) {
    gwNodeSetActionCallback(gPuff.tick, nullptr);
    gwNodeFree(gPuff.tick);
    gPuff.tick = nullptr;
  }
  while (gPuff.emitters) gModPufferDelete(gPuff.emitters);
  freeParticles();
  gPuff = PuffState{};
}

// Emitters keep their settings and stay allocated, so they can be switched on again; the particles
// are freed at once.
void gModPuffStopAll() {
  for (gModPuffer* p = gPuff.emitters; p; p = p->next) {
    p->on = 0;
    p->previousValid = 0;
  }
  freeParticles();
}

int gModPuffParticleCount() { return gPuff.particleCount; }

// Walks the list from the oldest entry, so the cost grows with the index, and an index names a
// different particle once an earlier one has expired. Returns false past the end or for a null
// out.
bool modPuffParticleAt(int index, ModPuffParticleView* out) {
  Particle* q = gPuff.particles;
  for (int i = 0; q && i < index; ++i) q = q->next;
  if (!q || !out) return false;
  *out = {q->position, q->velocity, q->age, q->lifetime, q->size};
  return true;
}
int gModPuffEmitterCount() { return gPuff.emitterCount; }
qVec3 gModPuffWind() { return gPuff.wind.current; }
void gModPuffWindRandom(float* heading, float* speed) {
  if (heading) *heading = gPuff.wind.heading;
  if (speed) *speed = gPuff.wind.speed;
}
// Takes effect at the next tick, when windStep varies both values and clamps the speed to the
// maximum. Values that are not finite are skipped without a report.
void gModPuffSetWindRandom(float heading, float speed) {
  if (std::isfinite(heading)) gPuff.wind.heading = heading;
  if (std::isfinite(speed)) gPuff.wind.speed = speed;
}

void gModPuffTick(float dt) {
  if (!std::isfinite(dt) || dt < 0.0f) return;
  windStep(dt);
  // Emission comes before the move loop, so new particles are also aged and moved in this tick.
  for (gModPuffer* p = gPuff.emitters; p; p = p->next) emit(p, dt);
  const qVec3 wind = gPuff.wind.current;
  for (Particle* q = gPuff.particles; q;) {
    Particle* next = q->next;
    q->age += dt;
    // The position uses the velocity from before this tick's acceleration and drag.
    q->position = {q->position.x + q->velocity.x * dt, q->position.y + q->velocity.y * dt,
                   q->position.z + q->velocity.z * dt};
    q->velocity = {q->velocity.x + q->acceleration.x * dt, q->velocity.y + q->acceleration.y * dt,
                   q->velocity.z + q->acceleration.z * dt};
    // Drag pulls the velocity toward the scaled wind: with k = 0.5, a velocity of 10 in a wind of
    // 2 becomes 6. With zero drag the wind has no effect on the particle.
    if (q->drag != 0.0f) {
      const float k = qFastExpNeg(q->drag * dt);
      const qVec3 W{wind.x * q->windFactor, wind.y * q->windFactor, wind.z * q->windFactor};
      q->velocity = {W.x + k * (q->velocity.x - W.x), W.y + k * (q->velocity.y - W.y), W.z + k * (q->velocity.z - W.z)};
    }
    if (q->age >= q->lifetime) {
      unlinkParticle(q);
      delete q;
    }
    q = next;
  }
  if (gPuff.particleCount < Q_PUFF_PARTICLES_MAX) gPuff.fullReported = false;
}

// Particles are drawn in list order, oldest first, with no sorting by depth. The view matrix and
// projection scale are fetched once for the whole pass.
void gModPuffDrawAll() {
  if (!gPuff.particles) return;
  const qMat34 W = *qMatWorldToView();
  const qVec2 proj = qViewGetProjScale();
  for (Particle* q = gPuff.particles; q; q = q->next) drawParticle(q, W, proj);
}

// ---- emitters ---------------------------------------------------------------------------------------

gModPuffer* gModPufferNew() {
  auto* p = new (std::nothrow) gModPuffer;
  if (!p) {
    Q_REPORT(QERR_FAILURE, "No memory for a puffer");
    return nullptr;
  }
  p->prev = gPuff.lastEmitter;
  if (gPuff.lastEmitter)
    gPuff.lastEmitter->next = p;
  else
    gPuff.emitters = p;
  gPuff.lastEmitter = p;
  ++gPuff.emitterCount;
  return p;
}

// The emitter's particles fly on with their own copies, and the attached node is not freed.
void gModPufferDelete(gModPuffer* p) {
  if (!p) return;
  if (p->prev)
    p->prev->next = p->next;
  else
    gPuff.emitters = p->next;
  if (p->next)
    p->next->prev = p->prev;
  else
    gPuff.lastEmitter = p->prev;
  --gPuff.emitterCount;
  delete p;
}

void gModPufferSetOn(gModPuffer* p, int on) {
  if (!p) return;
  p->on = on;
  // Forgetting the last place keeps a later switch-on from filling the path travelled while off.
  if (!on) p->previousValid = 0;
}
// The node is borrowed and read on each tick while the emitter is on, so detach it with null
// before freeing it.
void gModPufferSetNode(gModPuffer* p, gw_node* node) {
  if (p) p->node = node;
}
void gModPufferSetPosition(gModPuffer* p, const qVec3* v) {
  if (p && takeVector(p, v, "position")) p->position = *v;
}
void gModPufferSetDirection(gModPuffer* p, const qVec3* v) {
  if (p && takeVector(p, v, "direction")) p->direction = *v;
}
void gModPufferSetVelocityOffset(gModPuffer* p, const qVec3* v) {
  if (p && takeVector(p, v, "velocity offset")) p->velocityOffset = *v;
}
void gModPufferSetRandomVelocityMin(gModPuffer* p, const qVec3* v) {
  if (p && takeVector(p, v, "random velocity")) p->randomMin = *v;
}
void gModPufferSetRandomVelocityMax(gModPuffer* p, const qVec3* v) {
  if (p && takeVector(p, v, "random velocity")) p->randomMax = *v;
}
void gModPufferSetAcceleration(gModPuffer* p, const qVec3* v) {
  if (p && takeVector(p, v, "acceleration")) p->acceleration = *v;
}
// Changes the meaning of the interval from time to world distance.
void gModPufferSetSpawnByDistance(gModPuffer* p, int on) {
  if (p) p->byDistance = on;
}
// Zero is ignored without a report and keeps the old interval. A tiny value such as 1e-39 is
// refused because its reciprocal overflows. Both fields are written together, since emit counts
// with the rate and pays with the interval.
void gModPufferSetInterval(gModPuffer* p, float x) {
  if (!p || x == 0.0f) return;
  if (!takeFinite(p, x, "interval")) return;
  if (!(x > 0.0f)) return refuse(p, kBadNegative, "negative interval");
  const float rate = 1.0f / x;
  if (!std::isfinite(rate)) return refuse(p, kBadNumber, "interval");
  p->interval = x;
  p->rate = rate;
}
void gModPufferSetSizeMin(gModPuffer* p, float v) {
  if (p && takeNonNegative(p, v, "size")) p->sizeMin = v;
}
void gModPufferSetSizeMax(gModPuffer* p, float v) {
  if (p && takeNonNegative(p, v, "size")) p->sizeMax = v;
}
// Zero is accepted here, but emit makes no particle when the sampled lifetime is zero.
void gModPufferSetLifetimeMin(gModPuffer* p, float v) {
  if (p && takeNonNegative(p, v, "lifetime")) p->lifeMin = v;
}
void gModPufferSetLifetimeMax(gModPuffer* p, float v) {
  if (p && takeNonNegative(p, v, "lifetime")) p->lifeMax = v;
}
void gModPufferSetStartAgeMin(gModPuffer* p, float v) {
  if (p && takeNonNegative(p, v, "start age")) p->startMin = v;
}
void gModPufferSetStartAgeMax(gModPuffer* p, float v) {
  if (p && takeNonNegative(p, v, "start age")) p->startMax = v;
}
void gModPufferSetJitter(gModPuffer* p, float v) {
  if (p && takeFinite(p, v, "jitter")) p->jitter = v;
}
void gModPufferSetDrag(gModPuffer* p, float v) {
  if (p && takeFinite(p, v, "drag")) p->drag = v;
}
void gModPufferSetWindFactor(gModPuffer* p, float v) {
  if (p && takeFinite(p, v, "wind factor")) p->windFactor = v;
}
// The clamp to the limit of one tick means that emit can always afford at least one whole
// emission.
void gModPufferSetCount(gModPuffer* p, int n) {
  if (!p) return;
  if (n < 0) return refuse(p, kBadCount, "negative particle count");
  if (n > Q_PUFF_EMIT_MAX) {
    refuse(p, kBadCount, "particle count beyond the particles of one tick");
    n = Q_PUFF_EMIT_MAX;
  }
  p->count = n;
}
void gModPufferSetFadeIn(gModPuffer* p, float start, float end) {
  if (!p || !takeFinite(p, start, "fade") || !takeFinite(p, end, "fade")) return;
  p->nearStart = start;
  p->nearEnd = end;
  // With equal ends the slope is not used: the fade becomes a step at that depth, and the zero
  // only avoids the division.
  p->nearSlope = end == start ? 0.0f : 1.0f / (end - start);
}
void gModPufferSetFadeOut(gModPuffer* p, float start, float end) {
  if (!p || !takeFinite(p, start, "fade") || !takeFinite(p, end, "fade")) return;
  p->farStart = start;
  p->farEnd = end;
  p->farSlope = end == start ? 0.0f : 1.0f / (end - start);
}

namespace {
// The limit holds for each list separately, and also bounds what is copied into each new particle.
template <typename Key>
bool roomFor(gModPuffer* p, const std::vector<Key>& keys) {
  if (keys.size() < Q_PUFF_KEYS_MAX) return true;
  refuse(p, kBadKeys, "key beyond the length of a key list");
  return false;
}
}  // namespace

void gModPufferClearTextures(gModPuffer* p) {
  if (!p) return;
  p->textures.clear();
  p->keyed = 0;
}
void gModPufferAddTexture(gModPuffer* p, TextureEntry* texture) {
  if (!p) return;
  // The last call decides the mode for the whole list, even when its texture is then refused.
  // Mixing this with gModPufferAddTextureKey therefore changes how earlier entries are read.
  p->keyed = 0;
  if (!texture) return refuse(p, kBadKeys, "null texture");
  if (roomFor(p, p->textures)) p->textures.push_back({0.0f, texture});
}
void gModPufferAddTextureKey(gModPuffer* p, TextureEntry* texture, float age) {
  if (!p) return;
  p->keyed = 1;
  if (!texture) return refuse(p, kBadKeys, "null texture");
  if (takeFinite(p, age, "texture key") && roomFor(p, p->textures)) p->textures.push_back({age, texture});
}
void gModPufferClearColourKeys(gModPuffer* p) {
  if (p) p->colours.clear();
}
void gModPufferAddColourKey(gModPuffer* p, float r, float g, float b, float a, float age) {
  if (!p) return;
  // One bad component refuses the whole key, so no half-valid key enters the list.
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b) || !std::isfinite(a) || !std::isfinite(age))
    return refuse(p, kBadNumber, "colour key");
  if (roomFor(p, p->colours)) p->colours.push_back({r, g, b, a, age});
}
void gModPufferClearSizeKeys(gModPuffer* p) {
  if (p) p->sizes.clear();
}
void gModPufferAddSizeKey(gModPuffer* p, float age, float scale) {
  if (!p || !takeFinite(p, age, "size key") || !takeFinite(p, scale, "size key")) return;
  if (roomFor(p, p->sizes)) p->sizes.push_back({age, scale});
}

// ---- wind -------------------------------------------------------------------------------------------

namespace {
// The report bits belong to the global state, so each setting warns once until gModPuffShutdown
// resets them.
bool windValue(float v, uint32_t bit, const char* what) {
  if (std::isfinite(v)) return true;
  if (!(gPuff.windReported & bit)) {
    gPuff.windReported |= bit;
    Q_REPORT(QERR_WARNING, "Global wind %s refused: not a finite number", what);
  }
  return false;
}
}  // namespace

void GlobalWindStaticVelocity(const qVec3* v) {
  if (!v) return;
  // The vector is taken whole or not at all; the three components share one report bit.
  if (windValue(v->x, 1, "velocity") && windValue(v->y, 1, "velocity") && windValue(v->z, 1, "velocity"))
    gPuff.wind.staticVelocity = *v;
}
void GlobalWindRandomMaxSpeed(float s) {
  // The sign is dropped because windStep clamps a non-negative speed to this value.
  if (windValue(s, 2, "maximum speed")) gPuff.wind.maxSpeed = s < 0.0f ? -s : s;
}
void GlobalWindRandomAccel(float a) {
  if (windValue(a, 4, "acceleration")) gPuff.wind.accel = a;
}
void GlobalWindRandomAngVel(float r) {
  // The largest turn of the heading in radians per unit of time; the sign makes no difference, as
  // the random step goes both ways.
  if (windValue(r, 8, "angular velocity")) gPuff.wind.angVel = r;
}
