// The body part base: binding, tagging, armour and internal structure, hits, critical hits,
// destruction with its effects, stubs and lost equipment.
#include "mech/mechParts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/eventLog.h"
#include "common/options.h"
#include "common/worldState.h"
#include "entity/nodeObjectRef.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechMath.h"
#include "mech/mechReader.h"
#include "qEffect.h"
#include "qError.h"
#include "qNetwork.h"
#include "qRandom.h"
#include "qSound.h"
#include "qWeapon.h"

using namespace mechmath;

namespace {

constexpr int kAlertDamaged = 1;  // the cockpit alert "damaged"

PartWeaponValuesFn gWeaponValues = nullptr;

// The division gives 0 to 1 with both ends included, as long as qRand stays within 0 to 32767.
float rand01() { return float(qRand()) / 32767.0f; }

// Equipment ids of the two heat sink kinds. Losses of these go to the mech's heat sink store
// instead of its equipment counts, so the loops over items below test for them.
constexpr int kHeatSinkSingle = 9;
constexpr int kHeatSinkDouble = 10;
constexpr int kMaxDepth = 256;
// At 1 the factor changes nothing: beams with and without bit 2 give the same heat.
constexpr float kGlobalHeatFactor = 1.0f;

// Visits a node before its children. The depth limit stops the recursion should a tree be damaged
// or loop back on itself; a null node is simply skipped, so callers need not test for it.
template <class Fn>
void forSubtree(gw_node* n, Fn&& fn, int depth = 0) {
  if (!n || depth > kMaxDepth) return;
  fn(n);
  for (int i = 0; i < n->child_count; ++i) forSubtree(n->children[i], fn, depth + 1);
}

bool isEquipment(const CSalvageItem* item) { return item && item->GetKind() == SALVAGE_EQUIPMENT; }

}  // namespace

void SetPartWeaponValuesSource(PartWeaponValuesFn fn) { gWeaponValues = fn; }

// The values start at zero and the source's return value is not looked at, so whatever the source
// leaves unwritten stays 0.
PartWeaponValues GetPartWeaponValues(const QWepType* type) {
  PartWeaponValues v;
  if (type && gWeaponValues) gWeaponValues(type, &v);
  return v;
}

// True in a network session, or when the current pilot's record is of kind 3 even without a
// session. OnHit tests the record kind alone, so the two conditions are not interchangeable.
bool MechNetworkGame() {
  NetSessionInfo info{};
  if (qNetGetSessionInfo(&info)) return true;
  return IsPilotProfileCurrent() && GetPilotRecordKind() == 3;
}

// ---- the mech's side ------------------------------------------------------------------------

