#include "world/moveLog.h"

#include <cmath>
#include <map>

#include "common/eventLog.h"
#include "common/worldLeast.h"
#include "qEntity.h"
#include "world/entities.h"

namespace {

struct Track {
  qVec3 last{};
  double walked = 0;
  bool seen = false;  // alive in this pass
};

std::map<CWorldEntity*, Track> gTracks;
float gLastElapsed = -1;
int gLastSecond = 0;

}  // namespace

void LogVehicleMoves(float elapsed) {
  if (!EventLogOn()) return;
  if (elapsed < gLastElapsed) {
    gTracks.clear();
    gLastSecond = 0;
  }
  gLastElapsed = elapsed;
  for (auto& [entity, track] : gTracks) track.seen = false;
  for (int i = 0, n = qEntCount(); i < n; ++i) {
    CQMovingEntity* moving = qEntAt(i);
    CWorldEntity* w = moving ? moving->AsWorldEntity() : nullptr;
    if (!w || !w->AsVehicle() || !w->IsAlive()) continue;
    const qVec3* p = w->GetWorldPosition();
    if (!p) continue;
    auto [it, fresh] = gTracks.try_emplace(w);
    Track& t = it->second;
    if (!fresh) {
      const double dx = p->x - t.last.x, dy = p->y - t.last.y, dz = p->z - t.last.z;
      t.walked += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    t.last = *p;
    t.seen = true;
  }
  // Vehicles gone or dead since the last pass are no longer reported.
  for (auto it = gTracks.begin(); it != gTracks.end();) it = it->second.seen ? std::next(it) : gTracks.erase(it);
  const int second = static_cast<int>(elapsed);
  if (second <= gLastSecond) return;
  gLastSecond = second;
  for (auto& [entity, track] : gTracks) {
    EventLog("move", {{"vehicle", EntityLogName(entity)},
                      {"distance", std::round(track.walked * 100.0) / 100.0},
                      {"player", entity == GetPlayerMech()}});
    track.walked = 0;
  }
}
