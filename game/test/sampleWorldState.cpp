// The sample world seen from a circling camera.
#include "sampleWorldState.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/plCore.h"
#include "qEffect.h"
#include "qImage.h"
#include "qInput.h"
#include "qModel.h"
#include "qRender.h"
#include "qSettings.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"

namespace {

// Device 0 with its 3-D driver when the installer chose a 3-D accelerator (the low byte of
// "InstallOptions") and a usable driver exists; else the software rasteriser.
bool wantHardware() { return qInstallOptionTest(0xFF) != 0 && qVidGetDriverCount() > 0; }

// The display of the start-up picture: full screen, 640 x 480, through the 3-D device when
// chosen and it can be made, else software rendering.
bool openDisplay() {
  if (qVidIsOpenQuery()) return true;
  bool opened = false;
  if (wantHardware() && qVidSelectDevice(0) == 1) {
    opened = qVidOpen(qUtlMainWnd, 1, 1, 5) == 0;
    if (opened) {
      std::printf("Rendering: hardware, 3-D device %s (%s)\n", qVidGetDriverName(), qVidD3DRendererName());
    } else {
      std::printf("Rendering: the 3-D device could not be opened; software rasteriser instead\n");
      qVidSelectDevice(-1);
    }
  }
  if (!opened) {
    if (qVidOpen(qUtlMainWnd, 0, 1, 5) != 0) {
      std::printf("Error opening video... ABORTING RUN\n");
      return false;
    }
    std::printf("Rendering: software rasteriser\n");
  }
  ClearScreenBuffer(1);
  qVidSetClearColor(static_cast<uint16_t>(qVidRGBToPixel(16, 40, 96)));
  return true;
}

}  // namespace

namespace {
// The quit command of a command map (Alt+F4 in the game's).
enum : int { kCmdQuit = 1 };
}  // namespace

namespace {

// The sample world (tools/sampleData), as the program in bin\ names it.
const char* const kWorldFile = "qbd\\world1.qbd";
const char* const kLibraryFile = "qbd\\mechlib.qbd";
const char* const kTextureDir = "..\\data\\common\\textures";
const char* const kTextureFamily = "world";
// The sample effect table and animation file, loaded after the world as a mission loads them.
const char* const kEffectFile = "..\\data\\common\\qrdr\\effects.qrd";
const char* const kAnimFile = "qbd\\anim.qbd";
// The camera turns round the world's centre at this rate (radians per second).
constexpr float kTurnRate = 0.12f;
// Where the player's mech starts: beside the walker in the middle.
constexpr qVec3 kPlayerStart{40.0f, 0.0f, 40.0f};

// A smoke puffer over the chimney of house_a (its texture is the sample's "smoke").
gModPuffer* makeSmoke(TextureEntry* texture) {
  if (gModPuffInit() != 0) return nullptr;
  const qVec3 wind{5, 0, 2};
  GlobalWindStaticVelocity(&wind);
  GlobalWindRandomMaxSpeed(4);
  GlobalWindRandomAccel(0.5f);
  GlobalWindRandomAngVel(0.3f);
  gModPuffer* p = gModPufferNew();
  if (!p) return nullptr;
  const qVec3 at{-120, 40, 140}, up{0, 9, 0}, lo{-2, 0, -2}, hi{2, 4, 2};
  gModPufferSetPosition(p, &at);
  gModPufferSetDirection(p, &up);
  gModPufferSetRandomVelocityMin(p, &lo);
  gModPufferSetRandomVelocityMax(p, &hi);
  gModPufferSetInterval(p, 0.12f);
  gModPufferSetLifetimeMin(p, 3);
  gModPufferSetLifetimeMax(p, 4.5f);
  gModPufferSetSizeMin(p, 5);
  gModPufferSetSizeMax(p, 7);
  gModPufferSetJitter(p, 2);
  gModPufferSetDrag(p, 0.4f);
  gModPufferAddSizeKey(p, 0, 0.6f);
  gModPufferAddSizeKey(p, 1, 2.2f);
  gModPufferAddTexture(p, texture);
  gModPufferSetOn(p, 1);
  return p;
}

// The walker's shadow (hardware mode with shadows on): rendered each frame with the sun and
// the ground height under the walker, then uploaded.
void updateShadow(ShadowCaster* caster, gw_node* world, gw_node* walker) {
  if (!caster || !world || !walker) return;
  const auto* w = static_cast<const gw_world*>(world->class_data);
  qVec3 sun{0.5f, -1, 0.3f};
  for (int i = 0; i < w->light_count; ++i)
    if (w->light_data[i]->flags & GW_LIGHT_DIRECTED) sun = w->light_data[i]->world_aim;
  qVec3 at{};
  gwNodeGetWorldPosition(walker, &at);
  gw_di_result ground{};
  const float groundY = gwDIGroundHeight(world, &at, &ground) == 0 && ground.count > 0 ? ground.hits[0].point.y : 0;
  gModShadowSetPosition(caster, &at);
  if (gModShadowRender(caster, &sun, groundY) == 0) gModShadowUploadTexture(caster);
}

}  // namespace

