// The mobile field base: a large ground vehicle that travels with the player's lance and opens
// up at a deployment point to repair and rearm the player's mech. Its arms and covers follow a
// keyframe script sampled at the door's opening; a queue of actions (back up and open, drive
// out and close) is run one frame at a time; hits by allies are softened, and its loss in a
// campaign costs part of the stock of salvage.
//
// - mobileFieldBase.*: CFieldBaseAction (a step of a queue run once a frame by FieldBaseRunQueue),
//   CDoorScript (the "mobilehq" keyframe script sampled at the door's opening, 0..1 in 5 s),
//   CDoorAction (back up to the 15.4 ring and open, or drive out to the far point and close,
//   cutting the throttle by the stopping distance) and CMobileFieldBase (a copy of the "mobilehq"
//   scene node; its seven parts posed from the script; hits by allies softened by the intensity's
//   third factor outside multiplayer; its loss in a campaign trims the stock's chassis and
//   tonnage). It is a ground vehicle driven by its own controller: the ground family's motion
//   model, camera modes, dynamics and hits, with DynamicsStep and BaseWeaponHit as the hooks
//   through which they reach it.
//
// - Sample data: the "mobilehq" tree of data/sample/world.qrd (hull, arm01..arm04, three covers,
//   supports, collision blocks) and the tracked carrier of the kind "c1" (support\c1mfb.gs, made by
//   tools/propData), its door script "mobilehq" written by tools/motionData, the "mobilehq" entry of
//   "vehicle.qrd", the "mobilehq_01" record of "aiv.qrd" of "c1" on its net (aipath/net_02.qrd: the
//   drive to its place by the service point "service" at the player's start), the eleven
//   "mcb_" sounds of the set "c1" with their subtitles, the effect animation "mfbeffects" and the
//   messages 3845..3847, 3896 and 4034.
#pragma once

#include <cstdint>
#include <deque>

#include "qSIScript.h"
#include "world/groundVehicle.h"

class CMech;
class CMobileFieldBase;
struct QEffAnimation;

// The field-base service's sound table, in order.
enum FieldBaseCue {
  MCB_FRIENDLY_FIRE,
  MCB_UNDER_ATTACK,
  MCB_LOST_VEHICLE,
  MCB_OCCUPIED,
  MCB_POS_WAIT,
  MCB_POS_CANCEL,
  MCB_CONTACT,
  MCB_WAITING,
  MCB_DEPLOY,
  MCB_ABORT,
  MCB_COMPLETE,
  MCB_CUE_COUNT
};
extern const char* const kFieldBaseCueNames[MCB_CUE_COUNT];

// A request has been accepted and not yet reset; the service waits for the mech or services it.
// Read by the field bases and the AI's deploy and repair orders.
extern uint8_t gFieldBaseServiceRequested;
extern uint8_t gFieldBaseServiceReady;
// No announcement before this mission time.
extern float gFieldBaseNextVoiceTime;

// The field-base service as the field bases and the field base's waynet ask it. The AI runs the
// service (its group of bases and its states, ai/unitGroup.h) and defines these.
// Takes the base into a free slot of the group, or switches it off; false then.
bool FieldBaseRegister(CMobileFieldBase* base);
// The base is going: its slot is freed.
void FieldBaseForget(CMobileFieldBase* base);
// Registered bases whose alive flag is set.
int FieldBaseCountAlive();
// The service takes a request now (it is idle).
bool FieldBaseAccepting();
// A cue of the sound table now (noted in the service's announcements).
void FieldBasePlayCue(int cue);
CVehicle* FieldBaseRequest(CVehicle* vehicle);
void FieldBaseCancel();
// The mech becomes the one the service repairs, when it may; false otherwise.
bool FieldBaseTakeRequester(CMech* mech);
// The effect animation the bases play while they service, or null.
QEffAnimation* FieldBaseEffects();

// One step of a field base's action queue, and one state of the field-base service. Queues
// run their front entry once a frame (FieldBaseRunQueue).
class CFieldBaseAction {
 public:
  virtual ~CFieldBaseAction() = default;
  virtual void Start() { done = false; }
  virtual bool Step(float /*dt*/) { return done; }
  virtual void Continue(float /*dt*/) {}
  virtual void Finish() {}
  virtual CVehicle* Request(CVehicle* vehicle) {
    Cancel();
    return vehicle;
  }
  // Resets the field base's waynet; done.
  virtual void Cancel();
  virtual bool IsFinished() { return done; }

