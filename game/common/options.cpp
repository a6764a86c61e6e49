// Game options over the settings store, with their first values chosen by the capability
// rules of the rule file.
#include "common/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/commands.h"
#include "common/optionsCalls.h"
#include "common/optionsMachine.h"
#include "common/worldLinks.h"
#include "qClass.h"
#include "qInput.h"
#include "qModel.h"
#include "qProfile.h"
#include "qSettings.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

// OptionsInit zeroes this first and fills it before it evaluates a rule, so a start that fails on
// its rule file leaves zeros, not the values of an earlier run.
OptionsMachine gOptionsMachine{};

namespace {

// The pointers refer to entries of the settings store and stay null until OptionsInit registers
// them. In the SW/HW pairs index 0 is the _SW setting and index 1 the _HW one.
struct OptionsState {
  // Chooses which entry of a pair the getters and setters touch. It is no setting itself:
  // OptionsSetHardware and OptionsSetVideoDevice set it together with HWCardFlag.
  int selector = 1;
  qSetting* hwCardFlag = nullptr;
  qSetting* hwCardDev = nullptr;
  qSetting* textureMemory[2] = {};
  qSetting* gfxFlags[2] = {};
  qSetting* soundLod = nullptr;
  qSetting* objectLod[2] = {};
  qSetting* effectsLevel[2] = {};
  qSetting* shadowParts[2] = {};
  qSetting* shadow = nullptr;
  qSetting* gameOptions = nullptr;
  qSetting* mouseAccel[2] = {};
  qSetting* joyAccel[2] = {};
  qSetting* intensity = nullptr;
  qSetting* mouseMode = nullptr;
  qSetting* soundVolume = nullptr;
  qSetting* cdVolume = nullptr;
  qSetting* vStride = nullptr;
  qSetting* vMode = nullptr;
  qSetting* inGameVMode = nullptr;
  qSetting* activeCtlCfg = nullptr;
  gw_node* cameraNode = nullptr;
  ViewRect render{}, display{}, window{};
  int halfRes = 0;
  IntensityBlock intensityBlock;
};
OptionsState gOpt;

// The registered size of the text setting, terminator included; OptionsSetActiveKeyMap writes with
// the same bound, so the two must stay equal.
enum : int { kActiveCtlCfgSize = 260 };

// The entry of the selector's variant.
qSetting* variant(qSetting* const pair[2]) { return pair[gOpt.selector ? 1 : 0]; }

// The null checks here and in setInt let options be read and set before OptionsInit or after
// OptionsShutdown: reads give the fallback, writes do nothing.
int getInt(const qSetting* s, int fallback = 0) { return s ? s->value.i : fallback; }
float getFloat(const qSetting* s, float fallback = 0) { return s ? s->value.f : fallback; }
void setInt(qSetting* s, int v) {
  if (s) s->value.i = v;
}
void setFloat(qSetting* s, float v) {
  if (s) s->value.f = v;
}

// Registers the setting and writes its start value at once; the qSettingsLoad at the end of
// OptionsInit may replace that value.
qSetting* addInt(const char* name, int scope, int value) {
  qSetting* s = qSettingsAdd(name, Q_SETTING_INT, 4, scope);
  setInt(s, value);
  return s;
}
qSetting* addFloat(const char* name, float value) {
  qSetting* s = qSettingsAdd(name, Q_SETTING_FLOAT, 4, Q_SCOPE_USER);
  setFloat(s, value);
  return s;
}

// Game flag word bits.
enum : int {
  // These positions are the layout of the GameOptions word in the settings store, so moving one
  // changes what a stored word means.
  kCamera1 = 1 << 0,
  kInvincible = 1 << 1,
  kInfiniteAmmo = 1 << 2,
  kHeatMgmt = 1 << 3,
  kTorsoAutoRtn = 1 << 4,
  kThrottleConst = 1 << 5,
  kUseJoystick = 1 << 6,
  kKV2JJets = 1 << 7,
  kCamera2 = 1 << 8,
  kFastMenu = 1 << 9,
};

int gameFlags() { return getInt(gOpt.gameOptions); }
// The argument may be a mask of several bits; OptionsSetCameraMode(0) clears both camera bits in
// one call.
void setGameBit(int bit, bool on) {
  if (!gOpt.gameOptions) return;
  if (on)
    gOpt.gameOptions->value.i |= bit;
  else
    gOpt.gameOptions->value.i &= ~bit;
}

bool networkOn() { return AppNetworkOn(); }

// ---- rules ---------------------------------------------------------------------------------

struct NamedConstant {
  const char* name;
  int value;
};
// The names a rule may use as its compared number or its result. For the detail levels a smaller
// number means more detail: HIGH is 0 and LOW is 2, which the effects and object level setters
// rely on.
constexpr NamedConstant kConstants[] = {
    {"TRUE", 1},
    {"FALSE", 0},
    {"HIGH", 0},
    {"MEDIUM", 1},
    {"LOW", 2},
    {"CPU_CLASS_8086", 0},
    {"CPU_CLASS_80286", 2},
    {"CPU_CLASS_80386", 3},
    {"CPU_CLASS_80486", 4},
    {"CPU_CLASS_PENTIUM", 5},
    {"CPU_CLASS_PENTIUM_PRO", 6},
    {"CPU_CLASS_PENTIUM_NEWER", 7},
    {"TEXMEM_MAX", 0},
    {"TEXMEM_12MB", 1},
    {"TEXMEM_10MB", 2},
    {"TEXMEM_8MB", 3},
    {"TEXMEM_6MB", 4},
    {"TEXMEM_4MB", 5},
    {"TEXMEM_2MB", 6},
    {"QVID_320x200x16", 2},
    {"QVID_320x240x16", 3},
    {"QVID_640x400x16", 4},
    {"QVID_640x480x16", 5},
    {"QVID_800x600x16", 6},
    {"QVID_1024x768x16", 7},
    {"SOUND_API_DSOUND", 0},
    {"SOUND_API_A3D", 1},
    {"camAttach", 1},
    {"camTether", 0},
    {"camTetherZ", 2},
};

// A number of a rule: an int, a float truncated toward zero, or a named constant (unknown
// names are 0).
int ruleNumber(const qRdrValue* v) {
  if (!v) return 0;
  switch (v->type) {
    case Q_RDR_INT: return v->i;
    case Q_RDR_FLOAT: {
      const double f = std::trunc(static_cast<double>(v->f));
      // Converting a float outside the int range is undefined in C++, so such values give the
      // smallest int instead. The negated test also catches NaN, for which both comparisons are
      // false. In range, 2.9 gives 2 and -2.9 gives -2.
      if (!(f >= -2147483648.0 && f <= 2147483647.0)) return static_cast<int>(0x80000000u);
      return static_cast<int>(f);
    }
    case Q_RDR_STRING:
      for (const NamedConstant& c : kConstants)
        if (v->s && std::strcmp(v->s, c.name) == 0) return c.value;
      // A misspelt name therefore reads like FALSE or HIGH and is not reported.
      return 0;
    default: return 0;
  }
}

// Names are matched exactly, case included. An unknown or null name gives 0 and the comparison
// still takes place, so a rule on a misspelt variable with "< 5" holds.
int machineValue(const char* name) {
  const OptionsMachine& m = gOptionsMachine;
  if (!name) return 0;
  std::string_view n(name);
  if (n == "CPU_CLASS") return m.cpuClass;
  if (n == "CPU_MHZ") return m.cpuMhz;
  if (n == "VIDEO_KB") return m.videoKb;
  if (n == "RAM_KB") return m.ramKb;
  if (n == "HW_ACCEL") return m.hwAccel;
  return 0;
}

// A condition is either the word DEFAULT or a list of variable, operator and number. With ramKb at
// 65536, the list RAM_KB, >=, 32768 holds. Any other shape or operator counts as not holding, so
// its rule is passed over.
bool conditionHolds(const qRdrValue* cond) {
  if (!cond) return false;
  if (cond->type == Q_RDR_STRING) return cond->s && std::strcmp(cond->s, "DEFAULT") == 0;
  if (cond->type != Q_RDR_LIST || qRdrItemCount(cond) != 3) return false;
  // The items of a reader list start at index 1, so a count of 3 means indices 1 to 3.
  const qRdrValue* var = &cond->list[1];
  const qRdrValue* op = &cond->list[2];
  const double m = machineValue(var->type == Q_RDR_STRING ? var->s : nullptr);
  const double n = ruleNumber(&cond->list[3]);
  if (op->type != Q_RDR_STRING || !op->s) return false;
  std::string_view o(op->s);
  if (o == "==") return m == n;
  if (o == "<") return m < n;
  if (o == ">") return m > n;
  if (o == "<=") return m <= n;
  if (o == ">=") return m >= n;
  if (o == "!=") return m != n;
  // Nearly equal: closer than 2 percent of the machine's value. With 200 MHz measured, 197 matches
  // (3 < 4) and 195 does not (5 < 4 is false). A machine value of 0 never matches, since the
  // comparison is strict.
  if (o == "~=") return std::fabs(m - n) < m * 0.02;
  return false;
}

// ---- intensity presets ----------------------------------------------------------------------

struct Preset {
  const char* name;
  float factor[3];
  int flag[2];
};
// Indexed by intensity level 0 to 2. The names double as the keys looked up in intensity.qrd, and
// the numbers stand in when that file gives no usable preset.
constexpr Preset kPresets[3] = {
    {"low", {0.5f, 1.2f, 0.7f}, {1, 1}},
    {"medium", {1.0f, 1.0f, 1.0f}, {0, 0}},
    {"high", {1.2f, 0.6f, 1.3f}, {0, 0}},
};

// The preset of intensity.qrd when it is well formed: exactly five items, three numbers and
// two integers.
bool readPreset(const char* name, Preset* out) {
  qRdrValue* file = qRdrOpen("intensity.qrd", nullptr, 0);
  if (!file) {
    // A file that can be found but not opened is reported; one that is simply absent is normal and
    // stays quiet.
    if (const char* found = qRdrFindFile("intensity.qrd", nullptr))
      std::fprintf(stderr, "%s cannot be read; the built-in intensity presets are used\n", found);
    return false;
  }
  bool ok = false;
  const qRdrValue* v = qRdrFind(file, name);
  if (v && v->type == Q_RDR_LIST && qRdrItemCount(v) == 5) {
    // Filled as a copy and written back only when all five items fit, so a half-read preset never
    // reaches the caller and *out keeps its built-in numbers.
    Preset p = *out;
    ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const qRdrValue* e = &v->list[1 + i];
      // A factor may be written as an integer, so 1 is as good as 1.0; the two flags after it must
      // be integers.
      if (e->type == Q_RDR_FLOAT)
        p.factor[i] = e->f;
      else if (e->type == Q_RDR_INT)
        p.factor[i] = static_cast<float>(e->i);
      else
        ok = false;
    }
    for (int i = 0; i < 2 && ok; ++i) {
      const qRdrValue* e = &v->list[4 + i];
      if (e->type == Q_RDR_INT)
        p.flag[i] = e->i;
      else
        ok = false;
    }
    if (ok)
      *out = p;
    else
      std::fprintf(stderr,
                   "intensity.qrd: the preset %s is not three numbers and two integers; the built-in one is used\n",
                   name);
  }
  qRdrFree(file);
  return ok;
}

