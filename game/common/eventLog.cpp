// The game event log: JSON lines appended to the file KORV3_EVENT_LOG names.
#include "common/eventLog.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/plCore.h"
#include "qError.h"
#include "qGame.h"
#include "qSound.h"
#include "sound/plSound.h"

namespace {

// Atomic: the loading and sound threads ask whether the log is on, and read the mission time,
// while the main thread opens the log and moves the time on.
struct EventLogState {
  std::atomic<FILE*> file{nullptr};
  std::atomic<double> missionTime{-1};
  std::atomic<EventLogListener> listener{nullptr};
  void* listenerContext = nullptr;  // set under the lock with the listener
};
EventLogState g_log;
// Sound and loading threads log too: one line at a time.
std::recursive_mutex g_lock;

// The engine's state stack (until the game's dialogs watch it too), sounds, music and error
// reports, seen through its observer hooks.
void OnEngineState(const char* state, const char* change) { EventLog("state", {{"name", state}, {"change", change}}); }
// Where in the capture the voice just started or stopped did so: the frame its first sample
// (or the first of its fade-out) is mixed into, and that frame's second. The observers are
// called right after the sound layer started or stopped it.
struct Edge {
  long long sample = -1;
  double audio = 0;
};
Edge LastEdge() {
  Edge e;
  e.sample = plSndLastEdgeFrame();
  const int rate = plSndOutputRate();
  e.audio = e.sample >= 0 && rate > 0 ? static_cast<double>(e.sample) / rate : EventLogAudioSeconds();
  return e;
}
// A positioned voice's line says how far from the listener it starts ("heard", in world units).
void OnEngineSound(const char* name, int serial, const qVec3* position) {
  const Edge at = LastEdge();
  qMat34 listener;
  if (!position || !qSndGetListener(&listener, nullptr)) {
    EventLog("sound", {{"name", name}, {"voice", serial}, {"3d", false}, {"audio", at.audio}, {"sample", at.sample}});
    return;
  }
  const double dx = position->x - listener.T.x, dy = position->y - listener.T.y, dz = position->z - listener.T.z;
  EventLog("sound", {{"name", name},
                     {"voice", serial},
                     {"3d", true},
                     {"audio", at.audio},
                     {"sample", at.sample},
                     {"heard", std::sqrt(dx * dx + dy * dy + dz * dz)}});
}
// A voice stopped before its end: where in the capture it stops.
void OnEngineStop(const char* name) {
  const Edge at = LastEdge();
  EventLog("stop", {{"name", name}, {"audio", at.audio}, {"sample", at.sample}});
}
void OnEngineMusic(int track, int mode) {
  EventLog("music", {{"track", track}, {"mode", mode}, {"playing", track != 0}, {"audio", EventLogAudioSeconds()}});
}
void OnEngineError(int errClass, const char* message, const char* file, int line) {
  EventLog("error", {{"text", message}, {"file", file}, {"line", line}, {"class", errClass}});
}

}  // namespace

double EventLogAudioSeconds() { return plSndCaptureSeconds(); }

namespace {

void PutString(FILE* f, std::string_view s) {
  std::fputc('"', f);
  for (unsigned char c : s) {
    switch (c) {
      case '"': std::fputs("\\\"", f); break;
      case '\\': std::fputs("\\\\", f); break;
      case '\n': std::fputs("\\n", f); break;
      case '\r': std::fputs("\\r", f); break;
      case '\t': std::fputs("\\t", f); break;
      default:
        if (c < 0x20)
          std::fprintf(f, "\\u%04x", c);
        else
          std::fputc(c, f);
    }
  }
  std::fputc('"', f);
}

// JSON has no NaN or infinity: such a number is written as null.
void PutReal(FILE* f, double x) {
  if (!std::isfinite(x))
    std::fputs("null", f);
  else
    std::fprintf(f, "%.6g", x);
}

}  // namespace

void EventLogOpenFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  EventLogClose();
  if (path.empty()) return;
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    std::fprintf(stderr, "event log: cannot open %s\n", path.c_str());
    return;
  }
  // A line at a time: a run that is killed keeps every event written before it.
  std::setvbuf(f, nullptr, _IOLBF, 1 << 16);
  g_log.file = f;
}

namespace {
// The engine's own events reach the log through its observer hooks.
void WatchEngine() {
  qGameSetStateObserver(OnEngineState);
  qErrSetObserver(OnEngineError);
  qSndSetObservers(OnEngineSound, OnEngineMusic);
  qSndSetStopObserver(OnEngineStop);
}
}  // namespace

void EventLogOpen() {
  const char* path = std::getenv("KORV3_EVENT_LOG");
  if (path && *path) EventLogOpenFile(path);
  if (EventLogOn()) WatchEngine();
}

void EventLogSetListener(EventLogListener listener, void* context) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  // A log already on watches the engine (and the game may have put its own observers in).
  const bool wasOn = EventLogOn();
  g_log.listenerContext = context;
  g_log.listener = listener;
  if (listener && !wasOn) WatchEngine();
}

void EventLogClose() {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  if (FILE* f = g_log.file.exchange(nullptr)) std::fclose(f);
  g_log.missionTime = -1;
}

bool EventLogOn() { return g_log.file != nullptr || g_log.listener != nullptr; }

void EventLogMissionTime(double seconds) { g_log.missionTime = seconds; }

void EventLog(std::string_view kind, std::initializer_list<EventField> fields) {
  if (!EventLogOn()) return;
  std::lock_guard<std::recursive_mutex> g(g_lock);
  if (EventLogListener listener = g_log.listener) listener(kind, fields, g_log.listenerContext);
  FILE* f = g_log.file;
  if (!f) return;
  std::fputs("{\"t\": ", f);
  const double t = g_log.missionTime;
  PutReal(f, t < 0 ? -1.0 : std::round(t * 1000.0) / 1000.0);
  std::fprintf(f, ", \"frame\": %lld, \"ev\": ", static_cast<long long>(plAppPassCount()));
  PutString(f, kind);
  for (const EventField& field : fields) {
    std::fputs(", ", f);
    PutString(f, field.key);
    std::fputs(": ", f);
    switch (field.kind) {
      case EventField::String: PutString(f, field.text); break;
      case EventField::Integer: std::fprintf(f, "%lld", field.integer); break;
      case EventField::Real: PutReal(f, field.real); break;
      case EventField::Truth: std::fputs(field.truth ? "true" : "false", f); break;
    }
  }
  std::fputs("}\n", f);
}
