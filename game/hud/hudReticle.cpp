// The reticle, its pick and lock cycle, and the camera windows.
#include "hud/hudReticle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/options.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "hud/hud.h"
#include "mech/mech.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qImage.h"
#include "qMath.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/nodeObjectRef.h"
#include "world/sensors.h"

namespace {
// Aims the reticle, finds what lies under it, runs the missile lock and draws the extra 3-D views
// in camera windows. SetAim turns an aim from -1 to 1 into pixels and calls Pick, which leaves the
// hit, its point and its distance in the reticle; UpdateLock and ChooseImage read these to step
// the lock and choose the picture, and Render hands them to the zoom window. The camera windows
// make their scene nodes at the first rendering in a world and make them again when the world
// changes. Rendering changes shared state such as fog, active flags and depth for a moment, so
// each change is paired with its undoing.
uint16_t green() { return uint16_t(qVidRGBToPixel(1, 162, 31)); }

// Surfaces whose soil is the mission's water let the aim through.
bool seeThrough(const Material* m) { return m && TerrainMaterialOfSoil(m->soil) == 1; }

bool nodeActive(gw_node* n) { return n && (n->flags & GW_NODE_ACTIVE) != 0; }

// Null for other node classes, whose class_data must not be read as an object.
gw_object3d* object3d(gw_node* n) {
  return n && n->class_type == GW_CLASS_OBJECT3D ? static_cast<gw_object3d*>(n->class_data) : nullptr;
}
}  // namespace

int HudAimToScreen(int size, float f) {
  // Only a NaN differs from itself; it becomes the centre, since clamp would let it through.
  if (!(f == f)) f = 0.0f;
  f = std::clamp(f, -1.0f, 1.0f);
  // With a size of 800, -1 gives 0, 0.5 gives 600 and 1 gives 800.
  return size / 2 + int(float(size / 2) * f);
}

// ---- camera windows -----------------------------------------------------------------------------

CHudCameraWindow::CHudCameraWindow(int px, int py, int w, int h) {
  // No nodes exist yet, so this only stores the rectangle. MakeNodes applies it to the window
  // later.
  SetRect(px, py, w, h);
  CQTwoDElement::Hide();
}

CHudCameraWindow::~CHudCameraWindow() {
  // The camera is not a child of the window, so each tree has to be deleted by itself.
  if (camera) gwNodeDeleteTree(camera);
  if (window) gwNodeDeleteTree(window);
}

namespace {
// The window node's active flag follows the element. The scene graph's active setter takes no
// window nodes (it refuses them with an error, every frame the element shows or hides), so the
// flag is switched here.
void setWindowActive(gw_node* window, bool on) {
  if (on)
    window->flags |= GW_NODE_ACTIVE;
  else
    window->flags &= ~GW_NODE_ACTIVE;
}
}  // namespace

bool CHudCameraWindow::MakeNodes(gw_node* inWorld) {
  // Nodes belong to one world. The same world keeps them; another one, as after a mission change,
  // has the old pair deleted and a new pair made.
  if (window && world == inWorld) return true;
  if (camera) gwNodeDeleteTree(camera);
  if (window) gwNodeDeleteTree(window);
  window = camera = nullptr;
  world = inWorld;
  if (!world) return false;
  window = gwWindowNew();
  camera = gwCameraNew();
  if (!window || !camera) return false;
  gwNodeSetDescription(window, "winx");
  gwNodeSetDescription(camera, cameraName);
  // The camera stands alone, tied to its window by reference: under the window node its
  // place would not reach the world (the ancestor walk knows no window) and the view would
  // be drawn from the world's origin.
  gwCameraSetWorld(camera, world);
  gwCameraSetWindow(camera, window);
  gwCameraSetFOV(camera, fov[0], fov[1]);
  gwCameraSetNearFarClip(camera, clip[0], clip[1]);
  gwCameraSetLODMultiplier(camera, lod);
  // The stored rectangle and the hidden state are applied now, because SetRect, Show and Hide had
  // no window to act on before this.
  SetRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  setWindowActive(window, !IsHidden());
  return true;
}

