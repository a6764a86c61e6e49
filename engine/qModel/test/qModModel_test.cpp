// Model records: the array and its free chain, freeing, copies, settings, bounds and the
// end of the program when no record is left.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#if defined(KORV3_SANITIZED_BUILD)
#include <sanitizer/asan_interface.h>
#endif

#include "modFixture.h"

namespace {

class ModelTest : public ModTest {
 protected:
  // A model with one triangle per material given.
  static Model3D* build(std::vector<Material*> materials) {
    // The triangles lie 10 apart along x and are 1 wide, so they share no vertices and each
    // material adds three. Texture coordinates are passed for every triangle, but a polygon whose
    // material has no texture does not keep them.
    Model3D* model = gModModelNew();
    float x = 0;
    for (Material* m : materials) {
      qVec3 p[3] = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
      qVec2 t[3] = {{0, 0}, {1, 0}, {0, 1}};
      EXPECT_EQ(gModModelAddPolygon(model, 3, p, nullptr, t, 0, nullptr, nullptr, m, 0, 0, nullptr, nullptr), 0);
      x += 10;
    }
    return model;
  }
};

TEST_F(ModelTest, FreshArrayChainsEveryRecordInOrder) {
  EXPECT_EQ(gModGetModel3DArraySize(), 1750);
  // In a free record the link holds the index of the next free one, and -1 ends the chain. A fresh
  // chain runs 0, 1, 2 and so on, so new models get their records in index order.
  for (int i = 0; i < 1750; ++i) ASSERT_EQ(gModModelFromIndex(i)->link, i + 1 < 1750 ? i + 1 : -1) << i;
  for (int i = 0; i < 1750; ++i) ASSERT_EQ(gModModelToIndex(gModModelNew()), i);
  EXPECT_EQ(gModModelCount(), 1750);
  EXPECT_EQ(gModModelFromIndex(1750), nullptr);
  EXPECT_EQ(gModModelFromIndex(-1), nullptr);
  // A record on the stack is not part of the array and gets -1, the same answer as null.
  Model3D outside{};
  EXPECT_EQ(gModModelToIndex(&outside), -1);
  EXPECT_EQ(gModModelToIndex(nullptr), -1);
}

TEST_F(ModelTest, ArraySizeIsSetOnce) {
  gModReset();
  EXPECT_EQ(SetModel3DArraySize(0), 0);  // not a size
  // The result is the size set before the call. It is 0 here because the request for 0 records
  // above set nothing, and 10 on the next call, which is refused with an error and leaves the 10
  // in place.
  EXPECT_EQ(SetModel3DArraySize(10), 0);
  EXPECT_EQ(SetModel3DArraySize(20), 10);
  EXPECT_EQ(qErrCount("size already set to 10."), 1);
  gModCreateModelArray();
  EXPECT_EQ(gModGetModel3DArraySize(), 10);
  EXPECT_EQ(gModModelFromIndex(9)->link, -1);
  // The reset also forgets the size that was set, so the next array has the standard 1750 records
  // again.
  gModReset();
  gModCreateModelArray();
  EXPECT_EQ(gModGetModel3DArraySize(), 1750);
}

// The next world's array takes up the block the last one gave back: it must come back as a
// fresh array (a record still marked in use would have its old arrays freed a second time),
// and while it is not taken up the old records are out of reach.
TEST_F(ModelTest, AnArrayAfterAFreedOneIsFresh) {
  Material* red = intern(1);
  // Fills records with polygon arrays, so that anything left over from them would be noticed in
  // the next array.
  for (int i = 0; i < 30; ++i) build({red, red});
  Model3D* old = gModModelFromIndex(3);
  ASSERT_GT(old->polygonCount, 0);
  // Without a reset in between, this call has to give up the old array and its models itself.
  gModCreateModelArray();  // a second world
  EXPECT_EQ(gModModelCount(), 0);
  for (int i = 0; i < 1750; ++i) {
    const Model3D* m = gModModelFromIndex(i);
    ASSERT_EQ(m->inUse, 0) << i;
    ASSERT_EQ(m->polygonCount, 0) << i;
    ASSERT_EQ(m->link, i + 1 < 1750 ? i + 1 : -1) << i;
  }
  build({intern(0, 1)});
  gModReset();
#if defined(KORV3_SANITIZED_BUILD)
  // Just the address of the field is handed over and nothing is read through the old pointer, so
  // the check itself does not touch the freed record.
  EXPECT_TRUE(__asan_address_is_poisoned(&old->polygonCount)) << "a freed array's model is still in reach";
#endif
  gModCreateModelArray();
  EXPECT_EQ(gModModelToIndex(gModModelNew()), 0);
}

TEST_F(ModelTest, NewRecordIsLitFoggedAndEmpty) {
  Model3D* m = gModModelNew();
  // The settings tests start from these two flags, so a change of the defaults would show up there
  // too.
  EXPECT_EQ(m->flags, QMODEL_LIT | QMODEL_FOGGED);
  EXPECT_EQ(m->polygonCount, 0);
  EXPECT_EQ(m->refCount, 0);
}

// Freeing returns 0 when the record was given back and 1 when nothing happened, either because a
// reference is held or because the record is already free. Null has a result of its own. If the
// second free chained the record again, the two calls of gModModelNew at the end would both return
// it, and two owners would share one model.
TEST_F(ModelTest, FreeingHonoursReferencesAndNeverChainsTwice) {
  Model3D* a = build({intern(1)});
  Model3D* b = gModModelNew();
  EXPECT_EQ(gModModelFree(nullptr), Q_NULL);
  gModModelAddRef(a);
  EXPECT_EQ(gModModelRefCount(a), 1);
  EXPECT_EQ(gModModelFree(a), 1);
  EXPECT_EQ(a->polygonCount, 1);
  // Giving up the last reference does not free the model; that takes the separate call below,
  // which then succeeds.
  gModModelRelease(a);
  EXPECT_EQ(gModModelRelease(a), 1);  // not below zero
  EXPECT_EQ(gModModelRefCount(a), 0);
  EXPECT_EQ(gModModelFree(a), 0);
  EXPECT_EQ(gModModelCount(), 1);
  EXPECT_EQ(gModModelFree(a), 1);  // already free
  EXPECT_EQ(gModModelCount(), 1);
  // The freed record comes back first, once.
  EXPECT_EQ(gModModelNew(), a);
  EXPECT_NE(gModModelNew(), a);
  EXPECT_EQ(gModModelFree(b), 0);
}

TEST_F(ModelTest, PurgeFreesUnreferencedModelsAndTheirMaterials) {
  Material* kept = intern(1);
  Material* dropped = intern(2);
  Model3D* held = build({kept});
  build({dropped});
  gModModelNew();  // empty, unreferenced
  gModModelAddRef(held);
  // The first argument asks for unreferenced models to be freed, the second for unused materials.
  // The result counts materials, so it is 0 here although two models went.
  EXPECT_EQ(gModPurgeModels(1, 0), 0);
  EXPECT_EQ(gModModelCount(), 1);
  build({dropped});
  // This call returns the number of models freed, unlike the purge.
  EXPECT_EQ(gModFreeUnusedModels(), 1);
  // The last model using the dropped material has just gone, so the material part of the purge
  // finds one to free. The other is kept by the referenced model.
  EXPECT_EQ(gModPurgeModels(1, 1), 1);
  EXPECT_TRUE(dropped->flags & QMATL_FREE);
  EXPECT_FALSE(kept->flags & QMATL_FREE);
}

TEST_F(ModelTest, CopyRemapsEachPrivateMaterialOnce) {
  TextureEntry* skin = TextureAdd("skin");
  Material* own = intern(1, 1, 1, skin);
  gModMatlSetOwnsTexture(own, 1);
  Material* shared = intern(2);
  // The private material is used by two polygons, so the copy has to remember which duplicate
  // belongs to it instead of making one per polygon.
  Model3D* source = build({own, own, shared});
  source->flags |= QMODEL_SUN_AMBIENT_ONLY | QMODEL_FACADE_PIVOT | QMODEL_SCROLL;
  source->scrollU = 0.5f;
  gModModelAddRef(source);
  int before = gModMatlGetUsedCount();

  Model3D* copy = gModModelCopy(source, 1, 1);
  ASSERT_NE(copy, nullptr);
  // One duplicate for two polygons: a later change to it reaches both in the copy, as it would in
  // the source. The shared material gets none.
  EXPECT_EQ(gModMatlGetUsedCount(), before + 1);
  Material* dup = copy->polygons[0].material;
  EXPECT_NE(dup, own);
  EXPECT_EQ(copy->polygons[1].material, dup);
  EXPECT_EQ(copy->polygons[2].material, shared);
  EXPECT_EQ(dup->texture, skin);
  // Scrolling is carried over, while the sun-ambient and facade-pivot flags set on the source are
  // not. A caller who wants them has to set them on the copy.
  EXPECT_EQ(copy->flags, QMODEL_LIT | QMODEL_FOGGED | QMODEL_SCROLL);
  EXPECT_EQ(copy->scrollU, 0.5f);
  // References belong to the holders of the source, so the copy starts with none.
  EXPECT_EQ(copy->refCount, 0);
  // Deep: arrays of its own with the same contents.
  EXPECT_NE(copy->vertices, source->vertices);
  EXPECT_EQ(copy->vertexCount, source->vertexCount);
  EXPECT_EQ(copy->vertices[4].x, source->vertices[4].x);
  EXPECT_NE(copy->polygons[0].vertices, source->polygons[0].vertices);
  EXPECT_NE(copy->polygons[0].texCoords, nullptr);
  EXPECT_EQ(copy->polygons[2].texCoords, nullptr);

  // Every material duplicated, or none.
  Model3D* all = gModModelCopyShared(source, 1);
  EXPECT_NE(all->polygons[2].material, shared);
  // Two more than after the first copy: this one duplicates the private and the shared material
  // once each.
  EXPECT_EQ(gModMatlGetUsedCount(), before + 3);
  Model3D* none = gModModelCopy(source, 0, 0);
  EXPECT_EQ(none->polygons[0].material, own);
  EXPECT_EQ(gModModelCopy(nullptr, 1, 1), nullptr);
}

TEST_F(ModelTest, CopyKeepsPointLightsAndMorphVectors) {
  Model3D* source = build({intern(1)});
  // The light is set up by hand, and calloc leaves its other fields at zero.
  source->lights = static_cast<ModelPointLight*>(std::calloc(1, sizeof(ModelPointLight)));
  source->lightCount = 1;
  source->lights[0].positionCount = 2;
  source->lights[0].positions = static_cast<qVec3*>(std::calloc(2, sizeof(qVec3)));
  source->lights[0].positions[1] = {4, 5, 6};
  gModModelSetMorphVertices(source, nullptr, 2.0f, 0, 0);
  Model3D* copy = gModModelCopy(source, 0, 0);
  ASSERT_EQ(copy->lightCount, 1);
  // Each model frees its own arrays, so the light's positions must be duplicated as well and not
  // just the light record that points to them.
  EXPECT_NE(copy->lights[0].positions, source->lights[0].positions);
  EXPECT_EQ(copy->lights[0].positions[1].z, 6.0f);
  // There is one morph vector for each of the triangle's three vertices.
  ASSERT_EQ(copy->morphCount, 3);
  EXPECT_EQ(copy->morph[2].y, 2.0f);
  EXPECT_TRUE(copy->flags & QMODEL_MORPH);
}

TEST_F(ModelTest, WhichModelsNeedTheirOwnCopy) {
  Material* plain = intern(1);
  Material* cycled = intern(2);
  gModMatlMakeCycled(cycled, 2);
  // A model needs its own copy when something in it differs or moves per instance, whether a flag
  // of the model says so or the cycle of a material it uses. The facade pivot changes nothing of
  // the kind, so that model can be shared.
  const struct {
    const char* what;
    uint32_t flags;
    Material* material;
    int needs;
  } cases[] = {
      {"plain", 0, plain, 0},
      {"per instance", QMODEL_PER_INSTANCE, plain, 1},
      {"morphing", QMODEL_MORPH, plain, 1},
      {"scrolling", QMODEL_SCROLL, plain, 1},
      {"cycled material", 0, cycled, 1},
      {"facade pivot only", QMODEL_FACADE_PIVOT, plain, 0},
  };
  for (const auto& c : cases) {
    Model3D* m = build({c.material});
    // The flags are added to the defaults of a new model, so the plain case also shows that
    // lighting and fog call for no copy.
    m->flags |= c.flags;
    EXPECT_EQ(gModModelNeedsCopy(m), c.needs) << c.what;
  }
  EXPECT_EQ(gModModelNeedsCopy(nullptr), 0);
}

TEST_F(ModelTest, Settings) {
  Material* plain = intern(1);
  TextureEntry* wall = TextureAdd("wall");
  Material* walled = intern(1, 1, 1, wall);
  Model3D* m = build({plain, walled});
  // The result is the flags before the change. Just bit 0 of the argument counts, so 2 switches
  // lighting off.
  EXPECT_EQ(gModModelSetLighting(m, 2), QMODEL_LIT | QMODEL_FOGGED);  // bit 0 of 2 is clear
  EXPECT_EQ(m->flags, QMODEL_FOGGED);
  gModModelSetSunAmbientOnly(m, 1);
  gModModelSetFacadePivot(m, 1);
  gModModelSetFogged(m, 0);
  EXPECT_EQ(m->flags, QMODEL_SUN_AMBIENT_ONLY | QMODEL_FACADE_PIVOT);
  gModModelSetPriority(m, 3);
  gModModelSetShowBackFace(m, 1);
  EXPECT_EQ(m->polygons[1].priority, 3);
  // The word holds the corner count in its low bits next to the flags, so switching the back face
  // on and off must leave the 3 as it is.
  EXPECT_EQ(m->polygons[1].word, 3u | QPOLY_BACKFACE);
  gModModelSetShowBackFace(m, 0);
  EXPECT_EQ(m->polygons[0].word, 3u);
  gModModelSetColor(m, 0x1C3);
  // 0x1C3 is 451, and the red component takes the whole value. The pixel has room for the low byte
  // alone, so C3 stands above FF and the 1 is lost.
  EXPECT_EQ(plain->color[0], 451.0f);
  EXPECT_EQ(plain->color[1], 0.0f);
  EXPECT_EQ(plain->pixel, 0xC3FF);
  EXPECT_EQ(plain->factors[0], 1.0f);
  EXPECT_EQ(walled->color[1], 1.0f);  // textured materials keep theirs
  EXPECT_EQ(gModModelSetScroll(m, 1, 0.25f, -1.0f), 0);
  EXPECT_TRUE(m->flags & QMODEL_SCROLL);
  // Here 1 reports the missing model and 0 above means success, the reverse of what the cycle
  // setters return.
  EXPECT_EQ(gModModelSetScroll(nullptr, 1, 0, 0), 1);
  EXPECT_EQ(gModModelSetLighting(nullptr, 1), 0u);
  gModModelSetDisplayMode(m, 2);
  EXPECT_EQ(m->displayMode, 2);
}

TEST_F(ModelTest, CycledTextureOfTheFirstPolygon) {
  TextureEntry* a = TextureAdd("anim_1");
  TextureEntry* b = TextureAdd("anim_2");
  Model3D* m = build({intern(1, 1, 1, a)});
  Material* matl = m->polygons[0].material;
  EXPECT_EQ(gModModelSetCycleTexture(nullptr, 3), -1);
  ASSERT_EQ(gModModelSetCycleTexture(m, 3), 0);
  // No frame appended yet: any frame shows the first slot.
  gModModelSetCycleFrame(m, 2);
  EXPECT_EQ(matl->texture, qImgGetDefaultTexture());
  EXPECT_EQ(matl->cycle->position, 0.0f);
  EXPECT_EQ(gModModelAddCycleTexture(m, a), 1);
  EXPECT_EQ(gModModelAddCycleTexture(m, b), 1);
  EXPECT_EQ(CycleTextureSetLooping(m, 1), 1);
  EXPECT_EQ(CycleTextureSetSpeed(m, 4.0f), 1);
  EXPECT_EQ(matl->cycle->speed, 4.0f);
  const struct {
    int n;
    TextureEntry* shown;
    float position;
  } frames[] = {{1, b, 1}, {5, b, 1}, {4, a, 0}, {-3, a, 0}};
  // Two frames are appended although the record has three slots, and the number wraps at the two:
  // 5 gives 1, the second texture, and 4 gives 0. A negative number goes to frame 0 instead of
  // wrapping from the end.
  for (const auto& f : frames) {
    gModModelSetCycleFrame(m, f.n);
    EXPECT_EQ(matl->texture, f.shown) << f.n;
    EXPECT_EQ(matl->cycle->position, f.position) << f.n;
  }
  // Moves away from the first frame, so that the rewind has something to undo.
  gModModelSetCycleFrame(m, 1);
  gModModelRewindCycle(m);
  EXPECT_EQ(matl->texture, a);
  EXPECT_EQ(matl->cycle->position, 0.0f);
  // A model without polygons changes nothing.
  Model3D* empty = gModModelNew();
  // The result 0 is the same as for success, so a caller cannot tell from it that no cycle was
  // made. Null gives -1 instead.
  EXPECT_EQ(gModModelSetCycleTexture(empty, 2), 0);
  EXPECT_EQ(gModModelAddCycleTexture(empty, a), 0);
  EXPECT_EQ(CycleTextureSetSpeed(nullptr, 1), 0);
}

// ---- bounds ------------------------------------------------------------------------------------------

TEST_F(ModelTest, FacadeBounds) {
  const struct {
    int mode, kind;
    qBox box;
  } cases[] = {
      {0, 0, {{-1, 0, -2}, {3, 2, 1}}},
      {1, 0, {{-3, -2, -3}, {3, 2, 3}}},
      {1, 2, {{-3, -3, -3}, {3, 3, 3}}},
  };
  // In mode 0 the box is the plain range of the three points. In mode 1 it is symmetrical around
  // the origin: x and z both use the largest distance along either axis, 3, and y uses its own
  // largest, 2. Kind 2 uses the largest of all, 3, on every axis.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
    Model3D* m = gModModelNew();
    qVec3 p[3] = {{-1, 0, -2}, {3, 0, 1}, {0, 2, 0}};
    ASSERT_EQ(gModModelAddPolygon(m, 3, p, nullptr, nullptr, 0, nullptr, nullptr, intern(1), 0, 0, nullptr, nullptr),
              0);
    m->displayMode = c.mode;
    m->facadeKind = c.kind;
    qBox box{};
    gModModelComputeBounds(m, &box);
    EXPECT_EQ(box.min.x, c.box.min.x);
    EXPECT_EQ(box.min.y, c.box.min.y);
    EXPECT_EQ(box.min.z, c.box.min.z);
    EXPECT_EQ(box.max.x, c.box.max.x);
    EXPECT_EQ(box.max.y, c.box.max.y);
    EXPECT_EQ(box.max.z, c.box.max.z);
    // The stored radius approximates the box's half diagonal within a few per cent.
    float hx = (box.max.x - box.min.x) / 2, hy = (box.max.y - box.min.y) / 2, hz = (box.max.z - box.min.z) / 2;
    float exact = std::sqrt(hx * hx + hy * hy + hz * hz);
    // In the first case the half extents are 2, 1 and 1.5, so the exact value is the root of 7.25,
    // about 2.69, and the tolerance about 0.19.
    EXPECT_NEAR(m->radius, exact, exact * 0.07f);
    EXPECT_EQ(m->center.x, (box.min.x + box.max.x) / 2);
  }
}

