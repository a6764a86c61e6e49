// The cockpit heads-up display of the player's mech: it owns its instruments, places them
// from "hud.qrd" by video mode, keeps four decaying interference values that make instruments
// flicker when the mech is hit or runs hot, and is driven once per frame by the mission frame.
// One exists per chassis; the chassis record makes it on first use.
//
// - hud.*: CHud (an element list) owns its instruments by value: radar, compass, reticle (with its
//   zoom window), gauges, side and target displays, weapon list, objectives panel, timer,
//   equipment. LoadLayout reads "hud.qrd" (section by video mode: 3 and 5 "V640x480", 6 "V800x600",
//   7 .. 10 the larger ones, others none); LoadLayoutFrom takes a parsed file and a mode (tests,
//   fuzz target hudLayout). hudLayout.* reads the pairs and widths, skipping and reporting a value
//   of another shape with file, section and key. Four interference accumulators (kinds 0 .. 3; 4
//   all, 5 one by qRand() % 4) with holds; FrameUpdate adds damage interference (intensity flag 1),
//   draws qRndrColourNoise over the flickering instruments (0 .. 0.9) into the 2-D draw target and
//   decays the values 0.3/s after their hold. HudCommand carries the HUD's game commands (20/72
//   target under the reticle, 21 zoom, 67, 104, 107, 116, 117, 165, 166) for the mech's command
//   handler; ViewCommand 112 toggles the message window. PlayerMechHud gives the player mech's
//   chassis HUD (handed that mech when it had another). HudRadarReset (launch) and
//   HudRadarForgetRegions (unload, every live HUD, before RegionsDeleteAll). HudProcessReset frees
//   the message window, the damage images and the smoothed coolant (engine shutdown, tests).
//
// - Sample data: data/sample/hud.qrd (V640x480, V800x600), data/sample/maps.qrd ("sample large" 640
//   px at 3.2 m, "sample small" 320 px at 6.4 m, pixel (0, 0) at world (-1024, -1024));
//   tools/hudSample.h paints the maps (the ground's height field and tile borders), the lamps,
//   gauge frames, heat bar and arrow and the damage pieces into the screen art archive; the fonts
//   "hud_messages", "hud_messages_bright", "hud_htal" and messages 469 .. 471, 552, 553, 3899 ..
//   3902.
#pragma once

#include <functional>
#include <string>

#include "common/hudCalls.h"
#include "hud/hudCompass.h"
#include "hud/hudDisplays.h"
#include "hud/hudGauges.h"
#include "hud/hudObjectives.h"
#include "hud/hudParts.h"
#include "hud/hudRadar.h"
#include "hud/hudReticle.h"
#include "hud/hudWeaponList.h"
#include "mech/mechHud.h"
#include "qTwoD.h"

class CMech;
struct qRdrValue;

// The radar's small icon: a named image of the image library, centred on its position and
// drawn on the next update.
class CHudRadarImage : public CQTwoDImage {
 public:
  explicit CHudRadarImage(const char* imageName) : CQTwoDImage(imageName, 0, 0, 1) { flags |= QTWOD_INVALID_1; }
};

// Interference kinds: 0 radar, 1 side display, 2 target display, 3 weapon list and
// equipment, 4 all four, 5 one of them at random.
enum : int { HUD_KIND_RADAR, HUD_KIND_SIDE, HUD_KIND_TARGET, HUD_KIND_PANELS, HUD_KIND_ALL, HUD_KIND_RANDOM };

class CHud : public CQTwoDElementList {
 public:
  // A null mech: the HUD of a chassis, given its mech by LoadLayout.
  explicit CHud(CMech* mech);
  ~CHud() override;

  CMech* GetMech() const { return owner_; }
  // A mech going away: as owner it is dropped (the HUD goes inactive), as shown mech too.
  void ForgetMech(CMech* mech);

  void SetActive(int active) override;
  void Show(bool active);
  // Deactivates; returns whether it was active (for a later Show).
  bool Hide();
  void ShowPanels(bool show);

  // Reads "hud.qrd" in the section of the video-mode setting and places the instruments.
  void LoadLayout(CMech* mech);
  // The same from a parsed layout (null: built-in placements) for the given video mode.
  void LoadLayoutFrom(CMech* mech, const qRdrValue* file, int videoMode);
  // The section name of a video mode; null when the mode reads none.
  static const char* SectionForVideoMode(int mode);

