// The Mech AI dialog's model: its pages of controls, the exchange of each page with the
// working parameters (edit units), loading and applying a vehicle, and the lists it fills from
// the running mission.
#include "devtools/mechAiDialog.h"

#include <cstring>
#include <map>

#include "ai/aiRegion.h"
#include "common/worldState.h"
#include "devtools/netEditDialog.h"
#include "devtools/openDialogs.h"
#include "devui/plDevUi.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "qEntity.h"
#include "qGame.h"
#include "qPathNet.h"
#include "world/aiNet.h"
#include "world/aiNetMechInOut.h"
#include "world/entities.h"
#include "world/valves.h"
#include "world/vehicles.h"

// Moves one vehicle's AI parameters from the mission into tabbed controls and back again. Loading
// copies the definition kept under the vehicle's name into a working set and converts it to edit
// units. A page exchange then carries fields between that set and the controls of the page on
// view, and applying converts a copy back for the definition and the running pilot. Because just
// the current page is exchanged, a page switch must save the old page before it loads the new one.
// The lists must be filled before a load, since loading selects entries in them. One global
// pointer holds the open dialog and is cleared by the destructor.
CMechAiDialog* gMechAiDialog = nullptr;

namespace {

const std::map<int, const char*>& MoveTypeNames() {
  // The keys are the values stored in attackMode. FillStrategies attaches them to the list entries
  // as data, and the map's ordering puts the entries in ascending key order.
  static const std::map<int, const char*> names{
      {0, "Direct"}, {1, "Zig Zag"}, {2, "Circle"}, {3, "Jump"}, {4, "Random Move"}};
  return names;
}

// A tab's position here is the index that SelectPage takes, and DrawView walks the same array, so
// reordering it moves tabs without touching page ids. The attack sub-pages are left out because
// they have their own strip.
constexpr int kPageTabs[] = {MAP_P1, MAP_P2, MAP_ATTACK, MAP_RETREAT, MAP_P5, MAP_FIRE, MAP_VALVE};
// This order is not that of the attackMode values: tab 0 is Circle, while mode 0 is "Direct". A
// tab index must not be stored as a mode.
constexpr int kAttackTabs[] = {MAP_CIRCLE, MAP_DIRECT, MAP_JUMP, MAP_ZIGZAG, MAP_RANDOM};
// Indexed by page id, so the names must follow the order of the MAP_ values. Entry 0 is blank
// because 0 means that no page is shown.
constexpr const char* kPageNames[MAP_PAGE_COUNT] = {
    "", "p1", "p2", "Attack", "Circle", "Direct", "Jump", "Zig Zag", "Random Move", "Retreat", "p5", "Fire", "Valve"};

// Parameters equal in every field, names and conditions included.
bool SameParams(const CAiPilotParams& a, const CAiPilotParams& b) {
  // The comparison belongs to CAiVehicleDef, so both sides are first put into temporary
  // definitions.
  CAiVehicleDef x, y;
  x.AssignParams(&a);
  y.AssignParams(&b);
  return x.SameAs(y);
}

}  // namespace

CMechAiDialog* MechAiDialogOpen() {
  // A second call returns the dialog that is already open.
  if (gMechAiDialog) return gMechAiDialog;
  auto* d = new CMechAiDialog;
  // Set before Create so that code run from there can already find the dialog. On failure it is
  // cleared again and the caller gets null.
  gMechAiDialog = d;
  if (!d->Create()) {
    gMechAiDialog = nullptr;
    delete d;
    return nullptr;
  }
  return d;
}

