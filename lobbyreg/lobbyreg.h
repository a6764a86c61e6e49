// lobbyreg: registers the game program with the lobby service so that a lobby can start it.
// Run once by the installer with the game's directory; without one, its own directory.
#pragma once

#include <string_view>

#include "net/plLobby.h"

// The game's application id, the one its network play gives a lobby.
extern const plGuid kKorv3ApplicationGuid;

// The outcome of a registration, also the program's exit status.
enum LobbyRegStatus : int {
  LOBBYREG_OK = 0,       // the record was stored
  LOBBYREG_FAILED = 1,   // no setup library, no registration entry in it, no file name of our
                         // own, or the entry did not store the record
  LOBBYREG_REFUSED = 2,  // the path is no directory holding the game's program, or holds a
                         // line break or a NUL, or is longer than the system allows
};

// The game's program file in a directory ("Korv3.exe" without the Windows extension, found
// whatever its case).
inline constexpr const char* kKorv3ProgramName = "korv3";

// Loads the setup library by name, finds its registration entry by name, fills the 32-byte
// record (the program's own directory when path is empty) and hands it over. On a failure
// one line naming it goes to standard error.
int RegisterWithLobby(void* window, const plGuid& guid, const char* applicationName, std::string_view path,
                      const char* commandLine);

// Whether dir is a directory holding the game's program (a regular file that can be run).
bool LobbyRegIsGameDirectory(std::string_view dir);

// The program: the arguments joined by single spaces are the path; none registers the
// program's own directory. A path that is no directory holding the game's program is refused
// with a line naming it on standard error, and nothing is written. "--help" or "-h" alone prints
// the usage on standard output and registers nothing (status 0). The exit status.
int LobbyRegMain(int argc, char** argv);
