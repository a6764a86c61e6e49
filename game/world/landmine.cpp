/*
 * Reads one mission's landmine points from a reader file and sets them off by distance to a mech.
 * Load fills the weapon type, the radius and the points; CMech::TestLandmines passes the mech's
 * position to Check, which hands each armed point in range to Detonate. All of them share the one
 * field that LandmineField returns.
 */
#include "world/landmine.h"

#include <cmath>

#include "common/worldState.h"
#include "mech/mech.h"
#include "qClass.h"
#include "qError.h"
#include "qReader.h"
#include "qWeapon.h"

CLandmineField& LandmineField() {
  static CLandmineField field;
  return field;
}

bool CLandmineField::Load(const char* fileName, const char* section) {
  qRdrValue* tree = qRdrOpen(fileName, nullptr, 0);
  if (!tree) return true;
  const qRdrValue* w = qRdrFind(tree, "weapon");
  const char* name = nullptr;
  if (w && w->type == Q_RDR_LIST && qRdrItemCount(w) == 1) w = &w->list[1];
  if (w && w->type == Q_RDR_STRING) name = w->s;
  QWepType* type = name ? qWepFindType(name) : nullptr;
  if (!type) {
    Q_REPORT(QERR_WARNING, "%s: no known landmine weapon (%s)", fileName, name ? name : "none");
    qRdrFree(tree);
    return false;
  }
  // Set only once the type is known, so a failed load leaves the former weapon and radius. The
  // radius restarts at 20, so a file without one does not inherit the last mission's.
  weapon = type;
  radius = 20.0f;
  const qRdrValue* r = qRdrFind(tree, "radius");
  if (r && r->type == Q_RDR_LIST && qRdrItemCount(r) == 1) r = &r->list[1];
  if (r && r->type == Q_RDR_FLOAT) {
    const float value = r->f;
    if (std::isfinite(value) && value >= 0)
      radius = value;
    else
      Q_REPORT(QERR_WARNING, "%s: landmine radius %g refused, 20 kept", fileName, double(value));
  }
  radiusSquared = radius * radius;
  const qRdrValue* list = section ? qRdrFind(tree, section) : nullptr;
  if (list && list->type == Q_RDR_LIST) {
    const int n = qRdrItemCount(list);
    for (int i = 1; i <= n; ++i) {
      const qRdrValue& e = list->list[i];
      // A point must be exactly three floats; an entry with an integer coordinate is skipped
      // without a report.
      if (e.type != Q_RDR_LIST || qRdrItemCount(&e) != 3) continue;
      bool floats = true;
      for (int k = 1; k <= 3; ++k) floats = floats && e.list[k].type == Q_RDR_FLOAT;
      if (!floats) continue;
      points.push_back({true, {e.list[1].f, e.list[2].f, e.list[3].f}});
    }
  }
  qRdrFree(tree);
  return true;
}

bool CLandmineField::Check(const qVec3& position) {
  bool any = false;
  for (TriggerPoint& p : points) {
    if (!p.armed) continue;
    const float dx = p.position.x - position.x, dy = p.position.y - position.y, dz = p.position.z - position.z;
    // Squared distances avoid a root. The test is strict: at radius 20, offsets 12, 0, 16 give 144
    // + 256 = 400, which does not trigger.
    if (dx * dx + dy * dy + dz * dz < radiusSquared) {
      Detonate(p);
      any = true;
    }
  }
  return any;
}

void CLandmineField::Detonate(TriggerPoint& p) {
  // Disarmed first, so the point is spent even when no weapon is set.
  p.armed = false;
  if (!weapon) return;
  // The ground under the point; without one the explosion is centred on the point itself.
  qVec3 at = p.position;
  gw_di_result result{};
  if (gw_node* world = GetMissionWorld();
      world && gwDIPoint(world, &result, at.x, at.y + 50.0f, at.z) == 0 && result.count > 0)
    at.y = result.hits[0].point.y;
  qWepDetonateAt(weapon, &at);
}

void CMech::TestLandmines() {
  if (const qVec3* p = GetWorldPosition()) LandmineField().Check(*p);
}
