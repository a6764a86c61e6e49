// The OpenGL device: a core 3.3 context made headless on EGL's surfaceless platform (on OSMesa
// when EGL gives none, glOsMesa.cpp), one
// framebuffer object of the mode's size in its 16-bit format with a depth buffer, and one
// shader pair that does what the engine's render states ask (flat or gouraud colour, the
// texture operations, vertex fog from the specular alpha, perspective-correct texturing from
// the reciprocal w). The engine's textures are layers of array textures, one array for each
// size and layout, so that polygons of different textures of one array are drawn by one call.
// GL errors arrive through the debug output and are counted.
#include "gl/plGlDriver.h"

#ifndef KORV3_HAVE_GL
const plGlDriver* plGlOpenGLDriver() { return nullptr; }
bool plGlSpareDraw(uint16_t*, int, int, int, const plGlPixelFormat&, void (*)(void*), void*) { return false; }
bool plGlSpareMade() { return false; }
void plGlSpareFree(void (*)(void*), void*) {}
#else

#include "core/plCoreDriver.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#ifdef KORV3_HAVE_SDL
#include <SDL2/SDL.h>
#endif

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Mesa keeps allocations of its own beyond the context's life (its compiler's and the JIT's
// caches): the leak checker of the test build looks only at ours.
struct MesaScope {
  MesaScope() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~MesaScope() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  MesaScope(const MesaScope&) = delete;
  MesaScope& operator=(const MesaScope&) = delete;
};

// The states a fragment program is chosen by.
constexpr int kVariantTexture = 1, kVariantColorOp = 2, kVariantAlphaOp = 4, kVariantFlat = 8, kVariantFog = 16;
constexpr int kVariants = 32;

// An array texture holding the engine's textures of one size and layout, a layer each.
struct TexArray {
  GLuint name = 0;  // 0: deleted (its last texture went)
  int width = 0, height = 0;
  plGlTexFormat format = PLGL_TEX_565;
  std::vector<int> freeLayers;  // the layers no texture holds (layer 0, white, is never one), the lowest last
  int used = 0;                 // the layers textures hold
};
// Where an engine texture lives: its array (-1: the id is free) and layer there.
struct TexSlot {
  int array = -1;
  int layer = 0;
};

struct GlDevice {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  plGlOsMesa* osmesa = nullptr;  // the context when EGL gave none
  // The context on the game's window (SDL's), when there is one: the picture is shown there.
  void* window = nullptr;
  void* windowContext = nullptr;
  // The framebuffer: its colour a texture (the window's presentation samples it), its depth a
  // renderbuffer.
  GLuint fbo = 0, color = 0, depth = 0;
  GLuint vao = 0, vbo = 0;
  GLuint keyProgram = 0;   // the keyed layer's: its key's texels are holes
  GLuint copyProgram = 0;  // a picture written over the whole framebuffer, as it is
  GLuint showProgram = 0;  // the picture drawn into the window's back buffer
  // One program for each combination of the states the fragments depend on (kVariant* bits),
  // so that a polygon runs only the shading it needs: llvmpipe works through both sides of a
  // branch on a uniform. The fog colour is each program's own uniform, set when it is next
  // used after a change.
  struct Variant {
    GLuint program = 0;
    GLint uFogColor = -1;
    uint32_t fogColor = 0xFFFFFFFFu;  // the colour its uniform holds (none yet)
  };
  Variant variants[kVariants];
  int bound = -1;  // the variant in use; -1 after another program was used
  int width = 0, height = 0;
  bool is565 = true;
  uint32_t states[PLGL_STATE_COUNT] = {};
  uint32_t texture = 0;  // the engine's texture set (an id: its slot's index + 1)
  // The engine's textures: the arrays, each texture's slot, the slots free for new ones, and the
  // array bound (-1: none). A draw of another texture of the array bound joins the batch: each
  // vertex carries its texture's layer.
  std::vector<TexArray> arrays;
  std::vector<TexSlot> slots;
  std::vector<uint32_t> freeIds;
  int boundArray = -1;
  // The batch gathered is drawn by a textured program. Polygons without a texture join a batch
  // of the array bound when the texture would only multiply their colour: they take its white
  // layer, each texel 1 (a texture and none between the model's polygons would otherwise end a
  // batch at each change).
  bool batchTextured = false;
  std::vector<uint16_t> scratch;
  GLuint writeTexture = 0;  // the texture memory is written through, made once
  // Keyed writes go through an RGBA texture whose alpha marks the key's pixels, so that every
  // colour, black too, can be drawn over the scene; the 16-bit pixels' RGBA, made once.
  GLuint keyTexture = 0;
  std::vector<uint32_t> keyScratch, rgba;
  int rgbaKey = -1;                    // the key whose entry of rgba is 0 (a hole), -1 none
  std::vector<uint8_t> tileDrawn;      // per tile of the keyed layer: a pixel drawn
  std::vector<plGlVertex> layerQuads;  // the keyed layer's runs of tiles, as triangles
  // The triangles of the draws since the last change of state or texture, drawn as one.
  std::vector<plGlVertex> batch;
  // The sampling each array was last given (wrap u, wrap v, filter): set only on a change,
  // since a change costs the driver a new sampler.
  std::unordered_map<GLuint, uint32_t> sampling;
  // Vertices stream through one ring buffer, written unsynchronised at a growing offset and
  // orphaned when full, so a draw never waits for (or copies) the ones before it.
  GLsizeiptr ringUsed = 0;
  // A picture presented to the window and not shown there yet (see glPresentWindow): where it
  // goes in the window's drawable of the size given.
  bool showPending = false;
  int showX = 0, showY = 0, showW = 0, showH = 0, outW = 0, outH = 0;
};

constexpr GLsizeiptr kRingBytes = 1 << 20;
// The side of the keyed layer's tiles, in pixels.
constexpr int kLayerTile = 32;
GlDevice* gDev = nullptr;
void flushBatch();
void showPresented();
std::atomic<int> gErrors{0};  // GL errors of every device this process opened

// SDL's GL context current on this thread (a GLX one on X: its renderer's, or the device's on
// the window), released for one of our EGL contexts: a thread takes no EGL context while a GLX
// one is current. restore() makes it current again.
struct SdlContextAside {
#ifdef KORV3_HAVE_SDL
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SdlContextAside() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    context = SDL_GL_GetCurrentContext();
    if (!context) return;
    window = SDL_GL_GetCurrentWindow();
    SDL_GL_MakeCurrent(window, nullptr);
  }
  void restore() const {
    if (context) SDL_GL_MakeCurrent(window, context);
  }
#else
  void restore() const {}
