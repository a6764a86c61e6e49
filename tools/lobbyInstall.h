// The installer's lobby step: the game is registered for lobby launches from the run
// directory. The registration program runs only when the game's registration is missing or
// names another directory, so a second install changes nothing.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "net/plLobby.h"

extern char** environ;

// 0 when the registration of guid names dir (already, or after running `lobbyreg dir`);
// 1 with a line on standard error when the registration program failed or did not start.
inline int installLobbyRegistration(const plGuid& guid, const std::string& dir, const std::string& lobbyreg) {
  plLobbyApp app;
  if (plLobbyFind(guid, &app) && app.hasPath && app.path == dir) return 0;
  std::string program = lobbyreg, arg = dir;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "installer: %s cannot be started\n", lobbyreg.c_str());
    return 1;
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "installer: %s did not register %s for lobby launches\n", lobbyreg.c_str(), dir.c_str());
    return 1;
  }
  return 0;
}
