// The sample missions' buildings, trees, rocks, road, gun turret and the ground vehicles' models
// with their wrecks, written as scene script (the interpreter's Model... and Matl... lines) from
// shapes made here: boxes, gable roofs, arched hangars, cylinders, cones and rough boulders, some
// knocked askew, textured with the concrete, corrugated metal, hazard stripes, windows, asphalt,
// bark, needles, tank paint and scorched steel that textures() makes. The base of mission 1 stands on the level play
// area (terrainSample.h); the trees and rocks stand on the hills around it at the ground's height. Used by
// tools/propData and tools/imgArchive.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qImage.h"
#include "terrainSample.h"

namespace propsample {

struct V {
  double x, y, z;
};

// A model being written: its polygons with the material current when each was added.
class Mesh {
 public:
  // The material of the polygons that follow: a texture (or none) and its face colour; `unit`
  // metres to one repeat of the texture.
  void material(const char* texture, int r, int g, int b, double unit = 8) {
    char line[160];
    text_ += "MatlNew\n";
    if (texture) text_ += std::string("MatlTexture ") + texture + "\n";
    std::snprintf(line, sizeof line, "MatlFaceColor %d %d %d\n", r, g, b);
    text_ += line;
    unit_ = unit;
  }
  // The shapes that follow turned (roll about z, then pitch about x, then yaw about y, in
  // degrees) and moved by `at`: a part knocked askew; unpose() ends it.
  void pose(double yaw, double pitch, double roll, V at) {
    posed_ = true;
    const double r = M_PI / 180;
    cy_ = std::cos(yaw * r), sy_ = std::sin(yaw * r), cp_ = std::cos(pitch * r), sp_ = std::sin(pitch * r);
    cr_ = std::cos(roll * r), sr_ = std::sin(roll * r);
    at_ = at;
  }
  void unpose() { posed_ = false; }
  // A convex polygon (3 to 10 corners) facing away from `inside`, textured by its own plane.
  void face(std::vector<V> p, V inside) {
    if (p.size() < 3 || p.size() > 10) return;
    if (posed_) {
      for (V& v : p) v = place(v);
      inside = place(inside);
      // Turned corners written to two decimals no longer lie in one plane: a larger polygon goes
      // as a fan of triangles.
      if (p.size() > 3) {
        posed_ = false;
        for (size_t i = 1; i + 1 < p.size(); ++i) face({p[0], p[i], p[i + 1]}, inside);
        posed_ = true;
        return;
      }
    }
    V c{0, 0, 0};
    for (const V& v : p) c = {c.x + v.x, c.y + v.y, c.z + v.z};
    c = {c.x / p.size(), c.y / p.size(), c.z / p.size()};
    const V a = sub(p[1], p[0]), b = sub(p[2], p[1]);
    V n = cross(a, b);
    const V out = sub(c, inside);
    if (dot(n, out) < 0) {
      std::reverse(p.begin(), p.end());
      n = {-n.x, -n.y, -n.z};
    }
    // Texture axes in the face's plane: u across (horizontal where it can be), v up it.
    const double len = std::sqrt(dot(n, n));
    if (len <= 0) return;
    n = {n.x / len, n.y / len, n.z / len};
    V u = std::abs(n.y) > 0.9 ? V{1, 0, 0} : V{-n.z, 0, n.x};
    const double ul = std::sqrt(dot(u, u));
    u = {u.x / ul, u.y / ul, u.z / ul};
    const V w = cross(n, u);
    char line[160];
    text_ += "ModelPolygonBegin\n";
    for (const V& v : p) {
      std::snprintf(line, sizeof line, "ModelPolygonVertex %.2f %.2f %.2f\n", v.x, v.y, v.z);
      text_ += line;
    }
    for (const V& v : p) {
      std::snprintf(line, sizeof line, "ModelPolygonUV %.3f %.3f\n", dot(v, u) / unit_, -dot(v, w) / unit_);
      text_ += line;
    }
    text_ += "ModelPolygonEnd\n";
    ++polygons_;
  }
  // A box from (x0 y0 z0) to (x1 y1 z1); without its bottom unless asked.
  void box(double x0, double y0, double z0, double x1, double y1, double z1, bool bottom = false) {
    const V in{(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
    face({{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, in);
    face({{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, in);
    face({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, in);
    face({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, in);
    face({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, in);
    if (bottom) face({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, in);
  }
  // A body of one width: the convex side profile `prof` (its corners' z and y in order) carried
  // across x from -x to x, both sides and the faces round it closed.
  void prism(const std::vector<std::pair<double, double>>& prof, double x, V inside) {
    std::vector<V> left, right;
    for (const auto& [z, y] : prof) left.push_back({-x, y, z}), right.push_back({x, y, z});
    face(left, inside);
    face(right, inside);
    for (size_t i = 0; i < prof.size(); ++i) {
      const auto &a = prof[i], &b = prof[(i + 1) % prof.size()];
      face({{-x, a.second, a.first}, {x, a.second, a.first}, {x, b.second, b.first}, {-x, b.second, b.first}}, inside);
    }
  }
  // A gable roof over x0..x1, z0..z1 from the eaves at y0 to the ridge at y1 (ridge along z).
  void gable(double x0, double z0, double x1, double z1, double y0, double y1) {
    const double xm = (x0 + x1) / 2;
    const V in{xm, y0, (z0 + z1) / 2};
    face({{x0, y0, z0}, {xm, y1, z0}, {xm, y1, z1}, {x0, y0, z1}}, in);
    face({{x1, y0, z0}, {x1, y0, z1}, {xm, y1, z1}, {xm, y1, z0}}, in);
    face({{x0, y0, z0}, {x1, y0, z0}, {xm, y1, z0}}, in);
    face({{x0, y0, z1}, {xm, y1, z1}, {x1, y0, z1}}, in);
  }
  // An upright cylinder (or a cone when r1 is 0), `sides` faces round, with its top closed.
  void cylinder(double cx, double cz, double r0, double r1, double y0, double y1, int sides, bool top = true) {
    const V in{cx, (y0 + y1) / 2, cz};
    std::vector<V> cap;
    for (int i = 0; i < sides; ++i) {
      const double a0 = 2 * M_PI * i / sides, a1 = 2 * M_PI * (i + 1) / sides;
      const V b0{cx + r0 * std::cos(a0), y0, cz + r0 * std::sin(a0)},
          b1{cx + r0 * std::cos(a1), y0, cz + r0 * std::sin(a1)};
      if (r1 <= 0) {
        face({b0, b1, {cx, y1, cz}}, in);
      } else {
        face({b0,
              b1,
              {cx + r1 * std::cos(a1), y1, cz + r1 * std::sin(a1)},
              {cx + r1 * std::cos(a0), y1, cz + r1 * std::sin(a0)}},
             in);
        cap.push_back({cx + r1 * std::cos(a0), y1, cz + r1 * std::sin(a0)});
      }
    }
    if (top && r1 > 0 && sides <= 10) face(cap, {cx, y0, cz});
  }
  // A lying cylinder along x from x0 to x1 round (y, z), both ends closed.
  void roller(double x0, double x1, double y, double z, double r, int sides) {
    const V in{(x0 + x1) / 2, y, z};
    std::vector<V> e0, e1;
    for (int i = 0; i < sides; ++i) {
      const double a0 = 2 * M_PI * i / sides, a1 = 2 * M_PI * (i + 1) / sides;
      face({{x0, y + r * std::cos(a0), z + r * std::sin(a0)},
            {x1, y + r * std::cos(a0), z + r * std::sin(a0)},
            {x1, y + r * std::cos(a1), z + r * std::sin(a1)},
            {x0, y + r * std::cos(a1), z + r * std::sin(a1)}},
           in);
      e0.push_back({x0, y + r * std::cos(a0), z + r * std::sin(a0)});
      e1.push_back({x1, y + r * std::cos(a0), z + r * std::sin(a0)});
    }
    face(e0, in);
    face(e1, in);
  }
  // A tube along z from z0 to z1 round (x, y), its ends open.
  void barrel(double x, double y, double z0, double z1, double r, int sides) {
    const V in{x, y, (z0 + z1) / 2};
    for (int i = 0; i < sides; ++i) {
      const double a0 = 2 * M_PI * i / sides, a1 = 2 * M_PI * (i + 1) / sides;
      face({{x + r * std::cos(a0), y + r * std::sin(a0), z0},
            {x + r * std::cos(a1), y + r * std::sin(a1), z0},
            {x + r * std::cos(a1), y + r * std::sin(a1), z1},
            {x + r * std::cos(a0), y + r * std::sin(a0), z1}},
           in);
    }
  }
  // A half-round hangar roof and walls along z over x0..x1 (radius half the width), z0..z1,
  // standing on walls `wall` high; the end at z1 closed by a wall, the one at z0 left for
  // its door.
  void arch(double x0, double z0, double x1, double z1, double wall, int segments) {
    const double cx = (x0 + x1) / 2, r = (x1 - x0) / 2;
    const V in{cx, wall, (z0 + z1) / 2};
    face({{x0, 0, z0}, {x0, wall, z0}, {x0, wall, z1}, {x0, 0, z1}}, in);
    face({{x1, 0, z0}, {x1, 0, z1}, {x1, wall, z1}, {x1, wall, z0}}, in);
    std::vector<V> back{{x0, 0, z1}, {x1, 0, z1}};
    for (int i = 0; i < segments; ++i) {
      const double a0 = M_PI * i / segments, a1 = M_PI * (i + 1) / segments;
      const V p0{cx + r * std::cos(a0), wall + r * std::sin(a0), z0},
          p1{cx + r * std::cos(a1), wall + r * std::sin(a1), z0};
      face({p0, p1, {p1.x, p1.y, z1}, {p0.x, p0.y, z1}}, in);
    }
    // The back wall: its lower rectangle and the half disc above, in one polygon of at most
    // ten corners.
    face({{x0, 0, z1}, {x1, 0, z1}, {x1, wall, z1}, {x0, wall, z1}}, in);
    std::vector<V> half;
    for (int i = 0; i <= std::min(segments, 9); ++i) {
      const double a = M_PI * i / std::min(segments, 9);
      half.push_back({cx + r * std::cos(a), wall + r * std::sin(a), z1});
    }
    face(half, in);
  }
  // A rough boulder: an octahedron whose corners are pulled in and out by `seed`.
  void boulder(double cx, double cy, double cz, double r, uint32_t seed) {
    terrainsample::Noise rnd{seed};
    auto k = [&] { return 0.7 + 0.6 * (rnd.next() % 1000) / 1000.0; };
    const V top{cx, cy + r * k(), cz}, bottom{cx, cy - 0.3 * r, cz};
    V ring[6];
    for (int i = 0; i < 6; ++i) {
      const double a = 2 * M_PI * i / 6, rr = r * k();
      ring[i] = {cx + rr * std::cos(a), cy + 0.2 * r * k(), cz + rr * std::sin(a)};
    }
    const V in{cx, cy + 0.2 * r, cz};
    for (int i = 0; i < 6; ++i) {
      face({ring[i], ring[(i + 1) % 6], top}, in);
      face({ring[i], bottom, ring[(i + 1) % 6]}, in);
    }
  }

  const std::string& text() const { return text_; }
  int polygons() const { return polygons_; }

 private:
  V place(V v) const {
    V a{v.x * cr_ - v.y * sr_, v.x * sr_ + v.y * cr_, v.z};
    V b{a.x, a.y * cp_ - a.z * sp_, a.y * sp_ + a.z * cp_};
    return {b.x * cy_ + b.z * sy_ + at_.x, b.y + at_.y, -b.x * sy_ + b.z * cy_ + at_.z};
  }
  static V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  static V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
  static double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  std::string text_;
  double unit_ = 8;
  int polygons_ = 0;
  bool posed_ = false;
  double cy_ = 1, sy_ = 0, cp_ = 1, sp_ = 0, cr_ = 1, sr_ = 0;
  V at_{0, 0, 0};
};

// The script of one model: its name, its polygons, where it stands and its parent.
inline std::string model(const std::string& name, const Mesh& m, V at, const char* parent, double yaw = 0) {
  char line[160];
  std::string s = "ModelNew " + name + "\n" + m.text();
  if (yaw != 0) {
    std::snprintf(line, sizeof line, "Object3DRotate 0 %.1f 0\n", yaw);
    s += line;
  }
  std::snprintf(line, sizeof line, "Object3DTranslate %.2f %.2f %.2f\n", at.x, at.y, at.z);
  s += line;
  if (parent) s += std::string("FindNode ") + parent + "\nAddChild " + name + "\n";
  return s;
}

// ---- the models ----------------------------------------------------------------------------------

// A hangar 24 m wide, 36 m deep and 18 m high: a corrugated arch on concrete walls, its front
// (toward -z in its own frame; the caller turns it) a striped door under a concrete lintel.
inline Mesh hangar() {
  Mesh m;
  m.material("concrete", 150, 150, 145, 6);
  m.box(-13, 0, -19, -12, 6, 18);
  m.box(12, 0, -19, 13, 6, 18);
  m.material("corrugated", 130, 135, 130, 4);
  m.arch(-12, -18, 12, 18, 6, 8);
  m.material("hazard", 200, 170, 60, 4);
  m.face({{-10, 0, -18.2}, {-10, 14, -18.2}, {10, 14, -18.2}, {10, 0, -18.2}}, {0, 6, 0});
  m.material("concrete", 150, 150, 145, 6);
  m.box(-12, 14, -18.6, 12, 16, -17.6);
  return m;
}

// A two-storey barracks block 30 x 10 m with windows and a gable roof of corrugated metal.
inline Mesh barracks() {
  Mesh m;
  m.material("windows", 170, 160, 140, 3.5);
  m.box(-5, 0, -15, 5, 7, 15);
  m.material("corrugated", 110, 80, 70, 4);
  m.gable(-5.8, -15.8, 5.8, 15.8, 7, 10);
  return m;
}

// A control tower: a concrete shaft, a glazed cab with an overhanging roof, a mast on top.
inline Mesh controlTower() {
  Mesh m;
  m.material("concrete", 160, 160, 155, 6);
  m.box(-4, 0, -4, 4, 24, 4);
  m.box(-6.5, 24, -6.5, 6.5, 25, 6.5);
  m.material("windows", 120, 150, 170, 3);
  m.box(-6, 25, -6, 6, 30, 6);
  m.material("concrete", 140, 140, 135, 6);
  m.box(-7, 30, -7, 7, 31, 7);
  m.material(nullptr, 70, 70, 75);
  m.cylinder(0, 0, 0.3, 0.1, 31, 40, 4);
  m.material("hazard", 220, 60, 50, 2);
  m.box(-1.5, 31, -1.5, 1.5, 32.5, 1.5);
  return m;
}

// A fuel tank 7 m round and 11 m high with a shallow cone roof and a ladder.
inline Mesh fuelTank() {
  Mesh m;
  m.material("corrugated", 190, 190, 180, 4);
  m.cylinder(0, 0, 7, 7, 0, 11, 12, false);
  m.material(nullptr, 150, 150, 145);
  m.cylinder(0, 0, 7.2, 0, 11, 13.5, 12);
  m.material(nullptr, 60, 60, 60);
  m.box(6.9, 0, -0.5, 7.4, 11, 0.5);
  return m;
}

// A concrete wall segment `length` m along x, 4 m high and 1.6 thick, with a coping.
inline Mesh wall(double length) {
  Mesh m;
  m.material("concrete", 145, 145, 140, 6);
  m.box(-length / 2, 0, -0.8, length / 2, 4, 0.8);
  m.box(-length / 2, 4, -1.0, length / 2, 4.4, 1.0);
  return m;
}

// The radio mast's height, its legs' half spread at the foot and at the top, and the outer
// corner of the brace 40 m up (where its steady lights sit, tools/lightSample.h).
constexpr double kMastHeight = 70, kMastFootHalf = 6, kMastTopHalf = 1;
constexpr double kMastBraceCorner = kMastFootHalf + (kMastTopHalf - kMastFootHalf) * 40 / kMastHeight + 0.5;

// The radio mast of the secondary objective: four legs leaning in from a 12 m square to a
// 2 m one 70 m up over the transmitter hut, braced every 10 m, banded red and white, with
// dishes and a lamp on top.
inline Mesh radioMast() {
  Mesh m;
  const double h = kMastHeight, b = kMastFootHalf, t = kMastTopHalf;
  auto half = [&](double y) { return b + (t - b) * y / h; };
  m.material("concrete", 150, 150, 145, 6);
  m.box(-8, 0, -8, 8, 1.5, 8);
  // The transmitter hut between the legs.
  m.material("windows", 160, 150, 130, 3.5);
  m.box(-4.5, 1.5, -4.5, 4.5, 12, 4.5);
  for (int band = 0; band < 7; ++band) {
    const double y0 = band * 10, y1 = y0 + 10;
    if (band % 2 == 0)
      m.material(nullptr, 190, 50, 40);
    else
      m.material(nullptr, 225, 225, 220);
    const double a = half(y0), c = half(y1), w0 = 0.6, w1 = 0.45;
    for (int sx : {-1, 1})
      for (int sz : {-1, 1}) {
        // A leg: a tapering square post between the bands' corners.
        const V in{sx * (a + c) / 2, (y0 + y1) / 2, sz * (a + c) / 2};
        const double x0 = sx * a, z0 = sz * a, x1 = sx * c, z1 = sz * c;
        m.face({{x0 - w0, y0, z0 - w0}, {x0 + w0, y0, z0 - w0}, {x1 + w1, y1, z1 - w1}, {x1 - w1, y1, z1 - w1}}, in);
        m.face({{x0 - w0, y0, z0 + w0}, {x1 - w1, y1, z1 + w1}, {x1 + w1, y1, z1 + w1}, {x0 + w0, y0, z0 + w0}}, in);
        m.face({{x0 - w0, y0, z0 - w0}, {x1 - w1, y1, z1 - w1}, {x1 - w1, y1, z1 + w1}, {x0 - w0, y0, z0 + w0}}, in);
        m.face({{x0 + w0, y0, z0 - w0}, {x0 + w0, y0, z0 + w0}, {x1 + w1, y1, z1 + w1}, {x1 + w1, y1, z1 - w1}}, in);
      }
    // The brace round the top of the band.
    const double r = c + 0.5;
    m.box(-r, y1 - 0.6, -r, r, y1, -r + 0.8);
    m.box(-r, y1 - 0.6, r - 0.8, r, y1, r);
    m.box(-r, y1 - 0.6, -r, -r + 0.8, y1, r);
    m.box(r - 0.8, y1 - 0.6, -r, r, y1, r);
  }
  m.material(nullptr, 200, 200, 195);
  m.roller(-2.5, -1.5, 55, 0, 2.2, 8);
  m.roller(1.5, 2.5, 45, 0, 1.8, 8);
  m.material(nullptr, 255, 70, 50);
  m.cylinder(0, 0, 0.6, 0, h, h + 4, 5);
  return m;
}

// A fir: a trunk and three tiers of needles, `h` m tall.
inline void fir(Mesh& m, double x, double y, double z, double h) {
  m.material("bark", 90, 70, 50, 2);
  m.cylinder(x, z, 0.35 * h / 14, 0.25 * h / 14, y - 0.5, y + 0.3 * h, 4, false);
  m.material("needles", 50, 85, 45, 3);
  m.cylinder(x, z, 0.28 * h, 0, y + 0.15 * h, y + 0.6 * h, 5);
  m.cylinder(x, z, 0.22 * h, 0, y + 0.4 * h, y + 0.82 * h, 5);
  m.cylinder(x, z, 0.14 * h, 0, y + 0.62 * h, y + h, 4);
}

// The tank's parts as the tank's tree (c1.gs) names them: a hull with a sloped front and
// track guards, the tracks with their road wheels, a six-sided turret with a hatch, and the gun.
inline Mesh tankBody() {
  Mesh m;
  m.material("tankpaint", 120, 115, 85, 2.5);
  const V in{0, 0.8, 0};
  m.face({{-1.4, 1.3, -1.6}, {-1.4, 1.3, 2.6}, {1.4, 1.3, 2.6}, {1.4, 1.3, -1.6}}, in);
  m.face({{-1.4, 0.5, -2.9}, {-1.4, 1.3, -1.6}, {1.4, 1.3, -1.6}, {1.4, 0.5, -2.9}}, in);
  m.face({{-1.4, 0.3, -2.6}, {-1.4, 0.5, -2.9}, {1.4, 0.5, -2.9}, {1.4, 0.3, -2.6}}, in);
  m.face({{-1.4, 0.3, 2.6}, {1.4, 0.3, 2.6}, {1.4, 1.3, 2.6}, {-1.4, 1.3, 2.6}}, in);
  for (double s : {-1.0, 1.0}) {
    const double x = s * 1.4;
    m.face({{x, 0.3, -2.6}, {x, 0.5, -2.9}, {x, 1.3, -1.6}, {x, 1.3, 2.6}, {x, 0.3, 2.6}}, {0, 0.8, 0});
  }
  // The track guards over both tracks, and the engine deck's grille.
  m.box(-2.0, 1.05, -2.7, -1.4, 1.15, 2.7, true);
  m.box(1.4, 1.05, -2.7, 2.0, 1.15, 2.7, true);
  m.material(nullptr, 60, 60, 55);
  m.box(-0.9, 1.3, 1.4, 0.9, 1.38, 2.4);
  return m;
}
inline Mesh tankTrack() {
  Mesh m;
  m.material("tread", 60, 58, 55, 1);
  m.box(-0.45, 0, -2.7, 0.45, 1.0, 2.7, true);
  m.material(nullptr, 80, 80, 70);
  for (int i = 0; i < 5; ++i) m.roller(-0.5, 0.5, 0.45, -2.0 + i, 0.38, 6);
  return m;
}
inline Mesh tankTurret() {
  Mesh m;
  m.material("tankpaint", 110, 106, 78, 2.5);
  const double r = 1.05;
  std::vector<V> top, bottom;
  const V in{0, 0.35, 0.1};
  for (int i = 0; i < 6; ++i) {
    const double a0 = M_PI * (i + 0.5) / 3, a1 = M_PI * (i + 1.5) / 3;
    const double k0 = std::sin(a0) > 0 ? 1.2 : 1.0, k1 = std::sin(a1) > 0 ? 1.2 : 1.0;  // the bustle behind
    const V b0{r * std::cos(a0), 0, r * k0 * std::sin(a0)}, b1{r * std::cos(a1), 0, r * k1 * std::sin(a1)};
    const V t0{0.8 * b0.x, 0.7, 0.8 * b0.z}, t1{0.8 * b1.x, 0.7, 0.8 * b1.z};
    m.face({b0, b1, t1, t0}, in);
    top.push_back(t0);
  }
  m.face(top, {0, 0, 0});
  m.material(nullptr, 70, 70, 60);
  m.cylinder(0.35, 0.3, 0.3, 0.3, 0.7, 0.9, 6);
  return m;
}
inline Mesh tankGun() {
  Mesh m;
  m.material("tankpaint", 100, 96, 70, 2.5);
  m.box(-0.3, -0.25, -0.5, 0.3, 0.25, 0.2, true);
  m.material(nullptr, 70, 70, 60);
  m.barrel(0, 0, -2.4, -0.5, 0.1, 6);
  m.barrel(0, 0, -2.6, -2.2, 0.16, 6);
  return m;
}

// The armoured personnel carrier's parts as its tree (c1kit.gs) names them: a boxy hull 7.4 m
// long, 2.7 m wide and 2.1 m high whose nose slopes back from a short lower plate, with a
// driver's hatch, two troop hatches over the rear, a rear door and a small cupola with its
// machine gun; and its eight wheels, four a side.
inline Mesh apcHull() {
  Mesh m;
  m.material("tankpaint", 118, 114, 86, 2.5);
  const V in{0, 1.3, 0};
  const double x = 1.35, bottom = 0.6, top = 2.1, nose = -3.7, glacis = -2.3, rear = 3.6;
  // The hull's side profile (z, y): lower plate, nose, glacis up to the roof, the rear.
  m.prism({{-3.3, bottom}, {nose, 1.05}, {glacis, top}, {rear, top}, {rear, bottom}}, x, in);
  // The wheel arches' guards along both sides.
  m.box(-1.6, 1.35, -3.0, -x, 1.45, 3.0, true);
  m.box(x, 1.35, -3.0, 1.6, 1.45, 3.0, true);
  // The hatches: the driver's on the glacis' top, the troop hatches behind, the rear door.
  m.material(nullptr, 72, 72, 62);
  m.box(-0.95, top, -2.1, -0.25, top + 0.1, -1.4, true);
  m.box(-1.0, top, 1.2, -0.2, top + 0.1, 2.8, true);
  m.box(0.2, top, 1.2, 1.0, top + 0.1, 2.8, true);
  m.face({{-0.7, 0.75, rear + 0.03}, {0.7, 0.75, rear + 0.03}, {0.7, 1.9, rear + 0.03}, {-0.7, 1.9, rear + 0.03}},
         {0, 1.3, 0});
  // The vision blocks along the glacis' top.
  m.material("windows", 150, 165, 180, 1.2);
  m.face({{-1.1, 1.77, -2.79}, {1.1, 1.77, -2.79}, {1.1, 1.97, -2.52}, {-1.1, 1.97, -2.52}}, {0, 1.3, 0});
  // The cupola with its machine gun, forward of the troop hatches.
  m.material("tankpaint", 106, 102, 76, 2.5);
  m.cylinder(0.45, -0.4, 0.55, 0.45, top, top + 0.5, 8);
  m.material(nullptr, 60, 60, 55);
  m.box(0.3, top + 0.2, -1.0, 0.6, top + 0.42, -0.6, true);
  m.barrel(0.45, top + 0.32, -2.1, -0.9, 0.06, 5);
  return m;
}
// Wheels in pairs along z: tyres of radius r standing from `inner` to `outer` off the middle,
// each with a hub of half their radius (grey `hub`) on its outer face.
inline Mesh wheelPairs(std::initializer_list<double> zs, double inner, double outer, double r, int hub) {
  Mesh m;
  for (double s : {-1.0, 1.0})
    for (double z : zs) {
      m.material("tread", 55, 54, 52, 0.6);
      m.roller(s * inner, s * outer, r, z, r, 8);
      m.material(nullptr, hub, hub, hub - 10);
      m.roller(s * outer, s * (outer + 0.03), r, z, r / 2, 6);
    }
  return m;
}
inline Mesh apcWheels() { return wheelPairs({-2.5, -0.9, 0.9, 2.5}, 1.05, 1.5, 0.6, 96); }

// The supply truck's parts as its tree (c1kit.gs) names them: a flat-fronted cab 2.4 m wide
// and 3 m high with its windscreen, side windows and bumper; the cargo bed on the frame behind
// it under a canvas cover on its bows; and six wheels, one axle under the cab and two under the
// bed.
inline Mesh truckCab() {
  Mesh m;
  m.material("tankpaint", 112, 116, 84, 2.5);
  const V in{0, 2.0, -3.1};
  const double x = 1.2, front = -4.1, back = -2.2, low = 1.0, top = 3.0;
  m.prism({{front, low}, {front, 1.8}, {front + 0.4, top}, {back, top}, {back, low}}, x, in);
  // The windscreen across the sloped upper front, the side windows, the bumper and the frame.
  m.material("windows", 150, 170, 190, 1.6);
  m.face({{-1.05, 1.92, front + 0.02},
          {1.05, 1.92, front + 0.02},
          {1.05, 2.88, front + 0.34},
          {-1.05, 2.88, front + 0.34}},
         in);
  for (double s : {-1.0, 1.0})
    m.face({{s * (x + 0.01), 2.0, -3.7},
            {s * (x + 0.01), 2.0, -2.6},
            {s * (x + 0.01), 2.8, -2.6},
            {s * (x + 0.01), 2.8, -3.55}},
           in);
  m.material(nullptr, 58, 58, 54);
  m.box(-1.3, 0.7, -4.3, 1.3, 1.05, -4.05, true);
  m.box(-0.55, 0.7, -4.1, 0.55, 1.0, 4.0, true);
  m.material(nullptr, 235, 215, 140);
  m.box(-1.05, 1.3, -4.13, -0.7, 1.55, -4.09, true);
  m.box(0.7, 1.3, -4.13, 1.05, 1.55, -4.09, true);
  return m;
}
inline Mesh truckBed() {
  Mesh m;
  // The bed's floor and its low side boards.
  m.material("tankpaint", 104, 108, 78, 2.5);
  m.box(-1.25, 1.0, -2.0, 1.25, 1.35, 4.1, true);
  m.box(-1.25, 1.35, -2.0, -1.15, 1.8, 4.1);
  m.box(1.15, 1.35, -2.0, 1.25, 1.8, 4.1);
  m.box(-1.25, 1.35, 4.0, 1.25, 1.8, 4.1);
  // The canvas cover: straight sides and a low ridge, khaki cloth over the bows that show as
  // dark bands across it.
  m.material(nullptr, 168, 152, 104);
  const V in{0, 2.4, 1.0};
  m.face({{-1.2, 1.8, -1.95}, {-1.2, 2.9, -1.95}, {-1.2, 2.9, 4.05}, {-1.2, 1.8, 4.05}}, in);
  m.face({{1.2, 1.8, -1.95}, {1.2, 1.8, 4.05}, {1.2, 2.9, 4.05}, {1.2, 2.9, -1.95}}, in);
  m.face({{-1.2, 1.8, -1.95}, {1.2, 1.8, -1.95}, {1.2, 2.9, -1.95}, {0, 3.3, -1.95}, {-1.2, 2.9, -1.95}}, in);
  m.face({{-1.2, 1.8, 4.05}, {-1.2, 2.9, 4.05}, {0, 3.3, 4.05}, {1.2, 2.9, 4.05}, {1.2, 1.8, 4.05}}, in);
  m.face({{-1.2, 2.9, -1.95}, {0, 3.3, -1.95}, {0, 3.3, 4.05}, {-1.2, 2.9, 4.05}}, in);
  m.face({{1.2, 2.9, -1.95}, {1.2, 2.9, 4.05}, {0, 3.3, 4.05}, {0, 3.3, -1.95}}, in);
  m.material(nullptr, 110, 100, 70);
  for (double z : {-0.1, 1.9}) {
    m.face({{-1.22, 1.8, z}, {-1.22, 2.9, z}, {-1.22, 2.9, z + 0.15}, {-1.22, 1.8, z + 0.15}}, in);
    m.face({{1.22, 1.8, z}, {1.22, 2.9, z}, {1.22, 2.9, z + 0.15}, {1.22, 1.8, z + 0.15}}, in);
    m.face({{-1.22, 2.91, z}, {0, 3.32, z}, {0, 3.32, z + 0.15}, {-1.22, 2.91, z + 0.15}}, in);
    m.face({{1.22, 2.91, z}, {0, 3.32, z}, {0, 3.32, z + 0.15}, {1.22, 2.91, z + 0.15}}, in);
  }
  return m;
}
inline Mesh truckWheels() { return wheelPairs({-3.2, 1.7, 3.1}, 0.8, 1.2, 0.55, 150); }

// ---- the wrecks ------------------------------------------------------------------------------------

// The material of burnt-out steel: the scorched texture, soot black with rust where the paint
// burnt off.
inline void scorched(Mesh& m, int shade = 0) { m.material("scorched", 78 + shade, 70 + shade, 62 + shade, 2.5); }

// Scorched chunks of armour strewn round a wreck: `n` small boulders within `r` of the middle.
inline void debris(Mesh& m, int n, double r, uint32_t seed) {
  terrainsample::Noise rnd{seed};
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * (rnd.next() % 1000) / 1000.0, d = r * (0.6 + 0.4 * (rnd.next() % 1000) / 1000.0);
    m.boulder(d * std::cos(a), 0.1, d * std::sin(a), 0.25 + 0.1 * (rnd.next() % 4), seed + 17u * i);
  }
}

// The tank burnt out: the hull sunk onto its torn tracks and listing, the turret blown off its
// ring and lying askew on the deck, the gun drooping to the ground, one track thrown off.
inline Mesh tankWreck() {
  Mesh m;
  scorched(m);
  m.pose(3, -2, 5, {0, -0.15, 0});
  m.prism({{-2.6, 0.3}, {-2.9, 0.5}, {-1.6, 1.2}, {2.6, 1.2}, {2.6, 0.3}}, 1.4, {0, 0.7, 0});
  m.box(1.4, 0.95, -2.4, 1.9, 1.05, 1.6, true);  // what is left of one guard
  scorched(m, -20);
  m.pose(0, 0, 3, {1.55, -0.2, 0});
  m.box(-0.45, 0, -2.7, 0.45, 0.55, 2.7, true);
  m.pose(14, 0, -25, {-2.7, 0, 0.6});
  m.box(-0.45, 0, -2.5, 0.45, 0.45, 2.5, true);
  scorched(m, 10);
  m.pose(28, 6, -12, {0.5, 1.15, 0.6});
  m.cylinder(0, 0, 1.05, 0.8, 0, 0.62, 6);
  m.pose(28, 14, -12, {0.5, 1.45, 0.6});
  m.box(-0.3, -0.25, -1.4, 0.3, 0.2, -0.7, true);
  m.barrel(0, 0, -3.4, -1.4, 0.11, 6);
  m.unpose();
  scorched(m, -10);
  debris(m, 6, 4.2, 901u);
  return m;
}

// The armoured carrier crushed and burnt: the hull down on its axles, its roof caved in over the
// troop bay, the cupola gone, two wheels torn off and lying by it.
inline Mesh apcWreck() {
  Mesh m;
  scorched(m);
  m.pose(-2, 1, -4, {0, -0.35, 0});
  // The front half whole, the rear half under a roof bent down into the bay.
  m.prism({{-3.3, 0.6}, {-3.7, 1.05}, {-2.3, 2.0}, {0.2, 2.0}, {0.2, 0.6}}, 1.35, {0, 1.2, -1.5});
  m.prism({{0.2, 0.6}, {0.2, 2.0}, {1.6, 1.35}, {3.6, 1.7}, {3.6, 0.6}}, 1.35, {0, 1.0, 2.0});
  scorched(m, -20);
  for (double z : {-2.5, -0.9, 0.9})
    for (double sx : {-1.0, 1.0}) m.roller(sx * 1.05, sx * 1.45, 0.45, z, 0.5, 7);
  m.pose(40, 0, 85, {2.3, 0.25, 3.4});
  m.roller(-0.22, 0.22, 0, 0, 0.6, 7);
  m.pose(-70, 0, 90, {-2.6, 0.25, 1.8});
  m.roller(-0.22, 0.22, 0, 0, 0.6, 7);
  m.unpose();
  scorched(m, 10);
  debris(m, 5, 4.5, 577u);
  return m;
}

// The supply truck crushed: the cab flattened to half its height and shoved aside, the bed's
// canvas burnt away to its blackened bows, the frame broken, the wheels burnt down to the rims.
inline Mesh truckWreck() {
  Mesh m;
  scorched(m);
  m.pose(-9, 4, 6, {0.3, -0.25, 0});
  m.prism({{-4.1, 0.7}, {-4.1, 1.3}, {-3.5, 1.85}, {-2.2, 1.7}, {-2.2, 0.7}}, 1.25, {0, 1.2, -3.1});
  m.pose(3, -3, -4, {0, -0.3, 0});
  m.box(-1.25, 0.7, -2.0, 1.25, 1.0, 4.1, true);
  m.box(-1.25, 1.0, -2.0, -1.15, 1.3, 4.1);
  m.box(-1.25, 1.0, 4.0, 1.25, 1.25, 4.1);
  scorched(m, -25);
  for (double z : {-0.1, 1.9, 3.6}) {
    m.box(-1.22, 1.0, z, -1.1, 2.5, z + 0.12);
    m.box(1.1, 1.0, z, 1.22, 2.1 + 0.2 * z, z + 0.12);
  }
  m.unpose();
  for (double z : {-3.2, 1.7, 3.1})
    for (double sx : {-1.0, 1.0}) m.roller(sx * 0.85, sx * 1.15, 0.38, z, 0.38, 7);
  scorched(m, 10);
  debris(m, 5, 4.0, 311u);
  return m;
}

// ---- the gun turret ---------------------------------------------------------------------------------

// The gun turret's parts as aiTurrets.qrd names them: the concrete emplacement it stands on (it
// stays when the gun is destroyed), the armoured head that turns on it ("base"), the cradle with
// its twin barrels that pitches in the head ("barrel"; its muzzles 7.4 m out along -z), the muzzle
// flash that shows as the gun charges, and the burnt-out head and barrels lying on the
// emplacement ("destroyed").
inline Mesh turretEmplacement() {
  Mesh m;
  m.material("concrete", 150, 150, 145, 4);
  m.cylinder(0, 0, 5.2, 4.6, 0, 1.4, 8);
  m.material("hazard", 210, 175, 50, 2);
  m.cylinder(0, 0, 3.3, 3.3, 1.4, 1.6, 8);
  return m;
}
inline Mesh turretHead() {
  Mesh m;
  m.material("tankpaint", 112, 108, 80, 2.5);
  // The housing: a low eight-sided drum with a sloped front plate and a box of machinery behind.
  m.cylinder(0, 0, 3.0, 2.6, 1.6, 3.9, 8);
  m.box(-1.9, 1.6, 1.6, 1.9, 3.5, 3.6, true);
  m.material(nullptr, 70, 72, 64);
  m.box(-2.2, 3.9, -0.6, -1.4, 4.3, 0.6, true);   // the sight
  m.cylinder(1.4, 1.2, 0.35, 0.35, 3.9, 4.4, 6);  // the hatch
  return m;
}
inline Mesh turretGuns() {
  Mesh m;
  m.material("tankpaint", 100, 96, 70, 2.5);
  m.box(-1.3, -0.7, -3.1, 1.3, 0.7, -0.9, true);  // the mantlet in the drum's front
  m.material(nullptr, 66, 66, 60);
  for (double x : {-0.55, 0.55}) {
    m.barrel(x, 0, -7.0, -3.1, 0.18, 6);
    m.barrel(x, 0, -7.4, -6.8, 0.3, 6);  // the muzzle brake
  }
  return m;
}
inline Mesh turretFlash() {
  Mesh m;
  m.material(nullptr, 255, 225, 110);
  // Two squares, the second turned by 45 degrees and a little in front: an eight-pointed star.
  m.face({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, 1});
  m.face({{0, -1.5, -0.05}, {1.5, 0, -0.05}, {0, 1.5, -0.05}, {-1.5, 0, -0.05}}, {0, 0, 1});
  return m;
}
inline Mesh turretWreck() {
  Mesh m;
  scorched(m);
  m.pose(35, 8, 14, {0.6, -0.5, 0.5});
  m.cylinder(0, 0, 3.0, 2.5, 1.6, 3.4, 8);
  m.box(-1.9, 1.6, 1.6, 1.9, 3.0, 3.3, true);
  scorched(m, -15);
  m.pose(35, -16, 14, {0.6, 2.2, 0.5});
  m.box(-1.2, -0.6, -2.8, 1.2, 0.6, -0.9, true);
  m.barrel(-0.55, 0, -5.2, -2.8, 0.18, 6);
  m.pose(52, -24, 14, {0.6, 2.2, 0.5});
  m.barrel(0.55, 0, -7.2, -2.8, 0.18, 6);
  m.unpose();
  debris(m, 7, 6.0, 733u);
  return m;
}

// The gun turret "gun1" at the road's end, 380 m down the valley from the start, facing back up
// the road: the emplacement, the intact gun under "healthy" (the head turning, the barrels
// pitching with their two firepoints and the flash at the muzzles) and the wreck that its
// destroy animation ("gun1_destroy") shows in its place.
inline std::string turretScript(const std::string& world) {
  std::string s = "# The gun turret at the road's end (aiTurrets.qrd: prefix \"gun\").\n";
  s += model("emplacement1", turretEmplacement(), {0, 0, 0}, nullptr);
  s += model("barrel", turretGuns(), {0, 3.0, -0.4}, nullptr);
  s += model("flash", turretFlash(), {0, 0, -7.6}, nullptr) + "Object3DSetShowBackFace 1\nNodeSetLighting 0\n";
  s += "NewObject3D fp1\nObject3DTranslate -0.55 0 -7.3\nNewObject3D fp2\nObject3DTranslate 0.55 0 -7.3\n";
  s += "FindNode barrel\nAddChild fp1\nAddChild fp2\nAddChild flash\n";
  s += model("base", turretHead(), {0, 0, 0}, nullptr) + "AddChild barrel\n";
  s += "NewObject3D healthy\nAddChild base\n";
  s += model("destroyed", turretWreck(), {0, 0, 0}, nullptr) + "NodeSetActive 0\n";
  // Turned to face back up the road (its LIMITS are 120 degrees either side of its front).
  s += "NewObject3D gun1\nObject3DRotate 0 180 0\nObject3DTranslate 0 0 -380\n";
  s += "AddChild emplacement1\nAddChild healthy\nAddChild destroyed\n";
  s += "FindNode " + world + "\nAddChild gun1\n";
  return s;
}

// The mobile field base: a tracked carrier 24 m long, 15 m wide over its tracks and 9 m high.
// Its front (toward -z) is a low cab with a windscreen; behind it the service hull, whose roof is
// the striped service bay under three covers; a broad track runs along each side. Its node
// stands 2 m behind the middle, so that its rear, which it backs up to the serviced mech, ends
// 11 m behind the node.
inline Mesh fieldBaseHull() {
  Mesh m;
  m.material("tankpaint", 104, 110, 84, 3);
  m.box(-5.5, 2.0, -9.0, 5.5, 8.6, 11.0, true);
  // The cab: lower than the hull, its windscreen leaning back from the nose.
  const V in{0, 4.0, -11.0};
  m.face({{-5.0, 2.0, -13.0}, {5.0, 2.0, -13.0}, {5.0, 4.2, -13.0}, {-5.0, 4.2, -13.0}}, in);
  m.face({{-5.0, 4.2, -13.0}, {5.0, 4.2, -13.0}, {5.0, 6.8, -10.6}, {-5.0, 6.8, -10.6}}, in);
  m.face({{-5.0, 6.8, -10.6}, {5.0, 6.8, -10.6}, {5.0, 6.8, -9.0}, {-5.0, 6.8, -9.0}}, in);
  for (double x : {-5.0, 5.0})
    m.face({{x, 2.0, -13.0}, {x, 4.2, -13.0}, {x, 6.8, -10.6}, {x, 6.8, -9.0}, {x, 2.0, -9.0}}, in);
  m.material("windows", 150, 170, 190, 4);
  m.face({{-4.4, 4.5, -12.75}, {4.4, 4.5, -12.75}, {4.4, 6.5, -10.9}, {-4.4, 6.5, -10.9}}, {0, 4.0, -10.0});
  // The service bay on the roof, seen once the covers open.
  m.material("hazard", 225, 185, 40, 4);
  m.face({{-5.2, 8.65, -8.5}, {5.2, 8.65, -8.5}, {5.2, 8.65, 10.5}, {-5.2, 8.65, 10.5}}, {0, 0, 0});
  // Lamps over the cab and the exhausts behind it.
  m.material(nullptr, 235, 150, 40);
  m.box(-4.5, 6.8, -10.2, -3.5, 7.3, -9.6, true);
  m.box(3.5, 6.8, -10.2, 4.5, 7.3, -9.6, true);
  m.material(nullptr, 60, 60, 55);
  m.cylinder(-4.6, -8.6, 0.35, 0.3, 8.6, 10.4, 6);
  m.cylinder(4.6, -8.6, 0.35, 0.3, 8.6, 10.4, 6);
  return m;
}
// One side's track: a tread 1.8 m wide and 2.6 m high along the whole hull, its road wheels
// showing on the outer side.
inline Mesh fieldBaseTrack(double side) {
  Mesh m;
  m.material("tread", 62, 60, 56, 1.2);
  m.box(-0.9, 0, -12.6, 0.9, 2.6, 10.6, true);
  m.material(nullptr, 84, 86, 74);
  for (int i = 0; i < 7; ++i) m.roller(side * 0.9, side * 1.05, 1.1, -10.8 + i * 3.4, 0.95, 8);
  return m;
}
// A service arm: a strut 6 m long standing up from its hinge, with a crane head.
inline Mesh fieldBaseArm() {
  Mesh m;
  m.material("hazard", 210, 170, 40, 2);
  m.box(-0.4, 0, -0.6, 0.4, 6.0, 0.6, true);
  m.material(nullptr, 70, 72, 64);
  m.box(-0.7, 6.0, -1.0, 0.7, 6.8, 1.0, true);
  return m;
}
// A roof cover: a plate 4 m wide over the bay, `rise` above its node.
inline Mesh fieldBaseCover(double rise) {
  Mesh m;
  m.material("corrugated", 118, 126, 98, 4);
  m.box(-2.0, rise, -9.0, 2.0, rise + 0.4, 10.8, true);
  return m;
}

// The scene script of the field base's tree "mobilehq", which each mission's field base copies
// (the tree itself stays out of the world): the hull, both tracks, the four arms and three
// covers its door script ("mobilehq") poses from closed to open, where the script's first frame
// puts them, four support points under the tracks' corners and twelve collision probes round
// the hull (front, right, rear and left, as the ground vehicles number them). The probes' and
// supports' names are those of every ground vehicle's tree; they are made under names of their
// own and renamed once in place, so the script never reaches another tree's nodes.
inline std::string fieldBaseScript() {
  std::string s = "# The mobile field base's tree \"mobilehq\", made by tools/propData.\n";
  s += "NewObject3D mobilehq\n";
  s += model("mfb_hull", fieldBaseHull(), {0, 0, 0}, "mobilehq");
  s += model("mfb_ltrack", fieldBaseTrack(-1), {-6.4, 0, 0}, "mobilehq");
  s += model("mfb_rtrack", fieldBaseTrack(1), {6.4, 0, 0}, "mobilehq");
  const struct {
    const char* name;
    double x, z;
  } arms[] = {{"arm01", -7, -10}, {"arm02", 7, -10}, {"arm03", -7, 10}, {"arm04", 7, 10}};
  for (const auto& a : arms) s += model(a.name, fieldBaseArm(), {a.x, 4, a.z}, "mobilehq");
  s += model("cover_left", fieldBaseCover(3.6), {-4, 5, 0}, "mobilehq");
  s += model("cover_right", fieldBaseCover(3.6), {4, 5, 0}, "mobilehq");
  s += model("cover_middle", fieldBaseCover(3.1), {0, 5.5, 0}, "mobilehq");
  auto point = [&](const std::string& name, double x, double y, double z) {
    char at[64];
    std::snprintf(at, sizeof at, "%.1f %.1f %.1f", x, y, z);
    s += "NewObject3D mfb_" + name + "\nObject3DTranslate " + at + "\nFindNode mobilehq\nAddChild mfb_" + name +
         "\nFindNode mfb_" + name + "\nNodeSetDescription " + name + "\n";
  };
  const double sx = 6.4, front = -10.0, rear = 8.5;
  point("support00", -sx, 0, front);
  point("support01", sx, 0, front);
  point("support02", sx, 0, rear);
  point("support03", -sx, 0, rear);
  const double fx[3] = {-5, 0, 5}, sideZ[3] = {-9, -1, 7};
  char name[32];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "collide%02d", i);
    point(name, fx[i], 2, -13.5);
    std::snprintf(name, sizeof name, "collide%02d", 3 + i);
    point(name, 7.5, 2, sideZ[i]);
    std::snprintf(name, sizeof name, "collide%02d", 6 + i);
    point(name, fx[i], 2, 11.5);
    std::snprintf(name, sizeof name, "collide%02d", 9 + i);
    point(name, -7.5, 2, sideZ[i]);
  }
  return s;
}

// ---- the scripts ---------------------------------------------------------------------------------

inline const char* const kTextures[] = {"concrete", "corrugated", "hazard", "windows",   "road",
                                        "bark",     "needles",    "tread",  "tankpaint", "scorched"};

// The scene script of mission 1's base and land dressing, added to the world node `world`:
// the road down the valley, the hangars, barracks, control tower, fuel tanks and walls round
// the base, the radio mast "tower1" (a target: its name is the target's), and fir woods and
// boulders on the hills.
inline std::string baseScript(const std::string& world) {
  std::string s = "# The base, its road and the woods of the world " + world + ", made by tools/propData.\n";
  for (const char* t : kTextures) s += std::string("TextureAdd ") + t + "\n";
  const char* w = world.c_str();
  // The road: a strip of asphalt just over the level ground, from behind the start to the far
  // end of the base.
  {
    Mesh m;
    m.material("road", 90, 90, 90, 12);
    for (double z = 240; z > -420; z -= 60)
      m.face({{-6, 0.06, z}, {6, 0.06, z}, {6, 0.06, z - 60}, {-6, 0.06, z - 60}}, {0, -1, z - 30});
    s += model("road", m, {0, 0, 0}, w);
  }
  s += model("hangar_west", hangar(), {-135, 0, -95}, w, 270);
  s += model("hangar_east", hangar(), {135, 0, -95}, w, 90);
  s += model("barracks_west", barracks(), {-150, 0, -10}, w);
  s += model("barracks_east", barracks(), {160, 0, -15}, w);
  s += model("control_tower", controlTower(), {-175, 0, -190}, w);
  s += model("fuel_tank_1", fuelTank(), {150, 0, -210}, w);
  s += model("fuel_tank_2", fuelTank(), {172, 0, -232}, w);
  s += model("fuel_tank_3", fuelTank(), {145, 0, -240}, w);
  const struct {
    double x, z, length, yaw;
  } walls[] = {{-75, -8, 60, 0},   {75, -8, 60, 0},    {-105, -60, 90, 90},
               {105, -60, 90, 90}, {-60, -300, 90, 0}, {60, -300, 90, 0}};
  int k = 0;
  for (const auto& wl : walls) s += model("wall_" + std::to_string(++k), wall(wl.length), {wl.x, 0, wl.z}, w, wl.yaw);
  {
    Mesh mast = radioMast();
    s += "# The radio tower of the secondary objective: the target \"tower1\" (targets.qrd) with its\n"
         "# destroy animation \"towerdie\" (anims.qrd).\n";
    s += model("tower1", mast, {-120, 0, -260}, w);
  }
  s += turretScript(world);
  // Woods on the hills and the valley's edges: clumps of firs, one model a clump, at the
  // ground's height.
  terrainsample::Noise rnd{7771u};
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rnd.next() % 10000) / 10000.0; };
  int clumps = 0;
  for (int i = 0; i < 36; ++i) {
    // A point on the hills round the level area, short of the cliffs.
    double x = uniform(-430, 430), z = uniform(-430, 430);
    const double out = std::max(std::abs(x) / terrainsample::kFlatX,
                                z < 0 ? -z / terrainsample::kFlatBack : z / terrainsample::kFlatFront);
    // On the hills, or on the level ground's edges clear of the base and the road.
    if (out < 0.7 || std::abs(x) < 30 || (std::abs(x) < 210 && z < 30 && z > -290)) continue;
    Mesh m;
    const int trees = 3 + rnd.next() % 5;
    for (int t = 0; t < trees; ++t) {
      const double tx = uniform(-18, 18), tz = uniform(-18, 18);
      fir(m, tx, terrainsample::height(x + tx, z + tz), tz, uniform(10, 18));
    }
    // Needles and trunks give way under a mech's feet: the clump is no ground to stand on (a mech
    // walks through it at the land's height), though shots still strike it.
    const std::string name = "firs_" + std::to_string(++clumps);
    s += model(name, m, {x, 0, z}, nullptr) + "SetAltitudeSurface 0\nFindNode " + w + "\nAddChild " + name + "\n";
  }
  for (int i = 0; i < 30; ++i) {
    const double x = uniform(-440, 440), z = uniform(-440, 440);
    const double out = std::max(std::abs(x) / terrainsample::kFlatX,
                                z < 0 ? -z / terrainsample::kFlatBack : z / terrainsample::kFlatFront);
    if (out < 0.9 || std::abs(x) < 20) continue;
    Mesh m;
    m.material("rockface", 130, 124, 112, 4);
    m.boulder(0, terrainsample::height(x, z), 0, uniform(2, 5), 100u + static_cast<uint32_t>(i));
    s += model("boulder_" + std::to_string(i), m, {x, 0, z}, w);
  }
  return s;
}

// ---- the Road Bridge over the lake basin's creek ------------------------------------------------

// The bridge across the creek's ravine (terrainSample.h), in its own frame: x along the side
// track (0 over the creek's line, +x towards the basin's middle), z across, y the world's
// height. Its deck reaches kBridgeHalf either way, past the ravine's edges onto the land, and
// kBridgeWidth to either side; it climbs from the low eastern bank to the higher western one.
constexpr double kBridgeHalf = terrainsample::kCreekBankHalf + 3, kBridgeWidth = 6, kBridgeSlab = 0.8;
// The piers' distance either way from the middle.
constexpr double kBridgePier = 12;

// The deck's top at x of the bridge's frame: a straight line through the land at the ravine's
// edges, a little over it.
inline double bridgeDeck(double x) {
  using terrainsample::Land;
  const double east = terrainsample::meshHeight(Land::lake, terrainsample::kCreekX + terrainsample::kCreekBankHalf,
                                                terrainsample::kBridgeZ) +
                      0.3;
  const double west = terrainsample::meshHeight(Land::lake, terrainsample::kCreekX - terrainsample::kCreekBankHalf,
                                                terrainsample::kBridgeZ) +
                      0.3;
  return east + (west - east) * (terrainsample::kCreekBankHalf - x) / (2 * terrainsample::kCreekBankHalf);
}

// The land under x of the bridge's frame, along its middle.
inline double bridgeGround(double x) {
  return terrainsample::meshHeight(terrainsample::Land::lake, terrainsample::kCreekX + x, terrainsample::kBridgeZ);
}

// A straight slab from (xa, ya) to (xb, yb) of the bridge's frame, its top through those points,
// `thick` deep, from z0 to z1 across: top, underside, sides and ends.
inline void slab(Mesh& m, double xa, double ya, double xb, double yb, double z0, double z1, double thick) {
  const V in{(xa + xb) / 2, (ya + yb) / 2 - thick / 2, (z0 + z1) / 2};
  m.face({{xa, ya, z0}, {xa, ya, z1}, {xb, yb, z1}, {xb, yb, z0}}, in);
  m.face({{xa, ya - thick, z0}, {xb, yb - thick, z0}, {xb, yb - thick, z1}, {xa, ya - thick, z1}}, in);
  for (double z : {z0, z1}) m.face({{xa, ya, z}, {xb, yb, z}, {xb, yb - thick, z}, {xa, ya - thick, z}}, in);
  for (const auto& [x, y] : {std::pair{xa, ya}, std::pair{xb, yb}})
    m.face({{x, y, z0}, {x, y, z1}, {x, y - thick, z1}, {x, y - thick, z0}}, in);
}

// A span of deck from (xa, ya) to (xb, yb): its concrete slab, the asphalt on it, the kerbs and
// on each kerb a rail (posts every five metres, a hazard-striped top rail and a middle one).
inline void bridgeSpan(Mesh& m, double xa, double ya, double xb, double yb, bool scorched = false) {
  const double w = kBridgeWidth;
  scorched ? m.material("scorched", 110, 100, 92, 4) : m.material("concrete", 155, 152, 144, 6);
  slab(m, xa, ya - 0.02, xb, yb - 0.02, -w, w, kBridgeSlab);
  m.material("road", scorched ? 70 : 90, scorched ? 70 : 90, scorched ? 70 : 90, 12);
  m.face({{xa, ya, -w + 0.5}, {xa, ya, w - 0.5}, {xb, yb, w - 0.5}, {xb, yb, -w + 0.5}}, {xa, ya - 1, 0});
  m.material("concrete", 170, 168, 160, 6);
  for (double sz : {-1.0, 1.0}) slab(m, xa, ya + 0.3, xb, yb + 0.3, sz * w - 0.5, sz * w, 0.32);
  const double length = std::abs(xb - xa);
  auto at = [&](double t) { return std::pair{xa + (xb - xa) * t, ya + (yb - ya) * t + 0.3}; };
  for (double sz : {-1.0, 1.0}) {
    const double z = sz * (w - 0.25);
    m.material(nullptr, 200, 196, 184);
    for (double d = 1; d < length - 0.5; d += 5) {
      const auto [x, y] = at(d / length);
      m.box(x - 0.15, y, z - 0.15, x + 0.15, y + 1.3, z + 0.15);
    }
    m.material("hazard", 210, 180, 60, 2);
    slab(m, xa, ya + 1.65, xb, yb + 1.65, z - 0.12, z + 0.12, 0.25);
    m.material(nullptr, 200, 196, 184);
    slab(m, xa, ya + 1.0, xb, yb + 1.0, z - 0.08, z + 0.08, 0.15);
  }
}

// A pier at x of the bridge's frame from below the ravine's slope up to `top`, with cutwaters up-
// and downstream.
inline void bridgePier(Mesh& m, double x, double top) {
  const double foot = bridgeGround(x) - 1.5, w = kBridgeWidth - 1;
  m.material("concrete", 150, 148, 140, 6);
  m.box(x - 0.9, foot, -w, x + 0.9, top, w);
  for (double sz : {-1.0, 1.0}) {
    const V in{x, (foot + top) / 2, sz * (w - 0.5)};
    m.face({{x - 0.9, foot, sz * w}, {x, foot, sz * (w + 1.5)}, {x, top, sz * (w + 1.5)}, {x - 0.9, top, sz * w}}, in);
    m.face({{x, foot, sz * (w + 1.5)}, {x + 0.9, foot, sz * w}, {x + 0.9, top, sz * w}, {x, top, sz * (w + 1.5)}}, in);
    m.face({{x - 0.9, top, sz * w}, {x, top, sz * (w + 1.5)}, {x + 0.9, top, sz * w}}, in);
  }
}

// The standing bridge: its two piers and one deck from bank to bank. One node: a shot that
// strikes any of it, the deck too, does the bridge its damage.
inline Mesh bridgeBody() {
  Mesh m;
  for (double x : {-kBridgePier, kBridgePier}) bridgePier(m, x, bridgeDeck(x) - kBridgeSlab);
  bridgeSpan(m, kBridgeHalf, bridgeDeck(kBridgeHalf), -kBridgeHalf, bridgeDeck(-kBridgeHalf));
  return m;
}

// The fallen bridge: the deck broken over the creek, each half still on its bank with its broken
// end down in the water, scorched; the piers broken off under them and rubble on the bed.
inline Mesh bridgeWreck() {
  Mesh m;
  const double water = terrainsample::kLakeLevel - 0.4;
  for (double sx : {-1.0, 1.0}) {
    const double xa = sx * kBridgeHalf, ya = bridgeDeck(xa), xb = sx * 2.5;
    // The half's top at the pier, where the pier's stump holds it.
    const double yp = water + (ya - water) * (kBridgePier - 2.5) / (kBridgeHalf - 2.5);
    bridgePier(m, sx * kBridgePier, yp - kBridgeSlab);
    bridgeSpan(m, xa, ya, xb, water, true);
  }
  m.material("concrete", 140, 136, 128, 6);
  m.boulder(-4, terrainsample::kCreekBed, -2, 1.6, 811u);
  m.boulder(3.5, terrainsample::kCreekBed, 2.5, 1.3, 812u);
  return m;
}

// The side track to the bridge: from the level ground west of the battle's arena (clear of the
// network game's spawn ring) to the bridge's eastern end, then up the hill beyond its western
// one a little way; on the land, a few centimetres over it.
constexpr double kTrackFrom = -210, kTrackHalf = 5;

inline Mesh bridgeTrack() {
  Mesh m;
  m.material("road", 90, 90, 90, 12);
  const double z0 = terrainsample::kBridgeZ - kTrackHalf, z1 = terrainsample::kBridgeZ + kTrackHalf;
  auto piece = [&](double xa, double xb) {
    auto y = [&](double x) {
      return terrainsample::meshHeight(terrainsample::Land::lake, x, terrainsample::kBridgeZ) + 0.08;
    };
    m.face({{xa, y(xa), z0}, {xa, y(xa), z1}, {xb, y(xb), z1}, {xb, y(xb), z0}},
           {(xa + xb) / 2, y(xa) - 1, (z0 + z1) / 2});
  };
  const double east = terrainsample::kCreekX + kBridgeHalf - 1, west = terrainsample::kCreekX - kBridgeHalf + 1;
  for (double x = kTrackFrom; x > east + 1e-9; x -= 4) piece(x, std::max(x - 4, east));
  for (double x = west; x > west - 24 + 1e-9; x -= 4) piece(x, x - 4);
  return m;
}

// The Road Bridge over the basin's creek, under the node "road_bridge_site": the standing bridge
// "road_bridge" a mech walks over, and the fallen one "road_bridge_wreck", hidden until the
// destroy animation "road_bridge_die" (data/c2/anims.qrd) shows it in the standing bridge's
// place once shots have brought that down; an ordinary building of nobody's, no target of the
// battle. Weapons damage the standing bridge alone, so that shots at the wreck do nothing. Then
// the side track up to it.
inline std::string bridgeScript(const std::string& world) {
  std::string s = "# The Road Bridge over the creek and its side track.\n";
  s += model("road_bridge", bridgeBody(), {0, 0, 0}, nullptr);
  s += model("road_bridge_wreck", bridgeWreck(), {0, 0, 0}, nullptr) + "NodeSetActive 0\n";
  char line[200];
  std::snprintf(line, sizeof line, "NewObject3D road_bridge_site\nObject3DTranslate %.2f 0 %.2f\n",
                terrainsample::kCreekX, terrainsample::kBridgeZ);
  s += line;
  s += "AddChild road_bridge\nAddChild road_bridge_wreck\nFindNode " + world + "\nAddChild road_bridge_site\n";
  s += model("bridge_track", bridgeTrack(), {0, 0, 0}, world.c_str());
  return s;
}

// The buildings of the lake basin's ("c2") and the snowfield's ("c3") outposts, each a model of
// its kind at (x, z) turned by yaw degrees (a wall `length` m long); the valley's base is its
// own (baseScript). The land's scene script builds them and the map pictures (hudSample.h)
// draw their footprints.
enum class Building { hangar, barracks, controlTower, fuelTank, wall };
struct Outpost {
  std::string name;
  Building kind;
  double x, z, yaw, length;
};
inline std::vector<Outpost> outposts(terrainsample::Land land) {
  std::vector<Outpost> out;
  if (land == terrainsample::Land::valley) return out;
  if (land == terrainsample::Land::snowfield)
    out = {{"hangar_north", Building::hangar, -200, -300, 90, 0},
           {"control_tower", Building::controlTower, 215, -170, 0, 0},
           {"barracks_south", Building::barracks, -210, 150, 90, 0},
           {"fuel_tank_1", Building::fuelTank, 230, 60, 0, 0},
           {"fuel_tank_2", Building::fuelTank, 250, 40, 0, 0}};
  else
    out = {{"barracks_lake", Building::barracks, -225, -150, 90, 0},
           {"barracks_east", Building::barracks, 225, 40, 90, 0},
           {"fuel_tank_1", Building::fuelTank, -215, 60, 0, 0},
           {"fuel_tank_2", Building::fuelTank, -238, 78, 0, 0},
           {"control_tower", Building::controlTower, 200, -300, 0, 0}};
  const double walls[][4] = {{-170, -60, 90, 90}, {170, -60, 90, 90}, {-90, -330, 60, 0}, {90, -330, 60, 0}};
  int k = 0;
  for (const auto& w : walls) out.push_back({"wall_" + std::to_string(++k), Building::wall, w[0], w[1], w[3], w[2]});
  return out;
}

// Where the lake basin's relay mast stands: between the outpost's barracks and its fuel tanks,
// clear of the shore.
constexpr double kRelayMastX = -220, kRelayMastZ = -72;

// The half extents along world x and z of the ground an outpost's building covers.
inline std::pair<double, double> footprint(const Outpost& o) {
  double hx = 7, hz = 7;  // the control tower's roof and a fuel tank
  if (o.kind == Building::hangar) hx = 13, hz = 19;
  if (o.kind == Building::barracks) hx = 5.8, hz = 15.8;
  if (o.kind == Building::wall) hx = o.length / 2, hz = 1;
  return std::fmod(std::abs(o.yaw), 180.0) == 90 ? std::pair{hz, hx} : std::pair{hx, hz};
}

// The scene script of the lake basin's or the snowfield's buildings and land dressing, added to
// the world node `world`: a road down the level ground, its outposts on each side of it clear
// of the instant-action arena in the middle, fir woods on the hills (none in the lake) and
// boulders, all at the land's height.
inline std::string landScript(const std::string& world, terrainsample::Land land) {
  using terrainsample::heightOf;
  const bool snow = land == terrainsample::Land::snowfield;
  std::string s = "# The outposts, road and woods of the world " + world + ", made by tools/propData.\n";
  for (const char* t : kTextures) s += std::string("TextureAdd ") + t + "\n";
  s += "TextureAdd rockface\n";
  const char* w = world.c_str();
  {
    Mesh m;
    m.material("road", snow ? 120 : 90, snow ? 122 : 90, snow ? 128 : 90, 12);
    for (double z = 240; z > -420; z -= 60)
      m.face({{-6, 0.06, z}, {6, 0.06, z}, {6, 0.06, z - 60}, {-6, 0.06, z - 60}}, {0, -1, z - 30});
    s += model("road", m, {0, 0, 0}, w);
  }
  for (const Outpost& o : outposts(land)) {
    const Mesh m = o.kind == Building::hangar         ? hangar()
                   : o.kind == Building::barracks     ? barracks()
                   : o.kind == Building::controlTower ? controlTower()
                   : o.kind == Building::fuelTank     ? fuelTank()
                                                      : wall(o.length);
    s += model(o.name, m, {o.x, 0, o.z}, w, o.yaw);
  }
  // The lake outpost's relay mast on the shore, the valley's radio mast again: its red
  // beacons stand against the setting sun seen from the battle's start.
  if (land == terrainsample::Land::lake) s += model("relay_mast", radioMast(), {kRelayMastX, 0, kRelayMastZ}, w);
  if (land == terrainsample::Land::lake) s += bridgeScript(world);
  terrainsample::Noise rnd{snow ? 9931u : 8821u};
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rnd.next() % 10000) / 10000.0; };
  auto outOf = [](double x, double z) {
    return std::max(std::abs(x) / terrainsample::kFlatX,
                    z < 0 ? -z / terrainsample::kFlatBack : z / terrainsample::kFlatFront);
  };
  auto inLake = [&](double x, double z) {
    return land == terrainsample::Land::lake &&
           std::hypot(x - terrainsample::kLakeX, z - terrainsample::kLakeZ) < terrainsample::kLakeRadius * 1.4;
  };
  // The creek's water and the bridge with its track are kept clear: a tree or a boulder there
  // is left out, and the rest stand where they always stood.
  auto byCreek = [&](double x, double z) {
    if (land != terrainsample::Land::lake) return false;
    const double dx = std::abs(x - terrainsample::kCreekX);
    return (z > terrainsample::kLakeZ && terrainsample::creekReach(z) > 0 && dx < 14) ||
           (std::abs(z - terrainsample::kBridgeZ) < 14 && x < kTrackFrom &&
            x > terrainsample::kCreekX - kBridgeHalf - 30);
  };
  int clumps = 0;
  for (int i = 0; i < 40; ++i) {
    const double x = uniform(-430, 430), z = uniform(-430, 430);
    if (outOf(x, z) < 0.75 || std::abs(x) < 30 || inLake(x, z)) continue;
    Mesh m;
    bool any = false;
    const int trees = 3 + rnd.next() % 5;
    for (int t = 0; t < trees; ++t) {
      const double tx = uniform(-18, 18), tz = uniform(-18, 18), tall = uniform(10, 18);
      if (byCreek(x + tx, z + tz)) continue;
      fir(m, tx, heightOf(land, x + tx, z + tz), tz, tall);
      any = true;
    }
    const std::string name = "firs_" + std::to_string(++clumps);
    if (any)
      s += model(name, m, {x, 0, z}, nullptr) + "SetAltitudeSurface 0\nFindNode " + w + "\nAddChild " + name + "\n";
  }
  for (int i = 0; i < 34; ++i) {
    const double x = uniform(-440, 440), z = uniform(-440, 440);
    if (outOf(x, z) < 0.9 || std::abs(x) < 20 || inLake(x, z)) continue;
    const double r = uniform(2, 6);
    if (byCreek(x, z)) continue;
    Mesh m;
    m.material("rockface", 130, 124, 112, 4);
    m.boulder(0, heightOf(land, x, z), 0, r, 300u + static_cast<uint32_t>(i));
    s += model("boulder_" + std::to_string(i), m, {x, 0, z}, w);
  }
  return s;
}

// The ground vehicles' parts (the tank's, the armoured carrier's and the supply truck's), each
// a model of the trees c1kit.gs puts together.
inline std::string tankScript() {
  std::string s = "# The sample ground vehicles' parts, made by tools/propData.\n";
  for (const char* t : kTextures) s += std::string("TextureAdd ") + t + "\n";
  s += model("body", tankBody(), {0, 0, 0}, nullptr);
  s += model("turret", tankTurret(), {0, 0, 0}, nullptr);
  s += model("gun", tankGun(), {0, 0, 0}, nullptr);
  s += model("rtracks", tankTrack(), {0, 0, 0}, nullptr);
  s += model("ltracks", tankTrack(), {0, 0, 0}, nullptr);
  s += model("apc_hull", apcHull(), {0, 0, 0}, nullptr);
  s += model("apc_wheels", apcWheels(), {0, 0, 0}, nullptr);
  s += model("truck_cab", truckCab(), {0, 0, 0}, nullptr);
  s += model("truck_bed", truckBed(), {0, 0, 0}, nullptr);
  s += model("truck_wheels", truckWheels(), {0, 0, 0}, nullptr);
  // The wrecks their destroy animations (anims.qrd) show in place of the parts: hidden.
  s += model("tank_wreck", tankWreck(), {0, 0, 0}, nullptr) + "NodeSetActive 0\n";
  s += model("apc_wreck", apcWreck(), {0, 0, 0}, nullptr) + "NodeSetActive 0\n";
  s += model("truck_wreck", truckWreck(), {0, 0, 0}, nullptr) + "NodeSetActive 0\n";
  return s;
}

// ---- the textures ---------------------------------------------------------------------------------

inline std::vector<qImgArchiveItem> textures() {
  using terrainsample::rgb565;
  terrainsample::Noise rnd{99173u};
  std::vector<qImgArchiveItem> items;
  const int n = 64;
  auto make = [&](const char* name, auto colour) {
    std::vector<uint16_t> px(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int c[3];
        colour(x, y, c);
        const int g = rnd.next() % 11 - 5;
        px[static_cast<size_t>(y) * n + x] = rgb565(c[0] + g, c[1] + g, c[2] + g);
      }
    items.push_back(qImgArchiveItem16(name, n, n, px.data()));
  };
  auto set = [](int* c, int r, int g, int b) { c[0] = r, c[1] = g, c[2] = b; };
  // Concrete slabs with dark joints and stains.
  make("concrete", [&](int x, int y, int* c) {
    const bool joint = x % 32 == 0 || y % 32 == 0;
    const int stain = static_cast<int>(10 * std::sin(x * 0.2) * std::cos(y * 0.15));
    const int v = joint ? 95 : 150 + stain;
    set(c, v, v, v - 4);
  });
  // Corrugated sheet: ribs across, with a seam between sheets.
  make("corrugated", [&](int x, int y, int* c) {
    const int v = static_cast<int>(150 + 40 * std::sin(x * 2 * M_PI / 8)) - (y % 32 == 0 ? 50 : 0);
    set(c, v, v + 4, v);
  });
  // Yellow and black diagonal stripes.
  make("hazard", [&](int x, int y, int* c) {
    if (((x + y) / 8) % 2)
      set(c, 40, 38, 30);
    else
      set(c, 225, 185, 40);
  });
  // A wall of windows: dark glass panes in a light frame.
  make("windows", [&](int x, int y, int* c) {
    const int px = x % 16, py = y % 32;
    if (px >= 3 && px <= 12 && py >= 6 && py <= 22)
      set(c, 40, 60, 80 + py);
    else
      set(c, 175, 165, 145);
  });
  // Asphalt with a broken white centre line.
  make("road", [&](int x, int y, int* c) {
    const bool line = std::abs(x - 32) <= 1 && (y % 32) < 18;
    const int v = 70 + rnd.next() % 20;
    if (line)
      set(c, 225, 225, 215);
    else
      set(c, v, v, v + 3);
  });
  // Bark: dark furrows running up the trunk.
  make("bark", [&](int x, int y, int* c) {
    const int v = static_cast<int>(20 * std::sin(x * 0.9 + std::sin(y * 0.2) * 2));
    set(c, 95 + v, 72 + v, 50 + v);
  });
  // Needles: dark green tufts.
  make("needles", [&](int x, int y, int* c) {
    const int v = static_cast<int>(18 * std::sin(x * 0.7) * std::sin(y * 0.9 + x * 0.3)) + rnd.next() % 20;
    set(c, 38 + v / 2, 78 + v, 40 + v / 2);
  });
  // Track links: dark bars across.
  make("tread", [&](int x, int y, int* c) {
    const int v = (y % 8) < 3 ? 40 : 75;
    set(c, v, v - 2, v - 5);
    (void)x;
  });
  // Tank paint: olive with brown patches.
  make("tankpaint", [&](int x, int y, int* c) {
    const double k = 2 * M_PI / n;
    const double v = std::sin(k * x + 1.5 * std::sin(k * y)) + std::sin(k * 2 * y + std::sin(k * x));
    if (v > 0.8)
      set(c, 95, 75, 50);
    else
      set(c, 115, 112, 78);
  });
  // Burnt-out steel: soot black, rust where the paint burnt off, ash streaks running down.
  make("scorched", [&](int x, int y, int* c) {
    const double k = 2 * M_PI / n;
    const double rust = std::sin(k * 2 * x + 2 * std::sin(k * y)) * std::sin(k * 3 * y + std::sin(k * 2 * x));
    const int streak = static_cast<int>(12 * std::sin(x * 1.3) * std::sin(x * 0.37 + 1));
    const int soot = static_cast<int>(10 * std::sin(k * 5 * x) * std::cos(k * 4 * y));
    if (rust > 0.55)
      set(c, 112 + soot, 62 + soot / 2, 34);
    else
      set(c, 42 + streak + soot, 38 + streak + soot, 35 + streak + soot);
  });
  return items;
}

}  // namespace propsample
