// The lobby's half: starts a registered application by its id.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "net/plLobby.h"
#include "net/plLobbyLocal.h"

namespace {

// The slot is shared with the registering half, so plLobbyLastError gives the text of whichever
// failed last on this thread.
std::string& lastError() { return plLobbyErrorSlot(); }

int32_t fail(int32_t code, std::string why) {
  lastError() = std::move(why);
  return code;
}

// "Korv3.exe" -> "Korv3": the program file under its name without the Windows extension.
std::string programName(std::string file) {
  if (file.size() >= 4 && ::strcasecmp(file.c_str() + file.size() - 4, ".exe") == 0) file.resize(file.size() - 4);
  return file;
}

}  // namespace

// After a successful start the child is not waited for; its id goes to `pid` when one is asked
// for.
int32_t plLobbyRunApplication(const plGuid& guid, std::span<const std::string> extraArgs, pid_t* pid) {
  lastError().clear();
  plLobbyApp app;
  if (!plLobbyFind(guid, &app))
    return fail(PL_DPERR_UNKNOWNAPPLICATION, plGuidText(guid) + " is not registered in " + plLobbyFilePath());
  if (!app.hasFile || !app.hasPath || app.file.empty())
    return fail(PL_DPERR_CANTCREATEPROCESS,
                "the registration of " + plGuidText(guid) + " names no program file or path");

  std::string dir = app.path;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  const std::string program = plPathNative(dir + "\\" + programName(app.file));
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
    return fail(PL_DPERR_CANTCREATEPROCESS, program + " is missing or cannot be run");
  // Without a current directory of its own the application starts in its program path.
  const std::string cwd = plPathNative(app.currentDirectory.empty() ? app.path : app.currentDirectory);

  std::vector<std::string> args{program};
  // Splits at spaces only: repeated spaces give no empty arguments, and quotes have no special
  // meaning.
  for (size_t p = 0; p < app.commandLine.size();) {
    size_t end = app.commandLine.find(' ', p);
    if (end == std::string::npos) end = app.commandLine.size();
    if (end > p) args.push_back(app.commandLine.substr(p, end - p));
    p = end + 1;
  }
  for (const std::string& a : extraArgs) args.push_back(a);
  // These pointers refer to the strings in `args`, which must not change from here until the exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child reports a failed chdir or exec through a pipe closed on a successful exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(PL_DPERR_CANTCREATEPROCESS, "no pipe for the new process");
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return fail(PL_DPERR_CANTCREATEPROCESS, "the process could not be created");
  }
  // All strings were built before the fork, so the child makes only plain system calls, which stay
  // allowed even if other threads held locks.
  if (child == 0) {
    ::close(report[0]);
    int err = 0;
    if (::chdir(cwd.c_str()) != 0)
      err = errno;
    else {
      ::execv(program.c_str(), argv.data());
      err = errno;
    }
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  // The parent has closed its own writing end, so the read ends with 0 bytes once the exec closes
  // the child's; otherwise it receives the child's errno.
  int err = 0;
  ssize_t n;
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  // The failed child is reaped here, so it does not linger as a zombie.
  if (n > 0) {
    ::waitpid(child, nullptr, 0);
    return fail(PL_DPERR_CANTCREATEPROCESS, program + " did not start in " + cwd + ": " + std::strerror(err));
  }
  if (pid) *pid = child;
  return PL_DP_OK;
}
