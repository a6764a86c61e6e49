// The pilot selection screen and its state.
#include "shell/pilotScreen.h"

#include <algorithm>
#include <cstdio>

#include "common/eventLog.h"
#include "common/msgBox.h"
#include "pilot/campaignMissions.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qError.h"
#include "qImage.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "shell/app.h"
#include "shell/pilotDeleteQuestion.h"

// Runs the pilot picker: a state makes its dialog once, and each entry that shows it loads the
// pilots, starts from the current one and refills the lists. A row chosen in a list goes through
// that list's SetSelection to the dialog, which changes the selected pilot, game or lesson. The
// shared filling flag cuts this path while code fills the lists, so it must be lowered before a
// selection that should count. CANCEL, ACCEPT, DELETE and a pilot selection first finish a name
// edit under way. Problems collected along the way wait in a list until the next Update shows
// them.
std::function<int(const char*)> gPilotDeleteQuestion;

namespace {

// Characters a pilot's name never holds (they would make a bad file name).
const char* const kRejected = ":|\\<>/?\"*\t";
constexpr int kNameBuffer = 16;  // 15 characters

// A missing string becomes an empty one, because std::string cannot be built from null.
std::string message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

// The record's headings by mode, the lessons' names, the lesson result's two lines and the
// font slots (of the screen's definition) they are drawn in.
constexpr int kActionCaption = 633, kTrainingCaption = 634, kCampaignCaption = 636, kMultiplayerCaption = 637;
// Indexed by lesson number minus one: lesson 3 has the name 548.
constexpr int kLessonNames[4] = {542, 546, 548, 550};
constexpr int kLessonPassed = 9960, kLessonNotPassed = 9961;
// Training's lesson texts: the room a line takes, the margin kept inside the record's panel and
// the screen's width the dialog is laid out for.
constexpr int kLineHeight = 16, kPanelMargin = 6, kScreenWidth = 640;
constexpr int kPassedFont = 14, kNotPassedFont = 15;

std::string formatted(int id, int a, int b = 0) {
  char text[256] = "";
  qLocFormat(text, sizeof text, id, a, b);
  return text;
}

void popState(int argument) {
  if (CQMechApp* app = qMechApp()) app->PopState(argument);
}

// The last lesson's result is told until the player leaves the picker.
void forgetLessonResult() {
  if (CQMechApp* app = qMechApp()) app->SetLessonResult(0, false);
}

}  // namespace

// An answerer replaces the box altogether and gets the name as given; only the box turns a null
// name into an empty one. DeletePilot goes ahead on 1 and on no other answer.
int PilotScreenAskDelete(const char* name) {
  if (gPilotDeleteQuestion) return gPilotDeleteQuestion(name);
  return GameMessageBox(1, 480, 3878, name ? name : "");
}

// ---- widgets ------------------------------------------------------------------------------------------

CPilotEditBox::CPilotEditBox(CPilotDialog* d, bool r) : dialog(d), rename(r) {
  SetMaxLength(kNameBuffer);
  buffer.SetRejectList(kRejected);
}

void CPilotEditBox::OnEnter() { dialog->EditEntered(rename); }
void CPilotEditBox::OnEscape() { dialog->EditCancelled(rename); }

// A click on the new-name box begins a new pilot. The rename box, or a rename under way, is left
// alone, so renaming and editingNew are not both set.
void CPilotEditBox::OnLeftUp() {
  CEditBox::OnLeftUp();
  if (rename || dialog->renaming) return;
  dialog->editingNew = true;
  SetFocus(1);
}

// The list takes the selection first, then the dialog hears of it. While filling is set only the
// list changes.
void CPilotList::SetSelection(int index) {
  CListControl::SetSelection(index);
  if (!dialog_->filling) dialog_->SelectPilot(index);
}

void CGameList::SetSelection(int index) {
  CListControl::SetSelection(index);
  if (!dialog_->filling) dialog_->SelectGame(index);
}

