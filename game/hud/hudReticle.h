// The cockpit HUD's aiming reticle with its pick into the world and the lock-on cycle, and the
// camera windows: the small 3-D views of the side and target displays and the zoom window that
// follows the reticle with a magnified view.
//
// - hudReticle.*: CHudCameraWindow (window "winx" and camera node made in the mission world on
//   first render; RenderNode renders one node alone with the world's fog off and puts back the fog
//   state it found), CHudViewWindow (frame; the own-mech view with the cage off and the opacity
//   flag cleared), CHudZoomWindow (open 4.8/s, close 7/s, box grown from its centre and pushed
//   inside the window and display, round or rectangular outline, lens image by the reticle's index;
//   Render looks from the main camera toward the aim point, labels 557/558 and renders with the fog
//   starting halfway out, put back after; MaskLens / UnmaskLens around the view: a round lens masks
//   the four corners outside its circle, a 7-point fan per corner at depth 0.99 on the hardware
//   path, five occluder triangles per corner inserted into the span buffer in software
//   (HudLensCorner gives the points); a rectangular lens only clears the box's depth or the spans;
//   in software the view's light points are culled against the masked span buffer, plotted, their
//   flares drawn and the see-through queue flushed before the mask goes (EffectPasses);
//   CHudReticle::Render is its hook, called by the frame before the main scene), CHudReticle
//   (SetAim(fx, fy) -> screen point, Pick through a camera node: unprojected at 1/near and 1/far,
//   the owner's cage switched off, water soils let through, nearest hit; Step / ChooseImage the
//   lock cycle and images; camera is the node the game camera sets in its update and clears when it
//   goes).
#pragma once

#include "hud/hudParts.h"
#include "qClass.h"
#include "qTwoD.h"

class CHud;
class CMech;
class CWorldEntity;

// A window of its own on the world: scene window "winx" and camera "camx", made in the
// mission's world on first use, with a backdrop.
class CHudCameraWindow : public CQTwoDElement {
 public:
  CHudCameraWindow(int x, int y, int width, int height);
  ~CHudCameraWindow() override;
  CHudCameraWindow(const CHudCameraWindow&) = delete;
  CHudCameraWindow& operator=(const CHudCameraWindow&) = delete;

  virtual void SetRect(int x, int y, int width, int height);
  // Each edge clamped into the display shrunk by 2 pixels; the values written back.
  void SetRectClamped(int* x, int* y, int* width, int* height);
  void Show(float seconds) override;
  void Hide() override;
  void SetHud(CHud* h) {
    if (h) hud = h;
  }
  const qTwoDRect* GetRect() override { return &rect; }
  // The window and camera nodes in the given world (made once; null world: none).
  bool MakeNodes(gw_node* world);
  // The backdrop, then the node alone through the window's camera with the world's fog off;
  // the fog state found is restored.
  int RenderNode(gw_node* node);

  gw_node* window = nullptr;
  gw_node* camera = nullptr;
  gw_node* world = nullptr;
  int zone = 65535;
  qTwoDRect rect{0, 0, 0, 0};
  CHudPanel backdrop;
  CHud* hud = nullptr;
  // Fields of view, clip and level-of-detail multiplier of the camera when made.
  float fov[2]{0.8726646f, 1.0471976f};
  float clip[2]{1.0f, 500.0f};
  float lod = 1.0f;
  const char* cameraName = "camx";
};

// The camera window of the side and target displays, with its frame.
class CHudViewWindow : public CHudCameraWindow {
 public:
  CHudViewWindow(int x, int y, int width, int height);
  void SetRect(int x, int y, int width, int height) override;
  void Update(float dt) override;
  // The own-mech view of the side display: camera behind and above the mech looking at its
  // cockpit, the cage off, the opacity flag cleared, part lights on; all restored after.
  int RenderOwnMech(CMech* mech);

  CQTwoDPolyline frame;
};

