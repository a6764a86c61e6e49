// The sensor pass: who perceives whom, rebuilt every frame.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "common/shellUtil.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "qClass.h"
#include "world/entities.h"
#include "world/groundVehicle.h"
#include "world/sensorShareTable.h"
#include "world/sensors.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CONTACT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define CONTACT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define CONTACT_POISON(p, n) ((void)(p), (void)(n))
#define CONTACT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// ---- the contact pool -------------------------------------------------------------------------
// Freed contacts wait on a stack of their addresses (poisoned for the address sanitiser, so
// that a stale contact pointer is still caught); chunks are kept for the whole run. The stack
// lies apart from the slots: freeing a contact does not touch it, and taking one does not wait
// to read it, which matters when a pass frees and makes some thousands scattered over the pool.

std::vector<SensorContact*> gSensorShareTable(32, nullptr);

namespace {

// A slot is one cache line, and chunks start on a line, so that a contact never straddles two.
struct alignas(64) ContactSlot {
  alignas(SensorContact) unsigned char bytes[sizeof(SensorContact)];
};
struct ContactPool {
  std::vector<ContactSlot*> free;
  std::vector<ContactSlot*> chunks;
};
// Never destroyed, so that the chunks stay reachable until the process ends.
ContactPool& pool() {
  static ContactPool* p = new ContactPool();
  return *p;
}
constexpr size_t kChunk = 256;

}  // namespace

void* SensorContact::operator new(size_t size) {
  if (size != sizeof(SensorContact)) return ::operator new(size);
  ContactPool& p = pool();
  if (p.free.empty()) {
    auto* chunk = static_cast<ContactSlot*>(
        ::operator new (kChunk * sizeof(ContactSlot), std::align_val_t{alignof(ContactSlot)}));
    p.chunks.push_back(chunk);
    // Room for every slot the pool has, so that freeing never grows the stack.
    p.free.reserve(p.chunks.size() * kChunk);
    for (size_t i = kChunk; i-- > 0;) {
      p.free.push_back(&chunk[i]);
      CONTACT_POISON(&chunk[i], sizeof(ContactSlot));
    }
  }
  ContactSlot* s = p.free.back();
  p.free.pop_back();
  CONTACT_UNPOISON(s, sizeof(ContactSlot));
  return s;
}

void SensorContact::operator delete(void* ptr) {
  if (!ptr) return;
  auto* s = static_cast<ContactSlot*>(ptr);
  CONTACT_POISON(s, sizeof(ContactSlot));
  pool().free.push_back(s);
}

// ---- the pass ---------------------------------------------------------------------------------

