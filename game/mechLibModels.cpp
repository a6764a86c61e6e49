// The chassis models of the mech library: named node trees in one archive.
#include <cstdio>
#include <memory>

#include "mechLib.h"
#include "qClass.h"

namespace {

std::unique_ptr<CNodeTreeArchive> gLibrary;

// Gives null while no library is open, so both loaders below then return null too.
gw_node* tree(const char* name) { return gLibrary ? gLibrary->GetTree(name) : nullptr; }

}  // namespace

namespace CMechLib {

// The new archive replaces the current one before the file is tried, so a failed open leaves no
// library, not the previous one.
bool OpenModelLibrary(const char* path) {
  gLibrary = std::make_unique<CNodeTreeArchive>();
  if (gLibrary->Open(path)) return true;
  gLibrary.reset();
  return false;
}

void CloseModelLibrary() {
  if (gLibrary) gLibrary->Close();
  gLibrary.reset();
}

gw_node* LoadMechModel(int chassis, int variant) {
  char name[64];
  // Variant 0 has no number in its name; variant 2 of chassis "x" is "mech_x_2.flt".
  if (variant == 0)
    std::snprintf(name, sizeof name, "mech_%s.flt", ChassisName(chassis));
  else
    std::snprintf(name, sizeof name, "mech_%s_%d.flt", ChassisName(chassis), variant);
  return tree(name);
}

gw_node* LoadHudModel(int chassis) {
  char name[64];
  std::snprintf(name, sizeof name, "mech_%s_hud.flt", ChassisName(chassis));
  return tree(name);
}

}  // namespace CMechLib
