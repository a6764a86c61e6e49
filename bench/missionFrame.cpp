// KORV3_BENCH_OWN_MAIN
// The sample mission played by the game itself, headless, from a fixed script: the steps of
// data/sample/campaign.keys (C on the main menu, a new pilot, the movies skipped) into the
// mission, then a stretch of the mission with the script's clock (1/30 s a frame). The frames
// of that stretch are timed with the wall clock: the software rasteriser on one core and on
// every core, and the hardware path (the GL device on llvmpipe) twice: drawn to a window (the
// SDL window, its GL context presented with vsync off; in an Xvfb display started here when no
// display is set) and offscreen (the headless run, its picture read back every frame).
//
// On one core the AI's share: the sample mission and an instant-action battle of two full lances
// (data/sample/battle.keys: four threnns a side and the mobile field base). Both sides of a
// comparison start from the same frame of the same world: the game plays the mission with the
// AI on and forks two copies of itself, one playing on with the AI on, the other with it held
// off. The two take turns a frame at a time (what else runs on the core slows both alike), each
// timed by its own thread's processor time (other programs and the fork's first page copies
// left out), the copy that starts alternating. Two comparisons of each mission:
// - the next second: pairs of copies at 30 points of a minute of play, each playing 30 frames;
//   the AI's own thinking, aiming and fire in the frames that a battle really has;
// - the whole minute: one pair from the frame the AI comes on, played for a minute in blocks
//   of 60 frames; the battle fought (the mechs walking, shooting, burning) against the mechs
//   standing still.
// Each line gives the median over the pairs or blocks of the AI's cost in percent of the frame
// with it held off, and the quartiles; KORV3_BENCH_AI_PAIRS=1 lists each figure.
//
// The software path across the cores and the video modes: the campaign's densest mission (its
// fourth: the base's guard along the road), reached by winning the missions before it at once,
// at 800 x 600 and at the largest mode, 1600 x 1200, on one core and on every core; and the
// every-core frames shown full screen on a 1920 x 1080 display (an Xvfb display started for the
// run; the sdl backend scales the picture to fit) against the same frames headless. Each line
// gives the figures, their ratio, and the share of the frames' time the backend's present took. Under
// callgrind (valgrind --tool=callgrind --instr-atstart=no) each copy counts the instructions of
// its timed frames alone and dumps them labelled "ai-on" or "ai-off"; the frame-rate runs count
// their timed frames and dump them labelled "frames" (KORV3_BENCH_SOFTWARE_ONLY=1: the software
// path's alone, the one-core run's first).
// "Every core" is every core of the process's affinity mask (under taskset, the cores given).
// Needs the run tree (`make bench` builds it).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

#include "core/plApp.h"
#include "core/plCore.h"
#include "core/plRegistry.h"
#include "gl/plGl.h"
#include "input/plInputScript.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qInput.h"
#include "qRender.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/scriptLines.h"
#include "shell/states.h"
#include "video/plVideo.h"
#include "world/aiSwitch.h"
#include "world/mission.h"
#include "world/objective.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of the calling thread so far, in seconds: on a core shared with other
// programs it leaves out the time they ran, and the sound feeder's work.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The processor time of every thread of the process so far, in seconds (the hardware path's
// rasteriser threads too): a frame's whole cost, which other programs on the machine do not
// change as they change its wall-clock time.
double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kWarmFrames = 30;
constexpr int kTimedFrames = 600;

// The AI comparison: pairs of copies of the game, one playing with the AI on, the other with
// it held off, at `points` points of the mission `gap` frames apart. Each copy plays kCopySkip
// frames untimed (the pages it shares with the game are copied as it first writes them), then
// `frames` timed ones in blocks of `block`, each block a figure of its own.
struct AiPlan {
  int points, gap, frames, block;
};
constexpr int kCopySkip = 4;
// The AI's own work: the next second from 30 points of a minute of play.
constexpr AiPlan kNextSecond{30, 60, 30, 30};
// The battle fought: a minute with the AI on against the same minute with it held off from the
// first frame (the mechs standing, nobody firing), in blocks of two seconds.
constexpr AiPlan kWholeMinute{1, 1, 1800, 60};
constexpr int kMaxBlocks = 100;
static_assert(kNextSecond.frames / kNextSecond.block <= kMaxBlocks &&
              kWholeMinute.frames / kWholeMinute.block <= kMaxBlocks);

