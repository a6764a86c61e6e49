// The controls configuration screen on scripted input (keyboard, mouse and a joystick): moving a
// key from its owner with consent only, captures and their Escape, joystick buttons against
// joystick axes, axis capture and assignment, the mouse column's click guard, NEXT/PREV, and
// the key-map files of the per-user directory.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/axes.h"
#include "common/commands.h"
#include "common/options.h"
#include "core/plRegistry.h"
#include "core/plText.h"
#include "gameRun.h"
#include "qSettings.h"
#include "shell/controlsScreen.h"
#include "shell/controlsScreenAsk.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// One question as the screen put it. The texts are copied into strings, so a test can read them
// after the asking call has returned.
struct Asked {
  int caption, text;
  std::string a, b, c;
};
std::vector<Asked> gAsked;
// What the next questions get: 1 consents and, in the cases below, 2 refuses. SetUp puts it back
// to 1, so a test that needs a refusal sets it first.
int gAnswer = 1;
// Hooked in as gControlsScreenAsk, it answers at once instead of showing a box. A null text is
// stored as "", since building a std::string from null is undefined.
int ask(int caption, int text, const char* a, const char* b, const char* c) {
  gAsked.push_back({caption, text, a ? a : "", b ? b : "", c ? c : ""});
  return gAnswer;
}

// Reads in binary mode, so two files compare byte for byte, line ends included. A file that cannot
// be opened gives "", so check that it exists before comparing.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the whole screen for each case on a scripted joystick and fresh copies of the sample
// data. Tests drive it through d, calling its methods directly or sending scripted input through
// tick().
class ControlsScreenTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    // A joystick with six axes and ten buttons, plugged in (the next poll finds it).
    plJoyScriptDevice stick;
    stick.axes = 6;
    stick.buttons = 10;
    plInScriptJoyAttach(stick);
    qInPoll(0);
    const std::string source = KORV3_SOURCE_DIR;
    for (const char* f : {"detail.qrd", "dlgOptions.qrd"})
      fs::copy_file(source + "/data/sample/" + f, f, fs::copy_options::overwrite_existing);
    gametest::setInstallOptions(0xFF00);
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    // A fatal failure here leaves SetUp and skips the test body, but gtest still runs TearDown,
    // which must therefore cope with a state that was never made.
    ASSERT_NE(qInCmdMapInit(CMD_COUNT, nullptr), nullptr);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    gAsked.clear();
    gAnswer = 1;
    // The guard is a global that outlives the screen. Frames left over from an earlier case would
    // make the mouse column ignore this one's first clicks.
    gControlsMouseGuard = 0;
    gControlsScreenAsk = ask;
    state = std::make_unique<CControlsConfigureState>();
    // A plain pointer to the dialog the state hands out: it is not deleted here and is for use
    // only while state lives.
    d = state->Screen();
    ASSERT_TRUE(d->loaded);
  }
  void TearDown() override {
    // The state goes first, while the question hook and the options it was built on are still in
    // place.
    state.reset();
    gControlsScreenAsk = nullptr;
    OptionsShutdown();
    // What the screens stored stays out of the next case of this process.
    for (plRegScope scope : {PL_REG_USER, PL_REG_MACHINE}) fs::remove(plRegFilePath(scope));
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing out of TearDown.
    fs::remove_all(plUserDir() + "keys", ec);
    DialogScreenTest::TearDown();
    plInScriptJoyDetach();
  }
  // Shows the group of the command and selects its row; the row.
  int show(const char* name) {
    // Goes through the groups, refilling the rows for each, until a row holds the command, and
    // returns with that group still shown. A row number therefore holds only until the next Refill
    // of another group. On a miss ADD_FAILURE does not stop the test, and the caller gets -1.
    const int cmd = CmdFindByName(name);
    for (int g = 0; g < CmdGroupCount(); ++g) {
      // The group control and the rows are set together, because tests later refill with
      // d->Group() and expect the same rows.
      d->groups.SelectValue(g);
      d->Refill(g);
      for (int r = 0; r < d->RowCount(); ++r)
        if (d->CommandAt(r) == cmd) {
          d->SelectCommand(r);
          return r;
        }
    }
    ADD_FAILURE() << name << " is not listed";
    return -1;
  }
  // One frame: the poll comes first so that Update sees the input scripted just before the call.
  void tick() {
    qInPoll(0);
    d->Update(0.02f);
  }
  // The key is down for exactly one tick. Its release is only scripted here, and the next poll
  // picks it up.
  void key(int scan) {
    plInScriptKey(scan, true);
    tick();
    plInScriptKey(scan, false);
  }
  std::unique_ptr<CControlsConfigureState> state;
  CControlsConfigDialog* d = nullptr;
};

