// qRender: the software rasteriser.
//
// Draws 16-bit pixels (5-6-5 or 5-5-5) into the render target. Polygons arrive projected to
// screen vertices {x, y, w} (w the inverse depth, larger nearer); each is scan converted into
// one span per pixel row, the span buffer answers which pieces of it are visible (no depth
// buffer), and a span routine of the raster table fills each piece. The table is filled once
// per pixel format, so the inner loops never test the format. Edge positions and fog values
// are 16.16 fixed point, texture coordinates 12.20.
#pragma once

#include <cstdint>

#include "qMath.h"

struct Image;
struct ShadeRecord;
struct TextureEntry;
struct gModLightPoint;

// ---- module -----------------------------------------------------------------------------------

// Starts the software renderer: span defaults, depth scale/bias/winding, fog colours, an empty
// target, the raster table's start values and the flags setting in force; 0.
int qRndrInit();
// Frees the renderer's work buffers and closes the span buffer; 0.
int qRndrShutdown();
// After the display is opened and the target set: fills the raster table for the screen; 0.
int qRndrOpen();

// ---- render target ----------------------------------------------------------------------------

// A rectangle of the target: left, top, right, bottom (width = right - left).
struct qRndrRect {
  int32_t left, top, right, bottom;
};

// Makes a buffer the rasteriser's target: stores pixels; with a rectangle, the rectangle and
// the width and height it gives; with a nonzero bits per pixel, bytes per pixel = bits / 8;
// stores the pitch in bytes. Returns the perspective span length in bytes.
int qRndrSetTarget(void* pixels, const qRndrRect* rect, int bitsPerPixel, int pitch);
// Width and height from the rectangle; nothing else changes. Null does nothing.
void qRndrSetTargetRect(const qRndrRect* rect);
// The target's pixels, with its width, height, bits per pixel and pitch (any out may be null).
void* qRndrGetTarget(int* width, int* height, int* bitsPerPixel, int* pitch);

// ---- graphics flags -----------------------------------------------------------------------------

// Detail bits of the "GfxFlags_SW" / "GfxFlags_HW" settings.
enum : int32_t {
  QRNDR_GFX_LIGHTING = 1,
  QRNDR_GFX_TRANSPARENCY = 2,
  QRNDR_GFX_MMX = 4,  // cleared by qRndrSetPixelFormat: no routine needs packed arithmetic
  QRNDR_GFX_PERSPECTIVE = 8,
  QRNDR_GFX_GLOBAL_LIGHT = 16,
  QRNDR_GFX_ALL_VIDEO_BUFFER = 0x10000,
};

// With a name the settings store knows, the rasteriser reads that setting from now on;
// otherwise it reads value (kept in table slot 51).
void qRndrSetGfxFlags(const char* name, int32_t value);
// The flags value in force.
int32_t qRndrGetGfxFlags();

// ---- screen vertices and spans ------------------------------------------------------------------

// A projected vertex: pixel position and inverse depth.
struct qRndrVertex {
  float x, y, w;
};

// A span of one row: the span buffer's node, and what a polygon rasteriser hands to it.
struct RasterSpan {
  RasterSpan* next;  // next span of the same row list
  int32_t x0, x1;    // first and last column, inclusive
  float z0, z1;      // inverse depth at x0 and at x1
  float dz;          // inverse-depth step per column
};

// Room a rasteriser provides for the visible pieces of one row (a 2048-wide row cannot hold
// more pieces); the span operations never return more than the count they are given.
enum { QRNDR_MAX_PIECES = 1025 };

// The values a polygon rasteriser hands to the span routines (module state).
struct SpanParams {
  uint8_t* destination;       // first (leftmost) pixel of the run
  const void* texels;         // texels of the current texture level
  const uint16_t* palette;    // 256 colours, or the first of a block of 32 fog palettes
  int32_t uStep, vStep;       // 12.20 texels per pixel
  int32_t fogStart, fogStep;  // 16.16 fog amounts (0..255)
  const uint8_t* alphaMap;    // one alpha byte per texel, or null
  int32_t textureShift;       // 20 - log2 width
  int32_t vMask;              // (height - 1) << 20
  int32_t uMask;              // width - 1
  union {
    int32_t opacity;        // constant-opacity routines: 0..255
    float opacityFraction;  // alpha-mapped routines with an opacity: 0..1
  };
};
extern __thread SpanParams qRndrSpanParams;

// ---- the raster table -----------------------------------------------------------------------------

// Span operations (slots 5, 6): fill pieces with the visible parts of the span at the span
// buffer's cursor in row; *count in: the room in pieces, out: the pieces written, left to right.
using qRndrSpanOp = void (*)(RasterSpan** pieces, int row, int* count);
using qRndrFillSpanFn = void (*)(uint32_t colour, int count);              // slot 8
using qRndrAlphaSpanFn = void (*)(uint32_t colour, int alpha, int count);  // slot 9
// Slots 10-33: count samples from (u, v) laid down from the run's last pixel leftward.
using qRndrSpanFnA = void (*)(int32_t u, int32_t v, int count);
// Slots 34-45: count samples from (u, v) laid down from the first pixel rightward; shift is
// the texture shift (10 for width 1024 .. 17 for width 8; others draw nothing).
using qRndrSpanFnB = void (*)(int32_t u, int32_t v, int count, int shift);
// Slot 49: blends count pixels from dest toward the current colour by a 16.16 fog value.
using qRndrFogSpanFn = void (*)(uint16_t* dest, int count, int32_t fog, int32_t fogStep);
using qRndrBlitFn = void (*)(Image* image, int x, int y, int key, const qRndrRect* source);       // slot 7
using qRndrLineFn = void (*)(uint16_t* pixels, int x0, int y0, int x1, int y1, uint32_t colour);  // 46
using qRndrDashedLineFn = void (*)(uint16_t* pixels, int x0, int y0, int x1, int y1, uint32_t colour,
                                   int dashes);  // 47
