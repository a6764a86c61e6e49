// The net editor's overlay: node and link views projected from the camera, their markers as
// mouse targets, the selection lists and the drawing.
#include "qNetEditView.h"

#include <algorithm>
#include <cmath>

#include "qClass.h"
#include "qInput.h"
#include "qRender.h"
#include "qVideo.h"

// Pixel values depend on the video mode, so they are filled in by the view's constructor; until
// then all four are 0.
uint32_t CNetEditView::red = 0, CNetEditView::green = 0, CNetEditView::yellow = 0, CNetEditView::blue = 0;

namespace {

// The cast cuts towards zero, so callers add 0.5 first to round: 10.6 becomes 11.1 and then 11.
int trunc(float v) { return static_cast<int>(v); }

qRndrRect clipRect() { return {qClipCurrent.left, qClipCurrent.top, qClipCurrent.right, qClipCurrent.bottom}; }

void project(qVec3* p) { qViewProject(p, p, 1); }

bool pressed(const CQTwoDElement& e) { return (e.inputState & QTWOD_INPUT_PRESSED) != 0; }
bool hovered(const CQTwoDElement& e) { return (e.inputState & QTWOD_INPUT_OVER) != 0; }

// The arrowhead (point, size, offset) along the direction and its perpendicular.
void arrowhead(qRndrPoint out[3], float px, float py, float size, float k, float ux, float uy) {
  const float perpX = -uy, perpY = ux;
  // Each row is a distance along the direction and one across it, in units of size. Point 1 is the
  // tip, which the hit test relies on; 0 and 2 are the wings. At (100, 50), size 10, k 0.75 and
  // direction (1, 0), the wings land at (113, 55) and (113, 45) and the tip at (118, 50).
  const float ab[3][2] = {{0.5f, 0.5f}, {1.0f, 0.0f}, {0.5f, -0.5f}};
  for (int i = 0; i < 3; ++i) {
    const float a = ab[i][0], b = ab[i][1];
    out[i].x = trunc(((k + a) * ux + b * perpX) * size + px + 0.5f);
    out[i].y = trunc(((k + a) * uy + b * perpY) * size + py + 0.5f);
  }
}

}  // namespace

bool NetEditShiftDown() { return (qInKeyState(42) & 3) != 0; }

int32_t CNetCursorNode::SetPosition(const qVec3* p) {
  // The cursor node has no position of its own: it writes through to the vector it was pointed at,
  // and refuses with 0 when there is none.
  if (!position || !p) return 0;
  *position = *p;
  return 1;
}

// ---- node views ---------------------------------------------------------------------------------

CNetNodeView::CNetNodeView(CNetEditView* v, CQPathNode* n) : view(v), node(n), marker(this) {
  marker.colour = CNetEditView::red;
}

int CNetNodeView::Compute(int upTo) {
  // The work is done in stages, each entered from the state the last one left, so a second call in
  // the same frame repeats nothing. A point out of depth or off the screen stops there. Reset
  // starts the stages again, and the comparisons depend on the order of the enum's values.
  if (state < NNV_CAMERA) {
    const qVec3* p = node ? node->Position() : nullptr;
    cameraPos = p ? *p : qVec3{0, 0, 0};
    // The stack's top matrix must take world points to the camera when this runs; an identity is
    // skipped since it would change nothing.
    if (!qMatTopIsIdentity()) qMatTransformPointsBy(qMatTop(), &cameraPos, 1);
    state = NNV_CAMERA;
  }
  if (upTo >= NNV_IN_DEPTH && state < NNV_IN_DEPTH)
    state = qClipPointInDepth(&cameraPos) ? NNV_IN_DEPTH : NNV_OUT_OF_DEPTH;
  if (upTo >= NNV_PROJECTED && state == NNV_IN_DEPTH) {
    projected = cameraPos;
    project(&projected);
    const float h = static_cast<float>(view->ClipHeight());
    size = projected.z * h * 1.0f;
    // The drawn size is held between 8 pixels and an eighth of the clip height. At a height of
    // 480, a z of 0.05 gives 24, 0.01 gives 4.8 and becomes 8, and 0.2 gives 96 and becomes 60.
    // The unclamped size is kept for the tests against zero.
    clamped = size < 8.0f ? 8.0f : size > h * 0.125f ? h * 0.125f : size;
    state = NNV_PROJECTED;
  }
  if (upTo >= NNV_ON_SCREEN && state == NNV_PROJECTED) {
    const qVec2 xy{projected.x, projected.y};
    state = qClipPointInRect(&xy) ? NNV_ON_SCREEN : NNV_OFF_SCREEN;
  }
  return state;
}

