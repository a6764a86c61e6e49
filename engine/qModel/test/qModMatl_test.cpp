// Materials: interning, indices, freeing and the purges, cycled textures and soils.
#include <cmath>
#include <set>
#include <string>

#include "modFixture.h"
#include "testSupport.h"

namespace {

using MatlTest = ModTest;

// ---- interning -------------------------------------------------------------------------------------

TEST_F(MatlTest, EqualTemplatesShareOneMaterial) {
  // A template is compared by its contents, not its address, so an equal one leads back to the
  // material made for the first.
  Material t = makeTemplate(10, 20, 30);
  Material* a = gModMatlGet(&t);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(gModMatlGet(&t), a);
  // The marking bits never make a difference.
  t.flags |= QMATL_REFERENCED | QMATL_MODEL_MARK;
  EXPECT_EQ(gModMatlGet(&t), a);
  // Found again by the list walk once the cache holds another material.
  Material* b = intern(40);
  EXPECT_NE(b, a);
  EXPECT_EQ(gModMatlGet(&t), a);
  EXPECT_EQ(gModMatlGetUsedCount(), 2);
  // A change in a single colour component is enough for a separate material.
  t.color[2] = 31;
  EXPECT_NE(gModMatlGet(&t), a);
}

// Soil 0 works as a wildcard on both sides, but the two sides are treated differently: the
// caller's template is left alone, while a stored material of soil 0 takes over the soil asked
// for. From then on it is bound to that soil, which is why the request for soil 5 at the end can
// no longer share the material claimed by soil 4.
TEST_F(MatlTest, SoilZeroMatchesAnySoil) {
  Material t = makeTemplate(1);
  t.soil = 3;
  Material* three = gModMatlGet(&t);
  // A template of soil 0 matches the soil-3 material; the template stays 0, the material 3.
  Material any = makeTemplate(1);
  EXPECT_EQ(gModMatlGet(&any), three);
  EXPECT_EQ(any.soil, 0);
  EXPECT_EQ(three->soil, 3);
  // A material of soil 0 matched by a template of soil 4 becomes soil 4.
  Material* zero = intern(2);
  Material four = makeTemplate(2);
  four.soil = 4;
  EXPECT_EQ(gModMatlGet(&four), zero);
  EXPECT_EQ(zero->soil, 4);
  // Two different soils never match.
  four.soil = 5;
  EXPECT_NE(gModMatlGet(&four), zero);
}

TEST_F(MatlTest, ThousandAndFirstMaterialOpensASecondBlock) {
  EXPECT_EQ(gModMatlGetCapacity(), 1000);
  Material* last = nullptr;
  // The bound is inclusive, so 1001 different colours are interned. The first 1000 fill indices 0
  // to 999, and the last one needs a new block, which raises the capacity to 2000. Indices run on
  // across the blocks, so the first slot of the second block is 1000.
  for (int i = 0; i <= 1000; ++i) last = intern(static_cast<float>(i));
  EXPECT_EQ(gModMatlToIndex(last), 1000);
  EXPECT_EQ(gModMatlGetCapacity(), 2000);
  EXPECT_EQ(gModMatlGetUsedCount(), 1001);
  EXPECT_EQ(gModMatlFromIndex(1000), last);
}

TEST_F(MatlTest, TableStopsAtItsFileLimit) {
  Material t = makeTemplate(0);
  // gModMatlNew takes a slot on every call even though the template stays the same, so the table
  // fills without a new colour each time. ASSERT stops at the first failure instead of reporting
  // thousands.
  for (int i = 0; i < Q_MATL_BLOCK * Q_MATL_MAX_BLOCKS; ++i) ASSERT_NE(gModMatlNew(&t), nullptr);
  // No stored material has the colour -1, so the lookup cannot share one and must ask for a slot.
  // With the table full it gives null and logs one error.
  EXPECT_EQ(intern(-1), nullptr);
  EXPECT_EQ(qErrCount("Material table full"), 1);
  EXPECT_EQ(gModMatlGetCapacity(), 32000);
}

TEST_F(MatlTest, FreedCachedMaterialIsNotHandedOut) {
  Material t = makeTemplate(7);
  Material* m = gModMatlGet(&t);
  // The material freed here is the one looked up last, so the lookup cache still points to it. The
  // next request with the same template must notice the free flag and not return the cached
  // pointer as it is.
  gModMatlFree(m);
  EXPECT_EQ(gModMatlGetUsedCount(), 0);
  EXPECT_TRUE(m->flags & QMATL_FREE);
  // The same slot may well be handed out again, so the test does not compare pointers. What counts
  // is that the result is no longer marked free and has the template's colour.
  Material* again = gModMatlGet(&t);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->flags & QMATL_FREE);
  EXPECT_EQ(again->color[0], 7.0f);
  EXPECT_EQ(gModMatlGetUsedCount(), 1);
}

