// The Direct3D side of the driver table. The hardware renderer (device, render states,
// textures and polygon drawing) is not built yet: creating the device fails with a report,
// so a display opened with Direct3D fails to set its mode and closes again, and the slots
// below refuse politely if anything calls them without a device.
#include "qError.h"
#include "qVidState.h"

int qVidD3DPrimitiveType = QVID_PRIM_TRIANGLEFAN;

namespace {

int noDevice() {
  QVID_FAIL("Direct3D drawing without a Direct3D device");
  return QVID_ERR_GENERAL;
}

VidTexture* createTexture(const char*, Image*, int, int, int) {
  noDevice();
  return nullptr;
}
int lockTexture(VidTexture*, uint16_t** pixels, int* pitch) {
  if (pixels) *pixels = nullptr;
  if (pitch) *pitch = 0;
  return 0;
}
int unlockTexture(VidTexture*) { return 0; }
void releaseTextureSurface(VidTexture*) {}
void updateTexture(VidTexture*, Image*) {}
void freeTexture(VidTexture*) {}
void unused10() {}
void setFogEnable(int) {}
void setFogValue(float) {}
void enableLinearFog(float, float) {}
int drawScreenPolygon(const VidPoint3*, int) { return noDevice(); }
int drawFlat(uint16_t, int, int, int) { return noDevice(); }
int drawColored(const VidPoint3*, const uint16_t*, int, int, int) { return noDevice(); }
int drawLit(const float*, int, int, int, int) { return noDevice(); }
int drawTextured(int, VidTexture*, float, int) { return noDevice(); }
int drawTexturedShaded(int, int, VidTexture*, float, int) { return noDevice(); }
int drawColorLit(const float (*)[3], int, int, VidTexture*, float, int) { return noDevice(); }
int drawLayered(int, VidTexture*) { return noDevice(); }
int drawLayeredShaded(int, int, VidTexture*) { return noDevice(); }
int drawLayeredColorLit(const float (*)[3], int, int, VidTexture*) { return noDevice(); }
int drawPoint(const VidPoint3*, uint16_t, int) { return noDevice(); }
void flush() {}

}  // namespace

int qVidD3DCreateDevice() {
  QVID_FAIL("No Direct3D device: hardware rendering is not available in this build");
  return QVID_ERR_GENERAL;
}

void qVidD3DReleaseDevice() {}
void qVidD3DFreeDefaultTextures() {}
void qVidD3DResetState() { qVidD3DPrimitiveType = QVID_PRIM_TRIANGLEFAN; }
void qVidD3DBeginScene() {}
void qVidD3DEndScene() {}

void qVidD3DInstallSlots(VidDriverTable* t) {
  t->CreateTexture = createTexture;
  t->LockTexture = lockTexture;
  t->UnlockTexture = unlockTexture;
  t->ReleaseTextureSurface = releaseTextureSurface;
  t->UpdateTexture = updateTexture;
  t->FreeTexture = freeTexture;
  t->Unused10 = unused10;
  t->SetFogEnable = setFogEnable;
  t->SetFogStart = setFogValue;
  t->SetFogEnd = setFogValue;
  t->EnableLinearFog = enableLinearFog;
  t->DrawScreenPolygon = drawScreenPolygon;
  t->DrawFlat = drawFlat;
  t->DrawColored = drawColored;
  t->DrawLit = drawLit;
  t->DrawTextured = drawTextured;
  t->DrawTexturedLit = drawTextured;
  t->DrawTexturedShaded = drawTexturedShaded;
  t->DrawTexturedShadedPerVertex = drawTexturedShaded;
  t->DrawColorLit = drawColorLit;
  t->DrawLayered = drawLayered;
  t->DrawLayeredShaded = drawLayeredShaded;
  t->DrawLayeredShadedPerVertex = drawLayeredShaded;
  t->DrawLayeredColorLit = drawLayeredColorLit;
  t->DrawPoint = drawPoint;
  t->FlushTransparent = flush;
  t->FlushOverwrite = flush;
  t->FlushOverlay = flush;
  t->ApplyFogColor = flush;
}
