// The dialog state, the Fade State, the pause screen, the in-mission box and the game's
// message boxes.
#include <algorithm>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "../../tools/sampleData.h"
#include "common/commands.h"
#include "common/msgBox.h"
#include "common/options.h"
#include "common/worldState.h"
#include "gameRun.h"
#include "messageLog.h"
#include "qSettings.h"
#include "shell/missionExit.h"
#include "shell/pause.h"
#include "shell/states.h"
#include "ui/dialogState.h"
#include "world/mission.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// Every test here starts from the sample options with fast menus off. The tests also change
// process-wide state, namely the pilot record and the options lock, so TearDown puts both back;
// otherwise a later test would open a pause screen shaped by an earlier one.
class ShellDialogTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
  }
  void TearDown() override {
    SetPilotRecord(false, -1);
    gMissionOptionsLocked = false;
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }

  MessageLog messages_;  // the message boxes shown
};

// Counts the steps a fade takes and looks at what the last one leaves on screen. Eight steps of
// 0.25 s fill 2 s, so direction -1 ends in frame 8 at strength 0, while direction 1 takes one
// frame more to end at strength 1. A fade of no length ends in its first frame in either
// direction.
TEST_F(ShellDialogTest, FadeStepsUntilItsEnd) {
  const struct {
    int direction;
    float seconds, dt;
    int frames;  // the frame that ends the fade (it is still drawn)
    double strength;
  } cases[] = {{-1, 2.0f, 0.25f, 8, 0.0}, {1, 2.0f, 0.25f, 9, 1.0},  {-1, 0.5f, 0.1f, 5, 0.0},
               {1, 0.0f, 0.25f, 1, 1.0},  {-1, 0.0f, 0.25f, 1, 0.0}, {1, 0.0f, 0.0f, 1, 1.0}};
  CFadeState fade;
  CFadeState* f = &fade;
  for (const auto& c : cases) {
    clear(rgb(0, 0, 255));
    f->direction = c.direction;
    f->colour = rgb(255, 0, 0);
    f->duration = c.seconds;
    // For a length of 0 this is infinite, and infinity times the last case's dt of 0 is not a
    // number. The fade must still end at once with a clean strength of 1.
    f->rate = 1.0f / c.seconds;
    // One state object serves all the cases, so the progress of the previous fade has to be
    // cleared by hand.
    f->progress = 0.0f;
    f->captureSource = 1;
    f->PrepareEnter();
    ASSERT_NE(f->captured, nullptr);
    int frames = 0;
    // The cap keeps a fade that never ends from hanging the test; the longest case needs 9 frames.
    // The count goes up before Step, so the frame that returns 0 is included.
    while (frames < 100) {
      ++frames;
      if (!f->Step(c.dt)) break;
    }
    EXPECT_EQ(frames, c.frames) << c.direction << " " << c.seconds << " " << c.dt;
    EXPECT_DOUBLE_EQ(f->lastStrength, c.strength);
    // At strength 1 the fade colour covers the picture completely; at 0 the blue that was cleared
    // before the capture shows through unchanged.
    EXPECT_EQ(at(300, 200), c.strength == 1.0 ? rgb(255, 0, 0) : rgb(0, 0, 255));
    f->Exit();
  }
}

// The record kind decides about the replay button alone: kinds 1 and 2 get it, 3, 4 and no record
// do not. The options button depends on the lock and not on the kind. The two are left out
// differently: an unwanted replay button is not attached to any dialog, a locked options button is
// hidden.
TEST_F(ShellDialogTest, PauseDialogByRecordKind) {
  const struct {
    int kind;
    bool replay;
    bool locked;
  } cases[] = {{1, true, false}, {2, true, false}, {4, false, false}, {3, false, false}, {-1, false, true}};
  for (const auto& c : cases) {
    clear(rgb(40, 80, 120));
    SetPilotRecord(true, c.kind);
    gMissionOptionsLocked = c.locked;
    CPauseState pause;
    ASSERT_EQ(pause.Enter(), 1);
    CPauseDialog* d = pause.PauseDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->head, &d->frozen);  // the frozen picture is drawn first
    EXPECT_NE(d->resume.dialog, nullptr);
    EXPECT_NE(d->quit.dialog, nullptr);
    EXPECT_EQ(d->replay.dialog != nullptr, c.replay) << "kind " << c.kind;
    EXPECT_EQ(d->options.IsHidden(), c.locked) << "kind " << c.kind;
    EXPECT_TRUE(d->active);
    pause.Exit();
    EXPECT_EQ(pause.Dialog(), nullptr);
  }
}

