// The free-flying debug vehicle, its HUD and reticle, and its keyboard controller.
#include "world/debugVehicle.h"

#include <cmath>
#include <cstdio>

#include "common/hudCalls.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "entity/aivReader.h"
#include "qEntity.h"
#include "qInput.h"
#include "qModel.h"
#include "qReader.h"
#include "world/missionServices.h"
#include "world/player.h"
#include "world/vehicleDynamics.h"

namespace {

// Commands of the command table.
constexpr int kCmdTurnLeft = 2, kCmdTurnRight = 3, kCmdThrottleUp = 24, kCmdThrottleDown = 25;
constexpr int kCmdHudToggle = 107, kCmdMcbCommand = 115;
constexpr int kMouseLost = static_cast<int>(0x8007001E);

bool held(int command) { return (qInCmdState(command) & 3) != 0; }

const char* modeName(int mode) {
  switch (mode) {
    case 0: return "BASIC";
    case 5: return "FLY";
    case 4: return "SUB";
    case 1: return "TRACK";
    case 2: return "HOVER";
    case 3: return "AMPHIB";
    default: return "UNKNOWN";
  }
}

}  // namespace

// ---- controller ------------------------------------------------------------------------------

int CStealthController::Update(float) {
  qMouseState m{};
  if (qInMouseCopyState(&m) == kMouseLost) {
    // Without the mouse the cursor goes to the centre, and the return leaves throttle and turn at
    // their last values.
    cursor[0] = cursor[1] = 0;
    return 1;
  }
  cursor[0] = m.nx;
  cursor[1] = m.ny;
  // When both keys of a pair are held, throttle up and turn left win, because they are tested
  // first.
  const float t = held(kCmdThrottleUp) ? 1.0f : held(kCmdThrottleDown) ? -1.0f : 0.0f;
  const float r = held(kCmdTurnLeft) ? 1.0f : held(kCmdTurnRight) ? -1.0f : 0.0f;
  SetThrottle(ResponseCurve(t, 0.5f, 1.0f));
  SetTurn(ResponseCurve(r, 0.5f, 1.0f));
  return 1;
}

// ---- reticle -----------------------------------------------------------------------------------

void StealthReticle::Pick() {
  // Casts a segment from the near to the far clip distance through the reticle's pixel and keeps
  // the point where it first meets the world.
  float point[2] = {static_cast<float>(x), static_cast<float>(y)};
  // Only the half-resolution picture differs from the screen.
  if (OptionsGetHalfResRender()) ScreenToRenderPoint(point);
  gw_node* camera = GameCameraNode();
  auto* data = camera && camera->class_type == GW_CLASS_CAMERA ? static_cast<gw_camera*>(camera->class_data) : nullptr;
  // Without a usable camera the last pick stays in place. Returning here also comes before the
  // matrix push, so the stack stays balanced.
  if (!data) return;
  float nearClip = 1, farClip = 1000;
  gwCameraGetNearFarClip(camera, &nearClip, &farClip);
  qMat34 level;
  qMatPush(&level);
  gwCameraUpdateView(camera);
  gModSetView(data);
  // Screen points at depths 1/near and 1/far, into view space, then into the world.
  qVec3 ends[2] = {{point[0], point[1], 1.0f / nearClip}, {point[0], point[1], 1.0f / farClip}};
  qViewUnprojectView(ends, ends, 2);
  // The points are in view space now, so the inverse view takes them into the world. It is loaded
  // over the pushed matrix, and the pop below brings the earlier one back.
  qMatLoadViewInverse();
  qMatTransformPoints(ends, 2);
  qMatPop();
  gw_di_result result{};
  gw_node* world = GetMissionWorld();
  // The count is used as an index into hits just below, so it must be under the array's limit as
  // well as the query having succeeded.
  if (world && gwDISegmentNearest(world, &ends[0], &ends[1], &result) == 0 && result.nearest_count > 0 &&
      result.count < GW_DI_MAX_HITS) {
    // The nearest hit's index sits in the count byte.
    hit = result.hits[result.count];
    picked = hit.point;
    hitTag = 0;
  } else {
    // With nothing hit, the aim point is the far end of the segment, while hit and hitTag keep
    // their earlier values.
    picked = ends[1];
  }
}

// ---- HUD ------------------------------------------------------------------------------------------

StealthHud::StealthHud(CStealthVehicle* v) : vehicle(v) {
  reticle.Show(-1.0f);
  Add(&reticle);
  SetActive(1);
}

// The list holds a pointer to a member of this object, so it is unlinked before the member is
// destroyed.
StealthHud::~StealthHud() { Remove(&reticle); }

void StealthHud::Update(int line) {
  if (!shown || !vehicle) return;
  HudDebugPanelSetLine(0, "");
  const char* name = vehicle->GetNode() ? vehicle->GetNode()->description : "";
  char text[128];
  std::snprintf(text, sizeof text, "STEALTH:  %s using %s dynamics", name,
                modeName(vehicle->Controller()->dynamics.params.mode));
  HudDebugPanelSetLine(1, text);
  const qVec3* p = vehicle->GetWorldPosition();
  const qVec3 at = p ? *p : qVec3{0, 0, 0};
  // Coordinates lose their fraction, so -3.7 prints as -3. Yaw is turned from radians into
  // degrees: 1.5708 prints as 90.00.
  std::snprintf(text, sizeof text, "POS %d %d %d YAW %.2f", static_cast<int>(at.x), static_cast<int>(at.y),
                static_cast<int>(at.z),
                static_cast<double>(vehicle->Controller()->dynamics.angles.y) * 180.0 / 3.14159265358979);
  HudDebugPanelSetLine(2, text);
  CQTwoDElementList::Update(static_cast<float>(line));
}

