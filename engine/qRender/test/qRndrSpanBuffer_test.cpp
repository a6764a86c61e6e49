// The span buffer: insertion, depth tests, the overwrite operations, occluders.
#include <cfloat>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../qRndrLocal.h"
#include "qRandom.h"
#include "rndrFixture.h"

namespace {

// Both ends are inclusive columns, and z0 and z1 are the depths at x0 and x1. A larger value is
// nearer.
struct S {
  int x0, x1;
  float z0, z1;
};

// Puts the span at the cursor and runs op on row 0; returns the pieces' extents.
std::vector<std::pair<int, int>> run(qRndrSpanOp op, const S& s, int row = 0) {
  // The span is not passed to op, which works on the node at the cursor, so that node has to be
  // filled before the call. A single column gets slope 0, as x1 - x0 would be a zero divisor.
  RasterSpan* n = qRndrSpanNext();
  *n = RasterSpan{nullptr, s.x0, s.x1, s.z0, s.z1, s.x1 == s.x0 ? 0.0f : (s.z1 - s.z0) / float(s.x1 - s.x0)};
  RasterSpan* pieces[QRNDR_MAX_PIECES];
  // Goes in as the room in the array and comes back as the number of pieces, 0 for a hidden span.
  int count = QRNDR_MAX_PIECES;
  op(pieces, row, &count);
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < count; ++i) out.emplace_back(pieces[i]->x0, pieces[i]->x1);
  return out;
}

// Follows the next links without sorting, so comparing the result also checks that the row is
// linked from left to right. An empty row gives an empty list.
std::vector<std::pair<int, int>> rowSpans(int row = 0) {
  std::vector<std::pair<int, int>> out;
  for (const RasterSpan* s = qRndrSpanRow(row); s; s = s->next) out.emplace_back(s->x0, s->x1);
  return out;
}

using Span = RndrTest;
using P = std::vector<std::pair<int, int>>;

