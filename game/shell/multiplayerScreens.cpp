// The network screens drawn: each binds its section of "dlgMultiplayer.qrd" and shows its
// model every frame; the player's clicks, choices and typing go back to the model.
#include "shell/multiplayerScreens.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "common/options.h"
#include "pilot/pilotRecords.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "shell/mainMenu.h"
#include "shell/multiplayerLobby.h"
#include "shell/multiplayerSession.h"
#include "shell/multiplayerState.h"

namespace {

// The nine characters no session, player or team name may hold.
const char* const kRefused = ":|\\<>/?\"*";
const char* const kFile = "dlgMultiplayer.qrd";

// Turns a null result of qLocGetString into an empty text, since building a std::string from a
// null pointer is undefined.
std::string Message(int id) {
  const char* t = qLocGetString(id);
  return t ? t : "";
}

}  // namespace

// ---- shared ----------------------------------------------------------------------------------------

CMpEditBox::CMpEditBox(int command, int maxLength) : enterCommand(command) {
  SetMaxLength(maxLength);
  buffer.SetRejectList(kRefused);
}

// A negative enterCommand means Enter does nothing. Otherwise the command goes to the owning
// dialog with a = 1, provided that dialog takes commands; with any other dialog, or none, the key
// is ignored.
void CMpEditBox::OnEnter() {
  if (enterCommand < 0) return;
  if (auto* d = dynamic_cast<CQTwoDCommandDialog*>(dialog)) d->OnCommand(enterCommand, 1, 0);
}

// Keeps a box and a model string equal in both directions by remembering in shown the text both
// last agreed on. Whichever side differs from shown has changed; when both have, the model wins
// and the typing is lost.
void MpEditLink::Sync() {
  if (!box || !model) return;
  const std::string typed = box->GetText() ? box->GetText() : "";
  // With shown "Ann", a typed "Anna" and a model still at "Ann" fall through to the branch below
  // and the model becomes "Anna". If the model is reset to "" meanwhile, or the link is locked,
  // this branch puts the model's text back into the box.
  if (*model != shown || (locked && typed != shown)) {
    // The model changed it (a reset, a profile, a sent chat line): show the model's.
    box->SetText(model->c_str());
    shown = *model;
  } else if (typed != shown) {
    *model = typed;
    // Without this the next Sync would see the model differ from shown and take the player's own
    // typing for a change by the model.
    shown = typed;
  }
}

CMpScreen::CMpScreen(CMultiplayerState* state) : CQTwoDCommandDialog(state), state_(state) {}

// Sync runs before fresh_ is cleared, so the first update after activation pushes every state the
// helpers below would otherwise skip as unchanged. Swapping the two lines would lose that full
// refresh.
void CMpScreen::Update(float dt) {
  Sync();
  fresh_ = false;
  CQTwoDCommandDialog::Update(dt);
}

// Activation forgets what was shown and hidden, so Showing applies each element's state again
// instead of trusting a record from the last time the screen was up.
void CMpScreen::SetActive(int flag) {
  CQTwoDCommandDialog::SetActive(flag);
  if (flag) {
    fresh_ = true;
    shown_.clear();
  }
}

// Shows or hides an element only when the wanted state differs from the one last asked for,
// because it is called every frame. The record is kept in shown_ by address, so an element must
// outlive its entry.
void CMpScreen::Showing(CQTwoDElement& e, bool on) {
  for (auto& [element, state] : shown_)
    if (element == &e) {
      if (state == on) return;
      state = on;
      if (on)
        e.Show(-1.0f);
      else
        e.Hide();
      return;
    }
  // First request for this element since activation: there is nothing to compare with, so the
  // state is applied whatever it is.
  shown_.emplace_back(&e, on);
  if (on)
    e.Show(-1.0f);
  else
    e.Hide();
}

// Leaves an unchanged button alone, except on the fresh pass, where the state is set and drawn
// again even when it already matches.
void CMpScreen::Enable(CQTwoDButton& b, bool on) {
  if ((b.enabled != 0) == on && !fresh_) return;
  b.SetEnabled(on);
  b.UpdateState();
}

