// The game's application object and main window: start-up of the one instance, the engine
// started and stopped in the game's order, the state table, network play on and off, and the
// command line.
//
// - CQMechApp (app.cpp) is the program's application object; main runs its early start
//   (StaticStart: the run directory from the per-machine "RunDir", the message library, the display
//   probe) and then plAppMain. InitInstance claims the one instance, opens the settings
//   store under "Westmoor", the game's title and "1.0", the command map of 167 commands
//   ("DefaultCmdMap"), the reader path "..\data\common\qrdr" and the options from "detail.qrd"
//   (mounting "qbd\reader.qbd" when the loose file is missing), makes the CQMechFrame window,
//   chooses the video device and starts the engine in the game's order (one PASSED/FAILED line per
//   module, then "dshell(void): STARTING"). The Exit state stops the engine; when the window closes
//   first, ExitInstance exits the top state and stops it. Fatal start-ups (no message library, an
//   old display layer, "detail.qrd" in neither place, no sockets for a lobby start, a failed engine
//   start) end with status 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/options.h"
#include "common/shellUtil.h"
#include "qGame.h"

class CQMechFrame;

// What the command line sets.
struct CommandLine {
  bool noMovies = false;  // "-nofmv"
  bool fastMenu = false;  // "-seasick"
  int cdTrack = 0;        // "-cd" and the number after it
};
// Splits the command line at spaces; a switch counts when the argument begins with it.
CommandLine ParseCommandLine(const char* line);

// Places a client rectangle of width x height at (x, y) inside the work area: pushed left and
// up when it passes the right or bottom edge, then right and down when it lies left of or
// above it. Returns the outer rectangle.
plRect PlaceWindow(int x, int y, int width, int height, const plRect& workArea);

class CQMechApp : public CQGameApp {
 public:
  CQMechApp();
  ~CQMechApp() override;

  // The start-up steps that run before the instance: the run directory, the message library,
  // the display probe, the mouse level. Fatal failures end the process with a box and a
  // nonzero status. main calls it first thing.
  void StaticStart();

  int InitInstance() override;
  int ExitInstance() override;
  int PreTranslateMessage(const plMsg& msg) override;
  int InitEngine(void* window) override;
  void ShutdownEngine() override;
  CQGameFrame* CreateMainFrame() override;

  static CQGameState* GetState(int id);
  // Asks whether to leave (message 3553); on yes queues the switch to Exit: true.
  bool ConfirmExit();
  void SetMenuState(bool quickStart);
  void EnableNetwork(bool on);
  void ChooseVideoDevice(bool hardwareAllowed);
  void SetOptionDefaults();
  void SetVideoMode(int mode);
  void SetReturnToAction(bool flag, uint8_t option);
  void SetReturnToTraining(bool flag);
  // The lesson (1..4) that has just ended and whether it was passed, for the lesson picker to
  // tell; 0 for none.
  void SetLessonResult(int lesson, bool passed);
  bool ReadRunDir();
  // The system-key lock (network games): while set, Alt keys never reach the window and the
  // keyboard is taken from the desktop, so that its own combinations do not leave the game.
  void SetSystemKeyLock(bool on);
  bool IsNetworkOn() const { return networkOn_; }
  bool EngineRunning() const { return engineRunning_; }

  // Fields, in the order the game keeps them.
  char missionText_[64] = {};
  bool quickStart_ = false;
  int mouseCoopLevel_ = 5;
  bool lobbyLaunched_ = false;
  bool sessionFlag_ = false;
  int networkWord_ = 0;
  bool aiEnabled_ = true;
  int cdTrack_ = 0;
  bool returnToAction_ = false;
  uint8_t returnToActionOption_ = 0;
  bool networkOn_ = false;
  bool returnToTraining_ = false;
  bool playMovies_ = true;
  bool returnToCredits_ = false;
  IntensityBlock intensity_;
  bool systemKeyLock_ = false;
  CQGameState* menuState_ = nullptr;
  int lessonResult_ = 0;
  bool lessonPassed_ = false;

 private:
  std::unique_ptr<CQMechFrame> frame_;
  bool classRegistered_ = false;
  bool engineRunning_ = false;
  bool settingsOpen_ = false;
};

// The application object (null when none is running or it is not the game's).
CQMechApp* qMechApp();
// True while the quit command (command 1, Alt+F4) asks through the exit box: the window then
// leaves Alt+F4 to it.
bool QuitCommandBound();

// "1.0": the version of the settings and registry paths.
const char* GetRegistryVersion();

// The version information of a program file: its version block and the fixed file information
// in it (52 bytes: signature 0xFEEF04BD, structure version 0x10000, the file and the product
// version as two words each, the major numbers in the first, flags mask, flags, OS, type,
// subtype and date). The program carries no version resource: its block is made from the
// build's version text, four numbers of at most 65535 ("2.0" is 2.0.0.0); no text, or a
// malformed one, gives no block.
class CVersionInfo {
 public:
  struct FixedFileInfo {
    uint32_t signature = 0, structVersion = 0;
    uint32_t fileVersionMS = 0, fileVersionLS = 0;
    uint32_t productVersionMS = 0, productVersionLS = 0;
    uint32_t flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0, dateMS = 0, dateLS = 0;
  };
  explicit CVersionInfo(const char* versionText);
  // The size of the version block in bytes (0: the program file has none).
  int BlockSize() const { return static_cast<int>(block_.size()); }
  const std::vector<uint8_t>& Block() const { return block_; }
  const FixedFileInfo& Fixed() const { return fixed_; }
  // "%d.%d.%d.%d" of the file version (major high, major low, minor high, minor low); "1.1.0.0"
  // without a block.
  std::string FileVersionText() const;
  // The program's own ("korv3", from the build's project version).
  static const CVersionInfo& Program();

 private:
  std::vector<uint8_t> block_;
  FixedFileInfo fixed_;
};

class CQMechFrame : public CQGameFrame {
 public:
  // Reads the command line into the application and the options, places and creates the
  // window, starts the error log and sets the title.
  explicit CQMechFrame(CQMechApp* app);
  // A new frame for the running application (the class's own way of making one, beside the
  // application's CreateMainFrame); the caller owns it.
  static CQMechFrame* CreateObject();
  bool Created() const { return GetSafeHwnd() != nullptr; }

  int OnCreate() override;
  void OnActivate(int state, bool minimized) override;
  intptr_t OnMessage(const plMsg& msg) override;
};

// The game's application name for the instance lock and the window class.
inline constexpr const char* kMechWindowClass = "Korv3Class";
