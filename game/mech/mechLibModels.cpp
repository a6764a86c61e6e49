// The chassis models of the mech library: named node trees in one archive, "qbd\mechlib.qbd".
#include <cstdio>
#include <memory>

#include "mech/mechLib.h"
#include "qClass.h"
#include "qImage.h"

namespace {

std::unique_ptr<CNodeTreeArchive> gLibrary;
bool gOpen = false;

// Chassis models and cockpit cages bring their textures in texture group 3, loaded as soon as
// a tree is read; the group the texture layer was on is restored.
gw_node* modelTree(const char* name) {
  if (!gOpen) return nullptr;
  const int previous = qImgGetTextureGroup();
  qImgSetTextureGroup(3);
  gw_node* tree = gLibrary->GetTree(name);
  if (tree) qImgLoadTextureGroup(3);
  qImgSetTextureGroup(previous);
  return tree;
}

}  // namespace

namespace CMechLib {

bool OpenModelLibrary(const char* path) {
  if (!gLibrary) gLibrary = std::make_unique<CNodeTreeArchive>();
  if (gOpen) gLibrary->Close();
  gOpen = path && gLibrary->Open(path) != 0;
  return gOpen;
}

void CloseModelLibrary() {
  if (gLibrary && gOpen) gLibrary->Close();
  gOpen = false;
  gLibrary.reset();
}

bool ModelLibraryOpen() { return gOpen; }

gw_node* FindModel(const char* name) { return gOpen && name ? gLibrary->GetTree(name) : nullptr; }

gw_node* LoadMechModel(int chassis, int variant) {
  char name[64];
  if (variant == 0)
    std::snprintf(name, sizeof name, "mech_%s.flt", ChassisName(chassis));
  else
    std::snprintf(name, sizeof name, "mech_%s_%d.flt", ChassisName(chassis), variant);
  return modelTree(name);
}

gw_node* LoadHudModel(int chassis) {
  char name[64];
  std::snprintf(name, sizeof name, "mech_%s_hud.flt", ChassisName(chassis));
  return modelTree(name);
}

}  // namespace CMechLib
