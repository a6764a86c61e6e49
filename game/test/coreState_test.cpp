// The Core state and its frame renderers over recording steps: the mission's order in every
// renderer, Escape, the renderer swap after a mode change, the mission music and the shadows.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "common/worldState.h"
#include "qClass.h"
#include "qRandom.h"
#include "qSettings.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/coreFrameSteps.h"
#include "shell/coreState.h"
#include "shell/pause.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

std::vector<std::string> gLog;
int gEscape = 0;

CoreFrameSteps recordingSteps() {
  CoreFrameSteps s{};
  s.renderCamera = [](gw_node*) { gLog.push_back("camera"); };
  s.showTarget = [](CMech*, int shown) { gLog.push_back(shown ? "show" : "hide"); };
  s.renderCockpit = [](CMech*, gw_node*) { gLog.push_back("cockpit"); };
  s.hudCameraWindows = [](CMech*) { gLog.push_back("hud windows"); };
  s.escapeDown = [] { return gEscape; };
  s.sensorPass = [] { gLog.push_back("sensors"); };
  s.missionUpdate = [](float) { gLog.push_back("mission"); };
  s.tickMech = [](float) { gLog.push_back("tick"); };
  s.hudMessagesUpdate = [] { gLog.push_back("messages"); };
  s.overlay = [](float) { gLog.push_back("overlay"); };
  s.flushEffects = [](float) { gLog.push_back("effects"); };
  s.targetUpdate = [](CMech*, float) { gLog.push_back("target"); };
  s.drawOverlays = [](CMech*, float) { gLog.push_back("overlays"); };
  s.shadowCasters = [] { gLog.push_back("shadows"); };
  s.doubledCopy = [] { gLog.push_back("double"); };
  s.editorFrame = [] { gLog.push_back("editor"); };
  s.clearFrame = [] { gLog.push_back("clear"); };
  return s;
}

// The log's entries that are the mission's part of the frame.
std::vector<std::string> missionPart() {
  std::vector<std::string> out;
  for (const std::string& e : gLog)
    if (e == "sensors" || e == "mission" || e == "tick" || e == "messages") out.push_back(e);
  return out;
}

class CoreStateTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetHalfResRender(0);
    gCoreFrameSteps = recordingSteps();
    gLog.clear();
    gEscape = 0;
  }
  void TearDown() override {
    gCoreFrameSteps = kCoreGameSteps;
    SetPilotRecord(false, -1);
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
};

// A frame whose world is not drawn (a scripted run without a display) leaves out the clear, the
// camera's view and the cockpit alone (on the device the camera's step stays, to spend the
// sprites and point the 2-D parts at the display, and the shadows go): the mission, the HUD's
// displays, the effects' queues and the overlays run as in a drawn frame, so the game plays the
// same either way.
TEST_F(CoreStateTest, AFrameNotDrawnLeavesOutOnlyTheWorldsPicture) {
  CCoreSoftwareRenderer software;
  CCoreHalfResRenderer half;
  CCoreHardwareRenderer hardware;
  const struct {
    CCoreFrameRenderer* renderer;
    std::vector<std::string> left;
  } renderers[] = {
      {&software, {"clear", "camera", "cockpit"}},
      {&half, {"clear", "camera", "cockpit"}},
      {&hardware, {"shadows", "cockpit"}},
  };
  for (const auto& [r, left] : renderers) {
    for (const bool internal : {false, true}) {
      gLog.clear();
      EXPECT_FALSE(r->Run(nullptr, internal)) << r->Name();
      std::vector<std::string> drawn = gLog;
      drawn.erase(
          std::remove_if(drawn.begin(), drawn.end(),
                         [&](const std::string& e) { return std::find(left.begin(), left.end(), e) != left.end(); }),
          drawn.end());
      gLog.clear();
      CoreSetFrameDrawn(false);
      EXPECT_FALSE(r->Run(nullptr, internal)) << r->Name();
      CoreSetFrameDrawn(true);
      EXPECT_EQ(gLog, drawn) << r->Name() << (internal ? " (cockpit)" : "");
    }
  }
}