// The order of the frees matters. After b and then a, the head of the free list is a, and b lies
// behind it, so a check against the head alone would miss the second free of b. Chaining b again
// would bend the list into a loop, and one slot would be given to two materials.
TEST_F(MatlTest, FreeingTwiceKeepsTheListsWhole) {
  Material* a = intern(1);
  Material* b = intern(2);
  Material* c = intern(3);
  gModMatlFree(b);
  gModMatlFree(a);
  gModMatlFree(b);  // already free and no longer the free head
  EXPECT_EQ(gModMatlGetUsedCount(), 1);
  // Every slot is handed out once more before the table grows.
  std::set<Material*> seen{c};
  // With c still in use, 999 of the 1000 slots are free. The colours from 100 up match no earlier
  // material, so each call must take a slot, and insert reports false as soon as a slot comes up
  // twice. A capacity still at 1000 afterwards shows that no slot was lost from the list.
  for (int i = 0; i < 999; ++i) EXPECT_TRUE(seen.insert(intern(100.0f + i)).second);
  EXPECT_EQ(gModMatlGetCapacity(), 1000);
}

TEST_F(MatlTest, PrivateMaterialsAndNewCopies) {
  Material t = makeTemplate(5);
  Material* shared = gModMatlGet(&t);
  // Unlike a lookup, this makes a separate material even though an equal one exists. A material
  // counts as private once it owns its texture or has a cycle, as the checks below show one after
  // the other.
  Material* own = gModMatlNew(&t);
  EXPECT_NE(own, shared);
  EXPECT_EQ(gModMatlNew(nullptr), nullptr);
  EXPECT_EQ(gModMatlIsPrivate(shared), 0);
  gModMatlSetOwnsTexture(own, 1);
  EXPECT_EQ(gModMatlIsPrivate(own), 1);
  ASSERT_EQ(gModMatlMakeCycled(shared, 2), 1);
  EXPECT_EQ(gModMatlIsPrivate(shared), 1);
  // A copy of a cycled material gets its own cycle record.
  Material* copy = gModMatlNew(shared);
  ASSERT_NE(copy->cycle, nullptr);
  // Sharing the record or its frame list would tie the animations of the two materials together,
  // so both pointers must differ.
  EXPECT_NE(copy->cycle, shared->cycle);
  EXPECT_NE(copy->cycle->frames, shared->cycle->frames);
  EXPECT_EQ(copy->cycle->capacity, 2);
}

// ---- indices and lookups -------------------------------------------------------------------------

TEST_F(MatlTest, IndexConversionsStayInsideTheTable) {
  Material* m = intern(1);
  // The bit may already be set from interning. Clearing it first makes its return below proof that
  // asking for the index marks the material as referenced.
  m->flags &= static_cast<uint8_t>(~QMATL_REFERENCED);
  int index = gModMatlToIndex(m);
  EXPECT_GE(index, 0);
  EXPECT_TRUE(m->flags & QMATL_REFERENCED);
  EXPECT_EQ(gModMatlFromIndex(index), m);
  Material outside{};
  EXPECT_EQ(gModMatlToIndex(&outside), -1);
  EXPECT_EQ(outside.flags, 0);  // not marked: it is no material of the table
  EXPECT_EQ(gModMatlToIndex(nullptr), -1);
  EXPECT_EQ(gModMatlFromIndex(-1), nullptr);
  // Both lookups give null for different reasons: 1000 lies just past the single block, while 999
  // is inside it but was not handed out, since one material is in use.
  EXPECT_EQ(gModMatlFromIndex(1000), nullptr);
  EXPECT_EQ(gModMatlFromIndex(999), nullptr);  // a free slot
}

