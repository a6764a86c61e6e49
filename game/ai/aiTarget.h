// Targets and traps: static objects of the world that can be shot (bunkers, towers, gates),
// made at mission load on every scene node whose name matches a record of "targets.qrd"
// (a "*" in the record name stands for one digit) or begins with a record name of
// "traps.qrd". A target takes over its node's destroy animation: its damage entries replace
// the animation's, its health falls with every hit, thresholds set valves as it falls, and at
// no health the destroy animation runs. The three marker images the HUD shows for targets are
// shared and live from LoadTargets to UnloadTargetMarkers.
//
// - aiTarget.*: CQAiTarget, CQAiTrap, LoadTargets ("*" matches one digit), LoadTraps (prefix), the
//   marker images, the damage entries TargetOnWeaponHit and TargetOnCollide; a node whose damage
//   record is not its destroy animation's own gets no damage handling (reported). A maximum health
//   of 0 gives a health fraction of 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ai/aivReader.h"
#include "entity/aiCalls.h"
#include "world/entities.h"

struct QEffAnimation;
struct QWepType;
struct gw_di_hit;
class CQTwoDImage;
class CValve;

struct TargetThreshold {
  CValve* valve = nullptr;
  int32_t value = 0;
  float threshold = 0.0f;
};

class CQAiTarget : public CNamedEntity {
 public:
  enum : uint8_t { F_DISPLAY = 0x01, F_RADAR = 0x02, F_RETICULE_SELECT = 0x04, F_ZOOM_SELECT = 0x08 };
  // Use CreateTargetOnNode: animation is the definition's destroy animation found on the node
  // (null when the definition names none).
  CQAiTarget(gw_node* node, CQAiTargetDef* d, QEffAnimation* animation);
  // Unbinds from the node first.
  ~CQAiTarget() override;

  // Leaves the old node (hooks, own damage entries), binds the new one with the definition's
  // marker names and offsets and takes over the animation's damage entries.
  void BindNode(gw_node* node, const CQAiTargetDef* d);

  QImage* RadarIcon(int relation) override;
  CNamedEntity* AsAiTarget() override { return this; }
  const CNamedEntity* AsAiTarget() const override { return this; }
  // Starts the destroy animation, then dies.
  void Destroy() override;
  // Destroyed, every remaining threshold fired, no health, not alive.
  void Die() override;
  // Clears the destroyed flag only.
  void Reset() override { destroyed = false; }
  // 0 when the maximum is not above 0.
  float GetHealthFraction() override;
  const char* GetDisplayName() override { return GetName(); }
  const char* GetName() override { return displayName.c_str(); }
  bool IsHiddenFromRadar() override { return !(flags & F_DISPLAY); }
  bool IsExcludedFromZoomSelect() override { return !(flags & F_ZOOM_SELECT); }
  bool IsExcludedFromReticuleSelect() override { return !(flags & F_RETICULE_SELECT); }
  bool IsHidden() override { return !(flags & F_RADAR); }

  // Damage: health falls by all of it, thresholds fire, at no health the target is destroyed.
  // The weapon module is told the outcome for weapon hits. The remaining health.
  float TakeDamage(float damage, const gw_di_hit* hit, bool weaponHit);
  // From the cursor on, every threshold the health has fallen below (all at no health).
  void FireThresholds();
  // Whether the node's damage entries are the target's own.
  bool HandlesDamage() const { return damageNode_ != nullptr; }

  float maxHealth = 100.0f;
  float health = 100.0f;
  QEffAnimation* destroyAnimation = nullptr;
  std::vector<TargetThreshold> thresholds;  // highest first
  size_t nextThreshold = 0;
  uint8_t flags = 0;
  std::string displayName;
  bool destroyed = false;
  float height = 0.0f;  // the definition's, else the node's box

 private:
  void Unbind();
  gw_node* damageNode_ = nullptr;  // where the target's own entries hang
};

class CQAiTrap : public CQAiTarget {
 public:
  using CQAiTarget::CQAiTarget;
  CNamedEntity* AsTrap() override { return this; }
  const CNamedEntity* AsTrap() const override { return this; }
};

// None for no node or definition, or when the definition's destroy animation is not on the
// node.
CQAiTarget* CreateTargetOnNode(gw_node* node, CQAiTargetDef* d);
CQAiTarget* CreateTrapOnNode(gw_node* node, CQAiTargetDef* d);
// The damage entries on the nodes (user data: the target).
int TargetOnWeaponHit(void* target, const QWepType* type, const gw_di_hit* hit, float damage);
float TargetOnCollide(void* target, const gw_di_hit* hit, float damage);

CQTwoDImage* TargetMarkerImage(int relation);
