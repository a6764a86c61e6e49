// The damaged files the reader met: each file whose opening reported damage is listed once,
// after a mark, in the order met; a sound file, a missing one or one met before the mark is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "testSupport.h"

namespace {

class ReaderDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(16);
    qErrSetEcho(0);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"good.qrd", "(key 1)\n"},
             {"empty.qrd", ""},
             {"unpaired.qrd", "(key (1)\n"},
             {"noise.qrd", std::string("(key \x01\x02 1)\n", 12)},
             {"cut.qrd", "(key 1)\n(other 2"},
         })
      korv3test::writeFile("qrdr/" + name, text);
    ASSERT_EQ(qRdrInit("qrdr"), 0);
  }
  void TearDown() override {
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    qErrSetEcho(1);
  }
  static void Open(const char* name) { qRdrFree(qRdrOpen(name, nullptr, 0)); }
};

TEST_F(ReaderDamage, EachDamagedFileIsListedOnceAfterTheMark) {
  Open("empty.qrd");  // before the mark
  const long mark = qRdrDamageMark();
  for (const char* name : {"good.qrd", "missing.qrd", "unpaired.qrd", "noise.qrd", "cut.qrd", "unpaired.qrd"})
    Open(name);
  const std::vector<std::string> damaged = qRdrDamagedSince(mark);
  ASSERT_EQ(damaged.size(), 3u);
  const char* const expected[] = {"unpaired.qrd", "noise.qrd", "cut.qrd"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NE(damaged[i].find(expected[i]), std::string::npos) << damaged[i] << " is not " << expected[i];
  EXPECT_EQ(qRdrDamagedSince(qRdrDamageMark()).size(), 0u);
  EXPECT_EQ(qRdrDamagedSince(0).size(), 4u) << "the file met before the mark counts from the start";
}

}  // namespace
