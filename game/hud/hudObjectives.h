// The in-mission objectives panel: the objectives of the mission's sets with their marks, the
// triggered fail objectives, and the prompts to end the mission and close the panel, on a
// backdrop directly above the HUD message window.
#pragma once

#include <string>
#include <vector>

#include "hud/hudParts.h"
#include "qTwoD.h"

struct ObjectiveSets;

// One row of the panel: the text, the mark (message 559 complete, 560 not, 0 none) and the
// font (0 title, 1 incomplete, 2 complete, 3 scores).
struct HudObjectiveRow {
  std::string text;
  int mark = 0;
  int font = 0;
};

// The pilot's current career record as the panel's title and headings read it: its kind, its
// name and its number (the mission).
struct HudObjectiveRecord {
  int kind = -1;
  const char* name = nullptr;
  int number = 0;
};

// The rows for the mission's sets: primary (a set without its own heading: none for instant
// action, 565 in training, else 566 with the record's name and number), secondary, final
// once the primary set is complete, the fired fail set (not in a network game), then the
// footer: the scores in a network game, else the failure or success prompt, and the close
// prompt last.
std::vector<HudObjectiveRow> HudObjectiveRows(const ObjectiveSets& sets, bool failed, bool network,
                                              const std::vector<std::string>& scores,
                                              const HudObjectiveRecord& record = {});

// The title rows by the kind of the pilot's current career record: 1 campaign (375 with the
// record's name and number), 2 instant action (561 with the name and a number that is not 0,
// else 562), 3 multiplayer (3541 in the scores' font, then 3542), 4 training (563 with the
// name); none for other kinds. A record without a name gives "".
std::vector<HudObjectiveRow> HudObjectiveTitle(int kind, const char* name, int number);

class CHudObjectives : public CQTwoDScrollText {
 public:
  CHudObjectives();
  ~CHudObjectives() override;
  void SetPosition(int x, int y) override;
  // Stands directly above (x, y), the backdrop 4 pixels to the left.
  void FollowMessages(int x, int y);
  // Unless hidden, follows the message window.
  void UpdatePlacement();
  void Show(float seconds) override;
  void Hide() override;
  void Update(float dt) override;
  // Rewrites every row from the mission.
  void Refresh();
  // An objective's first line: the text, and beside it message 559 when complete, else 560;
  // both in "rtobjective_complete" or "rtobjective_incomplete".
  void PrintMarked(bool complete, const char* text);
  // A further line of an objective (or a fired fail objective): the text, and beside it the
  // mark text when one is given, else an empty mark so that the columns stay row by row; fonts
  // as PrintMarked.
  void PrintContinued(bool complete, const char* mark, const char* text);
  // A line without a mark in the title font (font 0) or the scores' (3).
  void PrintPlain(int font, const char* text);
  // The rows as last written (tests).
  std::vector<HudObjectiveRow> rows;

  CHudPanel backdrop;
  CQTwoDScrollText marks{25};

 private:
  // The text and the mark of one row, both lines in the text style of the row's font number:
  // "rtobjective_title", "rtobjective_incomplete", "rtobjective_complete", "rt_mp_scores" (a
  // style the fonts file lacks leaves the line's font as it is).
  void PrintRow(int font, const char* text, const char* mark);
};