void CNetNodeView::OnPress() {
  // Marks this node as the one pressed in the current input update, which OnClick checks.
  view->currentMarker = &marker;
  marker.colour = CNetEditView::yellow;
  view->Select(this);
}

void CNetNodeView::OnPressCancel() {
  if (NetEditShiftDown()) {
    marker.inputState |= QTWOD_INPUT_PRESSED;  // Shift keeps the selection
    return;
  }
  marker.colour = CNetEditView::red;
  view->Deselect(this);
}

void CNetNodeView::OnMouseEnter() {
  events |= NNV_HOVERED;
  marker.colour = CNetEditView::green;
}

void CNetNodeView::OnMouseLeave() {
  events &= ~NNV_HOVERED;
  // Leaving restores the colour that hovering covered: yellow for a selected node, red otherwise.
  marker.colour = pressed(marker) ? CNetEditView::yellow : CNetEditView::red;
}

void CNetNodeView::OnClick() {
  events |= NNV_RELEASED;
  // A node selected in an earlier update is not the current marker, because Update clears that
  // before input, so a Shift click takes it out of the selection. One pressed in this same update
  // is current and stays selected.
  if (view->currentMarker != &marker && NetEditShiftDown()) {
    marker.inputState &= ~QTWOD_INPUT_PRESSED;
    marker.colour = CNetEditView::red;
    view->Deselect(this);
  }
  view->currentMarker = &marker;
}

void CNetCursorView::OnLeftUp() { view->OnCursorLeftUp(); }

int CNetNodeMarker::HitTest(int x, int y) {
  if (IsHidden()) return 0;
  const int r = view_->Radius();
  const int dx = x - trunc(view_->projected.x + 0.5f), dy = y - trunc(view_->projected.y + 0.5f);
  // Compares squares and needs no root: with radius 10 the offset (6, 8) is a hit at exactly 100,
  // and (8, 8) at 128 is not.
  return r * r >= dx * dx + dy * dy;
}
// The marker is what the input list knows about; what an event does is decided in the view, so the
// events are passed on.
void CNetNodeMarker::OnLeftUp() { view_->OnLeftUp(); }
void CNetNodeMarker::OnRightUp() { view_->OnRightUp(); }
void CNetNodeMarker::OnMouseEnter() { view_->OnMouseEnter(); }
void CNetNodeMarker::OnMouseLeave() { view_->OnMouseLeave(); }
void CNetNodeMarker::OnPress() { view_->OnPress(); }
void CNetNodeMarker::OnPressCancel() { view_->OnPressCancel(); }
void CNetNodeMarker::OnClick() { view_->OnClick(); }

// ---- link views ---------------------------------------------------------------------------------

CNetLinkView::CNetLinkView(CNetEditView* v, CNetNodeView* a, CNetNodeView* b, int k)
    : view(v), first(a), second(b), kind(k), forward(this, 1), backward(this, -1) {
  forward.colour = backward.colour = CNetEditView::red;
}

bool CNetLinkView::AnyPressed() const { return pressed(forward) || pressed(backward); }
bool CNetLinkView::AnyHovered() const { return hovered(forward) || hovered(backward); }

