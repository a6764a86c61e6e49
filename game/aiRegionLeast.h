// Least stand-in for the named regions until the net files land: a region with a name and an
// inside test (here an axis-aligned rectangle in x and z; the real regions are nets of
// half-planes).
#pragma once

#include <string>

#include "qMath.h"

class CNamedRegion {
 public:
  CNamedRegion(std::string name, float minX, float minZ, float maxX, float maxZ)
      : name(std::move(name)), minX(minX), minZ(minZ), maxX(maxX), maxZ(maxZ) {}
  virtual ~CNamedRegion() = default;
  const char* GetName() const { return name.c_str(); }
  virtual bool Contains(const qVec3* p) const {
    return p && p->x >= minX && p->x <= maxX && p->z >= minZ && p->z <= maxZ;
  }
  std::string name;
  float minX, minZ, maxX, maxZ;
};
