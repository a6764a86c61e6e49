// Light occlusion fade: a mech that walks into the shadow of a building darkens gradually
// instead of staying lit by the world's sun.
//
// Each mech keeps a LightFadeRecord. In turn, one record per displayed frame casts a ray 150
// units from its mech's centroid towards the world's light; when the ray hits something the
// mech's light level fades towards 0, otherwise towards 1, at one unit per second. While its
// level differs from the light's own intensity, the mech's node calls the render hooks, which
// draw it with the light's intensity replaced by the level. The world's light is its first
// directional light (intensity its diffuse level, direction its world aim); the fade follows the
// option that switches shadows of parts on and runs only in worlds that have such a light.
//
// Turns rotate over the records that exist: a deleted mech's record leaves the rotation.
//
// - lightOcclusion.*: LightFadeState, LightFadeRecord (one per mech; the records that exist form
//   the rotation, a deleted record leaves it), the option and enable functions and the two render
//   hooks. The world's light is the mission world's first directional light.
//
// - The pre-render hook substitutes the mech's level for the light's diffuse level, turns the
//   hardware path's static lighting off and sets the scene graph's relight flag (gwSetRelightFlag):
//   a node drawn while it is set is lit afresh and its cached lighting marked stale, so its next
//   ordinary draw is lit with the light's real intensity.
//
// - Each mech built from its chassis makes its record over its parts' nodes, updates it at the end
//   of its per-frame update and deletes it with itself.
#pragma once

#include <cstdint>
#include <vector>

#include "common/optionsCalls.h"

class CWorldEntity;
struct gw_node;
struct gw_light;

struct LightFadeState {
  float savedIntensity = 0;  // the light's intensity while the entity is drawn
  float target = 0;          // 0 occluded, 1.0 lit
  float current = 0;         // the level the entity is drawn with
  // Zeroed, then Reset without a node.
  void Init();
  // target = current = the light's intensity (1.0 without a light); the node's hook flags cleared.
  void Reset(gw_node* node);
};

// A body part's own state and node (the mech initialises and resets them; the pass does not fade
// them).
struct LightFadePart {
  gw_node* node = nullptr;
  LightFadeState state;
};

class LightFadeRecord {
 public:
  // Joins the rotation; the state starts at the light's intensity.
  explicit LightFadeRecord(CWorldEntity* mech);
  // Leaves the rotation.
  ~LightFadeRecord();
  LightFadeRecord(const LightFadeRecord&) = delete;
  LightFadeRecord& operator=(const LightFadeRecord&) = delete;

  // The mech's per-frame step: the occlusion query on the record's turn, then the fade and the
  // node's hook flags.
  void Update(float dt);
  // The mech's state with its node and every part's with the part's node.
  void Reset();
  // Position in the rotation.
  int TurnIndex() const;

  CWorldEntity* entity;
  std::vector<LightFadePart> parts;
  bool hooksOn = false;
  LightFadeState state;
  int32_t queries = 0;  // occlusion rays cast for this record
};

// Ray length and fade rate.
inline constexpr float kLightFadeRay = 150.0f;
inline constexpr float kLightFadeRate = 1.0f;

// On (and a world light exists): the render hooks installed and the frame count restarted; off:
// hooks removed and no light. Every registered mech's record reset. Whether the fade is active.
bool LightOcclusionEnable(bool on);
// The stored option applied (the in-mission state resumes).
void LightOcclusionApplyStored();
// Off (the mission unload).
void LightOcclusionDisable();
// The render hooks: the mech's level replaces the light's intensity during its own draw.
void LightOcclusionPreRender(gw_node* node);
void LightOcclusionPostRender(gw_node* node);
