// The node classes: Object3d transforms, LOD choices, sequences, animates, lights, sounds,
// windows, displays and the world's links and save client.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "clsFixture.h"
#include "qRender.h"
#include "qSave.h"
#include "qSound.h"

namespace {

using ClassTest = ClsTest;

// Exercises the scene node classes through their public operations, then checks the results by
// casting a node's class_data to its class's struct and reading the fields. Setters mostly record
// a change; gwListFlushUpdates or a class's own update call then works out matrices and world
// positions, so tests run one of these before comparing positions. Time is driven by hand through
// the globals qTimerFrameTime and qVidFrameNumber. Node operations report by return code: 0 for
// done, 3 for a node of another class, and 1 or 5 for other refusals.
gw_object3d* objData(gw_node* n) { return static_cast<gw_object3d*>(n->class_data); }

// ---- Object3d ---------------------------------------------------------------------------------

TEST_F(ClassTest, Object3dIdentityUntilSomethingMoves) {
  gw_node* parent = object("parent");
  gw_node* child = object("child");
  gwNodeAddChild(parent, child);
  EXPECT_TRUE(objData(parent)->flags & GW_OBJ_IDENTITY);
  // Setting the default values (zero translation and rotation, scale 1) must leave the identity
  // flag alone, since nothing has moved yet.
  gwObject3DSetTranslate(parent, 0, 0, 0);
  gwObject3DSetScale(parent, 1, 1, 1);
  gwObject3DSetRotate(parent, 0, 0, 0);
  EXPECT_TRUE(objData(parent)->flags & GW_OBJ_IDENTITY);
  gwListFlushUpdates();
  EXPECT_VEC3_NEAR(worldPosition(child), 0, 0, 0);
  // The child has no offset of its own, so the parent's move of 1 in y must appear unchanged in
  // the child's world position.
  gwObject3DSetTranslate(parent, 0, 1, 0);
  EXPECT_FALSE(objData(parent)->flags & GW_OBJ_IDENTITY);
  gwListFlushUpdates();
  EXPECT_VEC3_NEAR(worldPosition(child), 0, 1, 0);
  // Back to zero does not make it identity again; only a reset does.
  gwObject3DSetTranslate(parent, 0, 0, 0);
  EXPECT_FALSE(objData(parent)->flags & GW_OBJ_IDENTITY);
  gwObject3DReset(parent);
  EXPECT_TRUE(objData(parent)->flags & GW_OBJ_IDENTITY);
  float t[3];
  // Adding accumulates on the zero left by the reset: x is 1 + 1 = 2, and z stays at 3 + 0 = 3.
  gwObject3DAddTranslate(parent, 1, 2, 3);
  gwObject3DAddTranslate(parent, 1, 0, 0);
  gwObject3DGetTranslate(parent, t);
  EXPECT_FLOAT_EQ(t[0], 2);
  EXPECT_FLOAT_EQ(t[2], 3);
}

TEST_F(ClassTest, Object3dMatrixSetDirectly) {
  gw_node* n = object("n");
  gw_node* child = object("child");
  gwNodeAddChild(n, child);
  // The rows are X, Y, Z and T: a quarter turn about y that sends the X axis to -Z, placed at x =
  // 5.
  const qMat34 turned = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}};
  gwObject3DSetMatrix(n, &turned);
  gwObject3DSetTranslate(n, 7, 0, 0);  // moves the set matrix
  gwListFlushUpdates();
  EXPECT_FLOAT_EQ(gwObject3DGetMatrix(n)->X.z, -1);
  // The translate replaced the matrix's own T instead of adding to it, so the child is at 7 and
  // not at 12, while the turn checked above survives.
  EXPECT_VEC3_NEAR(worldPosition(child), 7, 0, 0);
  gwObject3DSetRotate(n, 0, 0, 0);  // discards it at the next update: rebuilt from the fields
  gwListFlushUpdates();
  EXPECT_FLOAT_EQ(gwObject3DGetMatrix(n)->X.x, 1);
  EXPECT_FLOAT_EQ(gwObject3DGetMatrix(n)->X.z, 0);
  EXPECT_VEC3_NEAR(gwObject3DGetMatrix(n)->T, 7, 0, 0);
}

