// The objective conditions: the parser of (type name, parameter list) pairs, the attributes
// every condition shares (desc, sound, visible, silent, persist, salvage, cond_salvage,
// set_valve) and the condition classes, each testing once per mission update until it holds:
// destroy_entity, node_change, reach_area, reach_velocity, aim_at_object, target_object,
// time_limit, valve_change, view_object, face_object, heat_warning, User_Command,
// joystick_press, key_press, mouse_press, obj_list, weapon_fire, weapon_select and
// weapon_group_select; any other type name gives no objective.
#include <cmath>
#include <cstring>
#include <string>

#include "common/commands.h"
#include "common/hudCalls.h"
#include "common/soundCue.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechSalvage.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qError.h"
#include "qInput.h"
#include "qUtil.h"
#include "world/aiWaynet.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/missionServices.h"
#include "world/objective.h"
#include "world/sensors.h"
#include "world/valves.h"

namespace {

const qRdrValue* firstOf(const qRdrValue* v) {
  // Elements start at index 1, and an empty list gives null, so callers need only the null check.
  if (v && v->type == Q_RDR_LIST) return qRdrItemCount(v) >= 1 ? &v->list[1] : nullptr;
  return v;
}
const char* stringOf(const qRdrValue* v) {
  v = firstOf(v);
  return v && v->type == Q_RDR_STRING ? v->s : nullptr;
}
// Leaves *out untouched unless the value is an integer or a finite float, which lets callers
// preset a default. Lists are not unwrapped; use firstOf before it where the file may wrap the
// number.
bool numberOf(const qRdrValue* v, float* out) {
  if (!v) return false;
  if (v->type == Q_RDR_INT) return *out = static_cast<float>(v->i), true;
  if (v->type == Q_RDR_FLOAT && std::isfinite(v->f)) return *out = v->f, true;
  return false;
}

class CObjReachArea : public CObjective {
 public:
  // The centre is found anew in each update, so a moving node is followed. A node wins over a nav
  // marker, and the marker over the fixed point.
  bool Update() override {
    if (completed) return true;
    CWorldEntity* player = GetPlayerMech();
    if (!player) return false;
    qVec3 centre = point;
    if (node)
      gwNodeGetWorldPosition(node, &centre);
    else if (nav)
      centre = nav->position;
    const qVec3* p = player->GetWorldPosition();
    const float dx = p->x - centre.x, dy = p->y - centre.y, dz = p->z - centre.z;
    // Compares squares to avoid the root; with radius 25 the limit is 625, and a player exactly on
    // the boundary is not yet inside.
    SetCompleted(dx * dx + dy * dy + dz * dz < radiusSq);
    return completed;
  }
  gw_node* node = nullptr;
  qVec3 point{};
  float radiusSq = 625.0f;
};

class CObjTimeLimit : public CObjective {
 public:
  // Strictly greater: an elapsed time equal to the limit does not complete it.
  bool Update() override {
    if (completed) return true;
    SetCompleted(MissionElapsedTime() > limit);
    return completed;
  }
  float limit = 0.0f;
};

class CObjValveChange : public CObjective {
 public:
  // Tests for equality, so a valve that jumps past the wanted value does not count.
  bool Update() override {
    if (completed) return true;
    SetCompleted(watched && watched->GetValue() == value);
    return completed;
  }
  CValve* watched = nullptr;
  // Used when the file names no value.
  int32_t value = 1;
};

// A condition on an entity named in the file: looked up by its name when the condition is
// built, and again at every update while it is missing.
class CObjEntityCondition : public CObjective {
 public:
  // Looks the entity up while it is missing; whether there is one.
  virtual bool ResolveEntity() {
    if (!entity) entity = CNamedEntity::FindByName(name.c_str());
    return entity != nullptr;
  }
  std::string name;
  CWorldEntity* entity = nullptr;
};

class CObjDestroyEntity : public CObjEntityCondition {
 public:
  // The lookup comes first because an entity that cannot be found counts as destroyed: a name that
  // matches nothing completes the condition at its first update.
  bool Update() override {
    if (completed) return true;
    ResolveEntity();
    SetCompleted(!entity || !entity->IsAlive());
    return completed;
  }
  // A missing entity found now names the condition too.
  bool ResolveEntity() override {
    // An entity that is already bound skips the renaming, which preserves the text given by
    // MakeDestroyCondition.
    if (entity) return true;
    CObjEntityCondition::ResolveEntity();
    Rename();
    return entity != nullptr;
  }
  // An entity with a display name names the condition: "Destroy <name>" (message 3552).
  void Rename() {
    const char* display = entity ? entity->GetDisplayName() : nullptr;
    char buffer[256];
    // Without a display name, or if formatting fails, the text from the file stays.
    if (display && qLocFormat(buffer, sizeof buffer, 3552, display) > 0) {
      text = buffer;
      hasText = true;
    }
  }
};

class CObjNodeChange : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    // The node is read without a null check; the parser builds this condition only when it has
    // found one.
    SetCompleted(((node->flags & GW_NODE_ACTIVE) != 0) == active);
    return completed;
  }
  gw_node* node = nullptr;
  bool active = false;
};