// Brings both ends up to date, clips the line between them, then places the two arrowheads of each
// direction. Both end views must have been reset for this frame, or old positions are used.
void CNetLinkView::Compute() {
  visible = 1;
  CNetNodeView& a = *first;
  CNetNodeView& b = *second;
  const int sa = a.Compute(NNV_ON_SCREEN), sb = b.Compute(NNV_ON_SCREEN);
  qVec2 p1{}, p2{};
  // Takes the ends by value, so the node views keep their unclipped positions, and sets both
  // visible and the line's ends.
  auto clip2d = [&](qVec2 from, qVec2 to) {
    int c1 = 0, c2 = 0;
    visible = qClipLine2D(&from, &to, &c1, &c2);
    p1 = from;
    p2 = to;
  };
  const bool aOut = sa == NNV_OUT_OF_DEPTH, bOut = sb == NNV_OUT_OF_DEPTH;
  if (!aOut && !bOut) {
    const qVec2 from{a.projected.x, a.projected.y}, to{b.projected.x, b.projected.y};
    if (sa == NNV_ON_SCREEN && sb == NNV_ON_SCREEN) {
      p1 = from;
      p2 = to;
    } else {
      clip2d(from, to);
    }
  } else if (aOut != bOut) {
    // One end behind the depth range: clipped in depth, then on the screen.
    qVec3 ca = a.cameraPos, cb = b.cameraPos;
    // The result is not needed because one end lies within the depth range, so part of the line
    // does too. Just the end that was moved to the boundary has to be projected; the other already
    // is.
    qClipSegmentDepth(&ca, &cb);
    if (bOut) {
      project(&cb);
      clip2d({a.projected.x, a.projected.y}, {cb.x, cb.y});
    } else {
      project(&ca);
      clip2d({ca.x, ca.y}, {b.projected.x, b.projected.y});
    }
  } else {
    // Both ends are out of depth, yet the line between them can still cross the range. If it does
    // not, both points stay at zero, the length is 0 and the link is hidden.
    qVec3 ca = a.cameraPos, cb = b.cameraPos;
    visible = qClipSegmentDepth(&ca, &cb);
    if (visible) {
      project(&ca);
      project(&cb);
      clip2d({ca.x, ca.y}, {cb.x, cb.y});
    }
  }
  const float dx = p2.x - p1.x, dy = p2.y - p1.y;
  length = std::sqrt(dx * dx + dy * dy);
  // Ends that fall together have no direction, and dividing by the length would give no number, so
  // the x axis stands in.
  if (length > 0) {
    ux = dx / length;
    uy = dy / length;
  } else {
    ux = 1;
    uy = 0;
  }
  x1 = trunc(p1.x + 0.5f);
  y1 = trunc(p1.y + 0.5f);
  x2 = trunc(p2.x + 0.5f);
  y2 = trunc(p2.y + 0.5f);
  // A line shorter than 2 pixels, or one with an end that is missing or not a place, is neither
  // drawn nor open to the mouse.
  if (length < 2 || !a.node || !b.node || !a.node->IsPlace() || !b.node->IsPlace()) visible = 0;
  const bool aShows = sa != NNV_OUT_OF_DEPTH && a.size > 0, bShows = sb != NNV_OUT_OF_DEPTH && b.size > 0;
  for (CNetLinkMarker* m : {&forward, &backward}) {
    if (!visible) {
      m->shown[0] = m->shown[1] = false;
      m->Hide();
      continue;
    }
    m->Show(-1.0f);
    const bool fwd = m == &forward;
    CNetNodeView& near = fwd ? a : b;
    CNetNodeView& far = fwd ? b : a;
    // The negative sign turns the backward heads round. For a forward link along x from 100 to 300
    // with a clamped size of 10, the near head has its wings at 113 and tip at 118, the far one
    // its wings at 288 and tip at 293: both point towards the second node and stay clear of the
    // node's centre.
    const float sign = fwd ? 1.0f : -1.0f;
    m->shown[0] = fwd ? aShows : bShows;
    m->shown[1] = fwd ? bShows : aShows;
    // The tips are kept whether or not the arrowhead shows (the hit test reads them).
    arrowhead(m->arrow[0], near.projected.x, near.projected.y, sign * near.clamped, 0.75f, ux, uy);
    arrowhead(m->arrow[1], far.projected.x, far.projected.y, sign * far.clamped, -1.75f, ux, uy);
  }
}

