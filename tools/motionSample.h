// The sample chassis' motions as .qan text, for each chassis (threnn, quenlet, grondar, dellor):
// "<chassis>_stand" (a slight sway in place, the arms at rest), "<chassis>_walk" (one stride:
// the hip moves toward -z, the chassis' forward, while the legs and, against them, the hands
// swing), the other gaits made the same way with their own stride and tempo (step in place,
// trot, run, a limp favouring the right leg), and the one-shot motions: falls forward and
// backward, landings, getting up from either fall and a collapse to the right. Shared by the
// motion tool, its test and the chassis tests.
// A chassis' joints are laid out in body units (the hip's joint 2 units high, thigh and calf
// 0.9 long) and drawn its Rig's `scale` metres to the unit: every translation of its motions
// is scaled the same way, so the motions fit the model whatever its size. A rig whose
// `stance` is under 2 walks with its hip lower and its knees bent (the reverse-kneed quenlet).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace motionsample {

inline constexpr float kThrennScale = 3.0f;            // metres per body unit
inline constexpr float kStride = 3.0f * kThrennScale;  // metres the hip travels in one walk cycle

// A chassis' motion rig: its name (the motions' prefix), metres per body unit, the hip's
// height while it stands and walks (2: legs straight) and the legs' distance from the middle.
// The torso's joint stands `torsoY` units over the hip's. The left arm's shoulder rests at
// `arm` from the torso's joint and its hand at `hand` from the shoulder (the right ones
// mirrored in x): where the chassis' model puts them, so that an arm track at rest leaves the
// arm where the model has it.
struct Rig {
  const char* name;
  float scale, stance, legX, torsoY;
  float arm[3], hand[3];
};
inline constexpr Rig kThrenn{"threnn", kThrennScale, 2.0f, 0.5f, 0.6f, {-1.3f, 0.1f, -0.2f}, {0, 0, -0.95f}};
inline constexpr Rig kRigs[] = {kThrenn,
                                {"quenlet", 2.9f, 1.75f, 0.38f, 0.3f, {-1.25f, 0.1f, -0.1f}, {0, 0, -0.45f}},
                                {"grondar", 3.5f, 1.95f, 0.6f, 0.55f, {-1.4f, 0.25f, -0.1f}, {0, -0.25f, -0.7f}},
                                {"dellor", 3.2f, 2.0f, 0.55f, 0.6f, {-1.35f, 0.15f, -0.15f}, {0, -0.2f, -0.8f}}};

// One frame's line for an object: Euler angles (x, y, z) and a translation.
inline std::string object(const char* name, float ax, float ay, float az, float tx, float ty, float tz) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "  Object %s\n    Scaling 1 1 1\n    Rotation %.5f %.5f %.5f\n    Translation %.5f %.5f %.5f\n", name,
                ax, ay, az, tx, ty, tz);
  return buf;
}

// The foot tracks are in the hip's frame: a foot `lift` units over the ground (its ankle rests
// 0.1 over it) under a hip `hip` units high. The gaits give each frame's own hip height, so a
// planted foot stays on the ground while the hip bobs (the bob bends the knees) and the feet
// touch down in turn.
inline float footHeight(float lift, float hip) { return 0.1f + lift - hip; }
// The legs' reach from the thigh's joint (0.1 under the hip) to the ankle (0.1 over the sole):
// a thigh and a shin of 0.9 body units each, in every sample chassis.
inline constexpr float kLegReach = 1.8f;
// The highest a gait's hip may stand while a planted foot is `z` units ahead of or behind it. A
// leg stretched straight reaches only straight down: a hip any higher would hold its feet in
// the air at the ends of their stride, both at once, and they would touch down together as
// the hip passes over them instead of in turn. Striding, the hip goes lower and the knees bend.
inline float strideHip(float stance, float z) {
  return std::min(stance, 0.2f + 0.98f * std::sqrt(kLegReach * kLegReach - z * z));
}
// How high a swinging foot rises (body units) at the top of its swing: more than the hip's
// bob moves it (the highest point of a foot in the hip's frame is then where it swings
// highest, which the gait's foot timing looks for).
inline constexpr float kLift = 0.25f;