// The argument decides how much happens: Suspend(0) and Resume(2) leave the dialog's active state
// alone, while Suspend(1) and Resume(1) switch it off and on. Resuming must also leave input
// unlocked, or the screen would show but take no clicks.
TEST_F(ShellDialogTest, SuspendAndResumeByArgument) {
  auto* d = new RecordingDialog;
  ASSERT_TRUE(d->LoadFile("dialog.qrd", "SAMPLEDIALOG", 0));
  CDialogState screen("Screen", d);
  ASSERT_EQ(screen.Enter(), 1);
  EXPECT_TRUE(d->active);
  screen.Suspend(0);  // the screen stays as it is
  EXPECT_TRUE(d->active);
  screen.Suspend(1);
  EXPECT_FALSE(d->active);
  screen.Resume(2);  // only the viewport
  EXPECT_FALSE(d->active);
  screen.Resume(1);
  EXPECT_TRUE(d->active);
  EXPECT_EQ(d->IsInputLocked(), 0);
  EXPECT_EQ(screen.Frame(), 0);
  screen.Exit();
  // The dialog is read after Exit, so Exit may deactivate it but must not destroy it.
  EXPECT_FALSE(d->active);
}

// Command 20 is bound to a key and to mouse button 1. While the box is open the button belongs to
// no command, so a click on the box does not count as command 20 too; closing the box gives the
// binding back.
TEST_F(ShellDialogTest, PopupBoxUnbindsTheFirstMouseButtonWhileOpen) {
  qInCmdMapInit(CMD_COUNT, nullptr);
  qInCmdDefine(20, "FIRE", 0x39, 0, 0, 1);
  CPopupBox box;
  EXPECT_TRUE(box.Loaded());
  EXPECT_FALSE(box.buttons[CPopupBox::kOk]->IsHidden());
  EXPECT_FALSE(box.buttons[CPopupBox::kCancel]->IsHidden());
  EXPECT_TRUE(box.buttons[CPopupBox::kYes]->IsHidden());
  EXPECT_EQ(qInCmdForMouseButton(1), 20);
  box.Open();
  EXPECT_EQ(qInCmdForMouseButton(1), 0);
  EXPECT_EQ(qInCmdGetKeyA(20), 0x39);  // only the mouse binding goes
  box.OnCancel();
  EXPECT_EQ(box.result, 2);
  EXPECT_EQ(qInCmdForMouseButton(1), 20);
  EXPECT_FALSE(box.active);
}

// With the definition file gone the text must still reach the user through the platform's box, and
// the return value stays that of an accepted box. A missing caption or text shows nothing and
// returns 0.
TEST_F(ShellDialogTest, GameMessageBoxWithoutItsDefinitionUsesThePlatformBox) {
  fs::remove("dlgMessage.qrd");
  testing::internal::CaptureStderr();  // the headless platform box writes there
  EXPECT_EQ(GameMessageBox(1, 3528, 3553), 1);
  std::vector<korv3test::PlatformBox> shown = korv3test::platformBoxes(testing::internal::GetCapturedStderr());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Leave the game");
  testing::internal::CaptureStderr();
  EXPECT_EQ(GameMessageBoxText(0, nullptr, "text"), 0);
  EXPECT_EQ(GameMessageBoxText(0, "caption", nullptr), 0);
  EXPECT_TRUE(korv3test::platformBoxes(testing::internal::GetCapturedStderr()).empty());
  // A text longer than the box's buffer is cut and terminated.
  const std::string longName(3000, 'n');
  testing::internal::CaptureStderr();
  EXPECT_EQ(GameMessageBoxText(0, "Pilot", "%s!", longName.c_str()), 1);
  shown = korv3test::platformBoxes(testing::internal::GetCapturedStderr());
  ASSERT_EQ(shown.size(), 1u);
  // The 3000 letters and the exclamation mark are cut to 1023 characters, which with the
  // terminator makes 1024.
  EXPECT_EQ(shown[0].text, std::string(1023, 'n'));
  const std::vector<MessageLog::Box> boxes = messages_.Boxes();
  // The two calls with a null argument left no entry, so the long text is the second box.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, std::string(1023, 'n'));
}

// Filled in by the hook while the box is open. The fast menu value starts at -1, which no pair of
// switched-off flags can add up to, so a hook that never ran cannot pass for success.
struct BoxScript {
  int frames = 0;
  int fastMenuInside = -1;
  uint32_t flagsInside = 1;
};

