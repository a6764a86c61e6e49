// The pilot file's rewrite in its steps: opened beside the old file, the header written at its
// start, put in place only when whole; an open file is not opened twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/plCore.h"
#include "mechFixture.h"
#include "pilot/pilotProfile.h"
#include "qError.h"
#include "qSave.h"
#include "qUtil.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

class PilotFileOpen : public MechDataTest {
 protected:
  void SetUp() override {
    MechDataTest::SetUp();
    const std::string home = (fs::current_path() / "home").string();
    if (const char* old = std::getenv("KORV3_HOME")) oldHome_ = old;
    setenv("KORV3_HOME", home.c_str(), 1);
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
    korv3test::writeFile("dfn_threnn.qrd", korv3test::readFile(src + "sample/dfn_threnn.qrd"));
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(src + "korv3Msg.msg"));
    qLocInit("korv3Msg.msg");
    qSaveInit();
    plMkdirs(PilotGamesDirectory().c_str());
    qErrClearRecords();
  }
  void TearDown() override {
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    qSaveTerm();
    qLocTerm();
    oldHome_.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", oldHome_.c_str(), 1);
    MechDataTest::TearDown();
  }
  std::string oldHome_;
};

TEST_F(PilotFileOpen, TheRewriteReplacesTheFileOnlyWhenWhole) {
  CPilotProfile* p = PilotProfileCreate("Opened");
  ASSERT_NE(p, nullptr);
  const std::string before = korv3test::readFile(p->FileName());
  ASSERT_GE(before.size(), 12u);
  EXPECT_FALSE(p->WriteHeader()) << "no file open";

  ASSERT_TRUE(p->OpenFile());
  EXPECT_TRUE(p->IsOpen());
  EXPECT_FALSE(p->OpenFile()) << "open already: left as it is";
  EXPECT_TRUE(p->IsOpen());
  EXPECT_TRUE(p->WriteHeader());
  // Until the rewrite is put in place the pilot file is the old one.
  EXPECT_EQ(korv3test::readFile(p->FileName()), before);
  p->Training()->scenario = 3;
  p->WriteRecords();
  ASSERT_TRUE(p->CommitFile());
  EXPECT_FALSE(p->IsOpen());
  EXPECT_FALSE(p->CommitFile()) << "nothing open to put in place";
  // The rewrite is the pilot file now: the header words 1, 47, 0 at its start.
  const std::string after = korv3test::readFile(p->FileName());
  ASSERT_GE(after.size(), 12u);
  const int32_t* words = reinterpret_cast<const int32_t*>(after.data());
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 47);
  EXPECT_EQ(words[2], 0);
  EXPECT_NE(after, before);
  // No rewrite is left behind beside the file.
  const fs::path folder = fs::path(p->FileName()).parent_path();
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // Read back, the pilot has what the rewrite held.
  PilotProfileFreeAll();
  CPilotProfile* again = PilotProfileLoad("Opened");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Training()->scenario, 3);
}

// A profile that goes while its rewrite is open leaves the pilot file as it was and nothing
// beside it.
TEST_F(PilotFileOpen, AnUnfinishedRewriteGoesWithTheProfile) {
  CPilotProfile* p = PilotProfileCreate("Dropped");
  ASSERT_NE(p, nullptr);
  const std::string path = p->FileName(), before = korv3test::readFile(path);
  ASSERT_TRUE(p->OpenFile());
  ASSERT_TRUE(p->WriteHeader());
  PilotProfileFreeAll();
  EXPECT_EQ(korv3test::readFile(path), before);
  int files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
