// Smoothing of the mech controller's demands.
#include "mech/mechController.h"

#include <bit>
#include <cmath>

#include "mech/mech.h"

float FastExpBits(float x) {
  // 12102200 is close to 2^23 / ln 2: x / ln 2 lands in the exponent field of 1.0.
  const int32_t add = qFtoiTrunc(x * 12102200.0f);
  // Each 2^23 added or taken away moves the exponent by one, and in between the result runs
  // linearly: 0 gives exactly 1, while -0.3466 gives about 0.75 where the true value is 0.707.
  return std::bit_cast<float>(int32_t(0x3F800000) + add);
}

CMechController::CMechController(CVehicle* vehicle) : CController(vehicle) {}

void CMechController::StopAll() {
  SetThrottle(0);
  SetTurn(0);
  SetJumpJet(0);
  SetJumpJetForward(0);
  SetJumpJetSideways(0);
}

// Zero passes both tests, so reverse keeps its last direction while the throttle runs down.
void CMechController::SetThrottle(float t) {
  if (t > 0) reverse = 0;
  if (t < 0) reverse = 1;
  throttleCommand = t < -1.0f ? -1.0f : (t > 1.0f ? 1.0f : t);
}

void CMechController::Reset(int /*how*/) {
  jumpJetSideways = 0;
  jumpJetForward = 0;
  pitchInput = 0;
  turn = 0;
  SetThrottle(0);
  SetTurn(0);
  SetJumpJet(0);
  throttleAxisActive = 0;
  SetCommandFlag(0);
}

// Clears the current values along with the commands; a command left standing would make Update
// build the motion up again.
void CMechController::ResetMotion() {
  throttle = turn = jumpJet = 0;
  throttleCommand = turnCommand = jumpJetCommand = 0;
  pitchInput = twistInput = torsoPitchInput = torsoTwistInput = 0;
  jumpJetForward = jumpJetSideways = 0;
}

float CMechController::ThrottleUpRate() const {
  const CMech* mech = vehicle_ ? vehicle_->AsMech() : nullptr;
  return mech ? mech->throttleUpRate : 1.0f;
}

float CMechController::ThrottleDownRate() const {
  const CMech* mech = vehicle_ ? vehicle_->AsMech() : nullptr;
  return mech ? mech->throttleDownRate : 1.0f;
}

float CMechController::TurnRate() const {
  const CMech* mech = vehicle_ ? vehicle_->AsMech() : nullptr;
  return mech ? mech->turnRate : 1.0f;
}

int CMechController::Update(float dt) {
  // The mech controller's own reset, not the controller's hook (which an AI pilot answers with
  // nothing): a mech asked to shut down must come to a stand before it can.
  if (vehicle_ && vehicle_->IsShutDown()) {
    CMechController::ResetMotion();
    return 1;
  }
  if (throttle != throttleCommand) {
    // The blend below only approaches its target, so a small remainder is closed in one step.
    if (std::fabs(throttleCommand - throttle) < 0.009f) {
      throttle = throttleCommand;
    } else {
      // Magnitudes decide, not signs: 0.2 to 0.8 uses the up rate, 0.8 to -0.3 the down rate.
      const float r = std::fabs(throttle) <= std::fabs(throttleCommand) ? ThrottleUpRate() : ThrottleDownRate();
      const float h = FastExpBits(-r * dt);
      // With rate 2 and dt 0.1, h is about 0.856, so a throttle of 0 moves to about 0.144 towards
      // a command of 1.
      throttle = h * throttle + (1.0f - h) * throttleCommand;
    }
  }
  if (turn != turnCommand) {
    float k = TurnRate();
    if (controlFlags & kFlagJoystickAxes) k *= 2.0f;
    turn += (turnCommand - turn) * k * dt;
    if (std::fabs(turnCommand - turn) < 0.05f) turn = turnCommand;
  }
  if (jumpJet != jumpJetCommand) {
    // Releasing the jump jets settles faster than engaging them.
    const float k = jumpJetCommand == 0 ? 9.0f : 7.0f;
    jumpJet += (jumpJetCommand - jumpJet) * k * dt;
    if (std::fabs(jumpJetCommand - jumpJet) < 0.05f) jumpJet = jumpJetCommand;
  }
  return 1;
}
