// KORV3_BENCH_OWN_MAIN
// render_vs_llvmpipe: the software rasteriser against Mesa's llvmpipe (through OSMesa, into an
// RGB565 buffer), drawing the same screen-space triangles in one run: textured, fogged, about
// a fifth translucent, depth-tested. Each renderer draws on one thread and on every core the
// process may run on (its affinity mask: under taskset, the cores given; ours in row bands).
// Prints per scene the median frame time of each, Mpix/s, Mtri/s, the ratios, the share of
// pixels that agree within (2, 4, 2) levels, and the pixels where our banded picture differs
// from our one-thread picture (it must not).
//
// The generated scenes come in two variants: depth intervals kept apart wherever triangles
// overlap (as before), and with about a third of the triangles given any depth, so that they
// pass through their neighbours. A span buffer settles each pair of overlapping spans with one
// decision where a depth buffer decides per pixel, so the crossing variants print their
// agreement without a bound. A magnified one-texel checker scene shows texel-mapping errors
// that smooth textures would hide; it is drawn with the perspective corrected at every pixel
// (as llvmpipe does), so that any texel that differs is a mapping error.
//
//   render_vs_llvmpipe            the 640 x 480 scenes, timed; exits 1 when a scene without
//                                 crossings agrees on less than 99.5% of its pixels or the
//                                 banded picture differs from the one-thread one
//   render_vs_llvmpipe --check    a small scene, pictures only: exit 0 when they agree on
//                                 at least 99.5% of the pixels and the banded picture equals
//                                 the one-thread one (the CTest test); both pictures are
//                                 written as PPM files when they do not, or when
//                                 KORV3_RVL_DUMP is set
//   render_vs_llvmpipe --dump     the timed run, writing each scene's two pictures
//   render_vs_llvmpipe --ours N [F]  only our rasteriser on scene N (0..6), F frames (200)
//   render_vs_llvmpipe --agree N  pictures only of scene N: our one thread against llvmpipe's
//
// llvmpipe runs in child processes, once on one thread (LP_NUM_THREADS=0) and once on every
// core of the mask: its thread count is read once per process.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "qImage.h"
#include "qRandom.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

constexpr int kTextures = 4;         // the smooth textures the generated scenes choose from
constexpr int kChecker = kTextures;  // and a one-texel checker, the last layer
constexpr int kLayers = kTextures + 1;
constexpr int kTexSize = 256;
constexpr float kOpacity = 0.5f;

// ---- scenes ------------------------------------------------------------------------------------

struct Tri {
  qRndrVertex v[3];
  qVec2 uv[3];
  float fog[3];
  int texture;
  bool translucent;
};

struct Scene {
  std::string name;
  int width, height;
  std::vector<Tri> opaque;
  std::vector<Tri> translucent;  // farthest first (vertex 0's w, smallest first)
  double area = 0;               // pixels covered by all triangles together
  // Drawn with the perspective corrected at every pixel (the checker): every run of the span
  // routines is one pixel long, so translucent pixels are blended one by one, each with its
  // own texel, and no pair shares one.
  bool everyPixel = false;
  size_t triangles() const { return opaque.size() + translucent.size(); }
};

float frand() { return static_cast<float>(qRand()) / 32768.0f; }

// How a scene is generated beyond its size.
struct Variant {
  bool crossing = false;  // about a third of the triangles take any depth interval
  bool checker = false;   // every triangle shows the checker, magnified 3 to 7 times
};

