// The per-chassis data record: what all mechs of one chassis share and is costly to build.
//
// Built so far: the gait and canned motions with the gaits' throttle ranges, read from the
// chassis definition's "animations" section, checked, and aligned so that blending step into
// walk keeps the feet in place; the canned effect slots and spawning them; the six camera modes; the model switch
// distances; the chassis sounds; the death, limb, landing and splash effects; the footstep
// table; the chassis' shared cockpit HUD and its cage. Every record is on one global list and
// is acquired by chassis.
//
// - mechData.*: CMechData, the per-chassis record (acquired by chassis, with its models, and on
//   first ask the chassis' shared HUD and its cage: the library's "mech_<chassis>_hud.flt" or an
//   empty "null_hud_cage" of its own): gait and canned motions from the definition's "animations"
//   (ranges forced and checked, step aligned to walk, "fallb" standing in for a missing collapse),
//   canned effect slots and SpawnEffect with the spawned-node list, squared switch distances with
//   the global scale, the 25 chassis sounds, death/limb/splash effects ("m" names in network and
//   instant action games except chassis 7), CMechTerrainTable with the "soil" fallback, the six
//   camera modes, the global record list and FreeAll; GetGaitTable scales the ranges by the
//   chassis' own top speed over the mech's (unscaled when either is unknown),
//   GetConfigList/GetConfig.
//
// - World load and unload reach these through the mission's services: the library, the skin damage
//   switch from the texture budget ("HOLES") and CMech::LoadShared before any mech,
//   CMechData::ReloadAll at mission load, FreeSpawnedNodes at mission unload, FreeAll and
//   UnloadShared at world unload.
#pragma once

#include <cstdint>

#include "mech/mechAnim.h"

struct qRdrValue;
struct gw_node;
struct QEffAnimation;
struct QSndSound;
struct QSndVoice;
class CCameraMode;
class CCameraModeList;
class CHud;
class CMechConfig;
class CMechConfigList;

// Footsteps by terrain material 0..10 (default, water, grass, dirt, mud, concrete, snow,
// mech, lava, silt, noslip): the chassis' own sound and effect, else the "soil" ones.
struct CMechTerrainTable {
  enum { kMaterials = 11 };
  QSndSound* sound[kMaterials] = {};
  QEffAnimation* effect[kMaterials] = {};
  float volume[kMaterials] = {};
  explicit CMechTerrainTable(const char* chassisName);
};

class CMechData {
 public:
  enum { kMotionKinds = 13, kCannedKinds = 9, kCannedEffects = 5, kSounds = 25, kLimbParts = 6 };
  enum LimbEffect { kLimbDestroy = 0, kLimbDetach = 1, kLimbStub = 2 };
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

  int32_t refCount = 0;
  int32_t chassisId = -1;
  const char* chassisName = "";
  CBodyMotion* motions[kMotionKinds] = {};
  float gaitRanges[kMotionKinds][2] = {};
  CCannedMotion* canned[kCannedKinds] = {};
  CannedEffect cannedEffects[kCannedEffects];
  float limpReferenceSpeed = kLimpSpeed;
  uint8_t valid = 0;
  gw_node* primaryModel = nullptr;
  gw_node* models[2] = {};

  // Squared distances: beyond far a mech shows its far model, within near its near one.
  float farSwitchDistance = 0;
  float nearSwitchDistance = 0;
  float lodRange[2] = {95, 85};  // the definition's switch distances
  QSndSound* sounds[kSounds] = {};
  // By part id 1..5 (id 1, the torso, stays empty).
  QEffAnimation* limbEffects[kLimbParts][3] = {};
  gw_node* stubNodes[kLimbParts] = {};
  QEffAnimation* disableEffect = nullptr;
  QEffAnimation* destroyEffect = nullptr;
  QEffAnimation* forwardDisableEffect = nullptr;
  QEffAnimation* backDisableEffect = nullptr;
  QEffAnimation* cockpitExplosionEffect = nullptr;
  QEffAnimation* landingEffect = nullptr;
  QEffAnimation* mechSplashEffect = nullptr;
  QEffAnimation* nukeSplashEffect = nullptr;
  CMechTerrainTable* terrain = nullptr;  // owned
  CCameraModeList* cameras = nullptr;    // owned
  CHud* hud = nullptr;                   // owned, made by the first GetHud
  gw_node* hudCage = nullptr;            // the library's cage, or an empty node of our own
  uint8_t ownsHudCage = 0;

