// A scripted run that waits for the game: the program plays an input script in a process of its
// own while the test watches its event log, and writes a flag file beside the program once an
// event passes the test's check; the script holds at a `file` line until then. Used where a
// script must act only after something that takes real time (a briefing's mission loading).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "playScenario.h"

namespace integrationtest {

class FlaggedScriptScenario : public PlayScenario {
 protected:
  // Plays `script` (play/ beside the tests) headless with the event log on and writes `flag` in
  // the program's folder when an event passes `when`; the program's status, -1 when it did not
  // end by itself within five minutes.
  int PlayFlagged(const std::string& script, const std::string& flag, const std::function<bool(const GameEvent&)>& when,
                  int frames, const std::vector<std::string>& env = {}) {
    std::filesystem::remove(EventsPath());
    std::vector<std::string> all = {home_,
                                    "KORV3_BACKEND=headless",
                                    "KORV3_INPUT_SCRIPT=" + PlayScriptPath(script),
                                    "KORV3_EXIT_AFTER_FRAMES=" + std::to_string(frames),
                                    "KORV3_EVENT_LOG=" + EventsPath(),
                                    "KORV3_RENDER_THREADS=2"};
    all.insert(all.end(), env.begin(), env.end());
    const pid_t pid = korv3test::StartChild({KORV3_PROGRAM}, bin_, all);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    bool flagged = false;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (!flagged)
        for (const GameEvent& e : Events())
          if (when(e)) {
            korv3test::writeFile(bin_ + "/" + flag, "yes\n");
            flagged = true;
            break;
          }
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The briefing's mission has loaded (its buttons light).
  static bool BriefingLoaded(const GameEvent& e) { return e.Kind() == "screen" && e["name"] == "briefing loaded"; }
};

}  // namespace integrationtest