TEST_F(ModelTest, BoundsWithoutVertices) {
  Model3D* m = gModModelNew();
  qBox box = {{0, 0, 0}, {2, 2, 2}};
  gModModelComputeBounds(m, &box);  // nothing to bound: the box stays, the sphere follows it
  EXPECT_EQ(box.max.x, 2.0f);
  EXPECT_EQ(m->center.y, 1.0f);
  // The root is approximated by halving the bits of the float and adding half the bits of 1.0f to
  // put the exponent right. The half extents are 1 each, so the sum is 3 and the result 1.75,
  // where the exact root is about 1.732. The comparison is exact, so another approximation would
  // fail here.
  EXPECT_EQ(m->radius, std::bit_cast<float>((std::bit_cast<int32_t>(3.0f) >> 1) + 0x1fc00000));
  // Point lights alone give the box.
  m->lights = static_cast<ModelPointLight*>(std::calloc(1, sizeof(ModelPointLight)));
  m->lightCount = 1;
  m->lights[0].positionCount = 2;
  m->lights[0].positions = static_cast<qVec3*>(std::calloc(2, sizeof(qVec3)));
  m->lights[0].positions[0] = {5, 5, 5};
  m->lights[0].positions[1] = {6, 4, 7};
  gModModelComputeBounds(m, &box);
  // The box still held 0 to 2 from before. A lowest y of 4 shows that the positions replace it and
  // are not merged into it.
  EXPECT_EQ(box.min.y, 4.0f);
  EXPECT_EQ(box.max.z, 7.0f);
  // A points model keeps the box it was given.
  m->displayMode = 2;
  qBox given = {{-9, -9, -9}, {9, 9, 9}};
  gModModelComputeBounds(m, &given);
  EXPECT_EQ(given.min.x, -9.0f);
  qVec3 centre;
  float radius;
  gModModelGetSphere(m, &centre, &radius);
  // The lights span 5 to 6, 4 to 5 and 5 to 7, so the half extents are 0.5, 0.5 and 1. The radius
  // returned here is the exact root of 1.5, not the approximation above, and the box of 9 on each
  // side given last has no part in it.
  EXPECT_FLOAT_EQ(radius, std::sqrt(0.25f + 0.25f + 1.0f));
}