// Pushes origin and size to the attached node with the call its class needs. A rectangle without a
// node, or with one of another class, is only a stored value. Depth is not passed on.
void applyRectNode(ViewRect* r) {
  if (!r->node) return;
  if (r->node->class_type == GW_CLASS_WINDOW) {
    gwWindowSetOrigin(r->node, r->x, r->y);
    gwWindowSetResolution(r->node, r->width, r->height);
  } else if (r->node->class_type == GW_CLASS_DISPLAY) {
    gwDisplaySetOrigin(r->node, r->x, r->y);
    gwDisplaySetResolution(r->node, r->width, r->height);
  }
}

}  // namespace

// ---- rules ------------------------------------------------------------------------------------

int OptionsDefault(const qRdrValue* rules, const char* key, int defaultValue) {
  // Rules are tried in file order and the first whose condition holds decides, so a DEFAULT rule
  // hides those behind it. With VIDEO_KB < 4096 giving TEXMEM_2MB followed by DEFAULT giving
  // TEXMEM_MAX, a machine with 2048 gets 6 and one with 8192 gets 0. Without a match, a key or a
  // rule file the caller's value is returned.
  if (!rules || !key) return defaultValue;
  const qRdrValue* list = qRdrFind(rules, key);
  if (!list || list->type != Q_RDR_LIST) return defaultValue;
  const int n = qRdrItemCount(list);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue* rule = &list->list[i];
    // An entry that is no list, or lacks its condition or result, is skipped; items beyond the
    // second are ignored.
    if (rule->type != Q_RDR_LIST || qRdrItemCount(rule) < 2) continue;
    if (conditionHolds(&rule->list[1])) return ruleNumber(&rule->list[2]);
  }
  return defaultValue;
}

