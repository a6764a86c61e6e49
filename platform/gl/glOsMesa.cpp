// The OpenGL device's context when EGL gives none (no EGL library, no device, or its display or
// context refused): Mesa's off-screen interface, OSMesa, on llvmpipe. The library is opened at
// run time rather than linked: the program then starts, and draws in software, on a machine
// without it, and needs nothing of it to build; its interface is four functions.
//
// libepoxy resolves GL functions only through a current EGL or GLX context, and OSMesa's is
// neither: while an OSMesa context lives, each of libepoxy's entry points (its global function
// pointers, one per name its header declares) points at the function libOSMesa exports under
// that name, and the last context's end puts libepoxy's own back. libOSMesa's functions are
// Mesa's dispatch stubs, which call into whichever of Mesa's contexts is current.
#include "gl/plGlDriver.h"

#if defined(KORV3_HAVE_GL) && defined(KORV3_HAVE_OSMESA_FALLBACK)

#include <dlfcn.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// OSMesa's attributes, as its header numbers them.
constexpr int kOsMesaFormat = 0x22, kOsMesaDepthBits = 0x30, kOsMesaStencilBits = 0x31, kOsMesaAccumBits = 0x32,
              kOsMesaProfile = 0x33, kOsMesaCoreProfile = 0x34, kOsMesaMajorVersion = 0x36, kOsMesaMinorVersion = 0x37;

using CreateFn = void* (*)(const int* attributes, void* share);
using DestroyFn = void (*)(void* context);
using MakeCurrentFn = unsigned char (*)(void* context, void* buffer, unsigned type, int width, int height);

struct Library {
  void* handle = nullptr;
  CreateFn create = nullptr;
  DestroyFn destroy = nullptr;
  MakeCurrentFn makeCurrent = nullptr;
  std::string failure;  // why it could not be opened (once tried)
  bool tried = false;
};

// Every GL entry point libepoxy declares: its name and libepoxy's pointer.
struct EntryPoint {
  const char* name;
  void** pointer;
};
#define KORV3_GL_ENTRY(name) {#name, reinterpret_cast<void**>(&epoxy_##name)},
const EntryPoint kEntryPoints[] = {
#include "gl/glEntryPoints.inc"
};
#undef KORV3_GL_ENTRY
constexpr size_t kEntryCount = sizeof kEntryPoints / sizeof kEntryPoints[0];

struct OsMesaModule {
  Library lib;
  int contexts = 0;           // OSMesa contexts alive
  std::vector<void*> epoxys;  // libepoxy's pointers while OSMesa's are in their place
};
OsMesaModule gOs;

bool openLibrary() {
  Library& l = gOs.lib;
  if (l.tried) return l.handle != nullptr;
  l.tried = true;
  for (const char* name : {"libOSMesa.so.8", "libOSMesa.so"}) {
    l.handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (l.handle) break;
  }
  if (!l.handle) {
    const char* e = dlerror();
    l.failure = std::string("libOSMesa cannot be loaded: ") + (e ? e : "?");
    return false;
  }
  l.create = reinterpret_cast<CreateFn>(dlsym(l.handle, "OSMesaCreateContextAttribs"));
  l.destroy = reinterpret_cast<DestroyFn>(dlsym(l.handle, "OSMesaDestroyContext"));
  l.makeCurrent = reinterpret_cast<MakeCurrentFn>(dlsym(l.handle, "OSMesaMakeCurrent"));
  if (!l.create || !l.destroy || !l.makeCurrent) {
    l.failure = "libOSMesa lacks OSMesaCreateContextAttribs, OSMesaDestroyContext or OSMesaMakeCurrent";
    dlclose(l.handle);
    l.handle = nullptr;
    return false;
  }
  return true;
}

// OSMesa's exported functions in place of libepoxy's; names libOSMesa does not export keep
// libepoxy's. (OSMesaGetProcAddress would invent a dispatch slot for every name it does not
// know, and most of the names are other APIs'.)
void takeEntryPoints() {
  gOs.epoxys.resize(kEntryCount);
  for (size_t i = 0; i < kEntryCount; ++i) {
    gOs.epoxys[i] = *kEntryPoints[i].pointer;
    if (void* f = dlsym(gOs.lib.handle, kEntryPoints[i].name)) *kEntryPoints[i].pointer = f;
  }
}

void giveEntryPointsBack() {
  for (size_t i = 0; i < kEntryCount && i < gOs.epoxys.size(); ++i) *kEntryPoints[i].pointer = gOs.epoxys[i];
  gOs.epoxys.clear();
}

}  // namespace

struct plGlOsMesa {
  void* context = nullptr;
  std::vector<uint32_t> buffer;  // the context's own colour buffer (RGBA), unused by the device
  int width = 0, height = 0;
};

plGlOsMesa* plGlOsMesaCreate(int width, int height, std::string* why) {
  const char* refuse = std::getenv("KORV3_GL_OSMESA");
  if (refuse && std::strcmp(refuse, "0") == 0) {
    if (why) *why = "refused (KORV3_GL_OSMESA=0)";
    return nullptr;
  }
  if (!openLibrary()) {
    if (why) *why = gOs.lib.failure;
    return nullptr;
  }
  // The device draws into a framebuffer of its own: the context's buffer needs no depth.
  const int attributes[] = {kOsMesaFormat,
                            GL_RGBA,
                            kOsMesaDepthBits,
                            0,
                            kOsMesaStencilBits,
                            0,
                            kOsMesaAccumBits,
                            0,
                            kOsMesaProfile,
                            kOsMesaCoreProfile,
                            kOsMesaMajorVersion,
                            3,
                            kOsMesaMinorVersion,
                            3,
                            0};
  auto* c = new plGlOsMesa;
  c->context = gOs.lib.create(attributes, nullptr);
  if (!c->context) {
    if (why) *why = "OSMesaCreateContextAttribs gave no core 3.3 context";
    delete c;
    return nullptr;
  }
  if (gOs.contexts++ == 0) takeEntryPoints();
  if (!plGlOsMesaMakeCurrent(c, width, height)) {
    if (why) *why = "OSMesaMakeCurrent failed";
    plGlOsMesaDestroy(c);
    return nullptr;
  }
  return c;
}

bool plGlOsMesaMakeCurrent(plGlOsMesa* c, int width, int height) {
  if (!c || width <= 0 || height <= 0) return false;
  if (width > c->width || height > c->height || c->buffer.empty()) {
    c->width = std::max(width, c->width);
    c->height = std::max(height, c->height);
    c->buffer.assign(static_cast<size_t>(c->width) * c->height, 0u);
  }
  return gOs.lib.makeCurrent(c->context, c->buffer.data(), GL_UNSIGNED_BYTE, c->width, c->height) != 0;
}

void plGlOsMesaRelease() {
  if (gOs.lib.handle) gOs.lib.makeCurrent(nullptr, nullptr, 0, 0, 0);
}

void plGlOsMesaDestroy(plGlOsMesa* c) {
  if (!c) return;
  plGlOsMesaRelease();
  gOs.lib.destroy(c->context);
  delete c;
  if (--gOs.contexts == 0) giveEntryPointsBack();
}

#else

#include <string>

struct plGlOsMesa {};
plGlOsMesa* plGlOsMesaCreate(int, int, std::string* why) {
  if (why) *why = "not in this build";
  return nullptr;
}
bool plGlOsMesaMakeCurrent(plGlOsMesa*, int, int) { return false; }
void plGlOsMesaRelease() {}
void plGlOsMesaDestroy(plGlOsMesa*) {}

#endif