void CHudCameraWindow::SetRect(int px, int py, int w, int h) {
  rect = {px, py, px + w, py + h};
  if (window) {
    gwWindowSetResolution(window, w, h);
    gwWindowSetOrigin(window, px, py);
  }
}

void CHudCameraWindow::SetRectClamped(int* px, int* py, int* w, int* h) {
  const int W = OptionsGetDisplayWidth(), H = OptionsGetDisplayHeight();
  // The inner max keeps the bounds in order on a tiny display, as clamp is undefined when the
  // lower bound exceeds the upper.
  int l = std::clamp(*px, 2, std::max(2, W - 2)), t = std::clamp(*py, 2, std::max(2, H - 2));
  // The far edges are clamped apart from the near ones, so an overhanging window is cut. On an 800
  // wide display, x -10 and width 100 become x 2 and width 88, and the caller's values are updated
  // to match.
  int r = std::clamp(*px + *w, l, std::max(l, W - 2)), b = std::clamp(*py + *h, t, std::max(t, H - 2));
  *px = l;
  *py = t;
  *w = r - l;
  *h = b - t;
  SetRect(l, t, *w, *h);
}

void CHudCameraWindow::Show(float seconds) {
  CQTwoDElement::Show(seconds);
  if (window) setWindowActive(window, true);
}

void CHudCameraWindow::Hide() {
  CQTwoDElement::Hide();
  if (window) setWindowActive(window, false);
}

int CHudCameraWindow::RenderNode(gw_node* node) {
  if (!node || !camera) return 1;
  backdrop.Update(0.0f);
  uint32_t fog = 0;
  const bool hadFog = world && gwWorldGetFogState(world, &fog) == 0;
  // Fog is off only for this one node. It is touched only if its state could be read, so that
  // there is a value to put back.
  if (hadFog) gwWorldSetFogState(world, 0);
  const int result = gwCameraRenderNode(camera, node, OptionsGetHardware());
  // The fog state found is put back (it was switched on even when it had been off).
  if (hadFog) gwWorldSetFogState(world, fog);
  return result;
}

CHudViewWindow::CHudViewWindow(int px, int py, int w, int h) : CHudCameraWindow(px, py, w, h) {
  frame.colour = green();
  backdrop.SetColourRGB(0, 64, 0);
  backdrop.SetOpacity(PanelOpacity());
  // During the base constructor only the base's SetRect could run, so the backdrop and the frame
  // get their layout here.
  SetRect(px, py, w, h);
}

void CHudViewWindow::SetRect(int px, int py, int w, int h) {
  CHudCameraWindow::SetRect(px, py, w, h);
  backdrop.SetPosition(px, py);
  backdrop.SetSize(w, h);
  // The count is reset so that the frame is described afresh. The fifth point repeats the first
  // and closes the outline.
  frame.pointCount = 0;
  frame.SetPoint(0, px, py);
  frame.SetPoint(1, px + w, py);
  frame.SetPoint(2, px + w, py + h);
  frame.SetPoint(3, px, py + h);
  frame.SetPoint(4, px, py);
}

void CHudViewWindow::Update(float dt) {
  if (!IsHidden()) frame.Update(dt);
}

