// The net editor's overlay: a path net drawn over the rendered scene, every node a circle
// sized by its distance from the camera, every link a line with arrowheads that show its
// direction, and a cursor circle at the aim point with a line from each selected node to it.
// Circles and arrowheads are mouse targets: a click selects a node (Shift keeps the others),
// an arrowhead selects its link, and a release on the cursor circle asks for links from the
// selected nodes. The view works in the frame its caller sets up: the camera's view matrix on
// the transform stack, the projection and the clip volume set to the render target.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qMath.h"
#include "qPathNet.h"
#include "qRender.h"
#include "qTwoD.h"

struct gw_node;
class CNetEditView;
class CNetNodeView;
class CNetLinkView;

// The node a cursor view shows: the aim point, never linked.
class CNetCursorNode : public CQPathNode {
 public:
  int32_t LinkCount() override { return 0; }
  CQPathNode* Link(int32_t) override { return nullptr; }
  CQPathNode* NullNode() override { return nullptr; }
  bool IsPlace() override { return true; }
  qVec3* OwnPosition() override { return position; }
  int32_t SetPosition(const qVec3* p) override;
  CQPathNode* ResolvedLink(int32_t) override { return nullptr; }
  CQPathNode* Self() override { return nullptr; }
  CQPathNode* Resolve() override { return nullptr; }
  qVec3* position = nullptr;
};

// A node's circle as a mouse target.
class CNetNodeMarker : public CQTwoDElement {
 public:
  explicit CNetNodeMarker(CNetNodeView* view) : view_(view) {}
  void Draw() override {}
  int HitTest(int x, int y) override;
  void OnLeftUp() override;
  void OnRightUp() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnPress() override;
  void OnPressCancel() override;
  void OnClick() override;
  uint32_t colour = 0;

 private:
  CNetNodeView* view_;
};

// Projection states of a node view.
enum : int {
  NNV_NONE = 0,
  NNV_CAMERA = 1,
  NNV_IN_DEPTH = 2,
  NNV_PROJECTED = 3,
  NNV_ON_SCREEN = 4,
  NNV_OUT_OF_DEPTH = 5,
  NNV_OFF_SCREEN = 6
};
// Event flag bits of a node view.
enum : int { NNV_HOVERED = 1, NNV_RELEASED = 2, NNV_RIGHT_RELEASED = 4 };

class CNetNodeView {
 public:
  CNetNodeView(CNetEditView* view, CQPathNode* node);
  virtual ~CNetNodeView() = default;
  CNetNodeView(const CNetNodeView&) = delete;
  CNetNodeView& operator=(const CNetNodeView&) = delete;

  // Each stage of the projection once a frame; returns the state reached.
  int Compute(int upTo);
  void Reset() { state = NNV_NONE; }
  int Radius() const { return static_cast<int>(clamped * 0.75f); }

  virtual void OnPress();
  virtual void OnPressCancel();
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnLeftUp() { events |= NNV_RELEASED; }
  virtual void OnRightUp() { events |= NNV_RIGHT_RELEASED; }
  virtual void OnClick();

  int events = 0;
  CNetEditView* view;
  CQPathNode* node;
  qVec3 cameraPos{};
  qVec3 projected{};
  int state = NNV_NONE;
  float size = 0;
  float clamped = 1.0f;
  CNetNodeMarker marker;
};

class CNetCursorView : public CNetNodeView {
 public:
  using CNetNodeView::CNetNodeView;
  void OnPress() override {}
  void OnPressCancel() override {}
  void OnMouseEnter() override {}
  void OnMouseLeave() override {}
  void OnLeftUp() override;
  void OnRightUp() override {}
  void OnClick() override {}
};

// A link's arrowheads as a mouse target; forward (sign 1) or backward (sign -1).
class CNetLinkMarker : public CQTwoDElement {
 public:
  CNetLinkMarker(CNetLinkView* link, int sign) : link_(link), sign_(sign) {}
  void Draw() override {}
  int HitTest(int x, int y) override;
  void OnPress() override;
  void OnPressCancel() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  uint32_t colour = 0;
  qRndrPoint arrow[2][3] = {};  // first and second arrowhead; the middle point is the tip
  bool shown[2] = {false, false};

 private:
  CNetLinkView* link_;
  int sign_;
};

// Kinds of a link view: bit 0 the forward marker is drawn, bit 1 the backward one.
enum : int { NLV_ONE_WAY = 1, NLV_CURSOR = 2, NLV_TWO_WAY = 3 };

class CNetLinkView {
 public:
  CNetLinkView(CNetEditView* view, CNetNodeView* a, CNetNodeView* b, int kind);
  virtual ~CNetLinkView() = default;
  CNetLinkView(const CNetLinkView&) = delete;
  CNetLinkView& operator=(const CNetLinkView&) = delete;
  void Compute();
  virtual void Draw();
  bool AnyPressed() const;
  bool AnyHovered() const;

  CNetEditView* view;
  CNetNodeView* first;
  CNetNodeView* second;
  int kind;
  CNetLinkMarker forward, backward;
  float ux = 1, uy = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float length = 0;
  int visible = 0;
};

class CNetEditView : public CQTwoDElement {
 public:
  // The view of the net's children and links (the net is not owned).
  CNetEditView(CQPathNet* net, gw_node* worldRoot);
  ~CNetEditView() override;

  // Once a frame: projects, routes the mouse (selection, hover, link requests) and draws.
  // aim is the aim point or null.
  void Update(float value, const qVec3* aim);
  // Presses the view of the node (a selection); false when no view shows it.
  bool SelectNode(CQPathNode* node);
  // A left-button release on the cursor circle: the selected nodes become link requests
  // (nothing with Shift held or nothing selected).
  void OnCursorLeftUp();

  CQPathNet* Net() { return net_; }
  const std::vector<CNetNodeView*>& SelectedNodes() const { return selectedNodes; }
  const std::vector<CNetLinkView*>& SelectedLines() const { return selectedLines; }
  std::vector<CNetNodeView*>& LinkRequests() { return linkRequests; }
  const std::vector<std::unique_ptr<CNetNodeView>>& NodeViews() const { return nodeViews; }
  const std::vector<std::unique_ptr<CNetLinkView>>& LinkViews() const { return linkViews; }
  CNetNodeView* CursorView() { return cursorView.get(); }
  int ClipHeight() const { return clipHeight; }

  // What the markers report.
  void AddCursorLine(CNetNodeView* node);
  void RemoveCursorLine(CNetNodeView* node);
  void Select(CNetNodeView* node);
  void Deselect(CNetNodeView* node);
  void SelectLine(CNetLinkView* line) { selectedLines.push_back(line); }
  void DeselectLine(CNetLinkView* line);
  CNetNodeMarker* currentMarker = nullptr;

  // The colours of every view, made at each construction.
  static uint32_t red, green, yellow, blue;

 private:
  gw_node* world_;
  CQPathNet* net_;
  CNetCursorNode cursorNode;
  std::unique_ptr<CNetCursorView> cursorView;
  std::vector<std::unique_ptr<CNetLinkView>> cursorLines;
  std::vector<std::unique_ptr<CNetLinkView>> linkViews;
  std::vector<std::unique_ptr<CNetNodeView>> nodeViews;
  CQTwoDInputList input{4, 4};
  std::vector<CNetNodeView*> selectedNodes;
  std::vector<CNetLinkView*> selectedLines;
  std::vector<CNetNodeView*> linkRequests;
  int clipHeight = 0;
};

// The left Shift key (scan code 42) pressed or held.
bool NetEditShiftDown();