namespace {

enum : uint8_t {
  REC_RADAR_OFF = 0x01,
  REC_SHUT_DOWN = 0x02,
  REC_PROBE = 0x04,
  REC_MASTER = 0x08,
  REC_MEMBER = 0x10,
  REC_ECM = 0x40,
  REC_LANCEMATE = 0x80,
};

struct SensorRecord {
  CWorldEntity* entity = nullptr;
  SensorContact* newTarget = nullptr;
  CQMovingEntity* previousTarget = nullptr;
  SensorContact* newFriendly = nullptr;
  CQMovingEntity* previousFriendly = nullptr;
  SensorContact* newEnemy = nullptr;
  CQMovingEntity* previousEnemy = nullptr;
  SensorContact* newMarked = nullptr;
  CQMovingEntity* previousMarked = nullptr;
  bool isPlayer = false;
  uint8_t flags = 0;
  bool sortedByOwner = false;
  qVec3 position{};  // the centroid's world position
};

struct PassState {
  std::vector<SensorRecord> first, second;
  std::vector<SensorRecord*> masters, members;
  // The generic pairs' positions and ranges side by side (the first list, then the second),
  // and the partners of one record that sense or are sensed.
  std::vector<float> px, py, pz, rangeSq;
  std::vector<uint32_t> near;
  CWorldEntity* player = nullptr;
};
PassState& pass() {
  static PassState s;
  return s;
}

qVec3 centroidPosition(CQEntity* e) {
  qVec3 p{};
  if (e->GetCentroid()) {
    RefreshNodeMatrix(e->GetCentroid());
    gwNodeGetWorldPosition(e->GetCentroid(), &p);
  } else if (e->GetNode())
    p = *e->GetWorldPosition();
  return p;
}

CQMovingEntity* ownerOf(const SensorContact* c) { return c ? c->owner : nullptr; }

SensorRecord makeRecord(CWorldEntity* w, CWorldEntity* player) {
  SensorRecord r;
  r.entity = w;
  r.previousTarget = ownerOf(w->currentTarget);
  r.previousFriendly = ownerOf(w->friendlyTarget);
  r.previousEnemy = ownerOf(w->enemyTarget);
  r.previousMarked = ownerOf(w->markedContact);
  r.isPlayer = w == player;
  if (w->entityFlags & ENT_RADAR_OFF) r.flags |= REC_RADAR_OFF;
  if (w->IsShutDown() == 1) r.flags |= REC_SHUT_DOWN;
  if (CMech* m = w->AsMech()) {
    if (m->EquipmentCount("bap")) r.flags |= REC_PROBE;
    if (m->EquipmentCount("c3")) r.flags |= REC_MASTER;
    if (m->EquipmentCount("c3slave")) r.flags |= REC_MEMBER;
    if (m->EquipmentCount("ecm")) r.flags |= REC_ECM;
    if (w->entityFlags & ENT_LANCEMATE) r.flags |= REC_LANCEMATE;
    // Only the player's own computer leads; an allied unit's joins it as a member.
    if (w != player && (r.flags & (REC_MASTER | REC_MEMBER))) {
      r.flags &= ~(REC_MASTER | REC_MEMBER);
      if (player && (player->teamMask & w->allies)) r.flags |= REC_MEMBER;
    }
  }
  r.position = centroidPosition(w);
  return r;
}

// The contact state of an entity that takes part, cleared for the new pass.
void clearForPass(CWorldEntity* w) {
  w->playerContact = w->groupContact = nullptr;
  w->currentTarget = w->friendlyTarget = w->enemyTarget = w->markedContact = nullptr;
  w->ClearContacts();
  w->closeContact = nullptr;
  w->entityFlags &= ~(ENT_TARGETED | ENT_SPOTTED);
}

// An entity that takes no part.
void resetEntity(CWorldEntity* w) {
  delete w->ownedPlayerContact;
  delete w->ownedGroupContact;
  w->ownedPlayerContact = w->ownedGroupContact = nullptr;
  w->playerContact = w->groupContact = nullptr;
  w->SetTarget(nullptr, false);
  w->friendlyTarget = w->enemyTarget = w->markedContact = nullptr;
  w->ClearContacts();
  w->closeContact = nullptr;
  w->entityFlags &= ~(ENT_TARGETED | ENT_SPOTTED);
  w->OnSensorReset();
}

void sortIntoShareLists(PassState& s, SensorRecord* r) {
  if (r->flags & REC_MASTER) {
    s.masters.push_back(r);
    s.members.push_back(r);
  } else if (r->flags & REC_MEMBER) {
    s.members.push_back(r);
  }
}

void addRecord(PassState& s, CQMovingEntity* e) {
  CWorldEntity* w = e->AsWorldEntity();
  if (!w) {
    e->enabled = 0;
    return;
  }
  w->UpdateIfAttached();
  s.first.push_back(makeRecord(w, s.player));
  sortIntoShareLists(s, &s.first.back());
  e->enabled = 1;
  clearForPass(w);
  w->OnSensorReset();
}

bool inView(const SensorRecord& o, const SensorRecord& x) {
  if (x.entity->IsHidden()) return false;
  if (o.flags & REC_SHUT_DOWN) return false;
  if (!(o.flags & REC_RADAR_OFF) && (o.flags & REC_PROBE) && !(x.flags & REC_ECM)) return true;
  if (x.flags & REC_SHUT_DOWN) return false;
  if ((x.flags & REC_RADAR_OFF) && (o.flags & REC_RADAR_OFF)) return false;
  return true;
}

SensorContact* createContact(SensorRecord& r, SensorRecord& x, const qVec3& offset, float d2) {
  CWorldEntity* o = r.entity;
  CWorldEntity* xw = x.entity;
  auto* c = new SensorContact();
  c->observer = o;
  c->owner = xw;
  c->other = xw;
  c->squaredDistance = d2;
  c->offset = offset;
  c->flags = inView(r, x) ? 1 : 0;
  o->contacts.push_back(c);
  if (r.isPlayer && c->InView()) xw->entityFlags |= ENT_SEEN_BY_PLAYER;
  if (c->InView() && (o->teamMask & xw->enemies)) xw->entityFlags |= ENT_SPOTTED;
  if (xw == r.previousTarget) {
    r.newTarget = c;
    xw->entityFlags |= ENT_TARGETED;
  }
  if (xw == r.previousFriendly) r.newFriendly = c;
  if (xw == r.previousEnemy) r.newEnemy = c;
  if (xw == r.previousMarked) r.newMarked = c;
  return c;
}

struct PairGeometry {
  qVec3 v;  // b - a
  float d2;
};
PairGeometry geometry(const SensorRecord& a, const SensorRecord& b) {
  const qVec3 v{b.position.x - a.position.x, b.position.y - a.position.y, b.position.z - a.position.z};
  return {v, v.x * v.x + v.y * v.y + v.z * v.z};
}
qVec3 negate(const qVec3& v) { return {-v.x, -v.y, -v.z}; }

void genericPair(SensorRecord& a, SensorRecord& b) {
  const PairGeometry g = geometry(a, b);
  if (g.d2 < a.entity->effectiveRangeSq) createContact(a, b, g.v, g.d2);
  if (g.d2 < b.entity->effectiveRangeSq) createContact(b, a, negate(g.v), g.d2);
}

void fillFallback(SensorContact* c, SensorRecord& x, SensorRecord& seen, const PairGeometry& g) {
  c->observer = x.entity;
  c->owner = seen.entity;
  c->other = seen.entity;
  c->squaredDistance = g.d2;
  c->offset = negate(g.v);
  c->distance = -1.0f;
  c->direction = {};
  c->flags = inView(x, seen) ? 1 : 0;
}

void playerPair(SensorRecord& p, SensorRecord& x) {
  const PairGeometry g = geometry(p, x);
  if (g.d2 < p.entity->effectiveRangeSq) createContact(p, x, g.v, g.d2);
  SensorContact* c;
  if (g.d2 < x.entity->effectiveRangeSq) {
    c = createContact(x, p, negate(g.v), g.d2);
  } else {
    c = new SensorContact();
    fillFallback(c, x, p, g);
    x.entity->ownedPlayerContact = c;
  }
  x.entity->playerContact = x.entity->groupContact = c;
}

void lancematePair(SensorRecord& l, SensorRecord& x) {
  const PairGeometry g = geometry(l, x);
  if (g.d2 < l.entity->effectiveRangeSq) createContact(l, x, g.v, g.d2);
  SensorContact* c = nullptr;
  if (g.d2 < x.entity->effectiveRangeSq) c = createContact(x, l, negate(g.v), g.d2);
  CWorldEntity* xw = x.entity;
  const bool closer = !xw->groupContact || g.d2 < xw->groupContact->squaredDistance;
  if (!closer) return;
  if (c) {
    xw->groupContact = c;
    return;
  }
  if (!xw->ownedGroupContact) xw->ownedGroupContact = new SensorContact();
  fillFallback(xw->ownedGroupContact, x, l, g);
  xw->groupContact = xw->ownedGroupContact;
}

bool byOwner(const SensorContact* a, const SensorContact* b) { return std::less<const void*>()(a->owner, b->owner); }
bool byDistance(const SensorContact* a, const SensorContact* b) { return a->squaredDistance < b->squaredDistance; }

void shareMerge(PassState& s, SensorRecord& m) {
  CWorldEntity* me = m.entity;
  for (SensorRecord* sr : s.members) {
    CWorldEntity* se = sr->entity;
    if (se == me || !(sr->flags & (REC_MASTER | REC_MEMBER)) || !(me->teamMask & se->allies)) continue;
    if (!m.sortedByOwner) {
      std::sort(me->contacts.begin(), me->contacts.end(), byOwner);
      m.sortedByOwner = true;
    }
    if (!sr->sortedByOwner) {
      std::sort(se->contacts.begin(), se->contacts.end(), byOwner);
      sr->sortedByOwner = true;
    }
    // The table holds both lists whole: named entities among the contacts can make them
    // longer than the registry.
    const size_t need = me->contacts.size() + se->contacts.size();
    if (gSensorShareTable.size() < need) gSensorShareTable.resize(need, nullptr);
    auto transform = [&](SensorContact* c) -> SensorContact* {
      if (c->GetEntity() == me) return nullptr;
      if (c->observer == me) return c;
      auto* copy = new SensorContact();
      copy->observer = me;
      copy->owner = c->owner;
      copy->other = c->other;
      const qVec3 at = centroidPosition(c->other);
      copy->offset = {at.x - m.position.x, at.y - m.position.y, at.z - m.position.z};
      copy->squaredDistance =
          copy->offset.x * copy->offset.x + copy->offset.y * copy->offset.y + copy->offset.z * copy->offset.z;
      copy->flags = 1;
      return copy;
    };
    size_t n = 0, i = 0, j = 0;
    const auto& a = me->contacts;
    const auto& b = se->contacts;
    while (i < a.size() && j < b.size()) {
      if (a[i]->owner == b[j]->owner) {
        gSensorShareTable[n++] = transform(a[i++]);
        ++j;
      } else if (byOwner(a[i], b[j])) {
        gSensorShareTable[n++] = transform(a[i++]);
      } else {
        gSensorShareTable[n++] = transform(b[j++]);
      }
    }
    while (i < a.size()) gSensorShareTable[n++] = transform(a[i++]);
    while (j < b.size()) gSensorShareTable[n++] = transform(b[j++]);
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k)
      if (gSensorShareTable[k]) gSensorShareTable[kept++] = gSensorShareTable[k];
    if (kept > me->contacts.size()) me->contacts.assign(gSensorShareTable.begin(), gSensorShareTable.begin() + kept);
    std::fill(gSensorShareTable.begin(), gSensorShareTable.begin() + n, nullptr);
  }
}