void CMpScreen::Arrows(CCycleButton& c, bool on) {
  // The choice stays readable; only its arrows go.
  if ((c.leftArrow.enabled != 0) == on && (c.rightArrow.enabled != 0) == on && !fresh_) return;
  c.SetArrows(on, 0, on);
  if (fresh_) {
    // Shown again, the label draws its text anew.
    c.UpdateState();
    // Selecting the current item again looks idle but makes the label draw its text; the selection
    // itself does not change.
    c.SetSelection(c.GetSelection());
  }
}

// Compares with and writes to the first normal label only, and does nothing for a button that has
// none, as is the case when its section was not loaded and nothing gave it a label.
void CMpScreen::SetLabel(CQTwoDButton& b, const std::string& text) {
  if (b.normalLabels.empty()) return;
  CQTwoDLabel* l = b.normalLabels.front();
  if (l->text != text || fresh_) l->SetText(text.c_str());
}

void CMpScreen::FillCycle(CCycleButton& c, const std::vector<std::string>& names, const std::vector<int>& values,
                          int selection) {
  // names and values run in parallel, so values must be at least as long as names. The items are
  // rebuilt only when the count, a name or a value differs; the loops stop at the first mismatch.
  bool same = c.ItemCount() == static_cast<int>(names.size());
  for (int i = 0; same && i < c.ItemCount(); ++i)
    same = c.GetItem(i)->name == names[static_cast<size_t>(i)] && c.GetItemValue(i) == values[static_cast<size_t>(i)];
  if (!same) {
    c.Clear();
    for (size_t i = 0; i < names.size(); ++i) c.AddItem(names[i].c_str(), values[i]);
  }
  // Done after the refill, because the index refers to the new items. An index of -1 stands for no
  // selection: callers pass it for an empty list or for a value the list does not offer.
  if (c.GetSelection() != selection) c.SetSelection(selection);
}

// Works like FillCycle, but compares only the texts: the value stored with a row is its index, so
// equal texts in equal order mean equal rows.
void CMpScreen::FillList(CListControl& l, const std::vector<std::string>& rows, int selection) {
  bool same = l.ItemCount() == static_cast<int>(rows.size());
  for (int i = 0; same && i < l.ItemCount(); ++i)
    same = l.items[static_cast<size_t>(i)].name == rows[static_cast<size_t>(i)];
  if (!same) {
    l.ClearItems();
    for (size_t i = 0; i < rows.size(); ++i) l.AddItem(rows[i].c_str(), static_cast<intptr_t>(i));
  }
  if (l.GetSelection() != selection)
    l.SetSelection(selection);
  else if (!same)
    l.Layout();  // the new rows are drawn even when the selection stays where it was
}

// ---- the session screen ------------------------------------------------------------------------------