void CNetLinkView::Draw() {
  if (!visible) return;
  const qRndrRect clip = clipRect();
  if ((kind & 1) && !forward.IsHidden())
    for (int i = 0; i < 2; ++i)
      if (forward.shown[i]) qRndrDrawPolyline(forward.arrow[i], 2, &clip, forward.colour);
  if ((kind & 2) && !backward.IsHidden())
    for (int i = 0; i < 2; ++i)
      if (backward.shown[i]) qRndrDrawPolyline(backward.arrow[i], 2, &clip, backward.colour);
  // Yellow for a selected link comes first, so the sight test runs just for the others. A result
  // with at least one hit turns the line blue.
  uint32_t line = CNetEditView::red;
  if (AnyPressed()) {
    line = CNetEditView::yellow;
  } else if (first->node && second->node) {
    gw_di_result hits{};
    if (gw_di_result* r = first->node->CanSee(second->node, &hits); r && r->count > 0) line = CNetEditView::blue;
  }
  qRndrDrawLine(x1, y1, x2, y2, line);
  const uint32_t base = AnyHovered() ? CNetEditView::green : line;
  const bool fwd = (kind & 1) != 0;
  const CNetLinkMarker& m = fwd ? forward : backward;
  const bool aShows = first->state != NNV_OUT_OF_DEPTH && first->size > 0;
  const bool bShows = second->state != NNV_OUT_OF_DEPTH && second->size > 0;
  // Arrow 0 belongs to the marker's near end, which is the first node for forward and the second
  // for backward, so the index is swapped when the backward marker is used.
  const int atA = fwd ? 0 : 1, atB = fwd ? 1 : 0;
  if (aShows) {
    // Joins the two wings to close the head, whose sides were drawn above as 2 segments over 3
    // points.
    const qRndrPoint s[2] = {m.arrow[atA][0], m.arrow[atA][2]};
    qRndrDrawPolyline(s, 1, &clip, base);
  }
  if (bShows) {
    const qRndrPoint s[2] = {m.arrow[atB][0], m.arrow[atB][2]};
    qRndrDrawPolyline(s, 1, &clip, base);
  }
}

int CNetLinkMarker::HitTest(int x, int y) {
  if (IsHidden()) return 0;
  const float perpX = -link_->uy, perpY = link_->ux;
  for (int i = 0; i < 2; ++i) {
    const qRndrPoint& tip = arrow[i][1];
    const float dx = static_cast<float>(x - tip.x), dy = static_cast<float>(y - tip.y);
    const float along = sign_ * (dx * link_->ux + dy * link_->uy);
    const float across = sign_ * (dx * perpX + dy * perpY);
    // The head's size comes from the node it stands at: for forward, arrow 0 is at the first node;
    // for backward, at the second.
    const CNetNodeView* at = (i == 0) == (sign_ > 0) ? link_->first : link_->second;
    // A hit lies in the wedge behind the tip, less than half the node's size back and nearer to
    // the axis than to the tip's level. With size 20, a point 6 behind and 4 aside hits, as -10 <
    // -6 < -4; 4 behind and 6 aside misses.
    if (-at->clamped / 2 < along && along < -std::fabs(across)) return 1;
  }
  return 0;
}