using qRndrClippedLineFn = void (*)(uint16_t* pixels, const qRndrRect* clip, int x0, int y0, int x1, int y1,
                                    uint32_t colour);  // 48

// One slot: a routine or a value, always read as it was written.
union RasterSlot {
  intptr_t value;
  int32_t flagsValue;  // slot 51
  int32_t* flags;      // slot 52: the flags value in force
  qRndrSpanOp spanOp;
  qRndrFillSpanFn fill;
  qRndrAlphaSpanFn alphaFill;
  qRndrSpanFnA spanA;
  qRndrSpanFnB spanB;
  qRndrFogSpanFn fog;
  qRndrBlitFn blit;
  qRndrLineFn line;
  qRndrDashedLineFn dashedLine;
  qRndrClippedLineFn clippedLine;
};

enum {
  QRNDR_SLOT_MIPMAP = 3,
  QRNDR_SLOT_SPAN_INSERT = 5,
  QRNDR_SLOT_SPAN_TEST = 6,
  QRNDR_SLOT_BLIT = 7,
  QRNDR_SLOT_FILL = 8,
  QRNDR_SLOT_ALPHA_FILL = 9,
  QRNDR_SLOT_AFFINE = 10,             // + 0..7: widths 1024 .. 8 (slot = texture shift)
  QRNDR_SLOT_AFFINE_PAL = 18,         // + 0..7
  QRNDR_SLOT_AFFINE_FOGGED = 26,      // + 0..7
  QRNDR_SLOT_WORK = 34,               // 34 direct texels, 35 paletted
  QRNDR_SLOT_ALPHA_MAP = 36,          // 36 direct, 38 paletted
  QRNDR_SLOT_KEYED = 37,              // 37 direct, 39 paletted
  QRNDR_SLOT_OPACITY = 40,            // 40, 41
  QRNDR_SLOT_ALPHA_MAP_OPACITY = 42,  // 42, 43
  QRNDR_SLOT_KEYED_OPACITY = 44,      // 44, 45
  QRNDR_SLOT_LINE = 46,
  QRNDR_SLOT_DASHED_LINE = 47,
  QRNDR_SLOT_CLIPPED_LINE = 48,
  QRNDR_SLOT_FOG = 49,
  QRNDR_SLOT_FLAGS_VALUE = 51,
  QRNDR_SLOT_FLAGS = 52,
  QRNDR_SLOT_COUNT = 53
};

struct RasterTable {
  RasterSlot slot[QRNDR_SLOT_COUNT];
};
extern RasterTable qRndrRasterTable;

// Fills the table for the screen's pixel format and the flags (nothing past the flags and
// adaptive spans unless the target has 2 bytes per pixel). Clears the MMX flag in the value
// in force.
void qRndrSetPixelFormat();
// The screen format's channel widths as last copied by qRndrSetPixelFormat.
void qRndrGetChannelBits(int* red, int* green, int* blue);

// ---- polygon set-up values ------------------------------------------------------------------------

// Every span depth is the plane's value x qRndrDepthScale + qRndrDepthOffset.
extern __thread float qRndrDepthScale;   // 1.0 after start-up
extern __thread float qRndrDepthOffset;  // 0.0 after start-up
// Nonzero: walking the vertices forward from the topmost one runs down the left side.
extern __thread int qRndrWinding;  // 1 after start-up
// The model pipeline's perspective-texturing switch (1 after start-up).
extern int qRndrPerspectiveTexture;

// ---- textures and perspective -------------------------------------------------------------------

// Fills the image's texture values (log2 sizes, level scale 1, shift, u and v masks).
Image* qRndrSetupTexture(Image* image);
// Writes 255.0, the top of the per-vertex fog and shade range.
void qRndrGetShadeRange(float* out);
void qRndrSetMipMapping(int on);
// Flips the mip-mapping switch; returns the new value.
int qRndrToggleMipMapping();

// Span length: n (8 at least) rounded down to a power of two; the requested n is kept.
void SetPerspectiveTextureDeltaX(int n);
int qRndrGetPerspectiveDeltaX();
void SetPerspectiveAdaptiveCorrection(int minimum, int maximum, float factor);
// z != 0: the inverse far z becomes 1 / z.
void SetPerspectiveTextureFarZ(float z);
// Tolerance t, 1 + t and 1 / (1 + t) (0 when 1 + t is 0): the span buffer's depth slack.
void SetPerspectiveInverseZTolerance(float t);

struct qRndrPerspectiveState {
  int32_t requestedLength;
  int32_t spanLength, spanLog2;
  float spanLengthF;
  int32_t spanBytes;
  int32_t adaptiveMin, adaptiveMax;  // adaptive minimum 0: fixed span length
  float adaptiveFactor;
  float inverseFarZ;
};
const qRndrPerspectiveState* qRndrGetPerspective();

