// The soil table: what the ground is made of, named. Six names are built in; soil files add
// more.
#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "qModLocal.h"
#include "qReader.h"

namespace {

const char* const kBuiltIn[6] = {"default", "water", "seafloor", "quicksand", "lava", "fire"};

const char* soilName(int i) { return i < 6 ? kBuiltIn[i] : gMod.matl.soils[i]; }

}  // namespace

int gModSoilIndex(const char* name) {
  if (!name) return -1;
  size_t length = std::strlen(name);
  for (int i = 0; i < gMod.matl.soilCount; ++i) {
    const char* soil = soilName(i);
    size_t l = std::strlen(soil);
    if (length < l || strncasecmp(name, soil, l) != 0) continue;
    // White space in the C locale: space, \t, \n, \v, \f, \r.
    char after = name[l];
    if (after == '\0' || after == ' ' || (after >= '\t' && after <= '\r')) return i;
  }
  return -1;
}

void LoadSoils(const char* fileName) {
  qRdrValue* root = qRdrOpen(fileName, nullptr, 0);
  if (!root) return;
  if (root->type == Q_RDR_LIST) {
    int items = qRdrItemCount(root);
    for (int i = 1; i <= items; ++i) {
      const qRdrValue& item = root->list[i];
      if (item.type != Q_RDR_STRING || !item.s || gModSoilIndex(item.s) != -1) continue;
      if (gMod.matl.soilCount >= Q_SOIL_MAX) break;
      gMod.matl.soils[gMod.matl.soilCount++] = strdup(item.s);
    }
  }
  qRdrFree(root);
}

void gModSoilsFree() {
  for (int i = 6; i < gMod.matl.soilCount; ++i) {
    std::free(gMod.matl.soils[i]);
    gMod.matl.soils[i] = nullptr;
  }
  gMod.matl.soilCount = 6;
}
