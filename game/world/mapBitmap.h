// Mission map pictures: a top-down image of the world with the world point of its pixel
// (0, 0) and the metres one pixel covers, read from "maps.qrd". The radar draws them in map
// view and the briefing shows the large one.
//
// - mapBitmap.*: CMapBitmap (name, bitmap, offset, mpp and its inverse, clip rect), WorldToMap (in
//   range 0 .. 640 inclusive; out of range reported), MapToWorld (vertical query of the mission
//   world), the map list (LoadMapList, FreeMapList, LoadMapsMatching, UnloadAllMaps, FindMap,
//   FindMapPreferLarge) and the current map. Fuzz target mapList.
#pragma once

#include "qMath.h"
#include "qTwoD.h"

struct qRdrValue;
struct gw_di_hit;

class CMapBitmap : public CQTwoDImage {
 public:
  // The keys "name", "bitmap", "offset" and "mpp" of one map's key list; null: an empty map.
  explicit CMapBitmap(const qRdrValue* node);
  ~CMapBitmap() override;
  CMapBitmap(const CMapBitmap&) = delete;
  CMapBitmap& operator=(const CMapBitmap&) = delete;

  // Takes the picture from the image library when there is none yet; the clip rect becomes
  // the picture's extent. Without the picture nothing changes.
  void LoadImage();
  // Gives the picture back to the library.
  void UnloadImage();
  bool HasImage() const { return image != nullptr; }

  // The pixel of a world point (its y unused); both outputs always written. True when
  // 0 <= px, py <= 640; otherwise reported.
  bool WorldToMap(const qVec3& point, int* px, int* py) const;
  // The world point under a pixel, its height from the ground under it; false (y 0) when no
  // world is loaded or nothing lies under it. The first hit goes to hit when given.
  bool MapToWorld(int px, int py, qVec3* point, gw_di_hit* hit) const;

  char* name = nullptr;
  char* bitmap = nullptr;
  qVec3 offset{0, 0, 0};
  float mpp = 0.0f;
  float inverseMpp = 0.0f;
  qTwoDRect clip{0, 0, 0, 0};
};

// ---- the map list -------------------------------------------------------------------------

// Reads the maps of the file's "maps" list (images not loaded); true at once when loaded
// before, false when the file or its "maps" key is missing. A map without "name" or
// "bitmap", or with a value of the wrong shape, is skipped or keeps that default, reported.
bool LoadMapList(const char* file);
// Deletes every map; the list is unloaded.
void FreeMapList();
// Loads the picture of every map whose name contains pattern (null: none).
void LoadMapsMatching(const char* pattern);
// Gives every map's picture back (mission unload).
void UnloadAllMaps();
// The first map with a loaded picture whose name contains pattern (null: any); null if none.
CMapBitmap* FindMap(const char* pattern);
// LoadMapsMatching(pattern), then FindMap("large"), else FindMap(null).
CMapBitmap* FindMapPreferLarge(const char* pattern);

// The map the radar shows now (the last one it chose); null when none.
CMapBitmap* CurrentMap();
void SetCurrentMap(CMapBitmap* map);
