// Least stand-in for the mech's weapon as the aiming code sees it: where it fires from and
// how its shots fly. The mech code's weapon replaces it.
#pragma once

struct gw_node;

class CWeapon {
 public:
  virtual ~CWeapon() = default;
  virtual gw_node* GetFirepoint() = 0;
  // Beams and instant-hit weapons need no lead.
  virtual bool IsBeamOrInstant() const = 0;
  virtual float GetProjectileSpeed() const = 0;
};

class CWorldEntity;

// Least stand-in for the vehicle's weapon set: the damage-based ammunition mass factor and
// dropping the locks held on an entity.
class CWeaponSet {
 public:
  virtual ~CWeaponSet() = default;
  virtual float GetAmmoMassFactor() { return 1.0f; }
  virtual void DropLocksOn(CWorldEntity* /*entity*/) {}
};
