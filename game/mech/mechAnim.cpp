/*
 * Plays keyed mech body scripts on clocks of their own and samples part positions and rotations
 * from them. A factory builds a motion, drops it if loading or the checks fail, and then prepares
 * it; after that the clock is advanced and parts are asked for, each request remapping the clock
 * before it reads a track. The product of timeScale and clock is the measure of progress, so
 * changes of speed or weight adjust both together. A blend has no tracks of its own: it lends
 * itself as owner to the tracks of its two motions while it reads them. Canned motions stop at the
 * ends instead of looping.
 */
#include "mech/mechAnim.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "qError.h"
#include "qMath.h"

namespace {

// The order must match Part values 0 to 7, since LookUpParts uses the same index for the name and
// the slot.
const char* const kPartNames[8] = {"lfoot", "rfoot", "hip", "torso", "larm", "rarm", "lhand", "rhand"};

// Keeps the low 32 bits of a pointer, which is what the %08x fields of the report take.
unsigned ptrBits(const void* p) { return unsigned(uintptr_t(p)); }

}  // namespace

// ---- timed scripts ------------------------------------------------------------------------

CTimedScript::CTimedScript(const CTimedScript& source)
    : CQSIScript(source), clock(source.clock), referenceSpeed(source.referenceSpeed) {}

// Keeps timeScale * clock constant while the scale changes: at scale 1 and clock 0.6, a new scale
// of 2 gives clock 0.3, the same place in the loop. With a new scale of 0 the division is skipped
// and the clock stays as it is.
void CTimedScript::SetSpeed(float x) {
  const float s = x * rateFactor;
  if (s != 0) clock = timeScale * clock / s;
  timeScale = s;
}

// The fraction of a loop played is timeScale * clock / loopTime; this solves for the clock that
// gives both scripts the same fraction. With other at scale 1, clock 0.5, loop 1 and this script
// at scale 2, loop 2, a is 2 and the clock becomes 0.5, halfway in both.
void CTimedScript::SyncPhase(const CTimedScript& other) {
  const float a = timeScale * other.loopTime;
  if (a != 0) clock = other.timeScale * other.clock * loopTime / a;
}

// At scale 1 the hip covers cycleDistance in loopTime, so the factor is the wanted speed over that
// natural speed: a stride of 4 in a loop of 2 at r = 6 gives 3. Strides of 1 or less count as
// standing and play at factor 1. timeScale is not touched here; the next SetSpeed brings the
// factor into play.
void CTimedScript::SetReferenceSpeed(float r) {
  referenceSpeed = r;
  rateFactor = cycleDistance > 1 ? r * loopTime / cycleDistance : 1.0f;
}

// ---- body motions -------------------------------------------------------------------------

CBodyMotion::CBodyMotion(const char* scriptName) : CTimedScript(scriptName) {
  if (!valid) return;
  LookUpParts();
  // Arms, hands and toes may be absent, but feet, hip and torso are required. Clearing valid makes
  // Create delete the motion and return null.
  if (!parts[kLFoot] || !parts[kRFoot] || !parts[kHip] || !parts[kTorso]) {
    Q_REPORT(QERR_FAILURE, "Motion (%s):  feet=( 0x%08x, 0x%08x ) hip=0x%08x, torso=0x%08x", name,
             ptrBits(parts[kLFoot]), ptrBits(parts[kRFoot]), ptrBits(parts[kHip]), ptrBits(parts[kTorso]));
    valid = 0;
    return;
  }
  // Measuring and rebasing read the last key and divide by the loop: a body motion needs
  // at least two frames and a loop of some length.
  if (frameCount < 2 || !(loopTime > 0) || !std::isfinite(loopTime)) {
    // The negated comparison above also holds for a NaN loop time, which a plain loopTime <= 0
    // would let through.
    Q_REPORT(QERR_FAILURE, "Motion (%s): %u frames over %g seconds is no motion", name, frameCount, double(loopTime));
    valid = 0;
  }
}

CBodyMotion::CBodyMotion(const CBodyMotion& source) : CTimedScript(source) {
  // The tracks are looked up again rather than copied as pointers, which would make this copy
  // sample and transform the tracks of its source.
  LookUpParts();
  for (int i = 0; i < 3; ++i) footTimes[i] = source.footTimes[i];
}

