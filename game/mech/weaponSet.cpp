/*
 * Holds a vehicle's weapons, sorts them into fire groups and turns the trigger into start,
 * continue and stop calls on them. SetTrigger records the present and previous trigger states, and
 * Update compares the two and drives the selected group, which passes the call to its current
 * weapon or, in GROUP mode, to all its weapons. FireAll bypasses the groups for a timed burst,
 * during which the trigger is not acted on. The set owns weapons and groups, while groups only
 * point at weapons. ChooseFire picks a group and fire mode for the AI from range, damage and heat.
 */
#include "mech/weaponSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/hudCalls.h"
#include "common/worldState.h"
#include "entity/aiParams.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/weapon.h"
#include "mech/weaponDef.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qRandom.h"
#include "qUtil.h"
#include "qWeapon.h"

namespace {

// The first node whose name starts with the prefix: the node itself, then its children in
// order, depth first.
gw_node* findByPrefix(gw_node* node, const char* prefix, int depth = 0) {
  // The depth limit ends the recursion on a tree that is nested too deeply.
  if (!node || depth > GW_MAX_TREE_DEPTH) return nullptr;
  if (std::strncmp(node->description, prefix, std::strlen(prefix)) == 0) return node;
  for (int i = 0; i < node->child_count; ++i)
    if (gw_node* found = findByPrefix(node->children[i], prefix, depth + 1)) return found;
  return nullptr;
}

// A weapon that is not destroyed and is a beam or has rounds.
bool usable(const CWeapon* w) { return w && !w->IsDestroyed() && (w->IsBeam() || w->GetRounds() != 0); }

}  // namespace

// ---- fire groups -----------------------------------------------------------------------------------

void CFireGroup::Add(CWeapon* weapon) {
  // A null weapon, a duplicate or one too many is dropped without a report.
  if (!weapon || Contains(weapon) || count >= kMaxWeapons) return;
  weapons[count++] = weapon;
  Refind();
}

void CFireGroup::Remove(CWeapon* weapon) {
  for (int i = 0; i < count; ++i)
    if (weapons[i] == weapon) {
      // The later weapons move down one place, so firing order is kept and no gap is left: A, B, C
      // without B becomes A, C.
      std::copy(weapons + i + 1, weapons + count, weapons + i);
      weapons[--count] = nullptr;
      // With the pointer cleared, Refind goes by the index, so the weapon that moved into the
      // freed place becomes current.
      if (currentWeapon == weapon) currentWeapon = nullptr;
      break;
    }
  Refind();
}

bool CFireGroup::Contains(const CWeapon* weapon) const {
  return std::find(weapons, weapons + count, weapon) != weapons + count;
}

// Brings index and pointer back into agreement after the list changes. The pointer is trusted
// first because removing an earlier weapon shifts the indexes. The index is used only when the
// pointer is no longer found, and falls back to 0 when out of range.
void CFireGroup::Refind() {
  if (count == 0) {
    current = -1;
    currentWeapon = nullptr;
    return;
  }
  for (int i = 0; i < count; ++i)
    if (weapons[i] == currentWeapon) {
      current = i;
      return;
    }
  if (current < 0 || current >= count) current = 0;
  currentWeapon = weapons[current];
}

void CFireGroup::Step(int delta) {
  if (count < 2) return;
  const int from = current < 0 ? 0 : current;
  // Only the other weapons are tried, so the current one stays when none of them can fire.
  for (int i = 1; i < count; ++i) {
    // The second remainder handles negative steps, for which % gives a negative result: going back
    // from 0 among 3 weapons gives -1, then 2.
    const int at = ((from + delta * i) % count + count) % count;
    if (weapons[at]->CanFire() && !weapons[at]->IsDestroyed()) {
      current = at;
      break;
    }
  }
  currentWeapon = current >= 0 ? weapons[current] : nullptr;
}

void CFireGroup::Next() { Step(1); }
void CFireGroup::Prev() { Step(-1); }

