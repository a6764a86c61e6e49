// The field-base service: the group of up to three mobile field bases and the state machine
// that sends them to a deployment point, waits for the mech, opens them, repairs and rearms
// the mech, closes them and returns to idle. In multiplayer games a shut-down mech close to a
// deployment point plays that point's animation instead and is repaired at its end.
//
// - unitGroup.*: CUnitGroup, the one field-base group (FieldBaseGroup()): registration (up to
//   three, no more than the campaign has left; the others switched off), the state queue idle,
//   contact, waiting, deploy, service, retract, reset with its cues ("mcb_..."), the service flags
//   gFieldBaseServiceRequested/gFieldBaseServiceReady, and the multiplayer rule (a shut-down mech
//   within 6.5 units of a deployment point plays the point's animation and is repaired at its end).
//   Every cue played is also kept in announcements. The mission calls MissionInit through
//   FieldBasePrepare and Update each frame through FieldBaseStep. A cancel while idle keeps the
//   idle state current; MissionInit resets the next-voice time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "qMath.h"
#include "world/mobileFieldBase.h"

class CMech;
class CNavMarker;
class CUnitGroup;
class CValve;
struct QSndSound;
struct QEffAnimation;

// A state of the service: a field-base action whose owner is the group, with its cue.
class CFieldBaseState : public CFieldBaseAction {
 public:
  explicit CFieldBaseState(CUnitGroup* group) : group_(group) {}
  int sound = -1;  // a FieldBaseCue, -1 none

 protected:
  CUnitGroup* group_;
};

class CIdleState : public CFieldBaseState {
 public:
  using CFieldBaseState::CFieldBaseState;
  void Start() override;
  bool Step(float) override { return accepted; }
  void Finish() override;
  CVehicle* Request(CVehicle* vehicle) override;
  void Cancel() override;
  bool accepted = false;
};

class CWaitState : public CFieldBaseState {
 public:
  using CFieldBaseState::CFieldBaseState;
  void Start() override;
  bool Step(float) override;
  void Finish() override;
  CVehicle* Request(CVehicle* vehicle) override;
  void Cancel() override;
};

class CContactState : public CFieldBaseState {
 public:
  using CFieldBaseState::CFieldBaseState;
  void Start() override;
  bool Step(float) override;
  void Finish() override;
  void Cancel() override;
  bool IsFinished() override;
  int32_t announcementFrame = 0;
};

class CDeployState : public CFieldBaseState {
 public:
  using CFieldBaseState::CFieldBaseState;
  ~CDeployState() override { DeleteDoors(); }
  void Start() override;
  bool Step(float) override;
  void Finish() override;
  CVehicle* Request(CVehicle* vehicle) override;
  void Cancel() override;
  void DeleteDoors();
  bool DoorsFinished();
  CDoorAction* doors[3] = {};
};

class CServiceState : public CFieldBaseState {
 public:
  using CFieldBaseState::CFieldBaseState;
  void Start() override;
  bool Step(float dt) override;
  void Finish() override;
  CVehicle* Request(CVehicle* vehicle) override;
  void Cancel() override;
  float timer = 0.0f;
};

class CRetractState : public CDeployState {
 public:
  using CDeployState::CDeployState;
  void Start() override;
  bool Step(float) override { return DoorsFinished(); }
  void Finish() override;
  void Cancel() override {}
};

class CResetState : public CFieldBaseState {
 public:
  using CFieldBaseState::CFieldBaseState;
  void Start() override;
  bool Step(float) override { return true; }
  void Finish() override;
  CVehicle* Request(CVehicle* vehicle) override { return vehicle; }
  void Cancel() override {}
};

class CUnitGroup {
 public:
  CUnitGroup();
  CUnitGroup(const CUnitGroup&) = delete;
  CUnitGroup& operator=(const CUnitGroup&) = delete;

  // Mission start: cleared, sounds and effects found, the idle state queued, the deploy valve
  // "mcbdeploy" at 0, no request, the next-voice time back to 0.
  void MissionInit();
  void Clear();
  // Takes the field base into a free slot, or switches it off (beyond the campaign's number or
  // three); false then.
  bool Register(CMobileFieldBase* base);
  // Stored field bases whose alive flag is set.
  int CountAlive() const;
  void Update(float dt);
  CVehicle* Request(CVehicle* vehicle);
  void Cancel();
  bool TakeRequester(CMech* mech);
  bool IsRequesterShutDown() const;
  // The near and far points around the centre (the requester's position when none).
  void ComputeFormation(const qVec3* centre);
  // The state's cue, when its time has come.
  void PlayVoice(const CFieldBaseState* state);
  // A cue of the table now (noted in the announcement log).
  void PlayCue(int cue);
  // Unwinds the queue to the state (see the states' cancels).
  void UnwindTo(CFieldBaseAction* state);
  static void DeployAnimationDone(QEffAnimation* animation, void* mech, int code);

  std::deque<CFieldBaseAction*> queue;
  bool startPending = true;
  int32_t count = 0;
  CMobileFieldBase* bases[3] = {};
  CValve* arrivalValves[3] = {};
  qVec3 nearPoints[3] = {};
  qVec3 farPoints[3] = {};
  CVehicle* requester = nullptr;
  bool busy = false;
  CNavMarker* targetMarker = nullptr;
  int32_t savedCameraMode = -1;
  CValve* deployValve = nullptr;
  CValve* pointValve = nullptr;
  QSndSound* sounds[MCB_CUE_COUNT] = {};
  bool accepting = false;
  QEffAnimation* effectsDefinition = nullptr;
  QEffAnimation* deployAnimation = nullptr;
  // Every cue played, by name, for the developer's log and tests.
  std::vector<std::string> announcements;

  CIdleState idle{this};
  CWaitState waiting{this};
  CContactState contact{this};
  CDeployState deploy{this};
  CServiceState service{this};
  CRetractState retract{this};
  CResetState reset{this};

 private:
  void MultiplayerUpdate();
};

// The one field-base group of the program.
CUnitGroup& FieldBaseGroup();
