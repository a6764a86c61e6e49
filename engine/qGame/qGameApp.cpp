// The application object: module start and stop, the main loop and the state stack.
#include <cstdio>
#include <new>

#include "core/plCore.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qError.h"
#include "qGame.h"
#include "qImage.h"
#include "qInput.h"
#include "qModel.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"

// Runs the main loop and a fixed-depth stack of game states. SwitchState, PushState and PopState
// only queue a command; while the application is active RunLoop takes one command per pass, and
// PerformCommand changes the stack and calls the states' Enter, Exit, Suspend and Resume. An
// active pass therefore performs one command or runs one Frame of the top state, not both.
// InitInstance makes the window that StartEngine hands to the modules before it queues the start
// state. Run wraps the loop and turns escaping exceptions into a message box and process exit.
CQGameApp* qGameGetApp() { return static_cast<CQGameApp*>(plWinApp::Current()); }

namespace {
qStateObserver stateObserver = nullptr;
// A pop on an empty stack has no state to name, so it is not passed on.
void noteState(const CQGameState* state, const char* change) {
  if (stateObserver && state) stateObserver(state->GetName(), change);
}
}  // namespace

void qGameSetStateObserver(qStateObserver observer) { stateObserver = observer; }

CQGameApp::CQGameApp() = default;

CQGameApp::~CQGameApp() {
  // The frame keeps a plain pointer back to this object; once it is null the frame's handlers do
  // nothing with the application.
  if (CQGameFrame* f = GetMainFrame()) f->app_ = nullptr;
  queue_.clear();
}

CQGameState* CQGameApp::GetTopState() const {
  if (stackIndex_ < 0 || stackIndex_ >= Q_STATE_STACK_DEPTH) return nullptr;
  return stack_[stackIndex_];
}

// Returns the top at queueing time, which is also the state that gets PrepareExit. Commands queued
// earlier run first, so the state that gets Exit may be another one.
CQGameState* CQGameApp::SwitchState(CQGameState* state, int arg) {
  CQGameState* top = GetTopState();
  auto cmd = std::make_unique<qStateCommand>();
  cmd->op = Q_STATE_SWITCH;
  cmd->state = state;
  cmd->arg = arg;
  queue_.push_back(std::move(cmd));
  if (top) top->PrepareExit();
  if (state) state->PrepareEnter();
  return top;
}

CQGameState* CQGameApp::PushState(CQGameState* state, int arg) {
  CQGameState* top = GetTopState();
  auto cmd = std::make_unique<qStateCommand>();
  cmd->op = Q_STATE_PUSH;
  cmd->state = state;
  cmd->arg = arg;
  queue_.push_back(std::move(cmd));
  if (state) state->PrepareEnter();
  return top;
}

// The argument reaches the Resume of the state uncovered by the pop.
CQGameState* CQGameApp::PopState(int arg) {
  CQGameState* top = GetTopState();
  auto cmd = std::make_unique<qStateCommand>();
  cmd->op = Q_STATE_POP;
  cmd->arg = arg;
  queue_.push_back(std::move(cmd));
  if (top) top->PrepareExit();
  return top;
}

int CQGameApp::Activate() {
  int old = active_;
  active_ = 1;
  return old;
}

int CQGameApp::Deactivate() {
  int old = active_;
  active_ = 0;
  return old;
}

int CQGameApp::OnMciNotify(intptr_t flags, intptr_t device) {
  qCdOnNotify(flags, device);
  if (CQGameState* top = GetTopState()) return top->OnMciNotify(static_cast<int>(flags), static_cast<int>(device));
  return 0;
}

int CQGameApp::InitInstance() {
  CQGameFrame* frame = CreateMainFrame();
  m_pMainWnd = frame;
  if (!frame) return 0;
  // Linked before the window is shown, because OnActivate ignores activation while app_ is null.
  frame->app_ = this;
  frame->ShowWindow(true);
  return 1;
}

int CQGameApp::StartEngine() {
  CQGameFrame* frame = GetMainFrame();
  if (InitEngine(frame ? frame->GetSafeHwnd() : nullptr)) {
    active_ = 1;
    SwitchState(startState_, 0);
    return 1;
  }
  ShutdownEngine();
  return ExitInstance();
}

namespace {
const char* passed(bool ok) { return ok ? "PASSED" : "FAILED"; }
}  // namespace

int CQGameApp::InitEngine(void* window) {
  qListPoolInit(0);
  qRdrInit(nullptr);
  std::printf("gModInit:  %s\n", passed(gModInit() == 0));
  std::printf("gClsInit:  %s\n", passed(gClsInit() == 0));
  std::printf("qEffInit:  %s\n", passed(qEffInit() == 0));
  std::printf("qRndrInit: %s\n", passed(qRndrInit() == 0));
  // Unlike its neighbours, qSndInit signals success with a nonzero value.
  std::printf("qSndInit:  %s\n", passed(qSndInit(window) != 0));
  std::printf("qUtlInit:  %s\n", passed(qUtlInit() == 0));
  std::printf("qWepInit:  %s\n", passed(qWepInit() == 0));
  std::printf("qImgInit:  %s\n", passed(qImgInit(nullptr, 1) == 0));
  if (qVidHardwareMode == 2) qInSetMouseCooperation(5);
  std::printf("qInInit:  %s\n", passed(qInInit(window, nullptr) == 0));
  // A redirected stdout is buffered, so without the flush a later crash could lose these lines.
  std::fflush(stdout);
  qTimerInit();
  qUtlSetEngineRunning(1);
  return 1;
}

