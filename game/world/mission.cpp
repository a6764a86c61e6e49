// The mission's life cycle: loading on the loader thread, launch, unload.
#include "world/mission.h"
#include "common/eventLog.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/briefingLoad.h"
#include "common/hudCalls.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "common/soundCue.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "entity/aiCalls.h"
#include "entity/missionCalls.h"
#include "input/plInputScript.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/netMechState.h"
#include "mech/weaponDef.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qError.h"
#include "qImage.h"
#include "qImgMark.h"
#include "qInput.h"
#include "qModel.h"
#include "qRandom.h"
#include "qReader.h"
#include "qSettings.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "world/aiNet.h"
#include "world/aiNetMechInOut.h"
#include "world/aiSwitch.h"
#include "world/entities.h"
#include "world/gameInterp.h"
#include "world/lightOcclusion.h"
#include "world/mapBitmap.h"
#include "world/missionServices.h"
#include "world/moveLog.h"
#include "world/nodeHooks.h"
#include "world/player.h"
#include "world/playerMech.h"
#include "world/turret.h"
#include "world/valveReader.h"
#include "world/valves.h"
#include "world/worldEvents.h"

namespace {

// The image library as it stood when the world load began, and whether a failed load is being
// taken down: that teardown gives back only the pictures the load read.
uint32_t gImageMark = 0;
bool gFailedLoad = false;

constexpr int kKindLab = 6;
// An input script can hold the load at its first step past the start, to picture the briefing
// while it loads however quick the machine; the main thread lets it go before it ever waits for
// the loader.
std::atomic<bool> gLoadHeld{false};
void progress(float fraction) {
  BriefingSetLoadProgress(fraction);
  if (fraction > 0.0f && fraction < 1.0f)
    while (gLoadHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
void say(const char* text) { BriefingSetLoadMessage(text); }

std::string format(const char* pattern, const char* a, const char* b = "") {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, a, b);
  return buffer;
}

// The handler of commands 113 and 114 in the current command map.
void missionCommand(int command) { Mission().OnCommand(command); }

// The display layer keeps no holes flag of its own: the budget starts from none.
bool gSkinHoles = false;

// Whether the high-detail textures are installed.
bool highDetailInstalled() { return qInstallOptionTest(0x4) || qInstallOptionTest(0x10); }

}  // namespace

CMission& Mission() {
  static CMission mission;
  return mission;
}

void MissionJoinLoader() { Mission().JoinLoader(); }
void MissionHoldLoad(bool hold) { gLoadHeld = hold; }
void MissionFailed() { Mission().OnFailed(); }
bool SkinDamageHoles() { return gSkinHoles; }

float MissionElapsedTime() { return Mission().elapsed; }

std::string MissionSuffix(int recordKind, int number) {
  const char* prefix = recordKind == 2 ? "ia" : recordKind == 3 ? "mp" : "m";
  return prefix + std::to_string(number);
}

int TextureMemoryMegabytes(bool hardware, int videoMegabytes, int setting) {
  int m = hardware && videoMegabytes > 0 ? videoMegabytes : 0;
  int cap = -1;
  if (setting >= 1 && setting <= 3) cap = 8;
  if (setting == 4) cap = 6;
  if (setting == 5) cap = 4;
  if (setting == 6) cap = 2;
  if (m == 0) return setting == 0 ? -1 : cap;
  return cap > 0 && cap < m ? cap : m;
}

TextureBudget TextureBudgetFor(int m, bool highDetail, bool hardware, bool holes) {
  TextureBudget b;
  const int hiM = highDetail ? 0 : 17;
  if (m >= 1 && m <= 3) {
    b = {2, 17, holes};
  } else if (m >= 4 && m <= 7) {
    b = {3, hiM, highDetail ? holes : false};
  } else {
    // 0, 8 or more; and no memory known at all (-1) takes the row of 0.
    b = {0, hiM, highDetail ? hardware : false};
  }
  if (!hardware) b.holes = false;
  return b;
}

CMission::~CMission() {
  JoinLoader();
  ObjectiveSetsDestroy(&objectives);
  WaynetDelete(missionWaynet);
}

// ---- the loader ---------------------------------------------------------------------------------

bool CMission::LoadWaynets() {
  // The load's first step: the reader files found damaged from here on are the mission's.
  damageMark_ = qRdrDamageMark();
  missionNumber = MissionNumber();
  kindName = MissionKindName();
  const char* kind = kindName.c_str();
  SetReaderPaths(kind);
  const int record = GetPilotRecordKind();
  const std::string suffix = MissionSuffix(record, missionNumber);
  if (MissionRecord().GetMissionKind() != kKindLab && !qSndIsMuted()) {
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndLoadSet("common");
    qSndLoadSet("mech");
    qSndLoadSet(kind);
    qSndLoadSet((std::string(kind) + suffix).c_str());
  }
  // The waynet of a load that failed (never unloaded) gives way to the new one.
  if (missionWaynet) {
    if (waynet == missionWaynet) waynet = nullptr;
    WaynetDelete(missionWaynet);
    missionWaynet = nullptr;
  }
  if (record >= 0 && record <= 4) {
    std::string name = record == 2   ? "waynet_ia" + std::to_string(missionNumber)
                       : record == 3 ? "waynet_mp" + std::to_string(missionNumber)
                                     : "waynet_" + std::to_string(missionNumber);
    CWaynet* w = WaynetCreate(name.c_str());
    missionWaynet = w;
    SetWaynet(w);
  }
  return true;
}

bool CMission::StartLoader() {
  // A loader still running is waited for; a new load never overlaps the last.
  JoinLoader();
  eventCreated_ = true;
  loadEvent_.Reset();
  BriefingSetLoadProgress(0.0f);
  const bool started = loader_.Start([this] {
    const bool ok = Load();
    loadEvent_.Set();
    return ok ? 0 : 1;
  });
  if (!started) {
    eventCreated_ = false;
    return false;
  }
  plThreadSetPriorityNormal();
  return true;
}

bool CMission::WaitForLoad() const { return eventCreated_ && loadEvent_.IsSet(); }

void CMission::JoinLoader() {
  if (!loader_.Joinable()) return;
  gLoadHeld = false;
  loader_.Join();
}

void CMission::CloseLoader() {
  const bool hadThread = loader_.Joinable();
  JoinLoader();
  eventCreated_ = false;
  loadEvent_.Reset();
  if (hadThread) plThreadSetPriorityHighest();
}

namespace {
// A mission kind's and a mission's reader archives are optional: without one, its files are
// read where they lie (a note says so).
void openOptionalArchive(const std::string& path) {
  if (plFileExists(path.c_str()))
    qRdrOpenArchive(path.c_str(), 0);
  else
    std::printf("note: no reader archive %s; its files are read where they lie\n", path.c_str());
}
}  // namespace

void CMission::SetReaderPaths(const char* kind) {
  const std::string suffix = MissionSuffix(GetPilotRecordKind(), MissionNumber());
  openOptionalArchive(format("qbd\\%s\\reader.qbd", kind));
  char paths[512];
  std::snprintf(paths, sizeof paths,
                "..\\data\\common\\qrdr;..\\data\\common\\qrdr\\mechs;..\\data\\%s\\qrdr;..\\data\\%s\\qrdr\\aipath",
                kind, kind);
  qRdrSetPath(paths);
  qRdrAddPath(format("..\\data\\%s\\qrdr\\aipath\\%s", kind, suffix.c_str()).c_str());
  openOptionalArchive(format("qbd\\%s\\reader%s.qbd", kind, suffix.c_str()));
}

std::string CMission::LoadProblem() const {
  return loadReportMark_ < 0 ? std::string() : qErrFirstFailureSince(loadReportMark_);
}

bool CMission::Load() {
  loadReportMark_ = qErrReportsMade();
  // 1. The reset.
  qPathListClear(nullptr);
  elapsed = 0.0f;
  MoveLogReset();
  loaded = false;
  queuedSound = nullptr;
  playingVoice = nullptr;
  playingPriority = -1.0f;
  SoundCueResetGates();
  restartRequested = false;
  // A run an input script drives plays the same mission every time: the random sequence the
  // mission draws from starts at the same seed, however many passes the loading took.
  if (plInScriptPlaying()) qSRand(1);
  cheat = singlePlayer && (OptionsGetInvincible() || OptionsGetInfiniteAmmo() || !OptionsGetHeatMgmt());
  progress(0.0f);
  // 2. The world.
  const std::string kindText = MissionKindName();
  const char* kind = kindText.c_str();
  SetReaderPaths(kind);
  if (!LoadWorld(kind)) return false;
  SetReaderPaths(kind);
  // 3. Shared mech resources, the field base.
  MechResourcesLoad();
  MechDataPrepare();
  FieldBasePrepare();
  // 4. World settings.
  const int record = GetPilotRecordKind();
  const std::string suffix = MissionSuffix(record, missionNumber);
  ReadWorldSettings("world.qrd", suffix.c_str());
  // 5.-6.
  WorldEventsMissionLoaded();
  if (gw_node* stealth = DebugVehicleNode()) gwNodeSetDescription(stealth, "stealth");
  progress(0.8f);
  FieldBasePrepare();
  // 7.-10.
  say("Loading InOut data");
  InOutNetsSelect();
  MinesLoad("landmines.qrd", suffix.c_str());
  CreateMissionVehicles(singlePlayer);
  // 11. A campaign game the pilot filed when the last mission was won, and that this run did not
  // play on from, comes back: the world's running animations, shots and terrain as that mission
  // left them. Records that keep no saved game have nothing to restore and say nothing.
  if (MissionRecord().GetSavedGamePath() && MissionRecord().RestoreSavedGame()) say("Saved Game Loaded");
  // 12. Objectives and the start animations.
  objectives.primary = objectives.secondary = objectives.final = objectives.fail = nullptr;
  startAnims_[0].clear();
  startAnims_[1].clear();
  const std::string n = std::to_string(missionNumber);
  auto readObjectives = [&](const std::string& section) {
    say("Creating Objectives");
    ObjectivesLoad("objectives.qrd", section.c_str(), &objectives);
  };
  switch (record) {
    case -1:
    case 0:
    case 1:
      if (singlePlayer) CreateTurrets("aiTurrets.qrd");
      readObjectives("m" + n);
      startAnims_[0] = "start_single_player_m" + n;
      if (!qEffAnimFind(startAnims_[0].c_str())) startAnims_[0] = "start_single_player";
      break;
    case 2:
      readObjectives("ia" + n);
      startAnims_[0] = "switch_ia_m" + n;
      if (!qEffAnimFind(startAnims_[0].c_str())) startAnims_[0] = "switch_ia";
      break;
    case 3:
      readObjectives("mp" + n);
      startAnims_[0] = "start_multiplayer_m" + n;
      if (!qEffAnimFind(startAnims_[0].c_str())) startAnims_[0] = "start_multiplayer";
      if (CMultiplayerRecord* mp = GetMultiplayerRecord(); mp && mp->mobile)
        startAnims_[1] = "multiplayer_start_mfb" + n;
      break;
    case 4:
      if (singlePlayer) CreateTurrets("aiTurrets.qrd");
      say("Creating Objectives");
      LoadTrainingObjectives("m" + n);
      startAnims_[0] = "start_training_m" + n;
      if (!qEffAnimFind(startAnims_[0].c_str())) startAnims_[0] = "start_training";
      break;
    default: break;
  }
  // 13. The four sounds.
  soundSuccess = SoundFindLocked("com_success");
  soundFailed = SoundFindLocked("com_failed");
  soundPrimary = SoundFindLocked("obj_primary");
  soundSecondary = SoundFindLocked("obj_secondary");
  // 14.-15.
  say("Post Vehicle Fixup");
  LoadTargets();
  LoadTraps();
  LoadValves();
  HudMessagesClear();
  // 16.-18.
  loaded = true;
  progress(0.9f);
  finished = failed = false;
  endCountdown = 0.0f;
  NodeHooksInstall();
  say("Ready To Launch");
  for (const std::string& name : startAnims_)
    if (!name.empty())
      if (QEffAnimation* a = qEffAnimFind(name.c_str())) qEffAnimStartMoving(a, nullptr, 0, 0, 0);
  InterpObjectListReset(0);
  progress(1.0f);
  return true;
}

void CMission::ShowDamagedFiles() {
  const std::vector<std::string> files = qRdrDamagedSince(damageMark_);
  if (files.empty()) return;
  // A file the load could not use changes what the mission does (a path net the AI cannot
  // walk ends a mission at once): the player reads which, not only the error log.
  constexpr size_t kShown = 3;
  for (size_t i = 0; i < files.size() && i < kShown; ++i) {
    const std::string& path = files[i];
    const size_t cut = path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    char line[256];
    qLocFormat(line, sizeof line, 9991, name.c_str());
    HudPrint(line, 15.0f);
  }
  char note[256];
  qLocFormat(note, sizeof note, 9992);
  HudPrint(note, 15.0f);
}

bool CMission::LoadWorld(const char* kindText) {
  progress(0.1f);
  const int kind = MissionKindIndex(kindText);
  if (worldKind >= 0) {
    if (worldKind == kind) return true;
    UnloadWorld();
  }
  // With no world before it the caller's screen may still draw from the image library: a
  // load that fails gives back only what it read itself.
  gImageMark = qImgLibraryMark();
  CQInterp* interp = GameInterp();
  interp->DefineTrue("USEQBD");
  ChassisLibraryLoad();
  qEffAnimSetSaveRegistry(1);
  // The texture budget.
  const bool hw = OptionsGetHardware() != 0;
  uint32_t total = 0, free = 0;
  const bool reported = hw && qVidQueryTextureMemory(OptionsGetVideoDevice(), &total, &free) == 0;
  const int m = TextureMemoryMegabytes(hw, reported ? static_cast<int>(total >> 20) : 0, OptionsGetTextureMemory());
  const TextureBudget budget = TextureBudgetFor(m, highDetailInstalled(), hw, false);
  gSkinHoles = budget.holes;
  if (hw) {
    interp->DefineTrue("HARDWARE");
    SetPaletteShading(0);
  }
  qPathListClear(nullptr);
  if (reported) {
    char text[128];
    std::snprintf(text, sizeof text, "Texture Memory: %.2f (%.2f)", total / 1048576.0, free / 1048576.0);
    say(text);
  }
  qImgAddTextureArchive("texture", budget.worldLevel, hw ? 1 : 0);
  qImgAddTextureArchive(hw ? "mechtex" : "mechtexS", budget.mechLevel, hw ? 1 : 0);
  say(format("Korvath3 (%s) (%s)", "PRODUCTION", GetProgramVersion()).c_str());
  // The scene.
  // The tables' sizes: a size script that is there but damaged (reported by its path) leaves
  // tables the scene may not fit; the load stops before the scene is built.
  const int refused = interp->ScriptsRefused();
  interp->Source(format("support\\%ssize.gw", kindText).c_str());
  gClsStartScene();
  gModCreateModelArray();
  if (interp->ScriptsRefused() != refused) {
    Q_REPORT(QERR_FAILURE, "Failed to Interpret: support\\%ssize.gw -- Mission Load Aborted", kindText);
    TearDownFailedWorld();
    return false;
  }
  say(format("Loading [ %s ]", kindText).c_str());
  SetSmallPolygonRejectArea(0.5f);
  if (!GameInterpRunScript(format("%s.gs", kindText).c_str())) {
    Q_REPORT(1, "Failed to Interpret: %s -- Mission Load Aborted", kindText);
    TearDownFailedWorld();
    return false;
  }
  progress(0.3f);
  char text[160];
  std::snprintf(text, sizeof text, "Loading Textures (%d/%d) %s %s", budget.worldLevel, budget.mechLevel,
                hw ? "RGB" : "PAL", budget.holes ? "HOLES" : "NOHOLES");
  say(text);
  qImgLoadTextureGroup(-1);
  progress(0.4f);
  if (const char* t = qLocGetString(260)) say(t);
  gw_node* world = gwListFindNode(GW_LIST_ALL, "world1");
  gw_node* camera = gwListFindNode(GW_LIST_ALL, "camera1");
  if (!world || !camera) {
    // A script that ran without a failing line but left no scene (emptied, or cut short).
    Q_REPORT(QERR_FAILURE, "%s.gs made no %s -- Mission Load Aborted", kindText, world ? "camera1" : "world1");
    TearDownFailedWorld();
    return false;
  }
  SetMissionWorld(world);
  GameWorldCreate(world);
  GameCameraCreate(camera, world);
  gwListPurge();
  // The options store sizes the window and display nodes to the video mode (now and at every
  // mode change) and fits the camera's field of view to the render rectangle.
  OptionsSetRenderNode(gwListFindNode(GW_LIST_ALL, "window1"));
  OptionsSetDisplayNode(gwListFindNode(GW_LIST_ALL, "display"));
  OptionsSetCameraNode(camera);
  WorldEventsWorldLoaded();
  worldAnnounced_ = true;
  say("Loading Effects");
  if (world) {
    qEffAnimSetWorld(world);
    qEffLoadEffectTable(world, camera, "effects.qrd");
  }
  progress(0.5f);
  say("Loading Animations");
  // A kind with animations of its own keeps them in its qbd folder.
  if (const std::string own = format("qbd\\%s\\anim.qbd", kindText); plFileExists(own.c_str()))
    qEffAnimSetQBDFile(own.c_str());
  qEffAnimLoad();
  progress(0.6f);
  say("Loading DEClient");
  // The terrain features weapons dig (craters) and the quicksand, from "declient.qrd".
  if (world) qDecInit(world);
  say("Loading Weapons");
  if (world) {
    // Weapon types still loaded from a mission before give back their definitions first
    // (the weapon module would drop the types alone).
    qWepUnload(CWeaponDef::DestroyForType);
    qWepLoad(world, "weapons.qrd", CWeaponDef::CreateForType);
    LogWeaponHits();
    CMissileList::Create(world);
  }
  progress(0.7f);
  say("Loading HUD");
  worldKind = kind;
  say("Creating Stealth");
  DebugVehicleCreate(world);
  return true;
}

// A world whose script failed is taken down at once, whatever the loaded flag says, so that
// the next load starts from an empty scene. The image library keeps the entries from before
// the load: the screen that asked for the world (the lobby under the lab) still draws them.
void CMission::TearDownFailedWorld() {
  worldKind = 0;  // something is built: UnloadWorld takes it down
  gFailedLoad = true;
  UnloadWorld();
  gFailedLoad = false;
}

bool CMission::UnloadWorld() {
  if (gw_node* camera = GameCameraNode()) gwNodeSetActive(camera, 0);
  // Listeners hear of an unload only when they heard of the load (a failed script's world
  // never was).
  if (worldAnnounced_) WorldEventsWorldUnloaded();
  worldAnnounced_ = false;
  MechResourcesUnload();
  MechDataFreeAll();
  ChassisLibraryUnload();
  InterpObjectListReset(1);
  DebugVehicleDelete();
  CMissileList::Destroy();
  qWepUnload(CWeaponDef::DestroyForType);
  qDecShutdown();
  qEffUnloadEffectTable();
  qEffAnimUnload();
  OptionsSetRenderNode(nullptr);
  OptionsSetDisplayNode(nullptr);
  OptionsSetCameraNode(nullptr);
  GameCameraDelete();
  GameWorldDelete();
  SetMissionWorld(nullptr);
  gClsFreeScene();
  gModReset();
  if (gFailedLoad) {
    // A failed load read none of the pictures others keep (the HUD and the maps load after
    // the script): what they hold is from before its mark and stays, like the caller's.
    qImgLibraryFreeSince(gImageMark);
  } else {
    // The pictures others keep (the HUD's damage diagram and weapon lamps, the map pictures of
    // the briefing and the radar) go back to the library before it frees every picture: they
    // would otherwise be given back again, freed, when their holders are next reset.
    HudDamageImagesReset();
    HudWeaponListReset();
    UnloadAllMaps();
    qImgLibraryShutdown();
  }
  qImgDestroyArchives(0);
  HudMessagesClear();
  HudOverlaysUnload();
  worldKind = -1;
  return true;
}

// The training record keeps the lesson's sequence of set tuples and owns them; the first tuple
// is the mission's sets. A lesson given as one plain set is kept as a sequence of one, so that
// the record gives every set back at the unload.
void CMission::LoadTrainingObjectives(const std::string& section) {
  CTrainingRecord* record = &TrainingRecord();
  objectives = ObjectiveSets{};
  record->ResetObjectives();
  if (!record->LoadObjectives("objectives.qrd", section.c_str(), &objectives)) return;
  if (record->objectives.Count() == 0) {
    record->objectives.AddSet(objectives);
    record->objectives.Select(0);
  }
}

// The next tuple of the training sequence into out; false when the lesson has none left.
bool CMission::NextTrainingObjectives(ObjectiveSets* out) { return TrainingRecord().NextObjectives(out); }

void CMission::LoadMultiplayerObjectives() {
  ObjectiveSetsClear(&objectives);
  ObjectivesLoad("objectives.qrd", ("mp" + std::to_string(missionNumber)).c_str(), &objectives);
}

bool CMission::Launch() {
  CloseLoader();
  if (!loaded) return false;
  LoadingProgressStep("Launching Mission");
  // The launch draws on this thread's sequence (where instant action's opponents start), which
  // the briefing drew from for as many passes as the load took: a scripted run starts it anew.
  if (plInScriptPlaying()) qSRand(1);
  // Bound here, on the main thread, rather than by the loader: the main thread polls the
  // command map while the loader runs.
  if (CQCmdMap* map = qInCmdMapCurrent()) {
    map->SetCallback(113, missionCommand);
    map->SetCallback(114, missionCommand);
  }
  // The view keys: the camera's view kind, the HUD message window, the video mode fitted to
  // memory, the screenshot.
  BindViewKeys();
  // The overlays (the HUD's 2-D elements) are laid out and switched on here, on the thread that
  // draws them.
  InitOverlays();
  HudOverlaysShow();
  restartRequested = false;
  cheat = singlePlayer && (OptionsGetInvincible() || OptionsGetInfiniteAmmo() || !OptionsGetHeatMgmt());
  PlayerDefinition def;
  if (!PlayerDefinitionLoad(&def)) return false;
  const int flags = OptionsGetUseJoystick() == 1 ? 6 : 3;
  playerMech = PlayerMechCreate(def);
  // A chassis the load could not set up (its model missing) is told now, on the main thread:
  // the loader thread only queued it.
  CMechData::ShowPendingMessages();
  if (!playerMech) return false;
  SetPlayerMech(playerMech);
  // The player's weapons aim where the reticle points from the first frame (a mech is built
  // holding its aim; only a get-up or a change of view let it go otherwise).
  playerMech->SetHoldAim(false);
  PlayerMechSetControlFlags(flags);
  GameCameraSetTarget(playerMech);
  CPilotProfile& profile = MissionPilot();
  profile.SetMech(playerMech);
  GameInterpSetCurrentMech(playerMech);
  HudObjectivesPanelHide();
  profile.startShutDown = GetPilotRecordKind() != 3 && def.shutDownOnStart;
  // The pilot's profile takes the mech and stands it at its start with the game's options
  // (invincibility, the fire mode kept from the last mission); it starts shut down and the
  // Core state's fade-in powers it up unless the mission starts it shut down.
  if (CPilotProfile* pilot = GetCurrentPilot()) {
    if (const qVec3* at = playerMech->GetWorldPosition()) {
      const qVec3 start = *at;
      qVec3 facing{0, 0, -1};
      playerMech->GetForward(&facing);
      // The yaw PlaceOnGround takes: its rotation turns local -z (forward) to (-sin, 0, -cos).
      pilot->PlaceMech(&start, std::atan2(-facing.x, -facing.z));
    }
    // Invincibility never protects a mech in a network game.
    if (!singlePlayer) playerMech->invincible = 0;
  }
  const int record = GetPilotRecordKind();
  // The lance of a campaign, the opponents and allies of instant action.
  if (record == 1) CreateLancemates();
  if (record == 2) InstantAction(true);
  if (record == 2) ObjectivesAddDestroyEnemies(&objectives);
  if (record == 4) HudObjectivesPanelShow();
  // A network game publishes the mech, places it at its spawn point and starts its clock.
  if (record == 3) MpLaunchNetworkGame(playerMech);
  playerMech->SetSensorRange(playerMech->sensorRange);
  HudRadarReset();
  salvage.Clear();
  HudMessagesClear();
  ShowDamagedFiles();
  if (EventLogOn()) {
    const qVec3* at = playerMech->GetWorldPosition();
    EventLog("state", {{"mission", "launched"},
                       {"player", playerMech->GetName()},
                       {"x", at ? at->x : 0.0f},
                       {"z", at ? at->z : 0.0f},
                       {"elapsed", elapsed}});
  }
  return true;
}

bool CMission::Unload(bool alsoWorld) {
  if (!loaded) {
    // A load that failed still leaves its thread to join, and the waynet its first step read
    // (whose HUD icons are the image library's pictures) to give back while the library is
    // there: kept to the end of the program, they came back after it was shut down.
    CloseLoader();
    if (waynet == missionWaynet) waynet = nullptr;
    WaynetDelete(missionWaynet);
    missionWaynet = nullptr;
    WaynetLeakCheck();
    return false;
  }
  CloseLoader();
  EventLog("state", {{"mission", "unloaded"}, {"world", alsoWorld}});
  WorldEventsMissionUnloaded();
  qEffAnimStopAll(1);
  qSndFlushQueue(1);
  qSndStopAll();
  qSndStopGroups();
  playingVoice = nullptr;
  playingPriority = -1.0f;
  queuedSound = nullptr;
  GameCameraSetMode(0);
  GameCameraSetTarget(nullptr);
  // Shots in flight end with the mission: when the next mission keeps the world, the weapons
  // stay loaded, and a homing shot would go on following a target this unload frees.
  qWepFreeAllShots();
  if (CPilotProfile& profile = MissionPilot(); !GetCurrentPilot() || profile.GetMech() == playerMech)
    profile.SetMech(nullptr);
  GameInterpSetCurrentMech(nullptr);
  if (playerMech) {
    PlayerMechDelete(playerMech);
    playerMech = nullptr;
    SetPlayerMech(nullptr);
  }
  LightOcclusionDisable();
  MinesClear();
  UnloadMissionVehicles();
  UnloadTurrets();
  NamedEntityListDeleteAll();
  ResetMobileBaseWaynet();  // a point being chosen or a chosen one leaves the mission's waynet
  if (waynet) waynet->Deactivate();
  waynet = nullptr;
  WaynetDelete(missionWaynet);
  missionWaynet = nullptr;
  MobileBaseWaynetDelete();
  WaynetLeakCheck();
  AiDisable();
  say("Deleting AI Nets");
  PathNetsDeleteMission();
  HudRadarForgetRegions();
  RegionsDeleteAll();
  ValveClearAll();
  UnloadTargetMarkers();
  PlayerControllerReset();
  gwListPurge();
  ObjectiveSetsClear(&objectives);
  if (GetPilotRecordKind() == PILOT_RECORD_TRAINING) {
    // The lesson's sets go while the world they watch is still there.
    TrainingRecord().ResetObjectives();
  }
  ResetWorldSettings();
  MechResourcesUnload();
  {
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUnloadSet((kindName + MissionSuffix(GetPilotRecordKind(), missionNumber)).c_str());
  }
  MechModelsFree();
  if (alsoWorld) {
    UnloadWorld();
    say("Done:Unloading db");
  } else {
    gModPurgeModels(1, 1);
  }
  qRdrCloseArchives(0);
  qPathListClear(nullptr);
  gwListPurge();
  elapsed = 0.0f;
  loaded = false;
  EventLogMissionTime(-1);
  MoveLogReset();
  return true;
}

CMapBitmap* CMission::GetMap() {
  static CMapBitmap empty(nullptr);
  return map_ ? map_ : &empty;
}

void CMission::SetWaynet(CWaynet* w) {
  waynet = w;
  if (w) w->Activate();
}
