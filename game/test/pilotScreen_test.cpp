// The pilot screen over the sample dialog file and a pilot folder of the test's own: a first
// start with no pilots, names typed into the edit bar, deleting with and without the player's
// yes, the training scenarios, and the entry states around the screen.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "core/plCore.h"
#include "input/plInput.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qFMV.h"
#include "qInput.h"
#include "qSave.h"
#include "qSettings.h"
#include "shell/app.h"
#include "shell/entryStates.h"
#include "shell/pilotDeleteQuestion.h"
#include "shell/pilotScreen.h"
#include "shell/states.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// Gives each test a pilot folder and settings of its own. The set-up order matters: the settings
// store exists before the options that live in it, and the home folder is redirected before the
// save system starts.
class PilotScreenTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    home_ = (fs::current_path() / "home").string();
    // The value is copied into a string, since the pointer from getenv may no longer hold after
    // setenv.
    if (const char* old = std::getenv("KORV3_HOME")) oldHome_ = old;
    // From here on pilots are written below the test's directory, so the player's own files stay
    // untouched.
    setenv("KORV3_HOME", home_.c_str(), 1);
    qSaveInit();
    plMkdirs(PilotGamesDirectory().c_str());
  }
  void TearDown() override {
    // The question is a global function that may hold references to a finished test's local
    // variables, so it must not outlive that test.
    gPilotDeleteQuestion = nullptr;
    // The current pilot points into the profile list, so it is cleared before the profiles are
    // freed.
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    qSaveTerm();
    // An empty string stands for a variable that was not set before the test, which is then
    // removed again.
    oldHome_.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", oldHome_.c_str(), 1);
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  // Types the text into whatever field holds the keyboard.
  static void type(const std::string& text) {
    for (char c : text) {
      // The scan code is the same for every letter, because the edit bar takes the character
      // passed along with it. Press and release are polled separately, so a doubled letter such as
      // the one in "Ann" arrives as two key strokes.
      plInScriptKey(0x1E, true, c);
      qInPoll(0);
      plInScriptKey(0x1E, false);
      qInPoll(0);
    }
  }
  // Presses and releases one key. The text is given only for keys that also produce a character,
  // such as Enter or Backspace.
  static void key(int scan, char text = 0) {
    plInScriptKey(scan, true, text);
    qInPoll(0);
    plInScriptKey(scan, false);
    qInPoll(0);
  }
  std::string home_, oldHome_;
};

TEST_F(PilotScreenTest, WithoutPilotsTheNameBarHasTheKeyboardAndEscapeLeaves) {
  CPilotState state;
  // The mode is set before Enter, and the screen is already loaded at that point.
  state.SetMode(PILOT_RECORD_CAMPAIGN);
  ASSERT_TRUE(state.Screen()->loaded);
  ASSERT_EQ(state.Enter(), 1);
  CPilotDialog* d = state.Screen();
  EXPECT_TRUE(d->editBar.HasFocus());
  EXPECT_TRUE(d->editingNew);
  // With nothing typed, Escape gives up the keyboard and creates no pilot.
  key(1, 27);  // Esc on an empty name
  EXPECT_FALSE(d->editBar.HasFocus());
  EXPECT_EQ(GetCurrentPilot(), nullptr);
  // The state is left here, while the profiles its screen points to still exist; TearDown frees
  // them later.
  state.Exit();
}

TEST_F(PilotScreenTest, NamesKeepFifteenCharactersAndNoneOfTheForbiddenOnes) {
  CPilotState state;
  state.SetMode(PILOT_RECORD_CAMPAIGN);
  ASSERT_EQ(state.Enter(), 1);
  CPilotDialog* d = state.Screen();
  // Ten of these characters are refused, the tab among them. That leaves "Ann" and fifteen
  // letters, 18 in all, so the last three, n, o and p, no longer fit.
  type("Ann:|\\<>/?\"*\tBcdefghijklmnop");
  EXPECT_STREQ(d->editBar.GetText(), "AnnBcdefghijklm") << "15 characters, none of the ten refused ones";
  // Enter creates the pilot and selects its row.
  key(28, '\r');
  ASSERT_EQ(PilotProfileList().size(), 1u);
  EXPECT_STREQ(PilotProfileList()[0]->Name(), "AnnBcdefghijklm");
  EXPECT_EQ(d->selected, PilotProfileList()[0]);
  EXPECT_EQ(d->pilotList.ItemCount(), 1);
  // ACCEPT makes the pilot current.
  d->OnCommand(CPilotDialog::kAccept, 1, 0);
  EXPECT_EQ(GetCurrentPilot(), PilotProfileList()[0]);
  state.Exit();
}

