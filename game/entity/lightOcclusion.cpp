/*
 * Fades the light level a mech is drawn with, depending on whether a ray towards the world's sun
 * is blocked. Enabling picks the light, installs the two render hooks and resets the records; from
 * then on each record's update moves its level and switches its node's hooks. At draw time the
 * pre-render hook lends that level to the shared light and the post-render hook gives the old
 * value back. All of it meets in gLightFade, and without a light there the updates do nothing.
 */
#include "entity/lightOcclusion.h"

#include <algorithm>

#include "common/worldState.h"
#include "entity/entities.h"
#include "entity/lightFadeState.h"
#include "qClass.h"
#include "qEntity.h"
#include "qModel.h"
#include "qVideo.h"

LightOcclusionGlobals gLightFade;

namespace {

float lightIntensity() { return gLightFade.light ? gLightFade.light->diffuse : 1.0f; }

// The current world's first directional light (a sun: directional or the directed source).
gw_light* worldLight() {
  gw_node* world = GetMissionWorld();
  if (!world || world->class_type != GW_CLASS_WORLD || !world->class_data) return nullptr;
  const auto* w = static_cast<const gw_world*>(world->class_data);
  for (int i = 0; i < w->light_count; ++i) {
    gw_light* l = w->light_data ? w->light_data[i] : nullptr;
    if (l && (l->flags & (GW_LIGHT_DIRECTIONAL | GW_LIGHT_DIRECTED))) return l;
  }
  return nullptr;
}

void setHooks(gw_node* node, bool on) {
  if (!node) return;
  gwNodeEnablePreRenderHook(node, on ? 1 : 0);
  gwNodeEnablePostRenderHook(node, on ? 1 : 0);
}

// Matches the entity's present node, so a record still answers after its entity changes nodes.
LightFadeRecord* recordOfNode(gw_node* node) {
  for (LightFadeRecord* r : gLightFade.records)
    if (r->entity && r->entity->GetNode() == node) return r;
  return nullptr;
}

}  // namespace

void LightFadeState::Init() {
  *this = LightFadeState{};
  Reset(nullptr);
}

void LightFadeState::Reset(gw_node* node) {
  // Starting at the light's own intensity makes the level equal to ordinary lighting, so the hooks
  // can be off without a visible jump.
  target = current = lightIntensity();
  setHooks(node, false);
}

LightFadeRecord::LightFadeRecord(CWorldEntity* mech) : entity(mech) {
  state.Init();
  gLightFade.records.push_back(this);
}

LightFadeRecord::~LightFadeRecord() {
  auto& r = gLightFade.records;
  const auto at = std::find(r.begin(), r.end(), this);
  if (at == r.end()) return;
  // The records after this one move up a place; so does the turn when it lies behind.
  const int index = static_cast<int>(at - r.begin());
  r.erase(at);
  // Keeps the turn on the same record: with turn 2, erasing index 0 makes it 1. Erasing the turn's
  // own record passes the turn to its successor, or to 0 from the last place.
  if (gLightFade.turn > index) --gLightFade.turn;
  if (gLightFade.turn >= static_cast<int>(r.size())) gLightFade.turn = 0;
}

int LightFadeRecord::TurnIndex() const {
  const auto& r = gLightFade.records;
  return static_cast<int>(std::find(r.begin(), r.end(), this) - r.begin());
}

