// The define list: every qRdrDefine kept in order with its value (null kept as null), a null
// name refused, a name defined twice listed twice, and each name seen by the files read after.
#include <gtest/gtest.h>

#include <string>

#include "../qRdrPrivate.h"
#include "rdrDump.h"

TEST(RdrDefine, ListKeepsEveryDefinitionInOrder) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"DEFINE_TEST_A", nullptr},
      {"DEFINE_TEST_B", "1"},
      {nullptr, "refused"},
      {"DEFINE_TEST_A", "again"},
  };
  qRdrDefineList& list = qRdrGetDefineList();
  const size_t before = list.entries.size();
  for (const Case& c : cases) qRdrDefine(c.name, c.value);

  ASSERT_EQ(list.entries.size(), before + 3);
  const qRdrDefineEntry& a = list.entries[before];
  const qRdrDefineEntry& b = list.entries[before + 1];
  const qRdrDefineEntry& again = list.entries[before + 2];
  EXPECT_EQ(a.name, "DEFINE_TEST_A");
  EXPECT_FALSE(a.hasValue);
  EXPECT_EQ(b.name, "DEFINE_TEST_B");
  EXPECT_TRUE(b.hasValue);
  EXPECT_EQ(b.value, "1");
  EXPECT_EQ(again.name, "DEFINE_TEST_A");
  EXPECT_EQ(again.value, "again");

  EXPECT_EQ(rdrParseDump("#ifdef DEFINE_TEST_B\nb\n#endif\n#ifdef DEFINE_TEST_C\nc\n#endif\n"), "(\"b\")");
}
