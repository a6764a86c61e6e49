// The scan and jump manoeuvres a pilot pushes when a scan trigger fires: brake, find an enemy
// (or whoever hit it, or anyone near), face it and hold for a random time; the jump kind also
// lifts a mech with working jump jets while it faces the enemy. Interrupted, a manoeuvre does
// not come back: its layer ends when it is resumed.
//
// - aiManoeuvres.*: the scan and jump manoeuvres (ScanOrder, JumpOrder, order-set member 4): brake,
//   find a target, face it for the hold time; the jump kind jets a mech with working jets (off
//   below 0.1 fuel, back from 0.6). A manoeuvre counts itself in the pilot's scan count while it
//   lives; suspended, it hands over to FinishOrder. It ends early once the pilot pulls the trigger
//   (with the quit-scan flag). CNameStr is in aivName.h. Test fakes: test_support/drivingVehicle.h
//   (a recording pilot, a vehicle with a simple motion model).
#pragma once

#include "world/aiOrders.h"

class CManoeuvreOrder : public CAiOrder {
 public:
  // A static template ignores Release; order-set members are freed by it.
  CManoeuvreOrder(bool jump, bool isStatic) : jump(jump), isStatic(isStatic) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {
    if (!isStatic) delete this;
  }
  bool jump;
  bool isStatic;
};

class CJumpManoeuvreOrder : public CManoeuvreOrder {
 public:
  explicit CJumpManoeuvreOrder(bool isStatic = true) : CManoeuvreOrder(true, isStatic) {}
};

class CScanManoeuvreOrder : public CManoeuvreOrder {
 public:
  CScanManoeuvreOrder() : CManoeuvreOrder(false, true) {}
};

// The brake command for a speed along the nose: none within 1, else against the motion at
// 0.2 per unit beyond it, at most 1.
float ManoeuvreBrake(float speed);
// The jets' thrust after a fuel reading: off below 0.1, on again from 0.6, else as it was.
float ManoeuvreThrust(float fuel, float thrust);
