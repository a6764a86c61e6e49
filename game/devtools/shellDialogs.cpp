// The editors' shell dialogs: AI net choice, vehicle node, scene tree, node parameters.
#include "devtools/shellDialogs.h"

#include <cstdio>

#include "common/worldState.h"
#include "devtools/openDialogs.h"
#include "devui/plDevUi.h"
#include "mech/mechLib.h"
#include "qClass.h"
#include "qInput.h"
#include "qPathNet.h"
#include "qReader.h"
#include "world/aiNet.h"
#include "world/entities.h"

// ---- AI net choice ------------------------------------------------------------------------

CAiNetSelectDialog::CAiNetSelectDialog() : CDevDialog(139, "AI Network Editor", 0, 0) {
  Add(0, DevCtlKind::Label, "Select a network to edit:");
  Add(1072, DevCtlKind::Combo, "##net");
  Add(IDOK, DevCtlKind::Button, "OK");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
}

bool CAiNetSelectDialog::OnInitDialog() {
  CDevDialog::OnInitDialog();
  CDevControl& list = Ctl(1072);
  list.ResetContent();
  list.AddString("New Net", 0);
  // Registry slots can be null or hold nets that are not AI nets, and both are passed over, so a
  // list position is not a registry index. Each row therefore carries its net's pointer as item
  // data.
  for (int32_t i = 0; i < PathNetRegistryCount(); ++i)
    if (CQPathNet* n = PathNetRegistryAt(i))
      if (CAiNet* net = n->AsAiNet()) {
        const char* name = net->GetName();
        list.AddString(name ? name : "", reinterpret_cast<intptr_t>(net));
      }
  list.selection = 0;
  return true;
}

// Runs before the base handler on both OK and Cancel, so the fields are filled either way and only
// the dialog's result tells the two apart. Row 0 carries 0 as its data and gives a null net, as
// does a negative selection.
void CAiNetSelectDialog::Keep() {
  const CDevControl& list = Ctl(1072);
  selectedIndex = list.selection;
  selectedNet = list.selection >= 0 ? reinterpret_cast<CAiNet*>(list.itemData[list.selection]) : nullptr;
}

void CAiNetSelectDialog::OnOK() {
  Keep();
  CDevDialog::OnOK();
}

void CAiNetSelectDialog::OnCancel() {
  Keep();
  CDevDialog::OnCancel();
}

// ---- vehicle node ---------------------------------------------------------------------------

const std::vector<std::string>& CVehicleNodeDialog::TypeNames() {
  // The lambda runs on the first call only, so later changes to vehicle.qrd do not reach the list.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i <= 18; ++i) out.emplace_back(CMechLib::ChassisName(i));
    // Every definition of vehicle.qrd: the string keys of its top list; others are skipped.
    if (qRdrValue* file = qRdrOpen("vehicle.qrd", nullptr, 0)) {
      // Keys and values alternate from index 1. With a count of 4 the keys are read at 1 and 3,
      // and the values at 2 and 4 are stepped over.
      for (int i = 1; i + 1 <= qRdrItemCount(file); i += 2) {
        const qRdrValue& key = file->list[i];
        if (key.type == Q_RDR_STRING && key.s)
          out.emplace_back(key.s);
        else
          std::fprintf(stderr, "vehicle.qrd: entry %d is not a name, skipped\n", i);
      }
      qRdrFree(file);
    }
    return out;
  }();
  return names;
}

CVehicleNodeDialog::CVehicleNodeDialog() : CDevDialog(141, "Node Edit - Vehicle", 0, 0) {
  Add(1086, DevCtlKind::Combo, "Vehicle");
  Add(1200, DevCtlKind::Edit, "x");
  Add(1201, DevCtlKind::Edit, "y");
  Add(1202, DevCtlKind::Edit, "z");
  Add(1203, DevCtlKind::Edit, "yaw");
  Add(1111, DevCtlKind::Edit, "Team");
  Add(1041, DevCtlKind::Radio, "Friend", 0, 1);
  Add(1042, DevCtlKind::Radio, "Foe", 0, 1);
  Add(1043, DevCtlKind::Radio, "Other", 0, 1);
  Add(IDOK, DevCtlKind::Button, "OK");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
  SetTeam(0);
}

int RunVehicleNodeDialog(CVehicleNodeDialog* dialog) {
  if (!dialog) return 0;
  const int result = dialog->DoModal();
  qInFlush();
  return result;
}

// The friend mask is tested first, so a team in both masks shows as Friend. With allies 0x5, id 2
// gives bit 0x4 and side 0.
void CVehicleNodeDialog::SetTeam(int id) {
  team = id;
  const CWorldEntity* player = GetPlayerMech();
  // Without a player mech both masks are empty; ids outside 0..31 are no team bit.
  const uint32_t friends = player ? player->allies : 0, enemies = player ? player->enemies : 0;
  // The range test also keeps the shift defined; a zero bit matches neither mask and falls through
  // to side 2.
  const uint32_t bit = id >= 0 && id < 32 ? 1u << id : 0;
  side = (friends & bit) ? 0 : (enemies & bit) ? 1 : 2;
}

// Row 0 is "None", so row n holds TypeNames()[n - 1].
bool CVehicleNodeDialog::OnInitDialog() {
  CDevControl& list = Ctl(1086);
  list.ResetContent();
  list.AddString("None", 0);
  for (const std::string& n : TypeNames()) list.AddString(n, 1);
  list.selection = 0;
  CDevDialog::OnInitDialog();
  return true;
}

