// The single text console (least version, in memory only): a scroll text of 25 lines and an
// edit line with the prompt "> ". While it exists it holds the keyboard's text hook and a
// pushed copy of the command map with its commands switched off, so typing triggers no game
// command. It draws nothing yet; the interface framework's console replaces it.
#pragma once

#include <cstdarg>
#include <deque>
#include <string>

class CQTwoDConsole {
 public:
  enum : int { kLines = 25, kEditSize = 512 };

  CQTwoDConsole();
  virtual ~CQTwoDConsole();
  CQTwoDConsole(const CQTwoDConsole&) = delete;
  CQTwoDConsole& operator=(const CQTwoDConsole&) = delete;

  // Formatted print: appended to the current line, each '\n' advancing; after the print the
  // line is advanced when it holds text, so every print ends on a fresh line.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void PrintV(const char* format, va_list args);
  // Ends the current output line (nothing when it is empty).
  void AdvanceLine();
  // The edit line, prompt included.
  const std::string& EditText() const { return edit_; }
  // A key press from the keyboard's text hook: Enter runs OnEnter, Esc OnEscape, Backspace
  // stops at the prompt, printable characters are appended.
  void OnChar(char ch, int key);
  // Keeps the edit line as the last entered line (in the scroll text) and starts a new one.
  virtual void OnEnter();
  // Clears the edit line back to the prompt.
  virtual void OnEscape();

  // The scroll text, oldest first (at most kLines).
  const std::deque<std::string>& Lines() const { return lines_; }
  static CQTwoDConsole* Current();

 protected:
  void PushLine(std::string line);

 private:
  std::deque<std::string> lines_;
  std::string current_;
  std::string edit_ = "> ";
  std::string recall_ = "> ";
  bool pushedMap_ = false;
};