TEST_F(ControlsScreenTest, AKeyOfAnotherCommandMovesOnlyWithConsent) {
  const int other = CmdFindByName("CMD_THROTTLE_UP");
  const int k = qInCmdGetKeyA(other);
  // Key 0 means no key and would move without a question, so the test needs a real one.
  ASSERT_NE(k, 0);
  const int row = show("CMD_THROTTLE1");
  const int cmd = d->CommandAt(row);
  ASSERT_NE(cmd, other);
  // A refusal must leave everything as it was: the owner keeps the key, nothing counts as modified
  // and no capture stays open.
  gAnswer = 2;
  EXPECT_FALSE(d->AssignKeyA(k, row));
  EXPECT_EQ(qInCmdForKeyA(k), other);
  EXPECT_FALSE(d->modified);
  EXPECT_EQ(d->capture, 0);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].caption, 3879);
  EXPECT_EQ(gAsked[0].text, 3880);
  for (const std::string* s : {&gAsked[0].a, &gAsked[0].b, &gAsked[0].c}) EXPECT_LE(s->size(), 40u);
  gAnswer = 1;
  EXPECT_TRUE(d->AssignKeyA(k, row));
  EXPECT_EQ(qInCmdForKeyA(k), cmd);
  // The key is taken from its former owner, whose first key becomes 0, so that it does not work
  // two commands.
  EXPECT_EQ(qInCmdGetKeyA(other), 0);
  EXPECT_TRUE(d->modified);
  // A key that is no one's asks nothing.
  gAsked.clear();
  const int free = 0x58;  // F12
  // Checked only if F12 is free in both key columns, as a key held by another command in either
  // one may bring up the question.
  if (!qInCmdForKeyA(free) && !qInCmdForKeyB(free)) {
    EXPECT_TRUE(d->AssignKeyB(free, row));
    EXPECT_TRUE(gAsked.empty());
    EXPECT_EQ(qInCmdGetKeyB(cmd), free);
  }
}

TEST_F(ControlsScreenTest, EscapeWhileCapturingChangesNothing) {
  const int row = show("CMD_THROTTLE1");
  const int cmd = d->CommandAt(row);
  const int before = qInCmdGetKeyA(cmd);
  d->ColumnLeftClick(CControlsConfigDialog::kKeyA);
  EXPECT_EQ(d->capture, CControlsConfigDialog::kCaptureKeyA);
  EXPECT_TRUE(d->lists[CControlsConfigDialog::kKeyA].IsChecked());
  // Scan code 1 is Escape. It ends the capture and is not itself bound.
  key(1);
  EXPECT_EQ(d->capture, 0);
  EXPECT_EQ(qInCmdGetKeyA(cmd), before);
  EXPECT_FALSE(d->modified);
  EXPECT_FALSE(d->lists[CControlsConfigDialog::kKeyA].IsChecked());
  // A key pressed while capturing is bound.
  d->ColumnLeftClick(CControlsConfigDialog::kKeyA);
  key(0x58);
  EXPECT_EQ(qInCmdGetKeyA(cmd), 0x58);
}

