// The lobby registration file and the lobby's half: ids, the reader on damaged files, the
// registration entry's refusals and the launch of a registered program with its errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "core/plCore.h"
#include "net/plLobby.h"
#include "testSupport.h"

namespace {

// The tests below also spell this id out as text, {50889200-2F90-11D3-95AF-0060089877F0}, inside
// registration files, so the number and the text must change together.
const plGuid kGame = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};
// The bytes 0 to 7 count up, so the text form ends in 0001-020304050607 and a swapped or misplaced
// byte would show.
const plGuid kOther = {0x01234567, 0x89AB, 0xCDEF, {0, 1, 2, 3, 4, 5, 6, 7}};

// Formatting gives upper-case digits in braces, while parsing takes lower-case digits too.
TEST(LobbyGuid, TextRoundTripAndRefusals) {
  EXPECT_EQ(plGuidText(kGame), "{50889200-2F90-11D3-95AF-0060089877F0}");
  plGuid g;
  ASSERT_TRUE(plGuidParse("{50889200-2f90-11d3-95af-0060089877f0}", &g));
  EXPECT_EQ(g, kGame);
  // One fault per string: empty, no braces, a digit short, a digit that is not hexadecimal, a plus
  // for a dash, a character after the end, round brackets.
  for (const char* bad : {"", "50889200-2F90-11D3-95AF-0060089877F0", "{50889200-2F90-11D3-95AF-0060089877F}",
                          "{50889200-2F90-11D3-95AF-0060089877FG}", "{50889200+2F90-11D3-95AF-0060089877F0}",
                          "{50889200-2F90-11D3-95AF-0060089877F0}x", "(50889200-2F90-11D3-95AF-0060089877F0)"})
    EXPECT_FALSE(plGuidParse(bad, &g)) << bad;
}

TEST(LobbyFile, DamagedLinesAreReportedWithTheirLineAndSkipped) {
  // The numbers on the right are the line numbers the problem list is checked against, so adding
  // or removing a line here shifts the expected values below.
  const std::string text =
      "# comment\n"                                 // 1
      "stray=value\n"                               // 2 outside any section
      "[{50889200-2F90-11D3-95AF-0060089877F0}]\n"  // 3
      "name=Korvath 3\r\n"                          // 4 (a Windows line end is fine)
      "file=Korv3.exe\n"                            // 5
      "no equals sign\n"                            // 6
      "colour=blue\n"                               // 7 unknown key
      "path=/games/mechs\n"                         // 8
      "currentdirectory=/games/mechs\n"             // 9
      "[{not-a-guid}]\n"                            // 10 damaged header: section skipped
      "path=/nowhere\n"                             // 11
      "[{01234567-89AB-CDEF-0001-020304050607}]\n"  // 12
      "name=Other\rApp\n"                           // 13 a carriage return inside
      "path=/other\n";                              // 14
  std::vector<std::string> problems;
  auto apps = plLobbyParse(text, "lobby.reg", &problems);
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].guid, kGame);
  EXPECT_EQ(apps[0].name, "Korvath 3");
  EXPECT_EQ(apps[0].file, "Korv3.exe");
  // The path=/nowhere line follows a damaged header. It must not fall back into this section, nor
  // count as a problem of its own.
  EXPECT_EQ(apps[0].path, "/games/mechs");
  EXPECT_EQ(apps[0].currentDirectory, "/games/mechs");
  EXPECT_EQ(apps[1].guid, kOther);
  // A carriage return inside a value loses the whole line, so the name is empty and not "Other";
  // the path on the next line is still read.
  EXPECT_EQ(apps[1].name, "");
  EXPECT_FALSE(apps[1].hasFile);
  EXPECT_EQ(apps[1].path, "/other");
  std::vector<std::string> lines;
  // Cuts a problem down to "file:line". The colon after "lobby.reg" is at index 9, so a search
  // from 10 finds the one after the number: "lobby.reg:10:..." becomes "lobby.reg:10". A file name
  // of another length needs another start.
  for (const std::string& p : problems) lines.push_back(p.substr(0, p.find(':', 10)));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"lobby.reg:2", "lobby.reg:6", "lobby.reg:7", "lobby.reg:10", "lobby.reg:13"}));
}

TEST(LobbyFile, ValuesAreKeptAsGivenThroughAWriteAndARead) {
  std::vector<plLobbyApp> apps(2);
  apps[0].guid = kGame;
  // Outer and doubled spaces, an equals sign, backslashes and trailing separators are what a
  // reader that trims, splits or unescapes would change.
  apps[0].name = " spaced  name ";
  apps[0].file = "Korv3.exe";
  apps[0].hasFile = true;
  apps[0].commandLine = "-a=b \\x";
  apps[0].path = "C:\\Games\\Mechs\\";
  apps[0].hasPath = true;
  apps[0].currentDirectory = "/trailing/";
  apps[1].guid = kOther;
  // Brackets open a section only at the start of a line; here they follow "name=". This record
  // also leaves file and path unset, which must come back as absent.
  apps[1].name = "[not a header]";
  auto back = plLobbyParse(plLobbyFormat(apps), "x", nullptr);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].guid, apps[i].guid);
    EXPECT_EQ(back[i].name, apps[i].name);
    EXPECT_EQ(back[i].file, apps[i].file);
    EXPECT_EQ(back[i].hasFile, apps[i].hasFile);
    EXPECT_EQ(back[i].commandLine, apps[i].commandLine);
    EXPECT_EQ(back[i].path, apps[i].path);
    EXPECT_EQ(back[i].hasPath, apps[i].hasPath);
    EXPECT_EQ(back[i].currentDirectory, apps[i].currentDirectory);
  }
}