void CScenarioList::SetSelection(int index) {
  CCycleButton::SetSelection(index);
  if (!dialog_->filling) dialog_->SelectScenario(index);
}

// Positions are worked out from those the definition gave, not from the present ones, so a shorter
// description lets the lines move back up. With completeY 200, resultY 220 and both gaps 4, a
// description ending at 230 puts the completion at 234 and the result at 234 + 16 + 4 = 254; one
// ending at 196 gives 200 and 220 again.
void CPilotDialog::LayOutLesson() {
  if (scenarioDesc.normalLabels.empty() || scenarioComplete.normalLabels.empty()) return;
  const int descBottom = scenarioDesc.normalLabels.front()->GetY() + scenarioDesc.normalLabels.front()->GetHeight();
  const int complete = std::max(completeY, descBottom + completeGap);
  if (complete != scenarioComplete.y) scenarioComplete.SetPosition(scenarioComplete.x, complete);
  const int result = std::max(resultY, complete + kLineHeight + resultGap);
  if (result != lessonResult.y) {
    // A plain button leaves its labels where they were: they move with it here.
    for (CQTwoDLabel* l : lessonResult.normalLabels) l->SetPosition(l->GetX(), l->GetY() + result - lessonResult.y);
    // Set after the loop, which measures the labels' shift from the old lessonResult.y.
    lessonResult.SetPosition(lessonResult.x, result);
  }
}

// ---- dialog --------------------------------------------------------------------------------------------

CPilotDialog::CPilotDialog(CDialogState* state) : CQTwoDCommandDialog(state), state_(state) {
  renameBar.SetMaxLength(kNameBuffer);
  loaded = LoadFile("dialog.qrd", "PILOTDIALOG", 1);
  if (loaded) {
    BindPrimitive(&lines, "LINES");
    BindPrimitive(&lines2, "LINES2");
    BindButton(&cancel, "CANCEL");
    BindButton(&accept, "ACCEPT");
    BindButton(&pilotList, "PILOTLIST");
    BindButton(&gameList, "GAMELIST");
    BindButton(&editBar, "EDITBAR");
    BindButton(&renameBar, "RENAMEBAR");
    // These two buttons are built without an id, and OnCommand needs one to tell them apart.
    deleteButton.commandId = kDelete;
    renameButton.commandId = kRename;
    BindButton(&deleteButton, "DELETE");
    BindButton(&renameButton, "RENAME");
    BindButton(&scenarioList, "SCENARIO_LIST");
    BindButton(&scenarioDesc, "SCENARIO_DESC");
    BindButton(&scenarioComplete, "SCENARIO_COMPLETE");
    BindButton(&recordCaption, "RECORD_CAPTION");
    BindButton(&lessonResult, "LESSON_RESULT");
    completeY = scenarioComplete.y;
    resultY = lessonResult.y;
    // The gap is what remains between two tops after one line of text: tops at 180 and 200 leave
    // 20 - 16 = 4. Controls placed closer than a line give 0, not a negative gap.
    completeGap = std::max(0, scenarioComplete.y - scenarioDesc.y - kLineHeight);
    resultGap = std::max(0, lessonResult.y - scenarioComplete.y - kLineHeight);
    // The description and the last lesson's result wrap inside the record's panel (GAMELIST's,
    // in the same place in the other modes), its margin kept on the right; without a panel,
    // inside the screen.
    const int right = gameList.image && gameList.image->width > 0 ? gameList.x + gameList.image->width - kPanelMargin
                                                                  : kScreenWidth - kPanelMargin;
    // A panel at x 300 that is 320 wide puts the right edge at 614; without a panel it is 634.
    for (CQTwoDButton* b : {static_cast<CQTwoDButton*>(&scenarioDesc), &lessonResult}) {
      if (b->normalLabels.empty()) continue;
      CQTwoDLabel* label = b->normalLabels.front();
      // The box is at least one wide even if the label starts beyond the right edge, and its
      // height of 480 leaves room for the wrapped lines.
      const qTwoDRect box{label->GetX(), label->GetY(), std::max(label->GetX() + 1, right), label->GetY() + 480};
      label->SetLayoutRect(&box);
    }
  }
  // The edit boxes keep their limits whatever the definition says.
  editBar.SetMaxLength(kNameBuffer);
  renameBar.SetMaxLength(kNameBuffer);
  editBar.buffer.SetRejectList(kRejected);
  renameBar.buffer.SetRejectList(kRejected);
  renameBar.Hide();
  SetActive(1);
}