TEST_F(ControlsScreenTest, AJoystickButtonTakesTheCommandOffItsJoystickAxis) {
  AxisMapInit();
  const int row = show("CMD_THROTTLE_UP");
  const int record = d->SelectedAxisRecord();
  ASSERT_EQ(record, AXIS_THROTTLE);
  // Written straight into the map, behind the screen's back, so the rows must be refilled before
  // the joystick column can show the axis. Source 3 is the axis with index 2, shown with a "Z".
  AxisMapGet().record[record].source = 3;
  d->Refill(d->Group());
  d->SelectCommand(row);
  EXPECT_NE(d->lists[CControlsConfigDialog::kJoy].items[static_cast<size_t>(row)].name.find("Z"), std::string::npos);
  ASSERT_TRUE(d->AssignJoyButton(7, row));
  EXPECT_EQ(AxisMapGet().record[record].source, 0);
  // A binding made by hand switches the automatic defaults off; a reset switches them on again.
  EXPECT_EQ(AxisMapGet().autoDefaults, 0);
  EXPECT_EQ(qInCmdForJoyButton(7), d->CommandAt(row));
}

TEST_F(ControlsScreenTest, MovingALeverWhileCapturingTheJoystickOpensTheAxisPopup) {
  show("CMD_THROTTLE_UP");
  // The lever is put near one end and polled before the capture starts, so this is its resting
  // position. The first tick of the capture sees no movement and goes on waiting; the swing from
  // -20000 to 20000 then ends it.
  plInScriptJoyAxis(2, -20000);
  tick();
  d->ColumnLeftClick(CControlsConfigDialog::kJoy);
  tick();
  EXPECT_EQ(d->capture, CControlsConfigDialog::kCaptureJoy);
  plInScriptJoyAxis(2, 20000);
  tick();
  EXPECT_EQ(d->capture, 0);
  // Sources count joystick axes from 1, so axis 2 is source 3; source 0 means unbound.
  EXPECT_EQ(d->axisPopup->source, 3);
  EXPECT_EQ(d->axisPopup->record, AXIS_THROTTLE);
}

TEST_F(ControlsScreenTest, MouseXForThrottleAsksAndLeavesTwistUnbound) {
  AxisMapInitMouse();
  ASSERT_EQ(AxisMapGet().record[AXIS_TWIST].source, AXIS_SOURCE_MOUSE_X);
  show("CMD_THROTTLE_UP");
  // Refused first: twist keeps mouse X and throttle does not get it. The same call with answer 1
  // then moves it, which makes two questions in all.
  gAnswer = 2;
  d->AssignAxis(AXIS_SOURCE_MOUSE_X, 1.0f, 0.0f);
  EXPECT_EQ(AxisMapGet().record[AXIS_TWIST].source, AXIS_SOURCE_MOUSE_X);
  EXPECT_NE(AxisMapGet().record[AXIS_THROTTLE].source, AXIS_SOURCE_MOUSE_X);
  gAnswer = 1;
  d->AssignAxis(AXIS_SOURCE_MOUSE_X, 1.0f, 0.0f);
  ASSERT_EQ(gAsked.size(), 2u);
  EXPECT_EQ(gAsked[1].caption, 4022);
  EXPECT_EQ(gAsked[1].text, 4023);
  // The second text names the axis that holds the source now, the third the one that is to get it.
  EXPECT_EQ(gAsked[1].b, "Twist");
  EXPECT_EQ(gAsked[1].c, "Throttle");
  EXPECT_EQ(AxisMapGet().record[AXIS_TWIST].source, 0);
  EXPECT_EQ(AxisMapGet().record[AXIS_THROTTLE].source, AXIS_SOURCE_MOUSE_X);
}

