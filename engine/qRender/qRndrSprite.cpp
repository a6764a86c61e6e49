// Point sprites and lens flares: light points queued while the scene is drawn, culled against
// the span buffer and plotted after it; the flare sources among them draw four textured
// squares along the line from the view's centre through the light.
#include "qImage.h"
#include "qModel.h"
#include "qRndrBands.h"
#include "qRndrLocal.h"
#include "qVideo.h"

namespace {

// Keeps two lists over one fixed array: the sprites added while drawing and, as pointers into the
// same array, those that can flare. Culling compacts the array against the span buffer, and
// flushing plots what is left and empties it. Because the flare list points at entries, it must be
// built after culling and drawn before newly added sprites overwrite them; a flush alone leaves
// the entries readable. Each flare's distance becomes a size factor for four squares, which are
// clipped and go to the hardware driver or the software polygon queue.
struct SpriteState {
  qRndrSprite sprites[QRNDR_MAX_SPRITES];
  int count = 0;
  const qRndrSprite* flares[QRNDR_MAX_FLARES];
  int flareCount = 0;
  TextureEntry* flareImages[4] = {};
  bool flaresOn = false;
};
SpriteState gSprite;

// A zero w is refused because qRndrDrawFlare divides by it.
bool flareSource(const qRndrSprite& s) { return s.point && s.point->flare && s.w != 0.0f; }

// What the flares read of the view being drawn (the model pipeline's view state): the clip
// bounds, the viewport's right and bottom ends and the near distance.
struct FlareView {
  float clipLeft, clipTop, clipRight, clipBottom;
  float rightEdge, bottomEdge;
  float nearDistance;
};
FlareView flareView() {
  const ViewState& v = gModView;
  return {v.clip.min_x, v.clip.min_y, v.clip.limit_x, v.clip.limit_y, v.last_x, v.last_y, v.clip.near};
}

}  // namespace

// The flare images and flaresOn are left alone, so images set earlier stay in force.
void rndrSpriteInit() {
  gSprite.count = 0;
  gSprite.flareCount = 0;
}

// ---- the sprite queue ----------------------------------------------------------------------------

void qRndrAddSprite(const float* position, float* screen, int32_t colour, const gModLightPoint* point) {
  if (!position || !screen || rndr::rndrShareFails() || gSprite.count >= QRNDR_MAX_SPRITES) return;
  // The scaled depth is written back into the caller's array, so adding the same array twice in
  // software mode would scale it twice.
  if (!qVidHardwareMode) screen[2] = screen[2] * qRndrDepthScale + qRndrDepthOffset;
  qRndrSprite& s = gSprite.sprites[gSprite.count++];
  s.position[0] = position[0];
  s.position[1] = position[1];
  s.position[2] = position[2];
  s.x = screen[0];
  s.y = screen[1];
  s.w = screen[2];
  s.colour = colour;
  s.point = point;
}

int qRndrSpriteCount() { return gSprite.count; }

const qRndrSprite* qRndrGetSprite(int i) { return i >= 0 && i < gSprite.count ? &gSprite.sprites[i] : nullptr; }

// Order is not kept: with five sprites and number 1 hidden, number 4 moves into slot 1, the count
// drops to 4 and slot 1 is tested again. Sprites before first are not tested.
void qRndrCullSprites(int first) {
  rndr::rndrSettle();
  for (int i = first < 0 ? 0 : first; i < gSprite.count;) {
    const qRndrSprite& s = gSprite.sprites[i];
    const qRndrVertex p{s.x, s.y, s.w};
    if (qRndrPointVisible(&p)) {
      ++i;
      continue;
    }
    // The last sprite moves into the hidden one's place and is tested next.
    gSprite.sprites[i] = gSprite.sprites[--gSprite.count];
  }
}

// Depth w stays as it is, so flare distances do not change; flares already listed move too, since
// they point at these entries.
void qRndrScaleSprites(float factor) {
  for (int i = 0; i < gSprite.count; ++i) {
    gSprite.sprites[i].x *= factor;
    gSprite.sprites[i].y *= factor;
  }
}

