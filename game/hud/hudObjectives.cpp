// The objectives panel.
#include "hud/hudObjectives.h"

#include <algorithm>
#include <cstdio>

#include "hud/hudMessages.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "pilot/playerLists.h"
#include "qImage.h"
#include "qInput.h"
#include "qUtil.h"
#include "world/mission.h"
#include "world/objective.h"

namespace {

// Turns the mission's objective sets and the pilot's record into a list of rows, then prints them
// into two scrolling columns, the text and its marks. Refresh drives this: it clears both columns,
// gathers scores and title, builds and prints the rows, and sizes the backdrop to their number.
// Each row goes to both columns, with an empty mark where it has none, which keeps a mark beside
// its text. Placement is a separate step that reads the message window's position.
std::string Message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

// The name of a command's first key, or "".
std::string KeyName(int command) {
  char name[40] = "";
  const int key = qInCmdGetKeyA(command);
  // The buffer is emptied again after a failed lookup, so that nothing the call may have left in
  // it is returned.
  if (key > 0 && !qInKeyGetName(key, name, sizeof name)) name[0] = 0;
  return name;
}

std::string Prompt(int id, int command) {
  char buffer[256];
  return qLocFormat(buffer, sizeof buffer, id, KeyName(command).c_str()) > 0 ? buffer : "";
}

// Visible objectives with a text, each piece of a "\\n"-separated text on its own row, only
// the first marked; returns whether all were complete.
bool AddObjectives(std::vector<HudObjectiveRow>* rows, const CObjectiveGroup* set, bool marks) {
  // Starts true, and hidden or textless objectives are skipped before the test below, so a set
  // with nothing to list counts as complete.
  bool all = true;
  for (const CObjective* o : set->members) {
    if (!o || !o->visible) continue;
    const std::string text = o->GetText(false);
    if (text.empty()) continue;
    if (!o->completed) all = false;
    const int font = o->completed ? 2 : 1;
    size_t start = 0;
    bool first = true;
    while (true) {
      const size_t end = text.find('\n', start);
      // An incomplete "A\nB" gives "A" with mark 560 and "B" with mark 0, both in font 1.
      HudObjectiveRow row{text.substr(start, end == std::string::npos ? std::string::npos : end - start),
                          first && marks ? (o->completed ? 559 : 560) : 0, font};
      rows->push_back(row);
      first = false;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return all;
}

bool HasMembers(const CObjectiveGroup* g) { return g && !g->members.empty(); }

// The set is read without a null test, so callers check HasMembers first. A fallback of 0 means
// that there is no default heading and gives "".
std::string Heading(const CObjectiveGroup* g, int fallback) {
  if (g->hasText) return g->text;
  return fallback ? Message(fallback) : "";
}

}  // namespace

std::vector<HudObjectiveRow> HudObjectiveTitle(int kind, const char* name, int number) {
  const char* n = name ? name : "";
  char buffer[256];
  auto format = [&](int id, auto... args) {
    return qLocFormat(buffer, sizeof buffer, id, args...) > 0 ? std::string(buffer) : std::string();
  };
  switch (kind) {
    case 1: return {{format(375, n, number), 0, 0}};
    case 2: return {{number != 0 ? format(561, n, number) : format(562, n), 0, 0}};
    case 3: return {{Message(3541), 0, 3}, {Message(3542), 0, 3}};
    case 4: return {{format(563, n), 0, 0}};
    default: return {};
  }
}

std::vector<HudObjectiveRow> HudObjectiveRows(const ObjectiveSets& sets, bool failed, bool network,
                                              const std::vector<std::string>& scores,
                                              const HudObjectiveRecord& record) {
  std::vector<HudObjectiveRow> rows;
  // Gathers the results of the primary and the pending final set only. The secondary set's result
  // is dropped, so an open secondary objective does not hold back the success prompt.
  bool all = true;
  if (HasMembers(sets.primary)) {
    if (sets.primary->hasText) {
      rows.push_back({sets.primary->text, 0, 0});
    } else if (record.kind == 4) {
      rows.push_back({Message(565), 0, 0});
    } else if (record.kind != 2) {
      char buffer[256];
      const int n = qLocFormat(buffer, sizeof buffer, 566, record.name ? record.name : "", record.number);
      rows.push_back({n > 0 ? std::string(buffer) : std::string(), 0, 0});
    }
    all &= AddObjectives(&rows, sets.primary, true);
  }
  if (HasMembers(sets.secondary)) {
    rows.push_back({Heading(sets.secondary, 567), 0, 0});
    AddObjectives(&rows, sets.secondary, true);
  }
  const CObjectiveGroup* final = sets.PendingFinal();
  if (HasMembers(final)) {
    rows.push_back({Heading(final, 0), 0, 0});
    all &= AddObjectives(&rows, final, true);
  }
  const CObjectiveGroup* fail = sets.TriggeredFail();
  if (!network && HasMembers(fail)) {
    rows.push_back({"", 0, 0});
    rows.push_back({Heading(fail, 568), 0, 0});
    // Unlike the sets above, this one lists only its completed objectives, without marks and in
    // the incomplete style.
    for (const CObjective* o : fail->members)
      if (o && o->visible && o->completed && !o->GetText(false).empty()) rows.push_back({o->GetText(false), 0, 1});
  }
  // The footers exclude one another: a network game shows scores and neither prompt, and a failed
  // mission never shows the success text, even with every objective complete.
  if (network) {
    for (const std::string& s : scores) rows.push_back({s, 0, 3});
  } else if (failed) {
    rows.push_back({"", 0, 0});
    rows.push_back({Message(569), 0, 0});
    rows.push_back({Prompt(570, 113), 0, 0});
  } else if (all) {
    rows.push_back({"", 0, 0});
    rows.push_back({Message(571), 0, 0});
    rows.push_back({Prompt(570, 113), 0, 0});
  }
  rows.push_back({Prompt(572, 67), 0, 0});
  return rows;
}

namespace {
const char* const kObjectiveFonts[4] = {"rtobjective_title", "rtobjective_incomplete", "rtobjective_complete",
                                        "rt_mp_scores"};
}

CHudObjectives::CHudObjectives() : CQTwoDScrollText(25) {
  // Both columns lay their lines out in the title's font.
  if (WinFont* title = qImgWinFontGet(kObjectiveFonts[0])) {
    SetWinFont(title, 1);
    marks.SetWinFont(title, 1);
    qImgWinFontRelease(title);
  }
  backdrop.SetColour(DefaultPanelColour());
  backdrop.SetOpacity(PanelOpacity());
  // The backdrop is shown once here and Hide leaves it alone; Update returns before reaching it
  // while the panel is hidden.
  backdrop.Show(-1.0f);
  CQTwoDScrollText::Hide();
  marks.Hide();
}

CHudObjectives::~CHudObjectives() = default;

void CHudObjectives::PrintRow(int font, const char* text, const char* mark) {
  CQTwoDScrollText::Printf("%s", text ? text : "");
  marks.Printf("%s", mark ? mark : "");
  // The lines take their own reference on the style.
  if (WinFont* f = qImgWinFontGet(kObjectiveFonts[font])) {
    // The style is set after both prints, on the line that each column's currentLine then names.
    lines[currentLine].SetWinFont(f, 0);
    marks.lines[marks.currentLine].SetWinFont(f, 0);
    qImgWinFontRelease(f);
  }
}

void CHudObjectives::PrintMarked(bool complete, const char* text) {
  // The string from Message is a temporary that lives until PrintRow returns, so its pointer must
  // not be kept beyond that call.
  PrintRow(complete ? 2 : 1, text, Message(complete ? 559 : 560).c_str());
}

void CHudObjectives::PrintContinued(bool complete, const char* mark, const char* text) {
  PrintRow(complete ? 2 : 1, text, mark);
}

// Any font but 3 becomes 0, which keeps the index into the style table in range.
void CHudObjectives::PrintPlain(int font, const char* text) { PrintRow(font == 3 ? 3 : 0, text, nullptr); }

void CHudObjectives::SetPosition(int px, int py) {
  CQTwoDScrollText::SetPosition(px, py);
  // The backdrop is 320 wide and starts at px - 4, so marks at px + 260 have 56 pixels before its
  // right edge.
  marks.SetPosition(px + 260, py);
}

void CHudObjectives::FollowMessages(int px, int py) {
  const int h = backdrop.rect.bottom - backdrop.rect.top;
  // Never above the display's top: a panel taller than the room over the messages covers them.
  const int top = std::max(0, py - h - 1);
  SetPosition(px, top);
  backdrop.SetPosition(px - 4, top);
}

void CHudObjectives::UpdatePlacement() {
  if (IsHidden()) return;
  int px = 0, py = 0;
  GetHudMessagesPosition(&px, &py);
  FollowMessages(px, py);
}

void CHudObjectives::Show(float seconds) {
  CQTwoDScrollText::Show(seconds);
  marks.Show(seconds);
  Refresh();
}

void CHudObjectives::Hide() {
  CQTwoDScrollText::Hide();
  marks.Hide();
}

void CHudObjectives::Update(float dt) {
  if (IsHidden()) return;
  // The backdrop goes first so that the text lies over it when its Update draws it.
  backdrop.Update(dt);
  CQTwoDScrollText::Update(dt);
  marks.Update(dt);
}

void CHudObjectives::Refresh() {
  Clear();
  marks.Clear();
  const CMission& m = Mission();
  CPilotProfile* pilot = GetCurrentPilot();
  CPilotRecord* record = pilot ? pilot->CurrentRecord() : nullptr;
  std::vector<std::string> scores;
  // The cast gives null for a null record as well as for one of another kind, so a missing pilot
  // needs no test of its own here.
  auto* mp = dynamic_cast<CMultiplayerRecord*>(record);
  if (!m.singlePlayer && mp) {
    mp->UpdateScores();
    mp->FillScoreRows(20, 12);
    for (const ScoreRow* r : mp->ScoreRows())
      if (r) scores.push_back(r->text);
  }
  HudObjectiveRecord title;
  // The name is a pointer borrowed from the record and is used only within this call. Without a
  // record the kind stays -1, which gives no title rows.
  if (record) title = {record->GetKind(), record->GetTitle(), record->GetMission()};
  rows = record ? HudObjectiveTitle(title.kind, title.name, title.number) : std::vector<HudObjectiveRow>{};
  for (HudObjectiveRow& r : HudObjectiveRows(m.objectives, m.failed, !m.singlePlayer, scores, title))
    rows.push_back(std::move(r));
  for (const HudObjectiveRow& r : rows) {
    // A marked row takes its font from the mark, not from its font field: 559 prints as complete,
    // any other mark as incomplete.
    if (r.mark)
      PrintMarked(r.mark == 559, r.text.c_str());
    else if (r.font == 1 || r.font == 2)
      PrintContinued(r.font == 2, nullptr, r.text.c_str());
    else
      PrintPlain(r.font, r.text.c_str());
  }
  // One line more than the rows: 9 rows at a pitch of 12 make a backdrop 120 high.
  backdrop.SetSize(320, LinePitch() * (int(rows.size()) + 1));
}