TEST_F(ClassTest, Object3dOperationsRefuseOtherClasses) {
  gw_node* light = gwLightNew();
  float v[3];
  // A node of the wrong class gives 3 and a null node 5; the matrix getter has no code to return
  // and gives a null pointer instead.
  EXPECT_EQ(gwObject3DSetTranslate(light, 1, 2, 3), 3);
  EXPECT_EQ(gwObject3DGetScale(light, v), 3);
  EXPECT_EQ(gwObject3DSetOpacity(light, 0.5f), 3);
  EXPECT_EQ(gwObject3DGetMatrix(light), nullptr);
  EXPECT_EQ(gwObject3DSetRotate(nullptr, 0, 0, 0), 5);
  EXPECT_EQ(gwLightSetAmbient(object("o"), 1), 3);
  EXPECT_EQ(gwLODSetMeasure(light, 0), 3);
  // The four object operations called on the light each want class 5 and find 9. The ambient and
  // LOD calls want other classes, so their reports do not match this text.
  EXPECT_GE(qErrCount("Bad Class Found.\n Wanted (5)\n Found (9)"), 4);

  gw_node* o = object("o");
  const qVec3 tint = {2, -1, 0.5f};
  gwObject3DSetTintColor(o, &tint, 3);
  // Each tint component is clamped to 0..1, so 2 becomes 1, -1 becomes 0 and 0.5 stays; the amount
  // of 3 is cut to 1 in the same way.
  EXPECT_VEC3_NEAR(objData(o)->tint, 1, 0, 0.5f);
  EXPECT_FLOAT_EQ(objData(o)->tint_amount, 1);
}

// ---- LOD --------------------------------------------------------------------------------------

TEST_F(ClassTest, LODChoosesByDistance) {
  gw_node* node = gwLODNew();
  auto* lod = static_cast<gw_lod*>(node->class_data);
  // Ranges are compared as squares, so near_sq = 100 means 10 units. Writing the fields directly
  // means far_range and far_sq must be kept in step by hand.
  lod->near_sq = 100;
  lod->far_range = 100;
  lod->far_sq = 10000;
  // The visible range includes its near end and excludes its far end: 10 squared equals near_sq
  // and is shown, 100 squared equals far_sq and is hidden.
  struct Case {
    float distance;
    int visible;
  } cases[] = {{5, 0}, {10, 1}, {50, 1}, {100, 0}};
  gw_lod_choice choice;
  for (const Case& c : cases) {
    gwLODChoose(lod, c.distance * c.distance, &choice);
    EXPECT_EQ(choice.visible, c.visible) << c.distance;
    EXPECT_FALSE(choice.scaled || choice.faded || choice.morphed);
  }
  // Squared distances that are powers of 4 have exact fast roots: 4096 is 64.
  lod->far_range = 80;
  lod->far_sq = 6400;
  lod->fade_out_band = 20;
  lod->fade_out_switch = 1;
  // Just the x components of the scale settings are filled in, yet the z result below must get the
  // same factor.
  lod->scale_band = {40, 0, 0};
  lod->scale_switch = {1, 0, 0};
  lod->scale_target = {3, 0, 0};
  // The morph band is measured in squared distance: a band of 10 covers the last 100 units below
  // far_sq, from 6300 to 6400.
  gwLODSetMorphBand(node, 1, 10);
  gwLODChoose(lod, 4096, &choice);
  EXPECT_EQ(choice.visible, 1);
  EXPECT_TRUE(choice.faded && choice.scaled && choice.morphed);
  EXPECT_FLOAT_EQ(choice.opacity, 0.8f);  // (80 - 64) / 20
  EXPECT_FLOAT_EQ(choice.scale.x, 2.2f);  // 1 + (64 - 40) * (3 - 1) / 40
  EXPECT_FLOAT_EQ(choice.scale.z, 2.2f);  // uniform scale
  EXPECT_FLOAT_EQ(choice.morph, 0);       // before the morph band (6400 - 100)
  gwLODChoose(lod, 6350, &choice);
  // Halfway through the morph band: (6350 - 6300) / 100 = 0.5.
  EXPECT_FLOAT_EQ(choice.morph, 0.5f);
  // A fade-in band of 32 after a near range of 16.
  lod->near_sq = 256;
  // The fade-in runs from distance 16 to 48. The sample at 32 lies short of the fade-out, which
  // starts at 80 - 20 = 60, so the opacity comes from the fade-in alone.
  lod->fade_in_band = 32;
  lod->fade_in_switch = 1;
  gwLODChoose(lod, 1024, &choice);
  EXPECT_FLOAT_EQ(choice.opacity, 0.5f);  // (32 - 16) / 32
}

