// The game's application object: start-up, the engine in the game's order, network play.
#include "shell/app.h"
#include "common/eventLog.h"
#include "ui/dialogState.h"
#include "ui/fileDialog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/aiNetReader.h"
#include "common/appCalls.h"
#include "common/commands.h"
#include "common/forceFeedback.h"
#include "common/msgBox.h"
#include "common/optionsCalls.h"
#include "common/soundCue.h"
#include "core/plInstance.h"
#include "core/plRegistry.h"
#include "devtools/devDialogs.h"
#include "hud/hud.h"
#include "hud/hudMessages.h"
#include "mech/playerController.h"
#include "net/multiplayerGame.h"
#include "pilot/pilotProfile.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qInput.h"
#include "qModel.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qRender.h"
#include "qSettings.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "shell/briefing.h"
#include "shell/coreState.h"
#include "shell/mainMenu.h"
#include "shell/scriptLines.h"
#include "shell/states.h"
#include "sound/plSound.h"
#include "world/gameInterp.h"
#include "world/mapBitmap.h"
#include "world/mission.h"

namespace {

// The application id lobbies and sessions know the game by.
constexpr unsigned char kAppGuid[16] = {0x00, 0x92, 0x88, 0x50, 0x90, 0x2F, 0xD3, 0x11,
                                        0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0};
const char* const kInstanceName = "korv3";
const char* const kReaderPath = "..\\data\\common\\qrdr";
const char* const kReaderArchive = "qbd\\reader.qbd";
const char* const kTextureDir = "..\\data\\common\\textures";
constexpr int kNoticeType = 12;

const char* passed(bool ok) { return ok ? "PASSED" : "FAILED"; }

std::string message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

// A start-up failure the game cannot go on from: the box, the logs flushed, a nonzero status.
[[noreturn]] void fatalStart(const std::string& caption, const std::string& text, unsigned icon) {
  plMessageBox(qUtlMainWnd, text.c_str(), caption.c_str(), icon);
  qUtlFatalExit();
}

// Windows Sockets 2.0 is required for network play started by a lobby.
void requireWinsock() {
  int major = 2, minor = 0;
  if (qUtlCheckWinsock(&major, &minor)) return;
  char found[32] = "?.?";
  if (major) std::snprintf(found, sizeof found, "%d.%d", major, minor);
  char text[512] = "";
  qLocFormat(text, sizeof text, 3936, found);
  fatalStart(message(3448), text, PL_MB_ICONEXCLAMATION);
}

// Network notices: the payload is text after the header, bounded by the message's size and
// never used as a format.
int noticeHandler(uint32_t, const NetMsgHeader* m) {
  if (!m || m->size <= sizeof(NetMsgHeader)) return 1;
  const char* payload = reinterpret_cast<const char*>(m) + sizeof(NetMsgHeader);
  const size_t n = m->size - sizeof(NetMsgHeader);
  const std::string text(payload, strnlen(payload, n));
  GameMessageBoxText(0, message(3448).c_str(), "%s", text.c_str());
  return 1;
}

}  // namespace

CQMechApp* qMechApp() { return dynamic_cast<CQMechApp*>(plWinApp::Current()); }

const char* GetRegistryVersion() { return "1.0"; }

CVersionInfo::CVersionInfo(const char* versionText) {
  // Four 16-bit numbers, as a file version holds them; fewer are completed with zeros.
  unsigned parts[4] = {0, 0, 0, 0};
  int count = 0;
  const char* p = versionText ? versionText : "";
  while (*p && count < 4) {
    if (*p < '0' || *p > '9') return;
    unsigned long n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + static_cast<unsigned>(*p++ - '0');
      if (n > 0xFFFF) return;
    }
    parts[count++] = static_cast<unsigned>(n);
    if (*p == '.')
      ++p;
    else if (*p)
      return;
  }
  if (count == 0 || *p) return;
  fixed_.signature = 0xFEEF04BDu;
  fixed_.structVersion = 0x00010000u;
  fixed_.fileVersionMS = fixed_.productVersionMS = parts[0] << 16 | parts[1];
  fixed_.fileVersionLS = fixed_.productVersionLS = parts[2] << 16 | parts[3];
  fixed_.flagsMask = 0x3F;
  fixed_.os = 0x40004;  // the 32-bit desktop the program files were made for
  fixed_.type = 1;      // an application
  // The block holds the fixed information as the file does, little-endian word by word.
  auto put = [this](uint32_t w) {
    for (int b = 0; b < 4; ++b) block_.push_back(static_cast<uint8_t>(w >> (8 * b)));
  };
  for (uint32_t w : {fixed_.signature, fixed_.structVersion, fixed_.fileVersionMS, fixed_.fileVersionLS,
                     fixed_.productVersionMS, fixed_.productVersionLS, fixed_.flagsMask, fixed_.flags, fixed_.os,
                     fixed_.type, fixed_.subtype, fixed_.dateMS, fixed_.dateLS})
    put(w);
}

