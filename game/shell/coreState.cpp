// The Core state and its three frame renderers.
#include "shell/coreState.h"
#include "devtools/devConsole.h"
#include "devtools/editorMenu.h"

#include "hud/hud.h"
#include "hud/hudMessages.h"
#include "hud/hudOverlays.h"
#include "hud/hudTextBoxes.h"
#include "mech/mechData.h"
#include "mech/mechMath.h"
#include "world/gameCamera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/eventLog.h"
#include "common/forceFeedback.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "common/soundCue.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "input/plInputScript.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qInput.h"
#include "qModel.h"
#include "qNetwork.h"
#include "qRandom.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/coreFrameSteps.h"
#include "shell/missionExit.h"
#include "shell/pause.h"
#include "shell/states.h"
#include "ui/dialogState.h"
#include "video/plVideo.h"
#include "world/aiSwitch.h"
#include "world/entities.h"
#include "world/lightOcclusion.h"
#include "world/mission.h"
#include "world/missionServices.h"
#include "world/sensors.h"
#include "world/vehicles.h"

// ---- the game's own steps -------------------------------------------------------------------------

namespace {

constexpr int kKeyEscape = 0x01;
// The render rectangle the overlay's effects are clipped to.
qTwoDRect gRenderRect{0, 0, 639, 480};

// The HUD of the mech the camera follows, when that mech is its owner.
CHud* followedHud(CMech* target) {
  if (!target) {
    CGameCamera* c = CGameCamera::Get();
    CWorldEntity* e = c ? c->target : nullptr;
    target = e ? e->AsMech() : nullptr;
  }
  CHud* hud = target && target->chassisData ? target->chassisData->hud : nullptr;
  return hud && hud->GetMech() == target ? hud : nullptr;
}

void renderCamera(gw_node* camera) {
  if (!camera) return;
  if (qVidHardwareMode == 1 && !CoreFrameDrawn()) {
    // A frame nobody sees: no scene on the device; the sprites queued are spent all the same,
    // and the 2-D parts go to the display surface as ever.
    qRndrClearSprites();
    qVidTargetSceneLayer();
    return;
  }
  // The zoom window's magnified view goes before the main scene.
  CHud* hud = followedHud(nullptr);
  if (qVidHardwareMode == 1) {
    if (hud) hud->reticle.Render(0);
    gwCameraRenderHW(camera, 0);
    // The lens flares of the lights queued by the scene, each tested against the world and
    // drawn on the device; the queue is spent with them.
    if (auto* c = camera->class_type == GW_CLASS_CAMERA ? static_cast<gw_camera*>(camera->class_data) : nullptr)
      gwCameraTestFlares(c, 0);
    qRndrClearSprites();
    // The HUD, the overlays and the messages draw their 2-D parts onto the display surface,
    // which the device lays over the scene when the frame is presented.
    qVidTargetSceneLayer();
    return;
  }
  // The rasteriser draws into the render surface, which is its target only while locked.
  if (qVidLockRenderSurface() != 0) return;
  if (hud) hud->reticle.Render(0);
  // The scene's point sprites that the span buffer hides are dropped while it holds the scene.
  const int firstSprite = qRndrSpriteCount();
  gwCameraRender(camera, 0, 1);
  qRndrCullSprites(firstSprite);
  qVidUnlockRenderSurface();
}

void showTarget(CMech* target, int shown) {
  if (target && target->GetNode()) gwNodeSetActive(target->GetNode(), shown);
}

// The screen box of what the models under n draw as the camera last drew them: each polygon in
// the view's space cut where it passes behind the near plane, projected, and cut to the
// viewport. `base` is the matrix to the world of n's parent. Empty when nothing shows.
qTwoDRect drawnScreenBox(gw_node* n, const qMat34& base) {
  qVec3 lo{}, hi{};
  gModGetClipVolume(&lo, &hi);
  const float nearZ = lo.z + 1e-3f;
  int port[4] = {0, 0, 0, 0};
  gModGetViewportInt(port, nullptr, nullptr);
  const float edge[4] = {float(port[0]), float(port[1]), float(port[2]) + 1.0f, float(port[3]) + 1.0f};
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  // One side of the viewport at a time (0 left, 1 top, 2 right, 3 bottom).
  auto cut = [&](const std::vector<qVec3>& in, int side) {
    auto inside = [&](const qVec3& p) {
      const float v = side % 2 ? p.y : p.x;
      return side < 2 ? v >= edge[side] : v <= edge[side];
    };
    std::vector<qVec3> out;
    for (size_t i = 0; i < in.size(); ++i) {
      const qVec3 &a = in[i], &b = in[(i + 1) % in.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        const float va = side % 2 ? a.y : a.x, vb = side % 2 ? b.y : b.x;
        const float t = (edge[side] - va) / (vb - va);
        out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0});
      }
    }
    return out;
  };
  std::vector<std::pair<gw_node*, qMat34>> todo{{n, base}};
  std::vector<qVec3> view, polygon;
  for (int guard = 0; !todo.empty() && guard < 4096; ++guard) {
    auto [node, parent] = todo.back();
    todo.pop_back();
    if (!node || !(node->flags & GW_NODE_ACTIVE)) continue;
    const qMat34* own = gwNodeOwnMatrix(node);
    const qMat34 world = own ? mechmath::compose(parent, *own) : parent;
    if (const Model3D* m = node->graphics_data; m && m->vertices && m->polygons) {
      view.resize(size_t(std::max(0, m->vertexCount)));
      for (int i = 0; i < m->vertexCount; ++i) view[size_t(i)] = mechmath::transform(world, m->vertices[i]);
      qMat34 level;
      qMatPush(&level);
      qMatLoadView();
      qMatTransformPoints(view.data(), m->vertexCount);
      qMatPop();
      for (int k = 0; k < m->polygonCount; ++k) {
        const ModelPolygon& poly = m->polygons[k];
        const int count = int(poly.word & QPOLY_COUNT_MASK);
        polygon.clear();
        for (int e = 0; e < count && poly.vertices; ++e) {
          const int ia = poly.vertices[e], ib = poly.vertices[(e + 1) % count];
          if (ia < 0 || ib < 0 || ia >= m->vertexCount || ib >= m->vertexCount) continue;
          const qVec3 a = view[size_t(ia)], b = view[size_t(ib)];
          qVec3 s{};
          if (a.z > nearZ) {
            qViewProject(&a, &s, 1);
            polygon.push_back(s);
          }
          if ((a.z > nearZ) != (b.z > nearZ)) {
            const float t = (nearZ - a.z) / (b.z - a.z);
            const qVec3 c{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, nearZ};
            qViewProject(&c, &s, 1);
            polygon.push_back(s);
          }
        }
        for (int side = 0; side < 4 && !polygon.empty(); ++side) polygon = cut(polygon, side);
        for (const qVec3& p : polygon) {
          left = std::min(left, p.x);
          top = std::min(top, p.y);
          right = std::max(right, p.x);
          bottom = std::max(bottom, p.y);
        }
      }
    }
    for (int c = 0; c < node->child_count; ++c) todo.push_back({node->children[c], world});
  }
  if (right < left) return {0, 0, 0, 0};
  qTwoDRect box{int(std::floor(left)), int(std::floor(top)), int(std::ceil(right)), int(std::ceil(bottom))};
  // The half-size picture is doubled onto the display.
  if (OptionsGetHalfResRender()) box = {box.left * 2, box.top * 2, box.right * 2, box.bottom * 2};
  return box;
}