// The controls are members and are destroyed before the base part of the dialog, so each is
// removed from it here, after both edit boxes give up the focus. A control added to the class and
// bound needs a place in this list too.
CPilotDialog::~CPilotDialog() {
  editBar.SetFocus(0);
  renameBar.SetFocus(0);
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{
           &lines, &lines2, &cancel, &accept, &pilotList, &gameList, &editBar, &renameBar, &deleteButton, &renameButton,
           &scenarioList, &scenarioDesc, &scenarioComplete, &recordCaption, &lessonResult})
    Remove(e);
}

// The result depends on the selected pilot as well as on the mode, so SelectPilot and
// RefreshPilots call this again. It does not fill the lists; FillGameList does that.
void CPilotDialog::ApplyMode(int m) {
  mode = m;
  const bool training = mode == PILOT_RECORD_TRAINING;
  if (training) {
    gameList.Hide();
  } else {
    gameList.Show(-1.0f);
  }
  for (CCycleButton* c : {static_cast<CCycleButton*>(&scenarioList), &scenarioDesc, &scenarioComplete}) {
    if (training && selected)
      c->Show(-1.0f);
    else
      c->Hide();
  }
  // The heading says what the record lists in this mode.
  const int caption = mode == PILOT_RECORD_CAMPAIGN         ? kCampaignCaption
                      : mode == PILOT_RECORD_INSTANT_ACTION ? kActionCaption
                      : mode == PILOT_RECORD_MULTIPLAYER    ? kMultiplayerCaption
                      : training                            ? kTrainingCaption
                                                            : 0;
  // A mode outside these four gives caption 0, and the heading keeps its former text.
  if (!recordCaption.normalLabels.empty() && caption)
    recordCaption.normalLabels.front()->SetText(message(caption).c_str());
  // The lesson the current pilot has just played, passed (in the font of slot kPassedFont) or
  // not (kNotPassedFont): told on the picker he comes back to.
  const CQMechApp* app = qMechApp();
  const int lesson = app ? app->lessonResult_ : 0;
  const bool passed = app && app->lessonPassed_;
  // The result belongs to the current pilot, so it hides when another row is chosen and returns
  // with his. Lesson 0 means there is nothing to tell. Lesson 2 passed puts name 546 into string
  // 9960 and draws it in font slot 14.
  if (training && selected && selected == GetCurrentPilot() && lesson >= 1 && lesson <= 4 &&
      !lessonResult.normalLabels.empty()) {
    char text[256] = "";
    qLocFormat(text, sizeof text, passed ? kLessonPassed : kLessonNotPassed, message(kLessonNames[lesson - 1]).c_str());
    CQTwoDLabel* label = lessonResult.normalLabels.front();
    ApplyFont(label, passed ? kPassedFont : kNotPassedFont);
    label->SetText(text);
    lessonResult.Show(-1.0f);
  } else {
    lessonResult.Hide();
  }
}