// The side of the comparison a forked copy plays, and its turns: it plays a frame when it reads
// a byte from `turn` and hands the next one to the other copy by writing to `handOver`.
struct Copy {
  bool active = false;
  bool aiOff = false;
  uint64_t from = 0;  // the pass it was forked at
  double blockStart = 0.0;
  int turn = -1, handOver = -1;
  int result = -1;  // where its figures go
  // What it sends, in one write: its side, the count of blocks and each block's processor time
  // per frame, in microseconds.
  double out[2 + kMaxBlocks] = {};
  int blocks = 0;
};

// The processor time per frame, in microseconds, of the copies' blocks, in pairs.
struct Pairs {
  AiPlan plan{0, 0, 0, 0};  // none: no comparison
  int done = 0;
  std::vector<double> on, off;
  Copy copy;  // set in a copy
};

struct Run {
  int stage = 1;  // 1 on the way to the mission (the script), 2 in the mission, 3 timing, 4 done
  uint64_t at = 0;
  // The campaign's mission to time: the ones before it are won at once on the way (their
  // objectives met, the end command), the result screen's CONTINUE and the briefing's L.
  int mission = 1;
  uint64_t clickAt = 0, loadedAt = 0;
  int reached = 0;                                  // the campaign record's mission when the timing began
  double presentStart = 0.0, presentSeconds = 0.0;  // the backend's present, over the timed frames
  int frames = 0;
  Clock::time_point start;
  double seconds = 0.0;
  double cpuStart = 0.0, cpuSeconds = 0.0;  // the main thread's processor time of the timed frames
  double allStart = 0.0, allSeconds = 0.0;  // every thread's
  bool hardware = false;                    // the hardware path was in use
  bool window = false;                      // the device drew to the window
  Pairs pairs;                              // the AI on against held off
};

// A copy's turn: the other copy plays a frame, then this one. A copy whose other has gone (its
// mission ended early) leaves too.
void takeTurns(const Copy& c) {
  const char token = 1;
  if (write(c.handOver, &token, 1) != 1) _exit(1);
  char got = 0;
  if (read(c.turn, &got, 1) != 1) _exit(1);
}

// A pass of a copy: the clock starts after its untimed frames, each block's time is kept, and
// at the end the copy sends its figures, hands the last turn over and leaves at once (nothing
// of the game's is shut down or flushed twice).
void onCopyPass(Copy& c, const AiPlan& plan, uint64_t pass) {
  if (c.aiOff) AiDisable();
  const uint64_t played = pass - c.from;
  if (played == kCopySkip) {
    CALLGRIND_ZERO_STATS;
    c.blockStart = threadSeconds();
  } else if (played > kCopySkip && (played - kCopySkip) % plan.block == 0) {
    const double now = threadSeconds();
    c.out[2 + c.blocks++] = (now - c.blockStart) * 1e6 / plan.block;
    c.blockStart = now;
    if (played == kCopySkip + static_cast<uint64_t>(plan.frames)) {
      if (c.aiOff) {
        CALLGRIND_DUMP_STATS_AT("ai-off");
      } else {
        CALLGRIND_DUMP_STATS_AT("ai-on");
      }
      c.out[0] = c.aiOff ? 1.0 : 0.0;
      c.out[1] = c.blocks;
      const ssize_t size = static_cast<ssize_t>(sizeof(double)) * (2 + c.blocks);
      const bool sent = write(c.result, c.out, size) == size;
      const char token = 1;
      (void)!write(c.handOver, &token, 1);  // the other may have finished already
      _exit(sent ? 0 : 1);
    }
  }
  takeTurns(c);
}

