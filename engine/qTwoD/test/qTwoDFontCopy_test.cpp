// A text window takes an own copy of a font made elsewhere: it draws as the original does and
// outlives it; a font that is not there leaves the stock font and is reported.
#include <memory>

#include "twodFixture.h"

namespace {

using namespace twodtest;

class FontCopy : public LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts";
  }
};

TEST_F(FontCopy, SetFontFromHandleCopiesTheFontItIsGiven) {
  const struct {
    const char* face;
    int height, weight, italic;
  } cases[] = {{"Arial", 14, 400, 0}, {"Courier New", 20, 700, 0}, {"Times New Roman", 9, 400, 1}};
  for (const auto& c : cases) {
    auto original = std::make_unique<CQTwoDTextWindow>("Copy me", 0, 0);
    ASSERT_EQ(original->CreateFont(c.face, c.height, c.weight, 0, c.italic, 0, 0), 1) << c.face;
    CQTwoDTextWindow copy("Copy me", 0, 0);
    ASSERT_EQ(copy.SetFontFromHandle(original->GetFont()), 1) << c.face;
    EXPECT_EQ(copy.ownFont, 1);
    EXPECT_STREQ(plTextFontFile(copy.GetFont()), plTextFontFile(original->GetFont())) << c.face;
    const int width = original->GetWidth(), height = original->GetHeight();
    EXPECT_GT(width, 0);
    // The original goes with its font; the copy still measures and draws the same.
    original.reset();
    EXPECT_EQ(copy.GetWidth(), width) << c.face;
    EXPECT_EQ(copy.GetHeight(), height) << c.face;
  }
}

TEST_F(FontCopy, NoFontToCopyLeavesTheStockFontAndIsReported) {
  CQTwoDTextWindow w("Stock", 0, 0);
  ASSERT_EQ(w.CreateFont("Arial", 30, 400, 0, 0, 0, 0), 1);
  const int large = w.GetHeight();
  qErrClearRecords();
  EXPECT_EQ(w.SetFontFromHandle(nullptr), 0);
  EXPECT_EQ(w.ownFont, 0);
  EXPECT_LT(w.GetHeight(), large) << "back to the stock font";
  bool reported = false;
  for (const qErrRecord& r : qErrRecords())
    reported |= r.message.find("Cannot get requested font") != std::string::npos;
  EXPECT_TRUE(reported);
}

// A copied window with a font of its own makes its own font again: the two never share one.
TEST_F(FontCopy, ACopiedWindowOwnsItsFont) {
  auto original = std::make_unique<CQTwoDTextWindow>("Twice", 0, 0);
  ASSERT_EQ(original->CreateFont("Arial", 18, 700, 0, 0, 0, 0), 1);
  const int width = original->GetWidth();
  CQTwoDTextWindow copy(*original);
  EXPECT_EQ(copy.ownFont, 1);
  original.reset();
  EXPECT_EQ(copy.GetWidth(), width);
}

}  // namespace