// ---- life -------------------------------------------------------------------------------------

int OptionsInit(const char* ruleFile) {
  gOptionsMachine = {};
  qRdrValue* rules = nullptr;
  // A null name is allowed: rules stays null and OptionsDefault then returns the default passed at
  // each call.
  if (ruleFile) {
    rules = qRdrOpen(ruleFile, nullptr, 0);
    if (!rules) {
      // A damaged file is named; a missing one is the caller's to look for elsewhere.
      if (const char* found = qRdrFindFile(ruleFile, nullptr)) std::fprintf(stderr, "%s cannot be read\n", found);
      // Leaves before a setting is registered, so the caller can call again with another file
      // name.
      return 0;
    }
  }
  // The machine values the rules test. The class word carries vendor bits above the family.
  qMachineProfile profile{};
  qProfileGet(&profile);
  // The mask keeps the low 14 bits, so the class compares directly with the CPU_CLASS_ constants:
  // a word of 0x8006 becomes 6.
  gOptionsMachine = {static_cast<int>(profile.cpuClass & 0x3FFF), static_cast<int>(profile.cpuMhz),
                     static_cast<int>(profile.ramKb), static_cast<int>(profile.videoKb),
                     (profile.flags & Q_PROFILE_3D_HARDWARE) ? 1 : 0};

  const int install = static_cast<int>(qInstallOptionTest(0xFF));
  gOpt.hwCardFlag = addInt("HWCardFlag", Q_SCOPE_USER, install);
  gOpt.selector = install ? 1 : 0;
  // OptionsSetVideoDevice treats an index from 0 up as hardware and a negative one as software;
  // the two start values follow the same split.
  gOpt.hwCardDev = addInt("HWCardDev", Q_SCOPE_USER, install ? 999 : -1);

  gOpt.textureMemory[0] = addInt("TextureMemory_SW", Q_SCOPE_USER, 0);
  gOpt.textureMemory[1] = addInt("TextureMemory_HW", Q_SCOPE_USER, 0);
  // The setters write only the variant the selector names, so it is switched before each call to
  // fill both entries. The same pattern repeats for the other pairs below.
  gOpt.selector = 0;
  OptionsSetTextureMemory(OptionsDefault(rules, "TextureMemory_SW", 0));
  gOpt.selector = 1;
  OptionsSetTextureMemory(OptionsDefault(rules, "TextureMemory_HW", 0));

  // Rendering flags from their rule keys, one word per variant.
  const int common = (OptionsDefault(rules, "Lighting", 1) ? GFX_LIGHTING : 0) |
                     (OptionsDefault(rules, "Transparency", 1) ? GFX_TRANSPARENCY : 0) |
                     ((profile.flags & Q_PROFILE_MMX) ? GFX_MMX : 0) |
                     (OptionsDefault(rules, "Perspective", 1) ? GFX_PERSPECTIVE : 0) |
                     (OptionsDefault(rules, "AllVideoBuffer", 0) ? GFX_ALLVIDEOBUFFER : 0);
  // Both words must be registered before the setters run, because setInt drops a value for a null
  // setting.
  gOpt.gfxFlags[0] = addInt("GfxFlags_SW", Q_SCOPE_USER, 0);
  gOpt.gfxFlags[1] = addInt("GfxFlags_HW", Q_SCOPE_USER, 0);
  gOpt.selector = 0;
  // The two variants share every flag but the global light, which defaults to off in software and
  // on in hardware.
  OptionsSetGfxFlags(common | (OptionsDefault(rules, "GlobalLight_SW", 0) ? GFX_GLOBALLIGHT : 0));
  gOpt.selector = 1;
  OptionsSetGfxFlags(common | (OptionsDefault(rules, "GlobalLight_HW", 1) ? GFX_GLOBALLIGHT : 0));

  gOpt.soundLod = addInt("SoundLOD", Q_SCOPE_USER, 0);
  OptionsSetSoundLOD(OptionsDefault(rules, "SoundLOD", 0));

  gOpt.objectLod[0] = addInt("ObjectLOD_SW", Q_SCOPE_USER, 0);
  gOpt.objectLod[1] = addInt("ObjectLOD_HW", Q_SCOPE_USER, 0);
  gOpt.selector = 0;
  OptionsSetObjectLOD(OptionsDefault(rules, "ObjectLOD_SW", 0));
  gOpt.selector = 1;
  OptionsSetObjectLOD(OptionsDefault(rules, "ObjectLOD_HW", 0));

  gOpt.effectsLevel[0] = addInt("EffectsLevel_SW", Q_SCOPE_USER, 1);
  gOpt.effectsLevel[1] = addInt("EffectsLevel_HW", Q_SCOPE_USER, 0);
  gOpt.selector = 0;
  OptionsSetEffectsLevel(OptionsDefault(rules, "EffectsLevel_SW", 1));
  gOpt.selector = 1;
  OptionsSetEffectsLevel(OptionsDefault(rules, "EffectsLevel_HW", 0));

  gOpt.shadowParts[0] = addInt("ShadowParts_SW", Q_SCOPE_USER, 0);
  gOpt.shadowParts[1] = addInt("ShadowParts_HW", Q_SCOPE_USER, 0);
  gOpt.selector = 0;
  OptionsSetShadowParts(OptionsDefault(rules, "ShadowParts_SW", 0));
  gOpt.selector = 1;
  OptionsSetShadowParts(OptionsDefault(rules, "ShadowParts_HW", 0));

  gOpt.shadow = addInt("Shadow", Q_SCOPE_USER, 1);
  // Needs the selector at 1, as the pairs above leave it: with 0 OptionsSetShadow returns without
  // storing.
  OptionsSetShadow(OptionsDefault(rules, "Shadow", 1));

  // The game flag word, bit by bit through the setters.
  gOpt.gameOptions = addInt("GameOptions", Q_SCOPE_USER, 0);
  // Starts from an empty word, because OptionsSetCameraMode(1) does not clear the second camera
  // bit.
  OptionsSetGameFlags(0);
  OptionsSetCameraMode(OptionsDefault(rules, "CameraMode", 1));
  OptionsSetInvincible(OptionsDefault(rules, "Invincible", 0));
  OptionsSetInfiniteAmmo(OptionsDefault(rules, "InfiniteAmmo", 0));
  // More than a stored bit: a rule that gives 0 here also marks the mission as assisted.
  OptionsSetHeatMgmt(OptionsDefault(rules, "HeatMgmt", 1));
  OptionsSetTorsoAutoRtn(OptionsDefault(rules, "TorsoAutoRtn", 0));
  OptionsSetThrottleConst(OptionsDefault(rules, "ThrottleConst", 0));
  OptionsSetUseJoystick(OptionsDefault(rules, "UseJoystick", 1));
  OptionsSetKV2JJets(OptionsDefault(rules, "KV2JJets", 0));
  OptionsSetFastMenu(OptionsDefault(rules, "FastMenu", 0));

  gOpt.mouseAccel[0] = addFloat("MouseAccelX", 1.3f);
  gOpt.mouseAccel[1] = addFloat("MouseAccelY", 1.3f);
  gOpt.joyAccel[0] = addFloat("JoyAccelX", 1.3f);
  gOpt.joyAccel[1] = addFloat("JoyAccelY", 1.3f);
  gOpt.intensity = addInt("GameIntensity", Q_SCOPE_USER, 1);
  // Looks the preset up in intensity.qrd and hands it to the application; a level loaded later
  // from the settings takes effect only when OptionsSetIntensity runs again.
  OptionsSetIntensity(1);
  gOpt.mouseMode = addInt("MouseMode", Q_SCOPE_USER, 2);
  gOpt.soundVolume = addFloat("SoundVolume", 0.5f);
  OptionsSetSoundVolume(0.5f);
  gOpt.cdVolume = addFloat("CDVolume", 0.5f);
  OptionsSetCdVolume(0.5f);
  gOpt.vStride = addInt("VStride", Q_SCOPE_MEMORY, 1);
  // The rectangles are emptied before OptionsSetVideoMode runs, since its position and size
  // setters would otherwise act on nodes left from an earlier start.
  gOpt.render = gOpt.display = gOpt.window = ViewRect{};
  gOpt.cameraNode = nullptr;
  gOpt.vMode = addInt("VMode", Q_SCOPE_MEMORY, 5);
  OptionsSetVideoMode(OptionsDefault(rules, "VMode", 5));
  gOpt.inGameVMode = addInt("InGameVMode", Q_SCOPE_USER, OptionsDefault(rules, "InGameVMode", 5));

  gOpt.activeCtlCfg = qSettingsAdd("ActiveCtlCfg", Q_SETTING_TEXT, kActiveCtlCfgSize, Q_SCOPE_USER);
  OptionsSetActiveKeyMap(qLocGetString(4032));

  CmdMapSetDefaults();
  // Comes after the registrations and rule defaults, so stored values win over both. The load
  // changes the stored values only; OptionsApplyAll carries them on to the mech, camera, light,
  // sound and video.
  qSettingsLoad();
  // The command map's words are a setting: the load may have replaced them.
  if (qInCmdMapCurrent()) qInCmdMapRebuild();
  // Must follow the load, which may have put another key map name into the setting.
  KeyMapRead(OptionsGetActiveKeyMap());

  // Nodes are never carried over from a saved value.
  gOpt.cameraNode = nullptr;
  gOpt.render.node = gOpt.display.node = gOpt.window.node = nullptr;
  qRdrFree(rules);
  return 1;
}