class CHudZoomWindow : public CHudCameraWindow {
 public:
  CHudZoomWindow();
  void Toggle();
  // Unless closed, the box centred there.
  void SetCentre(int x, int y);
  // The box at the open fraction, grown from its centre, pushed inside the window rectangle.
  void Layout(int x, int y, int width, int height);
  void Update(float dt) override;
  void Show(float seconds) override;
  void Hide() override;
  bool IsClosed() const { return IsHidden() && open <= 0.0f; }
  // The zoom camera at the main camera's place turned toward the aim point; the label: message
  // 557 with the aimed entity's name and "%.1f" of the distance (the current target's own
  // distance when the aim is on it), else 558 with the distance.
  void AimAndLabel(gw_node* mainCamera, const qVec3& aim, float distance, CWorldEntity* aimed);
  // Unless closed: aimed and labelled, the owner's node off, the lens masked, the world through
  // the zoom camera with the fog starting halfway out (the fog range found put back).
  int Render(gw_node* mainCamera, const qVec3& aim, float distance, CWorldEntity* aimed);
  // After the software view, while the lens is still masked: the sprites it queued from
  // firstSprite on culled, flares collected, sprites plotted, flares drawn, the see-through
  // queue flushed.
  void EffectPasses(int firstSprite);
  // The lens image's frame (the reticle's image index; -1 none).
  void SetLensFrame(int index);
  // Before the view: a round lens masks the box's four corners outside the circle (hardware:
  // the box's depth cleared, then a 7-point fan per corner at depth 0.99; software: the span
  // buffer reset, then five occluder triangles per corner); a rectangular lens only clears the
  // box's depth or the spans.
  void MaskLens(bool hardware);
  // After the view: the box's depth or the spans cleared again.
  void UnmaskLens(bool hardware);

  bool round = false;
  float open = 0.0f;
  int nominal[2]{90, 90};
  int centre[2]{0, 0};
  CMechText label;
  CBlinkImage lens;
  CQTwoDCircle circle;
  CQTwoDPolyline box;
  int shownFrame = -1;
};

class CHudReticle : public CQTwoDImage {
 public:
  enum Lock { IDLE, STARTING, LOCKING, LOCKED, CANCELLED };
  enum Index { OFF, ON, OVER, CANT, UNEVALUATED = 5 };
  static constexpr float kLockTime = 0.6f;
  static constexpr float kLockHold = 3.5f;

  CHudReticle(const char* lockImage, const char* idleImage);
  ~CHudReticle() override;

  void SetHud(CHud* hud);
  // Aim offsets in -1 .. 1 from the display centre: the image moves there, the pick runs
  // through the camera and the zoom window follows.
  void SetAim(float fx, float fy);
  // The pick at a screen point through a camera in a world; the owner's cockpit cage is not
  // hit and surfaces of see-through material (water) let the aim through.
  void Pick(gw_node* camera, gw_node* world, int sx, int sy);
  // The aim hit (node null when nothing); *distance = the aim distance.
  const gw_di_hit* GetTarget(float* distance);
  void GetPosition(int* px, int* py) const {
    *px = x;
    *py = y;
  }
  void ResetLock();
  // The lock cycle and the image (see the HUD's update).
  void UpdateLock(bool lockAllowed);
  // One step of the lock cycle: f = everything a lock needs holds; ecm: the target carries
  // "ecm" (twice the lock time). Whether locked.
  bool Step(bool f, bool inRange, bool ecm);
  // The image after a step: 1 locked, else by the lock state and what the aim hit.
  void ChooseImage(bool locked, bool aimInRange);
  void Update(float dt) override;
  void Show(float seconds) override;
  void Hide() override;
  void SetIndex(int index);
  // Before the main scene: the zoom window's view.
  int Render(int frame);

  // The camera the pick looks through (the game camera gives it).
  gw_node* camera = nullptr;
  CHudZoomWindow zoom;
  qVec3 aimPoint{};
  int index = OFF;
  bool keepImage = false;
  Image* images[4]{};
  float aimDistance = 0.0f;
  gw_di_hit hit{};
  int lock = IDLE;
  float lockTimer = kLockTime;
  CHud* hud = nullptr;
};

// The screen point of an aim offset: W / 2 + truncate(W / 2 x f).
int HudAimToScreen(int size, float f);
// The round lens's mask of corner k (0 .. 3) of the box: six points along the quarter circle,
// pi / 10 apart, then the box's corner (x right for even k, y down for k < 2).
void HudLensCorner(const qTwoDRect& box, int k, float points[7][2]);