TEST_F(MatlTest, FindByTexture) {
  // The entry is added with a folder and an extension, yet the lookup by name below finds it as
  // plain "wall".
  TextureEntry* wall = TextureAdd("textures\\wall.tga");
  TextureEntry* floor = TextureAdd("floor");
  Material* m = intern(1, 0, 0, wall);
  intern(2);
  EXPECT_EQ(gModMatlFindByTexture(wall), m);
  EXPECT_EQ(gModMatlFindByTextureName("wall"), m);
  EXPECT_EQ(gModMatlFindByTexture(floor), nullptr);
  EXPECT_EQ(gModMatlFindByTextureName("nothing"), nullptr);
  // The second material was interned without a texture, but a null entry must not be taken as a
  // search for such a material.
  EXPECT_EQ(gModMatlFindByTexture(nullptr), nullptr);
}

// ---- purges ------------------------------------------------------------------------------------------

// A model with one triangle of the given material.
Model3D* modelWith(Material* m, float offset = 0) {
  Model3D* model = gModModelNew();
  qVec3 p[3] = {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}};
  // EXPECT is needed here because googletest's ASSERT macros work only in functions that return
  // void. A result of 0 means the polygon was added.
  EXPECT_EQ(gModModelAddPolygon(model, 3, p, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 0, nullptr, nullptr), 0);
  return model;
}

// A material survives a full purge either because a model's polygon uses it or because it has the
// permanent flag. The marks set while looking for uses must be gone afterwards, or the next purge
// could take an old mark for a present use.
TEST_F(MatlTest, FullPurgeKeepsUsedAndPermanentMaterials) {
  Material* used = intern(1);
  Material* permanent = intern(2);
  permanent->flags |= QMATL_PERMANENT;
  Material* unused = intern(3);
  modelWith(used);
  // With 0 as the first argument the models are left alone, so even this unreferenced model still
  // protects its material. The result is the number of materials freed, here the unused one.
  EXPECT_EQ(gModPurgeModels(0, 1), 1);
  EXPECT_FALSE(used->flags & QMATL_FREE);
  EXPECT_FALSE(permanent->flags & QMATL_FREE);
  EXPECT_TRUE(unused->flags & QMATL_FREE);
  EXPECT_FALSE(used->flags & (QMATL_MODEL_MARK | QMATL_MARK));
  EXPECT_EQ(gModMatlGetUsedCount(), 2);
}

TEST_F(MatlTest, IncrementalPurgeSweepsOverSteps) {
  Material* a = intern(1);
  Material* b = intern(2);
  Material* gone = intern(3);
  modelWith(a, 0);
  Model3D* second = modelWith(b, 5);
  // A step returns 0 while the sweep is unfinished and the number of freed materials once it ends.
  // The limit of 10 in the loop keeps the test from hanging if no step reports an end.
  int steps = 0, freed = 0;
  // The array has 1750 records: 700 per step needs three steps to finish the sweep.
  while ((freed = gModMatlPurgeStep(700)) == 0 && ++steps < 10) {
    // A material handed out during the sweep stays.
    if (steps == 1) intern(9);
  }
  EXPECT_EQ(freed, 1);
  // The counter holds the steps that returned 0. The first two cover 700 records each, 1400
  // together, and the third covers the remaining 350, frees the material and ends the loop before
  // the counter moves again.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(gone->flags & QMATL_FREE);
  EXPECT_FALSE(a->flags & QMATL_FREE);
  EXPECT_FALSE(b->flags & QMATL_FREE);
  // Left are the materials of the two models and the one interned after the first step. No model
  // uses that last one, but it arrived too late for this sweep to judge it.
  EXPECT_EQ(gModMatlGetUsedCount(), 3);
  // Next sweep: the second model freed, its material goes.
  gModModelFree(second);
  // At 1000 records a step, the 1750 records take two calls, well inside the limit.
  for (steps = 0; (freed = gModMatlPurgeStep(1000)) == 0 && steps < 10; ++steps) {
  }
  EXPECT_EQ(freed, 2);  // b, and the material interned during the last sweep
  EXPECT_TRUE(b->flags & QMATL_FREE);
}

// ---- cycled textures ------------------------------------------------------------------------------