// ---- Sequence ---------------------------------------------------------------------------------

TEST_F(ClassTest, SequenceStepsByTime) {
  // Three entries of 1 second are stepped by 0.75, and leftover time carries into the next entry.
  // After four frames the total is exactly 3.0 and entry 2 still shows, because an entry ends when
  // its time is exceeded, not when it is reached. Frame 5, at 3.75, shows what follows the end:
  // with repeat alone the sequence turns back and plays entry 2 again, with loop as well it
  // restarts at entry 0, and with neither it stops on entry 2.
  struct Case {
    int loop, repeat;
    std::vector<int> shown;
    int activeAfter;  // frames after which it is no longer active, -1 never
  } cases[] = {
      {0, 1, {0, 1, 2, 2, 2, 1, 0, 0, 0, 1, 2, 2}, -1},
      {1, 1, {0, 1, 2, 2, 0, 1, 2, 2, 0}, -1},
      {0, 0, {0, 1, 2, 2, 2, 2, 2}, 5},
  };
  for (const Case& c : cases) {
    gw_node* seq = gwSequenceNew();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(gwSequenceAddChild(seq, object("entry"), i, 1.0f), 0);
    gwSequenceSetActive(seq, 1);
    gwSequenceSetLoop(seq, c.loop);
    gwSequenceSetRepeat(seq, c.repeat);
    auto* s = static_cast<gw_sequence*>(seq->class_data);
    qTimerFrameTime = 0.75f;
    for (size_t f = 0; f < c.shown.size(); ++f) {
      gwListRunSequences();
      EXPECT_EQ(s->current, c.shown[f]) << "loop " << c.loop << " repeat " << c.repeat << " frame " << f + 1;
      // A value of -1 skips the check. For 5, frames 1 to 4 must still be active and frame 5 must
      // already be inactive.
      if (c.activeAfter > 0) {
        EXPECT_EQ(s->active, f + 1 < static_cast<size_t>(c.activeAfter) ? 1 : 0) << f + 1;
      }
    }
    gwNodeDeleteTree(seq);
  }
}

TEST_F(ClassTest, SequenceEntriesAndBadInput) {
  gw_node* seq = gwSequenceNew();
  gw_node* a = object("a");
  gw_node* b = object("b");
  gw_node* c = object("c");
  ASSERT_EQ(gwSequenceAddChild(seq, a, 0, 1), 0);
  ASSERT_EQ(gwSequenceAddChild(seq, c, 1, 3), 0);
  // Adding at an index already in use inserts there: b takes place 1 and pushes c to 2. An index
  // equal to the count appends, as the two calls before this one do.
  ASSERT_EQ(gwSequenceAddChild(seq, b, 1, 2), 0);
  EXPECT_EQ(gwSequenceAddChild(seq, object("d"), 5, 1), 1);  // beyond the entries
  EXPECT_EQ(gwSequenceAddChild(seq, object("e"), -1, 1), 1);
  auto* s = static_cast<gw_sequence*>(seq->class_data);
  gw_sequence_entry* e = gwSequenceEntries(s);
  ASSERT_EQ(s->count, 3);
  EXPECT_EQ(e[0].node, a);
  EXPECT_EQ(e[1].node, b);
  EXPECT_EQ(e[2].node, c);
  EXPECT_EQ(seq->child_count, 3);

  // Removing the current entry when it is the last one goes back to entry 0.
  s->current = 2;
  ASSERT_EQ(gwSequenceRemoveChild(seq, c), 0);
  EXPECT_EQ(s->count, 2);
  EXPECT_EQ(s->current, 0);

  // Entries of no duration neither hang the update nor run it away.
  e = gwSequenceEntries(s);
  e[0].duration = 0;
  e[1].duration = -1;
  // With loop and repeat on there is always a next entry, so stepping by durations of 0 and -1
  // could go on for ever, and the negative one would add time instead of using it up.
  gwSequenceSetActive(seq, 1);
  gwSequenceSetLoop(seq, 1);
  gwSequenceSetRepeat(seq, 1);
  qTimerFrameTime = 0.1f;
  EXPECT_EQ(gwSequenceUpdate(seq), 0);
  EXPECT_FLOAT_EQ(s->time, 0);
  EXPECT_EQ(gwSequenceUpdate(object("x")), 3);
}

