// Scene-node event hooks: the callback codes of the world's animations turned into mission
// effects. Each hooked animation carries NodeHookDispatch as its callback and a record as its
// user data; the record names the entity that hears the codes and the valve that codes 42 to
// 49 close (even codes) or open (odd codes). The records live in one registry that follows the
// world events: emptied at mission unload (kept for the next mission on the same world, which
// finds them again through the animations' user data), destroyed at world unload.
//
// - The entity of an animation's root node is found by node in the entity registry, then among the
//   named entities. Codes 57 to 60 go to InOutNetsOnNodeEvent (aiNetMechInOut.*).
//   CMech::DestroyPart and CMech::SetShutdown are virtuals of CMech (mech/mech.h).
#pragma once

#include <vector>

struct QEffAnimation;
class CValve;
class CWorldEntity;

struct NodeHookRecord {
  CWorldEntity* entity = nullptr;  // not owned
  CValve* valve = nullptr;         // not owned
};

// Scans every animation with callback events and installs the hooks its codes ask for.
void NodeHooksInstall();
// Binds the entity to one animation directly; true when the animation is hooked for it.
bool NodeHookBindEntity(CWorldEntity* entity, QEffAnimation* animation);
// Clears the entity from every record; the records stay.
void NodeHookForgetEntity(CWorldEntity* entity);
// The callback of hooked animations.
void NodeHookDispatch(QEffAnimation* animation, void* record, int code);