CMpSessionScreen::CMpSessionScreen(CMultiplayerState* state, CMpSessionDialog* model)
    : CMpScreen(state), model_(model) {
  // The controls are bound only when the section loads. The length limits and the edit links
  // further down are set either way, so Sync can run on them without a loaded definition.
  loaded = LoadFile(kFile, "MULTIPLAYER_DIALOG", 0);
  if (loaded) {
    BindPrimitive(&lines1, "LINES1");
    BindPrimitive(&lines2, "LINES2");
    BindButton(&cancel, "CANCEL_BUTTON");
    BindButton(&join, "JOIN_BUTTON");
    BindButton(&host, "HOST_BUTTON");
    BindButton(&answer, "ANSWER_BUTTON");
    BindButton(&dial, "DIAL_BUTTON");
    BindButton(&find, "FIND_GAME_BUTTON");
    BindButton(&sessionList, "SESSION_LIST");
    BindButton(&connectionList, "CONNECTION_LIST");
    BindButton(&connect, "CONNECT_CHECKBOX");
    BindButton(&team, "TEAM_CHECKBOX");
    BindButton(&call, "CALL_BUTTON");
    BindButton(&playerName, "PLAYER_NAME");
    BindButton(&newSessionName, "NEW_SESSION_NAME");
    BindButton(&connectInfo, "CONNECT_INFO_EDIT");
    BindButton(&connectInfoLabel, "CONNECT_INFO_LABEL");
    BindButton(&maxPlayersList, "MAX_PLAYERS_LIST");
    BindButton(&info1, "INFO_TEXT1");
    BindButton(&info2, "INFO_TEXT2");
    // Comes after the binding, since the baking needs the bound controls to know what to leave out
    // of the picture.
    if (OptionsGetFastMenu()) BakeBackground();
  }
  // The edit boxes keep their limits whatever the definition says.
  playerName.SetMaxLength(16);
  newSessionName.SetMaxLength(25);
  connectInfo.SetMaxLength(25);
  // The remembered text starts empty. A name already in the model therefore goes into the box at
  // the first Sync, while an empty model takes over whatever the box holds.
  links_[0] = {&playerName, &model_->playerName, {}, false};
  links_[1] = {&newSessionName, &model_->newSessionName, {}, false};
  links_[2] = {&connectInfo, &model_->connectInfo, {}, false};
  SetActive(0);
}

// The static picture (the background and both line pictures) drawn once into one image; the
// controls stay live over it.
void CMpSessionScreen::BakeBackground() {
  BakeDialogBackground(
      this, &baked,
      {&cancel, &join, &host, &answer, &dial, &find, &sessionList, &connectionList, &connect, &team, &call, &playerName,
       &newSessionName, &connectInfo, &connectInfoLabel, &maxPlayersList, &info1, &info2});
  // Both line pictures are part of the baked image now, so they no longer need to be drawn on
  // their own.
  Remove(&lines1);
  Remove(&lines2);
  cancel.SetEnabled(1);
}

// The controls are members of this class and are destroyed before the base dialog. They give up
// the focus and are taken out of the dialog first, so the base is not left with pointers to dead
// elements.
CMpSessionScreen::~CMpSessionScreen() {
  for (CMpEditBox* e : {&playerName, &newSessionName, &connectInfo}) e->SetFocus(0);
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{
           &lines1,         &lines2,      &cancel,           &join,           &host,  &answer, &dial,
           &find,           &sessionList, &connectionList,   &connect,        &team,  &call,   &playerName,
           &newSessionName, &connectInfo, &connectInfoLabel, &maxPlayersList, &info1, &info2,  &baked})
    Remove(e);
}

// Copies the model into the controls, once per update and again after each handled command. The
// edit links go both ways; the other controls only receive here, and their changes come back
// through OnCommand.
void CMpSessionScreen::Sync() {
  // Setting a selection or a check box may send a command just as a click does. OnCommand drops
  // what arrives while this is set, so the model is not written from half-updated controls.
  syncing_ = true;
  CMpSessionDialog& m = *model_;
  links_[2].locked = m.connectInfoLocked;  // the address being called stays as it is
  for (MpEditLink& l : links_) l.Sync();
  std::vector<int> indexes;
  // The connection list has no values of its own, so each name carries its index.
  for (size_t i = 0; i < m.connectionNames.size(); ++i) indexes.push_back(static_cast<int>(i));
  FillCycle(connectionList, m.connectionNames, indexes, m.connectionNames.empty() ? -1 : m.connectionSelection);
  Arrows(connectionList, m.connectionListEnabled);
  std::vector<std::string> counts;
  for (int n : m.maxPlayers) counts.push_back(std::to_string(n));
  FillCycle(maxPlayersList, counts, m.maxPlayers, m.maxPlayers.empty() ? -1 : m.maxPlayersSelection);
  // With a single choice, or none, there is nothing to step to, so the arrows go.
  Arrows(maxPlayersList, m.maxPlayers.size() > 1);
  for (CMpEditBox* e : {&playerName, &newSessionName}) Enable(*e, true);
  std::vector<std::string> rows;
  for (const CMpSessionDialog::Row& r : m.sessions) rows.push_back(r.text);
  FillList(sessionList, rows, m.sessionSelection);
  if (connect.IsChecked() != m.connectChecked) connect.SetChecked(m.connectChecked);
  if (team.IsChecked() != m.teamChecked) team.SetChecked(m.teamChecked);
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&connect, &team, &call}) Enable(*b, true);
  Showing(host, m.hostShown);
  Showing(answer, m.answerShown);
  Showing(dial, m.dialShown);
  Showing(find, m.findShown);
  Showing(join, m.joinShown);
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&cancel, &join, &host, &answer, &dial, &find})
    Enable(*b, true);
  Showing(connectInfo, m.connectInfoShown);
  Showing(connectInfoLabel, m.connectInfoShown);
  // A locked box must not keep the keyboard: its link would undo the typing at each Sync anyway.
  if (m.connectInfoLocked && connectInfo.HasFocus()) connectInfo.SetFocus(0);
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&info1, &info2, &connectInfoLabel, &connectInfo})
    Enable(*b, true);
  SetLabel(connectInfoLabel, m.connectInfoLabel);
  SetLabel(find, m.findLabel);
  SetLabel(dial, m.dialLabel);
  SetLabel(info1, m.infoText1);
  SetLabel(info2, m.infoText2);
  syncing_ = false;
}

