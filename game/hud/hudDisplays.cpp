// The side and target displays and the damage diagram.
#include "hud/hudDisplays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/options.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "hud/hud.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/netMechState.h"
#include "qImage.h"
#include "qMath.h"
#include "qModel.h"
#include "qRandom.h"
#include "qVideo.h"
#include "world/entities.h"
#include "world/sensors.h"

namespace {

// Location image sets by slot (1 .. 8 as 0 .. 7): own mech from behind, target from the front.
// Image set indices: head 0, ltorso 1, rtorso 2, ctorso 3, larm 4, rarm 5, lleg 6, rleg 7.
const int kOwnSets[8] = {0, 2, 1, 3, 5, 4, 7, 6};
// Both tables turn a slot into an image set. The own-mech table swaps each left and right pair:
// slot 4, fed by PART_LARM, draws set 5 on the own mech and set 4 on a target.
const int kTargetSets[8] = {0, 1, 2, 3, 4, 5, 6, 7};
// The part and section feeding each slot.
const int kSlotParts[8][2] = {{PART_HEAD, 0}, {PART_TORSO, 1}, {PART_TORSO, 2},  {PART_TORSO, 0},
                              {PART_LARM, 0}, {PART_RARM, 0},  {PART_LTHIGH, 0}, {PART_RTHIGH, 0}};
// Pixel offsets from the diagram's corner, indexed by image set and not by slot. Slot 4 of the own
// mech therefore lands at x + 2, and the same slot of a target at x + 58.
const int kOffsets[8][2] = {{30, 2}, {46, 6}, {19, 6}, {31, 15}, {58, 8}, {2, 8}, {39, 42}, {7, 42}};

// 0 stands for no choice yet, in which case a display takes DefaultMode().
int gSideMode = 0, gTargetMode = 0;

// Rows follow the Relation enum (ALLY, ENEMY, OTHER) and columns follow the results of ArrowFor.
// UpdateView indexes the loaded images by both, so a change of order in one place needs the same
// change here.
const char* const kArrowNames[3][4] = {
    {"hud_allyarrow_left", "hud_allyarrow_right", "hud_allyarrow_up", "hud_allyarrow_down"},
    {"hud_enarrow_left", "hud_enarrow_right", "hud_enarrow_up", "hud_enarrow_down"},
    {"hud_othererrow_left", "hud_othererrow_right", "hud_othererrow_up", "hud_othererrow_down"}};

}  // namespace

// Clears only the remembered modes. The arrow images belong to each target display, whose
// destructor releases them.
void HudDisplaysReset() { CHudSideDisplay::ResetRememberedModes(); }

// Example: an armour scale of 5 is 20 points and an internal scale of 10 is 10 points. With half
// the armour left and the structure whole, the health is (0.5 x 20 + 1 x 10) / 30 = 0.67, which
// ColourFor shows as yellow.
float HudSectionHealth(CMech* mech, int partId, int section) {
  CMechPart* part = mech ? mech->GetPart(partId) : nullptr;
  if (!part) return 1.0f;
  // A part keeps its armour and structure as the shares left (1 when whole); its scales turn
  // damage into those shares, 100 / the location's points. The health weighs both shares by
  // their points.
  auto points = [](float scale) { return scale > 0.0f && std::isfinite(scale) ? 100.0f / scale : 0.0f; };
  // A scale that is zero, negative or not finite gives 0 points, so that layer drops out of the
  // weighting instead of causing a division by zero.
  const float armour = points(part->GetArmorScale(section)), internal = points(part->GetInternalScale(section));
  const float full = armour + internal;
  if (!(full > 0.0f)) return 1.0f;
  // Each share is floored at 0 by itself, so armour below zero cannot eat into what the structure
  // still contributes.
  const float left =
      std::max(0.0f, part->GetArmor(section)) * armour + std::max(0.0f, part->GetInternal(section)) * internal;
  return std::clamp(left / full, 0.0f, 1.0f);
}

// ---- damage diagram -----------------------------------------------------------------------------

