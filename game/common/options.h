// Game options: every option lives in the settings store; its first value comes from the
// machine-capability rules of "detail.qrd", a value saved by the player wins over the rules,
// and the Options accessors are the only way to read and change one (a setter also applies
// the value to the running game). Options with a software and a hardware variant are read
// and written in the variant the hardware selector names.
//
// - Options (options.cpp): every option is a settings entry; first values come from the rules of
//   "detail.qrd" (first rule whose condition holds; CPU_CLASS is the family without the vendor
//   bits), a saved value wins. Presets of "intensity.qrd" replace the built-in ones only when they
//   are exactly three numbers and two integers.
#pragma once

#include <cstdint>

#include "qReader.h"

struct gw_node;

// A view rectangle: position, size, derived edges, colour depth and the scene node it drives.
struct ViewRect {
  int x, y;
  int right, bottom;  // x + width, y + height
  int width, height;
  int lastX, lastY;  // right - 1, bottom - 1
  int depth;         // colour depth (the display's)
  gw_node* node;     // window node (render), display node (display), none (window)
};

// The intensity block the presets fill: three scale factors and two flags.
struct IntensityBlock {
  float factor[3] = {1.0f, 1.0f, 1.0f};
  bool flag[2] = {false, false};
};

// GfxFlags bits.
enum : int {
  GFX_LIGHTING = 1,
  GFX_TRANSPARENCY = 2,
  GFX_MMX = 4,
  GFX_PERSPECTIVE = 8,
  GFX_GLOBALLIGHT = 16,
  GFX_ALLVIDEOBUFFER = 0x10000,
};

// ---- life ----------------------------------------------------------------------------------

// Registers the options, takes their first values from the rule file (null: none), builds the
// default command map, loads the saved values and reads the active key map. 0 only when a
// rule file was named and could not be read.
int OptionsInit(const char* ruleFile);
// Frees the command groups; the entries themselves belong to the settings store.
void OptionsShutdown();
// Calls every setter with its getter's value, so that the running game matches the options.
void OptionsApplyAll();

// ---- capability rules -----------------------------------------------------------------------

// The value of the first rule of the key whose condition holds on this machine; the default
// without rules, without the key or when no condition holds.
int OptionsDefault(const qRdrValue* rules, const char* key, int defaultValue);

// ---- selector -------------------------------------------------------------------------------

// ---- getters --------------------------------------------------------------------------------

int OptionsGetHardware();
int OptionsGetVideoDevice();
int OptionsGetIntensity();
int OptionsGetCameraMode();  // bit 0 gives 1, else bit 8 gives 2, else 0
int OptionsGetFastMenu();
int OptionsGetInvincible();
int OptionsGetInfiniteAmmo();
int OptionsGetHeatMgmt();
int OptionsGetTorsoAutoRtn();
int OptionsGetThrottleConst();
int OptionsGetUseJoystick();
int OptionsGetKV2JJets();
int OptionsGetShadowParts();
int OptionsGetShadow();  // 0 with the software selector
int OptionsGetEffectsLevel();
int OptionsGetObjectLOD();
int OptionsGetSoundLOD();
int OptionsGetTextureMemory();
int OptionsGetGfxFlags();
int OptionsGetHalfResRender();
ViewRect* OptionsGetRenderRect();
ViewRect* OptionsGetDisplayRect();
ViewRect* OptionsGetWindowRect();
int OptionsGetDisplayWidth();
int OptionsGetDisplayHeight();
int OptionsGetDisplayDepth();
int OptionsGetWindowHeight();
// The camera node the object detail and the field of view were last given (null: none).
gw_node* OptionsGetCameraNode();
// The rasteriser stride (VStride, kept in memory only; 1).
int OptionsGetVStride();
int OptionsGetVideoMode();
int OptionsGetInGameVideoMode();
float OptionsGetSoundVolume();
float OptionsGetCdVolume();
float OptionsGetMouseAccelX();
float OptionsGetMouseAccelY();
// The name of the active key map (ActiveCtlCfg).
const char* OptionsGetActiveKeyMap();
// The intensity block the presets fill.
const IntensityBlock& OptionsGetIntensityBlock();

// ---- setters --------------------------------------------------------------------------------

void OptionsSetHardware(int flag);
void OptionsSetVideoDevice(int index);
void OptionsSetIntensity(int level);
// Stores the game flag word (GameOptions) whole: bit 0 camera mode 1, 1 Invincible, 2
// InfiniteAmmo, 3 HeatMgmt, 4 TorsoAutoRtn, 5 ThrottleConst, 6 UseJoystick, 7 KV2JJets, 8
// camera mode 2, 9 FastMenu. Nothing is applied (the flags' own setters apply theirs).
void OptionsSetGameFlags(int word);
void OptionsSetCameraMode(int mode);
int OptionsSetFastMenu(int flag);  // the previous value
void OptionsSetInvincible(int flag);
void OptionsSetInfiniteAmmo(int flag);
void OptionsSetHeatMgmt(int flag);
void OptionsSetTorsoAutoRtn(int flag);
void OptionsSetThrottleConst(int flag);
void OptionsSetUseJoystick(int flag);
void OptionsSetKV2JJets(int flag);
void OptionsSetShadowParts(int value);
void OptionsSetShadow(int value);
void OptionsSetEffectsLevel(int level);
void OptionsSetObjectLOD(int level);
void OptionsSetSoundLOD(int value);
void OptionsSetTextureMemory(int value);
void OptionsSetGfxFlags(int flags);
void OptionsSetHalfResRender(int flag);
void OptionsSetVideoMode(int mode);
void OptionsSetInGameVideoMode(int mode);
void OptionsSetSoundVolume(float v);
void OptionsSetCdVolume(float v);
void OptionsSetCameraNode(gw_node* node);
void OptionsSetRenderSize(int w, int h);
void OptionsSetRenderPos(int x, int y);
void OptionsSetRenderNode(gw_node* node);
void OptionsSetDisplayNode(gw_node* node);
void OptionsSetDisplayPos(int x, int y);
void OptionsSetDisplaySize(int w, int h);
void OptionsSetDisplayDepth(int depth);
void OptionsSetWindowSize(int w, int h);
void OptionsSetWindowPos(int x, int y);
void OptionsSetActiveKeyMap(const char* name);

// Binds the view commands (camera, message log, screen mode) to the view-command handler and
// the screenshot key to the screenshot.
void BindViewKeys();

// ---- view rectangles --------------------------------------------------------------------------

void ViewRectSetPos(ViewRect* r, int x, int y);
void ViewRectSetSize(ViewRect* r, int w, int h);
// Clamps a point (x, y floats) into [x, last x] and [y, last y].
void ViewRectClamp(const ViewRect* r, float point[2]);
// Half-resolution mode: a display point onto the render rectangle and back.
void ScreenToRenderPoint(float point[2]);
void RenderToScreenPoint(float point[2]);