bool CFireGroup::Start() {
  if (set->fireMode != CWeaponSet::GROUP) return currentWeapon && currentWeapon->StartFire();
  bool any = false;
  // StartFire stands before the || so that it runs for every weapon. The other way round, the
  // first success would skip the rest.
  for (int i = 0; i < count; ++i) any = weapons[i]->StartFire() || any;
  return any;
}

void CFireGroup::Continue() {
  if (set->fireMode != CWeaponSet::GROUP) {
    if (currentWeapon) currentWeapon->ContinueFire();
    return;
  }
  for (int i = 0; i < count; ++i) weapons[i]->ContinueFire();
}

void CFireGroup::Stop() {
  if (set->fireMode != CWeaponSet::GROUP) {
    if (currentWeapon) currentWeapon->StopFire();
    return;
  }
  for (int i = 0; i < count; ++i) weapons[i]->StopFire();
}

bool CFireGroup::HasUsableWeapon() const {
  // Rounds of -1 count as usable, since the test is only for a count other than 0.
  for (int i = 0; i < count; ++i)
    if (usable(weapons[i])) return true;
  return false;
}

// ---- the set ------------------------------------------------------------------------------------

CWeaponSet::CWeaponSet(CVehicle* owner) : ownerMech(owner ? owner->AsMech() : nullptr), owner(owner) { MakeGroups(); }

CWeaponSet::~CWeaponSet() {
  // The set owns its weapons and groups, so a pointer taken from either is invalid once the set is
  // gone.
  for (int i = 0; i < count; ++i) delete weapons[i];
  for (CFireGroup* g : groups) delete g;
}

void CWeaponSet::MakeGroups() {
  for (int i = 0; i < kGroups; ++i) {
    // The constructor comes through here too, so the group pointers must be null before the first
    // call.
    delete groups[i];
    groups[i] = new CFireGroup(this, i);
  }
}

void CWeaponSet::ClearWeapons() {
  // Must come first, while the weapons and the selected group still exist to be stopped.
  StopFiring();
  for (int i = 0; i < count; ++i) {
    delete weapons[i];
    weapons[i] = nullptr;
  }
  count = 0;
  selectedGroup = -1;
  ammoDamage = ammoDamageScale = 0;
  // The old groups still point at the deleted weapons, so they are replaced by empty ones.
  MakeGroups();
}

CWeapon* CWeaponSet::Place(CWeapon* weapon, int group) {
  if (!weapon) return nullptr;
  // There is no bounds check here. Callers must make sure that count is below kMaxWeapons, as
  // AddWeapon and AddWeaponAt do.
  weapons[count++] = weapon;
  weapon->SetGroup(std::clamp(group, 0, kGroups - 1));
  // The first weapon to be placed selects its group. Later ones leave the selection alone.
  if (selectedGroup < 0 && weapon->group >= 0) selectedGroup = weapon->group;
  return weapon;
}

CWeapon* CWeaponSet::AddWeapon(const CSalvageItem* item) {
  if (!item) return nullptr;
  // Tested before the weapon is created, since one created and then refused would have no owner to
  // delete it.
  if (count >= kMaxWeapons) {
    Q_REPORT(QERR_WARNING, "weapon set: %s refused, the set already holds %d weapons",
             CMechLib::WeaponName(item->GetId()), int(kMaxWeapons));
    return nullptr;
  }
  return Place(CWeapon::Create(item, this), item->aux);
}

CWeapon* CWeaponSet::AddWeaponAt(int weaponId, gw_node* tree, const char* firepoint, int group) {
  if (count >= kMaxWeapons) {
    Q_REPORT(QERR_WARNING, "weapon set: %s refused, the set already holds %d weapons", CMechLib::WeaponName(weaponId),
             int(kMaxWeapons));
    return nullptr;
  }
  // Without a firepoint name the tree's own root is used. A name that is given but not found
  // refuses the weapon.
  gw_node* node = firepoint ? findByPrefix(tree, firepoint) : tree;
  if (!node) return nullptr;
  return Place(CWeapon::CreateById(weaponId, node, this), group);
}

