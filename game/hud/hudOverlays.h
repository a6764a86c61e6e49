// The process-wide overlays drawn over the in-mission picture after the world: the overlay
// list other code fills (the editors), the frame-rate line, the 25-line debug text panel with
// the developer information page, and the per-frame UpdateOverlays that draws them.
//
// - hudOverlays.*: the overlay list, CFrameRateText ("%.1f (%d/%d)": rate once per second of real
//   time, the frame's full vehicle and AI updates (VehicleAiUpdateCount: the vehicle AI's updates
//   and a dead mech playing its queued motions, reset by the world tick) and the live entities but
//   one; in a network game "%1f (%d / %d / %d )" with the local mech's state messages sent, the
//   messages dropped and the remote mechs), CDebugTextPanel (25 lines at (5, 95), 12 px apart; the
//   vehicles' status lines through HudDebugPanelSetLine), DebugInfoPage (camera zones,
//   "node/m3d/matl" nodes, models and materials used and allocated, weapon module, texture memory),
//   ShowOverlays/HideOverlays, UpdateOverlays; HudOverlaysReset is in HudProcessReset.
#pragma once

#include <string>

#include "common/hudCalls.h"
#include "common/options.h"
#include "hud/hudParts.h"
#include "qTwoD.h"

// "fps" at (2, 12): frames counted over at least a second of real time give the rate.
class CFrameRateText : public CMechText {
 public:
  CFrameRateText();
  void Update(float dt) override;
  // The line's text for a rate: "%.1f (%d/%d)" with the frame's full updates and the live
  // entities other than the player's.
  static std::string Format(float rate, int updates, int entities);
  // In a network game: "%1f (%d / %d / %d )" with the state messages the local mech sent, the
  // network messages dropped as malformed or not allowed, and the remote mechs.
  static std::string FormatNetwork(float rate, int sent, int dropped, int remotes);
  // The line as it reads now: the network form in a network game, else the frame's count of
  // full vehicle and AI updates and the live entities but one.
  static std::string Line(float rate);

  float accumulated = 0.0f;
  int frames = 0;
  float rate = 0.0f;
};

inline constexpr int kHudDebugPanelLines = 25;

// 25 text lines at (x, y + step x i), each hidden until written.
class CDebugTextPanel : public CQTwoDElementList {
 public:
  CDebugTextPanel(int x, int y, int step);
  ~CDebugTextPanel() override;
  // Writes and shows line i (0 .. 24; others ignored).
  void SetLine(int i, const std::string& text);
  // Every line emptied and hidden.
  void Clear();

  CMechText lines[kHudDebugPanelLines];
  std::string texts[kHudDebugPanelLines];
};

// The overlay list (made on first use, active).
CQTwoDElementList& HudOverlayList();
CFrameRateText& HudFrameRate();
// The global debug panel at (5, 95), 12 pixels a line.
CDebugTextPanel& HudDebugPanel();

// The overlay list and the debug panel on or off; whether the list is on.
void ShowOverlays();
void HideOverlays();
bool OverlaysActive();

// 0: the page off, every debug line emptied and hidden; 1: on; 2 (each frame): rewritten when
// on (the main camera's zones, the scene node, model and material counts, the weapon module's
// counts, the texture memory).
void DebugInfoPage(int mode);

// Once per frame after the world: the player mech's HUD, the information page, the overlay
// list, the frame-rate line, the debug panel and the message window.
void UpdateOverlays(float dt);

// The HUD rectangle and the message rectangle of the overlays (a null one is kept as it was);
// the message window's open and closed places follow the display's size and it goes to the
// closed one (an open window slides up again from there).
void SetOverlayLayout(const ViewRect* hud, const ViewRect* messages);

// Every overlay deleted and the page off (shutdown, tests).
void HudOverlaysReset();
