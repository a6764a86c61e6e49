/*
 * Keeps the link between a scene node and the game object it belongs to: kind bits and an untyped
 * pointer, both stored in the node. The casts test the kind bits before they convert the pointer,
 * so a node with other bits gives null. Tagging writes both fields over a whole subtree and
 * untagging clears them again. Tag picks the kind from the entity's own casts, while Untag reads
 * it back from the node, so a new kind has to be added to both and to the casts.
 */
#include "world/nodeObjectRef.h"

#include "mech/mech.h"
#include "mech/mechParts.h"
#include "qClass.h"
#include "world/entities.h"
#include "world/vehicles.h"

// Any one of the given bits is enough. Ask only for kinds whose stored pointer was a
// CWorldEntity*; parts store a CMechPart* and go through AsMechPart.
CWorldEntity* CNodeObjectRef::Entity(uint32_t bits) const {
  if (!node_ || !(node_->kind_bits & bits)) return nullptr;
  return static_cast<CWorldEntity*>(node_->environment_data);
}

CMechPart* CNodeObjectRef::AsMechPart() const {
  if (!node_ || !(node_->kind_bits & NODE_KIND_PART)) return nullptr;
  return static_cast<CMechPart*>(node_->environment_data);
}

CMech* CNodeObjectRef::AsMech() const {
  if (CWorldEntity* e = Entity(NODE_KIND_MECH_ANY)) return e->AsMech();
  // A node tagged as a part leads to the mech that owns the part.
  if (CMechPart* part = AsMechPart()) return part->GetMech();
  return nullptr;
}

CMobileFieldBase* CNodeObjectRef::AsFieldBase() const {
  CWorldEntity* e = Entity(NODE_KIND_FIELD_BASE);
  CVehicle* v = e ? e->AsVehicle() : nullptr;
  return v ? v->AsFieldBase() : nullptr;
}

CTurret* CNodeObjectRef::AsTurret() const {
  CWorldEntity* e = Entity(NODE_KIND_TURRET);
  return e ? e->AsTurret() : nullptr;
}

CVehicle* CNodeObjectRef::AsVehicle() const {
  if (CWorldEntity* e = Entity(NODE_KIND_VEHICLE)) return e->AsVehicle();
  if (CMech* m = AsMech()) return m;
  CWorldEntity* e = AsFieldBase() ? Entity(NODE_KIND_FIELD_BASE) : nullptr;
  return e ? e->AsVehicle() : nullptr;
}

CNamedEntity* CNodeObjectRef::AsAiTarget() const {
  CWorldEntity* e = Entity(NODE_KIND_TARGET);
  return e ? e->AsTarget() : nullptr;
}

CNamedEntity* CNodeObjectRef::AsTrap() const {
  CWorldEntity* e = Entity(NODE_KIND_TRAP);
  return e ? e->AsTarget() : nullptr;
}

CNamedEntity* CNodeObjectRef::AsTarget() const {
  if (CWorldEntity* e = Entity(NODE_KIND_NAMED)) return e->AsTarget();
  if (CNamedEntity* t = AsAiTarget()) return t;
  return AsTrap();
}

CWorldEntity* CNodeObjectRef::AsEntity() const {
  if (CWorldEntity* e = Entity(NODE_KIND_ENTITY)) return e;
  if (CVehicle* v = AsVehicle()) return v;
  if (AsTurret()) return Entity(NODE_KIND_TURRET);
  return AsTarget();
}

// Overwrites whatever tag a node had, down to the leaves, so tags meant for single nodes below
// must be written after this call.
void CNodeObjectRef::TagTree(void* object, uint32_t kind) {
  if (!node_) return;
  node_->kind_bits = kind;
  node_->environment_data = object;
  gw_node* self = node_;
  for (int32_t i = 0; i < self->child_count; ++i) {
    if (!self->children[i]) continue;
    CNodeObjectRef child(self->children[i]);
    child.TagTree(object, kind);
  }
}

// Clears only nodes that still point to the object; a descendant tagged for something else keeps
// its tag, though the walk continues beneath it.
void CNodeObjectRef::UntagTree(void* object, uint32_t kind) {
  if (!node_) return;
  for (int32_t i = 0; i < node_->child_count; ++i) {
    if (!node_->children[i]) continue;
    CNodeObjectRef child(node_->children[i]);
    child.UntagTree(object, kind);
  }
  if (node_->environment_data == object) {
    node_->kind_bits &= ~kind;
    node_->environment_data = nullptr;
  }
}

// The first match decides, so the narrower casts come first: a mech also answers AsVehicle and
// would otherwise be tagged as a plain vehicle.
void CNodeObjectRef::Tag(CWorldEntity* entity) {
  if (!node_ || !entity) return;
  if (entity->AsTurret()) return TagTree(entity, NODE_KIND_TURRET);
  if (CVehicle* v = entity->AsVehicle()) {
    if (v->AsMech()) return TagTree(entity, NODE_KIND_MECH);
    if (v->AsFieldBase()) return TagTree(entity, NODE_KIND_FIELD_BASE);
    return TagTree(entity, NODE_KIND_VEHICLE);
  }
  if (CNamedEntity* n = entity->AsTarget()) {
    // A trap also answers the target cast: ask it first.
    if (n->AsTrap()) return TagTree(entity, NODE_KIND_TRAP);
    if (n->AsAiTarget()) return TagTree(entity, NODE_KIND_TARGET);
    return TagTree(entity, NODE_KIND_NAMED);
  }
  TagTree(entity, NODE_KIND_ENTITY);
}

// The argument is used only in the last case, for a node whose tag none of the casts above
// recognise.
void CNodeObjectRef::Untag(CWorldEntity* entity) {
  if (!node_) return;
  // The kind comes from the node's tagging, the object from what that tagging names.
  if (AsTurret()) return UntagTree(Entity(NODE_KIND_TURRET), NODE_KIND_TURRET);
  if (AsVehicle()) {
    if (CMech* m = AsMech()) return UntagTree(static_cast<CWorldEntity*>(m), NODE_KIND_MECH);
    if (AsFieldBase()) return UntagTree(Entity(NODE_KIND_FIELD_BASE), NODE_KIND_FIELD_BASE);
    return UntagTree(Entity(NODE_KIND_VEHICLE), NODE_KIND_VEHICLE);
  }
  if (CNamedEntity* n = AsTarget()) {
    // TagTree stored a CWorldEntity* as void* and UntagTree compares raw addresses, so the pointer
    // is converted to that type first.
    CWorldEntity* e = n;
    if (n->AsTrap()) return UntagTree(e, NODE_KIND_TRAP);
    if (n->AsAiTarget()) return UntagTree(e, NODE_KIND_TARGET);
    return UntagTree(e, NODE_KIND_NAMED);
  }
  UntagTree(entity, NODE_KIND_ENTITY);
}
