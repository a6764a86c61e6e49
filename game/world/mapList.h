// The world's map list: every map of the map file in file order, whether the file was read,
// the map the HUD shows and the file's name for reports.
#pragma once

#include <vector>

class CMapBitmap;

struct MapList {
  std::vector<CMapBitmap*> maps;
  bool loaded = false;
  CMapBitmap* current = nullptr;
  const char* file = "";
};
extern MapList gMapList;
