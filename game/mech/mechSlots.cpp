// What the vehicle interface answers for a mech beyond its motion: the level of detail chosen by
// distance from the player's mech, the switch between the two model variants, and accessors.
#include "common/worldState.h"
#include "entity/gameCamera.h"
#include "entity/sensors.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechSkis.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qEffect.h"

namespace {
// Shared by all mechs: how many took the full-detail place since OnSensorReset. It restarts at 1
// while the player's throttle is open, so the place then counts as taken.
int gFullDetailCount = 0;
constexpr float kNoPlayerDistanceSq = 640000.0f;  // 800 units
}  // namespace

int CMech::GetCameraMode(int id) { return chassisData && chassisData->FindCameraMode(id) ? id : -1; }

int CMech::GetDefaultCameraMode() {
  const CCameraMode* m = chassisData ? chassisData->GetDefaultCameraMode() : nullptr;
  return m ? m->id : -1;
}

void CMech::OnSensorReset() {
  CVehicle::OnSensorReset();
  CWorldEntity* player = GetPlayerMech();
  CVehicle* v = player ? player->AsVehicle() : nullptr;
  CController* c = v ? v->GetController() : nullptr;
  gFullDetailCount = c && c->GetThrottle() != 0 ? 1 : 0;
}

// Asking also refreshes the level of detail, so this query changes state.
bool CMech::IsSensorActive() {
  UpdateDetail();
  return CVehicle::IsSensorActive();
}

bool CMech::IsAlive() { return CVehicle::IsAlive(); }

bool CMech::WeaponsBusy() {
  if (!weaponSet) return false;
  for (int i = 0; i < weaponSet->GetCount(); ++i)
    if (CWeapon* w = weaponSet->GetWeapon(i); w && w->IsFiring()) return true;
  return false;
}

// Distances are compared squared: 5625 is 75 units and 62500 is 250. The first mech to ask within
// 75 gets all flags; later ones in range get 0x1c. A mech without a contact counts as 800 units
// away and gets 0 unless the player targets it.
void CMech::UpdateDetail() {
  CWorldEntity* player = GetPlayerMech();
  if (player == this || IsPlayerMech()) return;
  const float d = playerContact ? playerContact->squaredDistance : kNoPlayerDistanceSq;
  const bool targeted = player && player->currentTarget && player->currentTarget->other == this;
  if (d < 5625.0f && gFullDetailCount < 1) {
    detailFlags = 0xFFFFFFFFu;
    ++gFullDetailCount;
  } else if (d < 62500.0f) {
    if (gFullDetailCount < 1) {
      detailFlags = 0x1d;
      ++gFullDetailCount;
    } else {
      detailFlags = 0x1c;
    }
  } else {
    detailFlags = d >= kNoPlayerDistanceSq && !targeted ? 0 : 0x10;
  }
  if (!chassisData) return;
  // The chassis distances are compared with a squared distance and so must be squared too. The gap
  // between near and far keeps a mech at the border from switching back and forth.
  if (modelVariant == 0 && !targeted && d > chassisData->farSwitchDistance)
    SetModelVariant(1);
  else if (modelVariant == 1 && (d < chassisData->nearSwitchDistance || targeted))
    SetModelVariant(0);
}

// Refused while a weapon fires; UpdateDetail tries again on a later call. The jet effect is
// stopped before the trees change and started anew afterwards.
void CMech::SetModelVariant(int v) {
  if (v == modelVariant || v < 0 || v > 1 || !modelTrees[v] || WeaponsBusy()) return;
  const bool jets = jetEffect != nullptr;
  if (jetEffect) qEffAnimStop(jetEffect);
  jetEffect = nullptr;
  for (CMechPart* p : parts) p->SetModelVariant(v);
  if (node_) {
    // modelVariant must still name the old tree here, which is why it is set only after the
    // exchange.
    if (modelTrees[modelVariant]) gwNodeRemoveChild(node_, modelTrees[modelVariant]);
    gwNodeAddChild(node_, modelTrees[v]);
  }
  modelVariant = v;
  // Looked up again because the node found before belonged to the tree just removed.
  exhaustNode = node_ ? gwNodeFindByName(node_, "butt") : nullptr;
  if (jets && chassisData) jetEffect = chassisData->SpawnEffect(1, nullptr, nullptr, nullptr);
}

CMechFoot* CMech::GetFoot(int side) {
  CMechLeg* leg = side == 0 || side == 1 ? legs[side] : nullptr;
  return leg ? leg->foot : nullptr;
}

CMechCalf* CMech::GetCalf(int side) {
  CMechLeg* leg = side == 0 || side == 1 ? legs[side] : nullptr;
  return leg ? leg->calf : nullptr;
}

float CMech::GetGroundHeight() const { return skis ? skis->support[CMechSkis::kCentre] : 0.0f; }

float CMech::GetHeightAboveGround() {
  const qVec3* p = GetWorldPosition();
  return (p ? p->y : 0.0f) - GetGroundHeight();
}
