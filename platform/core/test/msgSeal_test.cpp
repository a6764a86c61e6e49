// The message catalogue's seal: a sealed catalogue loads as it was written; one with any single
// bit flipped, anywhere, is refused (never read with a changed text); unsealed ones (written by
// hand, as the tests' catalogues are) load as before.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/plCore.h"
#include "testSupport.h"

namespace {

const char kSealTestCatalogue[] =
    "# A catalogue of three messages.\n"
    "version 1536\n"
    "messages 3\n"
    "1 MSG_PROGRAM_NAME Korv3\n"
    "7 MSG_GAME_TITLE Korvath 3\n"
    "3905 MSG_NO_SOFTWARE_RENDERER The software renderer was not installed.\n";

std::string SealTestText(const plMsgCatalog* cat, int id) {
  char buf[256];
  plMsgCatalogFormat(cat, id, buf, sizeof buf, nullptr, nullptr);
  return buf;
}

TEST(MsgCatalogSeal, ASealedCatalogueLoadsAsWritten) {
  const std::string sealed = plMsgCatalogSeal(kSealTestCatalogue);
  ASSERT_NE(sealed.find("version 1536 seal "), std::string::npos) << sealed;
  EXPECT_EQ(plMsgCatalogSeal(sealed), sealed) << "sealing again gives the same text";
  korv3test::writeFile("sealed.msg", sealed);
  plMsgCatalog* cat = plMsgCatalogLoad("sealed.msg");
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(plMsgCatalogVersion(cat), 1536);
  EXPECT_EQ(SealTestText(cat, 7), "Korvath 3\r\n");
  plMsgCatalogFree(cat);
  // Unsealed, as written by hand: loaded as before.
  korv3test::writeFile("plain.msg", kSealTestCatalogue);
  cat = plMsgCatalogLoad("plain.msg");
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(SealTestText(cat, 3905), "The software renderer was not installed.\r\n");
  plMsgCatalogFree(cat);
  // Nothing to seal without a version line.
  EXPECT_EQ(plMsgCatalogSeal("1 MSG_A a\n"), "1 MSG_A a\n");
}

TEST(MsgCatalogSeal, EveryFlippedBitIsRefused) {
  const std::string sealed = plMsgCatalogSeal(kSealTestCatalogue);
  int loaded = 0, asDamaged = 0;
  for (size_t at = 0; at < sealed.size(); ++at)
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = sealed;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      korv3test::writeFile("flipped.msg", flipped);
      errno = 0;
      plMsgCatalog* cat = plMsgCatalogLoad("flipped.msg");
      if (cat) {
        // Only a flip in the seal's word or the blanks beside it unseals the catalogue, and
        // leaves every text as it was: a catalogue that loads reads them as written.
        ++loaded;
        EXPECT_EQ(SealTestText(cat, 7), "Korvath 3\r\n") << "byte " << at << " bit " << bit;
        EXPECT_EQ(SealTestText(cat, 3905), "The software renderer was not installed.\r\n")
            << "byte " << at << " bit " << bit;
        EXPECT_EQ(plMsgCatalogVersion(cat), 1536) << "byte " << at << " bit " << bit;
        plMsgCatalogFree(cat);
      } else {
        EXPECT_TRUE(errno == EILSEQ || errno == EINVAL || errno == EBADMSG)
            << "byte " << at << " bit " << bit << ": errno " << errno;
        asDamaged += errno == EILSEQ;
      }
    }
  EXPECT_LE(loaded, 6 * 8) << "more than the flips of the seal's word and blanks were taken";
  EXPECT_GT(asDamaged, static_cast<int>(sealed.size()) * 8 / 2) << "most flips are told as damage";
}

}  // namespace
