// The 3-D device: the choice between the OpenGL and the recording device, and the calls that
// go to the one open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "gl/plGlDriver.h"

namespace {

// Passes 3-D calls on to the one open device and drops them when there is none. plGlOpen closes
// the device before, chooses a driver, frees the spare context and notes the calling thread; later
// calls go through gGl.open until plGlClose clears it. With no device open, plGlSpareDrawOver
// draws through a separate spare context instead. The close hook serves both contexts and stays
// registered after it has run.
struct GlModule {
  const plGlDriver* open = nullptr;
  std::string forced;
  std::thread::id thread;
  void (*closeHook)(void*) = nullptr;
  void* closeCtx = nullptr;
  void* window = nullptr;
  uint64_t presented = 0;
};
GlModule gGl;

// A name forced by plGlSelect wins over KORV3_GL. Any name other than "record" and "none", a
// misspelt one included, gives OpenGL, which is null in a build without it.
const plGlDriver* chosen() {
  std::string name = gGl.forced;
  if (name.empty()) {
    const char* env = std::getenv("KORV3_GL");
    if (env && *env) name = env;
  }
  if (name == "record") return plGlRecordDriver();
  if (name == "none") return nullptr;
  return plGlOpenGLDriver();
}

}  // namespace

bool plGlOpen(int width, int height, const plGlPixelFormat& format, plGlCaps* caps) {
  // Closing comes before the checks, so a failed open leaves no device at all rather than the
  // former one.
  plGlClose();
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "3-D device: no framebuffer of %d x %d\n", width, height);
    return false;
  }
  const plGlDriver* d = chosen();
  if (!d) {
    std::fprintf(stderr, "3-D device: none available (KORV3_GL=%s)\n", plGlDeviceName());
    return false;
  }
  // The device's context takes the spare's place (they share EGL's display).
  plGlSpareClose();
  plGlCaps local;
  // The driver fills the capabilities through the pointer, so a caller that passes null gets a
  // local record. gGl.open is set only after success.
  if (!d->open(width, height, format, caps ? caps : &local)) return false;
  gGl.open = d;
  gGl.thread = std::this_thread::get_id();
  gGl.presented = 0;
  return true;
}

void plGlClose() {
  if (!gGl.open) return;
  if (gGl.presented > 0) {
    std::printf("3-D device: %llu pictures shown in the window\n", static_cast<unsigned long long>(gGl.presented));
    std::fflush(stdout);
  }
  // The hook runs before close() so that objects made in the device's context can still be deleted
  // there.
  if (gGl.closeHook) gGl.closeHook(gGl.closeCtx);
  gGl.open->close();
  gGl.open = nullptr;
}

bool plGlIsOpen() { return gGl.open != nullptr; }

const char* plGlDeviceName() {
  if (gGl.open) return gGl.open->name;
  const plGlDriver* d = chosen();
  return d ? d->name : "none";  // also when the build has no OpenGL
}

// Null or "" gives the choice back to KORV3_GL. A device already open is not changed; the name
// counts from the next plGlOpen.
void plGlSelect(const char* name) { gGl.forced = name ? name : ""; }

bool plGlOnDeviceThread() { return gGl.open && gGl.thread == std::this_thread::get_id(); }