// Nearest first, no order among equal distances. Squared distances are never negative, so
// their bit patterns order as unsigned integers. Lists of up to kRankLimit contacts are placed by rank:
// a contact's place is the number of contacts nearer than it, plus those as near that come
// before it, counted eight keys at a time without a branch; a comparison sort of lists this
// short spends most of its time on mispredicted branches. Longer lists sort 64-bit keys (the
// distance's bits above the position).
constexpr size_t kRankLimit = 320;

struct SortScratch {
  std::vector<int32_t> keys;
  std::vector<uint64_t> wide;
  std::vector<SensorContact*> copy;
};
SortScratch& sortScratch() {
  static SortScratch s;
  return s;
}

typedef int32_t Lanes __attribute__((vector_size(32)));

// keys holds n entries padded with the largest key up to a multiple of 8 (the padding lies
// after every key and never counts). rank[i] receives the place of key i: the keys before it
// that are not greater, plus the keys after it that are smaller.
// ThreadSanitizer's runtime is not ready when the loader runs a clone's resolver (the program
// stops before main), so its builds keep the default version only.
#if defined(__SANITIZE_THREAD__)
#define KORV3_RANK_CLONES
#else
#define KORV3_RANK_CLONES __attribute__((target_clones("avx2", "default")))
#endif
KORV3_RANK_CLONES void rankKeys(const int32_t* keys, size_t n, int32_t* rank) {
  const size_t blocks = (n + 7) / 8;
  const Lanes lane = {0, 1, 2, 3, 4, 5, 6, 7};
  for (size_t i = 0; i < n; ++i) {
    const int32_t k = keys[i];
    const Lanes ki = {k, k, k, k, k, k, k, k};
    const size_t own = i / 8;
    // Comparisons give -1 in the lanes where they hold.
    Lanes greaterBefore = {};
    for (size_t b = 0; b < own; ++b) {
      Lanes kj;
      __builtin_memcpy(&kj, keys + 8 * b, sizeof kj);
      greaterBefore += kj > ki;
    }
    Lanes kj;
    __builtin_memcpy(&kj, keys + 8 * own, sizeof kj);
    const int32_t at = static_cast<int32_t>(i % 8);
    const Lanes before = lane < (Lanes){at, at, at, at, at, at, at, at};
    Lanes smaller = (before & (kj <= ki)) | (~before & (kj < ki));
    for (size_t b = own + 1; b < blocks; ++b) {
      __builtin_memcpy(&kj, keys + 8 * b, sizeof kj);
      smaller += kj < ki;
    }
    int32_t r = static_cast<int32_t>(8 * own);
    for (int l = 0; l < 8; ++l) r += greaterBefore[l] - smaller[l];
    rank[i] = r;
  }
}