void CBodyMotion::LookUpParts() {
  for (int i = 0; i < 8; ++i) parts[i] = FindTrack(kPartNames[i], true);
  char buf[16];
  for (int t = 0; t < 4; ++t) {
    // Toe names count from 1 while the slots count from 0: t = 2 looks up ltoe03 for slot 10 and
    // rtoe03 for slot 14.
    std::snprintf(buf, sizeof buf, "ltoe%02d", t + 1);
    parts[kLToe + t] = FindTrack(buf, true);
    std::snprintf(buf, sizeof buf, "rtoe%02d", t + 1);
    parts[kRToe + t] = FindTrack(buf, true);
  }
}

// The caller owns the result. Preparing waits until the constructor has finished and valid is
// known, because Prepare reads the hip and foot keys.
CBodyMotion* CBodyMotion::Create(const char* scriptName, uint32_t frameCount, float referenceSpeed) {
  auto* m = new CBodyMotion(scriptName);
  if (!m->valid) {
    delete m;
    return nullptr;
  }
  m->Prepare(referenceSpeed, frameCount);
  return m;
}

void CBodyMotion::Prepare(float r, uint32_t n) {
  if (!parts[kHip] || !parts[kLFoot] || frameCount < 2) return;
  // A negative distance means not yet measured, so preparing again after Mirror keeps the first
  // result. The measuring must come before the rebasing below, which changes which keys are first
  // and last. A hip travel of 4.5 is kept, while 0.6 becomes 0 and marks a standing pose.
  if (cycleDistance < 0) {
    const float d = std::fabs(parts[kHip]->translation[0].z - parts[kHip]->translation[frameCount - 1].z);
    cycleDistance = d >= 1 ? d : 0;
  }
  if (r > 0) {
    ComputeVelocity(parts[kHip]);
    SetReferenceSpeed(r);
  }
  FreeUnusedTracks();
  uint32_t rearmost = 0;
  // The strict comparison keeps the earliest of equally rearmost keys; if that is key 0, no
  // rebasing is needed.
  for (uint32_t k = 1; k < frameCount; ++k)
    if (parts[kLFoot]->translation[k].z < parts[kLFoot]->translation[rearmost].z) rearmost = k;
  if (rearmost != 0) SetStartFrame(rearmost);
  // Resampling comes last, because the search above counts in the keys as they were loaded.
  SetFrameCount(n);
}

void CBodyMotion::SetHipTransform(const qMat34* matrix) {
  if (parts[kHip]) parts[kHip]->SetTransform(matrix, false);
}

void CBodyMotion::SetPartTransform(int index, const qMat34* matrix) {
  if (index >= 0 && index < kPartCount && parts[index]) parts[index]->SetTransform(matrix, false);
}

void CBodyMotion::GetHipVelocity(qVec3* out) {
  if (!parts[kHip]) return;
  // The mapping must be fresh before the track is read at this clock, here and in GetPart.
  MapClock();
  qVec3 v;
  parts[kHip]->GetVelocity(clock, &v);
  out->z = std::fabs(v.z) > 1000 ? 0.0f : v.z;
}

bool CBodyMotion::GetPart(int index, qVec3* position, qQuat* rotation) {
  if (index < 0 || index >= kPartCount || !parts[index]) return false;
  MapClock();
  if (position) parts[index]->GetTranslation(clock, position);
  if (rotation) parts[index]->GetRotation(clock, rotation);
  return true;
}

bool CBodyMotion::GetArm(int side, qVec3* position, qQuat* rotation) {
  return (side == 0 || side == 1) && GetPart(kLArm + side, position, rotation);
}

bool CBodyMotion::GetHand(int side, qVec3* position, qQuat* rotation) {
  return (side == 0 || side == 1) && GetPart(kLHand + side, position, rotation);
}

void CBodyMotion::GetHip(qVec3* position, qQuat* rotation) { GetPart(kHip, position, rotation); }
void CBodyMotion::GetTorso(qVec3* position, qQuat* rotation) { GetPart(kTorso, position, rotation); }
void CBodyMotion::GetTorsoRotation(qQuat* rotation) { GetPart(kTorso, nullptr, rotation); }

bool CBodyMotion::GetToe(int side, int toe, qQuat* rotation) {
  if ((side != 0 && side != 1) || toe < 0 || toe > 3) return false;
  // Side 1 with toe 2 gives 8 + 4 + 2 = 14, the third right toe.
  return GetPart(kLToe + 4 * side + toe, nullptr, rotation);
}