// The list pool and the reader, started first, are ended last, in reverse order.
void CQGameApp::ShutdownEngine() {
  qInTerm();
  qImgShutdown();
  qUtlTerm();
  qRndrShutdown();
  qEffTerminate();
  qWepTerminate();
  qDecShutdown();
  gClsTerminate();
  gModShutdown();
  qSndShutdown();
  qRdrTerm();
  qListPoolTerm();
}

void CQGameApp::PerformCommand(const qStateCommand& cmd, CQGameState* top) {
  switch (cmd.op) {
    case Q_STATE_POP:
      if (top) top->Exit();
      if (stackIndex_ >= 0 && stackIndex_ < Q_STATE_STACK_DEPTH) stack_[stackIndex_] = nullptr;
      --stackIndex_;
      noteState(top, "popped");
      if (stackIndex_ < 0) {
        // Nothing is left to resume: report the underflow and leave the stack empty.
        Q_REPORT(QERR_FAILURE, "Stack Depth Underflow");
        // Popping the only state arrives here with -1; popping an empty stack arrives with -2 and
        // is brought back.
        stackIndex_ = -1;
        return;
      }
      if (stack_[stackIndex_]) stack_[stackIndex_]->Resume(cmd.arg);
      return;
    case Q_STATE_PUSH:
      if (!cmd.state) return;
      // Suspend precedes Enter, so a state that refuses leaves the old top suspended but still on
      // top, with no Resume.
      if (CQGameState* cur = GetTopState()) cur->Suspend(cmd.arg);
      if (cmd.state->Enter()) {
        ++stackIndex_;
        if (stackIndex_ >= Q_STATE_STACK_DEPTH) {
          Q_REPORT(QERR_FAILURE, "Stack Depth Overflow");
          // On a full stack the new state replaces the one in the last slot, which gets no Exit.
          stackIndex_ = Q_STATE_STACK_DEPTH - 1;
        }
        stack_[stackIndex_] = cmd.state;
        noteState(cmd.state, "pushed");
      }
      return;
    case Q_STATE_SWITCH:
      if (!cmd.state) return;
      if (top) top->Exit();
      // The first switch finds an empty stack at -1 and fills slot 0.
      if (stackIndex_ < 0) stackIndex_ = 0;
      if (stackIndex_ >= Q_STATE_STACK_DEPTH) stackIndex_ = Q_STATE_STACK_DEPTH - 1;
      if (cmd.state->Enter()) {
        stack_[stackIndex_] = cmd.state;
        noteState(cmd.state, "switched");
      } else if (top) {
        top->Enter();
      }
      return;
    default: return;
  }
}

int CQGameApp::RunLoop() {
  plThreadSetPriorityHighest();
  int inactiveFirst = 1;
  while (true) {
    // Waiting messages are drained before any timer, network or state work.
    if (plMsgPeek()) {
      if (!PumpMessage()) return ExitInstance();
      continue;
    }
    qTimerTick();
    qNetReceive(-1, 0);
    plAppNotePass();
    CQGameState* top = GetTopState();
    if (active_) {
      inactiveFirst = 1;
      if (!queue_.empty()) {
        std::unique_ptr<qStateCommand> cmd = std::move(queue_.front());
        queue_.pop_front();
        PerformCommand(*cmd, top);
        continue;
      }
      // Deactivating keeps further frames and commands from running; the loop itself ends when
      // PumpMessage returns 0 for the quit message.
      if (top && top->Frame()) {
        Deactivate();
        plMsgPostQuit(0);
      }
    } else {
      // Looks again because this pass may have posted a message, which should be handled before
      // idling and waiting.
      if (plMsgPeek()) continue;
      OnInactiveIdle(inactiveFirst);
      plMsgWait(idleWait_);
      inactiveFirst = 0;
    }
  }
}

// Does not return: qUtlFatalExit ends the process with status 1.
void CQGameApp::Fatal(const char* caption, const char* text) {
  plMessageBox(nullptr, text, caption, PL_MB_ICONHAND);
  qUtlFatalExit();
}

int CQGameApp::Run() {
  try {
    return RunLoop();
  } catch (const plMemoryException&) {
    Fatal("Memory Error", "Fatal out-of-memory error, Freeing some disk space may help");
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is a std::exception, so this handler must stay ahead of the general one.
    Fatal("Memory Error", "Fatal out-of-memory error, Freeing some disk space may help");
  } catch (const plFileException& e) {
    static const char* const kCauses[] = {
        "",
        "",
        "The file could not be located",
        "All or part of the path is invalid",
        "The permitted number of open files was exceeded.",
        "The file could not be accessed.",
        "There was an attempt to use an invalid file handle.",
        "The current working directory cannot be removed.",
        "There are no more directory entries.",
        "There was an error trying to set the file pointer.",
        "There was a hardware error.",
        "SHARE.EXE was not loaded, or a shared region was locked.",
        "There was an attempt to lock a region that was already locked.",
        "The disk is full.",
        "The end of file was reached.",
    };
    int cause = e.cause();
    // Cause 13 gives "The disk is full."; 99 lies outside 0 to 14 and gives "Unknown error".
    Fatal("File Error", (cause >= 0 && cause <= 14) ? kCauses[cause] : "Unknown error");
  } catch (const plException&) {
    Fatal("General Error", "Fatal error, please contact tech support");
  } catch (const std::exception&) {
    Fatal("General Error", "Fatal error, please contact tech support");
  }
  return 1;
}
