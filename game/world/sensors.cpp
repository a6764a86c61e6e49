// Sensor contacts.
#include "world/sensors.h"

#include <cmath>

#include "entity/aiCalls.h"
#include "mech/mech.h"
#include "qClass.h"
#include "world/entities.h"
#include "world/nodeHooks.h"

// Both arguments must be non-null for the offset to be measured; otherwise the constructor leaves
// offset and squaredDistance at their defaults. The offset runs from observer to other and is a
// snapshot, so later movement does not change it.
SensorContact::SensorContact(CWorldEntity* obs, CWorldEntity* oth) : observer(obs), owner(oth), other(oth), flags(1) {
  if (!obs || !oth) return;
  const qVec3 a = *obs->GetWorldPosition();
  const qVec3 b = *oth->GetWorldPosition();
  offset = {b.x - a.x, b.y - a.y, b.z - a.z};
  squaredDistance = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
}

CWorldEntity* SensorContact::GetEntity() const { return owner ? owner->AsWorldEntity() : nullptr; }

CMech* SensorContact::GetMech() const {
  CWorldEntity* e = GetEntity();
  return e ? e->AsMech() : nullptr;
}

// A negative distance means not computed yet. The first call fills direction and distance from
// offset, and later calls return the stored value without another square root.
float SensorContact::GetDistance() {
  if (distance < 0.0f) {
    direction = offset;
    const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Two entities at the same point give length 0, so direction stays the zero vector instead of
    // dividing by zero.
    if (len > 0.0f) direction = {direction.x / len, direction.y / len, direction.z / len};
    distance = len;
  }
  return distance;
}

float SensorContact::GetTargetRadius() const {
  CWorldEntity* e = GetEntity();
  return e ? e->radius : 5.0f;
}

// Only vehicles with a controller are told, and the entity itself is skipped.
void TargetGoneEverywhere(CWorldEntity* entity) {
  if (!entity) return;
  for (int i = 0; i < qEntCount(); ++i) {
    CWorldEntity* w = qEntAt(i)->AsWorldEntity();
    CVehicle* v = w && w != entity ? w->AsVehicle() : nullptr;
    if (CController* c = v ? v->GetController() : nullptr) c->OnTargetGone(entity);
  }
}

void ForgetEntityEverywhere(CWorldEntity* entity) {
  TargetGoneEverywhere(entity);
  NodeHookForgetEntity(entity);
  PocketForgetEntity(entity);
  for (int i = 0; i < qEntCount(); ++i)
    if (CWorldEntity* w = qEntAt(i)->AsWorldEntity()) w->ForgetEntity(entity);
}