// The pair of copies at one point of the mission, the side that plays first alternating.
// Returns in a copy with r->pairs.copy set, else once both copies are done.
void comparePair(Run* r, uint64_t pass) {
  Pairs& p = r->pairs;
  int toOn[2], toOff[2], results[2];
  if (pipe(toOn) != 0) return;
  if (pipe(toOff) != 0) {
    close(toOn[0]);
    close(toOn[1]);
    return;
  }
  if (pipe(results) != 0) {
    for (int fd : {toOn[0], toOn[1], toOff[0], toOff[1]}) close(fd);
    return;
  }
  pid_t pids[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    const bool aiOff = k == 1;
    pids[k] = fork();
    if (pids[k] != 0) continue;
    Copy& c = p.copy;
    c.active = true;
    c.aiOff = aiOff;
    c.from = pass;
    c.turn = aiOff ? toOff[0] : toOn[0];
    c.handOver = aiOff ? toOn[1] : toOff[1];
    c.result = results[1];
    close(aiOff ? toOff[1] : toOn[1]);
    close(aiOff ? toOn[0] : toOff[0]);
    close(results[0]);
    signal(SIGPIPE, SIG_IGN);  // the last turn handed to a copy that has left
    if (aiOff) AiDisable();
    CALLGRIND_START_INSTRUMENTATION;
    char got = 0;
    if (read(c.turn, &got, 1) != 1) _exit(1);
    return;
  }
  close(toOn[0]);
  close(toOff[0]);
  close(results[1]);
  const bool offFirst = (p.done & 1) != 0;
  const char token = 1;
  if (pids[0] > 0 && pids[1] > 0) (void)!write(offFirst ? toOff[1] : toOn[1], &token, 1);
  close(toOn[1]);
  close(toOff[1]);
  std::vector<double> sides[2];  // on, off
  double head[2];
  while (read(results[0], head, sizeof head) == static_cast<ssize_t>(sizeof head)) {
    std::vector<double>& side = sides[head[0] != 0.0 ? 1 : 0];
    side.resize(static_cast<size_t>(std::clamp(head[1], 0.0, double{kMaxBlocks})));
    const ssize_t size = static_cast<ssize_t>(side.size() * sizeof(double));
    if (read(results[0], side.data(), size) != size) side.clear();
  }
  close(results[0]);
  for (pid_t pid : pids)
    if (pid > 0) waitpid(pid, nullptr, 0);
  ++p.done;
  if (sides[0].size() != sides[1].size()) return;
  p.on.insert(p.on.end(), sides[0].begin(), sides[0].end());
  p.off.insert(p.off.end(), sides[1].begin(), sides[1].end());
}

// On the way to a later mission of the campaign: the missions before it are won at once and
// the next one launched. True once the mission to time is in play.
bool onTheWay(Run* r, CQMechApp* app, uint64_t pass) {
  CQGameState* top = app->GetTopState();
  const std::string name = top && top->GetName() ? top->GetName() : "";
  CMission& m = Mission();
  if (name == "Core State" && m.loaded && m.objectives.primary) {
    if (r->mission <= 1 || CampaignRecord().GetMission() >= r->mission) return true;
    if (!m.finished)
      for (CObjective* o : m.objectives.primary->members) o->SetCompleted(true);
    if (m.finished && !m.failed) m.OnCommand(113);
  }
  // The result screen: CONTINUE (dlgWin.qrd's ICON_CONTINUE at (500, 420)) once it is up.
  if (name == "Win State" && app->QueuedCommands() == 0 && r->clickAt == 0) r->clickAt = pass;
  if (name == "Win State" && r->clickAt) {
    qInMouseSetScreenPos(520, 432);
    if (pass == r->clickAt + 2) plInScriptMouseButton(0, true);
    if (pass == r->clickAt + 3) plInScriptMouseButton(0, false);
  }
  // The next mission's cut-scene (Space skips it) and briefing (L launches once loaded).
  if (name == "Load State") {
    r->clickAt = 0;
    if (r->loadedAt == 0 && m.WaitForLoad()) r->loadedAt = pass;
    if (r->loadedAt && pass == r->loadedAt + 1) plInScriptKey(0x26, false);  // the way in's L
    if (r->loadedAt && pass == r->loadedAt + 2) plInScriptKey(0x39, true);
    if (r->loadedAt && pass == r->loadedAt + 3) plInScriptKey(0x39, false);
    if (r->loadedAt && pass == r->loadedAt + 8) plInScriptKey(0x26, true);
    if (r->loadedAt && pass == r->loadedAt + 9) plInScriptKey(0x26, false);
  } else {
    r->loadedAt = 0;
  }
  return false;
}

