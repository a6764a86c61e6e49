// Least version of the write-texture settings: the type (0..2) and one texture per type are
// stored; nothing is stamped yet. The write-texture module replaces this file.
#include "qModel.h"

struct TextureEntry;

namespace {
int gType = 0;
TextureEntry* gMaps[3] = {};
}  // namespace

int WriteTextureSetType(int type) {
  if (type < 0 || type > 2) return 1;
  gType = type;
  return 0;
}

int WriteTextureSetMap(TextureEntry* texture) {
  gMaps[gType] = texture;
  gModWriteTextureSetEnabled(1);
  return gType;
}

int gModWriteTextureGetType() { return gType; }
TextureEntry* gModWriteTextureGetMap(int type) { return type >= 0 && type < 3 ? gMaps[type] : nullptr; }
