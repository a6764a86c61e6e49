// Arms that aim their weapons within the chassis' limits and kick back when they fire, the
// hands that take part of the aim, and the head.
#include <cmath>

#include "mech/hudValues.h"
#include "mech/mech.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "qError.h"

using namespace mechmath;

namespace {

// Turns the mech's aim point into arm and hand rotations and lays a decaying recoil over them.
// CMechArm::Update runs the chain: Aim eases two angles towards the target and splits them between
// arm and hand, then ApplyRecoil rewrites the pose while the kick level in spare lasts. OnRecoil
// raises that level and also swings the torso. The arm owns its hand, which passes hits, recoil
// and destruction back to the arm.
constexpr float kDeg = 0.017453292f;

// Both ends must be finite and in order; equal ends pass and pin the angle to one value.
bool validRange(const float r[2]) { return std::isfinite(r[0]) && std::isfinite(r[1]) && r[0] <= r[1]; }

}  // namespace

// ---- arm -------------------------------------------------------------------------------------

CMechArm::CMechArm(CMech* owner, const CMechPartDescriptor* arm, const CMechPartDescriptor* handDescriptor)
    : CMechPart(owner, arm) {
  if (handDescriptor) hand = new CMechHand(owner, handDescriptor);
}

CMechArm::~CMechArm() { delete hand; }

// The base Init must succeed before localMatrix is read below. Defaults go in ahead of the chassis
// values, so a refused group still leaves usable limits.
bool CMechArm::Init() {
  if (!CMechPart::Init()) return false;
  lowestAimPitch = -80 * kDeg;
  highestAimPitch = 70 * kDeg;
  lowestAimYaw = -80 * kDeg;
  highestAimYaw = 80 * kDeg;
  recoilBend = 0.5f;
  recoilTwist = 20 * kDeg;
  if (const CMechDefinition* d = mech->definition) {
    // These five values stand or fall together: one NaN or infinity keeps the earlier values of
    // all five. The pitch and yaw ranges are judged separately.
    const float single[5] = {d->recoilBend, d->recoilSlide, d->recoilTwist, d->aimSlerpRate, d->aimArmPitchFactor};
    bool ok = true;
    for (float v : single) ok = ok && std::isfinite(v);
    if (ok) {
      recoilBend = d->recoilBend;
      recoilSlide = d->recoilSlide;
      recoilTwist = d->recoilTwist;
      aimRate = d->aimSlerpRate;
      armPitchFactor = d->aimArmPitchFactor;
    } else {
      Q_REPORT(QERR_WARNING, "Arm recoil or aim values of chassis %d are not finite; defaults used", mech->chassis);
    }
    if (validRange(d->aimPitch)) {
      lowestAimPitch = d->aimPitch[0];
      highestAimPitch = d->aimPitch[1];
    } else {
      Q_REPORT(QERR_WARNING, "Arm aim pitch %g..%g of chassis %d refused; defaults used", double(d->aimPitch[0]),
               double(d->aimPitch[1]), mech->chassis);
    }
    if (validRange(d->aimYaw)) {
      lowestAimYaw = d->aimYaw[0];
      highestAimYaw = d->aimYaw[1];
    } else {
      Q_REPORT(QERR_WARNING, "Arm aim yaw %g..%g of chassis %d refused; defaults used", double(d->aimYaw[0]),
               double(d->aimYaw[1]), mech->chassis);
    }
    ignoreArms = d->aimIgnoreArms;
  }
  spare = 0;
  restTranslation = localMatrix->T;
  if (hand) {
    // A hand that fails to initialise is dropped, and the null pointer makes Aim and ApplyRecoil
    // treat the arm as handless.
    if (hand->Init()) {
      handReach = length(hand->restTranslation);
    } else {
      delete hand;
      hand = nullptr;
    }
  }
  return true;
}

