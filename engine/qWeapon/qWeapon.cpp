// Weapon module: start and stop, the weapons file, type lookup and the per-type settings the
// game changes before a shot, and the "Weapons" save client.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qEffect.h"
#include "qError.h"
#include "qReader.h"
#include "qSave.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWepLocal.h"

// Turns the parsed weapons file into an array of weapon types and a pool of projectile records,
// and drives both from the scene. qWepInit registers the save client. qWepLoad then builds the
// types from name and block pairs, sizes the pool from the finished figures and hangs a node in
// the world whose callback is weapon_tick. All of it lives in gWep, which qWepShared opens to the
// rest of the module. Type names point into the parsed tree, so the tree is kept until qWepUnload
// releases everything.
const char* const qWepSurfaceNames[QWEP_SURFACE_COUNT] = {"default", "water", "seafloor", "quicksand", "lava", "fire"};

namespace {

constexpr const char* kSource = "qWeapon\\qwep_init";
constexpr uint32_t kWobbleSeedStart = 1;

// The member initialisers are the module's reset values. The tree, the types and the pool are
// released by qWepUnload; plain assignment over this struct would leak them.
struct WepState {
  gw_node* world = nullptr;
  gw_node* weaponsNode = nullptr;
  qRdrValue* tree = nullptr;
  // Only the pointer is kept, so the caller's string must outlive the loaded weapons:
  // qWepReadEffect can still print it in a report.
  const char* fileName = "";
  int typeCount = 0;
  QWepType* types = nullptr;
  int poolSize = 0;
  QWepProjectile* pool = nullptr;
  QWepProjectile* freeList = nullptr;
  float maxCraterRadius = 30.0f;
  float tetherHeight = 30.0f;
  QSndSound* warnings[4] = {};
  // The one value that is saved with the game, and the one that resetState carries over.
  int32_t hitCounter = 0;
  float damageScale = 1.0f, beamRangeScale = 1.0f, turnScale = 1.0f, pitchScale = 1.0f;
  int terrainFollow = 0;
  int* lockCount = nullptr;
  const qVec3* lockPoint = nullptr;
  // The count of wobbling shots fired, from which each seeds its own random sequence; it starts
  // afresh with every load: a mission's wobbles are the same however often it is played.
  uint32_t wobbleSeeds = kWobbleSeedStart;
};
WepState gWep;
int gSaveEnabled = 1;

// Frees nothing, so whatever gWep owns must be released beforehand. The hit counter survives
// because an unload between missions must not lose it; qWepInit clears it explicitly.
void resetState() {
  const int32_t hits = gWep.hitCounter;
  gWep = WepState{};
  gWep.hitCounter = hits;
  qWepHitReset();
}

// ---- save client ----------------------------------------------------------------------------

void saveWeapons(qSaveContext* context, void*) {
  uint8_t bytes[4];
  const uint32_t v = static_cast<uint32_t>(gWep.hitCounter);
  // Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  qSaveWriteItem(context, "WeaponData", bytes, 4);
}

void loadWeapons(qSaveContext*, const char* item, void* data, uint32_t size, void*) {
  if (!item || std::strcmp(item, "WeaponData") != 0) return;
  if (size != 4 || !data) {
    Q_REPORT(QERR_WARNING, "Weapons: item WeaponData of %u bytes refused (wanted 4)", size);
    return;
  }
  const auto* b = static_cast<const uint8_t*>(data);
  // The top byte is made unsigned before its shift, since a value of 128 or more moved up 24
  // places would not fit a signed int. The other three fit after the usual promotion.
  gWep.hitCounter = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  qWepSetKilled(0, nullptr);
}

// ---- reading the file -----------------------------------------------------------------------

// A finite value that is not negative: counts, radii and rates that a damaged file must not
// turn into nonsense.
bool usable(float v) { return std::isfinite(v) && v >= 0.0f; }

// A view of one block plus the type name used in reports. It owns neither, so it must not outlive
// the tree. Its getters leave the output alone when a key is absent, which is how defaults set
// beforehand survive.
struct Reader {
  const qRdrValue* block;
  const char* typeName;

