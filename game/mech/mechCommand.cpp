// The player's commands as the mech takes them, the camera hooks (attach, detach, view target,
// fall and get-up), hold-aim, control flags, the radar range step and the chat entry.
#include "common/hudCalls.h"
#include "common/options.h"
#include "common/worldState.h"
#include "entity/gameCamera.h"
#include "entity/missionCalls.h"
#include "entity/nodeObjectRef.h"
#include "mech/lanceCalls.h"
#include "mech/mech.h"
#include "mech/mechChat.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechHud.h"
#include "mech/mechParts.h"
#include "mech/pilotCalls.h"
#include "mech/playerController.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qInput.h"
#include "qSound.h"

namespace {

constexpr int kRecordMultiplayer = 3;

bool inNetworkGame() { return IsPilotProfileCurrent() && GetPilotRecordKind() == kRecordMultiplayer; }

bool viewedBy(const CMech* mech) {
  CGameCamera* cam = CGameCamera::Get();
  return cam && cam->target == mech;
}

CCameraMode* currentCameraMode() {
  CGameCamera* cam = CGameCamera::Get();
  return cam ? cam->GetMode() : nullptr;
}

// Lance orders outside a network game: the controller becomes the one the order answers.
void lanceOrder(CMech* mech, int type) {
  if (inNetworkGame()) return;
  // A null answer or the same controller changes nothing. Setting a new one may delete the old, so
  // pointers read before the order must not be used after it.
  if (CController* next = PocketCommand(mech->controller, type); next && next != mech->controller)
    mech->SetController(next);
}

// Writes through the returned reference, so the stored setting follows the mode changes of
// commands 22 and 23.
void storeControlMode(CMechController* mc) {
  if (mc) PlayerControlModeSetting() = mc->controlMode;
}

}  // namespace

// The switch works for the player's mech alone; for others hold-aim is kept at 1 whatever is
// asked.
void CMech::SetHoldAim(bool on) { holdAim = isPlayer || this == GetPlayerMech() ? (on ? 1 : 0) : 1; }

// Steps 500, 1000, off and back to 500; with "c3" fitted 2000 comes before off. Off is a flag
// beside a range of 500, so switching on again only has to clear it.
void CMech::RadarRangeStep() {
  if (entityFlags & ENT_RADAR_OFF) {
    SetSensorRange(500.0f);
    entityFlags &= ~ENT_RADAR_OFF;
    UpdateRadarHud();
    return;
  }
  const float longest = EquipmentCount("c3") > 0 ? 2000.0f : 1000.0f;
  if (longest > sensorRange) {
    SetSensorRange(sensorRange * 2.0f);
  } else {
    SetSensorRange(500.0f);
    entityFlags |= ENT_RADAR_OFF;
    UpdateRadarHud();
  }
}