void CMech::AddPart(CMechPart* part) {
  // A part is entered once even if its Init runs again, so loops over the list do not handle it
  // twice.
  if (part && std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
}

// Takes the pointer off the list without deleting the part.
void CMech::RemovePart(CMechPart* part) { parts.erase(std::remove(parts.begin(), parts.end(), part), parts.end()); }

CMechPart* CMech::FindPart(int partId) const {
  for (CMechPart* p : parts)
    if (p->PartId() == partId) return p;
  return nullptr;
}

// The side torsos are sections of the torso part, so their ids 7 and 8 lead to it. Ids outside 1
// to 15 give null, which keeps out id 0, the id of a part built without a descriptor.
CMechPart* CMech::GetPart(int id) {
  if (id == PART_LTORSO || id == PART_RTORSO) return FindPart(PART_TORSO);
  return id >= 1 && id <= 15 ? FindPart(id) : nullptr;
}

int CMech::GetChassisId() const { return chassisData ? chassisData->chassisId : -1; }

bool CMech::HasPart(int part) const { return FindPart(part) != nullptr; }

// A part that was never registered counts as not destroyed; use HasPart to tell the two apart.
bool CMech::IsPartDestroyed(int part) const {
  const CMechPart* p = FindPart(part);
  return p && p->destroyed;
}

const CMechConfig* CMech::GetFittedConfig() const { return config; }

// The item's location is compared as it stands, and callers pass the part id from a node's tag, so
// both must use the same numbering.
bool CMech::HasEquipmentAt(int equipmentId, int location) const {
  if (!config) return false;
  for (const CSalvageItem* item : config->Items())
    if (isEquipment(item) && item->GetId() == equipmentId && item->location == location) return true;
  return false;
}

// Unknown ids are ignored and a count stops at 0, so reporting a loss too often cannot make it
// negative.
void CMech::LoseEquipment(int equipmentId) {
  if (equipmentId >= 0 && equipmentId < 15 && equipmentCounts[equipmentId] > 0) --equipmentCounts[equipmentId];
}

// ---- construction -------------------------------------------------------------------------

CMechPart::CMechPart(CMech* owner) : mech(owner) {}

// Without a descriptor the part keeps id 0 and no node. With one, tree 0's node is bound and
// drives the pose; tree 1's node is just remembered and tagged until SetModelVariant switches to
// it.
CMechPart::CMechPart(CMech* owner, const CMechPartDescriptor* descriptor) : mech(owner) {
  if (!descriptor) return;
  partId = descriptor->partId;
  const char* name = descriptor->name ? descriptor->name : CMechLib::PartName(partId);
  if (owner) {
    for (int t = 0; t < 2; ++t)
      modelNodes[t] = owner->modelTrees[t] ? gwNodeFindSubNode(owner->modelTrees[t], name) : nullptr;
  }
  if (!modelNodes[0]) {
    Q_REPORT(QERR_WARNING, "Mech part %s (id %d) has no node in the model", name, partId);
  }
  BindNode(modelNodes[0]);
  if (modelNodes[0]) TagNode(partId, modelNodes[0]);
  // Both trees may yield the same node; tagging it once is enough.
  if (modelNodes[1] && modelNodes[1] != modelNodes[0]) TagNode(partId, modelNodes[1]);
}

CMechPart::~CMechPart() {
  // The callback is removed before the stop, so that stopping cannot call OnEffectStopped with a
  // part that is being destroyed.
  for (QEffAnimation** e : {&destroyEffect, &stubEffect}) {
    if (*e) {
      qEffAnimSetCallback(*e, nullptr, nullptr);
      qEffAnimStop(*e);
      *e = nullptr;
    }
  }
  // Each tagged node holds a pointer to this part, so the bound subtree must lose its tags before
  // the object is gone.
  if (node) {
    gwNodeSetDescription(node, "deletedpart");
    gwNodeEnablePreRenderHook(node, 0);
    gwNodeEnablePostRenderHook(node, 0);
    UntagNode(node);
  }
}

void CMech::SetPartLightsOn(bool on) {
  if (!alive) return;
  // Only the six main parts are asked; the leg has its own SetLightOn.
  CMechPart* parts[] = {legs[0], legs[1], arms[0], arms[1], head, torso};
  for (CMechPart* part : parts)
    if (part) part->SetLightOn(on);
}

// Finds the mech through the parent node on first need and keeps it. After a non-null result the
// member mech is set, which is why other methods call this once and then use mech directly.
CMech* CMechPart::GetMech() {
  if (mech || !node) return mech;
  gw_node* parent = node->parent_count > 0 ? node->parents[0] : nullptr;
  if (parent) mech = CNodeObjectRef(parent).AsMech();
  return mech;
}

bool CMechPart::Init() {
  CMech* m = GetMech();
  if (!m || !node) return false;
  m->AddPart(this);
  // With a null configuration the base method returns false and changes nothing, so armour and
  // structure stay at 0 until a real configuration is applied. The result does not affect Init.
  SetupFromConfig(nullptr);
  return true;
}

int CMechPart::LocationOf(int id) {
  switch (id) {
    case PART_TORSO: return CMechConfig::CT_FRONT;
    case PART_LARM: return CMechConfig::LARM;
    case PART_RARM: return CMechConfig::RARM;
    case PART_LTHIGH: return CMechConfig::LLEG;
    case PART_RTHIGH: return CMechConfig::RLEG;
    case PART_HEAD: return CMechConfig::HEAD;
    case PART_LTORSO: return CMechConfig::LT_FRONT;
    case PART_RTORSO: return CMechConfig::RT_FRONT;
    default: return -1;
  }
}

bool CMechPart::SetupFromConfig(const CMechConfig* config) {
  if (!config) return false;
  // The node's tag takes precedence over partId; partId serves only when no node is bound.
  const int id = node ? int(node->kind_bits & NODE_KIND_PART) : partId;
  const int loc = LocationOf(id);
  const int chassis = GetMech() ? mech->chassis : -1;
  int points = 0;
  // The cases are armour locations, not part ids: front and rear of the torso share a structure
  // value, and the head has a fixed 3 points.
  switch (loc) {
    case 0:
    case 3: points = CMechLib::InternalCentreTorso(chassis); break;
    case 6: points = 3; break;
    case 7:
    case 8: points = CMechLib::InternalArm(chassis); break;
    case 9:
    case 10: points = CMechLib::InternalLeg(chassis); break;
    case 1:
    case 2:
    case 4:
    case 5: points = CMechLib::InternalSideTorso(chassis); break;
    default: break;
  }
  // The scale is 100 divided by the points, so more points mean less loss per unit of damage. The
  // head's 3 points give about 33.3, 20 points give 5. Locations without points get 1.
  internalScale = points ? 1.0f / (float(points) * 0.01f) : 1.0f;
  internal = 1.0f;
  const int armourPoints = loc >= 0 ? config->armorPoints[loc] : 0;
  armour = 1.0f;
  // Armour starts at 1 whatever the points are. Zero points take the scale of a single point, 100,
  // so damage of 0.01 already removes 0.62 of it.
  armourScale = armourPoints ? 1.0f / (float(armourPoints) * 0.01f) : 100.0f;
  return true;
}

// The node and its matrix are set or cleared together. Other methods rely on this and use
// localMatrix after testing only node.
bool CMechPart::BindNode(gw_node* target) {
  if (target && target->class_type == GW_CLASS_OBJECT3D) {
    node = target;
    localMatrix = gwObject3DGetMatrix(target);
  } else {
    node = nullptr;
    localMatrix = nullptr;
  }
  return node != nullptr;
}

void CMechPart::TagNode(int id, gw_node* target) {
  forSubtree(target ? target : node, [&](gw_node* n) {
    // The kind bits are replaced, not merged: flags set on the node earlier are lost. The owner
    // pointer written next is what ChildDepth follows from a node back to its part.
    n->kind_bits = uint32_t(id);
    n->environment_data = this;
    gwNodeSetActionCallback(n, nullptr);
  });
}

void CMechPart::UntagNode(gw_node* target) {
  forSubtree(target, [](gw_node* n) {
    n->kind_bits = 0;
    n->environment_data = nullptr;
  });
}

// Unlike UntagNode this also drops the hit callbacks, so a piece that has come off no longer
// passes hits to the part. Null is accepted.
void CMechPart::ClearTags(gw_node* target, bool toDebris) {
  if (!target) return;
  if (toDebris && GetMech()) mech->AddDebris(target);
  forSubtree(target, [](gw_node* n) {
    n->kind_bits = 0;
    n->environment_data = nullptr;
    n->hit_callbacks = nullptr;
  });
}

// Counts the part levels from this part down to a target node. With a foot under a calf under a
// thigh, the thigh starting at 0 asks the calf at 1, which finds the foot among its direct
// children and returns 2.
int CMechPart::ChildDepth(gw_node* target, bool searchChildren, int depth) {
  if (!target || !node) return depth;
  for (int i = 0; i < target->parent_count; ++i)
    if (target->parents[i] == node) return depth + 1;
  if (!searchChildren) return depth;
  int best = depth;
  for (int i = 0; i < node->child_count; ++i) {
    gw_node* c = node->children[i];
    // The owner pointer is read as a part only where the kind bits carry a part id.
    auto* other = (c->kind_bits & NODE_KIND_PART) ? static_cast<CMechPart*>(c->environment_data) : nullptr;
    // Only the bound node of another part leads on; further nodes tagged with this part or lying
    // deeper inside another are passed over.
    if (other && other != this && other->node == c) best = std::max(best, other->ChildDepth(target, true, depth + 1));
  }
  return best;
}

void CMechPart::Update(float /*dt*/) {
  CMech* m = GetMech();
  if (!m || !node) return;
  const bool before = submerged != 0;
  bool under = false;
  CMechLeg* l = m->legs[0];
  CMechLeg* r = m->legs[1];
  // Both feet must stand in water before the part's origin is compared with the water level, and
  // the left foot's level serves for both. With a leg missing the part counts as dry.
  if (l && r && l->foot && r->foot && l->foot->inWater && r->foot->inWater) {
    under = GetWorldMatrix().T.y < l->foot->waterLevel;
  }
  submerged = under ? 1 : 0;
  // The weapon display is refreshed on a change only, not on each update.
  if (before != under && m->viewedWithHud) m->RefreshHudWeapons("water");
}

void CMechPart::ApplyTransform() {
  if (node && localMatrix) gwObject3DSetMatrix(node, localMatrix);
}

void CMechPart::SetPendingTransform(const qVec3* translation, const qQuat& rotation) {
  if (destroyed || !node) return;
  pendingTranslation = translation ? *translation : localMatrix->T;
  pendingRotation = rotation;
  pendingSet = 1;
  // These neutral arguments only trigger the call. In the base method the pending values set above
  // win, and the zero and identity are not written.
  const qVec3 zero{};
  const qQuat one = quatIdentity();
  SetWorldTransform(&zero, &one);
}

// A pending transform is used up by one call and replaces that call's arguments. Otherwise a null
// translation or rotation leaves that half of the matrix alone.
void CMechPart::SetWorldTransform(const qVec3* translation, const qQuat* rotation) {
  if (!node || !localMatrix) return;
  if (pendingSet) {
    localMatrix->T = pendingTranslation;
    qQuatToMatrix(&pendingRotation, localMatrix);
    // The qualified call bypasses overrides such as the torso's, so the pending pose reaches the
    // node exactly as stored.
    CMechPart::ApplyTransform();
    pendingSet = 0;
    pendingTranslation = {};
    pendingRotation = quatIdentity();
    return;
  }
  if (translation) localMatrix->T = *translation;
  if (rotation) qQuatToMatrix(rotation, localMatrix);
  ApplyTransform();
}

qMat34 CMechPart::GetWorldMatrix() const { return node ? nodeWorldMatrix(node) : identity(); }

void CMechPart::PlaceNodeFromMatrix(const qMat34& m, gw_node* target) {
  if (!target) return;
  qVec3 angles;
  qMatToEuler(&m, &angles);
  gwObject3DSetTranslate(target, m.T.x, m.T.y, m.T.z);
  gwObject3DSetRotate(target, angles.x, angles.y, angles.z);
}

bool CMechPart::HasEquipment(int equipmentId) {
  return node && GetMech() && mech->HasEquipmentAt(equipmentId, int(node->kind_bits & NODE_KIND_PART));
}

gw_node* CMechPart::GetNodeChild(int index) const {
  return node && index >= 0 && index < node->child_count ? node->children[index] : nullptr;
}

float CMechPart::SetLightOn(bool on) {
  if (node) {
    if (on) {
      const qVec3 red{1, 0, 0};
      // The tint grows with lost structure: none at 1, 0.45 at 0.25 and 0.6 at 0.
      gwObject3DSetTintColor(node, &red, (1.0f - internal) * 0.6f);
    }
    gwObject3DSetTint(node, on ? 1 : 0);
  }
  return internal;
}

void CMechPart::SetModelVariant(int variant) {
  if (variant < 0 || variant > 1) return;
  gw_node* target = modelNodes[variant];
  // Once the part is lost, the other variant's node is switched off, so that changing models does
  // not bring the limb back.
  if (destroyed) {
    if (target && target != node) gwNodeSetActive(target, 0);
    return;
  }
  if (target && target != node) {
    // The pose must be copied before BindNode, which makes localMatrix refer to the new node.
    if (localMatrix && target->class_type == GW_CLASS_OBJECT3D) gwObject3DSetMatrix(target, localMatrix);
    BindNode(target);
  }
}

void CMechPart::OnWeaponFired(const QWepType* type) {
  if (!type || !GetMech()) return;
  const PartWeaponValues v = GetPartWeaponValues(type);
  // Bit 1 of the flags marks a beam.
  if (type->flags & 0x2) {
    // Beams heat the mech and do not kick; bit 2 scales by the global heat factor.
    mech->AddHeat((type->flags & 0x4) ? v.heat * kGlobalHeatFactor : v.heat);
    return;
  }
  mech->AddHeat(v.heat);
  OnRecoil(v.recoil);
}

// For parts with no stub of their own, such as calves, feet and hands. The null result tells the
// caller that nothing flies off.
gw_node* CMechPart::LoseWithoutStub() {
  if (GetMech()) mech->OnPartDestroyed(this);
  return nullptr;
}

// ---- hits and damage ------------------------------------------------------------------------

void CMechPart::OnHit(const QWepType* type, int /*unused*/, float damage, const qVec3* impact) {
  if (!GetMech()) return;
  float d = damage * DamageScale;
  // The options' damage factor applies to the player's own mech and to mechs whose team is among
  // the player's allies. It is left out for pilot records of kind 3.
  if (!(IsPilotProfileCurrent() && GetPilotRecordKind() == 3)) {
    CWorldEntity* player = GetPlayerMech();
    if (player && (player == mech || (mech->teamMask & player->allies))) d *= OptionsGetIntensityBlock().factor[0];
  }
  const qVec3* points = qWepGetHitPoint();
  if (impact) OnImpact(impact, GetPartWeaponValues(type).force);
  int section = 0;
  // The torso picks one of its six sections from the shot's start and hit points. Other parts, or
  // a torso hit without points, use section 0.
  if (partId == PART_TORSO && points) section = static_cast<CMechTorso*>(this)->HitSection(points[0], points[1]);
  ApplyHit(type, d, section);
}

// Expects mech to be set, which OnHit has checked before calling.
void CMechPart::ApplyHit(const QWepType* type, float d, int section) {
  if (!mech->invincible && armour <= 0.15f && type && !(type->flags & 0x2)) {
    const float r = rand01();
    // About one roll in fifty is critical. The bands below 0.02 are heat sink to 0.008, ammunition
    // to 0.013, equipment to 0.016, weapon to 0.019 and by part for the rest; a roll of 0.014 thus
    // hits equipment.
    if (r < 0.02f) {
      int kind = 4;
      if (r < 0.008f)
        kind = 0;
      else if (r < 0.013f)
        kind = 2;
      else if (r < 0.016f)
        kind = 3;
      else if (r < 0.019f)
        kind = 1;
      // A critical hit shakes the mech's balance: its impact thresholds shift.
      mech->ScaleImpactThresholds(0.85f);
      OnCritical(kind, section);
      // A critical roll takes the place of normal damage, whatever OnCritical returns.
      return;
    }
  }
  TakeDamage(d, section);
  if (mech->isPlayer && partId == PART_HEAD && mech->chassisData && mech->chassisData->cockpitExplosionEffect &&
      mech->hudCage)
    qEffAnimStartAtNode(mech->chassisData->cockpitExplosionEffect, nullptr, mech->hudCage, nullptr, nullptr);
}

void CMechPart::TakeDamage(float x, int s) {
  if (destroyed || !GetMech()) return;
  if (x > 0 && EventLogOn()) {
    static const char* const kParts[] = {"",          "torso", "left arm",   "right arm",  "left leg",
                                         "right leg", "head",  "left torso", "right torso"};
    static const char* const kTorsoSections[] = {"torso",      "left torso",      "right torso",
                                                 "rear torso", "rear left torso", "rear right torso"};
    // Torso hits are named by section, other parts by id; ids beyond the table fall back to a
    // general word.
    const char* name = partId == PART_TORSO && s >= 0 && s < 6 ? kTorsoSections[s]
                       : partId > 0 && partId <= PART_RTORSO   ? kParts[partId]
                                                               : "part";
    const char* cause = mech->damageCause ? mech->damageCause : "unknown";
    EventLog("damage", {{"target", ShownName(mech)},
                        {"part", name},
                        {"amount", x},
                        {"source", mech->damageBy ? ShownName(mech->damageBy) : cause},
                        {"cause", cause},
                        {"player", mech == GetPlayerMech()}});
  }
  const float i = GetInternal(s), a = GetArmor(s), f = GetInternalScale(s), g = GetArmorScale(s);
  // Armour left shields the structure: the factor is 0.2 at full armour and 1.2 at none. With
  // structure 1, armour 0.5, both scales 5 and damage 0.1, structure falls to 0.65 and armour to
  // 0.19.
  float ni = i - f * (1.2f - a) * x;
  float na = a - g * 0.62f * x;
  if (mech->invincible) {
    // The lower bound of 0.01 keeps an invincible mech's part from reaching the zero that destroys
    // it.
    ni = clampf(ni, 0.01f, 1.0f);
    na = clampf(na, 0.0f, 1.0f);
  } else {
    na = clampf(na, 0.0f, 1.0f);
    // Structure is held at or above the remaining armour, so a part must lose its armour before it
    // can be destroyed. A computed structure of -0.1 with 0.3 armour left becomes 0.3.
    float floor = na;
    // Sections 0 to 2 are the front and 3 to 5 the rear of the same columns, so 1 pairs with 4.
    // Either side being stripped lets the shared structure fall.
    if (partId == PART_TORSO) floor = std::min(na, GetArmor(s >= 3 ? s - 3 : s + 3));
    ni = std::max(std::min(ni, 1.0f), floor);
  }
  SetArmor(na, s);
  SetInternal(ni, s);
  // The cockpit's damage alarm ("damaged") sounds when a hit takes armour or structure off the
  // player's mech; the parts a splash reaches together sound it once.
  if ((na < a || ni < i) && mech->IsPlayerMech()) {
    QSndVoice* sounding = CMech::GetAlertVoice(kAlertDamaged);
    if (!sounding || !qSndIsPlaying(sounding)) CMech::PlayAlert(kAlertDamaged, 1.0f);
  }
}

void CMechPart::SetInternal(float v, int s) {
  // The base keeps a single section; the torso overrides this for its others.
  if (s != 0) return;
  if (destroyed) v = 0;
  if (v != internal) {
    internal = v;
    if (GetMech()) mech->SendPartEvent(partId);
  }
  if (internal <= 0) {
    internal = 0;
    if (!destroyed) {
      // Mode 1, blown off, is chosen for rolls up to 0.4. The fixed 1 makes a network game take
      // mode 0 without a roll.
      const float r = MechNetworkGame() ? 1.0f : rand01();
      OnDestroyed(r > 0.4f ? 0 : 1, 1);
    }
  }
  if (GetMech()) mech->damageChanged = 1;
}

void CMechPart::SetArmor(float v, int s) {
  if (s != 0) return;
  armour = destroyed ? 0.0f : v;
}

// ---- critical hits --------------------------------------------------------------------------

bool CMechPart::OnCritical(int kind, int /*section*/) {
  CMech* m = GetMech();
  if (!m || !m->active) return false;
  const bool viewed = m->viewedWithHud != 0;
  const int location = node ? int(node->kind_bits & NODE_KIND_PART) : partId;
  bool result = false;
  switch (kind) {
    case 0: result = m->heatSinks.Remove(1); break;
    case 1:
      result = m->CritWeaponAt(location, false);
      if (viewed && result) m->RefreshHudWeapons("critical");
      break;
    case 2:
      // Equipment 5 at this location prevents the ammunition hit altogether.
      if (HasEquipment(5)) return false;
      result = m->CritWeaponAt(location, true);
      if (viewed && result) {
        m->RefreshHudWeapons("critical");
        CMech::PlayAlert(15, 1.0f);
      }
      break;
    case 3: {
      if (!m->config) break;
      std::vector<CSalvageItem*> candidates;
      for (CSalvageItem* item : m->config->Items()) {
        // A non-zero aux marks an item already knocked out; it cannot be hit twice.
        if (!isEquipment(item) || item->location != location || item->aux != 0) continue;
        // Heat sinks are left to kind 0, which takes them from the heat sink store.
        if (item->GetId() == kHeatSinkSingle || item->GetId() == kHeatSinkDouble) continue;
        if (item->GetCriticalSlots() <= 0) continue;
        candidates.push_back(item);
      }
      if (candidates.empty()) break;
      CSalvageItem* chosen = candidates[0];
      if (candidates.size() > 1) {
        float total = 0;
        for (CSalvageItem* c : candidates) total += float(c->GetCriticalSlots());
        // Items are drawn in proportion to their critical slots. With slots of 1 and 3 the running
        // sums are 0.25 and 1, so a roll of 0.2 takes the first and 0.6 the second.
        const float r = rand01();
        float cumulative = 0;
        // The last item is preset in case rounding leaves the final sum just below the roll.
        chosen = candidates.back();
        for (CSalvageItem* c : candidates) {
          cumulative += float(c->GetCriticalSlots()) / total;
          if (cumulative >= r) {
            chosen = c;
            break;
          }
        }
      }
      // The mark also keeps MarkDestroyed from counting this item as lost a second time.
      chosen->aux = 1;
      m->LoseEquipment(chosen->GetId());
      if (viewed) {
        CMechLib::PlayEquipmentSoundFor(chosen->GetId());
        m->RefreshHudWeapons("critical");
      }
      result = true;
      break;
    }
    case 4:
      switch (partId) {
        case PART_TORSO:
          if (viewed) CMechLib::PlayEquipmentSound(6);
          // The loss builds up: two such hits leave 0.7225 of the original top speed.
          m->SetTopSpeed(0.85f * m->topSpeed);
          // The gyro is hit too: the thresholds of the knock-down test move with it.
          m->ScaleImpactThresholds(0.85f);
          break;
        case PART_LTHIGH:
        case PART_RTHIGH: {
          m->legFactor *= 0.85f;
          // Lighter chassis fall more easily: 30 tons gives a chance of about 0.7, while at 100
          // tons the value is 0 and no roll can be below it.
          const float c = (100.0f - CMechLib::ChassisTonnage(m->chassis)) * 0.01f;
          if (c > rand01()) m->FallByMotion();
          break;
        }
        case PART_HEAD:
          if (!m->invincible) OnDestroyed(0, 1);
          break;
        default: break;
      }
      result = true;
      break;
    default: break;
  }
  if (viewed && result) CMech::PlayAlert(3, 1.0f);
  return result;
}

// ---- destruction ----------------------------------------------------------------------------

void CMechPart::OnEffectStopped(QEffAnimation* animation, void* user, int /*code*/) {
  // Forgets an animation that has ended, so the destructor does not stop it again. The torso has
  // two more effects to clear.
  auto* part = static_cast<CMechPart*>(user);
  if (!part) return;
  if (part->destroyEffect == animation) part->destroyEffect = nullptr;
  if (part->stubEffect == animation) part->stubEffect = nullptr;
  if (part->partId == PART_TORSO) {
    for (QEffAnimation*& e : static_cast<CMechTorso*>(part)->deathEffects)
      if (e == animation) e = nullptr;
  }
}

void CMechPart::OnDestroyed(int mode, int flag) {
  CMech* m = GetMech();
  // A part is destroyed once; later calls return here, before weapons or effects are touched
  // again.
  if (destroyed || !m) return;
  const int location = node ? int(node->kind_bits & NODE_KIND_PART) : partId;
  m->DestroyWeaponsAt(location);
  qVec3 position{}, rotation{}, velocity{};
  gw_node* effectNode = nullptr;
  bool blown = false;
  // Thighs and arms go through CopyStub in both modes, except on chassis 7; the mode selects which
  // effects play. Other parts keep their node and the effect moves with the mech.
  if (m->chassis != 7 && partId >= PART_LARM && partId <= PART_RTHIGH) {
    effectNode = CopyStub(&position, &rotation, &velocity, flag != 0);
    blown = mode != 0;
  } else {
    velocity = m->velocity;
    effectNode = node;
  }
  QEffAnimation* effect = nullptr;
  if (m->chassisData && partId >= 1 && partId <= 5)
    effect = m->chassisData->limbEffects[partId][mode == 0 ? CMechData::kLimbDestroy : CMechData::kLimbDetach];
  if (effectNode && effect)
    destroyEffect = qEffAnimStart(effect, effectNode, position.x, position.y, position.z, 0, 0, 0, velocity.x,
                                  velocity.y, velocity.z);
  // CopyStub has rebound node by now, so this effect plays on the stub while destroyEffect travels
  // with the piece that came off.
  if (blown && node && m->chassisData && partId >= 1 && partId <= 5) {
    if (QEffAnimation* stub = m->chassisData->limbEffects[partId][CMechData::kLimbStub])
      stubEffect = qEffAnimStart(stub, node, position.x, position.y, position.z, 0, 0, 0, 0, 0, 0);
  }
  if (destroyEffect) qEffAnimSetCallback(destroyEffect, OnEffectStopped, this);
  if (stubEffect) qEffAnimSetCallback(stubEffect, OnEffectStopped, this);
  MarkDestroyed();
}

void CMechPart::MarkDestroyed() {
  // The flag is set before the mech is told, so its handler already sees the part as destroyed,
  // and SetInternal and SetArmor hold their values at 0 from here on.
  destroyed = 1;
  CMech* m = GetMech();
  if (m) m->OnPartDestroyed(this);
  internal = 0;
  armour = 0;
  if (!m || !m->config) return;
  const int location = node ? int(node->kind_bits & NODE_KIND_PART) : partId;
  // Working equipment at the location is lost with the part. An item of heat sinks removes its
  // whole count, other equipment one unit per item.
  for (CSalvageItem* item : m->config->Items()) {
    if (!isEquipment(item) || item->location != location || item->aux != 0 || item->GetCriticalSlots() <= 0) continue;
    if (item->GetId() == kHeatSinkSingle || item->GetId() == kHeatSinkDouble)
      m->heatSinks.Remove(item->count);
    else
      m->LoseEquipment(item->GetId());
  }
}

gw_node* CMechPart::CopyStub(qVec3* position, qVec3* /*rotation*/, qVec3* velocity, bool useStubModel) {
  CMech* m = GetMech();
  if (!node || !m) return nullptr;
  // Both matrices are taken first: the world matrix is built from the parents, which the node is
  // about to lose, and the local one is needed again for the stub.
  const qMat34 w = GetWorldMatrix();
  const qMat34 local = *localMatrix;
  gw_node* stub = nullptr;
  if (useStubModel && partId >= 1 && partId <= 5 && m->chassisData && m->chassisData->stubNodes[partId])
    stub = gwNodeCopyTree(m->chassisData->stubNodes[partId], 0, 0);
  else
    stub = gwObject3DNew();
  // Nothing has been moved yet, so on failure the part keeps its original node.
  if (!stub) {
    Q_REPORT(QERR_FAILURE, "Failed to copy stub for %s partID=%d", node->description, partId);
    return nullptr;
  }
  gw_node* flying = node;
  gwNodeSetDescription(stub, flying->description);
  gw_node* parent = flying->parent_count > 0 ? flying->parents[0] : nullptr;
  gwNodeSetAltitudeSurface(flying, 0);
  if (parent) gwNodeRemoveChild(parent, flying);
  if (gw_node* world = GetMissionWorld()) gwNodeAddChild(world, flying);
  gwNodeEnablePreRenderHook(flying, 0);
  gwNodeEnablePostRenderHook(flying, 0);
  // Under the world node the old world matrix serves as the local one, so the piece starts exactly
  // where the limb was.
  PlaceNodeFromMatrix(w, flying);
  if (parent) gwNodeAddChild(parent, stub);
  BindNode(stub);
  if (localMatrix) {
    *localMatrix = local;
    // The stub takes over the limb's pose relative to the parent.
    ApplyTransform();
  }
  // The id is read from the old node, so this must come before ClearTags wipes it.
  TagNode(int(flying->kind_bits & NODE_KIND_PART) ? int(flying->kind_bits & NODE_KIND_PART) : partId, stub);
  // The model slots must follow to the stub, or SetModelVariant would work on the debris.
  if (modelNodes[0] == flying) modelNodes[0] = stub;
  if (modelNodes[1] == flying) modelNodes[1] = stub;
  ClearTags(flying, true);
  // Left limbs are thrown along the limb's negative X axis, right ones along the positive.
  qVec3 out = (partId == PART_LARM || partId == PART_LTHIGH) ? qVec3{-1, 0, 0} : qVec3{1, 0, 0};
  out = rotate(w, out);
  // Three quarters of the mech's speed plus a push of 20 outwards and 2 upwards: an unrotated left
  // arm on a standing mech gets (-20, 2, 0).
  if (velocity) *velocity = add(mul(m->velocity, 0.75f), qVec3{20.0f * out.x, 20.0f * (out.y + 0.1f), 20.0f * out.z});
  if (position) *position = {};
  m->OnPartDestroyed(this);
  return flying;
}
