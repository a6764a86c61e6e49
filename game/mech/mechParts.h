// The mech's body parts: the common base (binding to the model's nodes, armour and internal
// structure, hits, critical hits, destruction, stubs) and the hip, legs with calves and feet,
// torso, arms with hands, and the head.
//
// Part ids (the low byte of the kind bits of every node of a part): 1 torso, 2 left arm,
// 3 right arm, 4 left thigh, 5 right thigh, 6 head, 7 left torso, 8 right torso, 9 and 10
// hands, 11 and 12 calves, 13 and 14 feet, 15 hip.
//
// - mechParts.h with mechParts.cpp (the base), mechTorso.cpp, mechArms.cpp and mechLegs.cpp:
//   CMechPart binds the descriptor's node of model tree 0 (tree 1's node of the same name is tagged
//   too; a missing node leaves the part unbound and inert), tags the subtree with the part id and
//   itself, keeps armour and internal structure with their scales from the chassis and the
//   configuration, turns hits into a critical roll (armour at most 0.15, non-beam, not invincible)
//   or TakeDamage (internal never below the armour left; the torso's floor is the weaker of front
//   and rear), destroys itself in place or blown off (a network game always in place), and blows
//   limbs off (CopyStub: the old node goes to the world as debris, a stub takes its place and
//   tags). CMechHip (crouch, landing drop), CMechLeg with its CMechCalf and CMechFoot (two-bone
//   solution; a zero bone is refused at Init and the leg stays unposed, a target at the joint keeps
//   the last pose; the foot's contact cycle 3 -> 0 -> 1 -> 2 -> 3 counts and crushes only on the
//   pass that touches down; CMechWake in water), CMechTorso (aim, controlled and remote modes, free
//   look, recoil/sway/shake springs with the shake in steps of at most 1/15 s, six sections;
//   HitSection takes the edge the shot crosses nearest its start, list order only breaking ties),
//   CMechArm/CMechHand (aim within the mirrored limits, recoil) and CMechHead. Refused definition
//   limits are reported and the defaults used.
//
// - What a part needs of a weapon's game definition (heat, recoil, force, cockpit flash) comes
//   through SetPartWeaponValuesSource, which the weapon code fills (weaponDef.cpp); without a
//   source every value is 0.
//
// - Tests: mechObject_test (queue, falls, knock-down, jets, conversions, turning, the update's time
//   and death rules, level of detail, collision response on small worlds) and mechGait_test (the
//   sample chassis through every gait, creation, walking on a floor, landing); mechController_test,
//   mechParts_test, mechTorsoArms_test, mechLegs_test, mechSkis_test on the body fixture
//   test/mechBodyFixture.h (a world with floors, slopes, water and a step, and a mech model
//   carrying every part node).
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qMath.h"

class CMech;
class CMechConfig;
struct CMechPartDescriptor;
struct QEffAnimation;
struct QWepType;
struct gw_di_hit;

enum MechPartId : int {
  PART_TORSO = 1,
  PART_LARM = 2,
  PART_RARM = 3,
  PART_LTHIGH = 4,
  PART_RTHIGH = 5,
  PART_HEAD = 6,
  PART_LTORSO = 7,
  PART_RTORSO = 8,
  PART_LHAND = 9,
  PART_RHAND = 10,
  PART_LCALF = 11,
  PART_RCALF = 12,
  PART_LFOOT = 13,
  PART_RFOOT = 14,
  PART_HIP = 15,
};

// What the body code needs of a weapon's game definition. The weapon code hands over a
// lookup; without one every value is 0.
struct PartWeaponValues {
  float heat = 0;
  float recoil = 0;
  float force = 0;
  float hudZap[2] = {0, 0};  // cockpit flash amount and its hold
};
using PartWeaponValuesFn = bool (*)(const QWepType* type, PartWeaponValues* out);
void SetPartWeaponValuesSource(PartWeaponValuesFn fn);
PartWeaponValues GetPartWeaponValues(const QWepType* type);

// Whether this is a network game (its damage tuning and destruction rules apply).
bool MechNetworkGame();

class CMechPart {
 public:
  // An unbound part of the mech.
  explicit CMechPart(CMech* mech);
  // Binds the descriptor's node (its name, else the part name of its id) of the mech's model
  // tree 0 and tags it and tree 1's node of that name with the part id.
  CMechPart(CMech* mech, const CMechPartDescriptor* descriptor);
  virtual ~CMechPart();
  CMechPart(const CMechPart&) = delete;
  CMechPart& operator=(const CMechPart&) = delete;