void CMechArm::Aim(float dt) {
  if (destroyed || !node || !GetMech()) return;
  qVec3 aimPoint;
  if (mech->GetWeaponAimPoint(&aimPoint)) {
    const qMat34 armWorld = GetWorldMatrix();
    qVec3 d = sub(aimPoint, armWorld.T);
    if (mech->torso && mech->torso->node) {
      // Into the torso's frame: the inverse of the rotation of its world Euler angles.
      qVec3 angles;
      const qMat34 tw = mech->torso->GetWorldMatrix();
      qMatToEuler(&tw, &angles);
      qMat34 r;
      qMatFromEuler(&r, angles.x, angles.y, angles.z);
      d = unrotate(r, d);
    }
    const qVec3 origin{};
    qVec3 target;
    qVecAnglesTo(&origin, &d, &target);
    // k is the share of the gap to the target that survives this step. With k = 0.8, an angle of 0
    // and a target of 1 rad give 0.2 rad.
    const float k = qFastExpNeg(aimRate * dt);
    aimPitch = target.x + (aimPitch - target.x) * k;
    aimYaw = target.y + (aimYaw - target.y) * k;
    aimPitch = clampf(aimPitch, lowestAimPitch, highestAimPitch);
    // The limits are written for the left arm; the right one gets them negated and swapped. A
    // range of -20 to 60 degrees becomes -60 to 20.
    if (IsLeft())
      aimYaw = clampf(aimYaw, lowestAimYaw, highestAimYaw);
    else
      aimYaw = clampf(aimYaw, -highestAimYaw, -lowestAimYaw);
  } else {
    const float k = qFastExpNeg(aimRate * dt * 0.5f);
    aimPitch *= k;
    aimYaw *= k;
  }
  if (!hand) {
    qQuatFromEuler(&aimRotation, aimYaw, aimPitch, 0);
    SetWorldTransform(nullptr, &aimRotation);
  } else if (ignoreArms) {
    // Here the arm keeps the aimRotation it already has, and the hand takes both angles.
    SetWorldTransform(nullptr, &aimRotation);
    qQuatFromEuler(&hand->restRotation, aimYaw, aimPitch, 0);
    hand->SetWorldTransform(nullptr, &hand->restRotation);
  } else {
    // The arm's pitch follows from how far it is turned sideways, and the hand makes up the rest,
    // so the two add up to aimPitch. Yaw 0.4, factor 0.5 and aimPitch 0.3 give the arm 0.2 and the
    // hand 0.1.
    const float p = std::fabs(aimYaw) * armPitchFactor;
    qQuatFromEuler(&aimRotation, aimYaw, p, 0);
    SetWorldTransform(nullptr, &aimRotation);
    hand->restRotation = quatX(aimPitch - p);
    hand->SetWorldTransform(nullptr, &hand->restRotation);
  }
}

// Rebuilds the pose from aimRotation and the rest translations instead of adding to the current
// matrices, so repeated calls don't pile up the kick.
void CMechArm::ApplyRecoil() {
  if (!node || !localMatrix) return;
  const float level = spare;
  if (hand) {
    // asin takes only -1 to 1, hence the clamp. With recoilBend 0.5 and a full level the bend is
    // -30 degrees.
    const qQuat bend = quatX(std::asin(clampf(-recoilBend * level, -1.0f, 1.0f)));
    const qQuat armRotation = quatMul(aimRotation, bend);
    SetWorldTransform(nullptr, &armRotation);
    qQuat inverseBend;
    qQuatConjugate(&bend, &inverseBend);
    // The hand's position is given in the frame of the arm, which is now bent. Undoing the bend
    // first makes the slide run along the direction the hand had before the kick.
    const qQuat turn = quatMul(inverseBend, hand->restRotation);
    const qVec3 slide = quatRotate(turn, {0, 0, recoilSlide * level});
    const qVec3 at = add(hand->restTranslation, slide);
    hand->SetWorldTransform(&at, &hand->restRotation);
  } else {
    const qVec3 slide = quatRotate(aimRotation, {0, 0, recoilSlide * level});
    const qVec3 at = add(restTranslation, slide);
    SetWorldTransform(&at, &aimRotation);
  }
}

void CMechArm::Update(float dt) {
  if (GetMech() && mech->Detail(4)) Aim(dt);
  if (spare > 0) {
    spare *= qFastExpNeg(6.0f * dt);
    recoilTarget *= qFastExpNeg(4.0f * dt);
    ApplyRecoil();
    // Cut off after the pose is written, so the arm is left within a thousandth of the full kick
    // from rest.
    if (spare < 0.001f) spare = 0;
  }
  if (hand) hand->Update(dt);
  CMechPart::Update(dt);
}

