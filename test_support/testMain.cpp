// The main of every test program: each process runs in a fresh temporary directory, with
// per-user files kept there too, on the headless backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "korv3-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  fs::path dir(tmpl);
  fs::create_directories(dir / "home");
  ::setenv("KORV3_HOME", (dir / "home").c_str(), 1);
  ::setenv("KORV3_BACKEND", "headless", 0);
  ::unsetenv("KORV3_EXIT_AFTER_FRAMES");
  ::unsetenv("KORV3_INPUT_SCRIPT");
  if (::chdir(dir.c_str()) != 0) {
    std::perror("chdir");
    return 2;
  }
  int rc = RUN_ALL_TESTS();
  if (::chdir("/") == 0 && !std::getenv("KORV3_KEEP_TEST_DIR")) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return rc;
}