  // Registers with the mech and sets up without a configuration; false without mech or node.
  virtual bool Init();
  // Armour and internal structure full, their scales from the chassis and the configuration;
  // false without a configuration.
  virtual bool SetupFromConfig(const CMechConfig* config);
  // An Object3d node is bound; anything else (or null) unbinds. Whether a node is bound.
  virtual bool BindNode(gw_node* node);
  // The submerged test.
  virtual void Update(float dt);
  // The local matrix written into the node.
  virtual void ApplyTransform();
  virtual void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact);
  virtual void OnImpact(const qVec3* /*impact*/, float /*force*/) {}
  // mode 0 destroyed in place, 1 blown off.
  virtual void OnDestroyed(int mode, int flag);
  virtual void OnRecoil(float /*amount*/) {}
  // Kinds: 0 heat sink, 1 weapon, 2 ammunition, 3 equipment, 4 by part. True when it hit.
  virtual bool OnCritical(int kind, int section);
  virtual void SetWorldTransform(const qVec3* translation, const qQuat* rotation);
  // 1 for the parts whose loss is the mech's death (hip, torso, head).
  virtual int IsVital() { return 0; }
  // 0 for the parts that pass their damage to the limb carrying them.
  virtual float OwnDamageShare() { return 1.0f; }
  virtual void TakeDamage(float amount, int section);
  virtual void SetInternal(float value, int section);
  virtual void SetArmor(float value, int section);
  virtual float GetArmor(int /*section*/) { return armour; }
  virtual float GetInternal(int /*section*/) { return internal; }
  virtual float GetArmorScale(int /*section*/) { return armourScale; }
  virtual float GetInternalScale(int /*section*/) { return internalScale; }
  // The red damage tint by the internal structure left; returns the internal structure.
  virtual float SetLightOn(bool on);
  // The cockpit's damage display group of the part; -1 for none.
  virtual int DamageGroup(int /*section*/) { return -1; }
  virtual void SetModelVariant(int variant);
  // Blows the part off: its node flies off as debris and a stub takes its place. The node
  // that flies off, or null.
  virtual gw_node* CopyStub(qVec3* position, qVec3* rotation, qVec3* velocity, bool useStubModel);

  CMech* GetMech();
  gw_node* GetNode() const { return node; }
  int PartId() const { return partId; }
  // Kind bits := id, owner := this part, no action callback, over the node's subtree (the
  // bound node when null).
  void TagNode(int id, gw_node* target = nullptr);
  static void UntagNode(gw_node* target);
  void ClearTags(gw_node* target, bool toDebris);
  int ChildDepth(gw_node* target, bool searchChildren, int depth);
  // Keeps the translation (null: the current one) and the rotation for the next world
  // transform, which writes them instead of its own; applied at once with zero and identity.
  // Nothing once destroyed or unbound.
  void SetPendingTransform(const qVec3* translation, const qQuat& rotation);
  qMat34 GetWorldMatrix() const;
  static void PlaceNodeFromMatrix(const qMat34& m, gw_node* target);
  bool HasEquipment(int equipmentId);
  // The part node's child of that index; null out of range or unbound.
  gw_node* GetNodeChild(int index) const;
  // Called by the weapons when one of this part's weapons fires.
  void OnWeaponFired(const QWepType* type);
  // Reports the part destroyed and leaves no stub.
  gw_node* LoseWithoutStub();
  void MarkDestroyed();
  // Armour location of a part id (-1 for none).
  static int LocationOf(int id);
  qMat34* LocalMatrix() const { return localMatrix; }

  CMech* mech = nullptr;
  gw_node* node = nullptr;
  gw_node* modelNodes[2] = {};
  qMat34* localMatrix = nullptr;
  float internal = 0;
  float internalScale = 1.0f;
  float armour = 0;
  float armourScale = 0;
  uint8_t destroyed = 0;
  uint8_t submerged = 0;
  float spare = 0;  // the arm's recoil level
  uint8_t pendingSet = 0;
  qVec3 pendingTranslation{};
  qQuat pendingRotation{1, 0, 0, 0};
  QEffAnimation* destroyEffect = nullptr;
  QEffAnimation* stubEffect = nullptr;

 protected:
  static void OnEffectStopped(QEffAnimation* animation, void* part, int code);
  // The weapon hit on section s with damage already scaled: critical roll or damage.
  void ApplyHit(const QWepType* type, float d, int section);

  int partId = 0;
};

