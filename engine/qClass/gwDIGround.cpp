// The ground under a point, as the camera's zone choice asks for it: until the vertical
// queries exist, the first surface met by a segment straight down from the point.
#include "qClsLocal.h"

int gwDIGroundHeight(gw_node* world, const qVec3* point, gw_di_result* result) {
  if (!result) return 0;
  result->count = 0;
  if (!world || !point) return 0;
  gwDISetFirstHitOnly(1);
  gwDISegment(world, result, point->x, point->y, point->z, point->x, point->y - 100000.0f, point->z);
  gwDISetFirstHitOnly(0);
  if (result->count > 1) result->count = 1;
  return 0;
}