CMechAiDialog::CMechAiDialog() : CDevDialog(165, "Mech AI", 464, 440) {
  params_.Reset();
  // params_ stays in edit units from here on. ApplyVehicle converts a copy, so the working set is
  // never scaled twice.
  params_.ToEditUnits();
  // The scratch condition in edit units.
  scratch_.sightDistance = 0;
  // ChooseValve gives the same 0 and 60 to a newly added condition, so the page starts with equal
  // distances with or without a valve.
  scratch_.targetDistance = 60;
  using K = DevCtlKind;
  // The dialog itself.
  Add(1239, K::Combo, "Vehicle");
  Add(1, K::Button, "OK");
  Add(12321, K::Button, "Apply");
  Add(1237, K::Button, "Refresh");
  Add(1218, K::Check, "Pause");
  // p1
  Add(1231, K::Check, "Always active", MAP_P1);
  Add(1251, K::Check, "Disable", MAP_P1);
  Add(1209, K::Edit, "Range to", MAP_P1);
  CDevControl& to = Add(1229, K::Combo, "Target", MAP_P1);
  // The order of the two entries matters: ExchangePage maps entry 0 to rangeToPlayer 1 and entry 1
  // to 0.
  to.AddString("player");
  to.AddString("nearest enemy");
  Add(1217, K::Check, "Enable Initial", MAP_P1);
  // The third state, 2, means "leave the running pilot's value alone". It is held in setValue_ and
  // not in the parameters.
  Add(1257, K::Check3, "Enable Now", MAP_P1);
  Add(1210, K::Edit, "Leave Net Range to Target", MAP_P1);
  Add(1211, K::Edit, "Return to Net Range from Net", MAP_P1);
  Add(1212, K::Edit, "Approach Range to Target", MAP_P1);
  Add(1214, K::Edit, "Minimum Range to Target", MAP_P1);
  // p2
  Add(1273, K::Combo, "Configuration", MAP_P2);
  // Id 1274 is used again on the attack page for an edit field, so a lookup must name the page as
  // well as the id.
  Add(1274, K::Combo, "Default Chassis", MAP_P2);
  Add(1284, K::Edit, "Skin", MAP_P2);
  Add(1243, K::Edit, "Pilot Name", MAP_P2);
  Add(1275, K::Check, "Objective Conditional", MAP_P2);
  Add(1279, K::Check, "can configure", MAP_P2);
  Add(1276, K::Check, "Shutdown on start", MAP_P2);
  Add(1238, K::Combo, "Home Net", MAP_P2);
  Add(1250, K::Button, "Net Edit", MAP_P2);
  Add(1117, K::ReadOnly, "Net ID", MAP_P2);
  Add(1249, K::Check3, "Show", MAP_P2);
  Add(1282, K::Check, "Show InOut", MAP_P2);
  Add(1200, K::Edit, "x", MAP_P2);
  Add(1201, K::Edit, "y", MAP_P2);
  Add(1202, K::Edit, "z", MAP_P2);
  Add(1203, K::Edit, "yaw", MAP_P2);
  Add(1255, K::Button, "Send home", MAP_P2);
  // The three ids must stay consecutive and in this order, because OnControl takes id - 1197 as
  // the side: 0 friend, 1 foe, 2 other.
  Add(1197, K::Radio, "Friend", MAP_P2, 1);
  Add(1198, K::Radio, "Foe", MAP_P2, 1);
  Add(1199, K::Radio, "Other", MAP_P2, 1);
  Add(1111, K::Edit, "Team code", MAP_P2);
  Add(1283, K::Check3, "Lancemate", MAP_P2);
  // Attack and its sub-pages.
  Add(1233, K::Combo, "Strategy", MAP_ATTACK);
  Add(1234, K::Edit, "Attack", MAP_ATTACK);
  Add(1248, K::Edit, "Approach", MAP_ATTACK);
  Add(1272, K::Edit, "Accuracy (0 is most accurate)", MAP_ATTACK);
  Add(1274, K::Edit, "FCS/TC multiplier", MAP_ATTACK);
  Add(1220, K::Edit, "Radius", MAP_CIRCLE);
  // This field and the next edit the same two ranges as p1. Both pages agree because the page
  // being left is saved before the other one is loaded.
  Add(1212, K::Edit, "Approach Range to Target", MAP_DIRECT);
  Add(1214, K::Edit, "Minimum Range to Target", MAP_DIRECT);
  Add(1223, K::Edit, "Delay Min", MAP_JUMP);
  Add(1225, K::Edit, "Delay Max", MAP_JUMP);
  Add(1226, K::Edit, "Duration Min", MAP_JUMP);
  Add(1227, K::Edit, "Duration Max", MAP_JUMP);
  Add(0, K::Label, "Uses Scan Parameters", MAP_JUMP);
  Add(1219, K::Edit, "Length", MAP_ZIGZAG);
  // The three fields with id 1220 all edit patternDistance, whatever their labels say, so a change
  // for one strategy shows up in the others.
  Add(1220, K::Edit, "Target Distance", MAP_ZIGZAG);
  Add(1220, K::Edit, "Radius", MAP_RANDOM);
  Add(0, K::Label, "Not yet implemented, behaves like Circle.", MAP_RANDOM);
  // Retreat
  Add(1221, K::Check, "Net Distance", MAP_RETREAT);
  Add(1211, K::Edit, "##net distance", MAP_RETREAT);
  Add(1222, K::Check, "Health", MAP_RETREAT);
  Add(1213, K::Edit, "##health", MAP_RETREAT);
  Add(1224, K::Check, "Time", MAP_RETREAT);
  Add(1215, K::Edit, "##time", MAP_RETREAT);
  Add(1271, K::Check, "Health Change", MAP_RETREAT);
  Add(1270, K::Edit, "##health change", MAP_RETREAT);
  Add(1253, K::Check, "For timeout", MAP_RETREAT);
  Add(1254, K::Edit, "##timeout", MAP_RETREAT);
  Add(1252, K::Check, "Forever", MAP_RETREAT);
  // p5
  Add(1244, K::Check, "Time (Initial)", MAP_P5);
  Add(1260, K::Check, "Hit (Initial)", MAP_P5);
  Add(1261, K::Check, "Aim (Initial)", MAP_P5);
  Add(1245, K::Check3, "Time (Set Value)", MAP_P5);
  Add(1262, K::Check3, "Hit (Set Value)", MAP_P5);
  Add(1263, K::Check3, "Aim (Set Value)", MAP_P5);
  Add(1258, K::Radio, "Scan", MAP_P5, 2);
  Add(1259, K::Radio, "Jump", MAP_P5, 2);
  Add(1247, K::Edit, "Jump Ceiling", MAP_P5);
  // The four scan timings here are the ones on the Jump sub-page, under the same ids.
  Add(1223, K::Edit, "Min Delay", MAP_P5);
  Add(1225, K::Edit, "Max Delay", MAP_P5);
  Add(1226, K::Edit, "Min Hold", MAP_P5);
  Add(1227, K::Edit, "Max Hold", MAP_P5);
  Add(1246, K::Check, "Enable (Collision Avoidance)", MAP_P5);
  Add(1228, K::Edit, "Alert Dist", MAP_P5);
  Add(1230, K::Edit, "Min Dist", MAP_P5);
  Add(1278, K::Check, "Quit scan on trigger pull", MAP_P5);
  // Fire
  Add(1145, K::Edit, "Maximum Acquisition Range", MAP_FIRE);
  Add(1191, K::Edit, "Fire Time", MAP_FIRE);
  Add(1216, K::Edit, "Cooldown Time", MAP_FIRE);
  Add(1232, K::Edit, "Alpha Strike Probability", MAP_FIRE);
  // Valve
  Add(1176, K::ComboEdit, "Valve", MAP_VALVE).maxLength = 32;
  Add(1256, K::Check, "Active", MAP_VALVE);
  Add(1178, K::Radio, "close (zero)", MAP_VALVE, 3);
  Add(1179, K::Radio, "open (one)", MAP_VALVE, 3);
  Add(1180, K::Check, "Health", MAP_VALVE);
  Add(1192, K::Edit, "##valve health", MAP_VALVE);
  Add(1181, K::Check, "Ammo", MAP_VALVE);
  Add(1193, K::Edit, "##valve ammo", MAP_VALVE);
  Add(1182, K::Check, "Fired on", MAP_VALVE);
  Add(1184, K::Check, "Target Distance", MAP_VALVE);
  Add(1194, K::Edit, "##valve distance", MAP_VALVE);
  Add(1186, K::Check, "Heat", MAP_VALVE);
  Add(1195, K::Edit, "##valve heat", MAP_VALVE);
  Add(1188, K::Check, "Enters", MAP_VALVE);
  Add(1189, K::Check, "Exits", MAP_VALVE);
  Add(1177, K::ComboEdit, "Region", MAP_VALVE).maxLength = 32;
  Add(1190, K::Check, "Target LOS", MAP_VALVE);
  Add(1196, K::Edit, "##valve los", MAP_VALVE);
}

