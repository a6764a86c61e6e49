// Edit contexts, their holders and the editor's messages.
#include "devtools/netEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "ai/aiNetEdit.h"
#include "ai/aivReader.h"
#include "common/options.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "devtools/devDialog.h"
#include "devtools/netEditBooks.h"
#include "devtools/shellDialogs.h"
#include "qClass.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"
#include "world/missionServices.h"
#include "world/vehicles.h"

// Edits path nets through contexts: each pairs one editable net with a view of it and sits in a
// holder. Holders register themselves in one list, and a holder's Update runs its context's Frame,
// which sets up the projection, moves a node, updates the view and turns link requests into links.
// Changes to the net's nodes or links set the context's rebuild flag, and the next pass of Update
// then remakes the context over the same net. The share counts below let several contexts use one
// net, so a net passes between contexts only through retain, release and TakeNet.
std::map<const CQAiNetEdit*, int> gNetEditShares;
std::vector<std::string> gNetEditMessages;

namespace {

// Shares of each editable net held by contexts: two contexts may show one net (a dialog and
// the editor); the net goes when the last share does.

void retain(CQAiNetEdit* net) {
  // The map's operator[] starts a new net at 0, so its first context makes the count 1.
  if (net) ++gNetEditShares[net];
}

// With two contexts over a net the first release takes 2 to 1 and keeps it; the second reaches 0,
// drops the entry and deletes the net. The entry goes before the net, so a later net at the same
// address can't inherit an old count. A net without an entry is deleted at once.
void release(CQAiNetEdit* net) {
  if (!net) return;
  auto it = gNetEditShares.find(net);
  if (it != gNetEditShares.end() && --it->second > 0) return;
  if (it != gNetEditShares.end()) gNetEditShares.erase(it);
  delete net;
}

// A local static is built on first use, so a holder constructed during static initialisation of
// another source file still finds a ready list.
std::vector<CNetEditHolder*>& holders() {
  static std::vector<CNetEditHolder*> list;
  return list;
}

// A message of the editor as a small modal dialog: its text and OK (and Cancel for a
// question).
class CNetEditMessageDialog : public CDevDialog {
 public:
  CNetEditMessageDialog(const char* text, const char* caption, bool question) : CDevDialog(0, caption, 0, 0) {
    Add(0, DevCtlKind::Label, text);
    Add(IDOK, DevCtlKind::Button, "OK");
    if (question) Add(IDCANCEL, DevCtlKind::Button, "Cancel");
  }
};

}  // namespace

// ---- contexts -------------------------------------------------------------------------------

namespace {

// class_data is untyped, so the class is checked before the cast; any other node, or none, gives
// null.
gw_camera* cameraData(gw_node* camera) {
  return camera && camera->class_type == GW_CLASS_CAMERA ? static_cast<gw_camera*>(camera->class_data) : nullptr;
}

CVehicle* followedVehicle() {
  CWorldEntity* e = GetFollowedEntity();
  return e ? e->AsVehicle() : nullptr;
}

// Just under 70 degrees, as a double: a float of -70 degrees lies below it.
constexpr double kSteepPitch = 1.2217304763958;
// savedFarClip stays 0 when there is no camera as the context is made; a value at or below this
// bound counts as nothing saved and is not written back.
constexpr float kMinSavedFar = 1.0f / 256;

}  // namespace

// Takes a share, then saves the camera's far clip and the world's fog state before switching fog
// off. The destructor undoes both, so the order in which contexts end and begin matters to what
// gets saved.
CNetEditContext::CNetEditContext(CQAiNetEdit* net) : net_(net) {
  retain(net);
  view_ = std::make_unique<CNetEditView>(net, GetMissionWorld());
  float nearClip = 0;
  if (gw_node* camera = GameCameraNode()) gwCameraGetNearFarClip(camera, &nearClip, &savedFarClip);
  if (gw_node* world = GetMissionWorld()) {
    gwWorldGetFogState(world, &savedFog);
    gwWorldSetFogState(world, 0);
  }
}

CNetEditContext::~CNetEditContext() {
  if (gw_node* world = GetMissionWorld()) gwWorldSetFogState(world, savedFog);
  if (savedFarClip > kMinSavedFar)
    if (gw_node* camera = GameCameraNode()) {
      // The near clip is read again and written back as it is now; only the far clip returns to
      // its saved value.
      float nearClip = 0, farClip = 0;
      gwCameraGetNearFarClip(camera, &nearClip, &farClip);
      gwCameraSetNearFarClip(camera, nearClip, savedFarClip);
    }
  // The view was built over the net, so it must go first. Left to the member's own destruction it
  // would outlive the release below, which may delete the net.
  view_.reset();
  release(net_);
}

