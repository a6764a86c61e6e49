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

// Textures of one size share the device's storage and draw together, with polygons without a
// texture between them: each column of the frame shows what its own polygon asks for, a texture
// made in a deleted one's place shows its own texels, and a polygon without a texture keeps its
// own alpha where blending takes it and its own colour under "texture alone".
TEST_F(GlContext, TexturesSharingStorageAndNoneBetweenThemDrawEachTheirOwn) {
  testing::internal::CaptureStdout();
  const bool opened = plGlOpen(kWidth, kHeight, k565.pixel, nullptr);
  testing::internal::GetCapturedStdout();
  if (!opened) GTEST_SKIP() << "no OpenGL context can be made here";
  auto texture = [](int side, uint16_t texel) {
    const uint32_t t = plGlCreateTexture(side, side, PLGL_TEX_565);
    const std::vector<uint16_t> texels(static_cast<size_t>(side) * side, texel);
    plGlLoadTexture(t, texels.data(), side * 2);
    return t;
  };
  const uint32_t red = texture(4, 0xF800), green = texture(4, 0x07E0), blue = texture(8, 0x001F);
  ASSERT_TRUE(red && green && blue);
  plGlClear(nullptr, true, 0x001F, true);
  // A quad over column `col` (8 pixels wide) in the vertex colour given.
  auto column = [](int col, uint32_t color) {
    const float l = col * 8.0f, r = l + 8, t = 8, b = 40;
    const plGlVertex quad[4] = {{l, t, 0.5f, 1, color, 0xFF000000u, 0, 0},
                                {r, t, 0.5f, 1, color, 0xFF000000u, 1, 0},
                                {r, b, 0.5f, 1, color, 0xFF000000u, 1, 1},
                                {l, b, 0.5f, 1, color, 0xFF000000u, 0, 1}};
    plGlDraw(PLGL_TRIANGLEFAN, quad, 4);
  };
  plGlSetState(PLGL_ALPHA_OP, 1);
  plGlSetTexture(red);
  column(0, 0xFFFFFFFFu);
  plGlSetTexture(0);
  column(1, 0xFFFFFF00u);  // yellow
  plGlSetTexture(green);
  column(2, 0xFF808080u);  // the texel halved
  plGlSetTexture(0);
  column(3, 0xFF00FFFFu);  // cyan
  plGlSetTexture(blue);
  column(4, 0xFFFFFFFFu);
  plGlDeleteTexture(red);
  const uint32_t magenta = texture(4, 0xF81F);
  plGlSetTexture(magenta);
  column(5, 0xFFFFFFFFu);
  // Half-transparent white blended over the blue clear, the texture's alpha op "texture alone".
  plGlSetTexture(0);
  plGlSetState(PLGL_ALPHA_BLEND, 1);
  column(6, 0x80FFFFFFu);
  plGlSetState(PLGL_ALPHA_BLEND, 0);
  // "Texture alone" for the colour too: a polygon without one shows its own.
  plGlSetTexture(green);
  plGlSetState(PLGL_COLOR_OP, 1);
  plGlSetTexture(0);
  column(7, 0xFFFF0000u);
  std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  plGlReadPixels(pixels.data(), kWidth * 2);
  struct Want {
    int r, g, b;  // 5-6-5 channels
  };
  const Want want[8] = {{31, 0, 0}, {31, 63, 0}, {0, 32, 0},   {0, 63, 31},
                        {0, 0, 31}, {31, 0, 31}, {16, 32, 31}, {31, 0, 0}};
  for (int col = 0; col < 8; ++col)
    for (int y : {9, 24, 38})
      for (int x : {col * 8 + 1, col * 8 + 6}) {
        const uint16_t p = pixels[static_cast<size_t>(y) * kWidth + x];
        const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        // A channel a texel or colour of 128 halves may round either way.
        EXPECT_TRUE(std::abs(r - want[col].r) <= 1 && std::abs(g - want[col].g) <= 1 && std::abs(b - want[col].b) <= 1)
            << "column " << col << " pixel (" << x << ", " << y << ") is " << r << " " << g << " " << b;
      }
  for (uint32_t t : {green, blue, magenta}) plGlDeleteTexture(t);
  EXPECT_EQ(plGlErrorCount(), 0);
}

}  // namespace