std::string CVersionInfo::FileVersionText() const {
  if (block_.empty()) return "1.1.0.0";
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed_.fileVersionMS >> 16, fixed_.fileVersionMS & 0xFFFF,
                fixed_.fileVersionLS >> 16, fixed_.fileVersionLS & 0xFFFF);
  return text;
}

const CVersionInfo& CVersionInfo::Program() {
#ifdef KORV3_VERSION
  static const CVersionInfo info(KORV3_VERSION);
#else
  static const CVersionInfo info(nullptr);
#endif
  return info;
}

const char* GetProgramVersion() {
  static const std::string version = CVersionInfo::Program().FileVersionText();
  return version.c_str();
}

// ---- construction ---------------------------------------------------------------------------------

CQMechApp::CQMechApp() {
  RegisterGameScriptLines();  // before the input starts a script that uses them
  quickStart_ = false;
  startState_ = GetState(GS_INTRO);
  menuState_ = GetState(GS_MAIN);
}

CQMechApp::~CQMechApp() { ExitInstance(); }

CQGameState* CQMechApp::GetState(int id) { return GameStateGet(id); }

bool CQMechApp::ReadRunDir() {
  char path[128];
  std::snprintf(path, sizeof path, "Software\\Orvane\\Korvath3\\%s", GetRegistryVersion());
  plRegKey key = plRegOpen(PL_REG_MACHINE, path);
  if (!key) return false;
  plRegValue v;
  bool found = plRegQuery(key, "RunDir", &v) && !v.bytes.empty();
  plRegClose(key);
  if (!found) return false;
  std::string dir(v.bytes.begin(), v.bytes.begin() + std::min<size_t>(v.bytes.size(), 64));
  dir = dir.c_str();  // up to the first zero byte
  if (!dir.empty() && ::chdir(plPathNative(dir).c_str()) != 0)
    std::fprintf(stderr, "the run directory %s cannot be entered; staying where we are\n", dir.c_str());
  return true;
}

void CQMechApp::StaticStart() {
  plCoreInit();
  ReadRunDir();
  if (!qLocInit("korv3Msg.dll")) {
    // The catalogue is the file the player finds beside the program: named as it lies there.
    const int err = errno;
    std::string text =
        err == EINVAL    ? "The game's messages cannot be read: the file holds none. Please reinstall the game."
        : err == EBADMSG ? "The game's messages cannot be read: the file is cut short. Please reinstall the game."
        : err == EILSEQ  ? "The game's messages cannot be read: the file is damaged. Please reinstall the game."
                         : std::strerror(err ? err : ENOENT);
    text += "\n\nkorv3Msg.msg";
    fatalStart("", text, PL_MB_ICONHAND);
  }
  int version = 0, platform = 0;
  qVidProbeDirectX(&version, &platform);
  if (version < 0x600) fatalStart(message(487), message(3903), PL_MB_ICONHAND);
  mouseCoopLevel_ = 5;
}

// ---- instance ---------------------------------------------------------------------------------------

