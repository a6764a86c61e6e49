// Cycled textures: a material whose texture steps through frame slots over time.
#include <cmath>
#include <cstdlib>

#include "qError.h"
#include "qImage.h"
#include "qMath.h"
#include "qModLocal.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// The position brought into [0, capacity): whole turns of the cycle are dropped, so a
// negative or fractional speed keeps showing the frame it reached.
float wrapPosition(float position, int capacity) {
  const float cap = static_cast<float>(capacity);
  if (!std::isfinite(position)) return 0.0f;
  if (position >= 0.0f && position < cap) return position;
  float r = std::fmod(position, cap);
  if (r < 0.0f) r += cap;
  return (r >= 0.0f && r < cap) ? r : 0.0f;
}

}  // namespace

int gModMatlMakeCycled(Material* m, int n) {
  if (!m || m == gModMatlGetTemplate()) return 0;
  if (n < 1 || n > Q_CYCLE_MAX_FRAMES) {
    Q_REPORT(QERR_WARNING, "Cycled texture needs 1 to %d frames, not %d", Q_CYCLE_MAX_FRAMES, n);
    return 0;
  }
  m->flags |= QMATL_TEXTURED | QMATL_CYCLED;
  CycleTexture* c = m->cycle;
  if (c && c->capacity >= n) return 0;
  if (!c) {
    c = static_cast<CycleTexture*>(std::calloc(1, sizeof(CycleTexture)));
    c->stamp = qVidFrameCount - 1;  // not yet updated this frame
    m->cycle = c;
  }
  std::free(c->frames);
  c->loop = 0;
  c->position = 0.0f;
  c->speed = 15.0f;
  c->capacity = n;
  c->count = 0;
  c->frames = static_cast<TextureEntry**>(std::malloc(sizeof(TextureEntry*) * n));
  TextureEntry* fallback = qImgGetDefaultTexture();
  for (int i = 0; i < n; ++i) c->frames[i] = fallback;
  return 1;
}

int gModMatlAddCycleFrame(Material* m, TextureEntry* texture) {
  if (!m || !(m->flags & QMATL_CYCLED) || !m->cycle || !m->cycle->frames) return 0;
  CycleTexture* c = m->cycle;
  if (c->count >= c->capacity) return 0;
  c->frames[c->count++] = texture ? texture : qImgGetDefaultTexture();
  return 1;
}

int SetCycleTextureLoop(Material* m, int loop) {
  if (!m || !m->cycle) {
    Q_REPORT(QERR_WARNING, "SetCycleTextureLoop:  Texture not cycled");
    return 0;
  }
  m->cycle->loop = loop;
  return 1;
}

int SetCycleTextureSpeed(Material* m, float framesPerSecond) {
  if (!m || !m->cycle) {
    Q_REPORT(QERR_WARNING, "SetCycleTextureSpeed:  Texture not cycled");
    return 0;
  }
  m->cycle->speed = framesPerSecond;
  return 1;
}

void gModMatlCycleUpdate(Material* m) {
  if (!m) return;
  CycleTexture* c = m->cycle;
  if (!c) {
    Q_REPORT(QERR_WARNING, "Material Cycle Pointer is NULL: flag is (%s)",
             (m->flags & QMATL_CYCLED) ? "TRUE" : "FALSE");
    return;
  }
  if (c->stamp == qVidFrameCount) return;
  c->stamp = qVidFrameCount;
  if (c->capacity < 1 || !c->frames) return;
  // The frame is chosen before the position moves, so a new cycle shows its first frame first.
  float position = wrapPosition(c->position, c->capacity);
  m->texture = c->frames[qFtoiTrunc(position) % c->capacity];
  position += c->speed * qTimerFrameTime;
  if (!c->loop && position >= static_cast<float>(c->capacity)) position = static_cast<float>(c->capacity - 1);
  c->position = wrapPosition(position, c->capacity);
}
