// The texture directory's entry as the rasteriser reads it, until the image module's own
// lands (same fields, same order).
#pragma once

#include <cstdint>

#include "qImage.h"

struct VidTexture;

struct TextureEntry {
  Image* image;
  VidTexture* texture;
  char name[20];
  int32_t state;
  int32_t group;
  TextureEntry* next;
};

// The image n smaller levels along the entry's chain (stopping at the last and before a level
// wider than the entry's own image); the entry's image for n <= 0.
inline Image* qImgGetTextureLevel(TextureEntry* entry, int n) {
  if (!entry) return nullptr;
  Image* image = entry->image;
  for (TextureEntry* e = entry->next; e && n > 0; e = e->next, --n) {
    if (!e->image || !image || e->image->width > entry->image->width) break;
    image = e->image;
  }
  return image;
}