// The player's vehicle while the camera follows it; null otherwise.
CWorldEntity* followedPlayer() {
  CWorldEntity* player = GetPlayerMech();
  return player && GetFollowedEntity() == player ? player : nullptr;
}

class CObjReachVelocity : public CObjective {
 public:
  // The order must match kTests in ParseObjectiveCondition, which stores the index of the matched
  // name as the test.
  enum Test { GT, GE, EQ, NE, LE, LT };
  bool Update() override {
    if (completed) return true;
    CWorldEntity* player = followedPlayer();
    if (!player) return false;
    // The test uses the speed the HUD shows, so the velocity in the file must be in the same unit.
    // EQ and NE compare floats exactly.
    const float shown = HudShownSpeed(player);
    bool holds = false;
    switch (test) {
      case GT: holds = shown > velocity; break;
      case GE: holds = shown >= velocity; break;
      case EQ: holds = shown == velocity; break;
      case NE: holds = shown != velocity; break;
      case LE: holds = shown <= velocity; break;
      case LT: holds = shown < velocity; break;
    }
    SetCompleted(holds);
    return completed;
  }
  int test = GE;
  float velocity = 0;
};

// The input conditions hold in the update in which their key or button went down (bit 1 of
// its state, which a press and release inside one frame also sets).
class CObjKeyPress : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    SetCompleted((qInKeyState(key) & 1) != 0);
    return completed;
  }
  int key = 0;
};

class CObjMousePress : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    SetCompleted((qInMouseButtonState(button) & 1) != 0);
    return completed;
  }
  int button = 1;
};

class CObjJoystickPress : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    SetCompleted((qInJoyButtonState(button) & 1) != 0);
    return completed;
  }
  int button = 1;
};

// The key code with modifier bits of a key list; 0 when it names no key.
int keyCodeOf(const qRdrValue* list) {
  // Modifiers and key are combined with OR, so a list should name one ordinary key: ( KEY_CTRL A )
  // gives the control bit plus the code of A, while two ordinary keys would blend into a different
  // code.
  if (!list || list->type != Q_RDR_LIST) return 0;
  int code = 0;
  bool any = false;
  for (int i = 1; i <= qRdrItemCount(list); ++i) {
    const qRdrValue& e = list->list[i];
    if (e.type != Q_RDR_STRING || !e.s) continue;
    if (std::strcmp(e.s, "KEY_CTRL") == 0) {
      code |= Q_KEY_CTRL, any = true;
    } else if (std::strcmp(e.s, "KEY_ALT") == 0) {
      code |= Q_KEY_ALT, any = true;
    } else if (std::strcmp(e.s, "KEY_SHIFT") == 0) {
      code |= Q_KEY_SHIFT, any = true;
    } else if (std::strncmp(e.s, "KEY_", 4) != 0) {
      // Only names without the KEY_ prefix are looked up; other KEY_ names and unknown keys add
      // nothing.
      if (const int scan = qInKeyFindByName(e.s); scan >= 0) code |= scan, any = true;
    }
  }
  return any ? code : 0;
}

