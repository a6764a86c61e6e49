// Strip building at load: adjacent textured triangles and quadrilaterals that look the same
// are joined into triangle strips, so that the hardware path sends one strip instead of many
// polygons; and strips are split back into triangles.
//
// A strip is a polygon with QPOLY_STRIP whose corners s0 .. s(n-1) describe n - 2 triangles:
// (sk, sk+1, sk+2) for even k, (sk+1, sk, sk+2) for odd k, each facing as the polygon it came
// from.
#include "qModStrip.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "qModLocal.h"

namespace {

// The count shares its word with the flags, so code that changes one has to keep the other bits.
int cornerCount(const ModelPolygon& p) { return static_cast<int>(p.word & QPOLY_COUNT_MASK); }
bool isStrip(const ModelPolygon& p) { return (p.word & QPOLY_STRIP) != 0; }
bool textured(const ModelPolygon& p) { return p.material && (p.material->flags & QMATL_TEXTURED); }

// Low and high refer to the size of the vertex index, not to the bit position: the smaller index
// sits in the upper 32 bits.
uint32_t keyLow(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
uint32_t keyHigh(uint64_t key) { return static_cast<uint32_t>(key); }

// An ordered edge between two vertex indices.
struct Edge {
  int32_t from, to;
};

bool onKey(Edge e, uint64_t key) { return gModEdgeKey(e.from, e.to, nullptr) == key; }
// Both run from the smaller index to the larger, or both the other way.
bool agree(Edge a, Edge b) {
  // Compared as unsigned, the same order gModEdgeKey uses, so that both judge direction alike.
  return (static_cast<uint32_t>(a.from) < static_cast<uint32_t>(a.to)) ==
         (static_cast<uint32_t>(b.from) < static_cast<uint32_t>(b.to));
}

// Corner numbers wrap both ways: with 4 corners, -1 gives 3 and 4 gives 0. The polygon must have
// at least one corner.
Edge cornerEdge(const ModelPolygon& p, int i, int j) {
  const int n = cornerCount(p);
  return {p.vertices[((i % n) + n) % n], p.vertices[((j % n) + n) % n]};
}

// The corner c of a plain polygon whose edge c -> c+1 is the key; -1 when none.
int plainCorner(const ModelPolygon& p, uint64_t key) {
  const int n = cornerCount(p);
  for (int c = 0; c < n; ++c)
    if (onKey(cornerEdge(p, c, c + 1), key)) return c;
  return -1;
}

// A 4-corner strip met at one of its extra edges s0-s2 or s1-s3 is joined at its side.
bool joinedAtSide(const ModelPolygon& p, uint64_t key) {
  // In a 4-corner strip only s1-s2 is inside, so s0-s2 and s1-s3 lie on the outline and can be
  // joined too. Longer strips offer their two end edges only.
  return isStrip(p) && cornerCount(p) == 4 && (onKey(cornerEdge(p, 0, 2), key) || onKey(cornerEdge(p, 1, 3), key));
}

// The ordered first and last edge a polygon offers a join over the key.
struct Ends {
  Edge first, last;
  bool side;
};

Ends endsOf(const ModelPolygon& p, uint64_t key) {
  const int n = cornerCount(p);
  if (!isStrip(p)) {
    int c = plainCorner(p, key);
    if (c < 0) c = 0;
    // The last edge lies half way round from the first: for a quadrilateral with c = 1 the edges
    // are 1-2 and 3-0, for a triangle with c = 1 they are 1-2 and 2-0.
    return {cornerEdge(p, c, c + 1), cornerEdge(p, c + n / 2, c + n / 2 + 1), false};
  }
  // These are the end edges the strip will have once gModStripOrient has exchanged corners 1 and
  // 2, giving s0 s2 s1 s3.
  if (joinedAtSide(p, key)) return {cornerEdge(p, 0, 2), cornerEdge(p, 1, 3), true};
  return {cornerEdge(p, 0, 1), cornerEdge(p, n - 2, n - 1), false};
}

// Parity matters because reversing a strip with an even count keeps the facing of its triangles,
// while reversing an odd one flips it.
bool evenStrip(const ModelPolygon& p) { return isStrip(p) && (cornerCount(p) & 1) == 0; }
bool plainTriangle(const ModelPolygon& p) { return !isStrip(p) && (cornerCount(p) & 1) == 1; }

// Rearranges every per-corner array of the polygon: new corner i is old corner order[i].
template <typename T>
void permuteArray(T* array, const int* order, int n) {
  if (!array) return;
  // Works from a copy, since an entry may be needed after its own slot has been overwritten.
  std::vector<T> old(array, array + n);
  for (int i = 0; i < n; ++i) array[i] = old[order[i]];
}

// Every per-corner array has to be reordered together, or corners would take on each other's data.
// A new per-corner array needs its line here.
void permute(ModelPolygon& p, const int* order) {
  const int n = cornerCount(p);
  permuteArray(p.vertices, order, n);
  if (p.word & QPOLY_NORMALS) permuteArray(p.normals, order, n);
  permuteArray(p.texCoords, order, n);
  permuteArray(p.colors, order, n);
  permuteArray(p.lightCache, order, n);
}

// A plain polygon made a strip whose first edge is the key: corners c, c+1, c-1, c+2, c-2 ...
void convert(ModelPolygon& p, uint64_t key) {
  // Zigzags outward from the key edge, which keeps the facing. A quadrilateral 0 1 2 3 with c = 1
  // becomes 1 2 0 3, that is the triangles (1, 2, 0) and (0, 2, 3).
  const int n = cornerCount(p);
  int c = plainCorner(p, key);
  if (c < 0) c = 0;
  std::vector<int> order;
  order.push_back(c);
  if (n > 1) order.push_back((c + 1) % n);
  for (int k = 1; static_cast<int>(order.size()) < n; ++k) {
    order.push_back(((c - k) % n + n) % n);
    if (static_cast<int>(order.size()) < n) order.push_back((c + 1 + k) % n);
  }
  permute(p, order.data());
  p.word |= QPOLY_STRIP;
}

// A polygon without colours counts as white, so it can match and join one whose colours are all
// 255.
qVec3 colourAt(const ModelPolygon& p, int c) { return p.colors ? p.colors[c] : qVec3{255, 255, 255}; }

int cornerOf(const ModelPolygon& p, uint32_t vertex) {
  for (int c = 0; c < cornerCount(p); ++c)
    if (static_cast<uint32_t>(p.vertices[c]) == vertex) return c;
  return -1;
}

// The whole-number texture offset that takes b's corner onto a's; false when there is none.
bool wholeOffset(const ModelPolygon& a, int ca, const ModelPolygon& b, int cb, float out[2]) {
  return gModTexOffsetWhole(a.texCoords[ca].x, b.texCoords[cb].x, &out[0]) &&
         gModTexOffsetWhole(a.texCoords[ca].y, b.texCoords[cb].y, &out[1]);
}

template <typename T>
T* take(int n) {
  // Zeroed, and at least one element even for n = 0. Allocated with calloc because freeArrays and
  // the realloc in gModSplitStrips work on the same blocks.
  return static_cast<T*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
}

// Frees only what the polygon owns. The material stays, since joined and split polygons share its
// pointer.
void freeArrays(ModelPolygon& p) {
  std::free(p.vertices);
  std::free(p.normals);
  std::free(p.texCoords);
  std::free(p.colors);
  std::free(p.lightCache);
  p.vertices = p.normals = nullptr;
  p.texCoords = nullptr;
  p.colors = nullptr;
  p.lightCache = nullptr;
}

// Appends a zeroed polygon record; its index, or -1 when memory runs out.
int appendPolygon(Model3D* model) {
  // The array may move, so references to polygons taken before this call are stale afterwards;
  // indices stay good. On failure the old array and count are untouched.
  auto* grown = static_cast<ModelPolygon*>(
      std::realloc(model->polygons, sizeof(ModelPolygon) * (static_cast<size_t>(model->polygonCount) + 1)));
  if (!grown) return -1;
  model->polygons = grown;
  grown[model->polygonCount] = ModelPolygon{};
  return model->polygonCount++;
}

// Removes polygon `index` by moving the last record into its slot; the index the last record
// came from (or -1 when nothing moved).
int removePolygon(Model3D* model, int index) {
  freeArrays(model->polygons[index]);
  const int last = model->polygonCount - 1;
  --model->polygonCount;
  if (index == last) return -1;
  // A plain record copy hands the arrays over to the new slot. The old slot is now past the count
  // and must not be freed.
  model->polygons[index] = model->polygons[last];
  return last;
}

// The edge map of a run, and for each polygon index the keys of the lists that hold an entry
// of that index, so that a join touches only those lists.
struct Run {
  // The map and keysOf must change together: a key listed for a polygon has to exist in the map,
  // because the lookups below use the result of find unchecked. Map keys are never erased, which
  // keeps that true.
  StripMap map;
  std::vector<std::vector<uint64_t>> keysOf;

  void note(int polygon, uint64_t key) {
    if (static_cast<size_t>(polygon) >= keysOf.size()) keysOf.resize(static_cast<size_t>(polygon) + 1);
    std::vector<uint64_t>& keys = keysOf[polygon];
    for (uint64_t k : keys)
      if (k == key) return;
    keys.push_back(key);
  }
  void add(std::vector<StripEntry>& list, uint64_t key, StripEntry e) {
    list.push_back(e);
    note(e.polygon, key);
  }
  // The entries of `from` become entries of `to`.
  void renumber(int from, int to) {
    if (static_cast<size_t>(from) >= keysOf.size()) return;
    // Taken out first, because note changes keysOf while the loop runs.
    const std::vector<uint64_t> keys = std::move(keysOf[from]);
    keysOf[from].clear();
    for (uint64_t key : keys) {
      for (StripEntry& e : map.find(key)->second)
        if (e.polygon == from) e.polygon = to;
      note(to, key);
    }
  }
  // The first entry of the polygon leaves every list (a second entry in one list, which only
  // a polygon running twice through one edge has, stays).
  void dropFirstOf(int polygon) {
    if (static_cast<size_t>(polygon) >= keysOf.size()) return;
    std::vector<uint64_t> still;
    for (uint64_t key : keysOf[polygon]) {
      std::vector<StripEntry>& list = map.find(key)->second;
      bool dropped = false, more = false;
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].polygon != polygon) continue;
        if (!dropped) {
          // The decrement cancels the loop's increment, so the entry that slid into this place is
          // looked at too. At i = 0 it wraps round and the increment brings it back to 0.
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i--));
          dropped = true;
        } else {
          more = true;
        }
      }
      // The key is kept where a second entry remains, so that a later renumber still finds that
      // entry.
      if (more) still.push_back(key);
    }
    keysOf[polygon] = std::move(still);
  }
};