int CHudViewWindow::RenderOwnMech(CMech* mech) {
  gw_node* node = mech ? mech->GetNode() : nullptr;
  if (!node) return 1;
  if (!MakeNodes(GetMissionWorld())) return 1;
  RefreshNodeMatrix(node);
  const float h = mech->height;
  // Behind and above the mech, turned toward its cockpit.
  const qVec3 at = *mech->GetTargetWorldPosition();
  // The default holds if GetForwardXZ leaves the vector untouched.
  qVec3 fwd{0, 0, -1};
  mech->GetForwardXZ(&fwd);
  // The eye stands 13 units behind and a quarter of the height above the point it looks at. For a
  // height of 12 it is at +15 and looks at +12, so the view tilts down by about 13 degrees.
  const qVec3 eye{at.x - fwd.x * 13.0f, at.y + 1.25f * h, at.z - fwd.z * 13.0f};
  const qVec3 look{at.x, at.y + h, at.z};
  const float dx = look.x - eye.x, dy = look.y - eye.y, dz = look.z - eye.z;
  gwCameraSetTranslate(camera, eye.x, eye.y, eye.z);
  // Pitch comes from the rise over the ground distance. The yaw is 0 when looking along -z and a
  // quarter turn when looking along -x.
  gwCameraSetRotate(camera, std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(-dx, -dz), 0.0f);
  // Remembers whether the cage was on, so that a cage already off is not switched on afterwards.
  const bool cageOff = mech->hudCage && nodeActive(mech->hudCage);
  if (cageOff) gwNodeSetActive(mech->hudCage, 0);
  gw_object3d* o = object3d(node);
  // Only this one bit is saved and later put back by OR, so the other flags survive whatever the
  // rendering does to them.
  const uint32_t opacity = o ? o->flags & GW_OBJ_OPACITY_SET : 0;
  if (o) o->flags &= ~GW_OBJ_OPACITY_SET;
  // From here to the restoring lines there must be no early return, or the tint, the opacity flag
  // and the cage would stay changed in the main view.
  mech->SetDamageTint(true);
  const int r = RenderNode(node);
  mech->SetDamageTint(false);
  if (o) o->flags |= opacity;
  if (cageOff) gwNodeSetActive(mech->hudCage, 1);
  return r;
}

// ---- zoom window --------------------------------------------------------------------------------

namespace {
// The order must match the reticle's images, because CHudReticle::Update passes its index straight
// to SetLensFrame.
const char* const kLensFrames[4] = {"hud_zoomoff", "hud_zoomon", "hud_zoomover", "hud_zoomcant"};
}

CHudZoomWindow::CHudZoomWindow()
    : CHudCameraWindow(10, 370, 90, 90), lens(kLensFrames, 4, 0.0f, 0, 0), circle(0, 0, 45, green(), nullptr) {
  cameraName = "zoomcam";
  // 0.08726646 is 5 degrees in radians, the narrow angle that makes the view a magnified one.
  fov[0] = fov[1] = 0.08726646f;
  lod = 10.0f;
  lens.centred = 1;
  box.colour = green();
  label.Hide();
}

void CHudZoomWindow::Toggle() {
  // Tests the element's state and not how far the window is open, so a toggle during closing opens
  // it again from its present size.
  if (IsHidden())
    Show(-1.0f);
  else
    Hide();
}

void CHudZoomWindow::Show(float seconds) {
  CHudCameraWindow::Show(seconds);
  // The label stays away during the opening; Update shows it once the window is fully open.
  label.Hide();
}

void CHudZoomWindow::Hide() {
  CHudCameraWindow::Hide();
  label.Hide();
}

void CHudZoomWindow::SetCentre(int cx, int cy) {
  // The centre is stored even while the window is closed, so that it opens at the latest aim.
  centre[0] = cx;
  centre[1] = cy;
  if (IsClosed()) return;
  Layout(cx - nominal[0] / 2, cy - nominal[1] / 2, nominal[0], nominal[1]);
}

void CHudZoomWindow::Layout(int px, int py, int width, int height) {
  // The size follows the opening, with at least 2 pixels each way. At half open a width of 90
  // becomes 45, and the shift of 22 below keeps the window centred.
  int w = std::max(2, int(float(width) * open)), h = std::max(2, int(float(height) * open));
  px += (width - w) / 2;
  py += (height - h) / 2;
  // Pushed inside the window rectangle (and the display less its 2-pixel border), never cut.
  int left = 2, top = 2, right = OptionsGetDisplayWidth() - 2, bottom = OptionsGetDisplayHeight() - 2;
  // An empty window rectangle is ignored and the display's border alone limits the place.
  if (const ViewRect* r = OptionsGetWindowRect(); r && r->right > r->x && r->bottom > r->y) {
    left = std::max(left, r->x);
    top = std::max(top, r->y);
    right = std::min(right, r->right);
    bottom = std::min(bottom, r->bottom);
  }
  // The max is outermost, so the left and top edges win if the window does not fit. With right at
  // 798 and a width of 90, a px of 760 moves back to 708.
  px = std::max(left, std::min(px, right - w));
  py = std::max(top, std::min(py, bottom - h));
  // The values come back as they were finally used, and the lens, label and border below are
  // placed from them.
  SetRectClamped(&px, &py, &w, &h);
  lens.SetPosition(px + w / 2, py + h / 2);
  label.SetPosition(px - 1, py + h + 1);
  if (round) {
    circle.SetPosition(px + w / 2, py + h / 2);
    circle.SetRadius(w / 2);
  } else {
    box.pointCount = 0;
    // The border runs one pixel outside the view, so the picture does not cover it.
    box.SetPoint(0, px - 1, py - 1);
    box.SetPoint(1, px + w, py - 1);
    box.SetPoint(2, px + w, py + h);
    box.SetPoint(3, px - 1, py + h);
    box.SetPoint(4, px - 1, py - 1);
  }
}