CWeapon* CWeaponSet::FindWeaponById(int weaponId, int first) const {
  // The search starts at index first, so a caller can go on past an earlier match. A negative
  // start counts as 0.
  for (int i = std::max(first, 0); i < count; ++i)
    if (weapons[i]->weaponId == weaponId) return weapons[i];
  return nullptr;
}

CWeapon* CWeaponSet::GetSelectedWeapon() const {
  const CFireGroup* g = GetGroup(selectedGroup);
  return g ? g->currentWeapon : nullptr;
}

CAmmoBin* CWeaponSet::FindBin(const QWepType* type) const {
  for (int i = 0; i < count; ++i)
    if (weapons[i]->type == type && !weapons[i]->IsBeam()) return weapons[i]->ammunition;
  return nullptr;
}

void CWeaponSet::SetAimPoint(const qVec3* point) {
  if (point) aimPoint = *point;
  // A null point marks the aim as unset, but the last aimPoint stays stored, so aimSet has to be
  // checked with it.
  aimSet = point ? 1 : 0;
}

void CWeaponSet::SetArmed(bool flag) {
  armed = flag ? 1 : 0;
  if (!flag) {
    StopFiring();
    aimSet = 0;
  }
}

void CWeaponSet::SetTrigger(bool held) {
  // The old state is kept so that Update can tell a press from a hold. This has to be called for
  // each Update: after a single call the states would stay unequal, and the same press or release
  // would be handled again.
  previousTrigger = trigger;
  trigger = held ? 1 : 0;
}

void CWeaponSet::SetInfiniteAmmo(bool flag) {
  for (int i = 0; i < count; ++i)
    if (!weapons[i]->IsBeam() && weapons[i]->ammunition && CMechLib::WeaponUsesAmmo(weapons[i]->weaponId))
      weapons[i]->ammunition->unlimited = flag ? 1 : 0;
}

// A scale of 0 means that no ammunition change has been noted, and gives a neutral 1. Otherwise a
// damage sum of 50 with a scale of 0.01 gives 0.5.
float CWeaponSet::GetAmmoMassFactor() { return ammoDamageScale == 0 ? 1.0f : ammoDamage * ammoDamageScale; }

void CWeaponSet::OnAmmoChanged(float damageDelta, float newScale) {
  // The damage adds up over calls, while the scale is simply replaced by the latest one.
  ammoDamage += damageDelta;
  ammoDamageScale = newScale;
}

bool CWeaponSet::IsLocalPlayer() const { return owner && static_cast<CWorldEntity*>(owner) == GetPlayerMech(); }

void CWeaponSet::HudChanged() const {
  if (IsLocalPlayer()) HudWeaponSetChanged(this);
}

// ---- selection ----------------------------------------------------------------------------------

bool CWeaponSet::WalkGroups(int delta) {
  for (int i = 1; i <= kGroups; ++i) {
    // The index wraps in both directions. With nothing selected (-1), a forward step begins at
    // group 0, and the loop is long enough to try all groups.
    const int g = ((selectedGroup + delta * i) % kGroups + kGroups) % kGroups;
    if (g == selectedGroup) break;
    if (groups[g]->HasUsableWeapon()) {
      // Comes before the selection changes, because StopFiring acts on the group selected at that
      // moment.
      StopFiring();
      selectedGroup = g;
      HudChanged();
      return true;
    }
  }
  return false;
}

bool CWeaponSet::NextGroup() { return WalkGroups(1); }
bool CWeaponSet::PrevGroup() { return WalkGroups(-1); }

