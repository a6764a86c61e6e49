// The mech: a walking vehicle bound to its chassis model, driven by a controller. It owns its
// body parts, ground contact and motions, and runs its own per-frame update: gaits and turning
// (mechGait.cpp), canned motions, falls, landing and limping (mechCanned.cpp), jump jets
// (mechJump.cpp), the update itself (mechUpdate.cpp) and the vehicle interface with the level
// of detail (mechSlots.cpp). Heat (mechHeat.cpp), damage (mechDamage.cpp), targeting
// (mechTarget.cpp), commands (mechCommand.cpp) and the network (net/mechNet.cpp) have files of
// their own.
//
// - mech.cpp: CMech::LoadShared/UnloadShared (damage tuning by game kind, radar icons, the
//   animation directory and "qbd\motion.qbd", the 30 alerts).
//
// - The mech's HUD hooks (mechCommand.cpp): FollowReticle (the controller's look position to
//   SetAim, then code 20 unless the zoom is open), UpdateHud (the player's HUD update and, hold-aim
//   0, the aim at the reticle's point), GetHudAimPoint, ReloadHud, UpdateRadarHud (after the radar
//   range step); codes 20/21/72 read the reticle's hit, 21 toggles the zoom window, 39 makes the
//   list's highlighted weapon its group's current one. The death and repair hooks:
//   CMech::ViewHooks().died/.repaired are the HUD's (HudSetMechViewHooks, set by every CHud: damage
//   screen, panels and zoom closed, HUD off; the status display, list and equipment refreshed),
//   .cameraDied the game camera's (cockpit mode 1 -> 2).
//
// - mech.h is CMech: the body (parts, skis, motions, model trees and variant), the motion state,
//   and the per-frame update by role: mechUpdate.cpp (the update as the registry's Integrate, with
//   accumulated time and the entity budget; placement; engine and wading sounds), mechGait.cpp
//   (gait table and choice, foot-crossing starts, easing, turning about the planted foot, crouch,
//   MASC, the vehicle interface's speed/throttle/turn conversions), mechCanned.cpp (canned-motion
//   queue, falls, knock-down, landing, wreck, limp), mechJump.cpp (fuel, lift, steering),
//   mechCollide.cpp (MechCollisionState, eleven probes in one segment query, walls, ceilings,
//   mechs, vehicles, damageable objects, the sensed push-apart, the movement record), mechSlots.cpp
//   (level of detail from the sensor pass: OnSensorReset sets the shared full-detail count,
//   IsSensorActive runs UpdateDetail; SetModelVariant; accessors). mechCreate.cpp builds a mech
//   from its chassis (CMech::Create: record, configuration with fallback to 0, model copy and
//   variant tree, parts bound and set up, body height and markers, motions, skis, probes,
//   configuration values); a failed model load shows the message box and gives null, unregistered;
//   while the model library is closed (worlds without the mech library, as most tests run) Create
//   makes a standing mech on a plain node. Combat state by role: mechHeat.cpp (dissipation, the
//   warning and critical machines in the heat state word, automatic shutdown with the heat lock and
//   start-up, override, coolant flush; voices through the virtual StartVoice/StopVoice; the glow
//   of heating and freezing weapons, cooling with the mech's dissipation),
//   mechDamage.cpp (the weapons-damage hook installed on the node tree by LoadModel, with the spare
//   model variant hung under the node meanwhile so that both variants carry it, and removed by
//   FreeBuilt, part and whole-body hits, Destroy, CreditKill with scores and campaign salvage,
//   health weights, beacon mark, eject, the program-wide dead-mech list with wreck fading by game
//   kind, and the debris list of instant action), mechTarget.cpp (part selection with the targeting
//   computer, LeadAimPoint with its bit-level square root, torso aim, arc slots, target marker),
//   mechConfigApply.cpp (ApplyConfig(configuration): two passes over the items, equipment counts,
//   anti-missile rounds, the designator on the first firepoint, heat sinks, parts in order,
//   firepoint markers removed; ApplyConfig(index) goes through it), mechRepair.cpp
//   (RepairAndRearm: structure free, ammunition and armour half tons from the campaign stock as
//   far as it holds them (a short armour stock restores that share of what each location misses;
//   outside a campaign the repair is free), coolant, jump fuel, anti-missile rounds, limp; the
//   anti-missile system UpdateAntiMissile over CAntiMissile, side filter 0 for the player's side;
//   CMech::ViewHooks(): the camera and cockpit display's hooks for the player's death and repair).
//   CMech::ChangeChassis (in mechCreate.cpp) destroys and constructs the mech in place (plain
//   CMech only), keeping its controller, node name, skin by name, scene and position; the
//   weapons-damage hook covers both model trees (the spare one is attached while the hook is
//   installed and removed); the copied trees' per-frame actions are cleared; each mech keeps a
//   LightFadeRecord over its parts. CPilotProfile::PlaceMech runs one 1/30 s step without engine
//   sounds and leaves the mech shut down with its HUD to show at start-up;
//   CPilotProfile::RebuildMech rebuilds the player's mech where it stood with its team and fire
//   mode. world/landmine.* is the one CLandmineField (Load of a mission kind's section of
//   "landmines.qrd", Check per mech through TestLandmines, Detonate at the ground under the point
//   through qWepDetonateAt). world/gameInterp.* is CGameInterp over CQInterp ("DamageScale",
//   "WorldSetGravity", USEQBD, the current mech). HUD calls the mech makes go through
//   mech/hudValues.*; message texts come from the library through common/messageText.h.
//   Commands go through CMech::OnCommand (mechCommand.cpp); the network hooks are in
//   game/net/mechNet.cpp. A mech whose body is not built (bodyReady 0: fakes, fixtures and the
//   box mech of a world without chassis models) moves only as any engine entity does. The body
//   fixture keeps recorders for falls and limps by overriding those operations;
//   heatSinkRecord.h holds CHeatSinkRecord.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "entity/vehicles.h"
#include "mech/heatSinkRecord.h"
#include "mech/netMechState.h"
#include "qClass.h"
#include "qWeapon.h"

