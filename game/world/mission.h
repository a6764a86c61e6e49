// The mission: one run of one map of one mission kind. CMission is the single object that
// loads a mission on the loader thread (world, settings, vehicles, objectives ...), launches
// it, updates it once per frame (clocks, valve timers, objectives and their voices), ends it
// and unloads it, keeping the world for the next mission of the same kind when asked.
//
// Threads: Load runs on the loader thread; until WaitForLoad answers true the main thread
// touches nothing the loader builds. The briefing's progress and message, and sound lookups,
// are the only things the two share (see briefingLoad.h and soundCue.h).
//
// Files by role: mission.* (CMission and its loader), missionUpdate.cpp (the update, the objective
// voice, the end), worldSettings.cpp ("world.qrd", CGameWorld and the terrain material map),
// objective.* (CObjective, CObjectiveGroup, the four sets and their reader, CObjectiveSetList),
// common/soundCue.* (cues, their gates and subtitles).
//
// - One mission: LoadWaynets (main thread), StartLoader (the loader is a plThread that runs Load
//   and then sets a plEvent, whatever Load returned), WaitForLoad each frame (tests the event,
//   never waits), Launch, Update each frame, Unload(keep or drop the world). Launch and Unload join
//   the loader; the engine shutdown (MissionJoinLoader) waits for a loader still running before it
//   stops the modules. Launch after a failed load returns false.
//
// - What the two threads share: the briefing's progress (atomic) and messages (a mutex,
//   common/briefingLoad.*; the briefing's load console is a sink called under that mutex), and
//   sound lookups: the loader finds sounds under SoundLookupLock, and the main thread ticks the
//   sound module under it while a load runs. Nothing else the loader builds is touched before the
//   event.
//
// - A scene script (<kind>.gs) that cannot be found or has a failing line fails the load: the
//   half-built world is taken down at once (the next load starts from an empty scene), and world
//   listeners hear of an unload only after they heard of the load. The waynet of a failed load is
//   freed by the next LoadWaynets.
//
// - Texture budget: TextureMemoryMegabytes and TextureBudgetFor; with no memory known (-1) the row
//   of 0 applies. The holes flag of the budget is the mechs' skin-damage switch (SkinDamageHoles),
//   set by the world load before any mech.
//
// - Commands 113 (mission complete) and 114 are bound to the mission's handler at Launch, on the
//   main thread, since the main thread polls the command map while the loader runs.
//
// - World settings are read by type: integers count as floats; non-finite or malformed numbers and
//   weather particle counts outside 0..10000 are reported and leave the value as it was. The
//   world's light effect switch and advance are WorldLightEffectSwitch and WorldLightEffectAdvance;
//   the weather overlay goes into the 2-D overlay list; the snow and rain types are the drift and
//   streak particles. "gravity" and "ceiling" are interpreter float variables bound by CGameWorld
//   (no "world.qrd" key sets gravity).
//
// - The sample mission kind "c1" (data/c1): c1.gs builds "world1", "camera1", "window1", "display",
//   "sunlight", the radio tower "tower1" and a door frame with its door; data/c1/anims.qrd
//   (compiled to "qbd\c1\anim.qbd", which the mission loads in place of the sample world's
//   animations when the kind has one) holds the tower's destroy animation "towerdie" and the
//   sliding door, whose codes 43 and 42 open and shut the valve "door_frame"; "..\data\c1\qrdr"
//   holds world.qrd, objectives.qrd (reach a point; destroy the tower and set off its alarm as
//   secondary objectives; fail on a time limit), player.qrd, vehicle.qrd, aiv.qrd, targets.qrd (the
//   tower with two thresholds) and valves.qrd (a sound, a delayed update, a sound played once and a
//   combination); the sound set "c1" of data/sounds.qrd holds the four mission sounds and a cue.
//   cmake/data.cmake copies it into the run tree. bench/missionLoad loads it there. Its
//   instant-action battle (ia 1): the sections "ia1" of world.qrd and objectives.qrd, the probe
//   folder "aipath\ia1" with "waynet_ia1", and the battle's own "aiv.qrd" (data/c1/ia1: the
//   player's start and six enemy and three ally starts, all mechs) packed by tools/rdrArchive into
//   "qbd\c1\readeria1.qbd", which the battle reads before the kind's files. The result screen's
//   sample data: the rank icons "icon_rank0_green".."icon_rank4_green" (tools/imgSample.h), the
//   "lab_" score styles of data/fonts.qrd, the movie "c4win" and the debriefing set "c1m1win".
//
// - ThreadSanitizer: cmake/tsan.cmake builds tsan/loaderHandoff.cpp with the thread and briefing
//   sources under -fsanitize=thread (not the build's other sanitizers) and runs it as the test
//   tsan_loaderHandoff.
#pragma once