int CHudDamageLocation::ColourFor(float f) {
  // The exact comparison works because an undamaged section divides two equal sums and gets
  // exactly 1. The slightest loss already turns it green.
  if (f == 1.0f) return HUD_COLOUR_BLUE;
  if (f > 0.7f) return HUD_COLOUR_GREEN;
  if (f > 0.4f) return HUD_COLOUR_YELLOW;
  if (f > 0.0f) return HUD_COLOUR_RED;
  return HUD_COLOUR_BLACK;  // also for a fraction that is no number
}

// The image is fetched only when the colour band changes, so this can be called every frame. The
// initial colour of -1 matches no band, which makes the first call load an image.
void CHudDamageLocation::SetHealth(float fraction) {
  const int c = ColourFor(fraction);
  if (c == colour) return;
  colour = c;
  SetImage(HudDamageImage(location, c));
}

CHudDamageDiagram::CHudDamageDiagram(bool isTarget) : target(isTarget) {
  const int* sets = target ? kTargetSets : kOwnSets;
  // The image sets must be assigned before SetPosition below, which looks up each offset by
  // location.
  for (int i = 0; i < 8; ++i) locations[i].location = sets[i];
  SetBackground(0);
  SetPosition(0, 0);
  Hide();
}

void CHudDamageDiagram::SetBackground(int index) { back.SetImage(HudDamageBackground(index)); }

void CHudDamageDiagram::SetPosition(int px, int py) {
  CQTwoDElement::SetPosition(px, py);
  back.SetPosition(px, py);
  for (CHudDamageLocation& l : locations) l.SetPosition(px + kOffsets[l.location][0], py + kOffsets[l.location][1]);
  int w = 0, h = 0;
  HudDamageDiagramSize(&w, &h);
  rect = {px, py, px + w, py + h};
}

void CHudDamageDiagram::SetMech(CMech* m) {
  mech = m;
  if (m)
    Show(-1.0f);
  else
    Hide();
}

// Only reads the health and picks images; drawing is left to Update. Without a mech the images
// stay as they were.
void CHudDamageDiagram::Refresh() {
  if (!mech) return;
  for (int i = 0; i < 8; ++i) locations[i].SetHealth(HudSectionHealth(mech, kSlotParts[i][0], kSlotParts[i][1]));
}

void CHudDamageDiagram::Update(float dt) {
  if (IsHidden()) return;
  // Images without a picture are skipped: a location has none until the first Refresh gives it a
  // colour.
  if (back.image) back.Update(dt);
  for (CHudDamageLocation& l : locations)
    if (l.image) l.Update(dt);
}

// ---- side display -------------------------------------------------------------------------------

int CHudSideDisplay::DefaultMode() { return OptionsGetHardware() ? 1 : 3; }
// Affects displays built later and target displays whose stored mode is 0. A display that already
// has a mode keeps it.
void CHudSideDisplay::ResetRememberedModes() { gSideMode = gTargetMode = 0; }

CHudSideDisplay::CHudSideDisplay(int px, int py, int w, int h, bool isTarget)
    : diagram(isTarget), htal(px, py + 14, h - 15, 5, 5), view(px, py, w, h) {
  title.SetColors(qTwoDColorRef(255, 0, 0), qTwoDColorRef(255, 0, 0));
  // The text is printed before the title is placed, because its height decides how far above the
  // display it stands.
  title.Print(MechNetworkGame() ? 4027 : 3518);
  rect = {px, py, px + w, py + h};
  diagram.SetPosition(px, py);
  title.SetPosition(px, py - title.GetHeight() - 1);
  title.Show(-1.0f);
  const int remembered = isTarget ? gTargetMode : gSideMode;
  mode = remembered ? remembered : DefaultMode();
}

void CHudSideDisplay::SetHud(CHud* h) {
  hud = h;
  // The damage images are the HUD's: loaded by now, so the background and the size are known.
  diagram.SetBackground(diagram.target ? 2 : 0);
  diagram.SetPosition(rect.left, rect.top);
  view.SetHud(h);
  // The mech is taken from the HUD once, here. If the HUD changes its mech, this has to be called
  // again for the diagram and the status widget to follow.
  shown = h ? h->GetMech() : nullptr;
  diagram.SetMech(shown);
  htal.SetMech(shown);
}