// GameMessageBox does not return until it is answered, so the click has to come from this hook,
// which runs within the box's own loop. The button goes down in the second pass and up in the
// third, and the release closes the box: the test expects exactly 3 passes.
void clickOk(uint64_t, void* ctx) {
  auto* s = static_cast<BoxScript*>(ctx);
  ++s->frames;
  if (s->frames == 1) {
    // The sum is 0 only when both the options' flag and the engine's flag are off.
    s->fastMenuInside = OptionsGetFastMenu() + qTwoDGetFastMenu();
    s->flagsInside = 0;
  }
  // Set in every pass, so the pointer is already over the button when it is pressed and still
  // there when it is released.
  qInMouseSetScreenPos(172 + 20, 282 + 10);  // dlgMessage.qrd's OK
  if (s->frames == 2) plInScriptMouseButton(0, true);
  if (s->frames == 3) plInScriptMouseButton(0, false);
  // Ends the loop if the click did not close the box, so that a failure does not hang the test.
  if (s->frames > 50) plMsgPostQuit(0);
}

// Fast menus are switched on first: had they been off, a box that forgot to restore them would go
// unnoticed. Both copies of the flag must be 1 again afterwards.
TEST_F(ShellDialogTest, GameMessageBoxRunsTheDialogWithFastMenusOff) {
  OptionsSetFastMenu(1);
  BoxScript s;
  plAppSetPassHook(clickOk, &s);
  testing::internal::CaptureStderr();
  const int r = GameMessageBox(1, 3528, 3553);
  const std::string err = testing::internal::GetCapturedStderr();
  // The hook holds a pointer to the local script, so it must be removed before this function
  // returns.
  plAppSetPassHook(nullptr, nullptr);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.fastMenuInside, 0);
  EXPECT_EQ(OptionsGetFastMenu(), 1);
  EXPECT_EQ(qTwoDGetFastMenu(), 1);
  EXPECT_TRUE(korv3test::platformBoxes(err).empty()) << err;  // the game's own box, not the platform's
  EXPECT_EQ(messages_.Boxes().size(), 1u);
}

// ---- in the running game ------------------------------------------------------------------------

// A state that records what it is resumed with.
class ResumeRecorder : public CQGameState {
 public:
  ResumeRecorder() : CQGameState("Recorder") {}
  // Keeps the arguments in order, which tells the test which state above was closed and how often.
  void Resume(int argument) override { resumed.push_back(argument); }
  std::vector<int> resumed;
};

// The stage only moves forward, one step for each action done. The list of top states has no
// repeats in a row, so it gives the order of states without depending on how many passes each
// lasted.
struct GameScript {
  ResumeRecorder recorder;
  int stage = 0;
  uint64_t stageAt = 0;
  std::vector<std::string> tops;
};

// Pushes the recorder with the pause screen over it, closes the pause with Escape, then puts a
// fade over the recorder and quits once that has ended too. Each step waits for the name of the
// top state, as pushes and pops take effect in later passes.
void pauseAndFade(uint64_t pass, void* ctx) {
  auto* s = static_cast<GameScript*>(ctx);
  CQMechApp* app = qMechApp();
  if (!app) return;
  CQGameState* top = app->GetTopState();
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (s->tops.empty() || s->tops.back() != name) s->tops.push_back(name);
  if (pass > 4000) plMsgPostQuit(0);  // a safety limit: the fade below lasts 0.1 s of real time
  if (s->stage == 0 && name == "Main State") {
    // Both pushes are asked for in one pass but carried out one by one, which is why the expected
    // list shows the recorder on top before the pause.
    app->PushState(&s->recorder, 0);
    app->PushState(CQMechApp::GetState(GS_PAUSE), 0);
    s->stage = 1;
  } else if (s->stage == 1 && name == "Pause State") {
    plInScriptKey(0x01, true);
    s->stage = 2;
    s->stageAt = pass;
  } else if (s->stage == 2 && pass == s->stageAt + 2) {
    plInScriptKey(0x01, false);
  } else if (s->stage == 2 && name == "Recorder") {
    // The 9 is handed to the state below when the fade ends; the recorder must report it as its
    // second argument.
    PushFadeStateNoTarget(9, -1, 1, 0.1f, 0, 0, 0);
    s->stage = 3;
  } else if (s->stage == 3 && name == "Recorder" && s->recorder.resumed.size() == 2) {
    // The count of two is needed: right after the fade is asked for, the recorder may still be on
    // top with only the pause's resume recorded.
    plMsgPostQuit(0);
    s->stage = 4;
  }
}