// The cockpit view: the scene was drawn with the mech's own body hidden; its two arms (what the
// pilot sees of the mech beside and below the view) and the cockpit cage hung under the torso
// are drawn after it through the same camera, over the scene.
void renderCockpit(CMech* target, gw_node* camera) {
  if (!target || !camera) return;
  auto shown = [](gw_node* n) { return n && (n->flags & GW_NODE_ACTIVE) && n->parent_count > 0; };
  std::vector<gw_node*> nodes;
  for (CMechArm* arm : target->arms)
    if (arm && shown(arm->node)) nodes.push_back(arm->node);
  if (nodes.empty() && !shown(target->hudCage)) return;
  const bool hardware = qVidHardwareMode == 1;
  if (!hardware && qVidLockRenderSurface() != 0) return;
  const int firstSprite = qRndrSpriteCount();
  // The arms hang far out beside the cockpit and below it, out of the forward view: each is
  // drawn at its near place for the way the pilot looks (CockpitArmPlace), at its own size and
  // aim, and goes back to its place once drawn, where its weapons fire from.
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  gwNodeBuildNodeToAncestorMatrix(camera, 1);
  const qMat34 view = *qMatTop();
  qMatPop();
  // With the event log on, what the arms and the console cover is kept for the HUD's log.
  HudCockpitCover& cover = HudCockpitCoverNow();
  const bool measured = EventLogOn();
  if (measured) cover = HudCockpitCover{};
  for (gw_node* n : nodes) {
    const bool near = n->parent_count == 1 && n->class_type == GW_CLASS_OBJECT3D;
    float at[3] = {0, 0, 0};
    if (near) {
      // The camera's place and line of sight in the frame the shoulder hangs in.
      const qMat34 up = mechmath::nodeWorldMatrix(n->parents[0]);
      const qVec3 eye = mechmath::unrotate(up, {view.T.x - up.T.x, view.T.y - up.T.y, view.T.z - up.T.z});
      const qVec3 look = mechmath::unrotate(up, {-view.Z.x, -view.Z.y, -view.Z.z});
      gwObject3DGetTranslate(n, at);
      const qVec3 place = CockpitArmPlace({at[0], at[1], at[2]}, eye, look);
      gwObject3DSetTranslate(n, place.x, place.y, place.z);
    }
    gwCameraRenderNode(camera, n, hardware ? 1 : 0);
    if (measured)
      cover.arms.push_back(
          drawnScreenBox(n, n->parent_count > 0 ? mechmath::nodeWorldMatrix(n->parents[0]) : mechmath::identity()));
    if (near) gwObject3DSetTranslate(n, at[0], at[1], at[2]);
  }
  // The cage is modelled about the cockpit camera's place on the torso (the cockpit mode's
  // desired position). It is drawn from the camera's own frame: drawn where it hangs, under the
  // torso, it would swing across the view with the torso's pitch and each hit's jolt while the
  // view stays level.
  gw_node* cage = target->hudCage;
  CGameCamera* game = CGameCamera::Get();
  const CCameraMode* mode = game ? game->GetMode() : nullptr;
  if (shown(cage) && mode && cage->parent_count == 1 && cage->class_type == GW_CLASS_OBJECT3D) {
    gw_node* torso = cage->parents[0];
    float at[3] = {0, 0, 0};
    gwObject3DGetTranslate(cage, at);
    gwNodeRemoveChild(torso, cage);
    if (gwNodeAddChild(camera, cage) == 0) {
      const qVec3& eye = mode->desiredPosition;
      gwObject3DSetTranslate(cage, -eye.x, -eye.y, -eye.z);
      gwCameraRenderNode(camera, cage, hardware ? 1 : 0);
      if (measured) cover.console = drawnScreenBox(cage, view);
      gwNodeRemoveChild(camera, cage);
    }
    gwObject3DSetTranslate(cage, at[0], at[1], at[2]);
    gwNodeAddChild(torso, cage);
  }
  if (measured) {
    cover.drawn = true;
    cover.frame = qVidFrameNumber;
  }
  if (!hardware) {
    qRndrCullSprites(firstSprite);
    qVidUnlockRenderSurface();
  }
}
// The HUD's backdrops and the side and target displays' views, after the 3-D scene.
void hudCameraWindows(CMech* target) {
  if (CHud* hud = followedHud(target)) hud->DrawPanels(qTimerFrameTime);
}
// The pilot's mech: the effects' animations are gated by the distance from it.
void tickMech(float) {
  if (CPilotProfile* pilot = GetCurrentPilot()) pilot->TickMech();
}
void hudMessagesUpdate() { HudMessagesUpdate(qTimerFrameTime); }
// The followed mech's own update, its whole per-frame step, runs in the world tick's walk of the
// entity registry (the player's first); nothing of it is left for the renderer. Writing the
// node's matrix back here would undo the step's move of the node.
void targetUpdate(CMech*, float) {}
// The developer tools: the in-game editor's panel and the nets the editors show.
void editorFrame() { EditorFrame(); }

