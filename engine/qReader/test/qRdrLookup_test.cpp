// Lookups by key and conversions of reader values.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "qReader.h"

namespace {

// Checks how qReader finds values by key and converts them. SetUp parses one text into a tree,
// each test looks up keys in it, and TearDown frees it. List items count from 1, so root->list[4]
// is the (i 3 ...) list and root->list[7] is (tail last). The tests rely on these positions, so an
// item added to the text must not shift them.
class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* text =
        "(outer (key 1) first 10)\n"
        "key 2\n"
        "(i 3 neg -1 wide 300 f 2.5 s hello l (7) lf (1.5) ls (word) e () ll ((4)))\n"
        "(v3 (1 2.5 x) v2 (1.9 -1.9) big (1e20 -1e20 3) short (1 2))\n"
        "(b1 on b2 FALSE b3 0 b4 (7) b5 maybe t1 7 t2 DeFault t3 (2) t4 none z 0 five 5)\n"
        "(tail last)\n";
    root = qRdrParseText(text, std::strlen(text));
    // A fatal failure here skips the test body but not TearDown, which then passes null to
    // qRdrFree.
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override { qRdrFree(root); }
  qRdrValue* root = nullptr;
};

TEST_F(Lookup, FindIsDepthFirst) {
  int v = 0;
  EXPECT_EQ(qRdrGetInt(root, "key", &v), 1);
  EXPECT_EQ(v, 1);  // the nested occurrence comes first
  // The value of a key is the item after it, here the list (key 1).
  const qRdrValue* outer = qRdrFind(root, "outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->type, Q_RDR_LIST);
  EXPECT_EQ(qRdrFind(root, "KEY"), nullptr);  // exact comparison
  EXPECT_EQ(qRdrFind(nullptr, "key"), nullptr);
  EXPECT_EQ(qRdrFind(qRdrFind(root, "i"), "x"), nullptr);  // not a list
}

TEST_F(Lookup, FindKeyFromStaysInOneList) {
  const qRdrValue* top = root;
  EXPECT_EQ(qRdrFindKeyFrom(top, "first", 1), nullptr);  // only inside (outer ...)
  // The word key is item 2 of the root and its value is item 3, so this search gives 2 and passes
  // over the 1 nested in outer.
  const qRdrValue* k = qRdrFindKeyFrom(top, "key", 1);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->i, 2);
  EXPECT_EQ(qRdrFindKeyFrom(top, "key", 3), nullptr);   // start past it
  EXPECT_NE(qRdrFindKeyFrom(top, "key", -5), nullptr);  // a start before item 1 means item 1
  const qRdrValue* list = &root->list[4];
  EXPECT_STREQ(qRdrGetStringFrom(list, "s", 1), "hello");
  EXPECT_STREQ(qRdrGetStringFrom(list, "ls", 3), "word");
  // In this list s is item 9 and hello item 10, so a start at 10 has already passed the key.
  EXPECT_EQ(qRdrGetStringFrom(list, "s", 10), nullptr);
}

// A key with no item after it, and an empty list after a key, are "not found".
TEST_F(Lookup, KeyAtTheEndOfItsListHasNoValue) {
  int v = 77;
  float f = 7.0f;
  EXPECT_EQ(qRdrFind(root, "last"), nullptr);
  EXPECT_EQ(qRdrFindKeyFrom(&root->list[7], "last", 1), nullptr);
  EXPECT_EQ(qRdrGetInt(root, "last", &v), 0);
  EXPECT_EQ(qRdrGetString(root, "last"), nullptr);
  EXPECT_EQ(qRdrGetString(root, "e"), nullptr);
  EXPECT_EQ(qRdrGetInt(root, "e", &v), 0);
  EXPECT_EQ(qRdrGetFloat(root, "e", &f), 0);
  EXPECT_EQ(qRdrGetStringFrom(&root->list[4], "e", 1), nullptr);
  // Both outputs still hold their starting values: a failed lookup writes nothing.
  EXPECT_EQ(v, 77);
  EXPECT_EQ(f, 7.0f);
}

