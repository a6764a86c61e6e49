// The mech's heat: dissipation, what heats it besides weapons, the warning and critical
// machines with their timers and voices, the automatic shutdown with its heat lock and
// start-up, the pilot's shutdown, the override and the coolant flush.
#include <algorithm>
#include <cmath>

#include "common/hudLine.h"
#include "common/options.h"
#include "common/worldState.h"
#include "entity/worldConditions.h"
#include "mech/hudValues.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/mechParts.h"
#include "mech/weaponSet.h"
#include "qRandom.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"

namespace {

enum Voice {
  kWarningVoice = 5,
  kWarning1Voice = 6,
  kEngineUpVoice = 7,
  kEngineDownVoice = 8,
  kShutdownWarningVoice = 20,
  kShutdownVoice = 21,
  kShutdownOffVoice = 22
};
enum Alert { kAlertAmmoExplosion = 15, kAlertFlushCoolant = 17, kAlertHeatCritical = 26 };
enum Message { kMsgHeatCritical = 524, kMsgHeatShutdown = 3968, kMsgHeatAmmo = 3969, kMsgHeatRestart = 3970 };

constexpr float kHotGroundSurface = 8;

float clampHeat(float h) { return std::clamp(h, 0.0f, 2.0f); }

// The glow shines in the weapon's full colour down to this level and dims below it.
constexpr float kGlowFull = 0.25f;
// How far from the struck side the glow hangs, back toward the shooter.
constexpr float kGlowStandOff = 2.0f;
// The slowest a glow cools (a second), so that a mech without heat sinks stops glowing too.
constexpr float kGlowLeastCooling = 0.01f;
// A level this close to 0 has cooled: what rounding leaves of the steps does not glow on.
constexpr float kGlowGone = 1e-4f;
float rand01() { return float(qRand()) / float(QRAND_MAX); }

}  // namespace

void CMech::StartVoice(int index, float volume) {
  if (index < 0 || index >= kVoices || !chassisData) return;
  voices[index] = chassisData->PlaySound(index, volume, GetWorldPosition(), nullptr);
}

void CMech::StopVoice(int index) {
  if (index < 0 || index >= kVoices || !voices[index]) return;
  qSndStop(voices[index]);
  voices[index] = nullptr;
}

bool CMech::ExplodeHeatAmmo() { return weaponSet && weaponSet->DestroyWeakest(-1, true); }

