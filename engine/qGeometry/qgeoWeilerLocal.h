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

// A store whose entries never move: blocks are chained, never reallocated, so that the rings,
// contours and crossings may keep one another's addresses while the store grows.
template <class T>
class WStore {
 public:
  static constexpr size_t kBlock = 128;

  // Hands out n consecutive zeroed (value-initialised) entries of one block and returns the
  // first; a block whose rest is too small for them is left behind, and n above the block size
  // gets a block of its own. Null for n = 0.
  friend T* bufEntry(WStore& store, size_t n = 1) {
    if (n == 0) return nullptr;
    while (store.cur_ < store.blocks_.size() && store.blocks_[store.cur_].capacity - store.blocks_[store.cur_].used < n)
      ++store.cur_;
    if (store.cur_ == store.blocks_.size()) {
      const size_t capacity = n > kBlock ? n : kBlock;
      store.blocks_.push_back({std::make_unique<T[]>(capacity), capacity, 0});
    }
    Block& b = store.blocks_[store.cur_];
    T* e = &b.entries[b.used];
    for (size_t k = 0; k < n; ++k) e[k] = T{};
    b.used += n;
    store.used_ += n;
    return e;
  }
  // The i-th entry handed out (in the order handed out).
  T& at(size_t i) {
    for (Block& b : blocks_) {
      if (i < b.used) return b.entries[i];
      i -= b.used;
    }
    return blocks_.back().entries[0];  // never reached for i below size()
  }
  size_t size() const { return used_; }
  // Entries from n on are forgotten (their blocks are kept and handed out again).
  void truncate(size_t n) {
    if (n >= used_) return;
    used_ = n;
    cur_ = 0;
    bool reached = false;
    for (size_t k = 0; k < blocks_.size(); ++k) {
      Block& b = blocks_[k];
      if (reached) {
        b.used = 0;
      } else if (n <= b.used) {
        b.used = n;
        cur_ = k;
        reached = true;
      } else {
        n -= b.used;
      }
    }
  }

 private:
  struct Block {
    std::unique_ptr<T[]> entries;
    size_t capacity;
    size_t used;
  };
  std::vector<Block> blocks_;
  size_t cur_ = 0;  // the block entries are handed out from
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

// 1 when p lies within the segment a -> b along its first coordinate (bounds included), or
// along its second when the ends differ by less than 0.00001 in the first.
int weiler_point_in_extent(const float* p, const float* a, const float* b);
// A corner of one polygon, X (A -> V) and Y (V -> B), against an edge Z of the other through
// V: 0 when X and Y are not joined at one point record; 7 when A and B lie strictly on either
// side of Z's line; else 1 when V lies on the negative side of A -> B, 2 otherwise.
int weiler_turn_class(WNode* X, WNode* Y, WNode* Z);
// A subject corner X (P0 -> V), Y (V -> P2) against a region corner Z (Q0 -> V), W (V -> Q2)
// at the same point: 0 when either pair is not joined at one point record; 9 when only P0
// lies inside the region's corner, 8 when only P2 does; when both do 4 if the region's
// neighbours lie inside the subject's corner, else 3; when neither does 6 under the same
// condition, else 5.
int weiler_vertex_touch_class(WNode* X, WNode* Y, WNode* Z, WNode* W);

// Signed area in the plane (positive counter-clockwise).
double weiler_area(int n, const float* pts);
// 1 when the polygon is simple: no two edges meet except neighbours at their shared vertex,
// no vertex repeated, nonzero area.
int weiler_is_simple(int n, const float* pts);