#endif
};

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aUV;
// The specular's colour bytes, which no program uses, carry the layer of the polygon's texture.
layout(location = 4) in uint aLayer;
uniform vec2 uScale;
out vec4 vColor;
flat out vec4 vColorFlat;
out float vFog;
out vec2 vUV;
flat out float vLayer;
void main() {
  float rhw = aPos.w > 0.0 ? aPos.w : 1.0;
  float w = 1.0 / rhw;
  // Screen coordinates as they are: a pixel's centre lies half a pixel right of and below its
  // whole coordinates, as in the software rasteriser. The framebuffer keeps the screen's top
  // row as its row 0 (no flip), so the device's rule for a centre on an edge (inside on the
  // edge of smaller window coordinate) takes a quad's top and left edges, as software does.
  vec2 ndc = vec2(aPos.x * uScale.x - 1.0, aPos.y * uScale.y - 1.0);
  gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
  vColor = aColor;
  vColorFlat = aColor;
  vFog = aSpecular.a;
  vUV = aUV;
  vLayer = float(aLayer & 0xFFFFFFu);
}
)";

// The fragment program, after a "#version" line and the defines of its variant (TEXTURE,
// COLOR_OP, ALPHA_OP, FLAT, FOG: 0 or 1).
const char* kFragment = R"(
in vec4 vColor;
flat in vec4 vColorFlat;
in float vFog;
in vec2 vUV;
flat in float vLayer;
uniform vec3 uFogColor;
uniform sampler2DArray uTex;
out vec4 outColor;
void main() {
#if FLAT
  vec4 c = vColorFlat;
#else
  vec4 c = vColor;
#endif
  vec4 r = c;
#if TEXTURE
  vec4 t = texture(uTex, vec3(vUV, vLayer));
#if COLOR_OP
  r.rgb = t.rgb;
#else
  r.rgb = t.rgb * c.rgb;
#endif
#if ALPHA_OP
  r.a = t.a;
#else
  r.a = t.a * c.a;
#endif
#endif
#if FOG
  r.rgb = mix(uFogColor, r.rgb, clamp(vFog, 0.0, 1.0));
#endif
  outColor = r;
}
)";

// The source of a variant's fragment program.
std::string fragmentSource(int variant) {
  std::string text = "#version 330 core\n";
  const std::pair<const char*, int> defines[] = {{"TEXTURE", kVariantTexture},
                                                 {"COLOR_OP", kVariantColorOp},
                                                 {"ALPHA_OP", kVariantAlphaOp},
                                                 {"FLAT", kVariantFlat},
                                                 {"FOG", kVariantFog}};
  for (const auto& [name, bit] : defines) text += std::string("#define ") + name + ((variant & bit) ? " 1\n" : " 0\n");
  return text + kFragment;
}

// The keyed 2-D layer over a scene: the texels of its key (alpha 0) are holes. A program of its
// own, since a shader that can discard keeps the driver from testing depth before shading.
const char* kKeyFragment = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTex;
out vec4 outColor;
void main() {
  vec4 t = texture(uTex, vUV);
  if (t.a < 0.5) discard;
  outColor = t;
}
)";

// The picture over the window's viewport, each window pixel the picture's pixel under it: one
// strip of four vertices made from their index, the picture's top row at the window's top.
const char* kShowVertex = R"(#version 330 core
out vec2 vUV;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vUV = vec2(corner.x, 1.0 - corner.y);
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* kShowFragment = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTex;
out vec4 outColor;
void main() { outColor = texture(uTex, vUV); }
)";

void GLAPIENTRY onDebug(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
  if (type != GL_DEBUG_TYPE_ERROR) return;
  ++gErrors;
  std::fprintf(stderr, "GL error: %s\n", message);
  (void)severity;
}

// GL errors of the context current counted and reported as they happen.
void debugOutput() {
  if (epoxy_has_gl_extension("GL_KHR_debug") || epoxy_gl_version() >= 43) {
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onDebug, nullptr);
  }
}

GLuint compile(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "3-D device: shader does not compile: %s\n", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// A program of two shaders made from their texts; 0 when either does not compile or they do
// not link.
GLuint linkProgram(const char* vertex, const char* fragment) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  GLint linked = 0;
  if (program) glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked && program) {
    glDeleteProgram(program);
    program = 0;
  }
  return program;
}

// Why EGL cannot be used at all (null: it can): its library is missing (libepoxy would end the
// program at the first EGL call), or KORV3_GL_EGL=0 refuses it, as on a machine without it
// (tests of the fallback). Then no EGL function is called.
const char* eglUnusable() {
  const char* egl = std::getenv("KORV3_GL_EGL");
  if (egl && std::strcmp(egl, "0") == 0) return "refused by KORV3_GL_EGL=0";
  static const bool library = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL) != nullptr;
  return library ? nullptr : "no EGL library (libEGL.so.1)";
}

// EGL's last error, 0 when EGL is not used.
unsigned eglLastError() { return eglUnusable() ? 0u : static_cast<unsigned>(eglGetError()); }

bool makeContext(GlDevice& d, const char** step) {
  if (const char* why = eglUnusable()) {
    *step = why;
    return false;
  }
  *step = "display";
  d.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d.display == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  *step = "initialise";
  if (!eglInitialize(d.display, &major, &minor)) {
    d.display = EGL_NO_DISPLAY;
    return false;
  }
  *step = "bind OpenGL";
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  *step = "create context";
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            3,
                            EGL_CONTEXT_MINOR_VERSION,
                            3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_CONTEXT_OPENGL_DEBUG,
                            EGL_TRUE,
                            EGL_NONE};
  d.context = eglCreateContext(d.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (d.context == EGL_NO_CONTEXT) return false;
  *step = "make current";
  return eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context) == EGL_TRUE;
}

// A core 3.3 context on the SDL window, current; false (nothing made) when it cannot be.
bool makeWindowContext(GlDevice& d, void* window) {
#ifdef KORV3_HAVE_SDL
  auto* win = static_cast<SDL_Window*>(window);
  if (!win || !(SDL_GetWindowFlags(win) & SDL_WINDOW_OPENGL)) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // An EGL context still current would keep SDL's GLX one from the thread.
  if (!eglUnusable() && eglGetCurrentContext() != EGL_NO_CONTEXT)
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  SDL_GLContext c = SDL_GL_CreateContext(win);
  if (!c) {
    std::fprintf(stderr, "3-D device: no OpenGL 3.3 context on the window (%s); drawing offscreen\n", SDL_GetError());
    return false;
  }
  if (SDL_GL_MakeCurrent(win, c) != 0) {
    SDL_GL_DeleteContext(c);
    return false;
  }
  const char* vsync = std::getenv("KORV3_VSYNC");
  SDL_GL_SetSwapInterval(vsync && std::strcmp(vsync, "1") == 0 ? 1 : 0);
  d.window = win;
  d.windowContext = c;
  return true;
#else
  (void)d;
  (void)window;
  return false;
#endif
}

void dropContext(GlDevice& d) {
#ifdef KORV3_HAVE_SDL
  if (d.windowContext) {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(d.window), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(d.windowContext));
    d.windowContext = nullptr;
    d.window = nullptr;
    return;
  }
#endif
  plGlOsMesaDestroy(d.osmesa);
  d.osmesa = nullptr;
  if (d.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (d.context != EGL_NO_CONTEXT) eglDestroyContext(d.display, d.context);
    eglTerminate(d.display);
  }
  d.display = EGL_NO_DISPLAY;
  d.context = EGL_NO_CONTEXT;
}