TEST(CoreDrawsFrame, DrawsWhatIsSeenAndOneFrameInEight) {
  struct Case {
    bool skips;
    long long frame;
    bool escape;
    int wanted;
    bool drawn;
  } cases[] = {
      {false, 31, false, 0, true},  // with a display (or asked to) every frame
      {true, 1, false, 0, true},    // a mission's first second
      {true, 30, false, 0, true},  {true, 31, false, 0, false},
      {true, 39, false, 0, false}, {true, 40, false, 0, true},  // one frame in eight
      {true, 41, false, 0, false}, {true, 41, true, 0, true},   // Escape down: the pause screen's backdrop
      {true, 41, false, 1, true},                               // a picture waits
  };
  for (const Case& c : cases)
    EXPECT_EQ(CoreDrawsFrame(c.skips, c.frame, c.escape, c.wanted), c.drawn)
        << c.skips << " " << c.frame << " " << c.escape << " " << c.wanted;
}

TEST_F(CoreStateTest, EveryRendererRunsTheMissionInOneOrder) {
  CCoreSoftwareRenderer software;
  CCoreHalfResRenderer half;
  CCoreHardwareRenderer hardware;
  const std::vector<std::string> order = {"sensors", "mission", "tick", "messages"};
  for (CCoreFrameRenderer* r : std::initializer_list<CCoreFrameRenderer*>{&software, &half, &hardware}) {
    gLog.clear();
    EXPECT_FALSE(r->Run(nullptr, false)) << r->Name();
    EXPECT_EQ(missionPart(), order) << r->Name();
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "editor"), 1) << r->Name();
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "camera"), 1) << r->Name();
    // The frame is cleared once, before anything draws into it.
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "clear"), 1) << r->Name();
    EXPECT_LT(std::find(gLog.begin(), gLog.end(), "clear"), std::find(gLog.begin(), gLog.end(), "camera")) << r->Name();
    // The editor's panel and nets go over the finished world: after the camera's view and
    // the flares and transparent polygons, before the HUD and overlays.
    const auto at = [](const char* e) { return std::find(gLog.begin(), gLog.end(), e) - gLog.begin(); };
    EXPECT_GT(at("editor"), at("camera")) << r->Name();
    EXPECT_GT(at("editor"), at("effects")) << r->Name();
    EXPECT_LT(at("editor"), at("overlays")) << r->Name();
    // The half-size picture carries the flares, transparent polygons and nets to the display:
    // they are drawn into it before it is doubled.
    if (r == &half) {
      EXPECT_LT(at("effects"), at("double"));
      EXPECT_LT(at("editor"), at("double"));
    }
  }
  EXPECT_EQ(gLog.front(), "clear");
  EXPECT_EQ(gLog[1], "shadows") << "the hardware renderer clears, then updates its shadow casters";
}

// The mission's frame: the Core state turns the per-frame clearing switch off (the 2-D layers
// redraw only what changed), yet the 3-D area is cleared every frame to the display's colour, so
// that a world without sky does not keep the streaks of earlier frames above its horizon.
TEST_F(CoreStateTest, TheRenderRectangleIsClearedToTheDisplaysColourEveryFrame) {
  gClsInit();
  gClsStartScene();
  gw_node* display = gwDisplayNew();
  gwDisplaySetClearColor(display, 0.6f, 0.65f, 0.7f);
  ClearScreenBuffer(0);
  auto fillRender = [](uint16_t c) {
    ASSERT_EQ(qVidLockRenderSurface(), 0);
    auto* row = reinterpret_cast<uint8_t*>(qVidGetRenderPixels());
    for (int y = 0; y < 480; ++y, row += qVidGetRenderPitch())
      for (int x = 0; x < 640; ++x) reinterpret_cast<uint16_t*>(row)[x] = c;
    qVidUnlockRenderSurface();
  };
  // Pixels of the render surface that differ from c.
  auto countOther = [](uint16_t c) {
    int n = -1;
    if (qVidLockRenderSurface() != 0) return n;
    n = 0;
    auto* row = reinterpret_cast<const uint8_t*>(qVidGetRenderPixels());
    for (int y = 0; y < 480; ++y, row += qVidGetRenderPitch())
      for (int x = 0; x < 640; ++x) n += reinterpret_cast<const uint16_t*>(row)[x] != c;
    qVidUnlockRenderSurface();
    return n;
  };
  struct Case {
    const char* what;
    gw_node* display;
    uint16_t videoColour;
    uint16_t expected;
  } cases[] = {
      // (153, 166, 179) in 5-6-5
      {"the display node's colour", display, 0x1234, 0x9D36},
      {"no display node: the video layer's colour", nullptr, 0x1234, 0x1234},
  };
  for (const Case& c : cases) {
    OptionsSetDisplayNode(c.display);
    qVidSetClearColor(c.videoColour);
    fillRender(0xFFFF);  // last frame's streaks
    gCoreFrameSteps = kCoreGameSteps;
    gCoreFrameSteps.clearFrame();
    EXPECT_EQ(countOther(c.expected), 0) << c.what;
    EXPECT_EQ(ClearScreenBuffer(0), 0) << c.what << ": the switch is left as it was";
  }
  OptionsSetDisplayNode(nullptr);
  gClsTerminate();
}

