// The sample chassis as the game meets them, written beside the test: the sample weapons and
// definitions, their skins in the mech texture archive, their models in the mech library,
// their motions in the motion archive (as the motion tool writes them) and the limb stubs in
// the world, with the library loaded; the chassis records go again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tools/imgSample.h"
#include "../../tools/motionSample.h"
#include "../../tools/sampleData.h"
#include "mech/mechData.h"
#include "mech/mechSkin.h"
#include "mechFixture.h"
#include "qArchive.h"
#include "qSIScript.h"
#include "sampleChassis.h"

inline uint32_t writeScript(plFileHandle file, void* user) {
  const int64_t before = plFileSeek(file, 0, PL_SEEK_CURRENT);
  static_cast<CQSIScript*>(user)->Write(file);
  return uint32_t(plFileSeek(file, 0, PL_SEEK_CURRENT) - before);
}

// Writes the sample chassis into the current folder as the run tree holds them: the sample
// weapons ("weapons.qrd") and definitions, the skins ("mechtexS.qbd"), the mech library
// ("qbd/mechlib.qbd") and the motion archive ("qbd/motion.qbd", as the motion tool writes it).
inline void writeSampleChassis() {
  const std::string sample = std::string(KORV3_SOURCE_DIR) + "/data/sample/";
  korv3test::writeFile("weapons.qrd", korv3test::readFile(sample + "weapons.qrd"));
  for (const sampledata::ChassisModel& c : sampledata::kChassisModels)
    korv3test::writeFile(std::string("dfn_") + c.name + ".qrd", korv3test::readFile(sample + "dfn_" + c.name + ".qrd"));
  imgsample::Random rnd;
  qImgArchiveContents textures;
  textures.images = imgsample::mechSkins(rnd);
  ASSERT_EQ(qImgArchiveWrite("mechtexS.qbd", textures), 1);
  plMkdirs("qbd");
  std::vector<const gw_node*> trees = sampledata::allChassisTrees();
  ASSERT_EQ(nodetree::write("qbd/mechlib.qbd", trees), 1);
  for (const gw_node* t : trees) gwNodeDeleteTree(const_cast<gw_node*>(t));
  CQArchive motions;
  ASSERT_TRUE(motions.Create("qbd/motion.qbd"));
  for (const auto& [name, text] : motionsample::all()) {
    CQSIScript script;
    ASSERT_TRUE(script.ParseText(text)) << name;
    if (const float d = motionsample::cycleDistance(name); d > 0) script.cycleDistance = d;
    motions.AddEntryWith(name.c_str(), writeScript, &script);
  }
  ASSERT_TRUE(motions.Close());
}

class SampleChassisTest : public MechDataTest {
 protected:
  void SetUp() override {
    MechDataTest::SetUp();
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    writeSampleChassis();
    ASSERT_FALSE(HasFatalFailure());
    qWepUnload(CWeaponDef::DestroyForType);
    ASSERT_EQ(qWepLoad(world, "weapons.qrd", CWeaponDef::CreateForType), 0);
    SetTextureDirectory(".");
    qImgAddTextureArchive("mechtexS", 0, 0);
    ASSERT_TRUE(CQSIScript::OpenArchive("qbd\\motion.qbd"));
    ASSERT_TRUE(sampledata::addLimbStubs(world));
    ASSERT_EQ(CMechLib::Load(), 1);
    qErrClearRecords();
  }
  void TearDown() override {
    CMechData::FreeAll();
    CQSIScript::CloseArchive();
    MechDataTest::TearDown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
};