// Gives up the share without deleting the net, even when the count falls to 0. Clearing net_ makes
// the destructor's release do nothing, so the old context can end while the net lives on.
CQAiNetEdit* CNetEditContext::TakeNet() {
  CQAiNetEdit* net = net_;
  net_ = nullptr;
  // The share goes with the net to the caller's next context.
  if (net) {
    auto it = gNetEditShares.find(net);
    if (it != gNetEditShares.end() && --it->second == 0) gNetEditShares.erase(it);
  }
  return net;
}

int32_t CNetEditContext::Save() { return net_ ? net_->Save() : 0; }

void CNetEditContext::Frame(float value) {
  gw_node* camera = GameCameraNode();
  gw_camera* data = cameraData(camera);
  if (data) {
    // The scene camera's view set-up, on a level of its own.
    qMat34 setup;
    qMatPush(&setup);
    gwCameraUpdateView(camera);
    gModSetView(data);
    qMatPop();
  }
  qMat34 level;
  // This level stays pushed until the qMatPop near the end; a return in between would leave the
  // matrix stack unbalanced.
  qMatPushUse(&level);
  int w = 0, h = 0, bits = 0, pitch = 0;
  void* target = qRndrGetTarget(&w, &h, &bits, &pitch);
  const bool halfRes = target && target == qVidGetDisplayPixels() && OptionsGetHalfResRender();
  float nearClip = 1, farClip = 1000;
  if (camera) gwCameraGetNearFarClip(camera, &nearClip, &farClip);
  // The clip volume ends just inside the target's far edges: a 640 by 480 target gives 639.0625
  // and 479.0625.
  const qVec3 lo{0, 0, nearClip}, hi{static_cast<float>(w) - 0.9375f, static_cast<float>(h) - 0.9375f, farClip};
  qClipSetVolume(&lo, &hi);
  qVec3 angles{}, position{};  // a zero point asks for the node's own origin
  if (camera && gwNodeGetWorldAttitude(camera, &position, &angles) == 0) {
    cameraPosition = position;
    cameraKnown = true;
  }
  const qVec2 origin = qViewGetOrigin(), half = qViewGetHalfSize(), scale = qViewGetProjScale(), fov = qViewGetFov();
  // Projection scale relative to the half size, with 1 standing in where a half size is 0 to avoid
  // the division. Both factors are used again to put the projection back.
  const float fx = half.x != 0 ? scale.x / half.x : 1, fy = half.y != 0 ? scale.y / half.y : 1;
  // When drawing goes straight to the display pixels with half-resolution rendering on, the
  // projection is widened to the target's own half size, and restored after the drawing.
  if (halfRes) {
    qViewSetProjection(origin.x, origin.y, w / 2.0f, h / 2.0f, fx, fy, nearClip, farClip);
    qViewSetFov(fov.x, fov.y);
  }
  qMatLoadView();
  CVehicle* followed = followedVehicle();
  aimValid = followed && followed->GetHudAimPoint(&aim) ? 1 : 0;
  // The far clip: looking steeply down it reaches just past the aim point; otherwise the
  // saved one.
  if (camera && data) {
    const double pitchDown = -static_cast<double>(data->rotate.x);
    if (pitchDown >= kSteepPitch) {
      if (cameraKnown && aimValid) {
        // The sum of the axis distances is never shorter than the straight line, so the aim point
        // stays inside. A camera at (0, 0, 200) and an aim at (10, 20, 0) give (10 + 20 + 200) *
        // 1.5 = 345, against a true distance of about 201.
        const float far = (std::fabs(cameraPosition.x - aim.x) + std::fabs(cameraPosition.y - aim.y) +
                           std::fabs(cameraPosition.z - aim.z)) *
                          1.5f;
        gwCameraSetNearFarClip(camera, nearClip, far);
      }
    } else if (savedFarClip > kMinSavedFar) {
      gwCameraSetNearFarClip(camera, nearClip, savedFarClip);
    }
  }
  // The move step.
  switch (moveState) {
    case 1:
      if (!(moveNode->events & NNV_HOVERED)) moveState = 2;
      break;
    case 2:
      if (moveNode->events & NNV_HOVERED) {
        // Old release events are dropped, or state 3 would end the move on its first frame.
        moveNode->events &= ~(NNV_RELEASED | NNV_RIGHT_RELEASED);
        moveState = 3;
      }
      break;
    case 3:
      if (!(moveNode->events & NNV_HOVERED) || (moveNode->events & NNV_RELEASED)) {
        moveState = 0;
      } else if (aimValid && moveNode->node) {
        if (CQPathNode* self = moveNode->node->Self(); self && self->SetPosition(&aim) != 0) self->RebindLinks();
      }
      break;
    default: break;
  }
  view_->Update(value, aimValid ? &aim : nullptr);
  // Link requests: to the node under the cursor circle, else to a new node at the aim point.
  std::vector<CNetNodeView*> requests;
  // Swapping with an empty vector takes the requests out of the view, so each is handled once.
  requests.swap(view_->LinkRequests());
  if (!requests.empty() && net_) {
    CQPathNode* target = nullptr;
    if (!view_->SelectedNodes().empty()) {
      // A selected view without a node leaves the target null, and the requests are dropped.
      target = view_->SelectedNodes().front()->node ? view_->SelectedNodes().front()->node->Self() : nullptr;
    } else if (CQPathNode* fresh = net_->AddNode(nullptr)) {
      if (fresh->SetPosition(&aim) != 0) fresh->RebindLinks();
      target = fresh;
      rebuild = 1;
    }
    if (target)
      for (CNetNodeView* r : requests) {
        CQPathNode* self = r->node ? r->node->Self() : nullptr;
        // A node is not linked to itself. With nothing selected, requests from A and B create one
        // node N and add A to N and B to N.
        if (self && self != target) {
          self->AddLink(target);
          rebuild = 1;
        }
      }
  }
  qMatPop();
  if (halfRes) {
    qViewSetProjection(origin.x, origin.y, half.x, half.y, fx, fy, nearClip, farClip);
    qViewSetFov(fov.x, fov.y);
  }
}

