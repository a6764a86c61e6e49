// The effect module's started scene with the weapon module started on it, and a helper that
// writes a weapons file and loads it.
#pragma once

#include <string>

#include "../../qEffect/test/effFixture.h"
#include "qWeapon.h"

class WepTest : public EffTest {
 protected:
  void SetUp() override {
    EffTest::SetUp();
    qWepInit();
  }
  void TearDown() override {
    qWepUnload(nullptr);
    EffTest::TearDown();
  }
  // Writes "weapons.qrd" with the text and loads it.
  int loadWeapons(const std::string& text) {
    korv3test::writeFile("weapons.qrd", text);
    return qWepLoad(world, "weapons.qrd", nullptr);
  }
  // A file of version 2 holding the BALLISTICS list.
  int loadTypes(const std::string& ballistics) { return loadWeapons("VERSION 2\nBALLISTICS (" + ballistics + ")\n"); }
};