// The horizontal unit direction from the player's vehicle to the entity; false when there is
// none (no player, no entity, or straight above).
bool horizontalDirection(CWorldEntity* player, CWorldEntity* entity, float* dx, float* dz) {
  if (!player || !entity) return false;
  const qVec3 from = *player->GetWorldPosition();
  const qVec3* to = entity->GetWorldPosition();
  *dx = to->x - from.x;
  *dz = to->z - from.z;
  // Height is left out, so an entity on a hill counts by its bearing alone.
  const float len = std::sqrt(*dx * *dx + *dz * *dz);
  // Written as a negation so that a NaN length is refused as well as zero, before the division.
  if (!(len > 0)) return false;
  *dx /= len;
  *dz /= len;
  return true;
}

class CObjViewObject : public CObjEntityCondition {
 public:
  // Holds while the camera, not the vehicle, looks toward the entity. Both directions are
  // flattened to the ground plane, so looking up or down does not matter unless the view is
  // vertical.
  bool Update() override {
    if (completed) return true;
    ResolveEntity();
    float dx = 0, dz = 0, angles[2];
    if (!horizontalDirection(GetPlayerMech(), entity, &dx, &dz) || !GameCameraGetViewAngles(angles)) return false;
    qVec3 c{};
    qVecFromAngles(angles, &c);
    const float len = std::sqrt(c.x * c.x + c.z * c.z);
    if (!(len > 0)) return false;
    // Dividing by len makes the camera direction a unit vector, so the sum is the cosine of the
    // angle between the two. Above 0.98 means within about 11.5 degrees to either side.
    SetCompleted((dx * c.x + dz * c.z) / len > 0.98f);
    return completed;
  }
};

class CObjAimAtObject : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    if (!followedPlayer()) return false;
    const gw_di_hit* aim = HudPlayerAimTarget();
    bool holds = false;
    // Climbs from the node that was hit toward the root, so hitting a child of the wanted node
    // counts too. The climb stops at a node with no parent or with several, where the way up is
    // not unique.
    for (gw_node* n = aim ? aim->node : nullptr; n && !holds; n = n->parent_count == 1 ? n->parents[0] : nullptr)
      holds = n == node;
    SetCompleted(holds);
    return completed;
  }
  gw_node* node = nullptr;
};

class CObjTargetObject : public CObjEntityCondition {
 public:
  bool Update() override {
    if (completed) return true;
    ResolveEntity();
    CWorldEntity* player = GetPlayerMech();
    if (!player || !entity) return false;
    const SensorContact* target = player->currentTarget;
    bool holds = target && target->GetEntity() == entity;
    // When a part is asked for, the entity must be the current target and the player's mech must
    // have that same part targeted.
    if (holds && part >= 0) {
      const CMech* mech = player->AsMech();
      holds = mech && mech->GetTargetedPart() == part;
    }
    SetCompleted(holds);
    return completed;
  }
  // Negative means that any part will do.
  int part = -1;
};

class CObjHeatWarning : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    CWorldEntity* player = GetPlayerMech();
    if (!player) return false;
    const CMech* mech = player->AsMech();
    // Any warning flag will do; a player vehicle that is not a mech never satisfies it.
    SetCompleted(mech && mech->GetHeatWarningFlags() != 0);
    return completed;
  }
};

// A player command: its key went down in this update, else its joystick or mouse button.
class CObjUserCommand : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    // Zero stands for no binding in all three fields, so unbound devices are not polled.
    bool holds = key >= 1 && (qInKeyState(key) & 1) != 0;
    if (!holds && joyButton) holds = (qInJoyButtonState(joyButton) & 1) != 0;
    if (!holds && mouseButton) holds = (qInMouseButtonState(mouseButton) & 1) != 0;
    SetCompleted(holds);
    return completed;
  }
  int key = 0, joyButton = 0, mouseButton = 0;
};

// The player's weapon set; null without a vehicle that carries one.
CWeaponSet* playerWeapons() {
  CWorldEntity* player = GetPlayerMech();
  CVehicle* v = player ? player->AsVehicle() : nullptr;
  return v ? v->weaponSet : nullptr;
}

