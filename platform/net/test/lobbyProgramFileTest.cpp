// The registration entry records the program file the directory holds, not the Windows name the
// record gives ("Korv3.exe"): the file a lobby starts and a player reads in lobby.reg. A file
// stored the old way ("file=Korv3.exe") still starts the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "core/plCore.h"
#include "net/plLobby.h"
#include "testSupport.h"

namespace {

const plGuid kGameId = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

void writeRunnable(const std::string& path) {
  korv3test::writeFile(path, "#!/bin/sh\necho started > started.txt\n");
  ::chmod(path.c_str(), 0755);
}

TEST(LobbyProgramFile, TheRegistrationNamesTheFileTheDirectoryHolds) {
  namespace fs = std::filesystem;
  const struct {
    const char* onDisk;  // the program in the directory, none when empty
    const char* stored;  // the file= line's value
  } cases[] = {
      {"korv3", "korv3"},          // the Windows extension dropped
      {"KORV3", "KORV3"},          // found whatever its case, stored as it is
      {"Korv3.exe", "Korv3.exe"},  // a file of that very name
      {"", "Korv3.exe"},           // nothing there: kept as given
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = fs::absolute("dir" + std::to_string(n++)).string();
    fs::create_directories(dir);
    if (*c.onDisk) writeRunnable(dir + "/" + c.onDisk);
    fs::remove(plLobbyFilePath());
    plDxRegisterApp r{32, 0, "Korvath 3", &kGameId, "Korv3.exe", "", dir.c_str(), dir.c_str()};
    ASSERT_EQ(plDxRegisterApplication(nullptr, &r), 1) << plLobbyLastError();
    plLobbyApp app;
    ASSERT_TRUE(plLobbyFind(kGameId, &app)) << c.onDisk;
    EXPECT_EQ(app.file, c.stored) << c.onDisk;
    EXPECT_NE(korv3test::readFile(plLobbyFilePath()).find(std::string("file=") + c.stored + "\n"), std::string::npos)
        << c.onDisk;
  }
}

TEST(LobbyProgramFile, ARegistrationStoredWithTheWindowsNameStillStarts) {
  namespace fs = std::filesystem;
  const std::string dir = fs::absolute("old").string();
  fs::create_directories(dir);
  writeRunnable(dir + "/korv3");
  korv3test::writeFile(plLobbyFilePath(),
                       "[{50889200-2F90-11D3-95AF-0060089877F0}]\nname=Korvath 3\nfile=Korv3.exe\n"
                       "commandline=\npath=" +
                           dir + "\ncurrentdirectory=" + dir + "\n");
  pid_t pid = 0;
  ASSERT_EQ(plLobbyRunApplication(kGameId, {}, &pid), PL_DP_OK) << plLobbyLastError();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(korv3test::readFile(dir + "/started.txt"), "started\n");
}

}  // namespace
