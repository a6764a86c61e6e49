// KORV3_BENCH_OWN_MAIN
// A long instant-action battle played by the game itself, headless, on the script's clock
// (1/30 s a frame): the way in of data/sample/duel.keys (a new pilot, two enemy threnns), the
// player's mech invincible, circling at half throttle with the left turn held and firing every
// five seconds, for HOURS hours of game time (the first argument; half an hour by default, so
// that `make bench` stays short: `bench/soak 8` is the eight-hour soak, about 50 minutes on
// an idle core). It plays on a copy of the run tree of its own, on the software path on one core.
// Every ten minutes of game time it reads the process's resident memory; every game hour it
// prints the memory and the wall time a frame took in that hour. At the end: the growth of
// the resident memory from the tenth minute on (the budget: under 0.5%), the first and the last
// hour's frame time, and the lines the run wrote to korv3.err. Fails (status 1) when the
// mission was never reached or ended before the time, or the memory grew past the budget.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/options.h"
#include "core/plApp.h"
#include "core/plCore.h"
#include "core/plRegistry.h"
#include "input/plInputScript.h"
#include "shell/app.h"
#include "shell/scriptLines.h"
#include "shell/states.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kFramesPerHour = 30 * 3600;
constexpr uint64_t kSampleFrames = 30 * 600;  // ten minutes of game time
constexpr int kFireEvery = 150;               // frames between two trigger pulls
constexpr int kFirstFrame = 200;              // the script's first frame after the fade-in

struct Soak {
  uint64_t frames = 0;      // the game time to play, in frames
  uint64_t started = 0;     // the pass of the mission's first frame, 0 before it
  uint64_t left = 0;        // the pass the mission was left on (before the time), 0 if never
  bool invincible = false;  // the option is set
  int out = 1;              // the standard output as it was before the game took it for its log
  Clock::time_point hourStart;
  std::vector<long> rss;       // kB, every ten minutes of game time from the start
  std::vector<double> hourMs;  // wall ms a frame, each game hour
};

long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void onPass(uint64_t pass, void* ctx) {
  auto* s = static_cast<Soak*>(ctx);
  CQMechApp* app = qMechApp();
  if (!app) return;
  CQGameState* top = app->GetTopState();
  if (!s->invincible && top == CQMechApp::GetState(GS_MENU)) {
    // As the game options screen sets it: the player's mech is made invincible as it is built.
    OptionsSetInvincible(1);
    s->invincible = true;
  }
  if (s->started == 0) {
    if (top == CQMechApp::GetState(GS_CORE)) {
      s->started = pass;
      s->hourStart = Clock::now();
      s->rss.push_back(residentKb());
    } else if (pass > 200000) {
      plMsgPostQuit(1);  // a safety net: the mission never came
    }
    return;
  }
  const uint64_t played = pass - s->started;
  // The mission's own states (the fade, the pause) stay; the result screen or a menu ends it.
  const std::string name = top ? top->GetName() : "";
  if (name == "Win State" || top == CQMechApp::GetState(GS_MENU) || top == CQMechApp::GetState(GS_MAIN)) {
    s->left = pass;
    plMsgPostQuit(1);
    return;
  }
  if (played % kSampleFrames == 0) {
    s->rss.push_back(residentKb());
    if (s->rss.size() == 2) dprintf(s->out, "soak: resident at 10 min %.1f MB\n", s->rss.back() / 1024.0);
  }
  if (played % kFramesPerHour == 0) {
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - s->hourStart).count() / kFramesPerHour;
    s->hourMs.push_back(ms);
    s->hourStart = now;
    dprintf(s->out, "soak: game hour %zu: resident %.1f MB, %.2f ms a frame\n", s->hourMs.size(),
            s->rss.back() / 1024.0, ms);
  }
  if (played >= s->frames) plMsgPostQuit(0);
}