// The span buffer's depth tolerance (set with SetPerspectiveInverseZTolerance).
struct qRndrTolerance {
  float t, up, down;
};
extern qRndrTolerance qRndrSpanTolerance;

// ---- span buffer -----------------------------------------------------------------------------------

// Opens the span buffer for rows 0..height-1 (empties the occluder list after inserting the
// registered ones) and installs qRndrSpanInsert / qRndrSpanClip in slots 5 and 6; 0, or 1 when
// memory runs out.
int qRndrSpanBufferOpen(int height);
// Frees the span buffer; 0.
int qRndrSpanBufferClose();
// Start of a frame: empties every row and inserts the registered occluders again.
void qRndrSpanBufferReset();
// The free node at the cursor: a rasteriser writes its span there before a span operation.
RasterSpan* qRndrSpanNext();
// Nodes the pool can still hand out this frame.
int qRndrSpanFree();
// The first stored span of a row (tests, tools); null for an empty or unknown row.
const RasterSpan* qRndrSpanRow(int row);

// Depth-tests the span at the cursor and inserts its visible parts (slot 5).
void qRndrSpanInsert(RasterSpan** pieces, int row, int* count);
// Depth-tests only; the row is left unchanged (slot 6, translucent polygons).
void qRndrSpanClip(RasterSpan** pieces, int row, int* count);
// The span wins everywhere and stays nearest (slot 5 while overwrite polygons are drawn).
void qRndrSpanInsertOverwrite(RasterSpan** pieces, int row, int* count);
// Returns the span whole, untested (slot 6 while overwrite polygons are drawn).
void qRndrSpanPassThrough(RasterSpan** pieces, int row, int* count);
// The depth decision for two overlapping spans when the quick tests do not settle it.
bool qRndrSpanInFront(const RasterSpan* span, const RasterSpan* stored);
// Fills the target with a 16-bit pixel at the next span buffer reset, as the view begins
// (with no span buffer open: at once): a frame's clear. With render workers each band fills
// its own rows before it first draws them, so the fill is spread over the workers. Returns 0,
// or -1 (nothing to fill) when the target's pixels are not 16 bits.
int qRndrFillAtReset(uint16_t pixel);
// *visible = 1 when any part of the span at the cursor is visible in row (nothing inserted).
void qRndrTestSpan(int row, int* visible);
// The inverse depth stored at (x, row); twice the inverse far z where nothing covers it or in
// hardware mode.
void qRndrSpanBufferInvZAt(int x, int row, float* value);

// ---- render workers ------------------------------------------------------------------------------

// With more than one thread, the polygons of a view (from the span buffer's reset to the end of
// the overwrite queue) are recorded and drawn in row bands by a pool of workers started with the
// span buffer; the pixels are those of one thread. Anything that reads the span buffer or the
// target's pixels through the rasteriser first draws what was recorded.
// Sets the threads that draw (0: KORV3_RENDER_THREADS, else every core; 1: no workers) and
// restarts the workers when running; returns the count in force or to come.
int qRndrSetRenderThreads(int count);
// Threads drawing now (1 when no workers run).
int qRndrRenderThreads();
// The cores this process may run on: those of its affinity mask (under taskset, the cores
// given), else the processor's count; "every core" above is this many.
int qRndrCoresAvailable();
// Draws every polygon recorded so far.
void qRndrSettle();

// Shares of work: polygons worked out on the render workers as well as the calling thread. A
// share runs on some thread with the caller's rasteriser state as it was at the call (colours,
// palette choice, depth scale, bias and winding, span values), and what it adds goes to a list
// of its own; afterwards its polygons are recorded in the order of the shares, as if the caller
// had run them one after another, and the caller's state is what that would have left. A share
// whose work cannot be done away from the caller (it queues a polygon, needs a shade the image
// library does not hold yet, or fails itself), or whose polygons depend on what the shares before
// it left, is run again by the caller in its turn.
using qRndrShareFn = void (*)(void* context, int share);
// Runs work(context, 0) .. work(context, count - 1) so and returns 1; 0 (nothing run) when no
// view records its polygons on render workers, or on a thread running a share: the caller then
// runs them itself.
int qRndrShare(qRndrShareFn work, void* context, int count);
// True on a thread running a share; qRndrShareFail ends it (the caller runs it again), and a
// share's work stops once qRndrShareFailed says so.
bool qRndrInShare();
void qRndrShareFail();
bool qRndrShareFailed();
// Parts of work that touch nothing of the rasteriser's (a copy of a picture in rows): runs
// work(context, 0) .. work(context, count - 1) on the render workers and the calling thread, in
// any order, and returns 1 once every part has returned; 0 (nothing run) when no workers run or
// on a worker, in a share or in a part, or while another thread's call runs: the caller then
// runs them itself.
int qRndrRunParts(qRndrShareFn work, void* context, int count);

// Occluders: polygons of constant depth inserted before each frame's scene.
struct qRndrOccluder {
  qRndrVertex vertices[8];
  int32_t count;
};
enum { QRNDR_MAX_OCCLUDERS = 7 };
void qRndrOccluderClear();
// Registers up to 8 vertices (more are cut); ignored when 7 are registered. Returns the count.
int qRndrOccluderAdd(const qRndrVertex* vertices, int count);

// ---- polygons --------------------------------------------------------------------------------------

// Polygons: 3 to 64 screen vertices, convex, in order around the outline; plane: three
// vertices of the unclipped polygon that give the depth plane. Nothing is drawn outside the
// target or outside the span buffer's rows.