// Handles a player's action in three steps: typed text is brought into the model, the action
// changes the model or is passed to it, and the closing Sync shows the result, including anything
// the model refused.
void CMpSessionScreen::OnCommand(int id, int a, intptr_t b) {
  if (syncing_) return;
  CMpSessionDialog& m = *model_;
  // Done before the switch so that a command such as hosting or joining works with the text as
  // typed at this moment, not as of the last frame.
  for (MpEditLink& l : links_) l.Sync();
  switch (id) {
    // The box's own check mark is not read. The opposite of the model's state is requested, and if
    // the model does not accept it, the closing Sync sets the box back.
    case kConnectBox:
      // Checked only when the connection could be used.
      m.SelectConnection(!m.connectChecked);
      break;
    case kTeamBox: m.teamChecked = team.IsChecked() != 0; break;
    case kConnectionList:
      // A change made while the list is disabled is not stored, and Sync then restores the model's
      // selection.
      if (m.connectionListEnabled) m.connectionSelection = connectionList.GetSelection();
      break;
    case kMaxPlayersList: m.maxPlayersSelection = maxPlayersList.GetSelection(); break;
    case kSessionSelect:
      // Only a notification with a equal to 10 counts as choosing a row; b then gives the row.
      // Others leave at once, without the closing Sync.
      if (a != 10) return;
      m.sessionSelection = static_cast<int>(b);
      m.OnCommand(kSessionSelect);
      break;
    case kCallBox: break;
    default:
      // Ids outside the range from kSessionCancel to kSessionFind are not passed on, so the model
      // sees only its own commands.
      if (id >= kSessionCancel && id <= kSessionFind) m.OnCommand(id);
      break;
  }
  Sync();
}

// ---- the lobby room --------------------------------------------------------------------------------