TEST_F(Span, InsertAndTestCases) {
  struct Case {
    const char* name;
    // Inserted in this order before the operation under test, all on row 0.
    std::vector<S> stored;
    qRndrSpanOp op;
    S span;
    P pieces, row;
  } cases[] = {
      {"empty row", {}, qRndrSpanInsert, {5, 20, 1, 1}, {{5, 20}}, {{5, 20}}},
      {"left of everything", {{30, 40, 1, 1}}, qRndrSpanInsert, {5, 20, 1, 1}, {{5, 20}}, {{5, 20}, {30, 40}}},
      {"in a gap",
       {{0, 9, 1, 1}, {30, 40, 1, 1}},
       qRndrSpanInsert,
       {12, 20, 1, 1},
       {{12, 20}},
       {{0, 9}, {12, 20}, {30, 40}}},
      {"right of everything", {{0, 9, 1, 1}}, qRndrSpanInsert, {12, 20, 1, 1}, {{12, 20}}, {{0, 9}, {12, 20}}},
      {"split", {{0, 99, 1, 1}}, qRndrSpanInsert, {40, 59, 2, 2}, {{40, 59}}, {{0, 39}, {40, 59}, {60, 99}}},
      {"beats two adjacent: one piece",
       {{0, 49, 1, 1}, {50, 99, 1, 1}},
       qRndrSpanInsert,
       {0, 99, 2, 2},
       {{0, 99}},
       {{0, 99}}},
      {"beats a span and a gap and a span",
       {{10, 19, 1, 1}, {30, 39, 1, 1}},
       qRndrSpanInsert,
       {0, 49, 2, 2},
       {{0, 49}},
       {{0, 49}}},  // merged pieces are one node of the row too
      {"covers the left part", {{10, 49, 1, 1}}, qRndrSpanInsert, {0, 20, 2, 2}, {{0, 20}}, {{0, 20}, {21, 49}}},
      {"same extent", {{10, 49, 1, 1}}, qRndrSpanInsert, {10, 49, 2, 2}, {{10, 49}}, {{10, 49}}},
      {"cuts the right part", {{0, 49, 1, 1}}, qRndrSpanInsert, {30, 60, 2, 2}, {{30, 60}}, {{0, 29}, {30, 60}}},
      {"equal depth: the first keeps it", {{0, 99, 1, 1}}, qRndrSpanInsert, {0, 99, 1, 1}, {}, {{0, 99}}},
      {"within a nearer span", {{0, 99, 2, 2}}, qRndrSpanInsert, {10, 20, 1, 1}, {}, {{0, 99}}},
      {"behind, out on both sides",
       {{40, 59, 2, 2}},
       qRndrSpanInsert,
       {0, 99, 1, 1},
       {{0, 39}, {60, 99}},
       {{0, 39}, {40, 59}, {60, 99}}},
      {"behind, ends inside", {{40, 59, 2, 2}}, qRndrSpanInsert, {0, 50, 1, 1}, {{0, 39}}, {{0, 39}, {40, 59}}},
      {"behind, starts inside", {{40, 59, 2, 2}}, qRndrSpanInsert, {50, 99, 1, 1}, {{60, 99}}, {{40, 59}, {60, 99}}},
      {"beats one, loses to the next",
       {{0, 49, 1, 1}, {50, 99, 3, 3}},
       qRndrSpanInsert,
       {0, 99, 2, 2},
       {{0, 49}},
       {{0, 49}, {50, 99}}},
      {"crossing: the larger sum wins", {{0, 100, 1, 2}}, qRndrSpanInsert, {0, 100, 2, 1.01f}, {{0, 100}}, {{0, 100}}},
      {"crossing: the smaller sum loses", {{0, 100, 1, 2}}, qRndrSpanInsert, {0, 100, 2, 0.99f}, {}, {{0, 100}}},
      {"single column in front",
       {{0, 99, 1, 1}},
       qRndrSpanInsert,
       {50, 50, 1.5f, 1.5f},
       {{50, 50}},
       {{0, 49}, {50, 50}, {51, 99}}},
      {"clip: visible, row kept", {{0, 99, 1, 1}}, qRndrSpanClip, {40, 59, 2, 2}, {{40, 59}}, {{0, 99}}},
      {"clip: pieces on both sides", {{40, 59, 2, 2}}, qRndrSpanClip, {0, 99, 1, 1}, {{0, 39}, {60, 99}}, {{40, 59}}},
      {"clip: beats two, merged",
       {{0, 49, 1, 1}, {50, 99, 1, 1}},
       qRndrSpanClip,
       {0, 99, 2, 2},
       {{0, 99}},
       {{0, 49}, {50, 99}}},
      {"clip: hidden", {{0, 99, 2, 2}}, qRndrSpanClip, {10, 20, 1, 1}, {}, {{0, 99}}},
      {"overwrite: wins behind",
       {{0, 99, 5, 5}},
       qRndrSpanInsertOverwrite,
       {20, 30, 1, 1},
       {{20, 30}},
       {{0, 19}, {20, 30}, {31, 99}}},
      {"overwrite: one piece over many",
       {{0, 9, 5, 5}, {20, 29, 5, 5}},
       qRndrSpanInsertOverwrite,
       {5, 40, 1, 1},
       {{5, 40}},
       {{0, 4}, {5, 40}}},
      {"pass-through", {{0, 99, 5, 5}}, qRndrSpanPassThrough, {20, 30, 1, 1}, {{20, 30}}, {{0, 99}}},
  };
  for (const Case& c : cases) {
    // Each case starts and shuts down the renderer, so no spans are carried over from the case
    // before it.
    start();
    for (const S& s : c.stored) run(qRndrSpanInsert, s);
    EXPECT_EQ(run(c.op, c.span), c.pieces) << c.name;
    EXPECT_EQ(rowSpans(), c.row) << c.name;
    qRndrShutdown();
  }
}

// The stored span rises by 0.01 a column. Cutting 40 to 60 out of it leaves 0 to 39, ending at 1 +
// 39 x 0.01 = 1.39, and 61 to 100, starting at 2 - 39 x 0.01 = 1.61.
TEST_F(Span, SplitPiecesKeepTheirSlopes) {
  start();
  run(qRndrSpanInsert, {0, 100, 1.0f, 2.0f});
  run(qRndrSpanInsert, {40, 60, 3.0f, 3.0f});
  const RasterSpan* a = qRndrSpanRow(0);
  // Two links on, past the inserted middle span, is the right-hand remainder.
  const RasterSpan* c = a->next->next;
  EXPECT_FLOAT_EQ(a->z1, 1.39f);  // cut at 39 from its left end
  EXPECT_FLOAT_EQ(c->z0, 1.61f);  // the split-off right part from the kept right end
  EXPECT_EQ(c->z1, 2.0f);
  EXPECT_FLOAT_EQ(c->dz, 0.01f);
  float z = 0;
  // Column 80 lies in the remainder: 1.61 + 19 x 0.01 = 1.8.
  qRndrSpanBufferInvZAt(80, 0, &z);
  EXPECT_FLOAT_EQ(z, 1.8f);
  qRndrSpanBufferInvZAt(40, 0, &z);
  EXPECT_EQ(z, 3.0f);
  // No span covers column 101, and the query then gives a small fixed depth instead of leaving z
  // at 0.
  qRndrSpanBufferInvZAt(101, 0, &z);
  EXPECT_FLOAT_EQ(z, 2 * 0.00333f);
}

