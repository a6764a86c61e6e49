// The mission result screen, the win movie and the instant-action bookkeeping.
#include "shell/winState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/eventLog.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "pilot/campaignMissions.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qFMV.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "shell/app.h"
#include "shell/states.h"
#include "world/entities.h"
#include "world/mission.h"

namespace {

// An id with no text gives an empty string instead of null, so callers may test empty() or
// compare. The result is a temporary: its c_str() holds until the end of the statement that uses
// it.
std::string message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

template <typename... A>
std::string format(int id, const A&... args) {
  // A result of zero or less from qLocFormat counts as no text and comes back empty, which
  // CWinDialog uses to fall back to the plain scenario name.
  char buffer[512] = {};
  if (qLocFormat(buffer, sizeof buffer, id, args...) <= 0) return {};
  return buffer;
}

CMech* playerMech() {
  CWorldEntity* p = GetPlayerMech();
  return p ? p->AsMech() : nullptr;
}

// With no player mech nobody is on the player's side. Callers that treat the player's own mech
// differently test for it by pointer before they ask here.
bool onPlayerSide(CMech* player, CMech* m) { return player && m && (m->teamMask & player->allies) != 0; }

// A mission that ended failed did not succeed, whatever its objectives came to before: a player
// who reached his objectives and was destroyed afterwards lost the mission.
bool missionSucceeded() {
  const CMission& m = Mission();
  if (m.failed) return false;
  // With a primary group its completed flag decides; without one the mission's finished flag does.
  // A mission left early can therefore be neither failed nor succeeded.
  return m.objectives.primary ? m.objectives.primary->completed != 0 : m.finished;
}

void setLabel(CQTwoDButton& button, int n, const std::string& text) {
  // Labels are numbered from 1 here: n = 6 writes normalLabels[5]. The lower bound is tested
  // before the cast to size_t, and a label the layout does not have is skipped.
  if (n >= 1 && static_cast<size_t>(n) <= button.normalLabels.size() && button.normalLabels[size_t(n - 1)])
    button.normalLabels[size_t(n - 1)]->SetText(text.c_str());
}

void setCaption(CQTwoDButton& button, const std::string& text) { setLabel(button, 1, text); }

// A missing or non-numeric value reads as 0 and a float loses its fraction.
int intOf(const qRdrValue* v) {
  if (!v) return 0;
  if (v->type == Q_RDR_INT) return v->i;
  if (v->type == Q_RDR_FLOAT) return static_cast<int>(v->f);
  return 0;
}

// Tells a missing value from a real 0, which intOf cannot do.
bool hasNumber(const qRdrValue* v) { return v && (v->type == Q_RDR_INT || v->type == Q_RDR_FLOAT); }

}  // namespace

// ---- rules ---------------------------------------------------------------------------------------

std::string WinTimeText(float seconds) {
  // The fraction of a second is dropped: 7325.9 gives h = 2, m = floor(122.09 - 120) = 2 and s =
  // floor(7325.9 - 7200 - 120) = 5, so "02:02:05". Hours do not wrap at 24.
  const double t = seconds < 0.0f ? 0.0 : seconds;
  const int h = static_cast<int>(std::floor(t / 3600.0));
  const int m = static_cast<int>(std::floor(t / 60.0 - 60.0 * h));
  const int s = static_cast<int>(std::floor(t - 3600.0 * h - 60.0 * m));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, s);
  return buffer;
}

// Integer division drops the remainder: 99999 gives 0, 100000 gives 1, and 900000 is held at 4.
// CWinDialog builds a picture name and a message id from the result, so it has to stay within 0 to
// 4.
int WinRank(int score) { return std::clamp(score / 100000, 0, 4); }

int InstantActionMissionPoints(int scenarioType, int wavesThisRun, int currentWave, bool success, bool failed) {
  // A battle without waves earns its points only when it was won: a player destroyed in it, or
  // who left it before its end, scores nothing for the mission (the kills still count on their
  // own line).
  if (scenarioType != 1 && scenarioType != 2) return success && !failed ? 1000 : 0;
  const int c = wavesThisRun;
  // The current wave does not count when the run ended without a success. With c = 3 and
  // currentWave = 4, a success gives 3000 + 400 + 300 + 200 = 3900; a failure makes w = 3 and
  // gives 3000 + 300 + 200 + 100 = 3600. No waves in this run gives 0.
  const int w = currentWave - ((!success || failed) ? 1 : 0);
  int g = 1000 * c;
  for (int i = 0; i < c; ++i) g += 100 * w - 100 * i;
  return g;
}

