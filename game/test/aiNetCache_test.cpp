// A net file's record cache as the nets reach it, through a net's reference: a record deleted
// and then added back with the file's own values stays a changed record, so the file reads as
// modified until it is written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ai/aiNetReader.h"
#include "ai/aiRegion.h"
#include "qError.h"
#include "qPathNet.h"
#include "world/valves.h"

namespace {

void WriteNetText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text << "\n";
}

class NetCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
  }
  void TearDown() override {
    RegionDeleteAll();
    PathNetDeleteMissionNets();
    AiNetFileRegistryClear();
    ValveClearAll();
  }
};

TEST_F(NetCacheTest, ARecordDeletedAndAddedBackThroughANetsReferenceStaysModified) {
  WriteNetText("net_41.qrd", "version ( 106 ) node_00 ( 12 ( 1 0 0 ) ( 1 ) ) node_01 ( 12 ( 2 0 0 ) ( 0 ) )");
  CQRdrAiNetRef ref(41, nullptr);
  ASSERT_EQ(ref.NodeRecordCount(), 2);
  EXPECT_FALSE(ref.IsModified());
  const CAiNodeParams file(*ref.FileNodeParams(1, nullptr));
  for (bool byRecord : {false, true}) {
    SCOPED_TRACE(byRecord ? "StoreRecord" : "StoreNode");
    auto store = [&](const CAiNodeParams* p) {
      if (byRecord)
        ref.StoreRecord("node_01", p);
      else
        ref.StoreNode("node_01", p);
    };
    store(nullptr);
    EXPECT_EQ(ref.NodeParams(1, nullptr), nullptr) << "deleted";
    EXPECT_TRUE(ref.IsModified());
    store(&file);
    EXPECT_TRUE(ref.IsModified()) << "added back: still a change to write";
    const CAiNodeParams* back = ref.NodeParams(1, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(CAiNodeParams::Equals(*back, file));
    // The record read from the file itself (a pointer into the reader's template) does too.
    store(nullptr);
    store(ref.FileNodeParams(1, nullptr));
    EXPECT_TRUE(ref.IsModified());
  }
}

}  // namespace
