// The mech's damage: the weapons-damage callback and where a hit goes, death and the credit of
// the destroyer, the health shown to others, the beacon mark, ejecting, wrecks that fade away
// by game kind and the debris of destroyed parts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/eventLog.h"
#include "common/forceFeedback.h"
#include "common/hudLine.h"
#include "common/messageText.h"
#include "common/options.h"
#include "common/worldState.h"
#include "entity/groundVehicle.h"
#include "entity/missionCalls.h"
#include "entity/nodeObjectRef.h"
#include "entity/sensors.h"
#include "entity/turret.h"
#include "mech/mech.h"
#include "mech/mechAnim.h"
#include "mech/mechData.h"
#include "mech/mechExplosion.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/mechSalvage.h"
#include "mech/mechSkin.h"
#include "mech/mechWrecks.h"
#include "mech/pilotCalls.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qUtil.h"
#include "qWeapon.h"

// Dead mechs in the order they were added by AddToDeadList. The list holds plain pointers, so a
// mech must be taken off before it is deleted, as UpdateDeadList does ahead of RemoveWreck.
std::vector<CMech*> gMechDead;
// Debris nodes with their waiting counter. UpdateDebris and FreeDebris delete the nodes, so an
// entry here owns its node.
std::vector<MechDebris> gMechDebris;

namespace {

enum { kVoiceLockOn = 9, kVoiceEject = 10, kSpecialDamageMessage = 773, kMsgLockedOn = 3971 };

// Passes the hit to the mech that InstallDamageHook registered as the user pointer.
int MechHitHook(void* user, const QWepType* type, const gw_di_hit* hit, float damage) {
  return static_cast<CMech*>(user)->OnWeaponHit(type, hit, damage);
}

// The game kind is told by which pilot profile record exists; with neither record, the code below
// takes the path for other games.
bool networkGame() { return PilotProfileMultiplayerRecord() != nullptr; }
bool instantAction() { return PilotProfileInstantActionRecord() != nullptr; }

}  // namespace

void CMech::InstallDamageHook() {
  if (!node_) return;
  // The tree of the other detail level takes the hook too: it is attached in its place when
  // the mech is far away, and is hit there.
  gw_node* spare = modelTrees[1 - modelVariant];
  // The spare tree is hung in only while it has no parent and is not the tree in use, so that the
  // callback is set on a hierarchy holding both. It comes off again at once, or both detail levels
  // would stay attached.
  const bool attach = spare && spare != modelTrees[modelVariant] && spare->parent_count == 0;
  if (attach) gwNodeAddChild(node_, spare);
  qWepSetDestroyCallback(this, node_, 1, MechHitHook);
  if (attach) gwNodeRemoveChild(node_, spare);
}

// Mirrors InstallDamageHook: the spare tree is attached for the moment of removal, so that its
// nodes lose the callback too. FreeBuilt calls this before it detaches and deletes the trees.
void CMech::RemoveDamageHook() {
  if (!node_ || !qWepHasOwnHitRecord(node_)) return;
  gw_node* spare = modelTrees[1 - modelVariant];
  const bool attach = spare && spare != modelTrees[modelVariant] && spare->parent_count == 0;
  if (attach) gwNodeAddChild(node_, spare);
  qWepRemoveHitCallbacks(node_);
  if (attach) gwNodeRemoveChild(node_, spare);
}

