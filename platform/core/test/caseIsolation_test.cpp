// The cases of one test process run one after another (CTest starts a program once per
// suite): each must start as if it were alone, whatever the case before it left behind.
// The first case litters; the second, run after it in the same process, finds nothing of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string earlierDirectory;  // the first case's working directory, once it has run
std::string earlierHome;

TEST(CaseIsolation, AnEarlierCaseLittersItsDirectoryHomeAndEnvironment) {
  earlierDirectory = fs::current_path().string();
  earlierHome = std::getenv("KORV3_HOME");
  std::ofstream("left.txt") << "x";
  std::ofstream(earlierHome + "/settings.ini") << "x";
  ::setenv("KORV3_CASE_LEFT", "1", 1);
  ::setenv("KORV3_BACKEND", "sdl", 1);
  ::setenv("KORV3_HOME", "/nowhere", 1);
  fs::create_directories("sub");
  ASSERT_EQ(::chdir("sub"), 0);
}

TEST(CaseIsolation, ALaterCaseFindsNoneOfIt) {
  if (earlierDirectory.empty()) GTEST_SKIP() << "run alone: nothing ran before it";
  struct Left {
    const char* what;
    bool found;
  };
  const std::string home = std::getenv("KORV3_HOME") ? std::getenv("KORV3_HOME") : "";
  const bool kept = std::getenv("KORV3_KEEP_TEST_DIR") != nullptr;  // directories are kept on request
  const Left cases[] = {
      {"the same working directory", fs::current_path().string() == earlierDirectory},
      {"the earlier directory still there", !kept && fs::exists(earlierDirectory)},
      {"the earlier case's file", fs::exists("left.txt")},
      {"the earlier per-user folder", home == earlierHome || (!kept && fs::exists(earlierHome))},
      {"a per-user file", fs::exists(home + "/settings.ini")},
      {"a variable the earlier case set", std::getenv("KORV3_CASE_LEFT") != nullptr},
      {"the backend the earlier case chose", std::string(std::getenv("KORV3_BACKEND")) != "headless"},
      {"an empty per-user folder missing", !fs::is_directory(home) || !fs::is_empty(home)},
  };
  for (const Left& c : cases) EXPECT_FALSE(c.found) << c.what;
}

}  // namespace
