// Entities bound to scene nodes, the moving entity's integration and ground zone, and the
// registry that updates every moving entity once a frame.
#include "qEntity.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qError.h"

namespace {

// Handed out by address where there is no velocity or position, so those calls return a readable
// vector instead of null.
const qVec3 kZero{0, 0, 0};

// The length is bounded by 36 because a description that fills its array has no terminating zero.
std::string describe(const gw_node* n) { return n ? std::string(n->description, strnlen(n->description, 36)) : ""; }

// A marker child found in the node's subtree, or made and linked under the node.
gw_node* findOrMakeMarker(gw_node* node, const char* name) {
  // Looking first means that attaching to the same node again reuses its markers instead of adding
  // new ones.
  if (gw_node* found = gwNodeFindByName(node, name)) return found;
  gw_node* marker = gwObject3DNew();
  gwNodeSetDescription(marker, name);
  if (gwNodeAddChild(node, marker) != 0) {
    // A marker that could not be linked has no parent to keep it, so it is freed here.
    gwNodeFree(marker);
    return nullptr;
  }
  return marker;
}

// The translation row of an Object3d's cached world matrix, rebuilt when stale.
const qVec3* cachedWorldPosition(gw_node* n) {
  if (!n || n->class_type != GW_CLASS_OBJECT3D || !n->class_data) return &kZero;
  auto* o = static_cast<gw_object3d*>(n->class_data);
  // The build is run for what it leaves in the node's cached world matrix; its result on the stack
  // is dropped by the pop. A fresh cache skips the work.
  if (o->flags & GW_OBJ_WORLD_STALE) {
    qMat34 level;
    qMatPushUse(&level);
    qMatIdentity();
    gwNodeBuildNodeToAncestorMatrix(n, 1);
    qMatPop();
  }
  return &o->world.T;
}

// The entities are held by plain pointer and leave the list when they unregister. cursor and walk
// are indexes into it, so whatever adds, removes or reorders entries sets both back to 0.
struct Registry {
  std::vector<CQMovingEntity*> entities;
  size_t cursor = 0;  // where the next update's walk starts
  size_t walk = 0;    // the entity being updated
  // With a positive budget this is the number of uses left in the current update. With a negative
  // one it climbs by one per update: for -3 it goes -3, -2, -1 and back to -3, and -1 is the
  // update in which one use is allowed.
  int counter = 0;
  int budget = 64;
  int inUpdate = 0;
  Registry() { entities.reserve(64); }
};

Registry& registry() {
  // Built on first use, so an entity made during static initialisation finds the registry ready.
  static Registry r;
  return r;
}

}  // namespace

// ---- CQEntity ---------------------------------------------------------------------------------

CQEntity::CQEntity(gw_node* node) {
  if (node) CQEntity::Attach(node);
}

CQEntity::~CQEntity() { CQEntity::Attach(nullptr); }

gw_node* CQEntity::Attach(gw_node* node, const char* name, const char* centroidName, const char* targetName) {
  // Null detaches: the pointers are cleared, but the old node and its markers stay in the scene
  // untouched.
  node_ = node;
  if (!node) {
    target_ = centroid_ = nullptr;
    matrix_ = nullptr;
    return nullptr;
  }
  if (!centroidName) centroidName = "centroid";
  if (!targetName) targetName = "target";
  matrix_ = gwObject3DGetMatrix(node);
  if (name) gwNodeSetDescription(node, name);
  centroid_ = findOrMakeMarker(node, centroidName);
  // A missing marker is reported and the attach goes on; UpdateMarkers skips a null marker, and
  // its world position reads as zero.
  if (!centroid_) Q_REPORT(QERR_FAILURE, "Could not create a centroid node for node \"%s\"", describe(node).c_str());
  target_ = findOrMakeMarker(node, targetName);
  if (!target_) Q_REPORT(QERR_FAILURE, "Could not create a target node for node \"%s\"", describe(node).c_str());
  return UpdateIfAttached();
}

void CQEntity::GetVelocity(qVec3* out) {
  if (out) *out = *VelocityPtr();
}

