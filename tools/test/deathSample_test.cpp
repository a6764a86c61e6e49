// The sample chassis' death animations as tools/deathData writes them: every chassis has the
// eight its record looks up by name (the network and instant-action games' "m" ones too), once
// each, and they compile after the shared pieces' animations as the run tree's files have them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../animCompile.h"
#include "../deathSample.h"
#include "../motionSample.h"
#include "qError.h"
#include "qReader.h"
#include "testSupport.h"

namespace {

TEST(DeathSample, EveryChassisHasItsEightDeathsUnderTheNamesItsRecordLooksUp) {
  const std::string text = deathsample::text();
  for (const motionsample::Rig& r : motionsample::kRigs)
    for (const char* format : {"%s_disable", "%s_destroy", "%s_fwd_disable", "%s_back_disable", "%s_mdisable",
                               "%s_mdestroy", "%s_fwd_mdisable", "%s_back_mdisable"}) {
      char name[64];
      std::snprintf(name, sizeof name, format, r.name);
      const std::string head = std::string("(\"") + name + "\" root";
      const size_t at = text.find(head);
      EXPECT_NE(at, std::string::npos) << name;
      EXPECT_EQ(text.find(head, at + 1), std::string::npos) << name << " twice";
    }
  qErrSetEcho(0);
  qRdrInit(nullptr);
  std::string error;
  const std::vector<uint8_t> bytes = animcompile::compileText(
      std::vector<std::string>{korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/c1/kitAnims.qrd"), text},
      &error);
  EXPECT_FALSE(bytes.empty()) << error;
  qRdrTerm();
}

}  // namespace
