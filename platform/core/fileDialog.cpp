// File dialogs: the game's own dialog (its runner), or the answer a test gave, else cancelled.
#include <cstdio>
#include <mutex>
#include <string>

#include "plCore.h"
#include "plFileDialog.h"

namespace {

// Covers the answer and the runner together, so a dialog on one thread never sees a half-set
// answer from another.
std::mutex gLock;
bool gHasAnswer = false;
std::string gAnswer;
plFileDialogRunner gRunner = nullptr;

enum class Answer { kNone, kGiven, kCancelled };

// A test's answer when one is waiting, else the runner's; kNone when neither can answer.
Answer take(const plFileDialogRequest& request, bool save, std::string* out) {
  plFileDialogRunner runner = nullptr;
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (gHasAnswer) {
      // An answer serves one dialog: clearing the flag under the lock sends the next request to
      // the runner.
      gHasAnswer = false;
      *out = gAnswer;
      return Answer::kGiven;
    }
    runner = gRunner;
  }
  // Runs with the lock released, so a runner may itself set an answer or a runner without
  // deadlock.
  if (runner) return runner(request, save, out) ? Answer::kGiven : Answer::kCancelled;
  std::fprintf(stderr, "%s: no file dialog on this platform; cancelled\n", request.title ? request.title : "File");
  return Answer::kNone;
}

}  // namespace

bool plFileDialogSave(const plFileDialogRequest& request, std::string* path) {
  std::string answer;
  if (!path || take(request, true, &answer) != Answer::kGiven || answer.empty()) return false;
  const size_t slash = answer.find_last_of("/\\");
  const size_t dot = answer.find_last_of('.');
  // The extension is appended as given, so it must bring its own dot. A dot before the last slash
  // belongs to a folder: "v1.2/level" with ".map" becomes "v1.2/level.map", while "level.txt"
  // stays.
  if (request.defaultExt && *request.defaultExt &&
      (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
    answer += request.defaultExt;
  *path = answer;
  return true;
}

bool plFileDialogOpen(const plFileDialogRequest& request, std::string* path) {
  std::string answer;
  if (!path || take(request, false, &answer) != Answer::kGiven || !plFileExists(answer.c_str())) return false;
  *path = answer;
  return true;
}

void plFileDialogSetAnswer(const char* path) {
  std::lock_guard<std::mutex> hold(gLock);
  // Null withdraws a waiting answer.
  gHasAnswer = path != nullptr;
  gAnswer = path ? path : "";
}

void plFileDialogSetRunner(plFileDialogRunner runner) {
  std::lock_guard<std::mutex> hold(gLock);
  gRunner = runner;
}
