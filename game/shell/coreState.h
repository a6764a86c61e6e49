// The Core state: runs a loaded mission. Every frame it reads input, ticks sound and runs one of
// three frame renderers (software, half-resolution, hardware), which update the mission, draw
// the camera's view and lay the HUD, the overlays and the cockpit over it. Escape pushes Pause,
// except in network games, where the in-mission message box opens over the running mission.
//
// - Core state (coreState.cpp): CCoreState owns one frame renderer (software, half-resolution or
//   hardware, chosen again at the frame after the video mode changes) and the in-mission CPopupBox.
//   A renderer only orders the frame's steps; the steps are a record of functions (CoreFrameSteps)
//   whose defaults are the game's own and which tests replace with recorders. Every renderer runs
//   SensorPass, the mission update, the pilot's mech tick and the HUD messages in that order. The
//   zoom window's view (CHudReticle::Render) goes before the main scene; the HUD's camera windows
//   step runs CHud::DrawPanels; the overlay step runs UpdateOverlays (the player mech's UpdateHud,
//   the developer overlays, the message window) and CHud::FrameUpdate. The cockpit step
//   (renderCockpit) draws the mech's arms, each at its near place for the pilot's look
//   (CockpitArmPlace), and its cockpit cage over the scene in the internal view; there the HUD's
//   camera windows come after it, as its console would cover them. The
//   mech tick is the current pilot's TickMech. The hardware
//   renderer keeps one shadow caster per registered vehicle within 100 units of the player's mech
//   (faded from 50 units), freed when the vehicle moves away, leaves the registry or the mission
//   ends. Exit writes "Core
//   State: N frames, mission time T s". Per-frame clearing (ClearScreenBuffer) stays off in a
//   mission, as the 2-D layers redraw only what changed; every renderer's first step (clearFrame)
//   clears the render rectangle alone to the colour of the mission's display node
//   (DisplaySetClearColor of the scene; the sample "c1" sets its fog's colour), so a world without
//   sky geometry keeps nothing of the earlier frames above its horizon.
#pragma once

#include <functional>
#include <memory>

#include "qGame.h"
#include "qMath.h"

class CMech;
class CPopupBox;
struct gw_node;

// ---- the steps of a frame ----------------------------------------------------------------------

// What a frame renderer calls, in the order it calls them; the defaults are the game's own and
// tests put recorders in their place. dt is the frame time.
struct CoreFrameSteps {
  // The camera's view into the rasteriser's target (the sprites queued by it culled).
  void (*renderCamera)(gw_node* camera);
  // The internal view: the target's node hidden (0) or shown (1); its cockpit and first-person
  // part subtrees through the camera.
  void (*showTarget)(CMech* target, int shown);
  void (*renderCockpit)(CMech* target, gw_node* camera);
  // The HUD's camera windows of the side and target displays.
  void (*hudCameraWindows)(CMech* target);
  // 1 when Escape is not up.
  int (*escapeDown)();
  void (*sensorPass)();
  void (*missionUpdate)(float dt);
  void (*tickMech)(float dt);
  void (*hudMessagesUpdate)();
  // The screen overlay over the render rectangle, then the stored tint.
  void (*overlay)(float dt);
  // Lens flares, sprites at the scale, the transparent queue.
  void (*flushEffects)(float spriteScale);
  void (*targetUpdate)(CMech* target, float dt);
  // The centred lines and HUD overlays, the cockpit picture, the HUD's frame update.
  void (*drawOverlays)(CMech* target, float dt);
  // Hardware only: the vehicles' shadow casters before drawing.
  void (*shadowCasters)();
  // Half resolution: the half-size picture doubled onto the display.
  void (*doubledCopy)();
  // The developer tools' frame, once per frame after the world is drawn (on a frame that asks
  // for a pause, before the renderer returns).
  void (*editorFrame)();
  // The render rectangle cleared to the display's clear colour before the camera draws (a
  // world without sky geometry leaves part of the frame uncovered).
  void (*clearFrame)();
};

// The 16-bit pixel the frame is cleared to: the colour of the display node (null: the video
// layer's clear colour as it stands).
uint16_t CoreClearPixel(gw_node* display);

// ---- frame renderers --------------------------------------------------------------------------

class CCoreFrameRenderer {
 public:
  virtual ~CCoreFrameRenderer() = default;
  // One frame with the camera's target (null: none) and the internal-view flag; true when a
  // pause is asked for (Escape).
  virtual bool Run(CMech* target, bool internal) = 0;
  virtual const char* Name() const = 0;

  // The three frames: on the 3-D device; on the software rasteriser at full resolution; on the
  // software rasteriser into the 320 x 240 picture shown doubled, with the flares, the
  // transparent polygons and the 2-D at full size.
  static bool RunHardware(CMech* target, bool internal);
  static bool RunSoftware(CMech* target, bool internal);
  static bool RunSoftwareHalfRes(CMech* target, bool internal);
};
class CCoreSoftwareRenderer : public CCoreFrameRenderer {
 public:
  bool Run(CMech* target, bool internal) override { return RunSoftware(target, internal); }
  const char* Name() const override { return "software"; }
};
class CCoreHalfResRenderer : public CCoreFrameRenderer {
 public:
  bool Run(CMech* target, bool internal) override { return RunSoftwareHalfRes(target, internal); }
  const char* Name() const override { return "half resolution"; }
};
class CCoreHardwareRenderer : public CCoreFrameRenderer {
 public:
  bool Run(CMech* target, bool internal) override { return RunHardware(target, internal); }
  const char* Name() const override { return "hardware"; }
};