#include <cstdint>
#include <string>

#include "core/plThread.h"
#include "entity/worldConditions.h"
#include "mech/mechSalvage.h"
#include "qSound.h"
#include "world/objective.h"

class CMapBitmap;
class CMech;
class CWaynet;
class CQTwoDParticles;
struct gw_node;

// The world settings block: what "world.qrd" sets for one mission.
struct WorldSettings {
  CQTwoDParticles* weather = nullptr;  // owned, in the 2-D overlay list
  gw_node* sunlight = nullptr;         // the holder of the node "sunlight"
  bool fluctuate = false;
  bool fogDefined = false;
  float fogRange[2] = {};
  float fogAltitude[2] = {};
  float fogColor[3] = {};
  gw_node* fogNode = nullptr;
  int32_t fogState = 0;
  float waterRange[2] = {0, 250};
  float waterAltitude[2] = {0, 100};
  float waterColor[3] = {50, 50, 80};
};

// The world's light effect of a settings block: its element (the weather, shown without a
// time-out or hidden), its node ("sunlight", active only when on in hardware video mode) and the
// directed light's fluctuation when the block has one, all on or off.
void WorldLightEffectSwitch(WorldSettings* effect, bool on);
// With a fluctuation: its phases advanced by dt along the camera's horizontal view direction.
void WorldLightEffectAdvance(WorldSettings* effect, float dt);

// The world texture level, mech texture level and holes flag of a texture budget.
struct TextureBudget {
  int worldLevel = 0;
  int mechLevel = 0;
  bool holes = false;
};
// Texture memory in MB: the video memory with hardware rendering (0 without), capped by the
// TextureMemory setting (1-3: 8, 4: 6, 5: 4, 6: 2; with no memory, setting 0 gives -1).
int TextureMemoryMegabytes(bool hardware, int videoMegabytes, int setting);
// The levels for m MB; m of -1 (or below 1) takes the row of 0.
TextureBudget TextureBudgetFor(int megabytes, bool highDetail, bool hardware, bool holes);

// The skin-damage switch of the mechs (holes in their skins): the holes flag of the last world
// load, set before any mech is made.
bool SkinDamageHoles();

// The mission suffix of a record kind and number: "ia2", "mp4", "m3".
std::string MissionSuffix(int recordKind, int number);

class CMission {
 public:
  CMission() = default;
  ~CMission();
  CMission(const CMission&) = delete;
  CMission& operator=(const CMission&) = delete;

  // ---- life cycle (the loading state calls these in this order)
  bool LoadWaynets();
  bool StartLoader();
  // Signalled, tested without waiting; false before StartLoader.
  bool WaitForLoad() const;
  bool Load();
  // What the last load reported first as a warning or failure (the damaged file it names, as a
  // rule), empty when nothing was: the player reads it when the mission cannot start.
  std::string LoadProblem() const;
  void SetReaderPaths(const char* kind);
  bool LoadWorld(const char* kind);
  bool UnloadWorld();
  bool Launch();
  // The reader files the load found damaged (since its first step), each named on the HUD's
  // message window with a line that the mission may not play as made; nothing when none was.
  void ShowDamagedFiles();
  // Reads the network objectives ("mp%d") of the running mission again (after a respawn).
  void LoadMultiplayerObjectives();
  // A training lesson's objectives: the current training record reads the section's sequence of
  // set tuples (it owns them) and the first becomes the mission's; Next gives the following one.
  void LoadTrainingObjectives(const std::string& section);
  bool NextTrainingObjectives(ObjectiveSets* out);
  // Gives back the loaded mission (and its world with alsoWorld); a mission whose load failed
  // (or that never loaded) only joins its loader and gives back the waynet its load read: false.
  bool Unload(bool alsoWorld);
  // Waits for a loader still running (engine shutdown, tests).
  void JoinLoader();