const qVec3* CQEntity::VelocityPtr() { return &kZero; }

void CQEntity::GetForward(qVec3* out) {
  // Forward is the negated Z row of the matrix, or zero when nothing is attached.
  if (!out) return;
  *out = matrix_ ? qVec3{-matrix_->Z.x, -matrix_->Z.y, -matrix_->Z.z} : kZero;
}

void CQEntity::GetForwardXZ(qVec3* out) {
  if (!out) return;
  GetForward(out);
  out->y = 0;
  Vec3Normalize(out);
}

void CQEntity::SetPosition(const qVec3* position) {
  if (!node_ || !position) return;
  gwObject3DSetTranslate(node_, position->x, position->y, position->z);
  UpdateIfAttached();
}

void CQEntity::Update() {
  if (!node_ || !matrix_) return;
  // The matrix may have been written through the pointer, as Integrate does, so it is given to the
  // node again before the markers are rebuilt from it.
  gwObject3DSetMatrix(node_, matrix_);
  UpdateMarkers();
}

CQMovingEntity* CQEntity::AsMovingEntity() { return nullptr; }
const CQMovingEntity* CQEntity::AsMovingEntity() const { return nullptr; }
const CWorldEntity* CQEntity::AsWorldEntity() const { return nullptr; }
CWorldEntity* CQEntity::AsWorldEntity() { return nullptr; }

void CQEntity::SetName(const char* name) {
  if (node_ && name) gwNodeSetDescription(node_, name);
}

int CQEntity::SetZoneID(int zone) { return gwNodeSetZoneID(node_, zone); }

void CQEntity::SetGroundInfo(const uint32_t* word, int zone) {
  // A null word keeps the old ground word, while the zone is set in either case.
  if (word) groundWord_ = *word;
  SetZoneID(zone);
}

void CQEntity::UpdateMarkers() {
  qMat34 level;
  // One pushed level serves both markers. It is reset to identity before each build, so that the
  // target's chain does not carry over into the centroid's.
  qMatPushUse(&level);
  if (target_) {
    qMatIdentity();
    gwNodeBuildNodeToAncestorMatrix(target_, 3);
  }
  if (centroid_) {
    qMatIdentity();
    gwNodeBuildNodeToAncestorMatrix(centroid_, 3);
  }
  qMatPop();
}

gw_node* CQEntity::UpdateIfAttached() {
  // A node without a parent is not updated yet, so attaching or moving it leaves its markers'
  // matrices as they were until it is linked and updated.
  if (node_ && node_->parent_count > 0) Update();
  return node_;
}

const qVec3* CQEntity::GetWorldPosition() { return cachedWorldPosition(node_); }
const qVec3* CQEntity::GetTargetWorldPosition() { return cachedWorldPosition(target_); }

void CQEntity::SetTarget(gw_node* target) {
  target_ = target;
  UpdateMarkers();
}

// ---- CQMovingEntity ---------------------------------------------------------------------------

CQMovingEntity::CQMovingEntity(gw_node* node) : CQEntity(nullptr) {
  // The base was given null so that the attach happens here, once velocity, forward and the other
  // members of this class exist. An entity made without a node is not registered by this
  // constructor.
  if (node) {
    Attach(node);
    qEntRegister(this);
  }
}

CQMovingEntity::~CQMovingEntity() {
  CQEntity::Attach(nullptr);
  // Also fine for an entity that was not registered: nothing is erased and the walk merely starts
  // again from index 0.
  qEntUnregister(this);
}

const qVec3* CQMovingEntity::VelocityPtr() { return &velocity; }
void CQMovingEntity::GetForward(qVec3* out) {
  if (out) *out = forward;
}
void CQMovingEntity::GetForwardXZ(qVec3* out) {
  if (out) *out = forwardFlat;
}

void CQMovingEntity::Update() {
  CQEntity::Update();
  // The forward vectors are cached here, so the getters above return the direction as of the last
  // update, not one read from the matrix at the call.
  CQEntity::GetForward(&forward);
  forwardFlat = {forward.x, 0, forward.z};
  Vec3Normalize(&forwardFlat);
}

