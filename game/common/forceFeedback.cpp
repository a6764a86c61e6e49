// Force feedback: the effect project, the named effects and the manager's entry points.
#include "common/forceFeedback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/forceProject.h"
#include "qError.h"
#include "qInput.h"
#include "qReader.h"

// ---- the effect project -------------------------------------------------------------------------

namespace {

// Turns a reader-text project of named effects into parameter records, creates device effects from
// them through the force-feedback driver, and plays them for game events. The manager opens the
// device first, loads the project over it, then wraps each known name in a CForceEffect. A project
// owns the device effects made from it and the wrappers only borrow them, so project and device
// must outlive any call on a wrapper. When the device, project or effect name is lacking, the play
// calls do nothing.
#define FORCE_REPORT(...) qErrReport(QERR_WARNING, "forceFeedback", __LINE__, __VA_ARGS__)

// Describes one integer key of an entry: its inclusive bounds, and whether leaving it out makes
// the entry unusable.
struct Range {
  const char* key;
  int low, high;
  bool required;
};

// An int value by key within low..high: 1 read, 0 absent, -1 present but unusable.
int readInt(const qRdrValue* entry, const Range& r, int* out) {
  const qRdrValue* v = qRdrFindKeyFrom(entry, r.key, 1);
  if (!v) return 0;
  int value = 0;
  if (v->type == Q_RDR_INT) {
    // A float is accepted and cut toward zero, so 2.9 reads as 2. The bounds of 2e9 keep the cast
    // inside the int range, where it is defined.
    value = v->i;
  } else if (v->type == Q_RDR_FLOAT && std::isfinite(v->f) && v->f >= -2e9f && v->f <= 2e9f) {
    value = static_cast<int>(v->f);
  } else {
    return -1;
  }
  if (value < r.low || value > r.high) return -1;
  *out = value;
  return 1;
}

// The index found is stored as the effect's kind and compared with PL_FF_PERIODIC, so the order of
// the words has to match the driver's kind values. A null or unknown word gives -1.
int kindOf(const char* word) {
  static const char* const kinds[] = {"constant", "periodic", "condition", "ramp"};
  for (int k = 0; k < 4; ++k)
    if (word && std::strcmp(word, kinds[k]) == 0) return k;
  return -1;
}

// One entry's parameters; false (reported) when it is unusable.
bool readEntry(const qRdrValue* entry, const char* file, const char* name, plFfParams* p) {
  const qRdrValue* kind = qRdrFindKeyFrom(entry, "kind", 1);
  p->kind = kind && kind->type == Q_RDR_STRING ? kindOf(kind->s) : -1;
  if (p->kind < 0) {
    FORCE_REPORT("%s: effect \"%s\": %s kind; left out", file, name, kind ? "unknown" : "no");
    return false;
  }
  // Built after the kind is known, because a period is demanded of periodic effects only. For the
  // other kinds a missing period stays 0, but one that is present must still lie in 1..60000.
  const Range ranges[] = {{"duration", -1, 600000, true},
                          {"magnitude", 0, 10000, true},
                          {"period", 1, 60000, p->kind == PL_FF_PERIODIC},
                          {"direction", 0, 360, false},
                          {"axes", 1, 2, false}};
  // Defaults in the order of ranges: of the optional keys, direction falls back to 0 and axes to
  // 1.
  int values[5] = {0, 0, 0, 0, 1};
  for (int i = 0; i < 5; ++i) {
    const int got = readInt(entry, ranges[i], &values[i]);
    // An optional key may be absent, but a bad value of it rejects the entry just as a bad
    // required one does.
    if (got < 0 || (got == 0 && ranges[i].required)) {
      FORCE_REPORT("%s: effect \"%s\": %s \"%s\"; left out", file, name, got < 0 ? "bad value of" : "no",
                   ranges[i].key);
      return false;
    }
  }
  p->duration = values[0];
  p->magnitude = values[1];
  p->period = values[2];
  // The file gives whole degrees and the record holds hundredths: 90 becomes 9000.
  p->direction = values[3] * 100;
  p->axes = values[4];
  // Full gain in hundredths of a percent; the file has no key for it, and SetGain changes it
  // later.
  p->gain = 10000;
  p->envelope = {};
  if (const qRdrValue* env = qRdrFindKeyFrom(entry, "envelope", 1)) {
    int e[4] = {0, 0, 0, 0};
    const int highs[4] = {10000, 60000, 10000, 60000};
    // The envelope is optional but strict: exactly four items, each an int within its own limit. A
    // float is refused here, although readInt would take one.
    bool ok = env->type == Q_RDR_LIST && qRdrItemCount(env) == 4;
    for (int i = 0; ok && i < 4; ++i) {
      // Reader lists hold their items from index 1, hence the offset.
      const qRdrValue& item = env->list[i + 1];
      ok = item.type == Q_RDR_INT && item.i >= 0 && item.i <= highs[i];
      if (ok) e[i] = item.i;
    }
    if (!ok) {
      FORCE_REPORT("%s: effect \"%s\": bad value of \"envelope\"; left out", file, name);
      return false;
    }
    p->envelope = {e[0], e[1], e[2], e[3]};
  }
  return true;
}

ForceProject* makeProject(const qRdrValue* root, const char* fileName, void* device) {
  auto* project = new ForceProject;
  // Kept with the project so that later calls on its effects go to this same backend.
  project->driver = plFfDriverInUse();  // the backend that opened the device
  project->device = device;
  project->effects = ForceProjectParse(root, fileName);
  return project;
}

}  // namespace