// duel.keys up to the mission's fade-in, then the circling and the trigger pulls.
std::string writeScript(const std::filesystem::path& dir, uint64_t frames) {
  std::ifstream in(std::string(KORV3_SOURCE_DIR) + "/data/sample/duel.keys");
  const std::filesystem::path path = dir / "soak.keys";
  std::ofstream keys(path);
  for (std::string line; std::getline(in, line);) {
    keys << line << "\n";
    if (line.find("state Fade State") != std::string::npos) break;
  }
  // Half throttle (the preset "5"), the left turn held: a circle of a few tens of metres.
  keys << kFirstFrame << " key 0x07 down\n" << kFirstFrame + 2 << " key 0x07 up\n";
  keys << kFirstFrame + 60 << " key 0x07 down\n" << kFirstFrame + 62 << " key 0x07 up\n";
  keys << kFirstFrame + 4 << " key 0xCB down\n";
  for (uint64_t f = kFirstFrame + 30; f < kFirstFrame + frames + 60; f += kFireEvery)
    keys << f << " key 0x39 down\n" << f + 2 << " key 0x39 up\n";
  return path.string();
}

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const double hours = argc > 1 ? std::atof(argv[1]) : 0.5;
  if (hours <= 0.2) {
    std::fprintf(stderr, "soak: HOURS of game time, more than the first ten minutes (e.g. 8)\n");
    return 2;
  }
  setenv("KORV3_BACKEND", "headless", 0);
  setenv("KORV3_RENDER_THREADS", "1", 1);
  // Every frame drawn, as a player's game draws them (a scripted run without a display would
  // draw only the frames it reads).
  setenv("KORV3_DRAW_EVERY_FRAME", "1", 1);
  // A run tree and a per-user folder of its own: the logs it leaves are this run's alone.
  const fs::path top = fs::temp_directory_path() / ("korv3_soak_" + std::to_string(getpid()));
  fs::remove_all(top);
  fs::create_directories(top / "run" / "bin");
  fs::copy(fs::path(KORV3_RUN_DIR) / "data", top / "run" / "data", fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(fs::path(KORV3_RUN_DIR) / "bin"))
    if (e.path().filename() != "korv3")
      fs::copy(e.path(), top / "run" / "bin" / e.path().filename(), fs::copy_options::recursive);
  fs::create_directories(top / "home");
  setenv("KORV3_HOME", (top / "home").c_str(), 1);
  fs::current_path(top / "run" / "bin");
  // The software path (no 3-D card chosen).
  const uint32_t install = 0xFF00;
  plRegKey key = plRegCreate(PL_REG_MACHINE, "SOFTWARE\\Westmoor\\Korvath 3\\1.0");
  plRegSet(key, "InstallOptions", PL_REG_DWORD, &install, 4);
  plRegClose(key);

  Soak s;
  s.frames = static_cast<uint64_t>(hours * kFramesPerHour);
  const std::string script = writeScript(top, s.frames);
  std::printf("soak: %.2f hours of game time (%llu frames), run tree %s\n", hours,
              static_cast<unsigned long long>(s.frames), top.c_str());
  std::fflush(stdout);
  const int out = dup(1), err = dup(2);  // the game sends both to its logs
  s.out = out;
  plAppSetPassHook(onPass, &s);
  RegisterGameScriptLines();
  plInScript keys;
  std::string error;
  if (!plInScriptLoad(script.c_str(), &keys, &error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 1;
  }
  plInScriptStart(std::move(keys));
  {
    CQMechApp app;
    app.StaticStart();
    app.SetMenuState(true);
    char name[] = "korv3";
    char* args[] = {name, nullptr};
    plAppMain(1, args);
  }
  plAppSetPassHook(nullptr, nullptr);
  plInScriptStop();
  std::fflush(nullptr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);

  int status = 0;
  if (s.started == 0) {
    std::printf("soak: the mission was never reached\n");
    return 1;
  }
  if (s.left) {
    std::printf("soak: the mission was left after %.1f game minutes\n", (s.left - s.started) / 1800.0);
    status = 1;
  }
  const std::string errors = readAll("korv3.err");
  const long errorLines = std::count(errors.begin(), errors.end(), '\n');
  std::printf("soak: korv3.err holds %ld lines%s\n", errorLines, errorLines ? ", the first:" : "");
  std::istringstream lines(errors);
  int shown = 0;
  for (std::string line; shown < 10 && std::getline(lines, line); ++shown) std::printf("  %s\n", line.c_str());
  if (s.rss.size() >= 3) {
    const long first = s.rss[1], last = s.rss.back();  // from the tenth minute on
    const double growth = 100.0 * (last - first) / first;
    std::printf("soak: resident memory at 10 min %.1f MB, at the end %.1f MB: %+.2f%% (%ld kB)\n", first / 1024.0,
                last / 1024.0, growth, last - first);
    if (growth >= 0.5) status = 1;
  }
  if (!s.hourMs.empty())
    std::printf("soak: frame time first hour %.2f ms, last hour %.2f ms\n", s.hourMs.front(), s.hourMs.back());
  if (status == 0) fs::remove_all(top);
  return status;
}
