// Another program started by a test: in a folder of its own, with additions to the environment,
// and waited for.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace korv3test {

// Starts args[0] with its arguments in cwd, the environment's additions put first; its process id.
inline pid_t StartChild(const std::vector<std::string>& args, const std::string& cwd,
                        const std::vector<std::string>& env = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the child; its exit status, -1 when it did not exit by itself.
inline int WaitChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunChild(const std::vector<std::string>& args, const std::string& cwd,
                    const std::vector<std::string>& env = {}) {
  return WaitChild(StartChild(args, cwd, env));
}

}  // namespace korv3test