  CMechData(int chassis, const char* name);
  ~CMechData();
  CMechData(const CMechData&) = delete;
  CMechData& operator=(const CMechData&) = delete;

  // The chassis' record, made and set up on first demand when create is set; one more
  // holder. Null for a chassis whose record could not be set up (it stays listed and is
  // never set up again).
  static CMechData* Acquire(int chassis, bool create);
  // One holder less; true when none is left and the caller deletes the record.
  bool Release();
  // Models, the definition's skin, switch distances, cameras, sounds, motions, effects and
  // footsteps, in that order; false (record invalid) without a model or a definition.
  bool Setup();
  // Set-up failures wait here for the main thread to show them (records may be built on the
  // loader thread); the number shown.
  static int ShowPendingMessages();

  // A copy of the chassis body for one mech, wearing a new instance of the default skin (in
  // skin, null without skins); null when there is nothing to copy.
  gw_node* CopyModelTree(class CMechSkin** skin) const;
  gw_node* CopyVariantTree(int variant) const;
  // Rebinds every record's canned effects, sounds and footsteps (mission load).
  static void ReloadAll();

  // The chassis' shared HUD, made with its cage on first use; null while the record is invalid.
  CHud* GetHud();
  void CreateHud();
  // The 13 gait ranges as (min, max) pairs, each bound scaled by the chassis' own top speed
  // (the engine of its first configuration) over topSpeed; unscaled when either is unknown.
  void GetGaitTable(float out[2 * kMotionKinds], float topSpeed) const;
  // The chassis definition's configurations; null without a definition or such an index.
  CMechConfigList* GetConfigList() const;
  CMechConfig* GetConfig(int i) const;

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

  // (lod range x scale) squared; nothing more to it.
  void UpdateSwitchDistances();
  // The options' model switch scale (1.0, 0.75 or 0.4) for every record.
  static void SetLodScale(float scale);
  void LoadSounds();
  // The six camera modes with their settings, each overridden by the definition's "camera"
  // list of its name; fieldOfView (radians) is the game camera's, for the area view.
  void SetupCameras(const qRdrValue* definition, float fieldOfView);
  CCameraMode* FindCameraMode(int id) const;
  CCameraMode* GetDefaultCameraMode() const;
  // The multiplayer death and limb effects serve network and instant action games, except
  // on chassis 7.
  bool UsesMultiplayerEffects() const;
  void LoadEffects();
  void BuildTerrainTable();
  QSndVoice* PlaySound(int index, float volume, const qVec3* position, const qVec3* velocity) const;
  // Starts the canned effect of a slot on the node, or on a copy of the slot's node (kept on
  // the spawned list); offset null: none, and the node is not moved. Null when there is no
  // node or effect to start.
  QEffAnimation* SpawnEffect(int slot, gw_node* node, const qVec3* offset, const qVec3* rotation);
  // Detaches, stops and deletes every spawned node copy (mission unload).
  static void FreeSpawnedNodes();
  // Reads the canned effect slots again and rebinds sounds and footsteps (mission load).
  void Reload(const qRdrValue* definition);
  // Deletes every record whatever its holders, then the spawned nodes (world unload).
  static void FreeAll();

 private:
  bool LoadCannedEffect(const qRdrValue* canned, int slot);
  bool LoadMotion(const qRdrValue* motionList, int kind, float gaitSpeed);
  void LoadCannedMotion(int kind);
  void CheckRanges() const;
  void AlignStepToWalk();
};