bool CBootState::LoadScene() {
  // The rasteriser draws into the render surface; its colours need the screen format before
  // the world hands it the fog.
  qRndrRect rect{0, 0, qVidGetRenderWidth(), qVidGetRenderHeight()};
  qRndrSetTarget(qVidGetRenderPixels(), &rect, 16, qVidGetRenderPitch());
  qRndrOpen();
  // The start-up made the span buffer for the display, which the render surface fits.
  SetTextureDirectory(kTextureDir);
  qImgAddTextureArchive(kTextureFamily, 0, 0);
  gModCreateModelArray();
  gClsStartScene();
  if (gClsReadQBDFile(kWorldFile) != 0) {
    std::fprintf(stderr, "The sample world %s could not be read\n", kWorldFile);
    return false;
  }
  camera_ = gwListFindNode(GW_LIST_CAMERAS, "camera");
  gw_node* world = camera_ ? gwCameraGetWorld(camera_) : nullptr;
  if (!world) {
    std::fprintf(stderr, "The sample world %s has no camera on a world\n", kWorldFile);
    return false;
  }
  // The walker of the node-tree library stands in the middle of the world.
  if (library_.Open(kLibraryFile) && (walker_ = library_.GetTree("walker")) != nullptr) {
    gwNodeAddChild(world, walker_);
  } else {
    std::fprintf(stderr, "The walker of %s could not be read\n", kLibraryFile);
  }
  // Effects and animations, which find their nodes by name in the world just read.
  qEffAnimSetWorld(world);
  if (qEffLoadEffectTable(world, camera_, kEffectFile) != 0)
    std::fprintf(stderr, "The sample effect table %s could not be read\n", kEffectFile);
  qEffAnimSetQBDFile(kAnimFile);
  if (qEffAnimLoad() != 0) std::fprintf(stderr, "The sample animations %s could not be loaded\n", kAnimFile);
  // The world's sounds (the walker's hum) come from the sound set "world".
  // The game opens the sound system at start-up; opened here only when it has not.
  qSndOpen(nullptr, "..\\data\\common\\qrdr\\sounds.qrd", nullptr, 0);
  if (qSndLoadSet("world")) {
    const auto* ws = static_cast<const gw_world*>(world->class_data);
    for (int i = 0; i < ws->sound_count; ++i) {
      const auto* snd = static_cast<const gw_sound*>(ws->sounds[i]->class_data);
      const std::string name = snd->name;
      gwSoundSetName(ws->sounds[i], name.c_str());  // finds the sound now that it is loaded
    }
  }
  TextureEntry* smoke = TextureAdd("smoke");
  qImgLoadTextureGroup(-1);
  smoke_ = makeSmoke(smoke);
  gModShadowInit();
  if (gModGetDoShadows() && walker_ && (shadow_ = gModShadowCreate()) != nullptr) {
    gModShadowSetImageSize(shadow_, 64, 64);
    gModShadowSetNode(shadow_, walker_);
    gModShadowSetEnabled(shadow_, 1);
  }
  world_ = world;
  // The player's mech beside the walker, facing -z; the mouse is taken to steer it.
  if (player_.Load(world, camera_, kPlayerStart, 0.0f)) qInMouseInit();
  // The sky is the fog's colour, so that the far ground fades into it.
  const auto* w = static_cast<const gw_world*>(world->class_data);
  const float sky[3] = {w->fog_color.x * 255, w->fog_color.y * 255, w->fog_color.z * 255};
  qVidSetClearColor(static_cast<uint16_t>(qVidColorToPixel(sky)));
  ClearScreenBuffer(1);
  return true;
}

