// World entities: everything of a mission that senses, can be sensed and can be targeted.
// Teams, the four remembered targets, target cycling, the lead aim point, line of sight, the
// named entities found by their node's name, and the priority order of the engine's registry
// with the player's lance that follows the player in it.
//
// Files by role: entities.* (CWorldEntity, CNamedEntity and its list, team codes, target selection,
// ComputeImpact, line of sight, the priority order and the lance), vehicles.* (CVehicle,
// CController, CVehicleController), sensors.* and sensorPass.cpp (SensorContact, SensorPass,
// ForgetEntityEverywhere), worldEvents.* (WorldEventListener), valves.* (CValve, listeners and
// sets, the pending timers, CValveUnion). Test fakes (a vehicle, a mech, a pilot, a world node with
// walls) are in test_support/worldFakes.h.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/sensors.h"
#include "qEntity.h"

struct gw_node;
struct QImage;
class CVehicle;
class CTurret;
class CMech;
class CRemoteMech;
class CNamedEntity;
class CWeapon;
class COrderSet;

// ---- teams ---------------------------------------------------------------------------------
// 32 teams; a packed code lists team numbers in 5-bit groups, lowest first. Team 0 is neutral:
// never in an ally or enemy mask.
struct TeamMasks {
  uint32_t team, allies, enemies;
};
TeamMasks TeamMasksFromCode(uint32_t code);
// The packed code of a mask: at most six teams, lowest first.
uint32_t TeamMaskToCodes(uint32_t mask);
// Side 0 the player's team 1, side 1 team 2, anything else neutral.
uint32_t DefaultTeamCode(int side);
// "player" the player's side; "stealth" or no name neutral; any other name the other side.
uint32_t TeamCodeForName(const char* vehicleName);

// Entity flag bits.
enum : uint8_t {
  ENT_TARGETED = 0x01,
  ENT_SPOTTED = 0x02,
  ENT_RADAR_OFF = 0x04,
  ENT_SEEN_BY_PLAYER = 0x08,
  ENT_LANCEMATE = 0x10,
};

class CWorldEntity : public CQMovingEntity {
 public:
  // With a node: bound and registered. Every construction marks the priority order stale.
  CWorldEntity(gw_node* node, uint32_t teamCode);
  ~CWorldEntity() override;

  // Binding a node (the engine's attach, which finds or makes the marker children).
  gw_node* Attach(gw_node* node, const char* name = nullptr, const char* centroidName = nullptr,
                  const char* targetName = nullptr) override;
  const CWorldEntity* AsWorldEntity() const override { return this; }
  CWorldEntity* AsWorldEntity() override { return this; }

  // relation: 0 ally, 1 enemy, 2 other.
  virtual QImage* RadarIcon(int relation);
  virtual CVehicle* AsVehicle() { return nullptr; }
  virtual const CVehicle* AsVehicle() const { return nullptr; }
  virtual CTurret* AsTurret() { return nullptr; }
  virtual const CTurret* AsTurret() const { return nullptr; }
  virtual CMech* AsMech() { return nullptr; }
  virtual const CMech* AsMech() const { return nullptr; }
  virtual CRemoteMech* AsRemoteMech() { return nullptr; }
  virtual const CRemoteMech* AsRemoteMech() const { return nullptr; }
  virtual CNamedEntity* AsTarget() { return nullptr; }
  virtual const CNamedEntity* AsTarget() const { return nullptr; }
  virtual void SetDamageTint(bool on);
  // On: the node tinted green (0, 1, 0) at 0.6; the tint switched on or off.
  virtual void SetHighlight(bool on);
  virtual void Destroy() {}
  // Code 0 resets, 56 kills; any other code is returned unchanged (0 and 56 give 0).
  virtual int OnNodeEvent(void* animation, int code);
  virtual void Die() {}
  virtual void Reset() {}
  virtual void CreditKill(CWorldEntity* /*victim*/) {}
  // Where the weapon must aim to hit the contact's entity; false when no interception exists.
  virtual bool ComputeImpact(SensorContact* contact, CWeapon* weapon, qVec3* out);
  virtual bool TestAimArc(const qVec3* /*direction*/) { return false; }
  virtual bool TestAimArcLocal(const qVec3* /*direction*/) { return false; }
  virtual bool ClampAimArc(const qVec3* /*direction*/, qVec3* /*out*/) { return false; }
  virtual bool ClampAimArcLocal(const qVec3* /*direction*/, qVec3* /*out*/) { return false; }
  virtual float GetHealthFraction() { return alive ? 1.0f : 0.0f; }
  virtual float GetHeatLevel() { return 0.0f; }
  virtual int IsShutDown() { return 0; }
  virtual const char* GetDisplayName() { return nullptr; }
  virtual bool IsHiddenFromRadar() { return false; }
  virtual bool IsExcludedFromZoomSelect() { return false; }
  virtual bool IsExcludedFromReticuleSelect() { return false; }
  // A hidden entity is in view of no sensor.
  virtual bool IsHidden() { return false; }
  virtual void OnRadarModeChanged() {}
  virtual const qVec3* GetAimPoint();
  // keepSides: re-finding a target leaves the friendly and enemy targets alone. True.
  virtual bool SetTarget(SensorContact* contact, bool keepSides);
  // The bound node's name ("" unbound).
  virtual const char* GetName();
  virtual void OnSensorReset() {}
  virtual bool IsAlive() { return alive != 0; }
  virtual bool IsSensorActive() { return true; }
  // Drops every pointer to the entity (or, for itself, every contact).
  virtual void ForgetEntity(CWorldEntity* entity);
  virtual COrderSet* GetOrderSet();

