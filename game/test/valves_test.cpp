// Valves: names, notification order and nesting, runaway cycles cut at 64 deep or 4096 calls
// (the timers fired by one poll counted together), listener sets, the pending timers with their chains and their limit,
// clearing, and valve unions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/worldState.h"
#include "qError.h"
#include "world/mission.h"
#include "world/valveTimers.h"
#include "world/valves.h"

namespace {

class ValveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    Mission().elapsed = 0;
  }
  void TearDown() override { ValveClearAll(); }
};

// Writes "<tag>=<value>" of the valve it hears into the log; may set another valve once.
struct Reader : CValveListener {
  Reader(std::vector<std::string>& log, std::string tag) : log(log), tag(std::move(tag)) {}
  void OnValveChanged(CValve* v) override {
    log.push_back(tag + "=" + std::to_string(v->GetValue()));
    if (then) {
      CValve* t = then;
      then = nullptr;
      t->SetValue(thenValue);
    }
  }
  std::vector<std::string>& log;
  std::string tag;
  CValve* then = nullptr;
  int32_t thenValue = 0;
};

TEST_F(ValveTest, NamesAreExactAndNullMakesNothing) {
  CValve* upper = ValveFindOrCreate("Gate");
  CValve* lower = ValveFindOrCreate("gate");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(ValveFindOrCreate("Gate"), upper);
  EXPECT_EQ(ValveFind("gate"), lower);
  EXPECT_EQ(ValveFind("GATE"), nullptr);
  EXPECT_EQ(ValveFindOrCreate(nullptr), nullptr);
  EXPECT_EQ(ValveCount(), 2);
  EXPECT_EQ(upper->GetValue(), 0);
  upper->Notify();  // no listeners: nothing
}

