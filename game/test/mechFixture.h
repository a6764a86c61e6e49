// The weapon module started with the game's weapon definitions hanging on its types, a
// weapons file whose MASS blocks give the weapons their tonnage, and helpers for definition
// files written beside the test.
#pragma once

#include <string>

#include "../../engine/qWeapon/test/wepFixture.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/weaponDef.h"

class MechDataTest : public WepTest {
 protected:
  void SetUp() override {
    WepTest::SetUp();
    korv3test::writeFile("weapons.qrd", kWeapons);
    ASSERT_EQ(qWepLoad(world, "weapons.qrd", CWeaponDef::CreateForType), 0);
    qErrClearRecords();
  }
  void TearDown() override {
    CMechLib::Unload();
    qWepUnload(CWeaponDef::DestroyForType);
    WepTest::TearDown();
  }
  // Writes dfn_<chassis>.qrd and loads it.
  CMechDefinition* define(int chassis, const std::string& text) {
    korv3test::writeFile(std::string("dfn_") + CMechLib::ChassisName(chassis) + ".qrd", text);
    return CMechLib::ChassisDefinition(chassis);
  }

  // Tons and slots per tech base, rounds per ton.
  static constexpr const char* kWeapons =
      "VERSION 2 BALLISTICS ("
      " Laser_Medium (MASS (clan (1 1) sphere (1 1)))"
      " AC10 (MASS (sphere (12 7) ammo 10))"
      " LRM20 (MASS (clan (5 4) sphere (10 5) ammo 6))"
      " SRM2 (MASS (clan (0.5 1) sphere (1 1) ammo 50))"
      ")";
};
