// Objectives: the conditions and groups of conditions that win or lose a mission, the four
// sets a mission holds (primary, secondary, final, fail), their reader over "objectives.qrd",
// the objectives the game adds by itself, and the sequence of set tuples of training.
//
// objectiveConditions.cpp holds ParseObjectiveCondition and the nineteen condition classes
// (destroy_entity, node_change with the node-path reports of ObjectiveFindNodePath, reach_area
// (node or point), reach_velocity, aim_at_object, target_object, time_limit, valve_change,
// view_object, face_object, heat_warning, User_Command, joystick_press, key_press, mouse_press,
// obj_list, weapon_fire, weapon_select, weapon_group_select). Input conditions and User_Command
// hold when bit 1 ("went down") of the key or button state is set, so a press and release inside
// one frame counts. A destroy condition whose entity has a display name is named by message 3552
// ("Destroy %1"), at build or when the entity is found later.
//
// - aim_at_object reads the player mech's HUD reticle (PlayerMechHud()->reticle.GetTarget),
//   weapon_fire its weapon list (->weapons.WeaponJustFired), reach_velocity the speed gauge's value
//   (HudShownSpeed, world speed x 3.6, in hud/hudGauges.*). The camera's view angles come
//   (GameCameraGetViewAngles, from the camera node's world attitude, in missionServices.*);
//   the heat warning and the targeted part are the CMech virtuals GetHeatWarningFlags and
//   GetTargetedPart.
//
// - Objectives carry their salvage and conditional salvage (ObjCondSalvage: node, expected active
//   state, inventory), read from the salvage and cond_salvage attributes; completion shows them
//   (message 612) and adds them once to CMission::salvage, the mission's salvage inventory, which
//   Launch empties.
//
// - A pair of a set (or of an obj_list) that gives no objective is reported with the file being
//   read (ObjectivesReadingFile), the set and the type.
//
// - Objectives: the set attributes are desc, sound, visible, silent; a flag is an integer or
//   "true"/"on"/"false"/"off". A fail set fails with any one member. The mission's cheat flag is
//   what the options mark as assisted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qReader.h"
#include "qSound.h"

class CValve;
class CObjectiveGroup;
class CSalvageInventory;
class CNavMarker;
struct gw_node;

// Salvage granted with an objective only while a scene node's active flag is as expected.
struct ObjCondSalvage {
  gw_node* node = nullptr;
  bool active = false;
  CSalvageInventory* salvage = nullptr;  // owned by the objective
};

class CObjective {
 public:
  CObjective() = default;
  virtual ~CObjective();
  CObjective(const CObjective&) = delete;
  CObjective& operator=(const CObjective&) = delete;

  // Evaluates once; the completed flag.
  virtual bool Update() { return completed; }
  virtual CObjectiveGroup* AsGroup() { return nullptr; }
  // Completion: the sound queued, the text and the salvage shown, the salvage (and the
  // conditional salvage whose node is as expected) added to the mission's and freed, the valve
  // set (once the player has a vehicle). False only clears the flag.
  void SetCompleted(bool done);
  // The text (at most 63 characters); asked with nav and with a nav point, the nav-point
  // message with its label after the text and two spaces.
  std::string GetText(bool withNav) const;

  bool completed = false;
  std::string text;
  bool hasText = false;
  QSndSound* sound = nullptr;
  CValve* valve = nullptr;
  int32_t valveValue = 1;
  std::string persist;
  bool visible = true;
  bool silent = false;
  CSalvageInventory* salvage = nullptr;  // owned
  std::vector<ObjCondSalvage> condSalvage;
  CNavMarker* nav = nullptr;  // a nav point of the mission's waynet; not owned
};

class CObjectiveGroup : public CObjective {
 public:
  ~CObjectiveGroup() override;
  bool Update() override { return Evaluate(false); }
  CObjectiveGroup* AsGroup() override { return this; }
  // Every member evaluated; progress announced with the mission's objective sound.
  bool Evaluate(bool announce);
  void Append(CObjective* member) { members.push_back(member); }

  bool evaluateAll = true;
  bool simultaneous = false;
  int32_t goalCount = 0;  // 0: every member
  int32_t bestCount = 0;
  std::vector<CObjective*> members;  // owned
};

// The four sets of a mission and its description.
struct ObjectiveSets {
  std::string description;
  bool hasDescription = false;
  CObjectiveGroup* primary = nullptr;
  CObjectiveGroup* secondary = nullptr;
  CObjectiveGroup* final = nullptr;
  CObjectiveGroup* fail = nullptr;

  // The final set once the primary set is complete (what the player goes on to do), else none.
  CObjectiveGroup* PendingFinal() const { return primary && primary->completed ? final : nullptr; }
  // The fail set once it has fired, else none.
  CObjectiveGroup* TriggeredFail() const { return fail && fail->completed ? fail : nullptr; }
};

// Reads the entry of the reader file into the sets; false when the file or entry is missing.
bool ObjectivesLoad(const char* fileName, const char* entryName, ObjectiveSets* sets);
// True when the sets hold at least one objective.
bool ObjectivesRead(const qRdrValue* entry, ObjectiveSets* sets);
void ObjectiveSetRead(const char* key, const char* defaultText, const qRdrValue* entry, CObjectiveGroup** set);
void ObjectivesAddDestroyEnemies(ObjectiveSets* sets);
// Destroys the sets unless the training record keeps them; every pointer cleared.
void ObjectiveSetsClear(ObjectiveSets* sets);
void ObjectiveSetsDestroy(ObjectiveSets* sets);
bool ObjectiveSetsAllowNotice(CObjectiveGroup* primary, CObjectiveGroup* final, CObjectiveGroup* fail);

// The sequence of set tuples that the training record steps through.
class CObjectiveSetList {
 public:
  ~CObjectiveSetList() { ClearSets(); }
  int AddSet(const ObjectiveSets& sets);
  void ClearSets();
  int Select(int index);
  int GetCurrent(ObjectiveSets* out) const;
  int Next(ObjectiveSets* out);
  int Count() const { return static_cast<int>(tuples_.size()); }

 private:
  std::vector<ObjectiveSets> tuples_;
  int index_ = -1;
};

// A condition pair (type name, parameter list) as an objective, or null when the type is
// unknown or its parameters are missing or out of range (objectiveConditions.cpp).
CObjective* ParseObjectiveCondition(const char* type, const qRdrValue* params);
// The nav point the list's nav key names in the mission's waynet; none without either.
CNavMarker* ObjectiveFindNav(const qRdrValue* list);
// The scene node of a node path (the first name among all nodes, each further one a sub-node
// of the last); null, reported, when a name is not found.
struct gw_node* ObjectiveFindNodePath(const qRdrValue* list, const char* key);
// The destroy condition the game adds by itself (field-base loss, destroy-all-enemies).
CObjective* MakeDestroyCondition(class CWorldEntity* entity, const char* text);
// The objectives file being read, for reports ("objectives.qrd" outside a read).
const char* ObjectivesReadingFile();
// A flag value: an integer, or "true"/"on" (1) and "false"/"off" (0); -1 when none.
int ObjectiveFlagValue(const qRdrValue* value);