TEST_F(CoreStateTest, EscapeAsksForAPauseBeforeTheMissionRuns) {
  gEscape = 1;
  CCoreSoftwareRenderer software;
  CCoreHalfResRenderer half;
  CCoreHardwareRenderer hardware;
  for (CCoreFrameRenderer* r : std::initializer_list<CCoreFrameRenderer*>{&software, &half, &hardware}) {
    gLog.clear();
    EXPECT_TRUE(r->Run(nullptr, false)) << r->Name();
    EXPECT_TRUE(missionPart().empty()) << r->Name();
    // Still once a frame, over the world drawn before the pause.
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "editor"), 1) << r->Name();
    EXPECT_EQ(gLog.back(), "editor") << r->Name();
  }
}

// The cockpit view: the scene is drawn with the mech hidden, then the mech shown again and its
// cockpit drawn over the scene; the HUD's camera windows come after the cockpit, whose console
// would otherwise cover them. From outside there is no cockpit and the mech stays shown.
TEST_F(CoreStateTest, InTheCockpitViewTheHudsCameraWindowsGoOverTheCockpit) {
  CCoreSoftwareRenderer software;
  CCoreHalfResRenderer half;
  CCoreHardwareRenderer hardware;
  // The steps are recorders: the mech is only handed on, never looked at.
  alignas(16) static char stand[64];
  CMech* mech = reinterpret_cast<CMech*>(stand);
  const auto at = [](const char* e) { return std::find(gLog.begin(), gLog.end(), e) - gLog.begin(); };
  const auto count = [](const char* e) { return std::count(gLog.begin(), gLog.end(), e); };
  for (CCoreFrameRenderer* r : std::initializer_list<CCoreFrameRenderer*>{&software, &half, &hardware}) {
    for (const bool internal : {true, false}) {
      SCOPED_TRACE(std::string(r->Name()) + (internal ? ", cockpit view" : ", view from outside"));
      gLog.clear();
      EXPECT_FALSE(r->Run(mech, internal));
      EXPECT_EQ(count("hud windows"), 1);
      if (!internal) {
        EXPECT_EQ(count("cockpit"), 0);
        EXPECT_EQ(count("hide"), 0);
        continue;
      }
      ASSERT_EQ(count("cockpit"), 1);
      EXPECT_LT(at("hide"), at("camera")) << "the scene is drawn without the mech";
      EXPECT_LT(at("camera"), at("cockpit"));
      EXPECT_LT(at("show"), at("cockpit")) << "the arms and the cage are drawn shown";
      EXPECT_GT(at("hud windows"), at("cockpit")) << "the cockpit covers the HUD's camera windows";
      EXPECT_LT(at("hud windows"), at("overlays"));
      EXPECT_EQ(count("hide"), count("show")) << "the mech is shown again";
    }
  }
}