// A frame line of a chassis: its translation given in body units.
inline std::string joint(const Rig& r, const char* name, float ax, float ay, float az, float tx, float ty, float tz) {
  return object(name, ax, ay, az, tx * r.scale, ty * r.scale, tz * r.scale);
}
inline std::string joint(const char* name, float ax, float ay, float az, float tx, float ty, float tz) {
  return joint(kThrenn, name, ax, ay, az, tx, ty, tz);
}

// The arms' and hands' lines of a frame. The forearms swing against the legs: a hand draws
// back (+z) along its arm by `swing` body units, a little higher at the ends of its swing, while
// the leg on its side steps forward, `phase` being the left leg's (sin > 0: the left foot
// ahead); the arm pitches with it (the arms' own aim turns them toward the target). The
// shoulders stay where the model has them, and with them the guns' firepoints on the arms.
// Swing 0 holds the arms and hands at rest.
inline std::string arms(const Rig& r, float swing, float phase) {
  std::string s;
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? 1.0f : -1.0f;                      // the right arm mirrors the left
    const float a = (side == 0 ? 1.0f : -1.0f) * std::sin(phase);  // > 0: this hand swings back
    s += joint(r, side == 0 ? "larm" : "rarm", swing * a, 0, 0, x * r.arm[0], r.arm[1], r.arm[2]);
    s += joint(r, side == 0 ? "lhand" : "rhand", -0.5f * swing * a, 0, 0, x * r.hand[0],
               r.hand[1] + 0.2f * swing * a * a, r.hand[2] + swing * a);
  }
  return s;
}
// How far the hands swing (body units) in a gait whose feet swing `legSwing` units.
inline float armSwing(float legSwing) { return 0.18f * legSwing; }

inline std::string stand(const Rig& r = kThrenn) {
  std::string s = std::string("; ") + r.name + "_stand: the sample chassis standing, swaying a little.\n";
  const int frames = 12;
  const float low = 2.0f - r.stance;
  for (int f = 0; f < frames; ++f) {
    const float a = 2.0f * 3.14159265f * float(f) / float(frames);
    s += "Frame " + std::to_string(f) + "\n";
    const float hip = 1.99f - low + 0.01f * std::sin(2 * a);
    s += joint(r, "hip", 0, 0, 0.02f * std::sin(a), 0, hip, 0);
    s += joint(r, "torso", 0.01f * std::sin(a), 0, 0, 0, r.torsoY, 0);
    for (const char* leg : {"lthigh", "rthigh"})
      s += joint(r, leg, 0, 0, 0, leg[0] == 'l' ? -r.legX : r.legX, -0.1f, 0);
    for (const char* calf : {"lcalf", "rcalf"}) s += joint(r, calf, 0, 0, 0, 0, -0.9f, 0);
    for (const char* foot : {"lfoot", "rfoot"})
      s += joint(r, foot, 0, 0, 0, foot[0] == 'l' ? -r.legX : r.legX, footHeight(0, hip), 0);
    s += arms(r, 0, 0);
  }
  return s;
}

inline std::string walk(const Rig& r = kThrenn) {
  std::string s = std::string("; ") + r.name + "_walk: one stride of the sample chassis; forward is -z.\n";
  const int frames = 20;
  for (int f = 0; f < frames; ++f) {
    const float u = float(f) / float(frames);
    const float a = 2.0f * 3.14159265f * u;
    s += "Frame " + std::to_string(f) + "\n";
    const float hip = strideHip(r.stance, 0.8f) - 0.05f * (1 + std::cos(2 * a));
    s += joint(r, "hip", 0, 0, 0, 0, hip, -3.0f * u);
    s += joint(r, "torso", 0, 0.05f * std::sin(a), 0, 0, r.torsoY, 0);
    s += joint(r, "lthigh", 0.4f * std::sin(a), 0, 0, -r.legX, -0.1f, 0);
    s += joint(r, "rthigh", -0.4f * std::sin(a), 0, 0, r.legX, -0.1f, 0);
    s += joint(r, "lcalf", 0.3f * std::max(0.0f, -std::sin(a)), 0, 0, 0, -0.9f, 0);
    s += joint(r, "rcalf", 0.3f * std::max(0.0f, std::sin(a)), 0, 0, 0, -0.9f, 0);
    s +=
        joint(r, "lfoot", 0, 0, 0, -r.legX, footHeight(kLift * std::max(0.0f, -std::sin(a)), hip), -0.8f * std::sin(a));
    s += joint(r, "rfoot", 0, 0, 0, r.legX, footHeight(kLift * std::max(0.0f, std::sin(a)), hip), 0.8f * std::sin(a));
    s += arms(r, armSwing(0.8f), a);
  }
  return s;
}

