// The hardware renderer's device: made on the 3-D device (platform/gl) at every mode set in
// hardware mode, with its fixed render states, the state caches, the scene bracket with its
// pending states, the fog and light colours shared with the model pipeline, and the picture
// kept in step with the render surface for locks, clears and presentation.
#include <cmath>
#include <cstring>

#include "qError.h"
#include "qMath.h"
#include "qModel.h"
#include "qVidD3DLocal.h"

int qVidD3DPrimitiveType = QVID_PRIM_TRIANGLEFAN;
D3DPrivate gD3D;

void d3dInstallTextureSlots(VidDriverTable* t);
void d3dInstallDrawSlots(VidDriverTable* t);

// ---- the state caches ---------------------------------------------------------------------------

void d3dState(plGlState state, uint32_t value) {
  if (gD3D.cached[state] && gD3D.cache[state] == value) return;
  gD3D.cache[state] = value;
  gD3D.cached[state] = true;
  plGlSetState(state, value);
}

uint32_t d3dWidenPixel(uint16_t pixel) {
  uint32_t rm = 0, gm = 0, bm = 0;
  qVidGetChannelMasks(&rm, &gm, &bm);
  int rs = 0, gs = 0, bs = 0;
  qVidGetChannelShifts(&rs, &gs, &bs);
  // The channel's top bit goes to bit 7 of its byte.
  auto widen = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int top = 31;
    while (top > 0 && !(mask & (1u << top))) --top;
    v &= mask;
    return top >= 7 ? (v >> (top - 7)) & 0xFF : (v << (7 - top)) & 0xFF;
  };
  return widen(pixel, rm) << 16 | widen(pixel, gm) << 8 | widen(pixel, bm);
}

static void clearCaches() {
  std::memset(gD3D.cached, 0, sizeof gD3D.cached);
  std::memset(gD3D.cache, 0, sizeof gD3D.cache);
  gD3D.texture = nullptr;
  gD3D.textureCached = false;
}

// ---- the device -------------------------------------------------------------------------------------

int qVidD3DCreateDevice() {
  qVidClearEnabled = 1;
  qVidD3DReleaseDevice();
  uint32_t rm = 0, gm = 0, bm = 0;
  qVidGetChannelMasks(&rm, &gm, &bm);
  plGlPixelFormat format;
  if (gm) format = {rm, gm, bm};
  plGlCaps caps;
  // With a real window the device draws into it; headless it draws offscreen.
  void* native = gVid.window ? plWindowNative(gVid.window) : nullptr;
  plGlSetWindow(std::strcmp(plVidBackendName(), "sdl") == 0 ? native : nullptr);
  if (!plGlOpen(qVidRenderSurface.width, qVidRenderSurface.height, format, &caps)) {
    QVID_FAIL("No 3-D device could be made for %d x %d", qVidRenderSurface.width, qVidRenderSurface.height);
    return QVID_ERR_GENERAL;
  }
  gD3D.deviceOpen = true;
  gD3D.caps = caps;
  // A new device starts from the device's own defaults: nothing cached is true of it.
  clearCaches();
  // What the device reports becomes the driver's description and texture formats.
  gD3D.tex565 = gD3D.tex555 = gD3D.tex1555 = gD3D.tex4444 = 1;
  if (gVid.selectedDriver && caps.maxTextureSize > 0) {
    gVid.selectedDriver->hardwareDescription.maxTextureWidth = static_cast<uint32_t>(caps.maxTextureSize);
    gVid.selectedDriver->hardwareDescription.maxTextureHeight = static_cast<uint32_t>(caps.maxTextureSize);
  }
  if (gVid.selectedDevice) {
    gVid.selectedDevice->tex565 = gD3D.tex565;
    gVid.selectedDevice->tex555 = gD3D.tex555;
    gVid.selectedDevice->tex1555 = gD3D.tex1555;
    gVid.selectedDevice->tex4444 = gD3D.tex4444;
  }
  // The render states the whole hardware path relies on: no culling, depth tested greater or
  // equal (depth values grow towards the viewer; the buffer is cleared to 0), flat shading,
  // bilinear filtering, source-alpha blending, texture x colour.
  d3dState(PLGL_DEPTH_ALWAYS, 0);
  d3dState(PLGL_DEPTH_WRITE, 1);
  d3dState(PLGL_SHADE_FLAT, 1);
  d3dState(PLGL_FILTER_LINEAR, 1);
  d3dState(PLGL_BLEND_MULTIPLY, 0);
  d3dState(PLGL_ALPHA_BLEND, 0);
  d3dState(PLGL_COLOR_OP, 0);
  d3dState(PLGL_ALPHA_OP, 1);
  d3dState(PLGL_ADDRESS_U, 1);
  d3dState(PLGL_ADDRESS_V, 1);
  gD3D.wireFrame = 0;
  if (qVidDriver.SetFogEnable) qVidDriver.SetFogEnable(1);
  qVidD3DSetOverlayDepth(0.99f);
  // The fog colour in force is the device's record: a new device (after a mode change or a
  // close and reopen) starts with it; the first one with the engine's start colour.
  if (!gD3D.fogKnown) {
    gD3D.fogColor[0] = 76.5f;
    gD3D.fogColor[1] = 51.0f;
    gD3D.fogColor[2] = 25.5f;
    gD3D.fogKnown = true;
  }
  std::memcpy(gModFogColorTarget, gD3D.fogColor, sizeof gD3D.fogColor);
  if (qVidDriver.ApplyFogColor) qVidDriver.ApplyFogColor();
  gD3D.pending = 3;
  d3dMakeDefaultTextures();
  return 0;
}