// Runs a command in up to three stages: the first switch while the mech is alive, the second in
// either case, and last the controller's own handling. Codes such as 22 and 67 therefore work for
// a dead mech too. mc is read before a lance order can replace the controller, but the second
// switch uses it for 22 and 23 only, which are no orders.
void CMech::OnCommand(int code) {
  CMechController* mc = controller ? controller->AsMechController() : nullptr;
  // Null unless the camera follows this mech, so commands to an unseen mech do not touch the
  // display.
  CHud* hud = chassisData && viewedBy(this) ? chassisData->hud : nullptr;
  if (alive) {
    switch (code) {
      case 6:
        if (torso) torso->CenterTorso(1);
        break;
      case 7:
        if (torso) torso->CenterTorso(2);
        break;
      case 19:
        if (!IsShutDown()) SetCrouch(!crouched);
        break;
      case 20: HudTargetUnderReticle(this, hud, true); break;
      case 21:
        zoomLock = zoomLock ? 0 : 1;
        if (hud) HudCommand(hud, 21);
        if (chassisData) StartVoice(23, 1.0f);
        HudTargetUnderReticle(this, hud, true);
        break;
      case 37:
        if (weaponSet) weaponSet->NextWeapon();
        break;
      case 38:
        if (weaponSet) weaponSet->PrevWeapon();
        break;
      case 39: HudSelectHighlightedWeapon(this, hud); break;
      case 40:
        if (weaponSet) {
          // The mode runs 0, 1, 2 and back to 0; the present group is then selected again under
          // the new mode.
          weaponSet->SetFireMode((weaponSet->fireMode + 1) % 3);
          weaponSet->SelectGroup(weaponSet->selectedGroup);
          weaponSet->PlayFireModeAlert();
        }
        break;
      case 42:
        if (weaponSet) weaponSet->NextGroup();
        break;
      case 43:
        if (weaponSet) weaponSet->PrevGroup();
        break;
      case 44:
      case 45:
      case 46:
      case 47:
      case 48:
        // Codes 44 to 48 are groups 0 to 4, so 46 selects group 2.
        if (weaponSet) weaponSet->SelectGroup(code - 44);
        break;
      case 49:
      case 50:
      case 51:
      case 52:
      case 53:
        if (weaponSet) {
          if (CWeapon* w = weaponSet->GetSelectedWeapon()) {
            // Codes 49 to 53 put the selected weapon into groups 0 to 4 and then select that
            // group, so the weapon's new group is also the current one.
            w->SetGroup(code - 49);
            weaponSet->SelectGroup(code - 49);
          }
        }
        break;
      case 54:
      case 55:
      case 56: WaynetCommand(code, this); break;
      case 57:
        if (!IsShutDown() && weaponSet) weaponSet->FireAll(0.2f);
        break;
      case 58: ToggleAntiMissile(); break;
      case 59:
        // The alert sounds only when ammunition was really thrown out.
        if (weaponSet && weaponSet->EjectAmmo()) PlayAlert(16, 1.0f);
        break;
      case 62: Eject(); break;
      case 63: SetShutdown(!IsShutDown()); break;
      case 64: SetShutdownOverride(true); break;
      case 65: FlushCoolant(); break;
      case 68: GetUp(); break;
      case 70: SelectNextContactExcept(0); break;
      case 71: SelectNextContact(0); break;
      case 72: HudTargetUnderReticle(this, hud, false); break;
      case 75: SelectNearestContact(0); break;
      case 76: SelectNearestContactExcept(0); break;
      case 77: SelectPreviousContactExcept(0); break;
      case 78: SelectPreviousContact(0); break;
      case 79: lanceOrder(this, 2); break;
      case 81: lanceOrder(this, 1); break;
      case 82: lanceOrder(this, 0); break;
      case 83: lanceOrder(this, 9); break;
      case 84: lanceOrder(this, 10); break;
      case 85: lanceOrder(this, 11); break;
      case 86: lanceOrder(this, 12); break;
      case 87: MarkTarget(); break;
      case 88: ClearMark(); break;
      case 89:
      case 90:
      case 91:
      case 92:
      case 93:
      case 94:
      case 95:
      case 96: {
        // Indexed by code - 89, so the order must match the command codes: 91 targets part 7.
        static const int kParts[8] = {6, 1, 7, 8, 2, 3, 11, 12};
        TargetPart(kParts[code - 89]);
        break;
      }
      case 98:
      case 99:
      case 100:
      case 101:
      case 102:
      case 103: {
        // Indexed by code - 98: 100 asks the camera mode for view 4.
        static const int kViews[6] = {0, 1, 4, 5, 2, 3};
        if (CCameraMode* m = currentCameraMode()) m->SetView(kViews[code - 98]);
        break;
      }
      case 105: RadarRangeStep(); break;
      case 110:
        if (EquipmentCount("masc") > 0) SetMasc(mascLevel == 0);
        break;
      case 115: WaynetCommand(115, this); break;  // the field base: choose, then ask for it
      case 118: OpenChat(false); break;
      case 119: OpenChat(true); break;
      case 104:
      case 107:
      case 116:
      case 117:
      case 165:
        // These go straight to the display. 107 is dropped while the mech is shut down, the others
        // are passed on.
        if (hud && !(code == 107 && IsShutDown())) HudCommand(hud, code);
        break;
      default: break;
    }
  }
  switch (code) {
    case 22:
      if (mc) {
        // Modes form two pairs, 0 with 1 and 2 with 3. This command changes the pair: from 0 or 1
        // to 2, from 2 or 3 to 0.
        MechControllerSetControlMode(mc, mc->controlMode >= 2 ? 0 : 2);
        storeControlMode(mc);
      }
      break;
    case 23:
      // Once per press of the command (a key tapped within one frame too), on the viewed mech
      // alone: the command reaches no other.
      if (mc) {
        // Changes within the pair instead: 0 and 1 swap, 2 and 3 swap. The step from 1 to 0 also
        // sets view 2 on the camera.
        if (mc->controlMode == 0) {
          MechControllerSetControlMode(mc, 1);
        } else if (mc->controlMode == 1) {
          MechControllerSetControlMode(mc, 0);
          if (CCameraMode* m = currentCameraMode()) m->SetView(2);
        } else if (mc->controlMode == 2 || mc->controlMode == 3) {
          MechControllerSetControlMode(mc, mc->controlMode == 2 ? 3 : 2);
        }
        storeControlMode(mc);
      }
      break;
    case 67:
      if (hud) HudCommand(hud, 67);
      break;
    case 73: SetTarget(nullptr, false); break;
    case 166: HudMessagesToggle(); break;
    default: break;
  }
  // A lance order may have replaced (and deleted) the controller: the current one gets the code.
  if (CControlInput* input = controller ? controller->AsMechController() : nullptr) input->OnCommand(code);
}

