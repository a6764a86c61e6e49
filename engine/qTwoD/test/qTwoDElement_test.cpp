// Element and list behaviour: draws by page bits, the show timer, hide and erase, and the
// non-owning list.
#include <gtest/gtest.h>

#include <vector>

#include "qError.h"
#include "qTwoD.h"

namespace {

// Counts draws and erases; a fixed rectangle for hit tests.
class Probe : public CQTwoDElement {
 public:
  using CQTwoDElement::CQTwoDElement;
  void Draw() override { ++draws; }
  void DrawBackground() override { ++erases; }
  const qTwoDRect* GetRect() override { return hasRect ? &rect : nullptr; }
  int draws = 0, erases = 0;
  bool hasRect = false;
  qTwoDRect rect{10, 20, 30, 40};
};

class ElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qTwoDSetDoubleBuffered(1);
    qErrSetEcho(0);
  }
  void frames(int n, float dt = 0.5f) {
    for (int i = 0; i < n; ++i) list.Update(dt);
  }
  CQTwoDElementList list;
};

TEST_F(ElementTest, DrawsByPageBits) {
  struct Case {
    const char* what;
    int doubleBuffered;
    uint32_t flags;
    bool invalidate;
    std::vector<int> drawsPerFrame;
  } cases[] = {
      {"new element draws every update", 1, 0, false, {1, 1, 1, 1}},
      {"redraw only when invalid, nothing pending", 1, QTWOD_REDRAW_INVALID, false, {0, 0, 0}},
      {"mask 12: one invalidate, two draws", 1, QTWOD_REDRAW_INVALID, true, {1, 1, 0, 0}},
      {"mask 4: one invalidate, one draw", 0, QTWOD_REDRAW_INVALID, true, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qTwoDSetDoubleBuffered(c.doubleBuffered);
    Probe p;
    p.flags = c.flags;
    list.Add(&p);
    list.SetActive(1);
    if (c.invalidate) p.Invalidate();
    for (int expected : c.drawsPerFrame) {
      const int before = p.draws;
      list.Update(0.1f);
      EXPECT_EQ(p.draws - before, expected);
    }
    EXPECT_EQ(p.erases, 0);
    EXPECT_TRUE(list.Remove(&p));
  }
}

TEST_F(ElementTest, ShowTimerHideAndErase) {
  Probe p;
  p.flags = QTWOD_REDRAW_INVALID;
  list.Add(&p);
  list.SetActive(1);
  p.Hide();
  p.Show(2.0f);  // hidden before: invalidated
  EXPECT_FALSE(p.IsHidden());
  EXPECT_EQ(p.flags & (QTWOD_TIMED | QTWOD_INVALID_1 | QTWOD_INVALID_2),
            QTWOD_TIMED | QTWOD_INVALID_1 | QTWOD_INVALID_2);
  frames(3);  // 1.5 s
  EXPECT_FALSE(p.IsHidden());
  frames(1);  // 2.0 s: timer <= 0 hides on this update
  EXPECT_TRUE(p.IsHidden());
  EXPECT_EQ(p.draws, 2);
  // Hidden: the timer no longer runs, nothing is erased without pending page bits.
  const float left = p.timer;
  frames(2);
  EXPECT_EQ(p.timer, left);
  EXPECT_EQ(p.erases, 0);
  // An owner that wants the area back invalidates after hiding: one erase per page.
  p.Invalidate();
  frames(3);
  EXPECT_EQ(p.erases, 2);
  EXPECT_EQ(p.draws, 2);
}

TEST_F(ElementTest, ShowKeepsRunningCountdownAndSetTimer) {
  Probe p;
  list.Add(&p);
  list.SetActive(1);
  p.Show(1.0f);
  frames(1);  // 0.5 left
  p.Show(-1.0f);
  EXPECT_FLOAT_EQ(p.timer, 0.5f);
  EXPECT_TRUE(p.flags & QTWOD_TIMED);
  frames(1);
  EXPECT_TRUE(p.IsHidden());

  Probe q;
  q.Show(5.0f);
  q.SetTimer(-1.0f);
  EXPECT_TRUE(q.IsHidden());
  EXPECT_FALSE(q.flags & QTWOD_TIMED);
}

TEST_F(ElementTest, HitTestIncludesEdgesAndNeedsARect) {
  Probe p;
  struct Case {
    int x, y;
    bool hit;
  } cases[] = {{10, 20, true}, {30, 40, true}, {31, 40, false}, {30, 41, false}, {9, 30, false}, {20, 19, false}};
  EXPECT_FALSE(p.HitTest(15, 25));  // the base has no rectangle
  p.hasRect = true;
  for (const Case& c : cases) EXPECT_EQ(p.HitTest(c.x, c.y) != 0, c.hit) << c.x << "," << c.y;
  p.Hide();
  EXPECT_FALSE(p.HitTest(15, 25));
}

TEST_F(ElementTest, ListLinksFlagsAndActivity) {
  Probe a, b, c, stranger;
  EXPECT_EQ(list.Add(&a), 1);
  list.Add(&b);
  list.Add(&c);
  EXPECT_EQ(a.owner, &list);
  CQTwoDElement* prev = &stranger;
  EXPECT_TRUE(list.FindPrevious(&a, &prev));
  EXPECT_EQ(prev, nullptr);
  EXPECT_FALSE(list.FindPrevious(&stranger, nullptr));
  // Adding an element that is in a list already would close the chain into a loop.
  EXPECT_EQ(list.Add(&b), 0);
  EXPECT_EQ(list.tail, &c);
  // Removing the tail makes its predecessor the tail; a stranger changes nothing.
  EXPECT_TRUE(list.Remove(&c));
  EXPECT_EQ(list.tail, &b);
  EXPECT_EQ(c.owner, nullptr);
  EXPECT_EQ(c.next, nullptr);
  EXPECT_FALSE(list.Remove(&stranger));
  EXPECT_EQ(list.head, &a);
  EXPECT_EQ(a.next, &b);
  // SetAllFlags keeps each element's hidden bit.
  b.Hide();
  list.SetAllFlags(QTWOD_REDRAW_INVALID);
  EXPECT_EQ(a.flags, QTWOD_REDRAW_INVALID);
  EXPECT_EQ(b.flags, 0x12u);
  // An inactive list draws nothing and runs no timers.
  a.flags = 0;
  a.Show(1.0f);
  frames(3);
  EXPECT_EQ(a.draws, 0);
  EXPECT_FLOAT_EQ(a.timer, 1.0f);
  list.SetActive(1);
  frames(1);
  EXPECT_EQ(a.draws, 1);
  // A copy starts outside any list.
  Probe copy(a);
  EXPECT_EQ(copy.owner, nullptr);
  EXPECT_EQ(copy.next, nullptr);
  EXPECT_EQ(copy.flags, a.flags);
}

}  // namespace