// Applies one state to GL (also used to set every state at open).
void apply(plGlState s, uint32_t v) {
  switch (s) {
    case PLGL_SHADE_FLAT:
    case PLGL_FOG:
    case PLGL_FOG_COLOR:
    case PLGL_COLOR_OP:
    case PLGL_ALPHA_OP: break;  // the program and its fog colour are chosen at the draw
    case PLGL_ALPHA_BLEND: v ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
    case PLGL_BLEND_MULTIPLY:
      if (v)
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case PLGL_DEPTH_WRITE: glDepthMask(v ? GL_TRUE : GL_FALSE); break;
    case PLGL_DEPTH_ALWAYS: glDepthFunc(v ? GL_ALWAYS : GL_GEQUAL); break;
    case PLGL_ADDRESS_U:
    case PLGL_ADDRESS_V:
    case PLGL_FILTER_LINEAR: break;  // per texture, at bind time
    case PLGL_WIREFRAME: glPolygonMode(GL_FRONT_AND_BACK, v == 1 ? GL_LINE : GL_FILL); break;
    case PLGL_DITHER: v ? glEnable(GL_DITHER) : glDisable(GL_DITHER); break;
    default: break;
  }
}

void bindSampling() {
  GlDevice& d = *gDev;
  if (d.boundArray < 0) return;
  const GLuint t = d.arrays[static_cast<size_t>(d.boundArray)].name;
  const uint32_t key = (d.states[PLGL_ADDRESS_U] & 0xFF) | (d.states[PLGL_ADDRESS_V] & 0xFF) << 8 |
                       (d.states[PLGL_FILTER_LINEAR] ? 1u : 0u) << 16 | 1u << 24;
  uint32_t& last = d.sampling[t];
  if (last == key) return;
  last = key;
  auto wrap = [](uint32_t a) { return a == 3 ? GL_CLAMP_TO_EDGE : GL_REPEAT; };
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, wrap(d.states[PLGL_ADDRESS_U]));
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, wrap(d.states[PLGL_ADDRESS_V]));
  const GLint f = d.states[PLGL_FILTER_LINEAR] ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, f);
}

void destroyObjects(GlDevice& d) {
  for (GlDevice::Variant& v : d.variants) {
    if (v.program) glDeleteProgram(v.program);
    v = GlDevice::Variant{};
  }
  d.bound = -1;
  if (d.keyProgram) glDeleteProgram(d.keyProgram);
  d.keyProgram = 0;
  if (d.copyProgram) glDeleteProgram(d.copyProgram);
  d.copyProgram = 0;
  for (TexArray& a : d.arrays)
    if (a.name) glDeleteTextures(1, &a.name);
  d.arrays.clear();
  d.slots.clear();
  d.freeIds.clear();
  d.boundArray = -1;
  d.texture = 0;
  if (d.showProgram) glDeleteProgram(d.showProgram);
  d.showProgram = 0;
  if (d.vbo) glDeleteBuffers(1, &d.vbo);
  if (d.vao) glDeleteVertexArrays(1, &d.vao);
  if (d.fbo) glDeleteFramebuffers(1, &d.fbo);
  if (d.writeTexture) glDeleteTextures(1, &d.writeTexture);
  d.writeTexture = 0;
  if (d.keyTexture) glDeleteTextures(1, &d.keyTexture);
  d.keyTexture = 0;
  if (d.color) glDeleteTextures(1, &d.color);
  if (d.depth) glDeleteRenderbuffers(1, &d.depth);
  d.vbo = d.vao = d.fbo = d.color = d.depth = 0;
}

void glClose();

bool glOpen(int width, int height, const plGlPixelFormat& format, plGlCaps* caps) {
  MesaScope mesa;
  gDev = new GlDevice;
  GlDevice& d = *gDev;
  d.width = width;
  d.height = height;
  d.is565 = format.greenMask == 0x07E0;
  const char* step = "";
  const char* onWindow = std::getenv("KORV3_GL_WINDOW");
  const bool tryWindow = plGlWindowForDevice() && !(onWindow && std::strcmp(onWindow, "0") == 0);
  const bool onWindowContext = tryWindow && makeWindowContext(d, plGlWindowForDevice());
  // Offscreen the device's EGL context takes the thread from SDL's.
  if (!onWindowContext) SdlContextAside{};
  if (onWindowContext) {
    std::printf("3-D device: drawing to the window\n");
  } else if (!makeContext(d, &step)) {
    std::fprintf(stderr, "3-D device: no OpenGL 3.3 context on EGL's surfaceless platform (%s: EGL error 0x%x)\n", step,
                 eglLastError());
    dropContext(d);
    std::string why;
    d.osmesa = plGlOsMesaCreate(width, height, &why);
    if (!d.osmesa) {
      std::fprintf(stderr, "3-D device: no OpenGL 3.3 context through OSMesa either (%s)\n", why.c_str());
      delete gDev;
      gDev = nullptr;
      return false;
    }
    std::printf(
        "3-D device: drawing offscreen through OSMesa (EGL gave no context), the picture read back for "
        "presentation\n");
  } else {
    std::printf("3-D device: drawing offscreen, the picture read back for presentation\n");
  }
  std::fflush(stdout);
  debugOutput();
  // The framebuffer: the mode's size in its 16-bit format, with a depth buffer.
  glGenTextures(1, &d.color);
  glBindTexture(GL_TEXTURE_2D, d.color);
  glTexImage2D(GL_TEXTURE_2D, 0, d.is565 ? GL_RGB565 : GL_RGB5_A1, width, height, 0, d.is565 ? GL_RGB : GL_BGRA,
               d.is565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_SHORT_1_5_5_5_REV, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenRenderbuffers(1, &d.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, d.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &d.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "3-D device: the %d x %d framebuffer is not complete\n", width, height);
    glClose();
    return false;
  }
  glViewport(0, 0, width, height);
  // The shaders.
  // The shaders: a program for each combination of the fragment states (a texture's colour
  // and alpha operations count only with a texture).
  GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
  if (!vs) {
    glClose();
    return false;
  }
  for (int v = 0; v < kVariants; ++v) {
    if (!(v & kVariantTexture) && (v & (kVariantColorOp | kVariantAlphaOp))) continue;
    const std::string text = fragmentSource(v);
    GLuint fs = compile(GL_FRAGMENT_SHADER, text.c_str());
    GLint linked = 0;
    GlDevice::Variant& variant = d.variants[v];
    if (fs) {
      variant.program = glCreateProgram();
      glAttachShader(variant.program, vs);
      glAttachShader(variant.program, fs);
      glLinkProgram(variant.program);
      glDeleteShader(fs);
      glGetProgramiv(variant.program, GL_LINK_STATUS, &linked);
    }
    if (!linked) {
      std::fprintf(stderr, "3-D device: the shaders do not link\n");
      glDeleteShader(vs);
      glClose();
      return false;
    }
    glUseProgram(variant.program);
    glUniform2f(glGetUniformLocation(variant.program, "uScale"), 2.0f / width, 2.0f / height);
    glUniform1i(glGetUniformLocation(variant.program, "uTex"), 0);
    variant.uFogColor = glGetUniformLocation(variant.program, "uFogColor");
  }
  glDeleteShader(vs);
  {
    d.keyProgram = linkProgram(kVertex, kKeyFragment);
    if (!d.keyProgram) {
      std::fprintf(stderr, "3-D device: the keyed layer's shaders do not link\n");
      glClose();
      return false;
    }
    glUseProgram(d.keyProgram);
    glUniform2f(glGetUniformLocation(d.keyProgram, "uScale"), 2.0f / width, 2.0f / height);
    glUniform1i(glGetUniformLocation(d.keyProgram, "uTex"), 0);
  }
  {
    d.copyProgram = linkProgram(kVertex, kShowFragment);
    if (!d.copyProgram) {
      std::fprintf(stderr, "3-D device: the picture's write shaders do not link\n");
      glClose();
      return false;
    }
    glUseProgram(d.copyProgram);
    glUniform2f(glGetUniformLocation(d.copyProgram, "uScale"), 2.0f / width, 2.0f / height);
    glUniform1i(glGetUniformLocation(d.copyProgram, "uTex"), 0);
  }
  if (d.windowContext) {
    d.showProgram = linkProgram(kShowVertex, kShowFragment);
    if (!d.showProgram) {
      std::fprintf(stderr, "3-D device: the window's presentation shaders do not link\n");
      glClose();
      return false;
    }
    glUseProgram(d.showProgram);
    glUniform1i(glGetUniformLocation(d.showProgram, "uTex"), 0);
  }
  d.bound = -1;
  // The vertex stream: the engine's 32-byte vertex as it is.
  glGenVertexArrays(1, &d.vao);
  glBindVertexArray(d.vao);
  glGenBuffers(1, &d.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
  glBufferData(GL_ARRAY_BUFFER, kRingBytes, nullptr, GL_STREAM_DRAW);
  const GLsizei stride = sizeof(plGlVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(plGlVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(plGlVertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(plGlVertex, specular)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(plGlVertex, u)));
  glEnableVertexAttribArray(4);
  glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<void*>(offsetof(plGlVertex, specular)));
  // Fixed states: no culling, depth tested, depth values outside 0..1 clamped rather than
  // clipped, the first vertex of a triangle gives its flat colour.
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_DEPTH_CLAMP);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  for (int s = 0; s < PLGL_STATE_COUNT; ++s) apply(static_cast<plGlState>(s), 0);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  caps->maxTextureSize = maxSize;
  caps->pow2Only = false;
  caps->squareOnly = false;
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  caps->renderer = r ? r : "";
  if (d.osmesa) caps->renderer += " through OSMesa";
  return true;
}

