/*
 * Steps the player through ordered nav markers, tests arrival at them and points the HUD at the
 * selected one. The selection is currentIndex; choosing or stepping also moves a marker model that
 * all waynets share, so Activate selects again to bring the model to its own net. The field-base
 * net takes over the mission's waynet while a point is chosen, then hands it back with a copy of
 * that point. Icons and arrow images are shared too, counted by holder and freed when the last one
 * lets go.
 */
#include "world/aiWaynet.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <string>

#include "common/options.h"
#include "mech/mech.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qSound.h"
#include "qTwoD.h"
#include "world/aiNet.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/mobileFieldBase.h"
#include "world/vehicles.h"
#include "world/waynetHud.h"

WaynetHudResources gWaynetHud;

namespace {

// Not owned. Deactivate and the destructor clear it only while it still points at their own net,
// so a net activated later is not lost.
CWaynet* gActive = nullptr;

// The first index is 0 for plain markers and 1 for field-base ones; the second is the direction
// number NavArrowPlacement uses, so the order of the names matters.
const char* const kArrowNames[2][4] = {
    {"hud_navarrow_left", "hud_navarrow_right", "hud_navarrow_up", "hud_navarrow_down"},
    {"hud_mfbarrow_left", "hud_mfbarrow_right", "hud_mfbarrow_up", "hud_mfbarrow_down"}};

float SquaredDistance(const qVec3& a, const qVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// ---- markers -----------------------------------------------------------------------------------------

CNavMarker::CNavMarker(const char* text, const char* tag, const qVec3& where, const int32_t*, int32_t, bool mobile,
                       bool shown, bool fix, bool automatic, bool hide)
    : mobileBase(mobile),
      fixed(fix),
      autonext(automatic),
      visible(shown),
      hidden(hide),
      position(where),
      name(text ? text : ""),
      label(tag ? tag : "") {
  // A field-base marker overrides three of the caller's flags and gets no sound. For another
  // marker the label is already set here, so the tag "alpha" looks up "navalpha".
  if (mobileBase) {
    autonext = false;
    visible = false;
    fixed = true;
  } else if (tag) {
    sound = qSndFind(("nav" + label).c_str());
  }
}

int32_t CNavMarker::SetPosition(const qVec3* v) {
  if (v) position = *v;
  return 1;
}

bool CNavMarker::MarkReached(bool flag) {
  // Tests the old flag before it is overwritten: Update calls this on every frame in range, and
  // only the first call is heard. Passing false later arms the sound again.
  if (!reached && sound) qSndPlay(sound, 1.0f);
  reached = flag;
  return flag;
}

// ---- waynets -----------------------------------------------------------------------------------------

CWaynet::CWaynet(int32_t id, const char* text) : COrderNet(id), name_(text ? text : "") {}

CWaynet::~CWaynet() {
  if (gActive == this) gActive = nullptr;
  // The flag is kept per net, so a net that took no share of the icons does not lower the count
  // under another holder.
  if (holdsIcons) ReleaseHudIcons();
  objectiveNavs.clear();
  // The order net's destructor releases (deletes) the markers.
}

void CWaynet::PrepareNodes() {
  CAiNet::PrepareNodes();
  // Looked up once and kept until FreeHudResources forgets it. On an empty net the selection below
  // hides the model.
  if (!gWaynetHud.markerModel) gWaynetHud.markerModel = gwListFindNode(GW_LIST_ALL, "waypoint");
  SelectIndex(0);
}

// Null covers both an index outside the net and a child that is not a nav marker, so callers need
// a single test.
CNavMarker* CWaynet::MarkerAt(int32_t i) {
  if (i < 0 || i >= ChildCount()) return nullptr;
  CAiNode* n = dynamic_cast<CAiNode*>(ChildAt(i));
  return n ? n->AsNavMarker() : nullptr;
}

// Falls back to the world origin, which a caller cannot tell from a marker that really stands
// there.
qVec3 CWaynet::MarkerPosition(int32_t i) {
  CQPathNode* c = i >= 0 && i < ChildCount() ? ChildAt(i) : nullptr;
  const qVec3* p = c ? c->OwnPosition() : nullptr;
  return p ? *p : qVec3{0, 0, 0};
}

void CWaynet::PlaceMarkerModel() {
  if (!gWaynetHud.markerModel) return;
  gwNodeSetActive(gWaynetHud.markerModel, 1);
  const qVec3 p = MarkerPosition(currentIndex);
  gwObject3DSetTranslate(gWaynetHud.markerModel, p.x, p.y, p.z);
}

// An index outside the net, such as -1, hides the model but leaves currentIndex as it was.
bool CWaynet::SelectIndex(int32_t i) {
  if (i < 0 || i >= ChildCount()) {
    if (gWaynetHud.markerModel) gwNodeSetActive(gWaynetHud.markerModel, 0);
    return false;
  }
  currentIndex = i;
  PlaceMarkerModel();
  return true;
}

// A null marker or one from another net returns false and leaves both selection and model alone.
bool CWaynet::SelectMarker(CNavMarker* marker) {
  for (int32_t i = 0; marker && i < ChildCount(); ++i)
    if (ChildAt(i) == marker) return SelectIndex(i);
  return false;
}

void CWaynet::Next() {
  const int32_t n = ChildCount();
  if (n <= 0) return;  // nothing to step through (no modulo by zero)
  // Wraps at the end: with 3 markers, index 2 gives 3 % 3 = 0.
  currentIndex = (currentIndex + 1) % n;
  PlaceMarkerModel();
}

void CWaynet::Previous() {
  const int32_t n = ChildCount();
  if (n <= 0) return;
  currentIndex = currentIndex <= 0 ? n - 1 : currentIndex - 1;
  PlaceMarkerModel();
}

CNavMarker* CWaynet::NearestMarker(const qVec3& p) {
  CAiNode* n = dynamic_cast<CAiNode*>(FindNearestNode(&p));
  return n ? n->AsNavMarker() : nullptr;
}

void CWaynet::SelectNearest(const qVec3* position) {
  CNavMarker* m = position ? NearestMarker(*position) : nullptr;
  // With no position or no nearest marker the current one is selected again, which still puts the
  // shared model in its place.
  if (!m) m = MarkerAt(currentIndex);
  if (m) SelectMarker(m);
}

CNavMarker* CWaynet::FindNodeByName(const char* text) {
  if (!text) return nullptr;
  for (int32_t i = 0; i < ChildCount(); ++i) {
    CNavMarker* m = MarkerAt(i);
    // Compares labels, not names. Markers without a label are skipped first, since strcasecmp
    // cannot take null.
    if (m && m->GetLabel() && strcasecmp(m->GetLabel(), text) == 0) return m;
  }
  return nullptr;
}

void CWaynet::AppendMarker(CNavMarker* marker) {
  if (marker) AppendChild(marker);
}

// Removes the marker only while it is the last child, because the net is shortened from its end.
// Reset releases the marker afterwards.
void CWaynet::RemoveLastMarkerIf(CNavMarker* marker) {
  const int32_t n = ChildCount();
  if (!marker || n <= 0 || ChildAt(n - 1) != marker) return;
  ResizeChildren(n - 1);
  // Keeps the index inside the shorter net: with n = 3 and index 2 it becomes 1, and with n = 1 it
  // stays 0.
  if (currentIndex >= n - 1) currentIndex = std::max(n - 2, 0);
}

void CWaynet::SetObjectiveNav(CNavMarker* marker, bool add) {
  if (!marker) return;
  // Erasing first keeps the list free of duplicates; adding a marker again moves it to the end,
  // which matters because Update walks the list in order.
  objectiveNavs.erase(std::remove(objectiveNavs.begin(), objectiveNavs.end(), marker), objectiveNavs.end());
  if (add) objectiveNavs.push_back(marker);
}

bool CWaynet::Update(float, CWorldEntity* vehicle) {
  CNavMarker* selected = MarkerAt(currentIndex);
  if (!selected) return false;  // an empty waynet has nothing to reach
  if (!vehicle) return selected->reached;
  const qVec3 p = *vehicle->GetWorldPosition();
  // The watched markers up to the selected one (which is tested below in any case).
  for (CNavMarker* m : objectiveNavs) {
    // 625 is 25 squared, which saves a square root. A marker 15 and 20 units away on two axes
    // gives 225 + 400 = 625 and is not reached yet.
    if (SquaredDistance(p, m->position) < 625.0f) m->MarkReached(true);
    // Watched markers listed after the selected one wait until the selection moves on. If the
    // selected one is not in the list, all are tested.
    if (m == selected) break;
  }
  if (SquaredDistance(p, selected->position) < 625.0f) {
    selected->MarkReached(true);
    if (selected->autonext) Next();
  }
  // Next may have moved currentIndex by now; the result still speaks of the marker selected when
  // the frame began.
  return selected->reached;
}

void CWaynet::Activate() {
  gActive = this;
  Reselect();
}

void CWaynet::Deactivate() {
  if (gActive == this) gActive = nullptr;
}

// ---- shared HUD resources ------------------------------------------------------------------------------

int32_t CWaynet::LoadHudIcons() {
  // Only the first holder loads; later ones just raise the count, and each needs its own
  // ReleaseHudIcons.
  if (gWaynetHud.holders++ == 0) {
    gWaynetHud.icons[0] = new CQTwoDImage("hud_waypoint_icon", 0, 0, 1);
    gWaynetHud.icons[1] = new CQTwoDImage("hud_mfbwaypoint_icon", 0, 0, 1);
    for (int set = 0; set < 2; ++set)
      for (int d = 0; d < 4; ++d) gWaynetHud.arrows[set][d] = qImgLibraryGet(kArrowNames[set][d]);
  }
  return 1;
}

CQTwoDImage* CWaynet::HudIcon(bool mobileBase) { return gWaynetHud.icons[mobileBase ? 1 : 0]; }

CQTwoDImage& CWaynet::NavArrow() {
  static CQTwoDImage arrow;  // an element without an image of its own
  return arrow;
}

void CWaynet::UpdateNavArrow(bool show) {
  CQTwoDImage& arrow = NavArrow();
  // Hidden first, so each early return below leaves no arrow from an earlier frame.
  arrow.Hide();
  if (!show) return;
  CNavMarker* m = SelectedMarker();
  if (!m) return;
  const int set = m->mobileBase ? 1 : 0;
  qVec3 screen{};
  const uint32_t flags = gModProjectToScreen(m->GetPosition(), &screen);
  const int sx = int(screen.x), sy = int(screen.y);
  // The lowest edge bit wins: flags 5, left and top, gives 0. NavArrowPlacement tests the bits in
  // the same order, so image and place agree.
  const int direction = flags & 1 ? 0 : flags & 2 ? 1 : flags & 4 ? 2 : flags & 8 ? 3 : -1;
  if (direction < 0) return;
  Image* image = gWaynetHud.arrows[set][direction];
  const NavArrowPlace place =
      NavArrowPlacement(int32_t(flags), sx, sy, OptionsGetDisplayWidth(), OptionsGetDisplayHeight(),
                        image ? image->width : 0, image ? image->height : 0);
  arrow.SetImage(image);
  arrow.SetPosition(place.x, place.y);
  arrow.Show(-1.0f);
}

void CWaynet::DrawNavArrow() {
  CQTwoDImage& arrow = NavArrow();
  if (!arrow.IsHidden() && arrow.image) arrow.Draw();
}

void CWaynet::ReleaseHudIcons() {
  if (gWaynetHud.holders > 0 && --gWaynetHud.holders == 0) FreeHudResources();
}

void CWaynet::FreeHudResources() {
  // ReleaseHudIcons arrives here with the count at 0, so the warning is for a direct call while
  // nets still hold the resources.
  if (gWaynetHud.holders != 0) {
    qErrReport(QERR_WARNING, "mech_waynet", 89,
               "memory leak of %d waynet%s detected: should be unloaded at end of mission", gWaynetHud.holders,
               gWaynetHud.holders == 1 ? "" : "s");
    gWaynetHud.holders = 0;
  }
  gWaynetHud.markerModel = nullptr;
  for (CQTwoDImage*& icon : gWaynetHud.icons) {
    delete icon;
    icon = nullptr;
  }
  NavArrow().Hide();
  // The arrow borrows its image from the table below, so the pointer goes before the images are
  // released; otherwise DrawNavArrow could use a released one.
  NavArrow().image = nullptr;
  for (auto& set : gWaynetHud.arrows)
    for (Image*& a : set)
      if (a) a = qImgLibraryRelease(a);
}

// ---- the field base's waynet ------------------------------------------------------------------------------

void CMobileBaseWaynet::Command(CVehicle* vehicle) {
  if (FieldBaseCountAlive() < 1) return;
  CMission& mission = Mission();
  // The same command moves on by state: 0 opens the choice, 1 sends the request, and anything
  // later cancels. Reset brings the state back to 0.
  switch (commandState) {
    case 0:
      if (!FieldBaseAccepting()) {
        FieldBasePlayCue(MCB_OCCUPIED);
        return;
      }
      commandState = 1;
      // Saved before SetWaynet replaces the mission's waynet, since Reset needs both the net and
      // its selected marker.
      savedWaynet = mission.waynet;
      savedMarker = savedWaynet ? savedWaynet->SelectedMarker() : nullptr;
      chosenMarker = nullptr;
      mission.SetWaynet(this);
      SelectNearest(vehicle ? vehicle->GetWorldPosition() : nullptr);
      FieldBasePlayCue(MCB_POS_WAIT);
      return;
    case 1:
      commandState = 2;
      FieldBaseRequest(vehicle);
      // Tested after the request: if that call has already given the mission another waynet, no
      // copy is made and nothing is switched back.
      if (mission.waynet == this) {
        chosenMarker = SelectedMarker();
        if (savedWaynet && chosenMarker) {
          // The chosen point joins the mission's waynet as its own copy (this net owns its markers).
          auto* copy = new (std::nothrow)
              CNavMarker(chosenMarker->name.c_str(), chosenMarker->GetLabel(), chosenMarker->position, nullptr, 0, true,
                         false, true, false, chosenMarker->hidden);
          // From here it means the copy, which Reset looks for, or null if the allocation failed.
          // The copy is a field-base marker too, so arrival is silent and does not step on.
          chosenMarker = copy;
          if (copy) {
            savedWaynet->AppendMarker(copy);
            savedWaynet->SelectMarker(copy);
          }
        }
        mission.SetWaynet(savedWaynet);
      }
      return;
    default: FieldBaseCancel(); return;
  }
}

void CMobileBaseWaynet::Reset() {
  CMission& mission = Mission();
  // Still choosing, so no copy exists and handing the waynet back is enough. The other branch
  // undoes a request: old selection first, then the copy.
  if (mission.waynet == this) {
    mission.SetWaynet(savedWaynet);
  } else if (savedWaynet) {
    if (savedMarker) savedWaynet->SelectMarker(savedMarker);
    if (chosenMarker && savedWaynet->ChildCount() > 0 &&
        savedWaynet->ChildAt(savedWaynet->ChildCount() - 1) == chosenMarker) {
      // Detached before it is released, or the net would keep a pointer to a deleted marker. A
      // copy that is no longer last stays with the net that owns it.
      savedWaynet->RemoveLastMarkerIf(chosenMarker);
      chosenMarker->Release();
    }
  }
  SelectIndex(-1);
  commandState = 0;
  savedWaynet = nullptr;
  savedMarker = nullptr;
  chosenMarker = nullptr;
}

bool CMobileBaseWaynet::AcceptsRepair(CVehicle* vehicle) {
  CMech* m = vehicle ? vehicle->AsMech() : nullptr;
  // The requester is taken last, so that call happens only for a mech and with a field base alive.
  return FieldBaseCountAlive() >= 1 && m && FieldBaseTakeRequester(m);
}

// ---- the program's waynets ------------------------------------------------------------------------------------

CWaynet* FieldBaseWaynet() {
  COrderNet* net = MobileBaseWaynetIfMade();
  return net ? net->AsWaynet() : nullptr;
}

void ResetMobileBaseWaynet() {
  CWaynet* w = FieldBaseWaynet();
  if (CMobileBaseWaynet* m = w ? w->AsMobileBaseWaynet() : nullptr) m->Reset();
}

CWaynet* ActiveWaynet() { return gActive; }

// True means the code belongs here, even when there was no net or vehicle to act on. Code 115 goes
// to the field base's own net, whichever waynet the mission has.
bool WaynetCommand(int command, CVehicle* vehicle) {
  CWaynet* active = Mission().waynet;
  switch (command) {
    case 54:
      if (active) active->Next();
      return true;
    case 55:
      if (active) active->Previous();
      return true;
    case 56:
      if (active && vehicle) active->SelectNearest(vehicle->GetWorldPosition());
      return true;
    case 115: {
      CWaynet* w = FieldBaseWaynet();
      if (CMobileBaseWaynet* m = w ? w->AsMobileBaseWaynet() : nullptr) m->Command(vehicle);
      return true;
    }
    default: return false;
  }
}

// For example, flags 2 on a 640 by 480 display with a 32 by 32 image and sy 500 gives direction 1,
// x = 640 - 32 = 608, and y clamped from 500 to 448.
NavArrowPlace NavArrowPlacement(int32_t flags, int32_t sx, int32_t sy, int32_t displayW, int32_t displayH,
                                int32_t imageW, int32_t imageH) {
  NavArrowPlace a;
  if (flags & 1)
    a = {0, 0, sy};
  else if (flags & 2)
    a = {1, displayW - imageW, sy};
  else if (flags & 4)
    a = {2, sx, 0};
  else if (flags & 8)
    a = {3, sx, displayH - imageH};
  else
    return a;
  // Top and bottom arrows slide along x, side arrows along y. The inner max keeps the upper bound
  // from falling below 0 when the image is larger than the display, which std::clamp does not
  // allow.
  if (a.direction >= 2)
    a.x = std::clamp(a.x, 0, std::max(displayW - imageW, 0));
  else
    a.y = std::clamp(a.y, 0, std::max(displayH - imageH, 0));
  return a;
}
