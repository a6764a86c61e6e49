// The in-game editor's menu panel: entering and leaving, the per-frame hover and click, the
// main menu, the AI net choice, and the AI net editor's menu with the commands that work on
// the editor's main holder.
#include "devtools/editorMenu.h"

#include <algorithm>
#include <cstring>

#include "ai/aiNetEdit.h"
#include "common/worldState.h"
#include "devtools/mechAiDialog.h"
#include "devtools/netEdit.h"
#include "devtools/shellDialogs.h"
#include "hud/hudOverlays.h"
#include "hud/hudParts.h"
#include "qClass.h"
#include "qInput.h"
#include "qPathNet.h"
#include "world/aiNet.h"
#include "world/entities.h"
#include "world/vehicles.h"

namespace {

// Runs the in-game editor as a column of clickable text lines. EditorShowMenu fills the one shared
// panel from a table, and EditorFrame turns the mouse position into a line index and calls that
// row's handler. The active flag, mode, table and hovered line live in the panel that EditorPanel
// returns. EditorEnter must come first, and EditorExit undoes it. The net commands work on the
// main holder's context, which NetEditEditAiNets sets and NetEditExit clears.
constexpr int kCmdSelect = 155, kCmdBack = 156;
constexpr uint32_t kHoverColour = 0xFF00;

void noCommand(int, int, int) {}

// A row's index is also its panel line and the number its handler receives. Rows with an empty
// label hold their place but cannot be hovered or clicked, since EditorFrame rejects lines without
// text.
const EditorMenuRow kMainRows[] = {
    {"PICK A COMMAND", nullptr},
    {" EDIT AI NETS", NetEditEditAiNets},
    {" EDIT VEHICLES", NetEditEditVehicles},
    {" EDIT WEAPONS", noCommand},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {" EXIT GAME EDIT", EditorExit},
};
// The count is written by hand and must match the rows: EditorShowMenu and EditorFrame index the
// table by it.
const EditorMenuTable kMainMenu{8, kMainRows};

CSceneTreeDialog* gSceneTree = nullptr;

// The vehicle the game camera follows (the debug vehicle while the editor runs).
CVehicle* followedVehicle() {
  CWorldEntity* e = GetFollowedEntity();
  return e ? e->AsVehicle() : nullptr;
}

// Moves the followed vehicle, not the camera, to the net's position; without a context, net,
// position or followed vehicle nothing happens.
void NetEditGotoNet(int, int, int) {
  CNetEditContext* c = NetEditMainHolder().Context();
  if (!c || !c->Net()) return;
  const qVec3* at = c->Net()->GetPosition();
  if (!at) return;
  if (CVehicle* v = followedVehicle()) v->PlaceAt(at, 0);
}

void NetEditChangeNetParams(int, int, int) {
  if (CNetEditContext* c = NetEditMainHolder().Context(); c && c->Net()) c->Net()->OpenEditorDialog();
}

void NetEditSaveChanges(int, int, int) {
  if (CNetEditContext* c = NetEditMainHolder().Context())
    c->Save();
  else
    NetEditMessage(0x30, "no network to save");
}

// One tree window at a time: while gSceneTree is set the command does nothing. The pointer is not
// assigned here; the dialog receives its address instead.
void NetEditTreeView(int, int, int) {
  if (!NetEditMainHolder().Context() || gSceneTree) return;
  auto* d = new CSceneTreeDialog(&gSceneTree);
  d->Create();
}

void NetEditExit(int, int, int) {
  NetEditMainHolder().Clear();
  if (gSceneTree) gSceneTree->Close();
  EditorShowMainMenu();
}

const EditorMenuRow kNetRows[] = {
    {"Pick CMD or Point", noCommand},
    {" GOTO Net", NetEditGotoNet},
    {" Change Net Params", NetEditChangeNetParams},
    {" Node Params", NetEditNodeParams},
    {" Add veh to node", NetEditAddVehicle},
    {" Move Node", NetEditMoveNode},
    {" Delete Node", NetEditDelete},
    {" Delete Net", noCommand},
    {" Save Changes", NetEditSaveChanges},
    {" Tree View", NetEditTreeView},
    {"", nullptr},
    {"", nullptr},
    {" Exit Net Editor", NetEditExit},
};
}  // namespace

const EditorMenuTable NetEditMenu{13, kNetRows};

