// The program's start-up application.
#include "boot.h"

#include <cmath>
#include <cstdio>

#include "core/plCore.h"
#include "qEffect.h"
#include "qImage.h"
#include "qInput.h"
#include "qModel.h"
#include "qRender.h"
#include "qSettings.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// The display of the start-up picture: software rendering, full screen, 640 x 480.
bool openDisplay() {
  if (qVidIsOpenQuery()) return true;
  if (qVidOpen(qUtlMainWnd, 0, 1, 5) != 0) {
    std::printf("Error opening video... ABORTING RUN\n");
    return false;
  }
  ClearScreenBuffer(1);
  qVidSetClearColor(static_cast<uint16_t>(qVidRGBToPixel(16, 40, 96)));
  return true;
}

}  // namespace

namespace {
// The start-up's own commands until the game's command table takes over.
enum : int { kCmdQuit = 1, kBootCommands = 2 };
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

}  // namespace

bool CBootState::LoadScene() {
  // The rasteriser draws into the render surface; its colours need the screen format before
  // the world hands it the fog.
  const int height = qVidGetRenderHeight();
  qRndrRect rect{0, 0, qVidGetRenderWidth(), height};
  qRndrSetTarget(qVidGetRenderPixels(), &rect, 16, qVidGetRenderPitch());
  qRndrOpen();
  if (qRndrSpanBufferOpen(height) != 0) return false;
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
  qImgLoadTextureGroup(-1);
  // The sky is the fog's colour, so that the far ground fades into it.
  const auto* w = static_cast<const gw_world*>(world->class_data);
  const float sky[3] = {w->fog_color.x * 255, w->fog_color.y * 255, w->fog_color.z * 255};
  qVidSetClearColor(static_cast<uint16_t>(qVidColorToPixel(sky)));
  ClearScreenBuffer(1);
  return true;
}

void CBootState::Render() {
  // The camera keeps its height, distance and pitch and turns round the world's centre.
  auto* c = static_cast<gw_camera*>(camera_->class_data);
  const float radius = std::sqrt(c->translate.x * c->translate.x + c->translate.z * c->translate.z);
  angle_ += kTurnRate * qTimerFrameTime;
  gwCameraSetTranslate(camera_, radius * std::sin(angle_), c->translate.y, radius * std::cos(angle_));
  gwCameraSetRotate(camera_, c->rotate.x, angle_, 0);
  if (walker_) gwObject3DSetRotate(walker_, 0, -2.0f * angle_, 0);
  // The viewer's position gates the animations; then every node's per-frame action runs.
  qVec3 eye{};
  gwCameraGetTranslate(camera_, &eye.x, &eye.y, &eye.z);
  qEffAnimSetReferencePosition(&eye);
  gwListRunActionCallbacks();
  qVidClearRenderSurface(nullptr);
  if (qVidLockRenderSurface() != 0) return;
  gwCameraRender(camera_, 0, 1);
  qVidUnlockRenderSurface();
}

void CBootState::Finish() {
  if (frames_ > 1 && lastMicros_ > firstMicros_) {
    const double seconds = static_cast<double>(lastMicros_ - firstMicros_) / 1e6;
    std::printf("Sample world: %llu frames in %.2f s, %.1f frames per second (software rasteriser, one core)\n",
                static_cast<unsigned long long>(frames_ - 1), seconds, static_cast<double>(frames_ - 1) / seconds);
  }
  library_.Close();
  // The effect instances and the animations' nodes go before the scene does.
  qEffUnloadEffectTable();
  camera_ = walker_ = nullptr;
  loaded_ = false;
}

int CBootState::Frame() {
  qInPoll(1);
  if (qInCmdState(kCmdQuit) & Q_KEY_DOWN) return 1;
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
  } else {
    // A cleared frame, shown the way the software renderer's frames are.
    qVidClearRenderSurface(nullptr);
  }
  qVidDriver.BlitRenderToDisplay(nullptr, nullptr);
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

CBootFrame::CBootFrame() : CQGameFrame("korv3") {}

bool CBootFrame::Make() {
  plRect rect{0, 0, 640, 480};
  if (!Create("Korv3Class", GetCompanyName(), rect)) return false;
  qUtlMainWnd = GetSafeHwnd();
  SetWindowText("korv3");
  return true;
}

CBootApp::CBootApp() { startState_ = &bootState_; }

CQGameFrame* CBootApp::CreateMainFrame() {
  frame_ = std::make_unique<CBootFrame>();
  if (!frame_->Make()) {
    frame_.reset();
    return nullptr;
  }
  return frame_.get();
}

int CBootApp::InitInstance() {
  if (!qLocInit("korv3Msg.dll"))
    std::fprintf(stderr, "message catalogue korv3Msg.msg not found; texts fall back to their names\n");
  if (!CQGameApp::InitInstance()) return 0;
  if (!StartEngine()) return 0;
  engineStarted_ = true;
  // Esc quits; nothing here steers, so the mouse is left to the desktop.
  qInCmdMapInit(kBootCommands, nullptr);
  qInCmdDefine(kCmdQuit, "Quit", 0x01, 0, 0, 0);
  qInReleaseMouse();
  return 1;
}

int CBootApp::ExitInstance() {
  bootState_.Finish();
  if (engineStarted_) {
    qInCmdMapTerm();
    qSettingsTerm();  // after the map: its bindings live in a setting
    ShutdownEngine();
    engineStarted_ = false;
  }
  if (frame_) {
    frame_->app_ = nullptr;
    frame_->DestroyWindow();
    m_pMainWnd = nullptr;
    frame_.reset();
  }
  qLocTerm();
  std::fflush(stdout);
  std::fflush(stderr);
  return CQGameApp::ExitInstance();
}
