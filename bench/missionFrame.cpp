// KORV3_BENCH_OWN_MAIN
// The sample mission played by the game itself, headless, from a fixed script: the steps of
// data/sample/campaign.keys (C on the main menu, a new pilot, the movies skipped) into the
// mission, then a stretch of the mission with the script's clock (1/30 s a frame). The frames
// of that stretch are timed with the wall clock: the software rasteriser on one core and on
// every core, and the hardware path (the GL device on llvmpipe) twice: drawn to a window (the
// SDL window, its GL context presented with vsync off; in an Xvfb display started here when no
// display is set) and offscreen (the headless run, its picture read back every frame). On one
// core the AI's share: the sample mission and an instant-action battle of two full lances
// (data/sample/battle.keys: four threnns a side and the mobile field base), each with the AI
// on and held off, timed by the processor time the game took. Needs the run tree (`make bench`
// builds it).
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

#include "core/plApp.h"
#include "core/plCore.h"
#include "core/plRegistry.h"
#include "gl/plGl.h"
#include "input/plInputScript.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/scriptLines.h"
#include "shell/states.h"
#include "world/aiSwitch.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of this process so far, in seconds: on a core shared with other programs
// it leaves out the time they ran.
double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kWarmFrames = 30;
constexpr int kTimedFrames = 600;

struct Run {
  int stage = 1;  // 1 on the way to the mission (the script), 2 in the mission, 3 timing, 4 done
  uint64_t at = 0;
  int frames = 0;
  Clock::time_point start;
  double seconds = 0.0;
  double cpuStart = 0.0, cpuSeconds = 0.0;  // the processor time of the timed stretch
  bool hardware = false;                    // the hardware path was in use
  bool window = false;                      // the device drew to the window
  bool aiOff = false;                       // the AI pilots held switched off (they only stop their vehicles)
};

