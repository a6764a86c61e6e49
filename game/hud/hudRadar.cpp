// The cockpit radar: placement animation, map view, cone, outlines and the points it shows.
#include "hud/hudRadar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud/hud.h"
#include "mech/mech.h"
#include "mech/weaponDef.h"
#include "qPathNet.h"
#include "qRandom.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "world/aiWaynet.h"
#include "world/landmine.h"
#include "world/mapBitmap.h"
#include "world/sensors.h"

namespace {

// Keeps the cockpit scope's place and size and draws one frame of it, either as a round scope
// turned with the mech or laid over the mission map. The setters record a state and usually raise
// dirty; Update then settles radius and centre, moves the parts that hang on them, and draws from
// back to front: map or range text, lamp, outlines, circle and cone, contacts, blips and mines,
// navigation point. World points reach the screen through ScopePoint on the scope and through the
// map's own WorldToMap in map view. CollectPoints has to run before Update for the blips and mines
// to be current, and SetHud fits the large placement to the display.
uint16_t Pixel(int r, int g, int b) { return static_cast<uint16_t>(qVidRGBToPixel(r, g, b)); }

const char* const kLampFrames[3] = {"hud_light_green", "hud_light_yellow", "hud_light_red"};

// Moves value toward target by at most step.
int Approach(int value, int target, int step) {
  // The min and max stop the last step at the target, so the value cannot swing past it. A step of
  // 0 leaves the value where it is.
  if (value < target) return std::min(target, value + step);
  if (value > target) return std::max(target, value - step);
  return value;
}

// The flattened forward of the mech: the scope's up.
qVec3 GroundForward(CQEntity* e) {
  // Without an entity, or with a forward that has no ground part, -z stands in. A zero vector
  // would make ScopePoint put every point on the centre.
  qVec3 f{0, 0, -1};
  if (e) e->GetForwardXZ(&f);
  if (f.x == 0 && f.z == 0) f = {0, 0, -1};
  return f;
}

// The last region net whose name starts with a prefix.
struct RegionSearch {
  CQPathNet* inside = nullptr;
  CQPathNet* outside = nullptr;
};
void VisitRegion(CQPathNet* net, void* context) {
  auto* s = static_cast<RegionSearch*>(context);
  const char* name = net ? net->OwnName() : nullptr;
  if (!name) return;
  // The lengths leave out the terminator, so any suffix matches. A later match overwrites an
  // earlier one.
  if (std::strncmp(name, "reg_inside_", 11) == 0) s->inside = net;
  if (std::strncmp(name, "reg_outside_", 12) == 0) s->outside = net;
}

}  // namespace

// The cone's sine and cosine, the radius and the centre must be set before the closing SetCone,
// which works out the line ends from them.
CHudRadar::CHudRadar(float coneDegrees)
    : CQTwoDJitterCircle(55, 55, 50, Pixel(0, 255, 0), nullptr, 0.0f),
      coneLines{{55, 55, 55, 55, Pixel(0, 255, 0)}, {55, 55, 55, 55, Pixel(0, 255, 0)}},
      headingLine(55, 55, 55, 55, Pixel(255, 0, 0)),
      lamp(kLampFrames, 3, 0.0f, 11, 11),
      outlineLine(0, 0, 0, 0, Pixel(195, 173, 3)),
      triangle_(0, 0, 5.773505f, Pixel(255, 0, 0)) {
  // The argument is the full opening of the cone: 60 degrees gives a half angle of 30, a cosine of
  // 0.866 and a sine of 0.5.
  halfAngle = coneDegrees * float(M_PI) / 180.0f / 2.0f;
  coneCos = std::cos(halfAngle);
  coneSin = std::sin(halfAngle);
  rangeText.SetColors(qTwoDColorRef(0, 255, 0), qTwoDColorRef(0, 255, 0));
  navText.SetColors(qTwoDColorRef(1, 162, 31), qTwoDColorRef(1, 162, 31));
  navText.SetShadow(1, 1, 1);
  navText.SetBackgroundMode(0, qTwoDColorRef(24, 78, 24));
  lamp.SetFrame(0);
  SetRadius(placements[0].radius);
  SetPosition(placements[0].x, placements[0].y);
  navText.SetPosition(x - radius, y + radius + 15);
  SetCone(nullptr);
}

CHudRadar::~CHudRadar() = default;

