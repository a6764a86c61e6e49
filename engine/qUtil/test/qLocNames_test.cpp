// The message catalogue's name lookup, which the module asks for every id, and the formatter
// over an argument list that the callers with their own lists (message boxes, text windows)
// use.
#include <gtest/gtest.h>

#include <cstring>

#include "core/plCore.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

const char* const kLocNamesCatalogue =
    "version 1536\n"
    "7 MSG_SEVEN Seven\n"
    "8 MSG_UNITS %1!d! units of %2\n";

}  // namespace

TEST(LocNames, CatalogueLookupOfNames) {
  korv3test::writeFile("names.msg", kLocNamesCatalogue);
  plMsgCatalog* cat = plMsgCatalogLoad("names.dll");
  ASSERT_NE(cat, nullptr);
  struct Case {
    const plMsgCatalog* catalogue;
    const char* name;
    int id;
  };
  const Case cases[] = {
      {cat, "MSG_SEVEN", 7}, {cat, "MSG_UNITS", 8}, {cat, "msg_seven", 0},
      {cat, "MSG_NONE", 0},  {cat, nullptr, 0},     {nullptr, "MSG_SEVEN", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QLocGetID(c.catalogue, c.name), c.id) << (c.name ? c.name : "null");
  plMsgCatalogFree(cat);
}

TEST(LocNames, FormatOverAnArgumentList) {
  korv3test::writeFile("korv3Msg.msg", kLocNamesCatalogue);
  char buf[64];
  // Without the library the buffer holds an empty text.
  std::strcpy(buf, "stale");
  EXPECT_EQ(qLocFormatV(buf, sizeof buf, 8, plMsgArgs()), 0);
  EXPECT_STREQ(buf, "");

  ASSERT_EQ(qLocInit("korv3Msg.dll"), 1);
  const plMsgArg list[] = {plMsgArg(3), plMsgArg("ammunition")};
  // The text's line break is cut but counted.
  const int n = qLocFormatV(buf, sizeof buf, 8, plMsgArgs(list, 2));
  EXPECT_STREQ(buf, "3 units of ammunition");
  EXPECT_EQ(n, static_cast<int>(std::strlen("3 units of ammunition")) + 2);
  EXPECT_EQ(qLocFormatV(buf, sizeof buf, 99, plMsgArgs(list, 2)), 0);
  EXPECT_STREQ(buf, "");
  qLocTerm();
}
