// plLobby: what a lobby needs of the machine. Three small services:
//
// - Libraries by name: a program asks for a library ("dsetup.dll") and an entry in it
//   ("DirectXRegisterApplicationA") by name, as it would load a shared library at run time.
//   The only library answered is the setup library below; tests put a fake of their own in
//   its place, one without the entry, or none.
// - The setup library's registration entry: stores an application's record in the per-user
//   lobby registration file "lobby.reg" (plUserDir, so KORV3_HOME moves it). The file is a
//   text file, one "[{GUID}]" section per application with a "key=value" line each for name,
//   file, commandline, path and currentdirectory. Registering a GUID again replaces its
//   section and keeps the others; the file is written whole or not at all.
// - The lobby's half: reads the file (as untrusted input: a damaged line is reported with
//   file and line and skipped) and starts a registered application by its GUID.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- application ids ---------------------------------------------------------------------------

struct plGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const plGuid&) const = default;
};

// "{50889200-2F90-11D3-95AF-0060089877F0}": braces, upper-case hexadecimal digits.
std::string plGuidText(const plGuid& guid);
// Reads the braced form (either letter case); false when the text is anything else.
bool plGuidParse(std::string_view text, plGuid* out);

// ---- libraries by name ---------------------------------------------------------------------------

struct plLibrary;
struct plLibraryEntry {
  const char* name;
  void* function;
};
// Loads a library by its file name (letter case ignored); null when there is none.
plLibrary* plLibraryLoad(const char* name);
// The entry of that name (exact case), null when the library has none.
void* plLibraryFind(plLibrary* library, const char* entry);
void plLibraryFree(plLibrary* library);
// Tests: answers `name` with these entries instead (an empty list: a library without
// entries); `present` false makes the library missing. plLibraryRestore undoes every override.
void plLibraryOverride(const char* name, std::span<const plLibraryEntry> entries, bool present = true);
void plLibraryRestore();

// ---- the setup library's registration entry ------------------------------------------------------

// The registration record as the setup library takes it: size 32 on the 32-bit platform, the
// text fields pointers in memory (the file holds their texts, the GUID in its braced form).
struct plDxRegisterApp {
  uint32_t size;
  uint32_t flags;
  const char* applicationName;
  const plGuid* guid;
  const char* filename;
  const char* commandLine;
  const char* path;
  const char* currentDirectory;
};
inline constexpr uint32_t PL_DXREGISTERAPP_SIZE = 32;
inline constexpr const char* PL_SETUP_LIBRARY = "dsetup.dll";
inline constexpr const char* PL_SETUP_REGISTER_ENTRY = "DirectXRegisterApplicationA";
// The entry's form: 1 when the record was stored, 0 otherwise.
using plDxRegisterAppFn = int (*)(void* window, const plDxRegisterApp* record);

// The setup library's entry: checks the record (size 32, every field present, no line break
// or NUL in a text, a path no longer than the platform allows) and stores it. 1 on success;
// 0 with the file unchanged otherwise, the reason in plLobbyLastError.
int plDxRegisterApplication(void* window, const plDxRegisterApp* record);
// Why the calling thread's last registration or launch failed ("" after a success).
const std::string& plLobbyLastError();

// ---- the registration file -------------------------------------------------------------------

struct plLobbyApp {
  plGuid guid;
  std::string name, file, commandLine, path, currentDirectory;
  bool hasFile = false, hasPath = false;
};
// The per-user lobby registration file ("<plUserDir>lobby.reg").
std::string plLobbyFilePath();
// Parses the text of a registration file. Each damaged line is described in *problems (when
// given) as "<fileName>:<line>: <what>" and skipped; sections with a damaged header are
// skipped whole. A GUID given twice: the later section holds.
std::vector<plLobbyApp> plLobbyParse(std::string_view text, std::string_view fileName,
                                     std::vector<std::string>* problems = nullptr);
// The text of a registration file holding these applications, in their order.
std::string plLobbyFormat(std::span<const plLobbyApp> apps);
// Reads the per-user file (an empty list when it does not exist); problems go to standard error.
std::vector<plLobbyApp> plLobbyRead();
// Finds the application of that GUID in the per-user file; false when it is not registered.
bool plLobbyFind(const plGuid& guid, plLobbyApp* out);

// ---- the lobby's half: launching ------------------------------------------------------------------

// Lobby results: 0 on success, failures negative in the form of the platform's result codes.
inline constexpr int32_t PL_DP_OK = 0;
inline constexpr int32_t PL_DPERR_CANTCREATEPROCESS = static_cast<int32_t>(0x8877000Eu);
inline constexpr int32_t PL_DPERR_UNKNOWNAPPLICATION = static_cast<int32_t>(0x88770415u);

// Starts the registered application of guid: "<path>/<file>" (".exe" dropped, found whatever
// its case) with the record's command line split at spaces, then extraArgs (the connection
// settings), in the record's current directory. PL_DP_OK with *pid (when given) set to the
// new process; PL_DPERR_UNKNOWNAPPLICATION when the GUID is not registered;
// PL_DPERR_CANTCREATEPROCESS when the record lacks a file or path, the program is missing or
// does not start. The reason is in plLobbyLastError.
int32_t plLobbyRunApplication(const plGuid& guid, std::span<const std::string> extraArgs, pid_t* pid);