struct QSndSound;
struct QSndVoice;
struct QEffAnimation;
class CBodyMotion;
class CBodyMotionBlend;
class CCannedMotion;
class CMechFoot;
class CMechCalf;
class CQTwoDImage;
class CMechPart;
class CMechTorso;
class CMechHip;
class CMechLeg;
class CMechArm;
class CMechHead;
class CMechSkis;
class CMechData;
class CMechDefinition;
class CMechConfig;
class CMechSkin;
class CMechSkinList;
class CAntiMissile;
class CForceFeedback;
class LightFadeRecord;
class CSalvageInventory;

// Where a probe of the mech's body touched something this frame.
struct MechContact {
  gw_di_hit hit{};
  qVec3 start{};  // the probe's previous position
  qVec3 end{};    // its current one
  int32_t probe = 0;
};

// The mech's collision response: eleven probe points of its body, tested along the path each
// travelled since the last accepted frame, and the contacts sorted by what was hit.
struct MechCollisionState {
  enum { kProbes = 11, kTop = 10 };
  enum List { kVehicles, kMechs, kCeilings, kWalls, kDamageable, kLists };
  void Init();
  // Current and previous points: the local points through the matrix.
  void ResetPoints(const qMat34& matrix);
  void FreeLists();
  bool HasResponse() const {
    return !lists[kWalls].empty() || !lists[kCeilings].empty() || !lists[kDamageable].empty();
  }
  int32_t clear = 0;
  std::vector<MechContact> lists[kLists];  // newest first
  float bounce = 0.1f;
  float spin = 0.01f;
  uint32_t probeCount = kProbes;
  qVec3 local[kProbes] = {};
  qVec3 current[kProbes] = {};
  qVec3 previous[kProbes] = {};
  // vehicle pushed, mech bumped, ceiling hit, slid
  uint8_t flags[4] = {};
  // Frames in a row a contact outlasted the response (see CMech::ResolveCollisions).
  int32_t held = 0;
};

class CMech : public CVehicle {
 public:
  using CVehicle::CVehicle;
  CMech* AsMech() override { return this; }
  const CMech* AsMech() const override { return this; }
  // The part lights: while alive, the legs, arms, head and torso show (or drop) their red
  // damage tint. The entity's damage tint of a mech is its part lights.
  void SetPartLightsOn(bool on);
  void SetDamageTint(bool on) override { SetPartLightsOn(on); }
  // Items of the named equipment the mech carries now.
  virtual int EquipmentCount(const char* name) const;
  // ---- targeting, aim point and aim arcs (mechTarget.cpp) ----
  // Targets a part of the target mech (a second press of the same part clears it); true.
  bool TargetPart(int partId);
  // The targeted part's world point; false (the part cleared, the point on the target's
  // marker) when the part is gone.
  bool RefreshTargetPoint();
  bool SetTarget(SensorContact* contact, bool keepSides) override;
  // The point to fire the selected weapon at, with lead for the target's motion.
  bool GetTargetAimPoint(qVec3* out);
  // The lead: where to fire from `from` at a shot speed for a target at a moving with the
  // relative velocity; false when the shot cannot catch it.
  static bool LeadAimPoint(const qVec3& a, const qVec3& from, const qVec3& relative, float speed, qVec3* out);
  bool AimAt(const qVec3* point, qVec3* out, bool useView);
  bool AimAtPoint(const qVec3* point, bool useView);
  // At most once a second the target marker is put on the torso.
  void RefreshTargetMarker();
  // What an AI aiming at this mech asks before it aims: the engine's target node refreshed.
  void RefreshTargetNode() { RefreshTargetMarker(); }
  bool TestAimArc(const qVec3* direction) override;
  bool TestAimArcLocal(const qVec3* direction) override;
  bool ClampAimArc(const qVec3* direction, qVec3* out) override;
  bool ClampAimArcLocal(const qVec3* direction, qVec3* out) override;
  qVec3 targetPoint{};
  float markerRefreshTime = -1.0f;

