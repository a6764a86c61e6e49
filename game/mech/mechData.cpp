/*
 * Keeps one shared record per chassis with its models, motions, sounds, effects, cameras and
 * cockpit display. Acquire finds or builds a record and counts the hold on it; Setup fills a new
 * one from the chassis definition, and the holder whose Release returns true deletes it. Mechs
 * take copies of the model trees and motions, while sounds, effects and terrain tables are used
 * from the record itself. The records are listed in a global vector, through which the detail
 * scale, reloading and the final clean-up reach them.
 */
#include "mech/mechData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/msgBox.h"
#include "common/soundCue.h"
#include "common/worldState.h"
#include "mech/mechCamera.h"
#include "mech/mechConfig.h"
#include "mech/mechDataList.h"
#include "mech/mechHud.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qReader.h"
#include "qSound.h"

// The constructor adds a record and the destructor removes it, so the list holds just the living
// ones.
std::vector<CMechData*> gMechDataRecords;
// Nodes that SpawnEffect copied for effects without a node of their own; they live until
// FreeSpawnedNodes.
std::vector<gw_node*> gMechSpawnedNodes;

namespace {

// The order gives the slot numbers of cannedEffects; CMech::Eject starts slot 0.
const char* const kCannedEffectNames[3] = {"eject", "jumpjets", "narc"};

// The position is the sound's index, so entries cannot be reordered: 9 and 10 are the lock-on
// warning and the eject sound that mechDamage.cpp asks for by number. The last index, kSounds - 1,
// is left for the chassis's own sound.
const char* const kSoundNames[CMechData::kSounds - 1] = {
    "mech_engine",         "mech_engine_water", "mech_limp",
    "mech_jumpjet",        "mech_servo",        "mech_heat_warning",
    "mech_heat_warning1",  "mech_engine_up",    "mech_engine_down",
    "mech_lockon_warning", "mech_eject",        "mech_crouch",
    "mech_landing",        "mech_collide",      "mech_jumpjet_start",
    "mech_jumpjet_stop",   "radar_up",          "radar_down",
    "mech_falling",        "mech_fall",         "mech_shutdown_warning",
    "mech_shutdown",       "mech_shutdown_off", "mech_zoom"};

// Indexed by terrain material; CMechTerrainTable builds its lookup names from these and relies on
// a lower-case first letter.
const char* const kTerrainNames[CMechTerrainTable::kMaterials] = {
    "default", "water", "grass", "dirt", "mud", "concrete", "snow", "mech", "lava", "silt", "noslip"};

float gLodScale = 1.0f;
// Chassis whose model was missing, kept until ShowPendingMessages can tell the user.
std::vector<std::string> gPendingSetupFailures;

// The chassis' top speed at full throttle: the engine of its first configuration; 0 without.
float chassisTopSpeed(const CMechDefinition* def) {
  const CMechConfig* c = def && def->configs ? def->configs->Get(0) : nullptr;
  return c ? c->engine.GetSpeed(CMechLib::ChassisTonnage(c->chassis), 1) : 0.0f;
}

// The format must hold exactly one %s, which takes the chassis name.
QEffAnimation* findEffect(const char* format, const char* chassis) {
  char name[128];
  std::snprintf(name, sizeof name, format, chassis);
  return qEffAnimFind(name);
}

}  // namespace

// Keeps the name pointer and not a copy, so the string must outlive the record. The hold count is
// left to Acquire.
CMechData::CMechData(int chassis, const char* name) : chassisId(chassis), chassisName(name ? name : "") {
  ClearMotions();
  gMechDataRecords.push_back(this);
}

// Takes the record off the list before freeing its contents. A HUD cage loaded as a model is not
// deleted here, because ownsHudCage is set only for the empty one made by CreateHud.
CMechData::~CMechData() {
  gMechDataRecords.erase(std::remove(gMechDataRecords.begin(), gMechDataRecords.end(), this), gMechDataRecords.end());
  delete terrain;
  delete cameras;
  HudDelete(hud);
  // An empty cage of our own goes with the record unless a torso still holds it.
  if (ownsHudCage && hudCage && hudCage->parent_count == 0) gwNodeDeleteTree(hudCage);
  for (CBodyMotion*& m : motions) {
    delete m;
    m = nullptr;
  }
  for (CCannedMotion*& m : canned) {
    delete m;
    m = nullptr;
  }
}

