// Least stand-in for the HUD reticle until the cockpit instruments have one: the entity under
// the reticle (null: none), which the reticle-targeting commands make the target.
#pragma once

class CQMovingEntity;

inline CQMovingEntity*& HudReticleTargetLeast() {
  static CQMovingEntity* target = nullptr;
  return target;
}
