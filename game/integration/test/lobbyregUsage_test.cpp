// A player asks the lobby registration program of the run tree how it is used: "--help" and
// "-h" print its usage on standard output and end with status 0, registering nothing.
#include <filesystem>
#include <string>

#include "runTreeFixture.h"

namespace {

namespace fs = std::filesystem;

class LobbyregUsage : public integrationtest::RunTreeTest {};

TEST_F(LobbyregUsage, HelpPrintsTheUsageWithStatusZero) {
  // The installer registered the run tree: what a registration would write is known.
  const std::string registration = korv3test::readFile(Home() + "/lobby.reg");
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const std::string out = fs::absolute(std::string("usage") + option + ".txt").string();
    const int status =
        integrationtest::run({"/bin/sh", "-c", "exec ./lobbyreg \"$0\" >\"$1\" 2>&1", option, out}, bin_, {home_});
    EXPECT_EQ(status, 0);
    const std::string said = korv3test::readFile(out);
    EXPECT_NE(said.find("usage: lobbyreg [game directory]"), std::string::npos) << said;
    EXPECT_EQ(said.find("is not a directory"), std::string::npos) << said;
    EXPECT_EQ(korv3test::readFile(Home() + "/lobby.reg"), registration) << "the option changed the registration";
  }
}

}  // namespace