// Pilots saved by an earlier run are listed when the screen opens; a file that is no pilot
// file is kept aside and named for the screen's message box, and the others load.
TEST_F(PilotScreenTest, SavedPilotsAreListedAndAnUnreadableFileIsNamed) {
  // The game is put straight into the profile's list, and its saved-game file is written as well,
  // since a filed game without one would not be kept.
  CPilotProfile* ann = PilotProfileCreate("Ann");
  const_cast<std::vector<CCampaignRecord*>&>(ann->Campaigns()).push_back(new CCampaignRecord(ann, 1, 2));
  korv3test::writeFile(PilotSavedGamePath("Ann", 1, 2), "saved");  // a filed game keeps its saved game
  // Ann is saved again after the game was added. Bob needs no such call, because creating a
  // profile already writes its file.
  ASSERT_TRUE(ann->SaveFile());
  PilotProfileCreate("Bob");
  // Dropping the profiles from memory stands for a new run of the program: whatever the screen
  // lists must now come from the files.
  PilotProfileFreeAll();
  korv3test::writeFile(PilotDirectory() + "Cid.kv3", "");
  ASSERT_TRUE(PilotProfileList().empty());
  CPilotState state;
  state.SetMode(PILOT_RECORD_CAMPAIGN);
  ASSERT_EQ(state.Enter(), 1);
  CPilotDialog* d = state.Screen();
  // The empty third file takes no row, and it does not stop the other two from loading.
  ASSERT_EQ(d->pilotList.ItemCount(), 2);
  EXPECT_STREQ(PilotProfileList()[0]->Name(), "Ann");
  EXPECT_STREQ(PilotProfileList()[1]->Name(), "Bob");
  EXPECT_FALSE(d->editingNew) << "pilots exist: no name bar waiting";
  ASSERT_NE(d->selected, nullptr);
  EXPECT_STREQ(d->selected->Name(), "Ann");
  EXPECT_EQ(d->gameList.ItemCount(), 2) << "the new game and the filed one";
  ASSERT_EQ(d->problems.size(), 1u);
  // The message has to give both the full path and the reason, here that the file is empty.
  EXPECT_NE(d->problems[0].find(PilotDirectory() + "Cid.kv3"), std::string::npos) << d->problems[0];
  EXPECT_NE(d->problems[0].find("empty"), std::string::npos) << d->problems[0];
  EXPECT_TRUE(fs::exists(PilotDirectory() + "Cid.kv3.damaged"));
  // A new pilot typed with a saved name selects that pilot.
  d->problems.clear();
  d->editBar.SetText("Bob");
  // The entry is handed to the screen directly, without key strokes. Because the name exists, the
  // list stays at two pilots and no second Bob appears.
  d->EditEntered(false);
  ASSERT_NE(d->selected, nullptr);
  EXPECT_STREQ(d->selected->Name(), "Bob");
  EXPECT_EQ(PilotProfileList().size(), 2u);
  state.Exit();
}