int WinLanceIndex(const char* name) {
  if (!name || !*name) return -1;
  const int ids[3] = {3604, 3605, 3585};
  for (int k = 0; k < 3; ++k) {
    const std::string text = message(ids[k]);
    // The match is on the displayed text in the current language. Index 0 is left free for the
    // player, whom CWinDialog recognises by pointer instead of by name.
    if (!text.empty() && text == name) return k + 1;
  }
  return -1;
}

std::vector<CMech*> WinMissionMechs() {
  std::vector<CMech*> out;
  for (int i = 0, n = qEntCount(); i < n; ++i) {
    // Entities that are not world entities, or not mechs, drop out here. The entity order is kept,
    // and it decides which allies get an entry when there are more than the screen can show.
    auto* e = dynamic_cast<CWorldEntity*>(qEntAt(i));
    CMech* m = e ? e->AsMech() : nullptr;
    if (m && m->GetChassisId() >= 0) out.push_back(m);
  }
  return out;
}

std::vector<CMech*> WinPilotMechs(CMech* player, const std::vector<CMech*>& mechs) {
  std::vector<CMech*> out;
  if (player && player->GetChassisId() >= 0) out.push_back(player);
  for (CMech* m : mechs) {
    // Four is the size of the dialog's players, lance and newTotals arrays, which are indexed by
    // the position in this list.
    if (out.size() >= 4) break;
    if (m == player || !onPlayerSide(player, m)) continue;
    out.push_back(m);
  }
  return out;
}

void WinBookCampaignSalvage(CCampaignRecord& record, CMech* player, const std::vector<CMech*>& mechs,
                            CSalvageInventory& missionSalvage) {
  // This restriction touches the allies' mechs alone; the player's mech goes into the carry-over
  // at operation 4, mission 4 as well. The record must still hold the numbers of the mission just
  // won, so CWinState::Enter calls this before it saves the progress.
  const bool keepFriends = !(record.operation == 4 && record.mission == 4);
  for (CMech* m : mechs) {
    if (m == player)
      record.carryOver.AddSalvageFromMech(m);
    else if (keepFriends && onPlayerSide(player, m))
      missionSalvage.AddSalvageFromMech(m);
  }
}

void WinStoreTotals(CCampaignRecord& record, const int lance[4], const int totals[4], int count, int careerScore,
                    CPilotProfile* pilot) {
  // The totals already include the old tallies, so they replace the stored values and storing them
  // twice does not count kills twice. An entry with lance index -1 is skipped; its total was not
  // computed.
  for (int i = 0; i < count && i < 4; ++i)
    if (lance[i] >= 0 && lance[i] < 4) record.tallies[lance[i]] = totals[i];
  record.score = careerScore;
  // The progress save has already written the file: write it again with the totals.
  if (pilot) pilot->SaveFile();
}

void IADummyBook(CInstantActionRecord& record, CMech* player, const std::vector<CMech*>& mechs, bool success,
                 bool failed, CPilotProfile* pilot) {
  // Without a player mech no side test succeeds and the kills of all these mechs go to the enemy
  // count.
  for (CMech* m : mechs) {
    const int n = m->kills[CMech::kKillMech];
    if (n == 0) continue;
    // The player is tested before the side, so that his kills do not land in the allied count.
    if (m == player)
      record.playerKills += n;
    else if (onPlayerSide(player, m))
      record.alliedKills += n;
    else
      record.enemyKills += n;
    // Clearing the count once it is booked means that a second booking of the same mechs adds
    // nothing.
    m->kills[CMech::kKillMech] = 0;
  }
  // A game that ended failed is a loss, one that succeeded a win.
  if (record.scenarioType == 3) {
    // A battle that neither failed nor succeeded, such as one left early, changes neither counter.
    // Scenario types other than 3 and 4 have no counters here.
    if (failed)
      ++record.type3Losses;
    else if (success)
      ++record.type3Wins;
  } else if (record.scenarioType == 4) {
    if (failed)
      ++record.type4Losses;
    else if (success)
      ++record.type4Wins;
  }
  if (pilot) pilot->SaveFile();
}

