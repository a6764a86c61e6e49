// The free-flying debug vehicle: a developer's free camera body, a ground vehicle without a
// model driven by the keyboard while a mouse-driven reticle picks points in the world. The
// game camera follows it while the in-game editor runs; it passes through everything and no
// world query finds it. It also owns the radar icons shared by all ground vehicles.
//
// - The free-flying debug vehicle (debugVehicle.*) is made by the world load and moved by the world
//   tick only while the camera follows it.
#pragma once

#include "qClass.h"
#include "qTwoD.h"
#include "world/groundVehicle.h"

class CStealthVehicle;

// The reticle: a centred "ret_off" image whose screen point is picked into the world.
class StealthReticle : public CQTwoDImage {
 public:
  StealthReticle() : CQTwoDImage("ret_off", 0, 0, 1) {}
  // The screen point (its centre) into the world: the nearest hit of the segment from the
  // near to the far clip, else the far point.
  void Pick();
  qVec3 picked{};
  gw_di_hit hit{};
  int hitTag = 0;
};

class StealthHud : public CQTwoDElementList {
 public:
  explicit StealthHud(CStealthVehicle* vehicle);
  ~StealthHud() override;
  // When shown: the two developer lines (name and dynamics, position and yaw), then the list.
  void Update(int line);
  // Hiding also clears the developer lines.
  void SetShown(int shown);
  int shown = 1;
  CStealthVehicle* vehicle;
  StealthReticle reticle;
};

class CStealthController : public CVehicleController {
 public:
  CStealthController() : CVehicleController(nullptr) {}
  // The input step: the cursor from the mouse (the centre while the device is lost, keys then
  // unread), throttle and turn from the command keys.
  int Update(float dt) override;
  bool IsInert() override { return false; }
  bool IgnoresCollisions() override { return true; }
  float cursor[2] = {0, 0};
};

class CStealthVehicle : public CGroundVehicle {
 public:
  // Makes the radar icons, its node "Stealth" in the world (left out of every query), the HUD,
  // and reads the "stealth" records of vehicle.qrd and the AI vehicle file.
  CStealthVehicle(CStealthController* controller, gw_node* world);
  ~CStealthVehicle() override;

  // The controller's input, the reticle's pick, the dynamics step.
  void Integrate(float dt) override;
  void ShowStatus(int line) override;
  const qVec3* GetHudAimPoint(qVec3* out) override;
  // 107 shows or hides the HUD; 115 prints the picked point.
  void OnCommand(int code) override;
  void OnCameraAttach() override {}
  void OnCameraDetach() override;

  CStealthController* Controller() { return controller_; }
  StealthHud* hud = nullptr;

 private:
  CStealthController* controller_;
  CQTwoDImage* icons_[3] = {};
};

// The mission's debug vehicle: made with the world, deleted with it.
CStealthVehicle* DebugVehicleGet();