// ---- vehicle shadow casters (hardware, while model shadows are on) ----

struct VehicleShadow {
  CQMovingEntity* vehicle;
  ShadowCaster* caster;
};
std::vector<VehicleShadow> gShadows;

void freeShadow(std::vector<VehicleShadow>::iterator it) {
  gModShadowReleaseTexture(it->caster);
  gModShadowFree(it->caster);
  gShadows.erase(it);
}

// The world's directed light: its direction and its two intensities; false without one.
bool directedLight(qVec3* direction, float* first, float* second) {
  gw_node* world = GetMissionWorld();
  const auto* w = world ? static_cast<const gw_world*>(world->class_data) : nullptr;
  if (!w) return false;
  for (int i = 0; i < w->light_count; ++i) {
    const gw_light* l = w->light_data[i];
    if (!(l->flags & GW_LIGHT_DIRECTED)) continue;
    *direction = l->world_aim;
    *first = l->diffuse;
    *second = l->ambient;
    return true;
  }
  return false;
}

void shadowCasters() {
  if (!gModGetDoShadows()) return;
  CWorldEntity* player = GetPlayerMech();
  qVec3 at{};
  if (player && player->GetNode()) gwNodeGetWorldPosition(player->GetNode(), &at);
  // Casters of vehicles that left the registry go first.
  for (auto it = gShadows.begin(); it != gShadows.end();) {
    bool registered = false;
    for (int i = 0; i < qEntCount() && !registered; ++i) registered = qEntAt(i) == it->vehicle;
    if (registered)
      ++it;
    else
      freeShadow(it);
  }
  qVec3 light{0.5f, -1.0f, 0.3f};
  float first = 1.0f, second = 0.0f;
  directedLight(&light, &first, &second);
  for (int i = 0; i < qEntCount(); ++i) {
    auto* vehicle = dynamic_cast<CVehicle*>(qEntAt(i));
    if (!vehicle || !vehicle->GetNode()) continue;
    qVec3 p{};
    gwNodeGetWorldPosition(vehicle->GetNode(), &p);
    const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
    const float fade = CoreShadowFade(dx * dx + dy * dy + dz * dz);
    auto it = std::find_if(gShadows.begin(), gShadows.end(),
                           [vehicle](const VehicleShadow& s) { return s.vehicle == vehicle; });
    if (fade <= 0.0f) {
      if (it != gShadows.end()) freeShadow(it);
      continue;
    }
    if (it == gShadows.end()) {
      ShadowCaster* caster = gModShadowCreate();
      if (!caster) continue;
      const int size = vehicle == player ? 64 : 32;
      gModShadowSetImageSize(caster, size, size);
      gModShadowSetNode(caster, vehicle->GetNode());
      gShadows.push_back({vehicle, caster});
      it = gShadows.end() - 1;
    }
    const int grey = CoreShadowGrey(fade, gModFluctuateFactor(p.x, p.z), first, second, light.y);
    gModShadowSetColor(
        it->caster, qVidRGBToPixel(static_cast<uint8_t>(grey), static_cast<uint8_t>(grey), static_cast<uint8_t>(grey)));
    gModShadowSetPosition(it->caster, &p);
    if (gModShadowRender(it->caster, &light, p.y) == 0) gModShadowUploadTexture(it->caster);
  }
}