// Forgets the pointers without removing the settings from their store. Afterwards the getters
// return their fallbacks and the setters no longer store settings until OptionsInit runs again.
void OptionsShutdown() {
  CmdGroupsClear();
  gOpt = OptionsState{};
}

// Writes each value back to itself for the setter's side effects, which is how loaded settings, or
// a mech, camera or sunlight created later, come into step. Setters that only store, such as
// OptionsSetSoundLOD, need no call here. With invincibility or infinite ammo on, this marks the
// mission as assisted again.
void OptionsApplyAll() {
  OptionsSetCameraMode(OptionsGetCameraMode());
  OptionsSetInvincible(OptionsGetInvincible());
  OptionsSetInfiniteAmmo(OptionsGetInfiniteAmmo());
  OptionsSetTorsoAutoRtn(OptionsGetTorsoAutoRtn());
  OptionsSetThrottleConst(OptionsGetThrottleConst());
  OptionsSetShadowParts(OptionsGetShadowParts());
  OptionsSetEffectsLevel(OptionsGetEffectsLevel());
  OptionsSetObjectLOD(OptionsGetObjectLOD());
  OptionsSetGfxFlags(OptionsGetGfxFlags());
  OptionsSetVideoMode(OptionsGetVideoMode());
  OptionsSetUseJoystick(OptionsGetUseJoystick());
  OptionsSetIntensity(OptionsGetIntensity());
  OptionsSetShadow(OptionsGetShadow());
  OptionsSetSoundVolume(OptionsGetSoundVolume());
  OptionsSetCdVolume(OptionsGetCdVolume());
}