class CMechLeg;
class CMechArm;

class CMechHip : public CMechPart {
 public:
  using CMechPart::CMechPart;
  bool Init() override;
  void Update(float dt) override;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnImpact(const qVec3* impact, float force) override;
  void OnDestroyed(int mode, int flag) override;
  void SetWorldTransform(const qVec3* translation, const qQuat* rotation) override;
  int IsVital() override { return 1; }
  // Crouch target; y clamped to -crouch depth..0.
  void SetCrouchTarget(const qVec3& offset);
  // A landing drop of x (0..1) of the crouch depth.
  void Drop(float x);

  qQuat restRotation{1, 0, 0, 0};
  qQuat inverseRest{1, 0, 0, 0};
  float legSpacing = 0;
  qVec3 offset{};
  qVec3 targetOffset{};
};

// The wake's speed band of |x|: 0 below 0.2, 1 below 0.5, else 2.
int WakeIndexForSpeed(float x);

class CMechWake {
 public:
  // Null when no world is loaded.
  static CMechWake* Create(const char* const names[3]);
  ~CMechWake();
  // Band 0 below 0.2, 1 below 0.5, else 2 (of |x|); a new band restarts the effect.
  void SetSpeed(float x);
  void Stop();
  bool IsRunning() const { return running != nullptr; }

  gw_node* node = nullptr;
  QEffAnimation* effects[3] = {};
  QEffAnimation* running = nullptr;
  int band = -1;
};

class CMechCalf : public CMechPart {
 public:
  using CMechPart::CMechPart;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnDestroyed(int mode, int flag) override;
  bool OnCritical(int kind, int section) override;
  void SetInternal(float value, int section) override;
  float OwnDamageShare() override { return 0.0f; }
  int DamageGroup(int section) override;
  gw_node* CopyStub(qVec3*, qVec3*, qVec3*, bool) override { return LoseWithoutStub(); }
  CMechLeg* GetLeg();
};

class CMechFoot : public CMechPart {
 public:
  CMechFoot(CMech* mech, const CMechPartDescriptor* descriptor);
  ~CMechFoot() override;
  bool Init() override;
  void Update(float dt) override;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnDestroyed(int mode, int flag) override;
  void SetInternal(float value, int section) override;
  // Keeps the translation and the rotation as pending (the ground pass composes them).
  void SetWorldTransform(const qVec3* translation, const qQuat* rotation) override;
  float OwnDamageShare() override { return 0.0f; }
  void SetModelVariant(int variant) override;
  gw_node* CopyStub(qVec3*, qVec3*, qVec3*, bool) override { return LoseWithoutStub(); }

  CMechLeg* GetLeg();
  bool IsLeft() const { return partId == PART_LFOOT; }
  void RequestCounterRotation(float rate) {
    counterRequested = 1;
    counterRate = rate;
  }
  // The ground under the foot: contact state, footfall crushing, water; the height above
  // the ground.
  float GroundContact();
  void AlignToGround(const qVec3& normal);

  float soleDepth = 0;
  gw_node* shadow = nullptr;
  qVec3 groundNormal{0, 1, 0};
  uint8_t passByte = 0;
  float heightAbove = 0;
  float previousHeight = 0;
  int32_t contactState = 3;
  int32_t toeCount = 0;
  gw_node** toes = nullptr;
  qQuat* toeRotations = nullptr;
  uint8_t inWater = 0;
  float waterLevel = 0;
  float waterDepth = 0;
  uint8_t counterRequested = 0;
  float counterRate = 0;
  float counterAngle = 0;
  qQuat groundRotation{1, 0, 0, 0};
  int32_t material = 0;
  CMechWake* wake = nullptr;
  float variantSoleDepth[2] = {0, 0};
  qVec3 target{};     // the gait's foot position in the hip's frame
  int footfalls = 0;  // touch-downs seen (the contact cycle's count)
  int lastFootstepMaterial = -1;
};

