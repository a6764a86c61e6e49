// Least stand-in for the cockpit's weapon list: it counts the requests to rebuild it and tells
// which weapons of the player's vehicle have just fired. The HUD code replaces it.
#pragma once

class CHudWeaponList {
 public:
  // The list is rebuilt on the next HUD update.
  static void MarkDirty() { ++dirtyCount(); }
  static int& dirtyCount() {
    static int n = 0;
    return n;
  }
  // Whether a weapon row of that weapon type id (0 to 36) has just fired: its recharge bar was
  // full at the list's previous look and is not now. The rows are the player's vehicle's
  // weapons, looked at again once per mission update (the mission clock moved on); a vehicle
  // or set seen for the first time, or a clock that went back, has fired nothing yet.
  static bool WeaponJustFired(int weaponId);
};