TEST_F(ControlsScreenTest, OkInTheAxisPopupMakesThePresentPositionReadZero) {
  show("CMD_THROTTLE_UP");
  plInScriptJoyAxis(2, 0);  // the lever at its midpoint
  tick();
  CAssignAxisPopupState& popup = *d->axisPopup;
  // Record and source are filled in by hand, as the joystick capture would do, and must be set
  // before Enter, which passes the source on to the dialog.
  popup.record = AXIS_THROTTLE;
  popup.source = 3;
  ASSERT_EQ(popup.Enter(), 1);
  EXPECT_EQ(popup.Screen()->Source(), 3);
  // Inversion is switched off so that the slope can be expected to be 1.
  popup.Screen()->invert.SetChecked(0);
  popup.Screen()->OnCommand(CAssignAxisDialog::kOk, 1, 0);
  popup.Exit();
  const AxisRecord& r = AxisMapGet().record[AXIS_THROTTLE];
  EXPECT_EQ(r.source, 3);
  EXPECT_FLOAT_EQ(r.slope, 1.0f);
  // Read through AxisGetValue with the live joystick state, so the check covers the value the game
  // gets and not just the stored record.
  EXPECT_NEAR(AxisGetValue(AXIS_THROTTLE, qInJoyGetState(), nullptr), 0.0f, 1e-4f);
}

TEST_F(ControlsScreenTest, TheMouseColumnIgnoresClicksForTenFramesAfterABinding) {
  const int row = show("CMD_THROTTLE1");
  d->ColumnLeftClick(CControlsConfigDialog::kMouse);
  plInScriptMouseButton(1, true);  // the right button, held over two frames
  tick();
  tick();
  plInScriptMouseButton(1, false);
  // Stored buttons count from 1: scripted button 1 becomes 2.
  EXPECT_EQ(qInCmdGetMouseButton(d->CommandAt(row)), 2);
  EXPECT_EQ(gControlsMouseGuard, 10);
  // Each tick takes one off the guard. The click at f = 9 still meets a guard of 1 and is ignored;
  // the tenth tick brings it to 0, and the click after the loop starts a capture.
  for (int f = 0; f < 10; ++f) {
    d->ColumnLeftClick(CControlsConfigDialog::kMouse);
    EXPECT_EQ(d->capture, 0) << f;
    tick();
  }
  d->ColumnLeftClick(CControlsConfigDialog::kMouse);
  EXPECT_EQ(d->capture, CControlsConfigDialog::kCaptureMouse);
}

TEST_F(ControlsScreenTest, NextIsOffOnTheLastRowAndPrevOnTheFirst) {
  d->Refill(0);
  const int n = d->RowCount();
  ASSERT_GT(n, 1);
  EXPECT_EQ(d->prev.enabled, 0);
  EXPECT_EQ(d->next.enabled, 1);
  // From row 0, n - 1 steps reach the last row. The three further steps must leave the selection
  // there.
  for (int i = 0; i < n + 2; ++i) d->MoveSelection(1);
  EXPECT_EQ(d->selectedRow, n - 1);
  EXPECT_EQ(d->next.enabled, 0);
  EXPECT_EQ(d->prev.enabled, 1);
  // Every column shows the same row.
  for (const CBindingList& l : d->lists) EXPECT_EQ(l.selection, n - 1);
}

