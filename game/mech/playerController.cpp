// The player's mech controller: commands and axes into the mech's demands.
#include "mech/playerController.h"

#include <algorithm>
#include <cmath>

#include "common/axes.h"
#include "common/eventLog.h"
#include "common/options.h"
#include "common/worldState.h"
#include "entity/entities.h"
#include "entity/gameCamera.h"
#include "mech/mech.h"
#include "mech/mechCamera.h"
#include "mech/mechData.h"
#include "mech/mechParts.h"
#include "qInput.h"

namespace {

// Get creates the controller behind this pointer, SetExisting swaps it and the destructor clears
// it. OnPlayerCommand sends key presses to whichever controller it holds at that moment, so it
// must never outlive its object.
CPlayerMechController* gPlayer = nullptr;

// Went down or held.
bool active(int cmd) { return (qInCmdState(cmd) & 3) != 0; }

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// value moves towards the demand at 6 per second, snapped within 0.05.
void approach(float* value, float demand, float dt) {
  *value += (demand - *value) * 6.0f * dt;
  // Without the snap the value would only creep towards the demand and never rest on it, leaving a
  // trace of input after a key is released. At 0.05 s per frame the gap shrinks by 30%: from 0 to
  // a demand of 1 the value runs 0.3, 0.51, 0.657 and lands on 1 in the ninth frame.
  if (std::fabs(demand - *value) < 0.05f) *value = demand;
}

// Gives null for a missing controller as well as for one without a vehicle, so callers need a
// single test.
CMech* mechOf(CMechController* c) {
  CVehicle* v = c ? c->GetVehicle() : nullptr;
  return v ? v->AsMech() : nullptr;
}

// The camera's current mode when the camera follows this mech.
CCameraMode* cameraModeFor(const CMech* mech) {
  CGameCamera* cam = CGameCamera::Get();
  return cam && mech && cam->target == mech ? cam->GetMode() : nullptr;
}

// The fallback 2 is neither of the views in which ReadAxes tilts the look, nor one that the hat
// table compares with.
int cameraView() {
  CGameCamera* cam = CGameCamera::Get();
  return cam && cam->GetMode() ? cam->GetMode()->view : 2;
}

// The ids bound to OnPlayerCommand.
constexpr int kBoundCommands[] = {
    26, 27, 28, 29, 30, 31,  32,  33,  34,  35,  36,                               // reverse, presets
    37, 38, 39, 40, 42, 43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,      // weapons
    57, 6,  7,  59, 58, 110, 107, 104, 116, 117, 165, 105,                         // torso, HUD, radar
    70, 71, 72, 73, 74, 75,  76,  77,  78,  89,  90,  91,  92,  93,  94,  95, 96,  // targets
    20, 21, 22, 65, 23, 118, 119, 19,  63,  64,  67,  68,  54,  55,  56,           // zoom ... nav points
    82, 81, 79, 84, 85, 86,  87,  88,  98,  99,  100, 101, 102, 103, 115,          // lance, look, field base
    41, 62, 66, 69, 83, 146, 153, 161, 166,                                        // unnamed ones
};

}  // namespace

uint32_t& PlayerControlModeSetting() {
  static uint32_t mode = 0;
  return mode;
}

// ---- flags and modes ------------------------------------------------------------------------------

void MechControllerSetControlFlags(CMechController* c, uint32_t flags) {
  // The preset mark goes with the old flags, so a throttle that springs back starts decaying
  // again. Axis records are rewritten only while they still count as defaults, and the joystick
  // flag wins when both device flags are set.
  if (!c) return;
  c->controlFlags = flags;
  c->throttlePreset = 0;
  AxisMap& axes = AxisMapGet();
  if (axes.autoDefaults) {
    if (flags & CMechController::kFlagJoystickAxes) {
      AxisMapInit();
    } else if (flags & CMechController::kFlagMouseAxes) {
      AxisMapInitMouse();
    }
    // Set again after either initialisation, so that a later change of flags can still rewrite the
    // records for another device.
    axes.autoDefaults = 1;
  }
  qInJoyEnable();
}

