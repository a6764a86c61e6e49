// The least of the particle puffers until their own work lands: emitters are made with their
// default settings, switched on and off, attached to a node and freed; no particle is emitted,
// moved or drawn yet.
#include <algorithm>
#include <memory>
#include <vector>

#include "qModel.h"

struct gModPuffer {
  int on = 0;
  int previousValid = 0;
  gw_node* node = nullptr;
};

namespace {

struct PuffState {
  bool started = false;
  std::vector<std::unique_ptr<gModPuffer>> emitters;
};
PuffState gPuff;

}  // namespace

void gModPuffInit() { gPuff.started = true; }

void gModPuffShutdown() { gPuff = PuffState{}; }

gModPuffer* gModPufferNew() {
  if (!gPuff.started) return nullptr;
  gPuff.emitters.push_back(std::make_unique<gModPuffer>());
  return gPuff.emitters.back().get();
}

void gModPufferDelete(gModPuffer* puffer) {
  std::erase_if(gPuff.emitters, [puffer](const std::unique_ptr<gModPuffer>& p) { return p.get() == puffer; });
}

void gModPufferSetOn(gModPuffer* puffer, int on) {
  if (!puffer) return;
  puffer->on = on ? 1 : 0;
  if (!on) puffer->previousValid = 0;
}

int gModPufferIsOn(const gModPuffer* puffer) { return puffer ? puffer->on : 0; }

void gModPufferSetNode(gModPuffer* puffer, gw_node* node) {
  if (puffer) puffer->node = node;
}

int gModPufferCount() { return static_cast<int>(gPuff.emitters.size()); }