// Takes one weapon hit: records the attacker, works out heat and push, then passes the damage to
// the struck part or spreads it over the body. Returns 1 when the struck part is destroyed or the
// mech is dead afterwards, otherwise 0. A remote mech takes no heat, beacon mark or push here, but
// the damage is still handed on.
int CMech::OnWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage) {
  if (motionState == kDead || !alive) return 0;
  CWorldEntity* attacker = CNodeObjectRef(qWepGetDamageSource()).GetEntity();
  lastAttacker = attacker;
  SetDamageCause("weapon", attacker);
  if (controller) controller->OnHit(type, hit, damage, attacker);
  const CWeaponDef* d = CWeaponDef::Of(type);
  float targetHeat = 0;
  qVec3 impact{};
  if (!IsRemote()) {
    if (d) {
      targetHeat = d->heat[1];
      // For types with this flag the heat is a rate: 30 with a frame time of 0.02 adds 0.6 for
      // this hit.
      if (type->flags & 0x2) targetHeat *= qTimerFrameTime;
      // A beacon hit ends here, without push, skin damage or part damage. The attacker has already
      // been recorded and the controller told.
      if (d->narc) {
        SetBeaconMark(true);
        return 0;
      }
    }
    // The push applies only while the mech stands or moves on its feet, and a weapon without a
    // CWeaponDef has none.
    const float force = invincible || !d ? 0.0f : d->impactForce;
    if (force > 0 && motionState >= kStand && motionState <= kRun) {
      const qVec3* points = qWepGetHitPoint();
      // The horizontal direction from the second hit point to the first; height is dropped. A
      // purely vertical hit has length 0 and is skipped, which also avoids dividing by zero.
      qVec3 back{points[0].x - points[1].x, 0, points[0].z - points[1].z};
      const float length = std::sqrt(back.x * back.x + back.z * back.z);
      if (length > 0) {
        // Pushes add up until something else resets them: force 2 along x followed by 2 along z
        // gives a magnitude of about 2.83. The struck part receives this running sum, while the
        // force feedback gets only the direction and force of the present hit.
        impactDirection.x += back.x / length * force;
        impactDirection.z += back.z / length * force;
        impactMagnitude = std::sqrt(impactDirection.x * impactDirection.x + impactDirection.z * impactDirection.z);
        impact = impactDirection;
        if (CForceFeedback* ff = PlayerFeedback()) {
          const float hit[3] = {back.x / length, 0, back.z / length};
          ff->PlayImpact(hit, force);
        }
      }
    }
  }
  if (hit && hit->material && currentSkin)
    if (CMechSkinList* skins = GetSkinList()) skins->StampDamage(currentSkin, hit);
  const char* special = GameMessageText(kSpecialDamageMessage);
  // Set anew by each hit that gets this far, so Destroy sees the answer for the latest one. An
  // empty message text matches no weapon.
  killedBySpecial = type && type->name && *special && std::strcmp(type->name, special) == 0;
  int result = 0;
  // A heating or freezing weapon glows on the mech it struck, and a freezing one takes its heat
  // away instead of bringing it.
  const uint32_t flags = qWepTypeFlags(type);
  const bool thermalHit = (flags & QWEP_THERMAL) && !IsRemote();
  // The sign turns before takeHeat runs; the lambda captures by reference, so it adds the negative
  // heat but passes ApplyThermal the positive amount.
  if (thermalHit && (flags & QWEP_FREEZE)) targetHeat = -targetHeat;
  auto takeHeat = [&] {
    AddHeat(targetHeat);
    if (thermalHit) ApplyThermal(type, std::fabs(targetHeat));
  };
  const CNodeObjectRef ref(hit ? hit->node : nullptr);
  if (CMechPart* part = ref.GetMechPart()) {
    // A hand passes its hits on to its arm, and an arm that is destroyed deletes its hand: what
    // the hit did is read from the arm.
    CMechPart* struck = part;
    if (part->PartId() == PART_LHAND || part->PartId() == PART_RHAND)
      if (CMechArm* arm = static_cast<CMechHand*>(part)->GetArm()) struck = arm;
    part->OnHit(type, 0, damage, &impact);
    result = struck->destroyed ? 1 : 0;
    takeHeat();
  } else if (ref.GetMech() == this && attacker != this) {
    // The hit struck the mech but no particular part, so it is spread. With damage 70 and
    // DamageScale 1, u is about 10: torso sections 0 to 2 and each limb take 10, torso sections 3
    // to 5 take 2. Head and hip get no share, and a mech's own weapons do nothing here.
    float u = damage * 0.143f * DamageScale;
    if (IsPlayerMech()) u *= OptionsGetIntensityBlock().factor[0];
    if (torso) {
      for (int s = 0; s < 3; ++s) torso->TakeDamage(u, s);
      for (int s = 3; s < 6; ++s) torso->TakeDamage(0.2f * u, s);
    }
    for (CMechPart* p : {static_cast<CMechPart*>(legs[0]), static_cast<CMechPart*>(legs[1]),
                         static_cast<CMechPart*>(arms[0]), static_cast<CMechPart*>(arms[1])})
      if (p) p->TakeDamage(u, 0);
    takeHeat();
  }
  healthDirty = 1;
  RefreshTargetMarker();
  // The mech can die of a hit that left the struck part itself standing; that counts as a
  // destroying hit too.
  if (motionState == kDead) result = 1;
  return result;
}