bool CWeaponSet::SelectGroup(int index) {
  const CFireGroup* g = GetGroup(index);
  // One weapon in the group is enough, usable or not, unlike the walk above, which skips groups
  // that cannot fire.
  if (!g || g->count == 0) return false;
  StopFiring();
  selectedGroup = index;
  HudChanged();
  return true;
}

void CWeaponSet::NextWeapon() {
  // The weapon must stop before the step. Outside GROUP mode, Stop reaches only the current
  // weapon, so after a step the old one would keep firing.
  StopFiring();
  if (CFireGroup* g = GetGroup(selectedGroup)) g->Next();
  HudChanged();
}

void CWeaponSet::PrevWeapon() {
  StopFiring();
  if (CFireGroup* g = GetGroup(selectedGroup)) g->Prev();
  HudChanged();
}

void CWeaponSet::PlayFireModeAlert() {
  static const int kAlerts[3] = {22, 20, 21};
  if (fireMode >= 0 && fireMode < 3 && IsLocalPlayer()) CMech::PlayAlert(kAlerts[fireMode], 1.0f);
}

// ---- firing -------------------------------------------------------------------------------------

void CWeaponSet::Update(float dt) {
  for (int i = 0; i < count; ++i) weapons[i]->Update(dt);
  // A nonzero timedEnd means that FireAll is running. The state is 1 when it starts, 2 while it
  // lasts, 3 in the update that ends it and 0 from the next one on. Started at time 10 for 2
  // seconds, it ends in the first update at 12 or later.
  if (timedEnd != 0) {
    if (qTimerGameTime >= timedEnd) {
      timedState = 3;
      StopAll();
      timedEnd = 0;
    } else {
      timedState = 2;
    }
    return;
  }
  timedState = 0;
  CFireGroup* g = GetGroup(selectedGroup);
  if (trigger && !previousTrigger) {
    // Taking the trigger back after a failed start makes the next SetTrigger(true) look like a new
    // press, so a held trigger keeps trying until something fires.
    if (!g || !g->Start()) trigger = 0;
  } else if (trigger && previousTrigger) {
    if (g) g->Continue();
  } else if (!trigger && previousTrigger) {
    if (g) {
      g->Stop();
      // Chain fire moves on at release, after Stop, so the weapon that was firing is the one that
      // gets stopped.
      if (fireMode == CHAIN) g->Next();
    }
  }
}

void CWeaponSet::StopFiring() {
  if (trigger || previousTrigger)
    if (CFireGroup* g = GetGroup(selectedGroup)) g->Stop();
  trigger = previousTrigger = 0;
}

void CWeaponSet::FireAll(float seconds) {
  for (int i = 0; i < count; ++i) weapons[i]->StartFire();
  timedState = 1;
  timedEnd = qTimerGameTime + seconds;
}

void CWeaponSet::StopAll() {
  // FireAll starts weapons of all groups, so stopping the selected group alone would not be
  // enough.
  for (int i = 0; i < count; ++i) weapons[i]->StopFire();
  trigger = previousTrigger = 0;
}

// The action matters only for beams, and so does the result, which tells whether the beam is
// firing. Other weapons fire once and answer false even after a shot.
bool CWeaponSet::FireWeaponIndex(int index, int targetId, int action) {
  CWeapon* w = GetWeapon(index);
  if (!w) return false;
  if (w->IsBeam()) {
    switch (action) {
      case 0:
        // Actions 0 and 3 both stop the beam, but only 0 also moves chain fire on to the next
        // weapon.
        w->StopFire();
        if (fireMode == CHAIN)
          if (CFireGroup* g = GetGroup(selectedGroup)) g->Next();
        break;
      case 1: w->StartFire(); break;
      case 2: w->ContinueFire(); break;
      case 3: w->StopFire(); break;
      default: break;
    }
    return w->IsFiring();
  }
  if (targetId >= 0) {
    CVehicle* target = nullptr;
    CWorldEntity* player = GetPlayerMech();
    // The player's vehicle is tried first, and the entity list is searched only if its network id
    // does not match.
    if (player && player->AsVehicle() && player->AsVehicle()->networkId == targetId) target = player->AsVehicle();
    for (int i = 0; !target && i < qEntCount(); ++i) {
      CQMovingEntity* e = qEntAt(i);
      CWorldEntity* we = e ? e->AsWorldEntity() : nullptr;
      CVehicle* v = we ? we->AsVehicle() : nullptr;
      if (v && v->networkId == targetId) target = v;
    }
    // An id that fits no vehicle cancels the shot. A negative id skips the search and fires
    // without setting a lock.
    if (!target) return false;
    w->LockOn(target, nullptr);
  }
  w->AimAndFire(GetAimPoint(), true);
  return false;
}