CQMovingEntity* CQMovingEntity::AsMovingEntity() { return this; }
const CQMovingEntity* CQMovingEntity::AsMovingEntity() const { return this; }

int CQMovingEntity::NotifyShutdown() { return 1; }

void CQMovingEntity::Integrate(float dt) {
  if (!node_ || !matrix_) return;
  // The exponential of half the rotation vector is the quaternion of the whole turn: 2 radians a
  // second about y for 0.5 s gives a half of 0.5 and a turn of 1 radian.
  const qVec3 half{angularVelocity.x * dt * 0.5f, angularVelocity.y * dt * 0.5f, angularVelocity.z * dt * 0.5f};
  qQuat step, turned;
  qQuatExp(&half, &step);
  qQuatMultiply(&step, &orientation, &turned);
  // Normalised in every step, because rounding in repeated products would let the length drift
  // away from 1 and spoil the rotation.
  qQuatNormalize(&turned, &orientation);
  // The velocity is turned by the new orientation, so this step already moves along the new
  // heading.
  qQuatRotateVector(&orientation, &localVelocity, &velocity);
  gwObject3DAddTranslate(node_, velocity.x * dt, velocity.y * dt, velocity.z * dt);
  qQuatToMatrix(&orientation, matrix_);
  UpdateIfAttached();
}

int CQMovingEntity::UpdateZone(gw_node* world, const gw_zone_set* filter) {
  if (!node_) return 0;
  qVec3 p;
  if (int rc = gwNodeGetWorldPosition(node_, &p)) return rc;
  // The probe starts 10 above the node, so that ground level with the node or slightly above it
  // still lies below the point.
  p.y += 10;
  // Copied by value, because the pointer refers to the filter in force, which is replaced below
  // and put back after the probe.
  const gw_zone_set saved = *gModGetZoneFilter();
  gw_zone_set off;
  gModZoneSetClear(&off);
  gModSetZoneFilter(&off);
  // The node's own altitude flag is off during the probe, so the entity is not taken for its own
  // ground. Just the saved bit is set again, so a node that lacked the flag does not gain it.
  const uint32_t altitude = node_->flags & GW_NODE_ALTITUDE_SURFACE;
  node_->flags &= ~GW_NODE_ALTITUDE_SURFACE;
  gw_di_result result;
  result.count = 0;
  gwDIPoint(world, &result, p.x, p.y, p.z);
  node_->flags |= altitude;
  gModSetZoneFilter(&saved);
  const gw_di_hit* ground = nullptr;
  // Takes the first hit that has no material or whose soil is not 1; hits with soil 1 are passed
  // over.
  for (int i = 0; i < result.count && !ground; ++i)
    if (!result.hits[i].material || result.hits[i].material->soil != 1) ground = &result.hits[i];
  if (!ground) {
    qErrReport(QERR_WARNING, "qEntity\\qent_init", __LINE__,
               "No ground intersections for node \"%s\", zone information invalid.", describe(node_).c_str());
    return 1;
  }
  groundWord_ = ground->attribute;
  gw_zone_set word;
  // The ground word's bytes are read as a zone set, so that type must not be larger than the word.
  // Copying avoids reading it through a pointer of another type.
  std::memcpy(&word, &groundWord_, sizeof word);
  int zone = -1;
  if (filter) zone = gModZoneSetMatch(&word, filter);
  // Without a filter, or when nothing in it matches, the first zone of the ground word is used.
  if (zone < 0) zone = word.ids[0];
  gwNodeSetZoneID(node_, zone);
  return 0;
}

// ---- the registry -----------------------------------------------------------------------------

void qEntRegister(CQMovingEntity* entity) {
  if (!entity) return;
  Registry& r = registry();
  r.entities.push_back(entity);
  r.cursor = r.walk = 0;
}

