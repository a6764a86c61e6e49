// Renderer module start and stop, the render target and the effect target.
#include "qRender.h"

namespace {

// Keeps where the renderer draws: a main target and a separate 16-bit effect target, both in one
// module-wide state. The setters store the caller's pointers without copying or freeing pixels,
// and the getters hand the values back, skipping null outputs.
struct RenderTarget {
  void* pixels = nullptr;
  int width = 0, height = 0;
  int pitch = 0;
  int bytesPerPixel = 1;
  qRndrRect rect{0, 0, 0, 0};
};

struct EffectTarget {
  uint16_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
};

struct RenderState {
  RenderTarget target;
  EffectTarget effect;
  int spanLength = 32;  // perspective span in pixels
};

RenderState gRndr;

}  // namespace

int qRndrInit() {
  gRndr = {};
  return 0;
}

int qRndrShutdown() {
  // The main target stays set until the next qRndrInit.
  gRndr.effect = {};
  return 0;
}

int qRndrSetTarget(void* pixels, const qRndrRect* rect, int bitsPerPixel, int pitch) {
  RenderTarget& t = gRndr.target;
  t.pixels = pixels;
  // Without a rect the earlier size stays, as the earlier depth does for 0 bits; pixels and pitch
  // are always replaced.
  if (rect) {
    t.rect = *rect;
    t.width = rect->right - rect->left;
    t.height = rect->bottom - rect->top;
  }
  if (bitsPerPixel) t.bytesPerPixel = bitsPerPixel / 8;
  t.pitch = pitch;
  // The bytes in one span: 32 pixels at 16 bits give 64.
  return gRndr.spanLength * t.bytesPerPixel;
}

void* qRndrGetTarget(int* width, int* height, int* bitsPerPixel, int* pitch) {
  const RenderTarget& t = gRndr.target;
  if (width) *width = t.width;
  if (height) *height = t.height;
  if (bitsPerPixel) *bitsPerPixel = t.bytesPerPixel * 8;
  if (pitch) *pitch = t.pitch;
  return t.pixels;
}

void qRndrSetEffectTarget(uint16_t* pixels, int width, int height, int pitch) {
  gRndr.effect = {pixels, width, height, pitch};
}

uint16_t* qRndrGetEffectTarget(int* width, int* height, int* pitch) {
  const EffectTarget& e = gRndr.effect;
  if (width) *width = e.width;
  if (height) *height = e.height;
  if (pitch) *pitch = e.pitch;
  return e.pixels;
}
