// The same scripted run on the software rasteriser and on the 3-D device (the install options
// choosing an accelerator): the main menu, pilot screen, movie, briefing, a mission frame with
// its HUD and the pause screen. Each picture of the hardware path agrees with the software one
// by the mean absolute difference of the two after a small blur, within a bound per screen,
// and neither is an empty screen. With EGL refused the device's context is OSMesa's, and its
// pictures are the EGL device's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

#include "runTreeFixture.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int width = 0, height = 0;
  std::vector<float> px;  // r, g, b per pixel
};

// A binary PPM (P6, 8-bit) as the program's `picture` lines write it; empty when unreadable.
Rgb readPpm(const std::string& path) {
  Rgb p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255) return {};
  in.get();
  std::vector<unsigned char> bytes(static_cast<size_t>(p.width) * p.height * 3);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  p.px.assign(bytes.begin(), bytes.end());
  return p;
}

// A box blur of radius r (edges repeated): small shifts of an edge or a glyph weigh little.
Rgb blur(const Rgb& a, int r) {
  Rgb out = a;
  auto at = [&](const Rgb& p, int x, int y, int c) {
    x = x < 0 ? 0 : (x >= p.width ? p.width - 1 : x);
    y = y < 0 ? 0 : (y >= p.height ? p.height - 1 : y);
    return p.px[(static_cast<size_t>(y) * p.width + x) * 3 + c];
  };
  Rgb rows = a;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) {
        float s = 0;
        for (int d = -r; d <= r; ++d) s += at(a, x + d, y, c);
        rows.px[(static_cast<size_t>(y) * a.width + x) * 3 + c] = s / (2 * r + 1);
      }
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) {
        float s = 0;
        for (int d = -r; d <= r; ++d) s += at(rows, x, y + d, c);
        out.px[(static_cast<size_t>(y) * a.width + x) * 3 + c] = s / (2 * r + 1);
      }
  return out;
}

// Mean absolute difference per channel (0..255) after the blur over the rows [top, bottom)
// (bottom 0: to the last row); -1 when the sizes differ.
double blurredDifference(const Rgb& a, const Rgb& b, int top = 0, int bottom = 0) {
  if (a.width != b.width || a.height != b.height || a.px.empty()) return -1;
  if (bottom <= 0 || bottom > a.height) bottom = a.height;
  const Rgb x = blur(a, 2), y = blur(b, 2);
  double s = 0;
  const size_t from = static_cast<size_t>(top) * a.width * 3, to = static_cast<size_t>(bottom) * a.width * 3;
  for (size_t i = from; i < to; ++i) s += std::fabs(x.px[i] - y.px[i]);
  return to > from ? s / static_cast<double>(to - from) : -1;
}

// Paints the rectangle [left, right) x [top, bottom) of both pictures black.
void leaveOut(Rgb& a, Rgb& b, int left, int top, int right, int bottom) {
  for (Rgb* p : {&a, &b})
    for (int y = std::max(top, 0); y < std::min(bottom, p->height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, p->width); ++x)
        for (int c = 0; c < 3; ++c) p->px[(static_cast<size_t>(y) * p->width + x) * 3 + c] = 0;
}

// The share of pixels brighter than a dark grey.
double lit(const Rgb& a) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < a.px.size(); i += 3)
    if (a.px[i] > 32 || a.px[i + 1] > 32 || a.px[i + 2] > 32) ++n;
  return a.px.empty() ? 0 : static_cast<double>(n) / (a.px.size() / 3);
}

class BothPaths : public integrationtest::RunTreeTest {
 protected:
  // Plays the script with the install options given (and the environment's additions); the
  // pictures land in dir. command runs the program (by default the program itself).
  void playInto(uint32_t installOptions, const std::string& dir, const std::vector<std::string>& env = {},
                const std::vector<std::string>& command = {KORV3_PROGRAM}) {
    fs::remove_all(Home());
    fs::create_directories(Home());
    Install();
    const std::string reg = Home() + "/machine.reg";
    std::string text = korv3test::readFile(reg);
    const size_t at = text.find("dword:");
    ASSERT_NE(at, std::string::npos) << text;
    char value[16];
    std::snprintf(value, sizeof value, "%08x", installOptions);
    text.replace(at + 6, 8, value);
    korv3test::writeFile(reg, text);
    const std::string script = std::string(KORV3_TEST_DIR) + "/bothPaths.keys";
    std::vector<std::string> vars = {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script,
                                     "KORV3_EXIT_AFTER_FRAMES=200000"};
    vars.insert(vars.end(), env.begin(), env.end());
    ASSERT_EQ(integrationtest::run(command, bin_, vars), 0) << Log();
    fs::create_directories(dir);
    for (const char* name : kScreens) fs::rename(bin_ + "/" + name + ".ppm", dir + "/" + name + ".ppm");
  }
  static constexpr const char* kScreens[] = {"menu", "pilot", "movie", "briefing", "mission", "pause"};
};