// ---- Animate ----------------------------------------------------------------------------------

TEST_F(ClassTest, AnimatePlaysItsKeysIntoItsMatrix) {
  // No operation builds animate nodes; one made by hand.
  gw_node* node = gwNodeNew();
  // Zeroed memory gives every field not set below a defined start value. The push onto the
  // animates list is what lets gwListUpdateAll reach the node.
  auto* a = static_cast<gw_animate*>(std::calloc(1, sizeof(gw_animate)));
  node->class_type = GW_CLASS_ANIMATE;
  node->class_data = a;
  gwListPush(GW_LIST_ANIMATES, node);
  // Each key is nine floats. The fourth is the x translation, which goes from 0 to 10, and the
  // last three are the scale.
  float keys[2][9] = {{0, 0, 0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 10, 0, 0, 1, 1, 1}};
  a->flags = GW_ANIM_ON;
  a->player = {};
  a->player.keys = &keys[0][0];
  a->player.key_count = 2;
  a->player.duration = 2;
  a->player.loop = -1;
  // Multipliers of 1 leave the key values as they are.
  a->player.rotate_mul = a->player.translate_mul = a->player.scale_mul = {1, 1, 1};
  gw_node* child = object("child");
  ASSERT_EQ(gwNodeAddChild(node, child), 0);

  // Each update advances a quarter of the 2 second duration: one gives 0.5 / 2 * 10 = 2.5, and
  // three give 7.5.
  qTimerFrameTime = 0.5f;
  gwListUpdateAll();
  EXPECT_VEC3_NEAR(worldPosition(child), 2.5f, 0, 0);
  gwListUpdateAll();
  gwListUpdateAll();
  EXPECT_VEC3_NEAR(worldPosition(child), 7.5f, 0, 0);
  gwListUpdateAll();  // past the end: played once, finished, off
  gwListUpdateAll();
  EXPECT_EQ(a->player.state, 2);
  EXPECT_FALSE(a->flags & GW_ANIM_ON);

  // One key, or no duration, holds the first key instead of reading outside the keys.
  a->flags = GW_ANIM_ON;
  // The finished state 2 has to be taken back by hand, together with the on flag, before the
  // player can be tried again.
  a->player.state = 0;
  a->player.key_count = 1;
  a->player.duration = 0;
  a->player.loop = 0;
  EXPECT_EQ(gwAnimateUpdate(node), 0);
  EXPECT_VEC3_NEAR(a->player.translate, 0, 0, 0);
}

// ---- lights -----------------------------------------------------------------------------------

TEST_F(ClassTest, LightRangesAreOrderedAndKeptApart) {
  gw_node* l = gwLightNew();
  // The inputs a and b are followed by the expected near and far ranges. Reversed ranges are
  // swapped without a report; equal ones get the second pushed out by 10, from 30 to 40, with one
  // report.
  struct Case {
    float a, b, r1, r2;
    int reports;
  } cases[] = {{50, 20, 20, 50, 0}, {30, 30, 30, 40, 1}, {10, 64, 10, 64, 0}};
  for (const Case& c : cases) {
    // Records are cleared for each case so that the count below covers this case's call alone.
    qErrClearRecords();
    EXPECT_EQ(gwLightSetRanges(l, c.a, c.b), 0);
    float r[2];
    gwLightGetRanges(l, r);
    EXPECT_FLOAT_EQ(r[0], c.r1);
    EXPECT_FLOAT_EQ(r[1], c.r2);
    auto* d = static_cast<gw_light*>(l->class_data);
    EXPECT_FLOAT_EQ(d->range2_sq, c.r2 * c.r2);
    // The inverse is taken over the gap between the ranges, which is why they may not be equal: 30
    // and 30 would divide by zero, while 30 and 40 give 1/10.
    EXPECT_FLOAT_EQ(d->inv_range, 1 / (c.r2 - c.r1));
    EXPECT_EQ(qErrCount("Range2 can't be equal to Range1"), c.reports);
  }
}

