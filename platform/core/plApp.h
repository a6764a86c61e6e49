// plApp: the application and frame-window classes of our own that the engine's application
// object and frame derive from, in place of the class library's. An application object is
// created once (statically or by main) and registers itself; plAppMain runs it.
#pragma once

#include <exception>
#include <string>

#include "core/plCore.h"

class plFrameWnd;

// Exceptions that the main loop turns into a fatal message box.
class plException : public std::exception {
 public:
  const char* what() const noexcept override { return "plException"; }
};
class plMemoryException : public plException {
 public:
  const char* what() const noexcept override { return "out of memory"; }
};
class plFileException : public plException {
 public:
  // Causes as the class library numbered them: 0 none, 1 generic, 2 file not found,
  // 3 bad path, 4 too many open files, 5 access denied, 6 invalid file, 7 remove current
  // dir, 8 directory full, 9 bad seek, 10 hardware, 11 sharing violation, 12 lock
  // violation, 13 disk full, 14 end of file.
  explicit plFileException(int cause) : cause_(cause) {}
  int cause() const { return cause_; }
  const char* what() const noexcept override { return "file error"; }

 private:
  int cause_;
};

class plWinApp {
 public:
  plWinApp();
  virtual ~plWinApp();
  plWinApp(const plWinApp&) = delete;
  plWinApp& operator=(const plWinApp&) = delete;

  // The one application object.
  static plWinApp* Current();

  virtual int InitInstance() { return 1; }
  // The message loop; the default pumps until the quit message.
  virtual int Run();
  // Called when the loop ends (or start-up fails); returns the program's exit code.
  virtual int ExitInstance() { return quitCode_; }
  // Takes and dispatches one message; 0 when it was the quit message.
  virtual int PumpMessage();
  virtual int PreTranslateMessage(const plMsg&) { return 0; }
  virtual int OnIdle(long) { return 0; }

  plFrameWnd* m_pMainWnd = nullptr;
  int argc_ = 0;
  char** argv_ = nullptr;

 protected:
  int quitCode_ = 0;
};

// A top-level window whose messages arrive as virtual calls.
class plFrameWnd {
 public:
  plFrameWnd() = default;
  virtual ~plFrameWnd();
  plFrameWnd(const plFrameWnd&) = delete;
  plFrameWnd& operator=(const plFrameWnd&) = delete;

  // Creates the window; false when it could not be made.
  bool Create(const char* className, const char* title, const plRect& rect);
  // Destroys the window (PL_MSG_DESTROY reaches OnDestroy); when it is the application's
  // main window, the quit message is posted, as the class library did.
  void DestroyWindow();
  void ShowWindow(bool show) { plWindowShow(hwnd_, show); }
  void SetWindowText(const char* title) { plWindowSetTitle(hwnd_, title); }
  plWindow GetSafeHwnd() const { return hwnd_; }

  // Handlers; the defaults do what the class library's did.
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnClose() { DestroyWindow(); }
  virtual void OnPaint() {}
  virtual void OnSize(int, int) {}
  virtual void OnMove(int, int) {}
  virtual void OnActivate(int state, bool minimized) {}
  virtual intptr_t OnMciNotify(intptr_t, intptr_t) { return 0; }
  virtual intptr_t OnMessage(const plMsg&) { return 0; }

 private:
  static intptr_t Proc(void* user, const plMsg& msg);
  plWindow hwnd_ = nullptr;
};

// Runs the registered application: InitInstance, then Run; returns the exit code.
int plAppMain(int argc, char** argv);