void CHudRadar::SetHud(CHud* h, CMech* mech) {
  hud = h;
  owner = mech;
  const int w = qTwoDGetDisplayWidth(), ht = qTwoDGetDisplayHeight();
  // The multiplication comes first so that the integer division loses little: a height of 600
  // gives 600 * 180 / 480 = 225.
  placements[1] = {ht * 180 / 480, w / 2, ht / 2};
  const Placement& p = placements[large ? 1 : 0];
  targetRadius = p.radius;
  targetX = p.x;
  targetY = p.y;
  SetRadius(p.radius);
  SetPosition(p.x, p.y);
  // The scope has just jumped to its place, so no steps remain for Animate.
  stepRadius = stepX = stepY = 0;
  dirty = 1;
}

void CHudRadar::SetRadarModeColours(CMech* /*mech*/, bool alternate) {
  const uint16_t c = alternate ? Pixel(255, 226, 4) : Pixel(0, 255, 0);
  // An unchanged colour returns early and does not raise dirty.
  if (colour == c) return;
  colour = c;
  coneLines[0].colour = coneLines[1].colour = c;
  dirty = 1;
}

CMapBitmap* CHudRadar::MissionMap() const { return CurrentMap(); }

void CHudRadar::ChooseMap() {
  // The map made for the present size is preferred, then whatever FindMap gives for no name. The
  // result may still be null, which ToggleMap checks.
  CMapBitmap* m = FindMap(large ? "large" : "small");
  if (!m) m = FindMap(nullptr);
  SetCurrentMap(m);
}

void CHudRadar::SetLarge(bool big) {
  const int16_t was = large;
  large = big ? 1 : 0;
  const Placement& p = placements[large];
  targetRadius = p.radius;
  targetX = p.x;
  targetY = p.y;
  // Steps are measured from the present place, so a change of mind halfway starts from there. From
  // 50 to 180 the radius moves 13 a frame for ten frames; x from 55 to 320 moves 26 a frame and
  // Approach cuts the eleventh step to 5.
  stepRadius = std::abs(targetRadius - radius) / 10;
  stepX = std::abs(targetX - x) / 10;
  stepY = std::abs(targetY - y) / 10;
  // Asking for the size already chosen leaves lastSound alone.
  if (large != was) lastSound = large ? 16 : 17;
  if (mapView) ChooseMap();
  dirty = 1;
}

void CHudRadar::ToggleMap() {
  mapView = !mapView;
  if (mapView) {
    ChooseMap();
    // Without a map the view falls back at once, through the same restoring branch as switching it
    // off.
    if (!CurrentMap()) mapView = 0;
  }
  if (!mapView) {
    // Map view overwrites radius and centre with map values in Update, so the scope's own
    // placement is put back here without animation.
    SetRadius(targetRadius);
    SetPosition(targetX, targetY);
  }
  dirty = 1;
}

void CHudRadar::SetInterference(float v) {
  // The finite test comes first because a NaN would pass through clamp unchanged.
  v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  SetJitter(v);
}

void CHudRadar::SetCone(const qVec3* direction) {
  // A null direction keeps the stored one and only recomputes the ends, as Update does after the
  // scope has moved.
  if (direction) coneDirection = *direction;
  float a = coneDirection.x, b = coneDirection.z;
  // Both parts change sign on a map with a positive mpp. SetHeading makes the same test, so cone
  // and heading line agree.
  if (mapView && MissionMap() && MissionMap()->mpp > 0) a = -a, b = -b;
  const float r = float(radius);
  // The direction is turned by the half angle to either side. With (0, -1), a 60 degree cone,
  // radius 50 and centre (55, 55), the ends are (30, 12) and (80, 12).
  coneLines[0].SetEndpoints(x, y, x + int(r * (a * coneCos + b * coneSin)), y + int(r * (b * coneCos - a * coneSin)));
  coneLines[1].SetEndpoints(x, y, x + int(r * (a * coneCos - b * coneSin)), y + int(r * (b * coneCos + a * coneSin)));
}

void CHudRadar::SetHeading(const qVec3* heading) {
  // The heading is stored outside map view too, so that the line is right when the map opens.
  if (heading) headingVector = *heading;
  if (!mapView) return;
  float a = headingVector.x, b = headingVector.z;
  if (MissionMap() && MissionMap()->mpp > 0) a = -a, b = -b;
  headingLine.SetEndpoints(x, y, x + int(radius * a), y + int(radius * b));
}