TEST_F(ValveTest, ListenersHearInAttachmentOrderAndReadTheNewValue) {
  std::vector<std::string> log;
  CValve* v = ValveFindOrCreate("door");
  for (const char* tag : {"a", "b", "c"}) ASSERT_TRUE(v->AddListener(new Reader(log, tag)));
  EXPECT_EQ(v->SetValue(5), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a=5", "b=5", "c=5"}));
  log.clear();
  EXPECT_EQ(v->SetValue(5), 5);  // the same value: nobody told
  EXPECT_TRUE(log.empty());
  v->Notify();  // told whether or not it changed
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(ValveTest, NestedNotificationsCompleteInside) {
  std::vector<std::string> log;
  CValve* first = ValveFindOrCreate("first");
  CValve* second = ValveFindOrCreate("second");
  auto* a = new Reader(log, "a");
  a->then = second;
  a->thenValue = 2;
  first->AddListener(a);
  first->AddListener(new Reader(log, "late"));
  auto* b = new Reader(log, "b");
  b->then = first;  // sets the first valve again
  b->thenValue = 3;
  second->AddListener(b);
  first->SetValue(1);
  // a hears 1 and sets second; b hears 2 and sets first to 3, which runs first's listeners
  // (a, late) to completion; the outer pass then goes on to late, which sees 3.
  EXPECT_EQ(log, (std::vector<std::string>{"a=1", "b=2", "a=3", "late=3", "late=3"}));
  EXPECT_EQ(qErrCount(), 0);
}

// Sets its valve to the other value every time it hears it: a cycle without end.
struct Flipper : CValveListener {
  void OnValveChanged(CValve* v) override {
    ++heard;
    v->SetValue(1 - v->GetValue());
  }
  int heard = 0;
};

TEST_F(ValveTest, ACycleStopsAt64NestedNotificationsWithOneReport) {
  CValve* v = ValveFindOrCreate("loop");
  auto* f = new Flipper;
  v->AddListener(f);
  v->SetValue(1);
  EXPECT_EQ(f->heard, 64);
  EXPECT_EQ(qErrCount(), 1);
  EXPECT_EQ(qErrCount("\"loop\""), 1);
  // A later cascade is cut and reported again.
  v->SetValue(1 - v->GetValue());
  EXPECT_EQ(qErrCount(), 2);
}

// Notifies its valve again every time it hears it: two of them double the calls at each level.
struct Echo : CValveListener {
  void OnValveChanged(CValve* v) override {
    ++heard;
    v->Notify();
  }
  int heard = 0;
};

TEST_F(ValveTest, ABranchingCycleStopsAfter4096NotificationsWithOneReport) {
  CValve* v = ValveFindOrCreate("echo");
  auto* a = new Echo;
  auto* b = new Echo;
  v->AddListener(a);
  v->AddListener(b);
  v->SetValue(1);  // 64 levels of two would be 2^64 calls
  EXPECT_EQ(a->heard + b->heard, 2 * 4096);
  EXPECT_EQ(qErrCount(), 1);
  EXPECT_EQ(qErrCount("\"echo\""), 1);
}

// Fires (sets its valve) once the clock reaches its time; may then attach a follower.
struct Timer : CValveListener {
  Timer(CValve* valve, int32_t value, float at, Timer* next = nullptr)
      : valve(valve), value(value), at(at), next(next) {}
  ~Timer() override { delete next; }
  bool Poll(float now) override {
    if (now < at) return false;
    valve->SetValue(value);
    if (next) {
      ValveAddTimer(next);
      next = nullptr;
    }
    delete this;
    return true;
  }
  CValve* valve;
  int32_t value;
  float at;
  Timer* next;
};

TEST_F(ValveTest, DelayedUpdatesFireOnLaterPollsAlsoInChains) {
  CValve* v = ValveFindOrCreate("v");
  CValve* w = ValveFindOrCreate("w");
  // The only pending timer, which attaches the next one of its chain when it fires.
  ValveAddTimer(new Timer(v, 1, 1.0f, new Timer(v, 2, 0.0f)));
  ValvePollTimers();
  EXPECT_EQ(v->GetValue(), 0);
  Mission().elapsed = 1.0f;
  ValvePollTimers();
  EXPECT_EQ(v->GetValue(), 1);  // the follower waits for the next poll although it is due
  EXPECT_NE(gValveTimers, nullptr);
  ValvePollTimers();
  EXPECT_EQ(v->GetValue(), 2);
  EXPECT_EQ(gValveTimers, nullptr);

  // Two waiting, one of them chaining: fired in attachment order, the slot emptied at the end.
  ValveAddTimer(new Timer(w, 5, 2.0f, new Timer(w, 7, 0.0f)));
  ValveAddTimer(new Timer(w, 6, 3.0f));
  Mission().elapsed = 2.0f;
  ValvePollTimers();
  EXPECT_EQ(w->GetValue(), 5);
  Mission().elapsed = 3.0f;
  ValvePollTimers();  // the waiting one first, then the chained one
  EXPECT_EQ(w->GetValue(), 7);
  EXPECT_EQ(gValveTimers, nullptr);
}

TEST_F(ValveTest, AtMost4096DelayedUpdatesWaitWithOneReport) {
  CValve* v = ValveFindOrCreate("v");
  int kept = 0;
  for (int i = 0; i < 5000; ++i) {
    auto* t = new Timer(v, i, 5.0f);
    if (ValveAddTimer(t))
      ++kept;
    else
      delete t;
  }
  EXPECT_EQ(kept, 4096);
  EXPECT_FALSE(ValveTimerRoom());
  EXPECT_EQ(qErrCount(), 1);
  // Once they have fired there is room again.
  Mission().elapsed = 5.0f;
  ValvePollTimers();
  EXPECT_EQ(gValveTimers, nullptr);
  EXPECT_TRUE(ValveTimerRoom());
  EXPECT_TRUE(ValveAddTimer(new Timer(v, 1, 6.0f)));
}

TEST_F(ValveTest, TimersFiredByOnePollShareOneCascadeLimit) {
  CValve* v = ValveFindOrCreate("echo");
  auto* a = new Echo;
  auto* b = new Echo;
  v->AddListener(a);
  v->AddListener(b);
  for (int i = 1; i <= 3; ++i) ValveAddTimer(new Timer(v, i, 1.0f));
  Mission().elapsed = 1.0f;
  ValvePollTimers();
  EXPECT_EQ(v->GetValue(), 3);  // every timer still sets its value
  EXPECT_EQ(a->heard + b->heard, 2 * 4096);
  EXPECT_EQ(qErrCount(), 1);
  // The next poll, and a cascade outside any poll, have a limit of their own.
  ValveAddTimer(new Timer(v, 4, 2.0f));
  Mission().elapsed = 2.0f;
  ValvePollTimers();
  EXPECT_EQ(a->heard + b->heard, 4 * 4096);
  EXPECT_EQ(qErrCount(), 2);
  v->SetValue(5);
  EXPECT_EQ(a->heard + b->heard, 6 * 4096);
  EXPECT_EQ(qErrCount(), 3);
}

TEST_F(ValveTest, ClearingDropsPendingTimersWithoutFiring) {
  CValve* v = ValveFindOrCreate("v");
  ValveAddTimer(new Timer(v, 1, 5.0f));
  ValveAddTimer(new Timer(v, 2, 5.0f));
  ValveClearAll();
  EXPECT_EQ(gValveTimers, nullptr);
  EXPECT_EQ(ValveCount(), 0);
  EXPECT_EQ(ValveFind("v"), nullptr);
}

TEST_F(ValveTest, UnionsMatchAnyPairAndCompareByPosition) {
  CValve* a = ValveFindOrCreate("A");
  CValve* b = ValveFindOrCreate("B");
  CValveUnion u(2);
  EXPECT_FALSE(u.AnyMatch());  // empty
  u.Add(a, 1);
  u.Add(b, 0);
  struct Case {
    int32_t a, b;
    bool match;
  } cases[] = {{1, 0, true}, {1, 5, true}, {0, 0, true}, {0, 5, false}, {2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    a->SetValue(c.a);
    b->SetValue(c.b);
    EXPECT_EQ(u.AnyMatch(), c.match);
  }
  CValveUnion same, swapped;
  same.Add(a, 1);
  same.Add(b, 0);
  swapped.Add(b, 0);
  swapped.Add(a, 1);
  EXPECT_TRUE(u.Equals(same));
  EXPECT_FALSE(u.Equals(swapped));
  same.Clear();
  EXPECT_FALSE(u.Equals(same));
}

// A combination-like source: computed, ignores what it is given.
struct Computed : CValveSource {
  int32_t Get() override { return 4; }
};

TEST_F(ValveTest, SettingAComputedValveNotifiesWithoutChangingIt) {
  std::vector<std::string> log;
  CValve* v = ValveFindOrCreate("combo");
  v->SetSource(new Computed);
  v->AddListener(new Reader(log, "r"));
  EXPECT_EQ(v->SetValue(9), 4);
  EXPECT_EQ(log, (std::vector<std::string>{"r=4"}));
  log.clear();
  v->SetValue(4);
  EXPECT_TRUE(log.empty());
}

}  // namespace
