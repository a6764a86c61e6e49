// The clipper's private records, shared by its files and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qGeometry.h"

struct WContour;
struct WXing;

// One edge of a ring.
struct WNode {
  WNode* prev;
  WNode* next;
  uint32_t flags;  // 1 region ring, 2 subject ring, 4 copy ring; unions after merging
  float* start;
  float* end;
  const float* la;  // the edge's line: the two input points it lies between, so that every part
  const float* lb;  // of a divided edge is tested against the same exact line
  int boxDirty;
  float box[6];  // min a, min b, -, max a, max b, -
  WXing* xStart;
  WXing* xEnd;
  WContour* contour;
  int removed;  // unlinked by the coincident-edge weeding
  int visited;  // walked by the contour classification
};

struct WContour {
  uint32_t flags;
  WNode* first;
  int count;
  int dropped;
  std::vector<WNode*> walk;  // the nodes in walk order, filled by the classification
};

// Link slots of a crossing.
enum : int { WL_R_END, WL_RC_END, WL_R_START, WL_RC_START, WL_S_END, WL_SC_END, WL_S_START, WL_SC_START };

struct WXing {
  float p[3];
  WNode* L[8];
  int type;
  uint32_t regionFlags;  // given to the region-ring edges at the point once the links are known
  WNode* regionAfter;    // the region-ring edge that starts at the point
};

// A store whose entries never move: blocks are chained, never reallocated. Entries handed
// out are zeroed (value-initialised).
template <class T>
class WStore {
 public:
  static constexpr size_t kBlock = 128;
  T* take() {
    const size_t b = used_ / kBlock, k = used_ % kBlock;
    if (b == blocks_.size()) blocks_.push_back(std::make_unique<T[]>(kBlock));
    T* e = &blocks_[b][k];
    *e = T{};
    ++used_;
    return e;
  }
  T& at(size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  size_t size() const { return used_; }
  // Entries from n on are forgotten (their blocks are kept for reuse).
  void truncate(size_t n) {
    if (n < used_) used_ = n;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t used_ = 0;
};

struct WeilerClipper {
  uint32_t planeWord = 0;
  uint32_t mode = 0;
  std::vector<float> region;  // m points, counter-clockwise, in the clipper's frame
  int m = 0;
  float offset[2] = {0, 0};
  int recentred = 0;
  int noIntersectionContour = 1;
  std::vector<float> subject;  // the current subject's working copy
  int sn = 0;
  const float* plane = nullptr;  // the subject as given (counter-clockwise): its plane gives the heights
  int planeCount = 0;
  int quiet = 0;  // a first try whose refusal is not reported: the clip is tried again snapped
  WStore<WNode> nodes;
  WStore<WContour> contours;
  WStore<WXing> xings;
  WContour* ring[4] = {};  // region ring, region copy, subject ring, subject copy
  std::vector<WeilerPolyEntry> outInside, outOutside, outRegion;
  std::vector<float> outPoints;
};

// Side of q against the edge p -> p2: (p2y - py)(qx - px) - (p2x - px)(qy - py); positive on
// the right of the edge.
inline double weiler_side(const float* p, const float* p2, const float* q) {
  return (static_cast<double>(p2[1]) - p[1]) * (static_cast<double>(q[0]) - p[0]) -
         (static_cast<double>(p2[0]) - p[0]) * (static_cast<double>(q[1]) - p[1]);
}

// Signed area in the plane (positive counter-clockwise).
double weiler_area(int n, const float* pts);
// 1 when the polygon is simple: no two edges meet except neighbours at their shared vertex,
// no vertex repeated, nonzero area.
int weiler_is_simple(int n, const float* pts);