TEST(ShellInGame, PauseEscapeAndAFadeWithoutTargetResumeTheStateBelow) {
  const fs::path top = fs::current_path();
  gametest::prepareRunTree("run");
  for (const char* f : {"dlgPause.qrd", "dlgMessage.qrd"})
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/" + f, std::string("run/data/common/qrdr/") + f,
                  fs::copy_options::overwrite_existing);
  fs::current_path("run/bin");
  GameScript s;
  // The hook does not advance the clock, so the fade needs real time to pass.
  plTimeSetManual(false);
  EXPECT_EQ(gametest::run(pauseAndFade, &s), 0);
  fs::current_path(top);
  EXPECT_EQ(s.stage, 4);
  // The pause screen left by Escape resumes with 6, the fade with its own 9.
  EXPECT_EQ(s.recorder.resumed, (std::vector<int>{6, 9}));
  const std::vector<std::string> expected = {"Main State", "Recorder",   "Pause State",
                                             "Recorder",   "Fade State", "Recorder"};
  std::vector<std::string> seen;
  for (const std::string& t : s.tops)
    if (!t.empty() && t != "Intro State") seen.push_back(t);
  EXPECT_EQ(seen, expected);
}

struct QuitScript {
  int command = 1;
  const char* endsIn = "Main State";
  ResumeRecorder recorder;
  int stage = 0;
  std::vector<std::string> tops;
  bool returnToTraining = false;
};

// Asks for a pause over the recorder, then gives the pause dialog a command directly instead of
// clicking a button. Each pass moves the manual clock by 0.1 s, so fades take the same number of
// passes on any machine and the limit of 300 passes is 30 s of game time.
void pauseThenCommand(uint64_t pass, void* ctx) {
  auto* s = static_cast<QuitScript*>(ctx);
  plTimeAdvanceMicros(100000);
  CQMechApp* app = qMechApp();
  if (!app) return;
  CQGameState* top = app->GetTopState();
  const std::string name = top && top->GetName() ? top->GetName() : "";
  // Recording starts with the first push, so start-up screens do not count as results.
  if (s->stage > 0 && (s->tops.empty() || s->tops.back() != name)) s->tops.push_back(name);
  if (pass > 300) plMsgPostQuit(0);
  if (s->stage == 0 && name == "Main State") {
    app->PushState(&s->recorder, 0);
    app->PushState(CQMechApp::GetState(GS_PAUSE), 0);
    s->stage = 1;
  } else if (s->stage == 1 && name == "Pause State") {
    static_cast<CPauseState*>(top)->PauseDialog()->OnCommand(s->command, 1, 0);
    s->stage = 2;
  } else if (s->stage == 2 && name == s->endsIn && app->QueuedCommands() == 0) {
    // Reached only when the state queue is empty, so a state that is on top merely in passing does
    // not end the script.
    s->returnToTraining = app->returnToTraining_;
    plMsgPostQuit(0);
    s->stage = 3;
  }
}

// The ways out the pause screen takes, as the game event log tells them: the mission ended to
// be unloaded or replayed, and the campaign record rolled back.
struct ExitsTaken {
  int unloads = 0, replays = 0, rollBacks = 0;
};

ExitsTaken exitsIn(const std::string& eventLog) {
  ExitsTaken out;
  for (const integrationtest::GameEvent& e :
       integrationtest::EventsOf(integrationtest::ReadGameEvents(eventLog), "state")) {
    // An ended mission counts as a replay only if the event says so; any other ending is an
    // unload. The conditional yields the counter itself, which is then raised.
    if (e["mission"] == "ended") ++(e["then"] == "replay" ? out.replays : out.unloads);
    if (e["campaign"] == "rolled back") ++out.rollBacks;
  }
  return out;
}