void glClose() {
  if (!gDev) return;
  MesaScope mesa;
  flushBatch();
  showPresented();  // the last picture stays in the window
  destroyObjects(*gDev);
  dropContext(*gDev);
  delete gDev;
  gDev = nullptr;
}

void glSetState(plGlState s, uint32_t v) {
  MesaScope mesa;
  flushBatch();
  gDev->states[s] = v;
  apply(s, v);
}

struct Layout {
  GLenum internal, format, type;
};
Layout layoutOf(plGlTexFormat f) {
  switch (f) {
    case PLGL_TEX_565: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case PLGL_TEX_555: return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case PLGL_TEX_1555: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    default: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
  }
}

// The slot of an engine texture id; null when the id holds none.
const TexSlot* slotOf(uint32_t id) {
  GlDevice& d = *gDev;
  if (id == 0 || id > d.slots.size()) return nullptr;
  const TexSlot& slot = d.slots[id - 1];
  return slot.array >= 0 ? &slot : nullptr;
}

// A texture id that holds no texture, used: reported and counted as GL's own errors are.
void noSuchTexture(const char* use, uint32_t id) {
  char text[96];
  std::snprintf(text, sizeof text, "%s texture %u, which does not exist", use, static_cast<unsigned>(id));
  glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 0, GL_DEBUG_SEVERITY_HIGH, -1, text);
}

// Binds the array bound (none: 0) again, after something else was bound to its target.
void bindArray() {
  GlDevice& d = *gDev;
  glBindTexture(GL_TEXTURE_2D_ARRAY, d.boundArray >= 0 ? d.arrays[static_cast<size_t>(d.boundArray)].name : 0);
}

// An array's layers: as many as some 4 MB hold, 2 to 64 (a large texture gets an array of few
// layers, a small one shares its array with many of its size), the first of them white.
int layersFor(int width, int height) {
  const int64_t bytes = static_cast<int64_t>(width) * height * 2;
  GLint most = 64;
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &most);
  return static_cast<int>(std::clamp<int64_t>((int64_t{4} << 20) / std::max<int64_t>(bytes, 1), 2,
                                              std::min<int64_t>(64, std::max(most, 2))));
}

uint32_t glCreateTex(int width, int height, plGlTexFormat f) {
  MesaScope mesa;
  flushBatch();
  GlDevice& d = *gDev;
  // A layer of an array of the size and layout with one free, else of a new array.
  int found = -1;
  for (size_t i = 0; i < d.arrays.size() && found < 0; ++i) {
    const TexArray& a = d.arrays[i];
    if (a.name && a.width == width && a.height == height && a.format == f && !a.freeLayers.empty())
      found = static_cast<int>(i);
  }
  if (found < 0) {
    TexArray a;
    glGenTextures(1, &a.name);
    if (!a.name) return 0;
    a.width = width, a.height = height, a.format = f;
    const int layers = layersFor(width, height);
    glBindTexture(GL_TEXTURE_2D_ARRAY, a.name);
    const Layout l = layoutOf(f);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, static_cast<GLint>(l.internal), width, height, layers, 0, l.format, l.type,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    // Layer 0 white: every bit set is white (and opaque) in each of the layouts.
    const std::vector<uint16_t> white(static_cast<size_t>(width) * height, 0xFFFF);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, width, height, 1, l.format, l.type, white.data());
    bindArray();
    for (int layer = layers - 1; layer >= 1; --layer) a.freeLayers.push_back(layer);
    // The place of an array deleted before, else a new one.
    auto gone = std::find_if(d.arrays.begin(), d.arrays.end(), [](const TexArray& x) { return x.name == 0; });
    if (gone != d.arrays.end()) {
      found = static_cast<int>(gone - d.arrays.begin());
      *gone = std::move(a);
    } else {
      found = static_cast<int>(d.arrays.size());
      d.arrays.push_back(std::move(a));
    }
  }
  TexArray& a = d.arrays[static_cast<size_t>(found)];
  const int layer = a.freeLayers.back();
  a.freeLayers.pop_back();
  ++a.used;
  uint32_t id = 0;
  if (!d.freeIds.empty()) {
    id = d.freeIds.back();
    d.freeIds.pop_back();
  } else {
    d.slots.emplace_back();
    id = static_cast<uint32_t>(d.slots.size());
  }
  d.slots[id - 1] = TexSlot{found, layer};
  return id;
}

