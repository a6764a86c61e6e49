// The loader's hand-off: a thread runs its function, an event tells the other thread it is
// done, and what was written before the event is seen after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/plThread.h"

TEST(PlThread, TheEventHandsOverWhatTheThreadBuilt) {
  plThread thread;
  plEvent done;
  std::vector<int> built;
  EXPECT_FALSE(done.IsSet());
  ASSERT_TRUE(thread.Start([&] {
    for (int i = 0; i < 1000; ++i) built.push_back(i);
    done.Set();
    return 7;
  }));
  EXPECT_FALSE(thread.Start([] { return 0; })) << "one function at a time";
  while (!done.IsSet()) {
  }
  EXPECT_EQ(built.size(), 1000u);
  EXPECT_EQ(thread.Join(), 7);
  EXPECT_EQ(thread.Join(), -1) << "nothing left to join";
  EXPECT_TRUE(done.IsSet()) << "manual reset: stays set";
  done.Reset();
  EXPECT_FALSE(done.IsSet());
  ASSERT_TRUE(thread.Start([] { return 1; }));  // a joined thread can run again
  EXPECT_EQ(thread.Join(), 1);
}

TEST(PlThread, DestroyingAThreadWaitsForIt) {
  std::atomic<bool> finished{false};
  {
    plThread thread;
    thread.Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
      return 0;
    });
  }
  EXPECT_TRUE(finished);
}
