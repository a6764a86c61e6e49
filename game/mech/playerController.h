// The player's mech controller: reads the keyboard, mouse and joystick each frame through the
// command map and the axis records, turns them into throttle, turn, twist, pitch, jump-jet and
// trigger demands, and passes every bound command on to the player's controller and then to
// the mech the game camera follows. There is one for the whole run (CPlayerMechController::Get).
//
// - CPlayerMechController (playerController.*): the run's one controller of the player's mech (Get
//   binds OnPlayerCommand to the player's commands once). Each frame it reads the axis records
//   (common/axes.*) and the command map's states (went down or held), and turns them into throttle
//   steps, presets and reverse, turn, twist and pitch (smoothed at 6/s), jump jets and the trigger;
//   the joystick throttle takes over only once it moves; the hat fires one look command per change.
//   The mouse's twist and pitch read its movement this frame over dt (a rate); a frame of no length
//   reads none. MechControllerSetControlFlags/SetControlMode keep the device defaults and the
//   control modes; the mode chosen by the free-look and torso-mode commands is kept in
//   PlayerControlModeSetting.
//
// - OnPlayerCommand: the player's controller first (presets, reverse), then the vehicle the game
//   camera follows (CMech::OnCommand, mechCommand.cpp: the alive-only table, the always table, then
//   every code to the controller). Nav points step through the mission's waynet; lance orders go
//   through PocketCommand (ai/lancemateOrders.h); after the tables the code goes to the
//   controller the mech has then (an order may have replaced and deleted the old one).
#pragma once

#include <cstdint>

#include "entity/aiParams.h"
#include "mech/mechController.h"

// Command ids of the default command map used here.
enum PlayerCommand : int {
  CMD_TURN_LEFT = 2,
  CMD_TURN_RIGHT = 3,
  CMD_PITCH_UP = 4,
  CMD_PITCH_DN = 5,
  CMD_CENTER_TORSO = 6,
  CMD_CENTER_LEGS = 7,
  CMD_TWIST_LEFT = 8,
  CMD_TWIST_RIGHT = 9,
  CMD_JJ_UP = 12,
  CMD_JJ_FORWARD = 13,
  CMD_JJ_BACKWARD = 14,
  CMD_JJ_LEFT = 15,
  CMD_JJ_RIGHT = 16,
  CMD_JJ_ROTLEFT = 17,
  CMD_JJ_ROTRIGHT = 18,
  CMD_CROUCH = 19,
  CMD_RETICULE_ZOOM = 20,
  CMD_ZOOM_LOCK = 21,
  CMD_TOGGLE_TMODE = 22,
  CMD_FREELOOK = 23,
  CMD_THROTTLE_UP = 24,
  CMD_THROTTLE_DN = 25,
  CMD_THROTTLE_REV = 26,
  CMD_THROTTLE1 = 27,
  CMD_THROTTLE5 = 31,
  CMD_THROTTLE0 = 36,
  CMD_TRIGGER1 = 61,
  CMD_NAVPT_NEXT = 54,
  CMD_NAVPT_PREV = 55,
  CMD_NAVPT_NEAR = 56,
  CMD_LOOK_LEFT = 98,
  CMD_LOOK_RIGHT = 99,
  CMD_LOOK_UP = 100,
  CMD_LOOK_DOWN = 101,
  CMD_LOOK_FRONT = 102,
  CMD_LOOK_REAR = 103,
  CMD_RADAR_RANGE = 105,
  CMD_CHAT_TEAM = 118,
  CMD_CHAT_ALL = 119,
};

class CPocketCommander;

class CPlayerMechController : public CMechController {
 public:
  explicit CPlayerMechController(uint32_t flags);
  ~CPlayerMechController() override;

  // The controller of the run: made (and the player's commands bound) on the first call;
  // later calls give it the flags.
  static CPlayerMechController* Get(uint32_t flags);
  // The controller when it exists; null otherwise.
  static CPlayerMechController* Existing();
  // Deletes the controller of the run (program end, tests).
  static void Destroy();
  // Replaces the controller of the run that commands reach (the order menu takes it while it
  // is open and gives it back); the old one is neither deleted nor changed.
  static void SetExisting(CPlayerMechController* controller);

  int Update(float dt) override;
  // The record's values become the controller's parameters; no pilot (null).
  CAiPilot* CopyParams(const CAiPilotParams* record) override;
  CAiPilotParams* GetAiParams() override { return &params; }
  const CAiPilotParams* GetAiParams() const override { return &params; }
  // The conditional entries of the parameters (a mission may hand the player's mech an AI
  // block whose conditions open or close valves), evaluated with this controller.
  void UpdateConditions() override { UpdateConditionsFromParams(this, &params); }
  const qVec3* GetLookDelta() override { return &lookDelta; }
  const qVec3* GetLookPosition() override { return &lookPosition; }
  bool IsOwnedByVehicle() override { return false; }
  // The order menu's controller answers itself; the player's controller null.
  virtual CPocketCommander* AsPocketCommander() { return nullptr; }
  // Throttle reverse and the presets; other ids do nothing here.
  void OnCommand(int id) override;
  // The mission is unloaded: conditions and the reverse flag go.
  void EndMission();
  void ReadAxes(float dt);

  CAiPilotParams params;
  qVec3 lookDelta{0, 0, 0};     // x, y used
  qVec3 lookPosition{0, 0, 0};  // x, y in -1..1

  // This frame's demands (kept for the axes and tests).
  float throttleStep = 0, turnDemand = 0, pitchDemand = 0, twistDemand = 0;
  float torsoPitchDemand = 0, torsoTwistDemand = 0;
  float jumpJetDemand = 0, jumpJetForwardDemand = 0, jumpJetSidewaysDemand = 0;
};

// The controller's flags (1 mouse, 4 joystick): rewrites default axis records for the device,
// clears the preset flag, enables the joystick.
void MechControllerSetControlFlags(CMechController* controller, uint32_t flags);
// The control mode (0 legs and torso, 1 torso look, 2 free look, 3 cursor look).
void MechControllerSetControlMode(CMechController* controller, uint32_t mode);
// The control mode kept in the game settings (the free-look and torso-mode commands store it;
// the camera modes apply it); 0 at start.
uint32_t& PlayerControlModeSetting();

// Binds OnPlayerCommand to the player's commands (key-down callbacks of the command map).
void BindPlayerCommands();
// A command's key went down: the player's controller, then the mech the camera follows.
void OnPlayerCommand(int id);