TEST_F(PilotScreenTest, ADeleteTakesRowAndFilesOnlyWithTheYesAndClearsTheSelection) {
  CPilotProfile* ann = PilotProfileCreate("Ann");
  PilotProfileCreate("Bob");
  // The path is copied now, because the profile must not be used once the delete has gone through.
  const std::string annFile = ann->FileName();
  ASSERT_TRUE(fs::exists(annFile));
  // The current pilot is the one selected when the screen opens, so the delete below concerns Ann.
  SetCurrentPilot(ann);
  CPilotState state;
  state.SetMode(PILOT_RECORD_CAMPAIGN);
  ASSERT_EQ(state.Enter(), 1);
  CPilotDialog* d = state.Screen();
  ASSERT_EQ(d->selected, ann);
  std::vector<std::string> asked;
  int answer = 2;
  // The answer is captured by reference, so changing the variable changes the next reply: 2
  // refuses and 1 agrees.
  gPilotDeleteQuestion = [&](const char* name) {
    asked.emplace_back(name);
    return answer;
  };
  // The question is asked with the pilot's name, and after a refusal both the row and the file are
  // still there.
  d->OnCommand(CPilotDialog::kDelete, 1, 0);
  EXPECT_EQ(asked, (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(d->pilotList.ItemCount(), 2);
  EXPECT_TRUE(fs::exists(annFile));
  answer = 1;
  d->OnCommand(CPilotDialog::kDelete, 1, 0);
  EXPECT_EQ(d->pilotList.ItemCount(), 1);
  EXPECT_FALSE(fs::exists(annFile));
  // Selected and current are separate things: Bob becomes selected, but nobody is current until a
  // pilot is accepted.
  EXPECT_EQ(GetCurrentPilot(), nullptr) << "the deleted pilot is no longer current";
  EXPECT_NE(d->selected, nullptr);
  EXPECT_STREQ(d->selected->Name(), "Bob") << "the first row is selected in its place";
  state.Exit();
}

TEST_F(PilotScreenTest, CtrlRRenamesTheSelectedPilot) {
  PilotProfileCreate("Ann");
  CPilotState state;
  state.SetMode(PILOT_RECORD_CAMPAIGN);
  ASSERT_EQ(state.Enter(), 1);
  CPilotDialog* d = state.Screen();
  plInScriptKey(0x1D, true);  // Ctrl
  plInScriptKey(19, true);    // R
  qInPoll(0);
  // The screen looks for Ctrl+R in its update, so this call has to fall between the press and the
  // release of the keys.
  d->Update(0.02f);
  plInScriptKey(19, false);
  plInScriptKey(0x1D, false);
  qInPoll(0);
  ASSERT_TRUE(d->renaming);
  EXPECT_TRUE(d->renameBar.HasFocus());
  // The rename bar starts with the old name, so three backspaces are needed to remove "Ann".
  for (int i = 0; i < 3; ++i) key(14, '\b');
  type("Cat");
  key(28, '\r');
  EXPECT_FALSE(d->renaming);
  // Still one pilot: the profile was renamed and not copied.
  ASSERT_EQ(PilotProfileList().size(), 1u);
  EXPECT_STREQ(PilotProfileList()[0]->Name(), "Cat");
  state.Exit();
}

TEST_F(PilotScreenTest, TrainingOpensOnTheFirstScenarioNotPassed) {
  CPilotProfile* ann = PilotProfileCreate("Ann");
  // Scenarios count from 1 and rows from 0. With 1 and 2 passed, the first open one is scenario 3
  // in row 2, and the description list follows the same row.
  ann->Training()->MarkPassed(1);
  ann->Training()->MarkPassed(2);
  SetCurrentPilot(ann);
  CPilotState state;
  state.SetMode(PILOT_RECORD_TRAINING);
  ASSERT_EQ(state.Enter(), 1);
  CPilotDialog* d = state.Screen();
  EXPECT_TRUE(d->gameList.IsHidden());
  EXPECT_FALSE(d->scenarioList.IsHidden());
  EXPECT_EQ(d->scenarioList.GetSelection(), 2);
  EXPECT_EQ(d->scenarioDesc.GetSelection(), 2);
  EXPECT_EQ(ann->Training()->scenario, 3);
  state.Exit();
}

TEST_F(PilotScreenTest, AnOlderCampaignGameChosenIsTheOneContinued) {
  CPilotProfile* ann = PilotProfileCreate("Ann");
  // Called for its effect: it gives the pilot a first campaign game, which the next line then
  // carries on from.
  ann->GetRecord(PILOT_RECORD_CAMPAIGN);
  ann->SaveProgress(true);  // mission 1 won: the game at mission 2 is filed after it
  ASSERT_EQ(ann->Campaigns().size(), 2u);
  SetCurrentPilot(ann);
  CPilotState state;
  state.SetMode(PILOT_RECORD_CAMPAIGN);
  ASSERT_EQ(state.Enter(), 1);
  CPilotDialog* d = state.Screen();
  EXPECT_EQ(d->gameList.GetSelection(), 1) << "the newest game is offered first";
  EXPECT_EQ(ann->CurrentRecord(), ann->Campaigns()[1]);
  // The last step goes back to row 0, so the older game is chosen after the newer one and is still
  // current for the check that follows.
  const struct { int row; } rows[] = {{0}, {1}, {0}};
  for (const auto& r : rows) {
    d->gameList.SetSelection(r.row);
    EXPECT_EQ(ann->CurrentRecord(), ann->Campaigns()[static_cast<size_t>(r.row)]) << r.row;
  }
  EXPECT_EQ(ann->CurrentRecord()->GetMission(), 1) << "the older game, at mission 1";
  state.Exit();
}

// The application's queue of state commands, read as "push Pilot State", "pop 1", ...
class PilotApp : public CQMechApp {
 public:
  // Turns the waiting commands into text and empties the queue, so each call shows only what was
  // added since the last one. Nothing here carries the commands out, which is why the tests call
  // Resume and Frame themselves.
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& c : queue_) {
      // A pop carries no state, and a state may have no name; both give an empty string.
      const std::string name = c->state && c->state->GetName() ? c->state->GetName() : "";
      out.push_back(c->op == Q_STATE_POP    ? "pop " + std::to_string(c->arg)
                    : c->op == Q_STATE_PUSH ? "push " + name
                                            : "switch " + name);
    }
    queue_.clear();
    return out;
  }
};

