// The zone filter that hides parts of the world from a view, texture scrolling and the
// in-place vertex transform.
#include "qModLocal.h"
#include "qUtil.h"
#include "qVideo.h"

// Decides visibility by comparing small sets of zone ids. One set is stored as the filter, and
// single zones are tested against it, while whole sets can be matched with each other; an empty
// set or the id 255 matches anything. While gModZoneSwitching is 0 every such test passes. The
// scrolling and transform routines rewrite a model's own arrays in place, so their effects add up
// from call to call.
int gModZoneSwitching = 1;

namespace {

constexpr uint8_t kAnyZone = 255;

// The ids a set holds: its count, bounded by the three slots.
int idCount(const gw_zone_set* set) { return set->count > 3 ? 3 : set->count; }

}  // namespace

void gModZoneSetClear(gw_zone_set* set) {
  if (!set) return;
  set->count = 0;
  set->ids[0] = set->ids[1] = set->ids[2] = kAnyZone;
}

void gModSetZoneFilter(const gw_zone_set* set) {
  if (set) {
    gMod.zoneFilter = *set;
  } else {
    gModZoneSetClear(&gMod.zoneFilter);
  }
}

const gw_zone_set* gModGetZoneFilter() { return &gMod.zoneFilter; }

int gModZoneVisible(int zone) {
  const gw_zone_set& filter = gMod.zoneFilter;
  if (gModZoneSwitching == 0 || zone == kAnyZone || filter.count == 0) return 1;
  for (int i = 0; i < idCount(&filter); ++i) {
    if (filter.ids[i] == kAnyZone || filter.ids[i] == zone) return 1;
  }
  return 0;
}

// Gives the first id of a that b also holds, 255 when either side accepts any zone, or -1 for no
// match. Sets {2, 5} and {5, 7} give 5. Id 0 is a valid match, so callers must compare with -1
// rather than test for zero.
int gModZoneSetMatch(const gw_zone_set* a, const gw_zone_set* b) {
  if (gModZoneSwitching == 0 || !a || !b || a->count == 0 || b->count == 0) return kAnyZone;
  for (int i = 0; i < idCount(a); ++i) {
    for (int j = 0; j < idCount(b); ++j) {
      if (a->ids[i] == kAnyZone || b->ids[j] == kAnyZone) return kAnyZone;
      if (a->ids[i] == b->ids[j]) return a->ids[i];
    }
  }
  return -1;
}

int gModZoneSetsOverlap(const gw_zone_set* a, const gw_zone_set* b) { return gModZoneSetMatch(a, b) != -1; }

void gModModelSetZones(Model3D* model, int zone) {
  if (!model || !model->polygons) return;
  for (int i = 0; i < model->polygonCount; ++i) {
    gw_zone_set& set = model->polygons[i].zone;
    // Polygons that already carry zones keep them, so a second call with another zone changes
    // nothing.
    if (set.count != 0) continue;
    set.count = 1;
    // Narrowed to 8 bits, so a zone of -1 is stored as 255 and matches any zone.
    set.ids[0] = static_cast<uint8_t>(zone);
    set.ids[1] = set.ids[2] = kAnyZone;
  }
}

// ---- texture scrolling ----------------------------------------------------------------------------

namespace {

// Moves one axis (0 u, 1 v) of a polygon's coordinates by d, less the whole units that bring
// the coordinates' centre back near 0.
void scrollAxis(qVec2* uv, int n, int axis, float d) {
  auto at = [&](int i) -> float& { return axis == 0 ? uv[i].x : uv[i].y; };
  float lo = at(0), hi = at(0);
  for (int i = 1; i < n; ++i) {
    lo = at(i) < lo ? at(i) : lo;
    hi = at(i) > hi ? at(i) : hi;
  }
  // One shift serves all corners, so the mapping is moved but not stretched. With coordinates from
  // 0.9 to 1.5 and d = 0.1, the moved centre is 1.3, one whole unit comes off, and the shift of
  // -0.9 leaves 0.0 to 0.6.
  const float shift = d - static_cast<float>(qFtoiTrunc(d + (lo + hi) / 2.0f));
  for (int i = 0; i < n; ++i) at(i) += shift;
}

}  // namespace

int gModModelScrollUVs(Model3D* model) {
  if (!model) return -1;
  // The stamp limits scrolling to once a frame, however often the model is passed in.
  if (model->scrollStamp == qVidFrameCount) return 0;
  model->scrollStamp = qVidFrameCount;
  const float du = model->scrollU * qTimerFrameTime;
  const float dv = model->scrollV * qTimerFrameTime;
  if (model->scrollU == 0.0f && model->scrollV == 0.0f) return 0;
  for (int p = 0; p < model->polygonCount; ++p) {
    ModelPolygon& poly = model->polygons[p];
    const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    // The n == 0 test matters because scrollAxis reads the first corner unconditionally.
    if (!poly.material || !(poly.material->flags & QMATL_TEXTURED) || !poly.texCoords || n == 0) continue;
    if (model->scrollU != 0.0f) scrollAxis(poly.texCoords, n, 0, du);
    if (model->scrollV != 0.0f) scrollAxis(poly.texCoords, n, 1, dv);
  }
  return 0;
}

int gModModelTransformVertices(Model3D* model) {
  if (!model) return 5;
  if (model->vertices && model->vertexCount > 0) qMatTransformPoints(model->vertices, model->vertexCount);
  return 0;
}