// ---- pilot entry button ---------------------------------------------------------------------------

CWinPilotButton::~CWinPilotButton() = default;

int CWinPilotButton::LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) {
  // The base class loads first, because the widget below is placed relative to the button's own
  // position.
  const int result = CMechSlotIcon::LoadButton(node, dialog);
  const qRdrValue* list = node ? qRdrFind(node, "HTAL") : nullptr;
  if (list) {
    const qRdrValue* width = qRdrFind(list, "width");
    const qRdrValue* space = qRdrFind(list, "space");
    // Width and space are required. Without them the entry is reported and htal stays null; the
    // button still loads, and the other methods test htal before they use it.
    if (!hasNumber(width) || !hasNumber(space)) {
      if (dialog) dialog->ReportEntry("HTAL", "needs width and space");
    } else {
      int px = 0, py = 0;
      // The position is optional and an offset from the button: a button at x = 20 with a pos of 5
      // puts the widget at 25. Without a two-item list the offset is 0, 0.
      if (const qRdrValue* pos = qRdrFind(list, "pos"); pos && pos->type == Q_RDR_LIST && qRdrItemCount(pos) >= 2) {
        px = intOf(&pos->list[1]);
        py = intOf(&pos->list[2]);
      }
      htal = std::make_unique<CHudHtal>(GetX() + px, GetY() + py, intOf(qRdrFind(list, "height")), intOf(width),
                                        intOf(space));
    }
  }
  return result;
}

void CWinPilotButton::SetIcon(int chassis, int look) {
  SetChassis(chassis, false, nullptr);
  iconChassis = chassis;
  iconLook = look;
  // Look 1 also enables the button; any other look disables it.
  SetEnabled(look == 1 ? 1 : 0);
}

void CWinPilotButton::SetMech(CMech* m) {
  // Null unbinds the entry: Update then leaves the widget alone, and the icon keeps its last
  // chassis. The pointer is not owned, so it has to be cleared before the mission's mechs are
  // unloaded.
  mech = m;
  if (htal) htal->SetMech(m);
  if (m) SetIcon(m->GetChassisId(), 1);
}

void CWinPilotButton::Update(float dt) {
  CMechSlotIcon::Update(dt);
  // The base class is updated even while hidden; the leader line and the status widget are not.
  if (IsHidden()) return;
  leader.Update(dt);
  if (htal && mech) {
    htal->Refresh(mech);
    htal->Update(dt);
  }
}

void CWinPilotButton::Show(float seconds) { CMechSlotIcon::Show(seconds); }

void CWinPilotButton::Hide() { CMechSlotIcon::Hide(); }

// ---- result screen --------------------------------------------------------------------------------

int CWinDialog::AddScore(const char* text, int x, int y, const char* font, int wrapWidth) {
  auto label = std::make_unique<CQTwoDLabel>(text, x, y);
  // A font that cannot be found leaves the label with the one it was built with.
  if (WinFont* f = qImgWinFontGet(font)) label->SetFont(f);
  if (wrapWidth > 0) {
    // Broken into lines of at most that width; the caller moves the next row by the height.
    const qTwoDRect box{x, y, x + wrapWidth, y + 480};
    label->SetLayoutRect(&box);
  }
  // A font name ending in 'R' marks a right-aligned label, whose x is then the right edge of the
  // text. The length test keeps an empty name from being indexed at -1.
  const size_t n = std::strlen(font);
  if (n && font[n - 1] == 'R') label->SetAlignment(2);
  // The text is set again after the font, box and alignment, and the height is read after that, so
  // the returned height belongs to the final layout.
  label->SetText(text);
  const int height = label->GetHeight();
  // The dialog gets a plain pointer while scoreLabels owns the label. Moving the unique_ptr does
  // not move the label, so the pointer stays good until the destructor removes it.
  Add(label.get());
  scoreLabels.push_back(std::move(label));
  return height;
}