  const qRdrValue* find(const char* key) const { return qRdrFind(block, key); }
  bool has(const char* key) const { return find(key) != nullptr; }
  // A float value; a negative or non-finite one is reported and left out.
  bool number(const char* key, float* out, bool allowNegative = false) const {
    float v = 0.0f;
    if (!qRdrGetFloat(block, key, &v)) return false;
    if (!std::isfinite(v) || (!allowNegative && v < 0.0f)) {
      Q_REPORT(QERR_WARNING, "%s: %s: %s %g ignored", gWep.fileName, typeName, key, static_cast<double>(v));
      return false;
    }
    *out = v;
    return true;
  }
  // The lowest bit of a boolean key's value sets or clears the flag.
  void flag(const char* key, uint32_t bit, uint32_t* flags) const {
    const qRdrValue* v = find(key);
    // An absent key leaves the flag as it was, so a flag that starts set stays set unless the file
    // clears it.
    if (!v) return;
    int value = 1;
    // A key with an empty list counts as switched on; there is no first item to look at.
    if (v->type == Q_RDR_LIST && qRdrItemCount(v) == 0) {
      value = 1;
    } else {
      int b = 0;
      if (qRdrToBool(v, &b)) value = b;
      // An integer, alone or first in a list, overrides the boolean reading and counts by its
      // lowest bit: 3 sets the flag, 2 clears it. A value that neither test understands leaves it
      // switched on.
      if (const qRdrValue* first = v->type == Q_RDR_LIST ? &v->list[1] : v; first->type == Q_RDR_INT)
        value = first->i & 1;
    }
    if (value)
      *flags |= bit;
    else
      *flags &= ~bit;
  }
  // Item i (from 1) of a list value as a float; false when missing or not a number.
  static bool item(const qRdrValue* list, int i, float* out) {
    if (!list || list->type != Q_RDR_LIST || qRdrItemCount(list) < i) return false;
    const qRdrValue& v = list->list[i];
    if (v.type == Q_RDR_INT) {
      *out = static_cast<float>(v.i);
      return true;
    }
    if (v.type == Q_RDR_FLOAT) {
      *out = v.f;
      return true;
    }
    return false;
  }
};

// The copy comes from malloc and must go back through std::free, as readType and qWepUnload do.
// Null when memory runs out; text itself must not be null.
char* copyText(const char* text) {
  const size_t n = std::strlen(text);
  char* c = static_cast<char*>(std::malloc(n + 1));
  if (c) std::memcpy(c, text, n + 1);
  return c;
}

QEffAnimation* animation(const qRdrValue* block, const char* key) {
  const char* name = qRdrGetString(block, key);
  return name ? qEffAnimFind(name) : nullptr;
}

// Fills out from the list and sets count to the slots used, at most limit. Names beyond the limit
// are dropped from the end.
void readSounds(const qRdrValue* list, QSndSound** out, uint32_t* count, uint32_t limit, const Reader& r,
                const char* key) {
  const int n = qRdrItemCount(list);
  if (static_cast<uint32_t>(n) > limit)
    Q_REPORT(QERR_WARNING, "%s: %s: %s lists %d sounds, only %u kept", gWep.fileName, r.typeName, key, n, limit);
  *count = 0;
  for (int i = 1; i <= n && *count < limit; ++i) {
    const char* name = list->list[i].type == Q_RDR_STRING ? list->list[i].s : nullptr;
    // An entry that is not a string still takes a slot, as null, so that the indexes given to
    // qWepSetFireSound match the positions in the file.
    out[(*count)++] = name ? qSndFind(name) : nullptr;
  }
}

}  // namespace

// Reads the block under key into e, on top of what e already holds: keys missing from the block
// keep their old values. The attach node is the exception and is cleared even when there is no
// block.
void qWepReadEffect(const qRdrValue* parent, QWepEffect* e, const char* key, const char* typeName) {
  if (!e) return;
  e->attachNode = nullptr;
  const qRdrValue* block = qRdrFind(parent, key);
  if (!block || block->type != Q_RDR_LIST) return;
  const Reader r{block, typeName};
  // EFFECT takes precedence; MODEL is looked at only when there is no EFFECT name.
  if (const char* name = qRdrGetString(block, "EFFECT"))
    e->effect = qEffFindEffect(name);
  else if (const char* model = qRdrGetString(block, "MODEL"))
    e->model = gwListFindNode(GW_LIST_ALL, model);
  // Asking for the key first separates absent, which keeps the old animation, from present without
  // a usable name, which clears it.
  if (r.has("ANIMATION_ATTACHED")) e->attached = animation(block, "ANIMATION_ATTACHED");
  if (r.has("ANIMATION_MIN_RANGE")) e->minRangeAnimation = animation(block, "ANIMATION_MIN_RANGE");
  if (r.has("MODEL_ANIMATION")) e->modelAnimation = animation(block, "MODEL_ANIMATION");
  if (r.has("SURFACE_ANIMATION")) e->surfaceAnimation = animation(block, "SURFACE_ANIMATION");
  if (const qRdrValue* a = r.find("ANIMATION")) {
    e->animation = animation(block, "ANIMATION");
    // ANIMATION may be a list of a name and an integer, whose lowest bit sets or clears flag 2.
    // Without that integer the flag is left alone.
    if (a->type == Q_RDR_LIST && qRdrItemCount(a) >= 2 && a->list[2].type == Q_RDR_INT) {
      if (a->list[2].i & 1)
        e->flags |= 2u;
      else
        e->flags &= ~2u;
    }
  }
  r.flag("RANDOM_ROTATE", 1u, &e->flags);
  if (const qRdrValue* s = r.find("SOUND"); s && s->type == Q_RDR_LIST)
    readSounds(s, e->sounds, &e->soundCount, QWEP_MAX_SOUNDS, r, "SOUND");
  if (const qRdrValue* s = r.find("BOUNCE_SOUND"); s && s->type == Q_RDR_LIST)
    readSounds(s, e->bounceSounds, &e->bounceSoundCount, QWEP_MAX_BOUNCE_SOUNDS, r, "BOUNCE_SOUND");
}