TEST_F(ClassTest, StaticWhiteLightsMoveTheLightStamp) {
  gw_node* l = gwLightNew();
  auto* d = static_cast<gw_light*>(l->class_data);
  // A saturated light does not count as static white, as a later step shows, so this is switched
  // off first.
  gwLightSetSaturated(l, 0);
  qVidFrameNumber = 10;
  gwLightSetStatic(l, 1);
  EXPECT_TRUE(d->flags & GW_LIGHT_STATIC_WHITE);
  // The stamp is the frame number plus one: 10 gives 11.
  EXPECT_EQ(gwLightStamp(), 11u);

  // The stamp moves when a real change touches a light that is static white before or after it.
  // Repeating the directional setting changes nothing, and the last diffuse change comes when the
  // light is no longer white, so neither moves it.
  struct Step {
    void (*change)(gw_node*);
    bool white;
    bool moves;
  } steps[] = {
      {[](gw_node* n) { gwLightSetColor(n, 1, 1, 0.5f); }, false, true},
      {[](gw_node* n) { gwLightSetColor(n, 1, 1, 1); }, true, true},
      {[](gw_node* n) { gwLightSetDiffuse(n, 0.3f); }, true, true},
      {[](gw_node* n) { gwLightSetDirectional(n, 1); }, true, true},
      {[](gw_node* n) { gwLightSetDirectional(n, 1); }, true, false},
      {[](gw_node* n) { gwNodeSetActive(n, 0); }, true, true},
      {[](gw_node* n) { gwLightSetSaturated(n, 1); }, false, true},
      {[](gw_node* n) { gwLightSetDiffuse(n, 0.5f); }, false, false},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The stamp derives from the frame number, so each step gets a new frame; within a single
    // frame two moves would give the same stamp and look like none.
    qVidFrameNumber = 100 + static_cast<uint32_t>(i);
    const uint32_t before = gwLightStamp();
    steps[i].change(l);
    EXPECT_EQ((d->flags & GW_LIGHT_STATIC_WHITE) != 0, steps[i].white) << i;
    EXPECT_EQ(gwLightStamp() != before, steps[i].moves) << i;
  }
}

TEST_F(ClassTest, LightWorldValues) {
  gw_node* holder = object("holder", 0, 10, 0);
  gw_node* l = gwLightNew();
  gwNodeAddChild(holder, l);
  gwLightSetTranslate(l, 1, 0, 0);
  gwLightSetOrientation(l, 0, static_cast<float>(M_PI / 2), 0);
  gwLightSetDirectedSource(l);
  auto* d = static_cast<gw_light*>(l->class_data);
  gwListFlushUpdates();
  // The matrix stack and the view are set to a known state at the origin before the update; the
  // depth check at the end then shows that the update leaves nothing pushed.
  qMatStackReset();
  const qVec3 eye = {0, 0, 0}, none = {0, 0, 0};
  qMatSetViewFromAngles(&none, &eye);
  ASSERT_EQ(gwLightUpdate(l), 0);
  // The holder's height of 10 and the light's own offset of 1 in x combine.
  EXPECT_VEC3_NEAR(d->world_position, 1, 10, 0);
  EXPECT_VEC3_NEAR(d->world_aim, -1, 0, 0);  // -Z turned a quarter about Y
  EXPECT_NEAR(d->world_aim_angles.y, M_PI / 2, 1e-4);
  EXPECT_FALSE(d->flags & GW_LIGHT_DIRTY);
  EXPECT_EQ(qMatStackDepth(), 0);
}

// ---- sounds -----------------------------------------------------------------------------------

// A positional sound updated by the flush works out its world position, which brings the
// pending updates of its chain up to date first, its own among them: that must not start the
// sound's own update over again (it did, without end, until the stack ran out).
TEST_F(ClassTest, ASoundOnTheUpdateListIsUpdatedOnce) {
  gw_node* parent = object("parent", 0, 1, 0);
  gw_node* s = gwSoundNew();
  gwNodeAddChild(parent, s);
  gwNodeSetActive(s, 1);
  gwSoundSetTranslate(s, 3, 4, 5);
  gwNodeRequestUpdate(s);
  gwListFlushUpdates();
  auto* d = static_cast<gw_sound*>(s->class_data);
  EXPECT_TRUE(d->flags & GW_SOUND_POSITIONAL);
  // The parent's 1 in y is added to the sound's own 4.
  EXPECT_VEC3_NEAR(d->world_position, 3, 5, 5);
  EXPECT_FALSE(s->flags & GW_NODE_NEEDS_UPDATE);
  EXPECT_FALSE(s->flags & GW_NODE_ON_UPDATE_LIST);
}