namespace {

bool visible(const CQTwoDElement& e) { return !e.IsHidden(); }

// Renders again only when a colour differs, so a caller that changes the text must call Render
// itself.
void setColours(CMechText& line, uint32_t c1, uint32_t c2) {
  if (line.colour == c1 && line.colour2 == c2) return;
  line.SetColors(c1, c2);
  line.Render();
}

}  // namespace

// Lines are created hidden and stay owned by the lines vector, while the list holds plain pointers
// to them. The first line's initial colours are kept as the defaults that un-hovered rows return
// to.
CEditorMenuPanel::CEditorMenuPanel() : CQTwoDElement(kLeft, kTop) {
  for (int i = 0; i < kLines; ++i) {
    auto line = std::make_unique<CMechText>(nullptr, kLeft, kTop + kLineHeight * i);
    line->Hide();
    list.Add(line.get());
    lines.push_back(std::move(line));
  }
  defaultColours[0] = lines[0]->colour;
  defaultColours[1] = lines[0]->colour2;
}

// The list must let go of the lines before their owner frees them.
CEditorMenuPanel::~CEditorMenuPanel() {
  for (auto& l : lines) list.Remove(l.get());
}

CEditorMenuPanel& EditorPanel() {
  static CEditorMenuPanel* panel = new CEditorMenuPanel;  // lives for the run
  return *panel;
}

// Blanks every line first, so a shorter menu leaves no text of a longer one behind: going from the
// 13-row net menu to the 8-row main menu, rows from 8 on become empty and thus unclickable. Rows
// beyond kLines are dropped, and a null table gives an empty panel.
void EditorShowMenu(int mode, const EditorMenuTable* table, const char*, const char*) {
  CEditorMenuPanel& p = EditorPanel();
  p.mode = mode;
  p.table = table;
  for (auto& l : p.lines) l->SetText("");
  int widest = 0;
  const int count = table ? std::min(table->count, CEditorMenuPanel::kLines) : 0;
  for (int i = 0; i < count; ++i) {
    CMechText& line = *p.lines[i];
    line.Show(-1.0f);
    line.timer = 0;
    setColours(line, p.defaultColours[0], p.defaultColours[1]);
    line.SetText(table->rows[i].label);
    line.Render();
    widest = std::max(widest, line.GetWidth());
  }
  // The rows are back in their default colours, so EditorFrame must not try to restore a row
  // hovered in the previous menu.
  p.hovered = -1;
  p.rect = {CEditorMenuPanel::kLeft, CEditorMenuPanel::kTop, CEditorMenuPanel::kLeft + widest,
            CEditorMenuPanel::kTop + CEditorMenuPanel::kLineHeight * count};
}

void EditorShowMainMenu() { EditorShowMenu(0, &kMainMenu, "SKYREND GAME EDITOR", ""); }

// Must not run while the editor is already active: a second call would push another command map,
// which a single EditorExit would not pop, and would record the overlays as hidden.
void EditorEnter() {
  CEditorMenuPanel& p = EditorPanel();
  p.active = 1;
  qInCmdMapPush(nullptr);
  qInCmdDefine(kCmdSelect, nullptr, 0x39, 0, 0, 1);
  qInCmdDefine(kCmdBack, nullptr, 0x439, 0, 0, 2);
  if (CWorldEntity* debug = GetDebugVehicle())
    if (CVehicle* v = debug->AsVehicle()) {
      v->BecomeViewTarget();
      SetFollowedEntity(debug);
    }
  // The panel's lines stand where the debug text panel's do: the on-screen overlays go while
  // the editor runs.
  p.overlaysWereShown = OverlaysActive();
  if (p.overlaysWereShown) HideOverlays();
  p.list.SetActive(1);
  EditorShowMainMenu();
}

// The active check keeps the command map's pops matched to its pushes, so calling this outside the
// editor is harmless to the game's own map.
void EditorExit(int, int, int) {
  CEditorMenuPanel& p = EditorPanel();
  if (!p.active) return;
  qInCmdMapPop();
  p.list.SetActive(0);
  if (p.overlaysWereShown) ShowOverlays();
  p.active = 0;
}