// Rebuilds the record of the selected pilot for the present mode. Each way out has to lower
// filling again, or the player's later selections would be ignored.
void CPilotDialog::FillGameList() {
  filling = true;
  gameList.ClearItems();
  gameLines.clear();
  scenarioList.Clear();
  scenarioDesc.Clear();
  scenarioComplete.Clear();
  if (!selected) {
    filling = false;
    return;
  }
  switch (mode) {
    case PILOT_RECORD_CAMPAIGN: {
      const auto& games = selected->Campaigns();
      for (size_t i = 0; i < games.size(); ++i) {
        const char* d = games[i]->GetDescription();
        gameList.AddItem(d ? d : "", static_cast<intptr_t>(i));
      }
      // Highlights the newest row only: filling is still set, so this does not reach SelectGame or
      // change which campaign game the pilot has current.
      if (!games.empty()) gameList.Select(static_cast<int>(games.size()) - 1);
      break;
    }
    case PILOT_RECORD_INSTANT_ACTION:
      if (CInstantActionRecord* r = selected->InstantAction()) {
        gameLines = {formatted(388, r->playerKills),
                     formatted(389, r->alliedKills),
                     formatted(390, r->enemyKills),
                     "",
                     formatted(391, r->type3Wins),
                     formatted(392, r->type3Losses),
                     formatted(393, r->type4Wins),
                     formatted(394, r->type4Losses),
                     "",
                     formatted(3511, r->highestWave)};
        // The value -1 says that no campaign game stands behind the line.
        for (const std::string& line : gameLines) gameList.AddItem(line.c_str(), -1);
      }
      break;
    case PILOT_RECORD_MULTIPLAYER:
      if (CMultiplayerRecord* r = selected->Multiplayer()) {
        gameLines = {formatted(638, r->careerKills, r->careerSelfKills)};
        gameList.AddItem(gameLines[0].c_str(), -1);
      }
      break;
    case PILOT_RECORD_TRAINING:
      if (CTrainingRecord* r = selected->Training()) {
        // The scenarios' names and descriptions are those the record gives for each.
        static const int kDetails[4] = {543, 547, 549, 551};
        int first = -1;
        for (int s = 1; s <= 4; ++s) {
          const bool done = r->Passed(s);
          scenarioList.AddItem(message(kLessonNames[s - 1]).c_str(), s);
          scenarioDesc.AddItem(message(kDetails[s - 1]).c_str(), s);
          scenarioComplete.AddItem(message(done ? 641 : 640).c_str(), s);
          // Remembers the first lesson not yet passed, counted from 0. With lessons 1 and 2 passed
          // it is 2, which selects lesson 3; with all four passed it stays -1 and lesson 1 is
          // selected.
          if (!done && first < 0) first = s - 1;
        }
        // Lowered before the selection, so that SelectScenario runs, brings the description and
        // completion to the same lesson and stores it in the record.
        filling = false;
        scenarioList.SetSelection(first < 0 ? 0 : first);
        return;
      }
      break;
    default: break;
  }
  filling = false;
}

// The three controls are filled in the same order, so one index fits them all. The layout follows
// the change of text because it measures the new description.
void CPilotDialog::SelectScenario(int index) {
  scenarioDesc.CCycleButton::SetSelection(index);
  scenarioComplete.CCycleButton::SetSelection(index);
  LayOutLesson();
  if (!selected || index < 0) return;
  if (CTrainingRecord* r = selected->Training()) {
    const intptr_t v = scenarioList.GetItemValue(index);
    // Keeps the stored lesson within 1 to 4: a value of 0 becomes 1, and 9 becomes 4.
    r->scenario = static_cast<int32_t>(v < 1 ? 1 : v > 4 ? 4 : v);
  }
}