TEST_F(ControlsScreenTest, AKeyMapIsSavedListedAndLoadedBack) {
  const int row = show("CMD_THROTTLE1");
  const int cmd = d->CommandAt(row);
  ASSERT_TRUE(d->AssignKeyB(0x57, row));  // F11
  EXPECT_NE(d->fileNameText.find(" *"), std::string::npos);
  // The last argument chooses the direction: true saves, false loads.
  d->SaveOrLoadKeyMap("mine", true);
  EXPECT_STREQ(OptionsGetActiveKeyMap(), "keys\\mine.qrd");
  EXPECT_FALSE(d->modified);
  EXPECT_EQ(d->fileNameText.find('*'), std::string::npos);
  EXPECT_NE(d->fileNameText.find("mine"), std::string::npos);
  const std::string saved = KeyMapPath("mine");
  ASSERT_TRUE(fs::exists(saved));
  // Writes the present bindings a second time by the plain writer. Equal bytes show that the
  // screen saved the same map.
  ASSERT_TRUE(KeyMapWrite("copy.qrd"));
  EXPECT_EQ(slurp(saved), slurp("copy.qrd"));
  // The pop-up lists it.
  CLoadSavePopupState& popup = *d->loadSavePopup;
  popup.save = false;
  ASSERT_EQ(popup.Enter(), 1);
  // The name field opens with the active key map's name, without its folder or extension.
  EXPECT_STREQ(popup.Screen()->edit.GetText(), "mine");
  bool listed = false;
  for (const ListItem& i : popup.Screen()->files.items) listed = listed || i.name == "mine";
  EXPECT_TRUE(listed);
  popup.Exit();
  // A change, then loading the file brings the saved binding back.
  ASSERT_TRUE(d->AssignKeyB(0, row));
  EXPECT_EQ(qInCmdGetKeyB(cmd), 0);
  d->SaveOrLoadKeyMap("mine", false);
  EXPECT_EQ(qInCmdGetKeyB(cmd), 0x57);
  // CANCEL after a change reads the active file again.
  ASSERT_TRUE(d->AssignKeyB(0, row));
  d->OnCommand(CControlsConfigDialog::kCancel, 1, 0);
  EXPECT_EQ(qInCmdGetKeyB(cmd), 0x57);
  EXPECT_FALSE(d->modified);
}

// Names in keys\*.qrd are the player's: shown as typed ("%" too) and cut to the row.
TEST_F(ControlsScreenTest, KeyMapNamesShowAsTypedAndAreCutToTheRow) {
  if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts to measure text with";
  const std::string longName = "W" + std::string(60, 'W');
  // The name "x" serves only to get the folder; no such file is made.
  fs::create_directories(fs::path(KeyMapPath("x")).parent_path());
  // The files are empty because only their names matter here. Used as a format string, "100%d"
  // would not come out as typed; 61 letters W are meant to be too wide for a row.
  for (const std::string& name : {std::string("100%d"), longName}) korv3test::writeFile(KeyMapPath(name.c_str()), "");
  CLoadSavePopupState& popup = *d->loadSavePopup;
  popup.save = false;
  ASSERT_EQ(popup.Enter(), 1);
  CListControl& files = popup.Screen()->files;
  ASSERT_NE(files.image, nullptr);
  // The width left for a name: the list's picture less the list's offset and the row's indent.
  const int room = files.image->width - files.listOffsetX - files.rowIndent;
  int seen = 0;
  for (const auto& row : files.rows) {
    // Hidden rows and rows with a negative itemIndex show no file, and the index must not be used
    // on items.
    if (row->IsHidden() || row->itemIndex < 0) continue;
    const std::string& name = files.items[static_cast<size_t>(row->itemIndex)].name;
    const std::string shown = row->GetText() ? row->GetText() : "";
    if (name == "100%d") {
      ++seen;
      EXPECT_EQ(shown, "100%d");
    } else if (name == longName) {
      ++seen;
      EXPECT_LT(shown.size(), name.size());
      // The cut text must be the beginning of the name.
      EXPECT_EQ(name.compare(0, shown.size(), shown), 0) << shown;
      EXPECT_LE(row->GetWidth(), room);
    }
  }
  // Without this count the test would pass even if neither name had a row.
  EXPECT_EQ(seen, 2);
  popup.Exit();
}