// Works in three steps: reflect the tracks, exchange the keys of left and right, then prepare. The
// part pointers stay in their slots and only the keys change places, so the final Prepare finds
// the rearmost key of the new left foot. Prepare is virtual, so a canned motion gets its own
// version here. A pair with one side absent is not exchanged.
void CBodyMotion::Mirror(float r, uint32_t n) {
  for (int i : {kLFoot, kRFoot, kLArm, kRArm, kHip, kTorso, kLHand, kRHand})
    if (parts[i]) parts[i]->Mirror(n);
  auto swapPair = [this](int a, int b) {
    if (parts[a] && parts[b]) parts[a]->SwapKeys(parts[b]);
  };
  swapPair(kLFoot, kRFoot);
  swapPair(kLArm, kRArm);
  swapPair(kLHand, kRHand);
  for (int t = 0; t < 4; ++t) swapPair(kLToe + t, kRToe + t);
  Prepare(r, n);
}

void CBodyMotion::SetClockFromFootTime(int i) { clock = (i >= 0 && i <= 2) ? timeScale * footTimes[i] : 0.0f; }

void CBodyMotion::MapTime(float t, int32_t* keyAOut, int32_t* keyBOut, float* fractionOut) {
  SetTime(t, true);
  if (keyAOut) *keyAOut = keyA;
  if (keyBOut) *keyBOut = keyB;
  if (fractionOut) *fractionOut = fraction;
}

// Steps through one loop at 0.01 intervals, looking for the moment when the feet are about equally
// far from z = 0 and the right foot is high. Returns 10 and leaves footTimes alone when a foot or
// a usable loop is absent. As a side effect the script is left at speed ratio 1.
float CBodyMotion::FindFootTimes() {
  if (!parts[kLFoot] || !parts[kRFoot] || !(loopTime > 0) || !std::isfinite(loopTime)) return 10;
  SetSpeed(1);
  SetTime(0.01f, true);
  float best = 10, bestHeight = -10;
  for (float t = 0; t <= loopTime; t += 0.01f) {
    qVec3 l, r;
    parts[kLFoot]->GetTranslation(t, &l);
    parts[kRFoot]->GetTranslation(t, &r);
    const float d = std::fabs(std::fabs(l.z) - std::fabs(r.z));
    // Below a difference of 0.2 height decides: after a pick with d = 0.05 and height 0.1, a
    // sample with d = 0.15 and height 0.4 replaces it. The returned difference is thus that of the
    // chosen sample, not necessarily the smallest.
    if ((d < best || d < 0.2f) && r.y > bestHeight) {
      best = d;
      bestHeight = r.y;
      footTimes[0] = t;
    }
  }
  // The opposite crossing is taken to be half a loop away, on whichever side stays inside the
  // loop, and the third time lies midway between the two. In a loop of 1, a crossing at 0.7 gives
  // 0.2 and 0.45; one at 0.3 gives 0.8 and 0.55.
  const float h = loopTime / 2;
  if (footTimes[0] + h > loopTime) {
    footTimes[1] = footTimes[0] - h;
    footTimes[2] = footTimes[1] + h / 2;
  } else {
    footTimes[1] = footTimes[0] + h;
    footTimes[2] = footTimes[0] + h / 2;
  }
  return best;
}

// ---- blends -------------------------------------------------------------------------------

CBodyMotionBlend* CBodyMotionBlend::Create(CBodyMotion* a, CBodyMotion* b) {
  if (!a || !b) return nullptr;
  // Both are sampled at the blend's key pair: they must have the same keys.
  if (a->frameCount != b->frameCount) {
    Q_REPORT(QERR_FAILURE, "Blend of %s and %s: %u and %u frames", a->name, b->name, a->frameCount, b->frameCount);
    return nullptr;
  }
  auto* m = new CBodyMotionBlend();
  // The motions are kept by pointer, not copied, so both must outlive the blend.
  m->first = a;
  m->second = b;
  std::snprintf(m->name, sizeof m->name, "%.32s+%.32s", a->name, b->name);
  m->frameCount = a->frameCount;
  // The loop time and reference speed must be in place before SetBlend, which reads both and
  // derives the cycle distance and rate factor for weight 0, the first motion alone.
  m->SetLoopTime(a->loopTime);
  m->SetReferenceSpeed(a->referenceSpeed > b->referenceSpeed ? a->referenceSpeed : b->referenceSpeed);
  m->SetBlend(0);
  return m;
}

// Both motions follow along because BlendOrSingle may sample one of them on its own clock; Advance
// moves all three clocks for the same reason.
void CBodyMotionBlend::SetSpeed(float x) {
  first->SetSpeed(x);
  second->SetSpeed(x);
  CTimedScript::SetSpeed(x);
}