// Runs the death once: the first line turns away later calls. Credit and the death report come
// before the state changes to kDead, so whoever is told still finds the mech in its last living
// state.
void CMech::Destroy() {
  if (motionState == kDead) return;
  if (lastAttacker) lastAttacker->CreditKill(this);
  {
    // The killer named is the one credited: whoever hit the mech last, also when the heat,
    // a fall or its own ammunition finished it; a collision names what rammed it, if anything.
    const char* cause = damageCause ? damageCause : lastAttacker ? "weapon" : "unknown";
    const bool collision = std::strcmp(cause, "collision") == 0;
    // Apart from collisions, a missing damageBy falls back on the last attacker. A collision with
    // nothing named reports nobody, even if someone shot the mech earlier.
    ReportDeath(this, cause, collision ? damageBy : (damageBy ? damageBy : lastAttacker));
  }
  if (IsPlayerMech()) {
    if (CForceFeedback* ff = CForceFeedback::Instance()) {
      ff->StopAll();
      ff->SetDeadDance(true);
      ff->SetDeadSpring(true);
    }
    if (networkGame()) NetSendEvent(19, reinterpret_cast<intptr_t>(lastAttacker));
  }
  SetMotionState(kDead);
  RemoveThermal();  // a wreck neither glows nor stays frozen
  healthDirty = 1;
  angularVelocity = velocity = localVelocity = {};
  if (weaponSet) weaponSet->DestroyAll();
  // The camera leaves the cockpit, the cockpit display shows the damage and goes off.
  // (the camera's hook looks whether it follows this mech)
  if (ViewHooks().cameraDied) ViewHooks().cameraDied(this);
  if (ViewHooks().died && (IsViewed() || IsPlayerMech())) ViewHooks().died(this);
  StopVoices();
  if (controller) controller->OnOwnerDestroyed();
  ReleaseFeet();
  // Canned motions 5 and 6 are the two get-up motions (see CMechData::CannedMotionName). Played
  // backwards, they lay a mech killed while rising down again.
  if (!cannedQueue.empty() && (cannedQueue.front() == 5 || cannedQueue.front() == 6) &&
      cannedMotions[cannedQueue.front()])
    cannedMotions[cannedQueue.front()]->PlayBackwards();
  if (IsPlayerMech()) MissionFailed();
  // The special weapon also strips armour slot 0 of the limbs and head and all six torso sections.
  if (killedBySpecial) {
    for (CMechPart* p :
         {static_cast<CMechPart*>(legs[0]), static_cast<CMechPart*>(legs[1]), static_cast<CMechPart*>(arms[0]),
          static_cast<CMechPart*>(arms[1]), static_cast<CMechPart*>(head)})
      if (p) p->SetArmor(0, 0);
    if (torso)
      for (int s = 0; s < 6; ++s) torso->SetArmor(0, s);
  }
}

bool CMech::CritWeaponAt(int location, bool ammo) { return weaponSet && weaponSet->DestroyWeakest(location, ammo); }