// One cycle of a gait: the hip travels `stride` body units toward -z (none in place) while the legs
// swing by `swing`; `limp` shortens the right leg's swing.
struct Gait {
  const char* name;
  int frames;
  float stride, swing, bob, limp;
};
inline constexpr Gait kGaits[] = {
    {"step", 20, 0.0f, 0.3f, 0.02f, 1.0f},
    {"trot", 16, 4.5f, 0.9f, 0.05f, 1.0f},
    {"run", 12, 6.0f, 1.1f, 0.06f, 1.0f},
    {"limp", 24, 2.0f, 0.7f, 0.06f, 0.4f},
};

inline std::string gait(const Gait& g, const Rig& rig = kThrenn) {
  std::string s = std::string("; ") + rig.name + "_" + g.name + ": one cycle of the sample chassis; forward is -z.\n";
  for (int f = 0; f < g.frames; ++f) {
    const float u = float(f) / float(g.frames);
    const float a = 2.0f * 3.14159265f * u;
    const float l = std::sin(a), r = -std::sin(a) * g.limp;
    s += "Frame " + std::to_string(f) + "\n";
    const float hip = strideHip(rig.stance, g.swing) - g.bob * (1 + std::cos(2 * a));
    s += joint(rig, "hip", 0, 0, 0, 0, hip, -g.stride * u);
    s += joint(rig, "torso", 0, 0.05f * std::sin(a), 0, 0, rig.torsoY, 0);
    s += joint(rig, "lthigh", 0.5f * g.swing * l, 0, 0, -rig.legX, -0.1f, 0);
    s += joint(rig, "rthigh", 0.5f * g.swing * r, 0, 0, rig.legX, -0.1f, 0);
    s += joint(rig, "lcalf", 0.3f * std::max(0.0f, -l), 0, 0, 0, -0.9f, 0);
    s += joint(rig, "rcalf", 0.3f * std::max(0.0f, -r), 0, 0, 0, -0.9f, 0);
    s += joint(rig, "lfoot", 0, 0, 0, -rig.legX, footHeight(kLift * std::max(0.0f, -l), hip), -g.swing * l);
    s += joint(rig, "rfoot", 0, 0, 0, rig.legX, footHeight(kLift * std::max(0.0f, -r), hip), -g.swing * r);
    s += arms(rig, armSwing(g.swing), a);
  }
  return s;
}

// A one-shot motion: from u = 0 to 1 the hip goes from `from` to `to` (height, z) and pitches
// to `pitch` radians (rolls to `roll`); the legs fold as the hip comes down. A mech falls
// where it stands: its hip pitches and drops but does not travel, so a knock-down does not
// move it over the ground.
struct Canned {
  const char* name;
  int frames;
  float fromY, fromZ, toY, toZ, pitch, roll;
};
inline constexpr Canned kCanned[] = {
    {"fallf", 20, 2.0f, 0.0f, 0.6f, 0.0f, -1.4f, 0.0f},     {"fallb", 20, 2.0f, 0.0f, 0.6f, 0.0f, 1.3f, 0.0f},
    {"landf", 12, 1.4f, 0.0f, 2.0f, 0.0f, -0.2f, 0.0f},     {"landb", 12, 1.4f, 0.0f, 2.0f, 0.0f, 0.2f, 0.0f},
    {"getupf", 24, 0.6f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},     {"getupb", 24, 0.6f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},
    {"collapser", 18, 2.0f, 0.0f, 0.5f, 0.0f, 0.0f, -1.5f},
};