void freeShadows() {
  while (!gShadows.empty()) freeShadow(gShadows.end() - 1);
}

// Escape went down this frame (a tap too) or is held; its release alone, after a box that
// asked took its press, is none.
int escapeDown() { return (qInKeyState(kKeyEscape) & 3) != 0; }
void sensorPass() { SensorPass(); }
void missionUpdate(float dt) {
  Mission().Update(dt);
  // The game camera follows the player's mech through its mode.
  if (CGameCamera* camera = CGameCamera::Get()) camera->Update(dt);
}

void overlay(float dt) {
  const int w = qVidGetRenderWidth(), h = qVidGetRenderHeight();
  gRenderRect = {0, 0, (w > 0 ? w : 640) - 1, h > 0 ? h : 480};
  qTwoDOverlaySetClipRect(0, &gRenderRect);
  qTwoDOverlayUpdate(dt);
  qRndrApplyScreenTint();
}

// The rasteriser's light points: the flare sources among them are collected, the points
// plotted, then the flares drawn; the flares' squares are transparent polygons, drawn with the
// rest of that queue. The device's flares were tested and drawn with the scene (renderCamera).
void flushEffects(float scale) {
  if (qVidHardwareMode != 1) {
    qRndrCollectFlares(0);
    qRndrFlushSprites(0, scale);
    qRndrDrawFlares();
  }
  qRndrFlushTransparent();
}

void drawOverlays(CMech* target, float dt) {
  qTwoDCenterUpdate(dt);
  // The player mech's HUD, the developer overlays and the message window, then the HUD's
  // interference.
  UpdateOverlays(dt);
  if (CHud* hud = followedHud(target); hud && target) hud->FrameUpdate(dt);
  // The chat line being typed, over the picture.
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->DrawChat();
  // The developer's interpreter console, toggled by its key.
  DevConsoleFrame();
}

// Per-frame clearing stays off for the 2-D layers (they redraw only what changed); the 3-D
// area alone is cleared here, whatever that switch says.
void clearFrame() {
  const ViewRect* d = OptionsGetDisplayRect();
  qVidSetClearColor(CoreClearPixel(d ? d->node : nullptr));
  const ViewRect* r = OptionsGetRenderRect();
  const int was = ClearScreenBuffer(1);
  if (r && r->width > 0 && r->height > 0) {
    const VidRect area{r->x, r->y, r->right, r->bottom};
    qVidClearRenderSurface(&area);
  } else {
    qVidClearRenderSurface(nullptr);
  }
  ClearScreenBuffer(was);
}

void doubledCopy() {
  if (qVidDriver.BlitRenderToDisplay) qVidDriver.BlitRenderToDisplay(nullptr, nullptr);
}

// After the half-size scene was doubled onto the display, the HUD and the message window are
// drawn there at the display's size: the 2-D widgets and the rasteriser (whose size was the
// half-size scene's) take the display. The next lock of the render surface holds the
// rasteriser to that surface again.
void targetDoubledDisplay() {
  qVidLockDisplaySurface();
  qVidUnlockDisplaySurface();
  const qRndrRect whole{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
  qRndrSetTargetRect(&whole);
}

// The mission's part of every frame, the same in all three renderers.
void missionStep(float dt) {
  gCoreFrameSteps.sensorPass();
  gCoreFrameSteps.missionUpdate(dt);
  gCoreFrameSteps.tickMech(dt);
  gCoreFrameSteps.hudMessagesUpdate();
}

}  // namespace

const CoreFrameSteps kCoreGameSteps = {renderCamera, showTarget,    renderCockpit, hudCameraWindows,  escapeDown,
                                       sensorPass,   missionUpdate, tickMech,      hudMessagesUpdate, overlay,
                                       flushEffects, targetUpdate,  drawOverlays,  shadowCasters,     doubledCopy,
                                       editorFrame,  clearFrame};
CoreFrameSteps gCoreFrameSteps = kCoreGameSteps;

