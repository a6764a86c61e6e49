// Mech motions: scripted animations of a mech's body with their own clock.
//
// CTimedScript gives a script a clock and the speed rule that keeps the animated hip moving
// at the mech's ground speed. CBodyMotion knows the body parts (feet, hip, torso, arms, hands,
// toes) and is used for walk and run cycles and standing poses. CBodyMotionBlend samples two
// motions at one phase and blends them by a weight. CCannedMotion is a one-shot motion (falls,
// collapses, jumps) that also has thigh and calf tracks and stops at either end.
//
// The chassis record owns the motions it creates and prepares; each mech takes copies, which
// share the chassis motion's keys and change only their clock, speed and transforms.
//
// - mechAnim.*: CTimedScript (a script with its own clock, reference speed and the rule that keeps
//   the hip at the ground speed), CBodyMotion (part tracks, Prepare measures the stride, rebases on
//   the left foot's rearmost key and resamples; Mirror, FindFootTimes), CBodyMotionBlend (two
//   motions of one frame count sampled at the blend's clock; a change of weight keeps phase and
//   speed ratio) and CCannedMotion (one-shots that stop at either end). Every sample maps the clock
//   afresh, since speed and loop change between samples.
#pragma once

#include "qSIScript.h"

class CTimedScript : public CQSIScript {
 public:
  float clock = 0;
  float referenceSpeed = 0;

  CTimedScript() = default;
  explicit CTimedScript(const char* scriptName) : CQSIScript(scriptName) {}
  CTimedScript(const CTimedScript& source);

  // x is the wanted ground speed over the reference speed; the phase is kept.
  virtual void SetSpeed(float x);
  virtual void SetClock(float t) { clock = t; }
  virtual void Advance(float dt) { clock += dt; }
  virtual void SetBlend(float) {}

  // Puts this script at the same fraction of its loop as other.
  void SyncPhase(const CTimedScript& other);
  // Sets the reference speed and the rate factor that makes the hip move at it.
  void SetReferenceSpeed(float r);
};

class CBodyMotion : public CTimedScript {
 public:
  enum Part {
    kLFoot = 0,
    kRFoot = 1,
    kHip = 2,
    kTorso = 3,
    kLArm = 4,
    kRArm = 5,
    kLHand = 6,
    kRHand = 7,
    kLToe = 8,   // 8..11 left toes 1..4
    kRToe = 12,  // 12..15 right toes 1..4
    kPartCount = 16
  };

  CQSITrack* parts[kPartCount] = {};
  float footTimes[3] = {};

  // Null (with a report) when the script cannot be loaded or is no body motion; otherwise
  // prepared at reference speed r and resampled to n frames.
  static CBodyMotion* Create(const char* scriptName, uint32_t frameCount, float referenceSpeed);

  explicit CBodyMotion(const char* scriptName);
  CBodyMotion(const CBodyMotion& source);

  virtual void SetHipTransform(const qMat34* matrix);
  virtual void SetPartTransform(int index, const qMat34* matrix);
  // Writes only out->z: the hip's forward velocity (0 when its magnitude is over 1000).
  virtual void GetHipVelocity(qVec3* out);
  // False when the part is absent; each output is filled only when given.
  virtual bool GetPart(int index, qVec3* position, qQuat* rotation);
  virtual bool GetArm(int side, qVec3* position, qQuat* rotation);
  virtual bool GetHand(int side, qVec3* position, qQuat* rotation);
  virtual void GetHip(qVec3* position, qQuat* rotation);
  virtual void GetTorso(qVec3* position, qQuat* rotation);
  virtual void GetTorsoRotation(qQuat* rotation);
  virtual bool GetToe(int side, int toe, qQuat* rotation);
  // Turns a left-led motion into a right-led one, then prepares it again.
  virtual void Mirror(float referenceSpeed, uint32_t frameCount);
  // i = 0..2: the clock of that foot crossing; -1: clock 0.
  virtual void SetClockFromFootTime(int i);
  virtual void Prepare(float referenceSpeed, uint32_t frameCount);

  // Finds the foot crossings; returns the best crossing difference.
  float FindFootTimes();
  // The time mapping for t, whatever was cached; outputs may be null.
  void MapTime(float t, int32_t* keyAOut, int32_t* keyBOut, float* fractionOut);

 protected:
  CBodyMotion() = default;
  void LookUpParts();
  // Maps the clock afresh: the speed or loop may have changed since the last sample.
  void MapClock() { SetTime(clock, true); }
};

class CBodyMotionBlend : public CBodyMotion {
 public:
  float weight = 0;
  CBodyMotion* first = nullptr;
  CBodyMotion* second = nullptr;

  // Null when either motion is missing or their frame counts differ.
  static CBodyMotionBlend* Create(CBodyMotion* first, CBodyMotion* second);

  void SetSpeed(float x) override;
  void Advance(float dt) override;
  // Keeps the phase and the speed ratio while the loop time and cycle distance follow w.
  void SetBlend(float w) override;
  void SetHipTransform(const qMat34* matrix) override;
  void SetPartTransform(int index, const qMat34* matrix) override;
  void GetHipVelocity(qVec3* out) override;
  bool GetPart(int index, qVec3* position, qQuat* rotation) override;
  bool GetArm(int side, qVec3* position, qQuat* rotation) override;
  bool GetHand(int side, qVec3* position, qQuat* rotation) override;
  void GetHip(qVec3* position, qQuat* rotation) override;
  void GetTorso(qVec3* position, qQuat* rotation) override;
  void GetTorsoRotation(qQuat* rotation) override;
  bool GetToe(int side, int toe, qQuat* rotation) override;
  // A blend has no keys of its own to mirror or prepare.
  void Mirror(float, uint32_t) override {}
  void Prepare(float, uint32_t) override {}
  void SetClockFromFootTime(int i) override;

 private:
  CBodyMotionBlend() = default;
  bool Blend(int index, qVec3* position, qQuat* rotation);
  bool BlendOrSingle(int index, qVec3* position, qQuat* rotation);
};

class CCannedMotion : public CBodyMotion {
 public:
  enum Leg { kLThigh = 0, kRThigh = 1, kLCalf = 2, kRCalf = 3 };
  CQSITrack* legs[4] = {};
  uint8_t finished = 0;
  uint8_t reverse = 0;

  static CCannedMotion* Create(const char* scriptName, uint32_t frameCount);

  explicit CCannedMotion(const char* scriptName);
  CCannedMotion(const CCannedMotion& source);

  // Moves the clock toward the end (or 0 in reverse) and stops there with finished set.
  void Advance(float dt) override;
  void Mirror(float referenceSpeed, uint32_t frameCount) override;
  void Prepare(float referenceSpeed, uint32_t frameCount) override;

  void Rewind();
  void PlayBackwards();
  bool IsOffStart() const { return reverse || clock > 0; }
  bool GetThigh(int side, qVec3* position, qQuat* rotation);
  bool GetCalf(int side, qVec3* position, qQuat* rotation);

 private:
  void LookUpLegs();
};