void onPass(uint64_t pass, void* ctx) {
  auto* r = static_cast<Run*>(ctx);
  if (r->pairs.copy.active) {
    onCopyPass(r->pairs.copy, r->pairs.plan, pass);
    return;
  }
  if (pass > 100000) plMsgPostQuit(1);  // a safety net: the mission never came
  CQMechApp* app = qMechApp();
  if (!app) return;
  CQGameState* top = app->GetTopState();
  switch (r->stage) {
    case 1:
      if (top == CQMechApp::GetState(GS_CORE) && onTheWay(r, app, pass)) {
        r->stage = 2;
        r->at = pass;
      } else {
        if (top != CQMechApp::GetState(GS_CORE)) onTheWay(r, app, pass);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the loader runs in real time
      }
      break;
    case 2:
      // The mission switches the AI on after its fade-in: the comparison starts after that.
      if (r->pairs.plan.points > 0 && !AiEnabled()) r->at = pass;
      if (pass == r->at + kWarmFrames) {
        r->stage = 3;
        r->at = pass;
        r->start = Clock::now();
        r->cpuStart = threadSeconds();
        r->allStart = processSeconds();
        r->hardware = qVidHardwareMode != 0;
        // The device draws to the window itself; the software path's pictures go through the
        // video layer's sdl backend.
        r->window = r->hardware ? plGlDrawsToWindow() : std::string(plVidBackendName()) == "sdl";
        r->presentStart = plVidPresentSeconds();
        r->reached = CampaignRecord().GetMission();
        if (r->pairs.plan.points == 0) {
          CALLGRIND_START_INSTRUMENTATION;
          CALLGRIND_ZERO_STATS;
        }
      }
      break;
    case 3:
      if (const AiPlan& plan = r->pairs.plan; plan.points > 0) {
        if ((pass - r->at) % plan.gap == 0) comparePair(r, pass);
        if (r->pairs.copy.active || r->pairs.done < plan.points) break;
        r->stage = 4;
        plMsgPostQuit(0);
        break;
      }
      if (pass == r->at + kTimedFrames) {
        r->seconds = std::chrono::duration<double>(Clock::now() - r->start).count();
        r->cpuSeconds = threadSeconds() - r->cpuStart;
        r->allSeconds = processSeconds() - r->allStart;
        r->presentSeconds = plVidPresentSeconds() - r->presentStart;
        r->frames = kTimedFrames;
        CALLGRIND_DUMP_STATS_AT("frames");
        r->stage = 4;
        plMsgPostQuit(0);
      }
      break;
    default: break;
  }
}

std::string& scriptPath() {
  static std::string path;
  return path;
}

void setInstallOptions(uint32_t value) {
  plRegKey key = plRegCreate(PL_REG_MACHINE, "SOFTWARE\\Westmoor\\Korvath 3\\1.0");
  plRegSet(key, "InstallOptions", PL_REG_DWORD, &value, 4);
  plRegClose(key);
  // The device chosen already (the first one offered): a machine with a 3-D card and no choice
  // saved asks for one in a dialog at start-up, which no script answers here.
  const uint32_t device = 0;
  key = plRegCreate(PL_REG_USER, "SOFTWARE\\Westmoor\\Korvath 3\\1.0");
  plRegSet(key, "HWCardDev", PL_REG_DWORD, &device, 4);
  plRegClose(key);
}

// The main thread's processor time per timed frame of the last run, and every thread's, in
// microseconds; the share of the timed frames' wall-clock time the backend's present took.
double gFrameCpuUs = 0.0, gFrameAllUs = 0.0, gPresentShare = 0.0;

// What the next runs play beyond the path and the threads: the in-game video mode (the
// "InGameVMode" setting: 6 is 800 x 600, 10 is 1600 x 1200; 0 leaves the default, 640 x 480),
// the campaign's mission, and for a window, full screen (the picture scaled to the display)
// rather than a window of its own size.
struct Setting {
  int mode = 0;
  int mission = 1;
  bool fullScreen = false;
};
Setting gSetting;