void CBootState::Render() {
  if (player_.Mech()) {
    // The game camera follows the player's mech.
    player_.Frame(qTimerFrameTime);
    angle_ += kTurnRate * qTimerFrameTime;
  } else {
    // The camera keeps its height, distance and pitch and turns round the world's centre.
    auto* c = static_cast<gw_camera*>(camera_->class_data);
    const float radius = std::sqrt(c->translate.x * c->translate.x + c->translate.z * c->translate.z);
    angle_ += kTurnRate * qTimerFrameTime;
    gwCameraSetTranslate(camera_, radius * std::sin(angle_), c->translate.y, radius * std::cos(angle_));
    gwCameraSetRotate(camera_, c->rotate.x, angle_, 0);
  }
  if (walker_) gwObject3DSetRotate(walker_, 0, -2.0f * angle_, 0);
  // The viewer's position gates the animations; then every node's per-frame action runs.
  qVec3 eye{};
  gwCameraGetTranslate(camera_, &eye.x, &eye.y, &eye.z);
  qEffAnimSetReferencePosition(&eye);
  gwListRunActionCallbacks();  // animations, the puffers' tick
  updateShadow(shadow_, world_, walker_);
  qVidClearRenderSurface(nullptr);
  if (qVidHardwareMode == 1) {
    gwCameraRenderHW(camera_, 0);
    qVidBeginScene();
    if (qVidDriver.FlushOverlay) qVidDriver.FlushOverlay();
    qVidEndScene();
    return;
  }
  if (qVidLockRenderSurface() != 0) return;
  threads_ = qRndrRenderThreads();
  gwCameraRender(camera_, 0, 1);
  qVidUnlockRenderSurface();
}

void CBootState::Finish() {
  if (frames_ > 1 && lastMicros_ > firstMicros_) {
    const double seconds = static_cast<double>(lastMicros_ - firstMicros_) / 1e6;
    const int threads = threads_;
    char path[64];
    if (qVidHardwareMode == 1)
      std::snprintf(path, sizeof path, "hardware, 3-D device");
    else if (threads <= 1)
      std::snprintf(path, sizeof path, "software rasteriser, one core");
    else
      std::snprintf(path, sizeof path, "software rasteriser, %d threads", threads);
    std::printf("Sample world: %llu frames in %.2f s, %.1f frames per second (%s)\n",
                static_cast<unsigned long long>(frames_ - 1), seconds, static_cast<double>(frames_ - 1) / seconds,
                path);
  }
  player_.Finish();
  gModShadowFree(shadow_);
  shadow_ = nullptr;
  gModPuffShutdown();
  smoke_ = nullptr;
  library_.Close();
  // The effect instances and the animations' nodes go before the scene does.
  qEffUnloadEffectTable();
  camera_ = walker_ = world_ = nullptr;
  loaded_ = tried_ = false;
  frames_ = 0;
  angle_ = 0;
}

int CBootState::Frame() {
  qInPoll(1);
  if (qInCmdState(kCmdQuit) & Q_KEY_DOWN) return 1;
  return DrawFrame();
}

int CBootState::DrawFrame() {
  if (!openDisplay()) return 1;
  if (!tried_) {
    tried_ = true;
    loaded_ = LoadScene();
    if (!loaded_) {
      // Nothing to show: the program ends with a status that says so.
      std::fprintf(stderr, "korv3: the start-up world cannot be shown; the program ends\n");
      std::fflush(stderr);
      plMsgPostQuit(1);
      return 0;
    }
  }
  if (loaded_) {
    Render();
    qSndUpdate(0);
  } else {
    // A cleared frame, shown the way the software renderer's frames are.
    qVidClearRenderSurface(nullptr);
  }
  if (qVidHardwareMode != 1) qVidDriver.BlitRenderToDisplay(nullptr, nullptr);
  qVidPresent(nullptr, nullptr, 0, 0);
  if (loaded_) {
    // Frames are counted from the end of the first one.
    lastMicros_ = plTimeMicros();
    if (frames_++ == 0) firstMicros_ = lastMicros_;
  } else {
    plSleepMs(10);  // nothing to draw: keep the pass rate modest
  }
  return 0;
}

// ---- the viewer state ----------------------------------------------------------------------

CSampleWorldState gSampleWorld;

namespace {
constexpr int kKeyEscape = 0x01;
}  // namespace

int CSampleWorldState::Enter() {
  // Nothing here steers: the mouse is left to the desktop.
  qInReleaseMouse();
  return 1;
}

int CSampleWorldState::Frame() {
  // Key-down commands are dispatched: the player's mech of the world takes them.
  qInPoll(1);
  if (qInKeyState(kKeyEscape) & Q_KEY_DOWN) {
    if (CQMechApp* app = qMechApp(); app && app->ConfirmExit()) return 0;
  }
  return DrawFrame();
}

void CSampleWorldState::Exit() { Finish(); }