void CBodyMotionBlend::Advance(float dt) {
  clock += dt;
  first->Advance(dt);
  second->Advance(dt);
}

void CBodyMotionBlend::SetBlend(float w) {
  weight = w;
  if (loopTime != 0) {
    const float l = first->loopTime + (second->loopTime - first->loopTime) * w;
    // Scales the clock with the loop to hold the phase: for loops of 1 and 2 at weight 0.5, the
    // loop grows from 1 to 1.5 and a clock of 0.5 becomes 0.75.
    clock = clock * l / loopTime;
    SetLoopTime(l);
  }
  cycleDistance = first->cycleDistance + (second->cycleDistance - first->cycleDistance) * w;
  const float b = cycleDistance > 1 ? referenceSpeed * loopTime / cycleDistance : 1.0f;
  if (cycleDistance > 1 && b != 0 && rateFactor != 0) {
    // Keeps timeScale / rateFactor, the speed ratio, and timeScale * clock, the progress. If the
    // factor goes from 2 to 3, a scale of 4 becomes 6 and a clock of 0.75 becomes 0.5. Both lines
    // need the old factor, so rateFactor is replaced after them.
    timeScale = timeScale / rateFactor * b;
    clock = rateFactor / b * clock;
  }
  rateFactor = b;
}

void CBodyMotionBlend::SetHipTransform(const qMat34* matrix) {
  first->SetHipTransform(matrix);
  second->SetHipTransform(matrix);
}

void CBodyMotionBlend::SetPartTransform(int index, const qMat34* matrix) {
  first->SetPartTransform(index, matrix);
  second->SetPartTransform(index, matrix);
}

// The index is used unchecked, so callers must pass one within 0 to kPartCount - 1.
bool CBodyMotionBlend::Blend(int index, qVec3* position, qQuat* rotation) {
  CQSITrack* a = first->parts[index];
  CQSITrack* b = second->parts[index];
  if (!a || !b) return false;
  // Both tracks are mapped with the blend's clock, speed, loop and frames.
  MapClock();
  a->owner = this;
  b->owner = this;
  if (position) a->BlendTranslation(clock, b, weight, position);
  if (rotation) a->BlendRotation(clock, b, weight, rotation);
  // The owners must be put back before returning, or the motions' own sampling would go on using
  // the blend's timing.
  a->owner = first;
  b->owner = second;
  return true;
}

// Lets an arm or hand that just one motion has still show: it is taken from that motion at full
// strength, ignoring the weight.
bool CBodyMotionBlend::BlendOrSingle(int index, qVec3* position, qQuat* rotation) {
  const bool hasA = first->parts[index] != nullptr, hasB = second->parts[index] != nullptr;
  if (!hasA && !hasB) return false;
  if (hasA && hasB) return Blend(index, position, rotation);
  return (hasA ? first : second)->GetPart(index, position, rotation);
}

void CBodyMotionBlend::GetHipVelocity(qVec3* out) {
  CQSITrack* a = first->parts[kHip];
  CQSITrack* b = second->parts[kHip];
  if (!a || !b) return;
  MapClock();
  a->owner = this;
  b->owner = this;
  a->BlendVelocity(clock, b, weight, out);
  a->owner = first;
  b->owner = second;
  // Clears the sideways and vertical parts, whereas the base version leaves them as the caller had
  // them. With a hip absent, out is not written at all.
  out->x = out->y = 0;
}

bool CBodyMotionBlend::GetPart(int index, qVec3* position, qQuat* rotation) {
  if (index < 0 || index >= kPartCount || !Blend(index, position, rotation)) return false;
  const CQSITrack* a = first->parts[index];
  // SetPartTransform on the blend gives both motions the same matrix, so the first motion's
  // transform can stand for the pair.
  if (position && a->hasTransform) qMatTransformPointsBy(&a->transform, position, 1);
  return true;
}

bool CBodyMotionBlend::GetArm(int side, qVec3* position, qQuat* rotation) {
  return (side == 0 || side == 1) && BlendOrSingle(kLArm + side, position, rotation);
}

bool CBodyMotionBlend::GetHand(int side, qVec3* position, qQuat* rotation) {
  return (side == 0 || side == 1) && BlendOrSingle(kLHand + side, position, rotation);
}