void CWeaponSet::DropLocksOn(CWorldEntity* target) {
  for (int i = 0; i < count; ++i)
    if (weapons[i]->lockEntity == target) weapons[i]->ClearLock();
}

bool CWeaponSet::EjectAmmo() {
  bool ejected = false;
  auto eject = [&ejected](CWeapon* w) {
    if (!w || w->IsBeam() || !w->ammunition || w->ammunition->unlimited) return;
    // Only rounds really lost count, so ejecting from empty bins reports false and leaves the
    // trigger alone. Beams and unlimited bins are passed over.
    if (w->ammunition->rounds > 0) ejected = true;
    w->ammunition->SetRounds(0);
  };
  CFireGroup* g = GetGroup(selectedGroup);
  if (fireMode == GROUP && g)
    for (int i = 0; i < g->count; ++i) eject(g->weapons[i]);
  else
    eject(GetSelectedWeapon());
  if (ejected) {
    HudChanged();
    StopFiring();
  }
  return ejected;
}

// ---- damage -------------------------------------------------------------------------------------

void CWeaponSet::OnWeaponDestroyed(CWeapon* weapon) {
  ++destroyedCount;
  CFireGroup* g = GetGroup(weapon->group);
  // Moves the group off the lost weapon. If no other weapon can fire, Step leaves it as the
  // current one.
  if (g && g->currentWeapon == weapon) g->Next();
  HudChanged();
}

int CWeaponSet::DestroyAtLocation(int partId) {
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (!weapons[i]->IsDestroyed() && weapons[i]->GetLocation() == partId) {
      weapons[i]->Destroyed();
      ++n;
    }
  const CFireGroup* g = GetGroup(selectedGroup);
  // The selection moves only when this call destroyed something and the selected group has nothing
  // usable left.
  if (n > 0 && (!g || !g->HasUsableWeapon())) NextGroup();
  // Runs even when nothing was destroyed, so any call for a part releases the trigger.
  StopFiring();
  return n;
}

int CWeaponSet::DestroyAll() {
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (!weapons[i]->IsDestroyed()) {
      weapons[i]->Destroyed();
      ++n;
    }
  StopFiring();
  return n;
}

bool CWeaponSet::DestroyWeakest(int location, bool ammunition) {
  if (ammunition) {
    const CMechConfig* config = ownerMech ? ownerMech->GetConfig() : nullptr;
    if (!config) return false;
    CWeapon* weakest = nullptr;
    float best = 0;
    for (const CSalvageItem* item : config->Items()) {
      if (item->GetKind() != SALVAGE_AMMO) continue;
      if (location >= 0 && item->GetLocation(config->chassis) != location) continue;
      // The ammunition item carries the id of the weapon it feeds, and the first weapon with that
      // id supplies the bin. The location test above applies to the item, not to that weapon.
      CWeapon* w = FindWeaponById(item->GetId(), 0);
      if (!w || !w->ammunition) continue;
      const float score = float(w->GetRounds()) * w->GetDamageRate();
      // On equal scores the first item found stays. 10 rounds at a rate of 2 score 20 and go
      // before 50 rounds at 1.
      if (!weakest || score < best) {
        weakest = w;
        best = score;
      }
    }
    if (weakest) weakest->ammunition->SetRounds(0);
    return weakest != nullptr;
  }
  CWeapon* weakest = nullptr;
  float best = 0;
  for (int i = 0; i < count; ++i) {
    CWeapon* w = weapons[i];
    if (w->IsDestroyed() || (location >= 0 && w->GetLocation() != location)) continue;
    float score = w->GetDamageRate();
    // The rounds left weigh the score of weapons that use ammunition. A negative count is left
    // out, as it would turn the score negative and make that weapon look the weakest.
    if (!w->IsBeam() && CMechLib::WeaponUsesAmmo(w->weaponId) && w->GetRounds() >= 0) score *= float(w->GetRounds());
    if (!weakest || score < best) {
      weakest = w;
      best = score;
    }
  }
  if (!weakest) return false;
  weakest->Destroyed();
  if (IsLocalPlayer()) CMechLib::PlayWeaponSound(weakest->weaponId);
  return true;
}

