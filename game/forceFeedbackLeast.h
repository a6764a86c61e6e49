// Least stand-in for the joystick's force feedback: the weapon effects asked for are recorded
// (weapon ids 0..36). The force-feedback code replaces it.
#pragma once

#include <vector>

class CForceFeedback {
 public:
  static void PlayWeaponFire(int weaponId) {
    if (weaponId >= 0 && weaponId <= 36) played().push_back(weaponId);
  }
  static std::vector<int>& played() {
    static std::vector<int> ids;
    return ids;
  }
};
