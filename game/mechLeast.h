// Least stand-in for the mech as the world code sees it: a vehicle with equipment counts by
// name ("bap", "c3", "c3slave", "ecm"). The mech code replaces it.
#pragma once

#include "vehicles.h"

struct QSndSound;
struct QSndVoice;
class CQTwoDImage;

class CMech : public CVehicle {
 public:
  using CVehicle::CVehicle;
  CMech* AsMech() override { return this; }
  const CMech* AsMech() const override { return this; }
  virtual int EquipmentCount(const char* /*name*/) const { return 0; }
  // Destroys one body part (1: the torso, which destroys the mech).
  virtual void DestroyPart(int /*part*/) { Destroy(); }
  // Shuts the mech down (true) or starts it up again.
  virtual void SetShutdown(bool /*on*/) {}

  // ---- resources every mech shares (mech.cpp) ----
  enum { kAlertCount = 30, kRadarIconCount = 3 };
  // World load: damage tuning for the game kind, radar icons, the animation directory and
  // archive, the alert sounds. UnloadShared undoes it (also at engine shutdown).
  static void LoadShared();
  static void UnloadShared();
  static void LoadAlertSounds();
  static void PlayAlert(int index, float volume);
  static void StopAlert(int index, bool fade);
  static void FadeAlert(int index, int stopAtEnd, float target);
  static QSndVoice* GetAlertVoice(int index);
  static QSndSound* GetAlertSound(int index);
  static CQTwoDImage* GetRadarIcon(int relation);
  static void FreeDebris();
};

// Damage tuning set by CMech::LoadShared for the game kind.
extern float DamageScale;
extern float LegDamageScale;
extern float LegDamageLimit;
class CRemoteMech : public CMech {
 public:
  using CMech::CMech;
  CRemoteMech* AsRemoteMech() override { return this; }
  const CRemoteMech* AsRemoteMech() const override { return this; }
};
