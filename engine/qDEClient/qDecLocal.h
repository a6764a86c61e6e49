// State of the deformable-terrain client shared by its files.
#pragma once

#include <string>
#include <vector>

#include "qDEClient.h"
#include "qMath.h"

struct QEffAnimation;

// A crater texture entry: craters on ground of the key's material get the crater material and
// start the animation. Entry 0 is the default.
struct QDecTextureAnim {
  uint32_t key;
  Material* material;
  QEffAnimation* animation;
};

// The working record of one feature, kept in its node's owner word as long as the node lives.
struct QDecWork {
  int kind = 0;
  QDecRequest request{};
  qVec3 centre{};  // moved inside its cell; y is the request's height
  std::vector<qVec3> rim;
  float box[4] = {};  // min x, min z, max x, max z of the rim
  int column = -1, row = -1;
  QDecTextureAnim texture{};
  Material* surface = nullptr;
  Material* bank = nullptr;
};

struct QDecState {
  gw_node* world = nullptr;
  QDecCraterRequest craterDefaults{};
  QDecQuicksandRequest quicksandDefaults{};
  std::vector<QDecTextureAnim> textures;  // entry 0 the default
  bool quicksandConfigured = false;
  Material* quicksandSurface = nullptr;
  Material* quicksandBank = nullptr;
  std::vector<std::string> quicksandNames;
  std::vector<QDecFeature> features;
  std::vector<gw_node*> modified;  // ground nodes whose models a feature replaced
  std::vector<QDecWork*> works;    // working records of the feature nodes alive
  QDecCraterHook hook = nullptr;
};

QDecState& qDecState();
// Built-in request defaults.
void qDecBuiltInDefaults(QDecCraterRequest* crater, QDecQuicksandRequest* quicksand);
// Whether the pointer is a working record of this client (feature nodes of an older scene may
// still carry records freed at shut-down).
bool qDecIsWork(const void* owner);
// Frees a working record and forgets it.
void qDecFreeWork(QDecWork* work);