CWinDialog::CWinDialog(CWinState* state, int operation, int mission, bool finalMission)
    : CQTwoDCommandDialog(state), state_(state), operation_(operation), mission_(mission) {
  // The fast-menu option is off for this one load and then put back to the player's setting.
  const int fast = OptionsGetFastMenu();
  OptionsSetFastMenu(0);
  loaded = LoadFile("dlgWin.qrd", "WINMENU", 1);
  OptionsSetFastMenu(fast);
  if (loaded) {
    BindPrimitive(&background, "WIN_BACKGROUND");
    BindButton(&abortIcon, "ICON_ABORT");
    BindButton(&replayIcon, "ICON_REPLAY");
    BindButton(&continueIcon, "ICON_CONTINUE");
    for (int i = 0; i < 4; ++i) {
      const std::string name = "ICON_PLAYER" + std::to_string(i);
      BindButton(&players[i], name.c_str());
    }
    BindButton(&title, "WIN_TITLE");
    BindButton(&salvageList, "SALVAGE_LIST");
    BindButton(&rankIcon, "ICON_RANK");
  }
  SetActive(1);

  CMission& mission_data = Mission();
  const int kind = GetPilotRecordKind();
  const bool failed = mission_data.failed;
  const bool success = missionSucceeded();
  const bool assisted = mission_data.cheat;
  abortIcon.SetEnabled(1);
  continueIcon.SetEnabled(1);
  timeText = WinTimeText(mission_data.elapsed);

  // At most one of these two is set, and they select the branches below. For any other record kind
  // both stay null: the title is not filled in, and the score is the sum of the first kill
  // entries.
  CCampaignRecord* campaign = kind == PILOT_RECORD_CAMPAIGN ? &CampaignRecord() : nullptr;
  CInstantActionRecord* ia = kind == PILOT_RECORD_INSTANT_ACTION ? &InstantActionRecord() : nullptr;
  if (campaign) {
    setLabel(title, 3, format(375, operation, mission));
    setLabel(title, 4, timeText);
    setLabel(title, 2, message(failed ? 384 : 385));
    // Caption 372 is for a mission won without assistance, 371 for a failed or assisted one. The
    // last mission's caption replaces it further down, so that line has to come later.
    setCaption(continueIcon, message(!assisted && !failed ? 372 : 371));
    if (failed) {
      salvageList.Hide();
      replayIcon.Hide();
    } else {
      salvageList.Fill(&mission_data.salvage);
      salvageList.Show(-1.0f);
      if (assisted)
        replayIcon.Hide();
      else
        replayIcon.Show(-1.0f);
    }
    if (finalMission) setCaption(continueIcon, message(4024));
  } else if (ia) {
    // When the formatted title comes back empty the scenario name alone is shown.
    std::string t = format(3520, operation, ia->scenarioName.c_str());
    setLabel(title, 3, t.empty() ? ia->scenarioName : t);
    setLabel(title, 4, timeText);
    setCaption(abortIcon, message(3519));
    setLabel(title, 2, message(374));
    setCaption(continueIcon, message(371));
    salvageList.Fill(nullptr);
    salvageList.Show(-1.0f);
    replayIcon.Hide();
  }

  // Pilot entries.
  CMech* player = playerMech();
  // The position in this list is the shared index of players, lance and newTotals, also when
  // CWinState::Enter stores the totals.
  const std::vector<CMech*> entries = WinPilotMechs(player, WinMissionMechs());
  entryCount = static_cast<int>(entries.size());
  int sums[3] = {};
  for (int i = 0; i < 4; ++i) {
    CWinPilotButton& b = players[i];
    // An unused row lets go of any mech and is hidden, which also stops the rest of its Update.
    if (i >= entryCount) {
      b.SetMech(nullptr);
      b.Hide();
      continue;
    }
    CMech* m = entries[size_t(i)];
    b.Show(-1.0f);
    b.SetMech(m);
    // The rows show these two counts even for an assisted mission, while the score sums below
    // leave such a mission out.
    const int mk = m->kills[CMech::kKillMech], vk = m->kills[CMech::kKillVehicle];
    setLabel(b, 1, ShownName(m));
    if (b.normalLabels.size() >= 5 && b.normalLabels[4]) b.normalLabels[4]->Hide();
    setLabel(b, 6, std::to_string(mk + vk));
    setLabel(b, 7, std::to_string(mk));
    setLabel(b, 8, std::to_string(vk));
    // The leader underlines the name, out to the kill column's right edge.
    if (b.normalLabels.size() >= 6 && b.normalLabels[0] && b.normalLabels[5]) {
      CQTwoDLabel* name = b.normalLabels[0];
      const int y = name->GetY() + 17;
      b.leader.SetEndpoints(name->GetX(), y, b.normalLabels[5]->GetX(), y);
    }
    if (!assisted)
      for (int k = 0; k < 3; ++k) sums[k] += m->kills[k];
    // Outside the campaign the index stays -1, so no lance total is booked for the entry.
    if (campaign) lance[i] = m == player ? 0 : WinLanceIndex(ShownName(m));
  }

  // Score list.
  int y = kFirstY + kItemStep + kHeaderStep;
  int iaPoints = 0;
  if (ia) {
    iaPoints = InstantActionMissionPoints(ia->scenarioType, ia->wavesThisRun, ia->currentWave, success, failed);
    AddScore(message(365).c_str(), kLabelX, y, "lab_small_white");
    // A battle lost or left earned nothing: its objectives read as not done, as a campaign's do.
    if (iaPoints == 0 && !success)
      AddScore(message(387).c_str(), kValueX, y, "lab_small_redR");
    else
      AddScore(std::to_string(iaPoints).c_str(), kValueX, y, success ? "lab_small_greenR" : "lab_small_whiteR");
    y += kHeaderStep;
  }
  int objectivePoints = 0;
  // Secondary objectives are listed and scored only together with a primary group.
  if (campaign && mission_data.objectives.primary) {
    const CObjectiveGroup* groups[2] = {mission_data.objectives.primary, mission_data.objectives.secondary};
    const int headers[2] = {365, 366};
    for (int g = 0; g < 2; ++g) {
      if (!groups[g]) continue;
      AddScore(message(headers[g]).c_str(), kLabelX, y, "lab_small_white");
      y += kHeaderStep;
      for (const CObjective* o : groups[g]->members) {
        // An objective without text is neither shown nor scored.
        if (!o || o->text.empty()) continue;
        const bool done = o->completed != 0;
        // The value first: the objective's text ends a gap short of it, on as many rows as it
        // takes, so that a long text never runs under "2500" or the failed mark.
        AddScore(done ? "2500" : message(387).c_str(), kValueX, y, done ? "lab_small_greenR" : "lab_small_redR");
        const int valueWidth = scoreLabels.back()->GetWidth();
        // The text starts at 270 + 15 = 285 and the value ends at 459, so a value 30 wide leaves
        // 459 - 30 - 8 - 285 = 136. The minimum of 40 also keeps the width above 0, which AddScore
        // would take as no wrapping.
        const int wrap = std::max(40, kValueX - valueWidth - kValueGap - (kLabelX + kIndent));
        const int h = AddScore(o->text.c_str(), kLabelX + kIndent, y, done ? "lab_small_green" : "lab_small_red", wrap);
        if (done) objectivePoints += 2500;
        // A row takes at least 14 and grows with wrapped text: a height of 28 advances by 14 + 14
        // = 28, a height of 10 still by 14.
        y += kItemStep + std::max(0, h - kItemStep);
      }
    }
  }
  if (sums[0] != 0) {
    AddScore(message(4011).c_str(), kLabelX, y, "lab_small_white");
    AddScore(std::to_string(sums[0]).c_str(), kValueX, y, "lab_small_whiteR");
    y += kHeaderStep;
  }
  if (campaign) {
    const int ids[2] = {4012, 4013};
    for (int k = 1; k < 3; ++k) {
      if (sums[k] == 0) continue;
      AddScore(message(ids[k - 1]).c_str(), kLabelX, y, "lab_small_white");
      AddScore(std::to_string(sums[k]).c_str(), kValueX, y, "lab_small_whiteR");
      y += kHeaderStep;
    }
    missionScore = objectivePoints + sums[0] + sums[1] + sums[2];
    // A failed or assisted mission shows its score but adds nothing to the career. With 5000 for
    // two objectives and sums of 300, 100 and 50 the mission gives 5450; a career of 95000 becomes
    // 100450, which is rank 1.
    careerScore = campaign->score + (!failed && !assisted ? missionScore : 0);
    // The career block has a fixed place, however far down the score list reached.
    y = kCareerY;
    AddScore(message(369).c_str(), kLabelX, y, "lab_large_white");
    AddScore(std::to_string(careerScore).c_str(), kValueX, y, "lab_large_whiteR");
    rules[1].SetEndpoints(kLabelX, y - 2, kValueX, y - 2);
    Add(&rules[1]);
    y += kHeaderStep + 5;
    AddScore(message(368).c_str(), kLabelX, y, "lab_small_white");
    AddScore(std::to_string(missionScore).c_str(), kValueX, y, "lab_small_whiteR");
    y += kHeaderStep + 10;
    AddScore(message(361).c_str(), kLabelX, y, "lab_small_white");
    y += kHeaderStep;
    for (int i = 0; i < entryCount; ++i) {
      if (lance[i] < 0) continue;
      // The tally is chosen by lance index, not by row: a lancemate in row 1 may have index 3. The
      // record itself is not changed here; WinStoreTotals writes the new totals once the win is
      // booked.
      newTotals[i] = campaign->tallies[lance[i]] + entries[size_t(i)]->kills[CMech::kKillMech];
      AddScore(ShownName(entries[size_t(i)]), kLabelX + 25, y, "lab_small_white");
      AddScore(std::to_string(newTotals[i]).c_str(), kValueX, y, "lab_small_whiteR");
      y += kItemStep;
    }
  } else {
    missionScore = iaPoints + sums[0];
  }
  AddScore(message(368).c_str(), kLabelX, kFirstY, "lab_large_white");
  AddScore(std::to_string(missionScore).c_str(), kValueX, kFirstY, "lab_large_whiteR");
  rules[0].SetEndpoints(kLabelX, kFirstY + kHeaderStep + 4, kValueX, kFirstY + kHeaderStep + 4);
  Add(&rules[0]);

  // The campaign ranks the whole career, other kinds the single mission. The rank picks one of the
  // messages 472 to 476.
  rank = WinRank(campaign ? careerScore : missionScore);
  char image[32];
  std::snprintf(image, sizeof image, "icon_rank%d_green", rank);
  rankIcon.SetImage(image);
  setCaption(rankIcon, message(472 + rank));
}

