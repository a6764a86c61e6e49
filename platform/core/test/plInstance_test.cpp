// One instance per user: the socket's name follows the user's runtime directory; requests
// reach the holder only while it holds the instance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/plCore.h"
#include "core/plInstance.h"

namespace {

TEST(PlInstance, NameFollowsTheRuntimeDirectory) {
  const std::string home = std::getenv("KORV3_HOME");
  const std::string a = plInstanceName("korv3");
  EXPECT_NE(a.find(home), std::string::npos);
  ::setenv("KORV3_HOME", (home + "/elsewhere").c_str(), 1);
  EXPECT_NE(plInstanceName("korv3"), a);
  ::setenv("KORV3_HOME", (home + "/" + std::string(200, 'x')).c_str(), 1);
  EXPECT_LE(plInstanceName("korv3").size(), 107u);  // a long directory is hashed
  ::setenv("KORV3_HOME", home.c_str(), 1);
}

TEST(PlInstance, RequestsReachTheHolderOnly) {
  EXPECT_FALSE(plInstanceSignal("korv3", PL_INSTANCE_RAISE));  // nobody holds it
  ASSERT_TRUE(plInstanceClaim("korv3"));
  EXPECT_TRUE(plInstanceClaim("korv3"));  // already held by this process
  EXPECT_TRUE(plInstanceSignal("korv3", PL_INSTANCE_RAISE));
  EXPECT_TRUE(plInstanceSignal("korv3", PL_INSTANCE_CLOSE));
  plInstancePoll();  // no window: the requests are taken and nothing else happens
  EXPECT_EQ(plInstanceRequestsServed(), 2);
  plInstanceRelease();
  EXPECT_FALSE(plInstanceSignal("korv3", PL_INSTANCE_RAISE));
  EXPECT_TRUE(plInstanceClaim("korv3"));  // a released (or crashed) instance blocks nothing
  plInstanceRelease();
}

TEST(PlInstance, CloseRequestClosesTheFirstWindow) {
  ASSERT_TRUE(plInstanceClaim("korv3"));
  int closes = 0;
  plWindow w = plWindowCreate(
      "Korv3Class", "t", plRect{0, 0, 64, 48},
      [](void* user, const plMsg& m) -> intptr_t {
        if (m.kind == PL_MSG_CLOSE) ++*static_cast<int*>(user);
        return 0;
      },
      &closes);
  ASSERT_TRUE(plInstanceSignal("korv3", PL_INSTANCE_CLOSE));
  while (plMsgPeek()) plMsgPump();
  EXPECT_EQ(closes, 1);
  plWindowDestroy(w);
  plInstanceRelease();
  plCoreShutdown();
}

}  // namespace
