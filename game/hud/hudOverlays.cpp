// The overlay list, the frame-rate line, the debug text panel and its information page.
#include "hud/hudOverlays.h"

#include <cstdio>
#include <memory>

#include "common/options.h"
#include "common/worldState.h"
#include "entity/aiCalls.h"
#include "hud/hudMessages.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "mech/netMechState.h"
#include "qClass.h"
#include "qEntity.h"
#include "qModel.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "world/entities.h"
#include "world/gameCamera.h"
#include "world/missionServices.h"
#include "world/vehicleDynamics.h"

namespace {

// Keeps the overlays as one set of process-wide objects, each built when its accessor is first
// called. UpdateOverlays drives a frame: the player mech's HUD, then the information page, then
// the overlay list, the frame-rate line, the debug panel and the message window. The page writes
// its lines before the panel is updated, so they appear in the same frame. ShowOverlays and
// HideOverlays switch the list and the panel alone, while the frame-rate line goes by its own
// hidden state.
struct Overlays {
  std::unique_ptr<CQTwoDElementList> list;
  std::unique_ptr<CFrameRateText> frameRate;
  std::unique_ptr<CDebugTextPanel> panel;
  bool pageOn = false;
  ViewRect hudRect{}, messageRect{};  // as SetOverlayLayout was last given them
};

Overlays& overlays() {
  static Overlays o;
  return o;
}

}  // namespace

// ---- frame-rate line ---------------------------------------------------------------------------

CFrameRateText::CFrameRateText() : CMechText("fps", 2, 12) { Hide(); }

std::string CFrameRateText::Format(float r, int updates, int entities) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f (%d/%d)", double(r), updates, entities);
  return text;
}

std::string CFrameRateText::FormatNetwork(float r, int sent, int dropped, int remotes) {
  char text[96];
  std::snprintf(text, sizeof text, "%1f (%d / %d / %d )", double(r), sent, dropped, remotes);
  return text;
}

std::string CFrameRateText::Line(float r) {
  if (MechNetworkGame())
    return FormatNetwork(r, int(MpLocalNetState().sentStates), MpDroppedCount(), int(MpRemoteMechs().size()));
  // One entity is left out of the count, and the test keeps an empty world at 0 instead of -1.
  return Format(r, VehicleAiUpdateCount(), qEntCount() > 0 ? qEntCount() - 1 : 0);
}

void CFrameRateText::Update(float dt) {
  accumulated += dt;
  ++frames;
  // The rate is an average over at least a second: 30 frames in 1.2 seconds give 25.0, then both
  // sums start again. Until the first second has passed the line shows a rate of 0. The threshold
  // also keeps the divisor above zero.
  if (accumulated >= 1.0f) {
    rate = float(frames) / accumulated;
    accumulated = 0.0f;
    frames = 0;
  }
  const std::string text = Line(rate);
  // The entity and update counts can change in any frame, so the text is made anew each time but
  // handed to the window only when it differs.
  if (text != (GetLastText() ? GetLastText() : "")) SetText(text.c_str());
  CMechText::Update(dt);
}

// ---- debug panel ---------------------------------------------------------------------------------

CDebugTextPanel::CDebugTextPanel(int x, int y, int step) {
  for (int i = 0; i < kHudDebugPanelLines; ++i) {
    lines[i].SetPosition(x, y + step * i);
    lines[i].Hide();
    Add(&lines[i]);
  }
}

// The lines are members of this class and are destroyed before the base list's destructor runs, so
// they are taken off the list here while they still exist.
CDebugTextPanel::~CDebugTextPanel() {
  while (head) Remove(head);
}

void CDebugTextPanel::SetLine(int i, const std::string& text) {
  if (i < 0 || i >= kHudDebugPanelLines) return;
  // Pages write the same lines every frame, so the window's text is set only on a change. Show
  // stays outside the test because a line starts hidden and must appear even when the text written
  // is "".
  if (texts[i] != text) {
    texts[i] = text;
    lines[i].SetText(text.c_str());
  }
  lines[i].Show(-1.0f);
}

void CDebugTextPanel::Clear() {
  for (int i = 0; i < kHudDebugPanelLines; ++i) {
    // The stored copy must be emptied along with the window: otherwise writing the same text after
    // a clear would count as unchanged and show a blank line.
    texts[i].clear();
    lines[i].SetText("");
    lines[i].Hide();
  }
}

// ---- the process-wide objects ----------------------------------------------------------------

CQTwoDElementList& HudOverlayList() {
  Overlays& o = overlays();
  if (!o.list) {
    o.list = std::make_unique<CQTwoDElementList>();
    o.list->SetActive(1);
  }
  return *o.list;
}

CFrameRateText& HudFrameRate() {
  Overlays& o = overlays();
  if (!o.frameRate) o.frameRate = std::make_unique<CFrameRateText>();
  return *o.frameRate;
}

CDebugTextPanel& HudDebugPanel() {
  Overlays& o = overlays();
  if (!o.panel) {
    o.panel = std::make_unique<CDebugTextPanel>(5, 95, 12);
    o.panel->SetActive(1);
  }
  return *o.panel;
}

void HudDebugPanelSetLine(int line, const std::string& text) { HudDebugPanel().SetLine(line, text); }