// Heights are given for a hip standing 2 units high and taken in proportion to the rig's stance.
inline std::string canned(const Canned& c, const Rig& r = kThrenn) {
  std::string s = std::string("; ") + r.name + "_" + c.name + ": a one-shot motion of the sample chassis.\n";
  const float k = r.stance / 2.0f;
  for (int f = 0; f < c.frames; ++f) {
    const float u = float(f) / float(c.frames - 1);
    const float e = u * u * (3 - 2 * u);
    const float y = k * (c.fromY + (c.toY - c.fromY) * e), z = c.fromZ + (c.toZ - c.fromZ) * e;
    // The fold of the legs follows the hip's height: 0 standing, 1 on the ground.
    const float fold = std::clamp((r.stance - y) / (1.4f * k), 0.0f, 1.0f);
    const bool getUp = c.fromY < c.toY && c.fromY < 1.0f;
    const float tilt = getUp ? (1 - e) : e;
    s += "Frame " + std::to_string(f) + "\n";
    s += joint(r, "hip", c.pitch * tilt, 0, c.roll * tilt, 0, y, z);
    s += joint(r, "torso", 0.3f * c.pitch * tilt, 0, 0, 0, r.torsoY, 0);
    s += joint(r, "lthigh", -0.9f * fold, 0, 0, -r.legX, -0.1f, 0);
    s += joint(r, "rthigh", -0.9f * fold, 0, 0, r.legX, -0.1f, 0);
    s += joint(r, "lcalf", 1.6f * fold, 0, 0, 0, -0.9f, 0);
    s += joint(r, "rcalf", 1.6f * fold, 0, 0, 0, -0.9f, 0);
    s += joint(r, "lfoot", 0, 0, 0, -r.legX, footHeight(0, y), 0);
    s += joint(r, "rfoot", 0, 0, 0, r.legX, footHeight(0, y), 0);
  }
  return s;
}

// The mobile field base's door script: its arms swing out and its covers slide apart from
// closed (the first frame) to open (the last); the field base samples it at its opening. The
// parts rest where the sample world puts them (data/sample/world.qrd).
inline std::string fieldBaseDoors() {
  std::string s = "; mobilehq: the field base's arms and covers from closed to open.\n";
  const int frames = 11;
  for (int f = 0; f < frames; ++f) {
    const float u = float(f) / float(frames - 1);
    s += "Frame " + std::to_string(f) + "\n";
    s += object("arm01", 0, 0, 1.1f * u, -7, 4, -10);
    s += object("arm02", 0, 0, -1.1f * u, 7, 4, -10);
    s += object("arm03", 0, 0, 1.1f * u, -7, 4, 10);
    s += object("arm04", 0, 0, -1.1f * u, 7, 4, 10);
    s += object("cover_left", 0, 0, 0, -4 - 4 * u, 5, 0);
    s += object("cover_right", 0, 0, 0, 4 + 4 * u, 5, 0);
    s += object("cover_middle", 0, 0, 0, 0, 5.5f + 2 * u, 0);
  }
  return s;
}

inline std::vector<std::pair<std::string, std::string>> all() {
  std::vector<std::pair<std::string, std::string>> v;
  for (const Rig& r : kRigs) {
    const std::string n = r.name;
    v.emplace_back(n + "_stand", stand(r));
    v.emplace_back(n + "_walk", walk(r));
    if (&r == &kRigs[0]) v.emplace_back("mobilehq", fieldBaseDoors());
    for (const Gait& g : kGaits) v.emplace_back(n + "_" + g.name, gait(g, r));
    for (const Canned& c : kCanned) v.emplace_back(n + "_" + c.name, canned(c, r));
  }
  return v;
}

// The distance the hip travels in one cycle of a gait script (0: none, or not a gait).
inline float cycleDistance(const std::string& name) {
  for (const Rig& r : kRigs) {
    const std::string n = std::string(r.name) + "_";
    if (name.compare(0, n.size(), n) != 0) continue;
    if (name == n + "walk") return 3.0f * r.scale;
    for (const Gait& g : kGaits)
      if (name == n + g.name) return g.stride * r.scale;
  }
  return 0;
}

}  // namespace motionsample