// ---- getters ------------------------------------------------------------------------------------

int OptionsGetHardware() { return getInt(gOpt.hwCardFlag); }
int OptionsGetVideoDevice() { return getInt(gOpt.hwCardDev, -1); }
int OptionsGetIntensity() { return getInt(gOpt.intensity, 1); }
// The first camera bit wins. Going from mode 2 to mode 1 leaves both bits set, and this order
// still reports 1.
int OptionsGetCameraMode() {
  const int f = gameFlags();
  if (f & kCamera1) return 1;
  if (f & kCamera2) return 2;
  return 0;
}
int OptionsGetFastMenu() { return (gameFlags() & kFastMenu) ? 1 : 0; }
int OptionsGetInvincible() { return (gameFlags() & kInvincible) ? 1 : 0; }
int OptionsGetInfiniteAmmo() { return (gameFlags() & kInfiniteAmmo) ? 1 : 0; }
int OptionsGetHeatMgmt() { return (gameFlags() & kHeatMgmt) ? 1 : 0; }
int OptionsGetTorsoAutoRtn() { return (gameFlags() & kTorsoAutoRtn) ? 1 : 0; }
int OptionsGetThrottleConst() { return (gameFlags() & kThrottleConst) ? 1 : 0; }
int OptionsGetUseJoystick() { return (gameFlags() & kUseJoystick) ? 1 : 0; }
int OptionsGetKV2JJets() { return (gameFlags() & kKV2JJets) ? 1 : 0; }
int OptionsGetShadowParts() { return getInt(variant(gOpt.shadowParts)); }
// The software variant has no shadow, so 0 is reported there while the stored setting keeps its
// value for hardware.
int OptionsGetShadow() { return gOpt.selector ? getInt(gOpt.shadow) : 0; }
int OptionsGetEffectsLevel() { return getInt(variant(gOpt.effectsLevel)); }
int OptionsGetObjectLOD() { return getInt(variant(gOpt.objectLod)); }
int OptionsGetSoundLOD() { return getInt(gOpt.soundLod); }
int OptionsGetTextureMemory() { return getInt(variant(gOpt.textureMemory)); }
int OptionsGetGfxFlags() { return getInt(variant(gOpt.gfxFlags)); }
int OptionsGetHalfResRender() { return gOpt.halfRes; }
// These three hand out the live rectangles. Writing through the pointer skips the recalculated
// edges and the node update that the setters do.
ViewRect* OptionsGetRenderRect() { return &gOpt.render; }
ViewRect* OptionsGetDisplayRect() { return &gOpt.display; }
ViewRect* OptionsGetWindowRect() { return &gOpt.window; }
int OptionsGetDisplayWidth() { return gOpt.display.width; }
int OptionsGetDisplayHeight() { return gOpt.display.height; }
int OptionsGetDisplayDepth() { return gOpt.display.depth; }
int OptionsGetWindowHeight() { return gOpt.window.height; }
gw_node* OptionsGetCameraNode() { return gOpt.cameraNode; }
int OptionsGetVStride() { return getInt(gOpt.vStride, 1); }
int OptionsGetVideoMode() { return getInt(gOpt.vMode, 5); }
int OptionsGetInGameVideoMode() { return getInt(gOpt.inGameVMode, 5); }
float OptionsGetSoundVolume() { return getFloat(gOpt.soundVolume, 0.5f); }
float OptionsGetCdVolume() { return getFloat(gOpt.cdVolume, 0.5f); }
float OptionsGetMouseAccelX() { return getFloat(gOpt.mouseAccel[0], 1.3f); }
float OptionsGetMouseAccelY() { return getFloat(gOpt.mouseAccel[1], 1.3f); }
// Points into the setting's own buffer, so the text changes under the caller at the next
// OptionsSetActiveKeyMap.
const char* OptionsGetActiveKeyMap() {
  if (!gOpt.activeCtlCfg || !gOpt.activeCtlCfg->value.buffer) return "";
  return reinterpret_cast<const char*>(gOpt.activeCtlCfg->value.buffer);
}
const IntensityBlock& OptionsGetIntensityBlock() { return gOpt.intensityBlock; }