// Both limps share a name, and so one script and one entry of the definition; LoadMotion mirrors
// the second.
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

// Drops the motions and effects and restores the default gait ranges. Neighbouring ranges overlap,
// for example walk up to 0.45 and trot from 0.41, as CheckRanges demands. The loop needs kStand to
// kRun to be consecutive.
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
  const float defaults[5][2] = {{0, 0.01f}, {0, 0.04f}, {0.02f, 0.45f}, {0.41f, 0.85f}, {0.75f, 1.0f}};
  for (int k = 0; k < 5; ++k) {
    gaitRanges[kStand + k][0] = defaults[k][0];
    gaitRanges[kStand + k][1] = defaults[k][1];
  }
  for (CannedEffect& e : cannedEffects) e = CannedEffect{};
}

bool CMechData::LoadCannedEffect(const qRdrValue* cannedList, int slot) {
  const qRdrValue* b = qRdrFind(cannedList, kCannedEffectNames[slot]);
  // A missing entry leaves the slot as it was, which on a reload means the earlier effect stays.
  if (!b) return false;
  CannedEffect& e = cannedEffects[slot];
  const char* effectName = nullptr;
  if (qRdrToString(b, &effectName) && effectName) e.effect = qEffAnimFind(effectName);
  qRdrGetVec3(b, "ofs", e.offset);
  if (const char* node = qRdrGetString(b, "node")) e.node = gwListFindNode(6, node);
  return true;
}

// Loads one gait. The script is the definition's "anim" or else chassis and motion name joined,
// such as "abc_walk" for a chassis named abc; an optional "trans" pair replaces the gait's range.
bool CMechData::LoadMotion(const qRdrValue* motionList, int kind, float gaitSpeed) {
  const char* name = MotionName(kind);
  const qRdrValue* b = qRdrFind(motionList, name);
  char script[CQSIScript::kNameSize];
  const char* anim = b ? qRdrGetString(b, "anim") : nullptr;
  if (anim)
    std::snprintf(script, sizeof script, "%s", anim);
  else
    std::snprintf(script, sizeof script, "%s_%s", chassisName, name);
  float trans[2];
  if (b && qRdrGetVec2(b, "trans", trans)) {
    gaitRanges[kind][0] = trans[0];
    gaitRanges[kind][1] = trans[1];
  }
  CBodyMotion* m = nullptr;
  // These kinds are built with speed 0 instead of the gait speed, and the hip's velocity is
  // released.
  if (kind == kStand || kind == kStep || kind == kJump) {
    m = CBodyMotion::Create(script, kMotionFrames, 0);
    if (m) m->FreeVelocity(m->parts[CBodyMotion::kHip]);
  } else if (kind == kLimp || kind == kLimpMirrored) {
    m = CBodyMotion::Create(script, kMotionFrames, limpReferenceSpeed);
    // The left and right limp come from the same script; only this one is mirrored, at the
    // reference speed it was made with.
    if (m && kind == kLimpMirrored) m->Mirror(limpReferenceSpeed, kMotionFrames);
  } else {
    m = CBodyMotion::Create(script, kMotionFrames, gaitSpeed);
  }
  // The old motion goes even if the new one failed to load. The slot is then null, and CopyMotion
  // returns null for it.
  delete motions[kind];
  motions[kind] = m;
  return m != nullptr;
}