CMechAiDialog::~CMechAiDialog() {
  // The test keeps a dialog that is not the registered one from clearing the pointer. DrawView
  // relies on the clearing to notice that the dialog has gone.
  if (gMechAiDialog == this) gMechAiDialog = nullptr;
  InOutNetView::Hide();
}

// 1175 is the attack page's inner tab strip; any other id is answered with the main page.
int CMechAiDialog::CurrentPage(int tabControl) const { return tabControl == 1175 ? currentAttack_ : currentPage_; }

// ---- pages ------------------------------------------------------------------------------------

void CMechAiDialog::ShowHomeNet() {
  // Brings the net view, the in/out view and the list selection into line with homeNetId. An id
  // that matches no net gives a null net.
  CQPathNet* found = PathNetFind(params_.block.homeNetId);
  CAiNet* net = found ? found->AsAiNet() : nullptr;
  // The net editor's working copies take numbers of their own: none of them is a home net.
  if (net && net->AsAiNetEdit()) net = nullptr;
  // The box has three states and just 1 shows the net; 0 and 2 both clear the view.
  if (showHomeNet_ == 1)
    holder_.ShowNet(net);
  else
    holder_.Clear();
  if (!showInOut_)
    InOutNetView::Hide();
  else if (!InOutNetView::Root())
    InOutNetView::Show();
  CDevControl& home = Ctl(1238, MAP_P2);
  // Stays at -1 when the net is not found. Saving p2 then skips the home net, so an unknown id is
  // kept and not overwritten.
  home.selection = -1;
  if (net)
    for (size_t i = 0; i < home.itemData.size(); ++i)
      if (home.itemData[i] == params_.block.homeNetId) home.selection = static_cast<int>(i);
}

void CMechAiDialog::SelectPage(int tab) {
  if (tab < 0 || tab >= static_cast<int>(std::size(kPageTabs))) return;
  const int page = kPageTabs[tab];
  // Choosing the page already shown does nothing, so fields being edited are not reloaded over the
  // user's input.
  if (page == currentPage_) return;
  // The page shown saves its fields before it goes.
  if (currentPage_) {
    CDataExchange dx(this, true);
    ExchangePage(dx, currentPage_);
    // The attack page is shown together with one sub-page, so both are saved, and both are loaded
    // again below.
    if (currentPage_ == MAP_ATTACK && currentAttack_) ExchangePage(dx, currentAttack_);
  }
  currentPage_ = page;
  pageTab_ = tab;
  // Loading comes after the save so that shared fields carry over: an approach range changed on p1
  // appears on the Direct sub-page.
  CDataExchange dx(this, false);
  ExchangePage(dx, page);
  if (page == MAP_ATTACK && currentAttack_) ExchangePage(dx, currentAttack_);
}

void CMechAiDialog::SelectAttackPage(int tab) {
  if (tab < 0 || tab >= static_cast<int>(std::size(kAttackTabs))) return;
  const int page = kAttackTabs[tab];
  if (page == currentAttack_) return;
  // With no sub-page chosen yet there is nothing to save. The exchange does not depend on the
  // attack page being the main page shown.
  if (currentAttack_) {
    CDataExchange dx(this, true);
    ExchangePage(dx, currentAttack_);
  }
  currentAttack_ = page;
  attackTab_ = tab;
  CDataExchange dx(this, false);
  ExchangePage(dx, page);
}

CAiParamCondition& CMechAiDialog::CurrentCondition() {
  // Looked up by name on each call and not kept, because LoadVehicle reassigns params_. With no
  // valve chosen, or no condition for it, the page works on scratch_, which is never applied to a
  // vehicle.
  if (!valveName_.empty())
    if (CAiParamConditionList* list = params_.Conditions())
      if (CAiParamCondition* c = list->FindByValveName(valveName_.c_str())) return *c;
  return scratch_;
}