// Each pop-up stands on the window's picture as it opens: that picture is its dialog's
// background, and what erases in it erases to that picture (a second opening takes a new one).
TEST_F(ControlsScreenTest, ThePopupsEraseToTheWindowsPictureUnderThem) {
  struct Popup {
    const char* name;
    CDialogState* state;
    CQTwoDDialog* dialog;
    // Points at the dialog's member, not at the picture, because each opening may put a new
    // picture there and the test must read the current one.
    Image* const* captured;
  } popups[] = {
      {"axis", d->axisPopup, d->axisPopup->Screen(), &d->axisPopup->Screen()->captured},
      {"key map", d->loadSavePopup, d->loadSavePopup->Screen(), &d->loadSavePopup->Screen()->captured},
  };
  for (const Popup& p : popups) {
    for (int opening = 0; opening < 2; ++opening) {
      ASSERT_EQ(p.state->Enter(), 1) << p.name;
      ASSERT_NE(*p.captured, nullptr) << p.name;
      EXPECT_EQ(p.dialog->backgroundImage, *p.captured) << p.name;
      int erasing = 0;
      // Walks the dialog's linked elements. Those without a background erase nothing and are
      // passed over.
      for (CQTwoDElement* e = p.dialog->head; e; e = e->next)
        if (e->background) {
          ++erasing;
          EXPECT_EQ(e->background, *p.captured) << p.name;
        }
      EXPECT_GT(erasing, 0) << p.name;
      frame(*p.dialog, 630, 470);
      p.state->Exit();
    }
  }
}

TEST_F(ControlsScreenTest, AcceptAfterAChangeAsksToSave) {
  const int row = show("CMD_THROTTLE1");
  d->OnCommand(CControlsConfigDialog::kAccept, 1, 0);
  EXPECT_TRUE(gAsked.empty());
  ASSERT_TRUE(d->AssignKeyB(0x57, row));
  // Binding F11 may itself have asked about its owner; only the question from Accept is to be
  // counted.
  gAsked.clear();
  gAnswer = 2;
  d->OnCommand(CControlsConfigDialog::kAccept, 1, 0);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].caption, 4020);
  EXPECT_EQ(gAsked[0].text, 4021);
  EXPECT_EQ(qInCmdGetKeyB(d->CommandAt(row)), 0x57);  // kept for the run
}

TEST_F(ControlsScreenTest, AResetWritesTheDefaultMapAndSetsTheJoystickOption) {
  const struct {
    int button;
    int joystick;
  } cases[] = {{CControlsConfigDialog::kResetMouse, 0}, {CControlsConfigDialog::kResetJoystick, 1}};
  for (const auto& c : cases) {
    const int row = show("CMD_THROTTLE1");
    ASSERT_TRUE(d->AssignKeyB(0x57, row));
    d->OnCommand(c.button, 1, 0);
    EXPECT_EQ(OptionsGetUseJoystick(), c.joystick);
    EXPECT_EQ(AxisMapGet().autoDefaults, 1);
    EXPECT_FALSE(d->modified);
    const std::string name = std::string("keys\\") + qLocGetString(4032) + ".qrd";
    EXPECT_EQ(OptionsGetActiveKeyMap(), name);
    // KeyMapPath is given the name with its folder and extension here, and the bare "mine"
    // elsewhere.
    EXPECT_TRUE(fs::exists(KeyMapPath(name.c_str())));
    // The binding made above must be gone, which shows that the reset replaced the bindings and
    // not just the active file's name.
    EXPECT_NE(qInCmdGetKeyB(CmdFindByName("CMD_THROTTLE1")), 0x57);
  }
}

TEST_F(ControlsScreenTest, TheControlsScreenDrawsAsItsReference) {
  // Starts from black, so nothing drawn earlier can show up in the comparison.
  clear(rgb(0, 0, 0));
  d->Refill(0);
  ASSERT_EQ(state->Enter(), 1);
  frame(*d, 630, 470);
  frame(*d, 630, 470);
  // Without outline fonts the frames are still drawn, but the comparison is left out. An empty
  // result from picture means a match.
  if (plTextAvailable()) {
    EXPECT_EQ(picture("controls.ppm"), "");
  }
  state->Exit();
}

}  // namespace