int CQMechApp::InitInstance() {
  EventLogOpen();
  WatchDialogScreens();
  lobbyLaunched_ = qNetIsLobbyLaunched();
  if (lobbyLaunched_) {
    // A lobby start takes over: the running instance is asked to close.
    if (plInstanceSignal(kInstanceName, PL_INSTANCE_CLOSE)) {
      for (int i = 0; i < 50 && !plInstanceClaim(kInstanceName); ++i) plSleepMs(100);
    }
    plInstanceClaim(kInstanceName);
    SetMenuState(true);
    requireWinsock();
    const auto connecting = std::chrono::steady_clock::now();
    if (!qNetConnectLobby(kAppGuid)) {
      // The box has told the player; the lobby that started us sees a failure status and the
      // error log in the run directory keeps why.
      static const char kFailed[] = "Failed to connect to the lobby.";
      EventLog("error", {{"what", "lobby"}, {"text", kFailed}});
      qUtlRedirectOutput("korv3");
      for (const qErrRecord& r : qErrRecords())
        std::fprintf(stderr, "%s:%d: %s\n", r.file.c_str(), r.line, r.message.c_str());
      std::fprintf(stderr, "%s\n", kFailed);
      std::fflush(stderr);
      quitCode_ = 1;
      return 0;
    }
    // How long the session took to answer (a host under a flood of handshakes must not keep
    // a real player waiting).
    EventLog("state",
             {{"session", "connected"},
              {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - connecting).count()}});
  } else if (!plInstanceClaim(kInstanceName)) {
    // Another instance runs: it comes forward, this one ends before any window or log.
    plInstanceSignal(kInstanceName, PL_INSTANCE_RAISE);
    return 0;
  }
  classRegistered_ = true;

  qSettingsInit("Westmoor", message(7).c_str(), GetRegistryVersion());
  settingsOpen_ = true;
  qInCmdMapInit(CMD_COUNT, "DefaultCmdMap");
  qListPoolInit(512);
  qRdrInit(kReaderPath);
  qRdrDefine("FRENCH_BUILD", nullptr);
  if (!OptionsInit("detail.qrd")) {
    qRdrOpenArchive(kReaderArchive, 1);
    if (!OptionsInit("detail.qrd")) fatalStart(message(7), message(333), PL_MB_ICONHAND);
  }
  SetOptionDefaults();
  qSaveInit();
  // Saved games keep the running animations; the craters, the projectiles in flight and the
  // world's nodes are made again by the mission.
  qEffAnimSetSaveRegistry(1);
  qEffSetRecordActivations(0);
  qEffSetSendActivations(0);
  qWepSetSaveRegistry(0);
  qDecSetSaveRegistry(0);
  gClsSetSaveRegistry(nullptr);

  CQGameFrame* frame = CreateMainFrame();
  m_pMainWnd = frame;
  if (!frame) return 0;
  frame->app_ = this;
  frame->ShowWindow(true);

  ChooseVideoDevice(OptionsGetHardware() != 0);
  if (!StartEngine()) {
    // The engine did not start: the program ends with a failure status.
    quitCode_ = 1;
    return 0;
  }
  OptionsApplyAll();
  // The saved pilots, and the sweep of saves a killed run left unfinished.
  PilotProfileLoadAll();
  return 1;
}

void CQMechApp::SetOptionDefaults() {
  // The quick-start flag and the CD track are kept: a lobby start and the command line set
  // them before.
  aiEnabled_ = true;
  returnToAction_ = false;
  returnToActionOption_ = 0;
  networkOn_ = false;
  returnToTraining_ = false;
  returnToCredits_ = false;
  systemKeyLock_ = false;
}

void CQMechApp::SetMenuState(bool quickStart) {
  quickStart_ = quickStart;
  menuState_ = GetState(GS_MAIN);
}

void CQMechApp::SetVideoMode(int mode) { OptionsSetVideoMode(mode); }

void CQMechApp::SetReturnToAction(bool flag, uint8_t option) {
  returnToAction_ = flag;
  returnToActionOption_ = option;
}

void CQMechApp::SetReturnToTraining(bool flag) { returnToTraining_ = flag; }

void CQMechApp::SetLessonResult(int lesson, bool passed) {
  lessonResult_ = lesson;
  lessonPassed_ = passed;
}

void CQMechApp::ChooseVideoDevice(bool hardwareAllowed) {
  if (!hardwareAllowed || !qInstallOptionTest(0xFF)) {
    OptionsSetHardware(0);
    return;
  }
  int device = OptionsGetVideoDevice();
  if (device == 999) device = SelectVideoDevice(1, 0);
  if (device == -1) {
    OptionsSetHardware(0);
    OptionsSetVideoDevice(-1);
    SetVideoMode(OptionsGetVideoMode());
    return;
  }
  OptionsSetHardware(1);
  OptionsSetVideoDevice(device);
  if (OptionsGetVideoMode() < 5) OptionsSetVideoMode(5);
  SetVideoMode(OptionsGetVideoMode());
}