void HudDebugPanelClear() {
  // Tests the pointer instead of calling HudDebugPanel, so that clearing does not build a panel
  // that nobody has used.
  if (overlays().panel) overlays().panel->Clear();
}

void ShowOverlays() {
  HudOverlayList().SetActive(1);
  HudDebugPanel().SetActive(1);
}

void HideOverlays() {
  HudOverlayList().SetActive(0);
  HudDebugPanel().SetActive(0);
}

// Asking builds the list if there is none, and a new list is active, so the first answer is true
// unless HideOverlays came before.
bool OverlaysActive() { return HudOverlayList().active != 0; }

void SetOverlayLayout(const ViewRect* hud, const ViewRect* messages) {
  Overlays& o = overlays();
  if (hud) o.hudRect = *hud;
  if (messages) o.messageRect = *messages;
  HudMessagesPlaceClosed();
}

void InitOverlays() {
  SetOverlayLayout(OptionsGetDisplayRect(), OptionsGetRenderRect());
  HudMessagesRelayout();
}

void LoadingProgressStep(const char*) {
  // The loading screen keeps no table of steps: the briefing's progress bar and messages are
  // what the player sees of the load.
}

// ---- information page ------------------------------------------------------------------------

void DebugInfoPage(int mode) {
  Overlays& o = overlays();
  if (mode == 0) {
    o.pageOn = false;
    HudDebugPanelClear();
    return;
  }
  if (mode == 1) {
    o.pageOn = true;
    return;
  }
  // Only mode 2 goes on to write, and only after mode 1 has turned the page on.
  if (mode != 2 || !o.pageOn) return;
  CDebugTextPanel& panel = HudDebugPanel();
  // Counts only the lines written, so a skipped one leaves no gap: with more than three zones the
  // camera text stays empty and the node line takes row 0.
  int line = 0;
  char text[128];
  // The main camera's zones: a count byte and up to three ids.
  const gw_node* cam = GameCameraNode();
  // The class type is tested before the cast, as class_data is a camera only for that type. No
  // camera reads as zero zones and prints "none".
  const auto* c = cam && cam->class_type == GW_CLASS_CAMERA ? static_cast<const gw_camera*>(cam->class_data) : nullptr;
  const int zones = c ? c->zone[0] : 0;
  text[0] = 0;
  if (zones == 0)
    std::snprintf(text, sizeof text, "Last Camera zones  none");
  else if (zones == 1)
    std::snprintf(text, sizeof text, "Last Camera zones  %4d", c->zone[1]);
  else if (zones == 2)
    std::snprintf(text, sizeof text, "Last Camera zones  %4d %4d", c->zone[1], c->zone[2]);
  else if (zones == 3)
    std::snprintf(text, sizeof text, "Last Camera zones  %4d %4d %4d", c->zone[1], c->zone[2], c->zone[3]);
  if (text[0]) panel.SetLine(line++, text);
  // Scene nodes, models and materials: used and allocated.
  std::snprintf(text, sizeof text, "node/m3d/matl: %d/%d, %d/%d, %d/%d", gwNodeCountUsed(), gwNodeCountAllocated(),
                gModModelCount(), gModGetModel3DArraySize(), gModMatlGetUsedCount(), gModMatlGetCapacity());
  panel.SetLine(line++, text);
  int32_t w[4] = {};
  qWepGetStats(w);
  // The used count is the total less the free ones: w[0] = 40 and w[1] = 10 print "30/40 (10
  // free)".
  std::snprintf(text, sizeof text, "weapons: %d/%d (%d free) %d owners", w[0] - w[1], w[0], w[1], w[2]);
  panel.SetLine(line++, text);
  uint32_t total = 0, free = 0;
  // The query is optional in the driver and returns 0 on success. A total of 0 is turned away
  // because the percentage divides by it. For 8388608 bytes with 2097152 free the line reads
  // 6144.00kb / 8192.00kb (75.00%).
  if (qVidDriver.QueryTextureMemory && qVidDriver.QueryTextureMemory(0, &total, &free) == 0 && total != 0) {
    const double used = double(total - free);
    std::snprintf(text, sizeof text, "Texture: %.2fkb / %.2fkb (%.2f%%)", used / 1024.0, double(total) / 1024.0,
                  used / double(total) * 100.0);
    panel.SetLine(line++, text);
  }
}

// ---- per frame ---------------------------------------------------------------------------------

void UpdateOverlays(float dt) {
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->UpdateHud(dt);
  DebugInfoPage(2);
  HudOverlayList().Update(dt);
  CFrameRateText& fps = HudFrameRate();
  // The line is timed by the real frame time, not by dt, so its rate does not depend on the time
  // step passed in. While hidden it counts no frames.
  if (!fps.IsHidden()) fps.Update(qTimerRealFrameTime);
  HudDebugPanel().Update(dt);
  if (CHudMessages* m = HudMessages(); m && !m->IsHidden()) m->Update(dt);
  // The lancemate order menu while it is open.
  if (ActivePocketCommander()) PocketMenuDraw(dt);
}

// Safe to follow with further use: the accessors find empty pointers and build new objects.
void HudOverlaysReset() {
  Overlays& o = overlays();
  o.panel.reset();
  o.frameRate.reset();
  o.list.reset();
  o.pageOn = false;
  o.hudRect = o.messageRect = ViewRect{};
}