CMpLobbyScreen::CMpLobbyScreen(CMultiplayerState* state, CMpLobbyDialog* model) : CMpScreen(state), model_(model) {
  loaded = LoadFile(kFile, "MULTIPLAYER_HOST_DIALOG", 0);
  if (loaded) {
    BindPrimitive(&lines1, "LINES1");
    BindButton(&sessionName, "SESSION_NAME");
    BindButton(&playerName, "PLAYER_NAME");
    BindButton(&start, "START_BUTTON");
    BindButton(&cancel, "CANCEL_BUTTON");
    BindButton(&joinTeam, "JOIN_TEAM_BUTTON");
    BindButton(&removeTeam, "REMOVE_TEAM_BUTTON");
    BindButton(&kick, "KICK_PLAYER_BUTTON");
    BindButton(&newTeam, "NEW_TEAM_BUTTON");
    BindButton(&pickSkin, "PICK_SKIN_BUTTON");
    BindButton(&kick2, "KICK_PLAYER2_BUTTON");
    BindButton(&vantry, "VANTRY_BUTTON");
    BindButton(&lock, "LOCK_OPTIONS_BUTTON");
    BindButton(&database, "DATABASE_LIST");
    BindButton(&kills, "KILLS_LIST");
    BindButton(&time, "TIME_LIST");
    BindButton(&weight, "WEIGHT_LIST");
    BindButton(&regen, "REGEN_CHECKBOX");
    BindButton(&mobile, "MOBILE_CHECKBOX");
    BindButton(&stock, "STOCK_CHECKBOX");
    BindButton(&ammo, "AMMO_CHECKBOX");
    BindButton(&select, "SELECT_CHECKBOX");
    BindButton(&ready, "READY_CHECKBOX");
    BindButton(&teams, "TP_LIST");
    BindButton(&players, "PLAYERS_LIST");
    BindButton(&scores, "SCORES_LIST");
    BindButton(&chatEntry, "CHAT_ENTER_EDIT");
    BindButton(&chatTeam, "CHAT_TEAM_CHECKBOX");
    BindButton(&chat, "CHAT_REC_LIST");
  }
  chatEntry.SetMaxLength(39);
  chatLink_ = {&chatEntry, &model_->chatEntry, {}, false};
  // The swatches form one pool shared by the team and player lists. They start hidden, and
  // PlaceSwatches shows as many as the visible rows need.
  for (Swatch& s : swatches_) {
    s.image.Hide();
    Add(&s.image);
  }
  SetActive(0);
}

// The swatch images are members too, so they are taken out of the dialog along with the bound
// controls before they are destroyed.
CMpLobbyScreen::~CMpLobbyScreen() {
  chatEntry.SetFocus(0);
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{
           &lines1,  &sessionName, &playerName, &start,    &cancel, &joinTeam, &removeTeam, &kick,
           &newTeam, &pickSkin,    &kick2,      &vantry,   &lock,   &database, &kills,      &time,
           &weight,  &regen,       &mobile,     &stock,    &ammo,   &select,   &ready,      &teams,
           &players, &scores,      &chatEntry,  &chatTeam, &chat})
    Remove(e);
  for (Swatch& s : swatches_) Remove(&s.image);
}

// Puts a colour mark beside the visible rows of one list, taking swatches from index first on, and
// returns the next free index so that a second list can continue there. A hidden list takes none.
int CMpLobbyScreen::PlaceSwatches(CListControl& list, const std::vector<int>& colours, int first) {
  if (list.IsHidden()) return first;
  // The marks stand 18 left of the list's right edge, with 150 assumed as the width when the list
  // has no image. A list at x 200 without an image gets them at 200 + 150 - 18 = 332.
  const int right = list.GetX() + (list.image ? list.Width() : 150) - 18;
  // The rows the list shows: the j-th holds item top + j (the selected one drawn by the
  // list's selected row in its place).
  const int shown = std::clamp(list.ItemCount() - list.top, 0, std::min(list.visibleRows, int(list.rows.size())));
  // With 12 items, top at 9 and 5 visible rows, shown is 3 and items 9 to 11 are visited. The loop
  // also ends when the pool is used up, leaving later rows unmarked.
  for (int j = 0; j < shown && first < kSwatches; ++j) {
    const size_t item = static_cast<size_t>(list.top + j);
    CListRow* r = list.rows[static_cast<size_t>(j)].get();
    if (item >= colours.size()) break;
    const int colour = colours[item];
    // A row without a colour is passed over before a swatch is taken, so it does not use up the
    // pool.
    if (colour < 1 || colour > 8) continue;
    Swatch& s = swatches_[first++];
    // A swatch keeps its image between frames. Colour 3 loads "team_swatch3" once, and the image
    // is loaded again only when this swatch has to show another colour.
    if (s.colour != colour) {
      char name[32];
      std::snprintf(name, sizeof name, "team_swatch%d", colour);
      s.image.LoadImage(name);
      s.colour = colour;
    }
    s.image.SetPosition(right, r->GetY() + 2);
    if (s.image.IsHidden()) s.image.Show(-1.0f);
  }
  return first;
}