bool CQMechApp::ConfirmExit() {
  // One question at a time: the box polls input while it runs, and Alt+F4 pressed again there
  // must not open a second box inside the first.
  static bool asking = false;
  if (asking) return false;
  asking = true;
  const int answer = GameMessageBox(1, 3528, 3553);
  asking = false;
  if (answer != 1) return false;
  EventLog("state", {{"state", "Exit State"}, {"cause", "confirmed"}});
  SwitchState(GetState(GS_EXIT), 0);
  return true;
}

namespace {

// Command 1 (Alt+F4): the same question as the menu's QUIT, from whatever state is on top; the
// input layer serves it on every poll, with or without the other commands' callbacks.
void quitCommand(int) {
  if (CQMechApp* app = qMechApp(); app && app->EngineRunning()) app->ConfirmExit();
}

}  // namespace

bool QuitCommandBound() { return qInCmdForKey(Q_KEY_ALT_F4) == CMD_QUIT && qMechApp() && qMechApp()->EngineRunning(); }

void CQMechApp::SetSystemKeyLock(bool on) {
  systemKeyLock_ = on;
  if (CQGameFrame* f = GetMainFrame()) plWindowGrabKeyboard(f->GetSafeHwnd(), on);
  // While the lock holds, the screen saver is reported as running: it cannot start.
  plScreenSaverSetRunning(on);
}

int CQMechApp::PreTranslateMessage(const plMsg& msg) {
  return systemKeyLock_ && (msg.kind == PL_MSG_SYSKEYDOWN || msg.kind == PL_MSG_SYSKEYUP) ? 1 : 0;
}

CQGameFrame* CQMechApp::CreateMainFrame() {
  frame_ = std::make_unique<CQMechFrame>(this);
  if (!frame_->Created()) {
    frame_.reset();
    return nullptr;
  }
  return frame_.get();
}

// ---- engine -------------------------------------------------------------------------------------------