// Rows are added in the order of PilotProfileList, and SelectPilot relies on that when it turns a
// row back into a pilot.
void CPilotDialog::RefreshPilots(bool openEditor, CPilotProfile* select) {
  filling = true;
  pilotList.ClearItems();
  int row = -1, selectedRow = -1;
  const auto& pilots = PilotProfileList();
  for (size_t i = 0; i < pilots.size(); ++i) {
    pilotList.AddItem(pilots[i]->Name(), reinterpret_cast<intptr_t>(pilots[i]));
    if (pilots[i] == select) row = static_cast<int>(i);
    if (pilots[i] == selected) selectedRow = static_cast<int>(i);
  }
  if (row < 0) row = selectedRow;
  if (row < 0 && !pilots.empty()) row = 0;
  // Lowered before Select, so that the chosen row reaches SelectPilot and its record is loaded.
  filling = false;
  if (row >= 0) {
    pilotList.Select(row);
  } else {
    // With no row there is no selection to clear the old record, so it is done here.
    selected = nullptr;
    FillGameList();
  }
  ApplyMode(mode);
  // Only Enter asks for the editor, so a player without pilots can type a name at once; after a
  // deletion the name box does not open by itself.
  if (pilots.empty() && openEditor) {
    editingNew = true;
    editBar.SetFocus(1);
  }
}

void CPilotDialog::SelectPilot(int row) {
  if (row < 0) return;
  // Committing a rename refreshes the list and comes back into this method through Select. The
  // nested call finds renaming already cleared and goes no further into FinishEdits.
  FinishEdits();
  CPilotProfile* p = PilotProfileFind(PilotProfileList().size() > static_cast<size_t>(row)
                                          ? PilotProfileList()[static_cast<size_t>(row)]->Name()
                                          : nullptr);
  selected = p;
  if (p) p->GetRecord(mode);
  FillGameList();
  CheckCampaignGame();
  ApplyMode(mode);
  editBar.SetText("");
}

void CPilotDialog::CheckCampaignGame() {
  if (!selected || mode != PILOT_RECORD_CAMPAIGN) return;
  CCampaignRecord* game = selected->GetCampaignRecord();
  // Data without campaign worlds keeps every game of the table.
  if (!game || !CampaignMissionInData(1, 1) || CampaignMissionInData(game->GetOperation(), game->GetMission())) return;
  const auto& games = selected->Campaigns();
  // The index and the message are taken while the record still names the mission that could not be
  // found.
  const int index = static_cast<int>(std::find(games.begin(), games.end(), game) - games.begin());
  char text[512];
  std::snprintf(text, sizeof text,
                "%s's campaign game names operation %d, mission %d, which the game does not have. It starts "
                "again from the first mission; the pilot's other games are kept.",
                selected->Name(), game->GetOperation(), game->GetMission());
  Q_REPORT(QERR_WARNING, "%s", text);
  EventLog("error", {{"pilot", selected->Name()},
                     {"operation", game->GetOperation()},
                     {"mission", game->GetMission()},
                     {"what", "no such mission; the game starts again"}});
  // Only this index is restarted, then made current and saved, so the replacement is still there
  // when the pilot is next loaded.
  selected->RestartCampaign(index);
  selected->SelectCampaign(index);
  selected->SaveFile();
  problems.push_back(text);
  FillGameList();
  // FillGameList has highlighted the last game, so the restarted one is highlighted again: with
  // three games and index 0, the highlight goes from row 2 back to row 0. With filling set, this
  // does not start another check.
  filling = true;
  gameList.Select(index);
  filling = false;
}

void CPilotDialog::SelectGame(int row) {
  // A campaign game's line holds its index in the pilot's campaign list.
  if (row < 0 || !selected || mode != PILOT_RECORD_CAMPAIGN) return;
  const intptr_t index = gameList.GetItemValue(row);
  // The mission is checked only when the pilot accepted the game as his current one.
  if (index >= 0 && selected->SelectCampaign(static_cast<int>(index))) CheckCampaignGame();
}

// Refused without a pilot or during another name edit, so one edit at most is under way.
void CPilotDialog::StartRename() {
  if (!selected || editingNew || renaming) return;
  renaming = true;
  const int row = pilotList.GetSelection();
  if (row >= 0 && row - pilotList.top < static_cast<int>(pilotList.rows.size())) {
    CListRow* r = pilotList.rows[static_cast<size_t>(row - pilotList.top)].get();
    r->Hide();
    renameBar.SetPosition(r->x, r->y);
  }
  renameBar.SetText(selected->Name());
  renameBar.Show(-1.0f);
  renameBar.SetFocus(1);
}

