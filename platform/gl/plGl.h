// plGl: the 3-D device the hardware path draws through. It takes screen-space polygons of
// transformed-and-lit vertices (x, y, a depth value that grows towards the viewer, its
// reciprocal w, a packed colour, a packed specular whose alpha carries the fog, one texture
// coordinate pair) and draws them into a framebuffer of the display mode's size and 16-bit
// format, with the render states the engine sets one by one.
//
// Two devices, chosen by name when the device is opened:
// - "gl": OpenGL through libepoxy, its context made headless on EGL's surfaceless platform
//   (Mesa's llvmpipe when no GPU is there), so tests and CI see real GL pictures; when EGL
//   gives no context, on OSMesa (libOSMesa loaded at run time), its renderer name then ending
//   in " through OSMesa". KORV3_GL_EGL=0 refuses EGL and KORV3_GL_OSMESA=0 OSMesa, as a
//   machine without them would. The picture is read back into 16-bit memory for presentation
//   and locks.
// - "record": draws nothing and records every call (tests of what the engine sends, and the
//   engine's own share of a hardware frame in the benchmark).
// KORV3_GL=record|gl|none forces one ("none": no device can be made); otherwise "gl".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/plCore.h"

// One transformed-and-lit vertex (32 bytes, the engine's vertex layout).
struct plGlVertex {
  float x, y, z;      // screen position and depth value (0 far .. 1 near)
  float rhw;          // reciprocal w: perspective-correct interpolation
  uint32_t color;     // alpha << 24 | red << 16 | green << 8 | blue
  uint32_t specular;  // top byte: fog (255 none .. 0 full)
  float u, v;
};
static_assert(sizeof(plGlVertex) == 32);

enum plGlPrimitive : int { PLGL_POINTLIST = 1, PLGL_TRIANGLESTRIP = 5, PLGL_TRIANGLEFAN = 6 };

// Texture layouts (16 bits per texel).
enum plGlTexFormat : int {
  PLGL_TEX_565 = 0,   // r5 g6 b5
  PLGL_TEX_555 = 1,   // x1 r5 g5 b5 (opaque)
  PLGL_TEX_1555 = 2,  // a1 r5 g5 b5
  PLGL_TEX_4444 = 3,  // a4 r4 g4 b4
};

// Render states, set one at a time (the engine sends a state only when it changes).
enum plGlState : int {
  PLGL_SHADE_FLAT,      // 1 flat (the first vertex's colour), 0 gouraud
  PLGL_ALPHA_BLEND,     // 1 blending on
  PLGL_BLEND_MULTIPLY,  // 1: source zero, destination source colour; 0: source alpha, 1 - source alpha
  PLGL_DEPTH_WRITE,     // 1 depth writes on
  PLGL_DEPTH_ALWAYS,    // 1 the depth test always passes; 0 greater or equal
  PLGL_FOG,             // 1 vertex fog on
  PLGL_FOG_COLOR,       // red << 16 | green << 8 | blue
  PLGL_FOG_START,       // float bits (kept; vertex fog does not use them)
  PLGL_FOG_END,
  PLGL_COLOR_OP,   // 0 modulate (texture x colour), 1 texture alone
  PLGL_ALPHA_OP,   // 0 modulate, 1 texture alone
  PLGL_ADDRESS_U,  // 1 wrap, 3 clamp
  PLGL_ADDRESS_V,
  PLGL_FILTER_LINEAR,  // 1 bilinear, 0 nearest
  PLGL_WIREFRAME,      // 1 wire frame, 0 solid
  PLGL_DITHER,         // nonzero: dithering on
  PLGL_STATE_COUNT
};

// What the device can do, read from the context when it is opened.
struct plGlCaps {
  int maxTextureSize = 0;
  bool pow2Only = false;
  bool squareOnly = false;
  std::string renderer;  // the GL renderer string ("recorder" for the recording device)
};

// The picture's 16-bit format.
struct plGlPixelFormat {
  uint32_t redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;
};

// ---- the device ---------------------------------------------------------------------------

// Opens the device (its context on the calling thread) with a framebuffer of width x height
// in the format. false with a report on standard error when no device can be made.
bool plGlOpen(int width, int height, const plGlPixelFormat& format, plGlCaps* caps);
void plGlClose();
bool plGlIsOpen();
// "gl" or "record" (the device open now, or the one plGlOpen would choose).
const char* plGlDeviceName();
// Forces the device plGlOpen chooses ("gl", "record", "none", or null to follow KORV3_GL).
void plGlSelect(const char* name);
// True when the calling thread is the one the device was opened on.
bool plGlOnDeviceThread();

void plGlSetState(plGlState state, uint32_t value);
uint32_t plGlStateFloat(float f);

// Textures: ids above 0; 0 means none (or a failure, reported).
uint32_t plGlCreateTexture(int width, int height, plGlTexFormat format);
// Loads the texels (rows pitch bytes apart) into the whole texture.
void plGlLoadTexture(uint32_t texture, const uint16_t* texels, int pitch);
void plGlDeleteTexture(uint32_t texture);
void plGlSetTexture(uint32_t texture);