void MechControllerSetControlMode(CMechController* c, uint32_t mode) {
  if (!c) return;
  CMech* mech = mechOf(c);
  CGameCamera* cam = CGameCamera::Get();
  const bool viewed = cam && mech && cam->target == mech;
  const uint32_t old = c->controlMode;
  // Mode 2 takes the axis values as a look position, not as a rate, so the mouse is recentred when
  // mode 0 or 1 is left.
  if (old <= 1 && old != mode) qInMouseSetNormPos(0, 0);
  // The rate lives in the chassis data, not in the controller. Mode 1 raises it to 8, so leaving
  // mode 1 has to put it back to 6.
  if (old == 1 && mode != 1 && mech && mech->chassisData) {
    if (CCameraMode* attach = mech->chassisData->FindCameraMode(1)) attach->lookRotationRate = 6;
  }
  CMechTorso* torso = mech ? mech->torso : nullptr;
  auto followTorso = [&] {
    if (!viewed || !cam->GetMode()) return;
    if (CMechTetherCamera* m = cam->GetMode()->AsMechCamera()) m->followTorso = 1;
  };
  // With joystick axes, modes 2 and 3 become mode 0 before anything is stored or logged, so
  // controlMode may differ from the mode asked for.
  if ((mode == 2 || mode == 3) && (c->controlFlags & CMechController::kFlagJoystickAxes)) mode = 0;
  c->controlMode = mode;
  // The upper bound protects the index into kModes. A mode above 3 is stored all the same, but
  // takes neither branch below.
  if (mode != old && mode <= 3 && EventLogOn()) {
    static const char* const kModes[4] = {"legs and torso", "torso look", "free look", "cursor look"};
    EventLog(
        "control",
        {{"mech", mech ? ShownName(mech) : ""}, {"mode", kModes[mode]}, {"player", mech && mech == GetPlayerMech()}});
  }
  if (mode == 0 || mode == 2 || mode == 3) {
    if (torso) torso->SetControlMode(1);
    followTorso();
  } else if (mode == 1) {
    if (torso) torso->SetControlMode(1);
    if (mech && mech->chassisData) {
      if (CCameraMode* attach = mech->chassisData->FindCameraMode(1)) attach->lookRotationRate = 8;
    }
    if (viewed && cam->GetMode() && cam->GetMode()->id == 1) {
      followTorso();
    } else if (viewed) {
      // Torso look needs camera mode 1 when the camera follows this mech; otherwise it falls back
      // to free look. The nested call finds 1 as the old mode, so it also restores the rate of 6.
      // With joystick axes it ends in mode 0. It has set the look flag itself, hence the return.
      MechControllerSetControlMode(c, 2);
      return;
    }
  }
  if (torso) torso->SetLookFlag(c->controlMode == 1);
}

// ---- the controller ----------------------------------------------------------------------------------

CPlayerMechController::CPlayerMechController(uint32_t flags) : CController(nullptr), CMechController(nullptr) {
  params.Reset();
  controlFlags = 0;
  lastThrottleAxis = 0;
  MechControllerSetControlFlags(this, flags);
}

CPlayerMechController::~CPlayerMechController() {
  // Another controller may have been swapped in by SetExisting; deleting this one must not
  // unregister that one.
  if (gPlayer == this) gPlayer = nullptr;
}

CPlayerMechController* CPlayerMechController::Get(uint32_t flags) {
  // While a replacement is set, it is the one that receives the flags and is returned.
  if (gPlayer) {
    MechControllerSetControlFlags(gPlayer, flags);
    return gPlayer;
  }
  BindPlayerCommands();
  gPlayer = new CPlayerMechController(flags);
  return gPlayer;
}

CPlayerMechController* CPlayerMechController::Existing() { return gPlayer; }

// The destructor clears the pointer, so a second call deletes null, which does nothing, and a
// later Get builds and binds anew.
void CPlayerMechController::Destroy() { delete gPlayer; }

// The caller must keep the old pointer, from Existing for instance: nothing here remembers it, and
// Destroy deletes only the one now set.
void CPlayerMechController::SetExisting(CPlayerMechController* controller) { gPlayer = controller; }

CAiPilot* CPlayerMechController::CopyParams(const CAiPilotParams* record) {
  if (record) params.Assign(*record);
  return nullptr;
}

void CPlayerMechController::EndMission() {
  params.ClearConditions();
  reverse = 0;
}