// ---- no record left -----------------------------------------------------------------------------------

// Takes a third record from an array of two: the process ends inside the call.
void exhaust() {
  // The reset is needed so that the small size is accepted in place of the array made during
  // set-up.
  gModReset();
  SetModel3DArraySize(2);
  gModCreateModelArray();
  gModModelNew();
  gModModelNew();
  gModModelNew();
}

// The box (standard error is where the platform shows it here), then the text in the logs.
TEST_F(ModelTest, NoRecordLeftEndsTheProgramWithAFailure) {
  // EXPECT_EXIT runs the call in a child process and compares its exit code and standard error, so
  // the test program itself goes on. The text has to appear twice, first from the box and then
  // from the log, and the pattern in the middle lets other output stand between them.
  EXPECT_EXIT(exhaust(), testing::ExitedWithCode(1),
              "This program must Abort\\.: Brelk model resource failure: restarting your game usually solves "
              "this\\.\n(.|\n)*Brelk model resource failure: restarting your game usually solves this\\.ABORT\\.  "
              "Shutting down");
}

// No box: the text in the logs is the first thing written.
TEST_F(ModelTest, NoRecordLeftShowsNoBoxInTheBoxlessMode) {
  qVidHardwareMode = 2;
  // The anchors at both ends make this strict: the log text must be all that is written, so a box
  // shown in this mode would fail the test.
  EXPECT_EXIT(exhaust(), testing::ExitedWithCode(1),
              "^Brelk model resource failure: restarting your game usually solves this\\.ABORT\\.  Shutting "
              "down\\.\\.\\.\n$");
}

}  // namespace
