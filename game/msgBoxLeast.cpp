// The game's message boxes until the dialogs exist: each box is written to the error log and
// answered with OK.
#include <cstdarg>
#include <cstdio>

#include "msgBox.h"
#include "qUtil.h"

std::vector<GameMessageBoxRecord>& GameMessageBoxLog() {
  static std::vector<GameMessageBoxRecord> log;
  return log;
}

namespace {
int show(const char* caption, const char* text) {
  GameMessageBoxLog().push_back({caption, text});
  std::fprintf(stderr, "[game message box] %s: %s\n", caption, text);
  std::fflush(stderr);
  return 1;
}
}  // namespace

int GameMessageBoxArgs(int buttons, int captionId, int textId, plMsgArgs args) {
  char text[1024] = "";
  qLocFormatArgs(text, sizeof text, textId, args);
  const char* caption = qLocGetString(captionId);
  return show(caption ? caption : "", text);
}

int GameMessageBoxText(int buttons, const char* caption, const char* format, ...) {
  if (!caption || !format) return 0;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return show(caption, text);
}