void CHudZoomWindow::AimAndLabel(gw_node* mainCamera, const qVec3& aim, float distance, CWorldEntity* aimed) {
  float ex = 0, ey = 0, ez = 0;
  if (mainCamera) gwCameraGetTranslate(mainCamera, &ex, &ey, &ez);
  if (camera) {
    const float dx = aim.x - ex, dy = aim.y - ey, dz = aim.z - ez;
    // The zoom camera shares the main camera's eye and is only turned toward the aim point.
    // Without a main camera the eye is the world's origin.
    gwCameraSetTranslate(camera, ex, ey, ez);
    gwCameraSetRotate(camera, std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(-dx, -dz), 0.0f);
  }
  // The target's own distance when the aim is on the owner's current target.
  CMech* owner = hud ? hud->GetMech() : nullptr;
  SensorContact* target = owner ? owner->currentTarget : nullptr;
  // The contact's own distance replaces the picked one, which is measured to the point hit on the
  // surface.
  if (aimed && target && target->GetEntity() == aimed) distance = target->GetDistance();
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", double(distance));
  const char* name = aimed ? aimed->GetDisplayName() : nullptr;
  // An entity with a null or empty name gets the text that takes the distance alone.
  if (name && *name)
    label.Print(557, name, number);
  else
    label.Print(558, number);
}

int CHudZoomWindow::Render(gw_node* mainCamera, const qVec3& aim, float distance, CWorldEntity* aimed) {
  // A closed window counts as success with nothing to draw, while a missing mission world gives 1.
  if (IsClosed()) return 0;
  if (!MakeNodes(GetMissionWorld())) return 1;
  if (mainCamera) {
    float n = 1.0f, f = 500.0f;
    gwCameraGetNearFarClip(mainCamera, &n, &f);
    // The clip planes follow the main camera, so both views reach equally far. The values 1 and
    // 500 stand if they are not filled in.
    gwCameraSetNearFarClip(camera, n, f);
  }
  AimAndLabel(mainCamera, aim, distance, aimed);
  CMech* owner = hud ? hud->GetMech() : nullptr;
  gw_node* ownNode = owner ? owner->GetNode() : nullptr;
  const bool ownWasOn = nodeActive(ownNode);
  // The eye is inside the player's own mech, whose parts would otherwise block the view. It is
  // switched on again below only if it was on before.
  if (ownWasOn) gwNodeSetActive(ownNode, 0);
  // The view's fog starts halfway out; the range found is put back.
  float fogNear = 0, fogFar = 0;
  const bool fog = world && gwWorldGetFogRange(world, &fogNear, &fogFar) == 0;
  // A fog range of 100 to 500 becomes 300 to 500 for this view.
  if (fog) gwWorldSetFogRange(world, (fogNear + fogFar) * 0.5f, fogFar);
  const bool hardware = OptionsGetHardware() != 0;
  // The mask has to be in place before the scene is drawn, since it works by hiding what falls
  // behind it.
  MaskLens(hardware);
  int r = 0;
  if (hardware) {
    r = gwCameraRenderHW(camera, 0);
  } else {
    // The number of sprites before the view is drawn marks where its own begin, so that
    // EffectPasses culls and collects from there on.
    const int first = qRndrSpriteCount();
    r = gwCameraRender(camera, 0, 0);
    if (r == 0) EffectPasses(first);
  }
  UnmaskLens(hardware);
  if (fog) gwWorldSetFogRange(world, fogNear, fogFar);
  if (ownWasOn) gwNodeSetActive(ownNode, 1);
  return r;
}

