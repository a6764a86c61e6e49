// The sample chassis' death animations as animation source text (data/sample/anims.qrd
// documents the format), compiled after every world kind's own animations and those of the
// pieces the worlds share. A chassis finds its four by name: "<chassis>_disable" (it collapses
// where it stands), "<chassis>_fwd_disable" (it falls forwards, running or in the air),
// "<chassis>_back_disable" (it falls backwards, running backwards) and "<chassis>_destroy" (it
// is blown apart), and in network and instant-action games the same four named with "m"
// ("<chassis>_mdisable", "<chassis>_fwd_mdisable", ...).
// Each bursts the effect table's fireballs and sparks about the torso with the explosions'
// sounds, timed to the fall: the points are the torso's plus an offset given for the threnn and
// scaled to the chassis' size. The animations are bound at load to the shared pieces' hidden
// "mech_death" tree (a "torso" under it), and at a death to the dying mech's own tree.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "motionSample.h"

namespace deathsample {

// One burst of a death: `after` seconds after the burst before it, a fireball (or a spark) at
// the torso plus (x, y, z) metres, with the large or the small explosion's sound or none.
struct Burst {
  float after;
  bool spark;
  float x, y, z;
  int sound;  // 0 none, 1 the small explosion's, 2 the large one's
};

struct Death {
  const char* kind;  // the name's part after the chassis: "disable", "fwd_disable", ...
  const char* what;  // the comment's words
  std::vector<Burst> bursts;
};

inline const std::vector<Death>& deaths() {
  static const std::vector<Death> d = {
      {"disable",
       "sparks, then fireballs over the torso as it collapses and one where it lands",
       {{0, true, 0, 1, 0, 1},
        {0.3f, false, 1.5f, 2, 0, 0},
        {0.3f, false, -1.5f, 1, 1, 2},
        {0.25f, false, 0, 3, -1, 0},
        {0.35f, false, 0, -1, 0, 1},
        {0.3f, true, 0, 0, 0, 0}}},
      {"fwd_disable",
       "a fireball at once and more as it pitches over",
       {{0, true, 0, 1, 0, 1},
        {0.15f, false, 0, 1.5f, 0, 2},
        {0.3f, false, 1, -1, -1, 0},
        {0.3f, false, -1, -2, 1, 1},
        {0.3f, true, 0, -2, 0, 0}}},
      {"back_disable",
       "a fireball at once and more as it topples backwards",
       {{0, true, 0, 1, 0, 1},
        {0.15f, false, 0, 1.5f, 0, 2},
        {0.3f, false, -1, -1, 1, 0},
        {0.3f, false, 1, -2, 2, 1},
        {0.3f, true, 0, -2, 1, 0}}},
      {"destroy",
       "three fireballs at once, two more and a last one low",
       {{0, false, 0, 1, 0, 2},
        {0, false, 2, 3, 1, 0},
        {0, false, -2, 2, -1, 0},
        {0.2f, false, 1, -2, -2, 1},
        {0, false, -1, 4, 2, 0},
        {0.3f, false, 0, -4, 0, 1},
        {0.4f, true, 0, 1, 0, 0}}},
  };
  return d;
}

// One death's definition for a chassis whose rig scales it, under its full name.
inline std::string definition(const std::string& name, const Death& d, float scale) {
  char buf[256];
  std::string s = "  ; " + name + ": " + d.what + ".\n";
  s += "  (\"" + name +
       "\" root \"mech_death\" nodes (\"torso\") effects (\"explosion\" \"spark\")"
       " sounds (\"snd_expl_small\" \"snd_expl_large\")\n   sequence (\"burn\" events (";
  for (size_t i = 0; i < d.bursts.size(); ++i) {
    const Burst& b = d.bursts[i];
    std::snprintf(buf, sizeof buf, "%s(SPAWN_EFFECT time %.2f effect %d node 1 offset (%.2f %.2f %.2f))",
                  i ? "\n                            " : "", b.after, b.spark ? 2 : 1, b.x * scale, b.y * scale,
                  b.z * scale);
    s += buf;
    if (b.sound) {
      std::snprintf(buf, sizeof buf, " (PLAY_SOUND sound %d node 1)", b.sound);
      s += buf;
    }
  }
  return s + ")))\n";
}

// The whole source: every sample chassis' eight deaths.
inline std::string text() {
  std::string s =
      "; The sample chassis' death animations, written by tools/deathData (tools/deathSample.h).\n\nANIMATIONS (\n";
  for (const motionsample::Rig& r : motionsample::kRigs) {
    const float scale = r.scale / motionsample::kThrennScale;
    for (const Death& d : deaths()) {
      const std::string kind = d.kind;
      // The network games' name has an "m" before the last word ("fwd_disable": "fwd_mdisable").
      const size_t cut = kind.rfind('_') + 1;  // 0 without a '_'
      const std::string m = kind.substr(0, cut) + "m" + kind.substr(cut);
      for (const std::string& k : {kind, m}) s += definition(std::string(r.name) + "_" + k, d, scale);
    }
  }
  return s + ")\n";
}

}  // namespace deathsample
