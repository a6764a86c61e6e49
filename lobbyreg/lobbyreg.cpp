// lobbyreg: fills the setup library's registration record for the game and hands it over.
#include "lobbyreg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "core/plCore.h"

const plGuid kKorv3ApplicationGuid = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

namespace {

int failWith(int status, const std::string& what) {
  std::fprintf(stderr, "lobbyreg: %s\n", what.c_str());
  return status;
}

// The directory of a program file: cut at its last '/' or '\', no trailing separator.
std::string directoryOf(const std::string& file) {
  size_t cut = file.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  if (cut == 0) return file.substr(0, 1);  // a program in the root directory
  return file.substr(0, cut);
}

}  // namespace

int RegisterWithLobby(void* window, const plGuid& guid, const char* applicationName, std::string_view path,
                      const char* commandLine) {
  // The path goes into one line of the registration file: refuse what would break it.
  if (path.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    return failWith(LOBBYREG_REFUSED, "the path holds a line break or a NUL");
  if (path.size() >= PATH_MAX)
    return failWith(LOBBYREG_REFUSED, "the path is longer than " + std::to_string(PATH_MAX - 1) + " characters");

  plLibrary* library = plLibraryLoad(PL_SETUP_LIBRARY);
  if (!library) return failWith(LOBBYREG_FAILED, std::string("no setup library ") + PL_SETUP_LIBRARY);
  auto reg = reinterpret_cast<plDxRegisterAppFn>(plLibraryFind(library, PL_SETUP_REGISTER_ENTRY));
  if (!reg) {
    plLibraryFree(library);
    return failWith(LOBBYREG_FAILED, std::string("no entry ") + PL_SETUP_REGISTER_ENTRY + " in " + PL_SETUP_LIBRARY);
  }
  std::string dir(path);
  if (dir.empty()) {
    dir = directoryOf(plProgramPath());
    if (dir.empty()) {
      plLibraryFree(library);
      return failWith(LOBBYREG_FAILED, "the program's own file name is unknown");
    }
  }
  plDxRegisterApp record{};
  record.size = PL_DXREGISTERAPP_SIZE;
  record.flags = 0;
  record.applicationName = applicationName;
  record.guid = &guid;
  record.filename = "Korv3.exe";
  record.commandLine = commandLine ? commandLine : "";
  record.path = dir.c_str();
  record.currentDirectory = dir.c_str();
  const int stored = reg(window, &record);
  plLibraryFree(library);
  if (!stored) {
    const std::string& why = plLobbyLastError();
    return failWith(LOBBYREG_FAILED, "the registration was not stored" + (why.empty() ? "" : ": " + why));
  }
  return LOBBYREG_OK;
}

bool LobbyRegIsGameDirectory(std::string_view dir) {
  if (dir.empty() || dir.find('\0') != std::string_view::npos) return false;
  std::string d(dir);
  struct stat st {};
  if (::stat(plPathNative(d).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  const std::string program = plPathNative(d + "\\" + kKorv3ProgramName);
  return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

int LobbyRegMain(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf(
        "usage: lobbyreg [game directory]\n"
        "Registers the game in the lobby registration file, so that a lobby can start it.\n"
        "Without a directory, the directory lobbyreg itself lies in is registered.\n");
    return LOBBYREG_OK;
  }
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) path += ' ';
    path += argv[i];
  }
  // What is given must be the game's directory: an option, a mistyped or missing directory or
  // a file elsewhere would register a game that a lobby can never start.
  if (!path.empty() && path.find_first_of("\n\r") == std::string::npos && path.size() < PATH_MAX &&
      !LobbyRegIsGameDirectory(path)) {
    std::fprintf(stderr,
                 "lobbyreg: %s is not a directory holding the game's program %s; nothing was registered\n"
                 "usage: lobbyreg [game directory] (none: the directory of lobbyreg itself)\n",
                 path.c_str(), kKorv3ProgramName);
    return LOBBYREG_REFUSED;
  }
  return RegisterWithLobby(nullptr, kKorv3ApplicationGuid, "Korvath 3", path, nullptr);
}