TEST_F(ClassTest, SoundsBecomePositionalWithAParentOrAPosition) {
  gw_node* s = gwSoundNew();
  auto* d = static_cast<gw_sound*>(s->class_data);
  // The name has 39 characters, and 34 of them are kept.
  ASSERT_EQ(gwSoundSetName(s, "engine_hum_that_is_far_too_long_to_keep"), 0);
  EXPECT_EQ(std::string(d->name).size(), 34u);
  EXPECT_EQ(d->sound, nullptr);  // no sound set loaded: nothing found, nothing plays
  // With neither a parent nor a position the sound stays non-positional after an update; setting a
  // translation is enough to change that.
  gwSoundUpdate(s);
  EXPECT_FALSE(d->flags & GW_SOUND_POSITIONAL);
  gwSoundSetTranslate(s, 3, 4, 5);
  gwSoundUpdate(s);
  EXPECT_TRUE(d->flags & GW_SOUND_POSITIONAL);
  EXPECT_VEC3_NEAR(d->world_position, 3, 4, 5);
  EXPECT_FALSE(d->flags & GW_SOUND_DIRTY);

  gw_node* parent = object("parent", 0, 1, 0);
  gw_node* loose = gwSoundNew();
  gwNodeAddChild(parent, loose);
  gwListFlushUpdates();
  gwSoundUpdate(loose);  // the world updates its sounds before each render
  auto* ld = static_cast<gw_sound*>(loose->class_data);
  // This sound was never given a position, so having a parent is what makes it positional, at the
  // parent's place.
  EXPECT_TRUE(ld->flags & GW_SOUND_POSITIONAL);
  EXPECT_VEC3_NEAR(ld->world_position, 0, 1, 0);

  gwNodeSetActive(loose, 0);
  EXPECT_FALSE(loose->flags & GW_NODE_ACTIVE);
}

TEST_F(ClassTest, LightsAndSoundsLinkedToWorldsStay) {
  gw_node* w = gwWorldNew();
  gw_node* l = gwLightNew();
  gw_node* s = gwSoundNew();
  gwWorldAddLight(w, l);
  gwWorldAddSound(w, s);
  // Freeing is refused while a world still links to the node, and the light must remain findable
  // in its list afterwards.
  EXPECT_EQ(gwNodeFree(l), 1);
  EXPECT_EQ(gwNodeFree(s), 1);
  EXPECT_EQ(qErrCount("Light attached to 1 world nodes"), 1);
  EXPECT_EQ(qErrCount("Sound attached to 1 world nodes"), 1);
  EXPECT_EQ(gwListFindNode(GW_LIST_LIGHTS, "Default_node_name"), l);
  ASSERT_EQ(gwWorldRemoveLight(w, l), 0);
  // A second removal finds no link and returns 5 with a report, so the link was fully taken out by
  // the first.
  EXPECT_EQ(gwWorldRemoveLight(w, l), 5);
  EXPECT_EQ(qErrCount("not found in world list"), 1);
  EXPECT_EQ(gwNodeFree(l), 0);
  // A world that goes first unlinks its lights and sounds.
  EXPECT_EQ(gwNodeFree(w), 0);
  EXPECT_EQ(static_cast<gw_sound*>(s->class_data)->world_count, 0);
  EXPECT_EQ(gwNodeFree(s), 0);
  EXPECT_EQ(gwListCount(GW_LIST_LIGHTS) + gwListCount(GW_LIST_SOUNDS) + gwListCount(GW_LIST_WORLDS), 0);
}

// ---- windows and displays ---------------------------------------------------------------------

