// The lab's info panels: label/value rows laid out from a definition (mech data with the
// internal-structure selector, the mass breakdown, the engine table with its arrows) and the
// text summary of a configuration's loadout.
//
// - labPanels.*: CLabInfoPanel rows (WIDTH, SPACING, OFFSET, POSITION read strictly by labKeys.*,
//   which also loads buttons whose entries sit inside another widget's entry, LabBindNested: a
//   wrong type or shape, or a pitch below 1, keeps the default with a report naming file and key),
//   CLabMechData with CEndoSteelToggle, CLabChassisData, CLabEngineTable with its four arrows,
//   CLabLoadoutList.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qTwoD.h"
#include "ui/widgets.h"

class CMechConfig;

struct CLabInfoRow {
  CQTwoDTextWindow label, value;
};

class CLabInfoPanel : public CQTwoDButton {
 public:
  explicit CLabInfoPanel(int rows);
  ~CLabInfoPanel() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  // Places the rows from the panel's position, offset, spacing and width.
  virtual void LayoutRows();
  // Row i's label and value texts; the value in the alternate font when flagged.
  void SetRow(int i, const char* label, const char* value, bool alternate = false);
  void SetRowId(int i, int labelId, const char* value, bool alternate = false);
  bool RowAlternate(int i) const { return i >= 0 && i < int(alternate.size()) && alternate[size_t(i)]; }

  WinFont* labelFont = nullptr;
  WinFont* valueFont = nullptr;
  WinFont* alternateFont = nullptr;
  int width = 130;
  int offset[2] = {5, 12};
  int spacing[2] = {0, 14};
  int position[2] = {0, 0};
  std::vector<std::unique_ptr<CLabInfoRow>> rows;
  std::vector<bool> alternate;

 protected:
  void PlaceRow(int i, int x, int y);
};

// "%.1f <unit>" with the decimal comma.
std::string LabMassText(float value, int unitId);

class CEndoSteelToggle : public CCycleButton {
 public:
  CEndoSteelToggle() : CCycleButton(0) {}
  void Step(int delta) override;
  void Notify(int, int) override {}  // Step did the work
};

class CLabMechData : public CLabInfoPanel {
 public:
  CLabMechData() : CLabInfoPanel(4) {}
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  void Set(const CMechConfig* c);
  CEndoSteelToggle ENDOSTEEL;
};

class CLabChassisData : public CLabInfoPanel {
 public:
  CLabChassisData() : CLabInfoPanel(10) {}
  void LayoutRows() override;
  void Set(const CMechConfig* c);
};

class CLabEngineTable : public CLabInfoPanel {
 public:
  CLabEngineTable();
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  void Set(const CMechConfig* c);
  // rating up (19), rating down (20), kind right (21), kind left (22)
  CQTwoDCommandButton arrows[4] = {CQTwoDCommandButton(19), CQTwoDCommandButton(20), CQTwoDCommandButton(21),
                                   CQTwoDCommandButton(22)};
};

class CLabLoadoutList : public CListControl {
 public:
  CLabLoadoutList() : CListControl(0) {}
  void Notify(int, int) override {}
  void Fill(const CMechConfig* c);
  bool CanChoose(int) override { return false; }
  bool CanHighlight(int) override { return false; }
};