// Draws n vertices as the primitive.
void plGlDraw(plGlPrimitive primitive, const plGlVertex* vertices, int n);
// Clears a rectangle (null: all) of the colour to the pixel and/or the depth to 0.
void plGlClear(const plRect* rect, bool color, uint16_t pixel, bool depth);
// Reads the picture into 16-bit memory (rows pitch bytes apart, top row first).
void plGlReadPixels(uint16_t* pixels, int pitch);
// Writes 16-bit memory into the picture (what was drawn into a locked surface). Depth is left
// as it is.
void plGlWritePixels(const uint16_t* pixels, int pitch);
// The same, keyed: pixels of the key's value leave the picture's pixel as it is, so a 2-D
// layer goes over a 3-D scene with every other colour, black too, drawn over it.
void plGlWritePixelsKeyed(const uint16_t* pixels, int pitch, uint16_t key);
// Waits until everything sent is drawn.
void plGlFinish();

// The window the next device opened draws to (the SDL window of the sdl backend; null: none).
// With a window, the OpenGL device makes its context on it and presents there (vsync off
// unless KORV3_VSYNC=1); without one, or when no context can be made on it, or with
// KORV3_GL_WINDOW=0, it draws offscreen and the picture is read back for presentation.
void plGlSetWindow(void* sdlWindow);
// True when the device open draws to a window.
bool plGlDrawsToWindow();
// Presents the picture to the window (scaled to fit, its aspect kept) and counts it; false (and
// nothing done) when the device draws offscreen. The frame is sent on to be drawn at once; the
// picture goes into the window when the next frame first draws into the framebuffer, or at
// plGlFinish, the next presentation or plGlClose, whichever comes first.
bool plGlPresent();
// Pictures shown in the window since the device was opened.
uint64_t plGlPresentedFrames();

// Draws with GL over a 16-bit picture (rows pitch bytes apart, top row first, in the format
// given): the picture is loaded into a framebuffer of its own (the device's picture is left as
// it is), draw runs with that framebuffer bound and the viewport over it, and the result is
// read back into the picture. The device's states are set again afterwards. false, the picture
// untouched, when the device open is not an OpenGL one or was opened on another thread.
bool plGlDrawOver(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                  void (*draw)(void* ctx), void* ctx);
// Called by plGlClose while the device's context is still current, so that a user of the
// context (the developer windows' drawing) can free what it made in it; plGlSpareClose calls
// it too, with the spare context current. Null removes it.
void plGlSetCloseHook(void (*hook)(void* ctx), void* ctx);

// ---- the spare context --------------------------------------------------------------------
// Drawing with GL over a picture while no device is open (the software path's developer
// windows): a context apart from the device's, made on EGL's surfaceless platform (else on
// OSMesa) on the first call and current only inside it (the context current before the call is current again after
// it). Otherwise as plGlDrawOver. false, the picture untouched, while a device is open, with
// KORV3_GL=none, in a build without OpenGL, or when no context can be made (reported).
bool plGlSpareDrawOver(uint16_t* pixels, int width, int height, int pitch, const plGlPixelFormat& format,
                       void (*draw)(void* ctx), void* ctx);
// Whether the spare context exists.
bool plGlSpareIsOpen();
// Frees the spare context, calling the close hook first with it current. plGlOpen frees it
// before the device's context is made: the device takes its place.
void plGlSpareClose();

// GL errors (debug output) caught by every OpenGL device this process opened, also after it
// closed; each is also reported on standard error with its message.
int plGlErrorCount();

// ---- the recording device --------------------------------------------------------------------

enum plGlCallKind : int { PLGL_CALL_STATE, PLGL_CALL_TEXTURE, PLGL_CALL_DRAW, PLGL_CALL_CLEAR, PLGL_CALL_LOAD };
struct plGlCall {
  plGlCallKind kind = PLGL_CALL_STATE;
  int state = 0;         // STATE: the state
  uint32_t value = 0;    // STATE: its value; TEXTURE and LOAD: the texture
  int primitive = 0;     // DRAW
  uint32_t texture = 0;  // DRAW: the texture set
  std::vector<plGlVertex> vertices;
  uint32_t states[PLGL_STATE_COUNT] = {};  // DRAW: every state in force
  bool deviceThread = true;                // made on the thread the device was opened on
};
// Calls recorded since the recording device was opened or cleared.
const std::vector<plGlCall>& plGlRecorded();
void plGlClearRecord();
// The draw calls only.
std::vector<plGlCall> plGlRecordedDraws();
// Turns the recording of calls off (the benchmark's engine share: nothing is kept).
void plGlRecordKeep(bool keep);
// The capabilities the recording device reports on its next open (tests of texture rules).
void plGlSetRecordCaps(const plGlCaps& caps);