class CycleTest : public ModTest {
 protected:
  // The frame time of a fifteenth of a second fits the speed a new cycle starts with, so one
  // update moves the position by exactly one slot. That lets the tests below list the expected
  // textures slot by slot.
  void SetUp() override {
    ModTest::SetUp();
    f0 = TextureAdd("fire_a");
    f1 = TextureAdd("fire_b");
    m = intern(0, 0, 0, f0);
    qVidFrameNumber = 100;
    qTimerFrameTime = 1.0f / 15.0f;
  }
  // One frame: the update, then the frame number moves on.
  TextureEntry* step() {
    // The update shows the slot of the current position and then moves on, so the first step gives
    // slot 0 and leaves the position at 1. The frame number must change between steps, because a
    // second update in the same frame is ignored.
    gModMatlCycleUpdate(m);
    ++qVidFrameNumber;
    return m->texture;
  }
  TextureEntry* f0 = nullptr;
  TextureEntry* f1 = nullptr;
  Material* m = nullptr;
};

TEST_F(CycleTest, FourSlotsTwoFramesAtFifteenPerSecond) {
  ASSERT_EQ(gModMatlMakeCycled(m, 4), 1);
  EXPECT_EQ(gModMatlAddCycleFrame(m, f0), 1);
  EXPECT_EQ(gModMatlAddCycleFrame(m, f1), 1);
  ASSERT_EQ(SetCycleTextureLoop(m, 1), 1);
  // Two of the four slots get a frame. The empty slots 2 and 3 show the default texture and still
  // take their turn, so the pattern repeats after four steps, not two.
  TextureEntry* d = qImgGetDefaultTexture();
  const TextureEntry* expected[] = {f0, f1, d, d, f0, f1, d, d, f0};
  for (const TextureEntry* e : expected) EXPECT_EQ(step(), e);
}

// Both updates fall in the same frame, so the second must do nothing. Otherwise a material updated
// several times in a frame would run too fast.
TEST_F(CycleTest, OneUpdatePerFrame) {
  gModMatlMakeCycled(m, 2);
  gModMatlCycleUpdate(m);
  gModMatlCycleUpdate(m);
  EXPECT_FLOAT_EQ(m->cycle->position, 1.0f);
}

// Looping is not switched on, so the position runs 0, 1, 2 and then stays at 2, the last slot,
// instead of passing the end at 3.
TEST_F(CycleTest, WithoutLoopTheLastSlotHolds) {
  gModMatlMakeCycled(m, 3);
  gModMatlAddCycleFrame(m, f0);
  gModMatlAddCycleFrame(m, f1);
  gModMatlAddCycleFrame(m, f0);
  const TextureEntry* expected[] = {f0, f1, f0, f0, f0};
  for (const TextureEntry* e : expected) EXPECT_EQ(step(), e);
  EXPECT_FLOAT_EQ(m->cycle->position, 2.0f);
}

// The position selects a slot, so it must stay at or above 0 and below the 3 slots whatever the
// speed. At 250 slots a second one update moves about 16.7 slots, so taking off 3 once would not
// bring it back into range. A position that became NaN would fail too, since every comparison with
// NaN is false.
TEST_F(CycleTest, AnySpeedKeepsThePositionInRange) {
  struct Case {
    float speed;
    int loop;
  };
  const Case cases[] = {{-0.5f, 1},  {-0.5f, 0},    {-15.0f, 1}, {0.3f, 1},      {-0.01f, 0},
                        {250.0f, 1}, {-1000.0f, 0}, {1e30f, 1},  {-INFINITY, 1}, {NAN, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " loop " << c.loop);
    // Each case gets its own material without a cycle, so no position carries over from the case
    // before.
    Material* cm = gModMatlNew(m);
    gModMatlMakeCycled(cm, 3);
    gModMatlAddCycleFrame(cm, f0);
    gModMatlAddCycleFrame(cm, f1);
    SetCycleTextureSpeed(cm, c.speed);
    SetCycleTextureLoop(cm, c.loop);
    for (int i = 0; i < 40; ++i) {
      gModMatlCycleUpdate(cm);
      ++qVidFrameNumber;
      EXPECT_GE(cm->cycle->position, 0.0f);
      EXPECT_LT(cm->cycle->position, 3.0f);
      EXPECT_TRUE(cm->texture == f0 || cm->texture == f1 || cm->texture == qImgGetDefaultTexture());
    }
  }
}