void CNetLinkMarker::OnPress() {
  colour = CNetEditView::yellow;
  link_->view->SelectLine(link_);
}
void CNetLinkMarker::OnPressCancel() {
  colour = CNetEditView::red;
  link_->view->DeselectLine(link_);
}
void CNetLinkMarker::OnMouseEnter() { colour = CNetEditView::green; }
void CNetLinkMarker::OnMouseLeave() { colour = pressed(*this) ? CNetEditView::yellow : CNetEditView::red; }

// ---- the view -----------------------------------------------------------------------------------

CNetEditView::CNetEditView(CQPathNet* net, gw_node* worldRoot) : CQTwoDElement(0, 0), world_(worldRoot), net_(net) {
  // The colours come first because the node and link views made below copy red into their markers.
  red = qVidRGBToPixel(255, 0, 0);
  green = qVidRGBToPixel(0, 255, 0);
  yellow = qVidRGBToPixel(255, 255, 0);
  blue = qVidRGBToPixel(0, 0, 255);
  cursorView = std::make_unique<CNetCursorView>(this, &cursorNode);
  cursorView->marker.Hide();
  input.SetActive(1);
  input.Add(&cursorView->marker);
  const int count = net ? net->ChildCount() : 0;
  // One view per child, null children included, so that a child's index in the net is also its
  // index here; the link loop depends on it.
  for (int i = 0; i < count; ++i) nodeViews.push_back(std::make_unique<CNetNodeView>(this, net->ChildAt(i)));
  for (int i = 0; i < count; ++i) {
    CQPathNode* child = nodeViews[i]->node;
    if (!child) continue;
    if (child->IsPlace()) input.Add(&nodeViews[i]->marker);
    for (int m = 0; m < child->LinkCount(); ++m) {
      CQPathNode* v = child->Link(m);
      const int o = v ? net->IndexOfChild(v) : -1;
      // If 2 and 5 link to each other, the view is made from 2; from 5 the other index is lower
      // and a link back exists, so it is skipped. A single link from 5 to 2 has no way back and is
      // made from 5.
      const int back = v ? v->IndexOfLink(child) : -1;
      // A pair linked both ways gets one view (from the lower index); links leaving the net
      // or a node's link to itself get none.
      if (!(i < o || (o >= 0 && back < 0)) || o == i) continue;
      auto link = std::make_unique<CNetLinkView>(this, nodeViews[i].get(), nodeViews[o].get(),
                                                 back < 0 ? NLV_ONE_WAY : NLV_TWO_WAY);
      input.Add(&link->forward);
      // A one-way link has just its forward marker in the input list, so the mouse cannot reach
      // the backward one.
      if (link->kind == NLV_TWO_WAY) input.Add(&link->backward);
      linkViews.push_back(std::move(link));
    }
  }
}

CNetEditView::~CNetEditView() {
  for (CQTwoDElement* e = input.head; e;) {
    // Read before the removal, which unlinks the element. The markers live inside the views, so
    // they must leave the list before the views are destroyed.
    CQTwoDElement* next = e->next;
    input.Remove(e);
    e = next;
  }
}

void CNetEditView::Select(CNetNodeView* node) {
  // A node is listed once, in the order of selection, and OnCursorLeftUp copies that order.
  if (std::find(selectedNodes.begin(), selectedNodes.end(), node) == selectedNodes.end()) selectedNodes.push_back(node);
  AddCursorLine(node);
}

void CNetEditView::Deselect(CNetNodeView* node) {
  std::erase(selectedNodes, node);
  RemoveCursorLine(node);
}

void CNetEditView::AddCursorLine(CNetNodeView* node) {
  // The line runs from the cursor's view to the node, so the node is the second end, by which
  // RemoveCursorLine finds it. Its markers are not put in the input list.
  cursorLines.push_back(std::make_unique<CNetLinkView>(this, cursorView.get(), node, NLV_CURSOR));
}