// ---- setters ------------------------------------------------------------------------------------

void OptionsSetHardware(int flag) {
  // Switching the variant changes which entries the getters read but applies none of their values;
  // OptionsApplyAll does that.
  setInt(gOpt.hwCardFlag, flag);
  gOpt.selector = flag ? 1 : 0;
}

// The device index decides the flag and the variant too: index 0 selects hardware, -1 software, so
// the three cannot disagree after this call.
void OptionsSetVideoDevice(int index) {
  setInt(gOpt.hwCardDev, index);
  setInt(gOpt.hwCardFlag, index >= 0 ? 1 : 0);
  gOpt.selector = index >= 0 ? 1 : 0;
}

void OptionsSetIntensity(int level) {
  setInt(gOpt.intensity, level);
  // Only the table index is limited. A level of 7 uses the "high" preset, while
  // OptionsGetIntensity goes on returning 7.
  const int index = std::clamp(level, 0, 2);
  Preset p = kPresets[index];
  // The result can be ignored: p already holds the built-in preset and is replaced only by a
  // complete one from the file.
  readPreset(p.name, &p);
  for (int i = 0; i < 3; ++i) gOpt.intensityBlock.factor[i] = p.factor[i];
  for (int i = 0; i < 2; ++i) gOpt.intensityBlock.flag[i] = p.flag[i] != 0;
  AppSetIntensity(gOpt.intensityBlock);
}

void OptionsSetGameFlags(int word) { setInt(gOpt.gameOptions, word); }

void OptionsSetCameraMode(int mode) {
  if (mode == 0) {
    setGameBit(kCamera1 | kCamera2, false);
  } else if (mode == 1) {
    // The second camera bit may stay set here because OptionsGetCameraMode tests the first one
    // before it. Mode 2 has to clear the first bit for the same reason.
    setGameBit(kCamera1, true);
  } else if (mode == 2) {
    setGameBit(kCamera1, false);
    setGameBit(kCamera2, true);
  }
  // Reached for other modes too: they leave the stored bits alone but are still passed to the
  // camera.
  GameCameraSelectMode(mode);
}

// Returns the previous state so a caller can switch fast menus off for a while and put them back,
// as the message box does.
int OptionsSetFastMenu(int flag) {
  const int old = OptionsGetFastMenu();
  setGameBit(kFastMenu, flag != 0);
  qTwoDSetOptions(flag != 0, 0, 0);  // the 2-D framework's widgets read it
  return old;
}

void OptionsSetInvincible(int flag) {
  setGameBit(kInvincible, flag != 0);
  if (flag) MissionSetAssisted();
  // In a network game the option is stored and the mission marked, but the mech is actively set
  // vulnerable.
  PlayerMechSetInvulnerable(flag != 0 && !networkOn());
}

void OptionsSetInfiniteAmmo(int flag) {
  setGameBit(kInfiniteAmmo, flag != 0);
  if (flag) MissionSetAssisted();
  // Unlike invincibility, a network game leaves the mech's ammunition state untouched, whichever
  // way the option is switched.
  if (!networkOn()) PlayerMechSetInfiniteAmmo(flag != 0);
}

void OptionsSetHeatMgmt(int flag) {
  setGameBit(kHeatMgmt, flag != 0);
  // The sense is reversed against the two options above: switching heat management off is what
  // makes the mission an assisted one.
  if (!flag) MissionSetAssisted();
}

