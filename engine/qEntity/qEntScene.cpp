// The thin holders of scene nodes the game's screens use: a node, a camera that renders its
// world, and a window with a source and a target rectangle.
#include <cstring>

#include "qEntity.h"
#include "qTwoD.h"
#include "qVideo.h"

namespace {

// The camera's default zone set: none fixed (the zone under the camera is used).
void giveDefaultZoneSet(gw_node* camera) {
  gw_zone_set none;
  gModZoneSetClear(&none);
  gwCameraSetZoneSet(camera, &none);
}

}  // namespace

// ---- CSceneNode ----------------------------------------------------------------------------------

CSceneNode::CSceneNode(gw_node* n) : node(n) {}

// Makes a new world node, while the other constructor wraps one that exists already. A null name
// leaves the new node's description alone.
CSceneNode::CSceneNode(const char* name) : node(gwWorldNew()) {
  if (name) gwNodeSetDescription(node, name);
}

int CSceneNode::AddChild(gw_node* child) { return gwNodeAddChild(node, child); }

// The node is held by plain pointer, so destroying the holder leaves the scene node in being,
// whichever constructor set it.
CSceneNode::~CSceneNode() = default;

// ---- CSceneCamera --------------------------------------------------------------------------------

CSceneCamera::CSceneCamera(gw_node* cameraNode, CSceneWindow* windowHolder, CSceneNode* worldHolder)
    : camera(cameraNode), window(windowHolder), world(worldHolder) {
  // Without a holder from the caller, the camera's own window is wrapped in a new one. The flag
  // records that this object made the holder, so the destructor deletes it and leaves a caller's
  // holder alone.
  if (!window) {
    window = new CSceneWindow(gwCameraGetWindow(camera));
    ownsWindow_ = true;
  }
  if (!world) {
    // The world is asked for when the node really is a camera; for another class, or null, the new
    // holder wraps a null node.
    world = new CSceneNode(camera && camera->class_type == GW_CLASS_CAMERA ? gwCameraGetWorld(camera) : nullptr);
    ownsWorld_ = true;
  }
  hardware = qVidHardwareMode;
  giveDefaultZoneSet(camera);
}

CSceneCamera::CSceneCamera(const char* name, CSceneWindow* windowHolder, CSceneNode* worldHolder)
    : camera(gwCameraNew()), window(windowHolder), world(worldHolder) {
  // Here a missing window or world stays null: no holder is made, unlike in the constructor above,
  // and the new camera gets just what was passed in.
  if (name) gwNodeSetDescription(camera, name);
  if (window) gwCameraSetWindow(camera, window->node);
  if (world) gwCameraSetWorld(camera, world->node);
  overlay = 0;
  hardware = qVidHardwareMode;
  giveDefaultZoneSet(camera);
}

int CSceneCamera::AddChild(gw_node* child) { return gwNodeAddChild(camera, child); }

// The path follows the hardware flag copied from the video mode at construction, so a later change
// of mode does not reach this camera by itself.
int CSceneCamera::Render() { return hardware ? gwCameraRenderHW(camera, overlay) : gwCameraRender(camera, overlay, 1); }

CSceneCamera::~CSceneCamera() {
  // Takes the shared darkening element off the overlay list, which would otherwise keep darkening
  // after this camera is gone.
  if (overlay) SetOverlay(0);
  if (ownsWindow_) delete window;
  if (ownsWorld_) delete world;
}

void CSceneCamera::SetupView() {
  auto* data = camera && camera->class_type == GW_CLASS_CAMERA ? static_cast<gw_camera*>(camera->class_data) : nullptr;
  if (!data) return;
  qMat34 level;
  // The pushed level protects the caller's matrix while the view is updated. The early return
  // stands before the push, so pushes and pops stay paired.
  qMatPush(&level);
  gwCameraUpdateView(camera);
  gModSetView(data);
  qMatPop();
}

void CSceneCamera::SetOverlay(int on) {
  overlay = on;
  CQTwoDElementList* list = qTwoDOverlayList();
  CQTwoDElement* darken = qTwoDDarkenElement();
  if (on) {
    // The darkening element is shared, so it may be on the list already; the owner check keeps it
    // from being added twice.
    if (darken->owner != list) list->Add(darken);
  } else {
    list->Remove(darken);
  }
}

// ---- CSceneWindow --------------------------------------------------------------------------------

CSceneWindow::CSceneWindow(gw_node* windowNode) : node(windowNode) {
  int size[2] = {0, 0}, origin[2] = {0, 0};
  gwWindowGetResolution(node, size);
  gwWindowGetOrigin(node, origin);
  // Rectangles are left, top, right, bottom, with the far edges one past the last pixel: origin
  // (10, 20) and size 640 by 480 give 10, 20, 650, 500.
  source[0] = target[0] = origin[0];
  source[1] = target[1] = origin[1];
  source[2] = target[2] = origin[0] + size[0];
  source[3] = target[3] = origin[1] + size[1];
  gwWindowSetResolution(node, size[0], size[1]);
  gwWindowSetOrigin(node, origin[0], origin[1]);
}

CSceneWindow::CSceneWindow(const char* name) : node(gwWindowNew()) {
  if (name) gwNodeSetDescription(node, name);
  gwWindowSetResolution(node, 0, 0);
  gwWindowSetOrigin(node, 0, 0);
}

int CSceneWindow::AddChild(gw_node* child) { return gwNodeAddChild(node, child); }

CSceneWindow::~CSceneWindow() = default;

// The index runs from 0 to 3. The result points into the window's own data, so it is valid no
// longer than the node; a wrong class, missing data or a bad index gives null.
gw_clear_polygon* CSceneWindow::GetClearPolygon(int i) {
  if (!node || node->class_type != GW_CLASS_WINDOW || !node->class_data || i < 0 || i >= 4) return nullptr;
  return &static_cast<gw_window*>(node->class_data)->clear[i];
}
