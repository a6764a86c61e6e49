// Heat and freeze glow on targets: the pool of glow lights and the thermal state a target keeps.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qWepLocal.h"

namespace {

std::vector<gw_node*> gGlowFree;  // the pool: lights not in use
std::vector<gw_node*> gGlowAll;   // every light the pool made, in use or not

constexpr float kIdleRange1 = 0.1f, kIdleRange2 = 0.2f;
// The pool's size. Its lights are made as the first thermal hits ask for them, not ahead: idle
// lights made with the mission changed the 3-D device's picture of it.
constexpr size_t kGlowLights = 16;

gw_node* takeGlow(const QWepType* type) {
  if (gGlowFree.empty() && gGlowAll.size() < kGlowLights) qWepGlowPoolAdd(1);
  if (gGlowFree.empty()) return nullptr;
  gw_node* light = gGlowFree.back();
  gGlowFree.pop_back();
  // The type's thermal values give the glow's reach; a type without them glows at the idle
  // ranges, which light nothing.
  const float r1 = type && type->thermal[0] > 0 ? type->thermal[0] : kIdleRange1;
  const float r2 = type && type->thermal[1] > r1 ? type->thermal[1] : std::max(r1 * 2, kIdleRange2);
  gwLightSetRanges(light, r1, r2);
  if (type) gwLightSetColor(light, type->thermal[3], type->thermal[4], type->thermal[5]);
  if (gw_node* world = qWepShared().world) gwWorldAddLight(world, light);
  gwNodeSetActive(light, 1);
  return light;
}

void returnGlow(gw_node* light) {
  if (!light) return;
  gwLightSetRanges(light, kIdleRange1, kIdleRange2);
  gwLightSetTranslate(light, 0, 0, 0);
  if (gw_node* world = qWepShared().world) {
    gw_light* data = static_cast<gw_light*>(light->class_data);
    for (int i = 0; data && i < data->world_count; ++i)
      if (data->worlds[i] == world) {
        gwWorldRemoveLight(world, light);
        break;
      }
  }
  while (light->parent_count > 0 && light->parents[0]) gwNodeRemoveChild(light->parents[0], light);
  gwNodeSetActive(light, 0);
  if (std::find(gGlowFree.begin(), gGlowFree.end(), light) == gGlowFree.end()) gGlowFree.push_back(light);
}

}  // namespace

void qWepGlowPoolAdd(int n) {
  for (int i = 0; i < n; ++i) {
    gw_node* light = gwLightNew();
    if (!light) return;
    gwNodeSetDescription(light, "Thermal glow");
    gwLightSetPointSource(light);
    gwLightSetRanges(light, kIdleRange1, kIdleRange2);
    gwNodeSetActive(light, 0);
    gGlowAll.push_back(light);
    gGlowFree.push_back(light);
  }
}

void qWepGlowPoolFree() {
  const bool scene = gClsSceneStarted();
  for (gw_node* light : gGlowAll) {
    if (!scene) continue;
    returnGlow(light);
    gwLightFree(light);
  }
  gGlowAll.clear();
  gGlowFree.clear();
}

int qWepGlowLightsFree() { return static_cast<int>(gGlowFree.size()); }

int qWepThermalApply(const QWepType* type, QWepThermalState* state, float amount) {
  if (!state) return 0;
  state->flags |= 0x3;
  state->type = type;
  const bool freeze = (qWepTypeFlags(type) & QWEP_FREEZE) != 0;
  state->level = std::clamp(state->level + (freeze ? -amount : amount), -1.0f, 1.0f);
  state->reference = state->level;
  if (!state->light) {
    state->light = takeGlow(type);
    if (state->light && state->parent) gwNodeAddChild(state->parent, state->light);
  }
  if (state->reference > 0) return 0;
  return state->reference >= -0.5f ? 1 : 2;
}

void qWepThermalRemove(QWepThermalState* state) {
  if (!state) return;
  gw_node* parent = state->parent;
  if (state->light) {
    if (parent) gwNodeRemoveChild(parent, state->light);
    returnGlow(state->light);
  }
  *state = QWepThermalState{};
  state->parent = parent;
}

void qWepThermalReset(QWepThermalState* state) { qWepThermalRemove(state); }
