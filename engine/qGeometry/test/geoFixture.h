// Helpers of the geometry tests: polygons as point lists, areas, simplicity and clips.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qError.h"
#include "qGeometry.h"

using Poly = std::vector<float>;  // x, y, z per point

inline double polyArea(const float* p, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const float* u = p + i * 3;
    const float* v = p + ((i + 1) % n) * 3;
    a += static_cast<double>(u[0]) * v[1] - static_cast<double>(v[0]) * u[1];
  }
  return a * 0.5;
}
inline double polyArea(const Poly& p) { return polyArea(p.data(), static_cast<int>(p.size() / 3)); }

// Absolute area of the pieces of a list.
inline double listArea(const WeilerPolyEntry* list, int count, const float* pts) {
  double a = 0;
  for (int i = 0; i < count; ++i) a += std::fabs(polyArea(pts + list[i].start, list[i].count));
  return a;
}

inline Poly rect(float x0, float y0, float x1, float y1, float z = 0) {
  return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
}

inline Poly shifted(Poly p, float dx, float dy) {
  for (size_t i = 0; i < p.size(); i += 3) p[i] += dx, p[i + 1] += dy;
  return p;
}

// A clip of subject against region with its result freed at the end of the scope.
struct ClipRun {
  WeilerResult r{};
  int code = -1;
  ClipRun(const Poly& region, const Poly& subject, uint32_t mode = 7) {
    WeilerClipper* c = weiler_init(region.data(), static_cast<int>(region.size() / 3), 0);
    if (c) code = weiler_clip(c, mode, subject.data(), static_cast<int>(subject.size() / 3), &r);
    weiler_free(c);
  }
  ~ClipRun() { weiler_free_result(&r); }
  ClipRun(const ClipRun&) = delete;
  ClipRun& operator=(const ClipRun&) = delete;
  Poly piece(const WeilerPolyEntry* list, int i) const {
    return Poly(r.points + list[i].start, r.points + list[i].start + list[i].count * 3);
  }
  double inside() const { return listArea(r.inside, r.insideCount, r.points); }
  double outside() const { return listArea(r.outside, r.outsideCount, r.points); }
  double regionOutside() const { return listArea(r.regionOutside, r.regionOutsideCount, r.points); }
};