CWinDialog::~CWinDialog() {
  // The members are destroyed before the base class, which still holds plain pointers to them, so
  // they are taken out of the dialog here first.
  for (auto& l : scoreLabels) Remove(l.get());
  Remove(&rules[0]);
  Remove(&rules[1]);
  Remove(&background);
  Remove(&abortIcon);
  Remove(&replayIcon);
  Remove(&continueIcon);
  for (auto& p : players) Remove(&p);
  Remove(&title);
  Remove(&salvageList);
  Remove(&rankIcon);
}

void CWinDialog::unload(bool alsoWorld) {
  // The world's unload frees every library picture, this screen's among them: with the Win
  // State it waits until the screen is gone.
  if (alsoWorld && state_)
    state_->unloadWorldOnExit = true;
  else
    Mission().Unload(alsoWorld);
}

void CWinDialog::OnCommand(int id, int, intptr_t) {
  CQMechApp* app = qMechApp();
  CMission& m = Mission();
  const int kind = GetPilotRecordKind();
  const bool failed = m.failed, assisted = m.cheat;
  // Continue and Abort unload the mission: the pilot entries let go of its mechs first, since
  // the screen still draws (the rest of this frame) until the next state takes over.
  if (id == 0 || id == 2)
    for (CWinPilotButton& p : players) p.SetMech(nullptr);
  // The ids are those given to the icon buttons in the class: 0 continue, 1 replay, 2 abort.
  switch (id) {
    case 1:
      if (state_) state_->ReplayVoice();
      break;
    case 2:
      if (kind == PILOT_RECORD_INSTANT_ACTION) {
        // The IA Dummy State books the result and unloads the mission itself. Unloading here would
        // take away the mechs whose kills it counts.
        SwitchFadeState(GameIADummyState(), 0, 1, 2, 2.0f, 0, 0, 0);
      } else if (kind == PILOT_RECORD_CAMPAIGN) {
        if (failed || assisted) CampaignRecord().ClearLancemates(false);
        // The pilot file is written after the lancemates are cleared, so that it holds the cleared
        // record.
        if (CPilotProfile* pilot = GetCurrentPilot()) pilot->SaveFile();
        unload(true);
        if (app) app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
      }
      break;
    case 0:
      if (kind == PILOT_RECORD_LAB) {
        m.Unload(false);
      } else if (kind == PILOT_RECORD_INSTANT_ACTION) {
        CInstantActionRecord& ia = InstantActionRecord();
        // The run starts over: type 2 at the wave after the selected number (a selection of 4
        // starts at wave 5), other types at wave 1.
        ia.currentWave = ia.scenarioType == 2 ? ia.selections.wave + 1 : 1;
        ia.wavesThisRun = 0;
        m.Unload(false);
        qEffAnimResetAll(1);
      } else if (kind == PILOT_RECORD_CAMPAIGN) {
        // After the last mission the movie state takes over, and the return skips the switch to
        // GS_LOAD below.
        if (state_ && state_->finalMission) {
          if (app) app->SwitchState(GameWinMovieState(), 0);
          return;
        }
        if (failed || assisted) {
          CCampaignRecord& c = CampaignRecord();
          c.ClearLancemates(false);
          // These numbers were taken before the record was rolled back, so they name the mission
          // just played and not the one the record now stands at.
          unload(mission_ == 1 || (operation_ == 4 && mission_ == 4));
          qEffAnimResetAll(1);
          c.live = 0;
        } else {
          m.Unload(false);
        }
      } else {
        return;
      }
      if (app) app->SwitchState(CQMechApp::GetState(GS_LOAD), 0);
      break;
    default: break;
  }
}

