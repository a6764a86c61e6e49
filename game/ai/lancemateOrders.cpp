// Orders to the lancemates, the order menu's commander and the command-target marker.
#include "ai/lancemateOrders.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "ai/aiPilot.h"
#include "ai/pocketState.h"
#include "ai/unitGroup.h"
#include "common/eventLog.h"
#include "common/messageText.h"
#include "common/options.h"
#include "common/worldState.h"
#include "hud/hud.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qInput.h"
#include "qModel.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "world/aiWaynet.h"
#include "world/entities.h"
#include "world/gameCamera.h"
#include "world/mapBitmap.h"
#include "world/mission.h"
#include "world/sensors.h"
#include "world/worldEvents.h"

// Sends orders to the lancemates' AI pilots and runs the on-screen order menu, which stands in for
// the player's controller while it is open. PocketCommand is the entry point: it opens or closes
// the menu, or passes an order through one of the two dispatch functions to
// CAiPilot::RadioCommand. In the open menu, mouse clicks and row keys tick rows, MenuStep picks
// the command target, and a chosen command counts down through closing states before the commander
// asks to be replaced. gPocket is the state shared by these parts: marker, command target, command
// table, sounds and open commander. The mission listener fills it on load, and must do so before
// the menu has command rows to show.
PocketState gPocket;

namespace {

constexpr int kMarkerNameMessage = 2205;

// The hidden entity a picked point is given to; named with the marker message's text.
class CCommandMarker : public CNamedEntity {
 public:
  // A null name becomes an empty string, since std::string can't be built from a null pointer;
  // GetDisplayName turns the empty string back into null, so callers such as headerText take their
  // fallback.
  CCommandMarker(gw_node* node, const char* name) : CNamedEntity(node), name_(name ? name : "") {}
  const char* GetDisplayName() override { return name_.empty() ? nullptr : name_.c_str(); }

 private:
  std::string name_;
};

// A message's text from the message library; "" when it has none.
const char* messageText(int id) { return GameMessageText(id); }

void playSound(QSndSound* sound) {
  if (sound) qSndPlay(sound, 1.0f);
}

CMech* controlledMech(CController* controller) {
  CVehicle* v = controller ? controller->GetVehicle() : nullptr;
  return v ? v->AsMech() : nullptr;
}

// Null at each step of the chain means the controller isn't an open order menu. The dispatch
// functions use this result to choose between the ticked rows and the single addressed lancemate.
CPocketCommander* asCommander(CController* controller) {
  CMechController* mc = controller ? controller->AsMechController() : nullptr;
  auto* pc = dynamic_cast<CPlayerMechController*>(mc);
  return pc ? pc->AsPocketCommander() : nullptr;
}

CAiPilot* pilotOf(CWorldEntity* unit) {
  CVehicle* v = unit ? unit->AsVehicle() : nullptr;
  CController* c = v ? v->GetController() : nullptr;
  return c ? c->GetAiPilot() : nullptr;
}

CWorldEntity* entityOf(const SensorContact* contact) { return contact ? contact->GetEntity() : nullptr; }

// The lancemate the keys address while the menu is closed: the marked contact, else the
// friendly target; a mech of the lance with a pilot.
CMech* addressedLancemate(CMech* mech) {
  SensorContact* c = mech ? mech->GetMarkedContact() : nullptr;
  CMech* l = c ? c->GetMech() : nullptr;
  // The pilot is checked here, so PocketDispatch can use pilotOf on the result without testing it
  // again.
  if (!l || !(l->entityFlags & ENT_LANCEMATE) || !pilotOf(l)) return nullptr;
  return l;
}

// The registry's entity whose node is the node or one of its ancestors; null when none.
CWorldEntity* entityOfNode(gw_node* node) {
  // The node loop is the outer one, so the nearest ancestor that belongs to a world entity wins.
  // This lets a hit on a child node of a model resolve to the entity that owns the model. Only the
  // first parent is followed.
  for (gw_node* n = node; n; n = n->parent_count > 0 ? n->parents[0] : nullptr)
    for (int i = 0; i < qEntCount(); ++i)
      if (qEntAt(i)->GetNode() == n)
        if (CWorldEntity* w = qEntAt(i)->AsWorldEntity()) return w;
  return nullptr;
}

// Whether the node, or one of its ancestors, carries a mission target.
bool isTargetNode(gw_node* node) {
  for (gw_node* n = node; n; n = n->parent_count > 0 ? n->parents[0] : nullptr)
    for (CNamedEntity* e : NamedEntityList())
      if (e && e->GetNode() == n && e->AsAiTarget()) return true;
  return false;
}

// The run's log line of an order given to a lancemate, and the event log's: the order, the
// lancemate, its answer and what the order is about (none for the orders without a target).
void logOrder(int type, CWorldEntity* unit, int32_t answer, CWorldEntity* target = nullptr) {
  // Indexed by command type, in step with the table in PocketRadioEntry: a new type needs an entry
  // in both. For example, type 10 is logged as "attack" and sent as radio entry 12. Types out of
  // range are logged as "?".
  static constexpr const char* kNames[] = {"follow", "hold",   "menu",      "attack", "escort", "go to", "n/a",
                                           "repair", "follow", "disengage", "attack", "escort", "repair"};
  const char* order = type >= 0 && type < 13 ? kNames[type] : "?";
  const char* name = unit ? unit->GetDisplayName() : nullptr;
  std::printf("Lancemate order: %s to %s, %s\n", order, name ? name : (unit ? unit->GetName() : "-"),
              answer ? "taken" : "refused");
  EventLog("ai", {{"pilot", ShownName(unit)},
                  {"change", "command"},
                  {"command", order},
                  {"taken", answer != 0},
                  {"target", target ? ShownName(target) : std::string()}});
}

// 1 taken, 0 refused; the result of a set of commands: 1 when any was taken, 0 when every one
// was refused, 2 when none was given.
struct Tally {
  int given = 0, taken = 0;
  void Add(int32_t r) {
    ++given;
    if (r != 0) ++taken;
  }
  // Two orders given and one taken yields 1, two given and both refused yields 0, and no order
  // given yields 2, so callers can tell a refusal from having nobody to ask.
  int Result() const { return given == 0 ? 2 : taken ? 1 : 0; }
};

// The lancemate rows ticked on the open menu (the first rows, as many as there are candidates).
template <class F>
void forSelectedRows(CPocketCommander* pc, F&& f) {
  if (!pc->menu) return;
  CPocketMenu& m = *pc->menu;
  // The minimum keeps the index inside the entries. Candidates include lancemates that got no row
  // of their own, so some of these rows can be blank; they have a null unit and are skipped below.
  const int n = std::min<int>(m.candidates, static_cast<int>(m.entries.size()));
  for (int i = 0; i < n; ++i) {
    CPocketItem& row = *m.entries[i];
    if (row.kind != CPocketItem::kUnit || !(row.state & CPocketItem::kSelected) || !row.unit) continue;
    f(row.unit);
  }
}

}  // namespace

