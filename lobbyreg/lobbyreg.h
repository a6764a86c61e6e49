// lobbyreg: registers the game program with the lobby service so that a lobby can start it.
// Run once by the installer with the game's directory; without one, its own directory.
#pragma once

#include <string_view>

#include "net/plLobby.h"

// The game's application id, the one its network play gives a lobby.
extern const plGuid kKorv3ApplicationGuid;

// Why a registration failed; 0 when the record was stored.
enum LobbyRegStatus : int {
  LOBBYREG_OK = 0,
  LOBBYREG_NO_LIBRARY = 1,   // the setup library cannot be loaded
  LOBBYREG_NO_ENTRY = 2,     // it has no registration entry
  LOBBYREG_NO_OWN_PATH = 3,  // the running program's own file name is unknown
  LOBBYREG_BAD_PATH = 4,     // a line break, a NUL or a path longer than the system allows
  LOBBYREG_NOT_STORED = 5,   // the entry did not store the record
};

// Loads the setup library by name, finds its registration entry by name, fills the 32-byte
// record (the program's own directory when path is empty) and hands it over. On a failure
// one line naming it goes to standard error.
int RegisterWithLobby(void* window, const plGuid& guid, const char* applicationName, std::string_view path,
                      const char* commandLine);

// The program: the arguments joined by single spaces are the path. The exit status.
int LobbyRegMain(int argc, char** argv);