  // ---- damage, death and kill credit (mechDamage.cpp) ----
  // Destroys one body part by id (1 torso, 2 and 3 the arms, 4 and 5 the legs, 6 head, 15 hip).
  virtual void DestroyPart(int part);
  // The weapons-damage callback's target: the hit goes to the struck part, or to the whole
  // body when the mech's own node was hit.
  virtual int OnWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage);
  // Hangs the weapons-damage callback on the mech's node tree.
  void InstallDamageHook();
  // Takes it off both model trees again.
  void RemoveDamageHook();
  void Destroy() override;
  // The dead mech's feet leave the ground: their wakes stop.
  void ReleaseFeet();
  void CreditKill(CWorldEntity* victim) override;
  float GetHealthFraction() override;
  void SetBeaconMark(bool on);
  void OnLockedOn();
  // What a kill of the victim scores for this mech.
  int KillScore(CWorldEntity* victim);
  // Wrecks waiting to fade (instant action) or to respawn (network game).
  static void UpdateDeadList(float dt);
  static void SetWreckFade(CMech* mech, bool on);
  // The mech leaves the dead list (it stands again, or it goes); its wreck no longer fades.
  static void LeaveDeadList(CMech* mech);
  static void RemoveWreck(CMech* mech, bool keep);
  static void ClearDeadList();
  // The network game's option that fades a wreck before the respawn.
  static bool& RespawnFadeOption();
  // Remains of destroyed parts: they wait 290 s and fade over 10 (instant action).
  static void UpdateDebris(float dt);
  // The network game's respawn of the player once the wreck has faded; whether it left the list.
  virtual bool RespawnPlayer();
  enum { kKillMech, kKillVehicle, kKillTurret };
  CWorldEntity* lastAttacker = nullptr;
  // What did the damage last ("weapon", "heat", "ammunition", "fall", "collision"), and who for
  // weapon hits and rams: the cause a death is told with.
  const char* damageCause = nullptr;
  CWorldEntity* damageBy = nullptr;
  void SetDamageCause(const char* cause, CWorldEntity* by) {
    damageCause = cause;
    damageBy = by;
  }
  // An entity about to be freed is no longer the last attacker (nobody is credited then).
  void ForgetEntity(CWorldEntity* entity) override;
  float healthFraction = 1.0f;
  uint8_t healthDirty = 1;
  int32_t kills[3] = {};
  int32_t scores[3] = {};
  float deathTime = 0;
  int32_t targetedPart = -1;
  // ---- heat, shutdown and coolant (mechHeat.cpp) ----
  // Shuts the mech down (true: requested, done once it stands or lies) or starts it up again;
  // nothing while the automatic shutdown holds the heat lock.
  virtual void SetShutdown(bool on);
  // The pilot's override of the automatic shutdown (the viewed mech only).
  void SetShutdownOverride(bool on);
  // Coolant trades for heat, two heat per unit.
  void FlushCoolant();
  // The heat level, 0..2; what the entity's heat query answers for a mech.
  float GetHeat() const { return heat; }
  float GetHeatLevel() override { return GetHeat(); }
  // The motion vector in the mech's frame (x side, y up, z back): what the gait carries
  // over from frame to frame and what the jump order zeroes before it burns and lands.
  qVec3& MotionVector() { return velocityReference; }
  // Voice index of the chassis' sounds started (at the mech) or stopped.
  virtual void StartVoice(int index, float volume);
  virtual void StopVoice(int index);
  // The heat's ammunition explosion: the weakest ammunition goes; whether any did.
  virtual bool ExplodeHeatAmmo();
  enum : uint32_t { kHeatOverride = 1u << 24, kHeatShutDown = 1u << 25 };
  float heatAdded = 0;
  float dissipationRate = 0.02f;
  float coolant = 1.0f;
  uint32_t heatState = 0;  // bits 0-2 warning machine, 3-5 critical machine, 24-25 above
  float warningTimer = 0, criticalTimer = 0, shutdownWarningTimer = 0;
  uint8_t heatLock = 0;
  uint8_t hudWasActive = 1;
  // The glow of heating and freezing weapons: a hit of one moves the level by the heat it
  // brings (down for a freezing one) and hangs a light of the weapon's colour under the mech,
  // which loses strength (not colour) as the level cools back to 0 with the mech's own
  // dissipation and goes then.
  QWepThermalState thermal{};
  void ApplyThermal(const QWepType* type, float amount);
  void CoolThermal(float dt);
  void ShadeThermal();
  void RemoveThermal();
  // What the weapons ask of their mech: the chassis definition (weapon slots), the body part
  // of an id, the configuration (equipment in a location and heat gained are below).
  virtual CMechDefinition* GetChassisDefinition() { return definition; }
  // The part by id: 1 torso ... 15 hip; 7 and 8, the torso's left and right sides, are the torso.
  virtual CMechPart* GetPart(int id);
  virtual const CMechConfig* GetConfig() const { return config; }

  // ---- what salvage and the field base ask of a mech (the mech code answers) ----
  // The chassis of its chassis data (-1 without).
  virtual int GetChassisId() const;
  virtual int GetTechBase() const { return 2; }
  // Body parts by id (1 torso, 4 and 5 the legs, 6 head).
  virtual bool HasPart(int part) const;
  virtual bool IsPartDestroyed(int part) const;
  // The configuration fitted (null for none).
  virtual const CMechConfig* GetFittedConfig() const;
  virtual int GetHeatSinkTotal() const { return 10; }  // the engine's 10 included
  virtual bool HasDoubleHeatSinks() const { return false; }
  virtual int GetHeatSinkTech() const { return 2; }
  // Structure, ammunition and armour made whole at a field base (mechRepair.cpp), the
  // ammunition and armour taken from the campaign stock as far as it holds them (free outside
  // a campaign); coolant, jump fuel and anti-missile rounds refilled, limping stopped.
  virtual void RepairAndRearm();
  // The stock a field-base repair draws on: the campaign's, none (free) elsewhere.
  virtual CSalvageInventory* RepairStock();
  // Put at the position, standing still.
  virtual void ResetAt(const qVec3* position);
  bool servicing = false;  // a field base services the mech
  // What the objective conditions read: the heat-warning flags word (nonzero while any heat
  // warning shows) and the id of the part the player has targeted (-1: none).
  virtual uint32_t GetHeatWarningFlags() const { return heatState & 0x3Fu; }
  virtual int GetTargetedPart() const { return targetedPart; }

  // ---- creation (mechCreate.cpp) ----
  // A mech of the chassis named name (null: the chassis name and a count), driven by the
  // controller (owned once the mech exists), with the chassis's configuration of that index
  // (configuration 0 when there is none); null, the controller not taken, without a
  // controller, chassis record or configuration, or when the model cannot be loaded.
  static CMech* Create(int chassis, CController* controller, int configIndex, const char* name);
  // Builds the mech again in place for another chassis and its first configuration (-1 or
  // the current chassis: the same chassis and configuration), keeping its controller, name,
  // skin (by name), scene and position; hold-aim is off afterwards. Nothing changes when the
  // chassis record cannot be had. Returns this.
  CMech* ChangeChassis(int chassisId);
  virtual void SetController(CController* controller);
  // The configuration of that index of the chassis's list (-1: none).
  virtual void ApplyConfig(int configIndex);
  // Fits the configuration (kept, not owned) to the mech (mechConfigApply.cpp); false, nothing
  // changed, for none, an invalid one or another chassis's.
  bool ApplyConfig(CMechConfig* configuration);
  // Takes the "firepointNN" marker nodes out of both model trees (the first of each name).
  void RemoveFirepointMarkers();
  float motionVector[3] = {0, 1.2566369f, 0};
  float motionValues[3] = {0.5f, 1.3f, 3.0f};
  int32_t antiMissileRounds = 0;
  CAntiMissile* antiMissile = nullptr;   // owned; built with the body
  LightFadeRecord* lightFade = nullptr;  // owned; the fade into building shadows, with the parts
  uint32_t netChangedParts = 0;          // parts whose state the network should send again
  // What the camera and the cockpit display do when the player's mech dies or is repaired;
  // their code sets these (each may stay null).
  struct MechViewHooks {
    void (*died)(CMech* mech) = nullptr;        // damage screen, panels closed, HUD off
    void (*repaired)(CMech* mech) = nullptr;    // status display refreshed
    void (*cameraDied)(CMech* mech) = nullptr;  // the camera following it leaves the cockpit
  };
  static MechViewHooks& ViewHooks();
  // The skin of that index of the chassis's skin list (-1: the chassis's own).
  virtual void SetSkin(int skin);
  // Switches both model trees to an instance of the skin (mechConfigApply.cpp); false without the
  // chassis' skin list, a current skin or the skin.
  bool SetSkin(CMechSkin* skin);
  CMechSkinList* GetSkinList();
  virtual int GetSkin() const { return skinIndex; }
  virtual int GetChassis() const { return chassis; }
  virtual int GetConfigIndex() const { return configIndex; }
  // Built from a chassis record (Create); a failed model load leaves bodyReady 0.
  CMech(CMechData* data, CController* controller, CMechConfig* config, const char* name);
  bool LoadModel(const char* name);
  // No node of the tree keeps a per-frame action.
  static void ClearActionCallbacks(gw_node* tree);
  bool CreateParts();
  // Top speed, turn rate, acceleration and jump jets from the configuration.
  void ApplyConfigValues();
  void FreeBuilt();
  // Puts the mech at the position and yaw (radians); false when it cannot stand there.
  virtual bool PlaceOnGround(const qVec3* position, float yaw);

  // ---- resources every mech shares (mech.cpp) ----
  enum { kAlertCount = 30, kRadarIconCount = 3 };
  // World load: damage tuning for the game kind, radar icons, the animation directory and
  // archive, the alert sounds. UnloadShared undoes it (also at engine shutdown).
  static void LoadShared();
  static void UnloadShared();
  static void LoadAlertSounds();
  static void PlayAlert(int index, float volume);
  static void StopAlert(int index, bool fade);
  static void FadeAlert(int index, int stopAtEnd, float target);
  static QSndVoice* GetAlertVoice(int index);
  static CQTwoDImage* GetRadarIcon(int relation);
  static void FreeDebris();

  // ---- what the body parts, their ground contact and the controller use ----
  // The shared part of each operation; the mech object completes them.
  void AddPart(CMechPart* part);
  void RemovePart(CMechPart* part);
  // A destroyed part: the weapons mounted in it go (and the torso on chassis 7).
  virtual void OnPartDestroyed(CMechPart* part);
  // Adds the node to the debris of the mech; in instant action it fades out later.
  virtual void AddDebris(gw_node* node);
  virtual void Eject();
  // A part's structure changed: the network game carries it in the next state message.
  virtual void SendPartEvent(int partId) {
    lastPartEvent = partId;
    NetSendEvent(21, partId);
  }
  // Heat from a weapon fired or anything else, taken in at the next heat update.
  virtual void AddHeat(float h) { heatAdded += h; }
  // The weapon set: one weapon (ammunition when ammo) of the location is destroyed; true
  // when one was. All weapons of the location destroyed. The weapon set's aim point.
  // A critical hit in the location: the weapon set destroys its weakest weapon there, or with
  // ammo empties the weakest ammunition there; whether something was hit.
  virtual bool CritWeaponAt(int location, bool ammo);
  virtual void DestroyWeaponsAt(int /*location*/) {}
  virtual bool GetWeaponAimPoint(qVec3* out);
  // Cockpit display of the mech the camera follows: its weapon list is built again at the HUD's
  // next update; the cause (target, view, water, critical, repair, arc ...) goes with the
  // list's event.
  virtual void RefreshHudWeapons(const char* cause = "weapons");
  // The side whose weapons alone may fire (the location of the left arm 2 or the right arm 3),
  // -1 for every side: the camera looking left or right, else, with the creation mode word at
  // 1..3, the torso turned more than 35 degrees from the legs.
  int WeaponArcSide();
  virtual void HudAddValue(int kind, float value, float hold) {
    hudKind = kind;
    hudValue += value;
    hudHold = hold;
  }
  virtual void PlayFootfallFeedback(float strength);
  virtual bool HasEquipmentAt(int equipmentId, int location) const;
  // Equipment counts by id, lowered when a critical or a lost part takes equipment.
  void LoseEquipment(int equipmentId);
  CMechPart* FindPart(int partId) const;
  bool IsRemote() { return AsRemoteMech() != nullptr; }
  bool Detail(int bit) const { return (detailFlags >> bit) & 1u; }

  std::vector<CMechPart*> parts;  // listed, owned by the part fields below
  CMechTorso* torso = nullptr;
  CMechHip* hip = nullptr;
  CMechLeg* legs[2] = {};
  CMechArm* arms[2] = {};
  CMechHead* head = nullptr;
  CMechSkis* skis = nullptr;
  int32_t chassis = -1;
  CMechData* chassisData = nullptr;
  CMechDefinition* definition = nullptr;
  CMechConfig* config = nullptr;
  gw_node* modelTrees[2] = {};
  gw_node* hudCage = nullptr;  // the chassis' cockpit cage node
  CHeatSinkRecord heatSinks;
  float heat = 0;
  int32_t equipmentCounts[15] = {};
  float topSpeed = 20.0f;
  float legFactor = 1.0f;
  float throttleUpRate = 1.0f;
  float throttleDownRate = 1.0f;
  float turnRate = 1.0f;
  float hipHeight = 0;
  float crouchDepth = 0;
  float height = 10.0f;
  uint8_t chicken = 0;
  uint32_t detailFlags = 0xFFFFFFFEu;
  uint32_t flagsWord = 0x10;  // bit 4: stands on its skis
  uint8_t active = 1;
  uint8_t motionHold[3] = {};
  int32_t motionState = kStand;
  uint8_t invincible = 0;
  uint8_t isPlayer = 0;
  uint8_t viewedWithHud = 0;  // the game camera follows it and it has a cockpit display
  uint8_t damageChanged = 0;
  uint8_t zoomWindow = 0;   // its cockpit display shows the zoom window
  uint8_t cockpitView = 0;  // the game camera rides in its cockpit
  uint8_t killedBySpecial = 0;
  float airborneVelocity = 0;  // vertical velocity of a jump or fall
  qVec3 slideVelocity{};
  QSndVoice* servoVoice = nullptr;
  QSndVoice* landingVoice = nullptr;
  // The mech's blown-off parts (debris), its destroyed parts and ejections, and the last part
  // event and HUD value it sent.
  std::vector<gw_node*> debris;
  int partsDestroyed = 0, ejected = 0;
  int lastPartEvent = 0, hudRefreshes = 0, hudKind = 0;
  // The mode word of the record the mech was made with: 1..3 let the torso's twist choose the
  // side whose weapons fire (WeaponArcSide); the game's records leave it 0.
  int32_t createModeWord = 0;
  float hudValue = 0, hudHold = 0;

  // ---- motion states, body and canned motions ----
  enum MotionState {
    kLimp = 0,
    kStand = 1,
    kStandStep = 2,
    kStep = 3,
    kStepWalk = 4,
    kWalk = 5,
    kWalkTrot = 6,
    kTrot = 7,
    kTrotRun = 8,
    kRun = 9,
    kDead = 10,
    kFalling = 11,
    kFallenBack = 12,
    kFallenFront = 13,
    kSuspended = 14
  };
  enum { kBodyMotions = 13, kCannedMotions = 9, kVoices = 25, kLimpBlend = 11, kJumpMotion = 12 };
  // Detail feature bits (SetDetailFlags).
  enum : uint32_t {
    kDetailSounds = 0x01,
    kDetailToes = 0x02,
    kDetailPivot = 0x04,
    kDetailLanding = 0x08,
    kDetailWalk = 0x10,
    kDetailLean = 0x20
  };
  static const char* MotionStateName(int state);

  // Frees the motions; the parts and ground contact too when the mech built them.
  ~CMech() override;
  CController* GetController() override { return controller; }
  int IsShutDown() override { return shutdownRequested || shutDown; }

  // ---- placement (mechUpdate.cpp); each resets the controller's motion commands first ----
  void PlaceAt(const qVec3* position, float yaw) override;

  // ---- the per-frame update (the registry's step) ----
  void Integrate(float dt) override;
  // The network layer's periodic state; nothing for a mech without a session (net/mechNet.cpp).
  virtual void NetUpdate(float dt);
  virtual void NetSendEvent(int code, intptr_t value);
  virtual void ResetMotion();
  // Steps the update calls: the shutdown check and the heat (mechHeat.cpp).
  virtual void CheckShutdown();
  virtual void UpdateHeat(float dt);
  // The viewed mech: the HUD reticle moves to the controller's look position and, unless the
  // zoom window is open, what lies under it becomes the target (code 20).
  virtual void FollowReticle();
  // The player's mech: the HUD updates; while hold-aim is 0 the mech aims at the reticle's
  // world point.
  virtual void UpdateHud(float dt);
  // The HUD reticle's world point (copied into out when given); null without a HUD.
  const qVec3* GetHudAimPoint(qVec3* out) override;
  // The player mech's HUD reads its layout again for this mech.
  void ReloadHud();
  // The radar flag bit to the player mech's HUD radar (its colours).
  virtual void UpdateRadarHud();
  // The mission's landmines under the mech (landmine.cpp).
  virtual void TestLandmines();
  // The anti-missile system shoots at the nearest enemy missile within its range (only while
  // the player has a mech, with "ams" items and the system on); whether it fired.
  virtual bool UpdateAntiMissile(float dt);
  void ToggleAntiMissile();
  virtual void AddToDeadList();
  // ---- collision response (mechCollide.cpp) ----
  // True when a wall, ceiling or damageable-object contact remains after the response.
  virtual bool ResolveCollisions();
  void SetupCollisionProbes();
  void ProbeCollisions();
  void SlideAlong(const MechContact& contact);
  void HitCeiling(const MechContact& contact);
  void CollideWithMech(const MechContact& contact);
  void PushVehicles();
  bool DamageObjects();
  // Keeps clear of the first sensed mech or field base closer than 9; whether it did.
  bool PushApartFromSensed();
  // A remote mech hit by this one: the network tells its owner (damage, push in x and z).
  virtual void SendCollision(CMech* other, float damage, float pushX, float pushZ);
  // Moves the node and every current probe point.
  void MoveBy(const qVec3& delta);
  void PlayEngineSounds();
  void StopVoices();
  bool IsViewed();
  bool IsPlayerMech();
  // The name a player reads: its AI pilot's, or for the player's own mech the player's pilot's.
  const char* GetDisplayName() override;
  // The force feedback the player's own mech plays; null for every other mech or without one.
  CForceFeedback* PlayerFeedback();
  bool IsCrippled();
  bool IsLying() const { return motionState == kFallenBack || motionState == kFallenFront; }
  void SetMotionState(int state);

  // Copies of the chassis' gait and canned motions and the four gait blends (mechGait.cpp).
  void InitMotions();

  // ---- gaits, speed and turning (mechGait.cpp) ----
  virtual void SetTopSpeed(float speed);
  void UpdateGait(float dt);
  void AnimateBody(float dt, CBodyMotion* motion, float speed);
  // Per-frame turning.
  virtual void UpdateMotion(float dt);
  CMechLeg* GetPivotLeg();
  void SetCrouch(bool on);
  // Wading deep enough to slow down: the player feels it once on entering and leaving.
  void SetWaterFeedback(bool in);
  void SetMasc(bool on);
  float GetTurnRate();
  virtual float GetTurnRateAt(float throttle) { return (1.0f - 0.8f * std::fabs(throttle)) * turnRate; }
  float GaitThreshold(int index) const { return gaitTable[index]; }
  // The vehicle interface's motion model.
  void GetVelocity(qVec3* out) override;
  const qVec3* VelocityPtr() override;
  float GetSpeed() override;
  float ThrottleToSpeed(float throttle) override;
  float SpeedToThrottle(float speed) override;
  float StoppingDistance(float speed) override;
  float GetStoppingDistance() override;
  float StoppingDistanceAtThrottle(float throttle) override;
  float ThrottleForStoppingDistance(float distance) override;
  float TurnRadius(float speed, float turn) override;
  float GetTurnRadius() override;
  float TurnRadiusAtThrottle(float throttle, float turn) override;
  float ThrottleForTurnRadius(float radius, float turn) override;

  // ---- canned motions, falls, landing, limping (mechCanned.cpp) ----
  // Index 1-8; false when refused (no such motion, dead, remote without force, already last).
  bool QueueMotion(int index, bool force);
  virtual bool QueueFallMotion(int index);
  bool Fall(int kind);
  virtual void FallByMotion();
  void KnockDown(const qVec3& direction);
  void GetUp();
  void PlayCannedMotions(float dt);
  void UpdateLanding(float dt);
  void UpdateWreck(float dt);
  virtual bool StartLimp(int leg, bool withFall);
  void StopLimp();
  void ScaleImpactThresholds(float x);
  float KnockDownThreshold() const;
  float Tonnage() const;
  static int LastFinishedCanned();

  // ---- the player's commands, camera hooks and chat (mechCommand.cpp) ----
  // The mech's own action for a command (the first table only while alive), then the code
  // goes to the controller.
  void OnCommand(int code) override;
  // For the player's mech: detach keeps the motion state and suspends it, attach restores it.
  void OnCameraAttach() override;
  void OnCameraDetach() override;
  // The player's mech holds its aim or follows the reticle; every other mech keeps 1.
  void SetHoldAim(bool on);
  // Bit 0 keyboard, bit 2 joystick: the torso's auto-return, the camera's mode again, the
  // controller's flags.
  void SetControlFlags(uint32_t flags);
  // Unlimited ammunition (the game option): every bin of a weapon that uses ammunition keeps
  // its rounds as it fires.
  void SetInfiniteAmmo(bool on);
  // A fall starts / a get-up ends while the camera follows the mech.
  void NotifyFallView();
  void NotifyGetUpView();
  // Short radar range (500) with the radar flag, else doubling up to the longest range.
  void RadarRangeStep();
  // Chat entry of a network game: a console for a line to all players or to the team.
  void OpenChat(bool toAll);
  void CloseChat();
  void DrawChat();
  uint8_t optionBits = 0;  // bit 0 cleared by ejecting, set by the tether; bit 1 developer view
  uint8_t zoomLock = 0;    // the cockpit's zoom window stays open
  int32_t storedMotionState = -1;
  class CChatConsole* chatEntry = nullptr;  // owned

  // ---- jump jets (mechJump.cpp) ----
  void AddJumpJet(bool add);
  int UpdateJumpJets(float dt);
  // The jets' upward acceleration for a jump command and back (8 per unit of command against
  // the world's gravity); the AI plans its jumps with them.
  static float JumpLiftFromCommand(float x);
  static float JumpCommandFromLift(float a);
  bool IsAirborne() override { return airborne != 0; }
  float GetMechGauge() override { return jumpFuel; }

  // ---- vehicle interface and level of detail (mechSlots.cpp) ----
  // The game camera follows the mech in its default mode (mechCommand.cpp).
  void BecomeViewTarget() override;
  int GetCameraMode(int id) override;
  int GetDefaultCameraMode() override;
  // Whether the torso's aim measure exceeds the cosine (mechTarget.cpp).
  bool IsAimedWithin(float cosine) override;
  // A direction in the mech's frame handed to the torso's aim (mechTarget.cpp).
  void SetAimPoint(const qVec3* direction, int flag) override;
  // The vehicle step, then the shared full-detail count from the player's throttle.
  void OnSensorReset() override;
  // The level of detail, then the vehicle's answer.
  bool IsSensorActive() override;
  bool IsAlive() override;
  void UpdateDetail();
  void SetModelVariant(int variant);
  void SetDetailFlags(uint32_t flags) { detailFlags = flags; }
  CMechFoot* GetFoot(int side);
  CMechCalf* GetCalf(int side);
  CBodyMotion* GetBodyMotion(int index) { return index >= 0 && index < kBodyMotions ? bodyMotions[index] : nullptr; }
  float GetGroundHeight() const;
  float GetHeightAboveGround();
  // Weapon slot 3 of any weapon: busy firing.
  virtual bool WeaponsBusy();

  // ---- state ----
  CController* controller = nullptr;  // the mechs built from chassis data; fakes answer their own
  CBodyMotion* bodyMotions[kBodyMotions] = {};
  CCannedMotion* cannedMotions[kCannedMotions] = {};
  std::vector<int> cannedQueue;
  int32_t previousMotionState = kStand;
  int32_t currentBodyMotion = 2;
  float gaitBlend = 0;
  float gaitTable[26] = {};
  uint32_t gaitFrames = 0;
  float reverseTopSpeed = 12.0f;
  float acceleration = 1.3f;
  float speedFactor = 1.0f, speedFactorTarget = 1.0f;
  float paceValue = 0;
  int stepCrossingFoot = 0;
  uint8_t waterFeedback = 0;
  uint8_t crouched = 0;
  float mascLevel = 0;
  int32_t limpLeg = -1;  // -1 none, 0 left, 1 right
  qVec3 pushVelocity{};
  float impactMagnitude = 0;
  qVec3 impactDirection{};
  float impactThresholds[5] = {0.47f, 0.376f, 15.04f, 3.76f, 11.28f};
  float lean = 0;
  qQuat leanRotation{1, 0, 0, 0};
  uint8_t hasLean = 0;
  float getUpDelay = 0;
  uint8_t airborne = 0;
  float timeAlive = 0;
  float accumulatedTime = 0;
  float beaconTimer = -1.0f;
  qVec3 force{};  // per-frame force vector
  qVec3 hipReference{};
  qVec3 velocityReference{};
  qVec3 velocityCache{};
  uint8_t collisionEnabled = 1;
  MechCollisionState collision;
  CMech* lastTouched = nullptr;  // the mech this one last ran into
  uint8_t bodyReady = 0;         // parts, skis and motions are built: the full update runs
  uint8_t shutDown = 0, shutdownRequested = 0;
  uint8_t holdAim = 1;
  uint8_t weaponsMayFire = 1;
  int32_t modelVariant = 0;
  int32_t configIndex = -1;
  int32_t skinIndex = -1;
  class CMechSkin* currentSkin = nullptr;  // owned by a mech built from its chassis
  uint8_t ownsChassisData = 0;
  gw_node* exhaustNode = nullptr;
  // Jump jets.
  int32_t jumpJets = 0;
  float jumpFuel = 1.0f;
  float fuelRate = 0;
  uint8_t infiniteFuel = 0;
  int32_t jetsFiring = 0;
  float lift = 0;
  QEffAnimation* jetEffect = nullptr;
  QSndVoice* voices[kVoices] = {};
};

// Damage tuning set by CMech::LoadShared for the game kind.
extern float DamageScale;
extern float LegDamageScale;
extern float LegDamageLimit;
struct NetMsgHeader;
class CRemoteMech : public CMech {
 public:
  using CMech::CMech;
  CRemoteMech* AsRemoteMech() override { return this; }
  const CRemoteMech* AsRemoteMech() const override { return this; }

  // ---- network (netRemote.cpp) ----
  // Takes a state message of the owner (type 15); 0.
  int ApplyState(const NetMsgHeader* message);
  // Moves the mech between messages.
  void NetUpdate(float dt) override;
  // The owner's machine decides the mech's damage and tells its own events: nothing here.
  void NetSendEvent(int, intptr_t) override {}
  int OnWeaponHit(const QWepType*, const gw_di_hit*, float) override { return 0; }
  // The owner's player name.
  const char* GetDisplayName() override;
  // A dead remote mech stands again at the position; 0.
  int OnRespawn(const qVec3& position);
  // Built again in place from its chassis, whole (a mech with a body only); the same object.
  CRemoteMech* Rebuild();
  uint32_t playerId = 0;
  RemoteMechNet net;
};
