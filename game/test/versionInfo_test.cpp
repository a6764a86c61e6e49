// The program's version information: the fixed file information made from the build's version
// text, and no block for a text that is not four 16-bit numbers.
#include <gtest/gtest.h>

#include "shell/app.h"

namespace {

TEST(VersionInfo, FixedFileInformationFromTheVersionText) {
  const struct {
    const char* text;
    int blockSize;
    uint32_t ms, ls;
    const char* shown;
  } cases[] = {
      {"1.2.3.4", 52, 0x00010002, 0x00030004, "1.2.3.4"},
      {"2.0", 52, 0x00020000, 0, "2.0.0.0"},
      {"65535.0.0.1", 52, 0xFFFF0000, 1, "65535.0.0.1"},
      {"65536.0.0.0", 0, 0, 0, "1.1.0.0"},  // too large for a word's half
      {"1.2.3.4.5", 0, 0, 0, "1.1.0.0"},
      {"1.x", 0, 0, 0, "1.1.0.0"},
      {"", 0, 0, 0, "1.1.0.0"},
      {nullptr, 0, 0, 0, "1.1.0.0"},
  };
  for (const auto& c : cases) {
    const CVersionInfo info(c.text);
    const char* name = c.text ? c.text : "null";
    EXPECT_EQ(info.BlockSize(), c.blockSize) << name;
    EXPECT_EQ(info.Fixed().fileVersionMS, c.ms) << name;
    EXPECT_EQ(info.Fixed().fileVersionLS, c.ls) << name;
    EXPECT_EQ(info.Fixed().productVersionMS, c.ms) << name;
    EXPECT_EQ(info.FileVersionText(), c.shown) << name;
    if (c.blockSize) {
      // The block holds the fixed information little-endian, the signature first.
      const std::vector<uint8_t>& b = info.Block();
      EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24, 0xFEEF04BDu) << name;
      EXPECT_EQ(b[8] | b[9] << 8 | b[10] << 16 | uint32_t(b[11]) << 24, c.ms) << name;
    }
  }
  EXPECT_EQ(CVersionInfo::Program().FileVersionText(), GetProgramVersion());
}

}  // namespace