uint16_t CoreClearPixel(gw_node* display) {
  if (!display || display->class_type != GW_CLASS_DISPLAY || !display->class_data) return qVidClearColor;
  const qVec3& c = static_cast<const gw_display*>(display->class_data)->clear_color;
  // The display keeps 0..1 per channel; the pixel conversion takes 0..255.
  auto channel = [](float v) { return v > 0.0f ? (v < 1.0f ? v * 255.0f : 255.0f) : 0.0f; };
  const float rgb[3] = {channel(c.x), channel(c.y), channel(c.z)};
  return static_cast<uint16_t>(qVidColorToPixel(rgb) & 0xFFFF);
}

// ---- frames nobody sees --------------------------------------------------------------------------

namespace {
bool gFrameDrawn = true;
// Whether the mission pass before the last drew its world.
bool gDrewBefore = false;
int gDrawnWanted = 0;
// The pictures that wait for a whole frame.
std::vector<std::function<void()>> gWhenDrawn;
// The present count after the last mission frame whose world was not drawn (0: none).
uint64_t gUndrawnPresent = 0;
}  // namespace

bool CoreSkipsUnseenFrames() {
  static const bool everyFrame = [] {
    const char* e = std::getenv("KORV3_DRAW_EVERY_FRAME");
    return e && *e && std::strcmp(e, "0") != 0;
  }();
  return !everyFrame && plInScriptPlaying() && std::strcmp(plVidBackendName(), "headless") == 0;
}

bool CoreFrameDrawn() { return gFrameDrawn; }
void CoreSetFrameDrawn(bool drawn) { gFrameDrawn = drawn; }

bool CoreDrawsFrame(bool skipsUnseen, long long frame, bool readNow, int drawnWanted) {
  return !skipsUnseen || readNow || drawnWanted > 0 || frame <= 30 || frame % kCoreDrawnFrameEvery == 0;
}

bool CoreLastFrameUndrawn() { return gUndrawnPresent != 0 && gUndrawnPresent == plVidPresentCount(); }

namespace {
void takePendingPictures() {
  std::vector<std::function<void()>> pending;
  pending.swap(gWhenDrawn);
  for (auto& take : pending) take();
}
}  // namespace

bool CorePicturesPending() {
  // A whole frame presented since (another screen's, say) takes them now.
  if (!gWhenDrawn.empty() && !CoreLastFrameUndrawn()) takePendingPictures();
  return !gWhenDrawn.empty();
}

void CoreTakePicture(std::function<void()> take) {
  gDrawnWanted = kCoreDrawnAfterPicture;
  // Pictures asked before it go first.
  if (CorePicturesPending() || CoreLastFrameUndrawn())
    gWhenDrawn.push_back(std::move(take));
  else
    take();
}

// ---- renderers -------------------------------------------------------------------------------------

bool CCoreFrameRenderer::RunSoftware(CMech* target, bool internal) {
  const float dt = qTimerFrameTime;
  gw_node* camera = GameCameraNode();
  const bool drawn = CoreFrameDrawn();
  if (drawn) gCoreFrameSteps.clearFrame();
  if (internal) gCoreFrameSteps.showTarget(target, 0);
  if (drawn) gCoreFrameSteps.renderCamera(camera);
  // In the cockpit view the HUD's camera windows wait for the cockpit: its console, drawn after
  // them, would cover the target display's view.
  if (target && !internal) gCoreFrameSteps.hudCameraWindows(target);
  if (gCoreFrameSteps.escapeDown()) {
    if (internal) gCoreFrameSteps.showTarget(target, 1);
    gCoreFrameSteps.editorFrame();
    return true;
  }
  missionStep(dt);
  gCoreFrameSteps.overlay(dt);
  if (internal) {
    gCoreFrameSteps.showTarget(target, 1);
    if (drawn) gCoreFrameSteps.renderCockpit(target, camera);
    if (target) gCoreFrameSteps.hudCameraWindows(target);
  }
  gCoreFrameSteps.flushEffects(1.0f);
  // The world is drawn: the editor's panel and nets go over it.
  gCoreFrameSteps.editorFrame();
  if (target) gCoreFrameSteps.targetUpdate(target, dt);
  gCoreFrameSteps.drawOverlays(target, dt);
  return false;
}

