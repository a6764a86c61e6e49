// Chassis skins: derived skins, the damage skin and its links, per-mech instances and damage
// marks cut into one mech's texture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mech/mechHoleStamps.h"
#include "mech/mechSkin.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"

namespace {

qImgArchiveItem solid(const std::string& name, int w, int h, uint16_t value) {
  std::vector<uint16_t> px(size_t(w) * size_t(h), value);
  return qImgArchiveItem16(name, w, h, px.data());
}

// Every test gets a freshly written texture archive and an empty error log. The image library is
// started before the archive is added, and TearDown removes the directory only after the library
// has shut down.
class MechSkin : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    // Tests compare exact message counts, so records left by an earlier test must go.
    qErrClearRecords();
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = "mechSkin" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    qImgInit(nullptr, 0);
    // Skin textures of 16 x 16, a fitting and a too small underskin, one hole stamp.
    qImgArchiveContents c;
    c.images = {solid("body", 16, 16, 0x1111), solid("arm", 16, 16, 0x2222), solid("body_lo", 16, 16, 0x3333),
                solid("body_u", 16, 16, 0x7777), solid("arm_u", 8, 8, 0x7777)};
    // Sixteen white texels with full alpha make the 4 x 4 stamp. Neither the body colour 0x1111
    // nor the underskin colour 0x7777 is white.
    std::vector<uint16_t> hole(16, 0xFFFF);
    std::vector<uint8_t> alpha(16, 255);
    c.images.push_back(qImgArchiveItem16("hole_8x8", 4, 4, hole.data(), alpha.data()));
    ASSERT_EQ(qImgArchiveWrite((dir + "/texture.qbd").c_str(), c), 1);
    SetTextureDirectory(dir.c_str());
    qImgAddTextureArchive("texture", 0, 0);
  }
  void TearDown() override {
    // The damage switch is global and outlives the list, so it is put back for the next test.
    SetSkinDamage(false);
    qImgShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
    std::filesystem::remove_all(dir);
  }
  // "default" (body, arm) and "damage" (body_u, arm_u).
  std::unique_ptr<CMechSkinList> list() {
    // Skins and underskins pair up by texture index: body with body_u at 0, arm with arm_u at 1.
    // The textures must therefore be added in the same order to both skins.
    auto l = std::make_unique<CMechSkinList>(2);
    auto* skin = new CMechSkin("default", 2);
    skin->AddTexture("body", "body_lo");
    skin->AddTexture("arm", nullptr);
    l->Add(skin);
    auto* damage = new CMechSkin("damage", 2);
    damage->AddTexture("body_u", nullptr);
    damage->AddTexture("arm_u", nullptr);
    l->Add(damage);
    return l;
  }
};

TEST_F(MechSkin, DerivedSkinsAppendTheSuffix) {
  CMechSkin base("default", 3);
  base.AddTexture("body", "body_lo");
  base.AddTexture("arm", nullptr);
  // A texture without a name still takes up index 2, and the derived skin must keep that gap so
  // that later indices match the base skin.
  base.AddTexture(nullptr, nullptr);
  // Sixty characters plus "_d" make 62, which fits the limit of 63. With "_desert" they make 67,
  // so the name is cut and the cut is reported.
  const std::string longName(60, 'x');
  base.AddTexture(longName.c_str(), nullptr);
  std::unique_ptr<CMechSkin> d(base.Derive("desert", "_d"));
  ASSERT_NE(d, nullptr);
  const struct {
    const char* name;
    const char* alternate;  // null: the name itself
  } expected[] = {{"body_d", "body_lo_d"}, {"arm_d", nullptr}, {nullptr, nullptr}};
  // Only the first three textures are in the table; the long name at index 3 is checked after the
  // loop. Where no alternate was given, the comparison is of pointers, so alternate must be the
  // very same string as name and not an equal one.
  for (int i = 0; i < 3; ++i) {
    const CMechSkinTexture* t = d->GetTexture(i);
    if (!expected[i].name) {
      EXPECT_EQ(t->name, nullptr) << i;
      continue;
    }
    EXPECT_STREQ(t->name, expected[i].name) << i;
    if (expected[i].alternate)
      EXPECT_STREQ(t->alternate, expected[i].alternate) << i;
    else
      EXPECT_EQ(t->alternate, t->name) << i;
  }
  EXPECT_EQ(std::string(d->GetTexture(3)->name), std::string(60, 'x') + "_d");
  std::unique_ptr<CMechSkin> cut(base.Derive("long", "_desert"));
  EXPECT_EQ(std::strlen(cut->GetTexture(3)->name), size_t(CMechSkin::kNameMax));
  EXPECT_GE(qErrCount("cut to 63"), 1);
  CMechSkin empty("none", 0);
  EXPECT_EQ(empty.Derive("x", "_d"), nullptr);
}

// Two skins were added but one is counted: the damage skin is held apart, cannot be found by name
// and is reached through GetDamageSkin or GetDamageSet. A skin without a name and a null pointer
// are both refused.
TEST_F(MechSkin, DamageSkinIsNoSelectableSkin) {
  auto l = list();
  EXPECT_EQ(l->GetCount(), 1);
  EXPECT_EQ(l->Find("damage"), nullptr);
  EXPECT_NE(l->Find("default"), nullptr);
  EXPECT_FALSE(l->Add(new CMechSkin(nullptr, 0)));
  EXPECT_FALSE(l->Add(nullptr));
}

