// Mission map pictures and the process-wide map list.
#include "world/mapBitmap.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "common/worldState.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "world/mapList.h"

MapList gMapList;

namespace {

// The copy is made with new[] and belongs to the caller; the map's destructor frees it with
// delete[]. Copies are needed because LoadMapList frees the reader tree while the maps live on.
char* CopyText(const char* s) {
  const size_t n = std::strlen(s) + 1;
  char* c = new char[n];
  std::memcpy(c, s, n);
  return c;
}

// The value after key among the list's own items (no descent into sub-lists of other maps).
const qRdrValue* KeyValue(const qRdrValue* list, const char* key) { return qRdrFindKeyFrom(list, key, 1); }

bool IsNumber(const qRdrValue* v) { return v && (v->type == Q_RDR_INT || v->type == Q_RDR_FLOAT); }
float NumberOf(const qRdrValue* v) { return v->type == Q_RDR_INT ? float(v->i) : v->f; }

// A single number, or a list whose item 1 is one.
const qRdrValue* Scalar(const qRdrValue* v) {
  if (v && v->type == Q_RDR_LIST && qRdrItemCount(v) >= 1) v = &v->list[1];
  return IsNumber(v) ? v : nullptr;
}
const char* Text(const qRdrValue* v) {
  if (v && v->type == Q_RDR_LIST && qRdrItemCount(v) >= 1) v = &v->list[1];
  return v && v->type == Q_RDR_STRING ? v->s : nullptr;
}

// A null name or pattern matches nothing, which is why LoadMapsMatching(null) loads no picture.
bool Contains(const char* name, const char* pattern) { return name && pattern && std::strstr(name, pattern); }

}  // namespace

CMapBitmap::CMapBitmap(const qRdrValue* node) : CQTwoDImage(0) {
  if (!node) return;
  if (const char* s = Text(KeyValue(node, "name"))) name = CopyText(s);
  if (const char* s = Text(KeyValue(node, "bitmap"))) bitmap = CopyText(s);
  if (const qRdrValue* v = KeyValue(node, "offset")) {
    // Items past the third are ignored, and integers and floats may be mixed. On a bad shape the
    // offset stays at zero.
    if (v->type == Q_RDR_LIST && qRdrItemCount(v) >= 3 && IsNumber(&v->list[1]) && IsNumber(&v->list[2]) &&
        IsNumber(&v->list[3]))
      offset = {NumberOf(&v->list[1]), NumberOf(&v->list[2]), NumberOf(&v->list[3])};
    else
      Q_REPORT(1, "%s: map %s: \"offset\" is not three numbers", gMapList.file, name ? name : "?");
  }
  if (const qRdrValue* v = KeyValue(node, "mpp")) {
    const qRdrValue* s = Scalar(v);
    if (s && std::isfinite(NumberOf(s)))
      mpp = NumberOf(s);
    else
      Q_REPORT(1, "%s: map %s: \"mpp\" is not a finite number", gMapList.file, name ? name : "?");
  }
  // The inverse is kept so that WorldToMap multiplies, e.g. mpp 4 gives 0.25. A zero mpp gives a
  // zero inverse, which puts every finite point on pixel (0, 0).
  inverseMpp = mpp != 0.0f ? 1.0f / mpp : 0.0f;
  if (!std::isfinite(inverseMpp)) inverseMpp = 0.0f;  // a denormal mpp
}

CMapBitmap::~CMapBitmap() {
  // The current map is a borrowed pointer, so it is dropped here before it can dangle.
  if (gMapList.current == this) gMapList.current = nullptr;
  UnloadImage();
  delete[] name;
  delete[] bitmap;
}

void CMapBitmap::LoadImage() {
  if (!image && bitmap) CQTwoDImage::LoadImage(bitmap);
  if (!image) return;
  // The corners are inclusive: a picture 640 wide clips at 639.
  clip = {0, 0, image->width - 1, image->height - 1};
}

void CMapBitmap::UnloadImage() {
  // Only an owned picture is released, but the pointer is cleared either way, so a second call
  // does nothing.
  if (image && owned) ReleaseImage();
  image = nullptr;
}