TEST_F(Span, HiddenSpanLeavesTheCursor) {
  start();
  run(qRndrSpanInsert, {0, 99, 2, 2});
  const int free = qRndrSpanFree();
  // Asking for the cursor node does not take it: run() asks again and gets the same one, which is
  // what the later comparison relies on.
  RasterSpan* node = qRndrSpanNext();
  EXPECT_TRUE(run(qRndrSpanInsert, {10, 20, 1, 1}).empty());
  EXPECT_EQ(qRndrSpanFree(), free);
  EXPECT_EQ(qRndrSpanNext(), node);  // the next span reuses the node
  run(qRndrSpanClip, {10, 20, 3, 3});
  EXPECT_EQ(qRndrSpanFree(), free);  // pieces only returned take no node of the pool
  // Pass-through does use up the cursor's node, although the row does not receive it.
  run(qRndrSpanPassThrough, {10, 20, 3, 3});
  EXPECT_EQ(qRndrSpanFree(), free - 1);
}

// The span is given depth 1 but stored at FLT_MAX, so even a later span at 1e30 finds nothing to
// win.
TEST_F(Span, OverwriteStaysNearest) {
  start();
  run(qRndrSpanInsertOverwrite, {0, 99, 1, 1});
  EXPECT_EQ(qRndrSpanRow(0)->z0, FLT_MAX);
  EXPECT_TRUE(run(qRndrSpanInsert, {0, 99, 1e30f, 1e30f}).empty());
}

// The tolerance cases all involve a single column, on either side: 0.99995 is 0.00005 behind 1,
// which passes with a tolerance of 0.0001 and fails with 0. Crossing spans with equal sums (2 + 1
// and 1 + 2) go to the new one, unlike two spans of the same constant depth, where insertion keeps
// the stored one.
TEST_F(Span, InFrontDecisions) {
  struct Case {
    const char* name;
    float tolerance;
    // n is the new span and s the stored one; the call takes them in that order.
    S n, s;
    bool front;
  } cases[] = {
      {"stored single column, within the tolerance", 0.0001f, {0, 20, 0.99995f, 0.99995f}, {10, 10, 1, 1}, true},
      {"stored single column, no tolerance", 0.0f, {0, 20, 0.99995f, 0.99995f}, {10, 10, 1, 1}, false},
      {"new single column, within the tolerance", 0.0001f, {10, 10, 0.99995f, 0.99995f}, {0, 20, 1, 1}, true},
      {"new single column, no tolerance", 0.0f, {10, 10, 0.99995f, 0.99995f}, {0, 20, 1, 1}, false},
      {"new single column, tolerance -1", -1.0f, {10, 10, 0.1f, 0.1f}, {0, 20, 1, 1}, true},
      {"stored ends nearer", 0.0001f, {0, 100, 1, 1}, {0, 100, 1.5f, 1.2f}, false},
      {"new ends nearer", 0.0001f, {0, 100, 1.5f, 1.2f}, {0, 100, 1, 1}, true},
      {"crossing, equal sums", 0.0001f, {0, 100, 2, 1}, {0, 100, 1, 2}, true},
  };
  for (const Case& c : cases) {
    start();
    SetPerspectiveInverseZTolerance(c.tolerance);
    // Plain local nodes are enough here, as the decision is made on two spans alone and needs no
    // row or cursor.
    const RasterSpan n{nullptr, c.n.x0, c.n.x1,
                       c.n.z0,  c.n.z1, c.n.x1 == c.n.x0 ? 0.0f : (c.n.z1 - c.n.z0) / float(c.n.x1 - c.n.x0)};
    const RasterSpan s{nullptr, c.s.x0, c.s.x1,
                       c.s.z0,  c.s.z1, c.s.x1 == c.s.x0 ? 0.0f : (c.s.z1 - c.s.z0) / float(c.s.x1 - c.s.x0)};
    EXPECT_EQ(qRndrSpanInFront(&n, &s), c.front) << c.name;
    qRndrShutdown();
  }
}

TEST_F(Span, ToleranceMinusOneLetsSingleColumnsThrough) {
  start();
  SetPerspectiveInverseZTolerance(-1.0f);
  run(qRndrSpanInsert, {0, 99, 5, 5});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(run(qRndrSpanInsert, {50, 50, 1, 1}), (P{{50, 50}}));
}