  void ResetValues();
  void AddValue(float amount, int kind, float hold);
  void AddValueCapped(float amount, int kind, float hold, float cap);
  void RaiseValue(float value, int kind, float hold);
  // The radar's slot of the vehicle interface: the value is taken and nothing done.
  void PassValue(float /*value*/) {}
  float Value(int kind) const { return kind >= 0 && kind < 4 ? values_[kind].value : 0.0f; }
  float HoldTime(int kind) const { return kind >= 0 && kind < 4 ? values_[kind].hold : 0.0f; }

  void CycleSideDisplayMode() { side.CycleMode(); }
  void CycleTargetDisplayMode() { target.CycleMode(); }
  // Game command 67: hidden -> shown, else hidden.
  void ToggleObjectives();
  bool ObjectivesShown() const { return !objectives.IsHidden(); }

  // The owner died: the damage screen starts (unless running), the panels and the zoom
  // window close and the HUD goes inactive.
  void OnMechDied();
  // The owner was repaired: the status display, weapon list and equipment show it.
  void OnMechRepaired();
  bool damageScreen = false;  // the death's interference has started

  void Update(float dt) override;
  void UpdateReadouts(float dt);
  int DrawPanels(float dt);
  void FrameUpdate(float dt);

  // "HH:MM:SS" of the mission clock, hours negated for negative times.
  static std::string FormatTimer(float seconds);
  // The interference cap from the smallest health fraction of head and front torso; a
  // negative value when the mech is sound enough (g >= 0.4) for none.
  static float DamageCap(float g);
  // The noise intensity a value is drawn with: 0 .. 0.9.
  static float Flicker(float value);
  // Where the last FrameUpdate drew interference (tests): the intensity per kind, 0 for none.
  float drawn[4]{};
  // The radar shows the large map: no interference is drawn then.
  bool LargeMapShown() const { return radar.mapView && radar.large; }
  // Set while the lancemate order menu is open (the HUD's command display).
  bool commandDisplay = false;

  CHudRadar radar{60.0f};
  CHudCompass compass;
  CHudGauges gauges;
  CHudReticle reticle{"ret_on", "ret_off"};
  CHudSideDisplay side{530, 370, 75, 100};
  CHudTargetDisplay target{10, 370, 75, 100};
  CHudWeaponList weapons;
  CHudObjectives objectives;
  CMechText timer{"00:00:00.00", 580, 15};
  CHudEquipment equipment;
  bool WeaponListVisible() const { return !weapons.IsHidden(); }
  // Whether the HUD is about to log its layout (a few frames after it): its log reads what the
  // cockpit's arms and console cover as they were last drawn.
  bool LoggingLayout() const { return active && framesSinceLayout_ < 3; }

 private:
  void Apply(int kind, float amount, float hold, float cap, bool raise);

  struct Accumulator {
    float value = 0.0f, hold = 0.0f;
  };
  CMech* owner_ = nullptr;
  Accumulator values_[4];
  // Frames drawn since the last layout: the texts' boxes go to the event log a few frames in,
  // once every instrument has been filled.
  int framesSinceLayout_ = 0;
};

// The smallest health fraction of the mech's head and three front torso sections (1 for a
// mech without parts).
float HudFrontHealth(CMech* mech);

// The HUD of the player's mech (its chassis record's), given that mech when it has another
// owner; null when the player drives no mech.
CHud* PlayerMechHud();

// Sets the mech's death and repair hooks to the HUD's reactions (each HUD sets them).
void HudSetMechViewHooks();

// Calls the function for every HUD that exists.
void HudForEach(const std::function<void(CHud*)>& f);

// ---- process-wide HUD state ---------------------------------------------------------------

// The damage-diagram images (8 locations x 5 colours, 3 backgrounds) the first HUD loads.
Image* HudDamageImage(int location, int colour);
Image* HudDamageBackground(int index);
// The diagram's size: the first background that loaded; (0, 0) without one.
void HudDamageDiagramSize(int* width, int* height);

// Every process-wide object of the HUD back to its start (engine shutdown, tests): the message
// window, the smoothed coolant, the damage images.
void HudProcessReset();