void CMechAiDialog::ExchangePage(CDataExchange& dx, int page) {
  // The exchange calls pass just an id, and ids such as 1212 occur on several pages, so the page
  // is noted here for the time they run. Cases leave with break, not return, so that the old value
  // is restored at the end.
  const int saved = currentControlPage_;
  currentControlPage_ = page;
  AiParamBlock& b = params_.block;
  // Works on a 32-bit copy because CheckBit takes its word by reference. The result is cut to the
  // low eight bits, so a flag above 0x80 would not survive this.
  auto flagBit = [&](int id, uint32_t bit) {
    uint32_t flags = b.flags;
    dx.CheckBit(id, flags, bit);
    b.flags = flags & 0xFF;
  };
  switch (page) {
    case MAP_P1: {
      dx.Check(1231, b.alwaysActive);
      dx.Check(1251, b.disabled);
      dx.Float(1209, b.activationRange);
      // Entry 0 ("player") is 1, entry 1 the nearest enemy is 0.
      int32_t sel = b.rangeToPlayer ? 0 : 1;
      dx.Selection(1229, sel);
      // With nothing selected (-1) the stored choice stays as it is.
      if (dx.Save() && sel >= 0) b.rangeToPlayer = sel == 0 ? 1 : 0;
      dx.Check(1217, b.enabled);
      int32_t now = setValue_[MSV_ENABLED];
      dx.Check(1257, now);
      setValue_[MSV_ENABLED] = now;
      dx.Float(1210, b.leaveNetRange);
      dx.Float(1211, b.returnRange);
      dx.Float(1212, b.approachRange);
      dx.Float(1214, b.minimumRange);
      break;
    }
    case MAP_P2: {
      // The name and two of the flags are edited through members and written back further down,
      // once the whole page has passed its checks. A null name is edited as an empty string.
      if (!dx.Save()) {
        pilotName_ = params_.pilotName.c_str() ? params_.pilotName.c_str() : "";
        objectiveConditional_ = (b.flags & AIP_OBJECTIVE_CONDITIONAL) ? 1 : 0;
        shutdownOnStart_ = (b.flags & AIP_SHUT_DOWN_ON_START) ? 1 : 0;
      }
      dx.Int(1284, b.skin, 0, 100);
      dx.Text(1243, pilotName_, 32);
      dx.Check(1275, objectiveConditional_);
      flagBit(1279, AIP_CAN_CONFIGURE);
      dx.Check(1276, shutdownOnStart_);
      // Written in both directions, since the field is read-only and the parameters are its
      // source.
      Ctl(1117, MAP_P2).text = std::to_string(b.homeNetId);
      dx.Check(1249, showHomeNet_);
      dx.Check(1282, showInOut_);
      dx.Float(1200, b.initialPosition[0]);
      dx.Float(1201, b.initialPosition[1]);
      dx.Float(1202, b.initialPosition[2]);
      // In degrees; the "Send home" command converts to radians.
      dx.Float(1203, b.initialYaw, -360, 360);
      dx.Radio(1197, 3, side_);
      // No button checked counts as "Other".
      if (side_ < 0) side_ = 2;
      dx.Int(1111, b.teamCode);
      // The lancemate box: 2 when bit 1 is set, else bit 0.
      int32_t lance = (b.lancemate & 2) ? 2 : (b.lancemate & 1);
      dx.Check(1283, lance);
      // Bit 1 wins over bit 0: a stored 3 shows as 2 and is saved as 2, while 0 and 1 come back
      // unchanged.
      if (dx.Save() && !dx.Failed()) b.lancemate = lance == 2 ? 2 : (lance & 1);
      if (dx.Save()) {
        // If a field was rejected, the lists, the pilot name and the two conditional flags keep
        // their old values.
        if (dx.Failed()) break;
        CDevControl& chassis = Ctl(1274, MAP_P2);
        // The lists are written only when something is selected, so a value with no matching entry
        // is not replaced.
        if (chassis.selection >= 0) b.defaultChassis = static_cast<int32_t>(chassis.SelectedData());
        CDevControl& config = Ctl(1273, MAP_P2);
        if (config.selection >= 0) b.configuration = static_cast<int32_t>(config.SelectedData());
        CDevControl& home = Ctl(1238, MAP_P2);
        if (home.selection >= 0) b.homeNetId = static_cast<int32_t>(home.SelectedData());
        // Must follow the new homeNetId, because the view and the selection are derived from it.
        ShowHomeNet();
        params_.pilotName = CNameStr(pilotName_.empty() ? nullptr : pilotName_.c_str());
        // Clears just these two bits, which keeps the "can configure" bit that flagBit stored
        // above.
        b.flags = (b.flags & ~(AIP_OBJECTIVE_CONDITIONAL | AIP_SHUT_DOWN_ON_START)) |
                  (objectiveConditional_ ? AIP_OBJECTIVE_CONDITIONAL : 0u) |
                  (shutdownOnStart_ ? AIP_SHUT_DOWN_ON_START : 0u);
      } else {
        // Lists: the configuration, the chassis and the home net selected.
        CDevControl& config = Ctl(1273, MAP_P2);
        config.selection = -1;
        // Compares the item data and not the row number, because FillConfigurations can skip
        // entries.
        for (size_t i = 0; i < config.itemData.size(); ++i)
          if (config.itemData[i] == b.configuration) config.selection = static_cast<int>(i);
        CDevControl& chassis = Ctl(1274, MAP_P2);
        // A negative chassis number stands for the "default" entry.
        chassis.SelectString(b.defaultChassis < 0 ? "default" : CMechLib::ChassisName(b.defaultChassis));
        ShowHomeNet();
      }
      break;
    }
    case MAP_ATTACK: {
      CDevControl& strategy = Ctl(1233, MAP_ATTACK);
      if (!dx.Save()) {
        auto it = MoveTypeNames().find(b.attackMode);
        strategy.SelectString(it != MoveTypeNames().end() ? it->second : "");
      } else if (strategy.selection >= 0) {
        // The item data is the mode itself. Values outside 0 to 4 are ignored.
        const intptr_t mode = strategy.SelectedData();
        if (mode >= 0 && mode <= 4) b.attackMode = static_cast<int32_t>(mode);
      }
      dx.Float(1234, b.attackThrottle);
      dx.Float(1248, b.approachThrottle);
      dx.Float(1272, b.accuracy, 0, 1000);
      dx.Float(1274, b.fireControlMultiplier);
      break;
    }
    case MAP_CIRCLE:
    case MAP_RANDOM: dx.Float(1220, b.patternDistance); break;
    case MAP_DIRECT:
      dx.Float(1212, b.approachRange);
      dx.Float(1214, b.minimumRange);
      break;
    case MAP_JUMP:
    case MAP_P5:
      dx.Float(1223, b.scanMinDelay);
      dx.Float(1225, b.scanMaxDelay);
      dx.Float(1226, b.scanMinHold);
      dx.Float(1227, b.scanMaxHold);
      // The Jump sub-page shares just the four timings with p5 and stops here.
      if (page == MAP_JUMP) break;
      dx.Check(1244, b.scanOnTime);
      dx.Check(1260, b.scanOnHit);
      dx.Check(1261, b.scanOnAim);
      // These three choices go to setValue_ and reach the running pilot on the next apply. The
      // "Initial" boxes above belong to the stored definition.
      dx.Check(1245, setValue_[MSV_SCAN_TIME]);
      dx.Check(1262, setValue_[MSV_SCAN_HIT]);
      dx.Check(1263, setValue_[MSV_SCAN_AIM]);
      dx.Radio(1258, 2, b.scanOrJump);
      // The radio gives -1 when neither button is checked; that becomes 0, the "Scan" button.
      if (b.scanOrJump < 0) b.scanOrJump = 0;
      dx.Float(1247, b.jumpCeiling);
      dx.Check(1246, b.collisionAvoidance);
      dx.Float(1228, b.alertDistance);
      dx.Float(1230, b.avoidanceDistance);
      flagBit(1278, AIP_QUIT_SCAN_ON_TRIGGER);
      break;
    case MAP_ZIGZAG:
      dx.Float(1219, b.zigZagLength);
      dx.Float(1220, b.patternDistance);
      break;
    case MAP_RETREAT:
      // Each rule has a switch and a number. The number is exchanged even when its box is clear,
      // so it is still there when the rule is turned on again.
      flagBit(1221, AIP_NET_DISTANCE_RETREAT);
      dx.Float(1211, b.returnRange);
      flagBit(1222, AIP_HEALTH_RETREAT);
      dx.Float(1213, b.retreatHealth);
      flagBit(1224, AIP_TIME_RETREAT);
      dx.Float(1215, b.retreatTime);
      flagBit(1271, AIP_HEALTH_CHANGE_RETREAT);
      dx.Float(1270, b.healthChange);
      dx.Check(1253, b.timeoutRule);
      dx.Float(1254, b.leaveNetTimeout);
      dx.Check(1252, b.foreverRule);
      break;
    case MAP_FIRE:
      dx.Float(1145, b.acquisitionRange);
      dx.Float(1191, b.fireTime);
      dx.Float(1216, b.cooldownTime);
      dx.Float(1232, b.alphaStrikeProbability);
      break;
    case MAP_VALVE: {
      CAiParamCondition& c = CurrentCondition();
      // The condition's flag words are eight bits wide, so each is widened for CheckBit and
      // narrowed afterwards.
      auto bit = [&](int id, uint8_t& word, uint8_t mask) {
        uint32_t w = word;
        dx.CheckBit(id, w, mask);
        word = static_cast<uint8_t>(w);
      };
      bit(1256, c.flags, AIC_ACTIVE);
      int32_t value = (c.flags & AIC_VALUE) ? 1 : 0;
      dx.Radio(1178, 2, value);
      // Button 0 closes the valve (bit clear) and button 1 opens it (bit set). With neither
      // checked, the bit is left alone.
      if (dx.Save() && value >= 0) c.flags = static_cast<uint8_t>((c.flags & ~AIC_VALUE) | (value ? AIC_VALUE : 0));
      bit(1180, c.flags, AIC_HEALTH);
      dx.Float(1192, c.healthThreshold);
      bit(1181, c.flags, AIC_AMMO);
      dx.Float(1193, c.ammoThreshold);
      bit(1182, c.flags, AIC_FIRED_ON);
      bit(1184, c.flags, AIC_TARGET_DISTANCE);
      dx.Float(1194, c.targetDistance);
      bit(1186, c.flags, AIC_HEAT);
      dx.Float(1195, c.heatThreshold);
      bit(1188, c.regionFlags, AIC_REGION_ENTERS);
      bit(1189, c.regionFlags, AIC_REGION_EXITS);
      bit(1190, c.flags, AIC_SIGHT);
      dx.Float(1196, c.sightDistance);
      CDevControl& region = Ctl(1177, MAP_VALVE);
      if (dx.Save()) {
        if (dx.Failed()) break;
        // A selected entry comes first, then a typed name, which creates the region if it does not
        // exist. An empty text or "0" means that the condition has no region.
        if (region.selection >= 0) {
          c.region = RegionFind(region.SelectedText().c_str());
        } else if (!region.text.empty() && region.text != "0") {
          c.region = RegionFindOrCreate(region.text.c_str());
          // The list must show a region that was just created, or the next load would not find its
          // name there.
          FillRegions();
        } else {
          c.region = nullptr;
        }
      } else {
        region.SelectString(c.region ? c.region->OwnName() : "");
        // Loading can change the condition too: a region whose name is not in the list is dropped.
        // FillRegions must therefore run before this page is loaded.
        if (region.selection < 0) c.region = nullptr;
        region.text = region.SelectedText();
      }
      break;
    }
    default: break;
  }
  currentControlPage_ = saved;
}

