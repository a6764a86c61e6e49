/*
 * Connects AI pilots to the bodies they drive: a mech controller that handles falls, hold and
 * cancel orders and scans, and a ground vehicle controller that turns a turret. For the ground
 * vehicle, SetAimPoint stores a world direction, AfterThink eases the turret toward it, and
 * IsAimedWithin measures what is left. Turret angles are taken in the turret's own frame, with
 * forward along -Z and height ignored. The two creation functions at the end return null when
 * memory runs out.
 */
#include "ai/aiControllers.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "common/worldState.h"
#include "mech/mech.h"
#include "qClass.h"
#include "world/entities.h"
#include "world/player.h"
#include "world/vehicleDynamics.h"

namespace {

// The node's world rotation axes (its X, Y and Z in world space).
bool NodeWorldAxes(gw_node* node, qMat34* out) {
  if (!node) return false;
  qMat34 m;
  // Works on the shared matrix stack: the result is copied out before the pop, and the return code
  // is checked only after it, so a failure leaves the stack balanced too.
  qMatPushUse(&m);
  qMatIdentity();
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  *out = *qMatTop();
  qMatPop();
  return rc == 0;
}

float Dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The world direction in the turret's frame, flattened and normalised; false when nothing
// of it is left.
bool InTurretFrame(gw_node* turret, const qVec3& d, float* x, float* z) {
  qMat34 m;
  if (!NodeWorldAxes(turret, &m)) return false;
  *x = Dot(d, m.X);
  *z = Dot(d, m.Z);
  // Height is dropped by leaving out the Y part, so a direction straight along the turret's Y axis
  // has zero length here and is refused.
  const float l = std::sqrt(*x * *x + *z * *z);
  if (!(l > 0)) return false;
  *x /= l;
  *z /= l;
  return true;
}

}  // namespace

// ---- the AI mech -------------------------------------------------------------------------------

CAiMechControllerBase::CAiMechControllerBase(CMech* mech, CAiNet* net, const CAiPilotParams& p)
    : CController(mech), CMechController(mech), CAiPilot(net, p), provider(net) {}

CAiMechController::CAiMechController(CMech* mech, CAiNet* net, const CAiPilotParams& p)
    : CController(mech), CAiMechControllerBase(mech, net, p) {}

void CAiMechController::OnFallen() {
  if (CMech* m = vehicle_ ? vehicle_->AsMech() : nullptr) m->GetUp();
}

void CAiMechController::OnOwnerDestroyed() {
  PlayerAssumeDuties(nullptr, vehicle_ ? vehicle_->GetName() : nullptr, this);
  CAiPilot::OnOwnerDestroyed();
}

int32_t CAiMechController::SetCommandValue(int32_t value) {
  const int32_t previous = presetAim;
  presetAim = value;
  return previous;
}

bool CAiMechController::IsHolding() {
  CAiPilotLayer* top = TopLayer();
  // Holding is judged by identity: the top layer must run the very net that HoldPosition pushes.
  return top && top->Net() == HoldNet();
}

bool CAiMechController::HoldPosition() { return PushNet(HoldNet()); }

bool CAiMechController::CancelCommand() {
  CAiPilotLayer* top = TopLayer();
  COrderNet* net = top ? top->Net() : nullptr;
  // The answer is taken before the pop, since the layer and its net must not be used afterwards.
  const bool c = net && net->CanCancel();
  if (c) PopDownTo(top);
  return c;
}

bool CAiMechController::OnTargetOutOfArc() {
  const float now = MissionElapsedTime();
  // Starts a scan only when none is running and the interval has passed: with an interval of 10, a
  // scan at time 100 blocks the next until after 110. The result is true while a scan runs,
  // whoever started it.
  if (scanCount == 0 && block.scanOnAim && now > nextAimScan) {
    nextAimScan = now + block.aimScanInterval;
    StartScanOrJump();
    return true;
  }
  return scanCount != 0;
}

// ---- the AI ground vehicle ------------------------------------------------------------------------