namespace {

// points, radius and depth of a CRATER or QUICKSAND block, each a (low, high) pair.
void readCrater(const qRdrValue* block, QWepType* t, bool quicksand, const Reader& r) {
  // The low end of each pair goes into crater and the width of the range into craterSpread, so
  // points 6 10 are stored as 6 and 4. The pointers picked below let one body serve both kinds of
  // block.
  if (quicksand) {
    qDecQuicksandDefaults(&t->crater.quicksand);
    qDecQuicksandDefaults(&t->craterSpread.quicksand);
  } else {
    qDecCraterDefaults(&t->crater.crater);
    qDecCraterDefaults(&t->craterSpread.crater);
  }
  int32_t* points = quicksand ? &t->crater.quicksand.points : &t->crater.crater.points;
  float* radius = quicksand ? &t->crater.quicksand.radius : &t->crater.crater.radius;
  float* depth = quicksand ? &t->crater.quicksand.depth : &t->crater.crater.depth;
  int32_t* spreadPoints = quicksand ? &t->craterSpread.quicksand.points : &t->craterSpread.crater.points;
  float* spreadRadius = quicksand ? &t->craterSpread.quicksand.radius : &t->craterSpread.crater.radius;
  float* spreadDepth = quicksand ? &t->craterSpread.quicksand.depth : &t->craterSpread.crater.depth;

  // Both ends start at the default, so unless the file replaces them the spread becomes 0 and not
  // whatever the defaults call put there.
  int p[2] = {*points, *points};
  if (qRdrGetInt2(block, "points", p) && (p[0] < 0 || p[1] < p[0])) {
    Q_REPORT(QERR_WARNING, "%s: %s: points %d %d ignored", gWep.fileName, r.typeName, p[0], p[1]);
    p[0] = p[1] = *points;
  }
  *points = p[0];
  *spreadPoints = p[1] - p[0];
  const auto pair = [&](const char* key, float* base, float* spread) {
    float v[2] = {*base, *base};
    // Both ends must be finite, not negative and in order, which keeps the spread from going below
    // zero. One bad end rejects the pair as a whole.
    if (qRdrGetVec2(block, key, v) && !(usable(v[0]) && usable(v[1]) && v[1] >= v[0])) {
      Q_REPORT(QERR_WARNING, "%s: %s: %s %g %g ignored", gWep.fileName, r.typeName, key, static_cast<double>(v[0]),
               static_cast<double>(v[1]));
      v[0] = v[1] = *base;
    }
    *base = v[0];
    *spread = v[1] - v[0];
  };
  pair("radius", radius, spreadRadius);
  pair("depth", depth, spreadDepth);
}

// The bit-level square root: the float's bits shifted right by one, plus 0x1FC00000.
float bitRoot(float v) { return std::bit_cast<float>((std::bit_cast<uint32_t>(v) >> 1) + 0x1FC00000u); }

// Callback for gwNodeWalk. qWepLoad compares the walk's result with 1 and gives QWEP_TURN_MODEL to
// models where no upright facade answered.
int pretendsOrientation(gw_node* node) { return gwNodeIsUprightFacade(node) ? 1 : 0; }

// Overwrites the defaults set by qWepLoad with the keys that are present. The order matters in
// places: BEAM decides whether VELOCITY is read, and CRATER must come before QUICKSAND because
// they fill the same fields.
void readType(QWepType* t, const qRdrValue* block) {
  const Reader r{block, t->key};
  // Points into the tree, unlike the description and the military name, which are separate copies
  // and are freed before being replaced.
  if (const char* name = qRdrGetString(block, "NAME")) t->name = name;
  if (const char* desc = qRdrGetString(block, "DESC")) {
    std::free(t->description);
    t->description = copyText(qLocString(desc));
  }
  if (const char* mil = qRdrGetString(block, "MILITARY_NAME")) {
    std::free(t->militaryName);
    t->militaryName = copyText(qLocString(mil));
  }
  r.number("ACCELERATION", &t->acceleration, true);
  r.number("AMMO_LIMIT", &t->ammoLimit);
  if (const qRdrValue* beam = r.find("BEAM"); beam) {
    // Beam defaults apply only when the block exists. Timed damage is on from the start, so
    // TIMED_DAMAGE in the block is needed only to turn it off.
    t->flags |= QWEP_BEAM | QWEP_TIMED_DAMAGE;
    t->velocity = 10000.0f;
    t->beamEnergy = 1.0f;
    t->damageAtMaxRange = 0.25f;
    t->pulseRate = 1.0f;
    t->pulseLow = 0.5f;
    t->pulseHigh = 0.75f;
    const Reader b{beam, t->key};
    b.flag("BOUNCES", QWEP_REFLECTS, &t->flags);
    b.flag("TIMED_DAMAGE", QWEP_TIMED_DAMAGE, &t->flags);
    b.number("ENERGY", &t->beamEnergy);
    float grow = 0.0f;
    // For a beam, velocity holds the reciprocal of the time to full range: a time of 4 gives 0.25.
    // Zero or a negative time keeps the very high default and also avoids a division by zero.
    if (b.number("TIME_TO_MAX_RANGE", &grow, true)) t->velocity = grow > 0.0f ? 1.0f / grow : 10000.0f;
    b.number("DAMAGE_AT_MAX_RANGE", &t->damageAtMaxRange, true);
    if (const qRdrValue* pulse = b.find("PULSE"); pulse && qRdrItemCount(pulse) == 3) {
      float period = 0, low = 0, high = 0;
      // All three items are read into locals first, so a list with one unreadable item leaves the
      // pulse defaults whole.
      if (Reader::item(pulse, 1, &period) && Reader::item(pulse, 2, &low) && Reader::item(pulse, 3, &high) &&
          std::isfinite(period)) {
        // The file gives a period and the type stores a rate: 2 becomes 0.5. A period of zero or
        // less falls back to 0.125.
        t->pulseRate = period > 0.0f ? 1.0f / period : 0.125f;
        t->pulseLow = low;
        t->pulseHigh = high;
      }
    }
  }
  r.flag("CATCHES_FIRE", QWEP_CATCHES_FIRE, &t->flags);
  if (const qRdrValue* crater = r.find("CRATER")) {
    t->flags |= QWEP_CRATER;
    readCrater(crater, t, false, r);
  } else {
    t->flags &= ~QWEP_CRATER;
  }
  r.number("DAMAGE", &t->damage, true);
  float distance = 0.0f;
  // Stored squared, so 5 is kept as 25 and a squared distance can be compared with it without a
  // root.
  if (r.number("DETONATION_DISTANCE", &distance)) t->detonationDistanceSquared = distance * distance;
  r.flag("DETONATE_AT_RANGE", QWEP_DETONATE_AT_RANGE, &t->flags);
  r.flag("DETONATE_ON_WATER", QWEP_DETONATE_ON_WATER, &t->flags);
  if (r.has("DESTROY_ANIMATION")) t->destroyAnimation = animation(block, "DESTROY_ANIMATION");
  r.flag("RANDOM_DEVIATION", QWEP_RANDOM_DEVIATION, &t->flags);
  r.flag("EXPIRES", QWEP_EXPIRES, &t->flags);
  float rate = 0.0f;
  // FIRE_RATE 4 gives an interval of 0.25. A rate of 0 gives interval 0, which the pool sizing in
  // qWepLoad takes as no rate at all.
  if (r.number("FIRE_RATE", &rate)) t->fireInterval = rate > 0.0f ? 1.0f / rate : 0.0f;
  r.flag("FIXED_ROTATE", QWEP_FIXED_ROTATE, &t->flags);
  float gravity = 0.0f;
  if (qRdrGetFloat(block, "GRAVITY", &gravity)) {
    if (!std::isfinite(gravity) || gravity < 0.0f)
      Q_REPORT(QERR_WARNING, "%s: %s: GRAVITY %g refused, gravity stays 0", gWep.fileName, t->key,
               static_cast<double>(gravity));
    else
      t->gravity = gravity;
  }
  r.flag("HIT_OWNER", QWEP_HIT_OWNER, &t->flags);
  if (r.number("IMPACT_PROXIMITY", &t->impactProximity))
    t->impactProximitySquared = t->impactProximity * t->impactProximity;
  qRdrGetInt(block, "IMPACT_TYPE", &t->impactType);
  r.flag("INSTANT", QWEP_INSTANT, &t->flags);
  if (r.has("LOCK_ON")) {
    r.number("LOCK_ON", &t->lockOnTime);
    // The key's presence alone sets the flag; a refused time is reported and leaves lockOnTime as
    // it was.
    t->flags |= QWEP_LOCK_ON;
  }
  if (const qRdrValue* lead = r.find("LOCK_ON_LEAD")) {
    t->flags |= QWEP_LOCK_ON_LEAD;
    float a = 0, b = 0;
    if (qRdrItemCount(lead) == 2 && Reader::item(lead, 1, &a) && Reader::item(lead, 2, &b) && std::isfinite(a) &&
        std::isfinite(b)) {
      // A reversed pair is collapsed onto its second value: 30 10 becomes 10 10.
      if (a > b) a = b;
      t->leadStart = a;
      t->leadEnd = b;
      // Lead from 10 to 30 gives a ramp of 0.05. Equal ends would divide by zero, so the ramp
      // keeps the 0 it got from calloc.
      if (a != b) t->leadRamp = 1.0f / (b - a);
    }
  }
  r.flag("MINE", QWEP_MINE, &t->flags);
  r.flag("MULTI_TARGET", QWEP_MULTI_TARGET, &t->flags);
  if (const qRdrValue* qs = r.find("QUICKSAND")) {
    t->flags |= QWEP_QUICKSAND;
    // When a CRATER block was read above, its figures stay and the quicksand figures are not read.
    if (!(t->flags & QWEP_CRATER)) {
      t->flags |= QWEP_CRATER;
      readCrater(qs, t, true, r);
    }
  }
  if (r.number("RANGE", &t->range)) t->rangeSquared = t->range * t->range;
  if (const qRdrValue* minimum = r.find("RANGE_MINIMUM")) {
    float d = 0, f = 0;
    // The two items are checked separately: a bad distance does not stop the damage figure from
    // being taken, nor the other way round.
    if (Reader::item(minimum, 1, &d) && usable(d)) t->minRange = d;
    if (Reader::item(minimum, 2, &f) && std::isfinite(f)) t->minRangeDamage = f;
    t->flags |= QWEP_RANGE_MINIMUM;
  }
  r.flag("RELATIVE_SPEED", QWEP_RELATIVE_SPEED, &t->flags);
  r.flag("REMOTE_DETONATE", QWEP_REMOTE_DETONATE, &t->flags);
  r.flag("TETHER_GUIDED", QWEP_TETHER_GUIDED, &t->flags);
  r.number("TURN_RATE", &t->turnRate);
  r.number("TURN_SUSPEND_TIME", &t->turnSuspendTime);
  r.number("PITCH_RATE", &t->pitchRate);
  // A beam's velocity was worked out from TIME_TO_MAX_RANGE above and must not be overwritten with
  // a projectile speed.
  if (!(t->flags & QWEP_BEAM)) r.number("VELOCITY", &t->velocity);
  r.flag("RELOAD", QWEP_RELOAD, &t->flags);
}

// Slot 0 is the default surface and is read first, because the other slots are copied from it when
// the file says nothing about them. The keys that follow the surface loop also sit inside the
// IMPACT block, hence the early return without one.
void readImpact(QWepType* t, const qRdrValue* block) {
  const qRdrValue* impact = qRdrFind(block, "IMPACT");
  qWepReadEffect(block, &t->impact[0], "IMPACT", t->key);
  if (!impact || impact->type != Q_RDR_LIST) {
    for (int s = 1; s < QWEP_SURFACE_COUNT; ++s) t->impact[s] = t->impact[0];
    return;
  }
  for (int s = 1; s < QWEP_SURFACE_COUNT; ++s) {
    if (qRdrFind(impact, qWepSurfaceNames[s])) {
      qWepReadEffect(impact, &t->impact[s], qWepSurfaceNames[s], t->key);
      // A surface with its own block starts from an empty slot and inherits nothing from the
      // default except this animation.
      if (!t->impact[s].minRangeAnimation) t->impact[s].minRangeAnimation = t->impact[0].minRangeAnimation;
    } else {
      t->impact[s] = t->impact[0];
    }
  }
  const Reader r{impact, t->key};
  if (r.has("ANIMATION_ALWAYS")) t->flags |= QWEP_ANIMATION_ALWAYS;
  const auto six = [&](const char* key, float* out) {
    const qRdrValue* v = r.find(key);
    if (!v || qRdrItemCount(v) != 6) return false;
    // Collected aside and copied only when all six are finite numbers, so a damaged list cannot
    // leave a mix of old and new values.
    float tmp[6];
    for (int i = 0; i < 6; ++i)
      if (!Reader::item(v, i + 1, &tmp[i]) || !std::isfinite(tmp[i])) return false;
    std::memcpy(out, tmp, sizeof tmp);
    return true;
  };
  if (six("FREEZE", t->thermal)) t->flags |= QWEP_FREEZE | QWEP_THERMAL;
  if (six("HEAT", t->thermal)) t->flags |= QWEP_HEAT | QWEP_THERMAL;
  if (const qRdrValue* d = r.find("DESIGNATE"); d && qRdrItemCount(d) >= 6) {
    // The seventh number is optional: the array starts at zero and Reader::item leaves a missing
    // entry alone, so a list of six gives v[6] = 0.
    float v[7] = {};
    for (int i = 0; i < 7; ++i) Reader::item(d, i + 1, &v[i]);
    bool finite = true;
    for (float x : v) finite = finite && std::isfinite(x);
    if (finite) {
      t->thermal[0] = v[0];
      t->thermal[1] = v[1];
      t->thermal[2] = 0.0f;
      t->thermal[3] = v[3];
      t->thermal[4] = v[4];
      t->thermal[5] = v[5];
      t->detonationDistanceSquared = v[6];
      t->flags |= QWEP_DESIGNATE;
      // The thermal array now holds the DESIGNATE figures, so the flags that would have it read as
      // heat are removed.
      t->flags &= ~(QWEP_HEAT | QWEP_THERMAL);
    }
  }
  if (r.has("KILL_ANIMATION")) t->killAnimation = animation(impact, "KILL_ANIMATION");
  if (r.has("DAMAGE_ANIMATION")) {
    t->damageAnimCount = 1;
    t->damageAnims[0] = {1.0f, animation(impact, "DAMAGE_ANIMATION")};
  }
  if (const qRdrValue* pairs = r.find("DAMAGE_ANIM_ON_HEALTH"); pairs && pairs->type == Q_RDR_LIST) {
    const int n = qRdrItemCount(pairs);
    if (n > QWEP_MAX_DAMAGE_ANIMS)
      Q_REPORT(QERR_WARNING, "%s: %s: DAMAGE_ANIM_ON_HEALTH lists %d pairs, only %d kept", gWep.fileName, t->key, n,
               QWEP_MAX_DAMAGE_ANIMS);
    // The list replaces the single entry DAMAGE_ANIMATION may have stored, even when none of its
    // pairs turns out usable.
    t->damageAnimCount = 0;
    for (int i = 1; i <= n && t->damageAnimCount < QWEP_MAX_DAMAGE_ANIMS; ++i) {
      const qRdrValue* pair = &pairs->list[i];
      float threshold = 0.0f;
      // A malformed pair is skipped without using up a slot, so later good pairs can still fill
      // the array.
      if (pair->type != Q_RDR_LIST || !Reader::item(pair, 1, &threshold) || qRdrItemCount(pair) < 2 ||
          pair->list[2].type != Q_RDR_STRING)
        continue;
      t->damageAnims[t->damageAnimCount++] = {threshold, qEffAnimFind(pair->list[2].s)};
    }
  }
}

// The type's block: the value after the first occurrence of its name in BALLISTICS.
const qRdrValue* blockOf(const qRdrValue* list, const char* name) {
  const qRdrValue* v = qRdrFindKeyFrom(list, name, 1);
  return v && v->type == Q_RDR_LIST ? v : nullptr;
}

}  // namespace

