// Mech definition files: "dfn_<chassis>.qrd" in ..\data\common\qrdr\mechs carries what the
// built-in tables do not: motion and torso tuning, skins, weapon slots (firepoints) and the
// built-in configurations with their armour, engine, weapons, ammunition and equipment. Each
// is read once per chassis into a CMechDefinition that the built-in tables keep.
//
// - mechReader.cpp: CMechDefinition from "dfn_<chassis>.qrd" (reader directory
//   "..\data\common\qrdr\mechs"): tuning, skins, firepoints and the built-in configurations, which
//   are followed by the player's own. CMechLib::ChassisDefinition caches it per chassis;
//   CMechLib::Unload frees it.
//
// - Sample data: data/sample/dfn_threnn.qrd (the 55-ton sphere chassis with two valid
//   configurations) goes to "..\data\common\qrdr\mechs"; tools/motionData writes "threnn_stand" and
//   "threnn_walk" as text under "..\data\common\mechs\animations" and into "qbd\motion.qbd".
//
// - Fuzz target chassisSetup: a definition text acquired as the sample chassis beside the sample
//   library and motions, its record used, released and freed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mech/mechConfig.h"
#include "mech/mechSkin.h"

struct gw_node;
struct qRdrValue;

// A weapon slot.
struct CMechFirepoint {
  const char* name = nullptr;  // in the definition's reader tree
  float radius = 0;
  float share = 0;
  int32_t location = -1;  // body part from the file, -1 when none
  int32_t partId = -1;    // of the model node, filled by BindFirepoints
  float offset[3] = {0, 0, 0};
};

struct CMechPartDescriptor {
  const char* name = nullptr;
  int32_t partId = -1;
  void Init(int id);
};

class CMechDefinition {
 public:
  enum { kMaxWeapons = 16, kPartSlots = 18 };

  int32_t chassis;
  uint8_t loaded = 0;
  qRdrValue* tree;
  int32_t version = 0;
  int32_t engineMin = 10;
  int32_t engineMax = 400;
  uint8_t chicken = 0;
  std::unique_ptr<CMechSkinList> skins;
  std::unique_ptr<CMechConfigList> configs;
  std::vector<std::unique_ptr<CMechFirepoint>> firepoints;
  CMechPartDescriptor parts[kPartSlots];
  float crouchHeight = 1.0f;
  float switchDistances[2] = {95, 85};
  float leanAngle;
  float leanRate = 1.0f;
  float leanSpeed = 1.0f;
  float shakeAmp[3];
  float shakeFreq = 14;
  float shakeDamp = 2.9f;
  float torsoLimits[3];  // twist limit, highest pitch, lowest pitch (radians)
  float recoilBend = 0.5f;
  float recoilSlide = 0;
  float recoilTwist;
  float aimSlerpRate = 3.0f;
  float aimPitch[2];
  float aimYaw[2];
  float aimArmPitchFactor = 0.3f;
  uint8_t aimIgnoreArms = 0;

  // Takes the tree.
  CMechDefinition(int chassis, qRdrValue* tree);
  ~CMechDefinition();
  CMechDefinition(const CMechDefinition&) = delete;
  CMechDefinition& operator=(const CMechDefinition&) = delete;

  // Opens and parses the chassis' definition file; null when it is missing or refused.
  static CMechDefinition* Load(int chassis);
  // Reads everything but the camera and animation sections; false for a version other than 2.
  bool Parse();
  // Saves the user configurations when they changed, then frees the skins, configurations,
  // firepoints and the tree.
  void Free();
  // Binds every firepoint to the node of its name under the model: the part id from the
  // node's kind bits and the node's local translation. A missing node gives part id -1 and a
  // zero offset, reported.
  void BindFirepoints(gw_node* modelRoot);
  int FindFirepoint(const char* name) const;
};
