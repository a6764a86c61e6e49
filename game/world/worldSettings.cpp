// World settings of a mission ("world.qrd") and the game world object with its terrain
// material map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "entity/cameraMission.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "world/gameInterp.h"
#include "world/mission.h"
#include "world/missionServices.h"

namespace {

// Reads one entry of a settings file and applies it to fog, wind, sunlight, weather particles and
// light fluctuation. CMission::ReadWorldSettings stores what it reads in the mission's settings
// and in gWorld, then gives the camera its two fog sets and the weather overlay. Fog reaches the
// world node only when GameWorldCreate has run before it. WorldLightEffectSwitch and
// WorldLightEffectAdvance work on the same settings later, and ResetWorldSettings drops the
// weather object and stops the fluctuation.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// inverseTemperature is kept as 1 / temperature (1 / 20 = 0.05), so both change only together, in
// SetAmbientTemperature. gravity and ceiling are handed out by address, which works because this
// object has static storage. materials maps a soil index 0..32 to a material code, 0 standing for
// "default".
struct WorldGlobals {
  float temperature = 20.0f;
  float inverseTemperature = 0.05f;
  float gravity = 30.0f;
  float ceiling = 150.0f;
  int materials[33] = {};
  std::unique_ptr<CGameWorld> gameWorld;
} gWorld;

bool hardware() { return qVidHardwareMode == 1; }

// The n numbers after the key (a list of them, or one bare number for n = 1); integers count
// as their value. Absent: false, nothing reported. Present but not n finite numbers: reported
// and false, so the value keeps what it had.
bool readFloats(const qRdrValue* list, const char* key, int n, float* out) {
  const qRdrValue* v = qRdrFind(list, key);
  if (!v) return false;
  // A bare number is treated as an array of one, read from index 0. The numbers of a list are read
  // from index 1: for n = 2 they are list[1] and list[2]. Numbers beyond n are ignored.
  const qRdrValue* items = v;
  int count = 1, first = 0;
  if (v->type == Q_RDR_LIST) {
    items = v->list;
    count = qRdrItemCount(v);
    first = 1;
  }
  if (count < n) {
    Q_REPORT(1, "world settings: \"%s\" needs %d numbers", key, n);
    return false;
  }
  // Values are gathered here first, so a bad third number leaves out untouched instead of half
  // written. The size limits n to 3.
  float tmp[3];
  for (int i = 0; i < n; ++i) {
    const qRdrValue& e = items[first + i];
    if (e.type == Q_RDR_INT)
      tmp[i] = static_cast<float>(e.i);
    else if (e.type == Q_RDR_FLOAT && std::isfinite(e.f))
      tmp[i] = e.f;
    else {
      Q_REPORT(1, "world settings: \"%s\" is no finite number; ignored", key);
      return false;
    }
  }
  for (int i = 0; i < n; ++i) out[i] = tmp[i];
  return true;
}

bool readInt(const qRdrValue* list, const char* key, int* out) { return qRdrGetInt(list, key, out) != 0; }

// A key whose value is not a list counts as absent, so callers need only the null test.
const qRdrValue* section(const qRdrValue* list, const char* key) {
  const qRdrValue* v = qRdrFind(list, key);
  return v && v->type == Q_RDR_LIST ? v : nullptr;
}

}  // namespace

float InverseAmbientTemperature() { return gWorld.inverseTemperature; }
void SetAmbientTemperature(float t) {
  // Written as a negated test so that NaN is caught along with zero and negative values; the
  // division below then has a positive divisor. 40 gives an inverse of 0.025.
  if (!(t > 0.0f)) t = 20.0f;
  gWorld.temperature = t;
  gWorld.inverseTemperature = 1.0f / t;
}
// The reference is to the same storage the "gravity" script variable uses, so a write through
// either is seen by both.
float& WorldGravity() { return gWorld.gravity; }
float& JetCeiling() { return gWorld.ceiling; }
CGameWorld* GameWorld() { return gWorld.gameWorld.get(); }

const char* TerrainMaterialName(int code) {
  // The position in the table is the material code, and the CGameWorld constructor looks soils up
  // by these names; reordering or respelling them changes the soil mapping.
  static const char* const kNames[] = {"default", "water", "grass", "dirt", "mud",   "concrete",
                                       "snow",    "mech",  "lava",  "silt", "noslip"};
  return code >= 0 && code <= 10 ? kNames[code] : "unknown";
}