TEST(LobbyFile, RegistrationEntryRefusesRecordsThatWouldDamageTheFile) {
  // PATH_MAX counts the closing null, so a path of that many characters is already one too long.
  const std::string longPath(PATH_MAX, 'p');
  struct Case {
    const char* what;
    uint32_t size;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"size 31", 31, "Korvath 3", "/games"},
      {"no name", 32, nullptr, "/games"},
      {"line break in name", 32, "Korvath\n3", "/games"},
      {"carriage return in path", 32, "Korvath 3", "/ga\rmes"},
      {"empty path", 32, "Korvath 3", ""},
      {"path too long", 32, "Korvath 3", longPath.c_str()},
  };
  for (const Case& c : cases) {
    // The path doubles as the current directory, so the path cases do not tell which of the two
    // fields was refused.
    plDxRegisterApp r{c.size, 0, c.name, &kGame, "Korv3.exe", "", c.path, c.path};
    EXPECT_EQ(plDxRegisterApplication(nullptr, &r), 0) << c.what;
    EXPECT_FALSE(plLobbyLastError().empty()) << c.what;
    // Holds only if no registration file exists when the test starts; a refused record must not
    // create one.
    EXPECT_FALSE(plFileExists(plLobbyFilePath().c_str())) << c.what;
  }
}

// Registers the game in dir with a command line; the program file is made by the test.
void registerGame(const std::string& dir, const char* commandLine, const char* currentDirectory = nullptr) {
  plDxRegisterApp r{32,          0,           "Korvath 3", &kGame,
                    "Korv3.exe", commandLine, dir.c_str(), currentDirectory ? currentDirectory : dir.c_str()};
  // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
  ASSERT_EQ(plDxRegisterApplication(nullptr, &r), 1) << plLobbyLastError();
}

void writeProgram(const std::string& path, const std::string& body, mode_t mode) {
  korv3test::writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), mode);
}

TEST(LobbyLaunch, StartsTheRegisteredProgramInItsDirectoryWithItsArguments) {
  namespace fs = std::filesystem;
  const std::string dir = fs::absolute("game").string();
  const std::string work = fs::absolute("work").string();
  fs::create_directories(work);
  // The record names "Korv3.exe"; the program on disk is found whatever its case.
  writeProgram(dir + "/KORV3", "pwd > launched.txt; for a in \"$@\"; do echo \"$a\" >> launched.txt; done\n", 0755);
  // The two spaces must not yield an empty argument, and the working directory differs from the
  // program's so that the two cannot be confused.
  registerGame(dir, "-a  b", work.c_str());
  const std::string extra[] = {"--connect=127.0.0.1:2300"};
  pid_t pid = 0;
  ASSERT_EQ(plLobbyRunApplication(kGame, extra, &pid), PL_DP_OK) << plLobbyLastError();
  ASSERT_GT(pid, 0);
  int status = 0;
  // The script may still be running when the launch returns, so its output is read only after it
  // has ended.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The first line is the script's working directory, then come the registered arguments, then the
  // caller's extra ones.
  EXPECT_EQ(korv3test::readFile(work + "/launched.txt"), work + "\n-a\nb\n--connect=127.0.0.1:2300\n");
}

TEST(LobbyLaunch, ErrorsNameTheFault) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    bool registered;
    bool program;
    mode_t mode;
    // Null means the game's own directory, through registerGame.
    const char* currentDirectory;
    int32_t expected;
  };
  const Case cases[] = {
      {"unregistered id", false, false, 0755, nullptr, PL_DPERR_UNKNOWNAPPLICATION},
      {"directory without the program", true, false, 0755, nullptr, PL_DPERR_CANTCREATEPROCESS},
      {"program not executable", true, true, 0644, nullptr, PL_DPERR_CANTCREATEPROCESS},
      {"current directory missing", true, true, 0755, "/nonexistent/korv3-dir", PL_DPERR_CANTCREATEPROCESS},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh directory per case keeps a script written for one case from being found by the next.
    const std::string dir = fs::absolute("case" + std::to_string(n++)).string();
    fs::create_directories(dir);
    fs::remove(plLobbyFilePath());
    // Written before registering, because registration looks in the directory for the program's
    // name.
    if (c.program) writeProgram(dir + "/korv3", "exit 0\n", c.mode);
    if (c.registered) registerGame(dir, "", c.currentDirectory);
    // A value no launch returns, to show that a failure leaves the caller's variable alone.
    pid_t pid = -1;
    EXPECT_EQ(plLobbyRunApplication(kGame, {}, &pid), c.expected) << c.what;
    EXPECT_EQ(pid, -1) << c.what;
    EXPECT_FALSE(plLobbyLastError().empty()) << c.what;
  }
}

TEST(LobbyLaunch, ASectionWithoutFileOrPathCannotBeLaunchedButOthersCan) {
  korv3test::writeFile(plLobbyFilePath(),
                       "[{01234567-89AB-CDEF-0001-020304050607}]\nname=Other\npath=/bin\n"
                       "[{50889200-2F90-11D3-95AF-0060089877F0}]\nfile=sh\n");
  EXPECT_EQ(plLobbyRunApplication(kOther, {}, nullptr), PL_DPERR_CANTCREATEPROCESS);
  EXPECT_NE(plLobbyLastError().find("no program file or path"), std::string::npos) << plLobbyLastError();
  // This section has a file but no path. "sh" is a program the system's search path normally
  // finds, so a launch that fell back on that search would succeed here.
  EXPECT_EQ(plLobbyRunApplication(kGame, {}, nullptr), PL_DPERR_CANTCREATEPROCESS);
}

}  // namespace