// A scene of count triangles of mean area meanArea at random places, each with its own
// depth interval chosen so that no two triangles whose boxes overlap can pass through each
// other (a span buffer settles a pair of spans with one decision; a depth buffer per pixel);
// in the crossing variant a third of them skip that choice.
Scene makeScene(const char* name, int width, int height, int count, float meanArea, uint32_t seed,
                Variant variant = {}) {
  qSRand(seed);
  Scene s{name, width, height, {}, {}, 0, variant.checker};
  constexpr int kCell = 32;
  const int gw = (width + 2 * kCell) / kCell + 2, gh = (height + 2 * kCell) / kCell + 2;
  struct Placed {
    float x0, y0, x1, y1, lo, hi;  // box and log-depth interval
  };
  std::vector<Placed> placed;
  std::vector<std::vector<int>> grid(static_cast<size_t>(gw) * gh);
  const float logNear = std::log(1.0f), logFar = std::log(0.04f);  // w from 0.04 to 1
  std::vector<Tri> all;
  for (int i = 0; i < count; ++i) {
    const float area = meanArea * std::exp((frand() - 0.5f) * 1.6f) / 1.1f;
    const float r = std::sqrt(area / 1.299f);
    const float cx = -r * 0.5f + frand() * (static_cast<float>(width) + r);
    const float cy = -r * 0.5f + frand() * (static_cast<float>(height) + r);
    const float turn = frand() * 6.2831853f;
    Tri t{};
    float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
    for (int k = 0; k < 3; ++k) {
      const float a = turn + static_cast<float>(k) * 2.0943951f + (frand() - 0.5f) * 0.6f;
      const float rr = r * (0.8f + 0.4f * frand());
      // Vertices on a 1/256-pixel grid, as both rasterisers see them alike.
      const float x = std::round((cx + rr * std::cos(a)) * 256.0f) / 256.0f;
      const float y = std::round((cy - rr * std::sin(a)) * 256.0f) / 256.0f;
      t.v[k] = {x, y, 0.0f};
      bx0 = std::min(bx0, x);
      by0 = std::min(by0, y);
      bx1 = std::max(bx1, x);
      by1 = std::max(by1, y);
    }
    // The cells the box touches, and a depth interval free of those of its neighbours.
    const int c0 = std::clamp(static_cast<int>(std::floor(bx0 / kCell)) + 2, 0, gw - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor(bx1 / kCell)) + 2, 0, gw - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor(by0 / kCell)) + 2, 0, gh - 1);
    const int r1 = std::clamp(static_cast<int>(std::floor(by1 / kCell)) + 2, 0, gh - 1);
    std::vector<int> near;
    for (int gy = r0; gy <= r1; ++gy)
      for (int gx = c0; gx <= c1; ++gx)
        for (int j : grid[static_cast<size_t>(gy) * gw + gx]) {
          const Placed& p = placed[j];
          if (p.x0 <= bx1 && bx0 <= p.x1 && p.y0 <= by1 && by0 <= p.y1) near.push_back(j);
        }
    float span = 0.05f + 0.15f * frand();  // log-depth extent: up to a fifth deeper at one end
    float lo = 0, hi = 0;
    bool found = false;
    const bool anyDepth = variant.crossing && qRand() % 3 == 0;
    for (int attempt = 0; attempt < 200 && !found; ++attempt) {
      if (attempt % 40 == 39) span *= 0.5f;
      lo = logFar + frand() * (logNear - logFar - span);
      hi = lo + span;
      found = true;
      if (anyDepth) break;
      for (int j : near)
        if (placed[j].lo < hi + 0.002f && lo < placed[j].hi + 0.002f) {
          found = false;
          break;
        }
    }
    if (!found) continue;
    placed.push_back({bx0, by0, bx1, by1, lo, hi});
    for (int gy = r0; gy <= r1; ++gy)
      for (int gx = c0; gx <= c1; ++gx)
        grid[static_cast<size_t>(gy) * gw + gx].push_back(static_cast<int>(placed.size()) - 1);
    // Depths at the vertices within the interval; texture coordinates at 0.5 to 1.2 texels
    // per pixel, turned; fog rising with distance.
    const float texels = variant.checker ? 0.15f + 0.2f * frand() : 0.5f + 0.7f * frand();
    const float phi = frand() * 6.2831853f, cphi = std::cos(phi), sphi = std::sin(phi);
    const float ou = frand(), ov = frand();
    t.texture = qRand() % kTextures;
    if (variant.checker) t.texture = kChecker;
    for (int k = 0; k < 3; ++k) {
      const float w = std::exp(lo + frand() * span);
      t.v[k].w = w;
      const float x = t.v[k].x, y = t.v[k].y;
      t.uv[k] = {ou + (x * cphi - y * sphi) * texels / kTexSize, ov + (x * sphi + y * cphi) * texels / kTexSize};
      t.fog[k] = std::clamp((0.3f - w) / 0.22f * 255.0f, 0.0f, 255.0f);
    }
    t.translucent = qRand() % 5 == 0;
    const float ax = t.v[1].x - t.v[0].x, ay = t.v[1].y - t.v[0].y, bx = t.v[2].x - t.v[0].x, by = t.v[2].y - t.v[0].y;
    s.area += std::fabs(ax * by - ay * bx) / 2.0;
    (t.translucent ? s.translucent : s.opaque).push_back(t);
  }
  std::stable_sort(s.translucent.begin(), s.translucent.end(),
                   [](const Tri& a, const Tri& b) { return a.v[0].w < b.v[0].w; });
  return s;
}