// The pictures of both paths, made once for the tests of this file.
class BothPathsPictures : public BothPaths {
 protected:
  // false (the test skipped) when no 3-D device can be made here.
  bool play() {
    playInto(0xFF00, "software");
    EXPECT_NE(Log().find("Rendering: software rasteriser"), std::string::npos) << Log();
    playInto(0xFF01, "hardware");
    return Log().find("Rendering: hardware") != std::string::npos;
  }
  struct Screen {
    const char* name;
    int top, bottom;                // the rows compared (bottom 0: all)
    double bound;                   // the largest mean difference after the blur, 0..255
    double minLit;                  // the smallest share of lit pixels on both paths
    bool leaveOutByDesign = false;  // the mission HUD's parts that differ by design left out
  };
  // The screen's pictures in the folders first and second (of the runs playInto made).
  void compare(const Screen& s, const std::string& first = "software", const std::string& second = "hardware") {
    SCOPED_TRACE(s.name);
    Rgb sw = readPpm(first + "/" + std::string(s.name) + ".ppm");
    Rgb hw = readPpm(second + "/" + std::string(s.name) + ".ppm");
    if (s.leaveOutByDesign) {
      leaveOut(sw, hw, 615, 35, 795, 100);   // the weapon list's backdrop
      leaveOut(sw, hw, 660, 445, 760, 585);  // the side display
    }
    ASSERT_FALSE(sw.px.empty());
    ASSERT_FALSE(hw.px.empty());
    const double d = blurredDifference(sw, hw, s.top, s.bottom);
    RecordProperty(std::string(s.name) + "_difference", std::to_string(d));
    std::printf("%s: difference %.2f, lit %.3f / %.3f\n", s.name, d, lit(sw), lit(hw));
    EXPECT_GE(d, 0.0) << "the two pictures have one size";
    EXPECT_LE(d, s.bound);
    EXPECT_GE(lit(sw), s.minLit);
    EXPECT_GE(lit(hw), s.minLit) << "the hardware picture is not an empty screen";
  }
};

// The 2-D screens and movies whole; in the mission and on the pause screen over it, the band
// of the HUD above the horizon (radar, compass, clock, weapon list over the sky).
TEST_F(BothPathsPictures, TheHardwarePathShowsWhatTheSoftwarePathShows) {
  if (!play()) GTEST_SKIP() << "no 3-D device could be made here; the hardware path is not compared";
  const Screen screens[] = {
      // The band above the horizon holds the hills and the far mechs, drawn by two rasterisers.
      {"menu", 0, 0, 2.0, 0.05},    {"pilot", 0, 0, 2.0, 0.1},      {"movie", 0, 0, 2.0, 0.5},
      {"briefing", 0, 0, 2.0, 0.5}, {"mission", 0, 135, 12.0, 0.5}, {"pause", 0, 135, 12.0, 0.5},
  };
  for (const Screen& s : screens) compare(s);
}

// The whole mission frame, and the pause screen over it. Two parts of the HUD differ by design
// and are left out of both pictures (800 x 600): the weapon list's backdrop, translucent on the
// 3-D device and opaque in software, and the side display, which starts with the mech's camera
// view on the device and with its damage bars in software. The hills are filtered by the device
// and point-sampled in software; the enemies' fire may fall otherwise from run to run.
TEST_F(BothPathsPictures, TheWholeMissionFrameAgrees) {
  if (!play()) GTEST_SKIP() << "no 3-D device could be made here; the hardware path is not compared";
  compare({"mission", 0, 0, 12.0, 0.5, true});
  compare({"pause", 0, 0, 12.0, 0.5, true});
}