// ---- module -------------------------------------------------------------------------------------

int qWepSetSaveRegistry(int flag) {
  // Has to be set before qWepInit, the only place that looks at it; a later change does not
  // withdraw a client already registered.
  gSaveEnabled = flag;
  return 0;
}

// Does not release loaded weapons, because resetState only forgets pointers; call qWepUnload first
// if a file is loaded.
int qWepInit() {
  resetState();
  gWep.hitCounter = 0;
  if (gSaveEnabled) qSaveRegisterClient("Weapons", saveWeapons, loadWeapons, 1000, nullptr);
  return 0;
}

// Returns 0, or -1 when the file is refused or the types cannot be allocated. The old weapons are
// gone by then either way. The hook runs after a type's own keys but before FIRE, FLYOUT and
// IMPACT are read, so what it sets in those effects can be overwritten.
int qWepLoad(gw_node* world, const char* fileName, QWepTypeHook hook) {
  // Unloads without a cleanup hook. A game that attaches its own data to types must call
  // qWepUnload with its hook before loading again.
  if (gWep.types || gWep.tree) qWepUnload(nullptr);
  gWep.world = world;
  gWep.wobbleSeeds = kWobbleSeedStart;
  gWep.fileName = fileName ? fileName : "";
  qRdrValue* tree = fileName ? qRdrOpen(fileName, nullptr, 0) : nullptr;
  if (!tree) {
    qErrReport(QERR_FAILURE, kSource, __LINE__, "Failed to read %s", gWep.fileName);
    return -1;
  }
  int version = 0;
  if (!qRdrGetInt(tree, "VERSION", &version)) {
    qErrReport(QERR_FAILURE, kSource, __LINE__, "No QWEP version found");
    qRdrFree(tree);
    return -1;
  }
  if (version != 2) {
    qErrReport(QERR_FAILURE, kSource, __LINE__, "Incorrect QWEP version (found %d, wanted %d)", version, 2);
    qRdrFree(tree);
    return -1;
  }
  // From here on the tree belongs to gWep and qWepUnload frees it; the exits above had to free it
  // themselves.
  gWep.tree = tree;
  static const char* const kWarnings[4] = {"LOCK_ON_WARNING", "NO_AMMO_WARNING", "TRIGGER_INACTIVE", "WEAPON_INACTIVE"};
  for (int i = 0; i < 4; ++i)
    if (const char* name = qRdrGetString(tree, kWarnings[i])) gWep.warnings[i] = qSndFind(name);
  float maxRadius = 0.0f;
  if (qRdrGetFloat(tree, "MAX_CRATER_RADIUS", &maxRadius)) {
    if (usable(maxRadius))
      gWep.maxCraterRadius = maxRadius;
    else
      qErrReport(QERR_WARNING, kSource, __LINE__, "%s: MAX_CRATER_RADIUS %g ignored", gWep.fileName,
                 static_cast<double>(maxRadius));
  }

  const qRdrValue* list = qRdrFind(tree, "BALLISTICS");
  const int items = list && list->type == Q_RDR_LIST ? qRdrItemCount(list) : 0;
  // Names and blocks alternate, so a name without a block at the very end is dropped: 7 items make
  // 3 types.
  const int count = items / 2;
  if (count > 0) {
    gWep.types = static_cast<QWepType*>(std::calloc(count, sizeof(QWepType)));
    if (!gWep.types) {
      qErrReport(QERR_FAILURE, kSource, __LINE__, "%s: out of memory for %d weapon types", gWep.fileName, count);
      return -1;
    }
  }
  long poolSize = 0;
  for (int i = 0; i < count; ++i) {
    // The slot is claimed only once the name proves to be a string, so skipped items leave no
    // holes in the array.
    QWepType* t = &gWep.types[gWep.typeCount];
    const qRdrValue& keyValue = list->list[1 + 2 * i];
    if (keyValue.type != Q_RDR_STRING) {
      qErrReport(QERR_WARNING, kSource, __LINE__, "%s: BALLISTICS item %d is no type name", gWep.fileName, 1 + 2 * i);
      continue;
    }
    ++gWep.typeCount;
    t->key = t->name = keyValue.s;
    t->description = copyText(t->key);
    t->militaryName = copyText(t->key);
    // The pair's place in the file, not in the array. If pair 1 has no proper name, pair 2 lands
    // in array slot 1 with index 2; qWepTypeAt goes by the slot.
    t->index = i;
    t->ammoLimit = 50.0f;
    t->turnRate = t->pitchRate = 0.16f;
    t->range = 500.0f;
    t->velocity = 120.0f;
    t->damage = 0.1f;
    t->flags = QWEP_DETONATE_ON_WATER;
    t->flyoutHealth = -1.0f;
    // Set to -1 to mark that no effect was given, because calloc would have left 0 here.
    t->fire.effect = t->flyout.effect = -1;
    t->impact = static_cast<QWepEffect*>(std::calloc(QWEP_SURFACE_COUNT, sizeof(QWepEffect)));
    if (t->impact)
      for (int s = 0; s < QWEP_SURFACE_COUNT; ++s) t->impact[s].effect = -1;
    // The lookup goes by name, so a name listed twice makes two types that both read the first
    // block.
    const qRdrValue* block = blockOf(list, t->key);
    if (block && t->impact) {
      readType(t, block);
      t->gameDefinition = nullptr;
      if (hook) hook(block, t);
      qWepReadEffect(block, &t->fire, "FIRE", t->key);
      qWepReadEffect(block, &t->flyout, "FLYOUT", t->key);
      int health = 0;
      if (qRdrGetInt(block, "FLYOUT_HEALTH", &health)) {
        t->flags |= QWEP_SHOOTABLE;
        t->flyoutHealth = static_cast<float>(health);
      }
      Reader{block, t->key}.flag("SHOW_ON_RADAR", QWEP_SHOW_ON_RADAR, &t->flags);
      readImpact(t, block);
    }
    if (t->gravity != 0.0f) {
      // Uses the speed from the file and so must come before the next line replaces it: speed 120
      // and gravity 10 give 14400 / 20 = 720.
      t->peakHeight = t->velocity * t->velocity / (2.0f * t->gravity);
      // A lobbed shot's speed follows from gravity and range, whatever VELOCITY said. The root is
      // approximate: gravity 10 and range 500 ask for the root of 10000 and get about 103.06, not
      // 100.
      t->velocity = bitRoot(2.0f * t->gravity * t->range);
    }
    if (t->flyout.model) {
      gwNodeSetActive(t->flyout.model, 1);
      // What flies is seen, never hit: the shot's own node takes part in hit tests instead.
      gwNodeSetIntersectSurface(t->flyout.model, 0);
      gwNodeSetAltitudeSurface(t->flyout.model, 0);
      if (gwNodeWalk(t->flyout.model, pretendsOrientation) != 1) t->flags |= QWEP_TURN_MODEL;
    }
    if (!(t->flags & QWEP_BEAM)) {
      // A type without a fire rate or speed still gets one record of the pool.
      long share = 1;
      if (t->fireInterval > 0.0f && t->velocity > 0.0f) {
        // Shots of this type that can be in the air at once, as flight time over fire interval:
        // range 500, speed 120 and interval 0.25 give 16.67, so a share of 17. It needs the speed
        // as corrected for gravity above.
        const float shots = t->range / t->velocity / t->fireInterval;
        // The test comes before the cast, because converting an infinite or huge float to long is
        // undefined.
        share = std::isfinite(shots) && shots < 4096.0f ? static_cast<long>(shots) + 1 : 4096;
      }
      poolSize += share;
    }
  }
  if (poolSize > 65536) {
    qErrReport(QERR_WARNING, kSource, __LINE__, "%s: projectile pool of %ld cut to 65536", gWep.fileName, poolSize);
    poolSize = 65536;
  }
  gWep.poolSize = static_cast<int>(poolSize);
  if (poolSize > 0) {
    gWep.pool = static_cast<QWepProjectile*>(std::calloc(poolSize, sizeof(QWepProjectile)));
    // Without a pool the load still goes on; size 0 keeps the loop below from touching it.
    if (!gWep.pool) gWep.poolSize = 0;
  }
  for (int i = 0; i < gWep.poolSize; ++i) {
    // Each record is pushed on the front, so the list hands out the last record first.
    gWep.pool[i].next = gWep.freeList;
    gWep.freeList = &gWep.pool[i];
  }
  qWepCreateProjectileNodes(1);

  gw_node* node = gwObject3DNew();
  if (!node) {
    qErrReport(QERR_FAILURE, kSource, __LINE__, "Error allocating weapon_tick callback");
  } else {
    gwNodeSetDescription(node, "Weapons");
    gwNodeSetActionPriority(node, 3);
    gwNodeSetActionCallback(node, weapon_tick);
    gwNodeSetIntersectSurface(node, 0);
    gwNodeSetAltitudeSurface(node, 0);
    if (world) gwWorldAddChild(world, node);
    gWep.weaponsNode = node;
  }
  return 0;
}

