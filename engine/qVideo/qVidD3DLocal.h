// The hardware renderer's private state, shared by the device, texture and drawing files.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "gl/plGl.h"
#include "qVidState.h"

// The managed copy of a texture: what the 3-D device draws from. Its texels live here so that
// the device's texture can be made again on a new context, and made at all on the device's
// thread when the record was made on another one (the mission loader).
struct D3DDeviceTexture {
  int width = 0, height = 0;
  plGlTexFormat format = PLGL_TEX_565;
  std::vector<uint16_t> texels;  // width x height, rows packed
  uint32_t id = 0;               // the device's texture, 0 until loaded on the device's thread
  bool dirty = true;             // the texels changed since the last load
};

// The system-memory copy the pixels are written into (locks, refills).
struct D3DStaging {
  int width = 0, height = 0;
  plGlTexFormat format = PLGL_TEX_565;
  std::vector<uint16_t> texels;
};

// Fills the staging texels (its width x height, pitch width x 2) from the image's pixels in
// the staging copy's layout. alphaMode 0 copies the screen pixels; otherwise each pixel p of
// the screen format with its alpha byte a becomes 4-4-4-4 (the top 4 bits of each channel,
// a / 16), or 1-5-5-5 with the alpha bit from bit 7 of a, or without an alpha buffer 1 when p is
// not black.
void qVidD3DFillTexture(D3DStaging& s, const Image* image, int alphaMode);

enum : int { QVID_D3D_MAX_VERTICES = 64, QVID_D3D_MAX_LAYERS = 7 };

struct D3DPrivate {
  bool deviceOpen = false;
  plGlCaps caps;
  // The texture layouts the device takes.
  int tex565 = 0, tex555 = 0, tex1555 = 0, tex4444 = 0;

  // Caches of the last value sent per state; a state is sent only when it differs.
  uint32_t cache[PLGL_STATE_COUNT] = {};
  bool cached[PLGL_STATE_COUNT] = {};
  const VidTexture* texture = nullptr;  // the texture set, null for none
  bool textureCached = false;

  // Pending states of the scene bracket.
  int wireFrame = 0;
  int pending = 0;  // 1 fill mode, 2 dither

  // Colours (0..255): the device's fog colour, the pending one, the light colour.
  float fogColor[3] = {};
  bool fogKnown = false;  // fogColor holds a colour (the first device sets the start colour)
  float pendingFog[3] = {};
  float lightColor[3] = {};
  int strongest = 0;

  // The two default textures.
  VidTexture* defaultTexture = nullptr;
  VidTexture* defaultClear = nullptr;

  // The 2-D layer (the display surface) over the device's picture: drawn into since the last
  // presentation; a scene begun since then; the last presentation showed a scene.
  bool layerTouched = false;
  bool sceneDrawn = false;
  bool lastShowedScene = false;
  bool sceneLayer = false;  // the layer of this frame is the scene's (qVidTargetSceneLayer)
  // The render surface's colour clear of this frame, which the scene layer follows.
  bool layerClear = false, layerClearWhole = false;
  VidRect layerClearRect{0, 0, 0, 0};

  // Every texture record alive (their device textures are made again on a new context), and
  // device textures to delete on the device's thread. Guarded by lock.
  std::mutex lock;
  std::vector<D3DDeviceTexture*> live;
  std::vector<uint32_t> doomed;
};

extern D3DPrivate gD3D;

// Sends a state through its cache.
void d3dState(plGlState state, uint32_t value);
// Sets the texture (null: none) through the cache, loading its device texture first when
// needed; also sets its address modes.
void d3dSetTexture(const VidTexture* texture);
// Makes and loads the device textures that are due and deletes the doomed ones (device thread).
void d3dServiceTextures();
// Forgets every device texture (the context that held them is gone).
void d3dForgetDeviceTextures();
// Makes the two default textures when they are missing.
void d3dMakeDefaultTextures();
// Queues and overlay back to their start values.
void d3dResetQueues();
// Widens a 16-bit screen pixel to 8-bit channels (low bits 0): red << 16 | green << 8 | blue.
uint32_t d3dWidenPixel(uint16_t pixel);
