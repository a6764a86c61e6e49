// The random generator: the classic sequence, seeding, and one state per thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "qUtil.h"

namespace {

// Draws from the generator through its public calls and compares whole sequences, the range of
// results and the state word. Each test seeds before it draws, because tests on the same thread
// share one state and would otherwise depend on their order. A new thread is left unseeded where
// its starting sequence is the point.
std::vector<int> firstValues(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(qRand());
  return v;
}

TEST(Random, SeedOneGivesTheClassicSequence) {
  qSRand(1);
  EXPECT_EQ(firstValues(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Random, ReseedingRepeatsAndOtherSeedsDiffer) {
  qSRand(12345);
  const std::vector<int> a = firstValues(100);
  qSRand(12345);
  EXPECT_EQ(firstValues(100), a);
  qSRand(12346);
  EXPECT_NE(firstValues(100), a);
}

TEST(Random, ResultsStayInFifteenBitsAndCoverTheRange) {
  qSRand(0);
  int lo = QRAND_MAX, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    const int r = qRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, QRAND_MAX);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, QRAND_MAX);
}

TEST(Random, EachThreadHasItsOwnSequenceStartingAtSeedOne) {
  qSRand(999);
  qRand();
  std::vector<int> other;
  std::thread t([&] { other = firstValues(5); });
  t.join();
  EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  // This thread's sequence was not disturbed by the other one.
  qSRand(999);
  qRand();
  // Captured after one draw, so seeding or drawing in the other thread would change it if the
  // state were shared.
  const uint32_t s = qRandState();
  std::thread u([] {
    qSRand(7);
    firstValues(10);
  });
  u.join();
  EXPECT_EQ(qRandState(), s);
}

}  // namespace