// ---- queries ------------------------------------------------------------------------------------

float CWeaponSet::SelectedRange() const {
  const CFireGroup* g = GetGroup(selectedGroup);
  if (fireMode == GROUP && g) {
    float r = 0;
    // A group reaches as far as its longest-ranged weapon, and an empty group gives 0.
    for (int i = 0; i < g->count; ++i) r = std::max(r, g->weapons[i]->GetRange());
    return r;
  }
  const CWeapon* w = GetSelectedWeapon();
  return w ? w->GetRange() : 0.0f;
}

bool CWeaponSet::SelectedHasAmmo() const {
  auto has = [](const CWeapon* w) { return w && (w->GetRounds() > 0 || w->GetRounds() == -1); };
  const CFireGroup* g = GetGroup(selectedGroup);
  if (fireMode == GROUP && g) return std::any_of(g->weapons, g->weapons + g->count, has);
  return has(GetSelectedWeapon());
}

bool CWeaponSet::SelectedIsLockOn() const {
  auto lock = [](const CWeapon* w) { return w && w->type && (w->type->flags & QWEP_LOCK_ON); };
  const CFireGroup* g = GetGroup(selectedGroup);
  if (fireMode == GROUP && g) return std::any_of(g->weapons, g->weapons + g->count, lock);
  return lock(GetSelectedWeapon());
}

bool CWeaponSet::UpdateArcFlags(int side) {
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    CWeapon* w = weapons[i];
    // A negative side admits any location. Being submerged disables only weapons that are not
    // beams.
    const uint8_t on = (side < 0 || w->GetLocation() == side) && (w->IsBeam() || !w->IsSubmerged()) ? 1 : 0;
    if (on != w->enabled) changed = true;
    w->enabled = on;
  }
  return changed;
}

// ---- the AI's choice ------------------------------------------------------------------------------

int CWeaponSet::ChooseFire(CWorldEntity* target) {
  CController* c = owner ? owner->GetController() : nullptr;
  const CAiPilotParams* p = c ? c->GetAiParams() : nullptr;
  // Without AI parameters the skill is 0, which rules out the all-weapons choice below, and the
  // factor of 1 leaves damage and heat unscaled.
  const float skill = p ? std::clamp(p->block.alphaStrikeProbability, 0.0f, 1.0f) : 0.0f;
  const float factor = p ? p->block.fireControlMultiplier : 1.0f;
  return ChooseFire(target, skill, factor);
}