// Smooth tiling textures (5-6-5): neighbouring texels differ by a level or two, so a sample
// taken a texel aside still agrees; across the texture the colours span most of the range.
std::vector<uint16_t> makeTexture(int index) {
  std::vector<uint16_t> t(static_cast<size_t>(kTexSize) * kTexSize);
  if (index == kChecker) {
    // One-texel squares of two far-apart colours.
    for (int y = 0; y < kTexSize; ++y)
      for (int x = 0; x < kTexSize; ++x) t[static_cast<size_t>(y) * kTexSize + x] = (x + y) & 1 ? 0xE71C : 0x18E3;
    return t;
  }
  const float k = 6.2831853f / 64.0f;
  for (int y = 0; y < kTexSize; ++y)
    for (int x = 0; x < kTexSize; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float ph = static_cast<float>(index) * 1.7f;
      const int r = static_cast<int>(std::lround(15.5f + 7.0f * std::sin(k * fx + ph) + 3.0f * std::cos(k * fy)));
      const int g = static_cast<int>(
          std::lround(31.5f + 13.0f * std::sin(k * (fx + fy) + 2.0f * ph) + 6.0f * std::cos(k * fy - ph)));
      const int b =
          static_cast<int>(std::lround(15.5f + 7.0f * std::cos(k * (fx - fy) + ph) + 3.0f * std::sin(k * fx)));
      t[static_cast<size_t>(y) * kTexSize + x] =
          static_cast<uint16_t>((std::clamp(r, 0, 31) << 11) | (std::clamp(g, 0, 63) << 5) | std::clamp(b, 0, 31));
    }
  return t;
}

constexpr float kFogRgb[3] = {0.55f, 0.62f, 0.72f};

// ---- our rasteriser ---------------------------------------------------------------------------------

struct Ours {
  std::vector<uint16_t> pixels;
  std::vector<std::vector<uint16_t>> texels;
  Image images[kLayers]{};
  TextureEntry entries[kLayers]{};
  int width, height;

  // threads: the threads that draw (1: the one-thread path). everyPixel: the perspective
  // corrected at every pixel (the adaptive correction's range set to one pixel) instead of
  // every 16 to 64 pixels.
  Ours(int w, int h, int threads, bool everyPixel = false) : pixels(static_cast<size_t>(w) * h), width(w), height(h) {
    qRndrSetRenderThreads(threads);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qImgInit(nullptr, 0);
    qRndrInit();
    qRndrSetGfxFlags(nullptr, QRNDR_GFX_LIGHTING | QRNDR_GFX_TRANSPARENCY | QRNDR_GFX_PERSPECTIVE);
    const qRndrRect rect{0, 0, w, h};
    qRndrSetTarget(pixels.data(), &rect, 16, w * 2);
    qRndrOpen();
    qRndrSpanBufferOpen(h);
    if (everyPixel) SetPerspectiveAdaptiveCorrection(1, 1, 0.1f);
    float fog[3] = {kFogRgb[0], kFogRgb[1], kFogRgb[2]};
    qRndrSetFogColor(fog);
    qRndrUseFogColor();
    texels.reserve(kLayers);
    for (int i = 0; i < kLayers; ++i) {
      texels.push_back(makeTexture(i));
      Image& im = images[i];
      qImgSetSize(&im, kTexSize, kTexSize);
      qImgSetFlags(&im, QIMG_TWO_BYTES);
      qImgSetPixels(&im, texels.back().data(), nullptr);
      qRndrSetupTexture(&im);
      entries[i].image = &im;
      entries[i].state = 1;
    }
  }
  ~Ours() {
    qRndrShutdown();
    qImgShutdown();
    qRndrSetRenderThreads(0);
  }