int CQMechApp::InitEngine(void* window) {
  SetTextureDirectory(kTextureDir);
  std::printf("qEffInit:  %s\n", passed(qEffInit() == 0));
  std::printf("gClsInit:  %s\n", passed(gClsInit() == 0));
  std::printf("gModInit:  %s\n", passed(gModInit() == 0));
  std::printf("qRndrInit: %s\n", passed(qRndrInit() == 0));
  std::printf("qSndInit:  %s\n", passed(qSndInit(window) != 0));
  std::printf("qUtlInit:  %s\n", passed(qUtlInit() == 0));
  std::printf("qWepInit:  %s\n", passed(qWepInit() == 0));
  std::printf("dshell(void): STARTING\n");
  std::fflush(stdout);
  engineRunning_ = true;
  // A modal box in hardware mode first closes the scene a frame may have left open.
  qTwoDSetModalHook([](int, int) {
    while (qVidSceneOpen > 0) qVidEndScene();
  });
  // Files to save or open are asked for with the game's own dialog.
  InstallFileDialog();

  // The display: the saved device in hardware mode, the software rasteriser otherwise.
  const int hardware = OptionsGetHardware() ? 1 : 0;
  bool opened = true;
  if (hardware) {
    qVidSelectDevice(OptionsGetVideoDevice());
  } else if (!qInstallOptionTest(0xFF00)) {
    plMessageBox(qUtlMainWnd, message(3905).c_str(), message(491).c_str(), PL_MB_ICONEXCLAMATION);
    opened = false;
  }
  bool fellBack = false;
  if (opened && hardware && qVidOpen(static_cast<plWindow>(window), 1, 1, OptionsGetVideoMode()) != 0) {
    // No 3-D device could be made (no OpenGL context of any kind): this machine draws in
    // software, as if no accelerator had been installed.
    std::printf("Rendering: the 3-D device could not be opened; software rasteriser instead\n");
    std::fflush(stdout);
    qVidSelectDevice(-1);
    OptionsSetHardware(0);
    fellBack = true;
  }
  if (opened && (!hardware || fellBack) && qVidOpen(static_cast<plWindow>(window), 0, 1, OptionsGetVideoMode()) != 0) {
    std::printf("Error opening video... ABORTING RUN\n");
    std::fflush(stdout);
    opened = false;
  }
  if (opened && !qVidHardwareMode && qRndrSpanBufferOpen(qVidGetDisplayHeight()) != 0) {
    std::printf("Error opening HSE... ABORTING RUN\n");
    std::fflush(stdout);
    opened = false;
  }
  if (!opened) {
    plMessageBox(qUtlMainWnd, message(492).c_str(), message(491).c_str(), PL_MB_ICONHAND);
    return 0;
  }
  if (qVidHardwareMode == 1)
    std::printf("Rendering: hardware, 3-D device %s (%s)\n", qVidGetDriverName(), qVidD3DRendererName());
  else
    std::printf("Rendering: software rasteriser\n");
  std::fflush(stdout);  // read by whoever watches the running program's log
  if (VidRect* d = qVidGetDisplayRect(); d && qVidGetDisplayPixels()) {
    qRndrRect rect{d->left, d->top, d->right, d->bottom};
    qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
  }
  qVidClearDisplaySurface(nullptr);
  qVidPresent(nullptr, nullptr, 0, 0);

  const char* flags = qVidHardwareMode ? "GfxFlags_HW" : "GfxFlags_SW";
  gModBindGfxFlags(flags, OptionsGetGfxFlags());
  qRndrSetGfxFlags(flags, OptionsGetGfxFlags());
  // The rasteriser's span fillers, fog and blends follow the screen's pixel format and these
  // flags: without them every opaque polygon of a scene is dropped.
  qRndrOpen();

  qImgInit("fonts.qrd", 1);
  LoadMapList("maps.qrd");
  CreateHudMessages();
  qSndOpen(window, "sounds.qrd", SoundCueRead, 0);
  qInSetMouseCooperation(mouseCoopLevel_);
  qInInit(window, nullptr);
  // The screens follow the desktop's pointer; the mission steers by the mouse (CCoreState).
  qInMouseSetSteering(0);
  // The keyboard's start cleared the key callbacks: the quit command's is set again.
  qInCmdSetCallback(CMD_QUIT, quitCommand);
  if (!qInJoyPresent()) OptionsSetUseJoystick(0);
  // The joystick's force feedback plays the player's mech when the stick has it.
  if (qInJoyHasForceFeedback() && !CForceFeedback::Instance()) CForceFeedback::SetInstance(new CForceFeedback);
  qTimerInit();
  qTimerEnableClamp(1);
  qUtlSetEngineRunning(1);

  // An accelerator needs 4 MB of texture memory unless the installer said otherwise.
  if (qVidHardwareMode) {
    uint32_t total = 0, free = 0;
    uint32_t megabytes = qVidQueryTextureMemory(OptionsGetVideoDevice(), &total, &free) == 0 ? total / 1048576 : 1;
    if (megabytes >= 1 && megabytes < 4 && !qInstallOptionTest(1)) {
      GameMessageBox(0, 491, 4031, 2);
      return 0;
    }
  }
  return 1;
}

void CQMechApp::ShutdownEngine() {
  if (!engineRunning_) return;
  engineRunning_ = false;
  qTwoDSetModalHook(nullptr);
  plFileDialogSetRunner(nullptr);
  // A mission still loading is waited for: the loader uses the modules stopped below.
  MissionJoinLoader();
  // The menu's screens give back their images and sounds while the modules are still up.
  if (auto* menu = dynamic_cast<CMainState*>(GetState(GS_MAIN))) menu->Release();
  if (auto* core = dynamic_cast<CCoreState*>(GetState(GS_CORE))) core->ReleaseMessageBox();
  // A network mission cut off (the window closed, the frame limit of a scripted run) lets go
  // of the other players' mechs and its handlers first, as leaving it through its box does,
  // while the network and the entities are still there.
  MpUnregisterMissionHandlers();
  // A mission still loaded (the game left from its menu after a mission) gives back its
  // vehicles, weapons and world while the modules are still up; one whose load failed, the
  // waynet its load read.
  Mission().Unload(true);
  // A world kept for the next mission (the game left on that mission's briefing) goes too: its
  // weapon types carry definitions only the world's unload gives back.
  if (Mission().worldKind >= 0) Mission().UnloadWorld();
  // The script interpreter goes with the world it spoke to, the player's controller of the run
  // with the mechs it steered.
  GameInterpFree();
  CPlayerMechController::Destroy();
  qUtlSetEngineRunning(0);
  qRndrSpanBufferClose();
  EnableNetwork(false);
  if (CForceFeedback* ff = CForceFeedback::Instance()) {
    CForceFeedback::SetInstance(nullptr);
    delete ff;
  }
  HudProcessReset();
  FreeMapList();
  qImgShutdown();
  qWepTerminate();
  qDecShutdown();
  qEffTerminate();
  gClsTerminate();
  gModShutdown();
  BriefingStopVoice();
  qSndCloseWith(SoundCueFree);
  qRndrShutdown();
  qSndShutdown();
  qUtlTerm();
  qInTerm();
  qVidClose();
}