void LightFadeRecord::Update(float dt) {
  gw_light* light = gLightFade.light;
  if (!light) return;
  // Only the first update in a new frame advances the turn; later ones in that frame see the same
  // value. With three records, turn 2 is followed by 0.
  if (qVidFrameNumber != gLightFade.lastFrame) {
    const int count = static_cast<int>(gLightFade.records.size());
    gLightFade.turn = count > 0 ? (gLightFade.turn + 1) % count : 0;
    gLightFade.lastFrame = qVidFrameNumber;
  }
  gw_node* node = entity ? entity->GetNode() : nullptr;
  gw_node* world = GetMissionWorld();
  if (TurnIndex() == gLightFade.turn && world) {
    ++queries;
    qVec3 start{};
    if (gw_node* centroid = entity->GetCentroid())
      gwNodeGetWorldPosition(centroid, &start);
    else if (node)
      gwNodeGetWorldPosition(node, &start);
    // The aim points away from the light, so it is subtracted: an aim of (0, -1, 0) from height 10
    // ends at 160.
    const qVec3 end{start.x - kLightFadeRay * light->world_aim.x, start.y - kLightFadeRay * light->world_aim.y,
                    start.z - kLightFadeRay * light->world_aim.z};
    // The ray starts inside the mech, so its own node is taken out of intersection during the
    // query and its previous setting put back.
    int own = 0;
    if (node) {
      gwNodeGetIntersectSurface(node, &own);
      gwNodeSetIntersectSurface(node, 0);
    }
    gwDISetFirstHitOnly(1);
    gwDISetExcludeFlags(GW_NODE_SIGHT_EXCLUDE);
    gw_di_result hits;
    const int rc = gwDISegment(world, &hits, start.x, start.y, start.z, end.x, end.y, end.z);
    gwDISetFirstHitOnly(0);
    if (node) gwNodeSetIntersectSurface(node, own);
    // A query that fails counts as lit.
    const bool occluded = rc == 0 && hits.count > 0;
    state.target = occluded ? 0.0f : 1.0f;
    // Compared before this frame's fade step and kept until the record's next turn.
    hooksOn = light->diffuse != state.current;
  }
  if (state.current != state.target) {
    // Runs on every update, not just on the turn; min and max stop the step from overshooting the
    // target. At dt 0.25, a level of 1 reaches 0 in four updates.
    const float step = kLightFadeRate * dt;
    if (state.current < state.target)
      state.current = std::min(state.target, state.current + step);
    else
      state.current = std::max(state.target, state.current - step);
  }
  setHooks(node, hooksOn);
}

void LightFadeRecord::Reset() {
  state.Reset(entity ? entity->GetNode() : nullptr);
  hooksOn = false;
  for (LightFadePart& p : parts) p.state.Reset(p.node);
}

bool LightOcclusionEnable(bool on) {
  gw_light* light = on ? worldLight() : nullptr;
  if (light) {
    gLightFade.light = light;
    gwSetPreRenderHook(&LightOcclusionPreRender);
    gwSetPostRenderHook(&LightOcclusionPostRender);
    gLightFade.lastFrame = 0;
  } else {
    gwSetPreRenderHook(nullptr);
    gwSetPostRenderHook(nullptr);
    gLightFade.lastFrame = kLightFadeNoFrame;
    gLightFade.light = nullptr;
  }
  // The light must be set by now, because the resets read its intensity as their starting level.
  for (int i = 0; i < qEntCount(); ++i) {
    CWorldEntity* e = qEntAt(i) ? qEntAt(i)->AsWorldEntity() : nullptr;
    if (!e || !e->AsMech()) continue;
    for (LightFadeRecord* r : gLightFade.records)
      if (r->entity == e) r->Reset();
  }
  return gLightFade.light != nullptr;
}

void LightOcclusionSetOption(bool on) {
  gLightFade.option = on;
  // Outside a running mission the option is only stored.
  if (MissionElapsedTime() > 0) LightOcclusionEnable(on);
}

void LightOcclusionApplyStored() { LightOcclusionEnable(gLightFade.option); }
void LightOcclusionDisable() { LightOcclusionEnable(false); }

void LightOcclusionPreRender(gw_node* node) {
  LightFadeRecord* r = recordOfNode(node);
  if (!r || !gLightFade.light) return;
  // The light is shared, so the post-render hook must restore this value before anything else is
  // drawn or Update compares against it.
  r->state.savedIntensity = gLightFade.light->diffuse;
  gLightFade.light->diffuse = r->state.current;
  gModStaticLighting = 0;
  gwSetRelightFlag(1);
}

void LightOcclusionPostRender(gw_node* node) {
  LightFadeRecord* r = recordOfNode(node);
  if (r && gLightFade.light) gLightFade.light->diffuse = r->state.savedIntensity;
  gModStaticLighting = 1;
  gwSetRelightFlag(0);
}