void CHudZoomWindow::EffectPasses(int firstSprite) {
  // The light points the view queued that the lens or the scene hides go; the rest are
  // plotted, their flares drawn through the zoom camera's view, and the flares' squares
  // flushed with the see-through polygons.
  qRndrCullSprites(firstSprite);
  if (camera) {
    gwCameraUpdateView(camera);
    // The class is checked before the cast, because class_data holds a camera only for camera
    // nodes.
    if (camera->class_type == GW_CLASS_CAMERA) gModSetView(static_cast<gw_camera*>(camera->class_data));
  }
  qRndrCollectFlares(firstSprite);
  qRndrFlushSprites(0, 1.0f);
  qRndrDrawFlares();
  qRndrFlushTransparent();
}

// Gives the area between the box's corner k and the ellipse inside the box: six points along a
// quarter arc, then the corner itself. Corners 0 to 3 are lower right, lower left, upper right and
// upper left.
void HudLensCorner(const qTwoDRect& box, int k, float points[7][2]) {
  const float rx = float(box.right - box.left) * 0.5f, ry = float(box.bottom - box.top) * 0.5f;
  const float cx = float(box.left) + rx, cy = float(box.top) + ry;
  const float sx = k % 2 == 0 ? 1.0f : -1.0f, sy = k < 2 ? 1.0f : -1.0f;
  for (int i = 0; i < 6; ++i) {
    // Steps of 18 degrees, from 0 to 90. For a box from 0 to 90 and k 0, the arc runs from (90,
    // 45) to (45, 90) and the corner is (90, 90).
    const float a = float(i) * 0.31415927f;
    points[i][0] = cx + sx * std::cos(a) * rx;
    points[i][1] = cy + sy * std::sin(a) * ry;
  }
  points[6][0] = cx + sx * rx;
  points[6][1] = cy + sy * ry;
}