void glLoadTex(uint32_t id, const uint16_t* texels, int pitch) {
  MesaScope mesa;
  flushBatch();
  const TexSlot* slot = slotOf(id);
  if (!slot) {
    noSuchTexture("load of", id);
    return;
  }
  const TexArray& a = gDev->arrays[static_cast<size_t>(slot->array)];
  const Layout l = layoutOf(a.format);
  glBindTexture(GL_TEXTURE_2D_ARRAY, a.name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
  glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, slot->layer, a.width, a.height, 1, l.format, l.type, texels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  bindArray();
}

void glDeleteTex(uint32_t id) {
  MesaScope mesa;
  flushBatch();
  GlDevice& d = *gDev;
  const TexSlot* slot = slotOf(id);
  if (!slot) return;
  const int array = slot->array;
  TexArray& a = d.arrays[static_cast<size_t>(array)];
  a.freeLayers.push_back(slot->layer);
  d.slots[id - 1] = TexSlot{};
  d.freeIds.push_back(id);
  if (d.texture == id) d.texture = 0;
  if (--a.used == 0) {
    // The array's last texture: the array goes.
    d.sampling.erase(a.name);
    glDeleteTextures(1, &a.name);
    a = TexArray{};
    if (d.boundArray == array) d.boundArray = -1;
  }
  if (d.boundArray < 0) bindArray();
}

// Another texture of the array bound joins the batch gathered, and so may no texture (the array
// stays bound for its white layer); another array ends it.
void glSetTex(uint32_t id) {
  MesaScope mesa;
  GlDevice& d = *gDev;
  const TexSlot* slot = slotOf(id);
  if (id && !slot) noSuchTexture("drawing with", id);
  const int array = slot ? slot->array : d.boundArray;
  if (array != d.boundArray) {
    flushBatch();
    d.boundArray = array;
    bindArray();
  }
  d.texture = slot ? id : 0;
}

// The program of the variant given (by default the one the states and texture in force ask
// for) in use, with the fog colour in force.
void useVariant(int v = -1) {
  GlDevice& d = *gDev;
  if (v < 0) {
    v = (d.batchTextured ? kVariantTexture : 0) | (d.states[PLGL_SHADE_FLAT] ? kVariantFlat : 0) |
        (d.states[PLGL_FOG] ? kVariantFog : 0);
    if (d.batchTextured)
      v |= (d.states[PLGL_COLOR_OP] ? kVariantColorOp : 0) | (d.states[PLGL_ALPHA_OP] ? kVariantAlphaOp : 0);
  }
  GlDevice::Variant& variant = d.variants[v];
  if (d.bound != v) {
    glUseProgram(variant.program);
    d.bound = v;
  }
  const uint32_t fog = d.states[PLGL_FOG_COLOR] & 0xFFFFFFu;
  if ((v & kVariantFog) && variant.fogColor != fog) {
    glUniform3f(variant.uFogColor, ((fog >> 16) & 0xFF) / 255.0f, ((fog >> 8) & 0xFF) / 255.0f, (fog & 0xFF) / 255.0f);
    variant.fogColor = fog;
  }
}

// Copies n vertices into the ring; the index of the first, or -1.
GLint streamVertices(const plGlVertex* v, int n) {
  GlDevice& d = *gDev;
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(n) * static_cast<GLsizeiptr>(sizeof(plGlVertex));
  if (bytes > kRingBytes) return -1;
  GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
  if (d.ringUsed + bytes > kRingBytes) {
    glBufferData(GL_ARRAY_BUFFER, kRingBytes, nullptr, GL_STREAM_DRAW);
    d.ringUsed = 0;
  }
  void* p = glMapBufferRange(GL_ARRAY_BUFFER, d.ringUsed, bytes, access);
  if (!p) return -1;
  std::memcpy(p, v, static_cast<size_t>(bytes));
  glUnmapBuffer(GL_ARRAY_BUFFER);
  const GLint first = static_cast<GLint>(d.ringUsed / static_cast<GLsizeiptr>(sizeof(plGlVertex)));
  d.ringUsed += bytes;
  return first;
}

// Draws the triangles gathered since the last change (every entry but a draw calls it first).
void flushBatch() {
  if (!gDev || gDev->batch.empty()) return;
  showPresented();
  GlDevice& d = *gDev;
  // In pieces the ring takes, whole triangles each.
  constexpr size_t kPiece = 3 * 4096;
  for (size_t at = 0; at < d.batch.size(); at += kPiece) {
    const int n = static_cast<int>(std::min(kPiece, d.batch.size() - at));
    const GLint first = streamVertices(d.batch.data() + at, n);
    if (first >= 0) {
      useVariant();
      glDrawArrays(GL_TRIANGLES, first, n);
    }
  }
  d.batch.clear();
}

// A draw with the state and texture of the one before it joins it: the engine draws a
// polygon at a time, and a draw call costs the driver far more than its vertices. Fans and
// strips become separate triangles whose first vertex is the one that gives the triangle its
// flat colour in the fan or strip (the first-vertex convention): the second vertex of each fan
// triangle, the first of each strip triangle; culling is off, so the order is free.
void glDrawPrim(plGlPrimitive p, const plGlVertex* v, int n) {
  MesaScope mesa;
  GlDevice& d = *gDev;
  bindSampling();
  // Each vertex carries its texture's layer in the specular's colour bytes; a polygon without a
  // texture is drawn with the array's white layer when the texture's colour would be multiplied
  // by its own (texel 1 times its colour is its colour), its texture coordinates 0.
  const TexSlot* slot = slotOf(d.texture);
  // The alpha counts only where blending takes the source's: otherwise the texture's alone (1)
  // serves as well as the polygon's.
  const bool alphaUsed = d.states[PLGL_ALPHA_BLEND] && !d.states[PLGL_BLEND_MULTIPLY];
  const bool white = !slot && d.boundArray >= 0 && !d.states[PLGL_COLOR_OP] && !(d.states[PLGL_ALPHA_OP] && alphaUsed);
  const bool textured = slot || white;
  if (textured != d.batchTextured) {
    flushBatch();
    d.batchTextured = textured;
  }
  const uint32_t layer = slot ? static_cast<uint32_t>(slot->layer) : 0u;
  auto put = [&](const plGlVertex& x) {
    d.batch.push_back(x);
    plGlVertex& y = d.batch.back();
    y.specular = (x.specular & 0xFF000000u) | layer;
    if (white) y.u = y.v = 0.0f;
  };
  if (p == PLGL_POINTLIST) {
    flushBatch();
    for (int i = 0; i < n; ++i) put(v[i]);
    const GLint first = streamVertices(d.batch.data(), n);
    d.batch.clear();
    if (first >= 0) {
      useVariant();
      glDrawArrays(GL_POINTS, first, n);
    }
    return;
  }
  if (n < 3) return;
  if (p == PLGL_TRIANGLESTRIP) {
    for (int i = 0; i + 2 < n; ++i) put(v[i]), put(v[i + 1]), put(v[i + 2]);
  } else {
    for (int i = 1; i + 1 < n; ++i) put(v[i]), put(v[i + 1]), put(v[0]);
  }
}

// A screen rectangle as a GL scissor box, clipped (the framebuffer's row 0 is the top row).
bool scissorOf(const plRect* r, int* x, int* y, int* w, int* h) {
  int l = 0, t = 0, rr = gDev->width, b = gDev->height;
  if (r) {
    l = r->left > 0 ? r->left : 0;
    t = r->top > 0 ? r->top : 0;
    rr = r->right < gDev->width ? r->right : gDev->width;
    b = r->bottom < gDev->height ? r->bottom : gDev->height;
  }
  if (rr <= l || b <= t) return false;
  *x = l, *y = t, *w = rr - l, *h = b - t;
  return true;
}

void unpackPixel(uint16_t p, float rgb[3]) {
  if (gDev->is565) {
    rgb[0] = ((p >> 11) & 31) / 31.0f, rgb[1] = ((p >> 5) & 63) / 63.0f, rgb[2] = (p & 31) / 31.0f;
  } else {
    rgb[0] = ((p >> 10) & 31) / 31.0f, rgb[1] = ((p >> 5) & 31) / 31.0f, rgb[2] = (p & 31) / 31.0f;
  }
}

void glClearRect(const plRect* rect, bool color, uint16_t pixel, bool depth) {
  MesaScope mesa;
  flushBatch();
  showPresented();
  int x, y, w, h;
  if (!scissorOf(rect, &x, &y, &w, &h)) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  GLbitfield bits = 0;
  if (color) {
    float rgb[3];
    unpackPixel(pixel, rgb);
    glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    glClearDepth(0.0);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  // A clear writes depth whatever the depth-write state says.
  glDepthMask(GL_TRUE);
  if (bits) glClear(bits);
  glDepthMask(gDev->states[PLGL_DEPTH_WRITE] ? GL_TRUE : GL_FALSE);
  glDisable(GL_SCISSOR_TEST);
}

void glRead(uint16_t* pixels, int pitch) {
  MesaScope mesa;
  flushBatch();
  GlDevice& d = *gDev;
  d.scratch.resize(static_cast<size_t>(d.width) * d.height);
  if (d.is565)
    glReadPixels(0, 0, d.width, d.height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, d.scratch.data());
  else
    glReadPixels(0, 0, d.width, d.height, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, d.scratch.data());
  const uint16_t mask = d.is565 ? 0xFFFF : 0x7FFF;
  for (int y = 0; y < d.height; ++y) {
    const uint16_t* src = d.scratch.data() + static_cast<size_t>(y) * d.width;
    uint16_t* dst = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
    for (int x = 0; x < d.width; ++x) dst[x] = src[x] & mask;
  }
}

// A texture of the picture's size for glWrite, made on its first use.
void makeWriteTexture(GLuint* texture, GLint internalFormat, GLenum layout, GLenum type) {
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, gDev->width, gDev->height, 0, layout, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void glWrite(const uint16_t* pixels, int pitch, bool keyed, uint16_t key) {
  MesaScope mesa;
  flushBatch();
  showPresented();
  GlDevice& d = *gDev;
  auto row = [&](int y) {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
  };
  // The memory goes in as a texture drawn over the whole picture, depth untouched.
  if (keyed) {
    // Each 16-bit pixel's channels widened to 8 bits (the top bits repeated below), opaque;
    // the key's own entry is 0, a hole, so that the conversion looks each pixel up and never
    // branches on it.
    auto widen = [&](uint32_t p) {
      const uint32_t r = d.is565 ? (p >> 11) & 31 : (p >> 10) & 31, b = p & 31;
      const uint32_t g = d.is565 ? (p >> 5) & 63 : (p >> 5) & 31;
      const uint32_t r8 = r << 3 | r >> 2, b8 = b << 3 | b >> 2;
      const uint32_t g8 = d.is565 ? (g << 2 | g >> 4) : (g << 3 | g >> 2);
      return 0xFF000000u | b8 << 16 | g8 << 8 | r8;
    };
    if (d.rgba.empty()) {
      d.rgba.resize(65536);
      for (uint32_t p = 0; p < 65536; ++p) d.rgba[p] = widen(p);
    }
    if (d.rgbaKey != key) {
      if (d.rgbaKey >= 0) d.rgba[static_cast<size_t>(d.rgbaKey)] = widen(static_cast<uint32_t>(d.rgbaKey));
      d.rgba[key] = 0;
      d.rgbaKey = key;
    }
    const uint32_t* lut = d.rgba.data();
    // Over a scene the layer is mostly its key (the HUD's pieces here and there): only the
    // tiles that hold a drawn pixel are uploaded and drawn, a run of neighbouring tiles of a
    // row at a time. Tiles left out show the scene, whatever the texture kept of them.
    const int tilesX = (d.width + kLayerTile - 1) / kLayerTile, tilesY = (d.height + kLayerTile - 1) / kLayerTile;
    d.keyScratch.resize(static_cast<size_t>(d.width) * d.height);
    d.tileDrawn.assign(static_cast<size_t>(tilesX) * tilesY, 0);
    const uint16_t mask = d.is565 ? 0xFFFF : 0x7FFF;
    // First the tiles that hold a drawn pixel, each row of a tile compared with the key as a
    // whole (no branch per pixel); a tile found drawn is not looked at again. Then only the
    // drawn tiles' pixels are converted: the rest of the layer is never touched.
    for (int y = 0; y < d.height; ++y) {
      const uint16_t* src = row(y);
      uint8_t* drawn = d.tileDrawn.data() + static_cast<size_t>(y / kLayerTile) * tilesX;
      for (int tx = 0; tx < tilesX; ++tx) {
        if (drawn[tx]) continue;
        const int x0 = tx * kLayerTile, x1 = std::min(x0 + kLayerTile, d.width);
        uint16_t differs = 0;
        for (int x = x0; x < x1; ++x) differs |= static_cast<uint16_t>((src[x] & mask) ^ key);
        drawn[tx] = differs != 0;
      }
    }
    for (int y = 0; y < d.height; ++y) {
      const uint16_t* src = row(y);
      uint32_t* dst = d.keyScratch.data() + static_cast<size_t>(y) * d.width;
      const uint8_t* drawn = d.tileDrawn.data() + static_cast<size_t>(y / kLayerTile) * tilesX;
      for (int tx = 0; tx < tilesX; ++tx) {
        if (!drawn[tx]) continue;
        const int x0 = tx * kLayerTile, x1 = std::min(x0 + kLayerTile, d.width);
        for (int x = x0; x < x1; ++x) dst[x] = lut[src[x] & mask];
      }
    }
    if (!d.keyTexture) makeWriteTexture(&d.keyTexture, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glBindTexture(GL_TEXTURE_2D, d.keyTexture);
    GLint rowLength = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, d.width);
    d.layerQuads.clear();
    const float W = static_cast<float>(d.width), H = static_cast<float>(d.height);
    for (int ty = 0; ty < tilesY; ++ty)
      for (int tx = 0; tx < tilesX;) {
        if (!d.tileDrawn[static_cast<size_t>(ty) * tilesX + tx]) {
          ++tx;
          continue;
        }
        int end = tx + 1;
        while (end < tilesX && d.tileDrawn[static_cast<size_t>(ty) * tilesX + end]) ++end;
        const int x0 = tx * kLayerTile, x1 = std::min(end * kLayerTile, d.width);
        const int y0 = ty * kLayerTile, y1 = std::min(y0 + kLayerTile, d.height);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                        d.keyScratch.data() + static_cast<size_t>(y0) * d.width + x0);
        const float l = static_cast<float>(x0), r = static_cast<float>(x1);
        const float t = static_cast<float>(y0), b = static_cast<float>(y1);
        const plGlVertex corner[4] = {{l, t, 0, 1, 0xFFFFFFFFu, 0xFF000000u, l / W, t / H},
                                      {r, t, 0, 1, 0xFFFFFFFFu, 0xFF000000u, r / W, t / H},
                                      {r, b, 0, 1, 0xFFFFFFFFu, 0xFF000000u, r / W, b / H},
                                      {l, b, 0, 1, 0xFFFFFFFFu, 0xFF000000u, l / W, b / H}};
        for (int i : {0, 1, 2, 0, 2, 3}) d.layerQuads.push_back(corner[i]);
        tx = end;
      }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  } else {
    d.scratch.resize(static_cast<size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y) {
      const uint16_t* src = row(y);
      uint16_t* dst = d.scratch.data() + static_cast<size_t>(y) * d.width;
      for (int x = 0; x < d.width; ++x) dst[x] = d.is565 ? src[x] : static_cast<uint16_t>(src[x] | 0x8000);
    }
    const GLenum layout = d.is565 ? GL_RGB : GL_BGRA;
    const GLenum type = d.is565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_SHORT_1_5_5_5_REV;
    if (!d.writeTexture) makeWriteTexture(&d.writeTexture, d.is565 ? GL_RGB565 : GL_RGB5_A1, layout, type);
    glBindTexture(GL_TEXTURE_2D, d.writeTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.width, d.height, layout, type, d.scratch.data());
  }
  const float W = static_cast<float>(d.width), H = static_cast<float>(d.height);
  const plGlVertex quad[6] = {
      {0, 0, 0, 1, 0xFFFFFFFFu, 0xFF000000u, 0, 0}, {W, 0, 0, 1, 0xFFFFFFFFu, 0xFF000000u, 1, 0},
      {W, H, 0, 1, 0xFFFFFFFFu, 0xFF000000u, 1, 1}, {0, 0, 0, 1, 0xFFFFFFFFu, 0xFF000000u, 0, 0},
      {W, H, 0, 1, 0xFFFFFFFFu, 0xFF000000u, 1, 1}, {0, H, 0, 1, 0xFFFFFFFFu, 0xFF000000u, 0, 1}};
  const plGlVertex* triangles = keyed ? d.layerQuads.data() : quad;
  const size_t count = keyed ? d.layerQuads.size() : 6;
  glUseProgram(keyed ? d.keyProgram : d.copyProgram);
  d.bound = -1;
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // In pieces the ring takes (a whole picture of runs is some 90 KB of vertices).
  constexpr size_t kPiece = 6 * 1024;
  for (size_t at = 0; at < count; at += kPiece) {
    const int n = static_cast<int>(std::min(kPiece, count - at));
    const GLint first = streamVertices(triangles + at, n);
    if (first >= 0) glDrawArrays(GL_TRIANGLES, first, n);
  }
  glEnable(GL_DEPTH_TEST);
  // Every state back as the engine left it.
  for (int s = 0; s < PLGL_STATE_COUNT; ++s) apply(static_cast<plGlState>(s), d.states[s]);
  bindArray();
}

// Draws over the picture in the context current: the picture goes into an RGBA8 texture of
// a framebuffer of its own, draw runs with that bound and the viewport over it, and the result
// comes back into the picture. Framebuffer 0 is bound after; the pixel-store values are as
// they were. false, the picture untouched, when the framebuffer cannot be made.
bool overPicture(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                 void (*draw)(void* ctx), void* ctx) {
  const bool is565 = format.greenMask == 0x07E0;
  const GLenum layout = is565 ? GL_RGB : GL_BGRA;
  const GLenum type = is565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_SHORT_1_5_5_5_REV;
  // GL's rows run bottom up: the picture goes in upside down and comes back the right way.
  std::vector<uint16_t> rows(static_cast<size_t>(width) * height);
  auto row = [&](int y) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
  };
  for (int y = 0; y < height; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(height - 1 - y) * width, row(y), static_cast<size_t>(width) * 2);
  GLint packAlign = 4, unpackAlign = 4, unpackRow = 0, packRow = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlign);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlign);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &packRow);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRow);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  GLuint texture = 0, fbo = 0;
  glActiveTexture(GL_TEXTURE0);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, layout, type, rows.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    draw(ctx);
    glReadPixels(0, 0, width, height, layout, type, rows.data());
    const uint16_t mask = is565 ? 0xFFFF : 0x7FFF;
    for (int y = 0; y < height; ++y) {
      const uint16_t* src = rows.data() + static_cast<size_t>(height - 1 - y) * width;
      uint16_t* dst = row(y);
      for (int x = 0; x < width; ++x) dst[x] = static_cast<uint16_t>(src[x] & mask);
    }
  } else {
    std::fprintf(stderr, "3-D device: no %d x %d framebuffer to draw over a picture\n", width, height);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
  glPixelStorei(GL_PACK_ALIGNMENT, packAlign);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlign);
  glPixelStorei(GL_PACK_ROW_LENGTH, packRow);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRow);
  return complete;
}

