// Resources every mech shares: damage tuning by game kind, radar icons, the animation
// directory, and alerts whose sounds are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "common/worldState.h"
#include "core/plCore.h"
#include "mech/mech.h"
#include "qError.h"
#include "qReader.h"
#include "qSIScript.h"
#include "qUtil.h"

namespace {

// Each test runs from the game directory of a temporary tree that has the data directory as its
// sibling. What LoadShared loads is static, so TearDown unloads it, resets the pilot record and
// restores the working directory; otherwise one test's state would reach the next.
class MechShared : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qUtlInit();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    cwd_ = buf;
    // A game directory beside the data directory, as installed.
    root_ = ::testing::TempDir() + "mechShared" + std::to_string(getpid());
    plMkdirs((root_ + "/data/common/mechs/animations").c_str());
    plMkdirs((root_ + "/game").c_str());
    ASSERT_EQ(chdir((root_ + "/game").c_str()), 0);
  }
  void TearDown() override {
    CMech::UnloadShared();
    SetPilotRecord(false, -1);
    qPathListFreeDefault();
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }
  std::string cwd_, root_;
};

TEST_F(MechShared, DamageTuningFollowsTheGameKind) {
  const struct {
    bool profile;
    int kind;
    float scale, leg, limit;
  } cases[] = {
      {true, 3, 0.0052f, 0.5f, 0.35f},
      {true, 2, 0.0062f, 1.0f, 0.4f},
      {false, 3, 0.0062f, 1.0f, 0.4f},
  };
  // LoadShared runs three times with no unload between, so it has to assign the tuning again on
  // each call: the first row leaves 0.0052, and the second passes only if that is replaced by
  // 0.0062. The last row shows that kind 3 counts only with a profile.
  for (const auto& c : cases) {
    SetPilotRecord(c.profile, c.kind);
    CMech::LoadShared();
    EXPECT_EQ(DamageScale, c.scale) << c.kind;
    EXPECT_EQ(LegDamageScale, c.leg) << c.kind;
    EXPECT_EQ(LegDamageLimit, c.limit) << c.kind;
  }
}

TEST_F(MechShared, LoadingTwiceAddsTheAnimationDirectoryOnce) {
  CMech::LoadShared();
  EXPECT_EQ(CQSIScript::PathCount(), 1);
  CMech::LoadShared();
  EXPECT_EQ(CQSIScript::PathCount(), 1);
  for (int i = 0; i < CMech::kRadarIconCount; ++i) EXPECT_NE(CMech::GetRadarIcon(i), nullptr) << i;
  // One unload undoes both loads, so loads are not counted in pairs.
  CMech::UnloadShared();
  EXPECT_EQ(CQSIScript::PathCount(), 0);
  EXPECT_EQ(CMech::GetRadarIcon(0), nullptr);
}

TEST_F(MechShared, AlertsWithoutSoundsDoNothing) {
  CMech::LoadShared();
  // The first, a middle and the last index, as 30 is already outside the table.
  for (int i : {0, 17, 29}) {
    CMech::PlayAlert(i, 1.0f);
    EXPECT_EQ(CMech::GetAlertVoice(i), nullptr);
    CMech::StopAlert(i, true);
    CMech::StopAlert(i, false);
    EXPECT_EQ(CMech::GetAlertVoice(i), nullptr);
  }
  // Indices outside the table are ignored.
  CMech::PlayAlert(30, 1.0f);
  CMech::StopAlert(-1, true);
  EXPECT_EQ(CMech::GetAlertVoice(30), nullptr);
}

}  // namespace
