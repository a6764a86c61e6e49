// Request defaults of the deformable-terrain client. Until the client reads its configuration
// file these are the built-in values.
#include <cstring>

#include "qDEClient.h"

int qDecCraterDefaults(QDecCraterRequest* request) {
  if (!request) return 0;
  std::memset(request, 0, sizeof *request);
  request->flags = 0x100C;
  request->points = 7;
  request->slope = 0.0f;
  request->depth = 4.0f;
  request->radius = 20.0f;
  return 0;
}

int qDecQuicksandDefaults(QDecQuicksandRequest* request) {
  if (!request) return 0;
  std::memset(request, 0, sizeof *request);
  request->flags = 0x1008;
  request->points = 7;
  request->slope = 40.0f;
  request->depth = 4.0f;
  request->radius = 20.0f;
  return 0;
}