class CObjWeaponFire : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    if (!followedPlayer()) return false;
    const bool fired = HudPlayerWeaponJustFired(weapon);
    SetCompleted(fired);
    return completed;
  }
  int weapon = 0;
};

class CObjWeaponSelect : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    const CWeaponSet* set = playerWeapons();
    if (!set) return false;
    // Tests which weapon is selected now, not the act of selecting, so a weapon already selected
    // completes it at the first update.
    const CWeapon* selected = set->GetSelectedWeapon();
    SetCompleted(selected && selected->GetWeaponId() == weapon);
    return completed;
  }
  int weapon = 0;
};

class CObjWeaponGroupSelect : public CObjective {
 public:
  bool Update() override {
    if (completed) return true;
    const CWeaponSet* set = playerWeapons();
    if (!set) return false;
    // Both numbers count from 0; the parser has already shifted the file's group number.
    SetCompleted(set->selectedGroup == group);
    return completed;
  }
  int group = 0;
};

class CObjFaceObject : public CObjEntityCondition {
 public:
  // Like the view condition but with the vehicle's own heading, so where the camera looks does not
  // matter.
  bool Update() override {
    if (completed) return true;
    ResolveEntity();
    CWorldEntity* player = GetPlayerMech();
    float dx = 0, dz = 0;
    if (!horizontalDirection(player, entity, &dx, &dz)) return false;
    qVec3 f{};
    player->GetForwardXZ(&f);
    // The result is taken as a cosine without rescaling, which relies on GetForwardXZ giving a
    // unit direction; the limit is again about 11.5 degrees.
    SetCompleted(dx * f.x + dz * f.z > 0.98f);
    return completed;
  }
};

}  // namespace

// Follows a list of names down the scene: for ( base tower door ) it finds base among all nodes,
// tower below base and door below tower. One missing step or an element that is not a string gives
// null, as does an empty list.
gw_node* ObjectiveFindNodePath(const qRdrValue* list, const char* key) {
  const qRdrValue* path = qRdrFindKeyFrom(list, key, 1);
  if (!path || path->type != Q_RDR_LIST) return nullptr;
  gw_node* node = nullptr;
  const char* root = nullptr;
  for (int i = 1; i <= qRdrItemCount(path); ++i) {
    const qRdrValue& e = path->list[i];
    if (e.type != Q_RDR_STRING) return nullptr;
    // Null here means the first element, because a failed step returns at the end of its own pass.
    if (!node) {
      root = e.s;
      node = gwListFindNode(GW_LIST_ALL, e.s);
      if (!node) qErrReport(QERR_WARNING, "mech_objective", 0, "Failed to find node (%s)", e.s);
    } else {
      gw_node* sub = gwNodeFindSubNode(node, e.s);
      if (!sub) qErrReport(QERR_WARNING, "mech_objective", 0, "Failed to find subnode (%s) of root (%s)", e.s, root);
      node = sub;
    }
    if (!node) return nullptr;
  }
  return node;
}