int CQMechApp::ExitInstance() {
  if (!classRegistered_) {
    EventLogClose();
    plInstanceRelease();
    return quitCode_;
  }
  classRegistered_ = false;
  // Closing the window ends the loop without the Exit state: what the states on the stack hold
  // is let go, the top first (a briefing under the salvage screen keeps its dialog too), and the
  // engine stops here.
  if (engineRunning_) {
    // The screens of the states beneath the top (the briefing under the lab) are given back
    // too, while the modules their dialogs were read and drawn with are still up. A state is
    // not touched again once it has exited (some let themselves go there).
    for (int i = stackIndex_; i >= 0; --i) {
      CQGameState* state = stack_[i];
      bool seen = false;
      for (int j = stackIndex_; j > i; --j) seen = seen || stack_[j] == state;
      if (!state || seen) continue;
      if (i < stackIndex_)
        if (auto* below = dynamic_cast<CDialogState*>(state)) below->DropDialog();
      state->Exit();
    }
    ShutdownEngine();
  }
  // The log closes after the engine: a mission cut off is seen given back.
  EventLogClose();
  for (int i = Q_STATE_STACK_DEPTH - 1; i >= 0; --i) stack_[i] = nullptr;
  stackIndex_ = -1;
  queue_.clear();
  if (frame_) {
    frame_->app_ = nullptr;
    frame_->DestroyWindow();
    m_pMainWnd = nullptr;
    frame_.reset();
  }
  // The pilots of this run, each saved as it changed.
  SetCurrentPilot(nullptr);
  PilotProfileFreeAll();
  qCdStop();
  qNetShutdown();
  qSaveTerm();
  qInCmdMapTerm();
  OptionsShutdown();
  if (settingsOpen_) qSettingsTerm();  // after the map: its bindings live in a setting
  settingsOpen_ = false;
  // The AI net files read in this run go before the reader.
  AiNetFileRegistryClear();
  qRdrTerm();
  qListPoolTerm();
  qLocTerm();
  plInstanceRelease();
  std::fflush(stdout);
  std::fflush(stderr);
  return quitCode_;
}

// ---- network --------------------------------------------------------------------------------------------

void CQMechApp::EnableNetwork(bool on) {
  if (on && !networkOn_) {
    if (lobbyLaunched_ && !qNetGetLocalPlayerId()) {
      requireWinsock();
      // A session that refuses the player says why in a notice.
      qNetAddHandler(kNoticeType, noticeHandler);
      const char* name = qNetGetLobbyPlayerName();
      qNetCreateLocalPlayer(name ? name : "noname");
      NetSessionInfo info{};
      if (qNetGetSessionInfo(&info)) sessionFlag_ = (info.user[0] & 1) != 0;
    } else {
      qNetInit(kAppGuid);
      qNetAddHandler(kNoticeType, noticeHandler);
    }
    aiEnabled_ = false;
  } else if (!on && networkOn_) {
    aiEnabled_ = true;
    // The network game of a mission ends here too: its handlers and the other players' mechs go.
    MpUnregisterMissionHandlers();
    qNetRemoveHandler(kNoticeType, noticeHandler);
    qNetShutdown();
    lobbyLaunched_ = false;
    sessionFlag_ = false;
    networkWord_ = 0;
  }
  networkOn_ = on;
}

// What the rooms below ask of the application (common/optionsCalls.h, common/appCalls.h).
bool AppNetworkOn() {
  CQMechApp* app = qMechApp();
  return app && app->IsNetworkOn();
}

void AppSetIntensity(const IntensityBlock& block) {
  if (CQMechApp* app = qMechApp()) app->intensity_ = block;
}

CQGameApp* AppStates() { return qMechApp(); }
