// The per-chassis data record: what all mechs of one chassis share and is costly to build.
//
// Built so far: the gait and canned motions with the gaits' throttle ranges, read from the
// chassis definition's "animations" section, checked, and aligned so that blending step into
// walk keeps the feet in place; the canned effect slots. The record's list, models, cameras,
// sounds, effects, HUD and terrain table come with the rest of the record.
#pragma once

#include <cstdint>

#include "mech_anim.h"

struct qRdrValue;
struct gw_node;
struct QEffAnimation;

class CMechData {
 public:
  enum { kMotionKinds = 13, kCannedKinds = 9, kCannedEffects = 5 };
  enum MotionKind { kLimp = 0, kLimpMirrored = 1, kStand = 2, kStep = 3, kWalk = 4, kTrot = 5, kRun = 6, kJump = 12 };
  enum CannedKind {
    kFallF = 1,
    kFallB = 2,
    kLandF = 3,
    kLandB = 4,
    kGetUpF = 5,
    kGetUpB = 6,
    kCollapseL = 7,
    kCollapseR = 8
  };
  static constexpr uint32_t kMotionFrames = 60;
  static constexpr float kLimpSpeed = 13.0f;

  struct CannedEffect {
    QEffAnimation* effect = nullptr;
    float offset[3] = {0, 0, 0};
    gw_node* node = nullptr;
  };

  int32_t chassisId = -1;
  const char* chassisName = "";
  CBodyMotion* motions[kMotionKinds] = {};
  float gaitRanges[kMotionKinds][2] = {};
  CCannedMotion* canned[kCannedKinds] = {};
  CannedEffect cannedEffects[kCannedEffects];
  float limpReferenceSpeed = kLimpSpeed;

  CMechData(int chassis, const char* name);
  ~CMechData();
  CMechData(const CMechData&) = delete;
  CMechData& operator=(const CMechData&) = delete;

  static const char* MotionName(int kind);
  static const char* CannedMotionName(int kind);

  // Frees the motions and sets the default gait ranges.
  void ClearMotions();
  // Reads the canned effects, the gait and canned motions of the definition's reader tree;
  // walk, trot and run play at gaitSpeed (the chassis' top speed) at speed ratio 1.
  void SetupAnimations(const qRdrValue* definition, float gaitSpeed);
  // Copies that share the chassis' keys; the caller owns them. Null when the chassis has none.
  CBodyMotion* CopyMotion(int kind) const;
  CCannedMotion* CopyCannedMotion(int kind) const;

 private:
  bool LoadCannedEffect(const qRdrValue* canned, int slot);
  bool LoadMotion(const qRdrValue* motionList, int kind, float gaitSpeed);
  void LoadCannedMotion(int kind);
  void CheckRanges() const;
  void AlignStepToWalk();
};
