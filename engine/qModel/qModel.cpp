// Model module start and stop, the model array's life, and the drawing settings every model
// drawn in a frame reads.
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qModLocal.h"
#include "qPool.h"
#include "qSettings.h"
#include "qVideo.h"

// Owns the shared record gMod and takes it through its life. gModInit restores the settings,
// gModCreateModelArray builds the model records and their free list, gModReset releases the
// tables, and gModShutdown also returns the record to its defaults. The setters write straight
// into gMod, and the fog ones keep squared distances and inverse ranges in step with the values
// they come from. A custom array size has to be set before the array is created, since creation
// replaces a size of 0 with the default.
ModState gMod;
gModDrawRoutine gModDrawModel = gModDrawModelSW;
// Negative start values cannot equal a colour with components of 0 or more, so the first such
// colour set in hardware mode counts as a change.
float gModFogColorTarget[3] = {-1.0f, -1.0f, -1.0f};

namespace {

// The value of a registered integer setting, or null when the store has no such setting.
int* findSettingValue(const char* name) {
  qSetting* setting = qSettingsFind(name);
  // The type check keeps a setting of another type from being read through value.i.
  return (setting && setting->type == Q_SETTING_INT) ? &setting->value.i : nullptr;
}

}  // namespace

// ---- start-up and table life ---------------------------------------------------------------------

int gModInit() {
  // The software routine stands until gModCreateModelArray finds hardware mode on.
  gModDrawModel = gModDrawModelSW;
  gModStaticLighting = 1;
  modViewReset();
  modLightsReset();
  // Everything below is a default of the module's record; the tables themselves stay as they
  // are (they are created with a world and freed by gModReset and gModShutdown).
  ModState defaults;
  gMod.overwrite = defaults.overwrite;
  gMod.fogEnabled = defaults.fogEnabled;
  gMod.fogLinear = defaults.fogLinear;
  std::memcpy(gMod.fogColor, defaults.fogColor, sizeof gMod.fogColor);
  gMod.fogNear = defaults.fogNear;
  gMod.fogNear2 = defaults.fogNear2;
  gMod.fogFar = defaults.fogFar;
  gMod.fogFar2 = defaults.fogFar2;
  gMod.fogInvRange = defaults.fogInvRange;
  gMod.fogAltHigh = defaults.fogAltHigh;
  gMod.fogAltLow = defaults.fogAltLow;
  gMod.fogInvAltRange = defaults.fogInvAltRange;
  gMod.fogDensity = defaults.fogDensity;
  gMod.vertexShading = 0;
  gMod.opacity = 1.0f;
  gMod.shadowSource = nullptr;
  gMod.tintOn = 0;
  // This default and the flags setting bound below depend on qVidHardwareMode, so the mode must be
  // settled before this call.
  gMod.priorityDepthStep = qVidHardwareMode ? 0.02f : 0.01f;
  gMod.texWorldScale[0] = gMod.texWorldScale[1] = 0.2f;
  gMod.writeTextures = ModWriteTextures{};
  gModBindGfxFlags(qVidHardwareMode ? "GfxFlags_HW" : "GfxFlags_SW", -1);
  gMod.zoneFilter = defaults.zoneFilter;
  modCollideReset();
  return 0;
}

Q_POOL_LOOP int gModCreateModelArray() {
  gModMatlTableReset();
  if (qVidHardwareMode) {
    gModDrawModel = gModDrawModelHW;
    gMod.paletteShading = 0;
  } else {
    gMod.paletteShading = 1;
  }
  // A second world without a reset in between: the old records go first.
  if (gMod.models) {
    // The size is saved and put back around the free, so the new array gets the same number of
    // records as the old one.
    int size = gMod.arraySize;
    modFreeModelArray();
    gMod.arraySize = size;
  }
  if (gMod.arraySize == 0) gMod.arraySize = Q_MODEL_ARRAY_DEFAULT;
  gMod.models = static_cast<Model3D*>(modKeptModelArray().Take(static_cast<size_t>(gMod.arraySize), sizeof(Model3D)));
  if (!gMod.models) {
    Q_REPORT(QERR_ABORT, "Cannot allocate %d model records", gMod.arraySize);
    // A size of 0 lets SetModel3DArraySize accept a new value after the failure, and a head of -1
    // marks the free list as empty.
    gMod.arraySize = 0;
    gMod.freeHead = -1;
    gMod.usedCount = 0;
    return 1;
  }
  // Chains all records into the free list by index, ending in -1: three records get the links 1, 2
  // and -1.
  for (int i = 0; i < gMod.arraySize; ++i) gMod.models[i].link = i + 1 < gMod.arraySize ? i + 1 : -1;
  gMod.freeHead = 0;
  gMod.usedCount = 0;
  return 0;
}

int gModReset() {
  gModMatlDestroy();
  modFreeModelArray();
  modCollideForgetGrids();
  return 0;
}

int gModShutdown() {
  gModShadowFreeAll();
  ModelDoShadows(nullptr);
  gModFluctuateReset();
  gModReset();
  // Must come after the tables are freed, because overwriting the record drops the pointers to
  // them.
  gMod = ModState{};
  modViewReset();
  modLightsReset();
  gModDrawModel = gModDrawModelSW;
  for (float& c : gModFogColorTarget) c = -1.0f;
  return 0;
}

