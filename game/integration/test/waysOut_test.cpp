// Leaving a mission, played on a copy of the run tree by the program itself:
// - the quit command (Alt+F4) mid-mission asks with the exit box; OK ends the program with
//   status 0 at once, Cancel keeps the mission running;
// - the sample script action.keys plays to its end and the program ends by itself;
// - the pause screen's REPLAY loads the campaign mission again and launches it by itself: the
//   mission time starts again from 0 and the player stands at the start point;
// - the pause screen's QUIT unloads the mission with its world and rolls the campaign record
//   back to what it was before the launch;
// - the result screen's Continue and Main menu act on the first click; Continue after a win
//   opens the next briefing, whose SALVAGE button opens the salvage screen;
// - the launch stands the player's mech with the game's options: Invincible keeps its parts,
//   unlimited ammunition reaches its bins;
// - every training lesson of the sample loads, runs through its set tuples and ends in the
//   training end state, which marks it passed in the pilot file and opens training again;
// - the view keys work in a mission: the message-window key opens and closes the HUD messages.
// - the lab's export and import go through the game's file dialog: a configuration exported
//   from one slot and imported into another gives both slots the same loadout; a cancelled
//   dialog leaves nothing of itself on the lab's picture, on the 3-D device as in software.
// - the wave battle's set-up screen shows its wave field apart from the enemies' caption.
// - the screenshot key (Print Screen) asks with the file dialog and writes the picture there;
//   the developer console key (Scroll Lock) opens and closes the interpreter console.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../test/gameRun.h"
#include "common/worldState.h"
#include "eventLogReader.h"
#include "input/plInputScript.h"
#include "lab/labState.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "playCheck.h"
#include "qInput.h"
#include "runTreeFixture.h"
#include "shell/briefing.h"
#include "shell/scriptLines.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/objective.h"

namespace fs = std::filesystem;