// These go straight to Blend and so skip the transform step that GetPart adds to a position.
void CBodyMotionBlend::GetHip(qVec3* position, qQuat* rotation) { Blend(kHip, position, rotation); }
void CBodyMotionBlend::GetTorso(qVec3* position, qQuat* rotation) { Blend(kTorso, position, rotation); }
void CBodyMotionBlend::GetTorsoRotation(qQuat* rotation) { Blend(kTorso, nullptr, rotation); }

bool CBodyMotionBlend::GetToe(int side, int toe, qQuat* rotation) {
  if ((side != 0 && side != 1) || toe < 0 || toe > 3) return false;
  return Blend(kLToe + 4 * side + toe, nullptr, rotation);
}

void CBodyMotionBlend::SetClockFromFootTime(int i) {
  first->SetClockFromFootTime(i);
  second->SetClockFromFootTime(i);
  // The two motions can have different foot times; the blend takes its phase from the first.
  clock = first->clock;
}

// ---- canned motions -----------------------------------------------------------------------

CCannedMotion::CCannedMotion(const char* scriptName) : CBodyMotion(scriptName) {
  LookUpLegs();
  looping = 0;
  Rewind();
  SetFrameRate(15);
}

// A copy starts at clock 0, forward and unfinished, however far the source has played.
CCannedMotion::CCannedMotion(const CCannedMotion& source) : CBodyMotion(source) {
  LookUpLegs();
  looping = 0;
  Rewind();
}

void CCannedMotion::LookUpLegs() {
  legs[kLCalf] = FindTrack("lcalf", true);
  legs[kRCalf] = FindTrack("rcalf", true);
  legs[kLThigh] = FindTrack("lthigh", true);
  legs[kRThigh] = FindTrack("rthigh", true);
}

CCannedMotion* CCannedMotion::Create(const char* scriptName, uint32_t frameCount) {
  auto* m = new CCannedMotion(scriptName);
  if (!m->valid) {
    delete m;
    return nullptr;
  }
  m->Prepare(0, frameCount);
  return m;
}

// Both arguments are ignored: a one-shot has to begin at its own first key, so there is no stride
// measuring, rebasing or resampling.
void CCannedMotion::Prepare(float, uint32_t) {
  looping = 0;
  FreeUnusedTracks();
}

// In a loop of 2, a clock of 1.9 with a step of 0.2 reaches 2.1, is held at 2 and finishes.
// Landing exactly on an end does not finish; the next step past it does. Once finished, calls do
// nothing until Rewind or PlayBackwards clears the flag.
void CCannedMotion::Advance(float dt) {
  if (finished) return;
  float t = reverse ? clock - dt : clock + dt;
  if (t < 0) {
    t = 0;
    finished = 1;
  } else if (t > loopTime) {
    t = loopTime;
    finished = 1;
  }
  clock = t;
}

// The legs are handled first because the base version knows nothing of them and ends by calling
// Prepare, which frees unused tracks.
void CCannedMotion::Mirror(float r, uint32_t n) {
  for (CQSITrack* t : legs)
    if (t) t->Mirror(n);
  if (legs[kLCalf] && legs[kRCalf]) legs[kLCalf]->SwapKeys(legs[kRCalf]);
  if (legs[kLThigh] && legs[kRThigh]) legs[kLThigh]->SwapKeys(legs[kRThigh]);
  CBodyMotion::Mirror(r, n);
}

void CCannedMotion::Rewind() {
  clock = 0;
  finished = 0;
  reverse = 0;
}

// The clock is kept, so the motion runs back from wherever it stands; from clock 0 the first
// positive step finishes it.
void CCannedMotion::PlayBackwards() {
  reverse = 1;
  finished = 0;
}

// Legs live outside parts, so GetPart cannot reach them; this repeats its steps on the leg tracks,
// with side 0 for left and 1 for right.
bool CCannedMotion::GetThigh(int side, qVec3* position, qQuat* rotation) {
  if ((side != 0 && side != 1) || !legs[kLThigh + side]) return false;
  MapClock();
  if (position) legs[kLThigh + side]->GetTranslation(clock, position);
  if (rotation) legs[kLThigh + side]->GetRotation(clock, rotation);
  return true;
}

bool CCannedMotion::GetCalf(int side, qVec3* position, qQuat* rotation) {
  if ((side != 0 && side != 1) || !legs[kLCalf + side]) return false;
  MapClock();
  if (position) legs[kLCalf + side]->GetTranslation(clock, position);
  if (rotation) legs[kLCalf + side]->GetRotation(clock, rotation);
  return true;
}
