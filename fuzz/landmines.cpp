// Fuzzes the landmine file: any reader text loaded as "landmines.qrd" for the sample mission's
// section, with a small weapons file that has the sample's mine; the points it gives are then
// walked over, so every one that loaded goes off once.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/worldState.h"
#include "fuzzInput.h"
#include "fuzzScratch.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qWeapon.h"
#include "world/landmine.h"

namespace {
void write(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    return FuzzScratchDir("landmines").string();
  }();
  const std::string weapons = dir + "/weapons.qrd", mines = dir + "/landmines.qrd";
  static const char kWeapons[] =
      "VERSION 2\nBALLISTICS (Landmine (MINE 1 DAMAGE 30 RANGE 20 VELOCITY 4 IMPACT_PROXIMITY 12))\n";
  write(weapons, kWeapons, sizeof kWeapons - 1);
  write(mines, data, size);

  qMatStackReset();
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  qEffInit();
  qWepInit();
  gw_node* world = gwWorldNew();
  SetMissionWorld(world);
  if (qWepLoad(world, weapons.c_str(), nullptr) != 0) std::abort();

  CLandmineField field;
  const bool ok = field.Load(mines.c_str(), "m1");
  if (!ok && !field.points.empty()) std::abort();  // a refused file adds nothing
  if (!(field.radius >= 0) || field.radiusSquared != field.radius * field.radius) std::abort();
  const auto points = field.points;
  for (const auto& p : points) field.Check(p.position);
  for (const auto& p : field.points)
    if (p.armed && field.radius > 0 && std::isfinite(p.position.x) && std::isfinite(p.position.y) &&
        std::isfinite(p.position.z))
      std::abort();  // every point walked over went off

  SetMissionWorld(nullptr);
  qWepUnload(nullptr);
  qEffTerminate();
  gwListPurge();
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  return 0;
}
