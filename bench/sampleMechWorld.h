// The sample world with the sample chassis for the mech benchmarks: the world, weapons, chassis
// definition, skins, model library and motions, written into the working folder and loaded as
// a mission loads them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../tools/imgSample.h"
#include "../tools/motionSample.h"
#include "../tools/sampleData.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "mech/mechLib.h"
#include "mech/weaponDef.h"
#include "qArchive.h"
#include "qClass.h"
#include "qEffect.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qSIScript.h"
#include "qVideo.h"
#include "qWeapon.h"

namespace benchsample {

inline bool copyFile(const std::string& from, const char* to) {
  FILE* f = plFopen(from.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return plWriteFileAtomic(to, text);
}

inline uint32_t writeScript(plFileHandle file, void* user) {
  const int64_t before = plFileSeek(file, 0, PL_SEEK_CURRENT);
  static_cast<CQSIScript*>(user)->Write(file);
  return uint32_t(plFileSeek(file, 0, PL_SEEK_CURRENT) - before);
}

// The sample world, weapons, chassis definition, skins, model library and motions.
inline gw_node* setUpSample() {
  const std::string sample = std::string(KORV3_SOURCE_DIR) + "/data/sample/";
  sampledata::Source src(sample + "world.qrd");
  if (!src.root || !sampledata::buildWorld(src.root)) return nullptr;
  gw_node* world = gwListFindNode(GW_LIST_ALL, "world1");
  if (!world || !sampledata::addLimbStubs(world)) return nullptr;
  qEffAnimSetWorld(world);
  SetMissionWorld(world);
  if (!copyFile(sample + "weapons.qrd", "weapons.qrd") || !copyFile(sample + "dfn_threnn.qrd", "dfn_threnn.qrd"))
    return nullptr;
  if (qWepLoad(world, "weapons.qrd", CWeaponDef::CreateForType) != 0) return nullptr;
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  imgsample::Random rnd;
  qImgArchiveContents textures;
  textures.images = imgsample::mechSkins(rnd);
  if (qImgArchiveWrite("mechtexS.qbd", textures) != 1) return nullptr;
  SetTextureDirectory(".");
  qImgAddTextureArchive("mechtexS", 0, 0);
  plMkdirs("qbd");
  std::vector<const gw_node*> trees = sampledata::thrennTrees();
  const bool written = nodetree::write("qbd/mechlib.qbd", trees) == 1;
  for (const gw_node* t : trees) gwNodeDeleteTree(const_cast<gw_node*>(t));
  if (!written) return nullptr;
  CQArchive motions;
  if (!motions.Create("qbd/motion.qbd")) return nullptr;
  for (const auto& [name, text] : motionsample::all()) {
    CQSIScript script;
    if (!script.ParseText(text)) return nullptr;
    if (const float d = motionsample::cycleDistance(name); d > 0) script.cycleDistance = d;
    motions.AddEntryWith(name.c_str(), writeScript, &script);
  }
  if (!motions.Close() || !CQSIScript::OpenArchive("qbd\\motion.qbd")) return nullptr;
  if (CMechLib::Load() != 1) return nullptr;
  return world;
}

// Starts the engine's modules for mechs (with a model pool for many mechs, each copying its
// chassis models) and sets the sample up.
inline bool startEngineWithSample() {
  qListPoolInit(64);
  qRdrInit(nullptr);
  qImgInit(nullptr, 0);
  gModInit();
  SetModel3DArraySize(16000);
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  qEffInit();
  qWepInit();
  return setUpSample() != nullptr;
}

}  // namespace benchsample