// Walks a flat sequence of name, list, name, list. The result holds copies of the names and
// numbers, so the caller may free the tree afterwards.
std::vector<ForceProjectEffect> ForceProjectParse(const qRdrValue* root, const char* fileName) {
  std::vector<ForceProjectEffect> out;
  const char* file = fileName ? fileName : "force_eff.ifr";
  const int n = qRdrItemCount(root);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue& item = root->list[i];
    if (item.type != Q_RDR_STRING) {
      FORCE_REPORT("%s: item %d is not an effect name; skipped", file, i);
      continue;
    }
    const char* name = item.s;
    // Only the name is passed over here, so the next item gets its own chance to be a name: in
    // ("a" "b" (...)) "a" is reported and "b" is still read.
    if (i == n || root->list[i + 1].type != Q_RDR_LIST) {
      FORCE_REPORT("%s: effect \"%s\" has no parameter list; left out", file, name);
      continue;
    }
    // Steps onto the parameter list, so the loop's own increment then lands on the next name.
    const qRdrValue* entry = &root->list[++i];
    // Several device effects of one name: a list of parameter lists.
    std::vector<const qRdrValue*> parts;
    // The first item decides the form: a list there means one parameter list per device effect,
    // anything else means the entry is itself the parameter list.
    if (qRdrItemCount(entry) > 0 && entry->list[1].type == Q_RDR_LIST) {
      for (int k = 1; k <= qRdrItemCount(entry); ++k) parts.push_back(&entry->list[k]);
    } else {
      parts.push_back(entry);
    }
    ForceProjectEffect effect{name, {}};
    bool ok = true;
    for (const qRdrValue* part : parts) {
      plFfParams p;
      ok = part->type == Q_RDR_LIST && readEntry(part, file, name, &p);
      // One unusable part discards the whole named effect, so an effect is never kept with some of
      // its parts missing.
      if (!ok) break;
      effect.parts.push_back(p);
    }
    // Effects without parts are not kept, which lets users of a created effect rely on its first
    // device effect existing.
    if (ok && !effect.parts.empty()) out.push_back(std::move(effect));
  }
  return out;
}

ForceProject* IFLoadProjectFile(const char* path, void* device) {
  if (!path || !device) return nullptr;
  qRdrValue* root = qRdrOpen(path, nullptr, 0);
  if (!root) {
    FORCE_REPORT("%s: no force-feedback effects (the file cannot be read)", path);
    return nullptr;
  }
  ForceProject* project = makeProject(root, path, device);
  qRdrFree(root);
  return project;
}

ForceProject* ForceLoadProjectText(const char* text, size_t size, const char* fileName, void* device) {
  if (!text || !device) return nullptr;
  qRdrValue* root = qRdrParseText(text, size);
  if (!root) {
    FORCE_REPORT("%s: no force-feedback effects (the file cannot be read)", fileName ? fileName : "force_eff.ifr");
    return nullptr;
  }
  ForceProject* project = makeProject(root, fileName, device);
  qRdrFree(root);
  return project;
}