int SetModel3DArraySize(int n) {
  // The return value is the size before the call, so 0 comes back both when n is accepted and when
  // an n below 1 is refused.
  int previous = gMod.arraySize;
  if (previous != 0) {
    Q_REPORT(QERR_WARNING, "Error setting model3d array size; size already set to %d.", previous);
    return previous;
  }
  if (n < 1) {
    Q_REPORT(QERR_WARNING, "Error setting model3d array size; %d is not a size.", n);
    return previous;
  }
  gMod.arraySize = n;
  return previous;
}

int gModGetModel3DArraySize() { return gMod.arraySize; }

// ---- setters and getters ----------------------------------------------------------------------------

int SetPaletteShading(int on) {
  // Hardware mode ignores the request, and the nonzero return tells the caller so.
  if (!qVidHardwareMode) gMod.paletteShading = on;
  return qVidHardwareMode;
}
int gModGetPaletteShading() { return gMod.paletteShading; }
void SetVertexShading(int value) { gMod.vertexShading = value; }
void ModelDoShadows(void* source) { gMod.shadowSource = source; }
void* gModGetDoShadows() { return gMod.shadowSource; }
void gModSetOpacity(float alpha) { gMod.opacity = alpha; }

void gModSetColorTint(const float* rgb, float strength) {
  // A null rgb changes the strength alone and keeps the last colour.
  if (rgb) std::memcpy(gMod.tintColor, rgb, sizeof gMod.tintColor);
  gMod.tintStrength = strength;
  // The threshold is 1/255, so a strength of one 8-bit colour step or less turns the tint off.
  gMod.tintOn = strength > 0.003921569f ? 1 : 0;
}

void gModSetOverwrite(int on) { gMod.overwrite = on; }
void gModSetFogEnabled(int on) { gMod.fogEnabled = on; }
int gModGetFogEnabled() { return gMod.fogEnabled; }
void gModSetFogLinear(int on) { gMod.fogLinear = on; }

void gModSetFogNear(float d) {
  gMod.fogNear = d;
  gMod.fogNear2 = d * d;
  // Equal distances would divide by zero, so the previous inverse stays until near and far differ.
  // Near 100 and far 600 give 1/500 = 0.002. Both setters recompute it, so they may be called in
  // either order.
  if (gMod.fogFar - d != 0.0f) gMod.fogInvRange = 1.0f / (gMod.fogFar - d);
}
float gModGetFogNear() { return gMod.fogNear; }

void gModSetFogFar(float d) {
  gMod.fogFar = d;
  gMod.fogFar2 = d * d;
  if (d - gMod.fogNear != 0.0f) gMod.fogInvRange = 1.0f / (d - gMod.fogNear);
}

void gModSetFogAltitudeHigh(float h) {
  gMod.fogAltHigh = h;
  // Follows the same rule as the fog distances: while both altitudes are equal, the old inverse
  // range is kept.
  if (h - gMod.fogAltLow != 0.0f) gMod.fogInvAltRange = 1.0f / (h - gMod.fogAltLow);
}

void gModSetFogAltitudeLow(float l) {
  gMod.fogAltLow = l;
  if (gMod.fogAltHigh - l != 0.0f) gMod.fogInvAltRange = 1.0f / (gMod.fogAltHigh - l);
}

void gModSetFogDensity(float density) { gMod.fogDensity = density; }

void gModSetFogColor(const float rgb[3]) {
  if (!rgb) return;
  std::memcpy(gMod.fogColor, rgb, sizeof gMod.fogColor);
  if (!qVidHardwareMode) return;
  float scaled[3] = {rgb[0] * 255.0f, rgb[1] * 255.0f, rgb[2] * 255.0f};
  // An unchanged colour skips the driver call. The comparison is bitwise on the scaled values, so
  // even a tiny difference counts as a change.
  if (std::memcmp(scaled, gModFogColorTarget, sizeof scaled) == 0) return;
  // Stored before the driver call, which is handed no colour of its own.
  std::memcpy(gModFogColorTarget, scaled, sizeof scaled);
  if (qVidDriver.ApplyFogColor) qVidDriver.ApplyFogColor();
}

void gModSetTextureWorldScale(float u, float v) {
  gMod.texWorldScale[0] = u;
  gMod.texWorldScale[1] = v;
}

void gModSetTextureWorldBase(float u, float v) {
  gMod.texWorldBase[0] = u;
  gMod.texWorldBase[1] = v;
}

void gModBindGfxFlags(const char* name, int fallback) {
  int* value = name ? findSettingValue(name) : nullptr;
  if (value) {
    // Keeps a pointer into the settings store rather than a copy, so later changes to the setting
    // show up in gModGetGfxFlags without binding again.
    gMod.gfxFlags = value;
  } else {
    // With no matching integer setting, the flags live in the record itself and start at the
    // fallback.
    gMod.gfxFlagsPrivate = fallback;
    gMod.gfxFlags = &gMod.gfxFlagsPrivate;
  }
}

// Before anything is bound the pointer may be null, and the private value answers instead.
int gModGetGfxFlags() { return gMod.gfxFlags ? *gMod.gfxFlags : gMod.gfxFlagsPrivate; }

float gModSetVertexWeldTolerance(float t) {
  // Returns the new tolerance, not the one it replaces.
  gMod.weldTolerance = t;
  return t;
}
float gModGetVertexWeldTolerance() { return gMod.weldTolerance; }
void SetCoplanarTolerance(float t) { gMod.coplanarTolerance = t; }
void SetColinearTolerance(float t) { gMod.colinearTolerance = t; }