void onPass(uint64_t pass, void* ctx) {
  auto* r = static_cast<Run*>(ctx);
  if (pass > 100000) plMsgPostQuit(1);  // a safety net: the mission never came
  CQMechApp* app = qMechApp();
  if (!app) return;
  CQGameState* top = app->GetTopState();
  // The mission switches the AI on after its fade-in: held off here, on every pass.
  if (r->aiOff) AiDisable();
  switch (r->stage) {
    case 1:
      if (top == CQMechApp::GetState(GS_CORE)) {
        r->stage = 2;
        r->at = pass;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the loader runs in real time
      }
      break;
    case 2:
      if (pass == r->at + kWarmFrames) {
        r->stage = 3;
        r->at = pass;
        r->start = Clock::now();
        r->cpuStart = processSeconds();
        r->hardware = qVidHardwareMode != 0;
        r->window = plGlDrawsToWindow();
      }
      break;
    case 3:
      if (pass == r->at + kTimedFrames) {
        r->seconds = std::chrono::duration<double>(Clock::now() - r->start).count();
        r->cpuSeconds = processSeconds() - r->cpuStart;
        r->frames = kTimedFrames;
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

// Frames a second of one run; 0 when the mission was never reached (or, asked for the
// hardware path, when it was not the one in use, or, asked for a window, when the device drew
// offscreen). window: the sdl backend in a window of the display in DISPLAY. cpu: frames per
// second of the process's processor time instead of the wall clock's.
double play(int threads, bool hardware, bool aiOff = false, bool window = false, bool cpu = false) {
  namespace fs = std::filesystem;
  setenv("KORV3_RENDER_THREADS", std::to_string(threads).c_str(), 1);
  if (window) {
    setenv("KORV3_BACKEND", "sdl", 1);
    setenv("KORV3_WINDOWED", "1", 1);
  }
  Run r;
  r.aiOff = aiOff;
  // A fresh per-user folder each run: no pilots, so the script makes one.
  const fs::path home = fs::temp_directory_path() / ("korv3_missionFrame_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("KORV3_HOME", home.c_str(), 1);
  setInstallOptions(hardware ? 0x101 : 0xFF00);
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
  const double seconds = cpu ? r.cpuSeconds : r.seconds;
  return r.frames && seconds > 0 ? r.frames / seconds : 0.0;
}

// play() in a child process of its own: the input layer and the script's frame count start
// afresh for each configuration.
double playApart(int threads, bool hardware, bool aiOff = false, bool window = false, bool cpu = false) {
  int fds[2];
  if (pipe(fds) != 0) return 0.0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double fps = play(threads, hardware, aiOff, window, cpu);
    if (write(fds[1], &fps, sizeof fps) != static_cast<ssize_t>(sizeof fps)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double fps = 0.0;
  if (read(fds[0], &fps, sizeof fps) != static_cast<ssize_t>(sizeof fps)) fps = 0.0;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return fps;
}

// An Xvfb display for the window runs when none is set: DISPLAY names it and its process id
// is returned (0 when DISPLAY was set, -1 when none could be started).
pid_t startDisplay() {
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
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x960x24", "-nolisten", "tcp", nullptr);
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

// The AI switched on against held off on one core: alternating runs, the best of three each,
// timed by the processor time the game took (on a shared machine a single pair is noise, and
// the wall clock counts what other programs ran on the core).
void compareAi(double* on, double* off) {
  *on = *off = 0.0;
  for (int k = 0; k < 3; ++k) {
    *off = std::max(*off, playApart(1, false, true, false, true));
    *on = std::max(*on, playApart(1, false, false, false, true));
  }
}

void printAi(const char* what, double on, double off) {
  std::printf(
      "missionFrame: %s, one core (processor time) with the AI on %.0f fps, off %.0f fps: the AI's frame "
      "costs %+.1f%%\n",
      what, on, off, (off / on - 1.0) * 100.0);
}

}  // namespace

// With the argument "ai" only the comparison of the AI switched on and held off is run (the
// software path on one core), without the other paths' runs.
int main(int argc, char** argv) {
  const bool aiOnly = argc > 1 && std::string(argv[1]) == "ai";
  namespace fs = std::filesystem;
  setenv("KORV3_BACKEND", "headless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  // campaign.keys up to the mission (its later lines leave the mission again).
  const std::string script = scriptUpTo("campaign.keys", "state Core State");
  scriptPath() = script;
  fs::current_path(fs::path(KORV3_RUN_DIR) / "bin");
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // KORV3_BENCH_HARDWARE_ONLY=1: the hardware path's two figures alone (a shared machine).
  const char* only = std::getenv("KORV3_BENCH_HARDWARE_ONLY");
  const bool hardwareOnly = only && std::string(only) == "1";
  const double one = (aiOnly || hardwareOnly) ? 0.0 : playApart(1, false);
  const double all = (aiOnly || hardwareOnly) ? 0.0 : playApart(cores, false);
  const double hardware = aiOnly ? 0.0 : playApart(1, true);
  const pid_t xvfb = aiOnly ? -1 : startDisplay();
  const double windowed = xvfb >= 0 ? playApart(1, true, false, true) : 0.0;
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  if (hardwareOnly) {
    fs::remove(script);
    std::printf("missionFrame: hardware drawn to a window %.0f fps, offscreen (read back) %.0f fps\n", windowed,
                hardware);
    return windowed > 0.0 && hardware > 0.0 ? 0 : 1;
  }
  // The same stretch with the AI pilots held off: the enemy lance, the lancemate and the tank
  // (which keeps its own controller) against what the AI's thinking, aiming and fire cost.
  double aiOn = 0.0, aiOff = 0.0;
  compareAi(&aiOn, &aiOff);
  fs::remove(script);
  // The battle of two lances: seven AI mechs and the field base against the AI held off.
  const std::string battle = scriptUpTo("battle.keys", "state Fade State");
  scriptPath() = battle;
  double battleOn = 0.0, battleOff = 0.0;
  compareAi(&battleOn, &battleOff);
  fs::remove(battle);
  if (aiOnly) {
    if (aiOn <= 0.0 || aiOff <= 0.0 || battleOn <= 0.0 || battleOff <= 0.0) {
      std::fprintf(stderr, "missionFrame: the sample mission was not reached (is the run tree built?)\n");
      return 1;
    }
    printAi("the sample mission", aiOn, aiOff);
    printAi("two lances", battleOn, battleOff);
    return 0;
  }
  if (one <= 0.0 || all <= 0.0) {
    std::fprintf(stderr, "missionFrame: the sample mission was not reached (is the run tree built?)\n");
    return 1;
  }
  if (hardware <= 0.0) std::fprintf(stderr, "missionFrame: the hardware path could not be opened\n");
  if (windowed <= 0.0) std::fprintf(stderr, "missionFrame: the hardware path could not draw to a window\n");
  std::printf("missionFrame: software one core %.0f fps, all cores %.0f fps (%d threads)\n", one, all, cores);
  std::printf("missionFrame: hardware drawn to a window %.0f fps, offscreen (read back) %.0f fps\n", windowed,
              hardware);
  if (aiOff > 0.0) printAi("the sample mission", aiOn, aiOff);
  if (battleOn > 0.0 && battleOff > 0.0) printAi("two lances", battleOn, battleOff);
  return 0;
}