// ---- command types ----------------------------------------------------------------------------

int PocketRadioEntry(int type) {
  // Maps a command type to the number RadioCommand expects. The value -1 marks a type that can't
  // be sent to a pilot, and both dispatch functions and PocketCommand test for a negative result.
  // Two types may share an entry: 7 and 12 both give 10.
  static constexpr int kEntries[] = {3, 5, -1, 6, 7, 8, 9, 10, 4, 11, 12, 13, 10};
  return type >= 0 && type < static_cast<int>(std::size(kEntries)) ? kEntries[type] : -1;
}

// Decides which dispatch function PocketCommand calls: true sends the order with a contact for the
// chosen target, false sends it with the lancemate's own player contact.
bool PocketTypeTakesTarget(int type) {
  switch (type) {
    case POCKET_ATTACK_A:
    case POCKET_ESCORT_A:
    case POCKET_GO_TO:
    case POCKET_UNAVAILABLE:
    case POCKET_ATTACK:
    case POCKET_ESCORT: return true;
    default: return false;
  }
}

const std::vector<PocketCommandRow>& PocketCommandTable() { return gPocket.table; }

void BuildPocketCommandTable() {
  // The order of this list is the order of the command rows on the menu.
  static constexpr struct {
    int command, message, type;
  } kCommands[] = {{84, 2195, POCKET_ATTACK}, {85, 2196, POCKET_ESCORT}, {82, 2142, POCKET_FOLLOW},
                   {81, 2143, POCKET_HOLD},   {86, 2197, POCKET_REPAIR}, {79, 2204, POCKET_MENU}};
  std::vector<PocketCommandRow>& table = gPocket.table;
  // Clearing first lets the table be rebuilt at each mission load from the key bindings of that
  // moment, without doubling its rows.
  table.clear();
  for (const auto& c : kCommands) {
    const int key = qInCmdGetKey(c.command);
    // A command without a bound key gets no row, so the menu's length depends on the bindings.
    if (key == 0) continue;
    PocketCommandRow row;
    char name[64] = {};
    if (const char* n = qInKeyGetName(key, name, sizeof name)) std::snprintf(row.keyName, sizeof row.keyName, "%s", n);
    if (const char* t = messageText(c.message)) std::snprintf(row.text, sizeof row.text, "%s", t);
    row.type = c.type;
    table.push_back(row);
  }
}

// ---- the marker and the command target --------------------------------------------------------

QSndSound* PocketRolloverSound() { return gPocket.rollover; }

// Puts the marker on a side that suits the order, so that a bare point can be attacked or
// escorted: an enemy team of the ordered unit for an attack, an allied one for an escort. Other
// types leave the team as it is.
void PocketFixMarkerTeam(CWorldEntity* unit, int type) {
  CWorldEntity* marker = gPocket.marker;
  if (!marker || !unit) return;
  uint32_t mask;
  if (type == POCKET_ATTACK)
    mask = unit->enemies;
  else if (type == POCKET_ESCORT)
    mask = unit->allies;
  else
    return;
  // The lowest set bit gives the team number: a mask of binary 0110 gives team 1. An empty mask is
  // handled apart because countr_zero would return 32 for it; it gives 31 instead.
  const uint32_t team = mask ? static_cast<uint32_t>(std::countr_zero(mask)) : 31u;
  marker->SetTeamCode(team);
  UpdateLancemateFlag(marker);
}

// Nulls the pointers to an entity held by gPocket and the open commander. The command target is
// cleared before the commander is told, because that call re-evaluates the command rows and they
// read gPocket.commandTarget.
void PocketForgetEntity(CWorldEntity* entity) {
  if (!entity) return;
  PocketState& s = gPocket;
  if (s.commandTarget == entity) s.commandTarget = nullptr;
  if (s.marker == entity) s.marker = nullptr;
  if (s.active) s.active->ForgetEntity(entity);
}

// ---- orders -----------------------------------------------------------------------------------

int PocketDispatch(CController* controller, int type) {
  // A result of 2 here means nobody was asked: there is no mech under this controller, or the type
  // has no radio entry.
  CMech* v = controlledMech(controller);
  const int entry = PocketRadioEntry(type);
  if (!v || entry < 0) return 2;
  Tally tally;
  if (CPocketCommander* pc = asCommander(controller)) {
    forSelectedRows(pc, [&](CWorldEntity* unit) {
      CAiPilot* pilot = pilotOf(unit);
      // An order without a target is sent with the lancemate's own player contact, so a unit
      // lacking a pilot or that contact is passed over and doesn't count as given.
      if (!pilot || !unit->playerContact) return;
      const int32_t r = pilot->RadioCommand(entry, unit->playerContact);
      logOrder(type, unit, r);
      tally.Add(r);
    });
    // With the menu open the ticked rows alone decide who is addressed. The marked contact isn't
    // used as a fallback, even when no row is ticked.
    return tally.Result();
  }
  CMech* l = addressedLancemate(v);
  if (l && l->playerContact) {
    const int32_t r = pilotOf(l)->RadioCommand(entry, l->playerContact);
    logOrder(type, l, r);
    tally.Add(r);
  }
  return tally.Result();
}

int PocketDispatchTarget(CController* controller, int type) {
  CMech* v = controlledMech(controller);
  const int entry = PocketRadioEntry(type);
  if (!v || entry < 0) return 2;
  Tally tally;
  auto order = [&](CWorldEntity* unit, CWorldEntity* target) {
    CAiPilot* pilot = pilotOf(unit);
    if (!pilot) return;
    // RadioCommand wants a contact, so one is built that pairs this unit with the target. It lives
    // on the stack and is gone when the lambda returns.
    SensorContact contact(unit, target);
    // The marker's team depends on the unit being ordered, so it is set again for each unit and
    // before the pilot gets the command.
    if (target == gPocket.marker) PocketFixMarkerTeam(unit, type);
    const int32_t r = pilot->RadioCommand(entry, &contact);
    logOrder(type, unit, r, target);
    tally.Add(r);
  };
  // The mech's own current target comes first. With the menu open, the command target picked there
  // fills in when the mech has none; with the menu closed, having no target means no order and a
  // result of 2.
  CWorldEntity* t = entityOf(v->currentTarget);
  if (CPocketCommander* pc = asCommander(controller)) {
    if (!t) t = gPocket.commandTarget;
    if (t) forSelectedRows(pc, [&](CWorldEntity* unit) { order(unit, t); });
    return tally.Result();
  }
  CMech* l = addressedLancemate(v);
  if (l && t) order(l, t);
  return tally.Result();
}

