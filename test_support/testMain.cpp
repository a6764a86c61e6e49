// The main of every test program: each test case runs in a fresh temporary directory of its
// own, with per-user files kept there too, on the headless backend. CTest runs a whole suite
// (or a single case) per process, so the cases of one process must not see each other's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool keepDirs() { return std::getenv("KORV3_KEEP_TEST_DIR") != nullptr; }

// A new directory under the system's temporary folder with an empty "home" inside; the
// process moves into it and KORV3_HOME points at the home. The freedesktop data and config
// folders point into it as well, so that a case which takes KORV3_HOME away still writes no
// pilots or settings into the real user's folders. Empty path on failure.
fs::path enterFreshDirectory() {
  std::string tmpl = (fs::temp_directory_path() / "korv3-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return {};
  }
  fs::path dir(tmpl);
  std::error_code ec;
  fs::create_directories(dir / "home", ec);
  ::setenv("KORV3_HOME", (dir / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "xdg-data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "xdg-config").c_str(), 1);
  if (ec || ::chdir(dir.c_str()) != 0) {
    std::perror("chdir");
    return {};
  }
  return dir;
}

// Moves back to `back` and removes `dir` (kept with KORV3_KEEP_TEST_DIR set).
void leaveDirectory(const fs::path& dir, const fs::path& back) {
  if (dir.empty() || ::chdir(back.c_str()) != 0 || keepDirs()) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The environment as "NAME=value" strings.
std::vector<std::string> environment() {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  return vars;
}

// Puts the environment back as `saved` holds it: what was added goes, what was changed or
// removed returns.
void restoreEnvironment(const std::vector<std::string>& saved) {
  for (const std::string& var : environment()) {
    std::string name = var.substr(0, var.find('='));
    bool kept = false;
    for (const std::string& s : saved) kept = kept || s.compare(0, name.size() + 1, name + "=") == 0;
    if (!kept) ::unsetenv(name.c_str());
  }
  for (const std::string& var : saved) {
    size_t eq = var.find('=');
    const char* now = std::getenv(var.substr(0, eq).c_str());
    if (!now || var.compare(eq + 1, std::string::npos, now) != 0)
      ::setenv(var.substr(0, eq).c_str(), var.c_str() + eq + 1, 1);
  }
}

// Moves each case into a directory of its own before it starts and removes it after it ends,
// and gives the next case the environment the process started with, so a case never finds
// what an earlier case of the same process left behind.
class FreshDirectoryPerCase : public testing::EmptyTestEventListener {
 public:
  explicit FreshDirectoryPerCase(fs::path processDir)
      : processDir_(std::move(processDir)), environment_(environment()) {}
  void OnTestStart(const testing::TestInfo&) override {
    dir_ = enterFreshDirectory();
    if (dir_.empty()) std::abort();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (keepDirs()) std::printf("%s.%s kept its directory %s\n", info.test_suite_name(), info.name(), dir_.c_str());
    leaveDirectory(dir_, processDir_);
    restoreEnvironment(environment_);
    dir_.clear();
  }

 private:
  fs::path processDir_;
  std::vector<std::string> environment_;
  fs::path dir_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ::setenv("KORV3_BACKEND", "headless", 0);
  // One drawing thread for the program and for the programs its cases start (they inherit the
  // environment): CTest counts a test as one core unless cmake/tests.cmake says it occupies
  // more, so `ctest -j N` runs no more drawing threads than N cores. OpenGL's llvmpipe with no
  // threads of its own draws in the thread that calls it. A case may ask for more.
  ::setenv("KORV3_RENDER_THREADS", "1", 0);
  ::setenv("LP_NUM_THREADS", "0", 0);
  ::unsetenv("KORV3_EXIT_AFTER_FRAMES");
  ::unsetenv("KORV3_INPUT_SCRIPT");
  // Suite set-up and global environments run outside any case: they get a directory too.
  fs::path processDir = enterFreshDirectory();
  if (processDir.empty()) return 2;
  testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectoryPerCase(processDir));
  int rc = RUN_ALL_TESTS();
  leaveDirectory(processDir, "/");
  return rc;
}