namespace {

gw_node* nodePath(const qRdrValue* list) { return ObjectiveFindNodePath(list, "node"); }

// buildDestroy uses this to tell attribute keys from entity names, so a new shared attribute must
// be listed here as well as read in applyAttributes.
bool isAttribute(const char* key) {
  static const char* const kKeys[] = {"desc",         "sound",   "visible",   "silent", "salvage",
                                      "cond_salvage", "persist", "set_valve", "nav"};
  for (const char* k : kKeys)
    if (std::strcmp(key, k) == 0) return true;
  return false;
}

// The attributes every condition shares (desc, sound, visible, silent, persist, salvage,
// cond_salvage, set_valve), applied to what the type built.
void applyAttributes(CObjective* o, const qRdrValue* list) {
  // Without a localized string the name itself is shown.
  if (const char* desc = stringOf(qRdrFindKeyFrom(list, "desc", 1))) {
    const char* text = qLocString(desc);
    o->text = text ? text : desc;
    o->hasText = true;
  }
  if (const char* sound = stringOf(qRdrFindKeyFrom(list, "sound", 1))) o->sound = SoundFindLocked(sound);
  // A value that is not understood gives -1 and leaves the default, unlike the flags of a whole
  // set, which it turns off.
  if (const qRdrValue* v = qRdrFindKeyFrom(list, "visible", 1); v && ObjectiveFlagValue(v) >= 0)
    o->visible = ObjectiveFlagValue(v) == 1;
  if (const qRdrValue* v = qRdrFindKeyFrom(list, "silent", 1); v && ObjectiveFlagValue(v) >= 0)
    o->silent = ObjectiveFlagValue(v) == 1;
  if (const char* persist = stringOf(qRdrFindKeyFrom(list, "persist", 1))) o->persist = persist;
  if (CNavMarker* nav = ObjectiveFindNav(list)) o->nav = nav;
  if (const qRdrValue* v = qRdrFindKeyFrom(list, "salvage", 1); v && v->type == Q_RDR_LIST) {
    // Frees an inventory from an earlier pass before the pointer is replaced.
    delete o->salvage;
    o->salvage = CSalvageInventory::CreateFromReader(v);
  }
  // cond_salvage ( node_state ( node ( path ) state ( active ) salvage ( ... ) ) ... ): entries
  // without a node or salvage are skipped.
  if (const qRdrValue* c = qRdrFindKeyFrom(list, "cond_salvage", 1); c && c->type == Q_RDR_LIST) {
    for (int i = 1; i + 1 <= qRdrItemCount(c); i += 2) {
      const qRdrValue& k = c->list[i];
      const qRdrValue* entry = &c->list[i + 1];
      if (k.type != Q_RDR_STRING || std::strcmp(k.s, "node_state") != 0 || entry->type != Q_RDR_LIST) continue;
      gw_node* node = ObjectiveFindNodePath(entry, "node");
      const qRdrValue* s = qRdrFindKeyFrom(entry, "salvage", 1);
      CSalvageInventory* inventory =
          node && s && s->type == Q_RDR_LIST ? CSalvageInventory::CreateFromReader(s) : nullptr;
      // Stops here when the node, the salvage list or the inventory itself is missing, so each
      // stored entry has both a node and an inventory.
      if (!inventory) continue;
      const char* state = stringOf(qRdrFindKeyFrom(entry, "state", 1));
      // The objective takes over the inventory. Any state other than "active", or none at all,
      // makes the entry wait for an inactive node.
      o->condSalvage.push_back(ObjCondSalvage{node, state && std::strcmp(state, "active") == 0, inventory});
    }
  }
  const qRdrValue* sv = qRdrFindKeyFrom(list, "set_valve", 1);
  // Needs a name and then an integer: ( gate 1 ) writes 1 to the valve gate on completion. Any
  // other shape sets no valve.
  if (sv && sv->type == Q_RDR_LIST && qRdrItemCount(sv) >= 2 && sv->list[1].type == Q_RDR_STRING &&
      sv->list[2].type == Q_RDR_INT) {
    o->valve = ValveFindOrCreate(sv->list[1].s);
    o->valveValue = sv->list[2].i;
  }
}

// Turns a list of names into one destroy condition, or into a group when there are several. In (
// desc ( X ) a b ) the desc pair is skipped and a and b become two members.
CObjective* buildDestroy(const qRdrValue* list) {
  const int n = qRdrItemCount(list);
  int i = 1;
  while (i <= n && list->list[i].type == Q_RDR_STRING && isAttribute(list->list[i].s)) i += 2;
  CObjectiveGroup* group = nullptr;
  CObjective* single = nullptr;
  // From the first name on, each string is taken as an entity, so attribute pairs must come before
  // the names.
  for (; i <= n; ++i) {
    if (list->list[i].type != Q_RDR_STRING) continue;
    auto* d = new CObjDestroyEntity;
    d->name = list->list[i].s;
    d->ResolveEntity();
    // The first condition is held back; only a second one creates the group, which then takes
    // both.
    if (!single && !group) {
      single = d;
      continue;
    }
    if (!group) {
      group = new CObjectiveGroup;
      group->Append(single);
    }
    group->Append(d);
  }
  if (group) {
    // Salvage, sound and valve go to the group alone, so they take effect once, when the group
    // completes, and not for each entity.
    applyAttributes(group, list);
    // Members start with the group's text, then Rename replaces it for those whose entity has a
    // display name.
    for (CObjective* m : group->members) {
      m->text = group->text;
      m->hasText = group->hasText;
      static_cast<CObjDestroyEntity*>(m)->Rename();
    }
    return group;
  }
  if (single) {
    // Attributes go first, so that a display name found by Rename wins over the desc from the
    // file.
    applyAttributes(single, list);
    static_cast<CObjDestroyEntity*>(single)->Rename();
  }
  return single;
}

}  // namespace