// Both textures get private copies here, even the arm with its 8 x 8 underskin, because the skin's
// own images are not loaded before GetDamageSet. The next test loads them first, and there the
// arm's link is refused. With damage off, the instance shares the skin's texture objects and owns
// no image.
TEST_F(MechSkin, InstancesCopyOnlyTexturesWithAnUnderskinWhenDamageIsOn) {
  for (bool damageOn : {false, true}) {
    SCOPED_TRACE(damageOn);
    SetSkinDamage(damageOn);
    auto l = list();
    CMechSkin* damage = l->GetDamageSet();
    EXPECT_EQ(damage != nullptr, damageOn);
    EXPECT_EQ(int(gMechHoleStamps.size()), damageOn ? 1 : 0);
    CMechSkin* skin = l->GetSkin(0);
    // Declared after the list, the instance is destroyed before it, while the texture objects it
    // may share still exist.
    std::unique_ptr<CMechSkin> instance(CMechSkinList::MakeInstance(skin, damage));
    ASSERT_NE(instance, nullptr);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(instance->GetTexture(i) == skin->GetTexture(i), !damageOn) << i;
      EXPECT_EQ(instance->GetTexture(i)->ownsImage, damageOn ? 1 : 0) << i;
    }
  }
  // The last list gone, the stamps are released.
  EXPECT_EQ(int(gMechHoleStamps.size()), 0);
}

TEST_F(MechSkin, UnderskinOfAnotherSizeIsNotLinked) {
  SetSkinDamage(true);
  auto l = list();
  l->GetSkin(0)->Load(1, false);  // the skin's own 16 x 16 textures are bound first
  ASSERT_NE(l->GetDamageSet(), nullptr);
  // Link and underskin sit at the same index. The arm is 16 x 16 and its underskin 8 x 8, so its
  // link stays null and one error is recorded.
  EXPECT_EQ(l->GetSkin(0)->GetTexture(0)->damageLink, l->GetDamageSkin()->GetTexture(0));
  EXPECT_EQ(l->GetSkin(0)->GetTexture(1)->damageLink, nullptr);
  EXPECT_EQ(qErrCount("Damage/Skin size error: skin(16 x 16), damage(8 x 8)"), 1);
}

TEST_F(MechSkin, StampMarksThisMechsTextureAtTheHitOnly) {
  const struct {
    bool damageOn;
    bool marked;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damageOn);
    SetSkinDamage(c.damageOn);
    auto l = list();
    CMechSkin* skin = l->GetSkin(0);
    std::unique_ptr<CMechSkin> mine(CMechSkinList::MakeInstance(skin, l->GetDamageSet()));
    // A second instance of the same skin serves as the control: a mark on the first must not show
    // up here.
    std::unique_ptr<CMechSkin> other(CMechSkinList::MakeInstance(skin, l->GetDamageSet()));
    // Each instance's body texture is loaded as the tree is remapped: private entries with damage on.
    mine->GetTexture(0)->Load(1, !c.damageOn);
    other->GetTexture(0)->Load(1, !c.damageOn);
    TextureEntry* entry = mine->GetTexture(0)->GetEntry();
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->image, nullptr);
    // Copies of all 16 x 16 = 256 texels, taken before the stamp, since the image itself is
    // changed in place.
    const std::vector<uint16_t> before(entry->image->pixels, entry->image->pixels + 256);
    const Image* otherImage = other->GetTexture(0)->GetImage();
    const std::vector<uint16_t> otherBefore(otherImage->pixels, otherImage->pixels + 256);
    Material m{};
    m.texture = entry;
    gw_di_hit hit{};
    hit.material = &m;
    // The hit position comes from this global UV and not from the hit record, so it must be set
    // before StampDamage. On a 16 texel texture 0.5 falls on texel 8.
    gModWriteTextureSetUV(0.5f, 0.5f);
    l->StampDamage(mine.get(), &hit);
    int changed = 0, far = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (entry->image->pixels[y * 16 + x] != before[size_t(y * 16 + x)]) {
          ++changed;
          // Changes may lie only in the 8 x 8 block from 4 to 11 around the hit, which leaves the
          // 4 x 4 stamp some room for rounding.
          if (x < 4 || x > 11 || y < 4 || y > 11) ++far;
        }
    EXPECT_EQ(changed > 0, c.marked);
    EXPECT_EQ(far, 0);
    if (c.damageOn) {
      EXPECT_EQ(std::vector<uint16_t>(otherImage->pixels, otherImage->pixels + 256), otherBefore);
    }
    mine.reset();
    other.reset();
  }
}

// ApplyToTrees needs both a current instance and a new skin; if either is missing it returns false
// and leaves the caller's pointer as it was. Null trees are accepted.
TEST_F(MechSkin, ApplyingNeedsACurrentInstance) {
  auto l = list();
  CMechSkin* current = nullptr;
  EXPECT_FALSE(l->ApplyToTrees(&current, nullptr, nullptr, l->GetSkin(0)));
  EXPECT_EQ(current, nullptr);
  current = CMechSkinList::MakeInstance(l->GetSkin(0), nullptr);
  CMechSkin* before = current;
  EXPECT_FALSE(l->ApplyToTrees(&current, nullptr, nullptr, nullptr));
  EXPECT_EQ(current, before);
  EXPECT_TRUE(l->ApplyToTrees(&current, nullptr, nullptr, l->GetSkin(0)));
  EXPECT_NE(current, nullptr);
  // The caller owns whatever instance the pointer holds after the call, which need not be the one
  // it passed in.
  delete current;
}

}  // namespace