  void draw(const Scene& s) {
    // The clear as the game's frames have it: each band fills its own rows before it draws them.
    qRndrFillAtReset(0x0841);
    qRndrSpanBufferReset();
    qRndrSelectShadeLevel(nullptr, 0.0f);
    for (const Tri& t : s.opaque) {
      TextureEntry* e = &entries[t.texture];
      if (t.fog[0] > 0.0f || t.fog[1] > 0.0f || t.fog[2] > 0.0f)
        qRndrQueueTexturedShaded(t.v, nullptr, t.v, t.uv, t.fog, 255, 3, e, 0, 0);
      else
        qRndrQueueTextured(t.v, nullptr, t.v, t.uv, 3, e, 1.0f, 0);
    }
    // The in-game queue holds 350 polygons; the benchmark's are already farthest first.
    const int alpha = static_cast<int>(kOpacity * 255.0f);
    for (const Tri& t : s.translucent)
      qRndrDrawTranslucentTexturedPolygon(&entries[t.texture], t.v, nullptr, t.v, t.uv, 3, alpha, -1);
    qRndrSettle();  // the frame is whole when the call returns
  }
};

// ---- llvmpipe ------------------------------------------------------------------------------------

#define GLFN(type, name) type name = reinterpret_cast<type>(OSMesaGetProcAddress(#name))

const char* kVertexShader = R"(#version 130
in vec4 position;
in vec3 texcoord;     // u, v, layer
in float fog;
out vec3 uvl;
noperspective out float fogAmount;
void main() {
  gl_Position = position;
  uvl = texcoord;
  fogAmount = fog;
}
)";

// The same shading as the span routines: 5-6-5 texels; fog in 32 steps toward the fog colour,
// each channel (texel x k + colour x (31 - k)) / 32 rounded down; translucent pixels blended
// in aligned pairs that share the texel of the pair's first (even) pixel, as the blend
// routines fetch one texel per pair (not where every run is one pixel long: each pixel alone).
const char* kFragmentShader = R"(#version 130
uniform sampler2DArray textures;
uniform vec3 fogColour;   // in 5-6-5 levels
uniform float opacity;
uniform bool pairs;       // translucent pixel pairs share a texel
in vec3 uvl;
noperspective in float fogAmount;
void main() {
  vec2 pairStep = dFdx(uvl.xy);
  vec3 at = uvl;
  if (pairs && opacity < 1.0 && mod(floor(gl_FragCoord.x), 2.0) == 1.0) at.xy -= pairStep;
  vec3 t = floor(texture(textures, at).rgb * vec3(31.0, 63.0, 31.0) + 0.5);
  vec3 c = t;
  if (fogAmount >= 8.0) {
    float k = min(floor((256.0 - fogAmount) / 8.0), 31.0);
    c = floor((t * k + fogColour * (31.0 - k)) / 32.0);
  }
  gl_FragColor = vec4(c / vec3(31.0, 63.0, 31.0), opacity);
}
)";

struct GlResult {
  std::vector<double> frameMs;
  std::vector<uint16_t> pixels;
  bool ok = false;
};

