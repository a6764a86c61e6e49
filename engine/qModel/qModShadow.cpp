// Planar shadow casters: a vehicle's subtree projected along the light onto a ground plane into
// a small 16-bit image (one-winding span fill, in-place 3 x 3 blur, grey ramp), uploaded as a
// texture; the per-view collection and selection the drawing routines read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModLocal.h"
#include "qVideo.h"

namespace {

// Draws each caster's node subtree from the light's direction onto a horizontal plane, giving a
// small image of covered pixels that is blurred, shaded and handed to the video driver as a
// texture. gModShadowRender computes the projected rectangle and scales first, then walks the node
// tree, and the model drawing at the leaves reads those values through the shared state. For a
// view, casters are collected, given a view-space light direction and optionally narrowed to a
// box. Readers see whichever of the two lists is active. Collecting must come before preparing or
// selecting, since both loop over the collected list.
struct ShadowState {
  // The first caster created stays at the head until it is freed; later ones are linked in
  // directly behind it.
  ShadowCaster* head = nullptr;
  uint32_t black = 0;
  ShadowCaster* collected[Q_SHADOW_LIST_MAX] = {};
  int collectedCount = 0;
  ShadowCaster* selected[Q_SHADOW_LIST_MAX] = {};
  int selectedCount = 0;
  // The list pointer and the count pointer must switch together, and both point into this same
  // struct, so copying the struct does not carry them over correctly.
  ShadowCaster* const* active = collected;
  int* activeCount = &collectedCount;
  // Set only while gModShadowRender walks the tree; gModCasterDrawModel draws nothing when it is
  // null.
  ShadowCaster* current = nullptr;
};

ShadowState gShadow;
// The active list is what ModelDoShadows is handed when shadows are on.
int gShadowSource = 0;

// Scratch space shared by all models of the walk, overwritten by each one; a model with more
// vertices than this is skipped.
qVec3 gCasterVertices[Q_WORK_VERTICES];
qRndrVertex gCasterMapped[Q_WORK_VERTICES];

void freeImage(ShadowCaster* c) {
  if (!c->image) return;
  qImgFree(c->image);
  c->image = nullptr;
}

void releaseTexture(ShadowCaster* c) {
  if (!c->texture) return;
  if (qVidDriver.FreeTexture) qVidDriver.FreeTexture(c->texture);
  c->texture = nullptr;
}

bool finite3(const qVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- the caster walk ------------------------------------------------------------------------------

void gModCasterDrawModel(gw_node* node) {
  // Moves the model's vertices by the matrix on top of the stack, projects them into image pixels
  // and fills its polygons. All vertices are mapped before any polygon is filled, so a model that
  // falls outside leaves no partial drawing.
  const Model3D* m = node->graphics_data;
  const ShadowCaster* c = gShadow.current;
  if (!m || m->polygonCount <= 0 || !m->polygons || !m->vertices || !c || !c->image) return;
  const int n = m->vertexCount;
  if (n <= 0 || n > Q_WORK_VERTICES) return;
  // Only the first morphCount vertices are offset by the weighted morph deltas; the rest keep
  // their base position.
  const bool morph = (m->flags & QMODEL_MORPH) && m->morphWeight != 0.0f && m->morphCount > 0 && m->morph;
  for (int i = 0; i < n; ++i) {
    gCasterVertices[i] = m->vertices[i];
    if (morph && i < m->morphCount) {
      gCasterVertices[i].x += m->morphWeight * m->morph[i].x;
      gCasterVertices[i].y += m->morphWeight * m->morph[i].y;
      gCasterVertices[i].z += m->morphWeight * m->morph[i].z;
    }
  }
  if (!qMatTopIsIdentity()) qMatTransformPointsBy(qMatTop(), gCasterVertices, n);
  const float W = c->image->width, H = c->image->height;
  // The 1.2 leaves a margin of 0.6 pixel on both sides. With a width of 64, the rectangle's
  // minimum x lands on 0.6 and its maximum on 0.6 + 62.8 = 63.4, just inside the 63.5 limit tested
  // below.
  const float sx = (W - 1.2f) * c->scale_u, sz = (H - 1.2f) * c->scale_v;
  for (int i = n - 1; i >= 0; --i) {
    const qVec3& v = gCasterVertices[i];
    const float X = 0.6f - c->rect_min.x * sx + sx * (v.x + (c->ground_y - v.y) * c->slope.x);
    const float Y = 0.6f - c->rect_min.z * sz + sz * (v.z + (c->ground_y - v.y) * c->slope.y);
    // Outside the image (or not a number): the whole model is left out.
    if (!(X >= 0.0f && X <= W - 0.5f && Y >= 0.0f && Y <= H - 0.5f)) return;
    gCasterMapped[i] = {X, Y, 0.0f};
  }
  // The first three points decide the winding: (0,0), (0,1), (1,1) gives 1 > 0 and is filled, the
  // reverse order is not, nor is a triangle without area. Filling with 1 matters, because the blur
  // relies on pixels being 0 or 1.
  auto fill = [](const qRndrVertex* p, int count) {
    if ((p[1].y - p[0].y) * (p[2].x - p[1].x) > (p[1].x - p[0].x) * (p[2].y - p[1].y)) qRndrFillPolygon(p, count, 1);
  };
  qRndrVertex poly[Q_POLY_SLOTS];
  for (int k = 0; k < m->polygonCount; ++k) {
    const ModelPolygon& p = m->polygons[k];
    const int count = static_cast<int>(p.word & QPOLY_COUNT_MASK);
    if (count < 3 || count > Q_POLY_SLOTS || !p.vertices) continue;
    bool ok = true;
    // One index out of range drops the whole polygon, as the mapped array holds valid entries only
    // below n.
    for (int i = 0; i < count && ok; ++i) ok = p.vertices[i] >= 0 && p.vertices[i] < n;
    if (!ok) continue;
    if (p.word & QPOLY_STRIP) {
      // The index arithmetic swaps two corners on odd steps so that the strip's triangles share
      // one winding: i = 2 uses 0, 1, 2; i = 3 uses 1, 3, 2; i = 4 uses 2, 3, 4.
      for (int i = count - 1; i >= 2; --i) {
        const qRndrVertex tri[3] = {gCasterMapped[p.vertices[i - 2]], gCasterMapped[p.vertices[(i - 1) | 1]],
                                    gCasterMapped[p.vertices[i & ~1]]};
        fill(tri, 3);
      }
    } else {
      for (int i = 0; i < count; ++i) poly[i] = gCasterMapped[p.vertices[i]];
      fill(poly, count);
    }
  }
}

static void casterDrawChildren(gw_node* node, int depth) {
  for (int i = 0; i < node->child_count; ++i) gModCasterDrawNode(node->children[i], depth + 1);
}

void gModCasterDrawObject(gw_node* node, int depth) {
  // An inactive node hides its whole subtree, since the children are reached only from here.
  if (!(node->flags & GW_NODE_ACTIVE)) return;
  auto* d = static_cast<gw_object3d*>(node->class_data);
  if (!d) return;
  node->flags &= ~GW_NODE_WORLD_STALE;
  bool pushed = false;
  // An identity object pushes nothing and draws with its parent's matrix, so the pop at the end
  // must depend on pushed.
  if (!(d->flags & GW_OBJ_IDENTITY)) {
    pushed = true;
    // With a single parent the world matrix can be kept between walks and is rebuilt only when
    // stale. With several parents it depends on the path taken, so it is multiplied afresh on each
    // visit.
    if (node->flags & GW_NODE_SINGLE_PARENT) {
      if (d->flags & GW_OBJ_WORLD_STALE) {
        qMatPush(&d->world);
        qMatMult(&d->matrix, 1);
        d->flags &= ~GW_OBJ_WORLD_STALE;
      } else {
        qMatPushUse(&d->world);
      }
    } else {
      qMatPush(&d->world);
      qMatMult(&d->matrix, 1);
    }
  }
  node->flags |= GW_NODE_DRAWN;
  if (node->graphics_data) gModCasterDrawModel(node);
  casterDrawChildren(node, depth);
  if (pushed) qMatPop();
}

void gModCasterDrawLOD(gw_node* node, int depth) {
  if (!(node->flags & GW_NODE_ACTIVE)) return;
  auto* L = static_cast<gw_lod*>(node->class_data);
  // Only the level seen from close by casts.
  if (!L || L->near_sq > 0.0f) return;
  node->flags |= GW_NODE_DRAWN;
  if (node->graphics_data) gModCasterDrawModel(node);
  casterDrawChildren(node, depth);
}

void gModCasterDrawNode(gw_node* node, int depth) {
  if (!node) return;
  // Stops runaway recursion, for instance when a node is its own descendant; casterDrawChildren
  // adds one to the depth per level.
  if (depth > GW_MAX_TREE_DEPTH) {
    Q_REPORT(QERR_FAILURE, "Shadow caster tree deeper than %d levels below %.36s", GW_MAX_TREE_DEPTH,
             node->description);
    return;
  }
  switch (node->class_type) {
    case GW_CLASS_OBJECT3D: gModCasterDrawObject(node, depth); break;
    case GW_CLASS_LOD: gModCasterDrawLOD(node, depth); break;
    // These types cast nothing, and their children are not visited either.
    case GW_CLASS_CAMERA:
    case GW_CLASS_SEQUENCE:
    case GW_CLASS_ANIMATE:
    case GW_CLASS_LIGHT:
    case GW_CLASS_SOUND:
    case GW_CLASS_SWITCH: break;
    default: std::fprintf(stderr, "Unrecognized node rendering type: %.36s\n", node->description); break;
  }
}

// Blur and ramp of a rendered image (pixel values 0 uncovered, 1 covered).
void modShadowBlurRamp(uint16_t* px, int w, int h, uint32_t colour) {
  // The low five bits of the colour set the ramp's darkness. Colour 0 gives step 31, so level 4 is
  // 255 - 8 * 13 = 151 and level 9 is 7; low bits of 31 make every entry 255.
  const int step = 31 - static_cast<int>(colour & 31);
  uint16_t ramp[10];
  for (int i = 0; i < 10; ++i) {
    const int level = 255 - 8 * ((i * step) / 9);
    ramp[i] = static_cast<uint16_t>(
        qVidRGBToPixel(static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level)));
  }
  // The outermost pixels are not blurred. They stay 0 or 1, and halving turns both into ramp entry
  // 0, so the image always has a border of the lightest shade.
  for (int y = 1; y < h - 1; ++y) {
    uint16_t* up = px + (y - 1) * w;
    uint16_t* row = px + y * w;
    uint16_t* down = px + (y + 1) * w;
    for (int x = 1; x < w - 1; ++x) {
      // Left and upper neighbours have already been rewritten, so their coverage is read back from
      // bit 0, while the others still hold plain 0 or 1.
      const int s = row[x] + row[x + 1] + down[x + 1] + down[x] + down[x - 1] + (row[x - 1] & 1) + (up[x - 1] & 1) +
                    (up[x] & 1) + (up[x + 1] & 1);
      // Adding an even number keeps the pixel's own coverage in bit 0 for the neighbours still to
      // come. A covered pixel among covered ones becomes 1 + 2 * 9 = 19, which halves to the
      // darkest entry, 9.
      row[x] = static_cast<uint16_t>(row[x] + 2 * s);
    }
  }
  const int count = w * h;
  for (int i = 0; i < count; ++i) {
    const int k = px[i] / 2;
    px[i] = ramp[k < 10 ? k : 9];
  }
}

// ---- casters ----------------------------------------------------------------------------------------

void gModShadowInit() {
  // Shadows are switched off first, so the early return below leaves them off.
  ModelDoShadows(nullptr);
  if (qVidHardwareMode == 0 || !qVidHasCaps(3)) return;
  gModShadowFreeAll();
  // Must follow gModShadowFreeAll, which resets the whole state including this value.
  gShadow.black = qVidRGBToPixel(0, 0, 0);
  ModelDoShadows(&gShadowSource);
}

void gModShadowFreeAll() {
  while (gShadow.head) gModShadowFree(gShadow.head);
  gShadow = ShadowState{};
  // The fresh state's pointers refer to the temporary it was copied from, so they must be aimed at
  // gShadow's own list and count again.
  gShadow.active = gShadow.collected;
  gShadow.activeCount = &gShadow.collectedCount;
}

ShadowCaster* gModShadowCreate() {
  // Zeroed memory means the caster starts disabled, without node or image; all three must be set
  // before gModShadowRender accepts it.
  auto* c = static_cast<ShadowCaster*>(std::calloc(1, sizeof(ShadowCaster)));
  if (!c) {
    Q_REPORT(QERR_FAILURE, "No memory for a shadow caster");
    return nullptr;
  }
  c->colour = gShadow.black;
  if (!gShadow.head) {
    gShadow.head = c;
  } else {
    // Inserting behind the head means that creating A, B, C yields the order A, C, B.
    c->prev = gShadow.head;
    c->next = gShadow.head->next;
    if (c->next) c->next->prev = c;
    gShadow.head->next = c;
  }
  return c;
}

ShadowCaster* gModShadowHead() { return gShadow.head; }

void gModShadowFree(ShadowCaster* c) {
  if (!c) return;
  if (c->next) c->next->prev = c->prev;
  if (c->prev)
    c->prev->next = c->next;
  else if (gShadow.head == c)
    gShadow.head = c->next;
  // The per-view lists must not keep a freed caster.
  auto drop = [c](ShadowCaster** list, int& count) {
    // Compacts the list in place and keeps the order of the remaining casters.
    int k = 0;
    for (int i = 0; i < count; ++i)
      if (list[i] != c) list[k++] = list[i];
    count = k;
  };
  drop(gShadow.collected, gShadow.collectedCount);
  drop(gShadow.selected, gShadow.selectedCount);
  if (gShadow.current == c) gShadow.current = nullptr;
  freeImage(c);
  releaseTexture(c);
  std::free(c);
}

int gModShadowSetImageSize(ShadowCaster* c, int w, int h) {
  if (!c) return 1;
  // An unchanged size keeps the image and its contents.
  if (c->image && c->image->width == w && c->image->height == h) return 0;
  // The blur needs at least one inner pixel, hence the minimum of 3. A refused size leaves the
  // present image in place.
  if (w < 3 || h < 3 || w > Q_SHADOW_IMAGE_MAX || h > Q_SHADOW_IMAGE_MAX) {
    Q_REPORT(QERR_FAILURE, "Shadow image size %d x %d refused (3..%d)", w, h, static_cast<int>(Q_SHADOW_IMAGE_MAX));
    return 1;
  }
  freeImage(c);
  c->texture = nullptr;
  Image* image = qImgCreate();
  auto* pixels = image ? static_cast<uint16_t*>(std::calloc(static_cast<size_t>(w) * h, sizeof(uint16_t))) : nullptr;
  if (!pixels) {
    Q_REPORT(QERR_FAILURE, "No memory for a %d x %d shadow image", w, h);
    qImgFree(image);
    return 1;
  }
  qImgSetFlags(image, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
  qImgSetPixels(image, pixels, nullptr);
  qImgSetSize(image, w, h);
  c->image = image;
  return 0;
}

void gModShadowSetNode(ShadowCaster* c, gw_node* node) {
  if (c) c->node = node;
}
void gModShadowSetPosition(ShadowCaster* c, const qVec3* p) {
  if (c && p) c->position = *p;
}
void gModShadowSetColor(ShadowCaster* c, uint32_t pixel) {
  // Takes effect at the next gModShadowRender, which builds the grey ramp from it.
  if (c) c->colour = pixel;
}
void gModShadowSetEnabled(ShadowCaster* c, int on) {
  if (c) c->enabled = on;
}

int gModShadowRender(ShadowCaster* c, const qVec3* light, float groundY) {
  if (!c || !c->enabled || !c->image || !c->image->pixels || !c->node || !light) return 1;
  // The light must point downwards, which also keeps the divisions by light->y away from zero.
  if (!(light->y < 0.0f) || !finite3(*light) || !std::isfinite(groundY)) return 1;
  // Sideways shift per unit of height. Light (1, -2, 0) gives slope (-0.5, 0), so a point 4 above
  // the ground moves by -4 * -0.5 = 2 in x.
  const qVec2 slope{light->x / light->y, light->z / light->y};
  const float extent = std::sqrt(slope.x * slope.x + slope.y * slope.y);

  // Backs the pushed matrix level and is reused for the second push, so each exit has to pop
  // before this local goes away.
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  if (gwNodeBuildNodeToAncestorMatrix(c->node, 1) != 0) {
    qMatPop();
    return 1;
  }
  // The node's box, used even when it is not marked valid.
  qBox box{};
  if (gwNodeGetBounds(c->node, &box.min.x) == 5) {
    qMatPop();
    return 1;
  }
  qVec3 corner[8];
  qMatTransformBox(qMatTop(), &box, corner);
  qMatPop();

  float minX = 0, maxX = 0, minZ = 0, maxZ = 0, top = 0;
  for (int i = 0; i < 8; ++i) {
    qVec3& p = corner[i];
    // Only x and z are moved; p.y keeps the real height, which the z shift and top still need.
    p.x += (groundY - p.y) * slope.x;
    p.z += (groundY - p.y) * slope.y;
    // The first corner seeds both ends of each range, which lets the later tests use else: no
    // value can be below the minimum and above the maximum at once.
    if (i == 0) {
      minX = maxX = p.x;
      top = p.y;
      minZ = maxZ = p.z;
      continue;
    }
    if (minX > p.x)
      minX = p.x;
    else if (maxX < p.x)
      maxX = p.x;
    if (top < p.y) top = p.y;
    if (minZ > p.z)
      minZ = p.z;
    else if (maxZ < p.z)
      maxZ = p.z;
  }
  // A box flat in x or z (or not a number) has no area to map the image onto.
  if (!(maxX - minX > 0.0f) || !(maxZ - minZ > 0.0f) || !std::isfinite(maxX - minX) || !std::isfinite(maxZ - minZ))
    return 1;
  // Written only once the rectangle is known to be usable, so a failed call leaves the previous
  // projection untouched.
  c->slope = slope;
  c->extent = extent;
  c->rect_min = {minX, 0.0f, minZ};
  c->rect_max = {maxX, top + 2.0f, maxZ};
  c->ground_y = groundY;
  c->scale_u = 1.0f / (maxX - minX);
  c->scale_v = 1.0f / (maxZ - minZ);

  const int w = c->image->width, h = c->image->height;
  // The image is the rasteriser's target while the caster is drawn; the previous target is
  // given back afterwards, so a software frame drawn later is not drawn into the shadow.
  int oldW = 0, oldH = 0, oldBits = 0, oldPitch = 0;
  void* oldPixels = qRndrGetTarget(&oldW, &oldH, &oldBits, &oldPitch);
  const qRndrRect rect{0, 0, w - 1, h - 1};
  qRndrSetTarget(c->image->pixels, &rect, 16, w * 2);
  // The last render left ramp colours here, while the blur expects untouched pixels to be 0.
  std::memset(c->image->pixels, 0, static_cast<size_t>(w) * h * sizeof(uint16_t));

  qMatPush(&level);
  // Starts from the parent's matrix rather than the node's, because gModCasterDrawObject
  // multiplies in the node's own matrix during the walk.
  if (c->node->parent_count > 0 && c->node->parents[0]) {
    qMatIdentity();
    gwNodeBuildNodeToAncestorMatrix(c->node->parents[0], 1);
  } else {
    qMatIdentity();
  }
  gShadow.current = c;
  gModCasterDrawNode(c->node, 0);
  gShadow.current = nullptr;
  qMatPop();

  if (oldPixels) {
    const qRndrRect back{0, 0, oldW, oldH};
    qRndrSetTarget(oldPixels, &back, oldBits, oldPitch);
  }
  modShadowBlurRamp(c->image->pixels, w, h, c->colour);
  return 0;
}

void gModShadowUploadTexture(ShadowCaster* c) {
  if (!c || !c->image) return;
  // The first upload creates the texture; later ones refresh the same handle with the current
  // image.
  if (!c->texture) {
    if (qVidDriver.CreateTexture) c->texture = qVidDriver.CreateTexture("gModShadow", c->image, 0, 1, 1);
  } else if (qVidDriver.UpdateTexture) {
    qVidDriver.UpdateTexture(c->texture, c->image);
  }
}

void gModShadowReleaseTexture(ShadowCaster* c) {
  if (c) releaseTexture(c);
}

// ---- per view ---------------------------------------------------------------------------------------

void gModShadowCollect() {
  // Rebuilt from scratch in list order; enabled casters beyond Q_SHADOW_LIST_MAX are left out.
  gShadow.collectedCount = 0;
  for (ShadowCaster* c = gShadow.head; c && gShadow.collectedCount < Q_SHADOW_LIST_MAX; c = c->next)
    if (c->enabled) gShadow.collected[gShadow.collectedCount++] = c;
}

void gModShadowPrepareView() {
  const qMat34* W = qMatWorldToView();
  for (int i = 0; i < gShadow.collectedCount; ++i) {
    ShadowCaster* c = gShadow.collected[i];
    // This is the light direction divided by its y, so it points back up towards the light: (1,
    // -2, 0) becomes (-0.5, 1, 0). Only the axes of the matrix are applied, as a direction takes
    // no translation.
    const qVec3 d{c->slope.x, 1.0f, c->slope.y};
    c->view_light_dir = {W->X.x * d.x + W->Y.x * d.y + W->Z.x * d.z, W->X.y * d.x + W->Y.y * d.y + W->Z.y * d.z,
                         W->X.z * d.x + W->Y.z * d.y + W->Z.z * d.z};
  }
}

void gModShadowSelectBox(float minX, float, float minZ, float maxX, float, float maxZ) {
  // The eye offset is subtracted from the box before it is compared with the casters' rectangles.
  // With an offset of 90, a box from 100 to 110 is tested as 10 to 20.
  const qVec3* eye = gwCameraEyeOffset();
  const float ex = eye ? eye->x : 0.0f, ez = eye ? eye->z : 0.0f;
  gShadow.selectedCount = 0;
  for (int i = 0; i < gShadow.collectedCount && gShadow.selectedCount < Q_SHADOW_LIST_MAX; ++i) {
    ShadowCaster* c = gShadow.collected[i];
    // Heights are ignored, and the strict comparisons mean that a rectangle merely touching the
    // box is not selected.
    if (c->rect_max.x > minX - ex && c->rect_max.z > minZ - ez && c->rect_min.x < maxX - ex &&
        c->rect_min.z < maxZ - ez)
      gShadow.selected[gShadow.selectedCount++] = c;
  }
}

void gModShadowUseCollected() {
  gShadow.active = gShadow.collected;
  gShadow.activeCount = &gShadow.collectedCount;
}

void gModShadowUseSelected() {
  // Changes only what readers see; gModShadowSelectBox fills the list but does not make it active.
  gShadow.active = gShadow.selected;
  gShadow.activeCount = &gShadow.selectedCount;
}

int gModShadowActiveCount() { return *gShadow.activeCount; }
// Points straight into the shared state, so its contents change with the next collection,
// selection or freed caster.
ShadowCaster* const* gModShadowActiveList() { return gShadow.active; }

int gModShadowIsActiveCaster(const gw_node* node) {
  // Matches only the exact node given to a caster, not nodes within its subtree.
  if (!node) return 0;
  for (int i = 0; i < *gShadow.activeCount; ++i)
    if (gShadow.active[i]->node == node) return 1;
  return 0;
}
