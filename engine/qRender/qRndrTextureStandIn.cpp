// Texture set-up for the software span routines, until the rasteriser's own lands: the
// values the textured spans read from an image of power-of-two width and height.
#include <cstdint>

#include "qImage.h"
#include "qRender.h"

Image* qRndrSetupTexture(Image* image) {
  if (!image) return image;
  int log2w = 0, log2h = 0;
  for (int w = image->width; w > 1; w >>= 1) ++log2w;
  for (int h = image->height; h > 1; h >>= 1) ++log2h;
  image->log2Width = static_cast<uint8_t>(log2w);
  image->log2Height = static_cast<uint8_t>(log2h);
  image->levelScale = 1.0f;
  image->textureShift = 20 - log2w;
  image->uMask = (1 << log2w) - 1;
  image->vMask = static_cast<int32_t>((static_cast<int64_t>(1) << (log2h + 20)) - (static_cast<int64_t>(1) << 20));
  return image;
}