// ---- the cockpit's arms ------------------------------------------------------------------------

// Where the cockpit view draws an arm whose shoulder hangs at `shoulder` in the torso's frame,
// the cockpit camera standing at `eye` and looking along `look` in that frame. Looking ahead
// (-z), the shoulder is drawn in toward the eye to under half its distance, so that the arms'
// pods and barrels reach into the lower corners of the view; as the look turns aside the pull
// fades with the cosine of the turn, and across the shoulders the arm is drawn where it hangs.
qVec3 CockpitArmPlace(const qVec3& shoulder, const qVec3& eye, const qVec3& look);

// ---- mission music and shadows ----------------------------------------------------------------

// The CD track of a mission: the "-cd" track when 0 < track <= n; else a random one of 1..n
// when n > 5, (record value mod (n - 1)) + 2 when 2 <= n <= 5; 0 (none) otherwise.
int CoreMusicTrack(int trackCount, int commandLineTrack, int recordValue);
// The shadow fade of a vehicle at squared distance d from the player's mech: 1 up to 2500,
// 0 from 10000, (10000 - d) / 7500 between.
float CoreShadowFade(float squaredDistance);
// The caster's grey for the fade and the directed light (fluctuation factor, its two
// intensities and the direction's y).
int CoreShadowGrey(float fade, float fluctuation, float intensity1, float intensity2, float directionY);

// ---- frames nobody sees ------------------------------------------------------------------------

// A scripted run without a display (the headless backend) shows its frames to nobody but the
// pictures its script takes: there the world (the scene and the cockpit) is drawn in the first
// second of a mission, in one frame of every kCoreDrawnFrameEvery, while Escape is down (the
// pause screen keeps the frame as its backdrop), while the HUD logs its layout (the cockpit's
// cover as drawn) and for half a second from a picture. Everything else of a frame (the
// mission's step, the HUD and its displays, the overlays, the effects' queues) runs in every
// frame, so the game plays the same whether its world is drawn or not.
// KORV3_DRAW_EVERY_FRAME=1 draws every frame (the benchmarks measure drawing).
constexpr int kCoreDrawnFrameEvery = 8;
constexpr int kCoreDrawnAfterPicture = 15;
bool CoreSkipsUnseenFrames();
// Whether the frame being run draws the world; the renderers ask it.
bool CoreFrameDrawn();
void CoreSetFrameDrawn(bool drawn);
// Whether the mission frame `frame` (1 for a mission's first) draws its world, given whether
// unseen frames are skipped, whether the frame is read now (Escape is down, the HUD logs its
// layout) and how many drawn frames a picture still asks for.
bool CoreDrawsFrame(bool skipsUnseen, long long frame, bool readNow, int drawnWanted);
// True when the frame presented last is a mission frame whose world was not drawn.
bool CoreLastFrameUndrawn();
// Takes a picture (runs `take`) of the frame presented last, or, when its world was not drawn,
// of the next whole frame, the game playing on meanwhile (a mission left before then: of the
// frame presented last). The frames of the next half second are drawn whole, so that pictures
// a few frames apart show the frames they ask for.
void CoreTakePicture(std::function<void()> take);
// Whether a picture waits for a whole frame (those that need not wait any more are taken).
bool CorePicturesPending();

// ---- the state -------------------------------------------------------------------------------------

class CCoreState : public CQGameState {
 public:
  CCoreState();
  ~CCoreState() override;
  void OnActivate(int activation) override;
  int Enter() override;
  int Frame() override;
  void Exit() override;
  void Suspend(int arg) override;
  void Resume(int arg) override;

  // The renderer the video layer's mode asks for (hardware, half resolution, software).
  void ChooseFrameRenderer();
  // The in-mission message box, made inactive (Enter makes it).
  void CreateMessageBox();
  // One core frame; true when a pause is asked for in a single-player game.
  bool RunCoreFrame();

  CCoreFrameRenderer* Renderer() const { return renderer_.get(); }
  CPopupBox* MessageBox() const { return popup_.get(); }
  // Gives back the message box's images while the image library is up: the program closed
  // with the state below the top (under the pause screen) never exits it.
  void ReleaseMessageBox();
  float missionTime = 0.0f;
  long long frames = 0;
  // The ground the player's mech covered in this mission, reported at exit.
  double walked = 0.0;
  qVec3 lastPlayerPosition{};
  bool playerPlaced = false;
  // The player's mech's motion state at its last frame (the report outlives a mission that the
  // pause screen unloaded before the state's exit).
  const char* playerMotion = nullptr;
  uint8_t inputSkip = 0;
  uint8_t active = 0;

 private:
  void PrepareFirstFrame();
  // Adds the player's mech's step since the last frame to the distance walked.
  void notePlayerPosition();

  std::unique_ptr<CCoreFrameRenderer> renderer_;
  std::unique_ptr<CPopupBox> popup_;
  int rendererMode_ = -1;
  bool keyLock_ = false;
};