void CHudSideDisplay::SetRect(int px, int py, int w, int h) {
  rect = {px, py, px + w, py + h};
  diagram.SetPosition(px, py);
  view.SetRect(px, py, w, h);
  // The status widget's bars as wide as the display leaves room for, so that a wider display
  // gives its captions room on the first line.
  htal.SetLayout(px, py + 14, h - 15, HudHtalBarWidthFor(w, 4), 4);
  htal.SetMech(shown);
  title.SetPosition(px, py - title.GetHeight() - 1);
}

// Mode 0 switches this display off without being remembered, so the last real choice survives for
// the next display.
void CHudSideDisplay::SetMode(int m) {
  mode = m;
  if (m) gSideMode = m;
}

int CHudSideDisplay::GetMode() { return mode; }

// Goes through the virtual GetMode, so a target display with no living target yields null whatever
// mode is stored.
const qTwoDRect* CHudSideDisplay::GetContentRect() {
  switch (GetMode()) {
    case 1: return &view.rect;
    case 2: return &diagram.rect;
    case 3: return &htal.rect;
    default: return nullptr;
  }
}

void CHudSideDisplay::CycleMode() {
  if (OptionsGetHalfResRender()) {
    SetMode(3);
    return;
  }
  // A target display may show another mode than the stored one: with 3 stored, a building shows 1.
  // Cycling then does nothing, so the choice made for mechs is kept.
  if (mode != GetMode()) return;
  SetMode(mode == 1 ? 2 : mode == 2 ? 3 : 1);
}

// Only the content on show is polled; mode 1 has nothing to read here, as its picture comes from
// Render.
void CHudSideDisplay::UpdateReadout(float /*dt*/) {
  const int m = GetMode();
  if (m == 2) diagram.Refresh();
  if (m == 3 && shown) htal.Refresh(shown);
}

int CHudSideDisplay::Render(int /*frame*/) { return GetMode() == 1 ? view.RenderOwnMech(shown) : 0; }

int CHudTargetDisplay::Render(int /*frame*/) {
  SensorContact* c = Contact();
  CWorldEntity* e = c ? c->GetEntity() : nullptr;
  // A dead target ends here too, since GetMode then gives 0.
  if (GetMode() != 1 || !e || !e->GetNode()) return 0;
  if (!view.MakeNodes(GetMissionWorld())) return 1;
  // The target's part lights show its damage in the view.
  e->SetDamageTint(true);
  const int r = view.RenderNode(e->GetNode());
  // The tint is state of the entity and not of this view, so it is taken off straight after the
  // draw. Left on, it would carry over into other draws of the same entity.
  e->SetDamageTint(false);
  return r;
}

void CHudSideDisplay::Update(float dt) {
  if (IsHidden()) return;
  switch (GetMode()) {
    case 1:
      view.Show(-1.0f);
      view.Update(dt);
      break;
    case 2: diagram.Update(dt); break;
    case 3: htal.Update(dt); break;
    default: break;
  }
  if (TitleShown()) title.Update(dt);
}

bool CHudSideDisplay::TitleShown() const {
  // The title only while the game is assisted (single player) or nobody else is in it.
  const bool network = MechNetworkGame();
  return (!network && WorldLinksGet().assisted) || (network && MpRemoteMechs().empty());
}

// ---- target display -----------------------------------------------------------------------------