bool CCoreFrameRenderer::RunSoftwareHalfRes(CMech* target, bool internal) {
  const float dt = qTimerFrameTime;
  gw_node* camera = GameCameraNode();
  const bool drawn = CoreFrameDrawn();
  if (drawn) gCoreFrameSteps.clearFrame();
  if (internal) gCoreFrameSteps.showTarget(target, 0);
  if (drawn) gCoreFrameSteps.renderCamera(camera);
  if (internal) {
    gCoreFrameSteps.showTarget(target, 1);
    if (drawn) gCoreFrameSteps.renderCockpit(target, camera);
  }
  if (gCoreFrameSteps.escapeDown()) {
    gCoreFrameSteps.editorFrame();
    return true;
  }
  missionStep(dt);
  gCoreFrameSteps.overlay(dt);
  // The flares, the transparent polygons and the editor's nets go into the half-size picture
  // before it is doubled: drawn there after the copy, nothing would carry them to the display.
  gCoreFrameSteps.flushEffects(1.0f);
  gCoreFrameSteps.editorFrame();
  gCoreFrameSteps.doubledCopy();
  targetDoubledDisplay();
  if (target) gCoreFrameSteps.hudCameraWindows(target);
  gCoreFrameSteps.drawOverlays(target, dt);
  if (target) gCoreFrameSteps.targetUpdate(target, dt);
  return false;
}

bool CCoreFrameRenderer::RunHardware(CMech* target, bool internal) {
  const float dt = qTimerFrameTime;
  gw_node* camera = GameCameraNode();
  const bool drawn = CoreFrameDrawn();
  gCoreFrameSteps.clearFrame();
  // A frame whose world is not drawn still has the camera step: on the device it also points
  // the 2-D parts at the display surface.
  if (drawn) gCoreFrameSteps.shadowCasters();
  if (internal) gCoreFrameSteps.showTarget(target, 0);
  gCoreFrameSteps.renderCamera(camera);
  // In the cockpit view the HUD's camera windows wait for the cockpit, whose console would
  // cover them (and the side display's view of the player's own mech shows the mech the
  // cockpit view hid from the scene).
  if (target && !internal) gCoreFrameSteps.hudCameraWindows(target);
  if (gCoreFrameSteps.escapeDown()) {
    if (internal) gCoreFrameSteps.showTarget(target, 1);
    gCoreFrameSteps.editorFrame();
    return true;
  }
  missionStep(dt);
  gCoreFrameSteps.overlay(dt);
  if (internal) {
    gCoreFrameSteps.showTarget(target, 1);
    if (drawn) gCoreFrameSteps.renderCockpit(target, camera);
    if (target) gCoreFrameSteps.hudCameraWindows(target);
  }
  gCoreFrameSteps.flushEffects(1.0f);
  gCoreFrameSteps.editorFrame();
  if (target) gCoreFrameSteps.targetUpdate(target, dt);
  gCoreFrameSteps.drawOverlays(target, dt);
  return false;
}

// ---- the cockpit's arms ---------------------------------------------------------------------------

qVec3 CockpitArmPlace(const qVec3& shoulder, const qVec3& eye, const qVec3& look) {
  constexpr float kNear = 0.4f;
  const float length = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
  const float ahead = length > 0 ? std::clamp(-look.z / length, 0.0f, 1.0f) : 0.0f;
  const float k = 1.0f - (1.0f - kNear) * ahead;
  return {eye.x + (shoulder.x - eye.x) * k, eye.y + (shoulder.y - eye.y) * k, eye.z + (shoulder.z - eye.z) * k};
}

// ---- music and shadows ----------------------------------------------------------------------------

int CoreMusicTrack(int n, int commandLineTrack, int recordValue) {
  if (commandLineTrack > 0 && commandLineTrack <= n) return commandLineTrack;
  if (n > 5) return qRand() % n + 1;
  if (n >= 2) return ((recordValue % (n - 1)) + (n - 1)) % (n - 1) + 2;
  return 0;
}

float CoreShadowFade(float d) {
  if (d <= 2500.0f) return 1.0f;
  if (d >= 10000.0f) return 0.0f;
  return (10000.0f - d) / 7500.0f;
}

int CoreShadowGrey(float fade, float f, float intensity1, float intensity2, float directionY) {
  const float a = f * intensity1;
  float b = 0.0f;
  if (a != 0.0f) {
    const float divisor = a - f * intensity2 * directionY;
    b = divisor != 0.0f ? a / divisor : a;
  }
  // round(255.5 - x), held to 0..255.
  const double grey = std::round(255.5 - (1.0 - static_cast<double>(b)) * fade * 255.0);
  return !(grey > 0.0) ? 0 : grey >= 255.0 ? 255 : static_cast<int>(grey);
}

// ---- the state ----------------------------------------------------------------------------------------

CCoreState::CCoreState() : CQGameState("Core State") {}
CCoreState::~CCoreState() = default;

void CCoreState::OnActivate(int) { qVidOnActivate(); }

void CCoreState::ChooseFrameRenderer() {
  renderer_.reset();
  if (qVidHardwareMode)
    renderer_ = std::make_unique<CCoreHardwareRenderer>();
  else if (OptionsGetHalfResRender())
    renderer_ = std::make_unique<CCoreHalfResRenderer>();
  else
    renderer_ = std::make_unique<CCoreSoftwareRenderer>();
  rendererMode_ = OptionsGetVideoMode();
}