void CHudRadar::LoadRegions() {
  RegionSearch s;
  PathNetVisit(VisitRegion, &s);
  CQPathNet* nets[2] = {s.inside, s.outside};
  for (int i = 0; i < 2; ++i) {
    // Cleared even when no net was found, so that the outline of an earlier mission does not
    // linger.
    outlines[i].clear();
    if (!nets[i]) continue;
    for (int32_t k = 0; k < nets[i]->ChildCount(); ++k)
      if (CQPathNode* n = nets[i]->ChildAt(k))
        if (const qVec3* p = n->Position()) outlines[i].push_back(*p);
  }
  dirty = 1;
}

void CHudRadar::ForgetRegions() {
  outlines[0].clear();
  outlines[1].clear();
}

void CHudRadar::Show(float seconds) {
  // Hide leaves the target at 0, so the radius of the placement is fetched again here.
  targetRadius = placements[large ? 1 : 0].radius;
  stepRadius = std::max(stepRadius, std::abs(targetRadius - radius) / 10);
  // A scope shrunk to nothing grows by a tenth a frame: 50 gives steps of 5. The minimum of 1
  // keeps a tiny placement moving.
  if (radius == 0) stepRadius = std::max(1, targetRadius / 10);
  CQTwoDJitterCircle::Show(seconds);
}

void CHudRadar::Hide() {
  // Nothing disappears yet: on the scope Animate shrinks the radius, and Update hides the element
  // once it reaches 0.
  targetRadius = 0;
  stepRadius = std::max(1, radius / 10);
}

void CHudRadar::Animate() {
  SetRadius(Approach(radius, targetRadius, stepRadius));
  SetPosition(Approach(x, targetX, stepX), Approach(y, targetY, stepY));
}

void CHudRadar::ScopePoint(const qVec3& own, const qVec3& forward, const qVec3& p, float range, int r, int cx, int cy,
                           bool clamp, int* sx, int* sy) {
  const float dx = p.x - own.x, dz = p.z - own.z;
  // A range of 0 or less puts the points on the centre and avoids the division.
  float scale = range > 0.0f ? float(r) / range : 0.0f;
  float d = std::sqrt(dx * dx + dz * dz);
  float sd = d * scale;
  // A point beyond the rim gets a scale of its own that maps its distance to r, which keeps its
  // bearing. At 2000 m on a 1000 m scope of radius 50 it lands 50 pixels out.
  if (clamp && sd > float(r)) scale = d > 0 ? float(r) / d : 0.0f;
  // The mech's right is (-f.z, f.x) on the ground; its back is -forward (the scope's down).
  const float rx = -forward.z, rz = forward.x;
  // The offset is projected on the mech's right and forward; forward is not normalised here, so it
  // should have length 1. With range 1000 and radius 50, a point 250 m right and 310 m ahead gives
  // 12.5 and -15.5, cut to 12 right and 15 up.
  const float vx = (dx * rx + dz * rz) * scale;
  const float vz = -(dx * forward.x + dz * forward.z) * scale;
  *sx = cx + int(vx);
  *sy = cy + int(vz);
}

void CHudRadar::CollectPoints() {
  // Both lists are rebuilt from nothing with copied positions, so ended shots and disarmed mines
  // drop out at the next call.
  blips.clear();
  for (const CMissileList::Entry& e : CMissileList::Entries())
    if (e.shot) blips.push_back({qWepShotPosition(e.shot), e.side});
  mines.clear();
  for (const CLandmineField::TriggerPoint& t : LandmineField().points)
    if (t.armed) mines.push_back({t.position, 1});
}

bool CHudRadar::MineInRange(const qVec3& own, const qVec3& mine) {
  // Height counts as well. Comparing squares saves the root: 60 m across and 80 m along make
  // exactly 10000, which is still in range.
  const float dx = mine.x - own.x, dy = mine.y - own.y, dz = mine.z - own.z;
  return dx * dx + dy * dy + dz * dz <= 10000.0f;
}

qVec3 CHudRadar::Jittered(const qVec3& p, float jitter) {
  if (jitter == 0.0f) return p;
  qVec3 q = p;
  // A qRand of 0 moves the point by -jitter and 32767 by +jitter. Height is left alone.
  q.x += (float(qRand()) / 32767.0f * 2.0f - 1.0f) * jitter;
  q.z += (float(qRand()) / 32767.0f * 2.0f - 1.0f) * jitter;
  return q;
}

