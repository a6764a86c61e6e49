// Light nodes: the light's placement, ranges, kind and colour, and its world and camera-space
// values computed before each render.
#include <cstdlib>

#include "qClsLocal.h"

namespace {

// Null when the node does not give a light; the callers then return the status as it stands.
gw_light* light(gw_node* node, int* status) { return gwData<gw_light>(node, GW_CLASS_LIGHT, status); }

constexpr qVec3 kUnitScale = {1, 1, 1};

// Static white: static, neither saturated nor subdivided, colour exactly (1, 1, 1). A change
// of the bit moves the light stamp.
void deriveStaticWhite(gw_light* l) {
  const bool white = (l->flags & GW_LIGHT_STATIC) && !(l->flags & (GW_LIGHT_SATURATED | GW_LIGHT_SUBDIVIDE)) &&
                     l->color.x == 1.0f && l->color.y == 1.0f && l->color.z == 1.0f;
  const bool was = l->flags & GW_LIGHT_STATIC_WHITE;
  if (white == was) return;
  if (white)
    l->flags |= GW_LIGHT_STATIC_WHITE;
  else
    l->flags &= ~GW_LIGHT_STATIC_WHITE;
  gwLightsChanged();
}

// The end of every value setter: dirty, and the stamp moved for a static-white light.
void valueChanged(gw_light* l) {
  l->flags |= GW_LIGHT_DIRTY;
  if (l->flags & GW_LIGHT_STATIC_WHITE) gwLightsChanged();
}

// The end of the direction setters.
void directionChanged(gw_light* l, uint32_t before) {
  const uint32_t kinds = GW_LIGHT_DIRECTIONAL | GW_LIGHT_DIRECTED | GW_LIGHT_POINT;
  // Only a real change of kind moves the stamp: making a point light a point light again leaves
  // the flags equal to before.
  if ((l->flags & GW_LIGHT_STATIC_WHITE) && ((l->flags ^ before) & kinds)) gwLightsChanged();
  l->flags |= GW_LIGHT_DIRTY;
}

int setBit(gw_node* node, uint32_t bit, int value) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  // Only the lowest bit of value counts: 3 sets the flag, 2 clears it.
  if (value & 1)
    l->flags |= bit;
  else
    l->flags &= ~bit;
  // All three bits set through here feed the static-white test, so it has to run after the change.
  // The dirty bit is left alone.
  deriveStaticWhite(l);
  return 0;
}

}  // namespace

gw_node* gwLightNew() {
  gw_node* node = gwNodeNew();
  // Zeroed memory gives a new light no worlds, no diffuse part, and zero translation and
  // orientation.
  auto* l = static_cast<gw_light*>(std::calloc(1, sizeof(gw_light)));
  if (!l) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  l->world_aim = {0, 1, 0};
  l->ambient = 1;
  l->color = {1, 1, 1};
  l->flags = GW_LIGHT_DIRTY | GW_LIGHT_RANGE_LIMITED | GW_LIGHT_POINT | GW_LIGHT_SATURATED | GW_LIGHT_ENABLED;
  l->range1 = 32;
  l->range2 = 64;
  // These must agree with the two ranges, as gwLightSetRanges keeps them: 32 * 32, 64 * 64 and 1 /
  // (64 - 32).
  l->range1_sq = 1024;
  l->range2_sq = 4096;
  l->inv_range = 0.03125f;
  node->class_type = GW_CLASS_LIGHT;
  node->class_data = l;
  node->bounds = {{1, 1, -2}, {2, 2, -1}};
  node->flags |= GW_NODE_BOUNDS_VALID;
  gwNodeSetActive(node, 1);
  gwListPush(GW_LIST_LIGHTS, node);
  return node;
}

int gwLightFree(gw_node* node) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  // An attached light is refused before anything is freed, so it stays usable. The worlds have to
  // let go of it first, as deleteWorld does through gwWorldRemoveLight.
  if (l->world_count > 0) {
    Q_REPORT(QERR_FAILURE, "ERROR deleting light; Light attached to %d world nodes", l->world_count);
    return 1;
  }
  std::free(l->worlds);
  l->worlds = nullptr;
  // Reads the light's flags, so it has to come before the node is released.
  if (l->flags & GW_LIGHT_STATIC_WHITE) gwLightsChanged();
  return gwNodeUnlinkAndRelease(node);
}

int gwLightRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!light(node, &rc)) return rc;
  return gwNodeUnlinkChild(node, child);
}

int gwLightSetAmbient(gw_node* node, float value) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  l->ambient = value;
  valueChanged(l);
  return 0;
}

int gwLightSetDiffuse(gw_node* node, float value) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  l->diffuse = value;
  valueChanged(l);
  return 0;
}

int gwLightSetTranslate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  l->translate = {x, y, z};
  valueChanged(l);
  return 0;
}

int gwLightSetOrientation(gw_node* node, float x, float y, float z) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  l->orientation = {x, y, z};
  valueChanged(l);
  return 0;
}