// The returned array belongs to the project and must be given back through IFReleaseEffects or
// IFReleaseProject, not deleted by the caller. If a name occurs twice in the project, the first
// entry is the one used.
ForceDeviceEffect** IFCreateEffects(ForceProject* project, const char* name, int* count) {
  if (count) *count = 0;
  if (!project || !name || !project->driver) return nullptr;
  auto it = std::find_if(project->effects.begin(), project->effects.end(),
                         [name](const ForceProjectEffect& e) { return e.name == name; });
  if (it == project->effects.end()) return nullptr;
  const int n = static_cast<int>(it->parts.size());
  auto** effects = new ForceDeviceEffect*[static_cast<size_t>(n)];
  for (int i = 0; i < n; ++i) {
    const int id = project->driver->create(project->device, &it->parts[static_cast<size_t>(i)]);
    if (id < 0) {
      // All or nothing: if the third of three effects is refused, the first two are destroyed on
      // the device and freed before null is returned.
      for (int k = 0; k < i; ++k) {
        project->driver->destroy(project->device, effects[k]->id);
        delete effects[k];
      }
      delete[] effects;
      return nullptr;
    }
    effects[i] = new ForceDeviceEffect{project, id, it->parts[static_cast<size_t>(i)]};
  }
  // The two vectors run in parallel: the array at an index has its length at the same index of
  // createdCounts. Both must be changed together.
  project->created.push_back(effects);
  project->createdCounts.push_back(n);
  if (count) *count = n;
  return effects;
}

void IFReleaseEffects(ForceProject* project, ForceDeviceEffect** effects) {
  if (!project || !effects) return;
  auto it = std::find(project->created.begin(), project->created.end(), effects);
  // An array this project did not make, or has already released, is ignored. Only the pointer
  // value is compared, so it is not read.
  if (it == project->created.end()) return;
  // Taken before the erase below, which invalidates the iterator, because the matching count has
  // to be removed too.
  const size_t index = static_cast<size_t>(it - project->created.begin());
  const int n = project->createdCounts[index];
  for (int i = 0; i < n; ++i) {
    project->driver->destroy(project->device, effects[i]->id);
    delete effects[i];
  }
  delete[] effects;
  project->created.erase(it);
  project->createdCounts.erase(project->createdCounts.begin() + static_cast<std::ptrdiff_t>(index));
}

void IFReleaseProject(ForceProject* project) {
  if (!project) return;
  while (!project->created.empty()) IFReleaseEffects(project, project->created.back());
  // The device is left open; whoever opened it closes it after this call.
  delete project;
}

bool ForceEffectStart(ForceDeviceEffect* e, int iterations) {
  return e && e->project->driver->start(e->project->device, e->id, iterations);
}

bool ForceEffectStop(ForceDeviceEffect* e) { return e && e->project->driver->stop(e->project->device, e->id); }

bool ForceEffectGetParameters(const ForceDeviceEffect* e, plFfParams* out) {
  if (!e || !out) return false;
  *out = e->params;
  return true;
}

// Copies just the flagged fields into the effect's own record, then hands the driver that whole
// record, so the other fields keep their earlier values.
bool ForceEffectSetParameters(ForceDeviceEffect* e, const plFfParams* params, int flags) {
  if (!e || !params) return false;
  if (flags & FORCE_PARAM_GAIN) e->params.gain = params->gain;
  if (flags & FORCE_PARAM_DIRECTION) e->params.direction = params->direction;
  return e->project->driver->update(e->project->device, e->id, &e->params);
}

// ---- one named effect -----------------------------------------------------------------------------

CForceEffect::CForceEffect(const char* name, ForceProject* project) {
  // For an unknown name or a null project this yields null and a count of 0, leaving a wrapper
  // whose calls return false.
  effects = IFCreateEffects(project, name, &count);
  for (int i = 0; effects && i < count; ++i) {
    params = plFfParams{};
    if (!ForceEffectGetParameters(effects[i], &params)) {
      IFReleaseEffects(project, effects);
      effects = nullptr;
      count = 0;
    }
  }
  // The loop leaves the last device effect's values in params; the first one's are wanted, since
  // gain and direction are written to that one.
  if (effects) ForceEffectGetParameters(effects[0], &params);
}