TEST_F(CoreStateTest, AModeChangeSwapsTheRendererAtTheNextFrame) {
  CCoreState core;
  core.ChooseFrameRenderer();
  ASSERT_NE(core.Renderer(), nullptr);
  EXPECT_STREQ(core.Renderer()->Name(), "software");
  OptionsSetVideoMode(3);  // 320 x 240 shown doubled
  EXPECT_STREQ(core.Renderer()->Name(), "software");
  core.Frame();
  EXPECT_STREQ(core.Renderer()->Name(), "half resolution");
  EXPECT_EQ(core.frames, 1);
}

TEST_F(CoreStateTest, EscapeInANetworkGameOpensTheMessageBoxAndTheMissionRunsOn) {
  CCoreState core;
  core.ChooseFrameRenderer();
  core.CreateMessageBox();
  gEscape = 1;
  SetPilotRecord(true, 1);
  EXPECT_TRUE(core.RunCoreFrame()) << "single player: Pause";
  EXPECT_FALSE(core.MessageBox()->active);
  SetPilotRecord(true, 3);
  EXPECT_FALSE(core.RunCoreFrame()) << "multiplayer: no pause";
  EXPECT_TRUE(core.MessageBox()->active);
  gEscape = 0;
  gLog.clear();
  EXPECT_FALSE(core.RunCoreFrame());
  EXPECT_EQ(missionPart().size(), 4u);
  core.MessageBox()->Close();
}

// The network game's box takes the keys and the pointer as every box does: while it asks, the
// mouse no longer steers; the Escape that opened it answers nothing when it goes up, a second
// Escape answers Cancel, and Enter OK; each gives the mouse back to the mission.
TEST_F(CoreStateTest, TheNetworkGamesBoxAnswersEscapeAndEnterAndFreesThePointer) {
  CCoreState core;
  core.ChooseFrameRenderer();
  core.CreateMessageBox();
  SetPilotRecord(true, 3);
  qInMouseSetSteering(1);
  CPopupBox* box = core.MessageBox();
  // One frame with the key going down or up (none: 0), Escape seen by the mission when `escape`.
  const auto frame = [&](int key, bool down, int escape) {
    if (key) plInScriptKey(key, down);
    gEscape = escape;
    EXPECT_FALSE(core.RunCoreFrame());
  };
  const struct {
    int key;  // what answers the box: 0x01 Escape, 0x1C Enter
    int result;
  } answers[] = {{0x01, QTWOD_IDCANCEL}, {0x1C, QTWOD_IDOK}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.key);
    frame(0x01, true, 1);
    frame(0x01, false, 0);
    ASSERT_TRUE(box->active) << "the Escape that opened the box closed it";
    EXPECT_EQ(qInMouseGetSteering(), 0) << "the mouse steers while the box asks";
    frame(0, false, 0);
    box->result = 0;
    frame(a.key, true, a.key == 0x01);
    frame(a.key, false, 0);
    EXPECT_FALSE(box->active);
    EXPECT_EQ(box->result, a.result);
    EXPECT_EQ(qInMouseGetSteering(), 1) << "the mission did not get the mouse back";
    frame(0, false, 0);
  }
}

TEST_F(CoreStateTest, EnterWithoutAPilotsMechGoesBackToTheMenuAtOnce) {
  CCoreState core;
  SetPilotRecord(true, 1);
  SetPlayerMech(nullptr);
  EXPECT_EQ(core.Enter(), 1);
  EXPECT_EQ(core.Renderer(), nullptr) << "nothing after the switch was queued";
  EXPECT_EQ(core.active, 0);
}

TEST_F(CoreStateTest, ExitReportsTheFramesAndTheMissionTime) {
  CCoreState core;
  core.ChooseFrameRenderer();
  qTimerFrameTime = 0.25f;
  for (int i = 0; i < 3; ++i) core.Frame();
  testing::internal::CaptureStdout();
  core.Exit();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Core State: 3 frames, mission time 0.75 s\n");
  EXPECT_EQ(core.Renderer(), nullptr);
  EXPECT_EQ(core.active, 0);
}