// Frames a second of one run; 0 when the mission was never reached (or, asked for the
// hardware path, when it was not the one in use, or, asked for a window, when the device drew
// offscreen). window: the sdl backend in a window of the display in DISPLAY. pairs: the AI
// compared on against held off instead (its figures there; the count of blocks is returned).
double play(int threads, bool hardware, bool window = false, Pairs* pairs = nullptr) {
  namespace fs = std::filesystem;
  setenv("KORV3_RENDER_THREADS", std::to_string(threads).c_str(), 1);
  if (window) {
    setenv("KORV3_BACKEND", "sdl", 1);
    if (gSetting.fullScreen)
      unsetenv("KORV3_WINDOWED");
    else
      setenv("KORV3_WINDOWED", "1", 1);
  }
  Run r;
  r.mission = gSetting.mission;
  if (pairs) r.pairs.plan = pairs->plan;
  // A fresh per-user folder each run: no pilots, so the script makes one.
  const fs::path home = fs::temp_directory_path() / ("korv3_missionFrame_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("KORV3_HOME", home.c_str(), 1);
  setInstallOptions(hardware ? 0x101 : 0xFF00);
  if (gSetting.mode > 0) {
    const uint32_t mode = static_cast<uint32_t>(gSetting.mode);
    plRegKey key = plRegCreate(PL_REG_USER, "SOFTWARE\\Westmoor\\Korvath 3\\1.0");
    plRegSet(key, "InGameVMode", PL_REG_DWORD, &mode, 4);
    plRegClose(key);
  }
  const int out = dup(1), err = dup(2);  // the game sends both to its logs
  plAppSetPassHook(onPass, &r);
  // The script plays from the program's first pass (the input layer starts a script from the
  // environment only once a process).
  RegisterGameScriptLines();  // "state" lines are the game's
  plInScript keys;
  std::string error;
  if (!plInScriptLoad(scriptPath().c_str(), &keys, &error)) return 0.0;
  plInScriptStart(std::move(keys));
  {
    CQMechApp app;
    app.StaticStart();
    app.SetMenuState(true);
    char name[] = "korv3";
    char* argv[] = {name, nullptr};
    plAppMain(1, argv);
  }
  // A copy of the game whose mission ended before its frames did: it has nothing to send.
  if (r.pairs.copy.active) _exit(1);
  plAppSetPassHook(nullptr, nullptr);
  plInScriptStop();
  plTimeSetManual(false);
  std::fflush(nullptr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  fs::remove_all(home);
  if (hardware && !r.hardware) return 0.0;
  if (window && !r.window) return 0.0;
  if (r.reached != r.mission) {
    std::fprintf(stderr, "missionFrame: mission %d was timed instead of %d\n", r.reached, r.mission);
    return 0.0;
  }
  if (pairs) {
    *pairs = std::move(r.pairs);
    return static_cast<double>(pairs->on.size());
  }
  gFrameCpuUs = r.frames ? r.cpuSeconds * 1e6 / r.frames : 0.0;
  gFrameAllUs = r.frames ? r.allSeconds * 1e6 / r.frames : 0.0;
  gPresentShare = r.seconds > 0 ? r.presentSeconds / r.seconds : 0.0;
  return r.frames && r.seconds > 0 ? r.frames / r.seconds : 0.0;
}

// play() in a child process of its own: the input layer and the script's frame count start
// afresh for each configuration.
double playApart(int threads, bool hardware, bool window = false, Pairs* pairs = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return 0.0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double fps = play(threads, hardware, window, pairs);
    bool sent = write(fds[1], &fps, sizeof fps) == static_cast<ssize_t>(sizeof fps);
    sent = sent && write(fds[1], &gFrameCpuUs, sizeof gFrameCpuUs) == static_cast<ssize_t>(sizeof gFrameCpuUs);
    sent = sent && write(fds[1], &gFrameAllUs, sizeof gFrameAllUs) == static_cast<ssize_t>(sizeof gFrameAllUs);
    sent = sent && write(fds[1], &gPresentShare, sizeof gPresentShare) == static_cast<ssize_t>(sizeof gPresentShare);
    if (pairs)  // the figures of each block after the count
      for (size_t k = 0; k < pairs->on.size(); ++k) {
        const double both[2] = {pairs->on[k], pairs->off[k]};
        sent = sent && write(fds[1], both, sizeof both) == static_cast<ssize_t>(sizeof both);
      }
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  double fps = 0.0;
  if (read(fds[0], &fps, sizeof fps) != static_cast<ssize_t>(sizeof fps)) fps = 0.0;
  if (read(fds[0], &gFrameCpuUs, sizeof gFrameCpuUs) != static_cast<ssize_t>(sizeof gFrameCpuUs)) gFrameCpuUs = 0.0;
  if (read(fds[0], &gFrameAllUs, sizeof gFrameAllUs) != static_cast<ssize_t>(sizeof gFrameAllUs)) gFrameAllUs = 0.0;
  if (read(fds[0], &gPresentShare, sizeof gPresentShare) != static_cast<ssize_t>(sizeof gPresentShare))
    gPresentShare = 0.0;
  if (pairs) {
    const int count = static_cast<int>(fps);
    for (int k = 0; k < count; ++k) {
      double both[2];
      if (read(fds[0], both, sizeof both) != static_cast<ssize_t>(sizeof both)) break;
      pairs->on.push_back(both[0]);
      pairs->off.push_back(both[1]);
    }
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return fps;
}

// An Xvfb display for the window runs when none is set: DISPLAY names it and its process id
// is returned (0 when DISPLAY was set, -1 when none could be started). Its screen is 1024 x 768:
// the game's window, the largest whole multiple of the 640 x 480 frame that fits the display,
// is then the frame's own size, so the picture goes into the window pixel for pixel, as a
// player's window at that size shows it. (A screen twice the frame each way would time a
// window of four times the pixels: the picture scaled up and four times the bytes handed to
// the X server each frame.)
//
// screen: the Xvfb screen's size and depth ("WxHxD").
pid_t startDisplay(const char* screen = "1024x768x24") {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return 0;
  for (int n = 140; n < 160; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(socket)) continue;
    const std::string name = ":" + std::to_string(n);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    if (pid < 0) return -1;
    for (int k = 0; k < 100 && !std::filesystem::exists(socket); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket)) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      continue;
    }
    setenv("DISPLAY", name.c_str(), 1);
    return pid;
  }
  return -1;
}