// The device effects belong to the project, which releases them.
CForceEffect::~CForceEffect() = default;

bool CForceEffect::Start() {
  if (!effects || count <= 0) return false;
  // Stops at the first refusal; device effects started before it are left running.
  for (int i = 0; i < count; ++i)
    if (!ForceEffectStart(effects[i], 1)) return false;
  return true;
}

bool CForceEffect::Stop() {
  if (!effects || count <= 0) return false;
  for (int i = 0; i < count; ++i)
    if (!ForceEffectStop(effects[i])) return false;
  return true;
}

bool CForceEffect::SetGain(int percent) {
  if (!effects || count <= 0) return false;
  // 60 percent is stored as 6000; a value such as -5 or 250 is held to 0 or 100 first.
  params.gain = std::clamp(percent, 0, 100) * 100;
  return ForceEffectSetParameters(effects[0], &params, FORCE_PARAM_GAIN);
}

bool CForceEffect::SetDirection(int degrees) {
  if (!effects || count <= 0) return false;
  params.direction = std::clamp(degrees, 0, 360) * 100;
  return ForceEffectSetParameters(effects[0], &params, FORCE_PARAM_DIRECTION);
}

// ---- the manager ------------------------------------------------------------------------------------

const char* const CForceFeedback::kNames[kEffects] = {"Recoil",     "laser buzz", "Spin Move",   "impact force",
                                                      "footfall",   "jets1",      "Spring",      "dead spring",
                                                      "dead dance", "water",      "impact land", "i_fall"};

namespace {
CForceFeedback* gManager = nullptr;
}

CForceFeedback* CForceFeedback::Instance() { return gManager; }
void CForceFeedback::SetInstance(CForceFeedback* manager) { gManager = manager; }

int ForceGainOf(float strength, float scale) {
  // NaN is singled out because it has no meaningful sign or size. An infinite strength with a
  // positive scale ends at an int limit instead, which SetGain then clamps to 0 or 100.
  if (std::isnan(strength)) return 0;
  const double v = static_cast<double>(strength) * static_cast<double>(scale);
  // Written as negated comparisons so that a NaN product, such as infinity times 0, also takes
  // this exit and never reaches the cast. An ordinary 0.5 at scale 80 passes both tests and gives
  // 40.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(v);
}

CForceFeedback::CForceFeedback() : CForceFeedback("force_eff.ifr", qInJoyGetDevice()) {}

CForceFeedback::CForceFeedback(const char* path, void* joystick) {
  // Has to come before the load, which needs the opened device and returns null without one.
  Open(joystick);
  project.handle = IFLoadProjectFile(path, project.device);
  MakeEffects();
}

CForceFeedback::CForceFeedback(const char* text, size_t size, void* joystick) {
  Open(joystick);
  project.handle = ForceLoadProjectText(text, size, "force_eff.ifr", project.device);
  MakeEffects();
}

void CForceFeedback::Open(void* joystick) {
  driver_ = plFfDriverInUse();
  project.device = driver_ ? driver_->open(joystick) : nullptr;
}

// Without a project the effects stay null, which the play methods check for. With one, each slot
// gets an object, even for a name the project does not define.
void CForceFeedback::MakeEffects() {
  if (!project.handle) return;
  // Sets only the order of creation on the device; each effect is stored under its enum value, so
  // lookups do not depend on it.
  static const Effect order[kEffects] = {kRecoil, kSpinMove,   kLaserBuzz, kImpactForce, kFootfall,   kJets,
                                         kSpring, kDeadSpring, kDeadDance, kWater,       kImpactLand, kFall};
  for (Effect e : order) effects[e] = new CForceEffect(kNames[e], project.handle);
}

CForceFeedback::~CForceFeedback() {
  if (gManager == this) gManager = nullptr;
  // Must precede closing the device, since releasing destroys the effects through it. The wrappers
  // deleted next hold dangling pointers by then, which is harmless because their destructor does
  // not touch them.
  IFReleaseProject(project.handle);
  for (CForceEffect*& e : effects) {
    delete e;
    e = nullptr;
  }
  if (project.device) driver_->close(project.device);
}