CNetNodeView* CNetEditContext::FirstSelectedNode() {
  const auto& sel = view_->SelectedNodes();
  if (sel.empty()) return nullptr;
  if (sel.size() > 1) NetEditMessage(0x30, "Using first of %d selected nodes", static_cast<int>(sel.size()));
  return sel.front();
}

CNetLinkView* CNetEditContext::FirstSelectedLine(CNetNodeView** from, CNetNodeView** to) {
  const auto& sel = view_->SelectedLines();
  if (sel.empty()) return nullptr;
  if (sel.size() > 1) NetEditMessage(0x30, "Using first of %d selected lines", static_cast<int>(sel.size()));
  if (from) *from = sel.front()->first;
  if (to) *to = sel.front()->second;
  return sel.front();
}

// Only arms the move; Frame carries it out. With no node selected, the state of a move already
// under way is left alone.
void CNetEditContext::BeginMove() {
  if (CNetNodeView* node = FirstSelectedNode()) {
    moveNode = node;
    moveState = 1;
  } else {
    NetEditMessage(0x30, "Select a node first");
  }
}

// ---- holders --------------------------------------------------------------------------------

namespace {
// Set while the main holder is constructed. Without it that constructor would see an empty list
// and call NetEditMainHolder again, re-entering a static still being initialised.
bool gMakingMain = false;
}

CNetEditHolder& NetEditMainHolder() {
  // Lives for the whole run, first in the list.
  static CNetEditHolder* main = [] {
    gMakingMain = true;
    auto* h = new CNetEditHolder;
    gMakingMain = false;
    return h;
  }();
  return *main;
}

CNetEditHolder::CNetEditHolder() {
  // The main holder is made first and heads the list.
  if (holders().empty() && !gMakingMain) NetEditMainHolder();
  holders().push_back(this);
}

CNetEditHolder::~CNetEditHolder() {
  Clear();
  std::erase(holders(), this);
}

const std::vector<CNetEditHolder*>& NetEditHolderList() {
  NetEditMainHolder();
  return holders();
}

void CNetEditHolder::Clear() {
  delete context_;
  context_ = nullptr;
}

void CNetEditHolder::SetContext(CNetEditContext* context) {
  // Putting in the context already held must do nothing, or the delete below would free it and
  // leave a dangling pointer.
  if (context_ == context) return;
  delete context_;
  context_ = context;
}

CNetEditHolder* NetEditFindHolder(CAiNet* running) {
  // Without this test a null argument would match a context whose net has no built net.
  if (!running) return nullptr;
  for (CNetEditHolder* h : NetEditHolderList())
    if (h->Context() && h->Context()->Net() && h->Context()->Net()->BuiltNet() == running) return h;
  return nullptr;
}

void CNetEditHolder::ShowNet(CAiNet* running) {
  // An editor's own working net is no running net: a view is not opened over it, and the one
  // it belongs to may be this holder's, freed by the Clear below.
  if (running && running->AsAiNetEdit()) running = nullptr;
  if (context_ && context_->Net() && running && context_->Net()->BuiltNet() == running) return;
  Clear();
  // This holder is already empty here, so a match can only be another holder; this one then stays
  // empty.
  if (!running || NetEditFindHolder(running)) return;
  if (CQAiNetEdit* net = AiNetEditCreate(running->GetId(), 0)) context_ = new CNetEditContext(net);
}

void CNetEditHolder::ShowNetByName(const char* name) {
  Clear();
  if (!name) return;
  if (CQAiNetEdit* net = AiNetEditCreateNamed(name, 0)) context_ = new CNetEditContext(net);
}

