// The OpenGL device's context: EGL's, or OSMesa's when EGL gives none (KORV3_GL_EGL=0 refuses
// EGL as a machine without it would), or none at all (KORV3_GL_OSMESA=0 refuses OSMesa too).
// Whichever serves draws the same known frame, pixel for pixel.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl/plGl.h"
#include "testSupport.h"

namespace {

// An environment variable set for the scope (null: unset), its earlier value back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* was = std::getenv(name);
    had_ = was != nullptr;
    if (had_) was_ = was;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, was_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string was_;
  bool had_ = false;
};

constexpr int kWidth = 64, kHeight = 48;

struct Format {
  const char* name;
  plGlPixelFormat pixel;
  uint16_t red, blue;
};
const Format k565{"565", {0xF800, 0x07E0, 0x001F}, 0xF800, 0x001F};
const Format k555{"555", {0x7C00, 0x03E0, 0x001F}, 0x7C00, 0x001F};

// The known frame: cleared blue, then one red triangle (8,8) (56,8) (8,40), read back.
std::vector<uint16_t> drawKnownFrame(const Format& f) {
  plGlClear(nullptr, true, f.blue, true);
  plGlSetState(PLGL_SHADE_FLAT, 1);
  const plGlVertex triangle[3] = {{8, 8, 0.5f, 1, 0xFFFF0000u, 0xFF000000u, 0, 0},
                                  {56, 8, 0.5f, 1, 0xFFFF0000u, 0xFF000000u, 0, 0},
                                  {8, 40, 0.5f, 1, 0xFFFF0000u, 0xFF000000u, 0, 0}};
  plGlDraw(PLGL_TRIANGLEFAN, triangle, 3);
  std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0x1234);
  plGlReadPixels(pixels.data(), kWidth * 2);
  return pixels;
}

// The frame as it must be: a pixel is red when its centre (half a pixel right of and below its
// whole coordinates) lies inside the triangle; no centre falls on its long edge.
std::vector<uint16_t> expectedFrame(const Format& f) {
  std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const bool inside = cx > 8 && cy > 8 && (cx - 8) / 48 + (cy - 8) / 32 < 1;
      pixels[static_cast<size_t>(y) * kWidth + x] = inside ? f.red : f.blue;
    }
  return pixels;
}

// The first pixel that differs, or "" when none does.
std::string firstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %04x, not %04x", i % kWidth, i / kWidth, got[i], want[i]);
      return text;
    }
  return "";
}

class GlContext : public testing::Test {
 protected:
  void SetUp() override {
    korv3test::pinLlvmpipe();
    plGlSelect("gl");
  }
  void TearDown() override {
    plGlClose();
    plGlSpareClose();
    plGlSelect(nullptr);
  }
};

// EGL's context and OSMesa's in turn in one process, OSMesa first and last: the device draws
// the known frame through each in both 16-bit formats, and says which context serves it.
TEST_F(GlContext, EachContextDrawsTheKnownFrame) {
  struct Case {
    const char* egl;  // KORV3_GL_EGL
    const Format& format;
    bool osmesa;  // OSMesa serves
  };
  const Case cases[] = {{"0", k565, true}, {nullptr, k565, false}, {"0", k555, true}, {nullptr, k555, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.osmesa ? "OSMesa " : "EGL ") + c.format.name);
    ScopedEnv egl("KORV3_GL_EGL", c.egl);
    plGlCaps caps;
    testing::internal::CaptureStdout();
    const bool opened = plGlOpen(kWidth, kHeight, c.format.pixel, &caps);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!opened) {
      if (!c.osmesa) continue;  // a machine without EGL: the OSMesa rows still count
      GTEST_SKIP() << "no OpenGL context can be made through OSMesa here";
    }
    EXPECT_EQ(caps.renderer.find(" through OSMesa") != std::string::npos, c.osmesa) << caps.renderer;
    EXPECT_EQ(out.find("through OSMesa") != std::string::npos, c.osmesa) << out;
    EXPECT_NE(caps.renderer.find("llvmpipe"), std::string::npos) << caps.renderer;
    EXPECT_EQ(firstDifference(drawKnownFrame(c.format), expectedFrame(c.format)), "");
    // A second frame on the same context: the entry points stay OSMesa's while it lives.
    EXPECT_EQ(firstDifference(drawKnownFrame(c.format), expectedFrame(c.format)), "");
    plGlClose();
  }
  EXPECT_EQ(plGlErrorCount(), 0);
}

// With EGL and OSMesa both refused no device is made, and the reports name both.
TEST_F(GlContext, NoContextAtAllIsReported) {
  ScopedEnv egl("KORV3_GL_EGL", "0");
  ScopedEnv osmesa("KORV3_GL_OSMESA", "0");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(plGlOpen(kWidth, kHeight, k565.pixel, nullptr));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(plGlIsOpen());
  EXPECT_NE(err.find("EGL's surfaceless platform (refused by KORV3_GL_EGL=0"), std::string::npos) << err;
  EXPECT_NE(err.find("no OpenGL 3.3 context through OSMesa either (refused"), std::string::npos) << err;
  // Nor a spare context; the picture stays as it was.
  std::vector<uint16_t> picture(16 * 8, 0x1234);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(plGlSpareDrawOver(
      picture.data(), 16, 8, 32, k565.pixel, [](void*) {}, nullptr));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(plGlSpareIsOpen());
  EXPECT_EQ(picture, std::vector<uint16_t>(16 * 8, 0x1234));
}

// The spare context through OSMesa: it draws over a picture, lives on between calls (a larger
// picture later), is current for the close hook, and gives way to the device.
TEST_F(GlContext, TheSpareContextFallsBackOnOsMesa) {
  ScopedEnv egl("KORV3_GL_EGL", "0");
  struct Rect {
    int x, y, w, h;
  };
  auto fillGreen = [](void* ctx) {
    const Rect& r = *static_cast<const Rect*>(ctx);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.w, r.h);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  };
  for (const int width : {16, 40}) {
    SCOPED_TRACE(width);
    const int height = 8;
    std::vector<uint16_t> picture(static_cast<size_t>(width) * height, 0x001F);
    Rect r{2, 0, 4, 8};  // GL's rows run bottom up: the whole height of columns 2..5
    testing::internal::CaptureStdout();
    const bool drawn = plGlSpareDrawOver(picture.data(), width, height, width * 2, k565.pixel, fillGreen, &r);
    testing::internal::GetCapturedStdout();
    if (!drawn) GTEST_SKIP() << "no OpenGL context can be made through OSMesa here";
    EXPECT_TRUE(plGlSpareIsOpen());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(picture[static_cast<size_t>(y) * width + x], x >= 2 && x < 6 ? 0x07E0 : 0x001F) << x << ", " << y;
  }
  std::string renderer;
  plGlSetCloseHook(
      [](void* ctx) {
        const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        *static_cast<std::string*>(ctx) = r ? r : "";
      },
      &renderer);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(plGlOpen(kWidth, kHeight, k565.pixel, nullptr));
  testing::internal::GetCapturedStdout();
  plGlSetCloseHook(nullptr, nullptr);
  EXPECT_FALSE(plGlSpareIsOpen());
  EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << "the spare was not current for the close hook";
  EXPECT_EQ(firstDifference(drawKnownFrame(k565), expectedFrame(k565)), "");
  EXPECT_EQ(plGlErrorCount(), 0);
}

}  // namespace
