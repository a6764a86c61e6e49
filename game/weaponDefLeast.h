// Least stand-in for the game's weapon definition: the tonnage, critical slots and
// ammunition weight that the weapons file's MASS block gives each engine weapon type. The
// full definition (heat, salvos, bursts, sounds, refire) replaces it.
#pragma once

#include <cstdint>

struct QWepType;
struct qRdrValue;

class CWeaponDef {
 public:
  int32_t weaponId = -1;  // built-in weapon id of the type's name, -1 when none
  QWepType* type = nullptr;
  float clanTonnage = 0;
  int32_t clanSlots = 0;
  uint8_t clanAllowed = 0;
  float sphereTonnage = 0;
  int32_t sphereSlots = 0;
  uint8_t sphereAllowed = 0;
  float tonsPerRound = 0;
  int32_t roundsPerTon = 0;

  // The hook handed to qWepLoad: builds the definition from the type's block and hangs it on
  // the type. MASS ( clan ( tons slots ) sphere ( tons slots ) ammo rounds-per-ton ).
  static void CreateForType(const qRdrValue* block, QWepType* type);
  // The hook handed to qWepUnload: frees the definition.
  static void DestroyForType(QWepType* type);
  // The definition of the engine type named name, null when there is none.
  static CWeaponDef* ForName(const char* name);
};