void qRndrFlushSprites(int rowOffset, float scale) {
  rndr::rndrSettle();
  for (int i = 0; i < gSprite.count; ++i) qRndrPlotPointSprite(&gSprite.sprites[i], rowOffset, scale);
  gSprite.count = 0;
  qRndrClearScreenTint();
}

void qRndrClearSprites() { gSprite.count = 0; }

// ---- the flare list -----------------------------------------------------------------------------------

void qRndrCollectFlares(int first) {
  rndr::rndrSettle();
  // Appends to the list, so several ranges can be collected in turn, whereas qRndrGatherFlares
  // starts the list afresh.
  for (int i = first < 0 ? 0 : first; i < gSprite.count && gSprite.flareCount < QRNDR_MAX_FLARES; ++i)
    if (flareSource(gSprite.sprites[i])) gSprite.flares[gSprite.flareCount++] = &gSprite.sprites[i];
}

int qRndrGatherFlares(int first) {
  rndr::rndrSettle();
  gSprite.flareCount = 0;
  // Each sprite adds at most one flare, so bounding the index also keeps the list within its
  // array.
  for (int i = first < 0 ? 0 : first; i < gSprite.count && i < QRNDR_MAX_FLARES; ++i)
    if (flareSource(gSprite.sprites[i])) gSprite.flares[gSprite.flareCount++] = &gSprite.sprites[i];
  return gSprite.flareCount;
}

const qRndrSprite* qRndrGetFlare(int i) { return i >= 0 && i < gSprite.flareCount ? gSprite.flares[i] : nullptr; }

int qRndrFlareCount() { return gSprite.flareCount; }

void qRndrSetFlareImage(int index, TextureEntry* texture) {
  if (index >= 0 && index < 4) gSprite.flareImages[index] = texture;
  // Assume on, then let one null image switch it off: flares start with the fourth image and stop
  // when any is set to null.
  gSprite.flaresOn = true;
  for (TextureEntry* t : gSprite.flareImages)
    if (!t) gSprite.flaresOn = false;
}

int qRndrFlaresOn() { return gSprite.flaresOn ? 1 : 0; }

// ---- drawing flares ---------------------------------------------------------------------------------

void qRndrDrawFlare(int i) {
  rndr::rndrSettle();
  const qRndrSprite* s = qRndrGetFlare(i);
  if (!gSprite.flaresOn || !s || !s->point || s->w == 0.0f) return;
  const gModLightPoint& lp = *s->point;
  // w serves as an inverse depth: in software a w of 0.002 gives a distance of 500.
  const float d = (qVidHardwareMode ? flareView().nearDistance : 1.0f) / s->w;
  if (d >= lp.noFlareDistance) return;
  // Falls linearly from 1 to 0 between the two distances: with 500 and 1500, a light at 1000 gets
  // 0.5. The divisor cannot be zero, since d is below the far limit and not below the near one.
  const float fade =
      d >= lp.fullFlareDistance ? (lp.noFlareDistance - d) / (lp.noFlareDistance - lp.fullFlareDistance) : 1.0f;
  const qRndrVertex p{s->x, s->y, s->w};
  qRndrDrawLensFlare(&p, fade);
}

int qRndrDrawFlares() {
  rndr::rndrSettle();
  if (!gSprite.flaresOn) return 0;
  const int n = gSprite.flareCount;
  for (int i = 0; i < n; ++i) qRndrDrawFlare(i);
  gSprite.flareCount = 0;
  // This is the number of flares listed, including those too distant to draw.
  return n;
}