// ---- data exchange --------------------------------------------------------------------------

void CMechAiDialog::DoDataExchange(CDataExchange& dx) {
  // Brings the team code and the side into agreement before either is shown.
  if (!dx.Save()) SideFromTeamCode();
  if (currentPage_) ExchangePage(dx, currentPage_);
  if (currentPage_ == MAP_ATTACK && currentAttack_) ExchangePage(dx, currentAttack_);
  // The vehicle list's selection is the dialog's own (a change applies the previous vehicle).
  if (!dx.Save()) dx.Selection(1239, current_);
  dx.Check(1218, pause_);
}

bool CMechAiDialog::OnInitDialog() {
  // The lists come first because LoadVehicle and the page exchange select entries in them by name
  // or by data.
  FillVehicles();
  FillHomeNets();
  FillChassis();
  FillStrategies();
  FillValves();
  FillRegions();
  current_ = 0;
  Ctl(1239).selection = Ctl(1239).items.empty() ? -1 : 0;
  // With no vehicle in the list this returns early, and the constructor's defaults stay in
  // params_.
  LoadVehicle(0);
  // Chosen before the main page so that the attack page already has a sub-page when it is first
  // opened.
  SelectAttackPage(0);
  SelectPage(0);
  showInOut_ = InOutNetView::Root() != nullptr;
  if (showInOut_) InOutNetView::Show();
  UpdateData(false);
  return true;
}

void CMechAiDialog::OnOK() {
  UpdateData(true);
  ApplyVehicle(current_);
  UpdateData(false);
  // Must be the last step: closing leads to PostNcDestroy, which deletes the object.
  EndDialog(IDOK);
}

void CMechAiDialog::PostNcDestroy() {
  // Undoes a pause set with the dialog's own box, so closing the dialog does not leave the game
  // stopped.
  if (CQGameApp* app = qGameGetApp()) app->Activate();
  delete this;
}

void CMechAiDialog::Apply() {
  UpdateData(true);
  ApplyVehicle(current_);
  // Shows the changes made by applying, such as the "Set Value" boxes going back to their third
  // state.
  UpdateData(false);
}

void CMechAiDialog::SelectVehicle(int index) {
  UpdateData(true);
  // Runs while current_ still names the vehicle being left, so its edits go to the right one.
  ApplyVehicle(current_);
  UpdateData(false);
  current_ = index;
  // Needed because UpdateData(false) above put the old vehicle's row back into the list.
  Ctl(1239).selection = index;
  LoadVehicle(index);
}

void CMechAiDialog::Refresh() {
  // The vehicle is found again by name, since its row may change when the list is rebuilt. If it
  // has gone, row 0 is used.
  const std::string remembered = Ctl(1239).SelectedText();
  FillVehicles();
  FillHomeNets();
  FillValves();
  FillRegions();
  FillChassis();
  int index = Ctl(1239).SelectString(remembered);
  if (index < 0) index = 0;
  current_ = index;
  Ctl(1239).selection = Ctl(1239).items.empty() ? -1 : index;
  // Reloads from the stored definition, so edits that were not applied are replaced.
  LoadVehicle(index);
}

