// The game object behind a scene node.
//
// Every scene node carries a kind word and an object pointer reserved for the game. When an
// entity binds its node tree, CNodeObjectRef::Tag writes both on every node of the tree; hit
// tests, contacts, the radar and the AI then ask a handle over the node they have for the
// mech, part, vehicle, turret or target behind it. No run-time type information is used.
//
// Kind bits and what the object pointer then holds:
//   0x000000FF  a body part id (not 0)       the CMechPart (the part writes its own nodes)
//   0x0000F000  mech (0x1000 is written)     the mech, as its CWorldEntity
//   0x00010000  plain entity                 the CWorldEntity
//   0x00020000  turret                       the turret, as its CWorldEntity
//   0x00040000  vehicle                      the vehicle, as its CWorldEntity
//   0x00080000  field base                   the field base, as its CWorldEntity
//   0x00100000  named entity                 the named entity, as its CWorldEntity
//   0x00200000  target                       the target, as its CWorldEntity
//   0x00400000  trap                         the trap, as its CWorldEntity
// Entities are stored through their CWorldEntity base, so that a query can ask the entity's
// own casts for the exact type.
//
// - nodeObjectRef.*: CNodeObjectRef, the kind word and object pointer of scene nodes; entities are
//   stored through their CWorldEntity base and queries ask the entity's own casts.
//   CWorldEntity::Attach untags the old tree and tags the new one; a node bound by the constructor
//   is tagged as far as the entity is built then (a subclass rebinds for its kind).
#pragma once

#include <cstdint>

struct gw_node;
class CMech;
class CMechPart;
class CVehicle;
class CTurret;
class CMobileFieldBase;
class CNamedEntity;
class CWorldEntity;

enum : uint32_t {
  NODE_KIND_PART = 0x000000FF,
  NODE_KIND_MECH = 0x00001000,
  NODE_KIND_MECH_ANY = 0x0000F000,
  NODE_KIND_ENTITY = 0x00010000,
  NODE_KIND_TURRET = 0x00020000,
  NODE_KIND_VEHICLE = 0x00040000,
  NODE_KIND_FIELD_BASE = 0x00080000,
  NODE_KIND_NAMED = 0x00100000,
  NODE_KIND_TARGET = 0x00200000,
  NODE_KIND_TRAP = 0x00400000,
};

class CNodeObjectRef {
 public:
  explicit CNodeObjectRef(gw_node* node = nullptr) : node_(node) {}
  void SetNode(gw_node* node) { node_ = node; }
  gw_node* GetNode() const { return node_; }

  // Each answers null without a node or when the node's kind does not fit.
  CMechPart* AsMechPart() const;
  // The tagged mech, or the mech that owns a tagged part.
  CMech* AsMech() const;
  CMobileFieldBase* AsFieldBase() const;
  CTurret* AsTurret() const;
  // A vehicle, else a mech, else a field base.
  CVehicle* AsVehicle() const;
  CNamedEntity* AsAiTarget() const;
  CNamedEntity* AsTrap() const;
  // A named entity, else a target, else a trap.
  CNamedEntity* AsTarget() const;
  // A plain entity, else a vehicle, turret or target.
  CWorldEntity* AsEntity() const;

  CMechPart* GetMechPart() const { return AsMechPart(); }
  CMech* GetMech() const { return AsMech(); }
  CMobileFieldBase* GetFieldBase() const { return AsFieldBase(); }
  CTurret* GetTurret() const { return AsTurret(); }
  CVehicle* GetVehicle() const { return AsVehicle(); }
  CNamedEntity* GetAiTarget() const { return AsAiTarget(); }
  CNamedEntity* GetTarget() const { return AsTarget(); }
  CWorldEntity* GetEntity() const { return AsEntity(); }

  // Tags the node's tree for the entity by its most specific kind.
  void Tag(CWorldEntity* entity);
  // Removes the tagging the node's tree has for the object the node is tagged with now.
  void Untag(CWorldEntity* entity);
  // Whole kind word and object on the node and every node below it.
  void TagTree(void* object, uint32_t kind);
  // Clears the kind's bits and the object on the nodes below and at the node that hold this
  // object; nodes tagged for another object keep their tagging.
  void UntagTree(void* object, uint32_t kind);

 private:
  CWorldEntity* Entity(uint32_t bits) const;
  gw_node* node_;
};