// Ends a display startDisplay started (pid above 0) and forgets it.
void stopDisplay(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  unsetenv("DISPLAY");
}

// The lines of the sample script `name` up to the first line holding `last` (the way into a
// mission; its later lines leave it again or take pictures), written to a file of this run.
std::string scriptUpTo(const char* name, const char* last) {
  std::ifstream in(std::string(KORV3_SOURCE_DIR) + "/data/sample/" + name);
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("korv3_missionFrame_" + std::to_string(getpid()) + "_" + name);
  std::ofstream keys(script);
  for (std::string line; std::getline(in, line);) {
    keys << line << "\n";
    if (line.find(last) != std::string::npos) break;
  }
  return script.string();
}

// The q-quantile of values (sorted here), interpolated between neighbours.
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(at);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

// The AI switched on against held off on one core (see the top of the file). The AI's cost in
// percent of the frame with it held off: the median over the blocks, with the quartiles.
struct AiCost {
  int blocks = 0;
  double median = 0.0, low = 0.0, high = 0.0;  // percent
  double onUs = 0.0, offUs = 0.0;              // the median frame, microseconds of processor time
};

// False when no pair was timed (the mission was never reached). KORV3_BENCH_AI_PAIRS=1 lists
// each block's figures.
bool compareAi(const AiPlan& plan, AiCost* cost) {
  Pairs pairs;
  pairs.plan = plan;
  playApart(1, false, false, &pairs);
  if (pairs.on.empty()) return false;
  std::vector<double> percent;
  for (size_t k = 0; k < pairs.on.size(); ++k) percent.push_back((pairs.on[k] / pairs.off[k] - 1.0) * 100.0);
  if (const char* each = std::getenv("KORV3_BENCH_AI_PAIRS"); each && std::string(each) == "1")
    for (size_t k = 0; k < pairs.on.size(); ++k)
      std::fprintf(stderr, "missionFrame: block %zu: on %.0f us, off %.0f us, %+.1f%%\n", k, pairs.on[k], pairs.off[k],
                   percent[k]);
  cost->blocks = static_cast<int>(pairs.on.size());
  cost->median = quantile(percent, 0.5);
  cost->low = quantile(percent, 0.25);
  cost->high = quantile(percent, 0.75);
  cost->onUs = quantile(pairs.on, 0.5);
  cost->offUs = quantile(pairs.off, 0.5);
  return true;
}

void printAi(const char* what, const char* how, const AiCost& c) {
  std::printf(
      "missionFrame: %s, one core, %s (%d blocks, thread processor time): the AI's frame costs %+.1f%% "
      "(quartiles %+.1f%% .. %+.1f%%; %.0f us against %.0f us)\n",
      what, how, c.blocks, c.median, c.low, c.high, c.onUs, c.offUs);
  std::fflush(stdout);  // not left in the buffer that the next run's fork copies
}

// Both comparisons of one mission, printed; false when it was never reached.
bool aiLines(const char* what) {
  AiCost next, whole;
  if (!compareAi(kNextSecond, &next) || !compareAi(kWholeMinute, &whole)) return false;
  printAi(what, "the next second from the same frames with the AI on and held off", next);
  printAi(what, "a minute with the AI on against held off from its start", whole);
  return true;
}

