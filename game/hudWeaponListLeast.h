// Least stand-in for the cockpit's weapon list: it only counts the requests to rebuild it. The
// HUD code replaces it.
#pragma once

class CHudWeaponList {
 public:
  // The list is rebuilt on the next HUD update.
  static void MarkDirty() { ++dirtyCount(); }
  static int& dirtyCount() {
    static int n = 0;
    return n;
  }
};