void qVidD3DReleaseDevice() {
  if (!gD3D.deviceOpen) return;
  d3dResetQueues();
  plGlClose();
  d3dForgetDeviceTextures();
  gD3D.deviceOpen = false;
  gD3D.layerTouched = gD3D.sceneDrawn = gD3D.lastShowedScene = gD3D.sceneLayer = false;
  clearCaches();
}

void qVidD3DResetState() {
  qVidD3DReleaseDevice();
  qVidD3DFreeDefaultTextures();
  qVidD3DPrimitiveType = QVID_PRIM_TRIANGLEFAN;
  gD3D.caps = plGlCaps{};
  gD3D.tex565 = gD3D.tex555 = gD3D.tex1555 = gD3D.tex4444 = 0;
  clearCaches();
  gD3D.wireFrame = 0;
  gD3D.pending = 0;
  std::memset(gD3D.fogColor, 0, sizeof gD3D.fogColor);
  gD3D.fogKnown = false;
  std::memset(gD3D.pendingFog, 0, sizeof gD3D.pendingFog);
  std::memset(gD3D.lightColor, 0, sizeof gD3D.lightColor);
  gD3D.strongest = 0;
  d3dResetQueues();
}

int qVidD3DIsOpen() { return gD3D.deviceOpen ? 1 : 0; }
const char* qVidD3DRendererName() { return gD3D.deviceOpen ? gD3D.caps.renderer.c_str() : ""; }

// ---- the scene bracket --------------------------------------------------------------------------------

void qVidD3DBeginScene() {
  if (!gD3D.deviceOpen) return;
  gD3D.sceneDrawn = true;
  d3dServiceTextures();
  if (gD3D.pending & 1) {
    if (gD3D.wireFrame == 0 || gD3D.wireFrame == 1) d3dState(PLGL_WIREFRAME, static_cast<uint32_t>(gD3D.wireFrame));
    gD3D.pending &= ~1;
  }
  if (gD3D.pending & 2) {
    d3dState(PLGL_DITHER, static_cast<uint32_t>(qVidDither));
    gD3D.pending &= ~2;
  }
}

void qVidD3DEndScene() {}

void VideoSetWireFrame(int value) { gD3D.wireFrame = value; }
void VideoSetDither(int value) { qVidDither = value; }

// ---- fog and light colours ------------------------------------------------------------------------------