// Kicks add up to a level of at most 1. Left kicks push the torso one way and right kicks the
// other; with the default 20 degrees, x = 0.5 adds 10.
void CMechArm::OnRecoil(float x) {
  spare = clampf(spare + x, 0.0f, 1.0f);
  if (GetMech() && mech->torso) {
    float& target = mech->torso->recoilYawTarget;
    target += IsLeft() ? x * recoilTwist : -x * recoilTwist;
    // fabs keeps the bounds in order when the chassis gives a negative recoilTwist.
    target = clampf(target, -std::fabs(recoilTwist), std::fabs(recoilTwist));
  }
}

void CMechArm::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  if (GetMech() && mech->viewedWithHud) {
    const PartWeaponValues v = GetPartWeaponValues(type);
    if (v.hudZap[0] > 0) HudAddValue(mech, 3, v.hudZap[0], v.hudZap[1]);
  }
  CMechPart::OnHit(type, unused, damage, impact);
}

void CMechArm::OnImpact(const qVec3* impact, float force) {
  if (GetMech() && mech->torso) mech->torso->OnImpact(impact, force);
}

// The guard ends repeat calls, which can come through the hand too. The mech is told about the
// hand and drops it before the delete, since the pointer dangles afterwards.
void CMechArm::OnDestroyed(int mode, int flag) {
  if (destroyed) return;
  internal = 0;
  CMechPart::OnDestroyed(mode, flag);
  if (hand) {
    if (GetMech()) {
      mech->OnPartDestroyed(hand);
      mech->RemovePart(hand);
    }
    delete hand;
    hand = nullptr;
  }
}

gw_node* CMechArm::CopyStub(qVec3* position, qVec3* rotation, qVec3* velocity, bool useStubModel) {
  if (hand && GetMech()) mech->OnPartDestroyed(hand);
  return CMechPart::CopyStub(position, rotation, velocity, useStubModel);
}

// ---- hand ------------------------------------------------------------------------------------

bool CMechHand::Init() {
  if (!CMechPart::Init()) return false;
  restTranslation = localMatrix->T;
  return true;
}

CMechArm* CMechHand::GetArm() {
  if (!GetMech()) return nullptr;
  return mech->arms[partId == PART_LHAND ? 0 : 1];
}

void CMechHand::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  if (CMechArm* arm = GetArm()) arm->OnHit(type, unused, damage, impact);
}

void CMechHand::OnImpact(const qVec3* impact, float force) {
  if (GetMech() && mech->torso) mech->torso->OnImpact(impact, force);
}

// The arm's OnDestroyed deletes this hand, so no member may be touched once the call returns.
void CMechHand::OnDestroyed(int mode, int flag) {
  if (destroyed) return;
  if (CMechArm* arm = GetArm()) arm->OnDestroyed(mode, flag);
}

void CMechHand::OnRecoil(float amount) {
  if (CMechArm* arm = GetArm()) arm->OnRecoil(amount);
}

void CMechHand::SetInternal(float value, int section) {
  if (CMechArm* arm = GetArm()) arm->SetInternal(value, section);
}

// ---- head ------------------------------------------------------------------------------------

void CMechHead::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  if (GetMech() && mech->viewedWithHud) {
    const PartWeaponValues v = GetPartWeaponValues(type);
    if (v.hudZap[0] > 0) HudAddValue(mech, 4, v.hudZap[0], v.hudZap[1]);
  }
  CMechPart::OnHit(type, unused, damage, impact);
}

void CMechHead::OnImpact(const qVec3* impact, float force) {
  if (GetMech() && mech->torso) mech->torso->OnImpact(impact, force);
}

// Marks itself first, so a call that comes back while the torso is being destroyed stops at the
// guard.
void CMechHead::OnDestroyed(int /*mode*/, int /*flag*/) {
  if (destroyed) return;
  destroyed = 1;
  if (GetMech() && mech->torso) mech->torso->OnDestroyed(0, 1);
}
