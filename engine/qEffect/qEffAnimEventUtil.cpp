// Helpers shared by the scene and motion event handlers: field access, node indices and
// points, the frame-time slice of timed events, transforms of camera and object3d nodes,
// transparency through node opacity, world membership of lights and sound nodes, and the
// ground probe of falling pieces.
#include <cmath>
#include <cstring>

#include "qEffLocal.h"

void qEffPutF32(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  qEffPutU32(p, u);
}

// The out buffer needs n + 1 bytes, because the terminator goes after the full field even when the
// name inside is shorter.
void qEffGetName(char* out, const uint8_t* field, int n) {
  std::memcpy(out, field, static_cast<size_t>(n));
  out[n] = '\0';
}

// Maps an event's node index: -200 is the start node and -100 the root, each only if the caller
// allows it, and plain indices count from 1, since slot 0 of nodeRefs holds no node. Other values
// give null.
gw_node* qEffEventNode(QEffAnimation* a, int32_t index, bool allowStart, bool allowRoot) {
  if (!a) return nullptr;
  if (index == -200) return allowStart ? a->startNode : nullptr;
  if (index == -100) return allowRoot ? a->root : nullptr;
  if (index <= 0 || index >= a->nodeRefCount || !a->nodeRefs) return nullptr;
  return a->nodeRefs[index].node;
}

// The start position is local to the start node when there is one and a world point otherwise; a
// plain index yields that node's origin. The offset is added along world axes, unrotated. On
// failure out still receives the bare offset.
bool qEffEventPoint(QEffAnimation* a, int32_t index, const qVec3& offset, qVec3* out) {
  qVec3 p{};
  if (index == -200) {
    p = a->startPosition;
    if (a->startNode) gwNodeLocalToWorld(a->startNode, &p);
  } else if (gw_node* n = qEffEventNode(a, index, false, false)) {
    gwNodeLocalToWorld(n, &p);
  } else {
    *out = offset;
    return false;
  }
  *out = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
  return true;
}

// Charges the event its share of the frame and leaves the rest to the next event. With duration
// 1.0, elapsed 1.2 and 0.5 remaining, the overshoot is 0.2, so the slice is 0.3 and 0.2 stays in
// qEffAnim.remaining.
float qEffEventSlice(const QEffSequence* s, float duration, float* elapsed) {
  const float R = qEffAnim.remaining;
  const float T = s->sincePrevious;
  float slice = T <= duration ? R : R - (T - duration);
  // The slice is negative when the overshoot exceeds what remains of the frame; the negated test
  // also turns a NaN into 0.
  if (!(slice > 0.0f)) slice = 0.0f;
  if (slice > R) slice = R;
  qEffAnim.remaining = R - slice;
  if (elapsed) *elapsed = T;
  return slice;
}

bool qEffGetTransparency(gw_node* node, float* level) {
  int isSet = 0;
  float opacity = 1.0f;
  if (!node || node->class_type != GW_CLASS_OBJECT3D || gwObject3DGetOpacityIsSet(node, &isSet) != 0 ||
      gwObject3DGetOpacity(node, &opacity) != 0)
    return false;
  *level = isSet ? 1.0f - opacity : 0.0f;
  return true;
}

void qEffSetTransparency(gw_node* node, float level) {
  if (!node || node->class_type != GW_CLASS_OBJECT3D) return;
  if (level > 1.0f) level = 1.0f;
  // Full opacity is stored as "opacity not set", which qEffGetTransparency reads back as level 0.
  // Negative levels end here too.
  if (level < 0.00001f) {
    gwObject3DSetOpacityIsSet(node, 0);
    return;
  }
  gwObject3DSetOpacityIsSet(node, 1);
  gwObject3DSetOpacity(node, 1.0f - level);
}

