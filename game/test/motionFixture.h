// Procedural body scripts for the motion tests, as .qan text.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace motionfixture {

// A procedural body script: the hip moves `stride` toward -z over the frames while the feet
// swing opposite each other. The left foot's rearmost key is `rearKey`. `skip` names a track
// left out; the extra tracks are written as given.
struct ScriptSpec {
  int frames = 20;
  float stride = 3.0f;
  int rearKey = 0;
  const char* skip = "";
  float lfootX = -0.5f, rfootX = 0.5f;
  std::vector<std::string> extra = {};
};

inline std::string object(const std::string& name, float ax, float tx, float ty, float tz) {
  char buf[256];
  std::snprintf(buf, sizeof buf, " Object %s Scaling 1 1 1 Rotation %.6f 0 0 Translation %.6f %.6f %.6f\n",
                name.c_str(), ax, tx, ty, tz);
  return buf;
}

inline std::string script(const ScriptSpec& s) {
  std::string out;
  for (int f = 0; f < s.frames; ++f) {
    const float u = float(f) / float(s.frames);
    // The left foot is rearmost (smallest z) at rearKey.
    const float a = 2.0f * 3.14159265f * (float(f - s.rearKey) / float(s.frames));
    out += "Frame " + std::to_string(f) + "\n";
    auto add = [&](const std::string& n, float ax, float tx, float ty, float tz) {
      if (n != s.skip) out += object(n, ax, tx, ty, tz);
    };
    add("hip", 0, 0, 2.0f, -s.stride * u);
    add("torso", 0.1f * u, 0, 0.6f, 0);
    add("lfoot", 0.2f * std::sin(a), s.lfootX, 0.1f * std::max(0.0f, std::sin(a)), -0.8f * std::cos(a));
    add("rfoot", -0.2f * std::sin(a), s.rfootX, 0.1f * std::max(0.0f, -std::sin(a)), 0.8f * std::cos(a));
    for (const auto& e : s.extra) add(e, 0.05f * float(f), e[0] == 'l' ? -1.0f : 1.0f, float(f), 0);
  }
  return out;
}

}  // namespace motionfixture