int CCoreState::Enter() {
  CQMechApp* app = qMechApp();
  if (app && app->IsNetworkOn()) {
    app->SetSystemKeyLock(true);
    keyLock_ = true;
  }
  OptionsApplyAll();
  // Without a pilot's mech there is no mission to run: back to the menu, and nothing below
  // may reach for the missing mech.
  if (!IsPilotProfileCurrent() || !GetPlayerMech()) {
    if (app) app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
    return 1;
  }
  inputSkip = 0;
  // The player first, then the lance (the lancemate flags set on the way): the sensor pass
  // and the lancemate orders rely on it.
  if (!PriorityOrderValid()) SortEntitiesByPriority();
  ChangeVideoMode(OptionsGetInGameVideoMode());
  ChooseFrameRenderer();
  CreateMessageBox();
  PrepareFirstFrame();
  if (CForceFeedback* ff = CForceFeedback::Instance()) ff->SetSpring(true);
  if (OptionsGetHalfResRender())
    Resume(7);
  else
    PushFadeStateNoTarget(7, -1, 0, 2.0f, 0, 0, 0);
  if (!MissionPilot().startShutDown) qSndPlay(qSndFind("mech_powerup"), 1.0f);
  qInMouseSetSensitivity(OptionsGetMouseAccelX(), OptionsGetMouseAccelY());
  qInMouseSetSteering(1);
  active = 1;
  return 1;
}

void CCoreState::PrepareFirstFrame() {
  // A run played from an input script repeats exactly: the random numbers of the mission
  // start from the same seeds whatever the date and however long the load took.
  // The game clock starts again too: how long the menus and the load took in real time must
  // not move where the mission's timers fall between frames.
  if (plInScriptPlaying()) {
    qSRand(1);
    qEffAnimSeedRandom(1);
    qTimerGameTime = 0.0f;
    plInScriptRestartClock();
  }
  qTimerTick();
  plSleepMs(30);
  qTimerTick();
  // The first tick measured the last loading pass, whose scripted length (33,333 or 33,334 us)
  // depends on where the load left the clock's 30-pass pattern. Timers of whole seconds fall on
  // exact ties with the frames, decided by the clock's rounding: the clock starts from the same
  // value every run, as if that pass had been the pattern's first.
  if (plInScriptPlaying()) qTimerGameTime = static_cast<float>(33333e-6) + qTimerFrameTime;
  qVidSetDoubleBuffer(1);
  qTwoDSetDoubleBuffered(1);
  ClearScreenBuffer(0);
  qInPoll(0);
  qInFlush();
  gwListRunActionCallbacks();
  // The first picture, drawn once before the fade-in starts from it.
  gCoreFrameSteps.renderCamera(GameCameraNode());
  gDrewBefore = true;
  qInFlush();
  missionTime = 0.0f;
  frames = 0;
  walked = 0.0;
  playerPlaced = false;
  CQMechApp* app = qMechApp();
  const int track = CoreMusicTrack(qCdTrackCount(), app ? app->cdTrack_ : 0, MissionNumber());
  if (track > 0) PlayCdMusic(track, 6);
}

void CCoreState::CreateMessageBox() {
  popup_ = std::make_unique<CPopupBox>();
  popup_->SetActive(0);
}

int CCoreState::Frame() {
  if (Mission().restartRequested) {
    MissionRestartNow();
    return 0;
  }
  if (RunCoreFrame()) {
    if (CQMechApp* app = qMechApp()) app->PushState(CQMechApp::GetState(GS_PAUSE), 0);
  }
  if (OptionsGetVideoMode() != rendererMode_) {
    ChooseFrameRenderer();
    // The video mode changed in the mission: the HUD takes the new mode's placements, and an
    // instrument hidden before (a dead mech's HUD) stays hidden; the message window (and the
    // objectives panel over it) moves to the new display's bottom.
    HudMessagesFitDisplay();
    HudForEach([](CHud* hud) {
      if (!hud->GetMech()) return;
      const bool was = hud->active != 0;
      hud->LoadLayout(nullptr);
      if (!was) hud->SetActive(0);
    });
  }
  return 0;
}

namespace {
// Whether the frame is the cockpit view of the followed mech, drawn without its own body: the
// game camera's current mode decides (the cockpit, id 1), so a view that left the cockpit (the
// mech's death takes it out) shows the mech's collapse; the option's view kind without a mode.
bool cockpitView(CMech* target) {
  CGameCamera* camera = CGameCamera::Get();
  const CCameraMode* mode = camera && camera->target == target ? camera->GetMode() : nullptr;
  return mode ? mode->id == 1 : OptionsGetCameraMode() == 1;
}
}  // namespace