bool CMapBitmap::WorldToMap(const qVec3& point, int* px, int* py) const {
  // Pixels grow as world x and z fall, hence the minus. With offset.x 1000 and mpp 4, x 200 gives
  // -(200 - 1000) * 0.25 = pixel 200. The conversion to int cuts toward zero, so -0.4 becomes
  // pixel 0 and counts as in range.
  const float fx = -(point.x - offset.x) * inverseMpp, fy = -(point.z - offset.z) * inverseMpp;
  // Out of int's range gives the x86 value, which is out of the map as well.
  *px = std::isfinite(fx) && std::fabs(fx) < 2.0e9f ? int(fx) : int(0x80000000u);
  *py = std::isfinite(fy) && std::fabs(fy) < 2.0e9f ? int(fy) : int(0x80000000u);
  if (*px >= 0 && *px <= 640 && *py >= 0 && *py <= 640) return true;
  Q_REPORT(1, "Map Coordinates out of range (%.2f %.2f %.2f) to (%d %d)", point.x, point.y, point.z, *px, *py);
  return false;
}

bool CMapBitmap::MapToWorld(int px, int py, qVec3* point, gw_di_hit* hit) const {
  gw_node* world = GetMissionWorld();
  if (!world) return false;
  // The inverse of WorldToMap: pixel 200 with offset.x 1000 and mpp 4 gives 1000 - 800 = 200.
  // Without a world the function has already returned and the point is not written.
  point->x = offset.x - float(px) * mpp;
  point->z = offset.z - float(py) * mpp;
  gw_di_result result{};
  if (gwDIPoint(world, &result, point->x, 1000.0f, point->z) != 0 || result.count == 0) {
    point->y = 0.0f;
    return false;
  }
  point->y = result.hits[0].point.y;
  if (hit) *hit = result.hits[0];
  return true;
}

bool LoadMapList(const char* file) {
  // A failed read leaves the loaded flag false, so a later call tries again; after a success the
  // file argument is ignored until FreeMapList.
  if (gMapList.loaded) return true;
  qRdrValue* tree = file ? qRdrOpen(file, nullptr, 0) : nullptr;
  if (!tree) return false;
  const qRdrValue* maps = qRdrFind(tree, "maps");
  if (!maps || maps->type != Q_RDR_LIST) {
    if (maps) Q_REPORT(1, "%s: \"maps\" is not a list", file);
    qRdrFree(tree);
    return false;
  }
  // Lent to the CMapBitmap constructor for its reports, and reset after the loop because the text
  // belongs to the caller.
  gMapList.file = file;
  for (int i = 1; i <= qRdrItemCount(maps); ++i) {
    const qRdrValue* m = &maps->list[i];
    if (m->type != Q_RDR_LIST) {
      Q_REPORT(1, "%s: maps: item %d is not a key list", file, i);
      continue;
    }
    // Checked before the map is built, so every map this function adds has both a name and a
    // bitmap.
    if (!Text(KeyValue(m, "name")) || !Text(KeyValue(m, "bitmap"))) {
      Q_REPORT(1, "%s: maps: item %d has no \"name\" or \"bitmap\"", file, i);
      continue;
    }
    // The list owns the map from here; FreeMapList deletes it.
    gMapList.maps.push_back(new CMapBitmap(m));
  }
  gMapList.file = "";
  gMapList.loaded = true;
  qRdrFree(tree);
  return true;
}

void FreeMapList() {
  if (!gMapList.loaded) return;
  // Each destructor gives back its picture and frees its texts but leaves the vector alone, so the
  // loop can run over it.
  for (CMapBitmap* m : gMapList.maps) delete m;
  gMapList.maps.clear();
  gMapList.current = nullptr;
  gMapList.loaded = false;
}

void LoadMapsMatching(const char* pattern) {
  for (CMapBitmap* m : gMapList.maps)
    if (Contains(m->name, pattern)) m->LoadImage();
}

void UnloadAllMaps() {
  // The maps themselves stay in the list, so LoadMapsMatching can load their pictures again
  // without reading the file.
  for (CMapBitmap* m : gMapList.maps) m->UnloadImage();
}

CMapBitmap* FindMap(const char* pattern) {
  // Goes in file order and passes over maps without a picture, so a map must have been loaded
  // first to be found.
  for (CMapBitmap* m : gMapList.maps)
    if (m->HasImage() && (!pattern || Contains(m->name, pattern))) return m;
  return nullptr;
}

CMapBitmap* FindMapPreferLarge(const char* pattern) {
  // Pictures loaded earlier are not given back, so both searches may return a map whose name does
  // not contain the pattern.
  LoadMapsMatching(pattern);
  if (CMapBitmap* m = FindMap("large")) return m;
  return FindMap(nullptr);
}

CMapBitmap* CurrentMap() { return gMapList.current; }
// The pointer is stored without taking ownership; deleting that map or freeing the list sets it
// back to null.
void SetCurrentMap(CMapBitmap* map) { gMapList.current = map; }