void CMech::ReleaseFeet() {
  for (CMechLeg* leg : legs)
    if (leg && leg->foot && leg->foot->wake) leg->foot->wake->Stop();
}

// Points by the victim's kind. A mech is tested first because it is a vehicle as well. Size
// classes 0 to 3 give 300, 400, 500 and 700 and an unknown class gives 0, but a destroyer of
// chassis 7 gets 100 for any mech.
int CMech::KillScore(CWorldEntity* victim) {
  if (!victim) return 0;
  if (CMech* m = victim->AsMech()) {
    if (chassis == 7) return 100;
    static const int kBySize[4] = {30, 40, 50, 70};
    const int size = CMechLib::ChassisSizeClass(m->chassis);
    return size >= 0 && size < 4 ? 10 * kBySize[size] : 0;
  }
  if (victim->AsTurret()) return 200;
  if (victim->AsVehicle()) return 75;
  return 0;
}

void CMech::CreditKill(CWorldEntity* victim) {
  if (!victim) return;
  CWorldEntity* player = GetPlayerMech();
  // Salvage is collected only in a campaign, for kills by the player or by a mech whose allies
  // include the player's team. Turrets add to the score but yield no salvage.
  const bool salvage = CampaignRecordCurrent() && (IsPlayerMech() || (player && (player->teamMask & allies)));
  if (controller) controller->OnKill(victim);
  const int score = KillScore(victim);
  if (CMech* m = victim->AsMech()) {
    targetedPart = -1;
    if (salvage) CampaignRecordSalvage()->AddSalvageFromMech(m);
    ++kills[kKillMech];
    scores[kKillMech] += score;
  } else if (victim->AsTurret()) {
    ++kills[kKillTurret];
    scores[kKillTurret] += score;
  } else if (CVehicle* v = victim->AsVehicle()) {
    if (salvage) CampaignRecordSalvage()->AddVehicleSalvage(v);
    ++kills[kKillVehicle];
    scores[kKillVehicle] += score;
  }
}

// Recomputes the health only after healthDirty was set, so code that changes a part's condition
// must set that flag or the old value stays.
float CMech::GetHealthFraction() {
  if (!healthDirty) return healthFraction;
  if (motionState == kDead) {
    healthFraction = 0;
  } else if (invincible) {
    healthFraction = 1;
  } else {
    float f = 1;
    auto weigh = [&f](CMechPart* p, float w, int s) {
      // The factors multiply: a leg at half its internal structure gives 1 - 0.5 * 0.5 = 0.75, and
      // two such legs 0.5625. Head and torso section 0 have weight 1, so either at zero brings the
      // result to 0. A missing part is skipped and counts as whole.
      if (p) f *= 1.0f - w * (1.0f - p->GetInternal(s));
    };
    weigh(head, 1.0f, 0);
    weigh(legs[0], 0.5f, 0);
    weigh(legs[1], 0.5f, 0);
    weigh(arms[0], 0.2f, 0);
    weigh(arms[1], 0.2f, 0);
    weigh(torso, 1.0f, 0);
    weigh(torso, 0.5f, 1);
    weigh(torso, 0.5f, 2);
    healthFraction = f;
  }
  healthDirty = 0;
  return healthFraction;
}

// Destroys a part by its number; limbs 2 to 5 are numbered as in the limb effects of
// CMechData::LoadEffects. Unknown numbers do nothing.
void CMech::DestroyPart(int part) {
  CMechPart* p = nullptr;
  switch (part) {
    case 1: p = torso; break;
    case 2: p = arms[0]; break;
    case 3: p = arms[1]; break;
    case 4: p = legs[0]; break;
    case 5: p = legs[1]; break;
    case 6: p = head; break;
    case 15: p = hip; break;
    default: return;
  }
  if (p)
    p->OnDestroyed(0, 1);
  else if (part == 1)
    Destroy();  // a body without its parts dies whole
}