  bool done = false;
};

// One frame of a queue: start the front when a start is pending; else finish and drop a
// finished front (the next one starting at once); else step the front.
void FieldBaseRunQueue(std::deque<CFieldBaseAction*>* queue, bool* startPending, float dt);

// The keyframe script "mobilehq": each part's pose from closed (time 0) to open (time 1),
// sampled at the current opening rather than by its own clock.
class CDoorScript : public CQSIScript {
 public:
  explicit CDoorScript(const char* name);
  // Moves the opening toward the target at a fifth per second; false when already there.
  bool Advance(float dt);
  void SetTarget(bool open) { target = open ? 1.0f : 0.0f; }

  float target = 0.0f;
  float position = 0.0f;
};

// Opens or closes one field base while backing it up to the deployment ring or driving it out
// to its far point.
class CDoorAction : public CFieldBaseAction {
 public:
  CDoorAction(CMobileFieldBase* base, bool open) : base_(base), open_(open) {}
  void Start() override;
  bool Step(float dt) override;
  void Continue(float dt) override;
  void Finish() override {}
  CVehicle* Request(CVehicle* vehicle) override { return vehicle; }
  void Cancel() override;
  bool IsFinished() override;

  bool IsArrived() const { return arrived_; }
  float Remaining() const { return remaining_; }

 private:
  bool WithinThreshold(float x) const { return open_ ? x > -0.2f : x < 0.2f; }

  CMobileFieldBase* base_;
  bool open_;
  bool arrived_ = false;
  float direction_ = 0.0f;
  float remaining_ = 0.0f;
};

class CMobileFieldBase : public CGroundVehicle {
 public:
  enum { kPartCount = 7 };
  static constexpr float kRadius = 16.0f;

  // A copy of the scene node named as the type, named as the vehicle and added to the world,
  // under a new field base that owns the controller (a vehicle controller of its own when
  // null); null when there is no such node or the copy fails (the controller stays the caller's).
  static CMobileFieldBase* Create(CController* controller, const char* typeName, const char* vehicleName);
  CMobileFieldBase(CController* controller, gw_node* node);
  ~CMobileFieldBase() override;

  CMobileFieldBase* AsFieldBase() override { return this; }
  const CMobileFieldBase* AsFieldBase() const override { return this; }
  CController* GetController() override { return controller_; }

  // The ground family's "common_mode" list (when given), the part nodes and door script; the AI
  // pilot's parameters for a field base. The pilot, or null without one.
  CAiPilot* ReadParameters(const void* readerNode, const char* name, int kind);
  using CGroundVehicle::Update;
  // The registry's step: the action queue, the controller, the dynamics, the parts.
  void Integrate(float dt) override { Update(dt); }
  void Update(float dt);
  // The hit, softened for allies outside multiplayer; cues for the loss or the attacker.
  int OnWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage) override;
  void Destroy() override;

  QEffAnimation* StartEffects();
  void StopEffects();
  void AnimateParts(float dt);
  // Puts an action at the front of the queue, to start on the next frame.
  void PushAction(CFieldBaseAction* action);

  // The ground family's hit (health, knock-back, destruction) and its dynamics step with the
  // motion animation and the world cell kept; test fakes put motion models of their own here.
  virtual int BaseWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage);
  virtual void DynamicsStep(float dt);

  std::deque<CFieldBaseAction*> actions;  // not owned
  bool startPending = false;
  const qVec3* nearPoint = nullptr;
  const qVec3* farPoint = nullptr;
  qVec3 centre{};
  gw_node* parts[kPartCount] = {};
  CDoorScript* doorScript = nullptr;  // owned
  CQSITrack* tracks[kPartCount] = {};
  QEffAnimation* effects = nullptr;

 protected:
  CController* controller_;
  bool ownsController_ = false;  // made by Create: the controller goes with the vehicle
};

// The part names, in the order of the part nodes.
extern const char* const kFieldBasePartNames[CMobileFieldBase::kPartCount];