void sortByDistance(std::vector<SensorContact*>& contacts) {
  const size_t n = contacts.size();
  if (n <= 16) {
    for (size_t i = 1; i < n; ++i) {
      SensorContact* c = contacts[i];
      size_t j = i;
      for (; j > 0 && byDistance(c, contacts[j - 1]); --j) contacts[j] = contacts[j - 1];
      contacts[j] = c;
    }
    return;
  }
  SortScratch& s = sortScratch();
  s.copy.assign(contacts.begin(), contacts.end());
  if (n <= kRankLimit) {
    const size_t padded = (n + 7) & ~size_t{7};
    s.keys.resize(2 * padded);
    int32_t* keys = s.keys.data();
    int32_t* rank = keys + padded;
    // Flipping the top bit keeps the order of the bit patterns as unsigned numbers.
    for (size_t i = 0; i < n; ++i)
      keys[i] = std::bit_cast<int32_t>(std::bit_cast<uint32_t>(s.copy[i]->squaredDistance) ^ 0x80000000u);
    for (size_t i = n; i < padded; ++i) keys[i] = INT32_MAX;
    rankKeys(keys, n, rank);
    for (size_t i = 0; i < n; ++i) contacts[rank[i]] = s.copy[i];
    return;
  }
  s.wide.clear();
  for (size_t i = 0; i < n; ++i)
    s.wide.push_back(static_cast<uint64_t>(std::bit_cast<uint32_t>(s.copy[i]->squaredDistance)) << 32 | i);
  std::sort(s.wide.begin(), s.wide.end());
  for (size_t i = 0; i < n; ++i) contacts[i] = s.copy[s.wide[i] & 0xFFFFFFFFu];
}

