// File dialogs: answered by the test or cancelled until the game has a prompt of its own.
#include <cstdio>
#include <mutex>
#include <string>

#include "plCore.h"

namespace {

std::mutex gLock;
bool gHasAnswer = false;
std::string gAnswer;

bool takeAnswer(const plFileDialogRequest& request, std::string* out) {
  std::lock_guard<std::mutex> hold(gLock);
  if (!gHasAnswer) {
    std::fprintf(stderr, "%s: no file dialog on this platform; cancelled\n", request.title ? request.title : "File");
    return false;
  }
  gHasAnswer = false;
  *out = gAnswer;
  return true;
}

}  // namespace

bool plFileDialogSave(const plFileDialogRequest& request, std::string* path) {
  std::string answer;
  if (!path || !takeAnswer(request, &answer) || answer.empty()) return false;
  const size_t slash = answer.find_last_of("/\\");
  const size_t dot = answer.find_last_of('.');
  if (request.defaultExt && *request.defaultExt &&
      (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
    answer += request.defaultExt;
  *path = answer;
  return true;
}

bool plFileDialogOpen(const plFileDialogRequest& request, std::string* path) {
  std::string answer;
  if (!path || !takeAnswer(request, &answer) || !plFileExists(answer.c_str())) return false;
  *path = answer;
  return true;
}

void plFileDialogSetAnswer(const char* path) {
  std::lock_guard<std::mutex> hold(gLock);
  gHasAnswer = path != nullptr;
  gAnswer = path ? path : "";
}