// Opaque polygon of one colour, inserted into the span buffer.
void qRndrDrawFlatPolygon(const qRndrVertex* vertices, const qRndrVertex* plane, int count, uint32_t colour);
// Polygon of one colour blended with alpha 0..255 over what is drawn; tested, not inserted.
void qRndrDrawTranslucentFlatPolygon(const qRndrVertex* vertices, const qRndrVertex* plane, int count, int alpha,
                                     uint32_t colour);
// Opaque polygon with per-pixel fog from three fog amounts (0..255) of vertices 0..2; the
// depth plane is computed at fan index 0 and kept for the fan's later triangles.
void qRndrDrawFoggedTriangle(const qRndrVertex* vertices, const qRndrVertex* plane, const float* fog, int count,
                             uint32_t colour, int fanIndex);
// Inserts a polygon of constant depth (vertex 0's w) into the span buffer; draws nothing.
void qRndrInsertOccluder(const qRndrVertex* vertices, int count);
// Fills a polygon straight into the target: no depth, no span buffer (x and y only).
void qRndrFillPolygon(const qRndrVertex* vertices, int count, uint32_t colour);

// ---- textured polygons -------------------------------------------------------------------------

// Textured polygons take, beside the vertices and the plane record, the plane record's
// texture coordinates (uv: three pairs in units of the whole texture) and, for the
// perspective rasterisers, the plane record's three vertices in view space (or null). A
// palette choice of -1 is the image's own palette; c >= 0 the c-th palette after it.

// Opaque, perspective-correct, inserted in the span buffer (slot 5).
void qRndrDrawTexturedPolygon(TextureEntry* texture, const qRndrVertex* vertices, const qVec3* view,
                              const qRndrVertex* plane, const qVec2* uv, int count, int paletteChoice);
// Opaque with per-pixel fog from the fog amounts (0..255) of vertices 0..2; the texture planes
// are computed at fan index 0 and kept for the fan's later triangles.
void qRndrDrawTexturedFoggedTriangle(TextureEntry* texture, const qRndrVertex* vertices, const qVec3* view,
                                     const qRndrVertex* plane, const qVec2* uv, const float* fog, int count,
                                     int fanIndex, int paletteChoice);
// Blended with a constant opacity 0..255; depth-tested, not inserted (slot 6).
void qRndrDrawTranslucentTexturedPolygon(TextureEntry* texture, const qRndrVertex* vertices, const qVec3* view,
                                         const qRndrVertex* plane, const qVec2* uv, int count, int opacity,
                                         int paletteChoice);
// Alpha-flagged textures: keyed or alpha-mapped at full opacity, or with an opacity 0..1.
void qRndrDrawKeyedTexturedPolygon(TextureEntry* texture, const qRndrVertex* vertices, const qRndrVertex* plane,
                                   const qVec2* uv, int count, int paletteChoice);
void qRndrDrawKeyedTexturedPolygonFaded(TextureEntry* texture, const qRndrVertex* vertices, const qRndrVertex* plane,
                                        const qVec2* uv, int count, float opacity, int paletteChoice);
// The level to draw for the plane record's texture planes (count 3; gradients dx, dy each).
Image* qRndrChooseMipLevel(TextureEntry* texture, const qRndrVertex* plane, int count, const qVec2* uv,
                           const float* wGradient, const float* uGradient, const float* vGradient);

// ---- polygon queues --------------------------------------------------------------------------------

// Translucent polygons are queued and drawn farthest first after the scene; overwrite
// polygons are queued and drawn after everything, over it. Queued polygons are copies.
enum { QRNDR_MAX_TRANSPARENT_POLYS = 350, QRNDR_MAX_OVERWRITE_POLYS = 350, QRNDR_MAX_POLY_VERTICES = 64 };

struct qRndrTransparentEntry {
  TextureEntry* texture;  // null for a flat polygon
  int32_t count;
  qRndrVertex vertices[QRNDR_MAX_POLY_VERTICES];
  qVec3 view[3];  // valid when viewPresent is 1
  qRndrVertex plane[3];
  qVec2 uv[3];
  int32_t winding;
  int32_t viewPresent;
  float depthBias;
  float depthScale;
  union {
    int32_t alpha;  // flat: 0..254; textures without the alpha flag: opacity x 255
    float opacity;  // alpha-flagged textures: 0..1
  };
  int32_t colour;  // flat
  int32_t paletteChoice;
};

enum { QRNDR_OVERWRITE_FLAT = 0, QRNDR_OVERWRITE_TEXTURED = 1, QRNDR_OVERWRITE_FOGGED = 2 };

struct qRndrOverwriteEntry {
  int32_t kind;  // QRNDR_OVERWRITE_*
  qRndrVertex vertices[QRNDR_MAX_POLY_VERTICES];
  qVec3 view[3];
  qRndrVertex plane[3];
  float alpha;  // flat: 0..255 (255 and above opaque); textured: opacity 0..1
  int32_t colour;
  int32_t count;
  qVec2 uv[3];
  TextureEntry* texture;
  float fog[QRNDR_MAX_POLY_VERTICES];  // fogged: per vertex, 0..255
  int32_t winding;
  int32_t viewPresent;
  float depthBias;
  float depthScale;
  int32_t paletteChoice;
};

// Overwrite: queued (alpha kept). Otherwise alpha 255 and above draws at once, below it queues.
void qRndrQueueFlat(const qRndrVertex* vertices, const qRndrVertex* plane, uint32_t colour, int alpha, int count,
                    int overwrite);