int TerrainMaterialOfSoil(int soil) { return soil >= 0 && soil <= 32 ? gWorld.materials[soil] : 0; }

// Builds the reverse of gModSoilIndex: for each named material it asks for the soil index and
// stores the code there. If "grass" (code 2) has soil 5, materials[5] becomes 2. An index outside
// 0..32 is skipped, and when two names share a soil the higher code wins.
CGameWorld::CGameWorld(gw_node* world) : node(world) {
  gWorld.materials[0] = 0;
  for (int code = 1; code <= 10; ++code) {
    const int soil = gModSoilIndex(TerrainMaterialName(code));
    if (soil >= 0 && soil <= 32) gWorld.materials[soil] = code;
  }
  // The interpreter is given addresses, not values, so gWorld has to outlive its use of them.
  GameInterp()->AddVariable("gravity", Q_VAR_FLOAT, &gWorld.gravity);
  GameInterp()->AddVariable("ceiling", Q_VAR_FLOAT, &gWorld.ceiling);
  SetAmbientTemperature(20.0f);
}

// Made and dropped by the world load and unload.
void GameWorldCreate(gw_node* world) { gWorld.gameWorld = std::make_unique<CGameWorld>(world); }
void GameWorldDelete() { gWorld.gameWorld.reset(); }

namespace {

// A fog set of the block as the camera applies it. The world's fog colour runs 0..1; a colour
// with a channel above 1 is on the 0..255 scale (the underwater default 50, 50, 80) and is
// brought to 0..1.
CameraFogSet fogSet(const float range[2], const float color[3], const float altitude[2]) {
  CameraFogSet f;
  // The underwater default 50, 50, 80 has a maximum of 80, so it is divided by 255 to about 0.196,
  // 0.196, 0.314. A colour such as 0.5, 0.6, 1.0 is not above 1 and keeps its values.
  const float scale = std::max({color[0], color[1], color[2]}) > 1.0f ? 1.0f / 255.0f : 1.0f;
  for (int i = 0; i < 2; ++i) f.range[i] = range[i], f.altitude[i] = altitude[i];
  for (int i = 0; i < 3; ++i) f.color[i] = std::clamp(color[i] * scale, 0.0f, 1.0f);
  return f;
}

}  // namespace