bool glDrawOver(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                void (*draw)(void* ctx), void* ctx) {
  MesaScope mesa;
  GlDevice& d = *gDev;
  flushBatch();
  showPresented();
  const bool complete = overPicture(pixels, width, height, pitch, format, draw, ctx);
  // The device's framebuffer, objects and states as the engine left them.
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  glViewport(0, 0, d.width, d.height);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  d.bound = -1;
  glBindVertexArray(d.vao);
  glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
  for (int s = 0; s < PLGL_STATE_COUNT; ++s) apply(static_cast<plGlState>(s), d.states[s]);
  glActiveTexture(GL_TEXTURE0);
  bindArray();
  return complete;
}

// ---- the spare context -------------------------------------------------------------------

GlDevice* gSpare = nullptr;  // only its display and context are used

// The EGL context current on this thread when a spare call starts, and SDL's, made current
// again at its end (none: nothing is left current).
struct CurrentContext {
  bool egl = !eglUnusable();
  EGLDisplay display = egl ? eglGetCurrentDisplay() : EGL_NO_DISPLAY;
  EGLContext context = egl ? eglGetCurrentContext() : EGL_NO_CONTEXT;
  EGLSurface drawSurface = egl ? eglGetCurrentSurface(EGL_DRAW) : EGL_NO_SURFACE;
  EGLSurface readSurface = egl ? eglGetCurrentSurface(EGL_READ) : EGL_NO_SURFACE;
  EGLenum api = egl ? eglQueryAPI() : EGL_NONE;
  SdlContextAside sdl;  // SDL's (GLX) context, released until restore()
  // Called once ours is no longer current.
  void restore() const {
    if (egl) eglBindAPI(api);
    if (context != EGL_NO_CONTEXT) eglMakeCurrent(display, drawSurface, readSurface, context);
    sdl.restore();
  }
};

}  // namespace