// Each update takes off one slot: the position goes from 0 to -1, which wraps to 2, then to 1, 0
// and 2 again. Slot 2 has no frame and shows the default texture. Looping is not switched on, so a
// backward run wraps without it.
TEST_F(CycleTest, NegativeSpeedRunsBackward) {
  gModMatlMakeCycled(m, 3);
  gModMatlAddCycleFrame(m, f0);
  gModMatlAddCycleFrame(m, f1);
  SetCycleTextureSpeed(m, -15.0f);
  TextureEntry* d = qImgGetDefaultTexture();
  const TextureEntry* expected[] = {f0, d, f1, f0, d};
  for (const TextureEntry* e : expected) EXPECT_EQ(step(), e);
}

TEST_F(CycleTest, RefusedCycles) {
  EXPECT_EQ(gModMatlMakeCycled(m, 0), 0);
  EXPECT_EQ(m->cycle, nullptr);
  EXPECT_EQ(gModMatlMakeCycled(m, -3), 0);
  EXPECT_EQ(gModMatlMakeCycled(gModMatlGetTemplate(), 2), 0);
  EXPECT_EQ(gModMatlMakeCycled(nullptr, 2), 0);
  // Growing: a smaller request keeps the record, a larger one remakes it.
  ASSERT_EQ(gModMatlMakeCycled(m, 2), 1);
  EXPECT_EQ(m->flags & (QMATL_TEXTURED | QMATL_CYCLED), QMATL_TEXTURED | QMATL_CYCLED);
  // The result 0 means that nothing was remade. The record still has its two slots, as the two
  // accepted frames and the refused third one show.
  EXPECT_EQ(gModMatlMakeCycled(m, 1), 0);
  EXPECT_EQ(gModMatlAddCycleFrame(m, f0), 1);
  EXPECT_EQ(gModMatlAddCycleFrame(m, f1), 1);
  EXPECT_EQ(gModMatlAddCycleFrame(m, f1), 0);  // full
  EXPECT_EQ(gModMatlMakeCycled(m, 5), 1);
  EXPECT_EQ(m->cycle->capacity, 5);
  // The larger record starts empty, so a caller who grows a cycle has to append its frames again.
  EXPECT_EQ(m->cycle->count, 0);
  // Without a record.
  Material* plain = intern(3);
  EXPECT_EQ(gModMatlAddCycleFrame(plain, f0), 0);
  EXPECT_EQ(SetCycleTextureLoop(plain, 1), 0);
  EXPECT_EQ(SetCycleTextureSpeed(plain, 1), 0);
  // Setting the loop and setting the speed each log this error. Appending a frame to a material
  // without a record fails without it.
  EXPECT_EQ(qErrCount("Texture not cycled"), 2);
  gModMatlCycleUpdate(plain);
  EXPECT_EQ(qErrCount("Material Cycle Pointer is NULL: flag is (FALSE)"), 1);
}

// ---- soils ----------------------------------------------------------------------------------------

TEST_F(MatlTest, SoilNamesMatchAsPrefixWords) {
  // A soil name matches at the start of the text if the text ends there or white space follows,
  // and case does not matter. So "water deep" is water, "waterfall" is no soil, and "quick" is too
  // short for quicksand.
  const struct {
    const char* name;
    int index;
  } cases[] = {{"default", 0},    {"water", 1}, {"water deep", 1}, {"waterfall", -1}, {"QUICKSAND", 3}, {"quick", -1},
               {"lava\tglow", 4}, {"fire", 5},  {"Fire\n", 5},     {"seafloor", 2},   {"", -1},         {"mud", -1}};
  for (const auto& c : cases) EXPECT_EQ(gModSoilIndex(c.name), c.index) << "\"" << c.name << "\"";
  EXPECT_EQ(gModSoilIndex(nullptr), -1);
}