TEST(CoreMusic, TheTrackOfAMission) {
  qSRand(7);
  for (int value = 0; value < 6; ++value) {
    const int t = CoreMusicTrack(3, 0, value);
    EXPECT_EQ(t, value % 2 + 2);
  }
  for (int i = 0; i < 50; ++i) {
    const int t = CoreMusicTrack(8, 0, 0);
    EXPECT_GE(t, 1);
    EXPECT_LE(t, 8);
  }
  EXPECT_EQ(CoreMusicTrack(1, 0, 4), 0);
  EXPECT_EQ(CoreMusicTrack(6, 2, 0), 2);
  EXPECT_EQ(CoreMusicTrack(6, 6, 0), 6) << "the last track can be asked for";
  qSRand(7);
  const int first = qRand() % 6 + 1;
  qSRand(7);
  EXPECT_EQ(CoreMusicTrack(6, 9, 0), first) << "beyond the CD: a random track";
}

TEST(CoreShadows, FadeAndGrey) {
  EXPECT_FLOAT_EQ(CoreShadowFade(60.0f * 60.0f), (10000.0f - 3600.0f) / 7500.0f);
  EXPECT_FLOAT_EQ(CoreShadowFade(2500.0f), 1.0f);
  EXPECT_FLOAT_EQ(CoreShadowFade(100.0f * 100.0f), 0.0f);
  EXPECT_EQ(CoreShadowGrey(0.0f, 1, 1, 1, -1), 255);  // no shadow: white
  EXPECT_EQ(CoreShadowGrey(1.0f, 0, 1, 1, -1), 1);    // no light: round(0.5)
  EXPECT_EQ(CoreShadowGrey(1.0f, 1, 1, 1, -1), 128);  // b = 1 / 2
  // Rounded to the nearest grey, not cut: 146.6, 179.6 and 0.6 before rounding.
  const struct {
    float fade;
    int grey;
  } rounded[] = {{(255.5f - 146.6f) / 255.0f, 147}, {(255.5f - 179.6f) / 255.0f, 180}, {(255.5f - 0.6f) / 255.0f, 1}};
  for (const auto& r : rounded) EXPECT_EQ(CoreShadowGrey(r.fade, 0, 1, 1, -1), r.grey) << r.fade;
}

// The cockpit view draws an arm in toward the eye while the pilot looks ahead, so that its pod
// shows in the lower corner; turned across the shoulders (or behind) he sees it where it hangs,
// and between the two the pull fades. The arm's aim is its own rotation and is not touched here.
TEST(CoreCockpitArms, ThePullTowardTheEyeFollowsTheLook) {
  const qVec3 eye{0, 2.6f, -1.2f}, shoulder{-3.9f, 0.3f, -0.6f};
  const float half = std::sqrt(0.5f);
  const struct {
    qVec3 look;
    float share;  // of the shoulder's distance from the eye
  } cases[] = {
      {{0, 0, -1}, 0.4f},                    // ahead
      {{0, 0, -3}, 0.4f},                    // whatever the look's length
      {{-1, 0, 0}, 1.0f},                    // across the shoulders
      {{0, 0, 1}, 1.0f},                     // behind
      {{-half, 0, -half}, 1 - 0.6f * half},  // half way round: 1 - 0.6 cos 45
      {{0, -half, -half}, 1 - 0.6f * half},  // down as much as up
      {{0, 0, 0}, 1.0f},                     // no line of sight: where it hangs
  };
  for (const auto& c : cases) {
    const qVec3 p = CockpitArmPlace(shoulder, eye, c.look);
    const qVec3 want{eye.x + (shoulder.x - eye.x) * c.share, eye.y + (shoulder.y - eye.y) * c.share,
                     eye.z + (shoulder.z - eye.z) * c.share};
    EXPECT_NEAR(p.x, want.x, 1e-3f) << c.look.x << " " << c.look.y << " " << c.look.z;
    EXPECT_NEAR(p.y, want.y, 1e-3f) << c.look.x << " " << c.look.y << " " << c.look.z;
    EXPECT_NEAR(p.z, want.z, 1e-3f) << c.look.x << " " << c.look.y << " " << c.look.z;
  }
}

}  // namespace