std::string CHudRadar::NavDistance(float metres, bool* km) {
  char text[32];
  *km = metres > 1000.0f;
  // Exactly 1000 m is still written as "1000"; 1234 m becomes "1.23" and 12.1 m becomes "13".
  if (*km)
    std::snprintf(text, sizeof text, "%.2f", double(metres) * 0.001);
  else
    std::snprintf(text, sizeof text, "%d", int(std::ceil(double(metres))));
  return text;
}

void CHudRadar::DrawPointMarker(int px, int py, bool cross, uint16_t c) {
  if (cross) {
    CQTwoDLine a(px - 1, py - 1, px + 1, py + 1, c), b(px + 1, py - 1, px - 1, py + 1, c);
    a.Draw();
    b.Draw();
  } else {
    CQTwoDPoint pt(px, py, c);
    pt.Draw();
  }
}

void CHudRadar::Update(float /*dt*/) {
  drawnContacts = drawnBlips = drawnMines = drawnSegments = 0;
  CMapBitmap* map = mapView ? MissionMap() : nullptr;
  // A map that has gone while the view was on drops the radar back to the scope in the same frame.
  if (mapView && !map) mapView = 0;
  const int oldR = radius, oldX = x, oldY = y;
  CQEntity* me = owner;
  const qVec3 own = me ? *me->GetWorldPosition() : qVec3{0, 0, 0};
  const float range = owner ? owner->sensorRange : 1000.0f;
  if (map) {
    // In map view the circle shows the sensor range in map pixels: 1000 m at an inverseMpp of 0.05
    // gives 50. The absolute value covers a negative scale.
    SetRadius(int(std::fabs(range * map->inverseMpp)));
    int px = 0, py = 0;
    map->WorldToMap(own, &px, &py);
    SetPosition(px, py);
  } else {
    Animate();
  }
  if (radius == 0) {
    // The base class's Hide ends the shrinking. The radar's own would only set the same target
    // again.
    CQTwoDJitterCircle::Hide();
    dirty = 0;
    return;
  }
  // The animation above has already run, so the scope keeps moving toward its placement while
  // nothing is drawn.
  if (!hud || !hud->active || IsHidden()) {
    dirty = 0;
    return;
  }
  // Interference from 0 to 1 becomes a scatter in metres: 0.25 moves points by up to 25 m on each
  // axis.
  const float jitter = GetJitter() * 100.0f;
  if (dirty || oldR != radius || oldX != x || oldY != y) {
    // Close to the cosine of 45 degrees, so the text sits at the lower right of the rim. Radius 50
    // gives an offset of 35.
    const int t = int(float(radius) * 0.714178f);
    rangeText.SetPosition(x + t, y + t);
    if (map)
      lamp.SetPosition(x, y);
    else
      lamp.SetPosition(x + t + 14, y + t - 10);
    // Null keeps the stored directions and recomputes the line ends round the new centre.
    SetCone(nullptr);
    SetHeading(nullptr);
  }
  if (map) {
    map->Draw();
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fkm", double(range) * 0.001);
    for (char* c = text; *c; ++c)
      if (*c == '.') *c = ',';
    rangeText.SetText(text);
    rangeText.Draw();
  }
  lampFrame =
      LampFrame(CMech::GetAlertVoice(9) && qSndIsPlaying(CMech::GetAlertVoice(9)), owner ? owner->beaconTimer : 0.0f);
  lamp.SetFrame(lampFrame);
  lamp.Draw();
  const qVec3 forward = GroundForward(me);
  // Region outlines, segment by segment, every point of the net.
  if (!map) {
    const uint16_t colours[2] = {Pixel(195, 173, 3), Pixel(255, 0, 0)};
    // The clip is the square round the circle. The outline points are not clamped to the rim,
    // because that would bend the segments that leave the scope.
    outlineClip = {x - radius, y - radius, x + radius, y + radius};
    for (int i = 0; i < 2; ++i) {
      const std::vector<qVec3>& o = outlines[i];
      if (o.size() <= 3) continue;
      outlineLine.colour = colours[i];
      outlineLine.SetClip(1, &outlineClip);
      for (size_t k = 0; k < o.size(); ++k) {
        int x0, y0, x1, y1;
        ScopePoint(own, forward, o[k], range, radius, x, y, false, &x0, &y0);
        // The modulo closes the outline: with five points the last segment joins point 4 to point
        // 0.
        ScopePoint(own, forward, o[(k + 1) % o.size()], range, radius, x, y, false, &x1, &y1);
        outlineLine.SetEndpoints(x0, y0, x1, y1);
        outlineLine.Draw();
        ++drawnSegments;
      }
    }
  }
  Draw();
  coneLines[0].Draw();
  coneLines[1].Draw();
  if (map) headingLine.Draw();
  // Contacts.
  if (owner) {
    for (SensorContact* c : owner->contacts) {
      CWorldEntity* e = c ? c->GetEntity() : nullptr;
      if (!e) continue;
      const bool isTarget = c == owner->currentTarget;
      // The current target is shown even when it is out of view.
      if (!isTarget && !c->InView()) continue;
      const qVec3 p = Jittered(*e->GetWorldPosition(), jitter);
      int sx, sy;
      if (map) {
        if (!map->WorldToMap(p, &sx, &sy)) continue;
      } else {
        // Clamped, so a contact beyond the range sits on the rim and still shows its bearing.
        ScopePoint(own, forward, p, range, radius, x, y, true, &sx, &sy);
      }
      int relation = 2;
      uint16_t col = Pixel(1, 162, 31);
      // Allies are tested first, so an entity matching both masks counts as an ally. The relation
      // picks the icon, the colour serves the triangle and the plain point.
      if (e->teamMask & owner->allies)
        relation = 0, col = Pixel(0, 0, 255);
      else if (e->teamMask & owner->enemies)
        relation = 1, col = Pixel(255, 0, 0);
      if (isTarget) {
        triangle_.SetSize(5.773505f);
        triangle_.colour = col;
        triangle_.SetCentre(sx, sy);
        triangle_.Draw();
      } else if (CQTwoDImage* icon = CMech::GetRadarIcon(relation); icon && icon->image) {
        icon->SetPosition(sx, sy);
        icon->Draw();
      } else {
        // Without its symbol's picture a contact is still a point of its side's colour.
        DrawPointMarker(sx, sy, false, col);
      }
      ++drawnContacts;
    }
  }
  // Weapon blips and mines.
  for (int pass = 0; pass < 2; ++pass) {
    for (const HudRadarPoint& b : pass ? mines : blips) {
      // Range is tested on the true position, before the jitter, so interference does not make a
      // mine flicker at the 100 m limit.
      if (pass && !MineInRange(own, b.position)) continue;
      const qVec3 p = Jittered(b.position, jitter);
      int sx, sy;
      if (map) {
        if (!map->WorldToMap(p, &sx, &sy)) continue;
      } else {
        ScopePoint(own, forward, p, range, radius, x, y, false, &sx, &sy);
        const int dx = sx - x, dy = sy - y;
        // Unlike contacts, points outside the circle are dropped and not held on the rim.
        if (dx * dx + dy * dy > radius * radius) continue;
      }
      DrawPointMarker(sx, sy, pass == 1, pass || b.flag ? Pixel(255, 0, 0) : Pixel(1, 162, 31));
      ++(pass ? drawnMines : drawnBlips);
    }
  }
  // The navigation point of the active waynet, with its label and distance.
  navShown = false;
  CWaynet* waynet = ActiveWaynet();
  if (CNavMarker* m = waynet ? waynet->SelectedMarker() : nullptr) {
    const qVec3 at = *m->GetPosition();
    const qVec3 p = Jittered(at, jitter);
    int sx = 0, sy = 0;
    // Off the map the symbol is left out and navX and navY keep their old values, while the label
    // and distance are still printed.
    bool placed = true;
    if (map)
      placed = map->WorldToMap(p, &sx, &sy);
    else
      ScopePoint(own, forward, p, range, radius, x, y, true, &sx, &sy);
    if (placed) {
      if (CQTwoDImage* icon = CWaynet::HudIcon(m->mobileBase)) {
        icon->SetPosition(sx, sy);
        icon->Draw();
      }
      navX = sx;
      navY = sy;
    }
    // The distance uses the true position, so interference shakes the symbol but not the number.
    const float dx = at.x - own.x, dy = at.y - own.y, dz = at.z - own.z;
    bool km = false;
    std::string d = NavDistance(std::sqrt(dx * dx + dy * dy + dz * dz), &km);
    if (km)
      for (char& c : d)
        if (c == '.') c = ',';
    const char* label = m->GetName() ? m->GetName() : "";
    navText.Print(km ? 552 : 553, label, d.c_str());
    navText.Show(-1.0f);
    navText.Draw();
    navShown = true;
  }
  dirty = 0;
}

int CHudRadar::LampFrame(bool lockWarning, float beaconTimer) {
  // The warning is tested first, so a mech both marked and locked on shows red.
  if (lockWarning) return 2;
  return beaconTimer > 0.0f ? 1 : 0;
}