// ---- states ---------------------------------------------------------------------------------------

int CWinState::Enter() {
  const int kind = GetPilotRecordKind();
  CMission& m = Mission();
  if (kind == PILOT_RECORD_CAMPAIGN) {
    // Read before RollBack and SaveProgress work on the record: the title, the voice name and the
    // Continue command need the mission that was just played.
    operation = CampaignRecord().operation;
    mission = CampaignRecord().mission;
  } else if (kind == PILOT_RECORD_INSTANT_ACTION) {
    operation = InstantActionRecord().GetOperation();
    mission = InstantActionRecord().iaNumber;
  } else {
    operation = mission = 0;
  }
  const bool assisted = m.cheat;
  // The state is one static object used for each mission end, so flags from an earlier visit are
  // cleared here.
  finalMission = false;
  unloadWorldOnExit = false;
  if (kind == PILOT_RECORD_CAMPAIGN) {
    // The rollback comes before the dialog is built, so the screen reads its score and tallies
    // from the rolled-back record.
    if (m.failed || assisted)
      CampaignRecord().RollBack();
    else if (CampaignIsLastMission(operation, mission))
      finalMission = true;
  }
  DropDialog();
  // The dialog's constructor computes the career score and lance totals from the old record, so it
  // must run before the booking below stores them.
  auto* dialog = new CWinDialog(this, operation, mission, finalMission);
  dialog_ = dialog;
  if (kind == PILOT_RECORD_CAMPAIGN && !m.failed && !assisted) {
    CCampaignRecord& record = CampaignRecord();
    WinBookCampaignSalvage(record, playerMech(), WinMissionMechs(), m.salvage);
    // The next record takes the mission's salvage from here.
    CampaignMissionSalvage().Assign(m.salvage);
    CPilotProfile* pilot = GetCurrentPilot();
    if (pilot) pilot->SaveProgress(true);
    // The record is fetched again after SaveProgress, so that the totals go into the one the pilot
    // holds now; the earlier reference serves when the pilot gives none.
    CCampaignRecord* now = pilot && pilot->GetCampaignRecord() ? pilot->GetCampaignRecord() : &record;
    WinStoreTotals(*now, dialog->lance, dialog->newTotals, dialog->entryCount, dialog->careerScore, pilot);
    char name[32];
    std::snprintf(name, sizeof name, "c%dm%dwin", operation, mission);
    // The name is kept for ReplayVoice and for Exit, which unloads the set. Operation 2, mission 3
    // gives "c2m3win".
    soundSet = name;
    qSndLoadSet(name);
    if (QSndSound* s = qSndFind(name)) voice = qSndPlay(s, 1.0f);
  }
  const int entered = CDialogState::Enter();
  // The screen's own music is the won mission's; a lost mission has a track of its own.
  if (!missionSucceeded())
    if (const int track = qCdPickTrack("loss"); track != 0) PlayCdMusic(track, 5);
  return entered;
}