  // ---- teams
  bool IsAlly(const CWorldEntity* other) const { return other && (other->teamMask & allies) != 0; }
  bool IsEnemy(const CWorldEntity* other) const { return other && (other->teamMask & enemies) != 0; }
  // Kind 0 ally, 1 enemy, 2 neither, anything else true.
  bool IsOfKind(int kind, const CWorldEntity* other) const;
  void SetTeamCode(uint32_t code);

  // ---- targets (a contact is in view with bit 0 of its flags)
  void SelectNearestContact(int kind);
  // Kind 0 (the enemy keys: what is not a friend) takes the nearest mech not on one's side
  // before other enemies and the scenery.
  void SelectNearestContactExcept(int kind);
  SensorContact* FirstContactOfKind(int kind);
  void SelectNextContact(int kind);
  void SelectPreviousContact(int kind);
  void SelectNextContactExcept(int kind);
  void SelectPreviousContactExcept(int kind);
  void SelectNearestVisibleEnemy();
  void MarkTarget() { markedContact = currentTarget; }
  void ClearMark() { markedContact = nullptr; }
  SensorContact* GetMarkedContact() { return markedContact ? markedContact : friendlyTarget; }
  // Targets the first contact of the entity (true), or clears the target (false).
  bool IsContact(CQMovingEntity* entity);
  // Frees both owned fallback contacts and every contact of the list.
  void ClearContacts();

  // ---- sensor range
  // Capped at 1000, except 50000 for the player's or a remote mech in instant action or
  // multiplayer.
  void SetSensorRange(float range);
  void SetEffectiveSensorRange(float range);

  // Whether the segment from the centroid to the point (the other's centroid by default)
  // crosses nothing but the two entities; a failed query counts as clear.
  bool HasLineOfSightTo(CWorldEntity* other, const qVec3* point = nullptr);

  float radius = 10.0f;
  SensorContact* currentTarget = nullptr;
  SensorContact* friendlyTarget = nullptr;
  SensorContact* enemyTarget = nullptr;
  SensorContact* markedContact = nullptr;
  SensorContact* ownedGroupContact = nullptr;
  SensorContact* groupContact = nullptr;
  SensorContact* ownedPlayerContact = nullptr;
  SensorContact* playerContact = nullptr;
  float sensorRange = 1000.0f;
  float effectiveRange = 1000.0f;
  float effectiveRangeSq = 1000000.0f;
  std::vector<SensorContact*> contacts;  // nearest first after each pass; owned
  SensorContact* closeContact = nullptr;
  uint8_t entityFlags = 0;
  uint32_t teamMask = 1, allies = 0, enemies = 0xFFFFFFFEu;
  void* shadowCaster = nullptr;  // no planar shadows yet
  COrderSet* orderSet = nullptr;

 private:
  void SelectCycle(int kind, bool except, bool forward);
  bool Matches(int kind, bool except, const SensorContact* c) const;
  // The in-view contacts that are no friends: mechs not on one's side first, then the other
  // enemies, then the rest, each group nearest first.
  std::vector<SensorContact*> NonFriendsByThreat();
};

// A world entity kept out of the engine's registry, in a list of its own, found by its node's
// name (the targets derive from it).
class CNamedEntity : public CWorldEntity {
 public:
  explicit CNamedEntity(gw_node* node);
  ~CNamedEntity() override;
  CNamedEntity* AsTarget() override { return this; }
  const CNamedEntity* AsTarget() const override { return this; }
  // The centroid's world position.
  const qVec3* GetAimPoint() override;
  virtual CNamedEntity* AsAiTarget() { return nullptr; }
  virtual const CNamedEntity* AsAiTarget() const { return nullptr; }
  virtual CNamedEntity* AsTrap() { return nullptr; }
  virtual const CNamedEntity* AsTrap() const { return nullptr; }

  // The registry's entity of that node name first, else the named list's; byte-wise,
  // case-sensitive; null when none or not a world entity.
  static CWorldEntity* FindByName(const char* name);
};

const std::vector<CNamedEntity*>& NamedEntityList();
// The name a player reads for the entity: its display name, else its node's name; "" for none.
const char* ShownName(CWorldEntity* entity);
// Tells of a death: the game event log's "death" line (who, cause, killer) and a line on the
// player's HUD naming the killer or the cause (for a mech in a network game the kill message
// of its owner's machine is that line). The HUD line names by display names only: a killer
// without one leaves the cause to tell, a victim without one gets no line. Causes: "weapon"
// (with the killer), "heat", "ammunition", "fall", "collision", "unknown".
void ReportDeath(CWorldEntity* victim, const char* cause, CWorldEntity* killer);
// Writes a "fire" line (shooter, weapon, target, whether the player's mech fired) to the game
// event log; nothing when the log is off.
void LogFire(CWorldEntity* shooter, const char* weapon, CWorldEntity* target);
// Writes a "hit" line (shooter, target, part, weapon, damage, the point x y z and "heard": its
// distance from the sound listener, -1 before there is one) to the game event log for every
// weapon hit on something that takes damage, from the weapon module's dispatch.
void LogWeaponHits();
// Deletes every named entity (mission unload).
void NamedEntityListDeleteAll();

// ---- priority order and lance
bool PriorityOrderValid();
void InvalidatePriorityOrder();
void UpdateLancemateFlag(CQMovingEntity* entity);
bool EntityPriorityLess(CQMovingEntity* a, CQMovingEntity* b);
void SortEntitiesByPriority();
void TurnLancematesHostile();
