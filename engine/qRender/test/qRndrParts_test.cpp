// Parts of work on the render workers (qRndrRunParts): every part runs once, the call returns
// when all have, and where the workers cannot take them (none run, or the caller is a part or a
// share itself) nothing runs and the caller is told to run them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qRender.h"
#include "softwareFrame.h"

namespace {

struct Counts {
  std::vector<std::atomic<int>> runs;
  std::atomic<int> nested{-1};  // what a part's own call returned
  explicit Counts(int parts) : runs(static_cast<size_t>(parts)) {}
};

void countRun(void* context, int part) {
  auto* c = static_cast<Counts*>(context);
  c->runs[static_cast<size_t>(part)].fetch_add(1);
}

// Asks for parts of its own; what the call returned is kept.
void nest(void* context, int) {
  auto* c = static_cast<Counts*>(context);
  Counts inner(2);
  c->nested = qRndrRunParts(countRun, &inner, 2);
}

class Parts : public ::testing::Test {
 protected:
  void TearDown() override {
    qRndrShutdown();
    qRndrSetRenderThreads(0);
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
};

TEST_F(Parts, EveryPartRunsOnceOnTheWorkers) {
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<uint16_t> frame;
    qRndrSetRenderThreads(threads);
    ASSERT_EQ(korv3test::startSoftwareFrame(frame, 64, 48), 0);
    for (const int parts : {1, 2, 16, 100}) {
      Counts c(parts);
      ASSERT_EQ(qRndrRunParts(countRun, &c, parts), 1);
      for (int k = 0; k < parts; ++k) EXPECT_EQ(c.runs[static_cast<size_t>(k)].load(), 1) << "part " << k;
    }
    // Parts while a view records its polygons, before anything is drawn.
    qRndrSpanBufferReset();
    Counts c(5);
    EXPECT_EQ(qRndrRunParts(countRun, &c, 5), 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(c.runs[static_cast<size_t>(k)].load(), 1);
    qRndrFlushTransparent();
    qRndrFlushOverwrite();
    qRndrShutdown();
  }
}

TEST_F(Parts, NothingRunsWhereTheWorkersCannotTakeThem) {
  std::vector<uint16_t> frame;
  qRndrSetRenderThreads(1);
  ASSERT_EQ(korv3test::startSoftwareFrame(frame, 64, 48), 0);
  Counts none(4);
  EXPECT_EQ(qRndrRunParts(countRun, &none, 4), 0) << "one thread: no workers";
  for (int k = 0; k < 4; ++k) EXPECT_EQ(none.runs[static_cast<size_t>(k)].load(), 0);
  EXPECT_EQ(qRndrRunParts(nullptr, &none, 4), 0);
  qRndrShutdown();

  qRndrSetRenderThreads(3);
  ASSERT_EQ(korv3test::startSoftwareFrame(frame, 64, 48), 0);
  EXPECT_EQ(qRndrRunParts(countRun, &none, 0), 0);
  // A part or a share that asks for parts of its own runs them itself.
  Counts fromPart(3);
  ASSERT_EQ(qRndrRunParts(nest, &fromPart, 3), 1);
  EXPECT_EQ(fromPart.nested.load(), 0);
  // Another thread asking while a call runs runs its parts itself.
  auto otherThread = [](void* context, int) { std::thread([context] { nest(context, 0); }).join(); };
  Counts fromOther(2);
  ASSERT_EQ(qRndrRunParts(otherThread, &fromOther, 2), 1);
  EXPECT_EQ(fromOther.nested.load(), 0);
  qRndrSpanBufferReset();
  Counts fromShare(1);
  ASSERT_EQ(qRndrShare(nest, &fromShare, 1), 1);
  EXPECT_EQ(fromShare.nested.load(), 0);
  qRndrFlushTransparent();
  qRndrFlushOverwrite();
}

}  // namespace