void CMech::OnPartDestroyed(CMechPart* part) {
  ++partsDestroyed;
  healthDirty = 1;
  if (part && weaponSet) weaponSet->DestroyAtLocation(part->PartId());
  // Chassis 7 dies with any lost part. Excluding the torso itself, and one already destroyed,
  // keeps the torso's own end from starting this again.
  if (chassis == 7 && torso && part != torso && !torso->destroyed) torso->OnDestroyed(1, 1);
}

// Each new mark restarts the timer at 30; a mech carrying ECM cannot be marked, and a mark it
// already has is cleared.
void CMech::SetBeaconMark(bool on) { beaconTimer = on && !EquipmentCount("ecm") ? 30.0f : 0.0f; }

void CMech::OnLockedOn() {
  if (IsViewed()) StartVoice(kVoiceLockOn, 1.0f);
  if (IsPlayerMech()) HudLineFmt(2.0f, kMsgLockedOn);
}

void CMech::Eject() {
  ejected = 1;
  if (IsLying()) return;
  QEffAnimation* started = nullptr;
  // Effect slot 0 is "eject". The drop of the hip and the voice follow only if the effect really
  // started.
  if (chassisData && hip && hip->node) started = chassisData->SpawnEffect(0, hip->node, nullptr, nullptr);
  if (started) {
    if (hip) hip->Drop(0.75f);
    if (Detail(0)) StartVoice(kVoiceEject, 1.0f);
  }
  if (IsPlayerMech()) MissionFailed();
}

// ---- wrecks ----

void CMech::AddToDeadList() {
  // A second call must not restart deathTime, since fading and removal are measured from it.
  if (alive || std::find(gMechDead.begin(), gMechDead.end(), this) != gMechDead.end()) return;
  deathTime = qTimerGameTime;
  gMechDead.push_back(this);
}

bool& CMech::RespawnFadeOption() {
  // Returned by reference, so a caller can change the option as well as read it.
  static bool fade = true;
  return fade;
}
void CMech::ClearDeadList() { gMechDead.clear(); }

void CMech::LeaveDeadList(CMech* mech) {
  const auto it = std::find(gMechDead.begin(), gMechDead.end(), mech);
  if (it == gMechDead.end()) return;
  gMechDead.erase(it);
  SetWreckFade(mech, false);
}

void CMech::SetWreckFade(CMech* mech, bool on) {
  gw_node* n = mech ? mech->GetNode() : nullptr;
  if (!n) return;
  if (on && !mech->alive) {
    const float e = qTimerGameTime - mech->deathTime;
    const bool net = networkGame();
    const float end = net ? 7.1f : 180.0f, duration = net ? 1.0f : 10.0f;
    // Opacity falls over the last stretch before the end: in a network game from 6.1 to 7.1, so
    // 0.5 at 6.6, otherwise from 170 to 180. Before that the clamp holds it at 1, so switching the
    // fade on early shows nothing yet.
    gwObject3DSetOpacity(n, std::clamp((end - e) / duration, 0.0f, 1.0f));
    gwObject3DSetOpacityIsSet(n, 1);
  } else {
    gwObject3DSetOpacity(n, 1.0f);
    gwObject3DSetOpacityIsSet(n, 0);
  }
}

// With keep the wreck is only made active again. Otherwise its kills are booked and the mech is
// deleted, so the caller must not use the pointer afterwards.
void CMech::RemoveWreck(CMech* mech, bool keep) {
  if (!mech) return;
  if (keep) {
    if (mech->GetNode()) gwNodeSetActive(mech->GetNode(), 1);
    return;
  }
  if (mech->GetNode()) gwNodeSetActive(mech->GetNode(), 0);
  const int k = mech->kills[kKillMech] + mech->kills[kKillVehicle] + mech->kills[kKillTurret];
  if (instantAction() && mech->chassis >= 0 && k > 0) {
    CWorldEntity* player = GetPlayerMech();
    if (mech->IsPlayerMech())
      InstantActionAddKills(k, 0, 0);
    else if (player && (player->teamMask & mech->allies))
      InstantActionAddKills(0, k, 0);
    else
      InstantActionAddKills(0, 0, k);
    // Cleared once booked, so the same kills cannot be added twice.
    mech->kills[kKillMech] = mech->kills[kKillVehicle] = mech->kills[kKillTurret] = 0;
  }
  // Must come before the delete: other entities may still point here, for example as their last
  // attacker.
  ForgetEntityEverywhere(mech);
  delete mech;
}