void CMechData::LoadCannedMotion(int kind) {
  char script[CQSIScript::kNameSize];
  // Both collapses read the "collapser" script; the left one is mirrored below.
  const char* name = CannedMotionName(kind == kCollapseL ? kCollapseR : kind);
  std::snprintf(script, sizeof script, "%s_%s", chassisName, name);
  CCannedMotion* m = CCannedMotion::Create(script, 20);
  float rate = 20;
  if (kind == kCollapseL || kind == kCollapseR) {
    if (m) {
      // Only a collapse of its own runs at 15 frames per second; the backward fall used as a
      // substitute keeps 20. For kCollapseL the substitute is mirrored as well.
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

// Only warns about bad gait ranges and changes nothing.
void CMechData::CheckRanges() const {
  for (int k = kStand; k <= kRun; ++k) {
    const float lo = gaitRanges[k][0], hi = gaitRanges[k][1];
    // Written as a negation so that equal limits and NaN are reported too.
    if (!(lo < hi))
      Q_REPORT(QERR_WARNING, "AnimTransition ( %s ): [%s]  min = %.3f > max = %.3f", chassisName, MotionName(k),
               double(lo), double(hi));
    // A gait has to reach past the start of the next one, or speeds in between would belong to
    // neither.
    if (k < kRun && !(hi > gaitRanges[k + 1][0]))
      Q_REPORT(QERR_WARNING, "AnimTransition ( %s ): [%s max = %.3f] < [%s max = %.3f]", chassisName, MotionName(k),
               double(hi), MotionName(k + 1), double(gaitRanges[k + 1][0]));
  }
}

// Shifts the start of the step cycle so that its first foot time falls on the same frame as the
// walk's, which keeps the feet in phase when one gait passes into the other.
void CMechData::AlignStepToWalk() {
  CBodyMotion* step = motions[kStep];
  CBodyMotion* walk = motions[kWalk];
  if (!step || !walk || step->frameCount == 0) return;
  step->FindFootTimes();
  walk->FindFootTimes();
  int32_t a = 0, b = 0;
  walk->MapTime(walk->footTimes[0], &a, nullptr, nullptr);
  step->MapTime(step->footTimes[0], &b, nullptr, nullptr);
  const int32_t d = a - b;
  const int32_t frames = int32_t(step->frameCount);
  // With the walk's foot at frame 12, the step's at 5 and 30 frames, d is 7 and the cycle starts
  // at 23: old frame 5 then comes 12 frames in. A negative d of -4 starts at frame 4. Both
  // branches keep the unsigned argument from going below zero.
  step->SetStartFrame(uint32_t(d > 0 ? frames - d : -d));
  // The shift made the foot times found above out of date.
  step->FindFootTimes();
}

// Loads effects, gaits and canned motions from the definition. The ranges are settled before
// CheckRanges looks at them, and the step is aligned only once both it and the walk are loaded.
void CMechData::SetupAnimations(const qRdrValue* definition, float gaitSpeed) {
  const qRdrValue* animations = qRdrFind(definition, "animations");
  const qRdrValue* cannedList = qRdrFind(animations, "canned");
  for (int slot = 0; slot < 3; ++slot) LoadCannedEffect(cannedList, slot);
  const qRdrValue* motionList = qRdrFind(animations, "motion");
  for (int kind : {kStand, kStep, kWalk, kTrot, kRun, kLimp, kLimpMirrored}) LoadMotion(motionList, kind, gaitSpeed);
  // These limits hold for every chassis and override whatever "trans" said; only the walk's upper
  // limit and the faster gaits remain the chassis's own.
  gaitRanges[kStand][1] = 0.01f;
  gaitRanges[kStep][0] = 0;
  gaitRanges[kStep][1] = 0.05f;
  gaitRanges[kWalk][0] = 0.02f;
  CheckRanges();
  AlignStepToWalk();
  for (int kind : {kFallB, kFallF, kGetUpB, kGetUpF, kLandB, kLandF, kCollapseL, kCollapseR}) LoadCannedMotion(kind);
}

// Returns a new object that the caller owns, or null for an unknown kind or one that did not load.
CBodyMotion* CMechData::CopyMotion(int kind) const {
  if (kind < 0 || kind >= kMotionKinds || !motions[kind]) return nullptr;
  return new CBodyMotion(*motions[kind]);
}

CCannedMotion* CMechData::CopyCannedMotion(int kind) const {
  if (kind < 0 || kind >= kCannedKinds || !canned[kind]) return nullptr;
  return new CCannedMotion(*canned[kind]);
}

// ---- switch distances, sounds, effects, footsteps -------------------------------------------

void CMechData::UpdateSwitchDistances() {
  // Stored squared, so they can be compared with squared distances without a root: a range of 200
  // at scale 0.5 becomes 100 and is kept as 10000.
  const float far = lodRange[0] * gLodScale, near = lodRange[1] * gLodScale;
  farSwitchDistance = far * far;
  nearSwitchDistance = near * near;
}

void CMechData::SetLodScale(float scale) {
  // Records built later pick up the scale in Setup; the loop brings the existing ones up to date.
  gLodScale = scale;
  for (CMechData* d : gMechDataRecords) d->UpdateSwitchDistances();
}

void CMechData::LoadSounds() {
  for (int i = 0; i < kSounds - 1; ++i) sounds[i] = qSndFind(kSoundNames[i]);
  char name[96];
  std::snprintf(name, sizeof name, "mech_%s", chassisName);
  // The last slot holds the chassis's own sound, "mech_" and its name.
  sounds[kSounds - 1] = qSndFind(name);
}

// Instant action counts as multiplayer here; chassis 7 keeps the ordinary effects in either kind
// of game.
bool CMechData::UsesMultiplayerEffects() const {
  return (PilotProfileMultiplayerRecord() || PilotProfileInstantActionRecord()) && chassisId != 7;
}

// Looks up the effects by name. The multiplayer choice is made here and stored, so a record keeps
// the set that suited the game kind when it was built.
void CMechData::LoadEffects() {
  const bool m = UsesMultiplayerEffects();
  const char* c = chassisName;
  disableEffect = findEffect(m ? "%s_mdisable" : "%s_disable", c);
  destroyEffect = findEffect(m ? "%s_mdestroy" : "%s_destroy", c);
  forwardDisableEffect = findEffect(m ? "%s_fwd_mdisable" : "%s_fwd_disable", c);
  backDisableEffect = findEffect(m ? "%s_back_mdisable" : "%s_back_disable", c);
  landingEffect = findEffect("%s_landing_effects", c);
  mechSplashEffect = qEffAnimFind("mech_splash");
  nukeSplashEffect = qEffAnimFind("nuke_splash");
  const struct {
    int part;
    const char* limb;
    const char* stub;
  } limbs[] = {{4, "lthigh", "lleg_stub01.flt"},
               {5, "rthigh", "rleg_stub01.flt"},
               {2, "larm", "larm_stub01.flt"},
               {3, "rarm", "rarm_stub01.flt"}};
  for (const auto& l : limbs) {
    // The %s stays in the string, because findEffect uses it as the format: "%s_larm_m" and
    // "destroy" become "abc_larm_mdestroy" for a chassis named abc.
    const std::string base = std::string("%s_") + l.limb + (m ? "_m" : "_");
    limbEffects[l.part][kLimbDestroy] = findEffect((base + "destroy").c_str(), c);
    limbEffects[l.part][kLimbDetach] = findEffect((base + "detach").c_str(), c);
    limbEffects[l.part][kLimbStub] = findEffect((base + "stub").c_str(), c);
    stubNodes[l.part] = gwListFindNode(6, l.stub);
  }
  cockpitExplosionEffect = qEffAnimFind("cpit_effects_explosion");
}

// Finds the footstep sound and effect for each material, first under the chassis's own name, such
// as "abcGrass", then under the common "soilGrass". Each falls back by itself, so a chassis may
// bring its own sound and still use the common effect.
CMechTerrainTable::CMechTerrainTable(const char* chassisName) {
  for (int i = 0; i < kMaterials; ++i) {
    std::string material = kTerrainNames[i];
    // Turns an ASCII lower-case letter into upper case.
    material[0] = char(material[0] - 32);
    const std::string own = std::string(chassisName ? chassisName : "") + material;
    sound[i] = qSndFind(own.c_str());
    effect[i] = qEffAnimFind(own.c_str());
    if (!sound[i] || !effect[i]) {
      const std::string soil = "soil" + material;
      if (!sound[i]) sound[i] = qSndFind(soil.c_str());
      if (!effect[i]) effect[i] = qEffAnimFind(soil.c_str());
    }
    // Grass, index 2, sounds a little quieter than the rest.
    volume[i] = i == 2 ? 0.9f : 1.0f;
  }
}

void CMechData::BuildTerrainTable() {
  delete terrain;
  terrain = new CMechTerrainTable(chassisName);
}

QSndVoice* CMechData::PlaySound(int index, float volume, const qVec3* position, const qVec3* velocity) const {
  // Returns null for a bad index or a sound that was not found, so callers must allow for no
  // voice.
  if (index < 0 || index >= kSounds || !sounds[index]) return nullptr;
  return SoundCuePlay3D(sounds[index], position, volume, velocity, -1.0f);
}

// ---- spawned effects ------------------------------------------------------------------------

QEffAnimation* CMechData::SpawnEffect(int slot, gw_node* node, const qVec3* offset, const qVec3* rotation) {
  if (slot < 0 || slot >= kCannedEffects) return nullptr;
  const CannedEffect& e = cannedEffects[slot];
  const qVec3 o = offset ? *offset : qVec3{0, 0, 0};
  // The caller's offset is added to the slot's: {0, 2, 0} and {1, 0, 0} give {1, 2, 0}.
  const qVec3 p{e.offset[0] + o.x, e.offset[1] + o.y, e.offset[2] + o.z};
  if (!node && e.node) {
    node = gwNodeCopyTree(e.node, 0, 0);
    if (!node) return nullptr;
    // Nothing else keeps this copy, so it is noted here for FreeSpawnedNodes.
    gMechSpawnedNodes.push_back(node);
  }
  if (!node) return nullptr;
  // The node is moved only for a caller that gave an offset; CMech::Eject passes none, so its hip
  // stays in place.
  if (offset) gwObject3DSetTranslate(node, p.x, p.y, p.z);
  const qVec3 r = rotation ? *rotation : qVec3{0, 0, 0};
  return qEffAnimStart(e.effect, node, p.x, p.y, p.z, r.x, r.y, r.z, 0, 0, 0);
}

void CMechData::FreeSpawnedNodes() {
  for (gw_node* n : gMechSpawnedNodes) {
    while (n->parent_count > 0) {
      const int32_t before = n->parent_count;
      gwNodeRemoveChild(n->parents[0], n);
      if (n->parent_count >= before) break;  // a parent that refuses: leave the rest linked
    }
    // Effects still running on the node are stopped before the node under them is deleted.
    qEffAnimStopForNode(n, 1, 1);
    gwNodeDeleteTree(n);
  }
  gMechSpawnedNodes.clear();
}

// Refreshes the canned effects, sounds and terrain table only. Motions, cameras and models stay,
// so mechs already built are not disturbed.
void CMechData::Reload(const qRdrValue* definition) {
  delete terrain;
  // BuildTerrainTable deletes the old table itself; without the null it would free this one a
  // second time.
  terrain = nullptr;
  const qRdrValue* cannedList = qRdrFind(qRdrFind(definition, "animations"), "canned");
  for (int slot = 0; slot < 3; ++slot) LoadCannedEffect(cannedList, slot);
  LoadSounds();
  BuildTerrainTable();
}

// Each destructor removes its record from the list, which ends the loop. Hold counts are ignored,
// so no mech may still be using a record.
void CMechData::FreeAll() {
  while (!gMechDataRecords.empty()) delete gMechDataRecords.back();
  FreeSpawnedNodes();
}

// ---- camera modes ---------------------------------------------------------------------------

void CMechData::SetupCameras(const qRdrValue* definition, float fieldOfView) {
  // Camera height by chassis id; ids outside the table use 0.5.
  static const float kTetherHeight[19] = {0.70f, 0.60f, 0.55f, 0.50f, 0.55f, 0.50f, 0.65f, 0.45f, 0.45f, 0.65f,
                                          0.65f, 0.42f, 0.45f, 0.55f, 0.45f, 0.65f, 0.60f, 0.65f, 0.63f};
  constexpr float kDegrees = 3.14159265358979f / 180.0f;
  delete cameras;
  cameras = new CCameraModeList();
  const qRdrValue* section = qRdrFind(definition, "camera");
  auto normalised = [](qVec3 v) {
    Vec3Normalize(&v);
    return v;
  };
  auto tilt = [&](CCameraMode* m, float degrees) { qQuatFromAngleX(&m->deltaRotation, degrees * kDegrees); };
  auto add = [&](CMechTetherCamera* m, const char* listName) {
    m->ReadParams(qRdrFind(section, listName));
    cameras->Add(m);
  };

  const float e = chassisId >= 0 && chassisId < 19 ? kTetherHeight[chassisId] : 0.5f;
  auto* tether = new CMechTetherCamera(0);
  tether->distance = 12;
  tilt(tether, -5);
  // Only the direction counts, as the length is in distance: a height of 0.7 against 0.93 gives
  // about {0, 0.60, 0.80}, some 37 degrees up.
  tether->desiredPosition = normalised({0, e, 0.93f});
  tether->distanceVaryFactor = 1;
  tether->distanceVary = 0.5f;
  tether->distanceFactor = 0;
  tether->distanceCatchUp = 0.4f;
  add(tether, "tether");

  auto* attach = new CMechAttachCamera(1);
  attach->distance = 0;
  attach->desiredPosition = {0, 2, 0};
  attach->distanceVaryFactor = 0;
  attach->distanceFactor = 0;
  attach->distanceVary = 0;
  attach->positionRotationRate = 2;
  attach->lookRotationRate = 4;
  // The cockpit lags the torso by three degrees at most: the arm pods sway a little as it
  // turns, never across the view.
  attach->maxLookLag = 0.05f;
  add(attach, "attach");

  auto* orbit = new CMechTetherCamera(2);
  orbit->distance = 14;
  tilt(orbit, 2);
  orbit->desiredPosition = normalised({0.36f, -0.12f, 1.0f});
  orbit->distanceVaryFactor = 1;
  orbit->distanceVary = 0.5f;
  orbit->distanceFactor = 0;
  orbit->distanceCatchUp = 0.4f;
  add(orbit, "orvanecam");

  auto* above = new CMechTetherCamera(3);
  above->distance = 150;
  // Turned down by 90 degrees to match the position straight above.
  tilt(above, -90);
  above->desiredPosition = {0, 1, 0};
  above->distanceVaryFactor = 0;
  above->distanceVary = 0;
  above->distanceFactor = 0;
  add(above, "godseye");

  auto* area = new CMechAreaCamera(5);
  area->distance = 40;
  // Rises by half the field of view: the 60 degrees passed by Setup give a height of about 0.577,
  // or 30 degrees.
  area->desiredPosition = {0, std::tan(fieldOfView / 2), 1};
  area->distanceVaryFactor = 1;
  add(area, "area");

  auto* far = new CMechTetherCamera(4);
  far->distance = 30;
  tilt(far, -9);
  far->desiredPosition = {0, 0.2f, 1};
  far->distanceVaryFactor = 1;
  far->distanceFactor = 0;
  far->distanceVary = 0.2f;
  far->distanceCatchUp = 0.2f;
  add(far, "mcbtether");
}

CCameraMode* CMechData::FindCameraMode(int id) const { return cameras ? cameras->Find(id) : nullptr; }

CCameraMode* CMechData::GetDefaultCameraMode() const { return cameras ? cameras->Find(cameras->defaultId) : nullptr; }

// ---- acquisition ----------------------------------------------------------------------------

CMechData* CMechData::Acquire(int chassis, bool create) {
  // Looks for an existing record and builds one only if create is set. Each non-null result is a
  // hold that must be given back through Release.
  CMechData* record = nullptr;
  for (CMechData* d : gMechDataRecords)
    if (d->chassisId == chassis) {
      record = d;
      break;
    }
  if (!record && create) {
    record = new CMechData(chassis, CMechLib::ChassisName(chassis));
    record->Setup();
  }
  if (!record) return nullptr;
  ++record->refCount;
  // A record whose Setup failed stays listed, so later calls return null without loading the
  // models again.
  return record->valid ? record : nullptr;
}

// Does not delete anything: true means that the last hold is gone and the caller has to delete the
// record, as CMech::FreeBuilt does.
bool CMechData::Release() {
  if (--refCount > 0) return false;
  refCount = 0;
  return true;
}

// Fills a new record. It becomes valid only once the main model and the definition are there; a
// missing second model is accepted, and CopyVariantTree then returns null.
bool CMechData::Setup() {
  valid = 0;
  for (int v = 0; v < 2; ++v) {
    models[v] = CMechLib::LoadMechModel(chassisId, v);
    if (models[v]) gwNodeSetIntersectSurface(models[v], 1);
  }
  primaryModel = models[0];
  if (!primaryModel) {
    // Queued instead of shown at once; ShowPendingMessages brings up the box.
    gPendingSetupFailures.emplace_back(chassisName);
    return false;
  }
  CMechDefinition* def = CMechLib::ChassisDefinition(chassisId);
  if (!def) {
    Q_REPORT(QERR_FAILURE, "Unable to setup (%s): invalid data file", chassisName);
    return false;
  }
  valid = 1;
  if (def->skins) def->skins->ApplyDefault(primaryModel);
  lodRange[0] = def->switchDistances[0];
  lodRange[1] = def->switchDistances[1];
  // Needs the two ranges set just above.
  UpdateSwitchDistances();
  SetupCameras(def->tree, 60.0f * 3.14159265f / 180.0f);
  LoadSounds();
  SetupAnimations(def->tree, chassisTopSpeed(def));
  LoadEffects();
  BuildTerrainTable();
  return true;
}

int CMechData::ShowPendingMessages() {
  std::vector<std::string> pending;
  // Emptied before the boxes open, so a failure added meanwhile waits for the next call and none
  // is shown twice.
  pending.swap(gPendingSetupFailures);
  for (const std::string& name : pending) GameMessageBox(0, 480, 3884, name.c_str());
  return int(pending.size());
}

// Copies the body below the library model's root. The caller owns the tree and, if it passed a
// pointer, the skin; that one is null when the chassis has no skins.
gw_node* CMechData::CopyModelTree(CMechSkin** skin) const {
  if (skin) *skin = nullptr;
  if (!primaryModel || primaryModel->child_count < 1 || !primaryModel->children[0]) return nullptr;
  gw_node* copy = gwNodeCopyTree(primaryModel->children[0], 1, 1);
  if (!copy) return nullptr;
  const CMechDefinition* def = CMechLib::ChassisDefinition(chassisId);
  if (def && def->skins) {
    CMechSkin* instance = def->skins->MakeTreeInstance(0, copy);
    if (skin)
      *skin = instance;
    else
      delete instance;
  }
  return copy;
}

gw_node* CMechData::CopyVariantTree(int variant) const {
  if (variant < 0 || variant > 1) return nullptr;
  gw_node* m = models[variant];
  if (!m || m->child_count < 1 || !m->children[0]) return nullptr;
  gw_node* body = m->children[0];
  if (body->child_count < 1 || !body->children[0]) return nullptr;
  // One level deeper than CopyModelTree: CMech::LoadModel keeps this copy as the counterpart of
  // the first child of the main tree, so both must start at the same level.
  return gwNodeCopyTree(body->children[0], 1, 1);
}

void CMechData::ReloadAll() {
  for (CMechData* d : gMechDataRecords) {
    const CMechDefinition* def = d->valid ? CMechLib::ChassisDefinition(d->chassisId) : nullptr;
    d->Reload(def ? def->tree : nullptr);
  }
}

// ---- HUD, gait table, configurations --------------------------------------------------------

CHud* CMechData::GetHud() {
  if (!valid) return nullptr;
  if (!hud) CreateHud();
  return hud;
}

void CMechData::CreateHud() {
  if (hud) return;
  hud = HudCreate();
  gw_node* model = CMechLib::LoadHudModel(chassisId);
  if (model) {
    hudCage = model;
  } else if ((hudCage = gwObject3DNew()) != nullptr) {
    gwNodeSetDescription(hudCage, "null_hud_cage");
    ownsHudCage = 1;
  }
  const CMechDefinition* def = CMechLib::ChassisDefinition(chassisId);
  if (model && def && qRdrFind(def->tree, "hud")) {
    gwObject3DSetTranslate(model, 0, 0, 0);
    gwNodeSetIntersectSurface(model, 0);
    gwNodeSetAltitudeSurface(model, 0);
    if (cockpitExplosionEffect) qEffAnimEnable(cockpitExplosionEffect, model);
  }
}

// Rescales the gait ranges, which are fractions of the chassis's own top speed, to the top speed
// of one mech. The result holds a lower and an upper limit for each kind in turn.
void CMechData::GetGaitTable(float out[2 * kMotionKinds], float topSpeed) const {
  if (!out) return;
  const float own = chassisTopSpeed(CMechLib::ChassisDefinition(chassisId));
  // A mech that cannot move, or a chassis without an engine, keeps the ranges as they are.
  const float s = own > 0 && topSpeed > 0 && std::isfinite(topSpeed) ? own / topSpeed : 1.0f;
  for (int k = 0; k < kMotionKinds; ++k) {
    out[2 * k] = gaitRanges[k][0] * s;
    out[2 * k + 1] = gaitRanges[k][1] * s;
  }
}

// The list belongs to the chassis definition, so callers must not delete it or its configurations.
CMechConfigList* CMechData::GetConfigList() const {
  CMechDefinition* def = CMechLib::ChassisDefinition(chassisId);
  return def ? def->configs.get() : nullptr;
}

CMechConfig* CMechData::GetConfig(int i) const {
  CMechConfigList* list = GetConfigList();
  return list ? list->Get(i) : nullptr;
}