// EGL refused, as on a machine without it: the hardware path's context is OSMesa's, the log
// says so, and every picture (the HUD's parts that differ by design between the paths kept in)
// is the EGL device's: both are llvmpipe. The mission's enemies may fire otherwise from run to
// run, hence a bound above nothing there.
TEST_F(BothPathsPictures, WithoutEglTheDeviceDrawsThroughOsMesa) {
  playInto(0xFF01, "hardware");
  if (Log().find("Rendering: hardware") == std::string::npos)
    GTEST_SKIP() << "no 3-D device could be made here; the OSMesa pictures have nothing to agree with";
  playInto(0xFF01, "osmesa", {"KORV3_GL_EGL=0"});
  if (korv3test::readFile(bin_ + "/korv3.err").find("OSMesa cannot be loaded") != std::string::npos)
    GTEST_SKIP() << "no libOSMesa here";
  ASSERT_NE(Log().find("Rendering: hardware"), std::string::npos) << "the run drew in software";
  EXPECT_NE(Log().find("3-D device: drawing offscreen through OSMesa"), std::string::npos) << Log();
  EXPECT_NE(Log().find(" through OSMesa)"), std::string::npos) << "the Rendering line does not name OSMesa";
  const Screen screens[] = {
      {"menu", 0, 0, 0.5, 0.05},    {"pilot", 0, 0, 0.5, 0.1},   {"movie", 0, 0, 0.5, 0.5},
      {"briefing", 0, 0, 0.5, 0.5}, {"mission", 0, 0, 2.0, 0.5}, {"pause", 0, 0, 2.0, 0.5},
  };
  for (const Screen& s : screens) compare(s, "hardware", "osmesa");

  // EGL's library really missing: the program runs in a mount namespace of its own where the
  // file is empty (where such a namespace can be made; elsewhere this part is left out).
  const std::string unshare = fs::exists("/usr/bin/unshare") ? "/usr/bin/unshare" : "/bin/unshare";
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!egl) egl = dlopen("libEGL.so.1", RTLD_LAZY);
  link_map* map = nullptr;
  if (!egl || dlinfo(egl, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) {
    std::printf("EGL's library cannot be found to hide it: the run without it is left out\n");
    return;
  }
  const std::string hide = "mount --bind /dev/null " + fs::canonical(map->l_name).string();
  if (!fs::exists(unshare) || integrationtest::run({unshare, "-m", "/bin/sh", "-c", hide}, bin_) != 0) {
    std::printf("no mount namespace can be made here to hide EGL's library: the run without it is left out\n");
    return;
  }
  playInto(0xFF01, "nolibegl", {}, {unshare, "-m", "/bin/sh", "-c", hide + " && exec " KORV3_PROGRAM});
  EXPECT_NE(korv3test::readFile(bin_ + "/korv3.err").find("(no EGL library"), std::string::npos)
      << korv3test::readFile(bin_ + "/korv3.err");
  EXPECT_NE(Log().find(" through OSMesa)"), std::string::npos) << Log();
  for (const Screen& s : screens) compare(s, "hardware", "nolibegl");
}

// An accelerator installed but no GL context of any kind (EGL and OSMesa both refused): the
// game says so and plays on in software, its pictures those of the software path.
TEST_F(BothPathsPictures, WithNoGlContextAtAllTheGameDrawsInSoftware) {
  playInto(0xFF00, "software");
  playInto(0xFF01, "nocontext", {"KORV3_GL_EGL=0", "KORV3_GL_OSMESA=0"});
  EXPECT_NE(Log().find("Rendering: the 3-D device could not be opened; software rasteriser instead"), std::string::npos)
      << Log();
  EXPECT_NE(Log().find("Rendering: software rasteriser\n"), std::string::npos) << Log();
  const std::string err = korv3test::readFile(bin_ + "/korv3.err");
  EXPECT_NE(err.find("no OpenGL 3.3 context through OSMesa either"), std::string::npos) << err;
  const Screen screens[] = {
      {"menu", 0, 0, 0.5, 0.05},    {"pilot", 0, 0, 0.5, 0.1},   {"movie", 0, 0, 0.5, 0.5},
      {"briefing", 0, 0, 0.5, 0.5}, {"mission", 0, 0, 2.0, 0.5}, {"pause", 0, 0, 2.0, 0.5},
  };
  for (const Screen& s : screens) compare(s, "software", "nocontext");
}

}  // namespace