// Does hover first, then drawing, then the clicked row's handler. The handler comes last because
// it may swap the table or leave the editor.
void EditorFrame() {
  CEditorMenuPanel& p = EditorPanel();
  if (p.active) {
    const qMouseState* m = qInMouseGetState();
    const int mx = m ? m->x : -1, my = m ? m->y : -1;
    // Truncated toward zero: a mouse just above the panel computes line 0, whose hit test
    // then rejects it.
    int line = (my - CEditorMenuPanel::kTop) / CEditorMenuPanel::kLineHeight;
    // The range test comes first because it guards the indexing of lines after it.
    if (line < 0 || line >= CEditorMenuPanel::kLines || !p.lines[line]->GetText()[0] || !p.lines[line]->HitTest(mx, my))
      line = -1;
    // Recolours only when the hover moves: from row 3 to row 5, row 3 gets its defaults back and
    // row 5 the hover colour. Row 0, the heading, is tracked but not highlighted.
    if (line != p.hovered) {
      if (p.hovered >= 0) setColours(*p.lines[p.hovered], p.defaultColours[0], p.defaultColours[1]);
      p.hovered = line;
      if (line > 0) setColours(*p.lines[line], kHoverColour, kHoverColour);
    }
    const bool click = line >= 0 && (qInCmdState(kCmdSelect) & 4);
    const bool onRow = click && line > 0 && visible(*p.lines[line]);
    // Flushed before the handler runs, so that the same click does not carry over into a dialog or
    // menu it opens.
    if (onRow) qInFlush();
    p.list.Update(0.0f);
    if (p.mode >= 1 && p.mode <= 3) NetEditDrawMain(0.1f);
    if (click && p.table) {
      if (onRow) {
        if (line < p.table->count && p.table->rows[line].handler) p.table->rows[line].handler(line, mx, my);
      } else if (p.table->count > 0 && p.table->rows[0].handler) {
        // A click on the heading, or on a line that is hidden, goes to row 0's handler if it has
        // one.
        p.table->rows[0].handler(line, mx, my);
      }
    }
    // The back command has no effect of its own.
    (void)qInCmdState(kCmdBack);
  }
  // Runs with the editor closed too, and reads the flag afresh: if the handler above has just left
  // the editor, the main holder is drawn here in the same frame.
  NetEditDrawOtherNets(p.active);
}

int EditorSelectNetDialog(int* index, CAiNet** net) {
  CAiNetSelectDialog dialog;
  const int result = dialog.DoModal();
  qInFlush();
  if (!result) return 0;
  // Any nonzero result counts as the entry selected when the window closed.
  if (result == IDCANCEL) return 0;
  if (index) *index = dialog.selectedIndex;
  if (net) *net = dialog.selectedNet;
  return 1;
}

// ---- the net editor's entry points --------------------------------------------------------------

void NetEditShowMenu() {
  CNetEditContext* c = NetEditMainHolder().Context();
  EditorShowMenu(1, &NetEditMenu, "AI NET EDITOR", c && c->Net() ? c->Net()->GetName() : "");
}

void NetEditEditVehicles(int, int, int) { MechAiDialogOpen(); }

// A null chosen net after an accepted dialog means a new net. Each failure returns before
// SetContext, so the main holder keeps the context it had and the current menu stays up.
void NetEditEditAiNets(int, int, int) {
  int index = 0;
  CAiNet* chosen = nullptr;
  if (!EditorSelectNetDialog(&index, &chosen)) return;
  CNetEditContext* context = nullptr;
  if (chosen) {
    CQAiNetEdit* edit = chosen->AsAiNetEdit();
    // A net that has no editable form of its own is requested as one by its id; if that yields
    // nothing, context stays null.
    if (!edit) edit = AiNetEditCreate(chosen->GetId(), 0);
    if (edit) context = new CNetEditContext(edit);
  } else {
    // "New Net": a net of one node at the followed vehicle's aim point, which follows the
    // aim once the mouse is over it.
    CVehicle* v = followedVehicle();
    qVec3 aim{};
    if (!v || !v->GetHudAimPoint(&aim)) return;
    const int32_t id = PathNetAllocId(1, 100, 1);
    if (id < 0) return;
    context = NetEditCreateNewNet(id, &aim);
    if (!context) return;
    context->BeginMove();
  }
  if (!context) return;
  NetEditMainHolder().SetContext(context);
  NetEditShowMenu();
}

void NetEditDrawMain(float value) { NetEditMainHolder().Update(value); }

// While the editor is active the main holder is left to NetEditDrawMain, which EditorFrame calls
// in modes 1 to 3, so it is not updated twice in a frame.
void NetEditDrawOtherNets(int editorActive) {
  for (CNetEditHolder* h : NetEditHolderList())
    if (h->Context() && !(editorActive && h == &NetEditMainHolder())) h->Update(0.1f);
}