// After a join of a and b into the strip s (appended last): a and b leave the map and the
// polygon array, s takes the slot it is moved to and joins the lists of its open edges.
void afterJoin(Model3D* model, Run& run, int a, int b, int s) {
  // Done before any removal, while a and b are still the indices stored in the lists.
  run.dropFirstOf(a);
  run.dropFirstOf(b);
  for (int removed : {a, b}) {
    // The strip is last, so the first removal moves it into a's slot. With polygons 0 to 4, a = 1,
    // b = 3 and s = 5: removing 1 moves 5 to 1, then removing 3 moves 4 to 3, leaving four
    // polygons with the strip at 1.
    int moved = removePolygon(model, removed);
    if (moved < 0) continue;
    run.renumber(moved, removed);
    if (moved == s) s = removed;
  }
  const ModelPolygon& strip = model->polygons[s];
  const int n = cornerCount(strip);
  Edge edges[4];
  int count = 0;
  if (n == 4) edges[count++] = cornerEdge(strip, 0, 2), edges[count++] = cornerEdge(strip, 1, 3);
  edges[count++] = cornerEdge(strip, 0, 1);
  edges[count++] = cornerEdge(strip, n - 2, n - 1);
  for (int i = 0; i < count; ++i) {
    const uint64_t key = gModEdgeKey(edges[i].from, edges[i].to, nullptr);
    auto it = run.map.find(key);
    int direction = 0;
    // Only keys already in the map get an entry, so no key is inserted while gModBuildStrips walks
    // it. The direction is worked out anew, as it belongs to the strip and not to a or b.
    if (it != run.map.end() && gModStripEdgeOpen(&strip, key, &direction)) run.add(it->second, key, {s, direction});
  }
}