// Returns true even when the file or the entry cannot be found: the underwater defaults then
// stand, and the steps after the entry block still run.
bool CMission::ReadWorldSettings(const char* file, const char* entry) {
  WorldSettings& s = settings;
  // May be null when the world has no such node; each later use tests for it.
  s.sunlight = gwListFindNode(GW_LIST_ALL, "sunlight");
  s.waterRange[0] = 0, s.waterRange[1] = 250;
  s.waterAltitude[0] = 0, s.waterAltitude[1] = 100;
  s.waterColor[0] = 50, s.waterColor[1] = 50, s.waterColor[2] = 80;
  qRdrValue* f = qRdrOpen(file, nullptr, 0);
  if (!f) Q_REPORT(1, "Failed to read %s", file);
  const qRdrValue* e = f ? qRdrFind(f, entry) : nullptr;
  if (e && e->type != Q_RDR_LIST) e = nullptr;
  if (e) {
    if (const qRdrValue* fog = section(e, "fog")) {
      // Cleared first so that a block without "node" does not keep an earlier node. The number
      // fields are not cleared: a missing key leaves what the settings already held.
      s.fogNode = nullptr;
      s.fogDefined = true;
      readFloats(fog, "range", 2, s.fogRange);
      // Read after "range" so that it overrides it in hardware mode; when it is absent or
      // malformed, "range" stands.
      if (hardware()) readFloats(fog, "hwrange", 2, s.fogRange);
      readFloats(fog, "color", 3, s.fogColor);
      readFloats(fog, "altitude", 2, s.fogAltitude);
      int state = 0;
      if (readInt(fog, "state", &state)) s.fogState = state;
      if (const char* name = qRdrGetString(fog, "node")) s.fogNode = gwListFindNode(GW_LIST_ALL, name);
    } else {
      s.fogDefined = false;
    }
    if (const qRdrValue* water = section(e, "underwater")) {
      readFloats(water, "range", 2, s.waterRange);
      if (hardware()) readFloats(water, "hwrange", 2, s.waterRange);
      readFloats(water, "color", 3, s.waterColor);
      readFloats(water, "altitude", 2, s.waterAltitude);
    }
    // Starts from 150 for each entry, so a mission without the key does not inherit the ceiling of
    // the one before.
    float ceiling = 150.0f;
    readFloats(e, "jet_ceiling", 1, &ceiling);
    gWorld.ceiling = ceiling;
    gModPuffInit();
    if (const qRdrValue* wind = section(e, "global_wind")) {
      float v[3];
      if (readFloats(wind, "max_speed", 1, v)) GlobalWindRandomMaxSpeed(v[0]);
      if (readFloats(wind, "random_accel", 1, v)) GlobalWindRandomAccel(v[0]);
      // The file gives degrees and the call gets radians: 90 becomes about 1.571.
      if (readFloats(wind, "random_angvel", 1, v)) GlobalWindRandomAngVel(v[0] * kDegToRad);
      if (readFloats(wind, "velocity", 3, v)) {
        const qVec3 velocity{v[0], v[1], v[2]};
        GlobalWindStaticVelocity(&velocity);
      }
    }
    if (const qRdrValue* sun = section(e, "sun"); sun && s.sunlight) {
      // The light's present values are the starting point, because all three are written back
      // below: a key missing from the block then leaves its part of the light unchanged.
      float o[3] = {}, diffuse = 0, ambient = 0;
      gwLightGetOrientation(s.sunlight, o);
      if (const auto* light = static_cast<const gw_light*>(s.sunlight->class_data)) {
        diffuse = light->diffuse;
        ambient = light->ambient;
      }
      float deg[3];
      if (readFloats(sun, "orientation", 3, deg))
        for (int i = 0; i < 3; ++i) o[i] = deg[i] * kDegToRad;
      readFloats(sun, "diffuse", 1, &diffuse);
      readFloats(sun, "ambient", 1, &ambient);
      gwLightSetOrientation(s.sunlight, o[0], o[1], o[2]);
      gwLightSetAmbient(s.sunlight, ambient);
      gwLightSetDiffuse(s.sunlight, diffuse);
    }
    float t = 20.0f;
    readFloats(e, "ambient_temperature", 1, &t);
    SetAmbientTemperature(t);
    if (const qRdrValue* weather = section(e, "weather")) {
      int particles = 100;
      // Both ends are allowed: 0 and 10000 pass, 10001 falls back to 100.
      if (readInt(weather, "particles", &particles) && (particles < 0 || particles > 10000)) {
        Q_REPORT(1, "world settings: %d weather particles is outside 0..10000; 100 taken", particles);
        particles = 100;
      }
      const char* type = qRdrGetString(weather, "type");
      // The comparison is exact, capitals included; another type, or none, creates no particles.
      if (type && std::strcmp(type, "SNOW") == 0)
        s.weather = new CQTwoDDriftParticles(particles);
      else if (type && std::strcmp(type, "RAIN") == 0)
        s.weather = new CQTwoDStreakParticles(particles);
      if (s.weather) {
        int rgb[3];
        // Channels are clamped before the narrowing cast: 300 becomes 255, where the cast alone
        // would wrap it to 44.
        if (qRdrGetInt3(weather, "color", rgb))
          s.weather->SetColour(static_cast<uint16_t>(qVidRGBToPixel(static_cast<uint8_t>(std::clamp(rgb[0], 0, 255)),
                                                                    static_cast<uint8_t>(std::clamp(rgb[1], 0, 255)),
                                                                    static_cast<uint8_t>(std::clamp(rgb[2], 0, 255)))));
        if (const qRdrValue* wind = section(weather, "wind")) {
          float dir = 0, vel = 0;
          readFloats(wind, "dir", 1, &dir);
          readFloats(wind, "vel", 1, &vel);
          s.weather->SetWind(dir, vel);
        }
        float gravity = 0;
        readFloats(weather, "gravity", 1, &gravity);
        s.weather->gravity = gravity;
        float gradient[2];
        if (readFloats(weather, "alpha_gradient", 2, gradient)) {
          s.weather->sizeScale[0] = gradient[0];
          s.weather->sizeScale[1] = gradient[1];
        }
        // The overlay list and the settings now hold the same pointer; ResetWorldSettings must
        // take it off the list before deleting it.
        qTwoDOverlayList()->Add(s.weather);
      }
    }
    if (const qRdrValue* fl = qRdrFind(e, "fluctuate"); fl && fl->type == Q_RDR_LIST) {
      // Only marks the effect as wanted; the WorldLightEffectSwitch call after the entry block
      // starts it, once the parameters below are set.
      s.fluctuate = true;
      float period = 5.0f, wavelength = 500.0f, base = 0.7f, amplitude = 0.3f, heading = 0.0f;
      readFloats(fl, "period", 1, &period);
      readFloats(fl, "wavelength", 1, &wavelength);
      readFloats(fl, "base", 1, &base);
      readFloats(fl, "amplitude", 1, &amplitude);
      readFloats(fl, "heading", 1, &heading);
      DirectedLightFluctuatePeriod(period);
      DirectedLightFluctuateWavelength(wavelength);
      DirectedLightFluctuateBaseAndAmp(base, amplitude);
      DirectedLightFluctuateHeading(heading * kDegToRad);
    }
  }
  WorldLightEffectSwitch(&settings, true);
  if (s.sunlight && !hardware()) gwNodeSetActive(s.sunlight, 0);
  if (s.weather && GameCameraNode()) s.weather->SetCamera(GameCameraNode());
  // The game camera hides the weather under a roof and shows it again under the open sky.
  CameraMission().overlay = s.weather;
  // Fog goes one of two ways: a "fog" block is pushed to the world node, otherwise the node's own
  // fog is copied into the settings. Either way the settings hold the fog in force before
  // normalFog is built from them.
  if (CGameWorld* gw = GameWorld(); gw && gw->node) {
    gw_node* world = gw->node;
    if (s.fogDefined) {
      gwWorldSetFogState(world, 1);
      gwWorldSetFogRange(world, s.fogRange[0], s.fogRange[1]);
      gwWorldSetFogColor(world, s.fogColor[0], s.fogColor[1], s.fogColor[2]);
      gwWorldSetFogAltitude(world, s.fogAltitude[0], s.fogAltitude[1]);
    } else {
      gwWorldGetFogRange(world, &s.fogRange[0], &s.fogRange[1]);
      gwWorldGetFogColor(world, s.fogColor);
      gwWorldGetFogAltitude(world, &s.fogAltitude[0], &s.fogAltitude[1]);
    }
  }
  // The game camera switches between these two when it goes under water and back.
  CameraMission().normalFog = fogSet(s.fogRange, s.fogColor, s.fogAltitude);
  CameraMission().underwaterFog = fogSet(s.waterRange, s.waterColor, s.waterAltitude);
  qRdrFree(f);
  return true;
}

