// The pooled list: order of insertion, removal, lookups, node reuse and the shared pool.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qList.h"

namespace {

// Checks a list of caller-owned pointers, linked as a ring, whose nodes come from one pool shared
// by all lists. The fixture gives each test a fresh pool of eight nodes, which is why the pool
// tests can count on exact figures. contents() reads a list back through its count and index
// access, so a comparison of order depends on both. Tests destroy their lists before TearDown ends
// the pool that their nodes came from.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { qListPoolInit(8); }
  void TearDown() override { qListPoolTerm(); }
  int a = 1, b = 2, c = 3, d = 4;

  static std::vector<void*> contents(qList* list) {
    std::vector<void*> out;
    for (int i = 0; i < qListCount(list); ++i) out.push_back(qListGetAt(list, i));
    return out;
  }
};

TEST_F(ListTest, AppendKeepsOrderPrependReverses) {
  qList* app = qListCreate();
  qList* pre = qListCreate();
  for (int* p : {&a, &b, &c}) {
    qListAppend(app, p);
    qListPrepend(pre, p);
  }
  EXPECT_EQ(contents(app), (std::vector<void*>{&a, &b, &c}));
  EXPECT_EQ(contents(pre), (std::vector<void*>{&c, &b, &a}));
  // The ring: the first node's previous is the last one.
  EXPECT_EQ(app->head->prev->data, &c);
  EXPECT_EQ(app->head->prev->next, app->head);
  qListDestroy(app);
  qListDestroy(pre);
}

TEST_F(ListTest, RemoveAndPop) {
  qList* list = qListCreate();
  for (int* p : {&a, &b, &c}) qListAppend(list, p);
  EXPECT_EQ(qListRemove(list, &d), -1);  // not there: nothing changes
  EXPECT_EQ(qListCount(list), 3);
  // The result is the number of elements left, here 3 - 1 = 2. That keeps 0 (the list is now
  // empty) distinct from -1 (the element was not found).
  EXPECT_EQ(qListRemove(list, &a), 2);  // the first: its successor becomes the first
  EXPECT_EQ(list->head->data, &b);
  EXPECT_EQ(qListPopFront(list), &b);
  EXPECT_EQ(qListRemove(list, &c), 0);  // the only one: an empty list
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(qListRemove(list, &c), -1);
  EXPECT_EQ(qListPopFront(list), nullptr);
  qListDestroy(list);
}

// A null list gives the same answer as a failed or empty one: -1 from the calls that change it,
// null from those returning a pointer, 0 as the count.
TEST_F(ListTest, NullListsDoNothing) {
  EXPECT_EQ(qListAppend(nullptr, &a), -1);
  EXPECT_EQ(qListPrepend(nullptr, &a), -1);
  EXPECT_EQ(qListRemove(nullptr, &a), -1);
  EXPECT_EQ(qListFind(nullptr, &a), nullptr);
  EXPECT_EQ(qListGetAt(nullptr, 0), nullptr);
  EXPECT_EQ(qListPopFront(nullptr), nullptr);
  EXPECT_EQ(qListFindByKey(nullptr, 1), nullptr);
  EXPECT_EQ(qListCount(nullptr), 0);
  EXPECT_EQ(qListDestroy(nullptr), nullptr);
}

TEST_F(ListTest, Lookups) {
  qList* list = qListCreate();
  for (int* p : {&a, &b, &c}) qListAppend(list, p);
  EXPECT_EQ(qListGetAt(list, 0), &a);
  EXPECT_EQ(qListGetAt(list, 2), &c);
  EXPECT_EQ(qListGetAt(list, 3), nullptr);
  EXPECT_EQ(qListFindByKey(list, 2), &b);
  EXPECT_EQ(qListFindByKey(list, 9), nullptr);
  // Static, so that the lambda can count without a capture and still convert to a plain function
  // pointer.
  static int calls;
  calls = 0;
  auto never = [](const void*, const void*) {
    ++calls;
    return 1;
  };
  EXPECT_EQ(qListFindIf(list, never, nullptr), nullptr);
  EXPECT_EQ(calls, 3);  // the ring is walked once
  // Comparators follow the strcmp convention: 0 means a match, so a plain "is equal" result would
  // select the wrong elements.
  auto sameInt = [](const void* data, const void* key) {
    return *static_cast<const int*>(data) == *static_cast<const int*>(key) ? 0 : 1;
  };
  EXPECT_EQ(qListFindIf(list, sameInt, &c), &c);
  qListDestroy(list);

  char x[] = "alpha", y[] = "beta";
  qList* words = qListCreate();
  qListAppend(words, x);
  qListAppend(words, y);
  EXPECT_EQ(qListFindIfStr(words, qStrCompare, "beta"), y);
  EXPECT_EQ(qListFindIfStr(words, qStrCompare, "gamma"), nullptr);
  qListDestroy(words);
}