void CPlayerMechController::OnCommand(int id) {
  CMech* mech = mechOf(this);
  if (!mech || mech->IsShutDown()) return;
  // A running throttle is negated. At standstill there is no sign to turn, so the flag flips
  // instead and gives the next preset or axis reading its direction.
  if (id == CMD_THROTTLE_REV) {
    if (throttleCommand != 0.0f)
      SetThrottle(-throttleCommand);
    else
      reverse = reverse ? 0 : 1;
    return;
  }
  if (id < CMD_THROTTLE1 || id > CMD_THROTTLE0) return;
  // Ids 28 to 35 give 0.2 to 0.9 and id 36 gives full throttle. Id 27 would come out as 0.1, so
  // the next line makes it the stop.
  float t = id == CMD_THROTTLE0 ? 1.0f : 0.1f * float(id - CMD_THROTTLE1 + 1);
  if (id == CMD_THROTTLE1) t = 0.0f;
  // Keep the reverse flag for a zero preset, which SetThrottle would leave alone anyway.
  SetThrottle(reverse ? -t : t);
  // The preset mark keeps Update from letting the throttle spring back. Clearing the axis mark
  // stops a resting joystick lever from overwriting the preset in the next frame.
  throttlePreset = 1;
  throttleAxisActive = 0;
}

// Writes only the demands whose axis has a source, so Update must zero them all beforehand. Keys
// are applied afterwards and override what is read here.
void CPlayerMechController::ReadAxes(float dt) {
  const AxisMap& axes = AxisMapGet();
  const AxisRecord& rThrottle = axes.record[AXIS_THROTTLE];
  const AxisRecord& rTwist = axes.record[AXIS_TWIST];
  const AxisRecord& rPitch = axes.record[AXIS_PITCH];
  const AxisRecord& rTurn = axes.record[AXIS_LR];
  const qInJoyState* joy = qInJoyPresent() ? qInJoyGetState() : nullptr;
  const qMouseState* mouse = qInMouseGetState();
  if (rTurn.source) turnDemand = AxisGetValue(AXIS_LR, joy, mouse);
  if (rThrottle.source) {
    throttleStep = AxisGetValue(AXIS_THROTTLE, joy, mouse);
    if (reverse) throttleStep = -throttleStep;
  }
  // One joystick source on either axis selects the joystick path for both. The mouse path needs
  // both axes on the mouse.
  const bool joyTwist =
      (rTwist.source && rTwist.source < AXIS_SOURCE_MOUSE_X) || (rPitch.source && rPitch.source < AXIS_SOURCE_MOUSE_X);
  int view = cameraView();
  if (joyTwist) {
    float twist = rTwist.source ? clampf(AxisGetValue(AXIS_TWIST, joy, mouse), -1, 1) : 0.0f;
    float pitch = rPitch.source ? clampf(AxisGetValue(AXIS_PITCH, joy, mouse), -1, 1) : 0.0f;
    // In torso look the stick drives the torso demands alone; the ordinary twist and pitch are
    // zeroed so the movement is not applied twice.
    if (controlMode == 1) {
      torsoTwistDemand = twist;
      torsoPitchDemand = pitch;
      twist = pitch = 0;
    }
    twistDemand = twist;
    pitchDemand = pitch;
    // Full deflection moves the look by 5 per second, so it goes from the centre to the limit in
    // 0.2 s. Other views drop the tilt at once.
    if (view == 0 || view == 1)
      lookPosition.y = clampf(lookPosition.y - 5.0f * dt * pitch, -1, 1);
    else
      lookPosition.y = 0;
  } else if (rTwist.source >= AXIS_SOURCE_MOUSE_X && rPitch.source >= AXIS_SOURCE_MOUSE_X) {
    // The mouse's movement this frame over the frame's length is a rate; a frame of no length
    // reads no movement.
    const float t = dt > 0 ? -0.26f / dt : 0.0f;
    const float v = dt > 0 ? -0.16f / dt : 0.0f;
    const float rawTwist = AxisGetVelocity(AXIS_TWIST, joy, mouse);
    const float rawPitch = AxisGetVelocity(AXIS_PITCH, joy, mouse);
    switch (controlMode) {
      case 1:
        lookDelta = lookPosition = {0, 0, 0};
        torsoTwistDemand = rawTwist * t * 1.5f;
        torsoPitchDemand = rawPitch * v * 1.5f;
        view = 2;
        break;
      case 2: {
        const float a = AxisGetValue(AXIS_TWIST, joy, mouse), b = AxisGetValue(AXIS_PITCH, joy, mouse);
        // The delta is old position minus new and must be taken before the position is
        // overwritten: moving from 0.2 to 0.5 gives -0.3.
        lookDelta = {lookPosition.x - a, lookPosition.y - b, 0};
        lookPosition = {a, b, 0};
        twistDemand = pitchDemand = 0;
        break;
      }
      default:
        lookDelta = lookPosition = {0, 0, 0};
        // A movement of 0.1 in a 0.05 s frame gives 0.1 * -0.26 / 0.05 = -0.52. Half the movement
        // in half the time gives the same, so the demand does not depend on the frame rate.
        twistDemand = rawTwist * t;
        pitchDemand = rawPitch * v;
        // The look position was just zeroed, so this returns the mouse to the centre each frame,
        // after its movement has been read.
        if (controlMode == 3) qInMouseSetNormPos(lookPosition.x, lookPosition.y);
        break;
    }
  }
  if (!joy) return;
  // A joystick throttle takes over only once it moves.
  if (rThrottle.source) {
    const float value = throttleStep;
    // A lever resting at 0.4 with 0.4 remembered yields no step, so keys and presets keep the
    // throttle. At 0.45 it becomes active, and Update then uses its value as the throttle itself.
    if (!throttleAxisActive) {
      if (value == lastThrottleAxis) {
        throttleStep = 0;
      } else {
        throttleAxisActive = 1;
        lastThrottleAxis = value;
      }
    } else {
      lastThrottleAxis = value;
    }
  }
  // The hat: one look command per change of direction.
  const uint32_t hat = joy->rgdwPOV[0];
  // Torso look returns before the change is stored, so a new direction still held when that mode
  // ends fires then.
  if (hat == lastHat || controlMode == 1) return;
  lastHat = hat;
  // A low word of 0xFFFF is the centred hat. It was stored above, so pushing the same way again
  // counts as a change.
  if ((hat & 0xFFFF) == 0xFFFF) return;
  int dir = 0;
  if (hat < 4500 || hat > 31500)
    dir = 0;
  else if (hat <= 13500)
    dir = 1;
  else if (hat < 22500)
    dir = 2;
  else
    dir = 3;
  // Each row pairs the view a direction leads to with its command. A hat at 9000 (hundredths of a
  // degree) picks row 1 and looks right, or back to the front if view 0 is already showing.
  static const int kLook[4][2] = {{4, CMD_LOOK_DOWN}, {0, CMD_LOOK_RIGHT}, {5, CMD_LOOK_UP}, {1, CMD_LOOK_LEFT}};
  qInCmdFire(view == kLook[dir][0] ? CMD_LOOK_FRONT : kLook[dir][1]);
}