TEST_F(ClassTest, WindowClearPolygonsAreBounded) {
  qRndrOccluderClear();
  // Creating a window prints a line, which is captured here to check how it begins.
  testing::internal::CaptureStdout();
  gw_node* win = gwWindowNew();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("Window (new ", 0), 0u);
  auto* w = static_cast<gw_window*>(win->class_data);
  EXPECT_EQ(w->buffer_id, -1);
  // Fills all four polygons with four vertices each. A fifth vertex is refused with 1 but does not
  // spoil the polygon, and closing returns the polygon's index.
  for (int poly = 0; poly < 4; ++poly) {
    for (int v = 0; v < 4; ++v) {
      const qVec3 vertex = {static_cast<float>(v), 1, 5};
      ASSERT_EQ(gwWindowAddClearPolygonVertex(win, &vertex), 0);
    }
    const qVec3 fifth = {9, 9, 9};
    EXPECT_EQ(gwWindowAddClearPolygonVertex(win, &fifth), 1);
    EXPECT_EQ(gwWindowCloseClearPolygon(win), poly);
  }
  EXPECT_EQ(qErrCount("Clear polygon vertex buffer is full."), 4);
  const qRndrVertex probe[3] = {};
  // The probe is added after the four closed polygons and so makes five; the list was cleared at
  // the start for this count to hold.
  EXPECT_EQ(qRndrOccluderAdd(probe, 3), 5);  // the four closed polygons are the rasteriser's occluders
  // Vertices were given with z = 5, but the stored ones have z = 100.
  EXPECT_FLOAT_EQ(w->clear[0].vertices[3].z, 100);
  // The top bit marks a closed polygon and the low bits keep its vertex count of 4. The index
  // below uses the same bit once all four polygons are taken.
  EXPECT_EQ(w->clear[3].count, 0x80000004u);
  EXPECT_EQ(w->clear_index, 0x80000004u);
  const qVec3 more = {0, 0, 0};
  EXPECT_EQ(gwWindowAddClearPolygonVertex(win, &more), 1);
  EXPECT_EQ(gwWindowCloseClearPolygon(win), 1);
  EXPECT_EQ(qErrCount("Clear polygon buffer is full."), 2);
  gwWindowSetClearPolygon(win, 0);
  // Setting the state to 0 drops the top bit and leaves the index at 4.
  EXPECT_EQ(w->clear_index, 4u);

  int r[2];
  gwWindowSetResolution(win, 640, 480);
  gwWindowGetResolution(win, r);
  EXPECT_EQ(r[1], 480);
  EXPECT_EQ(gwWindowSetOrigin(gwDisplayNew(), 1, 1), 3);
  EXPECT_EQ(qErrCount("Bad Class Found.\n Wanted (3)\n Found (4)"), 1);
}

// ---- the world's save client ------------------------------------------------------------------

TEST_F(ClassTest, WorldFogIsSavedAndRestoredByName) {
  qSaveInit();
  int registry = 0;
  gClsSetSaveRegistry(&registry);
  gClsStartScene();
  gw_node* w = gwWorldNew();
  gwNodeSetDescription(w, "desert");
  gwWorldSetFogState(w, 1);
  gwWorldSetFogColor(w, 0.5f, 0.25f, 0.125f);
  gwWorldSetFogRange(w, 10, 900);
  gwWorldSetFogAltitude(w, 5, 50);
  gwWorldSetFogDensity(w, 0.75f);
  // Saving and loading return 1 for success, unlike the node operations, which return 0.
  ASSERT_EQ(qSaveGame("fog.kv3", 2), 1);

  // The fog values are wiped so that whatever matches after loading must have come from the file.
  gwWorldSetFogState(w, 0);
  gwWorldSetFogColor(w, 0, 0, 0);
  gwWorldSetFogRange(w, 0, 0);
  gwWorldSetFogAltitude(w, 0, 0);
  gwWorldSetFogDensity(w, 0);
  gwListFlushUpdates();
  ASSERT_EQ(qLoadGame("fog.kv3", 2), 1);
  auto* d = static_cast<gw_world*>(w->class_data);
  EXPECT_EQ(d->fog_state, 1u);
  EXPECT_VEC3_NEAR(d->fog_color, 0.5f, 0.25f, 0.125f);
  EXPECT_FLOAT_EQ(d->fog_far, 900);
  EXPECT_FLOAT_EQ(d->fog_altitude_low, 5);
  EXPECT_FLOAT_EQ(d->fog_altitude_high, 50);
  EXPECT_FLOAT_EQ(d->fog_density, 0.75f);
  // Bits 0 to 3 and bit 5 must all be set; other bits may be set as well without failing the
  // check.
  EXPECT_EQ(d->changes & 0x2Fu, 0x2Fu);  // the next update resends them
  qSaveTerm();
}

}  // namespace