bool CPilotDialog::FinishEdits() {
  if (renaming) {
    // Cleared before RefreshPilots, whose selection calls FinishEdits again; left set, it would
    // commit the rename over and over.
    renaming = false;
    const std::string name = renameBar.GetText() ? renameBar.GetText() : "";
    // An empty box leaves the pilot with his old name.
    if (selected && !name.empty()) selected->Rename(name.c_str());
    renameBar.SetFocus(0);
    renameBar.Hide();
    RefreshPilots(false, selected);
  } else if (editingNew) {
    // A name still in the new-pilot box counts as confirmed. ACCEPT therefore creates that pilot
    // and selects him before OnCommand reads selected.
    EditEntered(false);
  }
  return true;
}

// Enter on an empty rename is ignored, whereas a command that goes straight to FinishEdits closes
// the box and keeps the old name.
void CPilotDialog::EditEntered(bool rename) {
  if (rename) {
    const char* t = renameBar.GetText();
    if (!t || !*t) return;  // the rename stays under way
    FinishEdits();
    return;
  }
  // Cleared first for the same reason as renaming in FinishEdits: the refresh below comes back
  // through SelectPilot and would enter the name a second time.
  editingNew = false;
  editBar.SetFocus(0);
  const std::string name = editBar.GetText() ? editBar.GetText() : "";
  if (name.empty()) return;
  CPilotProfile* p = PilotProfileCreate(name.c_str());
  // If no pilot was created, the previous selection stays, and RefreshPilots falls back to it when
  // given null.
  if (p) selected = p;
  TakeProblems();
  RefreshPilots(false, p);
}

void CPilotDialog::TakeProblems() {
  for (std::string& text : PilotProfileTakeProblems()) problems.push_back(std::move(text));
}

void CPilotDialog::ShowProblems() {
  if (problems.empty()) return;
  std::string text;
  for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
  // Emptied before the box opens, so an Update that ran meanwhile would not show the same reports
  // again.
  problems.clear();
  const std::string caption = message(7);
  EventLog("message", {{"caption", caption}, {"text", text}});
  // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  GameMessageBoxText(0, caption.c_str(), "%s", text.c_str());
  InvalidateAll();
}

void CPilotDialog::EditCancelled(bool rename) {
  if (rename) {
    renaming = false;
    renameBar.SetFocus(0);
    renameBar.Hide();
    RefreshPilots(false, selected);
    return;
  }
  // Read before the text is cleared. With no pilots, Esc on an empty box leaves the screen, while
  // Esc on a typed name only discards the name.
  const bool wasEmpty = !editBar.GetText() || !*editBar.GetText();
  editBar.SetText("");
  // Must be cleared before Leave, which does nothing while an edit is under way.
  editingNew = false;
  editBar.SetFocus(0);
  if (PilotProfileList().empty() && wasEmpty) Leave();
}

void CPilotDialog::DeletePilot() {
  if (!selected) return;
  // A copy, because the name is still needed after selected is cleared and while the profile is
  // being deleted.
  const std::string name = selected->Name();
  if (PilotScreenAskDelete(name.c_str()) != 1) return;
  // The deleted pilot can be neither selected nor current any more.
  if (GetCurrentPilot() == selected) SetCurrentPilot(nullptr);
  selected = nullptr;
  PilotProfileDelete(name.c_str());
  // With nothing selected and nothing asked for, the first remaining pilot is chosen.
  RefreshPilots(false, nullptr);
}

