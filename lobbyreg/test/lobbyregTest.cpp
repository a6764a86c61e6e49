// lobbyreg: the record it hands the setup library, its failures, and the program itself run
// against a fresh per-user directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lobbyreg.h"
#include "net/plLobby.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;

// Tests the registration at two levels: inside the test process, with the setup library replaced
// by a fake, and as the built program run in a child process. The fake copies each record it is
// handed into gCalls, which the fixture empties after each test while restoring the real library.
// Child runs are judged by exit status, error text and the registration file they leave, read back
// through registered().
struct Recorded {
  void* window;
  uint32_t size, flags;
  std::string name, guid, file, commandLine, path, currentDirectory;
};
std::vector<Recorded> gCalls;

int recordingFake(void* window, const plDxRegisterApp* r) {
  // Strings are copied because the record's path points into a string local to RegisterWithLobby,
  // gone by the time the test looks. The nonzero return is what RegisterWithLobby takes as
  // "stored".
  gCalls.push_back({window, r->size, r->flags, r->applicationName, plGuidText(*r->guid), r->filename, r->commandLine,
                    r->path, r->currentDirectory});
  return 1;
}

// A directory holding a runnable game program, made in the test's own folder; its absolute
// path.
std::string gameDir(const std::string& dir, const char* program = "korv3") {
  fs::create_directories(dir);
  const std::string file = (fs::path(dir) / program).string();
  // The content hardly matters: the directory check asks only for a regular file with execute
  // permission, and the tests never start it.
  korv3test::writeFile(file, "#!/bin/sh\n");
  ::chmod(file.c_str(), 0755);
  // Absolute, so that it still holds for a child started in another directory.
  return fs::absolute(dir).string();
}

class LobbyReg : public ::testing::Test {
 protected:
  void TearDown() override {
    plLibraryRestore();
    gCalls.clear();
  }
  static int runMain(std::vector<std::string> args) {
    // LobbyRegMain reads its arguments from index 1, so the program name has to fill index 0. The
    // pointers below refer to the strings in args, which live until the call returns; the count
    // alone marks the end.
    args.insert(args.begin(), "lobbyreg");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return LobbyRegMain(static_cast<int>(argv.size()), argv.data());
  }
};

TEST_F(LobbyReg, TheSetupLibrarySeesOneCallWithTheFilledRecord) {
  const plLibraryEntry fake[] = {{PL_SETUP_REGISTER_ENTRY, reinterpret_cast<void*>(&recordingFake)}};
  // Named in capitals here, while the messages of the next test name dsetup.dll: the fake is
  // reached only if library names match regardless of case.
  plLibraryOverride("DSETUP.DLL", fake);
  const std::string dir = gameDir("games/mechs");
  EXPECT_EQ(runMain({dir}), 0);
  ASSERT_EQ(gCalls.size(), 1u);
  const Recorded& c = gCalls[0];
  EXPECT_EQ(c.window, nullptr);
  // The size with 4-byte pointers: two 4-byte numbers and six pointers, 8 + 24 = 32, whatever the
  // pointer size of this build.
  EXPECT_EQ(c.size, 32u);
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.name, "Korvath 3");
  EXPECT_EQ(c.guid, "{50889200-2F90-11D3-95AF-0060089877F0}");
  EXPECT_EQ(c.file, "Korv3.exe");
  EXPECT_EQ(c.commandLine, "");
  EXPECT_EQ(c.path, dir);
  EXPECT_EQ(c.currentDirectory, dir);
}

