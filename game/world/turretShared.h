// What the turrets of a mission share: the HUD's turret icons by relation, the definition tree
// CreateTurrets keeps, and the count of turrets made since (each turret's turn is its index).
#pragma once

class CQTwoDImage;
struct qRdrValue;

struct TurretShared {
  CQTwoDImage* icons[3] = {};
  qRdrValue* tree = nullptr;
  int count = 0;  // turrets made since the mission's CreateTurrets
};
extern TurretShared gTurrets;
