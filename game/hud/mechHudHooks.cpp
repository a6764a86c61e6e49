// The mech's HUD hooks: the reticle the mech follows and aims through, the HUD's frame, layout
// and radar colours for the player's mech, and what the mech's commands do on its HUD
// (declared in mech/mech.h and mech/mechHud.h).
#include "common/worldState.h"
#include "entity/nodeObjectRef.h"
#include "entity/sensors.h"
#include "hud/hud.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechHud.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"

// The entity under the reticle becomes the target: a contact not on the mech's side (unless
// the side test is off), when the vehicle interface does not refuse it.
void HudTargetUnderReticle(CMech* mech, CHud* hud, bool sideTest) {
  if (!hud) return;
  CWorldEntity* w = CNodeObjectRef(hud->reticle.GetTarget(nullptr)->node).GetEntity();
  CQMovingEntity* e = w;
  if (!w || w == mech) return;
  if (sideTest && mech->IsAlly(w)) return;
  if (!mech->IsContact(e)) return;
  for (SensorContact* c : mech->contacts)
    if (c && c->other == e) {
      mech->SetTarget(c, false);
      return;
    }
}

// The HUD's highlighted weapon becomes its group's current weapon when the group can be
// selected.
void HudSelectHighlightedWeapon(CMech* mech, CHud* hud) {
  CWeapon* w = hud ? hud->weapons.nextWeapon : nullptr;
  if (!w || !mech->weaponSet || !mech->weaponSet->SelectGroup(w->GetGroup())) return;
  CFireGroup* g = mech->weaponSet->GetGroup(w->GetGroup());
  if (!g) return;
  for (int i = 0; i < g->count; ++i)
    if (g->weapons[i] == w) {
      g->current = i;
      g->currentWeapon = w;
    }
}

void HudSetActive(CHud* hud, int on) { hud->SetActive(on); }

// ---- the HUD hooks ----------------------------------------------------------------------------

namespace {

// The HUD of the player's mech when this is it.
CHud* playerHud(CMech* mech) { return mech == GetPlayerMech() ? PlayerMechHud() : nullptr; }

}  // namespace

void CMech::FollowReticle() {
  CHud* hud = chassisData ? chassisData->hud : nullptr;
  CController* c = GetController();
  CMechController* mc = c ? c->AsMechController() : nullptr;
  const qVec3* look = mc ? mc->GetLookPosition() : nullptr;
  if (!hud || !look) return;
  hud->reticle.SetAim(look->x, look->y);
  if (hud->reticle.zoom.IsClosed()) OnCommand(20);
}

void CMech::UpdateHud(float dt) {
  CHud* hud = playerHud(this);
  if (!hud) return;
  hud->Update(dt);
  // The reticle has a point once it picks through the game camera.
  if (holdAim == 0 && hud->reticle.camera) AimAtPoint(&hud->reticle.aimPoint, true);
}

const qVec3* CMech::GetHudAimPoint(qVec3* out) {
  CHud* hud = chassisData ? chassisData->hud : nullptr;
  if (!hud) return nullptr;
  if (!out) return &hud->reticle.aimPoint;
  *out = hud->reticle.aimPoint;
  return out;
}

void CMech::ReloadHud() {
  if (CHud* hud = playerHud(this)) hud->LoadLayout(this);
}

void CMech::UpdateRadarHud() {
  if (CHud* hud = playerHud(this)) hud->radar.SetRadarModeColours(this, (entityFlags & ENT_RADAR_OFF) != 0);
}
