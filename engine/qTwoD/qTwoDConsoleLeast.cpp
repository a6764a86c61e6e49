// The least text console: lines in memory, the edit line, the text hook and the command map.
#include "qTwoDConsoleLeast.h"

#include <cstdio>
#include <vector>

#include "qInput.h"

namespace {

// Collects printed text into a bounded list of lines and typed characters into a separate edit
// line, all in memory. The constructor installs the text hook and may push a command map, which
// the destructor undoes. Printed text gathers in current_ until a newline or the end of the print
// moves it to lines_, while OnChar changes edit_ until Enter pushes that too.
CQTwoDConsole* gConsole = nullptr;

enum : int { kKeyEsc = 0x01, kKeyBackspace = 0x0E, kKeyEnter = 0x1C, kKeyPadEnter = 0x9C };

void textHook(char ch, int key, void* context) { static_cast<CQTwoDConsole*>(context)->OnChar(ch, key); }

}  // namespace

CQTwoDConsole::CQTwoDConsole() {
  gConsole = this;
  if (qInCmdMapCurrent()) {
    if (CQCmdMap* copy = qInCmdMapPush(nullptr)) {
      copy->enabled = 0;
      // Remembered so that the destructor pops exactly what was pushed here.
      pushedMap_ = true;
    }
  }
  qInSetTextHook(textHook, this);
}

CQTwoDConsole::~CQTwoDConsole() {
  qInSetTextHook(nullptr, nullptr);
  if (pushedMap_) qInCmdMapPop();
  if (gConsole == this) gConsole = nullptr;
}

CQTwoDConsole* CQTwoDConsole::Current() { return gConsole; }

void CQTwoDConsole::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintV(format, args);
  va_end(args);
}

void CQTwoDConsole::PrintV(const char* format, va_list args) {
  // Measuring uses up an argument list, so it works on a copy and args stays fresh for the real
  // formatting.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return;
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  for (int i = 0; i < n; ++i) {
    if (text[static_cast<size_t>(i)] == '\n')
      PushLine(std::move(current_)), current_.clear();
    else
      current_ += text[static_cast<size_t>(i)];
  }
  AdvanceLine();
}

void CQTwoDConsole::AdvanceLine() {
  if (current_.empty()) return;
  PushLine(std::move(current_));
  // A moved-from string has unspecified contents, so it is cleared before reuse.
  current_.clear();
}

void CQTwoDConsole::PushLine(std::string line) {
  lines_.push_back(std::move(line));
  while (lines_.size() > kLines) lines_.pop_front();
}

void CQTwoDConsole::OnChar(char ch, int key) {
  // Only the low byte is compared: 0x11C counts as 0x1C, Enter.
  const int scan = key & 0xFF;
  if (scan == kKeyEnter || scan == kKeyPadEnter || ch == '\r' || ch == '\n') {
    OnEnter();
  } else if (scan == kKeyEsc) {
    OnEscape();
  } else if (scan == kKeyBackspace || ch == '\b') {
    // The first two characters are the prompt and are never removed.
    if (edit_.size() > 2) edit_.pop_back();
  } else if (static_cast<unsigned char>(ch) >= 32 && ch != 127 && edit_.size() < kEditSize - 1) {
    edit_ += ch;
  }
}

void CQTwoDConsole::OnEnter() {
  recall_ = edit_;
  // Unfinished output goes out first, so it stands above the entered line.
  AdvanceLine();
  if (edit_.size() > 2) PushLine(edit_);
  edit_ = "> ";
}

void CQTwoDConsole::OnEscape() { edit_ = "> "; }