  // ---- per frame and the end
  void Update(float dt);
  void QueueObjectiveSound(QSndSound* sound, float priority);
  void PlayQueuedObjectiveSound();
  void OnPrimaryComplete();
  void OnFailed();
  void Abort() { OnFailed(); }
  void RequestComplete();
  void EndNow();
  void EndMission();
  // The pause screen's replay: recorded (restartRequested); the Core state restarts the mission
  // on its next frame.
  void RequestRestart() { restartRequested = true; }
  // The handler of commands 113 (mission complete) and 114.
  void OnCommand(int command);
  void SetWaynet(CWaynet* waynet);
  // The mission's map, chosen by the briefing: an empty map without picture when none is set.
  CMapBitmap* GetMap();
  void SetMap(CMapBitmap* map) { map_ = map; }

  // ---- world settings
  bool ReadWorldSettings(const char* file, const char* entry);
  bool ResetWorldSettings();

  // Fields, in the order the mission keeps them.
  WorldSettings settings;
  float elapsed = 0.0f;
  float timer = 0.0f;
  bool countDown = true;
  bool finished = false;
  bool failed = false;
  float endCountdown = 0.0f;
  bool loaded = false;
  int worldKind = -1;
  int missionNumber = 0;
  std::string kindName;  // the mission kind's name, taken with the mission number
  ObjectiveSets objectives;
  CSalvageInventory salvage;  // what the player's side takes in the mission; emptied at launch
  QSndSound* soundSuccess = nullptr;
  QSndSound* soundFailed = nullptr;
  QSndSound* soundPrimary = nullptr;
  QSndSound* soundSecondary = nullptr;
  QSndSound* defaultObjectiveSound = nullptr;
  QSndSound* queuedSound = nullptr;
  float queuedPriority = 0.0f;
  QSndVoice* playingVoice = nullptr;
  float playingPriority = -1.0f;
  CWaynet* waynet = nullptr;
  CWaynet* missionWaynet = nullptr;
  bool cheat = false;
  CMech* playerMech = nullptr;
  // Whether single player (network play off).
  bool singlePlayer = true;
  // A restart asked for (cleared by the restart and by Launch); the option lock and title
  // override, kept clear.
  bool restartRequested = false;
  bool optionsLocked = false;
  bool titleOverride = false;

 private:
  void TearDownFailedWorld();
  void CloseLoader();

  CMapBitmap* map_ = nullptr;
  plEvent loadEvent_;
  bool eventCreated_ = false;
  bool worldAnnounced_ = false;
  plThread loader_;
  std::string startAnims_[2];
  long loadReportMark_ = -1;  // the error reports made before the last load began (-1: none began)
  long damageMark_ = 0;       // the damaged reader files found before the last load began
};

// The one mission of the run.
CMission& Mission();
// The engine shutdown's wait for a loader still running.
void MissionJoinLoader();
// Holds the loader at its first step past the start until let go (an input script's
// "loading hold" and "loading go"); a wait for the loader lets it go first.
void MissionHoldLoad(bool hold);
// The game world's terrain: the material code of each soil index, and the codes' names.
enum TerrainMaterial : int {
  TM_DEFAULT = 0,
  TM_WATER,
  TM_GRASS,
  TM_DIRT,
  TM_MUD,
  TM_CONCRETE,
  TM_SNOW,
  TM_MECH,
  TM_LAVA,
  TM_SILT,
  TM_NOSLIP
};
const char* TerrainMaterialName(int code);
int TerrainMaterialOfSoil(int soil);
// The game world object over the world node: the terrain material map built, the
// interpreter's "gravity" and "ceiling" bound, the temperature reset.
class CGameWorld {
 public:
  explicit CGameWorld(gw_node* world);
  gw_node* node;
};
CGameWorld* GameWorld();
// Made by the world load over the world node and dropped by the world unload.
void GameWorldCreate(gw_node* world);
void GameWorldDelete();