void CMechAiDialog::OnControl(int id, bool focusLost) {
  if (focusLost) {
    if (id == 1111) {
      // A typed code is read, normalised together with the side, and shown again in its normal
      // form.
      UpdateData(true);
      SideFromTeamCode();
      UpdateData(false);
    } else if (id == 1176) {
      // Leaving the field without a change does nothing. The test for no selection lets through a
      // typed name that is not in the list.
      if (Ctl(1176, MAP_VALVE).SelectedText() != valveName_ || Ctl(1176, MAP_VALVE).selection < 0) ChooseValve();
    }
    return;
  }
  switch (id) {
    case IDOK: OnOK(); break;
    case IDCANCEL: OnCancel(); break;
    case 12321: Apply(); break;
    case 1237: Refresh(); break;
    case 1239: SelectVehicle(Ctl(1239).selection); break;
    case 1218:
      UpdateData(true);
      if (CQGameApp* app = qGameGetApp()) {
        if (pause_)
          app->Deactivate();
        else
          app->Activate();
      }
      break;
    case 1197:
    case 1198:
    case 1199: {
      const int clicked = id - 1197;
      // The click already checked the radio: the old choice is the model's.
      const int old = side_;
      const int32_t code = params_.block.teamCode;
      // Reads the rest of the page, but this also overwrites the side and the team code, so both
      // are put back before the click is compared with the old side.
      UpdateData(true);
      side_ = old;
      params_.block.teamCode = code;
      // A real change picks a new code. The update that follows derives the side from that code
      // again, so the radio shows what the code means.
      if (clicked != old) TeamCodeFromSide(clicked);
      UpdateData(false);
      break;
    }
    case 1238: {
      CDevControl& home = Ctl(1238, MAP_P2);
      // Takes just the home net; the page's other fields wait for the next exchange.
      if (home.selection >= 0) params_.block.homeNetId = static_cast<int32_t>(home.SelectedData());
      Ctl(1117, MAP_P2).text = std::to_string(params_.block.homeNetId);
      ShowHomeNet();
      break;
    }
    case 1249:
    case 1282:
      // Reads the boxes first, because ShowHomeNet works from the members and not from the
      // controls.
      UpdateData(true);
      ShowHomeNet();
      break;
    case 1250:
      UpdateData(true);
      NetEditDialogOpen(nullptr);
      break;
    case 1255: {
      CVehicle* vehicle = VehicleAt(current_);
      CQPathNet* found = PathNetFind(params_.block.homeNetId);
      CAiNet* net = found ? found->AsAiNet() : nullptr;
      // Needs both a known home net and a vehicle; otherwise the command does nothing.
      if (net && vehicle) {
        // The order net is released before the vehicle is moved and assigned again once it stands
        // at its start position.
        if (CController* c = vehicle->GetController()) c->ReleaseOrderNet(net->GetId());
        qVec3 at{params_.block.initialPosition[0], params_.block.initialPosition[1], params_.block.initialPosition[2]};
        // Degrees to radians: a yaw of 90 is passed as about 1.571.
        vehicle->PlaceAt(&at, params_.block.initialYaw * 3.14159265358979f / 180.0f);
        if (CController* c = vehicle->GetController()) c->AssignOrderNet(net);
      }
      break;
    }
    case 1176: ChooseValve(); break;
    case 1273:
    case 1274:
    case 1233:
    case 1229:
    // These lists need no action of their own; their selection is read when their page is next
    // saved.
    case 1177: break;
    default: break;
  }
}

// ---- vehicles -----------------------------------------------------------------------------

CVehicle* CMechAiDialog::VehicleAt(int index) {
  CDevControl& list = Ctl(1239);
  // Also covers the -1 of an empty list. The item data is the vehicle pointer that FillVehicles
  // stored.
  if (index < 0 || index >= static_cast<int>(list.items.size())) return nullptr;
  return reinterpret_cast<CVehicle*>(list.itemData[index]);
}

CAiPilotParams* CMechAiDialog::RunningParams(CVehicle* vehicle) {
  // Null means there are no running parameters to work on; loading and applying then both stop.
  if (!vehicle) return nullptr;
  CController* c = vehicle->GetController();
  return c ? c->GetAiParams() : nullptr;
}

void CMechAiDialog::LoadVehicle(int index) {
  // current_ must already equal index, because FillConfigurations below reads current_.
  CVehicle* vehicle = VehicleAt(index);
  CAiPilotParams* running = RunningParams(vehicle);
  if (!running) return;
  const char* name = vehicle->GetName();
  // When no definition loads under the name, the running pilot's parameters become the first one
  // and are stored, so later loads start from them.
  if (!def_.Load(name)) {
    def_.Reset();
    def_.AssignParams(running);
    CAiVehicleDef::StoreEdited(name, &def_);
  }
  params_.Assign(def_);
  // 2 everywhere means that applying right after a load leaves the running pilot's switches as
  // they are.
  for (int& s : setValue_) s = 2;
  // Must follow the Assign, which brings in runtime units, and must run once for each load.
  params_.ToEditUnits();
  SideFromTeamCode();
  holder_.Clear();
  ShowHomeNet();
  FillConfigurations();
  UpdateData(false);
}