// Renders the scene frames times with llvmpipe in this process; the picture is top row first.
GlResult renderGl(const Scene& s, int frames, int warmup) {
  GlResult out;
  const int attribs[] = {OSMESA_FORMAT,
                         OSMESA_RGB_565,
                         OSMESA_DEPTH_BITS,
                         24,
                         OSMESA_PROFILE,
                         OSMESA_COMPAT_PROFILE,
                         OSMESA_CONTEXT_MAJOR_VERSION,
                         3,
                         0};
  OSMesaContext ctx = OSMesaCreateContextAttribs(attribs, nullptr);
  if (!ctx) return out;
  std::vector<uint16_t> buffer(static_cast<size_t>(s.width) * s.height);
  if (!OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_SHORT_5_6_5, s.width, s.height)) {
    OSMesaDestroyContext(ctx);
    return out;
  }
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  GLFN(PFNGLCREATESHADERPROC, glCreateShader);
  GLFN(PFNGLSHADERSOURCEPROC, glShaderSource);
  GLFN(PFNGLCOMPILESHADERPROC, glCompileShader);
  GLFN(PFNGLGETSHADERIVPROC, glGetShaderiv);
  GLFN(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog);
  GLFN(PFNGLCREATEPROGRAMPROC, glCreateProgram);
  GLFN(PFNGLATTACHSHADERPROC, glAttachShader);
  GLFN(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
  GLFN(PFNGLLINKPROGRAMPROC, glLinkProgram);
  GLFN(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
  GLFN(PFNGLUSEPROGRAMPROC, glUseProgram);
  GLFN(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
  GLFN(PFNGLUNIFORM1IPROC, glUniform1i);
  GLFN(PFNGLUNIFORM1FPROC, glUniform1f);
  GLFN(PFNGLUNIFORM3FPROC, glUniform3f);
  GLFN(PFNGLGENBUFFERSPROC, glGenBuffers);
  GLFN(PFNGLBINDBUFFERPROC, glBindBuffer);
  GLFN(PFNGLBUFFERDATAPROC, glBufferData);
  GLFN(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
  GLFN(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
  GLFN(PFNGLTEXIMAGE3DPROC, glTexImage3D);
  GLFN(PFNGLBLENDCOLORPROC, glBlendColor);
  if (!glCreateShader || !glTexImage3D || !glBlendColor) return out;

  auto compile = [&](GLenum kind, const char* text) {
    const GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint okay = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &okay);
    if (!okay) {
      char log[2048];
      glGetShaderInfoLog(sh, sizeof log, nullptr, log);
      std::fprintf(stderr, "render_vs_llvmpipe: shader: %s\n", log);
    }
    return sh;
  };
  const GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexShader));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentShader));
  glBindAttribLocation(program, 0, "position");
  glBindAttribLocation(program, 1, "texcoord");
  glBindAttribLocation(program, 2, "fog");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return out;
  glUseProgram(program);

  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D_ARRAY, tex);
  std::vector<uint16_t> layers;
  for (int i = 0; i < kLayers; ++i) {
    const std::vector<uint16_t> t = makeTexture(i);
    layers.insert(layers.end(), t.begin(), t.end());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGB565, kTexSize, kTexSize, kLayers, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
               layers.data());
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glUniform1i(glGetUniformLocation(program, "textures"), 0);
  // The fog colour's record keeps round(c x 255) cut to the channel's bits.
  auto level = [](float c, float bits) { return std::floor(std::floor(c * 255.0f + 0.5f) / bits); };
  glUniform3f(glGetUniformLocation(program, "fogColour"), level(kFogRgb[0], 8.0f), level(kFogRgb[1], 4.0f),
              level(kFogRgb[2], 8.0f));
  const GLint opacityAt = glGetUniformLocation(program, "opacity");
  glUniform1i(glGetUniformLocation(program, "pairs"), s.everyPixel ? 0 : 1);

  // Clip coordinates whose perspective divide gives the screen point, w the inverse depth:
  // depth (window) = 1 - w, so nearer is smaller.
  std::vector<float> vertices;
  auto push = [&](const Tri& t) {
    for (int k = 0; k < 3; ++k) {
      const float w = t.v[k].w, cw = 1.0f / w;
      const float nx = 2.0f * t.v[k].x / static_cast<float>(s.width) - 1.0f;
      const float ny = 1.0f - 2.0f * t.v[k].y / static_cast<float>(s.height);
      const float nz = 1.0f - 2.0f * w;
      const float f[8] = {nx * cw, ny * cw, nz * cw, cw, t.uv[k].x, t.uv[k].y, static_cast<float>(t.texture), t.fog[k]};
      vertices.insert(vertices.end(), f, f + 8);
    }
  };
  for (const Tri& t : s.opaque) push(t);
  for (const Tri& t : s.translucent) {
    Tri u = t;
    for (float& f : u.fog) f = 0.0f;  // translucent polygons are not fogged
    push(u);
  }
  GLuint vbo = 0;
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               GL_STATIC_DRAW);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(16));
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(28));
  for (int i = 0; i < 3; ++i) glEnableVertexAttribArray(static_cast<GLuint>(i));

  glViewport(0, 0, s.width, s.height);
  glDisable(GL_DITHER);
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_LESS);
  // The translucent spans blend pairs of pixels by w / 32 toward the texel and (31 - w) / 32
  // from what is there, w = opacity >> 3: the same factors here.
  const int weight = static_cast<int>(kOpacity * 255.0f) >> 3;
  glBlendFunc(GL_SRC_ALPHA, GL_CONSTANT_ALPHA);
  glBlendColor(0.0f, 0.0f, 0.0f, static_cast<float>(31 - weight) / 32.0f);
  glClearColor(1.0f / 31.0f, 2.0f / 63.0f, 1.0f / 31.0f, 1.0f);
  glClearDepth(1.0);
  const GLsizei opaqueCount = static_cast<GLsizei>(s.opaque.size() * 3);
  const GLsizei translucentCount = static_cast<GLsizei>(s.translucent.size() * 3);
  for (int f = 0; f < warmup + frames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    glDepthMask(GL_TRUE);  // the clear writes depth only through the mask
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUniform1f(opacityAt, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, opaqueCount);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glUniform1f(opacityAt, static_cast<float>(weight) / 32.0f);
    glDrawArrays(GL_TRIANGLES, opaqueCount, translucentCount);
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    if (f >= warmup) out.frameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  out.pixels = buffer;
  out.ok = glGetError() == GL_NO_ERROR;
  OSMesaDestroyContext(ctx);
  return out;
}