void qEntUnregister(CQMovingEntity* entity) {
  Registry& r = registry();
  for (auto it = r.entities.begin(); it != r.entities.end(); ++it)
    if (*it == entity) {
      // Erasing invalidates the iterator, so the loop has to end here.
      r.entities.erase(it);
      break;
    }
  r.cursor = r.walk = 0;
}

int qEntCount() { return static_cast<int>(registry().entities.size()); }

CQMovingEntity* qEntAt(int index) {
  Registry& r = registry();
  return index >= 0 && static_cast<size_t>(index) < r.entities.size() ? r.entities[index] : nullptr;
}

void qEntSort(qEntLessFn less) {
  Registry& r = registry();
  if (!less || r.entities.size() < 2) return;
  // A stable sort, so entities that compare equal keep their order and do not change places from
  // one sort to the next.
  std::stable_sort(r.entities.begin(), r.entities.end(), less);
  r.cursor = r.walk = 0;
}

CQMovingEntity* qEntFindByName(const char* name) {
  if (!name) return nullptr;
  for (CQMovingEntity* e : registry().entities) {
    gw_node* n = e->GetNode();
    // The comparison stops at the size of the description, which may lack a terminator. Entities
    // without a node are passed over.
    if (n && std::strncmp(n->description, name, sizeof n->description) == 0) return e;
  }
  return nullptr;
}

void qEntUpdateAll(float dt) {
  Registry& r = registry();
  // An entity's step that calls back into the update returns here, so no entity is moved twice by
  // nesting.
  if (r.inUpdate || r.entities.empty()) return;
  r.inUpdate = 1;
  // Zero or more refills the counter at each update. A negative budget spreads one use over
  // several updates, and the counter returns to the budget once it reaches 0.
  if (r.budget >= 0) {
    r.counter = r.budget;
  } else if (++r.counter >= 0) {
    r.counter = r.budget;
  }
  const size_t start = r.cursor < r.entities.size() ? r.cursor : 0;
  const size_t n = r.entities.size();
  for (size_t k = 0; k < n; ++k) {
    // Wraps round the list from the cursor: with three entities and a start of 2 the order is 2,
    // 0, 1. n is read once, so if none leave, an entity added during the walk waits for the next
    // update.
    const size_t i = (start + k) % n;
    if (i >= r.entities.size()) continue;  // the registry shrank under an entity's step
    r.walk = i;
    CQMovingEntity* e = r.entities[i];
    if (e->enabled) e->Integrate(dt);
  }
  // Moves the start on by one, so each entity gets its turn at the front. If BudgetUse set the
  // cursor to entity 3 of 5, the next update starts at 4, right after the last one served.
  if (!r.entities.empty()) r.cursor = (r.cursor + 1) % r.entities.size();
  r.inUpdate = 0;
}

int qEntBudgetAvailable() {
  const Registry& r = registry();
  // Outside an update there is no limit, and qEntBudgetUse counts nothing there.
  if (!r.inUpdate) return 1;
  return r.budget > 0 ? r.counter > 0 : r.counter == -1;
}

void qEntBudgetUse() {
  Registry& r = registry();
  if (!r.inUpdate) return;
  if (r.budget > 0 && r.counter > 0) {
    --r.counter;
  } else if (r.budget <= 0 && r.counter == -1) {
    ++r.counter;
  } else {
    // Nothing was left to use, so the cursor stays with the last entity that did get a share.
    return;
  }
  r.cursor = r.walk;
}

void qEntDestroyAll() {
  Registry& r = registry();
  // All entities are told before the first is deleted, so each can still reach the others. The
  // size is read again on each pass in case the list changes meanwhile.
  for (size_t i = 0; i < r.entities.size(); ++i) r.entities[i]->NotifyShutdown();
  while (!r.entities.empty()) {
    CQMovingEntity* first = r.entities.front();
    // Deleting relies on the destructor to unregister the entity, which shortens the list.
    // Registered entities therefore have to come from new by the time this is called.
    delete first;
    // An entity whose destructor did not unregister it must not hold the loop.
    if (!r.entities.empty() && r.entities.front() == first) r.entities.erase(r.entities.begin());
  }
  r.cursor = r.walk = 0;
}