// Callers have to end a name edit first, or nothing happens. The current pilot is dropped even if
// there was one when the screen opened.
void CPilotDialog::Leave() {
  if (Editing() || leaving) return;
  leaving = true;
  forgetLessonResult();
  SetCurrentPilot(nullptr);
  popState(3);
}

void CPilotDialog::OnCommand(int id, int a, intptr_t) {
  if (a == 10) return;  // the lists' own selections
  switch (id) {
    case kCancel:
      FinishEdits();
      Leave();
      break;
    case kAccept:
      FinishEdits();
      // Without a selected pilot ACCEPT does nothing and the screen stays.
      if (selected && !leaving) {
        leaving = true;
        forgetLessonResult();
        SetCurrentPilot(selected);
        popState(2);
      }
      break;
    case kDelete:
      FinishEdits();
      DeletePilot();
      break;
    case kRename:
      if (!Editing()) StartRename();
      break;
    default: break;
  }
  InvalidateAll();
}

void CPilotDialog::Update(float dt) {
  CQTwoDCommandDialog::Update(dt);
  // Pilot files that could not be read are named once the screen shows.
  if (!problems.empty()) {
    ShowProblems();
    return;
  }
  // While a name is typed these keys belong to the edit box, so Delete there does not ask about
  // deleting the pilot.
  if (Editing()) return;
  if (qInKeyState(211) & 1) {
    DeletePilot();
  } else if (qInKeyState(531) & 1) {
    StartRename();
  }
}

// ---- state ----------------------------------------------------------------------------------------------

CPilotState::CPilotState() : CDialogState("Pilot State") { dialog_ = new CPilotDialog(this); }

void CPilotState::SetMode(int mode) {
  mode_ = mode;
  if (CPilotDialog* d = Screen()) {
    // The mode goes in first, because FillGameList reads the dialog's mode to choose the record.
    d->ApplyMode(mode);
    d->FillGameList();
  }
}

int CPilotState::Enter() {
  shown_ = false;
  // Pilots saved since (or not read yet) join the list; those loaded stay as they are.
  PilotProfileLoadAll();
  if (qNetIsActive()) {
    // The network player's name makes a pilot only when none is current.
    if (!GetCurrentPilot()) SetCurrentPilot(PilotProfileCreate(qNetGetPlayerName(qNetGetLocalPlayerId())));
    popState(2);
    return 1;
  }
  CPilotDialog* d = Screen();
  d->ApplyMode(mode_);
  // The dialog is kept from one visit to the next, so an unfinished edit or the leaving flag of
  // the last visit has to be cleared; with leaving still set, neither ACCEPT nor CANCEL would
  // work.
  d->renaming = false;
  d->editingNew = false;
  d->leaving = false;
  d->renameBar.Hide();
  d->renameBar.SetFocus(0);
  d->editBar.SetFocus(0);
  // Set before RefreshPilots, which is given no pilot and so selects this one's row.
  d->selected = GetCurrentPilot();
  d->TakeProblems();
  d->RefreshPilots(true, nullptr);
  d->FillGameList();
  if (EventLogOn()) {
    std::string names;
    for (CPilotProfile* p : PilotProfileList()) names += (names.empty() ? "" : ",") + std::string(p->Name());
    CPilotProfile* s = d->selected;
    const int games = s && mode_ == PILOT_RECORD_CAMPAIGN ? static_cast<int>(s->Campaigns().size()) : 0;
    EventLog("screen", {{"name", "Pilot State"},
                        {"pilots", names},
                        {"selected", s ? s->Name() : ""},
                        {"games", games},
                        {"problems", static_cast<int>(d->problems.size())}});
  }
  shown_ = true;
  return CDialogState::Enter();
}

void CPilotState::Exit() {
  if (shown_) CDialogState::Exit();
  shown_ = false;
}

// During an edit Esc is left to the edit box, which cancels only the edit.
void CPilotState::OnEscape() {
  if (CPilotDialog* d = Screen(); d && !d->Editing()) d->Leave();
}