// Alpha 255 and above: drawn at once as a fan of fogged triangles (fog: one amount per
// vertex); below: as qRndrQueueFlat without the fog.
void qRndrQueueFlatShaded(const qRndrVertex* vertices, const qRndrVertex* plane, uint32_t colour, int alpha,
                          const float* fog, int count, int overwrite);
// Overwrite: queued. An opaque texture at opacity 1 or more: drawn at once; otherwise queued
// as transparent (dropped silently when that queue is full). A texture is required.
void qRndrQueueTextured(const qRndrVertex* vertices, const qVec3* view, const qRndrVertex* plane, const qVec2* uv,
                        int count, TextureEntry* texture, float opacity, int overwrite);
// Drawn at once as a fan of fogged textured triangles, unless overwrite (queued) or the
// texture is alpha-flagged (queued as transparent at full opacity). Paletted textures without
// a palette choice take the current colour's fog palettes at vertex 0's fog, unless
// keepPalette is set. The opacity has no effect.
void qRndrQueueTexturedShaded(const qRndrVertex* vertices, const qVec3* view, const qRndrVertex* plane, const qVec2* uv,
                              const float* fog, int opacity, int count, TextureEntry* texture, int keepPalette,
                              int overwrite);
// Draws the transparent queue farthest first and empties it.
void qRndrFlushTransparent();
// Draws the overwrite queue in order over everything and empties it.
void qRndrFlushOverwrite();
// Sorts the transparent queue's draw order by the plane record's vertex 0 w, smallest first.
void qRndrSortTransparent();
int qRndrTransparentCount();
int qRndrOverwriteCount();
// The transparent queue's entry i and the draw order of the last sort (tests).
const qRndrTransparentEntry* qRndrGetTransparent(int i);
const int32_t* qRndrTransparentOrder();

// ---- span routines ---------------------------------------------------------------------------------

// Slot 8: count pixels of the colour from the span destination on.
void qRndrFillSpan(uint32_t colour, int count);
// Slot 9: blends count pixels toward the colour by alpha.
void qRndrAlphaSpan555(uint32_t colour, int alpha, int count);
void qRndrAlphaSpan565(uint32_t colour, int alpha, int count);
// Slots 37, 39: texel (palette[index]) unless it is 0.
void qRndrSpanKeyed(int32_t u, int32_t v, int count, int shift);
void qRndrSpanKeyedPal(int32_t u, int32_t v, int count, int shift);
// Slots 36, 38, 40-45 of each format, and the fog span of slot 49.
void qRndrSpanAlphaMap565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanAlphaMap555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanAlphaMapPal565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanAlphaMapPal555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanOpacity565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanOpacity555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanOpacityPal565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanOpacityPal555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanAlphaMapOpacity565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanAlphaMapOpacity555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanAlphaMapOpacityPal565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanAlphaMapOpacityPal555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanKeyedOpacity565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanKeyedOpacity555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanKeyedOpacityPal565(int32_t u, int32_t v, int count, int shift);
void qRndrSpanKeyedOpacityPal555(int32_t u, int32_t v, int count, int shift);
void qRndrSpanFog565(uint16_t* dest, int count, int32_t fog, int32_t fogStep);
void qRndrSpanFog555(uint16_t* dest, int count, int32_t fog, int32_t fogStep);
// Fogs count pixels from dest toward the current colour in the screen format in force (what
// slot 49 does): fog in 16.16 (256.0 full) at the first pixel, fogStep per pixel.
void qRndrSpanFog(uint16_t* dest, int count, int32_t fog, int32_t fogStep);
// The form-A families (index 0..7: widths 1024 .. 8).
extern const qRndrSpanFnA qRndrSpanAffine[8];
extern const qRndrSpanFnA qRndrSpanAffinePal[8];
extern const qRndrSpanFnA qRndrSpanAffineFogged[8];

// ---- colours --------------------------------------------------------------------------------------

// A colour in the inner loops' form, for the screen format in force when it last changed.
struct qRndrColorRecord {
  float r, g, b;          // 0..1
  int32_t redPart;        // (round(r x 255) << red shift) & red mask
  int32_t greenPart;      // (round(g x 255) << green shift) & green mask
  int32_t bluePart;       // round(b x 255) >> blue shift
  uint16_t pixel;         // the three parts
  uint32_t doubledPixel;  // pixel in both halves
  uint32_t ramp[32];      // ramp[k] = (31 - k) x (((red | blue) << 11) | (green >> 5))
};