void CMechAiDialog::ApplyVehicle(int index) {
  CVehicle* vehicle = VehicleAt(index);
  CAiPilotParams* running = RunningParams(vehicle);
  if (!running) return;
  const char* name = vehicle->GetName();
  // A copy is converted so that params_ stays in edit units for the controls still on view.
  CAiPilotParams work(params_);
  work.ToRuntimeUnits();
  if (!def_.Load(name)) {
    def_.Reset();
    def_.AssignParams(running);
    CAiVehicleDef::StoreEdited(name, &def_);
  }
  // Stored before the "Set Value" choices are mixed in, and only if something differs, so the
  // definition keeps the initial settings.
  if (!SameParams(def_, work)) {
    def_.AssignParams(&work);
    CAiVehicleDef::StoreEdited(name, &def_);
  }
  // The running pilot gets the "Set Value" choices; 2 leaves its own.
  AiParamBlock& w = work.block;
  const AiParamBlock& r = running->block;
  // For example, with "Enable Initial" checked and "Enable Now" cleared, the definition keeps 1
  // while the running pilot gets 0.
  w.enabled = setValue_[MSV_ENABLED] != 2 ? setValue_[MSV_ENABLED] : r.enabled;
  w.scanOnAim = setValue_[MSV_SCAN_AIM] != 2 ? setValue_[MSV_SCAN_AIM] : r.scanOnAim;
  w.scanOnHit = setValue_[MSV_SCAN_HIT] != 2 ? setValue_[MSV_SCAN_HIT] : r.scanOnHit;
  w.scanOnTime = setValue_[MSV_SCAN_TIME] != 2 ? setValue_[MSV_SCAN_TIME] : r.scanOnTime;
  // The health retreat bit is taken from the running pilot, so an edit to it goes into the
  // definition and does not change the pilot now.
  w.flags = (w.flags & ~AIP_HEALTH_RETREAT) | (r.flags & AIP_HEALTH_RETREAT);
  // Each choice acts once; the next apply starts from "leave alone".
  for (int& s : setValue_) s = 2;
  // An unchanged pilot is not reassigned. After a change, the vehicle's own team code must follow
  // the parameters.
  if (!SameParams(work, *running)) {
    running->Assign(work);
    vehicle->SetTeamCode(static_cast<uint32_t>(work.block.teamCode));
    InvalidatePriorityOrder();
  }
}

void CMechAiDialog::SideFromTeamCode() {
  // Converting the code to a mask and back gives it one normal form. This happens even without a
  // player, in which case the side stays as it was.
  const uint32_t mask = TeamMasksFromCode(static_cast<uint32_t>(params_.block.teamCode)).team;
  params_.block.teamCode = static_cast<int32_t>(TeamMaskToCodes(mask));
  CWorldEntity* player = GetPlayerMech();
  if (!player) return;
  // Allies are tested first, so a mask that touches both allies and enemies counts as friend.
  if (mask & player->allies)
    side_ = 0;
  else if (mask & player->enemies)
    side_ = 1;
  else
    side_ = 2;
}

void CMechAiDialog::TeamCodeFromSide(int side) {
  CWorldEntity* player = GetPlayerMech();
  if (!player) return;
  side_ = side;
  int team = -1;
  // Takes the lowest matching team. With allies 0b0001 and enemies 0b0110, foe gives 1 and other
  // gives 3; if no team matches, the code becomes -1.
  for (int t = 0; t < 32 && team < 0; ++t) {
    const uint32_t bit = 1u << t;
    const bool ally = player->allies & bit, enemy = player->enemies & bit;
    if ((side == 0 && ally) || (side == 1 && enemy) || (side == 2 && !ally && !enemy)) team = t;
  }
  params_.block.teamCode = team;
}

// ---- lists ------------------------------------------------------------------------------------

void CMechAiDialog::FillVehicles() {
  CDevControl& list = Ctl(1239);
  list.ResetContent();
  for (int i = 0; i < qEntCount(); ++i) {
    CQMovingEntity* e = qEntAt(i);
    CWorldEntity* we = e ? e->AsWorldEntity() : nullptr;
    CVehicle* v = we ? we->AsVehicle() : nullptr;
    if (!v) continue;
    CController* c = v->GetController();
    // Any mech is listed, even without an AI pilot. Other vehicles need a controller that has one.
    if (v->AsMech() || (c && c->GetAiPilot())) {
      const char* name = v->GetName();
      list.AddString(name ? name : "", reinterpret_cast<intptr_t>(v));
    }
  }
}

void CMechAiDialog::FillHomeNets() {
  // Entries carry the net's id, which p2 stores as homeNetId. Working copies are skipped because
  // ShowHomeNet would refuse them.
  CDevControl& list = Ctl(1238, MAP_P2);
  list.ResetContent();
  for (int32_t i = 0; i < PathNetRegistryCount(); ++i)
    if (CQPathNet* n = PathNetRegistryAt(i))
      if (CAiNet* net = n->AsAiNet(); net && !net->AsAiNetEdit()) {
        const char* name = net->GetName();
        list.AddString(name ? name : "", net->GetId());
      }
}

void CMechAiDialog::FillChassis() {
  CDevControl& list = Ctl(1274, MAP_P2);
  list.ResetContent();
  // The data -1 is what gets stored as the chassis; the real ones carry their own numbers, 0 to
  // 18.
  list.AddString("default", -1);
  for (int i = 0; i <= 18; ++i) list.AddString(CMechLib::ChassisName(i), i);
}

void CMechAiDialog::FillStrategies() {
  CDevControl& list = Ctl(1233, MAP_ATTACK);
  list.ResetContent();
  for (const auto& [mode, name] : MoveTypeNames()) list.AddString(name, mode);
}

void CMechAiDialog::FillConfigurations() {
  CDevControl& list = Ctl(1273, MAP_P2);
  list.ResetContent();
  CVehicle* v = VehicleAt(current_);
  CMech* mech = v ? v->AsMech() : nullptr;
  CMechConfigList* configs = mech && mech->chassisData ? mech->chassisData->GetConfigList() : nullptr;
  // A vehicle without configurations leaves the list empty. Nothing is then selected on p2, and
  // saving keeps the stored configuration number.
  if (!configs) return;
  // Rows and configuration numbers can differ: if number 1 of 0, 1, 2 has spare set, the two rows
  // carry 0 and 2 as data.
  for (int i = 0; i < configs->GetCount(); ++i)
    if (CMechConfig* c = configs->Get(i); c && c->spare == 0) list.AddString(c->name, i);
}

void CMechAiDialog::FillValves() {
  CDevControl& list = Ctl(1176, MAP_VALVE);
  list.ResetContent();
  for (int i = 0; i < ValveCount(); ++i)
    if (CValve* v = ValveAt(i)) list.AddString(v->GetName(), i);
}

void CMechAiDialog::FillRegions() {
  CDevControl& list = Ctl(1177, MAP_VALVE);
  // Kept across the refill, since ExchangePage refills the list while a typed region name is still
  // in the field.
  const std::string typed = list.text;
  list.ResetContent();
  for (int32_t i = 0; i < RegionCount(); ++i)
    if (CNamedRegion* r = RegionAt(i)) list.AddString(r->OwnName(), i);
  list.text = typed;
}

