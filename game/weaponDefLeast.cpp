/*
 * Builds a weapon definition from a type's MASS block and hangs it on the type's gameDefinition
 * pointer, which then owns it. ForName reaches it through the engine type's name, and
 * DestroyForType frees it and clears the pointer.
 */
#include "weaponDefLeast.h"

#include <cmath>

#include "mechLib.h"
#include "qReader.h"
#include "qWeapon.h"

namespace {

// A ( tons slots ) pair: tons as a float or integer, slots truncated.
bool readPair(const qRdrValue* mass, const char* key, float* tons, int32_t* slots) {
  const qRdrValue* v = qRdrFindKeyFrom(mass, key, 1);
  float pair[2] = {0, 0};
  if (!v || !qRdrToVec2(v, pair)) return false;
  *tons = pair[0];
  *slots = int32_t(std::trunc(pair[1]));
  return true;
}

}  // namespace

void CWeaponDef::CreateForType(const qRdrValue* block, QWepType* type) {
  if (!type) return;
  auto* def = new CWeaponDef;
  def->type = type;
  def->weaponId = CMechLib::FindWeapon(type->name);
  if (def->weaponId < 0) def->weaponId = CMechLib::FindWeapon(type->key);
  const qRdrValue* mass = block ? qRdrFindKeyFrom(block, "MASS", 1) : nullptr;
  if (mass && mass->type == Q_RDR_LIST) {
    // A side is allowed exactly when its pair could be read; without one it keeps 0 tons and 0
    // slots.
    def->clanAllowed = readPair(mass, "clan", &def->clanTonnage, &def->clanSlots);
    def->sphereAllowed = readPair(mass, "sphere", &def->sphereTonnage, &def->sphereSlots);
    const qRdrValue* ammo = qRdrFindKeyFrom(mass, "ammo", 1);
    int rounds = 0;
    if (ammo && ammo->type == Q_RDR_INT) rounds = ammo->i;
    if (ammo && ammo->type == Q_RDR_LIST && qRdrItemCount(ammo) > 0 && ammo->list[1].type == Q_RDR_INT)
      rounds = ammo->list[1].i;
    def->roundsPerTon = rounds > 0 ? rounds : 0;
    // With 120 rounds per ton a round weighs 1/120 ton; a missing, zero or negative count gives 0
    // for both instead of a division by zero.
    def->tonsPerRound = def->roundsPerTon ? 1.0f / float(def->roundsPerTon) : 0.0f;
  }
  // Frees the earlier definition, so a type built twice keeps just the new one.
  delete static_cast<CWeaponDef*>(type->gameDefinition);
  type->gameDefinition = def;
}

void CWeaponDef::DestroyForType(QWepType* type) {
  if (!type) return;
  delete static_cast<CWeaponDef*>(type->gameDefinition);
  type->gameDefinition = nullptr;
}

CWeaponDef* CWeaponDef::ForName(const char* name) {
  QWepType* type = name ? qWepFindType(name) : nullptr;
  return type ? static_cast<CWeaponDef*>(type->gameDefinition) : nullptr;
}