// One visible column is enough for the answer 1. The row has a gap at 50 to 59, so 40 to 55 and 40
// to 70 are seen through it although both lie behind the stored spans.
TEST_F(Span, VisibilityTest) {
  start();
  run(qRndrSpanInsert, {0, 49, 2, 2});
  run(qRndrSpanInsert, {60, 99, 2, 2});
  struct Case {
    S s;
    int visible;
  } cases[] = {{{10, 20, 1, 1}, 0}, {{10, 20, 3, 3}, 1},   {{40, 55, 1, 1}, 1},
               {{40, 70, 1, 1}, 1}, {{120, 130, 1, 1}, 1}, {{49, 49, 1.9f, 1.9f}, 0}};
  const int free = qRndrSpanFree();
  for (const Case& c : cases) {
    RasterSpan* n = qRndrSpanNext();
    *n = RasterSpan{nullptr, c.s.x0, c.s.x1, c.s.z0, c.s.z1, 0.0f};
    // Starts at neither possible answer, so a call that wrote nothing would fail the check.
    int visible = -1;
    qRndrTestSpan(0, &visible);
    EXPECT_EQ(visible, c.visible) << c.s.x0 << ".." << c.s.x1;
  }
  // Testing takes no node and stores nothing, so every case above could use the cursor again.
  EXPECT_EQ(qRndrSpanFree(), free);
  EXPECT_EQ(rowSpans(), (P{{0, 49}, {60, 99}}));
  int visible = -1;
  // No new span is written first: this asks about what the cursor node still holds from the last
  // case, which was hidden on row 0.
  qRndrTestSpan(5, &visible);
  EXPECT_EQ(visible, 1);  // an empty row
}

TEST_F(Span, OccludersComeBackAfterEachReset) {
  start(64, 48);
  const qRndrVertex quad[4] = {{10, 10, 5}, {10, 20, 5}, {30, 20, 5}, {30, 10, 5}};
  // Registered before opening: inserted by the opening, then forgotten.
  qRndrOccluderAdd(quad, 4);
  ASSERT_EQ(qRndrSpanBufferOpen(48), 0);
  // The quad reaches from x = 10 to 30, but its last column is 29: the right edge is not filled.
  EXPECT_EQ(rowSpans(15), (P{{10, 29}}));
  qRndrSpanBufferReset();
  EXPECT_EQ(rowSpans(15), P{});
  // Registered for frames: every reset inserts them again.
  EXPECT_EQ(qRndrOccluderAdd(quad, 4), 1);
  for (int frame = 0; frame < 2; ++frame) {
    qRndrSpanBufferReset();
    EXPECT_EQ(rowSpans(15), (P{{10, 29}})) << frame;
    EXPECT_EQ(rowSpans(9), P{});
    float z = 0;
    qRndrSpanBufferInvZAt(20, 15, &z);
    EXPECT_EQ(z, 5.0f);
    // Depth 1 is behind the occluder's 5, so only the columns beside it come back. These pieces
    // stay in row 15, and the next pass shows that the reset drops them while restoring the
    // occluder.
    EXPECT_TRUE(run(qRndrSpanInsert, {0, 63, 1, 1}, 15) == (P{{0, 9}, {30, 63}}));
  }
  // Seven at most; eight vertices at most.
  qRndrVertex many[10];
  for (int i = 0; i < 10; ++i) many[i] = {float(i), 0, 1};
  // The quad already holds one place, so six of these calls fill the table to seven and the rest
  // add nothing.
  for (int i = 0; i < 8; ++i) qRndrOccluderAdd(many, 10);
  EXPECT_EQ(qRndrOccluderAdd(many, 10), 7);
  qRndrOccluderClear();
  qRndrSpanBufferReset();
  EXPECT_EQ(rowSpans(15), P{});
}