namespace {
// A scripted network match plays on the script's clock, on a fast machine many times faster
// than real time, and each machine's state messages come as often as its frames: the passes are
// held to eight times real time, within what the other machines take from a machine of a match
// (their flood limits count real seconds).
constexpr int kScriptedMatchSpeed = 8;
void paceScriptedMatch() {
  using clock = std::chrono::steady_clock;
  static clock::time_point start;
  static long long passes = -1;
  if (!plInScriptPlaying() || !qNetIsActive()) {
    passes = -1;
    return;
  }
  const clock::time_point now = clock::now();
  if (passes < 0) {
    start = now;
    passes = 0;
  }
  ++passes;
  const clock::time_point due = start + std::chrono::microseconds(passes * 1000000LL / (30 * kScriptedMatchSpeed));
  if (due > now)
    std::this_thread::sleep_until(due);
  else if (now - due > std::chrono::seconds(1))
    passes = -1;  // far behind (a load): no burst to catch up
}
}  // namespace

bool CCoreState::RunCoreFrame() {
  paceScriptedMatch();
  missionTime += qTimerFrameTime;
  ++frames;
  if (!inputSkip) qInPoll(1);
  gwListRunActionCallbacks();
  {
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUpdate(1);
  }
  notePlayerPosition();
  CWorldEntity* followed = GetFollowedEntity();
  CMech* target = followed ? followed->AsMech() : nullptr;
  const bool internal = target && cockpitView(target);
  // The network game's box answers Enter and Escape as every box does, from the frame after
  // the one that opened it (the Escape that opened it is no answer).
  const bool asking = popup_ && popup_->active;
  const CHud* hud = followedHud(target);
  const bool readNow = gCoreFrameSteps.escapeDown() != 0 || (hud && hud->LoggingLayout());
  const bool drawn = CoreDrawsFrame(CoreSkipsUnseenFrames(), frames, readNow, gDrawnWanted);
  if (drawn && gDrawnWanted > 0) --gDrawnWanted;
  CoreSetFrameDrawn(drawn);
  const bool paused = renderer_ && renderer_->Run(target, internal);
  CoreSetFrameDrawn(true);
  if (paused) {
    if (GetPilotRecordKind() != 3) return true;
    if (popup_) popup_->Open();
  }
  if (asking) popup_->AnswerKeys();
  if (popup_) popup_->Update(qTimerFrameTime);
  qVidPresent(nullptr, nullptr, 0, 0);
  // Double-buffered, the picture a pass presents is the page the pass before drew into: it is
  // whole when both passes drew their world.
  gUndrawnPresent = drawn && gDrewBefore ? 0 : plVidPresentCount();
  gDrewBefore = drawn;
  if (!gUndrawnPresent && !gWhenDrawn.empty()) takePendingPictures();
  return false;
}

void CCoreState::notePlayerPosition() {
  CWorldEntity* player = GetPlayerMech();
  CMech* mech = player ? player->AsMech() : nullptr;
  if (!mech || !mech->GetWorldPosition()) return;
  const qVec3 at = *mech->GetWorldPosition();
  const double dx = at.x - lastPlayerPosition.x, dz = at.z - lastPlayerPosition.z;
  if (playerPlaced && std::isfinite(dx) && std::isfinite(dz)) walked += std::sqrt(dx * dx + dz * dz);
  lastPlayerPosition = at;
  playerPlaced = true;
  playerMotion = CMech::MotionStateName(mech->motionState);
}

void CCoreState::Suspend(int) {
  qInMouseSetSensitivity(1.3f, 1.3f);
  qInMouseSetSteering(0);
}

void CCoreState::Resume(int arg) {
  qInMouseSetSensitivity(OptionsGetMouseAccelX(), OptionsGetMouseAccelY());
  qInMouseSetSteering(1);
  ChangeVideoMode(OptionsGetInGameVideoMode());
  ChooseFrameRenderer();
  if (arg != 7) return;
  qInFlush();
  if (!MissionPilot().startShutDown) {
    CWorldEntity* player = GetPlayerMech();
    if (CMech* mech = player ? player->AsMech() : nullptr) mech->SetShutdown(false);
  }
  LightOcclusionApplyStored();  // the fade as the shadows-of-parts option has it
  AiEnable();
}

void CCoreState::ReleaseMessageBox() { popup_.reset(); }

void CCoreState::Exit() {
  takePendingPictures();
  DevConsoleClose();
  // A box left open (the match ended under it) gives the mouse back to the mission first; the
  // screens after it take the pointer below.
  if (popup_) popup_->Close();
  qInMouseSetSensitivity(1.3f, 1.3f);
  qInMouseSetSteering(0);
  ChangeVideoMode(5);
  qCdStop();
  qRdrCloseArchives(0);
  qSndStopAll();
  qSndStopGroups();
  renderer_.reset();
  popup_.reset();
  freeShadows();
  CQMechApp* app = qMechApp();
  if (keyLock_ && app) app->SetSystemKeyLock(false);
  keyLock_ = false;
  std::printf("Core State: %lld frames, mission time %.2f s\n", frames, static_cast<double>(missionTime));
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) playerMotion = CMech::MotionStateName(mech->motionState);
  if (playerMotion) std::printf("Player mech: walked %.0f m, state %s\n", walked, playerMotion);
  playerMotion = nullptr;
  std::fflush(stdout);
  active = 0;
}
