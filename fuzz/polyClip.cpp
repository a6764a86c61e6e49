// The polygon clipper on any bytes: a region and a subject (two counts, then raw floats) are
// clipped in every mode and the pieces made convex and triangulated. Nothing may crash, hang or
// leak, and a clip of finite input that succeeds must keep the subject's area: inside plus
// outside equal the subject within a relative 1e-4, widened by what the floats of the output
// points can resolve (far from the origin new points are rounded to the float grid).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qGeometry.h"

namespace {

double area(const float* p, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const float* u = p + i * 3;
    const float* v = p + ((i + 1) % n) * 3;
    a += static_cast<double>(u[0]) * v[1] - static_cast<double>(v[0]) * u[1];
  }
  return a * 0.5;
}

double listPerimeter(const WeilerPolyEntry* list, int count, const float* pts) {
  double l = 0;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < list[i].count; ++k) {
      const float* u = pts + list[i].start + k * 3;
      const float* v = pts + list[i].start + ((k + 1) % list[i].count) * 3;
      l += std::hypot(static_cast<double>(v[0]) - u[0], static_cast<double>(v[1]) - u[1]);
    }
  return l;
}

double listArea(const WeilerPolyEntry* list, int count, const float* pts) {
  double a = 0;
  for (int i = 0; i < count; ++i) a += std::fabs(area(pts + list[i].start, list[i].count));
  return a;
}

void pieces(const WeilerPolyEntry* list, int count, const WeilerResult& r) {
  if (count <= 0) return;
  ConvexResult* c = convexify(count, list, r.pointCount, r.points);
  convexify_free(c);
  for (int i = 0; i < count; ++i) {
    TriangulateResult* t = triangulate(list[i].count, r.points + list[i].start, nullptr, 0);
    triangulate_free(t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  if (size < 2) return 0;
  const int m = data[0] % 64, n = data[1] % 64;
  const size_t floats = (size - 2) / 4;
  if (floats == 0 || static_cast<size_t>(m + n) * 3 > floats) return 0;
  std::vector<float> f(floats);
  std::memcpy(f.data(), data + 2, floats * 4);
  const float* region = f.data();
  const float* subject = f.data() + m * 3;
  bool finite = true;
  for (int i = 0; i < (m + n) * 3; ++i) finite = finite && std::isfinite(f[i]) && std::fabs(f[i]) < 1e6f;

  for (uint32_t plane : {0u, 2u}) {
    WeilerClipper* c = weiler_init(region, m, plane);
    if (!c) continue;
    for (uint32_t mode = 1; mode <= 7; ++mode) {
      WeilerResult r{};
      const int code = weiler_clip(c, mode, subject, n, &r);
      pieces(r.inside, r.insideCount, r);
      pieces(r.outside, r.outsideCount, r);
      pieces(r.regionOutside, r.regionOutsideCount, r);
      if (finite && plane == 0 && mode == 7 && code == WEILER_CLIP_CROSS) {
        const double sa = std::fabs(area(subject, n));
        const double got = listArea(r.inside, r.insideCount, r.points) + listArea(r.outside, r.outsideCount, r.points);
        float big = 0;
        for (int i = 0; i < r.pointCount * 3; ++i) big = std::fmax(big, std::fabs(r.points[i]));
        for (int i = 0; i < (m + n) * 3; ++i) big = std::fmax(big, std::fabs(f[i]));
        const double grid = std::nextafter(big, INFINITY) - big;
        const WeilerPolyEntry whole{n, 0};
        const double edges = listPerimeter(r.inside, r.insideCount, r.points) +
                             listPerimeter(r.outside, r.outsideCount, r.points) + listPerimeter(&whole, 1, subject);
        if (std::fabs(got - sa) > 1e-4 * sa + grid * edges + 1e-9) {
          std::fprintf(stderr, "polyClip: inside + outside %.9g, subject %.9g\n", got, sa);
          std::abort();
        }
      }
      weiler_free_result(&r);
    }
    weiler_free(c);
  }
  if (m >= 3 && n >= 3 && finite) {
    std::vector<float> hole(region, region + m * 3);
    HoleTriangulation* t = qgeo_triangulate_hole(n, subject, m, hole.data());
    qgeo_triangulate_hole_free(t);
  }
  qErrClearRecords();
  return 0;
}
