// Least stand-ins for the cockpit's 3-D instruments until they are built: the compass, the
// side and target displays and the equipment panel. Each takes its place from the HUD's
// layout and keeps what it is given; none draws anything.
#pragma once

#include "hudLayout.h"
#include "qTwoD.h"

struct qRdrValue;
class CHud;

class CHudCompass : public CQTwoDElement {
 public:
  // "COMPASS" "tape" and "frame" of the layout section (null: keep).
  void Layout(const qRdrValue* section);
  void SetHeading(float radians) { heading = radians; }
  void Update(float /*dt*/) override {}
  int tape[2]{320, 5};
  int frame[2]{320, 5};
  float heading = 0.0f;
};

// The side display (mode 0..3) and the target display share this record.
class CHudDisplayLeast : public CQTwoDElement {
 public:
  CHudDisplayLeast(int x, int y, int width, int height) : rect{x, y, x + width, y + height} {}
  void SetRect(int x, int y, int width, int height) { rect = {x, y, x + width, y + height}; }
  void CycleMode() { mode = (mode + 1) % 4; }
  void Update(float /*dt*/) override {}
  // The content rectangle the interference covers.
  const qTwoDRect* GetRect() override { return &rect; }
  qTwoDRect rect;
  int mode = 0;
  void* target = nullptr;  // the target display's contact (none: null)
};

class CHudEquipment : public CQTwoDElement {
 public:
  // "EQUIPMENT" "width" and "position" (null: keep).
  void Layout(const qRdrValue* section);
  void Update(float /*dt*/) override {}
  const qTwoDRect* GetRect() override { return &rect; }
  int width = 120;
  qTwoDRect rect{520, 150, 640, 250};
};