int gwLightSetRanges(gw_node* node, float a, float b) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  // The arguments may come in either order: (64, 32) is stored as 32 and 64.
  l->range1 = a < b ? a : b;
  l->range2 = a < b ? b : a;
  // Equal ranges would divide by zero in inv_range. They are reported and spread instead, and the
  // call still returns 0: (50, 50) becomes 50 and 60, with an inverse of 0.1.
  if (l->range1 == l->range2) {
    gwReportOld("qClass\\Light", __LINE__, "ERROR setting light ranges; Range2 can't be equal to Range1.\n");
    l->range2 = l->range1 + 10;
  }
  l->range1_sq = l->range1 * l->range1;
  l->range2_sq = l->range2 * l->range2;
  l->inv_range = 1.0f / (l->range2 - l->range1);
  valueChanged(l);
  return 0;
}

int gwLightSetDirectional(gw_node* node, int value) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  const uint32_t before = l->flags;
  if (value & 1)
    l->flags |= GW_LIGHT_DIRECTIONAL;
  else
    l->flags &= ~GW_LIGHT_DIRECTIONAL;
  directionChanged(l, before);
  return 0;
}

int gwLightSetDirectedSource(gw_node* node) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  const uint32_t before = l->flags;
  // Directed and point exclude each other, so both bits change together. The directional bit is
  // separate and survives, so a light can be directional and point at once.
  l->flags = (l->flags | GW_LIGHT_DIRECTED) & ~GW_LIGHT_POINT;
  directionChanged(l, before);
  return 0;
}

int gwLightSetPointSource(gw_node* node) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  const uint32_t before = l->flags;
  l->flags = (l->flags | GW_LIGHT_POINT) & ~GW_LIGHT_DIRECTED;
  directionChanged(l, before);
  return 0;
}

int gwLightSetSaturated(gw_node* node, int value) { return setBit(node, GW_LIGHT_SATURATED, value); }
int gwLightSetSubdivide(gw_node* node, int value) { return setBit(node, GW_LIGHT_SUBDIVIDE, value); }
int gwLightSetStatic(gw_node* node, int value) { return setBit(node, GW_LIGHT_STATIC, value); }

int gwLightSetColor(gw_node* node, float r, float g, float b) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  l->color = {r, g, b};
  // This alone decides about the stamp: a static-white light that gets another colour loses the
  // bit, and that change moves it. Going from one non-white colour to another does not.
  deriveStaticWhite(l);
  l->flags |= GW_LIGHT_DIRTY;
  // Runs on each successful call, even when the colour is the same as before.
  gwRasterSetLightColor(&l->color);
  return 0;
}

int gwLightGetRanges(gw_node* node, float out[2]) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  out[0] = l->range1;
  out[1] = l->range2;
  return 0;
}

int gwLightGetOrientation(gw_node* node, float out[3]) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  out[0] = l->orientation.x, out[1] = l->orientation.y, out[2] = l->orientation.z;
  return 0;
}

int gwLightGetColor(gw_node* node, float out[3]) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  out[0] = l->color.x, out[1] = l->color.y, out[2] = l->color.z;
  return 0;
}

int gwLightComputeWorld(gw_node* node, gw_light* l) {
  if (!node || !l) return 5;
  qMat34 m;
  qMatPush(&m);
  // Starting from identity makes the result the node's own placement, free of whatever matrix the
  // caller had on top.
  qMatIdentity();
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  const qMat34* top = qMatTop();
  // The translation is where the light's local origin lands.
  l->world_position = top->T;
  if (l->flags & (GW_LIGHT_DIRECTIONAL | GW_LIGHT_DIRECTED)) {
    // A point one unit along local -Z; the angles are taken from the light's position towards it.
    qVec3 ahead = {0, 0, -1};
    qMatTransformPoints(&ahead, 1);
    qVecAnglesTo(&l->world_position, &ahead, &l->world_aim_angles);
    // Two points fix a direction but no turn about it, so the third angle is held at zero.
    l->world_aim_angles.z = 0;
  }
  // Where local (0, 0, -1) is turned to, set for every kind of light; an unrotated node gives (0,
  // 0, -1). It is copied before the pop, while top is still the matrix built here.
  l->world_aim = {-top->Z.x, -top->Z.y, -top->Z.z};
  qMatPop();
  return rc;
}

int gwLightUpdate(gw_node* node) {
  int rc;
  gw_light* l = light(node, &rc);
  if (!l) return rc;
  // An inactive light keeps its old values and its dirty bit, and the call still counts as
  // success.
  if (!(node->flags & GW_NODE_ACTIVE)) return 0;
  // Has to come first: the camera-space values below are derived from the world values it stores.
  gwLightComputeWorld(node, l);
  qMat34 m;
  qMatPush(&m);
  qMatLoadView();
  if (l->flags & (GW_LIGHT_DIRECTIONAL | GW_LIGHT_DIRECTED)) {
    qVec3 aim;
    qMatRotateVectorsTo(&l->world_aim, &aim, 1);
    // Points against the aim, back towards the source. Only the rotation is applied, since a
    // direction has no position.
    l->camera_direction = {-aim.x, -aim.y, -aim.z};
  }
  if (l->flags & GW_LIGHT_POINT) {
    l->world_position_copy = l->world_position;
    // Copied first because the transform works in place; world_position must stay in world space.
    l->camera_position = l->world_position;
    qMatTransformPoints(&l->camera_position, 1);
  }
  qMatPop();
  // The bit is cleared but not tested here: each call on an active light recomputes, since the
  // camera-space values also depend on the view.
  l->flags &= ~GW_LIGHT_DIRTY;
  return 0;
}