void qEffSetTranslate(gw_node* n, const qVec3& v) {
  if (!n) return;
  if (n->class_type == GW_CLASS_CAMERA) gwCameraSetTranslate(n, v.x, v.y, v.z);
  if (n->class_type == GW_CLASS_OBJECT3D) gwObject3DSetTranslate(n, v.x, v.y, v.z);
}
void qEffAddTranslate(gw_node* n, const qVec3& v) {
  if (!n) return;
  if (n->class_type == GW_CLASS_CAMERA) gwCameraAddTranslate(n, v.x, v.y, v.z);
  if (n->class_type == GW_CLASS_OBJECT3D) gwObject3DAddTranslate(n, v.x, v.y, v.z);
}
bool qEffGetTranslate(gw_node* n, qVec3* v) {
  if (!n) return false;
  if (n->class_type == GW_CLASS_CAMERA) return gwCameraGetTranslate(n, &v->x, &v->y, &v->z) == 0;
  // The getter fills three floats from the address of x, so x, y and z must stay adjacent in
  // qVec3.
  if (n->class_type == GW_CLASS_OBJECT3D) return gwObject3DGetTranslate(n, &v->x) == 0;
  return false;
}
void qEffSetRotate(gw_node* n, const qVec3& v) {
  if (!n) return;
  if (n->class_type == GW_CLASS_CAMERA) gwCameraSetRotate(n, v.x, v.y, v.z);
  if (n->class_type == GW_CLASS_OBJECT3D) gwObject3DSetRotate(n, v.x, v.y, v.z);
}
void qEffAddRotate(gw_node* n, const qVec3& v) {
  if (!n) return;
  if (n->class_type == GW_CLASS_CAMERA) gwCameraAddRotate(n, v.x, v.y, v.z);
  if (n->class_type == GW_CLASS_OBJECT3D) gwObject3DAddRotate(n, v.x, v.y, v.z);
}
bool qEffGetRotate(gw_node* n, qVec3* v) {
  if (!n) return false;
  if (n->class_type == GW_CLASS_OBJECT3D) return gwObject3DGetRotate(n, &v->x) == 0;
  if (n->class_type == GW_CLASS_CAMERA && n->class_data) {
    *v = static_cast<const gw_camera*>(n->class_data)->rotate;
    return true;
  }
  return false;
}
void qEffSetScale(gw_node* n, const qVec3& v) {
  if (n && n->class_type == GW_CLASS_OBJECT3D) gwObject3DSetScale(n, v.x, v.y, v.z);
}
bool qEffGetScale(gw_node* n, qVec3* v) {
  return n && n->class_type == GW_CLASS_OBJECT3D && gwObject3DGetScale(n, &v->x) == 0;
}

void qEffNamedJoinWorld(QEffNamedNode* e, bool light) {
  // The inWorld mark keeps a node from being added twice. It is set only on success, so a failed
  // add can be tried again by the next call.
  if (!e || !e->node || e->inWorld || !qEffAnim.world) return;
  const int rc = light ? gwWorldAddLight(qEffAnim.world, e->node) : gwWorldAddSound(qEffAnim.world, e->node);
  if (rc == 0) e->inWorld = 1;
}

void qEffNamedLeaveWorld(QEffNamedNode* e, bool light) {
  if (!e || !e->node || !e->inWorld || !qEffAnim.world) return;
  if (light)
    gwWorldRemoveLight(qEffAnim.world, e->node);
  else
    gwWorldRemoveSound(qEffAnim.world, e->node);
  e->inWorld = 0;
}

bool qEffAnimGroundProbe(const qVec3& point, gw_di_hit* out) {
  if (!qEffAnim.world) return false;
  gw_di_result result{};
  // Surfaces up to 10 above the point count, so a piece sunk a little into the ground finds it.
  if (gwDIPoint(qEffAnim.world, &result, point.x, point.y + 10.0f, point.z) != 0 || result.count == 0) return false;
  // The hit nearest in height wins, the earlier one on a tie: for a point at y 5 with hits at 0, 4
  // and 12, the one at 4 is taken.
  int best = 0;
  for (int i = 1; i < result.count; ++i) {
    const float y = result.hits[i].point.y;
    if (y - point.y < 10.0f && std::fabs(y - point.y) < std::fabs(result.hits[best].point.y - point.y)) best = i;
  }
  *out = result.hits[best];
  return true;
}