// Rebuilds the record's parts, pixel and ramp from its r, g, b for the current format.
void qRndrBuildColorRamp(qRndrColorRecord* record);
// Colour setters: clamp the caller's colour in place to 0..1 (NaN to 0); a colour within
// 0.01 of the stored one in every channel changes nothing.
void qRndrSetFogColor(float* rgb);  // the world fog colour
void qRndrSetMixedLightColor(float* rgb);
void qRndrSetLightColor(float* rgb);
// Called by the world after a change of its fog settings: nothing to do.
void qRndrFogChanged();
// Make a colour the current one (copied when it moved by 0.01 or more since).
void qRndrUseFogColor();
void qRndrUseCombinedLightColor();
void qRndrUseLightColor();
// Moves a pixel toward the current colour by factor / 256 (the result's low 16 bits count).
void qRndrFogPixel(uint32_t* pixel, int factor);
// Selects the record's shade table (made when missing) and within it the level trunc(intensity
// / 8) clamped to 0..31: the palette choice block x 32 + level, -1 for null (no selection) or a
// table that cannot be made. Returns the level, -1 for null.
int qRndrSelectShadeLevel(const ShadeRecord* record, float intensity);
int qRndrGetPaletteChoice();
// The current fog palette block: the key's block (made when missing), or -1.
void qRndrSelectShadeRecord(const ShadeRecord* key);
// The same for the key {c, c, 0, 1} of a colour.
void qRndrSetFogBlockRGB(const float* rgb);
int qRndrGetFogBlock();
// The colour records (tests and the textured rasterisers).
enum { QRNDR_COLOR_WORLD_FOG, QRNDR_COLOR_LOCAL_FOG, QRNDR_COLOR_LIGHT, QRNDR_COLOR_CURRENT };
const qRndrColorRecord* qRndrGetColor(int which);

// ---- lines, circles and points ------------------------------------------------------------------

// These write 16-bit pixels into the render target (rows pitch bytes apart). A clip rectangle
// is a qRndrRect whose four sides are all inclusive. Pixels that would fall outside the
// target are never written, whatever the coordinates.

// A point of a polyline.
struct qRndrPoint {
  int32_t x, y;
};

// Slot 46: |major| + 1 pixels from (x0, y0) to (x1, y1) (ties of |dx| and |dy| step along y).
void qRndrLine16(uint16_t* pixels, int x0, int y0, int x1, int y1, uint32_t colour);
// Slot 47: the same walk, on and off in runs of (|major| + 1) / dashes + 1 pixels, on first.
void qRndrDashedLine16(uint16_t* pixels, int x0, int y0, int x1, int y1, uint32_t colour, int dashes);
// Slot 48: the line cut to the clip rectangle (nothing when it misses it).
void qRndrClippedLine16(uint16_t* pixels, const qRndrRect* clip, int x0, int y0, int x1, int y1, uint32_t colour);

// Slot 46 on the target.
void qRndrDrawLine(int x0, int y0, int x1, int y1, uint32_t colour);
// Slot 47 on the target; a dash count below 1 counts as 1.
void qRndrDrawDashedLine(int x0, int y0, int x1, int y1, uint32_t colour, int dashes);
// Slot 48 for segments i = 0 .. segments - 1, each joining points i and i + 1 (the whole
// target when the rectangle is null).
void qRndrDrawPolyline(const qRndrPoint* points, int segments, const qRndrRect* clip, uint32_t colour);
// The line's pixels each displaced at random by up to length x jitter x 0.1 in x and y
// (skipped outside the clip rectangle when one is given).
void qRndrDrawJitteredLine(int x0, int y0, int x1, int y1, uint32_t colour, float jitter, const qRndrRect* clip);
// Midpoint circle; nothing for a radius below 1.
void qRndrDrawCircle(int cx, int cy, int radius, uint32_t colour, const qRndrRect* clip);
// The circle's points each displaced at random by up to radius x jitter x 0.1.
void qRndrDrawJitteredCircle(int cx, int cy, int radius, uint32_t colour, float jitter, const qRndrRect* clip);
// One pixel of the target.
void qRndrSetPixel(int x, int y, uint32_t colour);
// One pixel of a 16-bit buffer laid out as the target (its pitch and size).
void qRndrPutPixel(uint16_t* buffer, int row, int column, uint32_t colour);
// 1 when left <= x <= right and top <= y <= bottom.
int qRndrPointInRect(int x, int y, const qRndrRect* rect);
// 1 when the point (x, y, w) would be visible in the span buffer at column trunc(x) of row
// trunc(y); nothing is inserted.
int qRndrPointVisible(const qRndrVertex* point);
// A line width pixels wide (parallel lines across its minor axis, centred); a width below 2
// draws the plain line.
void qRndrDrawWideLine(int x0, int y0, int x1, int y1, uint32_t colour, int width);
// A line of float thickness filled as a quad, cut to the clip rectangle (the target when
// null); thickness up to 1 draws the plain clipped line, 0 or less nothing.
void qRndrDrawThickLine(int x0, int y0, int x1, int y1, uint32_t colour, float thickness, const qRndrRect* clip);
// The snow field's screen record of one particle.
struct qRndrParticle {
  int32_t x, y, dx, dy;  // screen point and motion streak
  uint16_t colour;
  float sizeX, sizeY;
  int32_t size;  // width of the streak in pixels
};
// Draws every particle as a streak from (x, y) to (x + dx, y + dy), size pixels wide (1..8),
// cut to the clip rectangle (the target when null).
void qRndrDrawParticles(const qRndrParticle* particles, int count, const qRndrRect* clip);
// Other callers' names.
inline void qRndrPlot(int x, int y, uint32_t colour) { qRndrSetPixel(x, y, colour); }
inline void qRndrDrawJitterCircle(int cx, int cy, int radius, uint32_t colour, float jitter, const qRndrRect* clip) {
  qRndrDrawJitteredCircle(cx, cy, radius, colour, jitter, clip);
}
// A line into a buffer of 8-bit pixels laid out with the target's pitch.
void qRndrDrawLine8(uint8_t* buffer, int x0, int y0, int x1, int y1, uint8_t colour);

// ---- point sprites and lens flares ---------------------------------------------------------------

