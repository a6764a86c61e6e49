// Force feedback of the player's mech: the effect project "force_eff.ifr", one named effect
// and the manager of the twelve effects the mech, network and mission-start code play.
//
// - Force feedback (forceFeedback.cpp): the effect project "force_eff.ifr" is reader text of our
//   own, one entry per effect name: "name" (kind constant|periodic|condition|ramp duration ms
//   magnitude 0..10000 period ms envelope (attack-level attack-ms fade-level fade-ms) direction
//   degrees axes 1|2) (a list of such lists for several device effects); a bad entry is reported
//   with the file and effect and left out, a missing file gives a manager without effects.
//   tools/forceData writes the sample. The application makes the manager at engine start only when
//   the joystick reports force feedback; strengths go through ForceGainOf, which holds non-finite
//   and huge values before the truncation.
#pragma once

#include <string>
#include <vector>

#include "ff/plForce.h"

struct qRdrValue;

// ---- the effect project ---------------------------------------------------------------------

// One named effect of a project file: the device effects it is made of.
struct ForceProjectEffect {
  std::string name;
  std::vector<plFfParams> parts;
};

// Reads a project text (already parsed) into its effects. An entry with an unknown kind or a
// missing or out-of-range value is reported with the file and effect names and left out.
std::vector<ForceProjectEffect> ForceProjectParse(const qRdrValue* root, const char* fileName);

struct ForceProject;
// One device effect created from a project: started, stopped, read and changed.
struct ForceDeviceEffect {
  ForceProject* project;
  int id;
  plFfParams params;
};

// Loads a project file over a force-feedback device (opened by the caller); null when the
// file cannot be read or there is no device.
ForceProject* IFLoadProjectFile(const char* path, void* device);
// The same from text in memory (the fuzz target).
ForceProject* ForceLoadProjectText(const char* text, size_t size, const char* fileName, void* device);
// The device effects of a named effect (count set), or null when the project has no such
// effect or its device effects could not be made.
ForceDeviceEffect** IFCreateEffects(ForceProject* project, const char* name, int* count);
void IFReleaseEffects(ForceProject* project, ForceDeviceEffect** effects);
// Releases the project and every device effect still created from it.
void IFReleaseProject(ForceProject* project);

// The device effect's calls; false when the device refuses.
bool ForceEffectStart(ForceDeviceEffect* effect, int iterations);
bool ForceEffectStop(ForceDeviceEffect* effect);
bool ForceEffectGetParameters(const ForceDeviceEffect* effect, plFfParams* out);
enum : int { FORCE_PARAM_GAIN = 4, FORCE_PARAM_DIRECTION = 0x40 };
// Writes the fields named by the flags (gain, direction) of params to the device.
bool ForceEffectSetParameters(ForceDeviceEffect* effect, const plFfParams* params, int flags);

// ---- effects and the manager ----------------------------------------------------------------

struct CForceProject {
  ForceProject* handle = nullptr;  // null when loading failed
  void* device = nullptr;          // the force-feedback device opened over the joystick
};

class CForceEffect {
 public:
  CForceEffect(const char* name, ForceProject* project);
  ~CForceEffect();
  CForceEffect(const CForceEffect&) = delete;
  CForceEffect& operator=(const CForceEffect&) = delete;

  // Every device effect once; false as soon as one fails or when there are none.
  bool Start();
  bool Stop();
  // Percent 0..100 (clamped), stored as hundredths, written to the first device effect.
  bool SetGain(int percent);
  // Degrees 0..360 (clamped), stored as hundredths, written to the first device effect.
  bool SetDirection(int degrees);
  int Count() const { return count; }
  const plFfParams& Params() const { return params; }

  int count = 0;
  ForceDeviceEffect** effects = nullptr;
  plFfParams params;
};

class CForceFeedback {
 public:
  enum Effect : int {
    kRecoil,
    kLaserBuzz,
    kSpinMove,
    kImpactForce,
    kFootfall,
    kJets,
    kSpring,
    kDeadSpring,
    kDeadDance,
    kWater,
    kImpactLand,
    kFall,
    kEffects
  };
  static const char* const kNames[kEffects];

  // Loads "force_eff.ifr" over the force-feedback device of the input module's joystick.
  CForceFeedback();
  // Over a given project file and joystick (tests, the fuzz target).
  CForceFeedback(const char* path, void* joystick);
  // Over project text in memory (the fuzz target).
  CForceFeedback(const char* text, size_t size, void* joystick);
  ~CForceFeedback();
  CForceFeedback(const CForceFeedback&) = delete;
  CForceFeedback& operator=(const CForceFeedback&) = delete;

  // The process-wide manager (null when there is none); the application sets it.
  static CForceFeedback* Instance();
  static void SetInstance(CForceFeedback* manager);

  void StopAll();
  // By weapon type (0..36): recoil or laser buzz at the table's gain; others nothing.
  void PlayWeaponFire(int weaponType);
  // From the hit vector's direction in the horizontal plane, gain = strength x 100.
  void PlayImpact(const float hit[3], float strength);
  void PlaySpin(float strength);
  void PlayFootfall(float strength);
  void PlayLanding(float strength);
  void PlayFall();
  void SetJets(bool on);
  void SetSpring(bool on);
  void SetDeadSpring(bool on);
  void SetDeadDance(bool on);
  void SetWater(bool on);

  CForceEffect* Get(Effect e) const { return effects[e]; }

  CForceProject project;

 private:
  void Open(void* joystick);
  void MakeEffects();
  void Toggle(Effect e, bool on);
  void Play(Effect e, float strength, float scale);

  CForceEffect* effects[kEffects]{};
  const plFfDriver* driver_ = nullptr;
};

// A strength times a scale as an int gain: non-finite strengths count as 0, huge ones are
// held to the int range before the truncation.
int ForceGainOf(float strength, float scale);
