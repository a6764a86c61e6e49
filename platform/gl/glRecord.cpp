// The recording device: keeps every call (and the states in force at each draw) and draws
// nothing; its picture stays black.
#include <cstring>
#include <vector>

#include "gl/plGlDriver.h"

namespace {

// States and texture hold the values now in force, which recDraw copies into each draw. Texture
// numbering, the keep flag and preset caps outlive a reopen, since recOpen resets none of them.
struct Recorder {
  std::vector<plGlCall> calls;
  uint32_t states[PLGL_STATE_COUNT] = {};
  uint32_t texture = 0;
  uint32_t nextTexture = 1;
  bool keep = true;
  plGlCaps caps;
  bool capsSet = false;
  int width = 0, height = 0;
};
Recorder gRec;

plGlCall make(plGlCallKind kind) {
  plGlCall c;
  c.kind = kind;
  return c;
}

void push(plGlCall&& c) {
  c.deviceThread = plGlOnDeviceThread();
  if (gRec.keep) gRec.calls.push_back(std::move(c));
}

bool recOpen(int width, int height, const plGlPixelFormat&, plGlCaps* caps) {
  gRec.calls.clear();
  std::memset(gRec.states, 0, sizeof gRec.states);
  gRec.texture = 0;
  gRec.width = width;
  gRec.height = height;
  if (gRec.capsSet) {
    *caps = gRec.caps;
  } else {
    *caps = plGlCaps{};
    caps->maxTextureSize = 2048;
  }
  // Set after both branches, so preset caps cannot change the reported name.
  caps->renderer = "recorder";
  return true;
}
void recClose() { gRec.texture = 0; }
void recSetState(plGlState s, uint32_t v) {
  // Stored even while keep is off, so draws recorded after it is turned on again still carry the
  // right states.
  gRec.states[s] = v;
  plGlCall c = make(PLGL_CALL_STATE);
  c.state = s;
  c.value = v;
  push(std::move(c));
}
// Starts at 1 because 0 means no texture; a deleted id is not handed out again.
uint32_t recCreate(int, int, plGlTexFormat) { return gRec.nextTexture++; }
void recLoad(uint32_t t, const uint16_t*, int) {
  plGlCall c = make(PLGL_CALL_LOAD);
  c.value = t;
  push(std::move(c));
}
void recDelete(uint32_t) {}
void recSetTexture(uint32_t t) {
  gRec.texture = t;
  plGlCall c = make(PLGL_CALL_TEXTURE);
  c.value = t;
  push(std::move(c));
}
void recDraw(plGlPrimitive p, const plGlVertex* v, int n) {
  // push would drop the call anyway; leaving here spares the copy of the vertices.
  if (!gRec.keep) return;
  plGlCall c = make(PLGL_CALL_DRAW);
  c.primitive = p;
  c.texture = gRec.texture;
  c.vertices.assign(v, v + n);
  std::memcpy(c.states, gRec.states, sizeof c.states);
  push(std::move(c));
}
void recClear(const plRect*, bool, uint16_t, bool) { push(make(PLGL_CALL_CLEAR)); }
void recRead(uint16_t* pixels, int pitch) {
  // Goes row by row because pitch may exceed the row: at width 640 and pitch 2048, 1280 bytes are
  // zeroed and 768 left alone.
  for (int y = 0; y < gRec.height; ++y)
    std::memset(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch, 0, gRec.width * 2);
}
void recWrite(const uint16_t*, int, bool, uint16_t) {}
void recFinish() {}
int recErrors() { return 0; }

const plGlDriver kRecorder = {"record",  recOpen,       recClose, recSetState, recCreate, recLoad,
                              recDelete, recSetTexture, recDraw,  recClear,    recRead,   recWrite,
                              recFinish, recErrors,     nullptr,  nullptr,     nullptr};

}  // namespace

const plGlDriver* plGlRecordDriver() { return &kRecorder; }

// Refers to the live list: later calls may move its elements, and clearing or reopening empties
// it.
const std::vector<plGlCall>& plGlRecorded() { return gRec.calls; }
void plGlClearRecord() { gRec.calls.clear(); }
std::vector<plGlCall> plGlRecordedDraws() {
  std::vector<plGlCall> out;
  for (const plGlCall& c : gRec.calls)
    if (c.kind == PLGL_CALL_DRAW) out.push_back(c);
  return out;
}
// Calls already recorded stay.
void plGlRecordKeep(bool keep) { gRec.keep = keep; }
void plGlSetRecordCaps(const plGlCaps& caps) {
  gRec.caps = caps;
  gRec.capsSet = true;
}
