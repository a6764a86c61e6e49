// The record of functions a 3-D device fills in. Private to platform/gl.
#pragma once

#include "gl/plGl.h"

struct plGlDriver {
  const char* name;
  bool (*open)(int width, int height, const plGlPixelFormat& format, plGlCaps* caps);
  void (*close)();
  void (*setState)(plGlState state, uint32_t value);
  uint32_t (*createTexture)(int width, int height, plGlTexFormat format);
  void (*loadTexture)(uint32_t texture, const uint16_t* texels, int pitch);
  void (*deleteTexture)(uint32_t texture);
  void (*setTexture)(uint32_t texture);
  void (*draw)(plGlPrimitive primitive, const plGlVertex* vertices, int n);
  void (*clear)(const plRect* rect, bool color, uint16_t pixel, bool depth);
  void (*readPixels)(uint16_t* pixels, int pitch);
  void (*writePixels)(const uint16_t* pixels, int pitch, bool keyed, uint16_t key);
  void (*finish)();
  int (*errorCount)();
  // Null when the device never draws to a window.
  bool (*toWindow)();
  bool (*present)();
  // Null when the device cannot draw over a picture (plGlDrawOver).
  bool (*drawOver)(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                   void (*draw)(void* ctx), void* ctx);
};

const plGlDriver* plGlRecordDriver();
// The window the OpenGL device makes its context on (null: none); set by plGlSetWindow.
void* plGlWindowForDevice();
const plGlDriver* plGlOpenGLDriver();  // null when the build has no OpenGL

// The spare context of the OpenGL build (plGlSpareDrawOver); without OpenGL it is never made.
bool plGlSpareDraw(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                   void (*draw)(void* ctx), void* ctx);
bool plGlSpareMade();
// Frees it, calling hook(ctx) first with it current (a null hook: none).
void plGlSpareFree(void (*hook)(void* ctx), void* ctx);

// The OpenGL device's context when EGL gives none: Mesa's off-screen interface (OSMesa), loaded
// when first needed (KORV3_GL_OSMESA=0 refuses it). Only glOpenGL.cpp uses these.
struct plGlOsMesa;
// A core 3.3 context drawing into a buffer of width x height, made current, with every GL entry
// point going to OSMesa while any such context lives; null (reported in *why) when it cannot be
// made.
plGlOsMesa* plGlOsMesaCreate(int width, int height, std::string* why);
// Makes it current again on a buffer of at least width x height; false when it cannot be.
bool plGlOsMesaMakeCurrent(plGlOsMesa* context, int width, int height);
// Leaves no OSMesa context current.
void plGlOsMesaRelease();
// Destroys it (null: nothing); the last one gives the GL entry points back to libepoxy.
void plGlOsMesaDestroy(plGlOsMesa* context);