void CForceFeedback::StopAll() {
  for (CForceEffect* e : effects)
    if (e) e->Stop();
}

// Restarts the effect at a new gain, so a repeated call cuts off the earlier run. The direction is
// not touched.
void CForceFeedback::Play(Effect e, float strength, float scale) {
  CForceEffect* effect = effects[e];
  if (!effect) return;
  effect->Stop();
  effect->SetGain(ForceGainOf(strength, scale));
  effect->Start();
}

void CForceFeedback::PlayWeaponFire(int type) {
  // Cases that set only a gain play the recoil; the laser cases replace the effect as well.
  Effect e = kRecoil;
  int gain = 0;
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 13:
    case 14:
    case 15:
    case 26:
    case 27:
    case 28: gain = 60; break;
    case 4:
    case 10:
    case 23:
      e = kLaserBuzz;
      gain = 50;
      break;
    case 5:
    case 11:
    case 24:
      e = kLaserBuzz;
      gain = 80;
      break;
    case 6:
    case 12:
    case 25:
      e = kLaserBuzz;
      gain = 100;
      break;
    case 7:
    case 9:
    case 17:
    case 18:
    case 19:
    case 20:
    case 33:
    case 34:
    case 35: gain = 100; break;
    case 29:
    case 30:
    case 31: gain = 40; break;
    // Types without an entry, such as 8 or 16, return before the Stop, so an effect already
    // playing goes on.
    default: return;
  }
  CForceEffect* effect = effects[e];
  if (!effect) return;
  effect->Stop();
  effect->SetGain(gain);
  effect->Start();
}

void CForceFeedback::PlayImpact(const float hit[3], float strength) {
  CForceEffect* effect = effects[kImpactForce];
  if (!effect || !hit) return;
  effect->Stop();
  // Uses x and z only. As atan2 lies within -pi..pi, the angle falls in 0..2 pi: a hit of (-1, 0,
  // 0) gives 90 degrees and (0, 0, -1) gives 180.
  float angle = 3.1415927f - std::atan2(-hit[0], -hit[2]);
  // The negated test also turns a NaN angle into 0, so the cast to int below is always given a
  // value in range.
  if (!(angle >= 0.0f)) angle = 0.0f;
  if (angle > 6.2831855f) angle = 6.2831855f;
  effect->SetGain(ForceGainOf(strength, 100.0f));
  effect->SetDirection(static_cast<int>(static_cast<double>(angle) * 57.29577951308));
  effect->Start();
}

void CForceFeedback::PlaySpin(float strength) {
  // Negative and NaN strengths become 0. With the upper limit of 1 the gain stays within 0..80
  // percent.
  if (!(strength >= 0.0f)) strength = 0.0f;
  if (strength > 1.0f) strength = 1.0f;
  Play(kSpinMove, strength, 80.0f);
}

void CForceFeedback::PlayFootfall(float strength) { Play(kFootfall, strength, 100.0f); }
void CForceFeedback::PlayLanding(float strength) { Play(kImpactLand, strength, 100.0f); }

void CForceFeedback::PlayFall() {
  CForceEffect* effect = effects[kFall];
  if (!effect) return;
  // Fixed values: full gain, and direction 0 in place of the one the project file gives.
  effect->SetGain(100);
  effect->SetDirection(0);
  effect->Start();
}

// Switching on an effect that is already running restarts it from the beginning; switching off
// just stops it. The gain stays as it was, which is full from loading unless something has changed
// it.
void CForceFeedback::Toggle(Effect e, bool on) {
  CForceEffect* effect = effects[e];
  if (!effect) return;
  effect->Stop();
  if (on) effect->Start();
}

void CForceFeedback::SetJets(bool on) { Toggle(kJets, on); }
void CForceFeedback::SetSpring(bool on) { Toggle(kSpring, on); }
void CForceFeedback::SetDeadSpring(bool on) { Toggle(kDeadSpring, on); }
void CForceFeedback::SetDeadDance(bool on) { Toggle(kDeadDance, on); }
void CForceFeedback::SetWater(bool on) { Toggle(kWater, on); }
