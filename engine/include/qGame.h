// qGame: the engine's application object with its main loop and stack of game states, and
// the engine frame window with the log files.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/plApp.h"

class CQGameApp;

// ---------------------------------------------------------------------------------------
// Game states
// ---------------------------------------------------------------------------------------

// The interface of every screen and mode. States are static objects that live for the
// whole run; the application's stack only points at them.
class CQGameState {
 public:
  explicit CQGameState(const char* name);
  virtual ~CQGameState();
  CQGameState(const CQGameState&) = delete;
  CQGameState& operator=(const CQGameState&) = delete;

  const char* GetName() const { return name_.get(); }

  // Every activation change, with the activation state (0 inactive).
  virtual void OnActivate(int activation) {}
  // On the target at the moment a push or switch to it is queued.
  virtual void PrepareEnter() {}
  // When a queued push or switch is performed; nonzero = the state accepts.
  virtual int Enter() { return 1; }
  // Once per pass while active with no command queued; nonzero quits the program.
  virtual int Frame() { return 0; }
  // On the current top at the moment a pop or switch is queued.
  virtual void PrepareExit() {}
  // On the old top when a queued pop or switch is performed.
  virtual void Exit() {}
  // On the current top when a queued push is performed.
  virtual void Suspend(int arg) {}
  // On the new top after a queued pop is performed.
  virtual void Resume(int arg) {}
  // For every MCI notification.
  virtual int OnMciNotify(int flags, int device) { return 1; }

 private:
  std::unique_ptr<char[]> name_;
};

// A queued state command.
struct qStateCommand {
  uint32_t reserved = 0;
  uint32_t op = 0;  // 1 pop, 2 push, 3 switch
  CQGameState* state = nullptr;
  int arg = 0;
};
enum { Q_STATE_POP = 1, Q_STATE_PUSH = 2, Q_STATE_SWITCH = 3 };
enum { Q_STATE_STACK_DEPTH = 16 };

// Called after each performed stack change with the state it concerns (the one pushed,
// switched to, or popped) and "pushed", "popped" or "switched"; null stops it.
using qStateObserver = void (*)(const char* state, const char* change);
void qGameSetStateObserver(qStateObserver observer);

// ---------------------------------------------------------------------------------------
// The engine frame window
// ---------------------------------------------------------------------------------------

// The main window the display, input and sound modules attach to. Constructing it opens the
// log files <name>.err and <name>.out and resets the video state.
class CQGameFrame : public plFrameWnd {
 public:
  explicit CQGameFrame(const char* name);
  ~CQGameFrame() override;

  // The caption used while the window is created, before the game sets its title.
  virtual const char* GetCompanyName() const;
  // Re-reads the window's client rectangle into the video module while the engine draws.
  void UpdateVideoRect();

  CQGameApp* app_ = nullptr;  // set by the application's InitInstance

  int OnCreate() override;
  void OnDestroy() override;
  void OnClose() override;
  void OnPaint() override;
  void OnSize(int width, int height) override;
  void OnMove(int x, int y) override;
  void OnActivate(int state, bool minimized) override;
  intptr_t OnMciNotify(intptr_t flags, intptr_t device) override;
};

// ---------------------------------------------------------------------------------------
// The application object
// ---------------------------------------------------------------------------------------

class CQGameApp : public plWinApp {
 public:
  CQGameApp();
  ~CQGameApp() override;

  // The main frame (made by CreateMainFrame).
  CQGameFrame* GetMainFrame() const { return static_cast<CQGameFrame*>(m_pMainWnd); }
  // The state at the stack index, null when the index is outside 0..15.
  CQGameState* GetTopState() const;
  // Queue a switch, push or pop; each returns the top at the time of the call.
  CQGameState* SwitchState(CQGameState* state, int arg);
  CQGameState* PushState(CQGameState* state, int arg);
  CQGameState* PopState(int arg);
  // Starts the modules and queues the switch to the start state; 1 on success.
  int StartEngine();

  int InitInstance() override;
  int Run() override;

  // Set the active flag; return its previous value.
  virtual int Activate();
  virtual int Deactivate();
  // Starts the engine modules; the base always returns 1.
  virtual int InitEngine(void* window);
  // Stops them.
  virtual void ShutdownEngine();
  // CD-audio handler, then the top state's OnMciNotify (0 when the stack is empty).
  virtual int OnMciNotify(intptr_t flags, intptr_t device);
  // Every inactive pass; first is 1 on the first after an active pass.
  virtual void OnInactiveIdle(int first) {}
  // Makes the frame window.
  virtual CQGameFrame* CreateMainFrame() = 0;

  // Inspection.
  int GetStackIndex() const { return stackIndex_; }
  CQGameState* GetStackSlot(int i) const { return (i >= 0 && i < Q_STATE_STACK_DEPTH) ? stack_[i] : nullptr; }
  int IsActive() const { return active_; }
  size_t QueuedCommands() const { return queue_.size(); }

 protected:
  CQGameState* startState_ = nullptr;
  int stackIndex_ = -1;
  int active_ = 0;
  CQGameState* stack_[Q_STATE_STACK_DEPTH] = {};
  uint32_t idleWait_ = 100;
  std::deque<std::unique_ptr<qStateCommand>> queue_;

 private:
  void PerformCommand(const qStateCommand& cmd, CQGameState* top);
  void Fatal(const char* caption, const char* text);
  int RunLoop();
};

// The application object, as the class library's global accessor gave it.
CQGameApp* qGameGetApp();

// ---------------------------------------------------------------------------------------
// Log files, the main window handle and the engine-running flag
// ---------------------------------------------------------------------------------------

// The main window, owner of message boxes everywhere.
extern plWindow qUtlMainWnd;
// Opens <name>.err and <name>.out as standard error and output (falling back to brelk.err
// and brelk.out in the temporary directory), each starting "File started\n---\n". A null
// name only clears qUtlMainWnd.
void qUtlRedirectOutput(const char* name);
void qUtlSetEngineRunning(int on);
// 0 while the video module's hardware switch holds 2, else the engine-running flag.
int qUtlIsEngineDrawing();
// Fatal end: flushes the logs and ends the process with a nonzero status.
[[noreturn]] void qUtlFatalExit();