// Results are exactly -1, 0 or 1. Byte 0xe9 is 233 unsigned and sorts after 'e' (101); as a signed
// char it would be -23 and sort before it. A null on either side gives 1, so swapping the
// arguments does not swap the sign there.
TEST_F(ListTest, StrCompare) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {{"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1},
               {"ab", "abc", -1}, {"\xe9", "e", 1},  // unsigned bytes
               {nullptr, "a", 1}, {"a", nullptr, 1}};
  for (auto& c : cases) EXPECT_EQ(qStrCompare(c.a, c.b), c.want) << (c.a ? c.a : "null");
}

// Five nodes of the pool are still unused, yet the one just given back is handed out next, even to
// another list. A node pointer kept after removal may therefore soon belong to a different list.
TEST_F(ListTest, FreedNodeIsReusedFirst) {
  qList* one = qListCreate();
  qList* two = qListCreate();
  for (int* p : {&a, &b, &c}) qListAppend(one, p);
  qListNode* freed = qListFind(one, &b);
  qListRemove(one, &b);
  qListPrepend(two, &d);
  EXPECT_EQ(qListFind(two, &d), freed);
  qListDestroy(one);
  qListDestroy(two);
}

TEST_F(ListTest, PoolGrowsOneNodeAtATimeAndFreesAtTerm) {
  int freeNodes, allocated;
  qListPoolInit(100);  // a pool exists: nothing happens
  qListPoolStats(&freeNodes, &allocated);
  EXPECT_EQ(freeNodes, 8);
  EXPECT_EQ(allocated, 8);
  std::vector<int> data(10);
  qList* list = qListCreate();
  // Ten appends use the eight pooled nodes and add two single ones, so 10 are allocated and none
  // is spare.
  for (int& v : data) qListAppend(list, &v);
  qListPoolStats(&freeNodes, &allocated);
  EXPECT_EQ(freeNodes, 0);
  EXPECT_EQ(allocated, 10);
  qListDestroy(list);
  qListPoolStats(&freeNodes, &allocated);
  EXPECT_EQ(freeNodes, 10);
  // TearDown ends the pool again, so a second call without a pool must be harmless.
  qListPoolTerm();
  qListPoolStats(&freeNodes, &allocated);
  EXPECT_EQ(freeNodes, 0);
  EXPECT_EQ(allocated, 0);
}

// The main thread and the mission loader take and give back nodes at the same time.
TEST_F(ListTest, PoolIsSharedSafelyAcrossThreads) {
  constexpr int kThreads = 4, kRounds = 2000, kBatch = 16;
  std::vector<std::thread> threads;
  // Ints, not bools: std::vector<bool> packs its elements, and threads writing neighbouring flags
  // would race.
  std::vector<int> ok(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &ok] {
      std::vector<int> data(kBatch);
      // The list belongs to one thread; only the pool behind it is shared.
      qList* list = qListCreate();
      bool good = true;
      for (int r = 0; r < kRounds; ++r) {
        for (int& v : data) qListAppend(list, &v);
        good = good && qListCount(list) == kBatch && qListGetAt(list, kBatch - 1) == &data[kBatch - 1];
        for (int i = 0; i < kBatch; ++i) good = good && qListPopFront(list) == &data[i];
      }
      qListDestroy(list);
      ok[t] = good;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(ok[t]) << "thread " << t;
  int freeNodes, allocated;
  qListPoolStats(&freeNodes, &allocated);
  EXPECT_EQ(freeNodes, allocated);  // every node came back, none twice
  // At most 4 * 16 = 64 nodes are in use at once, so with reuse the pool stays within 64 + 8 = 72
  // over all rounds.
  EXPECT_LE(allocated, kThreads * kBatch + 8);
}

}  // namespace