int CPlayerMechController::Update(float dt) {
  CMech* mech = mechOf(this);
  // A shut-down vehicle reads no device and keeps its previous demands, but the base controller
  // still runs.
  if (vehicle_ && vehicle_->IsShutDown()) return CMechController::Update(dt);
  UpdateConditions();
  throttleStep = turnDemand = pitchDemand = twistDemand = 0;
  torsoPitchDemand = torsoTwistDemand = 0;
  jumpJetDemand = jumpJetForwardDemand = jumpJetSidewaysDemand = 0;
  ReadAxes(dt);
  // A throttle key takes over from lever and preset. The step is added to the current command
  // below, so going from 0 to 1 takes 40 frames.
  if (active(CMD_THROTTLE_UP)) {
    throttleStep = 0.025f;
    throttleAxisActive = throttlePreset = 0;
  } else if (active(CMD_THROTTLE_DN)) {
    throttleStep = -0.025f;
    throttleAxisActive = throttlePreset = 0;
  }
  if (active(CMD_TURN_LEFT))
    turnDemand = 1;
  else if (active(CMD_TURN_RIGHT))
    turnDemand = -1;
  if (mech && mech->jumpFuel > 0) {
    if (active(CMD_JJ_UP)) jumpJetDemand = 1;
    // With this option each direction key also fires the jets, so no separate lift key is needed.
    // The rotate keys replace the turn demand only in the air.
    if (OptionsGetKV2JJets()) {
      if (active(CMD_JJ_FORWARD)) {
        jumpJetDemand = 1;
        jumpJetForwardDemand = 1;
      } else if (active(CMD_JJ_BACKWARD)) {
        jumpJetDemand = 1;
        jumpJetForwardDemand = -1;
      }
      if (active(CMD_JJ_LEFT)) {
        jumpJetDemand = 1;
        jumpJetSidewaysDemand = -1;
      } else if (active(CMD_JJ_RIGHT)) {
        jumpJetDemand = 1;
        jumpJetSidewaysDemand = 1;
      }
      if (mech->IsAirborne()) {
        if (active(CMD_JJ_ROTLEFT))
          turnDemand = 1;
        else if (active(CMD_JJ_ROTRIGHT))
          turnDemand = -1;
      }
    }
  }
  // The zoom window of the cockpit display follows the zoom command unless it is locked.
  if (mech && cameraModeFor(mech) && !mech->zoomLock) mech->zoomWindow = active(CMD_RETICULE_ZOOM) ? 1 : 0;
  if (active(CMD_TWIST_LEFT))
    twistDemand = 1.5f;
  else if (active(CMD_TWIST_RIGHT))
    twistDemand = -1.5f;
  if (active(CMD_PITCH_UP))
    pitchDemand = 1;
  else if (active(CMD_PITCH_DN))
    pitchDemand = -1;
  SetCommandFlag(active(CMD_TRIGGER1) ? 1 : 0);
  throttleStep = clampf(throttleStep, -1, 1);
  turnDemand = clampf(turnDemand, -1, 1);
  jumpJetDemand = clampf(jumpJetDemand, 0, 1);
  // An active lever states the throttle itself, while a step from the keys is relative to the
  // current command. With neither, the throttle holds, or decays towards zero if it springs back
  // and no preset holds it; below 0.05 it stops dead.
  if (throttleAxisActive) {
    SetThrottle(clampf(throttleStep, -1, 1));
  } else if (throttleStep == 0) {
    if (throttleSpringsBack && !throttlePreset) {
      float cmd = throttleCommand * FastExpBits(-0.7f * dt);
      if (std::fabs(cmd) < 0.05f) cmd = 0;
      throttleCommand = cmd;
    }
  } else {
    SetThrottle(throttleCommand + throttleStep);
  }
  SetTurn(turnDemand);
  // A latched jet ignores the zero demand of a released key; a new press still gets through.
  if (!(jumpJetLatched && jumpJetDemand == 0)) SetJumpJet(jumpJetDemand);
  approach(&pitchInput, pitchDemand, dt);
  approach(&twistInput, twistDemand, dt);
  approach(&torsoPitchInput, torsoPitchDemand, dt);
  approach(&torsoTwistInput, torsoTwistDemand, dt);
  jumpJetSideways = jumpJetSidewaysDemand;
  jumpJetForward = jumpJetForwardDemand;
  // Runs last so that the base class works with this frame's inputs.
  CMechController::Update(dt);
  return 1;
}

// ---- commands -------------------------------------------------------------------------------------------

void BindPlayerCommands() {
  // Held controls such as turning and the trigger are absent from the list, because Update polls
  // their state every frame.
  for (int id : kBoundCommands) qInCmdSetCallback(id, OnPlayerCommand);
}

void OnPlayerCommand(int id) {
  CGameCamera* cam = CGameCamera::Get();
  CVehicle* viewed = cam ? cam->target : nullptr;
  // A mech hands each command on to its own controller: the player's controller takes it there
  // when it drives the mech in view, and only there (reverse, a toggle, taken twice undid itself).
  CMech* mech = viewed ? viewed->AsMech() : nullptr;
  // Looked up before any command is passed on, since handling one may change the mech's
  // controller.
  CController* driver = mech ? mech->GetController() : nullptr;
  const bool handedOn = gPlayer && driver && driver->AsMechController() == gPlayer;
  // Reached when the camera follows nothing, or something this controller does not drive, so
  // presets and reverse still work from such a view.
  if (gPlayer && !handedOn) gPlayer->OnCommand(id);
  if (viewed) viewed->OnCommand(id);
}