using PilotCommands = std::vector<std::string>;

class EntryStateTest : public PilotScreenTest {
 protected:
  void SetUp() override {
    PilotScreenTest::SetUp();
    // The entry states push this pilot screen. It belongs to the fixture, so TearDown takes the
    // pointer back before the object goes.
    SetEntryPilotState(&pilot);
    ann = PilotProfileCreate("Ann");
    SetCurrentPilot(ann);
  }
  void TearDown() override {
    SetEntryPilotState(nullptr);
    PilotScreenTest::TearDown();
  }
  PilotApp app;
  CPilotState pilot;
  CPilotProfile* ann = nullptr;
};

TEST_F(EntryStateTest, CancellingThePilotScreenReturnsToTheMenuAtOnce) {
  CCampaignState campaign;
  CTrainingState training;
  CActionState action;
  // The three entry states share one course: Enter pushes the pilot screen, and resuming with 3,
  // the cancel result, pops the state itself.
  for (CDialogState* s : std::initializer_list<CDialogState*>{&campaign, &training, &action}) {
    SCOPED_TRACE(s->GetName());
    ASSERT_EQ(s->Enter(), 1);
    EXPECT_EQ(app.Commands(), (PilotCommands{"push Pilot State"}));
    s->Resume(3);
    EXPECT_EQ(app.Commands(), (PilotCommands{"pop 1"}));
    s->Exit();
  }
  // Each state sets the screen's mode on entering, so the mode of the last one remains.
  EXPECT_EQ(pilot.Mode(), PILOT_RECORD_INSTANT_ACTION);
}

TEST_F(EntryStateTest, ANewCampaignPlaysItsIntroductionUnlessMoviesAreOff) {
  for (bool movies : {true, false}) {
    SCOPED_TRACE(movies ? "movies" : "-nofmv");
    app.playMovies_ = movies;
    ann->GetRecord(PILOT_RECORD_CAMPAIGN);
    // The count of requested movies runs on between the two rounds, so it starts from zero in
    // each.
    qFmvClearRequests();
    CCampaignState campaign;
    ASSERT_EQ(campaign.Enter(), 1);
    // Discards the push from Enter, so that the later check sees only the commands that start
    // loading.
    app.Commands();
    // The result 2 means a pilot was accepted. A movie is created and requested only if movies are
    // on.
    campaign.Resume(2);
    EXPECT_EQ(campaign.movie != nullptr, movies);
    EXPECT_EQ(qFmvRequestedCount(), movies ? 1 : 0);
    // No fmv.qrd here: the movie ends at its first update, and loading follows.
    campaign.Frame();
    EXPECT_EQ(campaign.movie, nullptr);
    EXPECT_EQ(app.Commands(), (PilotCommands{"pop 0", "switch Load State"}));
    // A further frame must not queue the load a second time.
    campaign.Frame();
    EXPECT_TRUE(app.Commands().empty()) << "once";
    campaign.Exit();
  }
}

TEST_F(EntryStateTest, TrainingMakesTheTrainingRecordCurrentAndLoads) {
  // The campaign record is made first, so that the change to the training record can be seen.
  ann->GetRecord(PILOT_RECORD_CAMPAIGN);
  CTrainingState training;
  ASSERT_EQ(training.Enter(), 1);
  EXPECT_EQ(pilot.Mode(), PILOT_RECORD_TRAINING);
  app.Commands();
  // Training has no introduction, so the commands to load are queued by Resume itself, with no
  // frame in between.
  training.Resume(2);
  ASSERT_NE(ann->CurrentRecord(), nullptr);
  EXPECT_EQ(ann->CurrentRecord()->GetKind(), PILOT_RECORD_TRAINING);
  EXPECT_EQ(app.Commands(), (PilotCommands{"pop 0", "switch Load State"}));
  training.Exit();
}

TEST_F(EntryStateTest, AfterAnInstantActionMissionTheActionStateSkipsThePilotScreenOnce) {
  CActionState action;
  // Stands for the return from a mission. Enter uses the flag up: the first time it makes the
  // instant action record current without the pilot screen, and the second time it pushes the
  // screen as usual.
  app.returnToActionOption_ = 1;
  ASSERT_EQ(action.Enter(), 1);
  EXPECT_TRUE(app.Commands().empty());
  EXPECT_EQ(ann->CurrentRecord()->GetKind(), PILOT_RECORD_INSTANT_ACTION);
  EXPECT_EQ(app.returnToActionOption_, 0);
  action.Exit();
  ASSERT_EQ(action.Enter(), 1);
  EXPECT_EQ(app.Commands(), (PilotCommands{"push Pilot State"}));
  action.Exit();
}

}  // namespace