void CNetEditHolder::Update(float value) {
  // A rebuild asked by the frame's link step is done, and drawn, in the same frame.
  for (int pass = 0; pass < 4; ++pass) {
    if (context_ && context_->rebuild) {
      CQAiNetEdit* net = context_->TakeNet();
      // The old context must end before the new one starts: its destructor restores fog and far
      // clip, which the new constructor then saves. The other way round, the new one would save
      // fog as off.
      Clear();
      context_ = new CNetEditContext(net);
    }
    if (!context_) return;
    context_->Frame(value);
    if (!context_->rebuild) return;
  }
}

// ---- the menu's commands --------------------------------------------------------------------

void NetEditNodeParams(int, int, int) {
  CNetEditContext* c = NetEditMainHolder().Context();
  if (!c || c->View()->SelectedNodes().empty()) return;
  CNetNodeView* v = c->View()->SelectedNodes().front();
  CQPathNode* resolved = v->node ? v->node->Resolve() : nullptr;
  CAiNode* node = resolved ? static_cast<CAiNode*>(resolved)->AsNetNode() : nullptr;
  if (node) static_cast<CAiNetNode*>(node)->OpenParamsDialog();
}

void NetEditMoveNode(int, int, int) {
  if (CNetEditContext* c = NetEditMainHolder().Context()) c->BeginMove();
}

void NetEditDelete(int, int, int) {
  CNetEditContext* c = NetEditMainHolder().Context();
  if (!c || !c->Net()) return;
  CQAiNetEdit* net = c->Net()->AsAiNetEdit();
  if (!net) return;
  // A selected node takes precedence; lines are looked at only when no node is selected. A failed
  // removal keeps the rebuild flag as it was.
  if (CNetNodeView* node = c->FirstSelectedNode()) {
    if (NetEditMessage(0x21, "Confirm node deletion") == 1 && node->node)
      c->rebuild = net->RemoveNode(node->node->Self()) != 0 ? 1 : c->rebuild;
    return;
  }
  CNetNodeView *from = nullptr, *to = nullptr;
  if (c->FirstSelectedLine(&from, &to)) {
    // Only the line's own direction goes: of a two-way link the opposite one stays.
    if (NetEditMessage(0x21, "Confirm line deletion") == 1 && from->node && to->node)
      c->rebuild = net->RemoveLink(from->node->Self(), to->node->Self()) != 0 ? 1 : c->rebuild;
  }
}

void NetEditAddVehicle(int, int, int) {
  CNetEditContext* c = NetEditMainHolder().Context();
  if (!c || !c->Net()) return;
  CNetNodeView* node = c->FirstSelectedNode();
  if (!node || !node->node) {
    NetEditMessageBox("Select a node first", "CaiEdit", 0x30);
    return;
  }
  CVehicleNodeDialog dialog;
  const qVec3* p = node->node->Position();
  if (p) {
    dialog.x = p->x;
    dialog.y = p->y;
    dialog.z = p->z;
  }
  if (RunVehicleNodeDialog(&dialog) == 0 || dialog.typeName.empty()) return;
  CQAiNetEdit* net = c->Net();
  COrderNet* order = net->AsOrderNet();
  if (!order) {
    net->Save();
    order = net->RebuildOrderNet();
  }
  if (!order) {
    NetEditMessageBox("Could not locate the net", "CaiEdit", 0x30);
    return;
  }
  // The entry writer of the AI vehicle definitions answers 0 here: nothing is created.
}

// The net has no share until the context is made, so the failure path deletes it directly. The
// caller owns the returned context.
CNetEditContext* NetEditCreateNewNet(int32_t id, const qVec3* point) {
  CQAiNetEdit* net = AiNetEditCreate(id, 0);
  if (!net) return nullptr;
  CAiNetNode* node = net->AddNode(nullptr);
  if (!node) {
    delete net;
    return nullptr;
  }
  if (node->SetPosition(point) != 0) node->RebindLinks();
  auto* context = new CNetEditContext(net);
  context->View()->SelectNode(net->ChildAt(0));
  return context;
}

// ---- messages -------------------------------------------------------------------------------

int NetEditMessage(unsigned style, const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return NetEditMessageBox(text, "Net Edit", style);
}

int NetEditMessageBox(const char* text, const char* caption, unsigned style) {
  // Recorded before the headless test, so the text is kept even when no box is shown.
  gNetEditMessages.emplace_back(text ? text : "");
  // The low four bits choose the buttons: 0x21 gives 1, a question, while 0x30 gives 0, a notice
  // with OK alone.
  const bool question = (style & 0x0F) == 0x01;
  if (!CDevDialog::HasModalAnswer() && plCoreIsHeadless()) return 0;
  CNetEditMessageDialog box(text ? text : "", caption ? caption : "", question);
  return box.DoModal();
}