// Calls RegisterWithLobby directly, since LobbyRegMain would refuse "/games" as no game directory
// before the library was ever looked for.
TEST_F(LobbyReg, AMissingLibraryOrEntryOrABadPathStoresNothingAndSaysWhy) {
  const plLibraryEntry fake[] = {{PL_SETUP_REGISTER_ENTRY, reinterpret_cast<void*>(&recordingFake)}};
  struct Case {
    const char* what;
    // When false, the library cannot be loaded at all; entry false with present true is a library
    // that loads but has an empty table.
    bool present;
    bool entry;
    std::string path;
    const char* named;
  };
  // The NUL case passes its length, 6 + 1 + 1 = 8, because a string built from the bare literal
  // would end at the NUL. PATH_MAX characters is the shortest length refused, as the limit leaves
  // room for a terminator.
  const Case cases[] = {
      {"no library", false, false, "/games", "dsetup.dll"},
      {"no entry", true, false, "/games", "DirectXRegisterApplicationA"},
      {"line break", true, true, "/games\n[x]", "line break"},
      {"carriage return", true, true, "/games\r", "line break"},
      {"NUL", true, true, std::string("/games\0x", 8), "NUL"},
      {"too long", true, true, std::string(PATH_MAX, 'd'), "longer than"},
  };
  for (const Case& c : cases) {
    plLibraryOverride(PL_SETUP_LIBRARY, c.entry ? std::span(fake) : std::span<const plLibraryEntry>(), c.present);
    testing::internal::CaptureStderr();
    const int status = RegisterWithLobby(nullptr, kKorv3ApplicationGuid, "Korvath 3", c.path, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0) << c.what;
    EXPECT_NE(err.find(c.named), std::string::npos) << c.what << ": " << err;
    // Exactly one line even for the path that contains a line break, so the message must not echo
    // that path.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    EXPECT_TRUE(gCalls.empty()) << c.what;
    EXPECT_FALSE(fs::exists(plLobbyFilePath())) << c.what;
  }
}

// The program itself, run in a child with the test's per-user directory.
struct ProgramRun {
  // The exit status, or 128 plus the signal number if the child was killed, or -1 if no pipe could
  // be made.
  int status;
  std::string err;
};

// Forks, moves the child to cwd, and replaces it with the program; the test's own directory and
// limits stay as they are. A fileSizeLimit of 0 sets no limit.
ProgramRun runProgram(const std::vector<std::string>& args, const std::string& cwd = ".", rlim_t fileSizeLimit = 0) {
  // Standard error comes back through a pipe: a file would be cut by the file-size limit.
  int err[2];
  if (::pipe(err) != 0) return {-1, "no pipe"};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err[0]);
    ::dup2(err[1], 2);
    // 126 here and 127 after a failed execv lie outside the program's own 0..2, so a broken test
    // setup is not mistaken for a refusal.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
      // process. Both the ignored signal and the limit carry over through execv.
      rlimit lim{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<std::string> all{KORV3_LOBBYREG_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err[1]);
  // The parent has closed its copy of the write end, otherwise read would never see the end.
  // Reading comes before waitpid so that a child with much to say cannot block on a full pipe.
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

// Uses EXPECT, not ASSERT, because a function returning a value cannot stop at a fatal assertion;
// callers check the count themselves.
std::vector<plLobbyApp> registered() {
  std::vector<std::string> problems;
  auto apps = plLobbyParse(korv3test::readFile(plLobbyFilePath()), "lobby.reg", &problems);
  EXPECT_TRUE(problems.empty());
  return apps;
}

// A foreign application's entry, used to show that runs for the game leave it in place.
const char* kOtherSection =
    "[{01234567-89AB-CDEF-0001-020304050607}]\nname=Other Game\nfile=other.exe\ncommandline=-x\npath=/other\n"
    "currentdirectory=/other\n";

TEST_F(LobbyReg, ProgramStoresThePathAsGivenOrItsOwnDirectory) {
  const std::string own = fs::path(KORV3_LOBBYREG_PROGRAM).parent_path().string();
  const std::string mechs = gameDir("games/mechs");
  const std::string spaced = gameDir("games/my mechs", "Korv3");
  std::string backslashed = mechs;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  // The entry names the program file as the directory holds it, whatever its case.
  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::string file;
  };
  // The third case passes two arguments, ".../games/my" and "mechs", which the program joins with
  // one space into ".../games/my mechs". The last passes none and gets the directory the program
  // lies in. Backslashes and the trailing slash are expected back unchanged.
  const Case cases[] = {
      {{mechs}, mechs, "korv3"},
      {{backslashed}, backslashed, "korv3"},
      {{fs::absolute("games/my").string(), "mechs"}, spaced, "Korv3"},
      {{mechs + "/"}, mechs + "/", "korv3"},
      {{}, own, "korv3"},
  };
  for (const Case& c : cases) {
    // Removed before each run, so the single entry found afterwards can only come from this case.
    fs::remove(plLobbyFilePath());
    ProgramRun r = runProgram(c.args, "/");  // started from elsewhere
    ASSERT_EQ(r.status, 0) << c.path << ": " << r.err;
    EXPECT_EQ(r.err, "") << "a registration is silent";
    auto apps = registered();
    ASSERT_EQ(apps.size(), 1u) << c.path;
    EXPECT_EQ(apps[0].guid, kKorv3ApplicationGuid);
    EXPECT_EQ(apps[0].name, "Korvath 3");
    EXPECT_EQ(apps[0].file, c.file) << c.path;
    EXPECT_EQ(apps[0].commandLine, "");
    EXPECT_EQ(apps[0].path, c.path);
    EXPECT_EQ(apps[0].currentDirectory, c.path);
  }
  EXPECT_NE(own.back(), '/');
}