namespace {
// A list of values with their texts: message id per value, or one message formatted with it.
void Items(const std::vector<int>& values, int (*text)(int), std::vector<std::string>* names) {
  names->clear();
  for (int v : values) {
    char line[96] = "";
    const int id = text(v);
    // A negative id means the message takes the value: -699 with a weight of 55 formats message
    // 699 with 55. Any other id is a message complete in itself.
    if (id < 0)
      qLocFormat(line, sizeof line, -id, v);
    else
      qLocFormat(line, sizeof line, id);
    names->push_back(line);
  }
}
// Finds the position of a value in its list, since the model keeps values while the cycle buttons
// select by index. A value not in the list gives -1, which FillCycle sets as the selection.
int Index(const std::vector<int>& values, int v) {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == v) return static_cast<int>(i);
  return -1;
}
}  // namespace

// Rebuilds what the room shows from the model, each frame and after each handled command. The
// order matters near the end: lists are filled and shown or hidden first, because the swatches are
// placed by their rows.
void CMpLobbyScreen::Sync() {
  syncing_ = true;
  CMpLobbyDialog& m = *model_;
  // Typed chat goes to the model here, and when the model empties its entry after sending, the box
  // is emptied too.
  chatLink_.Sync();
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&chatEntry, &sessionName, &playerName}) Enable(*b, true);
  CMultiplayerRecord* r = m.Record();
  // The names are asked from the network layer at each Sync, so a change appears without further
  // notice. A null or empty name falls back to a fixed word.
  const char* me = qNetGetPlayerName(qNetGetLocalPlayerId());
  SetLabel(playerName, me && *me ? me : "Unknown");
  const char* session = qNetGetSessionName(-1);
  SetLabel(sessionName, session && *session ? session : "Some Game");
  // Without a record the room is shown as free-for-all.
  const bool teamPlay = r && r->teamPlay;
  std::vector<std::string> names;
  static const int kWorldText[] = {800, 802, 804, 806};
  // The low two bits of the value choose the base message, and a high byte of 2 takes the one
  // after it. 256 (low 0, high 1) gives 800; 513 (low 1, high 2) gives 802 + 1 = 803.
  Items(
      MpLobbyWorldValues(), [](int v) { return kWorldText[(v & 0xFF) & 3] + ((v >> 8) == 2 ? 1 : 0); }, &names);
  FillCycle(database, names, MpLobbyWorldValues(), Index(MpLobbyWorldValues(), m.worldValue));
  // The kill values depend on team play, so the button is refilled when the mode changes. 100
  // shows message 693, 1 shows 689, and another value such as 5 is formatted into 690.
  const std::vector<int>& killValues = MpLobbyKillValues(teamPlay);
  Items(
      killValues, [](int v) { return v == 100 ? 693
                                     : v == 1 ? 689
                                              : -690; }, &names);
  FillCycle(kills, names, killValues, Index(killValues, m.killValue));
  Items(
      MpLobbyTimeValues(),
      [](int v) {
        return v == 5 ? 694 : v == 10 ? 695 : v == 20 ? 696 : v == 30 ? 697 : 698;
      },
      &names);
  FillCycle(time, names, MpLobbyTimeValues(), Index(MpLobbyTimeValues(), m.timeValue));
  Items(
      MpLobbyWeightValues(), [](int) { return -699; }, &names);
  FillCycle(weight, names, MpLobbyWeightValues(), Index(MpLobbyWeightValues(), m.weightValue));
  // Without the host's controls the settings can still be read, but not stepped through.
  for (CCycleButton* c : {&database, &kills, &time, &weight}) Arrows(*c, m.hostControls);
  const struct {
    CCommandCheckBox* box;
    bool value;
    bool enabled;
  } boxes[] = {{&regen, m.regen, m.hostControls},   {&mobile, m.mobile, m.hostControls},
               {&stock, m.stock, m.hostControls},   {&ammo, m.ammo, m.hostControls},
               {&select, m.select, m.hostControls}, {&ready, m.ready, m.readyOn},
               {&chatTeam, m.chatTeam, teamPlay}};
  // Ready follows its own flag, not the host's controls, and team chat can be ticked only in team
  // play; the other five boxes belong to the host.
  for (const auto& b : boxes) {
    if (b.box->IsChecked() != b.value) b.box->SetChecked(b.value);
    Enable(*b.box, b.enabled);
  }
  Showing(chatTeam, teamPlay);
  const struct {
    CQTwoDCommandButton* button;
    bool on;
  } buttons[] = {{&cancel, true},       {&start, m.startOn},     {&joinTeam, m.joinOn},     {&removeTeam, m.removeOn},
                 {&kick, m.kickOn},     {&newTeam, m.newTeamOn}, {&pickSkin, m.pickSkinOn}, {&kick2, m.kick2On},
                 {&vantry, m.vantryOn}, {&lock, m.hostControls}};
  for (const auto& b : buttons) Enable(*b.button, b.on);
  std::vector<std::string> rows;
  for (const CMpLobbyDialog::Row& row : m.teamRows) rows.push_back(row.text);
  FillList(teams, rows, m.teamSelection);
  // Must come before the swatches are placed: PlaceSwatches skips a hidden list, so in
  // free-for-all the team rows take none from the pool.
  Showing(teams, teamPlay);
  rows.clear();
  for (const CMpLobbyDialog::Row& row : m.playerRows) rows.push_back(row.text);
  FillList(players, rows, m.playerSelection);
  // Scores and chat are for reading only, so a row the player clicks loses its selection at the
  // next Sync.
  FillList(scores, m.scoreLines, -1);
  FillList(chat, m.chatLines, -1);
  std::vector<int> teamColours, playerColours;
  for (const CMpLobbyDialog::Row& row : m.teamRows) teamColours.push_back(teamPlay ? row.colour : 0);
  for (const CMpLobbyDialog::Row& row : m.playerRows) playerColours.push_back(row.colour);
  // Teams take swatches first and players continue from the returned index. Those left over are
  // hidden below; otherwise marks of rows that have gone or scrolled away would stay on the
  // screen.
  int used = PlaceSwatches(teams, teamColours, 0);
  used = PlaceSwatches(players, playerColours, used);
  for (int i = used; i < kSwatches; ++i)
    if (!swatches_[i].image.IsHidden()) swatches_[i].image.Hide();
  syncing_ = false;
}