void OptionsSetTorsoAutoRtn(int flag) {
  setGameBit(kTorsoAutoRtn, flag != 0);
  PlayerMechSetTorsoAutoReturn(flag == 1);
}

void OptionsSetThrottleConst(int flag) {
  setGameBit(kThrottleConst, flag != 0);
  // Holding the throttle and letting it return are opposites, hence the inverted flag.
  PlayerMechSetThrottleReturn(!flag);
}

void OptionsSetUseJoystick(int flag) {
  setGameBit(kUseJoystick, flag != 0);
  PlayerMechSetControlFlags(flag ? 6 : 3);
}

void OptionsSetKV2JJets(int flag) { setGameBit(kKV2JJets, flag != 0); }

void OptionsSetShadowParts(int value) {
  setInt(variant(gOpt.shadowParts), value);
  LightOcclusionSetOption(value != 0);
}

void OptionsSetShadow(int value) {
  // In the software variant nothing is stored, so the hardware choice survives a spell in software
  // mode.
  if (!gOpt.selector) return;
  setInt(gOpt.shadow, value);
  // Projected model shadows exist in hardware video mode only. Switched off, or without the
  // driver's capabilities, they lose their source; switched on they keep the source the
  // hardware path set up.
  if (qVidHardwareMode && !(value && qVidHasCaps(3))) ModelDoShadows(nullptr);
}

void OptionsSetEffectsLevel(int level) {
  setInt(variant(gOpt.effectsLevel), level);
  // Turns the option's scale around: level 0, the highest, becomes detail 2, level 1 stays 1 and
  // level 2 becomes 0.
  EffectsSetDetail(2 - level);
}

void OptionsSetObjectLOD(int level) {
  setInt(variant(gOpt.objectLod), level);
  // Level 0 and unlisted levels keep full detail. Level 1 scales both values to 0.75. Level 2
  // takes the camera down to 0.4 and the mech detail factor to 0.
  float camera = 1.0f, mechs = 1.0f;
  if (level == 1) {
    camera = mechs = 0.75f;
  } else if (level == 2) {
    camera = 0.4f;
    mechs = 0.0f;
  }
  // With no camera node yet, only the mech values change. OptionsSetCameraNode sets no multiplier,
  // so the level has to be applied again after a node is given.
  if (gOpt.cameraNode) gwCameraSetLODMultiplier(gOpt.cameraNode, camera);
  MechSetLodScale(camera);
  MechSetDetailFactor(mechs);
}

void OptionsSetSoundLOD(int value) { setInt(gOpt.soundLod, value); }
void OptionsSetTextureMemory(int value) { setInt(variant(gOpt.textureMemory), value); }

void OptionsSetGfxFlags(int flags) {
  setInt(variant(gOpt.gfxFlags), flags);
  // The light is looked up by name at each call. If no such node is listed, only the setting
  // changes and the flags must be applied again once the light exists.
  if (gw_node* sun = gwListFindNode(GW_LIST_LIGHTS, "sunlight"))
    gwNodeSetActive(sun, (flags & GFX_GLOBALLIGHT) ? 1 : 0);
}

void OptionsSetHalfResRender(int flag) { gOpt.halfRes = flag; }

void OptionsSetInGameVideoMode(int mode) { setInt(gOpt.inGameVMode, mode); }

