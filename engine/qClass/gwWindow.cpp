// Window nodes (a camera's viewport with its clear polygons) and display nodes (the display
// area and its clear colour).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qClsLocal.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// Returns null when gwData does not yield window data for the node, with the error code left in
// *status. Each window method hands that code straight back before touching any field.
gw_window* window(gw_node* node, int* status) { return gwData<gw_window>(node, GW_CLASS_WINDOW, status); }
gw_display* display(gw_node* node, int* status) { return gwData<gw_display>(node, GW_CLASS_DISPLAY, status); }

// Top bit of a clear polygon's count word; the vertex count sits in the bits below it. Three
// vertices are stored as 0x80000003, so the flag must be masked off before the count is compared
// or used as an index.
constexpr uint32_t kInUse = 0x80000000u;
constexpr int kPolygons = 4;
constexpr uint32_t kVertices = 4;

}  // namespace

// ---- Window -----------------------------------------------------------------------------------

gw_node* gwWindowNew() {
  gw_node* node = gwNodeNew();
  // The zeroed block is what gives a new window its origin of 0,0, clearing switched off, and
  // clear polygons that all start with no vertices.
  auto* w = static_cast<gw_window*>(std::calloc(1, sizeof(gw_window)));
  if (!w) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  w->width = 1;
  w->height = 1;
  w->buffer_id = -1;
  // Takes the render target current at creation and fills in its size and depth. The width and
  // height above are separate fields and stay 1 until gwWindowSetResolution is called.
  w->buffer = qRndrGetTarget(&w->buffer_width, &w->buffer_height, &w->buffer_depth, nullptr);
  // Pointers are cut down to unsigned to match %x, so a 64-bit build prints only their low 32
  // bits.
  std::printf("Window (new %x) buffer: %x (%d x %d x %d)\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(w)),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(w->buffer)), w->buffer_width, w->buffer_height,
              w->buffer_depth);
  node->class_type = GW_CLASS_WINDOW;
  node->class_data = w;
  gwListPush(GW_LIST_WINDOWS, node);
  return node;
}

int gwWindowRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!window(node, &rc)) return rc;
  return gwNodeUnlinkChild(node, child);
}

int gwWindowSetResolution(gw_node* node, int width, int height) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  w->width = width;
  w->height = height;
  return 0;
}

int gwWindowGetResolution(gw_node* node, int out[2]) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  out[0] = w->width;
  out[1] = w->height;
  return 0;
}

int gwWindowSetOrigin(gw_node* node, int x, int y) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  w->origin_x = x;
  w->origin_y = y;
  return 0;
}

int gwWindowGetOrigin(gw_node* node, int out[2]) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  out[0] = w->origin_x;
  out[1] = w->origin_y;
  return 0;
}

int gwWindowSetBuffer(gw_node* node, int id) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  w->buffer_id = id;
  return 0;
}

// The on switch shares clear_index with the number of the polygon being built, so only that one
// bit is changed. Exactly 1 switches on; every other value switches off.
int gwWindowSetClearPolygon(gw_node* node, int value) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  if (value == 1)
    w->clear_index |= GW_WINDOW_CLEAR_ON;
  else
    w->clear_index &= ~GW_WINDOW_CLEAR_ON;
  return 0;
}

// Vertices collect in the open polygon, the one clear_index points at, until
// gwWindowCloseClearPolygon moves on to the next. Each polygon holds up to four vertices.
int gwWindowAddClearPolygonVertex(gw_node* node, const qVec3* vertex) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  if (!vertex) return 5;
  const uint32_t index = w->clear_index & ~GW_WINDOW_CLEAR_ON;
  // The index reaches 4 once all four polygons are closed, and then there is no open slot left to
  // write to.
  if (index >= kPolygons) {
    Q_REPORT(QERR_FAILURE, "ERROR adding window clear polygon vertex.  Clear polygon buffer is full.");
    return 1;
  }
  gw_clear_polygon& p = w->clear[index];
  const uint32_t count = p.count & ~kInUse;
  if (count >= kVertices) {
    Q_REPORT(QERR_FAILURE, "ERROR adding window clear polygon vertex.  Clear polygon vertex buffer is full.");
    return 1;
  }
  // Only x and y come from the caller; the depth is fixed at 100 for every vertex.
  p.vertices[count] = {vertex->x, vertex->y, 100.0f};
  p.count = (count + 1) | kInUse;
  return 0;
}

// Hands the open polygon to the rasteriser as an occluder, then advances to the next slot. Returns
// the index of the closed polygon, so the first successful call gives 0.
int gwWindowCloseClearPolygon(gw_node* node) {
  int rc;
  gw_window* w = window(node, &rc);
  if (!w) return rc;
  const uint32_t index = w->clear_index & ~GW_WINDOW_CLEAR_ON;
  if (index >= kPolygons) {
    Q_REPORT(QERR_FAILURE, "ERROR closing window clear polygon.  Clear polygon buffer is full.");
    return 1;
  }
  const gw_clear_polygon& p = w->clear[index];
  gwRasterAddOccluder(p.vertices, static_cast<int>(p.count & ~kInUse));
  // Closing a polygon also turns clearing on, whatever gwWindowSetClearPolygon had chosen before.
  w->clear_index = (index + 1) | GW_WINDOW_CLEAR_ON;
  return static_cast<int>(index);
}

// ---- Display ----------------------------------------------------------------------------------

gw_node* gwDisplayNew() {
  gw_node* node = gwNodeNew();
  auto* d = static_cast<gw_display*>(std::calloc(1, sizeof(gw_display)));
  if (!d) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  d->width = 1;
  d->height = 1;
  d->clear_color = {0.392f, 0.392f, 1.0f};
  node->class_type = GW_CLASS_DISPLAY;
  node->class_data = d;
  gwListPush(GW_LIST_DISPLAYS, node);
  return node;
}

int gwDisplayRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!display(node, &rc)) return rc;
  gwNodeUnlinkChild(node, child);
  return 0;
}

int gwDisplaySetResolution(gw_node* node, int width, int height) {
  int rc;
  gw_display* d = display(node, &rc);
  if (!d) return rc;
  d->width = width;
  d->height = height;
  return 0;
}

int gwDisplaySetOrigin(gw_node* node, int x, int y) {
  int rc;
  gw_display* d = display(node, &rc);
  if (!d) return rc;
  d->origin_x = x;
  d->origin_y = y;
  return 0;
}

int gwDisplaySetClearColor(gw_node* node, float r, float g, float b) {
  int rc;
  gw_display* d = display(node, &rc);
  if (!d) return rc;
  d->clear_color = {r, g, b};
  // The colour is kept as 0..1 per channel; the pixel conversion takes 0..255.
  auto to255 = [](float v) { return v > 0 ? (v < 1 ? v * 255.0f : 255.0f) : 0.0f; };
  const float channels[3] = {to255(r), to255(g), to255(b)};
  qVidSetClearColor(static_cast<uint16_t>(qVidColorToPixel(channels) & 0xFFFF));
  return 0;
}