void CNetEditView::RemoveCursorLine(CNetNodeView* node) {
  for (auto it = cursorLines.begin(); it != cursorLines.end(); ++it)
    if ((*it)->second == node) {
      cursorLines.erase(it);
      return;
    }
}

void CNetEditView::DeselectLine(CNetLinkView* line) { std::erase(selectedLines, line); }

void CNetEditView::OnCursorLeftUp() {
  if (NetEditShiftDown() || selectedNodes.empty()) return;
  // Leaves a copy of the selection as the nodes to be linked, replacing an earlier request. With
  // Shift held or nothing selected, the old request stays.
  linkRequests = selectedNodes;
}

bool CNetEditView::SelectNode(CQPathNode* node) {
  for (auto& v : nodeViews)
    if (v->node == node) {
      // Does what a mouse press would do: the input bit first, then the event. A node already
      // pressed is left alone, so it does not get a second cursor line.
      if (!pressed(v->marker)) {
        v->marker.inputState |= QTWOD_INPUT_PRESSED;
        v->OnPress();
      }
      return true;
    }
  return false;
}

namespace {

void placeMarker(CNetNodeView& v) {
  if (v.state != NNV_OUT_OF_DEPTH && v.size > 0.0f) {
    const int r = v.Radius();
    const float x = v.projected.x, y = v.projected.y;
    // The whole circle has to fit in the clip rectangle. With the left edge at 0 and a radius of
    // 8, a node at x 5 is hidden although its centre is on the screen.
    if (x - r >= qClipCurrent.left && y - r >= qClipCurrent.top && x + r <= qClipCurrent.right &&
        y + r <= qClipCurrent.bottom) {
      v.marker.Show(-1.0f);
      v.marker.SetPosition(trunc(x + 0.5f), trunc(y + 0.5f));
      return;
    }
  }
  v.marker.Hide();
}

}  // namespace

void CNetEditView::Update(float, const qVec3* aim) {
  // The clip edges are both inside the area, so 0 to 479 makes 480. Set before the views are
  // computed, since their sizes depend on it.
  clipHeight = qClipCurrent.bottom - qClipCurrent.top + 1;
  for (auto& v : nodeViews) {
    v->Reset();
    // A node out of depth is not given a new size, so without this it would keep last frame's and
    // seem to have been projected.
    v->size = 0;
    v->Compute(NNV_ON_SCREEN);
    placeMarker(*v);
  }
  // Links come after the nodes and reuse the stages already computed for their ends.
  for (auto& l : linkViews) l->Compute();
  // The cursor node points at the caller's vector itself, so that vector must outlive the use of
  // the cursor node, and a SetPosition on the node would write into it.
  cursorNode.position = const_cast<qVec3*>(aim);
  if (aim) {
    cursorView->marker.Show(-1.0f);
    cursorView->Reset();
    cursorView->size = 0;
    cursorView->Compute(NNV_ON_SCREEN);
    placeMarker(*cursorView);
  } else {
    cursorView->marker.Hide();
  }
  currentMarker = nullptr;
  // Runs after the markers are placed and before the drawing, so hits are tested against this
  // frame's positions and a colour changed by an event shows at once.
  input.Update(0.1f);
  if (aim)
    for (auto& l : cursorLines) l->Compute();
  const qRndrRect clip = clipRect();
  for (auto& v : nodeViews)
    if (!v->marker.IsHidden()) qRndrDrawCircle(v->marker.x, v->marker.y, v->Radius(), v->marker.colour, &clip);
  for (auto& l : linkViews) l->Draw();
  // Cursor lines are computed when there is an aim, so without one they are not drawn either; they
  // would show the last frame's ends.
  if (aim && !cursorLines.empty()) {
    if (!cursorView->marker.IsHidden())
      qRndrDrawCircle(cursorView->marker.x, cursorView->marker.y, cursorView->Radius(), cursorView->marker.colour,
                      &clip);
    for (auto& l : cursorLines) l->Draw();
  }
}
