// Least stand-in for the mech as the world code sees it: a vehicle with equipment counts by
// name ("bap", "c3", "c3slave", "ecm"). The mech code replaces it.
#pragma once

#include <cstdint>
#include <vector>

#include "heatSinkRecord.h"
#include "netMechState.h"
#include "vehicles.h"

struct QSndSound;
struct QSndVoice;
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

class CMech : public CVehicle {
 public:
  using CVehicle::CVehicle;
  CMech* AsMech() override { return this; }
  const CMech* AsMech() const override { return this; }
  virtual int EquipmentCount(const char* /*name*/) const { return 0; }
  // Destroys one body part (1: the torso, which destroys the mech).
  virtual void DestroyPart(int /*part*/) { Destroy(); }
  // Shuts the mech down (true) or starts it up again.
  virtual void SetShutdown(bool /*on*/) {}
  // What the weapons ask of their mech: the chassis definition (weapon slots), the body part
  // of an id, the configuration (equipment in a location and heat gained are below).
  virtual CMechDefinition* GetChassisDefinition() { return definition; }
  virtual CMechPart* GetPart(int id) { return FindPart(id); }
  virtual const CMechConfig* GetConfig() const { return config; }

  // ---- what salvage and the field base ask of a mech (the mech code answers) ----
  virtual int GetChassisId() const { return -1; }  // -1: no chassis data
  virtual int GetTechBase() const { return 2; }
  // Body parts by id (1 torso, 4 and 5 the legs, 6 head).
  virtual bool HasPart(int /*part*/) const { return false; }
  virtual bool IsPartDestroyed(int /*part*/) const { return false; }
  virtual const CMechConfig* GetFittedConfig() const { return nullptr; }
  virtual int GetHeatSinkTotal() const { return 10; }  // the engine's 10 included
  virtual bool HasDoubleHeatSinks() const { return false; }
  virtual int GetHeatSinkTech() const { return 2; }
  // Armour, structure, heat and ammunition made whole at a field base.
  virtual void RepairAtFieldBase() {}
  // Put at the position, standing still.
  virtual void ResetAt(const qVec3* /*position*/) {}
  bool servicing = false;  // a field base services the mech
  // What the objective conditions read: the heat-warning flags word (nonzero while any heat
  // warning shows) and the id of the part the player has targeted (-1: none).
  virtual uint32_t GetHeatWarningFlags() const { return 0; }
  virtual int GetTargetedPart() const { return -1; }

  // ---- creation (least until mechs are built from their chassis models) ----
  // A mech of the chassis on a new node named name under the mission world, driven by the
  // controller (owned; SetOwner told) with the chassis's configuration of that index; null
  // (the controller not taken) without a world or for a chassis outside the library.
  static CMech* Create(int chassis, CController* controller, int configIndex, const char* name);
  virtual void SetController(CController* /*controller*/) {}
  // The configuration of that index of the chassis's list (-1: none).
  virtual void ApplyConfig(int /*configIndex*/) {}
  // The skin of that index of the chassis's skin list (-1: the chassis's own).
  virtual void SetSkin(int /*skin*/) {}
  virtual int GetSkin() const { return -1; }
  virtual int GetChassis() const { return -1; }
  virtual int GetConfigIndex() const { return -1; }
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
  static QSndSound* GetAlertSound(int index);
  static CQTwoDImage* GetRadarIcon(int relation);
  static void FreeDebris();

  // ---- what the body parts, their ground contact and the controller use ----
  // The least of each operation; the mech object completes them.
  void AddPart(CMechPart* part);
  void RemovePart(CMechPart* part);
  // Remembers a destroyed part (the death and kill code reads the count).
  virtual void OnPartDestroyed(CMechPart* /*part*/) { ++partsDestroyed; }
  // Adds the node to the debris of the mech (the world owns it).
  virtual void AddDebris(gw_node* node) { debris.push_back(node); }
  virtual void FallByMotion() { ++falls; }
  virtual void QueueFallMotion(int kind) { queuedFall = kind; }
  virtual void StartLimp(int leg, int bit) {
    limpLeg = leg;
    limpBit = bit;
  }
  virtual void Eject() { ejected = 1; }
  virtual void SetTopSpeed(float speed) { topSpeed = speed; }
  virtual void SendPartEvent(int partId) { lastPartEvent = partId; }
  // Turn rate (radians per second) at a throttle.
  virtual float GetTurnRateAt(float /*throttle*/) { return turnRate; }
  // One motion step with the controller's current values.
  virtual void UpdateMotion(float /*dt*/) {}
  // Heat from a weapon fired or anything else.
  virtual void AddHeat(float h) { heat += h; }
  // The weapon set: one weapon (ammunition when ammo) of the location is destroyed; true
  // when one was. All weapons of the location destroyed. The weapon set's aim point.
  virtual bool CritWeaponAt(int /*location*/, bool /*ammo*/) { return false; }
  virtual void DestroyWeaponsAt(int /*location*/) {}
  virtual bool GetWeaponAimPoint(qVec3* /*out*/) { return false; }
  // Cockpit display of the mech the camera follows.
  virtual void RefreshHudWeapons() { ++hudRefreshes; }
  virtual void HudAddValue(int kind, float value, float hold) {
    hudKind = kind;
    hudValue += value;
    hudHold = hold;
  }
  virtual void PlayFootfallFeedback(float /*strength*/) {}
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
  int32_t motionState = 2;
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
  // Least recorders until their owners land.
  std::vector<gw_node*> debris;
  int partsDestroyed = 0, falls = 0, queuedFall = -1, limpLeg = -1, limpBit = 0, ejected = 0;
  int lastPartEvent = 0, hudRefreshes = 0, hudKind = 0;
  float hudValue = 0, hudHold = 0;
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
  void NetUpdate(float dt);
  // A dead remote mech stands again at the position; 0.
  int OnRespawn(const qVec3& position);
  uint32_t playerId = 0;
  RemoteMechNet net;
};
