// A list of an inventory's salvage items (the result and salvage screens): row 0 the heading,
// a row per item after it; a click on a row reports OnCommand(id, 0, row) to the dialog.
#pragma once

#include "ui/widgets.h"

class CSalvageInventory;
class CSalvageItem;

class CSalvageList : public CListControl {
 public:
  explicit CSalvageList(int id) : CListControl(id) {}
  void Fill(const CSalvageInventory* inventory);
  CSalvageItem* ItemOfRow(int row) const;
  void Notify(int a, int b) override;
};