// The camera's overlay pointer and the list entry go before the delete, so neither is left
// pointing at a freed object. A second call finds weather null and fluctuate false and skips both
// blocks.
bool CMission::ResetWorldSettings() {
  WorldSettings& s = settings;
  CameraMission().overlay = nullptr;
  if (s.weather) {
    qTwoDOverlayList()->Remove(s.weather);
    delete s.weather;
    s.weather = nullptr;
  }
  s.sunlight = nullptr;
  if (s.fluctuate) {
    DirectedLightFluctuate(0);
    s.fluctuate = false;
  }
  s.fogDefined = false;
  // A freshly made CameraMissionSets supplies the default fog sets, so the defaults stay defined
  // in one place.
  CameraMission().normalFog = CameraMissionSets{}.normalFog;
  CameraMission().underwaterFog = CameraMissionSets{}.underwaterFog;
  return true;
}

void WorldLightEffectSwitch(WorldSettings* effect, bool on) {
  if (!effect) return;
  if (effect->weather) effect->weather->SetVisible(on);
  // The sunlight node is active only in hardware mode, whatever is asked; weather and fluctuation
  // follow the flag alone.
  if (effect->sunlight) gwNodeSetActive(effect->sunlight, on && hardware() ? 1 : 0);
  if (effect->fluctuate) DirectedLightFluctuate(on ? 1 : 0);
}

void WorldLightEffectAdvance(WorldSettings* effect, float dt) {
  if (!effect || !effect->fluctuate) return;
  // Same direction as a yaw of 0, used when there is no camera: -sin(0) = 0 and -cos(0) = -1. A
  // yaw of 90 degrees gives about (-1, 0).
  float dir[2] = {0.0f, -1.0f};
  if (gw_node* camera = GameCameraNode()) {
    const auto* c = static_cast<const gw_camera*>(camera->class_data);
    if (c) {
      const float yaw = c->rotate.y;
      dir[0] = -std::sin(yaw);
      dir[1] = -std::cos(yaw);
    }
  }
  gModFluctuateAdvance(dir, dt);
}