static uint32_t packColor(const float c[3]) {
  auto ch = [](float v) {
    int i = qFtoiRound(v);
    return static_cast<uint32_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
  };
  return ch(c[0]) << 16 | ch(c[1]) << 8 | ch(c[2]);
}

void qVidSetLightColor(const float* rgb) {
  if (!rgb) return;
  for (int k = 0; k < 3; ++k) gD3D.lightColor[k] = rgb[k] * 255.0f;
  if (qVidHardwareMode == 1) {
    const float r = gD3D.lightColor[0], g = gD3D.lightColor[1], b = gD3D.lightColor[2];
    gD3D.strongest = (r >= g && r >= b) ? 0 : (g > r && g >= b) ? 1 : 2;
  }
}

const float* qVidGetLightColor(int* strongest) {
  if (strongest) *strongest = gD3D.strongest;
  return gD3D.lightColor;
}

void qVidSetFogColor(const float* rgb) {
  if (!rgb) return;
  for (int k = 0; k < 3; ++k) gD3D.pendingFog[k] = rgb[k] * 255.0f;
}

void qVidApplyFogColor() {
  if (std::memcmp(gD3D.pendingFog, gD3D.fogColor, sizeof gD3D.fogColor) == 0) return;
  std::memcpy(gModFogColorTarget, gD3D.pendingFog, sizeof gD3D.fogColor);
  if (qVidDriver.ApplyFogColor) qVidDriver.ApplyFogColor();
}

namespace {

void setFogEnable(int on) {
  if (!gD3D.deviceOpen) return;
  // Vertex fog is linear in the factor the specular alpha carries: there is no other mode.
  d3dState(PLGL_FOG, on ? 1u : 0u);
}
void setFogStart(float value) {
  if (gD3D.deviceOpen) d3dState(PLGL_FOG_START, plGlStateFloat(value));
}
void setFogEnd(float value) {
  if (gD3D.deviceOpen) d3dState(PLGL_FOG_END, plGlStateFloat(value));
}
void enableLinearFog(float start, float end) {
  if (!gD3D.deviceOpen) return;
  setFogEnable(1);
  d3dState(PLGL_FOG_COLOR, packColor(gModFogColorTarget));
  setFogStart(start);
  setFogEnd(end);
}
// The device takes the colour the model pipeline asked for last (the target).
void applyFogColor() {
  std::memcpy(gD3D.fogColor, gModFogColorTarget, sizeof gD3D.fogColor);
  if (gD3D.deviceOpen) d3dState(PLGL_FOG_COLOR, packColor(gD3D.fogColor));
}

}  // namespace

void qVidD3DInstallSlots(VidDriverTable* t) {
  d3dInstallTextureSlots(t);
  d3dInstallDrawSlots(t);
  t->SetFogEnable = setFogEnable;
  t->SetFogStart = setFogStart;
  t->SetFogEnd = setFogEnd;
  t->EnableLinearFog = enableLinearFog;
  t->ApplyFogColor = applyFogColor;
}

// ---- the picture and the render surface ------------------------------------------------------------------

bool qVidD3DOwnsSurface(const VidSurface* s) {
  return gD3D.deviceOpen && qVidHardwareMode == 1 && s == &qVidRenderSurface;
}

void qVidD3DReadInto(VidSurface* s) {
  if (!qVidD3DOwnsSurface(s) || !s->surface) return;
  plVidLockInfo info;
  if (plVidLock(s->surface, &info) != PLV_OK) return;
  if (info.width == qVidRenderSurface.width && info.height == qVidRenderSurface.height)
    plGlReadPixels(info.pixels, info.pitch);
  plVidUnlock(s->surface);
}

void qVidD3DWriteFrom(VidSurface* s) {
  if (!qVidD3DOwnsSurface(s) || !s->pixels) return;
  plGlWritePixels(s->pixels, s->pitch);
}

int qVidD3DClear(const VidRect* rect, bool color, bool depth) {
  if (!gD3D.deviceOpen) return 0;
  plRect r;
  if (rect) r = qVidToPlRect(*rect);
  plGlClear(rect ? &r : nullptr, color, qVidClearColor, depth);
  // The scene layer of this frame is emptied over the cleared area (qVidD3DTouchLayer).
  if (color) {
    gD3D.layerClear = true;
    gD3D.layerClearWhole = !rect;
    if (rect) gD3D.layerClearRect = *rect;
  }
  return 0;
}