// Beams, projectile nodes and glows go first, while the types and the pool still exist. The hook
// sees each type before its texts and impacts are freed, and the tree goes after the types because
// their keys point into it.
int qWepUnload(QWepCleanupHook hook) {
  qWepForgetBeams();
  qWepCreateProjectileNodes(0);
  qWepGlowPoolFree();
  for (int i = 0; i < gWep.typeCount; ++i) {
    QWepType* t = &gWep.types[i];
    if (hook) hook(t);
    qWepFreeSpareFlyouts(t);
    std::free(t->impact);
    std::free(t->description);
    std::free(t->militaryName);
  }
  std::free(gWep.types);
  std::free(gWep.pool);
  qRdrFree(gWep.tree);
  // Taken aside because resetState clears both, while the node is still to be removed below.
  gw_node* node = gWep.weaponsNode;
  gw_node* world = gWep.world;
  resetState();
  // After the scene was torn down the node is gone with it; only forget it then. Beam nodes
  // still hanging under it stay their beams' until those are freed.
  if (node && gClsSceneStarted()) {
    while (node->child_count > 0) gwNodeRemoveChild(node, node->children[0]);
    // The world link is undone with its own call, as in qWepDetach; the loop that follows removes
    // the node from any other parents.
    if (world) gwWorldRemoveChild(world, node);
    while (node->parent_count > 0) gwNodeRemoveChild(node->parents[0], node);
    gwNodeDeleteTree(node);
  }
  return 0;
}