bool plGlSpareDraw(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                   void (*draw)(void* ctx), void* ctx) {
  MesaScope mesa;
  const CurrentContext before;
  if (!gSpare) {
    gSpare = new GlDevice;
    const char* step = "";
    if (!makeContext(*gSpare, &step)) {
      std::fprintf(stderr,
                   "3-D device: no spare OpenGL 3.3 context on EGL's surfaceless platform (%s: EGL error 0x%x)\n", step,
                   eglLastError());
      dropContext(*gSpare);
      std::string why;
      gSpare->osmesa = plGlOsMesaCreate(width, height, &why);
      if (!gSpare->osmesa) {
        std::fprintf(stderr, "3-D device: no spare OpenGL 3.3 context through OSMesa either (%s)\n", why.c_str());
        delete gSpare;
        gSpare = nullptr;
        before.restore();
        return false;
      }
      std::printf("3-D device: the spare context is OSMesa's (EGL gave none)\n");
      std::fflush(stdout);
    }
    debugOutput();
  } else if (gSpare->osmesa
                 ? !plGlOsMesaMakeCurrent(gSpare->osmesa, width, height)
                 : (!eglBindAPI(EGL_OPENGL_API) ||
                    eglMakeCurrent(gSpare->display, EGL_NO_SURFACE, EGL_NO_SURFACE, gSpare->context) != EGL_TRUE)) {
    std::fprintf(stderr, "3-D device: the spare context cannot be made current (EGL error 0x%x)\n", eglLastError());
    before.restore();
    return false;
  }
  const bool drawn = overPicture(pixels, width, height, pitch, format, draw, ctx);
  if (gSpare->osmesa)
    plGlOsMesaRelease();
  else
    eglMakeCurrent(gSpare->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  before.restore();
  return drawn;
}

bool plGlSpareMade() { return gSpare != nullptr; }

void plGlSpareFree(void (*hook)(void* ctx), void* ctx) {
  if (!gSpare) return;
  MesaScope mesa;
  const CurrentContext before;
  const bool current =
      gSpare->osmesa ? plGlOsMesaMakeCurrent(gSpare->osmesa, 1, 1)
                     : eglBindAPI(EGL_OPENGL_API) &&
                           eglMakeCurrent(gSpare->display, EGL_NO_SURFACE, EGL_NO_SURFACE, gSpare->context) == EGL_TRUE;
  if (current && hook) hook(ctx);
  dropContext(*gSpare);
  delete gSpare;
  gSpare = nullptr;
  before.restore();
}

namespace {

bool glToWindow() { return gDev && gDev->windowContext; }

// The picture into the window's back buffer, scaled to fit with its aspect kept (the
// framebuffer keeps the top row first, the window the bottom row), then shown. Each window
// pixel takes the picture's pixel under it, as the video backend's presentation of the
// software path scales: both paths show the same picture in the same window, and a 2x window
// shows whole picture pixels rather than filtered ones (a rasteriser in software also fills the
// window's four times as many pixels the cheapest way).
//
// Presenting only sends the frame's drawing on its way and notes where the picture goes: the
// picture is put into the window when the next frame first draws into the framebuffer (or the
// device is finished with or closed). A rasteriser in software draws the frame on its own
// threads while the game works out the next one, as a graphics card would, instead of the
// game waiting for every pixel at each presentation.
bool glPresentWindow() {
#ifdef KORV3_HAVE_SDL
  if (!glToWindow()) return false;
  MesaScope mesa;
  flushBatch();
  showPresented();  // a picture presented twice with nothing drawn between is shown once each
  GlDevice& d = *gDev;
  auto* win = static_cast<SDL_Window*>(d.window);
  int outW = 0, outH = 0;
  SDL_GL_GetDrawableSize(win, &outW, &outH);
  if (outW <= 0 || outH <= 0) return false;
  int w = outW, h = outH;
  if (static_cast<int64_t>(outW) * d.height > static_cast<int64_t>(outH) * d.width)
    w = static_cast<int>(static_cast<int64_t>(outH) * d.width / d.height);
  else
    h = static_cast<int>(static_cast<int64_t>(outW) * d.height / d.width);
  const int x0 = (outW - w) / 2, y0 = (outH - h) / 2;
  // Where the picture lies in the window's own coordinates, which the pointer arrives in (they
  // differ from the drawable's pixels on a scaled desktop): the input maps the pointer through
  // it, as it does for the software path's presentation. The picture is centred, so the
  // drawable's bottom-up rows give the same rectangle top-down.
  int winW = 0, winH = 0;
  SDL_GetWindowSize(win, &winW, &winH);
  const double kx = winW > 0 ? static_cast<double>(winW) / outW : 1.0;
  const double ky = winH > 0 ? static_cast<double>(winH) / outH : 1.0;
  plCoreSetPresentMap(d.width, d.height,
                      plRect{static_cast<int>(x0 * kx), static_cast<int>(y0 * ky), static_cast<int>((x0 + w) * kx),
                             static_cast<int>((y0 + h) * ky)});
  d.showX = x0, d.showY = y0, d.showW = w, d.showH = h, d.outW = outW, d.outH = outH;
  d.showPending = true;
  glFlush();  // the rasteriser's threads start on the frame now
  return true;
#else
  return false;
#endif
}

// The picture presented last into the window, when it is not there yet.
void showPresented() {
#ifdef KORV3_HAVE_SDL
  if (!gDev || !gDev->showPending) return;
  GlDevice& d = *gDev;
  d.showPending = false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  // Black bars only where the aspects differ: a picture that covers the window needs no clear.
  if (d.showW != d.outW || d.showH != d.outH) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The picture's texture drawn over the viewport by a program that only samples it: cheaper on
  // a software rasteriser than a scaled framebuffer blit, which converts every pixel through a
  // general path.
  glViewport(d.showX, d.showY, d.showW, d.showH);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glUseProgram(d.showProgram);
  d.bound = -1;
  glBindTexture(GL_TEXTURE_2D, d.color);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(d.window));
  // The device's framebuffer and states again.
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  glViewport(0, 0, d.width, d.height);
  glEnable(GL_DEPTH_TEST);
  for (int s = 0; s < PLGL_STATE_COUNT; ++s) apply(static_cast<plGlState>(s), d.states[s]);
#endif
}

void glFinishAll() {
  MesaScope mesa;
  flushBatch();
  showPresented();
  glFinish();
}
int glErrors() { return gErrors.load(); }

const plGlDriver kOpenGL = {"gl",        glOpen,   glClose,    glSetState,      glCreateTex, glLoadTex,
                            glDeleteTex, glSetTex, glDrawPrim, glClearRect,     glRead,      glWrite,
                            glFinishAll, glErrors, glToWindow, glPresentWindow, glDrawOver};

}  // namespace

const plGlDriver* plGlOpenGLDriver() { return &kOpenGL; }

#endif
