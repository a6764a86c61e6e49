// The headless force-feedback backend: no device, every call recorded.
#include <cstdio>
#include <map>
#include <mutex>

#include "ff/plForce.h"

namespace {

// Plays the part of a force-feedback device by writing a text line for each call that succeeds and
// keeping the latest parameters of the effects that exist. The functions gathered in kHeadless and
// the plFfHeadless accessors all share the one Recorder that rec() makes on first use. create
// hands out an id; update, start, stop and destroy look it up and log nothing when it is unknown.
struct Recorder {
  std::vector<std::string> log;
  std::map<int, plFfParams> effects;
  int nextId = 0;
  bool attached = true;
  int device = 0;  // the address handed out as the open device
};

Recorder& rec() {
  static Recorder r;
  return r;
}

const char* kindName(int kind) {
  switch (kind) {
    case PL_FF_CONSTANT: return "constant";
    case PL_FF_PERIODIC: return "periodic";
    case PL_FF_CONDITION: return "condition";
    case PL_FF_RAMP: return "ramp";
    default: return "unknown";
  }
}

// Both integers are passed whatever the format uses: printf ignores surplus arguments, so "stop
// %d" simply leaves b unread.
void note(const char* format, int a = 0, int b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  rec().log.emplace_back(line);
}

void* open(void*) {
  if (!rec().attached) return nullptr;
  rec().log.emplace_back("open");
  return &rec().device;
}

void close(void*) { rec().log.emplace_back("close"); }

int create(void*, const plFfParams* p) {
  if (!p) return -1;
  Recorder& r = rec();
  // Ids are not reused after destroy, so a stale one keeps failing the lookups until a reset.
  const int id = r.nextId++;
  r.effects[id] = *p;
  char line[160];
  std::snprintf(line, sizeof line, "create %d %s %d %d %d %d/%d %d/%d %d %d %d", id, kindName(p->kind), p->duration,
                p->magnitude, p->period, p->envelope.attackLevel, p->envelope.attackTime, p->envelope.fadeLevel,
                p->envelope.fadeTime, p->direction, p->axes, p->gain);
  r.log.emplace_back(line);
  return id;
}

bool update(void*, int effect, const plFfParams* p) {
  Recorder& r = rec();
  auto it = r.effects.find(effect);
  if (it == r.effects.end() || !p) return false;
  it->second = *p;
  char line[96];
  std::snprintf(line, sizeof line, "update %d gain %d dir %d", effect, p->gain, p->direction);
  r.log.emplace_back(line);
  return true;
}

bool start(void*, int effect, int iterations) {
  if (!rec().effects.count(effect)) return false;
  note("start %d %d", effect, iterations);
  return true;
}

bool stop(void*, int effect) {
  if (!rec().effects.count(effect)) return false;
  note("stop %d", effect);
  return true;
}

void destroy(void*, int effect) {
  // erase returns 0 for an unknown id, so destroying an effect twice logs one line.
  if (rec().effects.erase(effect)) note("destroy %d", effect);
}

const plFfDriver kHeadless = {"headless", open, close, create, update, start, stop, destroy};

}  // namespace

const plFfDriver* plFfHeadlessDriver() { return &kHeadless; }

const std::vector<std::string>& plFfHeadlessLog() { return rec().log; }

void plFfHeadlessClear() { rec().log.clear(); }

// attached stays as it was: a detached recorder still refuses open after a reset.
void plFfHeadlessReset() {
  Recorder& r = rec();
  r.log.clear();
  r.effects.clear();
  r.nextId = 0;
}

void plFfHeadlessAttach(bool attached) { rec().attached = attached; }

// The pointer leads into the map: a later update changes what it shows, and destroy or a reset
// leaves it dangling.
const plFfParams* plFfHeadlessEffect(int effect) {
  auto it = rec().effects.find(effect);
  return it == rec().effects.end() ? nullptr : &it->second;
}