namespace {

// The inverse depth of the lens's occluders: nearer than anything a camera draws.
constexpr float kLensOccluderW = 1000.0f;

VidRect boxOf(const qTwoDRect& r) { return VidRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

void CHudZoomWindow::MaskLens(bool hardware) {
  if (hardware) {
    const VidRect z = boxOf(rect);
    // Depth left by the main view inside this rectangle would hide parts of the zoomed scene.
    qVidClearZBuffer(&z);
    // A driver may have no polygon call; the view then fills its whole rectangle.
    if (!round || !qVidDriver.DrawScreenPolygon) return;
    qVidBeginScene();
    for (int k = 0; k < 4; ++k) {
      float p[7][2];
      HudLensCorner(rect, k, p);
      VidPoint3 fan[7];
      for (int i = 0; i < 7; ++i) fan[i] = {p[i][0], p[i][1], 0.99f};
      qVidDriver.DrawScreenPolygon(fan, 7);
    }
    qVidEndScene();
    return;
  }
  // Clears what the main view has covered. A square window needs no more, a round one gets its
  // four corners blocked next.
  qRndrSpanBufferReset();
  if (!round) return;
  for (int k = 0; k < 4; ++k) {
    float p[7][2];
    HudLensCorner(rect, k, p);
    // A mirrored corner walks the arc the other way round: the triangles keep one winding.
    const bool mirrored = (k % 2 == 0) != (k < 2);
    for (int i = 0; i < 5; ++i) {
      // Corners 1 and 2 are mirrored on one axis and swap a and b; 0 and 3 are mirrored on none or
      // both and keep the order. Each triangle joins the corner to two neighbouring arc points.
      const int a = mirrored ? i + 1 : i, b = mirrored ? i : i + 1;
      const qRndrVertex tri[3] = {
          {p[6][0], p[6][1], kLensOccluderW}, {p[a][0], p[a][1], kLensOccluderW}, {p[b][0], p[b][1], kLensOccluderW}};
      qRndrInsertOccluder(tri, 3);
    }
  }
}

void CHudZoomWindow::UnmaskLens(bool hardware) {
  if (hardware) {
    const VidRect z = boxOf(rect);
    // The mask must not outlast the view, or its corners would hide whatever is drawn there next.
    qVidClearZBuffer(&z);
  } else {
    qRndrSpanBufferReset();
  }
}

void CHudZoomWindow::SetLensFrame(int index) {
  shownFrame = index;
  // An index outside the four frames is recorded in shownFrame but leaves the lens as it was.
  if (index >= 0 && index < 4) lens.SetFrame(index);
}

void CHudZoomWindow::Update(float dt) {
  // Opening fully takes about 0.21 seconds and closing about 0.14. A hidden window is still laid
  // out and drawn until it has closed.
  open += IsHidden() ? -7.0f * dt : 4.8f * dt;
  open = std::clamp(open, 0.0f, 1.0f);
  if (IsClosed()) return;
  SetCentre(centre[0], centre[1]);
  // The exact comparison works because the clamp above yields exactly 1. Lens and label wait for
  // the full size.
  if (open == 1.0f && !IsHidden()) {
    lens.Update(dt);
    label.Show(-1.0f);
    label.Update(dt);
  }
  if (round)
    circle.Update(dt);
  else
    box.Update(dt);
}

// ---- reticle ------------------------------------------------------------------------------------

CHudReticle::CHudReticle(const char* lockImage, const char* idleImage) : CQTwoDImage(1) {
  // The order must match the index values: idle for OFF, lock for ON, then OVER and CANT.
  const char* names[4] = {idleImage, lockImage, "ret_over", "ret_cant"};
  for (int i = 0; i < 4; ++i) images[i] = qImgLibraryGet(names[i]);
  SetImage(images[OFF]);
  // Set directly, because SetIndex compares with the former index and returns when nothing
  // changes.
  index = OFF;
  CQTwoDElement::Show(-1.0f);
  zoom.Hide();
  SetPosition(OptionsGetDisplayWidth() / 2, OptionsGetDisplayHeight() / 2);
}

CHudReticle::~CHudReticle() {
  // The shown picture is one of those released below, so the pointer is dropped first and the base
  // class is not left holding it.
  image = nullptr;
  for (Image*& i : images)
    if (i) i = qImgLibraryRelease(i);
}

void CHudReticle::SetHud(CHud* h) {
  hud = h;
  zoom.SetHud(h);
  // A lock built up under the former HUD does not carry over, and its alert sounds stop.
  ResetLock();
}

void CHudReticle::SetIndex(int i) {
  if (i == index) return;
  index = i;
  // With keepImage the index still changes and reaches the zoom lens; only the reticle's own
  // picture stays.
  if (!keepImage && i >= 0 && i < 4) SetImage(images[i]);
}

void CHudReticle::SetAim(float fx, float fy) {
  const int sx = HudAimToScreen(OptionsGetDisplayWidth(), fx);
  const int sy = HudAimToScreen(OptionsGetDisplayHeight(), fy);
  SetPosition(sx, sy);
  Pick(camera, GetMissionWorld(), sx, sy);
  zoom.SetCentre(sx, sy);
}

void CHudReticle::Pick(gw_node* cam, gw_node* world, int sx, int sy) {
  float nearClip = 1.0f, farClip = 1000.0f;
  if (cam) gwCameraGetNearFarClip(cam, &nearClip, &farClip);
  // Written as a negation so that a NaN is replaced as well. Both planes are divided by below, so
  // they must be above 0, and far must lie beyond near.
  if (!(nearClip > 0.0f)) nearClip = 1.0f;
  if (!(farClip > nearClip)) farClip = nearClip + 1.0f;
  float px = float(sx), py = float(sy);
  // At half resolution the view has half as many pixels each way, so screen point (400, 300) is
  // (200, 150) in it.
  if (OptionsGetHalfResRender()) {
    px *= 0.5f;
    py *= 0.5f;
  }
  // The third value is the inverse depth: planes at 1 and 500 give 1 and 0.002. Unprojected, the
  // two points become the ends of the aiming ray.
  qVec3 screen[2] = {{px, py, 1.0f / nearClip}, {px, py, 1.0f / farClip}};
  qVec3 ends[2]{};
  if (cam) {
    qMat34 level;
    // The push and pop keep the view's matrices from staying on the stack after the pick.
    qMatPush(&level);
    gwCameraUpdateView(cam);
    if (cam->class_type == GW_CLASS_CAMERA) gModSetView(static_cast<gw_camera*>(cam->class_data));
    qViewUnproject(screen, ends, 2);
    qMatPop();
  }
  const qVec3& p0 = ends[0];
  const qVec3& p1 = ends[1];
  CMech* owner = hud ? hud->GetMech() : nullptr;
  gw_node* cage = owner ? owner->hudCage : nullptr;
  gw_di_result result{};
  int found = -1;
  // A view with no size (no display yet) unprojects to no ray at all: nothing to pick.
  const bool ray = std::isfinite(p0.x + p0.y + p0.z + p1.x + p1.y + p1.z);
  if (cam && world && ray) {
    // The cockpit cage never takes the aim.
    const int cageWas = cage ? nodeActive(cage) : 0;
    if (cage && cageWas) gwNodeSetActive(cage, 0);
    const int none = gwDISegment(world, &result, p0.x, p0.y, p0.z, p1.x, p1.y, p1.z);
    if (cage && cageWas) gwNodeSetActive(cage, 1);
    float best = 0.0f;
    for (int i = 0; none == 0 && i < result.count; ++i) {
      const gw_di_hit& h = result.hits[i];
      // Skipping water lets the aim reach what lies beneath it.
      if (seeThrough(h.material)) continue;
      const float dx = h.point.x - p0.x, dy = h.point.y - p0.y, dz = h.point.z - p0.z;
      const float d = dx * dx + dy * dy + dz * dz;
      // The nearest hit is searched for, so the order of the results does not matter. Squared
      // distances are enough for comparing.
      if (found < 0 || d < best) {
        best = d;
        found = i;
      }
    }
  }
  if (found < 0) {
    // A miss leaves a made-up hit at the far end of the ray with no node. ChooseImage and Render
    // take the null node as nothing under the aim.
    hit = gw_di_hit{};
    hit.normal = {0.0f, 1.0f, 0.0f};
    hit.point = p1;
    hit.distance = farClip;
    aimDistance = farClip;
  } else {
    hit = result.hits[found];
    const float dx = hit.point.x - p0.x, dy = hit.point.y - p0.y, dz = hit.point.z - p0.z;
    // Measured from the ray's start on the near plane, not from the eye.
    aimDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  aimPoint = hit.point;
}

const gw_di_hit* CHudReticle::GetTarget(float* distance) {
  if (distance) *distance = aimDistance;
  // Points to the reticle's own hit, which the next Pick overwrites; copy what must last longer.
  return &hit;
}

void CHudReticle::ResetLock() {
  lock = IDLE;
  lockTimer = kLockTime;
  CMech::StopAlert(0, false);
  CMech::StopAlert(12, false);
}

void CHudReticle::UpdateLock(bool lockAllowed) {
  CMech* owner = hud ? hud->GetMech() : nullptr;
  CWeaponSet* set = owner ? owner->weaponSet : nullptr;
  const CWeapon* w = set ? set->GetSelectedWeapon() : nullptr;
  // Without a weapon the range is 0, so nothing counts as in range and a lock cannot begin.
  const float range = w ? w->GetRange() : 0.0f;
  const bool lockWeapon = set && set->SelectedIsLockOn() && w && w->GetReadyFraction() >= 1.0f;
  SensorContact* target = hud ? hud->target.Contact() : nullptr;
  CMech* targetMech = target ? target->GetMech() : nullptr;
  const bool never = targetMech && targetMech->GetChassis() == 7;
  const float targetDistance = target ? target->GetDistance() : 0.0f;
  const bool aimInRange = aimDistance < range;
  // Either the target or the aimed point may be in range. With a range of 500, a target at 600 and
  // ground aimed at 300 away, this still holds.
  const bool inRange = (target && targetDistance < range) || aimInRange;
  // A mech of chassis 7 can never be locked, whatever the weapon.
  const bool f = lockAllowed && lockWeapon && inRange && target && !never;
  const bool locked = Step(f, inRange, targetMech && targetMech->EquipmentCount("ecm") > 0);
  // Written at each update, so the weapon set loses the lock as soon as Step reports it gone.
  if (set) set->lockOnEnabled = locked;
  ChooseImage(locked, aimInRange);
}

bool CHudReticle::Step(bool f, bool inRange, bool ecm) {
  const int was = lock;
  // One call moves the lock by at most one of these steps, so it passes through STARTING and
  // LOCKING before it can be LOCKED.
  switch (lock) {
    case IDLE:
    case CANCELLED: lock = f ? STARTING : IDLE; break;
    case STARTING: lock = f ? LOCKING : CANCELLED; break;
    // The timer is counted down in Update. Losing the conditions for a single call cancels the
    // attempt.
    case LOCKING: lock = f ? (lockTimer > 0.0f ? LOCKING : LOCKED) : CANCELLED; break;
    // A finished lock outlives lost conditions until the hold time has run out.
    case LOCKED: lock = (f || lockTimer > 0.0f) ? LOCKED : CANCELLED; break;
  }
  bool locked = lock == LOCKED;
  // Tested after locked is taken, so an existing lock is not broken by range here but runs out
  // through its timer.
  if (!inRange && !locked) lock = CANCELLED;
  if (lock != was) {
    if (lock == STARTING) {
      if (!CMech::GetAlertVoice(12)) CMech::PlayAlert(12, 1.0f);
      // Doubled against a target with ECM. The equipment counts at this moment only; later changes
      // do not alter the running timer.
      lockTimer = kLockTime * (ecm ? 2.0f : 1.0f);
    } else if (lock == LOCKED) {
      if (f) lockTimer = kLockHold;
      CMech::StopAlert(12, false);
      if (!CMech::GetAlertVoice(0)) CMech::PlayAlert(0, 1.0f);
    } else if (lock == CANCELLED) {
      CMech::StopAlert(0, false);
      CMech::StopAlert(12, false);
    }
  } else if (lock == LOCKED && f) {
    // Refilled on each call, so the hold time counts from the last moment the conditions were met.
    lockTimer = kLockHold;  // held while the conditions hold
  }
  return locked;
}

void CHudReticle::ChooseImage(bool locked, bool aimInRange) {
  if (locked) {
    SetIndex(ON);
    return;
  }
  // Back to the idle picture first, so that each branch below which sets nothing leaves it
  // showing.
  if (index != OFF) SetIndex(OFF);
  if (lock == LOCKING) {
    SetIndex(OVER);
    return;
  }
  gw_node* node = hit.node;
  if (!node) {
    // With nothing hit, the aim distance is the far clip, so this depends on whether the weapon
    // reaches that far.
    if (!aimInRange) SetIndex(CANT);
    return;
  }
  if (CWorldEntity* e = CNodeObjectRef(node).GetEntity()) {
    // An entity out of range gives the idle picture, not the CANT one used for plain ground.
    if (!e->IsExcludedFromReticuleSelect() && aimInRange) SetIndex(OVER);
    return;
  }
  if (node->kind_bits > 1)
    SetIndex(OVER);
  else if (!aimInRange)
    SetIndex(CANT);
}

void CHudReticle::Update(float dt) {
  zoom.SetLensFrame(index);
  zoom.Update(dt);
  CMech* owner = hud ? hud->GetMech() : nullptr;
  // Returns before the countdown, so the lock timer stands still while the mech is shut down and
  // the HUD is off.
  if (owner && owner->IsShutDown() && hud && !hud->active) return;
  // While the zoom window is shown, its lens takes the place of the reticle picture.
  if (zoom.IsHidden()) CQTwoDImage::Update(dt);
  // Stops at 0, the value at which Step lets LOCKING become LOCKED.
  lockTimer = std::max(0.0f, lockTimer - dt);
}

// Does not bring back a zoom window that Hide has closed; it has to be opened again by itself.
void CHudReticle::Show(float seconds) { CQTwoDElement::Show(seconds); }

int CHudReticle::Render(int /*frame*/) {
  return zoom.Render(camera, aimPoint, aimDistance, hit.node ? CNodeObjectRef(hit.node).GetEntity() : nullptr);
}

void CHudReticle::Hide() {
  CQTwoDElement::Hide();
  zoom.Hide();
}