// Normals and texture coordinates must be present because the join test reads them without
// checking. The group size limits plain polygons only; existing strips of any length take part.
bool takesPart(const ModelPolygon& p, int groupSize) {
  const int n = cornerCount(p);
  return textured(p) && (p.word & QPOLY_NORMALS) && p.normals && p.texCoords && p.vertices &&
         (isStrip(p) || n <= groupSize) && n >= 1;
}

}  // namespace

// ---- the switch --------------------------------------------------------------------------------------

void gModSetStripBuilding(int on) { gMod.stripBuilding = on; }
int gModGetStripBuilding() { return gMod.stripBuilding; }

// ---- edges -------------------------------------------------------------------------------------------

uint64_t gModEdgeKey(int32_t p, int32_t q, int* direction) {
  // For p = 7 and q = 3 the direction is 1 and the key holds 3 in its upper half and 7 in its
  // lower; p = 3 and q = 7 give the same key with direction 0.
  const auto up = static_cast<uint32_t>(p), uq = static_cast<uint32_t>(q);
  if (direction) *direction = uq < up ? 1 : 0;
  const uint32_t lo = up < uq ? up : uq, hi = up < uq ? uq : up;
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

int gModStripEdgeOpen(const ModelPolygon* polygon, uint64_t key, int* direction) {
  if (!polygon || !polygon->vertices) return 0;
  const ModelPolygon& p = *polygon;
  const int n = cornerCount(p);
  if (n < 2) return 0;
  auto test = [&](Edge e) {
    int d = 0;
    if (gModEdgeKey(e.from, e.to, &d) != key) return false;
    if (direction) *direction = d;
    return true;
  };
  if (!isStrip(p)) {
    for (int i = 0; i < n; ++i)
      if (test(cornerEdge(p, i - 1, i))) return 1;
    return 0;
  }
  if (test(cornerEdge(p, 0, 1))) return 1;
  // The last triangle's facing depends on parity. With an odd count it runs from corner n-2 to
  // n-1, with an even count the other way, because odd triangles have their first two corners
  // exchanged.
  if (test((n & 1) ? cornerEdge(p, n - 2, n - 1) : cornerEdge(p, n - 1, n - 2))) return 1;
  // Triangle (s0, s1, s2) runs s2 to s0 and triangle (s2, s1, s3) runs s1 to s3, hence the
  // different order of the two side edges.
  return n == 4 && (test(cornerEdge(p, 2, 0)) || test(cornerEdge(p, 1, 3))) ? 1 : 0;
}

// ---- the join test -----------------------------------------------------------------------------------

int gModStripEndsFit(const ModelPolygon* pa, const ModelPolygon* pb, uint64_t key) {
  // Sorts the pair into the same four cases, in the same order, as gModStripOrient: last to first,
  // first to last, last to last, first to first. The two functions have to change together, since
  // gModStripOrient does not test the fit again.
  const ModelPolygon& a = *pa;
  const ModelPolygon& b = *pb;
  const Ends ea = endsOf(a, key), eb = endsOf(b, key);
  const bool plainA = !isStrip(a), plainB = !isStrip(b);
  if (ea.side && eb.side) return 0;
  if (onKey(ea.last, key) && onKey(eb.first, key)) {
    const bool ag = agree(ea.last, eb.first);
    // Agreeing edges can be chained as they are. Otherwise b must be plain, because only a polygon
    // just converted gets its pairs swapped.
    if (!ea.side) return ag || plainB;
    return ag ? evenStrip(b) : plainTriangle(b);
  }
  if (onKey(eb.last, key) && onKey(ea.first, key)) {
    const bool ag = agree(eb.last, ea.first);
    if (!eb.side) return ag || plainA;
    return ag ? evenStrip(a) : plainTriangle(a);
  }
  if (onKey(ea.last, key) && onKey(eb.last, key)) {
    // Reversing one strip turns its last edge round and makes it the first, so two last edges must
    // run opposite ways to meet.
    if (!agree(ea.last, eb.last)) return 1;
    if (!eb.side && plainA) return 1;
    if (ea.side) return 0;
    return plainB;
  }
  if (onKey(ea.first, key) && onKey(eb.first, key)) {
    if (agree(ea.first, eb.first)) {
      if ((!ea.side && evenStrip(a) && plainB) || (!eb.side && evenStrip(b) && plainA) ||
          (!ea.side && plainTriangle(a)))
        return 1;
      if (eb.side) return 0;
      return plainTriangle(b);
    }
    // An even strip can be reversed without flipping its facing, which brings the shared edge from
    // its start to its end.
    if ((!ea.side && evenStrip(a)) || (!eb.side && evenStrip(b))) return 1;
    if (ea.side || !plainA) return 0;
    return plainB;
  }
  return 0;
}

int gModCornerMatch(const ModelPolygon* a, int ca, const ModelPolygon* b, int cb) {
  // Normals are compared by index and colours exactly, so equal normals stored under two indices
  // do not match.
  if (a->normals[ca] != b->normals[cb]) return 0;
  const qVec3 x = colourAt(*a, ca), y = colourAt(*b, cb);
  return x.x == y.x && x.y == y.y && x.z == y.z;
}

int gModTexOffsetWhole(float a, float b, float* whole) {
  const float d = a - b;
  // 2.3 against 0.3 gives 2 and passes; 0.5 against 0 rounds to 1, is 0.5 away and fails. The
  // negated comparison also rejects a difference that is not a number.
  const float r = std::round(d);  // halves away from zero
  if (!(std::fabs(d - r) < 0.001f)) return 0;
  if (whole) *whole = r;
  return 1;
}

void gModTexShift(ModelPolygon* polygon, float du, float dv) {
  if (!polygon || !polygon->texCoords) return;
  for (int i = 0; i < cornerCount(*polygon); ++i) {
    polygon->texCoords[i].x += du;
    polygon->texCoords[i].y += dv;
  }
}

int gModStripCanJoin(Model3D* model, StripEntry ea, StripEntry eb, uint64_t key, int lengthLimit) {
  ModelPolygon& a = model->polygons[ea.polygon];
  ModelPolygon& b = model->polygons[eb.polygon];
  // Polygons that face the same way run through their shared edge in opposite directions; equal
  // directions would put a fold in the strip.
  if (ea.direction == eb.direction) return 0;
  if (!gModStripEndsFit(&a, &b, key)) return 0;
  // The two shared corners count once: two triangles give 3 + 3 - 2 = 4 corners.
  const int joined = cornerCount(a) + cornerCount(b) - 2;
  if (joined > Q_POLY_SLOTS || joined > lengthLimit) return 0;
  if (a.material != b.material || (a.word & QPOLY_BACKFACE) || (b.word & QPOLY_BACKFACE)) return 0;
  if (a.priority != b.priority || std::memcmp(&a.zone, &b.zone, sizeof a.zone) != 0) return 0;
  float offsets[2][2];
  const uint32_t shared[2] = {keyLow(key), keyHigh(key)};
  for (int k = 0; k < 2; ++k) {
    const int ca = cornerOf(a, shared[k]), cb = cornerOf(b, shared[k]);
    if (ca < 0 || cb < 0 || !gModCornerMatch(&a, ca, &b, cb)) return 0;
    if (!wholeOffset(a, ca, b, cb, offsets[k])) return 0;
  }
  // One shift has to serve the whole of b, so both ends of the edge must ask for the same offset.
  if (offsets[0][0] != offsets[1][0] || offsets[0][1] != offsets[1][1]) return 0;
  // Left until every test has passed, so a refused pair keeps its coordinates.
  gModTexShift(&b, offsets[0][0], offsets[0][1]);
  return 1;
}

// ---- joining -----------------------------------------------------------------------------------------

void gModStripReverse(ModelPolygon* polygon) {
  const int n = cornerCount(*polygon);
  std::vector<int> order(n);
  // With an even count the triangles keep their facing; with an odd count each one is flipped.
  for (int i = 0; i < n; ++i) order[i] = n - 1 - i;
  permute(*polygon, order.data());
}

void gModStripSwapPairs(ModelPolygon* polygon) {
  const int n = cornerCount(*polygon);
  std::vector<int> order(n);
  // A last corner without a partner stays. On a 3-corner strip, 0 1 2 becomes 1 0 2, the same
  // triangle facing the other way, which makes up for starting at an odd place in the joined
  // strip.
  for (int i = 0; i < n; ++i) order[i] = (i ^ 1) < n ? (i ^ 1) : i;
  permute(*polygon, order.data());
}

void gModCornerSwap(ModelPolygon* polygon, int i, int j) {
  const int n = cornerCount(*polygon);
  if (i < 0 || j < 0 || i >= n || j >= n) return;
  std::vector<int> order(n);
  for (int k = 0; k < n; ++k) order[k] = k;
  std::swap(order[i], order[j]);
  permute(*polygon, order.data());
}

int gModStripJoin(Model3D* model, int first, int second) {
  modShapeChanged(model);
  const int index = appendPolygon(model);
  if (index < 0) return -1;
  // All three references are taken after the append, which may have moved the array.
  ModelPolygon& s = model->polygons[index];
  const ModelPolygon& x = model->polygons[first];
  const ModelPolygon& y = model->polygons[second];
  const int nx = cornerCount(x), ny = cornerCount(y);
  const int n = nx + ny - 2;
  // Flags, material, priority and zone come from the first polygon alone, so the caller must
  // already know that the two agree.
  s.word = static_cast<uint32_t>(n) | (x.word & (QPOLY_BACKFACE | QPOLY_NORMALS)) | QPOLY_STRIP;
  s.priority = x.priority;
  s.material = x.material;
  s.zone = x.zone;
  s.vertices = take<int32_t>(n);
  if (s.word & QPOLY_NORMALS) s.normals = take<int32_t>(n);
  if (x.texCoords && y.texCoords) s.texCoords = take<qVec2>(n);
  if (x.colors || y.colors) s.colors = take<qVec3>(n);
  s.lightCache = take<float>(n);
  auto corner = [&](int to, const ModelPolygon& from, int c) {
    s.vertices[to] = from.vertices[c];
    if (s.normals) s.normals[to] = from.normals ? from.normals[c] : 0;
    if (s.texCoords) s.texCoords[to] = from.texCoords[c];
    if (s.colors) s.colors[to] = colourAt(from, c);
    s.lightCache[to] = from.lightCache ? from.lightCache[c] : 0.0f;
  };
  for (int c = 0; c < nx; ++c) corner(c, x, c);
  // The second strip's corners 0 and 1 are taken to be the first strip's last two, in that order;
  // nothing here checks it. With nx = 4, its corner 2 goes to slot 4.
  for (int c = 2; c < ny; ++c) corner(nx + c - 2, y, c);
  return index;
}

int gModStripOrient(Model3D* model, int ia, int ib, uint64_t key) {
  modShapeChanged(model);
  ModelPolygon* a = &model->polygons[ia];
  ModelPolygon* b = &model->polygons[ib];
  // Noted before conversion, which sets the strip flag and would hide which polygons were plain.
  const bool sideA = joinedAtSide(*a, key), sideB = joinedAtSide(*b, key);
  const bool convA = !isStrip(*a), convB = !isStrip(*b);
  if (convA) convert(*a, key);
  if (convB) convert(*b, key);
  // Brings the side edges to the ends. The two triangles stay the same but face the other way
  // until their place in the joined strip puts that right.
  if (sideA) gModCornerSwap(a, 1, 2);
  if (sideB) gModCornerSwap(b, 1, 2);

  auto first = [](const ModelPolygon& p) { return cornerEdge(p, 0, 1); };
  auto last = [](const ModelPolygon& p) { return cornerEdge(p, cornerCount(p) - 2, cornerCount(p) - 1); };
  auto even = [](const ModelPolygon& p) { return (cornerCount(p) & 1) == 0; };
  auto join = [&](int x, int y) { return gModStripJoin(model, x, y); };

  if (onKey(last(*a), key) && onKey(first(*b), key)) {
    const bool ag = agree(last(*a), first(*b));
    if (sideA) {
      if (ag && even(*b)) {
        gModStripReverse(b), gModStripReverse(a);
        return join(ib, ia);
      }
      if (!ag && !even(*b) && convB) {
        if (cornerCount(*b) > 1) gModStripSwapPairs(b);
        // With an odd b in front, a starts at an odd triangle, which undoes the flip from its
        // corner exchange.
        gModStripReverse(b), gModStripReverse(a);
        return join(ib, ia);
      }
      return join(ia, ib);
    }
    // Strip 0 1 2 meeting a converted 2 1 3: swapping pairs gives 1 2 3, and the join 0 1 2 3
    // holds (0, 1, 2) and (2, 1, 3), both facing as before.
    if (!ag && convB) gModStripSwapPairs(b);
    return join(ia, ib);
  }
  if (onKey(last(*b), key) && onKey(first(*a), key)) {
    const bool ag = agree(last(*b), first(*a));
    if (sideB) {
      if (ag && even(*a)) {
        gModStripReverse(a), gModStripReverse(b);
      } else if (!ag && !even(*a) && convA) {
        gModStripSwapPairs(a), gModStripReverse(a), gModStripReverse(b);
      }
      return join(ia, ib);
    }
    if (ag) return join(ib, ia);
    if (convA) {
      gModStripSwapPairs(a);
      return join(ib, ia);
    }
    return join(ia, ib);
  }
  if (onKey(last(*a), key) && onKey(last(*b), key)) {
    if (agree(last(*a), last(*b))) {
      if (!sideB && convA) {
        gModStripReverse(a), gModStripSwapPairs(a);
        return join(ib, ia);
      }
      if (!sideA && convB) {
        gModStripReverse(b), gModStripSwapPairs(b);
        return join(ia, ib);
      }
      return join(ia, ib);
    }
    if (sideA) {
      gModStripReverse(a);
      return join(ib, ia);
    }
    // Strips 0 1 2 3 and 4 5 3 2 meet at their last edges. Reversing the second gives 2 3 5 4, and
    // the join is 0 1 2 3 5 4.
    gModStripReverse(b);
    return join(ia, ib);
  }
  if (onKey(first(*a), key) && onKey(first(*b), key)) {
    if (agree(first(*a), first(*b))) {
      if (!sideA && even(*a) && convB) {
        gModStripReverse(a), gModStripSwapPairs(b);
        return join(ia, ib);
      }
      if (!sideB && even(*b) && convA) {
        gModStripReverse(b), gModStripSwapPairs(a);
        return join(ib, ia);
      }
      if (!sideA && !even(*a) && convA) {
        gModStripSwapPairs(a), gModStripReverse(a);
        return join(ia, ib);
      }
      if (!sideB && !even(*b) && convB) {
        gModStripSwapPairs(b), gModStripReverse(b);
        return join(ib, ia);
      }
      return join(ia, ib);
    }
    if (!sideA && even(*a)) {
      // Strip 0 1 2 3 and triangle 1 0 4 meet at their first edges. Reversed, the strip is 3 2 1
      // 0, and the join is 3 2 1 0 4.
      gModStripReverse(a);
      return join(ia, ib);
    }
    if (!sideB && even(*b)) {
      gModStripReverse(b);
      return join(ib, ia);
    }
    if (!sideA && convA && convB) {
      // Two plain triangles 0 1 2 and 1 0 3: the first becomes 1 0 2 and then 2 0 1, the second 0
      // 1 3, and the join is 2 0 1 3 with both facings kept.
      gModStripSwapPairs(a), gModStripReverse(a), gModStripSwapPairs(b);
      return join(ia, ib);
    }
    return join(ia, ib);
  }
  return join(ia, ib);
}

// ---- the runs ----------------------------------------------------------------------------------------

void gModBuildStrips(Model3D* model, int lengthLimit, int groupSize) {
  if (!model || model->displayMode != 0 || model->polygonCount <= 1 || !model->polygons) return;
  modShapeChanged(model);
  Run run;
  for (int i = 0; i < model->polygonCount; ++i) {
    const ModelPolygon& p = model->polygons[i];
    if (!takesPart(p, groupSize)) continue;
    const int n = cornerCount(p);
    for (int j = 0; j < n; ++j) {
      const Edge e = cornerEdge(p, j, j + 1);
      const uint64_t key = gModEdgeKey(e.from, e.to, nullptr);
      // The list is created even when the edge is not open, so the map holds each edge of the
      // polygons that take part and afterJoin can look keys up without adding any.
      auto& list = run.map[key];
      int direction = 0;
      if (gModStripEdgeOpen(&p, key, &direction)) run.add(list, key, {i, direction});
    }
  }
  bool joinedInWalk = true;
  // A join may open a match at a key already passed, so the walk repeats until one finds nothing.
  // It ends because each join leaves one polygon fewer.
  while (joinedInWalk) {
    joinedInWalk = false;
    for (auto& [key, list] : run.map) {
      bool again = true;
      while (again) {
        again = false;
        for (size_t i = 0; i < list.size() && !again; ++i)
          for (size_t j = i + 1; j < list.size() && !again; ++j) {
            // Copied, because afterJoin edits this very list. Both loops then stop and the list is
            // scanned again from its start.
            const StripEntry a = list[i], b = list[j];
            if (!gModStripCanJoin(model, a, b, key, lengthLimit)) continue;
            const int s = gModStripOrient(model, a.polygon, b.polygon, key);
            if (s < 0) return;  // out of memory: the model stays as far as it was joined
            afterJoin(model, run, a.polygon, b.polygon, s);
            again = joinedInWalk = true;
          }
      }
    }
  }
}

void gModSplitStrips(Model3D* model) {
  if (!model || model->displayMode != 0 || !model->polygons) return;
  modShapeChanged(model);
  const int count = model->polygonCount;
  for (int i = 0; i < count; ++i) {
    if (!(model->polygons[i].word & QPOLY_STRIP)) continue;
    model->polygons[i].word &= ~QPOLY_STRIP;
    const int n = cornerCount(model->polygons[i]);
    if (n <= 3) continue;
    // Corner b ends one triangle of the strip. The triangles ending at n-1 down to 3 become new
    // polygons; the one on corners 0, 1, 2 stays in this record.
    for (int b = n - 1; b >= 3; --b) {
      const int t = appendPolygon(model);
      if (t < 0) return;
      // Fetched again on each turn, as the append may have moved the array.
      const ModelPolygon& s = model->polygons[i];
      ModelPolygon& tri = model->polygons[t];
      // Keeps the facing for both parities: b = 3 gives corners 1, 3, 2, the same turn as (2, 1,
      // 3), and b = 4 gives 2, 3, 4.
      const int corners[3] = {b - 2, (b - 1) | 1, b & ~1};
      tri.word = 3u | (s.word & QPOLY_NORMALS);
      tri.priority = s.priority;
      tri.material = s.material;
      tri.zone = s.zone;
      tri.vertices = take<int32_t>(3);
      if ((s.word & QPOLY_NORMALS) && s.normals) tri.normals = take<int32_t>(3);
      if (textured(s) && s.texCoords) tri.texCoords = take<qVec2>(3);
      if (s.colors) tri.colors = take<qVec3>(3);
      tri.lightCache = take<float>(3);
      for (int k = 0; k < 3; ++k) {
        const int c = corners[k];
        tri.vertices[k] = s.vertices[c];
        if (tri.normals) tri.normals[k] = s.normals[c];
        if (tri.texCoords) tri.texCoords[k] = s.texCoords[c];
        if (tri.colors) tri.colors[k] = s.colors[c];
      }
    }
    ModelPolygon& s = model->polygons[i];
    s.word = (s.word & ~QPOLY_COUNT_MASK) | 3u;
    // Shrinking never moves the first three entries; a failed shrink keeps the larger block.
    auto shrink = [](auto*& array) {
      if (!array) return;
      if (auto* smaller =
              static_cast<std::remove_reference_t<decltype(array)>>(std::realloc(array, sizeof(*array) * 3)))
        array = smaller;
    };
    shrink(s.vertices);
    shrink(s.normals);
    shrink(s.texCoords);
    shrink(s.colors);
    shrink(s.lightCache);
  }
}