// A light point's distance fade: drawn fully up to near, fading to nothing at far (alpha =
// (far - distance) x factor); far 0: no fade.
struct qRndrSpriteFade {
  float nearDistance, farDistance, factor;
};

// One queued point sprite.
struct qRndrSprite {
  float position[3];            // world position
  float x, y, w;                // screen point; w grows toward the viewer
  int32_t colour;               // 16-bit pixel of the screen format
  const gModLightPoint* point;  // the model pipeline's light point, or null
};

enum { QRNDR_MAX_SPRITES = 650, QRNDR_MAX_FLARES = 64 };

// Plots one sprite: pixel (trunc(scale x), rowOffset + trunc(scale y)) of the target, faded by
// its distance and tinted by a pending screen tint.
void qRndrPlotPointSprite(const qRndrSprite* sprite, int rowOffset, float scale);
// Queues a sprite (ignored when 650 are queued). In software mode screen[2] is first replaced,
// in the caller's vector, by w x qRndrDepthScale + qRndrDepthOffset.
void qRndrAddSprite(const float* position, float* screen, int32_t colour, const gModLightPoint* point);
int qRndrSpriteCount();
const qRndrSprite* qRndrGetSprite(int i);
// Removes the sprites from first on that the span buffer hides (the last one moves in).
void qRndrCullSprites(int first);
// Multiplies every queued sprite's screen x and y by factor.
void qRndrScaleSprites(float factor);
// Plots every sprite, empties the queue and clears the pending screen tint.
void qRndrFlushSprites(int rowOffset, float scale);
// Empties the queue without plotting.
void qRndrClearSprites();
// Appends the flare sources from first on (light point with its flare switch, w not 0) to the
// flare list while it holds fewer than 64.
void qRndrCollectFlares(int first);
// Empties the flare list and collects the flare sources from first on whose index is below
// 64; their count.
int qRndrGatherFlares(int first);
// The sprite of flare-list entry i (null outside the list).
const qRndrSprite* qRndrGetFlare(int i);
int qRndrFlareCount();
// Flare image index 0..3 (others store nothing); flares are on when all four are set.
void qRndrSetFlareImage(int index, TextureEntry* texture);
int qRndrFlaresOn();
// The flare of list entry i, sized and faded by its distance.
void qRndrDrawFlare(int i);
// With flares on: every listed flare, then the list is emptied; the count it had. Off: 0.
int qRndrDrawFlares();
// The flares and screen squares clip to the view being drawn (the model pipeline's view
// state, gModView: clip bounds min_x, min_y, limit_x, limit_y; viewport ends last_x, last_y).
// The four squares of one flare through the point, at fade 0..1.
void qRndrDrawLensFlare(const qRndrVertex* point, float fade);
// One screen-aligned textured square of half size s centred on (x, y) with depth value w,
// cut to the view's clip bounds with its texture cut to match.
void qRndrDrawScreenQuad(const qRndrVertex* centre, TextureEntry* texture, float halfSize, float opacity, int lit);

// ---- effect target and effect buffers ----------------------------------------------------------

// The 16-bit buffer the full-screen 2-D effects work on (rows pitch bytes apart).
void qRndrSetEffectTarget(uint16_t* pixels, int width, int height, int pitch);
// The effect target's pixels, with its width, height and pitch in bytes (any out may be null).
uint16_t* qRndrGetEffectTarget(int* width, int* height, int* pitch);
// The work buffer (rows of exactly the effect target's width): what the ripple writes and the
// blurs use as scratch. Made by qRndrOpen, grown with the target, freed by qRndrShutdown; its
// size in pixels (out may be null).
uint16_t* qRndrGetWorkBuffer(int* pixels);
// The table of random bytes the noise effects read (made by qRndrOpen, the same in every run;
// tests may write it); its size in bytes (out may be null). Null before qRndrOpen.
uint8_t* qRndrGetNoiseTable(int* size);

// Every effect below cuts its rectangle to the effect target: nothing outside it is read or
// written, whatever the rectangle, radius or count. Null rectangles mean left 0, top 0,
// right width - 1, bottom height - 1 (the last row and column are left out where the
// rectangle's right and bottom are exclusive).

// ---- screen tint ---------------------------------------------------------------------------------

// Hardware mode: laid over at once as the 3-D device's overlay (rectangle right + 1; null:
// the whole effect target), alpha = strength. Software mode: kept pending for the frame
// (rectangle right inclusive, bottom exclusive; null: the whole effect target).
void qRndrSetScreenTint(uint32_t colour, const qRndrRect* rect, double strength);
// Draws the pending tint into the effect target: each channel becomes
// floor(Tc x s / 32) + floor(Pc x i / 32), s = trunc(strength x 32), i = trunc((1 - strength) x 32).
// The tint stays pending; nothing without one.
void qRndrApplyScreenTint();
// Darkens the rectangle (as the tint's; null: the whole effect target) toward black at 0.3,
// at once; a pending tint stays pending.
void qRndrDarkenRect(const qRndrRect* rect);
// Clears the pending tint (flushing the point sprites does too).
void qRndrClearScreenTint();
// 1 with the pending tint's colour and strength (outs may be null), else 0.
int qRndrGetScreenTint(uint32_t* colour, double* strength);

// ---- waves and noise ---------------------------------------------------------------------------

