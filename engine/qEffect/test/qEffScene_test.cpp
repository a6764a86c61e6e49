// Scene events: lights and their world membership, a start-animation event that waits for the
// animation it started, the screen tint reaching its end value, opacity fades, the overlay
// ripple of a zero-distance rectangle, puffer settings, and event payloads that do not fit.
#include <cmath>

#include "effFixture.h"
#include "qTwoD.h"

namespace {

// The tests load a small animation written as text, run it with frame() and check what its events
// left behind in the world, on a node, in the screen overlay or in the puffers. Several of them
// attach a NotifyLog, whose text shows when a sequence got past a waiting event. The overlay state
// belongs to the 2D module and not to a test, so the fixture resets it after the common set-up.
// The table at the end runs damaged or unresolvable events and compares the state the animation
// ends in.
class SceneTest : public EffTest {
 protected:
  void SetUp() override {
    EffTest::SetUp();
    qTwoDScreenFxReset();
  }
  int worldLights() { return static_cast<const gw_world*>(world->class_data)->light_count; }
};

TEST_F(SceneTest, LightWithFlag2AndNoNodeChangesOnlyActiveStateAndSourceKind) {
  object("lamp_post");
  // Flag 2: position relative to node 3, which does not exist.
  ASSERT_EQ(load("ANIMATIONS ((\"lamp\" root \"lamp_post\" lights (\"bulb\") sequence (\"s\" events ("
                 "(LIGHT name \"bulb\" flags 2 active 1 point 1 node 3 position (5 6 7) colour (1 0 0))"
                 " (NOP cond 3 time 5)))))"),
            0);
  QEffAnimation* a = qEffAnimFind("lamp");
  gw_node* bulb = a->lights[1].node;
  ASSERT_NE(bulb, nullptr);
  // The light is copied by value, since a pointer would show the changed fields on both sides of
  // the comparison.
  const gw_light before = *static_cast<const gw_light*>(bulb->class_data);
  run("lamp");
  frame(0.1f);
  const auto* l = static_cast<const gw_light*>(bulb->class_data);
  // The active state and the source kind are applied although the event's position cannot be
  // resolved. Its position and colour are dropped together, and the light still joins the world.
  EXPECT_TRUE(bulb->flags & GW_NODE_ACTIVE);
  EXPECT_TRUE(l->flags & GW_LIGHT_POINT);
  EXPECT_EQ(l->translate.x, before.translate.x);
  EXPECT_EQ(l->color.x, before.color.x);
  EXPECT_EQ(l->range2, before.range2);
  EXPECT_EQ(worldLights(), 1);
}

TEST_F(SceneTest, LightsAndSoundNodesJoinTheWorldOnceAndLeaveWhenTurnedOff) {
  object("lamp_post");
  ASSERT_EQ(load("ANIMATIONS ((\"lamp\" root \"lamp_post\" lights (\"bulb\") sound_nodes (\"hum\") sequence (\"s\" "
                 "events ((LIGHT name \"bulb\" active 1) (LIGHT name \"bulb\" active 1) (SOUND_NODE name \"hum\" "
                 "active 1) (SOUND_NODE name \"hum\" active 1) (NOP cond 3 time 1) (LIGHT name \"bulb\" active 0)"
                 " (SOUND_NODE name \"hum\" active 0) (NOP cond 3 time 5)))))"),
            0);
  run("lamp");
  frame(0.1f);
  // The pointer stays good for the whole test, so the counts read through it after the second
  // frame are the current ones.
  const auto* w = static_cast<const gw_world*>(world->class_data);
  // Two events turned the same light on, and it is still counted once.
  EXPECT_EQ(w->light_count, 1);
  EXPECT_EQ(w->sound_count, 1);
  // The clock is now at 1.1 s, past the one second wait, so the events that turn things off have
  // run. The five second wait after them keeps the animation running, so its end cannot be what
  // emptied the lists.
  frame(1.0f);
  EXPECT_EQ(w->light_count, 0);
  EXPECT_EQ(w->sound_count, 0);
}

TEST_F(SceneTest, WaitingStartAnimationHoldsItsSequenceUntilTheStartedOneStops) {
  object("door");
  object("bell");
  ASSERT_EQ(load("ANIMATIONS ((\"outer\" root \"door\" linked (0) sequence (\"s\" events ("
                 "(START_ANIMATION anim \"inner\" flags 0x10 slot 0) (NOTIFY code 7))))"
                 " (\"inner\" root \"bell\" sequence (\"s\" events ((NOP cond 1 time 1))))"
                 ")"),
            0);
  QEffAnimation* outer = qEffAnimFind("outer");
  QEffAnimation* inner = qEffAnimFind("inner");
  NotifyLog log;
  // The callback is set before the start, so that no notification can be missed.
  qEffAnimSetCallback(outer, NotifyLog::record, &log);
  run("outer");
  frame(0.4f);
  EXPECT_EQ(inner->state, ANIM_STATE_RUNNING);
  // While the outer sequence waits, the linked slot holds the instance it started.
  EXPECT_EQ(outer->linked[0].instance, inner);
  frame(0.4f);
  // At 0.8 s the inner animation is still inside its one second wait, so the outer one must not
  // have reached its NOTIFY.
  EXPECT_EQ(log.text, "");
  frame(0.4f);  // inner ends in this frame; outer sees it stopped in the next
  frame(0.4f);
  EXPECT_NE(inner->state, ANIM_STATE_RUNNING);
  EXPECT_EQ(log.text, "7 0");
  // The slot is cleared once the wait is over, so it does not keep pointing at a stopped
  // animation.
  EXPECT_EQ(outer->linked[0].instance, nullptr);
}

TEST_F(SceneTest, TintFromZeroAtHalfARateReachesItsEndValueAtTwoSeconds) {
  object("sky");
  ASSERT_EQ(load("ANIMATIONS ((\"flash\" root \"sky\" sequence (\"s\" events ("
                 "(TINT red (1 1 0) alpha (0 0.8 0.5) duration 2)))))"),
            0);
  QEffAnimation* a = run("flash");
  frame(1.0f);
  // The alpha values are start, end and rate: 0 + 0.5 * 1 s = 0.5.
  EXPECT_FLOAT_EQ(qTwoDOverlayTint()->strength, 0.5f);
  EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
  frame(1.0f);
  // The rate alone would give 1.0 after two seconds. The result must be the stated end value, 0.8.
  EXPECT_FLOAT_EQ(qTwoDOverlayTint()->strength, 0.8f);
  EXPECT_EQ(qTwoDOverlayTint()->colour, qVidRGBToPixel(255, 0, 0));
  EXPECT_EQ(a->state, ANIM_STATE_EXECUTED);
}

TEST_F(SceneTest, OpacityFadeChangesTheNodesOpacityNotItsModel) {
  gw_node* n = ground("ghost", 0.0f, 0, 2.0f);
  Model3D* model = n->graphics_data;
  // The flags are noted before the fade, to show afterwards that the model was not touched.
  const uint32_t modelFlags = model->flags;
  ASSERT_EQ(load("ANIMATIONS ((\"fade\" root \"ghost\" nodes (\"ghost\") sequence (\"s\" events ("
                 "(OPACITY_FADE node 1 set_start 1 set_end 1 start 1 end 0.25 rate -0.75 duration 1)))))"),
            0);
  run("fade");
  frame(0.5f);
  float opacity = 0.0f;
  int isSet = 0;
  gwObject3DGetOpacity(n, &opacity);
  gwObject3DGetOpacityIsSet(n, &isSet);
  EXPECT_EQ(isSet, 1);
  // Halfway through, the opacity is 1 - 0.75 * 0.5 = 0.625.
  EXPECT_NEAR(opacity, 0.625f, 1e-5f);
  frame(0.6f);
  gwObject3DGetOpacity(n, &opacity);
  EXPECT_FLOAT_EQ(opacity, 0.25f);
  // The fade has to stay on the node, because a change to the model would reach any other node
  // drawn with it.
  EXPECT_EQ(model->flags, modelFlags);
  EXPECT_EQ(n->graphics_data, model);
}

TEST_F(SceneTest, OpacityFadeOnANodeWithoutOpacityCompletesAtOnce) {
  object("rig");
  gw_node* cam = gwCameraNew();
  gwNodeSetDescription(cam, "cam");
  ASSERT_EQ(load("ANIMATIONS ((\"fade\" root \"rig\" nodes (\"cam\") sequence (\"s\" events ("
                 "(OPACITY_FADE node 1 start 1 end 0 rate -1 duration 10) (NOTIFY code 3)))))"),
            0);
  NotifyLog log;
  qEffAnimSetCallback(qEffAnimFind("fade"), NotifyLog::record, &log);
  run("fade");
  frame(0.1f);
  // The fade lasts 10 s, yet the NOTIFY after it arrives within 0.1 s, so the event was passed
  // over and not waited out.
  EXPECT_EQ(log.text, "3 0");
  // The camera was made by the test and not through object(), so the test deletes it.
  gwNodeDeleteTree(cam);
}

TEST_F(SceneTest, RectangleOnItsReferencePointHasAFiniteWidth) {
  object("blast");
  qVec3 ref{0, 0, 0};
  // The reference point lies on the origin, where the rectangle's object stands, so the distance
  // between them is zero.
  qEffAnimSetReferencePosition(&ref);
  ASSERT_EQ(load("ANIMATIONS ((\"shock\" root \"blast\" sequence (\"s\" events ("
                 "(RECTANGLE flags 9 x (10 20 10) y (5 5 0) base_size (100 200) height (3 3 0) value1 (1 2 1)"
                 " duration 1)))))"),
            0);
  run("shock");
  frame(0.5f);
  const qTwoDRipple* r = qTwoDOverlayRipple(0);
  ASSERT_NE(r, nullptr);
  // The x values are start, end and rate: 10 + 10 * 0.5 s = 15. The y rate is 0, so y stays at 5.
  EXPECT_EQ(r->x, 15);
  EXPECT_EQ(r->y, 5);
  // The expected limit is a quarter of the larger screen side. Without a limit, a width divided by
  // a zero distance would be infinite and could not be converted to an int.
  const float cap = 0.25f * static_cast<float>(std::max(qVidGetRenderWidth(), qVidGetRenderHeight()));
  EXPECT_LE(r->outer, static_cast<int>(cap));
  EXPECT_GE(r->outer, 0);
}

TEST_F(SceneTest, PufferSettingsReachThePuffer) {
  object("chimney");
  ASSERT_EQ(load("ANIMATIONS ((\"smoke\" root \"chimney\" puffers (\"plume\") sequence (\"s\" events ("
                 "(PUFFER name \"plume\" flags (4 0x200 0x200000) active 1 size (1 2) count 3"
                 " colour_keys ((1 1 1 1 0) (0.5 0.5 0.5 0 1)) size_keys ((0 1) (1 3)))))))"),
            0);
  run("smoke");
  frame(0.1f);
  QEffAnimation* a = qEffAnimFind("smoke");
  // Both key lists fit their room here, unlike those in the table below, so the event must pass
  // its checks.
  EXPECT_NE(a->state, ANIM_STATE_CORRUPT);
  EXPECT_EQ(gModPuffEmitterCount(), 1);
}

// Payloads whose lists or names do not fit their record make the animation corrupt.
struct DamagedCase {
  const char* name;
  // The text becomes the sole event of the animation under test.
  const char* event;
  // A record too short for its contents, or a name without its end, makes the animation corrupt.
  // An event that is whole but names something unknown or out of range does nothing, and the
  // animation runs to its end.
  uint8_t state;
};
const DamagedCase kDamaged[] = {
    // Seven colour keys: only six fit before the size keys.
    {"KeyedListPastItsRoom",
     "(PUFFER name \"p\" colour_keys ((1 1 1 1 0) (1 1 1 1 0) (1 1 1 1 0) (1 1 1 1 0) (1 1 1 1 0) (1 1 1 1 0)"
     " (1 1 1 1 0)))",
     ANIM_STATE_CORRUPT},
    {"KeyedCountPastTheRecord", "(PUFFER name \"p\" colour_keys ((1 1 1 1 0)) record_size 436)", ANIM_STATE_CORRUPT},
    {"PairedCountPastTheRecord", "(PUFFER name \"p\" size_keys ((0 1) (1 2)) record_size 552)", ANIM_STATE_CORRUPT},
    {"PufferFieldPastTheRecord", "(PUFFER name \"p\" flags 0x200000 record_size 192)", ANIM_STATE_CORRUPT},
    {"WeaponNameUnterminated", "(DETONATE weapon \"abcdefghijkl\")", ANIM_STATE_CORRUPT},
    {"LightShortOfItsPayload", "(LIGHT name \"b\" record_size 100)", ANIM_STATE_CORRUPT},
    {"MessageIndexOutOfRange", "(MESSAGE index 5)", ANIM_STATE_EXECUTED},
    {"UnknownWeaponDoesNothing", "(DETONATE weapon \"none\")", ANIM_STATE_EXECUTED},
    {"UnknownAnimationStartsNothing", "(START_ANIMATION anim \"nowhere\" slot 0)", ANIM_STATE_EXECUTED},
    {"LinkedSlotOutOfRange", "(START_ANIMATION anim \"other\" slot 9)", ANIM_STATE_EXECUTED},
    {"KeyedPathKeyPastTheRecord", "(KEYED_PATH node 1 keys ((start 0 end 1 translation (0 0 0))) record_size 60)",
     ANIM_STATE_CORRUPT},
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
class DamagedEventTest : public SceneTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedEventTest, IsCheckedAgainstItsRecord) {
  const DamagedCase& c = GetParam();
  object("thing");
  // The second animation exists so that the case with slot 9 names a real animation and fails on
  // the slot alone.
  object("other_root");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"anim\" root \"thing\" nodes (\"thing\") linked (0) sequence (\"s\" "
                             "events (") +
                 c.event + ")))(\"other\" root \"other_root\"))"),
            0);
  run("anim");
  frame(0.1f);
  // The animation is looked up by name first. If the name no longer finds it, index 1 is read,
  // which is the first animation loaded.
  EXPECT_EQ(qEffAnimFind("anim") ? qEffAnimFind("anim")->state : qEffAnimAt(1)->state, c.state);
}

INSTANTIATE_TEST_SUITE_P(Scene, DamagedEventTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