// Returns the controller the mech should have from now on; installing it is left to the caller.
// When the menu closes here the commander has been deleted, so a caller that passed it in must
// drop its old pointer and use the returned one.
CController* PocketCommand(CController* controller, int type) {
  if (!controller) return nullptr;
  CPocketCommander* pc = asCommander(controller);
  if (type == POCKET_MENU) {
    if (pc) return pc->Close();
    CMech* v = controlledMech(controller);
    // One commander may be open at a time; a second request returns the controller unchanged.
    if (!v || gPocket.active) return controller;
    // The existing player controller is read as an argument, before the constructor body puts the
    // new commander in its place, so it can be restored on closing. SetOwner comes afterwards
    // because it builds the menu and does the opening work.
    auto* commander = new CPocketCommander(controller, CPlayerMechController::Existing());
    commander->SetOwner(v);
    return commander;
  }
  // A type without a radio entry changes nothing and leaves an open menu open.
  if (PocketRadioEntry(type) < 0) return controller;
  if (PocketTypeTakesTarget(type))
    PocketDispatchTarget(controller, type);
  else
    PocketDispatch(controller, type);
  // An open menu closes after the order whether the pilots took it or refused it; the dispatch
  // result isn't looked at.
  return pc ? pc->Close() : controller;
}

CPocketCommander* ActivePocketCommander() { return gPocket.active; }

// ---- the menu ---------------------------------------------------------------------------------

namespace {

// The entry kind of a command type (types without an entry: none).
enum EntryKind { kNoEntry, kAttack, kDefend, kPoint, kOrder, kRepair };

// Chooses the row class, and with it the rule for when the row is enabled. POCKET_MENU falls to
// the default, so it has a key in the table but no row on the menu.
EntryKind entryKind(int type) {
  switch (type) {
    case POCKET_ATTACK_A:
    case POCKET_ATTACK: return kAttack;
    case POCKET_ESCORT_A:
    case POCKET_ESCORT: return kDefend;
    case POCKET_GO_TO:
    case POCKET_DISENGAGE: return kPoint;
    case POCKET_FOLLOW:
    case POCKET_HOLD:
    case POCKET_FOLLOW_B: return kOrder;
    case POCKET_REPAIR_A:
    case POCKET_REPAIR: return kRepair;
    default: return kNoEntry;
  }
}

std::string headerText(CWorldEntity* target) {
  const char* name = target ? target->GetDisplayName() : nullptr;
  if (!name) name = messageText(kMarkerNameMessage);
  char text[80];
  std::snprintf(text, sizeof text, "   %s", name ? name : "");
  return text;
}

void showMarker(bool on) {
  CWorldEntity* marker = gPocket.marker;
  if (marker && marker->GetNode()) gwNodeSetActive(marker->GetNode(), on ? 1 : 0);
}

void moveMarker(const qVec3& p) {
  CWorldEntity* marker = gPocket.marker;
  if (!marker || !marker->GetNode()) return;
  gwObject3DSetTranslate(marker->GetNode(), p.x, p.y, p.z);
  marker->Update();
}

}  // namespace

// ---- the menu's lines ---------------------------------------------------------------------------