// Columns (vertical) or rows (horizontal) left + i + k x period of the rectangle (right and
// bottom exclusive) move by trunc(amplitude x sin(i / period + phase)) pixels, in place.
// A period below 1 or a move of the whole length changes nothing.
void qRndrVerticalWave(float amplitude, int period, float phase, const qRndrRect* rect);
void qRndrHorizontalWave(float amplitude, int period, float phase, const qRndrRect* rect);
// Grey noise: a noise byte b below trunc(density x 256) writes the grey of level b mod 32;
// nothing below density 1/256. One random start into the noise table per row.
void qRndrGreyNoise(const qRndrRect* rect, float density);
// Colour noise: each pixel reads two noise bytes: the first picks colour1 (0..84), colour3
// (171..255) or colour2, the second is tested against the density as for grey noise.
void qRndrColourNoise(const qRndrRect* rect, uint32_t colour1, float density, uint32_t colour2, uint32_t colour3);

// ---- ripple, blurs, filters, streaks -----------------------------------------------------------

// Writes the square of half size outer around (cx, cy) into the work buffer: pixels of the
// ring inner..outer are taken from the target displaced radially by
// amplitude x sin(d / wavelength + phase) / d, the rest unchanged. Bounds: the rectangle
// (right and bottom exclusive) or the target. Inner radius equal to outer: nothing.
void qRndrRipple(int cx, int cy, int innerRadius, int outerRadius, int amplitude, float wavelength, float phase,
                 const qRndrRect* rect);
// Relative to the last ripple's centre: the work buffer's (x, y) takes the target's
// (sx, sy) when both lie inside the last ripple's bounds.
void qRndrRippleCopyPixel(int x, int y, int sx, int sy);
// Each channel becomes (a + 2b + c) / 4 of the pixel b and its neighbours a, c: type 1 along
// rows, 2 along columns, any other both.
void qRndrBlur(const qRndrRect* rect, int type);
// Halves red and green, keeps blue / keeps only green (pairs of pixels from the left). In
// hardware mode both lay the overlay over the rectangle at 0.3 with the blue or green mask.
void qRndrDimRedGreen(const qRndrRect* rect);
void qRndrKeepGreen(const qRndrRect* rect);
// Where the span buffer's inverse depth is greater than the depth map's, the image's pixel
// replaces the target's; image and depth map are laid out like the target (its pitch).
void qRndrDepthMaskedCopy(const uint16_t* image, const float* depthMap, const qRndrRect* rect);

// One fading thick line from (x + dx, y + dy) to (x, y).
struct qRndrStreak {
  int32_t x, y, dx, dy;
  uint32_t colour;    // 16-bit pixel in the low half
  float alphaEnd;     // alpha 0..1 at (x, y)
  float alphaStart;   // alpha 0..1 at (x + dx, y + dy)
  int32_t thickness;  // pixels
};
// Draws the streaks inside the rectangle (inclusive; null: the target) shrunk by each one's
// thickness; a pixel is blended by its alpha (drawn from 4/255 in 5-6-5, 8/255 in 5-5-5).
void qRndrDrawStreaks(const qRndrStreak* streaks, int count, const qRndrRect* rect);
// Every other pixel of every other row into destination (pitch in pixels), or into the
// target itself when null.
void qRndrHalfSizeCopy(uint16_t* destination, int destinationPitch);

// ---- clip volume -------------------------------------------------------------------------------

// A screen rectangle and depth range that 2-D drawing clips its segments and points against.
struct qClipVolume {
  float minX, minY, minZ, maxX, maxY, maxZ;
  int32_t left, top, right, bottom;  // minX, minY, maxX, maxY truncated toward zero
};
// The current volume (read directly by the path-net overlay).
extern qClipVolume qClipCurrent;
void qClipSetVolume(const qVec3* min, const qVec3* max);
// 1 when part of the segment lies within the depth range; its ends move onto the planes.
int qClipSegmentDepth(qVec3* a, qVec3* b);
// 1 when part of the segment lies within the rectangle; its ends are clipped in place, and
// aClipped / bClipped are set to 1 (never cleared) for the ends moved.
int qClipLine2D(qVec2* a, qVec2* b, int* aClipped, int* bClipped);
// 1 when minZ <= z <= maxZ.
int qClipPointInDepth(const qVec3* point);
// 1 when minX <= x <= maxX and minY <= y <= maxY.
int qClipPointInRect(const qVec2* point);

// ---- image blitter ----------------------------------------------------------------------------

// Puts an image into the render target at (x, y), from the source rectangle (null: the whole
// image) cut to the image. An image with a video surface drawn on the display surface is blitted
// by the video layer (key as its colour key); any other by the blitter of slot 7 (qRndrBlitImage
// once the renderer has started). Null draws nothing.
void qRndrDrawImage(Image* image, int x, int y, int key, const qRndrRect* source);
// The software blitter into a 16-bit target: an alpha map blends (drawn from alpha 4 on 5-6-5,
// 8 on 5-5-5; written from 252 on); otherwise a straight copy, skipping source values equal to
// key when the image is colour-keyed (QIMG_HAS_ALPHA; indexed images compare the index).
// Images wider or taller than 2048 (qRndrMaxBlitSize), or off the target, draw nothing.
void qRndrBlitImage(Image* image, int x, int y, int key, const qRndrRect* source);
inline constexpr int qRndrMaxBlitSize = 2048;
// Copies an image of 8-bit pixels into an 8-bit target; with transparent set zero bytes are
// skipped. Positions outside the target (negative ones included) draw nothing.
void qRndrBlitImage8(Image* image, int x, int y, int transparent);