void qRndrDrawLensFlare(const qRndrVertex* point, float fade) {
  rndr::rndrSettle();
  if (!point) return;
  const FlareView v = flareView();
  const float cx = (v.clipLeft + v.rightEdge) / 2.0f, cy = (v.clipTop + v.bottomEdge) / 2.0f;
  const float ox = point->x - cx, oy = point->y - cy;
  const float w = qVidHardwareMode ? 0.99f : 10.0f;
  // Fading shrinks the squares and leaves their opacity alone. A view 640 wide at fade 1 gives 40,
  // so the half sizes are 40, 40, 20 and 60.
  const float s = (v.rightEdge - v.clipLeft) * fade / 16.0f;
  const struct {
    float x, y, half;
  } squares[4] = {
      {cx + ox, cy + oy, s},
      {cx + 0.5f * ox, cy + 0.5f * oy, s},
      {cx + 0.1f * ox, cy + 0.1f * oy, s / 2.0f},
      {cx - ox, cy + oy, 1.5f * s},
  };
  for (int i = 0; i < 4; ++i) {
    const qRndrVertex c{squares[i].x, squares[i].y, w};
    qRndrDrawScreenQuad(&c, gSprite.flareImages[i], squares[i].half, 0.5f, 0);
  }
}

void qRndrDrawScreenQuad(const qRndrVertex* centre, TextureEntry* texture, float halfSize, float opacity, int lit) {
  rndr::rndrSettle();
  // Written as a negated test so that NaN is refused as well; it also keeps the division for k
  // away from zero.
  if (!centre || !texture || !(halfSize >= 1.0f)) return;
  const FlareView v = flareView();
  float left = centre->x - halfSize, right = centre->x + halfSize;
  float top = centre->y - halfSize, bottom = centre->y + halfSize;
  if (!(left < v.clipRight && right >= v.clipLeft && top < v.clipBottom && bottom >= v.clipTop)) return;
  // Texture units per pixel. With a half size of 40, k is 0.0125, so a square cut by 10 pixels on
  // the left starts at u 0.125.
  const float k = 0.5f / halfSize;
  float uLeft = 0.0f, vTop = 1.0f, uRight = 1.0f, vBottom = 0.0f;
  if (left < v.clipLeft) {
    uLeft = (v.clipLeft - left) * k;
    left = v.clipLeft;
  }
  if (top < v.clipTop) {
    vTop = 1.0f - (v.clipTop - top) * k;
    top = v.clipTop;
  }
  if (right > v.clipRight) {
    uRight = 1.0f - (right - v.clipRight) * k;
    right = v.clipRight;
  }
  if (bottom > v.clipBottom) {
    vBottom = (bottom - v.clipBottom) * k;
    bottom = v.clipBottom;
  }
  const float w = centre->w;
  if (qVidHardwareMode) {
    // Hardware: the square's four corners through the lit textured slot (white, no fog).
    if (!qVidDriver.DrawTexturedLit) return;
    const float corner[4][4] = {{right, bottom, uRight, vBottom},
                                {right, top, uRight, vTop},
                                {left, top, uLeft, vTop},
                                {left, bottom, uLeft, vBottom}};
    for (int i = 0; i < 4; ++i) {
      // The first four entries of the model pipeline's shared vertex and light arrays are
      // overwritten.
      D3DTLVERTEX& d = gModD3DVertices[i];
      d.sx = corner[i][0], d.sy = corner[i][1], d.sz = w, d.rhw = w;
      d.color = 0xFFFFFFFFu;
      d.specular = 0xFF000000u;
      d.tu = corner[i][2], d.tv = corner[i][3];
      // The lit slot takes its colour from the vertex's base colour: white.
      VertexLight& l = gModVertexLight[i];
      l.color[0] = l.color[1] = l.color[2] = 255.0f;
      l.fog = 0.0f;
    }
    (void)lit;
    qVidDriver.DrawTexturedLit(4, texture->texture, opacity, 0);
    return;
  }
  const qRndrVertex quad[4] = {{right, bottom, w}, {right, top, w}, {left, top, w}, {left, bottom, w}};
  // Three corners are enough: the fourth, uLeft and vBottom, follows from them on a rectangle.
  const qVec2 uv[3] = {{uRight, vBottom}, {uRight, vTop}, {uLeft, vTop}};
  qRndrSelectShadeLevel(nullptr, 0.0f);
  qRndrSelectShadeRecord(nullptr);
  // Offset 0 and scale 1 leave w unchanged. The values stay set on this thread after the call.
  qRndrDepthOffset = 0.0f;
  qRndrDepthScale = 1.0f;
  qRndrQueueTextured(quad, nullptr, quad, uv, 4, texture, opacity, 0);
}
