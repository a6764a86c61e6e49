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