int qWepTerminate() { return qWepUnload(nullptr); }

// Exact, case-sensitive match on the key, not on NAME. For a name listed twice the first type is
// returned.
QWepType* qWepFindType(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < gWep.typeCount; ++i)
    if (std::strcmp(gWep.types[i].key, name) == 0) return &gWep.types[i];
  return nullptr;
}

int qWepTypeCount() { return gWep.typeCount; }
QWepType* qWepTypeAt(int index) { return index >= 0 && index < gWep.typeCount ? &gWep.types[index] : nullptr; }

// Counts by walking the free list and each type's active list; out needs room for four values, and
// the last is 0.
void qWepGetStats(int32_t out[4]) {
  if (!out) return;
  int freeCount = 0;
  for (QWepProjectile* p = gWep.freeList; p; p = p->next) ++freeCount;
  int active = 0;
  for (int i = 0; i < gWep.typeCount; ++i)
    for (QWepProjectile* p = gWep.types[i].active; p; p = p->next) ++active;
  out[0] = gWep.poolSize;
  out[1] = freeCount;
  out[2] = active;
  out[3] = 0;
}

int qWepSetFireSound(QWepType* type, int index) {
  // The index is checked against the sounds actually read, so a type without fire sounds refuses
  // every index. A slot whose sound is null is still accepted.
  if (!type || index < 0 || static_cast<uint32_t>(index) >= type->fire.soundCount) return 0;
  type->fire.chosenSound = index;
  return 1;
}