TEST_F(Lookup, TypedLookups) {
  // A one-item list stands for its item, but only one level deep: (7) reads as 7, while ((4))
  // fails. A float is refused as an int rather than truncated.
  struct IntCase {
    const char* key;
    int result, value;
  } ints[] = {{"i", 1, 3},   {"l", 1, 7},    {"f", 0, -99},    {"lf", 0, -99},
              {"s", 0, -99}, {"ll", 0, -99}, {"nokey", 0, -99}};
  for (auto& c : ints) {
    int v = -99;
    EXPECT_EQ(qRdrGetInt(root, c.key, &v), c.result) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  // Unlike the int lookup, this one takes both number types, so 3 reads as 3.0.
  struct FloatCase {
    const char* key;
    int result;
    float value;
  } floats[] = {{"i", 1, 3.0f}, {"f", 1, 2.5f}, {"l", 1, 7.0f}, {"lf", 1, 1.5f}, {"s", 0, -9.0f}};
  for (auto& c : floats) {
    float v = -9.0f;
    EXPECT_EQ(qRdrGetFloat(root, c.key, &v), c.result) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  EXPECT_STREQ(qRdrGetString(root, "s"), "hello");
  EXPECT_STREQ(qRdrGetString(root, "ls"), "word");
  EXPECT_EQ(qRdrGetString(root, "i"), nullptr);
  uint32_t d = 0;
  EXPECT_EQ(qRdrGetDword(root, "neg", &d), 1);
  EXPECT_EQ(d, 0xFFFFFFFFu);
  char ch = 0;
  EXPECT_EQ(qRdrGetChar(root, "wide", &ch), 1);
  // 300 is 0x12C, so the char keeps the low byte 0x2C, which is 44.
  EXPECT_EQ(static_cast<unsigned char>(ch), 300 & 0xFF);
  const char* text = "unchanged";
  // The integer 0 reads as a null string with result 1, so the result, not the pointer, tells it
  // from a failed lookup.
  EXPECT_EQ(qRdrGetStringEx(root, "z", &text), 1);
  EXPECT_EQ(text, nullptr);
}

TEST_F(Lookup, VectorConversions) {
  float v3[3] = {9, 9, 9};
  EXPECT_EQ(qRdrGetVec3(root, "v3", v3), 1);
  EXPECT_EQ(v3[0], 1.0f);
  EXPECT_EQ(v3[1], 2.5f);
  EXPECT_EQ(v3[2], 9.0f);  // a word leaves its component
  int i2[2] = {0, 0};
  // Floats are accepted as vector components, although qRdrGetInt refuses them.
  EXPECT_EQ(qRdrGetInt2(root, "v2", i2), 1);
  EXPECT_EQ(i2[0], 1);
  EXPECT_EQ(i2[1], -1);  // truncated toward zero
  int i3[3] = {0, 0, 0};
  EXPECT_EQ(qRdrGetInt3(root, "big", i3), 1);
  EXPECT_EQ(i3[0], INT_MIN);  // out of range: the processor's 0x80000000
  EXPECT_EQ(i3[1], INT_MIN);
  EXPECT_EQ(i3[2], 3);
  float keep[3] = {5, 5, 5};
  // (1 2) is one item short for three components, and the value of i is no list; both calls leave
  // keep as it was.
  EXPECT_EQ(qRdrGetVec3(root, "short", keep), 0);
  EXPECT_EQ(qRdrGetVec3(root, "i", keep), 0);
  EXPECT_EQ(keep[0], 5.0f);
  float v2[2];
  EXPECT_EQ(qRdrGetVec2(root, "short", v2), 1);
  EXPECT_EQ(qRdrToVec3(nullptr, keep), 0);
}

TEST_F(Lookup, TruthValues) {
  // For 7 the bool form gives 1 and the tri-state form 2. The words default and none are 0 as a
  // tri-state but no bool at all.
  struct Case {
    const char* key;
    int boolResult, boolValue, triResult, triValue;
  } cases[] = {
      {"b1", 1, 1, 1, 1}, {"b2", 1, 0, 1, 0},  {"b3", 1, 0, 1, 0}, {"b4", 1, 1, 1, 2},  {"b5", 0, -1, 0, -1},
      {"t1", 1, 1, 1, 2}, {"t2", 0, -1, 1, 0}, {"t3", 1, 1, 1, 2}, {"t4", 0, -1, 1, 0}, {"f", 0, -1, 0, -1},
  };
  for (auto& c : cases) {
    // No conversion in the table yields -1, so finding it afterwards means the output was not
    // written.
    int b = -1, t = -1;
    EXPECT_EQ(qRdrGetBool(root, c.key, &b), c.boolResult) << c.key;
    EXPECT_EQ(b, c.boolValue) << c.key;
    EXPECT_EQ(qRdrToTriState(qRdrFind(root, c.key), &t), c.triResult) << c.key;
    EXPECT_EQ(t, c.triValue) << c.key;
  }
  EXPECT_EQ(qRdrToBool(qRdrFind(root, "b1"), nullptr), 1);  // only tested
  char flag = 9;
  EXPECT_EQ(qRdrGetFlag(root, "b4", &flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(qRdrGetFlag(root, "b2", &flag), 1);
  EXPECT_EQ(flag, 0);
}

TEST_F(Lookup, ToStringAndToFloat) {
  const char* s = "unchanged";
  EXPECT_EQ(qRdrToString(qRdrFind(root, "z"), &s), 1);
  EXPECT_EQ(s, nullptr);
  s = "unchanged";
  // Of the two integers tried, 0 converts to a null string, while 5 is refused and leaves s alone.
  EXPECT_EQ(qRdrToString(qRdrFind(root, "five"), &s), 0);
  EXPECT_STREQ(s, "unchanged");
  EXPECT_EQ(qRdrToString(qRdrFind(root, "ls"), &s), 1);
  EXPECT_STREQ(s, "word");
  // A null output makes this call fail, whereas qRdrToBool accepts one.
  EXPECT_EQ(qRdrToString(qRdrFind(root, "s"), nullptr), 0);
  EXPECT_EQ(qRdrToString(qRdrFind(root, "e"), &s), 0);
  float f = 0;
  EXPECT_EQ(qRdrToFloat(qRdrFind(root, "l"), &f), 1);
  EXPECT_EQ(f, 7.0f);
  EXPECT_EQ(qRdrToFloat(qRdrFind(root, "s"), &f), 0);
}

}  // namespace