// Stores the changed control in the model first and then hands the id to the state, so whatever
// handles the command finds the new value in place. The closing Sync shows the outcome.
void CMpLobbyScreen::OnCommand(int id, int a, intptr_t b) {
  if (syncing_) return;
  CMpLobbyDialog& m = *model_;
  chatLink_.Sync();
  switch (id) {
    // The cycle buttons store the value of the chosen item, not its index, because that is the
    // form the model keeps; Sync turns it back with Index.
    case 12: m.worldValue = static_cast<int>(database.GetItemValue(database.GetSelection())); break;
    case 13: m.killValue = static_cast<int>(kills.GetItemValue(kills.GetSelection())); break;
    case 14: m.timeValue = static_cast<int>(time.GetItemValue(time.GetSelection())); break;
    case 15: m.weightValue = static_cast<int>(weight.GetItemValue(weight.GetSelection())); break;
    case 16: m.regen = regen.IsChecked() != 0; break;
    case 17: m.mobile = mobile.IsChecked() != 0; break;
    case 18: m.stock = stock.IsChecked() != 0; break;
    case 19: m.ammo = ammo.IsChecked() != 0; break;
    case 20: m.select = select.IsChecked() != 0; break;
    case kLobbyReady: m.ready = ready.IsChecked() != 0; break;
    case kLobbyTeamSelect:
    case kLobbyPlayerSelect:
      // As on the session screen, only a equal to 10 is a choice of a row; other notifications
      // change nothing and are not passed on.
      if (a != 10) return;
      (id == kLobbyTeamSelect ? m.teamSelection : m.playerSelection) = static_cast<int>(b);
      break;
    // Enter in the chat box is turned into one of the two chat commands. It goes to the team only
    // when the box is ticked and the record says team play; without a record it goes to all.
    case kChatEnter: {
      const CMultiplayerRecord* r = m.Record();
      id = chatTeam.IsChecked() && r && r->teamPlay ? kLobbyChatTeam : kLobbyChatAll;
      break;
    }
    case -1: return;
    default: break;
  }
  // The check box follows the last chat command used, so sending to the team by its button also
  // makes the next Enter go to the team.
  if (id == kLobbyChatTeam || id == kLobbyChatAll) m.chatTeam = id == kLobbyChatTeam;
  state_->LobbyCommand(id);
  Sync();
}