int qWepSetFireAnimation(QWepType* type, int slot) {
  if (!type || slot >= 2) return 0;
  type->fire.chosenAnimation = slot;
  return 1;
}

void qWepSetFireAttachNode(QWepType* type, gw_node* node) { qWepSetFireAttachNodeData(type, node, nullptr); }
// Use it after qWepLoad and not from its type hook: FIRE is read after the hook, and
// qWepReadEffect clears the attach node.
void qWepSetFireAttachNodeData(QWepType* type, gw_node* node, void* data) {
  if (!type) return;
  type->fire.attachNode = node;
  type->fire.attachData = data;
}
void qWepSetImpactHook(QWepType* type, QWepImpactHook hook) {
  if (type) type->impactHook = hook;
}
// A non-finite scale becomes 1, the same value resetState gives, so it cannot spread into later
// sums.
void qWepSetNextDamageScale(float scale) { gWep.damageScale = std::isfinite(scale) ? scale : 1.0f; }
void qWepSetLockTarget(int* count, const qVec3* point) {
  // Both pointers are kept, not what they point at; the targets must stay alive until they are
  // replaced here or the weapons are unloaded.
  gWep.lockCount = count;
  gWep.lockPoint = point;
}
void qWepSetNextHoming(float turnScale, float pitchScale, int terrainFollow) {
  gWep.turnScale = std::isfinite(turnScale) ? turnScale : 1.0f;
  gWep.pitchScale = std::isfinite(pitchScale) ? pitchScale : 1.0f;
  gWep.terrainFollow = terrainFollow;
}
// Call it after qWepLoad, which puts the seed back to its start value.
void qWepSetWobbleSeed(uint32_t seed) { gWep.wobbleSeeds = seed; }
void qWepSetNextBeamRangeScale(float scale) { gWep.beamRangeScale = std::isfinite(scale) ? scale : 1.0f; }
float qWepMaxCraterRadius() { return gWep.maxCraterRadius; }
int32_t qWepGetHitCounter() { return gWep.hitCounter; }
void qWepSetHitCounter(int32_t value) { gWep.hitCounter = value; }
gw_node* qWepGetWeaponsNode() { return gWep.weaponsNode; }