// Serves both directions: UpdateData(true) reads the controls into the fields, UpdateData(false)
// writes them back. Side 0..2 maps to the three consecutive radio ids from 1041.
void CVehicleNodeDialog::DoDataExchange(CDataExchange& dx) {
  dx.Float(1200, x);
  dx.Float(1201, y);
  dx.Float(1202, z);
  dx.Float(1203, yaw, -360, 360);
  dx.Int(1111, team);
  dx.Radio(1041, 3, side);
}

// A refused value returns early, leaving the dialog open and yaw still in degrees.
void CVehicleNodeDialog::OnOK() {
  if (!UpdateData(true)) return;
  const CDevControl& list = Ctl(1086);
  typeName = list.selection > 0 ? list.items[list.selection] : std::string();
  // 90 becomes about 1.5708. Another exchange after this would put the degrees back, so the run is
  // ended directly with EndDialog.
  yaw = yaw * 3.14159265358979323846f / 180.0f;
  EndDialog(IDOK);
}

void CVehicleNodeDialog::OnControl(int id, bool focusLost) {
  if (focusLost && id == 1111) {
    UpdateData(true);
    SetTeam(team);
    UpdateData(false);
    return;
  }
  // A side click picks the lowest team id with that relation. With allies 0x6 and enemies 0x8,
  // Friend gives 1, Foe 3 and Other 0. If no team fits, as for Friend without a player mech, the
  // team becomes -1.
  if (!focusLost && id >= 1041 && id <= 1043) {
    const CWorldEntity* player = GetPlayerMech();
    const uint32_t friends = player ? player->allies : 0, enemies = player ? player->enemies : 0;
    int found = -1;
    for (int t = 0; t < 32 && found < 0; ++t) {
      const uint32_t bit = 1u << t;
      if ((id == 1041 && (friends & bit)) || (id == 1042 && (enemies & bit)) ||
          (id == 1043 && !(friends & bit) && !(enemies & bit)))
        found = t;
    }
    // Reads the other edits first, so the write-back below keeps what was typed. It must precede
    // the two assignments, which it would otherwise overwrite.
    UpdateData(true);
    team = found;
    side = id - 1041;
    UpdateData(false);
    return;
  }
  CDevDialog::OnControl(id, focusLost);
}

// ---- scene tree ----------------------------------------------------------------------------------

namespace {

// Copies the node names into a detached tree that holds no node pointers. The depth limit bounds
// the recursion; anything below level 64 is left out.
void addSubtree(CSceneTreeDialog::Item& parent, gw_node* node, int depth) {
  if (!node || depth > 64) return;
  CSceneTreeDialog::Item item;
  item.text = node->description;
  for (int i = 0; i < node->child_count; ++i) addSubtree(item, node->children[i], depth + 1);
  parent.children.push_back(std::move(item));
}

void drawItem(const CSceneTreeDialog::Item& item, int depth) {
  std::string line(static_cast<size_t>(depth) * 2, ' ');
  line += item.text;
  plDevUiText(line.c_str());
  for (const auto& c : item.children) drawItem(c, depth + 1);
}

}  // namespace

// The owner's pointer variable must outlive the window, because PostNcDestroy reads and may write
// it. A null owner is accepted.
CSceneTreeDialog::CSceneTreeDialog(CSceneTreeDialog** owner) : CDevDialog(155, "Dialog", 300, 400), owner_(owner) {
  Add(IDOK, DevCtlKind::Button, "OK");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
  if (owner_) *owner_ = this;
}

bool CSceneTreeDialog::OnInitDialog() {
  CDevDialog::OnInitDialog();
  root = Item{"root", {}};
  gw_node* world = GetMissionWorld();
  if (!world) return true;
  addSubtree(root, world, 0);
  // The grid's size is found by probing: a missing cell ends the row, and a row without a first
  // cell ends the scan. A grid of 2 rows and 3 columns stops at column 3 of each row, then at row
  // 2. The label puts the row first, while the cell lookup takes the column first.
  for (int row = 0;; ++row) {
    bool any = false;
    for (int column = 0;; ++column) {
      gw_partition_cell* cell = gwWorldGetCell(world, column, row);
      if (!cell) break;
      any = true;
      Item area;
      char text[32];
      std::snprintf(text, sizeof text, "area %d %d", row, column);
      area.text = text;
      for (int i = 0; i < cell->node_count; ++i) addSubtree(area, cell->nodes[i], 1);
      root.children.push_back(std::move(area));
    }
    if (!any) break;
  }
  return true;
}

// The owner's pointer is cleared only if it still names this window. The object deletes itself, so
// it must come from new and not be touched afterwards.
void CSceneTreeDialog::PostNcDestroy() {
  if (owner_ && *owner_ == this) *owner_ = nullptr;
  delete this;
}

void CSceneTreeDialog::DrawView() {
  drawItem(root, 0);
  CDevDialog::DrawView();
}

// ---- node parameters -----------------------------------------------------------------------

CNodeParamsDialog* gNodeParamsDialog = nullptr;

CNodeParamsDialog::CNodeParamsDialog() : CDevDialog(180, "Node Parameters", 0, 0) {
  Add(IDOK, DevCtlKind::Button, "OK");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
}

void CNodeParamsDialog::PostNcDestroy() {
  if (gNodeParamsDialog == this) gNodeParamsDialog = nullptr;
  delete this;
}

// An open window is reused and just gets the new node. The dialog does not own the node, and
// PostNcDestroy resets the global so that the next call creates a fresh window.
void ShowNodeParams(CAiNetNode* node) {
  if (!gNodeParamsDialog) {
    gNodeParamsDialog = new CNodeParamsDialog;
    gNodeParamsDialog->Create();
  }
  gNodeParamsDialog->node = node;
}