void CMech::UpdateDeadList(float dt) {
  MechUpdateExplosions(dt);
  // Works on a copy, because removal and respawning change gMechDead during the loop.
  std::vector<CMech*> list = gMechDead;
  for (CMech* m : list) {
    m->UpdateWreck(dt);
    const float e = qTimerGameTime - m->deathTime;
    bool leave = false;
    if (networkGame()) {
      m->NetUpdate(dt);
      if (RespawnFadeOption() && e > 1.0f) SetWreckFade(m, true);
      if (m->IsPlayerMech() && e > 7.1f) {
        SetWreckFade(m, false);
        leave = m->RespawnPlayer();
      }
    } else if (instantAction()) {
      if (e > 10.0f) SetWreckFade(m, true);
      if (e > 180.0f) {
        SetWreckFade(m, false);
        // Off the list before RemoveWreck deletes the mech, or the list would keep a dangling
        // pointer.
        gMechDead.erase(std::find(gMechDead.begin(), gMechDead.end(), m));
        RemoveWreck(m, false);
        continue;
      }
    }
    // A respawn builds the mech again in place, and the old one's end has taken it off the
    // list already.
    if (leave) std::erase(gMechDead, m);
  }
}

// ---- debris ----

void CMech::AddDebris(gw_node* node) {
  debris.push_back(node);
  if (!node || !instantAction()) return;
  // The unset opacity flag marks debris that is still waiting; UpdateDebris sets it when fading
  // begins.
  gwObject3DSetOpacity(node, 1.0f);
  gwObject3DSetOpacityIsSet(node, 0);
  gMechDebris.push_back({node, 1.0f});
}

// Debris has two phases, told apart by the node's opacity flag: a wait, then a fade that ends with
// the node deleted.
void CMech::UpdateDebris(float dt) {
  for (size_t i = 0; i < gMechDebris.size();) {
    MechDebris& d = gMechDebris[i];
    int set = 0;
    gwObject3DGetOpacityIsSet(d.node, &set);
    if (!set) {
      // The counter runs from 1 at about 1/290 per second, so debris lies for some 290 seconds
      // before it fades.
      d.hidden -= 0.0034483f * dt;
      if (d.hidden <= 0) {
        gwObject3DSetOpacity(d.node, 1.0f);
        gwObject3DSetOpacityIsSet(d.node, 1);
      }
      ++i;
      continue;
    }
    float o = 1;
    gwObject3DGetOpacity(d.node, &o);
    // Fading from 1 to 0 takes ten seconds.
    o -= 0.1f * dt;
    if (o > 0) {
      gwObject3DSetOpacity(d.node, o);
      ++i;
      continue;
    }
    gw_node* n = d.node;
    while (n->parent_count > 0) gwNodeRemoveChild(n->parents[0], n);
    gwNodeDeleteTree(n);
    // The index stays put after an erase, because the next entry has moved into this place.
    gMechDebris.erase(gMechDebris.begin() + long(i));
  }
}

void CMech::FreeDebris() {
  MechClearExplosions();
  for (MechDebris& d : gMechDebris) {
    while (d.node->parent_count > 0) gwNodeRemoveChild(d.node->parents[0], d.node);
    gwNodeDeleteTree(d.node);
  }
  gMechDebris.clear();
}

void CMech::ForgetEntity(CWorldEntity* entity) {
  // Without this, a later Destroy would credit a deleted attacker.
  if (lastAttacker == entity) lastAttacker = nullptr;
  CVehicle::ForgetEntity(entity);
}