void finishRecord(SensorRecord& r) {
  CWorldEntity* e = r.entity;
  if (!e->contacts.empty()) {
    sortByDistance(e->contacts);
    if (e->contacts.front()->squaredDistance < 64.0f) e->closeContact = e->contacts.front();
  }
  e->friendlyTarget = r.newFriendly;
  e->enemyTarget = r.newEnemy;
  e->markedContact = r.newMarked;
  if (r.newTarget) {
    e->SetTarget(r.newTarget, true);
  } else if (r.previousTarget) {
    if (r.previousTarget == r.previousFriendly)
      e->SelectNearestContact(0);
    else
      e->SelectNearestContactExcept(0);
  }
  if (!e->IsSensorActive()) e->enabled = 0;
}

}  // namespace

void SensorPass() {
  PassState& s = pass();
  const int registered = qEntCount();
  s.first.clear();
  s.first.reserve(static_cast<size_t>(registered) + 2);  // no reallocation: records are pointed at
  s.masters.clear();
  s.members.clear();
  CWorldEntity* p = GetPlayerMech();
  CWorldEntity* dbg = GetDebugVehicle();
  CWorldEntity* followed = GetFollowedEntity();
  s.player = p;

  // Without a player (no pilot yet) the pass runs without the player's pairs.
  if (p) {
    addRecord(s, p);
    p->enabled = 0;
  }
  if (dbg) {
    dbg->enabled = 0;
    resetEntity(dbg);
  }
  if (followed && followed != p && followed != dbg) addRecord(s, followed);
  for (int i = 0; i < registered; ++i) {
    CQMovingEntity* e = qEntAt(i);
    if (e == followed || e == p || e == dbg) continue;
    CWorldEntity* w = e->AsWorldEntity();
    if (w && w->IsAlive()) {
      addRecord(s, e);
    } else {
      e->enabled = 0;
      if (w) resetEntity(w);
    }
  }

  const std::vector<CNamedEntity*>& named = NamedEntityList();
  s.second.clear();
  s.second.reserve(named.size());
  for (CNamedEntity* n : named) {
    if (!n || !n->alive) continue;
    n->UpdateIfAttached();
    s.second.push_back(makeRecord(n, p));
    sortIntoShareLists(s, &s.second.back());
    n->enabled = 1;
    clearForPass(n);
  }

  const size_t count = s.first.size();
  size_t generic = 0;
  if (p && count > 0) {
    SensorRecord& pr = s.first[0];
    for (size_t j = 1; j < count; ++j) playerPair(pr, s.first[j]);
    for (SensorRecord& x : s.second) playerPair(pr, x);
    size_t i = 1;
    for (; i < count && (s.first[i].flags & REC_LANCEMATE); ++i) {
      for (size_t j = i + 1; j < count; ++j) lancematePair(s.first[i], s.first[j]);
      for (SensorRecord& x : s.second) lancematePair(s.first[i], x);
    }
    generic = i;
  }
  if (generic < count) {
    // Most pairs are out of range both ways: they are found without a branch over the
    // positions side by side, and only the others are visited, in the same order.
    const size_t total = count + s.second.size();
    s.px.resize(total);
    s.py.resize(total);
    s.pz.resize(total);
    s.rangeSq.resize(total);
    s.near.resize(total);
    for (size_t k = 0; k < total; ++k) {
      const SensorRecord& r = k < count ? s.first[k] : s.second[k - count];
      s.px[k] = r.position.x;
      s.py[k] = r.position.y;
      s.pz[k] = r.position.z;
      s.rangeSq[k] = r.entity->effectiveRangeSq;
    }
    const float* px = s.px.data();
    const float* py = s.py.data();
    const float* pz = s.pz.data();
    const float* rangeSq = s.rangeSq.data();
    uint32_t* near = s.near.data();
    for (size_t i = generic; i < count; ++i) {
      const float ax = px[i], ay = py[i], az = pz[i], ra = rangeSq[i];
      size_t found = 0;
      for (size_t j = i + 1; j < total; ++j) {
        const float vx = px[j] - ax, vy = py[j] - ay, vz = pz[j] - az;
        const float d2 = vx * vx + vy * vy + vz * vz;
        near[found] = static_cast<uint32_t>(j);
        found += static_cast<size_t>((d2 < ra) | (d2 < rangeSq[j]));
      }
      SensorRecord& a = s.first[i];
      for (size_t k = 0; k < found; ++k) {
        const size_t j = near[k];
        genericPair(a, j < count ? s.first[j] : s.second[j - count]);
      }
    }
  }

  if (!s.masters.empty()) {
    const size_t atLeast = static_cast<size_t>(registered);
    if (gSensorShareTable.size() < atLeast) gSensorShareTable.resize(atLeast, nullptr);
    for (SensorRecord* m : s.masters) shareMerge(s, *m);
  }

  for (SensorRecord& r : s.first) finishRecord(r);

  if (followed) {
    for (SensorContact* c : followed->contacts) {
      if (c->squaredDistance > followed->effectiveRangeSq) break;
      CWorldEntity* w = c->GetEntity();
      CVehicle* v = w ? w->AsVehicle() : nullptr;
      if (CGroundVehicle* g = v ? v->AsGroundVehicle() : nullptr) {
        g->PlayEngineSound();
        break;
      }
    }
  }
  s.first.clear();
  s.second.clear();
  s.masters.clear();
  s.members.clear();
  s.player = nullptr;
}