// Runs renderGl in a child process with LP_NUM_THREADS set; the child sends the frame times
// and the picture back through a pipe.
GlResult renderGlIn(const Scene& s, int threads, int frames, int warmup) {
  GlResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    const GlResult g = renderGl(s, frames, warmup);
    auto put = [&](const void* p, size_t n) {
      const char* c = static_cast<const char*>(p);
      while (n) {
        const ssize_t k = write(fds[1], c, n);
        if (k <= 0) _exit(2);
        c += k;
        n -= static_cast<size_t>(k);
      }
    };
    const int64_t ok = g.ok ? 1 : 0, nf = static_cast<int64_t>(g.frameMs.size()),
                  np = static_cast<int64_t>(g.pixels.size());
    put(&ok, 8);
    put(&nf, 8);
    put(&np, 8);
    put(g.frameMs.data(), g.frameMs.size() * sizeof(double));
    put(g.pixels.data(), g.pixels.size() * 2);
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  auto get = [&](void* p, size_t n) {
    char* c = static_cast<char*>(p);
    while (n) {
      const ssize_t k = read(fds[0], c, n);
      if (k <= 0) return false;
      c += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  };
  int64_t ok = 0, nf = 0, np = 0;
  if (get(&ok, 8) && get(&nf, 8) && get(&np, 8) && nf >= 0 && nf < 100000 && np >= 0 && np <= 1 << 24) {
    r.frameMs.resize(static_cast<size_t>(nf));
    r.pixels.resize(static_cast<size_t>(np));
    r.ok = ok && get(r.frameMs.data(), r.frameMs.size() * sizeof(double)) && get(r.pixels.data(), r.pixels.size() * 2);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.ok = false;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The share of pixels whose channels differ by at most (2, 4, 2) levels.
double agreement(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, std::vector<uint8_t>* mask = nullptr) {
  if (a.size() != b.size() || a.empty()) return 0;
  size_t same = 0;
  if (mask) mask->assign(a.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    const int dr = std::abs((a[i] >> 11) - (b[i] >> 11));
    const int dg = std::abs(((a[i] >> 5) & 63) - ((b[i] >> 5) & 63));
    const int db = std::abs((a[i] & 31) - (b[i] & 31));
    if (dr <= 2 && dg <= 4 && db <= 2)
      ++same;
    else if (mask)
      (*mask)[i] = 1;
  }
  return static_cast<double>(same) / static_cast<double>(a.size());
}

void writePpm(const char* path, const std::vector<uint16_t>& p, int w, int h) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (uint16_t v : p) {
    const unsigned char rgb[3] = {static_cast<unsigned char>((v >> 11) << 3),
                                  static_cast<unsigned char>(((v >> 5) & 63) << 2),
                                  static_cast<unsigned char>((v & 31) << 3)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

// Pixels that differ between two pictures of one size.
size_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

int check() {
  const Scene s = makeScene("check", 160, 120, 900, 70.0f, 7);
  std::vector<uint16_t> one, banded;
  {
    Ours ours(s.width, s.height, 1);
    ours.draw(s);
    one = ours.pixels;
  }
  {
    Ours ours(s.width, s.height, 3);
    ours.draw(s);
    banded = ours.pixels;
  }
  const GlResult gl = renderGlIn(s, 0, 1, 0);
  if (!gl.ok) {
    std::printf("render_vs_llvmpipe --check: llvmpipe failed\n");
    return 1;
  }
  const double a = agreement(one, gl.pixels);
  const size_t d = differing(one, banded);
  std::printf(
      "render_vs_llvmpipe --check: %zu triangles at %dx%d, agreement %.3f%%, banded vs one thread %zu pixels differ\n",
      s.triangles(), s.width, s.height, a * 100.0, d);
  if (a < 0.995 || d != 0 || std::getenv("KORV3_RVL_DUMP")) {
    writePpm("render_vs_llvmpipe_ours.ppm", one, s.width, s.height);
    writePpm("render_vs_llvmpipe_banded.ppm", banded, s.width, s.height);
    writePpm("render_vs_llvmpipe_llvmpipe.ppm", gl.pixels, s.width, s.height);
    return 1;
  }
  return 0;
}

// Our frames: the median time and the last picture.
struct OursResult {
  double ms = 0;
  std::vector<uint16_t> picture;
};

OursResult timeOurs(const Scene& s, int threads, int frames, int warmup) {
  OursResult r;
  Ours ours(s.width, s.height, threads, s.everyPixel);
  std::vector<double> ms;
  for (int f = 0; f < warmup + frames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    ours.draw(s);
    const auto t1 = std::chrono::steady_clock::now();
    if (f >= warmup) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  r.ms = median(ms);
  r.picture = ours.pixels;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return check();
  const bool dump = argc > 1 && std::strcmp(argv[1], "--dump") == 0;
  const int cores = qRndrCoresAvailable();
  constexpr int kFrames = 31, kWarmup = 5;
  struct Spec {
    const char* name;
    int count;
    float meanArea;
    Variant variant;
  } specs[] = {{"many small", 10000, 100.0f, {}},
               {"few large", 2000, 1300.0f, {}},
               {"model-heavy", 50000, 20.0f, {}},
               {"many small, crossing", 10000, 100.0f, {true, false}},
               {"few large, crossing", 2000, 1300.0f, {true, false}},
               {"model-heavy, crossing", 50000, 20.0f, {true, false}},
               {"checker", 3000, 400.0f, {false, true}}};
  // --ours N [F]: only our rasteriser on scene N, F frames (200; for a profiler), on the
  // threads of KORV3_RENDER_THREADS (every core when unset).
  if (argc > 2 && std::strcmp(argv[1], "--ours") == 0) {
    const Spec& sp = specs[std::clamp(std::atoi(argv[2]), 0, static_cast<int>(std::size(specs)) - 1)];
    const int frames = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 100000) : 200;
    const Scene s = makeScene(sp.name, 640, 480, sp.count, sp.meanArea, 20240601u, sp.variant);
    Ours ours(s.width, s.height, 0, s.everyPixel);
    std::vector<double> ms, cpu;
    auto cpuMs = [] {
      timespec t{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    for (int f = 0; f < frames; ++f) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = cpuMs();
      ours.draw(s);
      cpu.push_back(cpuMs() - c0);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%s: %.3f ms on %d threads (main thread time %.3f ms)\n", sp.name, median(ms), qRndrRenderThreads(),
                median(cpu));
    return 0;
  }
  // --agree N: pictures only of scene N (our one thread and llvmpipe's), the agreement printed
  // and both pictures written when KORV3_RVL_DUMP is set.
  if (argc > 2 && std::strcmp(argv[1], "--agree") == 0) {
    const Spec& sp = specs[std::clamp(std::atoi(argv[2]), 0, static_cast<int>(std::size(specs)) - 1)];
    const Scene s = makeScene(sp.name, 640, 480, sp.count, sp.meanArea, 20240601u, sp.variant);
    const OursResult ours = timeOurs(s, 1, 1, 0);
    const GlResult gl = renderGlIn(s, 0, 1, 0);
    if (!gl.ok) return 1;
    std::printf("%s: agreement %.3f%%\n", sp.name, agreement(ours.picture, gl.pixels) * 100.0);
    if (std::getenv("KORV3_RVL_DUMP")) {
      writePpm("rvl_ours.ppm", ours.picture, s.width, s.height);
      writePpm("rvl_gl.ppm", gl.pixels, s.width, s.height);
    }
    return 0;
  }
  double worst1 = 1e30, worstN = 1e30, worstAgree = 1.0;
  size_t worstDiffer = 0;
  bool failed = false;
  std::printf("render_vs_llvmpipe: 640x480 RGB565, %d cores: each renderer on 1 thread and on %d\n", cores, cores);
  for (const Spec& sp : specs) {
    const Scene s = makeScene(sp.name, 640, 480, sp.count, sp.meanArea, 20240601u, sp.variant);
    const OursResult ours1 = timeOurs(s, 1, kFrames, kWarmup);
    const OursResult oursN = timeOurs(s, cores, kFrames, kWarmup);
    const GlResult one = renderGlIn(s, 0, kFrames, kWarmup);
    const GlResult all = renderGlIn(s, cores, kFrames, kWarmup);
    if (!one.ok || !all.ok) {
      std::printf("render_vs_llvmpipe: llvmpipe failed on scene \"%s\"\n", sp.name);
      return 1;
    }
    const double oneMs = median(one.frameMs), allMs = median(all.frameMs);
    const double agree = std::min(agreement(ours1.picture, one.pixels), agreement(ours1.picture, all.pixels));
    const size_t differ = differing(ours1.picture, oursN.picture);
    const double mpx = s.area / 1e6, mtri = static_cast<double>(s.triangles()) / 1e6;
    std::printf("scene \"%s\": %zu triangles (%zu translucent), %.2f Mpx\n", sp.name, s.triangles(),
                s.translucent.size(), mpx);
    std::printf("  ours 1 thread      %8.3f ms  %8.1f Mpix/s  %6.2f Mtri/s\n", ours1.ms, mpx / ours1.ms * 1e3,
                mtri / ours1.ms * 1e3);
    std::printf("  ours %2d threads    %8.3f ms  %8.1f Mpix/s  %6.2f Mtri/s  %.2f x one thread\n", cores, oursN.ms,
                mpx / oursN.ms * 1e3, mtri / oursN.ms * 1e3, ours1.ms / oursN.ms);
    std::printf("  llvmpipe 1 thread  %8.3f ms  %8.1f Mpix/s  %6.2f Mtri/s  ratio %.2f (vs ours 1 thread)\n", oneMs,
                mpx / oneMs * 1e3, mtri / oneMs * 1e3, oneMs / ours1.ms);
    std::printf("  llvmpipe %2d thr.   %8.3f ms  %8.1f Mpix/s  %6.2f Mtri/s  ratio %.2f (vs ours %d threads)\n", cores,
                allMs, mpx / allMs * 1e3, mtri / allMs * 1e3, allMs / oursN.ms, cores);
    std::printf("  banded vs one thread: %zu pixels differ\n", differ);
    if (sp.variant.crossing) {
      // Not bounded: where triangles pass through each other the span buffer decides once per
      // pair of spans and a depth buffer per pixel, by design.
      std::printf("  agreement %.3f%% (crossing triangles: one depth decision per span pair, not per pixel)\n",
                  agree * 100.0);
    } else {
      std::printf("  agreement %.3f%%: %.3f%% of the pixels differ by more than (2,4,2) levels\n", agree * 100.0,
                  (1.0 - agree) * 100.0);
      if (s.everyPixel)
        std::printf(
            "  (drawn with the perspective corrected at every pixel, the finest setting of the\n"
            "   engine's adaptive correction, not its usual 16 to 64 pixels: between corrections the\n"
            "   texel coordinates are interpolated, which moves a texel edge by up to half a pixel on\n"
            "   these small steep triangles; this scene is here to catch texel-mapping errors)\n");
      worstAgree = std::min(worstAgree, agree);
      if (agree < 0.995) failed = true;
      if (!sp.variant.checker) {
        worst1 = std::min(worst1, oneMs / ours1.ms);
        worstN = std::min(worstN, allMs / oursN.ms);
      }
    }
    worstDiffer = std::max(worstDiffer, differ);
    if (differ != 0) failed = true;
    if (dump) {
      const std::string base = std::string("rvl_") + std::to_string(&sp - specs);
      writePpm((base + "_ours.ppm").c_str(), ours1.picture, s.width, s.height);
      writePpm((base + "_gl.ppm").c_str(), one.pixels, s.width, s.height);
    }
  }
  std::printf(
      "render_vs_llvmpipe: worst ratio vs 1 thread %.2f, vs all cores (ours on all cores) %.2f, worst agreement "
      "%.3f%%, banded vs one core %zu pixels differ\n",
      worst1, worstN, worstAgree * 100.0, worstDiffer);
  return failed ? 1 : 0;
}