// Without a camera nothing happens, and the display is not switched on either.
void CMech::BecomeViewTarget() {
  CGameCamera* cam = CGameCamera::Get();
  if (!cam) return;
  cam->SetTarget(this, VehicleDefaultCameraMode(this));
  if (chassisData && chassisData->hud) HudSetActive(chassisData->hud, 1);
}

// The counterpart of OnCameraDetach. For the player's mech it brings back the motion state stored
// there; -1 means none is stored, and the present state stays.
void CMech::OnCameraAttach() {
  if (isPlayer || this == GetPlayerMech()) {
    if (storedMotionState >= 0) motionState = storedMotionState;
    storedMotionState = -1;
    alive = 1;
  }
  // The player's mech carries its chassis's cockpit display while the camera follows it: hits
  // show as static on it, heat as haze, and it goes dark while the mech is shut down.
  viewedWithHud = chassisData && (isPlayer || this == GetPlayerMech()) ? 1 : 0;
  if (chassisData && chassisData->hud) HudSetActive(chassisData->hud, 1);
}

// Stores the motion state and suspends the player's mech until the camera returns. Detach and
// attach must alternate, because a detach stores whatever state it finds, even kSuspended.
void CMech::OnCameraDetach() {
  if (isPlayer || this == GetPlayerMech()) {
    storedMotionState = motionState;
    motionState = kSuspended;
  }
  viewedWithHud = 0;
  if (chassisData && chassisData->hud) HudSetActive(chassisData->hud, 0);
}

// Bit 4 needs a joystick. Without one the flags become 3, so the next test finds bit 1 without bit
// 4 and turns the torso's automatic return off; with one, the player's option decides.
void CMech::SetControlFlags(uint32_t flags) {
  if (flags & 4) {
    if (qInJoyPresent()) {
      if (torso) torso->autoReturn = OptionsGetTorsoAutoRtn() ? 1 : 0;
    } else {
      flags = 3;
    }
  }
  if ((flags & 1) && !(flags & 4) && torso) torso->autoReturn = 0;
  if (CGameCamera* cam = CGameCamera::Get(); cam && cam->target == this && cam->GetMode())
    cam->SelectMode(cam->GetMode()->id);
  if (CMechController* mc = controller ? controller->AsMechController() : nullptr)
    MechControllerSetControlFlags(mc, flags);
}

void CMech::SetInfiniteAmmo(bool on) {
  if (weaponSet) weaponSet->SetInfiniteAmmo(on);
}

// Changes the view only if the camera follows this mech. NotifyGetUpView undoes the inside
// setting, but not the centring of the torso.
void CMech::NotifyFallView() {
  if (!viewedBy(this)) return;
  if (torso) torso->CenterTorso(1);
  if (CCameraMode* m = currentCameraMode()) m->SetInside(CGameCamera::Get(), 1);
}

void CMech::NotifyGetUpView() {
  if (!viewedBy(this)) return;
  if (CCameraMode* m = currentCameraMode()) m->SetInside(CGameCamera::Get(), 0);
}

// ---- chat ------------------------------------------------------------------------------------------

void CMech::OpenChat(bool toAll) {
  if (!inNetworkGame()) return;
  // The mech holds one chat line at a time; the old one must be deleted before the pointer is
  // overwritten.
  CloseChat();
  const bool teamPlay = CurrentPilotTeamPlay();
  // Without team play there is no team to address, so a team line is opened as one to all.
  chatEntry = ChatConsoleOpen(toAll || !teamPlay, this);
}

// The pointer is cleared before the delete, so that chatEntry does not lead to a dying console
// meanwhile. Calling it with no open line does nothing.
void CMech::CloseChat() {
  CChatConsole* c = chatEntry;
  chatEntry = nullptr;
  if (c) ChatConsoleDelete(c);
}

void CMech::DrawChat() {
  if (chatEntry) ChatConsoleDraw(chatEntry);
}

// The vehicle's own name goes first, then the current pilot's for the player's mech. An empty name
// counts as none, and the result may be null.
const char* CMech::GetDisplayName() {
  if (const char* pilot = CVehicle::GetDisplayName(); pilot && *pilot) return pilot;
  if (IsPlayerMech())
    if (const char* name = CurrentPilotName(); name && *name) return name;
  return nullptr;
}
