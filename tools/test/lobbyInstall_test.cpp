// The installer's lobby step: the registration program runs only when the game's registration
// is missing or names another directory, and its failure is the installer's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../lobbyInstall.h"
#include "net/plLobby.h"
#include "testSupport.h"

namespace {

const plGuid kApp = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

// A failed assertion here returns only from this helper, so the calling case would still go on.
void registerAt(const char* dir) {
  plDxRegisterApp r{32, 0, "Korvath 3", &kApp, "Korv3.exe", "", dir, dir};
  ASSERT_EQ(plDxRegisterApplication(nullptr, &r), 1);
}

TEST(InstallerLobbyStep, RunsTheRegistrationProgramOnlyWhenNeeded) {
  namespace fs = std::filesystem;
  // Absolute, because this path is written into the fake script and must name the same file
  // whatever directory the script runs in.
  const std::string calls = fs::absolute("calls.txt").string();
  const std::string fake = fs::absolute("fakeLobbyreg").string();
  const std::string failing = fs::absolute("failingLobbyreg").string();
  // Appends one line of arguments per run, so an expected "/run/bin\n" proves a single run with
  // the directory as its only argument.
  korv3test::writeFile(fake, "#!/bin/sh\necho \"$@\" >> " + calls + "\n");
  korv3test::writeFile(failing, "#!/bin/sh\nexit 3\n");
  ::chmod(fake.c_str(), 0755);
  ::chmod(failing.c_str(), 0755);
  struct Case {
    const char* what;
    const char* registeredAt;  // null: no registration
    std::string program;
    int status;
    std::string called;
  };
  // The failing program exits with 3, yet the step is expected to return 1, as it is when the
  // program can't be started.
  const Case cases[] = {
      {"missing", nullptr, fake, 0, "/run/bin\n"},
      {"same directory", "/run/bin", fake, 0, ""},
      {"another directory", "/old/bin", fake, 0, "/run/bin\n"},
      {"program fails", nullptr, failing, 1, ""},
      {"program missing", nullptr, fs::absolute("nothing").string(), 1, ""},
  };
  for (const Case& c : cases) {
    // Without this, the "/run/bin" registration of the second case could carry over and hide a
    // later case's need to run the program.
    fs::remove(plLobbyFilePath());
    fs::remove(calls);
    if (c.registeredAt) registerAt(c.registeredAt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(installLobbyRegistration(kApp, "/run/bin", c.program), c.status) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    // Something must be printed to stderr exactly when the step fails.
    EXPECT_EQ(err.empty(), c.status == 0) << c.what << ": " << err;
    EXPECT_EQ(fs::exists(calls) ? korv3test::readFile(calls) : "", c.called) << c.what;
  }
}

}  // namespace