// ---- the new-team screen ------------------------------------------------------------------------------

CMpNewTeamScreen::CMpNewTeamScreen(CMultiplayerState* state, CMpNewTeamDialog* model)
    : CMpScreen(state), model_(model) {
  loaded = LoadFile(kFile, "MULTIPLAYER_NEW_TEAM_DIALOG", 1);
  if (loaded) {
    BindPrimitive(&skinTextures, "SKIN_TEXTURES");
    BindButton(&cancel, "CANCEL_BUTTON");
    BindButton(&ok, "OK_BUTTON");
    BindButton(&name, "NEW_TEAM_NAME_EDIT");
    BindButton(&joinTeam, "JOIN_TEAM_CHECKBOX");
    BindButton(&skinList, "SKIN_LIST");
  }
  name.SetMaxLength(25);
  // The link stays unlocked, so a name the model proposes appears in the box and the player's
  // edits replace it.
  nameLink_ = {&name, &model_->name, {}, false};
  SetActive(0);
}

// Same order as in the other screens: the name box gives up the focus, then the member controls
// leave the dialog before they are destroyed.
CMpNewTeamScreen::~CMpNewTeamScreen() {
  name.SetFocus(0);
  for (CQTwoDElement* e :
       std::initializer_list<CQTwoDElement*>{&skinTextures, &cancel, &ok, &name, &joinTeam, &skinList})
    Remove(e);
}

void CMpNewTeamScreen::Sync() {
  syncing_ = true;
  CMpNewTeamDialog& m = *model_;
  nameLink_.Sync();
  std::vector<std::string> names;
  // Colour names are consecutive messages, so colour 1 is message 3543 and colour 8 is 3550. The
  // colour number itself is the item's value.
  for (int c : m.colours) names.push_back(Message(3542 + c));
  FillCycle(skinList, names, m.colours, m.colourSelection);
  Arrows(skinList, m.colourListEnabled);
  Enable(ok, true);
  Enable(cancel, true);
  Enable(name, true);
  Showing(name, m.nameShown);
  Showing(joinTeam, m.joinShown);
  if (joinTeam.IsChecked() != m.joinChecked) joinTeam.SetChecked(m.joinChecked);
  Enable(joinTeam, true);
  // The picture is loaded only when the model names another one, as this runs every frame.
  if (image_ != m.image) {
    image_ = m.image;
    skinTextures.LoadImage(image_.c_str());
  }
  syncing_ = false;
}

// Takes the typed name and the join box into the model on every command, so that confirming uses
// their present state without a separate command for either.
void CMpNewTeamScreen::OnCommand(int id, int, intptr_t) {
  if (syncing_) return;
  CMpNewTeamDialog& m = *model_;
  nameLink_.Sync();
  m.joinChecked = joinTeam.IsChecked() != 0;
  // The new colour must be stored before the model handles command 2, or it would work with the
  // previous choice.
  if (id == 2) m.colourSelection = skinList.GetSelection();
  if (id >= 0 && id <= 2) m.OnCommand(id);
  Sync();
}