// Null without a mission waynet, so the waynet must be in place before objectives that use nav are
// parsed.
CNavMarker* ObjectiveFindNav(const qRdrValue* list) {
  CWaynet* waynet = Mission().missionWaynet;
  const char* name = waynet ? stringOf(qRdrFindKeyFrom(list, "nav", 1)) : nullptr;
  return name ? waynet->FindNodeByName(name) : nullptr;
}

// Builds the condition for one type name and its parameters; the caller owns the result. Null
// comes back for an unknown type, for parameters that are not a list and when something the type
// requires is missing. Entity names need not resolve yet, since those conditions retry during
// updates.
CObjective* ParseObjectiveCondition(const char* type, const qRdrValue* params) {
  if (!type || !params || params->type != Q_RDR_LIST) return nullptr;
  CObjective* o = nullptr;
  if (std::strcmp(type, "reach_area") == 0) {
    auto* r = new CObjReachArea;
    float radius = 25.0f;
    // The radius may be wrapped in a list or bare. A radius of 40 is stored as 1600, ready for the
    // squared test in Update; without one 25 applies.
    if (const qRdrValue* v = firstOf(qRdrFindKeyFrom(params, "radius", 1))) numberOf(v, &radius);
    r->radiusSq = radius * radius;
    const qRdrValue* p = qRdrFindKeyFrom(params, "point", 1);
    float xyz[3];
    CWaynet* waynet = Mission().missionWaynet;
    // The same order of preference as in Update: node, nav marker, then point. With none of them
    // there is no area to reach and no objective.
    if ((r->node = nodePath(params)) != nullptr) {
      o = r;
    } else if (CNavMarker* nav = ObjectiveFindNav(params); nav && waynet) {
      r->nav = nav;
      // Marks the marker in the waynet as belonging to an objective; merely giving a nav attribute
      // to another type does not do this.
      waynet->SetObjectiveNav(nav, true);
      o = r;
    } else if (p && p->type == Q_RDR_LIST && qRdrItemCount(p) >= 3 && numberOf(&p->list[1], &xyz[0]) &&
               numberOf(&p->list[2], &xyz[1]) && numberOf(&p->list[3], &xyz[2])) {
      r->point = {xyz[0], xyz[1], xyz[2]};
      o = r;
    } else {
      delete r;
    }
  } else if (std::strcmp(type, "time_limit") == 0) {
    auto* t = new CObjTimeLimit;
    // Takes the first bare number among the parameters; a number wrapped in a list is passed over,
    // because numberOf does not unwrap. Without one the limit stays 0.
    for (int i = 1; i <= qRdrItemCount(params); ++i)
      if (numberOf(&params->list[i], &t->limit)) break;
    o = t;
  } else if (std::strcmp(type, "valve_change") == 0) {
    const char* name = stringOf(qRdrFindKeyFrom(params, "valve", 1));
    if (name) {
      auto* v = new CObjValveChange;
      // Creating the valve on demand lets a condition watch a name that nothing has used yet.
      v->watched = ValveFindOrCreate(name);
      const qRdrValue* value = firstOf(qRdrFindKeyFrom(params, "value", 1));
      if (value && value->type == Q_RDR_INT) v->value = value->i;
      // For record kind 3 the valve is reset, so a value left from before cannot meet the
      // condition, unless the wanted value is 0.
      if (GetPilotRecordKind() == 3) v->watched->SetValue(0);
      o = v;
    }
  } else if (std::strcmp(type, "destroy_entity") == 0) {
    // Returns at once because buildDestroy applies the attributes itself; a second pass at the end
    // would overwrite the names set by Rename.
    return buildDestroy(params);
  } else if (std::strcmp(type, "node_change") == 0) {
    if (gw_node* node = nodePath(params)) {
      auto* c = new CObjNodeChange;
      c->node = node;
      const char* state = stringOf(qRdrFindKeyFrom(params, "state", 1));
      // Any state other than "active" waits for the node to become inactive; so does leaving the
      // state out.
      c->active = state && std::strcmp(state, "active") == 0;
      o = c;
    }
  } else if (std::strcmp(type, "reach_velocity") == 0) {
    auto* r = new CObjReachVelocity;
    static const char* const kTests[] = {"GT", "GE", "EQ", "NE", "LE", "LT"};
    // An unknown test name changes nothing, so GE stays in force. The index found here is the
    // value of the Test enum.
    if (const char* test = stringOf(qRdrFindKeyFrom(params, "test", 1)))
      for (int i = 0; i < 6; ++i)
        if (std::strcmp(test, kTests[i]) == 0) r->test = i;
    // The velocity is required; without a number the condition is dropped.
    if (const qRdrValue* v = firstOf(qRdrFindKeyFrom(params, "velocity", 1)); numberOf(v, &r->velocity)) {
      o = r;
    } else {
      delete r;
    }
  } else if (std::strcmp(type, "face_object") == 0) {
    if (const char* name = stringOf(qRdrFindKeyFrom(params, "entity", 1))) {
      auto* f = new CObjFaceObject;
      f->name = name;
      // May fail for an entity that does not exist yet; the name is kept and each update tries
      // again.
      f->ResolveEntity();
      o = f;
    }
  } else if (std::strcmp(type, "view_object") == 0) {
    if (const char* name = stringOf(qRdrFindKeyFrom(params, "entity", 1))) {
      auto* v = new CObjViewObject;
      v->name = name;
      v->ResolveEntity();
      o = v;
    }
  } else if (std::strcmp(type, "aim_at_object") == 0) {
    if (gw_node* node = nodePath(params)) {
      auto* a = new CObjAimAtObject;
      a->node = node;
      o = a;
    }
  } else if (std::strcmp(type, "target_object") == 0) {
    if (const char* name = stringOf(qRdrFindKeyFrom(params, "entity", 1))) {
      auto* t = new CObjTargetObject;
      t->name = name;
      t->ResolveEntity();
      // A negative result from the lookup makes the condition accept any part.
      if (const char* part = stringOf(qRdrFindKeyFrom(params, "part", 1))) t->part = CMechLib::PartFromName(part);
      o = t;
    }
  } else if (std::strcmp(type, "heat_warning") == 0) {
    o = new CObjHeatWarning;
  } else if (std::strcmp(type, "User_Command") == 0) {
    // Zero means no such command. The bindings are copied now, so rebinding the command later does
    // not reach this condition.
    if (const int cmd = CmdFindByName(stringOf(qRdrFindKeyFrom(params, "cmd", 1)))) {
      auto* u = new CObjUserCommand;
      u->key = qInCmdGetKey(cmd);
      u->joyButton = qInCmdGetJoyButton(cmd);
      u->mouseButton = qInCmdGetMouseButton(cmd);
      // A command bound to nothing could never be given, so it yields no objective.
      if (u->key >= 1 || u->joyButton || u->mouseButton) {
        o = u;
      } else {
        delete u;
      }
    }
  } else if (std::strcmp(type, "weapon_fire") == 0 || std::strcmp(type, "weapon_select") == 0) {
    const int id = CMechLib::FindWeapon(stringOf(qRdrFindKeyFrom(params, "weapon", 1)));
    // Ids outside 0 to 36, which include a negative result for an unknown name, give no objective.
    if (id >= 0 && id <= 36) {
      // Index 7 is the first letter after "weapon_": f for weapon_fire, s for weapon_select.
      if (type[7] == 'f') {
        auto* w = new CObjWeaponFire;
        w->weapon = id;
        o = w;
      } else {
        auto* w = new CObjWeaponSelect;
        w->weapon = id;
        o = w;
      }
    }
  } else if (std::strcmp(type, "weapon_group_select") == 0) {
    const qRdrValue* v = firstOf(qRdrFindKeyFrom(params, "group", 1));
    // The file counts groups from 1 to 5 and the weapon set from 0, so group 3 is stored as 2.
    if (v && v->type == Q_RDR_INT && v->i >= 1 && v->i <= 5) {
      auto* g = new CObjWeaponGroupSelect;
      g->group = v->i - 1;
      o = g;
    }
  } else if (std::strcmp(type, "key_press") == 0) {
    if (const int code = keyCodeOf(qRdrFindKeyFrom(params, "key", 1))) {
      auto* k = new CObjKeyPress;
      k->key = code;
      o = k;
    }
  } else if (std::strcmp(type, "mouse_press") == 0) {
    const char* name = stringOf(qRdrFindKeyFrom(params, "button", 1));
    // Left, right and middle become buttons 1, 2 and 3; 0 marks a missing or unknown name and
    // gives no objective.
    const int button = !name                              ? 0
                       : std::strcmp(name, "left") == 0   ? 1
                       : std::strcmp(name, "right") == 0  ? 2
                       : std::strcmp(name, "middle") == 0 ? 3
                                                          : 0;
    if (button) {
      auto* m = new CObjMousePress;
      m->button = button;
      o = m;
    }
  } else if (std::strcmp(type, "joystick_press") == 0) {
    const qRdrValue* v = firstOf(qRdrFindKeyFrom(params, "button", 1));
    // Button 0 is refused, as 0 stands for no button here.
    if (v && v->type == Q_RDR_INT && v->i != 0) {
      auto* j = new CObjJoystickPress;
      j->button = v->i;
      o = j;
    }
  } else if (std::strcmp(type, "obj_list") == 0) {
    const qRdrValue* list = qRdrFindKeyFrom(params, "list", 1);
    if (!list || list->type != Q_RDR_LIST) return nullptr;
    auto* g = new CObjectiveGroup;
    // Each pair is parsed by this same function, so lists may nest. A condition that fails is
    // reported and left out while the rest are kept.
    for (int i = 1; i + 1 <= qRdrItemCount(list); i += 2) {
      if (list->list[i].type != Q_RDR_STRING) continue;
      if (CObjective* member = ParseObjectiveCondition(list->list[i].s, &list->list[i + 1]))
        g->Append(member);
      else
        qErrReport(QERR_WARNING, "mech_objective", 0, "%s: obj_list: condition \"%s\" gives no objective",
                   ObjectivesReadingFile(), list->list[i].s);
    }
    // An empty group would count as complete without a goal, so it is dropped.
    if (g->members.empty()) {
      delete g;
      return nullptr;
    }
    // With three members and goal_count 2, any two complete the group. The number is not checked
    // against the members left after failed ones were skipped, so a goal above that count is never
    // reached.
    if (const qRdrValue* v = firstOf(qRdrFindKeyFrom(params, "goal_count", 1)); v && v->type == Q_RDR_INT)
      g->goalCount = v->i;
    if (const qRdrValue* v = qRdrFindKeyFrom(params, "simultaneous", 1); v && ObjectiveFlagValue(v) >= 0)
      g->simultaneous = ObjectiveFlagValue(v) == 1;
    o = g;
  }
  // Runs after the type's own parameters, so the shared attributes also reach groups built by
  // obj_list; their members have already read their own.
  if (o) applyAttributes(o, params);
  return o;
}

// Binds a known entity directly instead of looking it up by name. As it is already resolved,
// updates leave the given text alone, even if the entity has a display name.
CObjective* MakeDestroyCondition(CWorldEntity* entity, const char* text) {
  auto* d = new CObjDestroyEntity;
  d->entity = entity;
  d->name = entity ? entity->GetName() : "";
  if (text) {
    d->text = text;
    d->hasText = true;
  }
  return d;
}