TEST_F(MatlTest, SoilFilesAddNewNamesUpToTheLimit) {
  // The file's top level holds the names.
  std::string text = "mud \"water\" Mech 17 (nested) \"mud\"";
  // The six built-in names have the indices 0 to 5, and the file adds mud as 6 and Mech as 7. The
  // known water, the number, the nested name and the second mud take no place. So soil0 gets 8,
  // soil91 gets 99, the last place, and the rest find no room.
  for (int i = 0; i < 120; ++i) text += " soil" + std::to_string(i);
  text += "\n";
  korv3test::writeFile("soils.qrd", text);
  LoadSoils("soils.qrd");
  EXPECT_EQ(gModSoilIndex("mud"), 6);
  EXPECT_EQ(gModSoilIndex("mech"), 7);
  EXPECT_EQ(gModSoilIndex("nested"), -1);
  EXPECT_EQ(gModSoilIndex("soil91"), 99);
  EXPECT_EQ(gModSoilIndex("soil92"), -1);  // the table holds 100 names
  LoadSoils("missing.qrd");
  gModSoilsFree();
  // Names read from the file are gone after the free, while the built-in fire keeps its index.
  EXPECT_EQ(gModSoilIndex("mud"), -1);
  EXPECT_EQ(gModSoilIndex("fire"), 5);
}

// ---- textures and statistics --------------------------------------------------------------------

TEST_F(MatlTest, OwnedTexturesAreReleasedWithTheirFrames) {
  // Gives an entry an image and state 1 without reading a file, so that the release has something
  // to free.
  auto loaded = [](const char* name) {
    TextureEntry* e = TextureAdd(name);
    e->image = qImgCreate();
    e->state = 1;
    return e;
  };
  TextureEntry* skin = loaded("skin");
  TextureEntry* frame = loaded("skin_2");
  TextureEntry* shared = loaded("shared");
  Material* own = intern(1, 0, 0, skin);
  gModMatlSetOwnsTexture(own, 1);
  gModMatlMakeCycled(own, 3);
  // The skin is both the material's own texture and a frame of its cycle, so the release meets it
  // twice and must cope with an image that is already gone.
  gModMatlAddCycleFrame(own, skin);
  gModMatlAddCycleFrame(own, frame);
  Material* other = intern(2, 0, 0, shared);
  gModMatlReleaseOwnedTextures(own);
  gModMatlReleaseOwnedTextures(other);
  EXPECT_EQ(skin->state, 3);
  EXPECT_EQ(skin->image, nullptr);
  EXPECT_EQ(frame->state, 3);
  EXPECT_EQ(shared->state, 1);
  // The second material does not own its texture, so the release left this image alone and the
  // test has to free it. The pointer is cleared because the entry stays in the texture directory.
  qImgFree(shared->image);
  shared->image = nullptr;
}

// The counter stands outside the test because the driver's release hook receives nothing but the
// texture.
int releasedSurfaces = 0;
void countRelease(VidTexture*) { ++releasedSurfaces; }

TEST_F(MatlTest, HardwareTexturesOfSharedMaterialsAreReleased) {
  VidTexture hw{};
  TextureEntry* a = TextureAdd("a");
  TextureEntry* b = TextureAdd("b");
  a->texture = &hw;
  b->texture = &hw;
  intern(1, 0, 0, a);
  // Both entries point to the same hardware texture, but this material owns its texture and is
  // passed over. Together with the material without a texture, that leaves one release, for the
  // first material.
  gModMatlSetOwnsTexture(intern(2, 0, 0, b), 1);
  intern(3);
  auto saved = qVidDriver.ReleaseTextureSurface;
  qVidDriver.ReleaseTextureSurface = countRelease;
  releasedSurfaces = 0;
  gModMatlReleaseHardwareTextures();
  qVidDriver.ReleaseTextureSurface = saved;
  EXPECT_EQ(releasedSurfaces, 1);
  // The entries outlive the test in the texture directory: they must not keep this stack's
  // texture for a later shutdown to free.
  a->texture = nullptr;
  b->texture = nullptr;
}

TEST_F(MatlTest, Statistics) {
  intern(1);
  Material* cycled = intern(2);
  gModMatlMakeCycled(cycled, 4);
  FILE* f = std::tmpfile();
  gModMatlStats(f);
  std::rewind(f);
  char text[256] = {};
  // One byte less than the buffer is read, so the terminator fits right behind the text even if
  // the output fills it.
  text[std::fread(text, 1, sizeof text - 1, f)] = '\0';
  std::fclose(f);
  EXPECT_STREQ(text,
               "\nMaterial statistics:\n  Material array size:    1000\n  Material count:       2\n"
               "  Material bytes:     124\n\n");
}

}  // namespace