void CWinState::ReplayVoice() {
  // The voice is stopped first so that two copies do not overlap. After a lost mission soundSet is
  // empty and nothing is played.
  if (voice) qSndStop(voice);
  voice = nullptr;
  if (soundSet.empty()) return;
  if (QSndSound* s = qSndFind(soundSet.c_str())) voice = qSndPlay(s, 1.0f);
}

void CWinState::Exit() {
  // The voice stops before its sound set is unloaded, since it is playing a sound from that set.
  if (voice) qSndStop(voice);
  voice = nullptr;
  if (!soundSet.empty()) qSndUnloadSet(soundSet.c_str());
  soundSet.clear();
  finalMission = false;
  CDialogState::Exit();
  DropDialog();
  // This has to follow DropDialog, because the screen uses pictures that the world's unload frees.
  if (unloadWorldOnExit) Mission().Unload(true);
  unloadWorldOnExit = false;
}

int CWinMovieState::Enter() {
  // A script left from an earlier visit is freed first; deleting null does nothing.
  delete script;
  script = new CQFmvScript(nullptr, nullptr, nullptr);
  // A load result of -1 leaves the script unstarted, and Frame still handles its end.
  if (script->Load("fmv.qrd", "c4win") != -1) script->Start();
  return 1;
}

int CWinMovieState::Frame() {
  if (script) {
    // The keys that skip the movie, and its sound track: the movie's pictures keep time with
    // its sound, which plays on only as the sound module is updated.
    qInPoll(0);
    qSndUpdate(0);
    // A non-zero result means the movie is still running. Once it has ended, or if there is no
    // script, the state moves on to the main menu.
    if (script->Update()) return 0;
  }
  delete script;
  script = nullptr;
  if (CQMechApp* app = qMechApp()) {
    // The flag is set before the switch so that it is in place when the main state is entered.
    app->returnToCredits_ = true;
    app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
  }
  return 0;
}