class CMechLeg : public CMechPart {
 public:
  // thigh, calf and foot descriptors.
  CMechLeg(CMech* mech, const CMechPartDescriptor* thigh, const CMechPartDescriptor* calf,
           const CMechPartDescriptor* foot);
  ~CMechLeg() override;
  bool Init() override;
  void Update(float dt) override;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnDestroyed(int mode, int flag) override;
  bool OnCritical(int kind, int section) override;
  float SetLightOn(bool on) override;
  int DamageGroup(int section) override;
  gw_node* CopyStub(qVec3* position, qVec3* rotation, qVec3* velocity, bool useStubModel) override;

  // Poses the leg so that the foot reaches the position (in the hip's frame). True.
  bool SetFootTarget(const qVec3& position, const qQuat& footRotation);
  // Thigh and knee angles for a foot position relative to the hip joint.
  void SolveIK(const qVec3& target);
  float GroundFoot();
  // Puts the foot back at rest: thigh, calf and foot in their bind pose, the foot planted and
  // square to the leg, with no counter-rotation. Done once until the leg is posed again.
  void RestFoot();
  bool IsLeft() const { return partId == PART_LTHIGH; }
  bool IsPosable() const { return posable; }

  CMechCalf* calf = nullptr;
  CMechFoot* foot = nullptr;
  uint8_t chicken = 0;
  float thighAngle = 0;
  float kneeAngle = 0;
  float rollAngle = 0;
  qQuat thighRotation{1, 0, 0, 0};
  qQuat calfRotation{1, 0, 0, 0};
  float thighLength = 0;  // L1
  float ankleRestX = 0;
  float shinLength = 0;  // L2
  float restAngle = 0;
  float negSumSquares = 0;
  float inverseTwoL1L2 = 0;
  qVec3 kneeRest{};
  qVec3 ankleRest{};
  uint8_t posable = 0;  // measured bones of non-zero length
  // The bind pose of thigh, calf and foot (their local matrices at Init), and where it puts
  // the foot in the hip's frame.
  qMat34 restPose[3] = {};
  qVec3 restFoot{};
  uint8_t atRest = 0;  // the leg stands in its bind pose and has not been posed since
};

class CMechTorso : public CMechPart {
 public:
  using CMechPart::CMechPart;
  ~CMechTorso() override;
  bool Init() override;
  bool SetupFromConfig(const CMechConfig* config) override;
  void Update(float dt) override;
  void ApplyTransform() override;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnImpact(const qVec3* impact, float force) override;
  void OnDestroyed(int mode, int flag) override;
  // The body rotation handed down by the motion (nothing without a rotation): a tenth of it
  // over the hip's inverse rest while the camera rides in the cockpit of this mech, the whole of
  // it otherwise. The translation is not used. The torso's world transform.
  void SetBodyRotation(const qVec3* translation, const qQuat* rotation);
  void SetWorldTransform(const qVec3* translation, const qQuat* rotation) override {
    SetBodyRotation(translation, rotation);
  }
  int IsVital() override { return 1; }
  void SetInternal(float value, int section) override;
  void SetArmor(float value, int section) override;
  float GetArmor(int section) override;
  float GetInternal(int section) override;
  float GetArmorScale(int section) override;
  float GetInternalScale(int section) override;
  float SetLightOn(bool on) override;
  int DamageGroup(int section) override;

  void SetTwistRotation(const qQuat& q) { twistRotation = q; }
  void SetControlMode(int mode);
  void SetTwistCommand(float twist, float lookTwist);
  void SetPitchCommand(float pitch, float lookPitch);
  void SetPitchReturn(bool on);
  void SetLookFlag(bool on);
  void CenterTorso(int mode);
  bool SetAimTarget(const qVec3* point, bool isWorld);
  bool AimAtDirection(const qVec3* direction, bool isWorld) { return SetAimTarget(direction, isWorld); }
  bool ClampToArcs(const qVec3& direction, float* pitch, float* yaw) const;
  bool ClampWorldToArcs(const qVec3& direction, float* pitch, float* yaw);
  // Clamped when true.
  bool AimAtTarget(qVec3* direction, float* pitch, float* yaw);
  // The aim measure (aim direction . target) taken again for a valid aim target.
  void UpdateAimMeasure();
  float GetAimMeasure() const { return aimMeasure; }
  float GetYawCommandIfFree() const;
  float GetPitchCommandIfFree() const;
  void AttachHudCage(bool attach);
  // The section a shot from start to hit struck.
  int HitSection(const qVec3& start, const qVec3& hit);
  struct Limits {
    float lowest, highest, twist;
  };
  // Clamped when true.
  bool IntegrateRates(float dt, const Limits& limits, float* twistAngle, float* pitchAngle, float twistRate,
                      float pitchRate);
  qQuat ComposeRotation() const;
  // The column of a section: 0 centre, 1 left, 2 right.
  static int ColumnOf(int section);