// Copies the bits rather than converting the value: 1.0f becomes 0x3F800000, not 1.
uint32_t plGlStateFloat(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

void plGlSetState(plGlState state, uint32_t value) {
  // The range check matters because the OpenGL driver indexes its state array with this value
  // unchecked.
  if (gGl.open && state >= 0 && state < PLGL_STATE_COUNT) gGl.open->setState(state, value);
}

uint32_t plGlCreateTexture(int width, int height, plGlTexFormat format) {
  // 0 is never a texture's id, so it can report failure.
  if (!gGl.open || width <= 0 || height <= 0) return 0;
  return gGl.open->createTexture(width, height, format);
}

void plGlLoadTexture(uint32_t texture, const uint16_t* texels, int pitch) {
  if (gGl.open && texture && texels) gGl.open->loadTexture(texture, texels, pitch);
}

void plGlDeleteTexture(uint32_t texture) {
  if (gGl.open && texture) gGl.open->deleteTexture(texture);
}

void plGlSetTexture(uint32_t texture) {
  // Unlike load and delete, this lets 0 through: it selects drawing without a texture.
  if (gGl.open) gGl.open->setTexture(texture);
}

void plGlDraw(plGlPrimitive primitive, const plGlVertex* vertices, int n) {
  if (gGl.open && vertices && n > 0) gGl.open->draw(primitive, vertices, n);
}

void plGlClear(const plRect* rect, bool color, uint16_t pixel, bool depth) {
  if (gGl.open) gGl.open->clear(rect, color, pixel, depth);
}

void plGlReadPixels(uint16_t* pixels, int pitch) {
  if (gGl.open && pixels) gGl.open->readPixels(pixels, pitch);
}

void plGlWritePixels(const uint16_t* pixels, int pitch) {
  if (gGl.open && pixels) gGl.open->writePixels(pixels, pitch, false, 0);
}

void plGlWritePixelsKeyed(const uint16_t* pixels, int pitch, uint16_t key) {
  if (gGl.open && pixels) gGl.open->writePixels(pixels, pitch, true, key);
}

void plGlSetWindow(void* sdlWindow) { gGl.window = sdlWindow; }
void* plGlWindowForDevice() { return gGl.window; }
// toWindow, like present and drawOver, may be null in a driver that lacks it, so it is tested
// before the call.
bool plGlDrawsToWindow() { return gGl.open && gGl.open->toWindow && gGl.open->toWindow(); }
bool plGlPresent() {
  if (!plGlDrawsToWindow() || !gGl.open->present || !gGl.open->present()) return false;
  ++gGl.presented;
  return true;
}
// The count survives plGlClose and starts again from 0 at the next successful open.
uint64_t plGlPresentedFrames() { return gGl.presented; }
void plGlFinish() {
  if (gGl.open) gGl.open->finish();
}

bool plGlDrawOver(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                  void (*draw)(void* ctx), void* ctx) {
  // A context is current on one thread only, hence the thread check. pitch is in bytes and a pixel
  // takes two: a width of 640 needs at least 1280.
  if (!gGl.open || !gGl.open->drawOver || !plGlOnDeviceThread() || !pixels || !draw || width <= 0 || height <= 0 ||
      pitch < width * 2)
    return false;
  return gGl.open->drawOver(pixels, width, height, pitch, format, draw, ctx);
}

void plGlSetCloseHook(void (*hook)(void* ctx), void* ctx) {
  gGl.closeHook = hook;
  gGl.closeCtx = ctx;
}

bool plGlSpareDrawOver(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                       void (*draw)(void* ctx), void* ctx) {
  // The spare serves only while no device is open; plGlDrawOver is the way in otherwise.
  if (gGl.open || !pixels || !draw || width <= 0 || height <= 0 || pitch < width * 2) return false;
  const char* env = std::getenv("KORV3_GL");
  // As in chosen(), the environment's "none" counts only when no name is forced.
  if (gGl.forced == "none" || (gGl.forced.empty() && env && std::strcmp(env, "none") == 0)) return false;
  return plGlSpareDraw(pixels, width, height, pitch, format, draw, ctx);
}

bool plGlSpareIsOpen() { return plGlSpareMade(); }

void plGlSpareClose() { plGlSpareFree(gGl.closeHook, gGl.closeCtx); }

int plGlErrorCount() {
  // Asks the OpenGL driver whichever device is open, since its count covers the whole process and
  // outlives each device.
  const plGlDriver* d = plGlOpenGLDriver();
  return d ? d->errorCount() : 0;
}