void CMech::UpdateHeat(float dt) {
  if (IsRemote()) {
    heat = heatAdded = 0;
    return;
  }
  const float now = qTimerGameTime;
  dissipationRate = shutDown ? 3.0f : 1.0f;
  CMechFoot* left = GetFoot(0);
  if (left && left->inWater) {
    const float r = std::min(height > 0 ? left->waterDepth / height : 1.0f, 1.0f);
    dissipationRate *= std::min((3.0f * r + 1.0f) * (3.0f * r + 1.0f), 8.0f);
  }
  // The world's air takes the heat: 0.05 a second on a mild day (20), more in the cold.
  dissipationRate *= InverseAmbientTemperature();
  if (CController* c = GetController()) {
    const float f = 1.6f - std::fabs(c->GetThrottle());
    if (f < 1.0f) dissipationRate *= f;
  }
  if (jetsFiring) heatAdded += 0.05f * dt;
  if (mascLevel != 0) heatAdded += 0.05f * dt;
  for (int side = 0; side < 2; ++side) {
    CMechFoot* f = GetFoot(side);
    if (f && f->material == kHotGroundSurface) {
      heatAdded += 0.05f;
      break;
    }
  }
  dissipationRate *= heatSinks.GetFactor();

  if (!OptionsGetHeatMgmt() && !PilotProfileMultiplayerRecord()) {
    heat = heatAdded = 0;
  } else {
    heat = clampHeat(heat - dt * dissipationRate);
    heat = clampHeat(heat + heatAdded);
    if (IsViewed() && viewedWithHud && heat >= 0.8f && !OptionsGetIntensityBlock().flag[0])
      HudRaiseValue(this, 5, (heat - 0.8f) * 5.0f, 0);
  }

  if (shutDown)
    heatState = (heatState | kHeatShutDown) & ~kHeatOverride;
  else
    heatState &= ~kHeatShutDown;
  if (heat < 0.4f) heatState &= ~kHeatOverride;

  // The warning machine.
  auto warning = [this] { return int(heatState & 7u); };
  auto setWarning = [this](int w) { heatState = (heatState & ~7u) | uint32_t(w); };
  if ((heatState & kHeatShutDown) && warning() < 4) setWarning(warning() + 4);
  for (bool again = true; again;) {
    again = false;
    switch (warning()) {
      case 0:
        if (heat > 0.7f && now > warningTimer) {
          StartVoice(kWarningVoice, 1.0f);
          setWarning(1);
          again = true;
        }
        break;
      case 1:
        warningTimer = now + 2;
        setWarning(2);
        break;
      case 2:
        if (now > warningTimer) setWarning(3);
        break;
      case 3:
        if (heat < 0.7f) {
          warningTimer = now + 2;
          StopVoice(kWarningVoice);
          setWarning(0);
        }
        break;
      case 4: setWarning(0); break;
      default:
        warningTimer = now + 2;
        StopVoice(kWarningVoice);
        setWarning(0);
        break;
    }
  }

  // The critical machine.
  auto critical = [this] { return int((heatState >> 3) & 7u); };
  auto setCritical = [this](int s) { heatState = (heatState & ~0x38u) | (uint32_t(s) << 3); };
  for (bool again = true; again;) {
    again = false;
    const bool atCritical = heat >= 2.0f;
    bool forced = false;
    if (atCritical) {
      StopVoice(kWarningVoice);
      StopVoice(kWarning1Voice);
      if (IsViewed()) PlayAlert(kAlertHeatCritical, 1.0f);
      criticalTimer = 0;
      heatState &= ~kHeatShutDown;
      setCritical(4);
    } else if (!shutDown && heat >= 1.5f) {
      StopVoice(kWarningVoice);
      StopVoice(kWarning1Voice);
      setCritical(2);
      forced = true;
    }
    const bool override = (heatState & kHeatOverride) != 0;
    auto stateZero = [&] {
      if (heat > 0.95f && now > shutdownWarningTimer) {
        shutdownWarningTimer = criticalTimer = now + 4;
        StartVoice(kShutdownWarningVoice, 1.0f);
        setCritical(1);
      }
    };
    if (heatState & kHeatShutDown) {
      switch (critical()) {
        case 1: setCritical(0); break;
        case 2:
          setCritical(0);
          stateZero();
          break;
        case 3:
          if (heat <= 0.4f && now > criticalTimer) {
            heatLock = 0;
            SetShutdown(false);
            if (IsPlayerMech()) HudLineFmt(3.0f, kMsgHeatRestart);
            setCritical(0);
          }
          break;
        case 4:
          heatLock = 0;
          StopVoice(kWarning1Voice);
          setCritical(0);
          break;
        default: stateZero(); break;
      }
      continue;
    }
    switch (critical()) {
      case 0: stateZero(); break;
      case 1:
        if (heat <= 0.9f) {
          heatLock = 0;
          heatState &= ~kHeatOverride;
          setCritical(0);
        } else if (now > criticalTimer) {
          criticalTimer = now + 3;
          setCritical(2);
          again = true;
        }
        break;
      case 2:
        if (!override || forced) {
          shutdownWarningTimer = now + 4;
          StartVoice(kShutdownVoice, 1.0f);
          if (IsPlayerMech() && !IsShutDown()) HudLineFmt(5.0f, kMsgHeatShutdown);
          SetShutdown(true);
          heatLock = 1;
        }
        setCritical(3);
        break;
      case 3:
        if (heat <= 0.9f) {
          heatLock = 0;
          heatState &= ~kHeatShutDown;
          StopVoice(kWarning1Voice);
          setCritical(0);
        } else if (now > criticalTimer) {
          criticalTimer = now + 0.1f + 2.9f * rand01();
          if (!voices[kWarning1Voice] || !qSndIsPlaying(voices[kWarning1Voice])) StartVoice(kWarning1Voice, 1.0f);
          setCritical(4);
        }
        break;
      case 4:
        if (now > criticalTimer) {
          if (!atCritical && rand01() < 0.8f) {
            SetDamageCause("ammunition", nullptr);
            if (ExplodeHeatAmmo() && IsViewed()) {
              PlayAlert(kAlertAmmoExplosion, 1.0f);
              if (IsPlayerMech()) HudLineFmt(4.0f, kMsgHeatAmmo);
            }
            criticalTimer = now + 3;
            setCritical(3);
          } else {
            heatLock = 0;
            if (invincible) {
              HudMessageFmt(2.0f, 524);
              if (IsPlayerMech()) HudLineFmt(2.0f, kMsgHeatCritical);
              shutdownWarningTimer = now + 8;
              StopVoice(kWarningVoice);
              StopVoice(kWarning1Voice);
              setCritical(0);
            } else {
              SetDamageCause("heat", nullptr);
              if (PilotProfileMultiplayerRecord())
                DestroyPart(1);
              else if (torso)
                torso->OnDestroyed(1, 1);
              else
                DestroyPart(1);
              heat = 0;
              setCritical(3);
            }
          }
        }
        break;
      default: setCritical(0); break;
    }
  }
  heatAdded = 0;
  CoolThermal(dt);
}