  QEffAnimation* deathEffects[2] = {};
  float halfWidth = 0, halfDepth = 0;
  int32_t controlMode = 0;
  int32_t aimIsWorld = 0;
  qVec3 aimTarget{};
  float aimMeasure = 0;
  int32_t aimValid = 0;
  uint8_t autoReturn = 0;
  uint8_t pitchReturn = 0;
  uint8_t look = 0;
  qQuat lookRotation{1, 0, 0, 0};
  float lookTwist = 0, lookPitch = 0;
  float twistCommand = 0, pitchCommand = 0;
  float lookTwistCommand = 0, lookPitchCommand = 0;
  float recoilYawTarget = 0, recoilYaw = 0;
  qVec3 swayTarget{}, sway{};
  qQuat swayRotation{1, 0, 0, 0};
  qVec3 shakeVelocity{}, shakePosition{};
  qQuat twistRotation{1, 0, 0, 0};
  qQuat bodyRotation{1, 0, 0, 0};
  float pitch = 0, twist = 0;
  float lowestPitch = -0.2094395f, highestPitch = 0.3490659f, twistLimit = 1.7453293f;
  float shakeAmp[3] = {0, 0, 0};
  float shakeFrequency = 0, shakeDamping = 0;
  qVec3 aimDirection{0, 0, -1};
  qVec3 flatAimDirection{0, 0, -1};
  float sectionArmour[6] = {};  // [0] unused: section 0 is the base's
  float sectionArmourScale[6] = {};
  float sideInternal[2] = {};
  float sideInternalScale[2] = {1, 1};
  int32_t centringMode = 0;
  uint8_t servoRunning = 0;  // the servo sound was started and not stopped since

 private:
  void ReadLimits();
  Limits LookLimits() const;
  void StopServo();
};

class CMechHand;

class CMechArm : public CMechPart {
 public:
  CMechArm(CMech* mech, const CMechPartDescriptor* arm, const CMechPartDescriptor* hand);
  ~CMechArm() override;
  bool Init() override;
  void Update(float dt) override;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnImpact(const qVec3* impact, float force) override;
  void OnDestroyed(int mode, int flag) override;
  void OnRecoil(float amount) override;
  float OwnDamageShare() override { return 0.0f; }
  gw_node* CopyStub(qVec3* position, qVec3* rotation, qVec3* velocity, bool useStubModel) override;

  void Aim(float dt);
  void ApplyRecoil();
  bool IsLeft() const { return partId == PART_LARM; }

  CMechHand* hand = nullptr;
  float handReach = 0;
  float recoilTarget = 0;
  float recoilBend = 0, recoilSlide = 0, recoilTwist = 0;
  qVec3 restTranslation{};
  float aimPitch = 0, aimYaw = 0;
  qQuat aimRotation{1, 0, 0, 0};
  float aimRate = 3.0f;
  float lowestAimPitch = 0, highestAimPitch = 0, lowestAimYaw = 0, highestAimYaw = 0;
  float armPitchFactor = 0.3f;
  uint8_t ignoreArms = 0;
};

class CMechHand : public CMechPart {
 public:
  using CMechPart::CMechPart;
  bool Init() override;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnImpact(const qVec3* impact, float force) override;
  void OnDestroyed(int mode, int flag) override;
  void OnRecoil(float amount) override;
  void SetInternal(float value, int section) override;
  int DamageGroup(int /*section*/) override { return partId == PART_LHAND ? 8 : 9; }
  gw_node* CopyStub(qVec3*, qVec3*, qVec3*, bool) override { return LoseWithoutStub(); }
  CMechArm* GetArm();

  qQuat restRotation{1, 0, 0, 0};
  qVec3 restTranslation{};
};

class CMechHead : public CMechPart {
 public:
  using CMechPart::CMechPart;
  void OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) override;
  void OnImpact(const qVec3* impact, float force) override;
  void OnDestroyed(int mode, int flag) override;
  int IsVital() override { return 1; }
  int DamageGroup(int /*section*/) override { return 4; }
  gw_node* CopyStub(qVec3*, qVec3*, qVec3*, bool) override { return nullptr; }
};
