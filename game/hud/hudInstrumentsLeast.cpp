// The least 3-D instruments: they take their layout and draw nothing.
#include "hudInstrumentsLeast.h"

void CHudCompass::Layout(const qRdrValue* section) {
  HudLayoutPair(section, "COMPASS", "tape", tape);
  HudLayoutPair(section, "COMPASS", "frame", frame);
}

void CHudEquipment::Layout(const qRdrValue* section) {
  HudLayoutInt(section, "EQUIPMENT", "width", &width);
  int p[2];
  if (HudLayoutPair(section, "EQUIPMENT", "position", p))
    rect = {p[0], p[1], p[0] + width, p[1] + (rect.bottom - rect.top)};
  rect.right = rect.left + width;
}