void CMechAiDialog::ChooseValve() {
  // The current condition takes the page's fields under the previous name.
  if (currentPage_ == MAP_VALVE) {
    // valveName_ still holds the previous name here, so the fields are saved to the condition
    // being left.
    CDataExchange dx(this, true);
    ExchangePage(dx, MAP_VALVE);
  }
  CDevControl& list = Ctl(1176, MAP_VALVE);
  std::string name;
  // A selected entry comes before typed text. Typed text creates the valve if needed, and the
  // refill lets the selection below find it.
  if (list.selection >= 0) {
    name = list.SelectedText();
  } else if (!list.text.empty() && list.text != "0") {
    name = list.text.substr(0, 32);
    ValveFindOrCreate(name.c_str());
    FillValves();
  }
  // A condition that already exists for the valve is kept as it is; only a missing one is added.
  if (!name.empty() && !(params_.Conditions() && params_.Conditions()->FindByValveName(name.c_str()))) {
    if (CAiParamCondition* c = params_.EnsureConditions()->AddForValve(name.c_str())) {
      // Distances of a new condition in edit units.
      c->sightDistance = 0;
      c->targetDistance = 60;
    }
  }
  // A name that is not in the list ends as no valve at all, and the page then shows the scratch
  // condition.
  if (!name.empty() && list.SelectString(name) < 0) name.clear();
  if (name.empty()) list.selection = -1;
  list.text = name;
  // Must change between the save above and the load below, because CurrentCondition looks the
  // condition up by this name.
  valveName_ = name;
  if (currentPage_ == MAP_VALVE) {
    CDataExchange dx(this, false);
    ExchangePage(dx, MAP_VALVE);
  }
}

// ---- the view ---------------------------------------------------------------------------------

namespace {

void drawPageControls(CMechAiDialog& d, int page);

}  // namespace

void CMechAiDialog::DrawView() {
  if (!Refusal().empty()) plDevUiText(Refusal().c_str());
  int sel = Ctl(1239).selection;
  // The drawing works on a copy of the selection. The change goes through Select, so that the
  // previous vehicle can be applied first.
  if (plDevUiCombo("Vehicle##1239", Ctl(1239).items, &sel)) Select(1239, sel);
  if (plDevUiBeginTabs("##1236")) {
    for (int tab = 0; tab < static_cast<int>(std::size(kPageTabs)); ++tab) {
      const int page = kPageTabs[tab];
      if (plDevUiTab(kPageNames[page])) {
        // The open tab is drawn every frame, so the page is switched only when it differs from the
        // current one.
        if (currentPage_ != page) SelectPage(tab);
        drawPageControls(*this, page);
        if (page == MAP_ATTACK && plDevUiBeginTabs("##1175")) {
          for (int sub = 0; sub < static_cast<int>(std::size(kAttackTabs)); ++sub) {
            const int subPage = kAttackTabs[sub];
            if (plDevUiTab(kPageNames[subPage])) {
              if (currentAttack_ != subPage) SelectAttackPage(sub);
              drawPageControls(*this, subPage);
              plDevUiEndTab();
            }
          }
          plDevUiEndTabs();
        }
        plDevUiEndTab();
      }
    }
    plDevUiEndTabs();
  }
  if (plDevUiButton("OK##1")) Click(IDOK);
  // Tested through the global because no member may be read once the object is gone.
  if (!gMechAiDialog) return;  // OK closed and deleted the dialog
  plDevUiSameLine();
  if (plDevUiButton("Apply##12321")) Click(12321);
  plDevUiSameLine();
  if (plDevUiButton("Refresh##1237")) Click(1237);
  plDevUiSameLine();
  int pause = Ctl(1218).state;
  if (plDevUiCheck("Pause##1218", &pause)) Click(1218);
}

namespace {

void drawPageControls(CMechAiDialog& d, int page) {
  // The generic drawing of the base, restricted to one page.
  for (size_t i = 0; i < d.Controls().size(); ++i) {
    CDevControl& c = d.Controls()[i];
    // Controls that belong to the dialog itself are on no page, so they are skipped here and drawn
    // by DrawView.
    if (c.page != page) continue;
    // The page is part of the suffix because the same id can occur on several pages; the skin
    // field, for example, becomes "Skin##1284_" and the page number.
    const std::string label =
        (c.label.empty() ? std::string() : c.label) + "##" + std::to_string(c.id) + "_" + std::to_string(page);
    switch (c.kind) {
      case DevCtlKind::Label: plDevUiText(c.label.c_str()); break;
      case DevCtlKind::Button:
        if (plDevUiButton(label.c_str())) d.Click(c.id, page);
        break;
      case DevCtlKind::Check:
      case DevCtlKind::Check3:
      case DevCtlKind::Radio: {
        // The drawing changes a copy. The control's own state is left to Click, which also tells
        // the dialog.
        int s = c.state;
        const bool clicked = c.kind == DevCtlKind::Check    ? plDevUiCheck(label.c_str(), &s)
                             : c.kind == DevCtlKind::Check3 ? plDevUiCheck3(label.c_str(), &s)
                                                            : plDevUiRadio(label.c_str(), &s, 1);
        if (clicked) d.Click(c.id, page);
        break;
      }
      case DevCtlKind::Combo:
      case DevCtlKind::ComboEdit: {
        int sel = c.selection;
        if (plDevUiCombo(label.c_str(), c.items, &sel)) d.Select(c.id, sel, page);
        if (c.kind == DevCtlKind::ComboEdit) {
          std::string t = c.text;
          if (plDevUiEdit(("##typed" + label).c_str(), &t, c.maxLength)) d.SetText(c.id, t, page);
          // The end of editing is reported apart from text changes, so that a typed valve name is
          // acted on when complete and not at each key.
          if (plDevUiLastItemDone()) d.LeaveEdit(c.id, page);
        }
        break;
      }
      case DevCtlKind::Edit:
      case DevCtlKind::ReadOnly: {
        std::string t = c.text;
        // A read-only field goes through the same call, but its changed copy is dropped and the
        // stored text is drawn again next frame.
        if (plDevUiEdit(label.c_str(), &t, c.maxLength) && c.kind == DevCtlKind::Edit) d.SetText(c.id, t, page);
        if (plDevUiLastItemDone()) d.LeaveEdit(c.id, page);
        break;
      }
    }
  }
}

}  // namespace
