// The side and target displays of the cockpit HUD: a live camera view (mode 1), a damage
// diagram of eight body locations (mode 2) or the status widget (mode 3); the target display
// also draws the target marker, the off-screen arrows, the lead-aim ring and three text lines.
//
// - hudDisplays.*: CHudDamageDiagram / CHudDamageLocation (eight locations, own mech from behind,
//   target from the front; colours by health), CHudSideDisplay (modes 1 view, 2 diagram, 3 status
//   widget; remembered modes process-wide), CHudTargetDisplay (target slot followed,
//   StartNewTarget, texts with " (%dm)" / "%.2fkm", relation colours, marker shrinking for 0.3 s,
//   edge arrows, lead-aim ring with the targeting computer, HitTest; its view camera 1.2 radii
//   short of the target; while the zoom window shows the target the marker stands in the zoom view,
//   clipped to its box (ClipLineToRect for a round lens), and a target behind the zoom window gets
//   none (HudHiddenByZoom); projections go through the reticle's camera (HudViewThrough)). The
//   own-mech and target views switch the shown entity's part lights on while they draw it
//   (CWorldEntity::SetDamageTint; a live mech tints its six main parts). CHud::ForgetMech (from
//   ~CMech through HudForgetMech): the chassis HUD drops a deleted mech.
//
// - The health fractions and maxima the HUD reads are armour plus structure over their scales per
//   part section.
#pragma once

#include <string>

#include "hud/hudHtal.h"
#include "hud/hudParts.h"
#include "hud/hudReticle.h"
#include "qTwoD.h"

class CHud;
class CMech;
class SensorContact;

enum { HUD_COLOUR_BLUE, HUD_COLOUR_GREEN, HUD_COLOUR_YELLOW, HUD_COLOUR_RED, HUD_COLOUR_BLACK };

class CHudDamageLocation : public CQTwoDImage {
 public:
  CHudDamageLocation() = default;
  // Blue at exactly 1, green above 0.7, yellow above 0.4, red above 0, black at 0 or below.
  static int ColourFor(float fraction);
  void SetHealth(float fraction);
  int location = 0;  // the image set: head, ltorso, rtorso, ctorso, larm, rarm, lleg, rleg
  int colour = -1;
};

class CHudDamageDiagram : public CQTwoDElement {
 public:
  // The own mech is seen from behind (its right side on the left), a target from the front.
  explicit CHudDamageDiagram(bool target);
  void SetPosition(int x, int y) override;
  void SetMech(CMech* mech);
  void Refresh();
  const qTwoDRect* GetRect() override { return &rect; }
  void Update(float dt) override;
  // The background by index: 0 blue, 1 red, 2 green.
  void SetBackground(int index);

  CQTwoDImage back;
  CHudDamageLocation locations[8];
  CMech* mech = nullptr;
  qTwoDRect rect{0, 0, 0, 0};
  bool target;
};

// The health fraction of one section of a part: armour and structure left over their full
// values (1 for a missing part or a section without values).
float HudSectionHealth(CMech* mech, int part, int section);

class CHudSideDisplay : public CQTwoDElement {
 public:
  CHudSideDisplay(int x, int y, int width, int height, bool target = false);
  void SetHud(CHud* hud);
  virtual void SetRect(int x, int y, int width, int height);
  virtual void SetMode(int mode);
  virtual int GetMode();
  // Half-resolution: always 3; otherwise (stored mode = GetMode only) 0, 3 -> 1 -> 2 -> 3.
  void CycleMode();
  const qTwoDRect* GetRect() override { return &rect; }
  // The rectangle of the content shown: the view window's (mode 1), the damage diagram's (2),
  // the status widget's (3); null for none.
  const qTwoDRect* GetContentRect();
  // Whether the title is drawn: while the game is assisted, or a network game has nobody else.
  bool TitleShown() const;
  void UpdateReadout(float dt);
  virtual int Render(int frame);
  void Update(float dt) override;

  // The default mode of a display no mode was chosen for yet (1 with the hardware renderer, 3
  // in software); the modes last chosen for any side and any target display are remembered.
  static int DefaultMode();
  static void ResetRememberedModes();

  CHud* hud = nullptr;
  int mode = 0;
  CHudDamageDiagram diagram;
  CHudHtal htal;
  CHudViewWindow view;
  CMechText title;
  qTwoDRect rect;
  CMech* shown = nullptr;  // the mech of diagram and status widget
};

class CHudTargetDisplay : public CHudSideDisplay {
 public:
  enum Relation { ALLY, ENEMY, OTHER };
  CHudTargetDisplay(int x, int y, int width, int height);
  ~CHudTargetDisplay() override;
  void SetRect(int x, int y, int width, int height) override;
  void SetMode(int mode) override;
  int GetMode() override;
  // The player mech's current-target slot (followed, never owned); null: none.
  void SetTarget(SensorContact** slot);
  SensorContact* Contact() const { return slot ? *slot : nullptr; }
  void StartNewTarget(bool flag);
  void RefreshTarget(bool clear);
  void UpdateTexts();
  void UpdateView(float dt);
  int HitTest(int x, int y) override;
  // Mode 1: the target's node alone in the view window.
  int Render(int frame) override;
  void Update(float dt) override;
  void Show(float seconds) override;
  void Hide() override;

  // The relation of an entity to the player's mech.
  static int RelationOf(CMech* player, CWorldEntity* other);
  // " (%dm)" of the distance rounded up, or "%.2fkm" above 1000 m.
  static std::string FormatDistance(float metres);
  // The arrow of a projection's edge flags: 0 left, 1 right, 2 up, 3 down; -1 for none or a
  // corner.
  static int ArrowFor(uint32_t edgeFlags);

  CQTwoDTriangle marker;
  CQTwoDLine edges[3];
  CQTwoDCircle ring;
  CQTwoDImage arrow;
  CMechText lines[3];
  Image* arrows[3][4]{};
  SensorContact** slot = nullptr;
  bool newTarget = false;
  float zoomTimer = 0.0f;
  int lineHeight = 12;
  int shownArrow = -1;
  int relation = OTHER;
  int background = 2;
};

// Releases the arrow images.
void HudDisplaysReset();

// The part of the segment a..b inside the rectangle (left <= x <= right, top <= y <= bottom):
// the ends moved onto it; false when no part lies inside.
bool ClipLineToRect(float a[2], float b[2], const qTwoDRect& rect);
// Whether a target on screen at main is hidden behind the zoom window that projected it, off
// its view, to zoomed with the edge flags: for each flag the main position lies on the zoom
// window's side of the clamped point.
bool HudHiddenByZoom(const qVec3& main, const qVec3& zoomed, uint32_t zoomFlags);
// The model pipeline's projections go through the camera's view from now on (nothing without
// a camera).
void HudViewThrough(gw_node* camera);