// The campaign's densest mission: the most polygons drawn a frame of the timed stretch.
constexpr int kDenseMission = 4;

// The software path across the cores and the video modes, on the campaign's densest mission:
// at 800 x 600 and at the largest mode (1600 x 1200), on one core and on every core, and the
// every-core frames drawn to the screen (the sdl backend full screen on a 1920 x 1080 display,
// the picture scaled to it) against the same frames headless. False when a run failed.
bool softwareModes(int cores) {
  const char* mission = std::getenv("KORV3_BENCH_MISSION");  // another mission of the campaign
  gSetting.mission = mission && std::atoi(mission) >= 1 ? std::atoi(mission) : kDenseMission;
  struct Mode {
    int setting, width, height;
  };
  const Mode modes[] = {{6, 800, 600}, {10, 1600, 1200}};
  bool ok = true;
  for (const Mode& m : modes) {
    gSetting.mode = m.setting;
    gSetting.fullScreen = false;
    const double one = playApart(1, false);
    const double all = playApart(cores, false);
    const double allCpu = gFrameCpuUs;
    // The screen, only for this run: the processes of the other runs stay headless.
    const pid_t xvfb = startDisplay("1920x1080x24");
    gSetting.fullScreen = true;
    const double window = xvfb >= 0 ? playApart(cores, false, true) : 0.0;
    const double share = gPresentShare;
    stopDisplay(xvfb);
    std::printf(
        "missionFrame: mission %d at %d x %d, software: one core %.0f fps, all cores (%d threads) %.0f fps: %.2fx "
        "(the main thread's processor time a frame on all cores: %.0f us)\n",
        gSetting.mission, m.width, m.height, one, cores, all, one > 0 ? all / one : 0.0, allCpu);
    std::printf(
        "missionFrame: mission %d at %d x %d, all cores, to the screen (full screen, 1920 x 1080): %.0f fps against "
        "%.0f fps headless: %.2fx; the present takes %.1f%% of a frame\n",
        gSetting.mission, m.width, m.height, window, all, all > 0 ? window / all : 0.0, share * 100.0);
    std::fflush(stdout);  // not left in the buffer that the next run's fork copies
    ok = ok && one > 0 && all > 0 && window > 0;
  }
  gSetting = Setting{};
  return ok;
}

}  // namespace

