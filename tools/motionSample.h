// The sample chassis' motions as .qan text: "threnn_stand" (a slight sway in place) and
// "threnn_walk" (one stride: the hip moves toward -z, the chassis' forward, while the legs
// swing). Shared by the motion tool and its test.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace motionsample {

inline constexpr float kStride = 3.0f;  // metres the hip travels in one walk cycle

// One frame's line for an object: Euler angles (x, y, z) and a translation.
inline std::string object(const char* name, float ax, float ay, float az, float tx, float ty, float tz) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "  Object %s\n    Scaling 1 1 1\n    Rotation %.5f %.5f %.5f\n    Translation %.5f %.5f %.5f\n", name,
                ax, ay, az, tx, ty, tz);
  return buf;
}

inline std::string stand() {
  std::string s = "; threnn_stand: the sample chassis standing, swaying a little.\n";
  const int frames = 12;
  for (int f = 0; f < frames; ++f) {
    const float a = 2.0f * 3.14159265f * float(f) / float(frames);
    s += "Frame " + std::to_string(f) + "\n";
    s += object("hip", 0, 0, 0.02f * std::sin(a), 0, 2.0f + 0.01f * std::sin(2 * a), 0);
    s += object("torso", 0.01f * std::sin(a), 0, 0, 0, 0.6f, 0);
    for (const char* leg : {"lthigh", "rthigh"}) s += object(leg, 0, 0, 0, leg[0] == 'l' ? -0.5f : 0.5f, -0.1f, 0);
    for (const char* calf : {"lcalf", "rcalf"}) s += object(calf, 0, 0, 0, 0, -0.9f, 0);
    for (const char* foot : {"lfoot", "rfoot"}) s += object(foot, 0, 0, 0, foot[0] == 'l' ? -0.5f : 0.5f, 0, 0);
  }
  return s;
}

inline std::string walk() {
  std::string s = "; threnn_walk: one stride of the sample chassis; forward is -z.\n";
  const int frames = 20;
  for (int f = 0; f < frames; ++f) {
    const float u = float(f) / float(frames);
    const float a = 2.0f * 3.14159265f * u;
    s += "Frame " + std::to_string(f) + "\n";
    s += object("hip", 0, 0, 0, 0, 2.0f + 0.05f * std::cos(2 * a), -kStride * u);
    s += object("torso", 0, 0.05f * std::sin(a), 0, 0, 0.6f, 0);
    s += object("lthigh", 0.4f * std::sin(a), 0, 0, -0.5f, -0.1f, 0);
    s += object("rthigh", -0.4f * std::sin(a), 0, 0, 0.5f, -0.1f, 0);
    s += object("lcalf", 0.3f * std::max(0.0f, -std::sin(a)), 0, 0, 0, -0.9f, 0);
    s += object("rcalf", 0.3f * std::max(0.0f, std::sin(a)), 0, 0, 0, -0.9f, 0);
    s += object("lfoot", 0, 0, 0, -0.5f, 0.1f * std::max(0.0f, -std::sin(a)), -0.8f * std::sin(a));
    s += object("rfoot", 0, 0, 0, 0.5f, 0.1f * std::max(0.0f, std::sin(a)), 0.8f * std::sin(a));
  }
  return s;
}

inline std::vector<std::pair<std::string, std::string>> all() {
  return {{"threnn_stand", stand()}, {"threnn_walk", walk()}};
}

}  // namespace motionsample