int CWeaponSet::ChooseFire(CWorldEntity* target, float skill, float factor) {
  if (!target || !owner) return 0;
  float h = 0;
  if (ownerMech) {
    const float level = ownerMech->GetHeatLevel();
    // Heat is scaled so that a level of 1.5 is full: 0.75 gives 0.5 and a budget of 0.4. Above 1.5
    // the budget is -0.1, which even a weapon without heat does not fit. Owners that are not mechs
    // keep the full 0.9.
    h = level > 1.5f ? 1.0f : level * 0.6666667f;
  }
  const float budget = 0.9f - h;
  qVec3 a{}, b{};
  gwNodeGetWorldPosition(owner->GetNode(), &a);
  gwNodeGetWorldPosition(target->GetNode(), &b);
  const float d2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);

  float groupDamage[kGroups] = {}, groupHeat[kGroups] = {};
  float totalDamage = 0, totalHeat = 0;
  CWeapon* candidates[kMaxWeapons];
  int candidateCount = 0;
  for (int i = 0; i < count; ++i) {
    CWeapon* w = weapons[i];
    const CWeaponDef* def = w->GetDef();
    if (!usable(w) || (def && !def->CanFireNow())) continue;
    // Both limits are compared as squares, which spares a square root for each weapon.
    if (w->GetMinRangeSquared() > d2 || w->GetRangeSquared() < d2) continue;
    const float damage = w->GetDamageRate() * factor;
    float heat = def ? def->heat[0] : 0.0f;
    const bool timedBeam = w->IsBeam() && w->type && (w->type->flags & QWEP_TIMED_DAMAGE);
    if (timedBeam) heat *= factor;
    // The heat the shot really adds: a timed beam heats its part as it starts and again over
    // its firing, and every missile of a salvo heats as it leaves. Counting HEAT once would
    // let a pilot fire itself past its shutdown.
    if (timedBeam) heat *= 2.0f;
    // A HEAT of 0.1 in a salvo of 5 counts as 0.5.
    if (w->salvoCount > 1) heat *= float(w->salvoCount);
    if (w->group >= 0 && w->group < kGroups) {
      groupDamage[w->group] += damage;
      groupHeat[w->group] += heat;
    }
    totalDamage += damage;
    totalHeat += heat;
    const bool fast = w->IsBeamOrInstant() || w->GetProjectileSpeed() > 0;
    // Each candidate is held to the budget alone, so a single weapon may still fit when its whole
    // group does not.
    if (damage > 0 && fast && heat <= budget && candidateCount < kMaxWeapons) candidates[candidateCount++] = w;
  }

  const int r = qRand();
  const int g = int(std::trunc(skill * 32767.0f));
  // The roll is split by skill: at 0.5, g is 16383 and f is 29489, so about half the rolls try all
  // weapons, 40 percent a group and the rest a single weapon.
  const int f = int(std::trunc(float(g) + (1.0f - skill) * 26213.0f));
  if (r < g && totalHeat < budget && totalDamage > 0) {
    fireMode = SINGLE;
    return 3;
  }
  // Since f is at least g, a roll meant for all weapons that fails the heat or damage test is
  // tried as a group next, then as a single weapon.
  if (r < f) {
    int fitting[kGroups];
    int n = 0;
    for (int i = 0; i < kGroups; ++i)
      if (groupHeat[i] <= budget && groupDamage[i] > 0) fitting[n++] = i;
    if (n > 0) {
      // Scales the roll to an index: with 3 fitting groups, a roll of 20000 gives 60000 / 32768 =
      // 1.
      const int pick = fitting[std::min(n - 1, n * qRand() / 32768)];
      // Selecting comes before the mode change, so a group that is still firing is stopped under
      // the mode it was fired in.
      SelectGroup(pick);
      fireMode = GROUP;
      return 2;
    }
  }
  if (candidateCount > 0) {
    CWeapon* w = candidates[std::min(candidateCount - 1, candidateCount * qRand() / 32768)];
    if (SelectGroup(w->group)) {
      CFireGroup* grp = groups[w->group];
      for (int i = 0; i < grp->count; ++i)
        if (grp->weapons[i] == w) {
          // Index and pointer are set together, because Refind and Step rely on their agreement.
          grp->current = i;
          grp->currentWeapon = w;
        }
    }
    fireMode = SINGLE;
    return 1;
  }
  return 0;
}