float TurretDecay(float g, float dt) {
  // Approximates exp(-g * dt) by building the float's bits directly: 12102200 is about 2^23 / ln
  // 2, and 0x3F800000 is 1.0f. An exponent of -0.693 lowers the bits by one power of two and gives
  // about 0.5. The product g * dt must stay below about 88, or the bits turn negative.
  const int32_t bits = static_cast<int32_t>(-g * dt * 12102200.0f) + 0x3F800000;
  return std::bit_cast<float>(bits);
}

CAiVehicleControllerBase::CAiVehicleControllerBase(CVehicle* vehicle, CAiNet* net, const CAiPilotParams& p)
    : CController(vehicle), CVehicleController(vehicle), CAiPilot(net, p), provider(net) {}

CAiVehicleController::CAiVehicleController(CVehicle* vehicle, CAiNet* net, const CAiPilotParams& p)
    : CController(vehicle), CAiVehicleControllerBase(vehicle, net, p) {}

void CAiVehicleController::AfterThink(float dt) {
  if (!turret || !vehicle_) return;
  qVec3 d = aimDirection;
  // Until a first aim point arrives, the turret is eased toward the hull's forward direction.
  if (!aimFlag) {
    const qMat34* m = gwObject3DGetMatrix(vehicle_->GetNode());
    if (!m) return;
    d = {-m->Z.x, -m->Z.y, -m->Z.z};
  }
  float x = 0, z = 0;
  if (!InTurretFrame(turret, d, &x, &z)) return;
  // Zero when the direction lies along the turret's -Z; a direction along its -X gives plus 90
  // degrees.
  const float angle = std::atan2(-x, -z);
  if (std::fabs(angle) <= 0.001f) return;
  // Chosen so that half the remaining angle is closed every 0.125 of dt: from 90 degrees, 45 are
  // left after 0.125 and 22.5 after 0.25, nearly independent of the frame rate.
  static const float g = -std::log(0.5f) / 0.125f;
  const float k = TurretDecay(g, dt);
  gwObject3DAddRotate(turret, 0, (1 - k) * angle, 0);
}

bool CAiVehicleController::IsInert() { return vehicle_ && !vehicle_->alive; }

bool CAiVehicleController::IsAimedWithin(float cosine) {
  // Without a turret there is nothing to bring to bear, so the aim test never holds back fire.
  if (!turret) return true;
  float x = 0, z = 0;
  if (!InTurretFrame(turret, aimDirection, &x, &z)) return false;
  // x and z are normalised together, so -z is the cosine of the horizontal angle to the aim
  // direction.
  return -z > cosine;
}

void CAiVehicleController::SetAimPoint(const qVec3* direction, int) {
  if (!direction || !vehicle_) return;
  const qMat34* m = gwObject3DGetMatrix(vehicle_->GetNode());
  if (!m) return;
  // Rotates the direction from the vehicle's frame into the world. It is stored that way, so a
  // turning hull does not drag the aim along before the next call.
  aimDirection = {m->X.x * direction->x + m->Y.x * direction->y + m->Z.x * direction->z,
                  m->X.y * direction->x + m->Y.y * direction->y + m->Z.y * direction->z,
                  m->X.z * direction->x + m->Y.z * direction->y + m->Z.z * direction->z};
  aimFlag = 1;
}

void CAiVehicleController::UpdateTurnRate(VehicleDynamicsParams*) {
  dynamics.angularRates.y = turn * dynamics.maxYawRate;
}

// ---- creation ------------------------------------------------------------------------------------

CAiMechController* CreateAiMechController(CMech* mech, CAiNet* provider, const CAiPilotParams& params) {
  return new (std::nothrow) CAiMechController(mech, provider, params);
}

CAiVehicleController* CreateAiVehicleController(CVehicle* vehicle, CAiNet* provider, const CAiPilotParams& params) {
  return new (std::nothrow) CAiVehicleController(vehicle, provider, params);
}
