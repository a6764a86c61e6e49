/*
 * Builds and owns the motions that mechs of one chassis share. SetupAnimations drives the work: it
 * reads the canned effects, loads the gaits with their throttle ranges, fixes some range ends,
 * checks them, shifts the step cycle to match the walk, and then loads the canned motions. A
 * motion that can't be created leaves a null slot, which the later steps and the copy methods
 * tolerate.
 */
#include "mech_data.h"

#include <cstdio>

#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qReader.h"

namespace {

const char* const kCannedEffectNames[3] = {"eject", "jumpjets", "narc"};

}  // namespace

// Only the pointer to the name is kept, so the string must outlive this record; script names and
// warnings are still built from it later.
CMechData::CMechData(int chassis, const char* name) : chassisId(chassis), chassisName(name ? name : "") {
  ClearMotions();
}

CMechData::~CMechData() {
  for (CBodyMotion*& m : motions) {
    delete m;
    m = nullptr;
  }
  for (CCannedMotion*& m : canned) {
    delete m;
    m = nullptr;
  }
}

const char* CMechData::MotionName(int kind) {
  switch (kind) {
    case kLimp:
    case kLimpMirrored: return "limp";
    case kStand: return "stand";
    case kStep: return "step";
    case kWalk: return "walk";
    case kTrot: return "trot";
    case kRun: return "run";
    case kJump: return "jump";
    default: return "unknown";
  }
}

const char* CMechData::CannedMotionName(int kind) {
  static const char* const names[kCannedKinds] = {"unknown", "fallf",  "fallb",     "landf",    "landb",
                                                  "getupf",  "getupb", "collapsel", "collapser"};
  return kind >= 1 && kind < kCannedKinds ? names[kind] : "unknown";
}

void CMechData::ClearMotions() {
  for (CBodyMotion*& m : motions) {
    delete m;
    m = nullptr;
  }
  for (CCannedMotion*& m : canned) {
    delete m;
    m = nullptr;
  }
  for (auto& r : gaitRanges) r[0] = r[1] = 0;
  // Rows run from stand to run as minimum and maximum throttle. Neighbours overlap so that one
  // gait can blend into the next: walk ends at 0.45 while trot starts at 0.41.
  const float defaults[5][2] = {{0, 0.01f}, {0, 0.04f}, {0.02f, 0.45f}, {0.41f, 0.85f}, {0.75f, 1.0f}};
  for (int k = 0; k < 5; ++k) {
    gaitRanges[kStand + k][0] = defaults[k][0];
    gaitRanges[kStand + k][1] = defaults[k][1];
  }
  for (CannedEffect& e : cannedEffects) e = CannedEffect{};
}

bool CMechData::LoadCannedEffect(const qRdrValue* cannedList, int slot) {
  const qRdrValue* b = qRdrFind(cannedList, kCannedEffectNames[slot]);
  if (!b) return false;
  CannedEffect& e = cannedEffects[slot];
  const char* effectName = nullptr;
  // A missing effect name, offset or node leaves that field as it was.
  if (qRdrToString(b, &effectName) && effectName) e.effect = qEffAnimFind(effectName);
  qRdrGetVec3(b, "ofs", e.offset);
  if (const char* node = qRdrGetString(b, "node")) e.node = gwListFindNode(6, node);
  return true;
}

bool CMechData::LoadMotion(const qRdrValue* motionList, int kind, float gaitSpeed) {
  const char* name = MotionName(kind);
  const qRdrValue* b = qRdrFind(motionList, name);
  char script[CQSIScript::kNameSize];
  const char* anim = b ? qRdrGetString(b, "anim") : nullptr;
  if (anim)
    std::snprintf(script, sizeof script, "%s", anim);
  else
    std::snprintf(script, sizeof script, "%s_%s", chassisName, name);
  // The range is stored even if the motion itself then fails to load; without "trans" the earlier
  // range stays.
  float trans[2];
  if (b && qRdrGetVec2(b, "trans", trans)) {
    gaitRanges[kind][0] = trans[0];
    gaitRanges[kind][1] = trans[1];
  }
  CBodyMotion* m = nullptr;
  if (kind == kStand || kind == kStep || kind == kJump) {
    m = CBodyMotion::Create(script, kMotionFrames, 0);
    if (m) m->FreeVelocity(m->parts[CBodyMotion::kHip]);
  } else if (kind == kLimp || kind == kLimpMirrored) {
    // Both limps have the name "limp", so they share one definition entry and script; the second
    // is mirrored after loading. They use the reference limp speed instead of the chassis' gait
    // speed.
    m = CBodyMotion::Create(script, kMotionFrames, limpReferenceSpeed);
    if (m && kind == kLimpMirrored) m->Mirror(limpReferenceSpeed, kMotionFrames);
  } else {
    m = CBodyMotion::Create(script, kMotionFrames, gaitSpeed);
  }
  // The old motion is freed even when the new one failed, so a reload never keeps a stale motion.
  delete motions[kind];
  motions[kind] = m;
  return m != nullptr;
}

