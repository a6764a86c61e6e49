// Least stand-in for what the mission's weapon_fire condition asks of the cockpit's weapon list
// while the player's vehicle may have no HUD (the condition tests drive a bare mech): which
// weapons of the player's vehicle have just fired. The HUD's own list is hud/hudWeaponList.h.
#pragma once

class CHudWeaponListLeast {
 public:
  // Whether a weapon row of that weapon type id (0 to 36) has just fired: its recharge bar was
  // full at the list's previous look and is not now. The rows are the player's vehicle's
  // weapons, looked at again once per mission update (the mission clock moved on); a vehicle
  // or set seen for the first time, or a clock that went back, has fired nothing yet.
  static bool WeaponJustFired(int weaponId);
};
