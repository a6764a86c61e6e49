// The mech's controller: what the driver asks for (throttle, turn, jump jets, trigger) and the
// smoothed values the mech's motion reads each frame. The player's controller, the AI pilots'
// controllers and the network's remote mechs all build on CMechController.
//
// - mechController.*: CControlInput and CMechController (virtual CController base); throttle
//   smoothing uses FastExpBits, the bit-level e^x through std::bit_cast.
#pragma once

#include <cstdint>

#include "entity/vehicles.h"

// The input side every controller of the game shares; it holds no data.
class CControlInput {
 public:
  virtual ~CControlInput() = default;
  // Each command code the mech did not take itself; nothing here.
  virtual void OnCommand(int /*code*/) {}
  // The controller the mech takes over when the replacement request is set: this one here.
  virtual CControlInput* NextController() { return this; }
  virtual int ReservedInputA() { return 0; }
  virtual int ReservedInputB() { return 0; }
  // The player's look vectors; none here.
  virtual const qVec3* GetLookDelta() { return nullptr; }
  virtual const qVec3* GetLookPosition() { return nullptr; }
  // True: the vehicle deletes the controller when it is destroyed.
  virtual bool IsOwnedByVehicle() { return false; }
};

// e^x for x <= 0 from the float's bits: x / ln 2 in the exponent field added to 1.0's bits.
// Coarse (a few per cent) but monotonic and exactly 1 at 0.
float FastExpBits(float x);

class CMechController : public CControlInput, public virtual CController {
 public:
  // The CController part gets the vehicle here when this is the most derived class.
  explicit CMechController(CVehicle* vehicle);
  ~CMechController() override = default;

  bool IsOwnedByVehicle() override { return true; }

  // Smooths throttle, turn and jump jet toward their commands; 1 (the mech goes on).
  int Update(float dt) override;
  void SetCommandFlag(int flag) override { trigger = flag ? 1 : 0; }
  void StopAll() override;
  bool IsReversing() override { return reverse != 0; }
  float GetThrottle() override { return throttle; }
  // The command, clamped to -1..1; the sign of a non-zero one sets the reverse flag.
  void SetThrottle(float t) override;
  float GetTurn() override { return turn; }
  void SetTurn(float t) override { turnCommand = t; }
  float GetThrottleCommand() override { return throttleCommand; }
  float GetTurnCommand() override { return turnCommand; }
  void SetJumpJet(float t) override {
    jumpJetCommand = t;
    jumpJetLatched = 0;
  }
  float GetJumpJet() override { return jumpJet; }
  void SetJumpJetForward(float t) override { jumpJetForward = t; }
  float GetJumpJetForward() override { return jumpJetForward; }
  void SetJumpJetSideways(float t) override { jumpJetSideways = t; }
  float GetJumpJetSideways() override { return jumpJetSideways; }
  void Reset(int how) override;
  CMechController* AsMechController() override { return this; }
  // Every command and current value to 0; the reverse flag stays.
  void ResetMotion() override;

  // Sets the current turn for one motion step (the torso's legs-follow centring).
  void ForceTurn(float t) { turn = t; }

  enum : uint32_t { kFlagMouseAxes = 1, kFlagJoystickAxes = 4 };

  uint32_t controlFlags = 0;
  uint32_t controlMode = 2;
  float throttle = 0;
  float turn = 0;
  float pitchInput = 0;
  float twistInput = 0;
  float jumpJet = 0;
  float jumpJetSideways = 0;
  float jumpJetForward = 0;
  float torsoPitchInput = 0;
  float torsoTwistInput = 0;
  uint8_t trigger = 0;
  int32_t replacementRequest = 0;
  uint8_t throttleAxisActive = 0;
  uint8_t jumpJetLatched = 0;
  uint8_t throttlePreset = 0;
  uint8_t throttleSpringsBack = 1;
  float lastThrottleAxis = 0;
  float throttleCommand = 0;
  float turnCommand = 0;
  float jumpJetCommand = 0;
  uint8_t reverse = 0;
  uint32_t lastHat = 1;
  uint8_t motionEnable[2] = {0, 1};
  uint8_t spareFlag = 0;

 protected:
  // The controlled vehicle's rates; 1 per second for a vehicle that is not a mech.
  float ThrottleUpRate() const;
  float ThrottleDownRate() const;
  float TurnRate() const;
};
