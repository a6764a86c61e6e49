// The Camera Properties developer dialog (template 106): the game camera's current mode's
// distance, delta rotation (Euler angles in degrees), desired position, distance catch-up,
// vary and factor, each an edit of the developer-dialog layer. It runs modally over the
// frozen game; OK writes the values back to the mode (an entry that is no finite number
// leaves its value, and the dialog says which), Cancel keeps the mode as it was. Opened by
// the developer view command 143.
#pragma once

#include "devtools/devDialog.h"

class CCameraMode;

class CCameraPropertiesDialog : public CDevDialog {
 public:
  // The control ids, in the order shown.
  enum : int {
    kDist = 1118,
    kRotX = 1119,
    kRotY = 1120,
    kRotZ = 1015,
    kPosX = 1016,
    kPosY = 1017,
    kPosZ = 1018,
    kCatchUp = 1122,
    kVary = 1123,
    kFactor = 1124,
  };

  // The values of the mode (null: all zero, and nothing to write back).
  explicit CCameraPropertiesDialog(CCameraMode* mode);
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  // The values into the mode: the delta rotation rebuilt from the angles.
  void WriteBack() const;

  float distance = 0;
  float rotation[3] = {};  // degrees
  float position[3] = {};
  float catchUp = 0, vary = 0, factor = 0;

 private:
  CCameraMode* mode_;
};

// Runs the dialog on that mode; true when OK wrote the values back.
bool CameraPropertiesDialog(CCameraMode* mode);
// The dialog on the game camera's current mode; false without one.
bool CameraPropertiesOpen();