namespace {

// The text colour of each state word: grey while not enabled, then green, olive, yellow, red.
constexpr uint32_t kStateColours[8] = {qTwoDColorRef(190, 190, 190), qTwoDColorRef(190, 190, 190),
                                       qTwoDColorRef(190, 190, 190), qTwoDColorRef(190, 190, 190),
                                       qTwoDColorRef(0, 255, 0),     qTwoDColorRef(128, 128, 0),
                                       qTwoDColorRef(255, 255, 0),   qTwoDColorRef(255, 0, 0)};

// Red is in the low byte, green in the next and blue in the third, so yellow (255, 255, 0) is
// 0x00FFFF before it is converted to the display's 16-bit pixel format.
uint16_t pixelOf(uint32_t c) {
  return static_cast<uint16_t>(qVidRGBToPixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}

}  // namespace

CPocketItem::CPocketItem(CPocketMenu* owner, Kind k, const std::string& text, int px, int py)
    : CQTwoDTextWindow(nullptr, px, py), menu(owner), kind(k), label(text) {
  if (WinFont* record = qImgWinFontGet("ia_small_grey")) {
    SetFont(record);
    qImgWinFontRelease(record);  // the window holds its own reference
  }
  // An empty label marks a blank row; the menu leaves such rows out when it measures its width.
  if (!label.empty()) SetText(label.c_str());
}

// Masking keeps the index inside the eight colours. The header's state of 7 therefore picks the
// last one, red.
uint32_t CPocketItem::StateColour(uint32_t s) { return kStateColours[s & 7]; }

void CPocketItem::OnMouseEnter() {
  state |= kMouseOver;
  playSound(PocketRolloverSound());
}

void CPocketItem::OnMouseLeave() { state &= ~kMouseOver; }

// Rebuilds two of the state bits from their sources: the cursor position for mouse-over and the
// pressed flag for selected. Enabled is left to RefreshEnabled.
void CPocketItem::Refresh(int cx, int cy) {
  state = HitTest(cx, cy) ? state | kMouseOver : state & ~kMouseOver;
  state = pressed ? state | kSelected : state & ~kSelected;
}

void CPocketItem::Update(float dt) {
  const uint32_t c = StateColour(state);
  SetColors(c, c);
  CQTwoDTextWindow::Update(dt);
  // Cleared before the early returns, so a row whose unit can't be placed on the screen reports no
  // line for this frame.
  lineShown = false;
  if (kind != kUnit || !unit || !menu || IsHidden()) return;
  const qVec3* at = unit->GetWorldPosition();
  int ux = 0, uy = 0;
  float depth = 0;
  uint32_t edges = 0;
  if (!at || !menu->ScreenPoint(*at, &ux, &uy, &depth, &edges)) return;
  // From the end of the text nearer the unit, at the text's middle.
  qTwoDRect r{};
  GetBounds(&r);
  // With text from x 500 to 580, a unit at 620 is joined from 580 and a unit at 300 from 500. A
  // unit right above or below the text is also joined from the left end.
  const int sx = ux > r.right ? r.right : r.left, sy = (r.top + r.bottom) / 2;
  line.SetPosition(sx, sy);
  line.SetEndpoints(sx, sy, ux, uy);
  line.colour = pixelOf(c);
  line.SetClip(1, &menu->clip);
  line.Draw();
  lineShown = true;
}

// ---- lancemate rows ---------------------------------------------------------------------------------

CPocketUnitItem::CPocketUnitItem(CPocketMenu* owner, Kind k, const std::string& text, int px, int py)
    : CPocketItem(owner, k, text, px, py) {
  state = kEnabled;
}

// The value 2 in activation tells MenuStep that the menu has used this click, so the same trigger
// release isn't also taken as aiming at a new target. The selected count must match the pressed
// unit rows, and the commands are refreshed after it changes because their enabled state depends
// on it.
void CPocketUnitItem::OnPress() {
  state |= kSelected;
  if (menu) {
    if (menu->commander) menu->commander->activation = 2;
    ++menu->selected;
    menu->RefreshCommands();
  }
  playSound(gPocket.select);
}

// Mirrors OnPress: the count goes down before the refresh, and the click is still marked as used
// by the menu.
void CPocketUnitItem::OnPressCancel() {
  state &= ~kSelected;
  if (menu) {
    if (menu->commander) menu->commander->activation = 2;
    --menu->selected;
    menu->RefreshCommands();
  }
  playSound(gPocket.select);
}

// ---- command rows ------------------------------------------------------------------------------------

CPocketCommandItem::CPocketCommandItem(CPocketMenu* owner, int32_t t, const std::string& text, int px, int py)
    : CPocketItem(owner, kCommand, text, px, py) {
  type = t;
}

void CPocketCommandItem::OnPress() {
  state |= kSelected;
  if (CPocketCommander* c = menu ? menu->commander : nullptr) {
    // An enabled row stores its type and sets activation to 1, which starts the closing sequence
    // in MenuStep. A disabled row just uses up the click, so it doesn't pick a target behind the
    // menu.
    if (state & kEnabled) {
      c->chosenType = type;
      c->activation = 1;
    } else {
      c->activation = 2;
    }
  }
  playSound(gPocket.select);
}

void CPocketCommandItem::OnPressCancel() {
  state &= ~kSelected;
  if (CPocketCommander* c = menu ? menu->commander : nullptr) c->activation = 2;
  playSound(gPocket.select);
}

void CPocketCommandItem::RefreshEnabled() {
  // The remaining bits are kept here and then rebuilt by Refresh from the last known cursor
  // position.
  state = IsEnabledNow() ? state | kEnabled : state & ~kEnabled;
  if (menu) Refresh(menu->cursorX, menu->cursorY);
}

namespace {

// The player's side: the mech's allies (the commander's vehicle while there is no player).
uint32_t playerAllies(const CPocketMenu* m) {
  CWorldEntity* p = GetPlayerMech();
  if (!p && m && m->commander) p = m->commander->GetVehicle();
  return p ? p->allies : 0;
}

int selectedOf(const CPocketMenu* m) { return m ? m->selected : 0; }

}  // namespace

// With player allies of binary 0011, a target on team mask 0100 shares no bit and can be attacked,
// while one on 0010 can't. The marker passes whatever its team is, because its team is set when
// the order is sent. With no player and no vehicle the allies are 0, so no target counts as
// friendly.
bool CPocketAttackItem::IsEnabledNow() const {
  CWorldEntity* t = gPocket.commandTarget;
  return selectedOf(menu) >= 1 && t && (t == gPocket.marker || !(t->teamMask & playerAllies(menu)));
}

// The opposite team test to the attack row. The marker passes both, so a picked point can be
// attacked or defended.
bool CPocketDefendItem::IsEnabledNow() const {
  CWorldEntity* t = gPocket.commandTarget;
  return selectedOf(menu) >= 1 && t && (t == gPocket.marker || (t->teamMask & playerAllies(menu)));
}

bool CPocketPointItem::IsEnabledNow() const {
  return selectedOf(menu) >= 1 && menu && menu->commander && menu->commander->targetPoint;
}

bool CPocketOrderItem::IsEnabledNow() const { return selectedOf(menu) >= 1; }

// Repair needs exactly one ticked lancemate, where the other commands accept one or more, and at
// least one living member in the field base group.
bool CPocketRepairItem::IsEnabledNow() const { return selectedOf(menu) == 1 && FieldBaseGroup().CountAlive() > 0; }

// ---- the menu -----------------------------------------------------------------------------------

namespace {

// The command row of the type's kind.
std::unique_ptr<CPocketCommandItem> commandItem(CPocketMenu* menu, int32_t type, const std::string& text, int x,
                                                int y) {
  switch (entryKind(type)) {
    case kAttack: return std::make_unique<CPocketAttackItem>(menu, type, text, x, y);
    case kDefend: return std::make_unique<CPocketDefendItem>(menu, type, text, x, y);
    case kPoint: return std::make_unique<CPocketPointItem>(menu, type, text, x, y);
    case kOrder: return std::make_unique<CPocketOrderItem>(menu, type, text, x, y);
    case kRepair: return std::make_unique<CPocketRepairItem>(menu, type, text, x, y);
    case kNoEntry: break;
  }
  // The menu's constructor filters out kNoEntry before calling this, so null doesn't end up among
  // the entries, which are used without a null check.
  return nullptr;
}

}  // namespace

CPocketMenu::CPocketMenu(CPocketCommander* owner, int left, int top, int line)
    : commander(owner), x(left), y(top), lineHeight(line), header(this, CPocketItem::kHeader, "   target", left, top) {
  header.state = 7;
  // The vehicle must already be set on the commander, or no lancemate passes the allies test
  // below; SetOwner calls its base version before building the menu for this reason.
  CVehicle* v = owner ? owner->GetVehicle() : nullptr;
  const uint32_t playerTeam = v ? v->teamMask : 0;
  for (int i = 0; i < qEntCount(); ++i) {
    CWorldEntity* w = qEntAt(i)->AsWorldEntity();
    if (w && (w->entityFlags & ENT_LANCEMATE) && w->alive) ++candidates;
  }
  // Two living lancemates give three rows, five give five. The count takes in lancemates the
  // player hasn't seen, while the loop below lists seen, allied and named ones, so the rows filled
  // there never exceed this number.
  rows = std::max(3, candidates);
  int line_y = y + lineHeight;
  for (int i = 0; i < qEntCount(); ++i) {
    CWorldEntity* w = qEntAt(i)->AsWorldEntity();
    if (!w || !(w->entityFlags & ENT_LANCEMATE) || !w->alive || !(w->entityFlags & ENT_SEEN_BY_PLAYER)) continue;
    if (!(w->allies & playerTeam)) continue;
    const char* name = w->GetDisplayName();
    if (!name || !*name) continue;
    char text[96];
    // The printed number is the row's index plus one, which is also the order of the row keys
    // handled in OnCommand.
    std::snprintf(text, sizeof text, "%3d %s", static_cast<int>(entries.size()) + 1, name);
    auto row = std::make_unique<CPocketUnitItem>(this, CPocketItem::kUnit, text, x, line_y);
    row->unit = w;
    entries.push_back(std::move(row));
    line_y += lineHeight;
  }
  // Blank rows fill the block, so the command rows start below a full set of unit rows however
  // many lancemates were listed.
  while (static_cast<int>(entries.size()) < rows) {
    entries.push_back(std::make_unique<CPocketUnitItem>(this, CPocketItem::kUnit, "", x, line_y));
    line_y += lineHeight;
  }
  int tableRows = 0;
  for (const PocketCommandRow& c : PocketCommandTable()) {
    ++tableRows;
    // A table row without an entry kind is skipped but has already been counted. With y 0, a line
    // height of 10, three unit rows and all six commands bound, the header is at 0, the units at
    // 10 to 30, five commands at 40 to 80, and bottom is 90: the skipped row makes up for the
    // header's line.
    if (entryKind(c.type) == kNoEntry) continue;
    char text[96];
    std::snprintf(text, sizeof text, "%s %s", c.keyName, c.text);
    entries.push_back(commandItem(this, c.type, text, x, line_y));
    line_y += lineHeight;
  }
  bottom = y + lineHeight * (rows + tableRows);
  // The right edge: the widest text, the header's included.
  int widest = header.label.empty() ? 0 : header.GetWidth();
  for (const auto& e : entries)
    if (!e->label.empty()) widest = std::max(widest, e->GetWidth());
  right = x + widest;
  // Comes last, once the command rows exist, to give them their first enabled state.
  RefreshCommands();
}

CPocketMenu::~CPocketMenu() = default;

// Shared by mouse clicks and row keys. The flag flips before the handler runs because the handlers
// refresh the command rows, whose selected bit is rebuilt from it.
void CPocketMenu::Toggle(CPocketItem& item) {
  item.pressed = !item.pressed;
  if (item.pressed)
    item.OnPress();
  else
    item.OnPressCancel();
}

void CPocketMenu::RefreshCommands() {
  // The cast relies on kCommand being passed by the CPocketCommandItem constructor alone; another
  // item class must not use that kind.
  for (auto& e : entries)
    if (e->kind == CPocketItem::kCommand) static_cast<CPocketCommandItem&>(*e).RefreshEnabled();
}

// The row is blanked and not erased, so the rows after it keep their positions and their keys. A
// ticked row also gives back its place in the selected count, or the commands would stay enabled
// for a unit that is gone.
void CPocketMenu::ForgetEntity(CWorldEntity* entity) {
  if (headerTarget == entity) headerTarget = nullptr;
  for (auto& e : entries) {
    CPocketItem& item = *e;
    if (item.kind != CPocketItem::kUnit || item.unit != entity) continue;
    if (item.pressed) --selected;
    item.unit = nullptr;
    item.pressed = false;
    item.label.clear();
    item.SetText(nullptr);
    item.state = CPocketItem::kEnabled;
  }
  RefreshCommands();
}

void CPocketMenu::RouteMouse() {
  const qMouseState* m = qInMouseGetState();
  if (!m) return;
  cursorX = m->x;
  cursorY = m->y;
  const bool leftUp = m->button[0] == 4, rightUp = m->button[1] == 4;
  auto route = [&](CPocketItem& e) {
    if (e.HitTest(cursorX, cursorY)) {
      // The over flag remembers the last frame's hit, so entering and leaving are reported once
      // per crossing and the rollover sound isn't repeated while the cursor rests on a row.
      if (!(e.inputState & QTWOD_INPUT_OVER)) {
        e.inputState |= QTWOD_INPUT_OVER;
        e.OnMouseEnter();
      } else {
        e.OnMouseOver();
      }
      if (leftUp) {
        Toggle(e);
        e.OnLeftUp();
      }
      if (rightUp) e.OnRightUp();
    } else if (e.inputState & QTWOD_INPUT_OVER) {
      e.inputState &= ~QTWOD_INPUT_OVER;
      e.OnMouseLeave();
    }
  };
  route(header);
  for (auto& e : entries) route(*e);
}

bool CPocketMenu::ScreenPoint(const qVec3& world, int* sx, int* sy, float* depth, uint32_t* edges) const {
  *depth = 0;
  *edges = 0;
  // While the HUD shows the map, points are placed on its picture and depth and edges stay 0. A
  // point the map can't place returns false.
  if (CMapBitmap* map = commander ? commander->mapBitmap : nullptr) {
    int px = 0, py = 0;
    if (!map->WorldToMap(world, &px, &py)) return false;
    *sx = px + map->x;
    *sy = py + map->y;
    return true;
  }
  // The 3D path returns true even for a point out of view, so a caller that cares must check the
  // edges and depth itself, as Draw does for the triangle.
  qVec3 screen{};
  *edges = gModProjectToScreen(&world, &screen);
  float p[2] = {screen.x, screen.y};
  // At half resolution the projection is in render coordinates, while the menu draws in screen
  // coordinates, so the point is converted.
  if (OptionsGetHalfResRender()) RenderToScreenPoint(p);
  *sx = static_cast<int>(p[0]);
  *sy = static_cast<int>(p[1]);
  *depth = screen.z;
  return true;
}

void CPocketMenu::Draw(float dt) {
  const ViewRect* w = OptionsGetWindowRect();
  if (w && w->width > 0 && w->height > 0) {
    // The clip rectangle holds inclusive last pixels, hence the minus one in the fallback: a 640
    // by 480 target gives 639 and 479. It must be set before the rows are updated, because each
    // unit line is clipped against it.
    clip = {w->x, w->y, w->lastX, w->lastY};
  } else {
    // No window rectangle yet: the whole drawing target.
    int tw = 0, th = 0;
    qRndrGetTarget(&tw, &th, nullptr, nullptr);
    clip = {0, 0, tw - 1, th - 1};
  }
  header.Update(dt);
  for (auto& e : entries) e->Update(dt);
  // The target triangle: on the command target's entity, else on the target point.
  triangleShown = false;
  if (!commander) return;
  // An entity is looked up each frame, so the triangle follows it as it moves; without one, the
  // triangle stays on the stored point.
  CWorldEntity* owner = commander->targetNode ? entityOfNode(commander->targetNode) : nullptr;
  const qVec3* at = owner ? owner->GetWorldPosition() : commander->targetPoint;
  if (!at) return;
  int sx = 0, sy = 0;
  float depth = 0;
  uint32_t edges = 0;
  if (!ScreenPoint(*at, &sx, &sy, &depth, &edges)) return;
  // The size for a bare point is 12 times the factor 1.1547010 used below, the same as for an
  // entity whose radius projects to 12 pixels.
  float size = 13.856412f;
  uint32_t colour = qTwoDColorRef(255, 255, 0);
  if (owner) {
    // On the map, or when the projection is out of range, the size is zero. Otherwise it follows
    // the projected radius: depth 0.02, scale 500 and radius 6 give 60 pixels, and 60 times
    // 1.1547010 is about 69.3. Half resolution doubles that to about 138.6.
    if (commander->mapBitmap || (edges & 8) || !(depth > 0.0f && depth <= 1.0f))
      size = 0.0f;
    else
      size = depth * qViewGetProjScale().y * owner->radius * (OptionsGetHalfResRender() ? 2.0f : 1.0f) * 1.1547010f;
  } else {
    if (!isTargetNode(commander->targetNode)) colour = qTwoDColorRef(255, 255, 255);
  }
  triangle.colour = pixelOf(colour);
  triangle.SetCentre(sx, sy);
  triangle.SetSize(size);
  triangle.SetClipRect(&clip);
  triangle.Update(dt);
  triangleShown = true;
}

void PocketMenuDraw(float dt) {
  CPocketCommander* pc = gPocket.active;
  if (!pc || !pc->menu) return;
  // Draw projects world points onto the screen, so the camera's view is set up before it.
  if (CGameCamera* cam = CGameCamera::Get()) cam->SetupView();
  pc->menu->Draw(dt);
  pc->activation = 0;
}

// ---- the commander ----------------------------------------------------------------------------

namespace {

// What the mech is being asked for: commands, current values and the throttle flags.
void copyDriveState(CMechController& to, const CMechController& from) {
  // Used in both directions, on opening and on closing, so the mech keeps its throttle, turn and
  // torso input when its controller is swapped.
  to.throttle = from.throttle;
  to.turn = from.turn;
  to.pitchInput = from.pitchInput;
  to.twistInput = from.twistInput;
  to.jumpJet = from.jumpJet;
  to.jumpJetSideways = from.jumpJetSideways;
  to.jumpJetForward = from.jumpJetForward;
  to.torsoPitchInput = from.torsoPitchInput;
  to.torsoTwistInput = from.torsoTwistInput;
  to.throttleCommand = from.throttleCommand;
  to.turnCommand = from.turnCommand;
  to.jumpJetCommand = from.jumpJetCommand;
  to.reverse = from.reverse;
  to.throttlePreset = from.throttlePreset;
  to.throttleSpringsBack = from.throttleSpringsBack;
  to.throttleAxisActive = from.throttleAxisActive;
  to.lastThrottleAxis = from.lastThrottleAxis;
}

uint32_t flagsOf(CController* c) {
  CMechController* mc = c ? c->AsMechController() : nullptr;
  return mc ? mc->controlFlags : 0;
}

// The HUD of the mech while the camera follows it; null otherwise.
CHud* viewedHud(CVehicle* vehicle) {
  CMech* mech = vehicle ? vehicle->AsMech() : nullptr;
  CGameCamera* cam = CGameCamera::Get();
  if (!mech || !cam || cam->target != mech || !mech->chassisData) return nullptr;
  return mech->chassisData->hud;
}

void* selectedNavPoint() {
  CWaynet* net = Mission().waynet;
  return net ? net->SelectedMarker() : nullptr;
}

}  // namespace

CPocketCommander::CPocketCommander(CController* prev, CPlayerMechController* prevPlayer)
    : CController(nullptr),
      CPlayerMechController(flagsOf(prev)),
      previous(prev),
      previousPlayer(prevPlayer),
      menuX(OptionsGetDisplayWidth() - 140) {
  CPlayerMechController::SetExisting(nullptr);
  CPlayerMechController::SetExisting(this);
  if (CMechController* mc = prev ? prev->AsMechController() : nullptr) copyDriveState(*this, *mc);
  // The nav point already selected is remembered, so it doesn't count as a new pick on the first
  // step. The mech's current target isn't remembered here, so it becomes the first command target
  // when the menu opens.
  rememberedNavPoint = selectedNavPoint();
  gPocket.active = this;
}

CPocketCommander::~CPocketCommander() {
  // The panels are shown again here and not in Close, so destroying the commander without Close
  // restores them too. The comparison skips a HUD that is no longer the one in view.
  if (panelsHidden && panelsHidden == viewedHud(GetVehicle())) panelsHidden->ShowPanels(true);
  if (gPocket.active == this) gPocket.active = nullptr;
  if (CPlayerMechController::Existing() == this) CPlayerMechController::SetExisting(previousPlayer);
}

void CPocketCommander::SetOwner(CVehicle* vehicle) {
  // Read before the base call stores the vehicle; afterwards an opening couldn't be told from a
  // change of owner.
  const bool opening = !GetVehicle() && vehicle;
  CPlayerMechController::SetOwner(vehicle);
  menu.reset();
  targetPoint = nullptr;
  targetNode = nullptr;
  gPocket.commandTarget = nullptr;
  rememberedTarget = nullptr;
  if (!vehicle) return;
  menu = std::make_unique<CPocketMenu>(this, menuX, menuY);
  // Its lines stay on the display: the menu moves left by as much as its widest line runs past
  // the right edge (a line's words are longer than the 140 pixels it was given).
  const int room = OptionsGetDisplayWidth() - 8;
  if (menu->right > room && menuX > 0) {
    // Rows get their positions on construction, so moving the menu means building it again. On a
    // 640-pixel display the menu starts at 500 and room is 632; a right edge of 660 is 28 too far,
    // so it is rebuilt at 472.
    menuX = std::max(0, menuX - (menu->right - room));
    menu = std::make_unique<CPocketMenu>(this, menuX, menuY);
  }
  if (!opening) return;
  CGameCamera* cam = CGameCamera::Get();
  if (cam) {
    cam->SetOverlay(1);
    // Saved before the menu's mode is selected, so it can be put back on closing. The value -1
    // means there was no mode to return to.
    savedCameraMode = cam->GetMode() ? cam->GetMode()->id : -1;
    cam->SelectMode(5);
  }
  MechControllerSetControlMode(this, 2);
  if (CHud* hud = viewedHud(vehicle)) {
    hud->commandDisplay = true;
    hud->ShowPanels(false);
    panelsHidden = hud;
  }
}

// Gives the vehicle back to the previous controller and deletes the commander. It doesn't install
// the returned controller in the mech; that is up to the caller, which must have fetched the
// vehicle beforehand and must not touch the commander afterwards.
CController* CPocketCommander::Close() {
  CVehicle* v = GetVehicle();
  CController* prev = previous;
  CPlayerMechController::SetExisting(previousPlayer);
  if (gPocket.active == this) gPocket.active = nullptr;
  if (prev) {
    prev->SetOwner(v);
    if (CMechController* mc = prev->AsMechController()) {
      MechControllerSetControlFlags(mc, mc->controlFlags);
      // Copied after the previous controller has its owner back, so it goes on from the throttle
      // and turn the player set while the menu was open.
      copyDriveState(*mc, *this);
    }
  }
  if (CGameCamera* cam = CGameCamera::Get()) {
    cam->SetOverlay(0);
    // Bit 1 of the flags means that the closing sequence has already restored the camera, so the
    // mode isn't selected a second time.
    if (!(flags & 1) && savedCameraMode >= 0) cam->SelectMode(savedCameraMode);
  }
  if (CHud* hud = viewedHud(v)) hud->commandDisplay = false;
  delete this;
  return prev;
}

// Gives the chosen order through PocketCommand, which also closes the menu. This object is
// normally deleted by then, so nothing but the returned controller is used.
CControlInput* CPocketCommander::NextController() {
  CController* next = PocketCommand(this, chosenType);
  return next ? next->AsMechController() : nullptr;
}

bool CPocketCommander::Release() {
  // Fetched before Close deletes this object. Unlike PocketCommand, this path puts the previous
  // controller into the mech itself.
  CVehicle* v = GetVehicle();
  if (!v) return true;
  CController* prev = Close();
  if (CMech* mech = v->AsMech()) mech->SetController(prev);
  return true;
}

void CPocketCommander::OnOwnerDestroyed() {
  CVehicle* v = GetVehicle();
  CController* prev = Close();
  if (CMech* mech = v ? v->AsMech() : nullptr) mech->SetController(prev);
}

void CPocketCommander::ForgetEntity(CWorldEntity* entity) {
  if (!entity) return;
  if (menu) menu->ForgetEntity(entity);
  if (rememberedTarget == entity) rememberedTarget = nullptr;
  // The point goes along with the node, so the triangle doesn't stay where the forgotten entity
  // was.
  if (targetNode && targetNode == entity->GetNode()) {
    targetNode = nullptr;
    targetPoint = nullptr;
  }
}

void CPocketCommander::OnCommand(int code) {
  CVehicle* v = GetVehicle();
  if (v && v->IsShutDown()) return;
  if (code >= 27 && code <= 30) {
    // The player's commands reach the controller twice (as the player's controller and as the
    // mech's): a row is toggled once per key press.
    if (lastRowKey == code && lastRowKeyFrame == qVidFrameNumber) return;
    lastRowKey = code;
    lastRowKeyFrame = qVidFrameNumber;
    // Codes 27 to 30 are the first four rows: code 28 gives index 1, the row numbered 2. Blank
    // rows and command rows are ignored.
    const int i = code - 27;
    if (menu && i < static_cast<int>(menu->entries.size())) {
      CPocketItem& row = *menu->entries[i];
      if (row.kind == CPocketItem::kUnit && row.unit) menu->Toggle(row);
    }
    return;
  }
  // These codes are swallowed while the menu is open; the rest go on to the player's controller,
  // so the mech can still be driven.
  if (code >= 31 && code <= 35) return;
  CPlayerMechController::OnCommand(code);
}

void CPocketCommander::ChooseTarget(CWorldEntity* entity, const qVec3* point) {
  gPocket.commandTarget = entity;
  targetNode = entity ? entity->GetNode() : nullptr;
  if (point) {
    // The point is copied into the commander because callers pass local variables or an entity's
    // live position; targetPoint then refers to storage that lives as long as the menu does.
    pickedPoint = *point;
    targetPoint = &pickedPoint;
  } else {
    targetPoint = nullptr;
  }
  if (menu) {
    menu->headerTarget = entity;
    menu->header.label = headerText(entity);
    menu->header.SetText(menu->header.label.c_str());
  }
}

void CPocketCommander::MenuStep() {
  CMech* v = controlledMech(this);
  // Runs first, because a click on a row sets activation and so keeps the block below from reading
  // the same click as a shot at the world.
  if (menu) menu->RouteMouse();
  CHud* hud = viewedHud(v);
  mapBitmap = hud && hud->radar.mapView ? CurrentMap() : nullptr;
  if (v && activation == 0) {
    CWorldEntity* current = entityOf(v->currentTarget);
    bool changed = false;
    // A trigger release aims the menu: the map point under the reticle while the HUD shows the
    // map and the reticle lies on its picture, else what the reticle aims at.
    gw_di_hit picked{};
    const gw_di_hit* hit = nullptr;
    if (hud && (qInCmdState(CMD_TRIGGER1) & Q_KEY_RELEASED)) {
      int rx = 0, ry = 0;
      hud->reticle.GetPosition(&rx, &ry);
      const CMapBitmap* map = mapBitmap;
      // The reticle is in screen coordinates and the clip is relative to the map's corner: with
      // the map at x 100, a reticle at 130 is map column 30. If the map can't convert the point,
      // there is no hit and no fallback to the 3D aim.
      if (map && rx >= map->x + map->clip.left && rx <= map->x + map->clip.right && ry >= map->y + map->clip.top &&
          ry <= map->y + map->clip.bottom) {
        qVec3 p{};
        if (map->MapToWorld(rx - map->x, ry - map->y, &p, &picked)) {
          picked.point = p;
          hit = &picked;
        }
      } else {
        float distance = 0;
        hit = hud->reticle.GetTarget(&distance);
      }
    }
    // A fresh aim wins over a change of the mech's target, which wins over a newly selected nav
    // point; one source at most is taken in a step.
    if (hit && hit->node) {
      // An entity hit becomes the command target (and the mech's target when it is one of its
      // contacts); open ground gets the marker.
      const qVec3 p = hit->point;
      if (CWorldEntity* e = entityOfNode(hit->node)) {
        ChooseTarget(e, &p);
        if (v->IsContact(e)) current = entityOf(v->currentTarget);
        showMarker(false);
      } else {
        moveMarker(p);
        showMarker(true);
        ChooseTarget(gPocket.marker, &p);
      }
      // Overrides the node set by ChooseTarget with the one really hit. For open ground this lets
      // Draw find no entity, use the stored point, and choose the colour by whether the hit node
      // carries a mission target.
      targetNode = hit->node;
      changed = true;
    } else if (current && current != rememberedTarget) {
      ChooseTarget(current, current->GetWorldPosition());
      if (current != gPocket.marker) showMarker(false);
      changed = true;
    } else if (void* nav = selectedNavPoint(); nav && nav != rememberedNavPoint) {
      rememberedNavPoint = nav;
      const qVec3 p = *static_cast<CNavMarker*>(nav)->Position();
      moveMarker(p);
      showMarker(true);
      ChooseTarget(gPocket.marker, &p);
      changed = true;
    }
    if (changed && menu) menu->RefreshCommands();
    // Stored even when nothing changed, so a target that is dropped and later chosen again counts
    // as new.
    rememberedTarget = current;
  }
  // Closing is spread over several steps. A command chosen in step 0 sets state 1 with a count of
  // 3, which runs out in step 3 and gives state 2. Step 4 restores the camera and sets state 3,
  // step 5 counts down to state 4, and step 6 asks for the replacement controller.
  switch (closingState) {
    case 0:
      if (activation == 1) {
        closingState = 1;
        closingCounter = 3;
      }
      break;
    case 1:
    case 3:
      if (--closingCounter <= 0) ++closingState;
      break;
    case 2:
      if (CGameCamera* cam = CGameCamera::Get()) {
        cam->SetOverlay(0);
        if (savedCameraMode >= 0) cam->SelectMode(savedCameraMode);
      }
      // Tells Close that the camera is already restored, and ends the blocking of the trigger and
      // jump jets in Update.
      flags |= 1;
      closingCounter = 1;
      closingState = 3;
      break;
    case 4: replacementRequest = 1; break;
    default: break;
  }
}

int CPocketCommander::Update(float dt) {
  MenuStep();
  int result = 1;
  CVehicle* v = GetVehicle();
  // A shut-down mech skips the player controller's update, but the menu has already had its step,
  // so it can still be used and closed.
  if (!(v && v->IsShutDown())) result = CPlayerMechController::Update(dt);
  // Done after the base update, which may have set these from the player's input: while the menu
  // is open, the trigger picks targets and doesn't fire.
  if (!(flags & 1)) {
    SetJumpJet(0);
    SetJumpJetForward(0);
    SetJumpJetSideways(0);
    trigger = 0;
  }
  // The menu's frame is over: what was pressed on it has been seen.
  activation = 0;
  return result;
}

// ---- the mission's marker and sounds ----------------------------------------------------------

namespace {

// Ties gPocket to the life of a mission: loading finds the sounds, makes the marker entity and
// builds the command table, and unloading closes an open menu before the pointers are dropped.
class CommandMarkerListener : public WorldEventListener {
 public:
  bool OnMissionLoaded() override {
    PocketState& s = gPocket;
    if (s.loaded) qErrReport(QERR_WARNING, "mech_pocket", 1756, "sounds are already loaded?");
    if (s.active) {
      qErrReport(QERR_WARNING, "mech_pocket", 1759, "leftover pocket commander?");
      s.active = nullptr;
    }
    if (!s.select) s.select = qSndFind("pckt_select");
    if (!s.rollover) s.rollover = qSndFind("pckt_rollover");
    s.loaded = true;
    gw_node* node = gwListFindNode(GW_LIST_ALL, "cmd_target.flt");
    // The new node gets the name searched for above, so a later search of the node list can find
    // it.
    if (!node && (node = gwObject3DNew()) != nullptr) gwNodeSetDescription(node, "cmd_target.flt");
    if (node) {
      // Neither ground to stand on nor something the reticle aims at.
      gwNodeSetAltitudeSurface(node, 0);
      gwNodeSetIntersectSurface(node, 0);
    }
    // A node that already has a parent stays where it is, so it isn't attached to the world twice.
    if (node && node->parent_count == 0) {
      if (gw_node* world = GetMissionWorld()) gwNodeAddChild(world, node);
    }
    if (node) {
      auto* marker = new CCommandMarker(node, messageText(kMarkerNameMessage));
      marker->SetTeamCode(DefaultTeamCode(0));
      gwNodeSetActive(node, 0);
      // Not alive and hidden at first: the marker is kept out of lists of living units such as the
      // menu's, and is shown once a point is picked.
      marker->alive = 0;
      s.marker = marker;
    }
    BuildPocketCommandTable();
    return true;
  }
  bool OnMissionUnloaded() override {
    PocketState& s = gPocket;
    s.select = s.rollover = nullptr;
    s.loaded = false;
    // The commander is still the mech's controller: the mech gets its previous one back, so
    // nothing points at the deleted commander.
    if (CPocketCommander* pc = s.active) {
      CVehicle* v = pc->GetVehicle();
      // Kept for the comparison below alone; Close deletes the object, so it must not be
      // dereferenced.
      const CController* self = pc;
      CController* prev = pc->Close();
      CMech* mech = v ? v->AsMech() : nullptr;
      // The previous controller is installed just when the mech still holds the commander, so a
      // controller given to it in the meantime isn't replaced.
      if (mech && mech->controller == self) mech->SetController(prev);
    }
    s.commandTarget = nullptr;
    s.marker = nullptr;
    return true;
  }
};

CommandMarkerListener gCommandMarkerListener;

}  // namespace