namespace {

using integrationtest::kIntoMission;

// The exit box's buttons (dlgMessage.qrd: OK at (172, 282), Cancel at (372, 282)) reached
// from the top left corner; the mouse's moves count 1.3 times.
const char* const kBoxOk = "mouse move 155 226";
const char* const kBoxCancel = "mouse move 309 226";
// The same over a mission, whose 800 x 600 picture has the box's 640 x 480 definition centred,
// 80 and 60 pixels in.
const char* const kMissionBoxOk = "mouse move 231 272";
const char* const kMissionBoxCancel = "mouse move 385 272";

// Inside the lab's mech preview (a few pixels around it too): the scene drawn there differs
// between the software rasteriser and the 3-D device.
bool InLabPreview(int x, int y, int, int) {
  const int* r = CLabState::kPreviewRect;
  return x >= r[0] - 4 && x < r[2] + 4 && y >= r[1] - 4 && y < r[3] + 4;
}

class WaysOut : public integrationtest::RunTreeTest {
 protected:
  // Plays the script text (written beside the test), with the event log on; the status, or -1
  // when the program had to be stopped after two minutes.
  int PlayText(const std::string& script) {
    const std::string path = fs::absolute("script.keys").string();
    korv3test::writeFile(path, script);
    events_ = fs::absolute("events.log").string();
    fs::remove(events_);
    const pid_t pid = korv3test::StartChild({KORV3_PROGRAM}, bin_,
                                            {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + path,
                                             "KORV3_EXIT_AFTER_FRAMES=30000", "KORV3_EVENT_LOG=" + events_});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<integrationtest::GameEvent> Events(const std::string& kind) const {
    std::vector<integrationtest::GameEvent> out;
    std::ifstream in(events_);
    for (std::string line; std::getline(in, line);) {
      integrationtest::GameEvent e = integrationtest::ParseGameEvent(line);
      if (e.Kind() == kind) out.push_back(e);
    }
    return out;
  }
  // The frame of the first state event whose field has the value; -1 when there is none.
  long long FrameOf(const std::string& field, const std::string& value) const {
    for (const auto& e : Events("state"))
      if (e[field] == value) return static_cast<long long>(e.Number("frame"));
    return -1;
  }
  long long LastFrame() const {
    long long last = -1;
    std::ifstream in(events_);
    for (std::string line; std::getline(in, line);) {
      integrationtest::GameEvent e = integrationtest::ParseGameEvent(line);
      if (e.Has("frame")) last = static_cast<long long>(e.Number("frame"));
    }
    return last;
  }

  std::string events_;
};

TEST_F(WaysOut, TheQuitCommandMidMissionAsksAndOkEndsTheProgram) {
  const struct {
    const char* button;
    bool leaves;
  } cases[] = {{kMissionBoxOk, true}, {kMissionBoxCancel, false}};
  for (const auto& c : cases) {
    // Thirty frames into the mission: Alt+F4, then a click on the box's button; a Cancel leaves
    // the mission running until the script's own quit ten seconds later.
    std::ostringstream script;
    script << kIntoMission << "60 key 0x38 down\n61 key 0x3E down\n62 key 0x3E up\n63 key 0x38 up\n"
           << "70 mouse move -2000 -2000\n71 " << c.button << "\n73 mouse button 0 down\n75 mouse button 0 up\n"
           << "76 state Core State\n376 quit\n";
    ASSERT_EQ(PlayText(script.str()), 0) << Log();
    const long long launched = FrameOf("mission", "launched");
    ASSERT_GE(launched, 0) << "the mission ran";
    const long long confirmed = FrameOf("cause", "confirmed");
    if (c.leaves) {
      ASSERT_GE(confirmed, launched) << "OK switched to the Exit state";
      // The key came 25 frames after the launch: the program ended well within 10 s (300
      // frames) of it.
      EXPECT_LT(LastFrame() - launched, 25 + 300) << Log();
    } else {
      EXPECT_EQ(confirmed, -1) << "Cancel keeps the mission";
      EXPECT_GE(LastFrame() - launched, 300) << "the mission ran on until the script's quit";
    }
  }
}

TEST_F(WaysOut, TheWindowClosedMidMissionEndsTheProgram) {
  // The script's quit closes the program as closing its window does: no box, status 0, and the
  // mission given back on the way out.
  ASSERT_EQ(PlayText(std::string(kIntoMission) + "60 quit\n"), 0) << Log();
  const long long launched = FrameOf("mission", "launched");
  ASSERT_GE(launched, 0) << "the mission ran";
  EXPECT_GT(FrameOf("mission", "unloaded"), launched);
  EXPECT_EQ(FrameOf("cause", "confirmed"), -1) << "no box asked";
  EXPECT_LT(LastFrame() - launched, 26 + 300) << "ended within 10 s of the close";
}

TEST_F(WaysOut, TheInstantActionScriptEndsByItself) {
  ASSERT_EQ(PlayText(korv3test::readFile(ScriptPath("action.keys"))), 0) << Log();
  const std::string out = Log();
  EXPECT_NE(out.find("Launch: brief_iac11 ok"), std::string::npos) << out;
  EXPECT_FALSE(korv3test::readFile(bin_ + "/action_win.ppm").empty()) << "the result screen's picture";
  EXPECT_GE(FrameOf("cause", "confirmed"), 0) << "the menu's QUIT and OK ended it, not a frame limit";
}

TEST_F(WaysOut, TheWindowClosedInTheLabOverTheBriefingEndsTheProgram) {
  // Instant action's road to its briefing (action.keys), M held until the lab is on top, then
  // the window closed: the briefing beneath the lab gives back its screen with the rest, and
  // the program ends with status 0.
  const std::string action = korv3test::readFile(ScriptPath("action.keys"));
  const size_t cut = action.find("30 key 0x26 down");
  ASSERT_NE(cut, std::string::npos);
  ASSERT_EQ(PlayText(action.substr(0, cut) + "30 key 0x32 down m\n31 state Lab State\n32 key 0x32 up\n60 quit\n"), 0)
      << Log();
  EXPECT_GE(FrameOf("name", "Lab State"), 0) << "the lab was opened";
}

TEST_F(WaysOut, AConfigurationExportedThroughTheFileDialogAndImportedIntoAnotherSlotKeepsItsLoadout) {
  // Instant action's road to its briefing (action.keys) with an ally added on the set-up screen
  // (the first ally row's right arrow at (280, 188)), and M for the lab. Ctrl+X opens the file
  // dialog with slot 1's configuration named; Enter saves it in the player's data folder. The
  // second slot's icon (4, 160), the chassis list's Threnn (row 2, after Grondar), Ctrl+I, the down arrow to
  // the file and Enter import it; its row in the configuration list (450, 60; the third row,
  // after the chassis' standard and firebrand fittings) puts it in the second slot. Each move in a frame of its own (a
  // frame's moves add up).
  std::string script = korv3test::readFile(ScriptPath("action.keys"));
  const std::string setUp =
      "20 state Action State\n22 mouse move -2000 -2000\n23 mouse move 385 331\n25 mouse button 0 down\n"
      "27 mouse button 0 up\n";
  const size_t at = script.find(setUp);
  ASSERT_NE(at, std::string::npos);
  script.replace(at, setUp.size(),
                 "20 state Action State\n21 mouse move -2000 -2000\n22 mouse move 219 149\n23 mouse button 0 down\n"
                 "24 mouse button 0 up\n26 mouse move -2000 -2000\n27 mouse move 385 331\n28 mouse button 0 down\n"
                 "29 mouse button 0 up\n");
  const size_t cut = script.find("30 key 0x26 down");
  ASSERT_NE(cut, std::string::npos);
  script = script.substr(0, cut) +
           "31 state Load State\n35 key 0x32 down m\n36 state Lab State\n37 key 0x32 up\n"
           "50 key 0x1D down\n51 key 0x2D down\n52 key 0x2D up\n53 key 0x1D up\n55 picture export.ppm\n"
           "60 key 0x1C down\n61 key 0x1C up\n"
           "70 mouse move -2000 -2000\n71 mouse move 15 146\n72 mouse button 0 down\n73 mouse button 0 up\n"
           "80 mouse move -2000 -2000\n81 mouse move 62 68\n82 mouse button 0 down\n83 mouse button 0 up\n"
           "90 key 0x1D down\n91 key 0x17 down\n92 key 0x17 up\n93 key 0x1D up\n100 key 0xD0 down\n"
           "101 key 0xD0 up\n105 picture import.ppm\n110 key 0x1C down\n111 key 0x1C up\n"
           "120 mouse move -2000 -2000\n121 mouse move 385 75\n122 mouse button 0 down\n123 mouse button 0 up\n"
           "130 picture chosen.ppm\n150 quit\n";
  ASSERT_EQ(PlayText(script), 0) << Log();
  std::vector<std::string> dialogs;
  for (const auto& e : Events("screen"))
    if (e["name"] == "file dialog") dialogs.push_back(e["caption"]);
  EXPECT_EQ(dialogs, (std::vector<std::string>{"Export Mech Configuration", "Import Mech Configuration"}));
  integrationtest::GameEvent exported, imported, chosen;
  for (const auto& e : Events("state")) {
    if (e["lab"] == "exported") exported = e;
    if (e["lab"] == "imported") imported = e;
    if (e["lab"] == "chosen") chosen = e;
  }
  ASSERT_TRUE(exported.Has("loadout")) << "the export was written";
  ASSERT_TRUE(imported.Has("loadout")) << "the import was read back";
  ASSERT_TRUE(chosen.Has("loadout")) << "the imported configuration was chosen";
  EXPECT_EQ(imported["chassis"], exported["chassis"]);
  EXPECT_EQ(imported["config"].rfind(exported["config"], 0), 0u) << "the same name, with a number when taken";
  EXPECT_EQ(chosen["slot"], "1") << "the second slot";
  EXPECT_EQ(chosen["config"], imported["config"]);
  EXPECT_EQ(chosen["loadout"], exported["loadout"]) << "the two slots' loadouts are equal";
  EXPECT_FALSE(korv3test::readFile(bin_ + "/export.ppm").empty()) << "the dialog was on the screen";
}

TEST_F(WaysOut, TheLabAfterACancelledFileDialogShowsTheLabOnBothPaths) {
  // Instant action's road to its briefing (action.keys) and M for the lab; Ctrl+X opens the
  // export dialog, Escape cancels it. The lab's picture afterwards holds nothing of the dialog,
  // on the software rasteriser as on the 3-D device; a click on the chassis list's Grondar (row
  // 1) after it shows the new chassis on both alike.
  const std::string action = korv3test::readFile(ScriptPath("action.keys"));
  const size_t cut = action.find("30 key 0x26 down");
  ASSERT_NE(cut, std::string::npos);
  const std::string script =
      action.substr(0, cut) +
      "31 state Load State\n35 key 0x32 down m\n36 state Lab State\n37 key 0x32 up\n45 picture before.ppm\n"
      "50 key 0x1D down\n51 key 0x2D down\n52 key 0x2D up\n53 key 0x1D up\n55 picture dialog.ppm\n"
      "60 key 0x01 down\n61 key 0x01 up\n70 picture after.ppm\n"
      "75 mouse move -2000 -2000\n76 mouse move 62 55\n77 mouse button 0 down\n78 mouse button 0 up\n"
      "90 picture chassis.ppm\n100 quit\n";
  const std::string reg = Home() + "/machine.reg";
  std::map<std::string, playcheck::Picture> shots[2];
  for (const int device : {0, 1}) {
    SCOPED_TRACE(device ? "the 3-D device" : "software");
    // The install options' accelerator byte, as the installer leaves it for a machine with a
    // 3-D card (or without one).
    std::string text = korv3test::readFile(reg);
    const size_t option = text.find("\"InstallOptions\"=dword:");
    ASSERT_NE(option, std::string::npos) << text;
    const unsigned long v = std::stoul(text.substr(option + 23, 8), nullptr, 16);
    char value[16];
    std::snprintf(value, sizeof value, "%08lx", (v & ~0xFFul) | static_cast<unsigned long>(device));
    text.replace(option + 23, 8, value);
    korv3test::writeFile(reg, text);
    ASSERT_EQ(PlayText(script), 0) << Log();
    const bool hardware = Log().find("Rendering: hardware") != std::string::npos;
    if (device && !hardware) GTEST_SKIP() << "no 3-D device could be made here; the hardware path is not played";
    ASSERT_EQ(hardware, device != 0) << Log();
    for (const char* name : {"before.ppm", "dialog.ppm", "after.ppm", "chassis.ppm"}) {
      shots[device][name] = playcheck::ReadPpm(bin_ + "/" + name);
      ASSERT_FALSE(shots[device][name].Empty()) << name;
      fs::rename(bin_ + "/" + name, bin_ + "/" + (device ? "gl-" : "sw-") + name);
    }
    std::string error;
    const std::string open = playcheck::Folded(playcheck::Ocr(shots[device]["dialog.ppm"], bin_ + "/dialog", &error));
    if (!error.empty()) GTEST_SKIP() << error;
    ASSERT_NE(open.find("export mech"), std::string::npos) << "the dialog was on the screen: " << open;
    const std::string after = playcheck::Folded(playcheck::Ocr(shots[device]["after.ppm"], bin_ + "/after", &error));
    EXPECT_EQ(after.find("export mech"), std::string::npos) << "the dialog is gone: " << after;
    EXPECT_EQ(after.find("cancel"), std::string::npos) << "the dialog is gone: " << after;
  }
  // Outside the preview, where the device's scene may differ, each lab picture of the device
  // agrees with the software one.
  for (const char* name : {"before.ppm", "after.ppm", "chassis.ppm"}) {
    SCOPED_TRACE(name);
    const playcheck::Picture &sw = shots[0][name], &gl = shots[1][name];
    ASSERT_EQ(sw.width, gl.width);
    ASSERT_EQ(sw.height, gl.height);
    long differing = 0, compared = 0;
    for (int y = 0; y < sw.height; ++y)
      for (int x = 0; x < sw.width; ++x) {
        if (InLabPreview(x, y, sw.width, sw.height)) continue;
        ++compared;
        const uint8_t *a = sw.At(x, y), *b = gl.At(x, y);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 48) ++differing;
      }
    EXPECT_LT(differing, compared / 100) << differing << " of " << compared << " pixels differ";
  }
}

TEST_F(WaysOut, TheWaveSetUpShowsTheWaveFieldApartFromTheEnemiesCaption) {
  // The set-up screen of instant action with its scenario stepped twice to the right (the
  // arrow at (280, 72)): the wave battle. The wave field (216 x 18 at (350, 92)) and the
  // enemies' caption (at (330, 117)) are each read on their own, and no text of the screen was
  // cut at its box.
  const std::string action = korv3test::readFile(ScriptPath("action.keys"));
  const size_t cut = action.find("20 state Action State");
  ASSERT_NE(cut, std::string::npos);
  ASSERT_EQ(PlayText(action.substr(0, cut) +
                     "20 state Action State\n21 mouse move -2000 -2000\n22 mouse move 219 59\n"
                     "23 mouse button 0 down\n24 mouse button 0 up\n25 mouse button 0 down\n26 mouse button 0 up\n"
                     "27 mouse move -2000 -2000\n40 picture waves.ppm\n45 quit\n"),
            0)
      << Log();
  const playcheck::Picture setUp = playcheck::ReadPpm(bin_ + "/waves.ppm");
  ASSERT_EQ(setUp.width, 640) << "the set-up screen was pictured";
  const struct {
    const char* what;
    int x, y, w, h;
    const char* words;
  } boxes[] = {{"the wave field", 350, 92, 216, 18, "wave"}, {"the enemies' caption", 328, 115, 150, 19, "enemies"}};
  for (const auto& b : boxes) {
    std::string error;
    const std::string text =
        playcheck::Folded(playcheck::Ocr(playcheck::Crop(setUp, b.x, b.y, b.w, b.h, 10), bin_ + "/" + b.words, &error));
    if (!error.empty()) GTEST_SKIP() << error;
    EXPECT_NE(text.find(b.words), std::string::npos) << b.what << " reads: " << text;
  }
  for (const auto& e : Events("error")) EXPECT_EQ(e["text"].find("cut at its box"), std::string::npos) << e["text"];
}

TEST_F(WaysOut, TheScreenshotKeyAsksWhereAndWritesThePicture) {
  // In mission 1: Print Screen, then "shot" typed into the dialog's name field and Enter.
  ASSERT_EQ(PlayText(std::string(kIntoMission) +
                     "60 key 0xB7 down\n61 key 0xB7 up\n70 key 0x1F down s\n71 key 0x1F up\n"
                     "72 key 0x23 down h\n73 key 0x23 up\n74 key 0x18 down o\n75 key 0x18 up\n"
                     "76 key 0x14 down t\n77 key 0x14 up\n80 picture dialog.ppm\n90 key 0x1C down\n91 key 0x1C up\n"
                     "120 quit\n"),
            0)
      << Log();
  std::vector<std::string> dialogs;
  for (const auto& e : Events("screen"))
    if (e["name"] == "file dialog") dialogs.push_back(e["caption"]);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Save Captured Image"});
  const std::string shot = Home() + "/shot.bmp";
  ASSERT_TRUE(fs::exists(shot)) << Log();
  const std::string bytes = korv3test::readFile(shot);
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_NE(Log().find("Screenshot saved as " + shot), std::string::npos) << Log();
}

TEST_F(WaysOut, TheConsoleKeyOpensAndClosesTheInterpreterConsole) {
  // In mission 1: Scroll Lock opens the console, a line typed into it is run by the
  // interpreter, and Scroll Lock again closes it; the mission runs on.
  ASSERT_EQ(
      PlayText(std::string(kIntoMission) + "60 key 0x46 down\n61 key 0x46 up\n70 key 0x30 down b\n71 key 0x30 up\n"
                                           "72 key 0x1C down\n73 key 0x1C up\n80 picture console.ppm\n"
                                           "90 key 0x46 down\n91 key 0x46 up\n150 quit\n"),
      0)
      << Log();
  std::vector<std::string> changes;
  for (const auto& e : Events("state"))
    if (e.Has("console")) changes.push_back(e["console"]);
  EXPECT_EQ(changes, (std::vector<std::string>{"opened", "closed"}));
  EXPECT_FALSE(korv3test::readFile(bin_ + "/console.ppm").empty());
}

TEST_F(WaysOut, PauseReplayStartsTheMissionAgainFromItsStart) {
  // A walk at full throttle from the start at (0, 100) up the road to (0, 60), then Escape and REPLAY (380, 320) of
  // the 800 x 600 display; the mission loads again and launches by itself; the script leaves through the pause
  // screen's QUIT and the menu.
  std::ostringstream script;
  script << kIntoMission
         << "40 walk to 0 60 within 5 limit 20\n41 key 0x01 down\n43 key 0x01 up\n44 state Pause State\n"
            "45 mouse move -2000 -2000\n46 mouse move 292 246\n48 mouse button 0 down\n50 mouse button 0 up\n"
            "51 state Load State\n52 state Core State\n111 key 0x01 down\n113 key 0x01 up\n114 state Pause State\n"
            "115 mouse move -2000 -2000\n116 mouse move 292 271\n118 mouse button 0 down\n120 mouse button 0 up\n"
            "121 state Main State\n123 key 0x10 down\n125 key 0x10 up\n131 mouse move -2000 -2000\n"
            "132 "
         << kBoxOk << "\n134 mouse button 0 down\n136 mouse button 0 up\n";
  ASSERT_EQ(PlayText(script.str()), 0) << Log();
  std::vector<integrationtest::GameEvent> launches, unloads, replays;
  for (const auto& e : Events("state")) {
    if (e["mission"] == "launched") launches.push_back(e);
    if (e["mission"] == "unloaded") unloads.push_back(e);
    if (e["cause"] == "replay") replays.push_back(e);
  }
  ASSERT_EQ(launches.size(), 2u) << "launched, then launched again by REPLAY";
  ASSERT_EQ(replays.size(), 1u);
  ASSERT_GE(unloads.size(), 2u);
  EXPECT_EQ(unloads[0]["world"], "false") << "the replay keeps the world";
  EXPECT_EQ(unloads.back()["world"], "true") << "QUIT unloads the world as well";
  // The second launch puts the player where the first did, at the mission's start.
  EXPECT_EQ(launches[0]["player"], launches[1]["player"]);
  EXPECT_NEAR(launches[1].Number("x"), launches[0].Number("x"), 0.01);
  EXPECT_NEAR(launches[1].Number("z"), launches[0].Number("z"), 0.01);
  // The mech walked before the replay: the mission time had run on; after it, it starts again.
  double before = 0, after = 1e9;
  std::ifstream in(events_);
  for (std::string line; std::getline(in, line);) {
    const integrationtest::GameEvent e = integrationtest::ParseGameEvent(line);
    const double frame = e.Number("frame"), t = e.Time();
    if (frame < replays[0].Number("frame")) before = std::max(before, t);
    if (frame > launches[1].Number("frame") && t >= 0) after = std::min(after, t);
  }
  EXPECT_GT(before, 2.0) << "the first run lasted a few seconds";
  EXPECT_LT(after, 0.5) << "the replay's mission time starts again from 0";
}

// ---- QUIT rolls the campaign record back --------------------------------------------------------

struct QuitRoad {
  int stage = 0;
  int inventoryBefore = -1, allowanceBefore = -1;
  int inventoryAfter = -1, allowanceAfter = -1, carryOverAfter = -1, heldAfter = -1, checkpointAfter = -1;
  bool loadedAfter = true;
};

int itemCount(const CSalvageInventory& inventory) {
  int n = 0;
  for (const CSalvageItem* item : inventory.Items()) n += item ? item->count : 0;
  return n;
}

void onQuitPass(uint64_t, void* ctx) {
  auto* r = static_cast<QuitRoad*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  CCampaignRecord& c = CampaignRecord();
  if (r->stage == 0 && name == "Load State" && GetPilotRecordKind() == PILOT_RECORD_CAMPAIGN) {
    r->inventoryBefore = itemCount(c.inventory);
    r->allowanceBefore = c.fieldBaseAllowance;
    r->stage = 1;
  } else if (r->stage == 1 && name == "Core State" && Mission().loaded) {
    // What a mission does to the record: the field base takes an item of the stock into its
    // hold and spends an allowance (the allowance at the start is the checkpoint's); the
    // player's mech waits as carry-over.
    c.checkpointAllowance = c.fieldBaseAllowance;
    if (!c.inventory.Items().empty()) {
      CSalvageItem* first = c.inventory.Items().front();
      c.held.AddItem(first, 1);
      c.inventory.RemoveItem(first, 1);
    }
    c.carryOver.AddChassis(3);
    c.fieldBaseAllowance -= 1;
    r->stage = 2;
  } else if (r->stage == 2 && name == "Main State" && app->QueuedCommands() == 0) {
    r->inventoryAfter = itemCount(c.inventory);
    r->allowanceAfter = c.fieldBaseAllowance;
    r->carryOverAfter = itemCount(c.carryOver);
    r->heldAfter = itemCount(c.held);
    r->checkpointAfter = itemCount(c.checkpoint);
    r->loadedAfter = Mission().loaded;
    r->stage = 3;
  }
}

TEST_F(WaysOut, PauseQuitUnloadsTheCampaignMissionAndRollsTheRecordBack) {
  // mission.keys's road in: Escape in the mission, QUIT at (380, 352), Q and OK on the menu.
  std::ostringstream script;
  script << kIntoMission
         << "60 key 0x01 down\n62 key 0x01 up\n63 state Pause State\n64 mouse move -2000 -2000\n"
            "65 mouse move 292 271\n67 mouse button 0 down\n69 mouse button 0 up\n70 state Main State\n"
            "72 key 0x10 down\n74 key 0x10 up\n80 mouse move -2000 -2000\n81 "
         << kBoxOk << "\n83 mouse button 0 down\n85 mouse button 0 up\n";
  const std::string path = fs::absolute("quit.keys").string();
  korv3test::writeFile(path, script.str());
  QuitRoad r;
  const int rc = PlayHere(path, [&] { return gametest::run(onQuitPass, &r); });
  ASSERT_EQ(rc, 0) << Log();
  ASSERT_EQ(r.stage, 3) << Log();
  EXPECT_FALSE(r.loadedAfter) << "the mission was unloaded";
  // The hold goes back to the stock; the carry-over is dropped: the record is the one before
  // the launch.
  ASSERT_GT(r.inventoryBefore, 0) << "a new campaign starts with a stock";
  EXPECT_EQ(r.inventoryAfter, r.inventoryBefore);
  EXPECT_EQ(r.allowanceAfter, r.allowanceBefore);
  EXPECT_EQ(r.carryOverAfter, 0);
  EXPECT_EQ(r.heldAfter, 0);
  EXPECT_EQ(r.checkpointAfter, 0);
  SetPilotRecord(false, -1);
}

// ---- the result screen's buttons ----------------------------------------------------------------

struct ResultRoad {
  bool win = false;
  int clickX = 0, clickY = 0;
  std::string leadsTo;
  int stage = 0;
  uint64_t clickedAt = 0, arrivedAt = 0;
  std::string briefing;
  std::vector<std::string> tops;  // each state on top, with the pass it came
  std::string lastTop;
  // Then, once the next briefing has loaded its mission, a click at (thenX, thenY) leading to
  // the state thenLeadsTo (none: the run ends on arrival).
  int thenX = 0, thenY = 0;
  std::string thenLeadsTo;
  uint64_t loadedAt = 0, thenArrivedAt = 0;
  bool thenArrived = false;
  std::string thenPicture;  // the screen it led to, written ten passes on
};

// The campaign's first mission, won (its objectives met, then command 113) or lost (ended at
// once); on the result screen one click on a button; where it leads and how soon.
void onResultPass(uint64_t pass, void* ctx) {
  auto* r = static_cast<ResultRoad*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  CMission& m = Mission();
  if (r->lastTop != name) r->tops.push_back(name + "@" + std::to_string(pass));
  r->lastTop = name;
  if (r->stage == 0 && name == "Core State" && m.loaded && m.objectives.primary) {
    if (r->win)
      for (CObjective* o : m.objectives.primary->members) o->SetCompleted(true);
    else
      m.EndNow();
    r->stage = 1;
  } else if (r->stage == 1 && name == "Core State" && r->win && m.finished) {
    m.OnCommand(113);
  } else if (r->stage == 1 && name == "Win State" && app->QueuedCommands() == 0) {
    r->stage = 2;
    r->clickedAt = pass;
  }
  if (r->stage == 2) {
    qInMouseSetScreenPos(r->clickX, r->clickY);
    if (pass == r->clickedAt + 2) plInScriptMouseButton(0, true);
    if (pass == r->clickedAt + 3) plInScriptMouseButton(0, false);
    if (name == r->leadsTo) {
      r->arrivedAt = pass;
      r->stage = 3;
      if (auto* load = dynamic_cast<CLoadState*>(top)) r->briefing = load->setName;
      if (r->thenLeadsTo.empty()) plMsgPostQuit(0);
      return;
    }
    if (pass > r->clickedAt + 600) plMsgPostQuit(0);
  }
  if (r->stage == 3) {
    // The briefing's buttons wake when its mission has loaded.
    if (r->loadedAt == 0 && name == r->leadsTo && m.loaded) r->loadedAt = pass;
    if (r->loadedAt != 0) {
      qInMouseSetScreenPos(r->thenX, r->thenY);
      if (pass == r->loadedAt + 5) plInScriptMouseButton(0, true);
      if (pass == r->loadedAt + 6) plInScriptMouseButton(0, false);
    }
    if (name == r->thenLeadsTo && !r->thenArrived) {
      r->thenArrived = true;
      r->thenArrivedAt = pass;
    }
    if (r->thenArrived && pass == r->thenArrivedAt + 10) {
      if (!r->thenPicture.empty()) WritePresentedFrame(r->thenPicture);
      plMsgPostQuit(0);
    }
    if (pass > r->arrivedAt + 3000) plMsgPostQuit(0);
  }
}

class ResultScreen : public WaysOut {
 protected:
  // Plays into the campaign's first mission, ends it (won or lost) and clicks at (x, y) on the
  // result screen: the state it led to must follow within a few passes of the click.
  void ClickLeadsTo(bool win, int x, int y, const char* leadsTo, const char* briefing, const ResultRoad& then = {}) {
    const std::string path = fs::absolute("result.keys").string();
    korv3test::writeFile(path, kIntoMission);
    ResultRoad r = then;
    r.win = win;
    r.clickX = x;
    r.clickY = y;
    r.leadsTo = leadsTo;
    const int rc = PlayHere(path, [&] { return gametest::run(onResultPass, &r); });
    SetPilotRecord(false, -1);
    EXPECT_EQ(rc, 0) << Log();
    ASSERT_EQ(r.stage, 3) << leadsTo << (win ? " after a win" : " after a loss") << "\n"
                          << ::testing::PrintToString(r.tops);
    // The click went up three passes after the screen came; the state follows a few passes on.
    EXPECT_LE(r.arrivedAt - r.clickedAt, 8u) << leadsTo;
    if (*briefing) {
      EXPECT_EQ(r.briefing, briefing);
    }
    if (!then.thenLeadsTo.empty()) {
      EXPECT_TRUE(r.thenArrived) << then.thenLeadsTo << "\n" << ::testing::PrintToString(r.tops);
    }
  }
};

// dlgWin.qrd: ICON_CONTINUE at (500, 420), ICON_ABORT at (40, 420); the clicks land on the
// buttons' pictures, left of their captions. The run ends on the next briefing, with the won
// mission's world kept for it: the program gives that world back on its way out.
TEST_F(ResultScreen, ContinueAfterAWinOpensTheNextMissionsBriefing) {
  ClickLeadsTo(true, 520, 432, "Load State", "brief_c12");
}

TEST_F(ResultScreen, TheNextBriefingsSalvageButtonOpensTheSalvageScreen) {
  // briefing.qrd: SALVAGE at (400, 436), awake from the second mission on.
  ResultRoad then;
  then.thenX = 420;
  then.thenY = 446;
  then.thenLeadsTo = "Salvage State";
  then.thenPicture = fs::absolute("salvage.ppm").string();
  ClickLeadsTo(true, 520, 432, "Load State", "brief_c12", then);
  EXPECT_FALSE(korv3test::readFile(then.thenPicture).empty()) << "the salvage screen's picture";
  // The screen names itself, its panels and its figures.
  std::string error;
  const std::string text =
      playcheck::Ocr(playcheck::ReadPpm(then.thenPicture), fs::absolute("salvage").string(), &error);
  if (!error.empty()) GTEST_SKIP() << error;
  const std::string check = playcheck::CheckText(
      text, {"Salvage", "Your lance", "Mechs carried", "From the mission", "Carried", "Allowed", "Accept"}, {},
      "the salvage screen");
  EXPECT_TRUE(check.empty()) << check;
}

TEST_F(ResultScreen, ContinueAfterALossPlaysTheMissionAgain) {
  ClickLeadsTo(false, 520, 432, "Load State", "brief_c11");
}

TEST_F(ResultScreen, MainMenuLeadsToTheMenu) { ClickLeadsTo(false, 60, 432, "Main State", ""); }

// ---- training lessons end in the training end state ------------------------------------------

struct LessonRoad {
  int lesson = 0;  // the training record's lesson when the mission launched
  std::vector<const void*> tuples;
  bool sawEnd = false, passed = false, backOnPilotScreen = false;
  std::vector<std::string> tops;
  std::string lastTop;
};

// In the lesson: every primary objective of the tuple shown is met (as the trainee would meet
// it); once the last tuple is done, the mission-complete command.
void onLessonPass(uint64_t, void* ctx) {
  auto* r = static_cast<LessonRoad*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (r->lastTop != name) r->tops.push_back(name);
  r->lastTop = name;
  CMission& m = Mission();
  CPilotProfile* pilot = GetCurrentPilot();
  CTrainingRecord* record = pilot ? pilot->GetTrainingRecord() : nullptr;
  if (name == "Core State" && m.loaded) {
    if (r->lesson == 0 && record) r->lesson = record->scenario;
    if (m.objectives.primary && !m.finished) {
      if (r->tuples.empty() || r->tuples.back() != m.objectives.primary) r->tuples.push_back(m.objectives.primary);
      for (CObjective* o : m.objectives.primary->members) o->SetCompleted(true);
    } else if (m.finished && !m.failed) {
      m.OnCommand(113);
    }
  }
  if (name == "TR Dummy State") r->sawEnd = true;
  if (r->sawEnd && name == "Pilot State") {
    r->backOnPilotScreen = true;
    r->passed = record && r->lesson > 0 && record->Passed(r->lesson);
    plMsgPostQuit(0);
  }
}

class Training : public WaysOut {
 protected:
  LessonRoad Play(int lesson) {
    // A new pilot each time: a pilot who passed a lesson is offered the next one first.
    fs::remove_all(Home());
    fs::create_directories(Home());
    Install();
    const std::string path = fs::absolute("lesson.keys").string();
    korv3test::writeFile(path, integrationtest::IntoLesson(lesson));
    LessonRoad r;
    const int rc = PlayHere(path, [&] { return gametest::run(onLessonPass, &r); });
    SetPilotRecord(false, -1);
    EXPECT_EQ(rc, 0) << Log();
    return r;
  }
};

// The sample training ground's lessons and the number of set tuples each runs through; one
// program run per lesson (a process plays one input script).
struct LessonCase {
  int lesson;
  size_t tuples;
};

void PrintTo(const LessonCase& c, std::ostream* os) { *os << "lesson " << c.lesson << ", " << c.tuples << " tuples"; }

class Lessons : public Training, public ::testing::WithParamInterface<LessonCase> {};

TEST_P(Lessons, LoadsPlaysItsTuplesAndEndsInTheTrainingEndState) {
  const LessonCase c = GetParam();
  const LessonRoad r = Play(c.lesson);
  EXPECT_EQ(r.lesson, c.lesson) << ::testing::PrintToString(r.tops) << Log();
  EXPECT_EQ(r.tuples.size(), c.tuples);
  EXPECT_TRUE(r.sawEnd) << ::testing::PrintToString(r.tops);
  EXPECT_TRUE(r.backOnPilotScreen) << "the menu opens training again";
  EXPECT_TRUE(r.passed) << "the lesson is marked passed";
}

INSTANTIATE_TEST_SUITE_P(SampleTrainingGround, Lessons,
                         ::testing::Values(LessonCase{1, 2}, LessonCase{2, 2}, LessonCase{3, 2}, LessonCase{4, 1}),
                         [](const ::testing::TestParamInfo<LessonCase>& info) {
                           return "Lesson" + std::to_string(info.param.lesson);
                         });

TEST_F(Training, TheFirstLessonPlayedWithTheKeysIsPassedAndSaved) {
  // The trainee walks at full throttle from the start at (0, 100) up the road to (0, 0), the
  // beacon's objective met on the way; Ctrl+Q then ends the lesson.
  std::string script = integrationtest::IntoLesson(1);
  script +=
      "40 walk to 0 0 within 10 limit 30\n41 wait message text=\"Objective complete: Walk to the beacon\" limit 5\n"
      "42 key 0x1D down\n43 key 0x10 down\n44 key 0x10 up\n45 key 0x1D up\n46 state Pilot State\n62 quit\n";
  ASSERT_EQ(PlayText(script), 0) << Log();
  std::vector<std::string> seen;
  for (const auto& e : Events("message")) seen.push_back(e["text"]);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Objective complete: Walk to the beacon"), seen.end())
      << ::testing::PrintToString(seen);
  EXPECT_GE(FrameOf("training", "passed"), 0) << "the lesson ended passed";
  EXPECT_GE(FrameOf("name", "TR Dummy State"), FrameOf("training", "passed"));
  // The pilot file holds the passed lesson: read back, the record says so.
  setenv("KORV3_HOME", Home().c_str(), 1);
  CPilotProfile* pilot = PilotProfileLoad("Ann");
  ASSERT_NE(pilot, nullptr) << Log();
  ASSERT_NE(pilot->Training(), nullptr);
  EXPECT_TRUE(pilot->Training()->Passed(1));
  EXPECT_FALSE(pilot->Training()->Passed(2));
  PilotProfileFreeAll();
  RestoreHome();
}

// ---- the view keys ------------------------------------------------------------------------------

TEST_F(WaysOut, TheMessageWindowKeyOpensAndClosesTheHudMessages) {
  // Two presses of the message-window key (CMD_MESSAGE_TOGGLE, the key left of 1) in mission 1:
  // the window changes twice, each way once.
  ASSERT_EQ(PlayText(std::string(kIntoMission) +
                     "60 key 0x29 down\n61 key 0x29 up\n90 key 0x29 down\n91 key 0x29 up\n120 quit\n"),
            0)
      << Log();
  std::vector<std::string> window;
  for (const auto& e : Events("message"))
    if (e.Has("window")) window.push_back(e["window"]);
  ASSERT_EQ(window.size(), 2u) << ::testing::PrintToString(window);
  EXPECT_NE(window[0], window[1]);
}

// ---- the launch places the player's mech with the game's options ------------------------------

struct Hits {
  int ammoBins = 0, unlimitedBins = 0;  // the player's ammunition bins, and those unlimited
  int invincible = -1;
  bool headDestroyed = false;
  float health = -1;
  bool done = false;
};

// In the mission: heavy hits on the player's head, as enemy shells would land them.
void onHitsPass(uint64_t, void* ctx) {
  auto* h = static_cast<Hits*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  CWorldEntity* player = GetPlayerMech();
  CMech* mech = player ? player->AsMech() : nullptr;
  if (h->done || name != "Core State" || !Mission().loaded || !mech || !mech->head) return;
  h->invincible = mech->invincible;
  if (CWeaponSet* set = mech->weaponSet)
    for (int i = 0; i < set->count; ++i)
      if (CWeapon* w = set->weapons[i]; w && !w->IsBeam() && w->ammunition && CMechLib::WeaponUsesAmmo(w->weaponId)) {
        ++h->ammoBins;
        h->unlimitedBins += w->ammunition->unlimited ? 1 : 0;
      }
  for (int i = 0; i < 10; ++i) mech->head->TakeDamage(1.0f, 0);
  h->headDestroyed = mech->head->destroyed;
  mech->healthDirty = 1;
  h->health = mech->GetHealthFraction();
  h->done = true;
  plMsgPostQuit(0);
}

class Placement : public WaysOut {
 protected:
  Hits Play(bool invincible, bool infiniteAmmo = false) {
    // The options' first values, as the detail rules give them on a new machine.
    std::ofstream rules(bin_ + "/../data/common/qrdr/detail.qrd", std::ios::app);
    if (invincible) rules << "\nInvincible ((DEFAULT 1))\n";
    if (infiniteAmmo) rules << "\nInfiniteAmmo ((DEFAULT 1))\n";
    rules.close();
    const std::string path = fs::absolute("hits.keys").string();
    korv3test::writeFile(path, kIntoMission);
    Hits h;
    const int rc = PlayHere(path, [&] { return gametest::run(onHitsPass, &h); });
    SetPilotRecord(false, -1);
    EXPECT_EQ(rc, 0) << Log();
    EXPECT_TRUE(h.done) << Log();
    return h;
  }
};

TEST_F(Placement, InvincibleKeepsThePlayersMechWhole) {
  const Hits h = Play(true);
  EXPECT_EQ(h.invincible, 1);
  EXPECT_FALSE(h.headDestroyed);
  EXPECT_EQ(h.health, 1.0f);
}

TEST_F(Placement, UnlimitedAmmunitionReachesThePlayersBins) {
  const Hits h = Play(false, true);
  ASSERT_GT(h.ammoBins, 0) << "the sample mech carries weapons that use ammunition";
  EXPECT_EQ(h.unlimitedBins, h.ammoBins);
}

TEST_F(Placement, WithoutUnlimitedAmmunitionTheBinsCount) {
  const Hits h = Play(false);
  ASSERT_GT(h.ammoBins, 0);
  EXPECT_EQ(h.unlimitedBins, 0);
}

TEST_F(Placement, WithoutInvincibleTheHitsTell) {
  const Hits h = Play(false);
  EXPECT_EQ(h.invincible, 0);
  EXPECT_TRUE(h.headDestroyed);
  EXPECT_LT(h.health, 1.0f);
}

}  // namespace