// With the argument "ai" only the comparison of the AI switched on and held off is run (the
// software path on one core), without the other paths' runs; "ai battle" only the battle's;
// "modes" only the software path's runs at the two video modes (softwareModes); "modes SETTING
// THREADS" one run of the densest mission at that mode on that many threads, in this process
// (for a profiler), headless or with KORV3_BENCH_WINDOW=1 full screen on the display DISPLAY
// names.
int main(int argc, char** argv) {
  const bool aiOnly = argc > 1 && std::string(argv[1]) == "ai";
  const bool modesOnly = argc > 1 && std::string(argv[1]) == "modes";
  const bool battleOnly = aiOnly && argc > 2 && std::string(argv[2]) == "battle";
  namespace fs = std::filesystem;
  setenv("KORV3_BACKEND", "headless", 0);
  // Every frame drawn: a scripted run without a display would draw only the frames it reads.
  setenv("KORV3_DRAW_EVERY_FRAME", "1", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  // campaign.keys up to the mission (its later lines leave the mission again).
  const std::string script = scriptUpTo("campaign.keys", "state Core State");
  scriptPath() = script;
  fs::current_path(fs::path(KORV3_RUN_DIR) / "bin");
  const int cores = qRndrCoresAvailable();
  if (modesOnly && argc > 3) {
    // One run alone (for a profiler): the mode's setting and the thread count.
    gSetting.mission = kDenseMission;
    gSetting.mode = std::atoi(argv[2]);
    const int threads = std::max(1, std::atoi(argv[3]));
    // KORV3_BENCH_WINDOW=1: full screen on the display in DISPLAY instead of headless.
    const char* w = std::getenv("KORV3_BENCH_WINDOW");
    const bool window = w && std::string(w) == "1";
    gSetting.fullScreen = window;
    const double fps = play(threads, false, window);
    fs::remove(script);
    std::printf(
        "missionFrame: mission %d, mode setting %d, software on %d threads: %.0f fps; processor time a frame: the "
        "main thread's %.0f us, every thread's %.0f us; the present %.1f%% of a frame\n",
        gSetting.mission, gSetting.mode, threads, fps, gFrameCpuUs, gFrameAllUs, gPresentShare * 100.0);
    return fps > 0 ? 0 : 1;
  }
  if (modesOnly) {
    const bool ok = softwareModes(cores);
    fs::remove(script);
    return ok ? 0 : 1;
  }
  // KORV3_BENCH_HARDWARE_ONLY=1: the hardware path's two figures alone (a shared machine).
  const char* only = std::getenv("KORV3_BENCH_HARDWARE_ONLY");
  const bool hardwareOnly = only && std::string(only) == "1";
  // KORV3_BENCH_SOFTWARE_ONLY=1: the software path's two figures alone.
  const char* softOnly = std::getenv("KORV3_BENCH_SOFTWARE_ONLY");
  if (!aiOnly && !hardwareOnly && softOnly && std::string(softOnly) == "1") {
    const double one = playApart(1, false);
    const double oneCpu = gFrameCpuUs;
    const double all = playApart(cores, false);
    const double allCpu = gFrameCpuUs;
    fs::remove(script);
    std::printf(
        "missionFrame: software one core %.0f fps, all cores %.0f fps (%d threads); the main thread's processor "
        "time a frame: %.0f us on one core, %.0f us with all\n",
        one, all, cores, oneCpu, allCpu);
    return one > 0.0 && all > 0.0 ? 0 : 1;
  }
  const double one = (aiOnly || hardwareOnly) ? 0.0 : playApart(1, false);
  const double all = (aiOnly || hardwareOnly) ? 0.0 : playApart(cores, false);
  const double hardware = aiOnly ? 0.0 : playApart(1, true);
  const double hardwareCpu = gFrameCpuUs, hardwareAll = gFrameAllUs;
  const pid_t xvfb = aiOnly ? -1 : startDisplay();
  const double windowed = xvfb >= 0 ? playApart(1, true, true) : 0.0;
  const double windowedCpu = gFrameCpuUs, windowedAll = gFrameAllUs;
  stopDisplay(xvfb);
  if (hardwareOnly) {
    fs::remove(script);
    std::printf("missionFrame: hardware drawn to a window %.0f fps, offscreen (read back) %.0f fps\n", windowed,
                hardware);
    std::printf(
        "missionFrame: processor time a hardware frame, the main thread's / every thread's: %.0f / %.0f us to a "
        "window, %.0f / %.0f us offscreen\n",
        windowedCpu, windowedAll, hardwareCpu, hardwareAll);
    return windowed > 0.0 && hardware > 0.0 ? 0 : 1;
  }
  if (!aiOnly) {
    if (one <= 0.0 || all <= 0.0) {
      std::fprintf(stderr, "missionFrame: the sample mission was not reached (is the run tree built?)\n");
      return 1;
    }
    if (hardware <= 0.0) std::fprintf(stderr, "missionFrame: the hardware path could not be opened\n");
    if (windowed <= 0.0) std::fprintf(stderr, "missionFrame: the hardware path could not draw to a window\n");
    std::printf("missionFrame: software one core %.0f fps, all cores %.0f fps (%d threads)\n", one, all, cores);
    std::printf("missionFrame: hardware drawn to a window %.0f fps, offscreen (read back) %.0f fps\n", windowed,
                hardware);
    std::fflush(stdout);
    if (!softwareModes(cores)) std::fprintf(stderr, "missionFrame: a run of the software path's modes failed\n");
  }
  // The sample mission: the enemy lance, the lancemate and the tank (which keeps its own
  // controller) against what the AI's thinking, aiming and fire cost.
  std::fflush(stdout);  // not left in the buffer that the next run's fork copies
  const bool missionTimed = battleOnly || aiLines("the sample mission");
  fs::remove(script);
  // The battle of two lances: seven AI mechs and the field base.
  const std::string battleScript = scriptUpTo("battle.keys", "state Fade State");
  scriptPath() = battleScript;
  const bool battleTimed = aiLines("two lances");
  fs::remove(battleScript);
  if (!missionTimed || !battleTimed) {
    std::fprintf(stderr, "missionFrame: the AI's share was not timed (the mission was not reached)\n");
    return 1;
  }
  return 0;
}
