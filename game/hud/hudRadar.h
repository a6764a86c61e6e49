// The round radar of the cockpit: the mech's contacts, the navigation point, nearby mines,
// weapon blips, the mission's two region outlines and the view cone, as a small scope in the
// top-left corner or a large one in the centre; in map view the mission map with everything
// placed on it.
//
// - hudRadar.*: CHudRadar (a jitter circle): placements {50, 55, 55} and {height x 180 / 480,
//   centre}, moved by |difference| / 10 a frame; map view on FindMap's map (off again without one);
//   the cone (forward -z), the heading line, contacts (target triangle, else CMech::GetRadarIcon),
//   blips and mines (within 100 m) from the blips and mines vectors the mech code fills. Region
//   outlines keep every point of the last "reg_inside_..." / "reg_outside_..." nets (PathNetVisit),
//   closed, drawn segment by segment with CQTwoDLine.
//
// - The radar takes the frame's missiles (CMissileList, side as the flag) and the landmine field's
//   armed points (CHudRadar::CollectPoints, from UpdateReadouts). The objectives panel's title rows
//   follow the career record's kind (HudObjectiveTitle) and a network game lists the multiplayer
//   record's score rows. CHud::DrawPanels on the hardware path draws the translucent backdrops,
//   then clears the depth under the 3-D views (a backdrop's quad leaves its depth, which would hide
//   the view drawn over it). The whole HUD is checked against reference pictures over a fixture
//   world (game/test/hudPicture_test.cpp: contacts, nav point, mine, blip, outlines, objectives,
//   messages, a worn target; each display mode and the zoom window in software, at 800 x 600 and on
//   the GL device).
#pragma once

#include <string>
#include <vector>

#include "hud/hudParts.h"
#include "qMath.h"
#include "qTwoD.h"

class CHud;
class CMech;
class CMapBitmap;

// A point the radar shows besides the contacts: a weapon blip (flag 0 green, else red) or an
// armed mine.
struct HudRadarPoint {
  qVec3 position;
  int flag;
};

class CHudRadar : public CQTwoDJitterCircle {
 public:
  explicit CHudRadar(float coneDegrees);
  ~CHudRadar() override;

  void SetHud(CHud* hud, CMech* owner);
  // Outline and cone green, or amber while the mech's alternate radar mode is on.
  void SetRadarModeColours(CMech* mech, bool alternate);
  void SetLarge(bool large);
  void ToggleSize() { SetLarge(!large); }
  void ToggleMap();
  void SetInterference(float x);
  void SetCone(const qVec3* direction);
  void SetHeading(const qVec3* heading);
  // The last region nets named "reg_inside_..." and "reg_outside_..." of the path-net
  // registry, every point kept.
  void LoadRegions();
  // The outlines forgotten (mission unload, before the regions are deleted).
  void ForgetRegions();
  void Show(float seconds) override;
  void Hide() override;
  void Update(float dt) override;
  // The animation of radius and centre toward the chosen placement (one frame).
  void Animate();

  // Scope geometry: a world point relative to the owner at (position, forward on the ground)
  // on a scope of radius r for range metres; clamp: at most on the rim.
  static void ScopePoint(const qVec3& own, const qVec3& forward, const qVec3& p, float range, int r, int cx, int cy,
                         bool clamp, int* sx, int* sy);
  // Armed mines within 100 m of the owner are shown.
  static bool MineInRange(const qVec3& own, const qVec3& mine);
  // x and z each moved by up to jitter metres.
  static qVec3 Jittered(const qVec3& p, float jitter);
  // The navigation distance: "%.2f" km above 1000 m (km true), else whole metres rounded up.
  static std::string NavDistance(float metres, bool* km);
  // The status lamp: red (2) while the lock-on warning voice plays, yellow (1) while the mech
  // is marked (its beacon timer runs), else green (0).
  static int LampFrame(bool lockWarning, float beaconTimer);

  struct Placement {
    int radius, x, y;
  } placements[2]{{50, 55, 55}, {180, 320, 240}};
  int16_t large = 0;
  uint8_t mapView = 0;
  uint8_t dirty = 1;
  int targetRadius = 50, targetX = 55, targetY = 55;
  int stepRadius = 0, stepX = 0, stepY = 0;
  float halfAngle, coneCos, coneSin;
  qVec3 coneDirection{0, 0, -1};
  qVec3 headingVector{0, 0, -1};
  CQTwoDLine coneLines[2];
  CQTwoDLine headingLine;
  CMechText rangeText;
  CMechText navText;
  CBlinkImage lamp;
  int lampFrame = 0;
  // Region outlines: every point of the net, closed by the first again.
  std::vector<qVec3> outlines[2];
  CQTwoDLine outlineLine;
  qTwoDRect outlineClip{0, 0, 0, 0};
  CHud* hud = nullptr;
  CMech* owner = nullptr;
  // What the frame drew (tests): contacts, blips, mines, outline segments.
  int drawnContacts = 0, drawnBlips = 0, drawnMines = 0, drawnSegments = 0;
  // The frame's weapon blips (the missiles flying, their side as the flag) and the mission's
  // armed mines, taken from the weapon code and the landmine field.
  void CollectPoints();
  // Weapon blips and armed mines (CollectPoints fills them each frame).
  std::vector<HudRadarPoint> blips;
  std::vector<HudRadarPoint> mines;
  int lastSound = -1;  // 16 growing, 17 shrinking
  // Whether the frame showed the navigation point, and where its symbol went.
  bool navShown = false;
  int navX = 0, navY = 0;

 private:
  void ChooseMap();
  void DrawPointMarker(int x, int y, bool cross, uint16_t colour);
  CMapBitmap* MissionMap() const;
  CQTwoDTriangle triangle_;
};