void OptionsSetVideoMode(int mode) {
  setInt(gOpt.vMode, mode);
  // Through the rectangles' own setters, which move and resize the window and display nodes.
  OptionsSetRenderPos(0, 0);
  OptionsSetWindowPos(0, 0);
  OptionsSetDisplayPos(0, 0);
  OptionsSetDisplayDepth(16);
  // Indexed by mode - 5: mode 5 is 640 x 480 and mode 7, at index 2, is 1024 x 768. A new row
  // needs the upper bound of the range test below moved with it.
  static constexpr int kSizes[6][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  // Renders a quarter of the pixels, 320 x 240 for a 640 x 480 display. ScreenToRenderPoint and
  // RenderToScreenPoint use the factor 2 between these sizes.
  if (mode == 3) {
    OptionsSetRenderSize(320, 240);
    OptionsSetWindowSize(640, 480);
    OptionsSetDisplaySize(640, 480);
    OptionsSetHalfResRender(1);
  } else if (mode >= 5 && mode <= 10) {
    const int w = kSizes[mode - 5][0], h = kSizes[mode - 5][1];
    OptionsSetRenderSize(w, h);
    OptionsSetWindowSize(w, h);
    OptionsSetDisplaySize(w, h);
    OptionsSetHalfResRender(0);
  }
  // Runs last so that the mouse gets the display size just chosen, or the unchanged one for an
  // unlisted mode.
  qInMouseSetWindowSize(gOpt.display.width, gOpt.display.height);
}

void OptionsSetSoundVolume(float v) {
  setFloat(gOpt.soundVolume, v);
  qSndSetMasterVolume(v);
}

void OptionsSetCdVolume(float v) {
  setFloat(gOpt.cdVolume, v);
  // Maps 0 to 1 onto the 16-bit range, truncating: 0.5 gives 32767. Both arguments of the call get
  // the same level.
  const int level = static_cast<int>(v * 65535.0f);
  SetCdMusicVolume(level, level);
}

void OptionsSetCameraNode(gw_node* node) {
  gOpt.cameraNode = node;
  // A null node just clears the pointer. The height test guards the division below, as the
  // rectangle is empty until a video mode has given it a size.
  if (!node || gOpt.render.height <= 0) return;
  float h = 0, v = 0;
  // Keeps the vertical angle and derives the horizontal one from the render rectangle's shape: at
  // 640 x 480 a vertical 0.75 gives 1.0. A later OptionsSetRenderSize does not repeat this, so the
  // node must be given again after a change of shape.
  if (gwCameraGetFOV(node, &h, &v) == 0)
    gwCameraSetFOV(node, v * static_cast<float>(gOpt.render.width) / static_cast<float>(gOpt.render.height), v);
}

void OptionsSetRenderSize(int w, int h) {
  ViewRectSetSize(&gOpt.render, w, h);
  applyRectNode(&gOpt.render);
}
void OptionsSetRenderPos(int x, int y) {
  ViewRectSetPos(&gOpt.render, x, y);
  applyRectNode(&gOpt.render);
}
// A node attached late takes over the current rectangle at once; null detaches it and leaves the
// rectangle as it is.
void OptionsSetRenderNode(gw_node* node) {
  gOpt.render.node = node;
  applyRectNode(&gOpt.render);
}
void OptionsSetDisplayNode(gw_node* node) {
  gOpt.display.node = node;
  applyRectNode(&gOpt.display);
}
void OptionsSetDisplayPos(int x, int y) {
  ViewRectSetPos(&gOpt.display, x, y);
  applyRectNode(&gOpt.display);
}
void OptionsSetDisplaySize(int w, int h) {
  ViewRectSetSize(&gOpt.display, w, h);
  applyRectNode(&gOpt.display);
  // The 2-D framework's widgets place themselves on the display too (the message window at its
  // bottom, the radar at its corner, the weather over all of it).
  qTwoDSetOptions(OptionsGetFastMenu(), w, h);
}
void OptionsSetDisplayDepth(int depth) { gOpt.display.depth = depth; }
// The two window setters change the stored rectangle only and touch no node, unlike those of the
// render and display rectangles.
void OptionsSetWindowSize(int w, int h) { ViewRectSetSize(&gOpt.window, w, h); }
void OptionsSetWindowPos(int x, int y) { ViewRectSetPos(&gOpt.window, x, y); }

void OptionsSetActiveKeyMap(const char* name) {
  if (!gOpt.activeCtlCfg || !gOpt.activeCtlCfg->value.buffer) return;
  char* buf = reinterpret_cast<char*>(gOpt.activeCtlCfg->value.buffer);
  // Rewrites the buffer in place and cuts the name to 259 characters plus the terminator. The name
  // must not point into this same buffer, as the result of OptionsGetActiveKeyMap does, because
  // snprintf does not allow overlap.
  std::snprintf(buf, kActiveCtlCfgSize, "%s", name ? name : "");
}

void BindViewKeys() {
  for (int cmd : {97, 112, 108}) qInCmdSetCallback(cmd, ViewCommand);
  // The lambda only drops the command id the callback receives, which SaveScreenshot does not
  // take.
  qInCmdSetCallback(kCmdScreenshot, [](int) { SaveScreenshot(); });
}

// ---- view rectangles ----------------------------------------------------------------------------

void ViewRectSetPos(ViewRect* r, int x, int y) {
  r->x = x;
  r->y = y;
  // Right and bottom lie one past the rectangle, lastX and lastY on its final pixel: x 10 with
  // width 640 gives right 650 and lastX 649. An empty rectangle has lastX at x - 1.
  r->right = x + r->width;
  r->bottom = y + r->height;
  r->lastX = r->right - 1;
  r->lastY = r->bottom - 1;
}

void ViewRectSetSize(ViewRect* r, int w, int h) {
  r->width = w;
  r->height = h;
  // Recalculates the four edges through the position setter, so they must not be derived before
  // both sizes are stored.
  ViewRectSetPos(r, r->x, r->y);
}

void ViewRectClamp(const ViewRect* r, float point[2]) {
  // An empty rectangle puts the point on its corner.
  point[0] = std::max(static_cast<float>(r->x), std::min(point[0], static_cast<float>(r->lastX)));
  // The lower bound is applied last, as for x. With height 0, lastY is y - 1, and the outer max
  // brings the point back to y.
  point[1] = std::max(static_cast<float>(r->y), std::min(point[1], static_cast<float>(r->lastY)));
}

// Halves a display point for the half-resolution mode, whatever the current mode, so callers must
// use it only there. With the rectangles at the origin, (400, 300) becomes (200, 150). The bottom
// row 479 gives 239.5 and is clamped to 239. Only y takes the rectangles' offsets into account; x
// is halved as it stands.
void ScreenToRenderPoint(float point[2]) {
  point[0] = point[0] / 2;
  point[1] = static_cast<float>(gOpt.render.y) + (point[1] - static_cast<float>(gOpt.display.y)) / 2;
  ViewRectClamp(&gOpt.render, point);
}

// Doubles the point back, (200, 150) to (400, 300), and clamps to the window rectangle. The round
// trip is not exact at the edge: 479 comes back from 239 as 478.
void RenderToScreenPoint(float point[2]) {
  point[0] = point[0] * 2;
  point[1] = static_cast<float>(gOpt.window.y) + (point[1] - static_cast<float>(gOpt.render.y)) * 2;
  ViewRectClamp(&gOpt.window, point);
}