// Nodes that may be hit go directly under the world; the rest go under the weapons node, which is
// left out of intersection tests. Without a weapons node those fall back to the world, and with
// neither the node stays unattached.
void qWepAttach(gw_node* node, bool intersectable) {
  if (!node) return;
  if (!intersectable && gWep.weaponsNode)
    gwNodeAddChild(gWep.weaponsNode, node);
  else if (gWep.world)
    gwWorldAddChild(gWep.world, node);
}

void qWepDetach(gw_node* node) {
  if (!node) return;
  // Always takes the first parent, as removal shortens the list. The limit of 64 ends the loop
  // even if a removal does not lower the count.
  for (int guard = 0; node->parent_count > 0 && guard < 64; ++guard) {
    gw_node* parent = node->parents[0];
    if (parent && parent == gWep.world)
      gwWorldRemoveChild(parent, node);
    else if (parent)
      gwNodeRemoveChild(parent, node);
    else
      break;
  }
}

// Runs as the weapons node's action callback. Queued damage is dealt before beams and shots are
// updated, so damage they queue themselves waits for the next tick.
int weapon_tick(gw_node*) {
  qWepFlushDamageQueue();
  qWepUpdateBeams();
  qWepUpdateShots();
  return 0;
}

// The pointers to fields stay good across loads, because resetState assigns into the same gWep.
// World, pool, pool size and weapons node are copies and go stale after a load or unload, so fetch
// the struct anew.
QWepShared qWepShared() {
  return {gWep.world,           gWep.pool,        gWep.poolSize,       &gWep.freeList,   &gWep.damageScale,
          &gWep.turnScale,      &gWep.pitchScale, &gWep.terrainFollow, &gWep.lockCount,  &gWep.lockPoint,
          &gWep.beamRangeScale, gWep.weaponsNode, &gWep.tetherHeight,  &gWep.wobbleSeeds};
}