void StealthHud::SetShown(int s) {
  shown = s;
  // Update returns early while hidden and would not overwrite the panel, so the old text has to be
  // cleared here.
  if (!s) HudDebugPanelClear();
}

// ---- vehicle ---------------------------------------------------------------------------------------

namespace {

// Runs in the constructor's initialiser list, before the vehicle's own members exist, so it works
// from the world alone. Without a world the node has no parent, and Integrate then skips Update.
gw_node* stealthNode(gw_node* world) {
  gw_node* node = gwObject3DNew();
  if (!node) return nullptr;
  gwNodeSetDescription(node, "Stealth");
  if (world) gwNodeAddChild(world, node);
  // Nothing finds it: no segment, radius or ground query.
  gwNodeSetIntersectSurface(node, 0);
  gwNodeSetAltitudeSurface(node, 0);
  gwNodeSetProximity(node, 0);
  return node;
}

}  // namespace

CStealthVehicle::CStealthVehicle(CStealthController* controller, gw_node* world)
    : CGroundVehicle(controller, stealthNode(world)), controller_(controller) {
  const char* names[3] = {"hud_veh_ally_sm", "hud_veh_enemy_sm", "hud_veh_other_sm"};
  for (int i = 0; i < 3; ++i) icons_[i] = new CQTwoDImage(names[i], 0, 0, 1);
  // The base class is handed pointers to icons this class owns; the destructor takes them back
  // before deleting them.
  CGroundVehicle::SetRadarIcons(reinterpret_cast<QImage*>(icons_[0]), reinterpret_cast<QImage*>(icons_[1]),
                                reinterpret_cast<QImage*>(icons_[2]));
  if (GetNode()) gwObject3DSetTranslate(GetNode(), 0, 0, 0);
  // A starting mode only; the record read below can replace it. If the file or record is absent,
  // this one stays.
  controller_->dynamics.params.mode = 0;  // BASIC
  controller_->aiState = 0;
  hud = new StealthHud(this);
  // Only the world tick moves it, while the camera follows it. It stays in the entity registry,
  // where look-ups by name find it ("stealth" from every mission load); it lives with the world,
  // across missions, so the mission unload's sweep of the registry passes it by.
  enabled = 0;
  if (qRdrValue* file = qRdrOpen("vehicle.qrd", nullptr, 0)) {
    if (const qRdrValue* record = qRdrFind(file, "stealth"); record && record->type == Q_RDR_LIST) {
      if (const qRdrValue* common = qRdrFind(record, "common_mode")) ::ReadParameters(this, common, "stealth", 0);
      // The dynamics follow the record's second key.
      if (qRdrItemCount(record) >= 4 && record->list[4].type == Q_RDR_LIST) {
        int32_t probes = 0;
        if (ReadDynamicsParams(this, &record->list[4], "stealth", "stealth", &probes)) {
          controller_->Reset();
          PlaceCollisionProbes(this);
        }
      }
    }
    // Freed last, because record and the values found in it point into the file's data.
    qRdrFree(file);
  }
  CAiVehicleDef def;
  // If the definition does not load, the vehicle stays at the origin set above.
  if (def.Load("stealth")) {
    const qVec3 at{def.block.initialPosition[0], def.block.initialPosition[1], def.block.initialPosition[2]};
    PlaceAt(&at, def.block.initialYaw);
  }
}

CStealthVehicle::~CStealthVehicle() {
  // Cleared first, so the base class is not left with pointers to deleted icons.
  CGroundVehicle::SetRadarIcons(nullptr, nullptr, nullptr);
  for (CQTwoDImage*& icon : icons_) {
    delete icon;
    icon = nullptr;
  }
  delete hud;
  hud = nullptr;
}

void CStealthVehicle::Integrate(float dt) {
  // The controller runs first because the reticle position and the pick below use the cursor it
  // has just read, and the dynamics step follows its throttle and turn.
  controller_->Update(dt);
  if (hud) {
    // Maps the cursor onto a 640 by 480 screen with 0 at the centre: 0.5 across gives 320 + 160 =
    // 480, and -0.5 down gives 240 - 120 = 120.
    hud->reticle.SetPosition(320 + static_cast<int>(320 * controller_->cursor[0]),
                             240 + static_cast<int>(240 * controller_->cursor[1]));
    hud->reticle.Pick();
  }
  DynamicsStep(this);
  if (GetNode() && GetNode()->parent_count > 0) Update();
}

void CStealthVehicle::ShowStatus(int line) {
  if (hud) hud->Update(line);
}

// With a null out the result points into the HUD, so it changes with the next pick and ends with
// the vehicle. Without a HUD the result is null and out is untouched.
const qVec3* CStealthVehicle::GetHudAimPoint(qVec3* out) {
  if (!hud) return nullptr;
  if (!out) return &hud->reticle.picked;
  *out = hud->reticle.picked;
  return out;
}

void CStealthVehicle::OnCommand(int code) {
  if (!hud) return;
  if (code == kCmdHudToggle) hud->SetShown(!hud->shown);
  // Prints the picked world point to two decimals, whether or not the HUD is shown, since
  // Integrate keeps picking while it is hidden.
  if (code == kCmdMcbCommand) {
    char text[96];
    const qVec3& p = hud->reticle.picked;
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    HudPrint(text);
  }
}

void CStealthVehicle::OnCameraDetach() {
  // Hiding also clears the debug panel, so its text does not linger once the camera has left.
  if (hud) hud->SetShown(0);
}
