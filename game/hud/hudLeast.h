// Least stand-ins for the cockpit HUD until the HUD itself exists: the HUD a chassis record
// makes for the mechs of its chassis to share (it shows nothing) and the radar's icon element.
#pragma once

#include "qTwoD.h"

class CMech;

// The radar's small icon: a named image of the image library, centred on its position and
// drawn on the next update. The HUD's radar will place and draw it.
class CHudRadarImage : public CQTwoDImage {
 public:
  explicit CHudRadarImage(const char* imageName) : CQTwoDImage(imageName, 0, 0, 1) { flags |= QTWOD_INVALID_1; }
};

class CHud {
 public:
  // A null mech: the HUD of a chassis, shared by its mechs.
  explicit CHud(CMech* mech);
  virtual ~CHud();
  CHud(const CHud&) = delete;
  CHud& operator=(const CHud&) = delete;

  CMech* GetMech() const { return mech_; }
  // How many HUDs exist now (tests watch that records free theirs).
  static int LiveCount();

 private:
  CMech* mech_;
};