void CMech::ApplyThermal(const QWepType* type, float amount) {
  if (!type || !node_) return;
  thermal.parent = node_;
  const bool fresh = !thermal.light;
  qWepThermalApply(type, &thermal, amount);
  if (gw_node* light = fresh ? thermal.light : nullptr) {
    // The light hangs by the struck side, a little out toward the shooter, so that it lights
    // the side the shooter sees and the ground below it; the mech's frame carries it along.
    const qVec3* points = qWepGetHitPoint();
    qVec3 at{0, height * 0.5f, 0};
    const qVec3 back{points[0].x - points[1].x, points[0].y - points[1].y, points[0].z - points[1].z};
    const float length = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
    const qMat34* m = gwObject3DGetMatrix(node_);
    if (length > 0 && m) {
      const qVec3* origin = GetWorldPosition();
      const qVec3 w{points[1].x + back.x / length * kGlowStandOff - origin->x,
                    points[1].y + back.y / length * kGlowStandOff - origin->y,
                    points[1].z + back.z / length * kGlowStandOff - origin->z};
      at = {m->X.x * w.x + m->X.y * w.y + m->X.z * w.z, m->Y.x * w.x + m->Y.y * w.y + m->Y.z * w.z,
            m->Z.x * w.x + m->Z.y * w.y + m->Z.z * w.z};
    }
    gwLightSetTranslate(light, at.x, at.y, at.z);
  }
  ShadeThermal();
}

void CMech::ShadeThermal() {
  if (!thermal.light || !thermal.type) return;
  // The glow keeps the weapon's colour and dims by its strength: the software path moves what it
  // lights toward the light's colour by that strength, so a darkened colour would turn the mech
  // and the ground under it brown instead of fading the glow. The light's reach is capped by its
  // strength as well, which the root evens out: the device adds the colour times (weight x
  // strength), f at full reach, as it did for the colour dimmed by f.
  const float f = std::min(std::fabs(thermal.level) / kGlowFull, 1.0f);
  const float* c = thermal.type->thermal + 3;
  gwLightSetColor(thermal.light, c[0], c[1], c[2]);
  gwLightSetAmbient(thermal.light, std::sqrt(f));
}

void CMech::CoolThermal(float dt) {
  if (!thermal.flags) return;
  // The glow cools as the mech sheds heat, toward 0 from either side.
  const float step = std::max(dissipationRate, kGlowLeastCooling) * dt;
  thermal.level = thermal.level > 0 ? std::max(thermal.level - step, 0.0f) : std::min(thermal.level + step, 0.0f);
  if (std::fabs(thermal.level) < kGlowGone)
    RemoveThermal();
  else
    ShadeThermal();
}

void CMech::RemoveThermal() {
  // The light goes back to the weapons' pool at full strength, as the pool hands its lights out.
  if (thermal.light) gwLightSetAmbient(thermal.light, 1.0f);
  qWepThermalRemove(&thermal);
}

void CMech::CheckShutdown() {
  if (!shutdownRequested) return;
  if (motionState == kDead || !alive) {
    shutdownRequested = 0;
    return;
  }
  if ((motionState != kStand && !IsLying()) || airborne) return;
  shutDown = 1;
  shutdownRequested = 0;
  localVelocity = {};
  if (IsPlayerMech() && viewedWithHud) hudWasActive = HudHide(this) ? 1 : 0;
  for (int i = 0; i < 3; ++i) StopVoice(i);
  if (Detail(0)) StartVoice(kEngineDownVoice, 1.0f);
}

void CMech::SetShutdown(bool on) {
  if (heatLock) return;
  if (on) {
    if (!airborne) shutdownRequested = 1;
    return;
  }
  if (!IsShutDown()) return;
  if (IsPlayerMech() && hudWasActive) HudShow(this);
  if (Detail(0)) StartVoice(kEngineUpVoice, 1.0f);
  shutDown = 0;
  shutdownRequested = 0;
}

void CMech::SetShutdownOverride(bool on) {
  if (!IsViewed()) return;
  if (!on) {
    heatState &= ~kHeatOverride;
    return;
  }
  const int w = int(heatState & 7u);
  if (w < 1 || w > 3) return;
  if (!(heatState & kHeatOverride)) StartVoice(kShutdownOffVoice, 1.0f);
  heatState |= kHeatOverride;
}

void CMech::FlushCoolant() {
  if (coolant <= 0 || heat <= 0) return;
  const float c = 2.0f * coolant;
  const float m = std::min(heat, c);
  heat -= m;
  coolant = (c - m) / 2.0f;
  if (IsPlayerMech()) PlayAlert(kAlertFlushCoolant, 1.0f);
}