// What is not the game's directory is refused by name, with status 2, and the registration
// file stays as it was.
TEST_F(LobbyReg, ProgramRefusesWhatIsNotADirectoryHoldingTheGame) {
  korv3test::writeFile("outside.txt", "a file outside the game");
  fs::create_directories("empty");
  // Made runnable by the helper, then stripped of its execute bits, so only the permission test
  // can refuse it.
  gameDir("notRunnable");
  ::chmod("notRunnable/korv3", 0644);
  // A directory usually carries execute bits, so it takes the regular-file test to refuse this
  // one.
  fs::create_directories("dirNamed/korv3");
  const struct {
    const char* what;
    std::string arg;
  } cases[] = {
      {"missing directory", fs::absolute("no/such/dir").string()},
      {"regular file", fs::absolute("outside.txt").string()},
      {"directory without the game", fs::absolute("empty").string()},
      {"program that cannot run", fs::absolute("notRunnable").string()},
      {"directory in the program's place", fs::absolute("dirNamed").string()},
      {"an option", "--verbose"},
  };
  const std::string before = kOtherSection;
  for (const auto& c : cases) {
    // Written anew for each case, so a change made by one cannot hide or cause a failure in the
    // next.
    korv3test::writeFile(plLobbyFilePath(), before);
    ProgramRun r = runProgram({c.arg});
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.err.find(c.arg), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(korv3test::readFile(plLobbyFilePath()), before) << c.what;
  }
  // With no registration file at all, none is made; asking for the usage makes none either.
  fs::remove(plLobbyFilePath());
  EXPECT_EQ(runProgram({"--verbose"}).status, 2);
  EXPECT_EQ(runProgram({"--help"}).status, 0);
  EXPECT_EQ(runProgram({"-h"}).status, 0);
  EXPECT_FALSE(fs::exists(plLobbyFilePath()));
}

TEST_F(LobbyReg, ASecondRunReplacesTheGameAndKeepsOtherApplications) {
  korv3test::writeFile(plLobbyFilePath(), kOtherSection);
  const std::string first = gameDir("first"), second = gameDir("second");
  ASSERT_EQ(runProgram({first}).status, 0);
  ASSERT_EQ(runProgram({second}).status, 0);
  auto apps = registered();
  // Two entries, not three: the second run replaced the game's entry from the first, and the
  // foreign one kept its place ahead of it.
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(plGuidText(apps[0].guid), "{01234567-89AB-CDEF-0001-020304050607}");
  EXPECT_EQ(apps[0].name, "Other Game");
  EXPECT_EQ(apps[0].commandLine, "-x");
  EXPECT_EQ(apps[0].path, "/other");
  EXPECT_EQ(apps[1].guid, kKorv3ApplicationGuid);
  EXPECT_EQ(apps[1].path, second);
}

TEST_F(LobbyReg, AFailedWriteLeavesThePreviousFileByteForByte) {
  // A write that fails part-way: the new file may not grow beyond 64 bytes.
  const std::string before = std::string(kOtherSection) + "# " + std::string(200, 'x') + "\n";
  korv3test::writeFile(plLobbyFilePath(), before);
  const std::string dir = gameDir("games/mechs");
  ProgramRun r = runProgram({dir}, ".", 64);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
  EXPECT_EQ(korv3test::readFile(plLobbyFilePath()), before);
  // The registration file must be alone in its directory: a partly written temporary file may not
  // stay behind.
  for (const auto& e : fs::directory_iterator(fs::path(plLobbyFilePath()).parent_path()))
    EXPECT_EQ(e.path().filename(), "lobby.reg") << "left behind: " << e.path();

  // A per-user directory that cannot be written (the superuser writes anywhere).
  if (::geteuid() == 0) return;
  const std::string home = fs::path(plLobbyFilePath()).parent_path().string();
  ::chmod(home.c_str(), 0555);
  // With mode 0555 the directory can be read and entered but no file can be created in it. The
  // mode is put back before the checks, so a failing check does not leave the directory locked.
  r = runProgram({dir});
  ::chmod(home.c_str(), 0755);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(korv3test::readFile(plLobbyFilePath()), before);
}

}  // namespace