void CWinMovieState::Exit() {
  // Frees the script when the state is left during the movie; after a normal end Frame has already
  // set it to null.
  delete script;
  script = nullptr;
}

int CIADummyState::Enter() {
  CMission& m = Mission();
  // The booking reads the mechs' kills and the mission's outcome, so it must run before the unload
  // below.
  IADummyBook(InstantActionRecord(), playerMech(), WinMissionMechs(), missionSucceeded(), m.failed, GetCurrentPilot());
  m.Unload(true);
  if (CQMechApp* app = qMechApp()) {
    app->SetReturnToAction(true, 1);
    app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
  }
  return 1;
}

int CTRDummyState::Enter() {
  CMission& m = Mission();
  // Training goes by the finished flag alone and does not look at the objectives, unlike
  // missionSucceeded.
  const bool passed = m.finished && !m.failed;
  CPilotProfile* pilot = GetCurrentPilot();
  CTrainingRecord* record = pilot ? pilot->GetTrainingRecord() : nullptr;
  EventLog("state", {{"training", passed ? "passed" : "ended"}, {"scenario", record ? record->scenario : 0}});
  // A record can only have come from a pilot, so the pilot needs no test of its own here. Without
  // a record nothing is marked and the lesson result is reported for scenario 0.
  if (passed && record) {
    record->MarkPassed(record->scenario);
    pilot->SaveFile();
  }
  m.Unload(true);
  if (CQMechApp* app = qMechApp()) {
    app->SetReturnToTraining(true);
    app->SetLessonResult(record ? record->scenario : 0, passed);
    app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
  }
  return 1;
}

CWinState* GameWinState() {
  // Built on the first call and the same object on later ones, so whatever one visit leaves in the
  // state is still there at the next Enter.
  static CWinState state;
  return &state;
}
CWinMovieState* GameWinMovieState() {
  static CWinMovieState state;
  return &state;
}
CIADummyState* GameIADummyState() {
  static CIADummyState state;
  return &state;
}
CTRDummyState* GameTRDummyState() {
  static CTRDummyState state;
  return &state;
}