TEST_F(Span, AFrameNeedingMoreNodesThanThePoolGetsMoreBlocks) {
  start(64, 1);  // 129 x 256 nodes in the first block
  int inserted = 0;
  // Makes 3 x 33024 + 50 = 99122 insertions, although the row never holds more than 64 spans at a
  // time.
  for (int i = 0; i < 3 * 129 * 256 + 50; ++i) {
    // Ever nearer single columns over the row, so every one is stored.
    const int x = i % 64;
    if (!run(qRndrSpanInsert, {x, x, 1.0f + float(i), 1.0f + float(i)}).empty()) ++inserted;
  }
  EXPECT_EQ(inserted, 3 * 129 * 256 + 50);
  int n = 0;
  for (const RasterSpan* s = qRndrSpanRow(0); s; s = s->next) {
    // Each column has to remain a node of its own, in order and with none missing.
    EXPECT_EQ(s->x0, n);
    ++n;
  }
  EXPECT_EQ(n, 64);
  // The nearest of each column won.
  EXPECT_EQ(qRndrSpanRow(0)->z0, 1.0f + float(3 * 129 * 256 + 50 - 1 - (3 * 129 * 256 + 49) % 64));
  qRndrSpanBufferReset();
  // The count is back to that of the first block, however many blocks the frame went through.
  EXPECT_EQ(qRndrSpanFree(), 129 * 256);
}

TEST_F(Span, BadRowsAndHeights) {
  start();
  EXPECT_TRUE(run(qRndrSpanInsert, {0, 10, 1, 1}, 48).empty());
  EXPECT_TRUE(run(qRndrSpanInsert, {0, 10, 1, 1}, -1).empty());
  EXPECT_EQ(qRndrSpanBufferOpen(-5), 1);
  EXPECT_EQ(qRndrSpanBufferOpen(1 << 20), 1);
  // Exactly two messages are expected from the four bad calls together.
  EXPECT_EQ(qErrCount("out of range"), 2);
}

}  // namespace

namespace {

// The row index only shortens the walks: a dense random scene of opaque, translucent and
// overwrite polygons gives the same picture and the same row lists with it and without it.
TEST_F(Span, TheRowIndexChangesNothing) {
  auto draw = [&](bool index) {
    start(200, 120);
    rndrSpanIndexEnable(index);
    // The same seed before each drawing gives both the same polygons, so the index is the only
    // difference between them.
    qSRand(11);
    auto rnd = [] { return static_cast<float>(qRand()) / 32768.0f; };
    for (int i = 0; i < 3000; ++i) {
      const float cx = rnd() * 220 - 10, cy = rnd() * 140 - 10, r = 2 + rnd() * 25;
      const float w0 = 0.05f + rnd(), slope = (rnd() - 0.5f) * 0.01f;
      qRndrVertex v[3];
      for (int k = 0; k < 3; ++k) {
        // The corners are a third of a turn apart (2.094) and shifted by at most about 0.5, so
        // they keep their order around the centre and with it the winding.
        const float a = rnd() * 0.5f + static_cast<float>(k) * 2.0943951f;
        const float x = cx + r * std::cos(a), y = cy - r * std::sin(a);
        v[k] = {x, y, w0 + (x - cx) * slope};
      }
      // Always odd, so never 0.
      const uint16_t colour = static_cast<uint16_t>(qRand() * 2 + 1);
      if (i % 7 == 0)
        qRndrDrawTranslucentFlatPolygon(v, v, 3, 128, colour);
      else
        qRndrDrawFlatPolygon(v, v, 3, colour);
      if (i == 2000) {
        // Polygon 2000 is drawn a second time as an overwrite one. The slot must be put back at
        // once, or the 999 polygons after it would also be stored as nearest.
        qRndrRasterTable.slot[QRNDR_SLOT_SPAN_INSERT].spanOp = qRndrSpanInsertOverwrite;
        qRndrDrawFlatPolygon(v, v, 3, 0xFFFF);
        qRndrRasterTable.slot[QRNDR_SLOT_SPAN_INSERT].spanOp = qRndrSpanInsert;
      }
    }
    // The picture and the row lists are copied out before the shutdown, as the nodes belong to the
    // span buffer.
    std::vector<uint16_t> picture(buffer);
    std::vector<std::tuple<int, int, int, float, float>> rows;
    for (int y = 0; y < h; ++y)
      for (const RasterSpan* s = qRndrSpanRow(y); s; s = s->next) rows.emplace_back(y, s->x0, s->x1, s->z0, s->z1);
    // The switch is turned back on so that tests run later do not inherit the setting.
    rndrSpanIndexEnable(true);
    qRndrShutdown();
    return std::make_pair(picture, rows);
  };
  const auto withIndex = draw(true);
  const auto fromHead = draw(false);
  EXPECT_EQ(withIndex.first, fromHead.first);
  EXPECT_EQ(withIndex.second, fromHead.second);
  // Over 120 rows this means more than 16 spans a row on average, so the two comparisons cannot
  // pass on nearly empty lists.
  EXPECT_GT(withIndex.second.size(), 2000u);  // rows of many spans each
}

}  // namespace