// Runs the game once for each case and compares the events logged and the states passed through.
// Quitting with kind 1, for example, expects one unload, one rollback and the main state, while
// kind 2 expects neither and goes through a fade to the result screen.
TEST(ShellInGame, PauseQuitAndReplayByRecordKind) {
  const struct {
    int command, kind;
    ExitsTaken exits;
    bool fade, training;
    const char* endsIn;
  } cases[] = {{1, 1, {1, 0, 1}, false, false, "Main State"},
               {1, 2, {0, 0, 0}, true, false, "Win State"},    // the instant-action result screen
               {1, 4, {1, 0, 0}, false, true, "Pilot State"},  // the menu reopens training
               {1, 3, {1, 0, 0}, false, false, "Main State"},
               // The replay is asked for; the Core state (none here) would take it.
               {3, 1, {0, 1, 0}, false, false, "Recorder"}};
  const fs::path top = fs::current_path();
  ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
  gametest::prepareRunTree("run");
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/dlgPause.qrd", "run/data/common/qrdr/dlgPause.qrd",
                fs::copy_options::overwrite_existing);
  fs::current_path("run/bin");
  const std::string events = fs::absolute("events.log").string();
  for (const auto& c : cases) {
    SetPilotRecord(true, c.kind);
    // Each case starts without the previous log, so its counts are its own.
    fs::remove(events);
    EventLogOpenFile(events);
    QuitScript s;
    s.command = c.command;
    s.endsIn = c.endsIn;
    plTimeSetManual(true);
    EXPECT_EQ(gametest::run(pauseThenCommand, &s), 0);
    plTimeSetManual(false);
    EventLogOpenFile("");
    EXPECT_EQ(s.stage, 3) << "kind " << c.kind;
    const ExitsTaken got = exitsIn(events);
    EXPECT_EQ(got.unloads, c.exits.unloads) << "kind " << c.kind;
    EXPECT_EQ(got.rollBacks, c.exits.rollBacks) << "kind " << c.kind;
    EXPECT_EQ(got.replays, c.exits.replays) << "kind " << c.kind;
    EXPECT_EQ(Mission().restartRequested, c.exits.replays == 1) << "kind " << c.kind;
    // The request outlives the run, so it is cleared before another case or test can see it.
    Mission().restartRequested = false;
    const bool fade = std::find(s.tops.begin(), s.tops.end(), "Fade State") != s.tops.end();
    EXPECT_EQ(fade, c.fade) << "kind " << c.kind;
    // Quitting a training mission sets the return-to-training flag: the menu opens training
    // again by itself (and clears the flag).
    const bool training = std::find(s.tops.begin(), s.tops.end(), "Training State") != s.tops.end();
    EXPECT_EQ(training, c.training) << "kind " << c.kind;
    EXPECT_FALSE(s.returnToTraining) << "kind " << c.kind;
  }
  SetPilotRecord(false, -1);
  fs::current_path(top);
}

// A boxAt of 0 means that no box has been seen yet; later it holds the pass the click is timed
// from.
struct ExitScript {
  const MessageLog* messages = nullptr;
  uint64_t boxAt = 0;
  std::vector<std::string> tops;
};

// Escape goes down at pass 20 and up at 22. From the first pass in which the log holds a box, the
// pointer rests on its button, which is pressed two passes later and released after two more.
void escapeThenOk(uint64_t pass, void* ctx) {
  auto* s = static_cast<ExitScript*>(ctx);
  if (CQMechApp* app = qMechApp()) {
    CQGameState* top = app->GetTopState();
    const std::string name = top && top->GetName() ? top->GetName() : "";
    if (s->tops.empty() || s->tops.back() != name) s->tops.push_back(name);
  }
  if (pass > 600) plMsgPostQuit(0);
  if (pass == 20) plInScriptKey(0x01, true);
  if (pass == 22) plInScriptKey(0x01, false);
  if (!s->boxAt && !s->messages->Boxes().empty()) s->boxAt = pass;
  if (!s->boxAt) return;
  qInMouseSetScreenPos(172 + 30, 282 + 12);  // dlgMessage.qrd's OK
  if (pass == s->boxAt + 2) plInScriptMouseButton(0, true);
  if (pass == s->boxAt + 4) plInScriptMouseButton(0, false);
}

TEST(ShellInGame, EscapeAsksWithTheDialogBoxAndOkLeaves) {
  const fs::path top = fs::current_path();
  ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
  gametest::prepareRunTree("run");
  ASSERT_EQ(imgsample::writeSample("run/data"), 0);
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/fonts.qrd", "run/data/common/qrdr/fonts.qrd",
                fs::copy_options::overwrite_existing);
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/dlgMessage.qrd", "run/data/common/qrdr/dlgMessage.qrd",
                fs::copy_options::overwrite_existing);
  fs::current_path("run/bin");
  MessageLog messages;
  ExitScript s;
  s.messages = &messages;
  EXPECT_EQ(gametest::run(escapeThenOk, &s), 0);
  // The game's error log, where the platform's boxes would have gone.
  const std::string err = korv3test::readFile("korv3.err");
  fs::current_path(top);
  const std::vector<MessageLog::Box> boxes = messages.Boxes();
  // Escape is held for two passes but must ask only once.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you really want to leave the game?");
  EXPECT_FALSE(err.empty()) << "the game kept its error log";
  EXPECT_TRUE(korv3test::platformBoxes(err).empty()) << err;  // the game's own box, not the platform's
  // The size is checked first because the next line reads the last entry but one.
  ASSERT_GE(s.tops.size(), 2u);
  EXPECT_EQ(s.tops[s.tops.size() - 2], "Main State");
  EXPECT_EQ(s.tops.back(), "Exit State");
}

}  // namespace