// ---- the 2-D layer ------------------------------------------------------------------------------------------

namespace {

// The display surface's memory while it is locked for a moment (false when it cannot be).
template <typename Use>
bool withLayer(Use use) {
  VidSurface& s = qVidDisplaySurface;
  if (!s.surface) return false;
  if (s.locked && s.pixels) {
    use(s.pixels, s.pitch, s.width, s.height);
    return true;
  }
  plVidLockInfo info;
  if (plVidLock(s.surface, &info) != PLV_OK) return false;
  use(info.pixels, info.pitch, info.width, info.height);
  plVidUnlock(s.surface);
  return true;
}

bool layerFits(int width, int height) { return width == qVidRenderSurface.width && height == qVidRenderSurface.height; }

}  // namespace

void qVidD3DTouchLayer(bool fromLock) {
  if (!gD3D.deviceOpen || qVidHardwareMode != 1) return;
  if (fromLock) {
    if (gD3D.lastShowedScene) {
      // The picture presented last is in the render surface's memory (the presentation read
      // it there for the flip).
      VidSurface& r = qVidRenderSurface;
      plVidLockInfo from;
      if (plGlDrawsToWindow()) {
        // Shown in the window without a read-back: the device's picture is the closest.
        withLayer([](uint16_t* pixels, int pitch, int w, int h) {
          if (layerFits(w, h)) plGlReadPixels(pixels, pitch);
        });
      } else if (r.surface && plVidLock(r.surface, &from) == PLV_OK) {
        withLayer([&from](uint16_t* pixels, int pitch, int w, int h) {
          if (!layerFits(w, h) || from.width != w || from.height != h) return;
          for (int y = 0; y < h; ++y)
            std::memcpy(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                        reinterpret_cast<const uint8_t*>(from.pixels) + static_cast<size_t>(y) * from.pitch,
                        static_cast<size_t>(w) * 2);
        });
        plVidUnlock(r.surface);
      }
      gD3D.lastShowedScene = false;
    }
    gD3D.sceneLayer = false;
  } else if (qVidDisplaySurface.surface) {
    // What is drawn over the cleared area is drawn again every frame, as the software path
    // draws it into its cleared render surface; after 2-D screens the layer starts empty.
    if (!gD3D.lastShowedScene || (gD3D.layerClear && gD3D.layerClearWhole)) {
      plVidColorFill(qVidDisplaySurface.surface, nullptr, qVidSceneLayerKey);
    } else if (gD3D.layerClear) {
      const plRect r = qVidToPlRect(gD3D.layerClearRect);
      plVidColorFill(qVidDisplaySurface.surface, &r, qVidSceneLayerKey);
    }
    gD3D.layerClear = false;
    gD3D.sceneLayer = true;
  }
  gD3D.layerTouched = true;
}

void qVidD3DComposeLayer() {
  if (!gD3D.deviceOpen) return;
  // A screen tint still pending goes over the picture first (the fades draw their picture on
  // the device and tint it). The mission's frame is left as the software path shows it: the
  // overlays' tints of its frame are not laid over its scene.
  if (!gD3D.sceneLayer && qVidDriver.FlushOverlay) qVidDriver.FlushOverlay();
  if (gD3D.layerTouched) {
    const bool keyed = gD3D.sceneDrawn && gD3D.sceneLayer;
    withLayer([keyed](uint16_t* pixels, int pitch, int w, int h) {
      if (!layerFits(w, h)) return;
      if (keyed)
        plGlWritePixelsKeyed(pixels, pitch, qVidSceneLayerKey);
      else
        plGlWritePixels(pixels, pitch);
    });
  }
  gD3D.lastShowedScene = gD3D.sceneDrawn;
  gD3D.layerTouched = gD3D.sceneDrawn = gD3D.sceneLayer = gD3D.layerClear = false;
}