CHudTargetDisplay::CHudTargetDisplay(int px, int py, int w, int h)
    : CHudSideDisplay(px, py, w, h, true),
      marker(0, 0, 0.0f, uint16_t(qVidRGBToPixel(255, 0, 0))),
      edges{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      ring(0, 0, 4, uint16_t(qVidRGBToPixel(0, 255, 0)), nullptr) {
  // This text is printed only to measure the line height and is emptied again below. The floor of
  // 1 keeps the three lines from collapsing onto each other.
  lines[0].Print(554);
  lineHeight = std::max(1, lines[0].GetHeight());
  lines[0].SetText("");
  lines[0].SetColors(qTwoDColorRef(0, 255, 0), qTwoDColorRef(0, 255, 0));
  lines[1].SetColors(qTwoDColorRef(0, 255, 0), qTwoDColorRef(0, 255, 0));
  lines[2].SetColors(qTwoDColorRef(0, 0, 255), qTwoDColorRef(0, 0, 255));
  for (int r = 0; r < 3; ++r)
    for (int d = 0; d < 4; ++d) arrows[r][d] = qImgLibraryGet(kArrowNames[r][d]);
  // Must follow the measuring above, because the override stacks the text lines by lineHeight.
  SetRect(px, py, w, h);
  marker.Hide();
  ring.Hide();
  arrow.Hide();
  for (CQTwoDLine& e : edges) e.Hide();
  CQTwoDElement::Hide();
  for (CMechText& l : lines) l.Hide();
  mode = gTargetMode ? gTargetMode : DefaultMode();
}

CHudTargetDisplay::~CHudTargetDisplay() {
  // The arrow only borrows one of the images released below. Its pointer is dropped first so that
  // its own destructor, which runs after this body, finds no released image.
  arrow.image = nullptr;
  for (auto& r : arrows)
    for (Image*& i : r)
      if (i) i = qImgLibraryRelease(i);
}

void CHudTargetDisplay::SetRect(int px, int py, int w, int h) {
  CHudSideDisplay::SetRect(px, py, w, h);
  lines[0].SetPosition(px, py - 2 * lineHeight - 1);
  lines[1].SetPosition(px, py - lineHeight - 1);
  lines[2].SetPosition(px, py - 3 * lineHeight - 1);
}

void CHudTargetDisplay::SetMode(int m) {
  mode = m;
  if (m && m != gTargetMode) gTargetMode = m;
}

// Masks the stored mode without changing it. No contact or a dead entity gives 0, and a contact
// that is no mech can only have the camera view, since the diagram and the status widget need a
// mech. The stored choice is back as soon as a mech is targeted.
int CHudTargetDisplay::GetMode() {
  SensorContact* c = Contact();
  CWorldEntity* e = c ? c->GetEntity() : nullptr;
  if (!c || (e && !e->IsAlive())) return 0;
  if (!c->GetMech()) return mode ? 1 : 0;
  return mode;
}

// Keeps the address of the slot and not the contact, so a change of target is seen without another
// call. The slot must outlive its use here.
void CHudTargetDisplay::SetTarget(SensorContact** s) {
  slot = s;
  if (Contact()) {
    Show(-1.0f);
    StartNewTarget(true);
  } else {
    Hide();
    RefreshTarget(true);
  }
}

void CHudTargetDisplay::StartNewTarget(bool flag) {
  if (flag && Contact()) {
    newTarget = true;
    // UpdateView counts this down and enlarges the marker while it runs.
    zoomTimer = 0.3f;
    if (hud) hud->reticle.ResetLock();
    RefreshTarget(false);
  } else {
    zoomTimer = 0.0f;
    RefreshTarget(true);
  }
}

// Brings the shown mech, diagram, status widget and name in line with the slot. A dead entity
// loses its mech readouts but keeps its name on the first line.
void CHudTargetDisplay::RefreshTarget(bool clear) {
  SensorContact* c = clear ? nullptr : Contact();
  if (!c) {
    shown = nullptr;
    diagram.SetMech(nullptr);
    lines[0].SetText("");
    return;
  }
  CWorldEntity* e = c->GetEntity();
  const bool gone = e && !e->IsAlive();
  CMech* m = gone ? nullptr : c->GetMech();
  shown = m;
  diagram.SetMech(m);
  if (!gone && mode == 0) mode = gTargetMode ? gTargetMode : DefaultMode();
  // The widget keeps its former mech when the new target has none. That is why its refreshes test
  // shown first.
  if (m) htal.SetMech(m);
  const char* name = e ? e->GetDisplayName() : nullptr;
  lines[0].SetText(name ? name : "");
}

int CHudTargetDisplay::RelationOf(CMech* player, CWorldEntity* other) {
  if (!player || !other) return OTHER;
  if (player->IsAlly(other)) return ALLY;
  if (player->IsEnemy(other)) return ENEMY;
  return OTHER;
}

// A negative distance or one that is no number counts as 0. Metres are rounded up, so 999.2 reads
// " (1000m)", while 1234 reads "1.23km".
std::string CHudTargetDisplay::FormatDistance(float d) {
  char text[48];
  if (!(d == d) || d < 0.0f) d = 0.0f;
  if (d > 1000.0f)
    std::snprintf(text, sizeof text, "%.2fkm", double(d) * 0.001);
  else
    std::snprintf(text, sizeof text, " (%dm)", int(std::ceil(d)));
  return text;
}

// Only a single edge bit selects an arrow: 1 left, 2 right, 4 up, 8 down. A pair such as 5, left
// and up together, falls to -1.
int CHudTargetDisplay::ArrowFor(uint32_t flags) {
  switch (flags & 15u) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

// Reads the slot anew on each call, so a target that vanished hides the display and one that
// appeared shows it again.
void CHudTargetDisplay::UpdateTexts() {
  SensorContact* c = Contact();
  if (!c) {
    Hide();
    RefreshTarget(true);
    return;
  }
  Show(-1.0f);
  RefreshTarget(false);
  CWorldEntity* e = c->GetEntity();
  CMech* m = c->GetMech();
  // The first line names the target (its pilot, or the building or vehicle); this one says what
  // it is (a mech's chassis) and how far.
  std::string line;
  if (m) {
    const char* chassis = CMechLib::ChassisDisplayName(m->GetChassis());
    line = chassis ? chassis : "";
  }
  // No separator is added after the chassis name: the metres text brings its own leading space.
  line += FormatDistance(c->GetDistance());
  CMech* player = hud ? hud->GetMech() : nullptr;
  const int part = player ? player->GetTargetedPart() : -1;
  if (part >= 0 && m && m->GetPart(part)) {
    const char* pn = CMechLib::PartDisplayName(part);
    line += std::string("[") + (pn ? pn : "") + "]";
  }
  // The text is set only when it differs from the last one, with a missing last text counted as
  // empty.
  if (line != (lines[1].GetLastText() ? lines[1].GetLastText() : "")) lines[1].SetText(line.c_str());
  SensorContact* marked = player ? player->GetMarkedContact() : nullptr;
  CMech* markedMech = marked ? marked->GetMech() : nullptr;
  const char* markedName = markedMech ? markedMech->GetDisplayName() : nullptr;
  if (markedName && *markedName)
    lines[2].Print(3540, markedName);
  else
    lines[2].SetText("");
  // A contact without an entity gets neutral colours and leaves relation untouched. UpdateView
  // returns before using relation in that case.
  if (!e) {
    view.frame.colour = uint16_t(qVidRGBToPixel(195, 173, 3));
    background = 2;
  } else {
    // Stored because UpdateView takes the arrow set and the marker colour from it.
    relation = RelationOf(player, e);
    switch (relation) {
      case ALLY:
        view.frame.colour = uint16_t(qVidRGBToPixel(0, 0, 255));
        for (CMechText& l : lines) l.SetColors(qTwoDColorRef(0, 0, 255), qTwoDColorRef(0, 0, 255));
        background = 0;
        break;
      case ENEMY:
        view.frame.colour = uint16_t(qVidRGBToPixel(255, 0, 0));
        lines[0].SetColors(qTwoDColorRef(255, 0, 0), qTwoDColorRef(255, 0, 0));
        lines[1].SetColors(qTwoDColorRef(255, 0, 0), qTwoDColorRef(255, 0, 0));
        lines[2].SetColors(qTwoDColorRef(0, 0, 255), qTwoDColorRef(0, 0, 255));
        background = 1;
        break;
      default:
        view.frame.colour = uint16_t(qVidRGBToPixel(1, 162, 31));
        lines[0].SetColors(qTwoDColorRef(0, 255, 0), qTwoDColorRef(0, 255, 0));
        lines[1].SetColors(qTwoDColorRef(255, 0, 0), qTwoDColorRef(255, 0, 0));
        lines[2].SetColors(qTwoDColorRef(0, 0, 255), qTwoDColorRef(0, 0, 255));
        background = 2;
        break;
    }
  }
  diagram.SetBackground(background);
}

// Narrows the range t0 .. t1 of the segment edge by edge. From (0, 5) to (10, 5) against x 2 .. 6
// and y 0 .. 10, the left edge raises t0 to 0.2 and the right edge lowers t1 to 0.6, leaving (2,
// 5) to (6, 5).
bool ClipLineToRect(float a[2], float b[2], const qTwoDRect& r) {
  // Liang-Barsky against left <= x <= right, top <= y <= bottom.
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  float t0 = 0.0f, t1 = 1.0f;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {a[0] - float(r.left), float(r.right) - a[0], a[1] - float(r.top), float(r.bottom) - a[1]};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it is either wholly outside or not limited by it,
    // and the division below must not happen.
    if (p[i] == 0.0f) {
      if (q[i] < 0.0f) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0.0f)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The start is copied because a is overwritten before b is worked out from it.
  const float ax = a[0], ay = a[1];
  a[0] = ax + t0 * dx, a[1] = ay + t0 * dy;
  b[0] = ax + t1 * dx, b[1] = ay + t1 * dy;
  return true;
}

// Every flag set must agree. With flag 1 and zoomed.x at 400, a target at main.x = 450 counts as
// hidden and one at 390 does not. Without flags the result is true, so call it only for a point
// the zoom view clipped.
bool HudHiddenByZoom(const qVec3& main, const qVec3& zoomed, uint32_t zoomFlags) {
  bool hidden = true;
  if (zoomFlags & 1u) hidden &= main.x >= zoomed.x;
  if (zoomFlags & 2u) hidden &= main.x <= zoomed.x;
  if (zoomFlags & 4u) hidden &= main.y >= zoomed.y;
  if (zoomFlags & 8u) hidden &= main.y <= zoomed.y;
  return hidden;
}

// The matrix stack is restored at the end, but the view stays set: later projections use the
// camera of the last call.
void HudViewThrough(gw_node* camera) {
  if (!camera || camera->class_type != GW_CLASS_CAMERA || !camera->class_data) return;
  qMat34 level;
  qMatPush(&level);
  gwCameraUpdateView(camera);
  gModSetView(static_cast<gw_camera*>(camera->class_data));
  qMatPop();
}

// Everything is hidden first, so each early return below leaves no marker, ring or arrow from the
// frame before. After aiming the view camera it shows either an edge arrow or the marker, with the
// ring if there is a lead point.
void CHudTargetDisplay::UpdateView(float dt) {
  SensorContact* c = Contact();
  marker.Hide();
  ring.Hide();
  arrow.Hide();
  for (CQTwoDLine& e : edges) e.Hide();
  shownArrow = -1;
  if (!c || IsHidden()) return;
  CWorldEntity* e = c->GetEntity();
  if (!e) return;
  const qVec3 centre = *e->GetTargetWorldPosition();
  // The view camera stands short of the target on the line from the player, looking at it.
  if (view.camera) {
    c->GetDistance();  // computes the direction
    qVec3 u = c->direction;
    const float len = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    if (len > 0.0f) {
      u = {u.x / len, u.y / len, u.z / len};
      const float r = c->GetTargetRadius() * 1.2f;
      gwCameraSetTranslate(view.camera, centre.x - u.x * r, centre.y - u.y * r, centre.z - u.z * r);
      // At zero rotation the camera looks along -z: a direction of (0, 0, -1) gives pitch 0 and
      // yaw 0. The clamp keeps rounding from pushing asin out of its range.
      gwCameraSetRotate(view.camera, std::asin(std::clamp(u.y, -1.0f, 1.0f)), std::atan2(-u.x, -u.z), 0.0f);
    }
  }
  // While the zoom window is shown the target is looked for in its view first; a marker there
  // stands in the zoom view. Otherwise the main camera's view decides.
  const qVec3 raised{centre.x, centre.y + c->GetTargetRadius(), centre.z};
  CHudZoomWindow* zoom =
      hud && !hud->reticle.zoom.IsHidden() && hud->reticle.zoom.camera ? &hud->reticle.zoom : nullptr;
  gw_node* mainCamera = hud ? hud->reticle.camera : nullptr;
  qVec3 zoomed{}, zoomedTop{};
  uint32_t zoomFlags = 15u;
  if (zoom) {
    HudViewThrough(zoom->camera);
    zoomFlags = gModProjectToScreen(&centre, &zoomed);
    gModProjectToScreenNoFlags(&raised, &zoomedTop);
  }
  const bool inZoom = zoom && !(zoomFlags & 15u);
  // Set even when the target was found in the zoom view, because the lead point below is projected
  // through the main camera. The zoom projections must be finished by now.
  HudViewThrough(mainCamera);
  qVec3 screen{}, top{};
  uint32_t flags = 0;
  if (inZoom) {
    screen = zoomed;
    top = zoomedTop;
  } else {
    // Done only outside the zoom view; otherwise flags stays 0 and the arrow branch is skipped.
    flags = gModProjectToScreen(&centre, &screen);
    gModProjectToScreenNoFlags(&raised, &top);
    if (zoom && !(flags & 15u) && HudHiddenByZoom(screen, zoomed, zoomFlags)) return;
  }
  const int W = OptionsGetDisplayWidth(), H = OptionsGetDisplayHeight();
  if (flags & 15u) {
    const int a = ArrowFor(flags);
    if (a < 0) return;  // a corner shows no arrow
    shownArrow = a;
    Image* img = arrows[relation][a];
    arrow.SetImage(img);
    const int aw = img ? img->width : 0, ah = img ? img->height : 0;
    // A target at the camera's plane projects to no place or far off the screen.
    int ax = qFtoiSaturate(screen.x), ay = qFtoiSaturate(screen.y);
    ay = std::clamp(ay, 0, std::max(0, H - ah));
    ax = std::clamp(ax, 0, std::max(0, W - aw));
    // The arrow is pinned to its own border and follows the target along the other axis. With W =
    // 640, a right arrow 16 wide stands at x = 624.
    if (a == 0) ax = 0;
    if (a == 1) ax = W - aw;
    if (a == 2) ay = 0;
    if (a == 3) ay = H - ah;
    arrow.SetPosition(ax, ay);
    arrow.Show(-1.0f);
    return;
  }
  // The lead-aim ring with the targeting computer.
  CMech* player = hud ? hud->GetMech() : nullptr;
  qVec3 lead{};
  if (player && player->EquipmentCount("tc") > 0 && player->GetTargetAimPoint(&lead)) {
    qVec3 ls{};
    if (!(gModProjectToScreen(&lead, &ls) & 15u)) {
      float lx = ls.x, ly = ls.y;
      CMech* tm = c->GetMech();
      if (tm && tm->EquipmentCount("ecm") > 0) {
        ring.colour = uint16_t(qVidRGBToPixel(255, 226, 4));
        // A target carrying "ecm" makes the ring jitter anew each frame: a draw of 0 moves it 6
        // pixels one way, a draw of 32767 moves it 6 the other way.
        lx += (float(qRand()) - 16383.5f) / 16383.5f * 6.0f;
        ly += (float(qRand()) - 16383.5f) / 16383.5f * 6.0f;
      } else {
        ring.colour = uint16_t(qVidRGBToPixel(0, 255, 0));
      }
      ring.SetPosition(std::clamp(int(lx), 5, W - 5), std::clamp(int(ly), 5, H - 5));
      ring.Show(-1.0f);
    }
  }
  // The marker: the target's screen height, larger while a new target's marker shrinks.
  float q = std::fabs(screen.y - top.y);
  if (zoomTimer > 0.0f) {
    // At the full 0.3 seconds this adds one whole screen height, falling evenly to nothing as the
    // timer runs out.
    q += zoomTimer * 3.3333333f * float(H);
    zoomTimer = std::max(0.0f, zoomTimer - dt);
  }
  const float rx = screen.x, ry = screen.y;
  // An equilateral triangle of height q centred on the target: with q = 30 the tip is 20 above,
  // the base 10 below and 17.3 to either side. Its side, 1.1547 q, is the size given to the
  // marker.
  const float pts[3][2] = {
      {rx, ry - 2.0f * q / 3.0f}, {rx - 0.5773505f * q, ry + q / 3.0f}, {rx + 0.5773505f * q, ry + q / 3.0f}};
  marker.SetCentre(int(rx), int(ry));
  marker.SetSize(1.154701f * q);
  marker.Show(-1.0f);
  const uint16_t colour = uint16_t(relation == ALLY    ? qVidRGBToPixel(0, 0, 255)
                                   : relation == ENEMY ? qVidRGBToPixel(255, 0, 0)
                                                       : qVidRGBToPixel(1, 162, 31));
  // The edges clip to the window rectangle in the main view, to the zoom view's box in the
  // zoom view, where a round lens keeps only the part of each edge inside the box.
  static qTwoDRect clip;
  if (inZoom)
    clip = zoom->rect;
  else if (const ViewRect* r = OptionsGetWindowRect())
    clip = {r->x, r->y, r->right, r->bottom};
  for (int i = 0; i < 3; ++i) {
    float a[2] = {pts[i][0], pts[i][1]};
    float b[2] = {pts[(i + 1) % 3][0], pts[(i + 1) % 3][1]};
    // An edge with no part inside the box is skipped and stays hidden from the start of the call.
    if (inZoom && zoom->round && !ClipLineToRect(a, b, clip)) continue;
    edges[i].colour = colour;
    edges[i].SetPosition(int(a[0]), int(a[1]));
    edges[i].SetEndpoints(int(a[0]), int(a[1]), int(b[0]), int(b[1]));
    edges[i].SetClip(1, &clip);
    edges[i].Show(-1.0f);
  }
  const int m = GetMode();
  if (m == 2) diagram.Refresh();
  if (m == 3 && shown) htal.Refresh(shown);
}

int CHudTargetDisplay::HitTest(int px, int py) {
  SensorContact* c = Contact();
  CMech* m = c ? c->GetMech() : nullptr;
  // A running beacon timer counts as a hit wherever the point lies.
  if (m && m->beaconTimer > 0.0f) return 1;
  if (!marker.IsHidden() && marker.HitTest(px, py)) return 1;
  if (!ring.IsHidden() && ring.HitTest(px, py)) return 1;
  return 0;
}

// The marker is not drawn here: it serves HitTest, and the three edges are what is seen.
void CHudTargetDisplay::Update(float dt) {
  if (IsHidden()) return;
  for (CQTwoDLine& e : edges)
    if (!e.IsHidden()) e.Update(dt);
  CHudSideDisplay::Update(dt);
  for (CMechText& l : lines) l.Update(dt);
  if (!arrow.IsHidden() && arrow.image) arrow.Update(dt);
  if (!ring.IsHidden()) ring.Update(dt);
}

// Marker, edges, ring and arrow are left alone, since UpdateView decides on them.
void CHudTargetDisplay::Show(float seconds) {
  CQTwoDElement::Show(seconds);
  for (CMechText& l : lines) l.Show(-1.0f);
}

void CHudTargetDisplay::Hide() {
  CQTwoDElement::Hide();
  // Hidden as well so that HitTest no longer answers for the old triangle.
  marker.Hide();
  for (CQTwoDLine& e : edges) e.Hide();
  for (CMechText& l : lines) l.Hide();
}