void CMechData::LoadCannedMotion(int kind) {
  char script[CQSIScript::kNameSize];
  // The left collapse has no script of its own: it loads the right one and is mirrored below.
  const char* name = CannedMotionName(kind == kCollapseL ? kCollapseR : kind);
  std::snprintf(script, sizeof script, "%s_%s", chassisName, name);
  CCannedMotion* m = CCannedMotion::Create(script, 20);
  float rate = 20;
  if (kind == kCollapseL || kind == kCollapseR) {
    if (m) {
      // Only a chassis' own collapse plays at 15; the backward fall used in its place keeps 20.
      rate = 15;
    } else {
      // Without a collapse of its own the chassis falls backwards instead.
      std::snprintf(script, sizeof script, "%s_fallb", chassisName);
      m = CCannedMotion::Create(script, 20);
    }
  }
  if (m) {
    m->SetFrameRate(rate);
    if (kind == kCollapseL) m->Mirror(0, m->frameCount);
  }
  delete canned[kind];
  canned[kind] = m;
}

void CMechData::CheckRanges() const {
  for (int k = kStand; k <= kRun; ++k) {
    const float lo = gaitRanges[k][0], hi = gaitRanges[k][1];
    // Written as a negation so that equal ends and NaN are reported too. The check only warns and
    // changes nothing.
    if (!(lo < hi))
      Q_REPORT(QERR_WARNING, "AnimTransition ( %s ): [%s]  min = %.3f > max = %.3f", chassisName, MotionName(k),
               double(lo), double(hi));
    if (k < kRun && !(hi > gaitRanges[k + 1][0]))
      Q_REPORT(QERR_WARNING, "AnimTransition ( %s ): [%s max = %.3f] < [%s max = %.3f]", chassisName, MotionName(k),
               double(hi), MotionName(k + 1), double(gaitRanges[k + 1][0]));
  }
}

void CMechData::AlignStepToWalk() {
  CBodyMotion* step = motions[kStep];
  CBodyMotion* walk = motions[kWalk];
  if (!step || !walk || step->frameCount == 0) return;
  // Foot times must be current before they are compared, and are found again at the end because
  // moving the start frame shifts them.
  step->FindFootTimes();
  walk->FindFootTimes();
  int32_t a = 0, b = 0;
  walk->MapTime(walk->footTimes[0], &a, nullptr, nullptr);
  step->MapTime(step->footTimes[0], &b, nullptr, nullptr);
  const int32_t d = a - b;
  const int32_t frames = int32_t(step->frameCount);
  // With 60 frames, a walk foot time at frame 10 and a step one at 4 give d = 6 and start frame
  // 54; swapped, d = -6 gives start frame 6. Both stay inside the cycle.
  step->SetStartFrame(uint32_t(d > 0 ? frames - d : -d));
  step->FindFootTimes();
}

void CMechData::SetupAnimations(const qRdrValue* definition, float gaitSpeed) {
  const qRdrValue* animations = qRdrFind(definition, "animations");
  const qRdrValue* cannedList = qRdrFind(animations, "canned");
  for (int slot = 0; slot < 3; ++slot) LoadCannedEffect(cannedList, slot);
  const qRdrValue* motionList = qRdrFind(animations, "motion");
  for (int kind : {kStand, kStep, kWalk, kTrot, kRun, kLimp, kLimpMirrored}) LoadMotion(motionList, kind, gaitSpeed);
  // These four ends override whatever the definition gave, so they must follow LoadMotion and
  // precede CheckRanges.
  gaitRanges[kStand][1] = 0.01f;
  gaitRanges[kStep][0] = 0;
  gaitRanges[kStep][1] = 0.05f;
  gaitRanges[kWalk][0] = 0.02f;
  CheckRanges();
  AlignStepToWalk();
  for (int kind : {kFallB, kFallF, kGetUpB, kGetUpF, kLandB, kLandF, kCollapseL, kCollapseR}) LoadCannedMotion(kind);
}

CBodyMotion* CMechData::CopyMotion(int kind) const {
  if (kind < 0 || kind >= kMotionKinds || !motions[kind]) return nullptr;
  return new CBodyMotion(*motions[kind]);
}

CCannedMotion* CMechData::CopyCannedMotion(int kind) const {
  if (kind < 0 || kind >= kCannedKinds || !canned[kind]) return nullptr;
  return new CCannedMotion(*canned[kind]);
}
