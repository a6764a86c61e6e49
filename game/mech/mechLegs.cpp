// The lower body: the hip's crouch and landing drop, two-bone legs solved to put each foot
// where the gait wants it, and feet that follow the ground, time their footfalls, leave
// footprints, wakes and crushed things behind, and pass their damage to their leg.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechExplosion.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "mech/mechSkis.h"
#include "qEffect.h"
#include "qError.h"
#include "qRandom.h"
#include "qSound.h"
#include "qWeapon.h"

using namespace mechmath;

namespace {

// Fixed at start; nothing changes them.
constexpr float kRollFactor = 1.0f;
constexpr bool kRollOn = true;
constexpr bool kFootSmoothing = true;
constexpr float kFootSmoothingFactor = 1.0f;

float rand01() { return float(qRand()) / 32767.0f; }

float soleDepthOf(gw_node* n) {
  if (!n) return 0;
  gwNodeUpdateSubtree(n);
  float b[6];
  if (gwNodeGetBounds(n, b) != 0) return 0;
  return b[1] < 0 ? -b[1] : 0.0f;
}

// Euler angles that stand an effect on the ground: the heading's yaw, tilted to the normal.
qVec3 surfaceAlignAngles(float yaw, const qVec3& normal) {
  const qVec3 up{0, 1, 0};
  const qVec3 n = normalised(normal);
  qQuat tilt;
  qQuatFromTo(&up, &n, &tilt);
  const qQuat q = quatMul(tilt, quatY(yaw));
  qVec3 angles;
  qQuatToEuler(&q, &angles);
  return angles;
}

}  // namespace

// ---- hip -------------------------------------------------------------------------------------

bool CMechHip::Init() {
  if (!CMechPart::Init()) return false;
  mech->hipHeight = localMatrix->T.y;
  const float crouch = mech->definition ? mech->definition->crouchHeight : 0.0f;
  // A crouch height that is 0 or not finite falls back to 70% of the hip's height, so a hip at 5
  // may sink 3.5.
  mech->crouchDepth = (crouch != 0 && std::isfinite(crouch)) ? crouch : 0.7f * mech->hipHeight;
  gw_node* l = gwNodeFindSubNode(node, "lthigh");
  gw_node* r = gwNodeFindSubNode(node, "rthigh");
  const qMat34* lm = l ? gwObject3DGetMatrix(l) : nullptr;
  const qMat34* rm = r ? gwObject3DGetMatrix(r) : nullptr;
  legSpacing = (lm && rm) ? std::fabs(lm->T.x - rm->T.x) : 0.0f;
  return true;
}

void CMechHip::SetCrouchTarget(const qVec3& o) {
  targetOffset = o;
  const float depth = GetMech() ? mech->crouchDepth : 0.0f;
  targetOffset.y = clampf(o.y, -depth, 0.0f);
}

// A landing lowers the offset at once and leaves the target alone, so Update eases the hip back. x
// is a share of crouchDepth: 0.5 with a depth of 2 sinks the hip by 1, and repeated drops stop at
// the full depth.
void CMechHip::Drop(float x) {
  if (!GetMech()) return;
  x = clampf(x, 0.0f, 1.0f);
  offset.y = clampf(offset.y - x * mech->crouchDepth, -mech->crouchDepth, 0.0f);
  if (mech->Detail(0) && mech->chassisData) {
    mech->landingVoice = mech->chassisData->PlaySound(12, 1.0f, mech->GetWorldPosition(), nullptr);
  }
}

void CMechHip::Update(float dt) {
  const float depth = GetMech() ? mech->crouchDepth : 0.0f;
  // Closes the gap at twice its size per second: from 1 away, a dt of 0.05 leaves 0.9. The snap
  // within 0.05 ends an approach that would otherwise never quite arrive.
  offset.y += (targetOffset.y - offset.y) * 2.0f * dt;
  if (std::fabs(targetOffset.y - offset.y) < 0.05f) offset.y = targetOffset.y;
  offset.y = clampf(offset.y, -depth, 0.0f);
  ApplyTransform();
}

void CMechHip::SetWorldTransform(const qVec3* translation, const qQuat* rotation) {
  const qVec3 t = add(offset, translation ? *translation : qVec3{});
  CMechPart::SetWorldTransform(&t, rotation);
  if (!rotation) return;
  restRotation = *rotation;
  qQuat c;
  qQuatConjugate(&restRotation, &c);
  // The inverse must be stored before the feet are grounded below, since AlignToGround reads it to
  // counter the hip's lean. A call without a rotation returns earlier and grounds no foot.
  inverseRest = quatUnit(c);
  if (GetMech()) {
    for (CMechLeg* leg : mech->legs)
      if (leg) leg->GroundFoot();
  }
}

// The hip passes hits, impacts and destruction on to the torso, and drops them when there is none.
void CMechHip::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  if (GetMech() && mech->torso) mech->torso->OnHit(type, unused, damage, impact);
}

void CMechHip::OnImpact(const qVec3* impact, float force) {
  if (GetMech() && mech->torso) mech->torso->OnImpact(impact, force);
}

void CMechHip::OnDestroyed(int /*mode*/, int /*flag*/) {
  if (GetMech() && mech->torso) mech->torso->OnDestroyed(0, 0);
}

// ---- wake ------------------------------------------------------------------------------------

CMechWake* CMechWake::Create(const char* const names[3]) {
  gw_node* world = GetMissionWorld();
  if (!world) return nullptr;
  auto* w = new CMechWake;
  w->node = gwObject3DNew();
  if (w->node) {
    gwNodeSetDescription(w->node, "wake_node");
    gwNodeAddChild(world, w->node);
    gwNodeSetActive(w->node, 0);
  }
  for (int i = 0; i < 3; ++i) w->effects[i] = qEffAnimFind(names[i]);
  return w;
}

CMechWake::~CMechWake() {
  Stop();
  if (node) {
    if (node->parent_count > 0) gwNodeRemoveChild(node->parents[0], node);
    gwNodeDeleteTree(node);
  }
}

int WakeIndexForSpeed(float x) { return x < 0.2f ? 0 : (x < 0.5f ? 1 : 2); }

// Restarts the effect only when the speed crosses into another band: 0.1 is band 0, -0.3 band 1,
// 0.5 band 2. Stop hides the node and sets the band to -1, so the node must be made active after
// it.
void CMechWake::SetSpeed(float x) {
  const int next = WakeIndexForSpeed(std::fabs(x));
  if (next == band) return;
  Stop();
  if (node) gwNodeSetActive(node, 1);
  if (effects[next] && node) running = qEffAnimStartAtNode(effects[next], nullptr, node, nullptr, nullptr);
  band = next;
}

void CMechWake::Stop() {
  if (running) qEffAnimStop(running);
  running = nullptr;
  if (band != -1 && node) gwNodeSetActive(node, 0);
  band = -1;
}

// ---- calf ------------------------------------------------------------------------------------

CMechLeg* CMechCalf::GetLeg() { return GetMech() ? mech->legs[partId == PART_LCALF ? 0 : 1] : nullptr; }

// Calf and foot hand their hits to the leg, which scales them once and holds the damage for the
// whole limb.
void CMechCalf::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  if (CMechLeg* leg = GetLeg()) leg->OnHit(type, unused, damage, impact);
}
void CMechCalf::OnDestroyed(int mode, int flag) {
  if (CMechLeg* leg = GetLeg()) leg->OnDestroyed(mode, flag);
}
bool CMechCalf::OnCritical(int kind, int section) {
  CMechLeg* leg = GetLeg();
  return leg ? leg->OnCritical(kind, section) : false;
}
void CMechCalf::SetInternal(float value, int section) {
  if (CMechLeg* leg = GetLeg()) leg->SetInternal(value, section);
}
int CMechCalf::DamageGroup(int /*section*/) { return partId == PART_LCALF ? 10 : 11; }

// ---- foot ------------------------------------------------------------------------------------

CMechFoot::CMechFoot(CMech* owner, const CMechPartDescriptor* descriptor) : CMechPart(owner, descriptor) {
  for (int v = 0; v < 2; ++v) variantSoleDepth[v] = soleDepthOf(modelNodes[v]);
  soleDepth = variantSoleDepth[0];
  if (!node) return;
  char name[36];
  int n = 0;
  // Toes are found by the first letter of the foot's node name: l gives ltoe01, ltoe02 and so on.
  // The count ends at the first missing number, so a gap hides the toes after it.
  while (n < 99) {
    std::snprintf(name, sizeof name, "%ctoe%02d", node->description[0], n + 1);
    if (!gwNodeFindSubNode(node, name)) break;
    ++n;
  }
  toeCount = n;
  if (n > 0) {
    toes = new gw_node*[n];
    toeRotations = new qQuat[n];
    for (int i = 0; i < n; ++i) {
      std::snprintf(name, sizeof name, "%ctoe%02d", node->description[0], i + 1);
      toes[i] = gwNodeFindSubNode(node, name);
      toeRotations[i] = quatIdentity();
    }
  }
}

CMechFoot::~CMechFoot() {
  delete wake;
  delete[] toes;
  delete[] toeRotations;
}

bool CMechFoot::Init() {
  if (!CMechPart::Init()) return false;
  static const char* const kWakes[3] = {"mech_leg_wake01", "mech_leg_wake02", "mech_leg_wake03"};
  if (!wake) wake = CMechWake::Create(kWakes);
  return true;
}

CMechLeg* CMechFoot::GetLeg() { return GetMech() ? mech->legs[IsLeft() ? 0 : 1] : nullptr; }

void CMechFoot::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  if (CMechLeg* leg = GetLeg()) leg->OnHit(type, unused, damage, impact);
}
void CMechFoot::OnDestroyed(int mode, int flag) {
  if (CMechLeg* leg = GetLeg()) leg->OnDestroyed(mode, flag);
}
void CMechFoot::SetInternal(float value, int section) {
  if (CMechLeg* leg = GetLeg()) leg->SetInternal(value, section);
}

// Nothing moves here: the leg's bones carry the foot to its place, and the rotation waits until
// AlignToGround uses it while the mech is airborne.
void CMechFoot::SetWorldTransform(const qVec3* translation, const qQuat* rotation) {
  if (translation) target = *translation;
  if (rotation) pendingRotation = *rotation;
}

void CMechFoot::SetModelVariant(int variant) {
  CMechPart::SetModelVariant(variant);
  if (variant == 0 || variant == 1) soleDepth = variantSoleDepth[variant];
}

void CMechFoot::AlignToGround(const qVec3& normal) {
  if (!GetMech() || !mech->Detail(2) || !mech->Detail(4)) return;
  groundNormal = normal;
  qQuat goal = pendingRotation;
  if (!mech->IsAirborne() && mech->GetNode()) {
    // The normal is turned into the mech's frame, the tilt is taken from up to it, and the hip's
    // inverse rotation counters the lean the foot would inherit. In the air the pose's own
    // rotation stands.
    const qVec3 up{0, 1, 0};
    const qVec3 local = normalised(unrotate(nodeWorldMatrix(mech->GetNode()), normal));
    qQuat tilt;
    qQuatFromTo(&up, &local, &tilt);
    const qQuat inverse = mech->hip ? mech->hip->inverseRest : quatIdentity();
    goal = quatMul(tilt, inverse);
  }
  if (kFootSmoothing) {
    qQuat out;
    // Each call covers half of the remaining angle, whatever the time step: 20 degrees off becomes
    // 10, then 5.
    qQuatSlerp(&groundRotation, &goal, kFootSmoothingFactor * 0.5f, &out);
    groundRotation = quatUnit(out);
  } else {
    groundRotation = goal;
  }
}

float CMechFoot::GroundContact() {
  passByte = 0;
  if (!node || !GetMech()) {
    heightAbove = 0;
    return 0;
  }
  const qMat34 w = GetWorldMatrix();
  const qVec3 p = w.T;
  // Without skis the ground is put right under the sole, which makes the height below come out as
  // 0.
  float ground = p.y - soleDepth;
  const gw_di_hit* hit = nullptr;
  const int side = IsLeft() ? 0 : 1;
  if (CMechSkis* skis = mech->skis) {
    const float z = mech->GetNode()
                        ? unrotate(nodeWorldMatrix(mech->GetNode()), sub(p, nodeWorldMatrix(mech->GetNode()).T)).z
                        : 0.0f;
    ground = skis->CurveHeight(side, z, &hit);
    float level = 0;
    inWater = skis->GetSectionWater(side, z, &level) ? 1 : 0;
    waterLevel = level;
    // Where the section point has no ground the hit is dropped: the foot then aligns to straight
    // up, and a touchdown finds no material and nothing to crush.
    if (hit && !skis->hasGround[skis->SectionPoint(side, z)]) hit = nullptr;
  }
  const qVec3 normal = hit ? hit->normal : qVec3{0, 1, 0};
  AlignToGround(normal);
  const float ny = normal.y != 0 ? normal.y : 1.0f;
  // Multiplying by the normal's y turns the vertical gap into the distance from the slope: 1.5
  // above it with y 0.8 is 1.2, less a sole of 0.2 leaves 1.0.
  const float h = (p.y - ground) * ny - soleDepth;
  previousHeight = heightAbove;
  heightAbove = h;
  bool touchedDown = false;
  // contactState runs 0 lifted, 1 touching down, 2 and 3 planted. This pass makes the steps 3 to 0
  // and 0 to 1; Update makes the other two. The test against the previous height keeps a foot that
  // is still rising between 0.2 and 0.25 from landing again.
  if (contactState == 3 && h > 0.2f) {
    contactState = 0;
  } else if (contactState == 0 && h <= previousHeight && h < 0.25f) {
    contactState = 1;
    touchedDown = true;
  }
  if (inWater) {
    // The depth is measured from the foot's origin, and UpdateHeat uses the left foot's to cool
    // the mech. Below 0 the foot is above the surface and counts as dry.
    waterDepth = waterLevel - p.y;
    if (waterDepth < 0) inWater = 0;
  }
  if (!inWater && wake && wake->IsRunning()) wake->Stop();
  // Only the pass that touches down crushes: a foot left touching down (its update not run)
  // must not crush again every frame.
  if (touchedDown) {
    ++footfalls;
    // The soil is read only at touchdown and kept between steps: Update picks the footprint and
    // sound by it, and UpdateHeat tests it for hot ground.
    material = (hit && hit->material) ? hit->material->soil : 0;
    if (hit && hit->node && hit->node->hit_callbacks) qWepApplyCollideDamage(&p, hit, 1000.0f);
  }
  return h;
}

void CMechFoot::Update(float dt) {
  if (!GetMech()) return;
  if (!mech->Detail(4)) {
    if (wake) wake->Stop();
    return;
  }
  // A request lasts for one update and must be set again to keep turning; without it the angle
  // fades.
  if (counterRequested) {
    counterAngle += dt * counterRate;
    counterRequested = 0;
  } else if (std::fabs(counterAngle) >= 0.01f) {
    counterAngle *= FastExpBits(-3.0f * dt);
  }
  if (mech->IsAirborne() || !mech->Detail(2)) counterAngle = 0;
  if (node && localMatrix) {
    const qQuat q = std::fabs(counterAngle) >= 0.01f ? quatMul(groundRotation, quatY(counterAngle)) : groundRotation;
    qQuatToMatrix(&q, localMatrix);
    ApplyTransform();
  }
  CController* controller = mech->GetController();
  const float throttle = controller ? controller->GetThrottle() : 0.0f;
  // Touchdown is spread over two updates, each taken once per step: the first gives the player's
  // feedback, the second the wake or the footprint and its sound.
  if (contactState == 1) {
    contactState = 2;
    if (mech->isPlayer && mech->topSpeed > 0)
      mech->PlayFootfallFeedback(std::fabs(mech->localVelocity.z) / mech->topSpeed);
  } else if (contactState == 2) {
    contactState = 3;
    if (mech->Detail(3) && node) {
      const qVec3 p = GetWorldMatrix().T;
      if (inWater && wake) {
        if (wake->node) gwObject3DSetTranslate(wake->node, p.x, waterLevel, p.z);
        wake->SetSpeed(throttle);
        material = 1;
      } else if (!inWater) {
        CMechSkis* skis = mech->skis;
        const int side = IsLeft() ? 0 : 1;
        const bool ground =
            !skis || skis->hasGround[3 * side + 1] || skis->hasGround[3 * side] || skis->hasGround[3 * side + 2];
        if (ground) {
          lastFootstepMaterial = material;
          CMechTerrainTable* table = mech->chassisData ? mech->chassisData->terrain : nullptr;
          const int mat = (material >= 0 && material < CMechTerrainTable::kMaterials) ? material : 0;
          if (table && table->effect[mat]) {
            const qMat34 fw = GetWorldMatrix();
            const qVec3 a = surfaceAlignAngles(qMatGetYaw(&fw), groundNormal);
            qEffAnimStart(table->effect[mat], nullptr, p.x, p.y - soleDepth + 0.05f, p.z, a.x, a.y, a.z, 0, 0, 0);
          }
          if (wake) wake->Stop();
          // The volume rises from 0.45 at zero throttle to 1.0 at full throttle; half throttle
          // gives 0.725.
          if (mech->Detail(0) && table && table->sound[mat])
            qSndPlay3D(table->sound[mat], &p, 0.45f + std::fabs(throttle) * (1.0f - 0.45f), nullptr);
        }
      }
    }
  } else if (inWater && wake && wake->IsRunning() && wake->node && node) {
    const qVec3 p = GetWorldMatrix().T;
    gwObject3DSetTranslate(wake->node, p.x, waterLevel, p.z);
  }
}

// ---- leg -------------------------------------------------------------------------------------

CMechLeg::CMechLeg(CMech* owner, const CMechPartDescriptor* thigh, const CMechPartDescriptor* calfD,
                   const CMechPartDescriptor* footD)
    : CMechPart(owner, thigh) {
  if (calfD) calf = new CMechCalf(owner, calfD);
  if (footD) foot = new CMechFoot(owner, footD);
}

CMechLeg::~CMechLeg() {
  delete calf;
  delete foot;
}

bool CMechLeg::Init() {
  if (!CMechPart::Init()) return false;
  chicken = mech->chicken;
  if (gw_node* mechNode = mech->GetNode()) gwNodeUpdateSubtree(mechNode);
  posable = 0;
  atRest = 0;
  if (localMatrix) restPose[0] = *localMatrix;
  if (calf && calf->localMatrix && foot && foot->localMatrix) {
    restPose[1] = *calf->localMatrix;
    restPose[2] = *foot->localMatrix;
    restFoot = transform(restPose[0], transform(restPose[1], restPose[2].T));
    kneeRest = calf->localMatrix->T;
    ankleRest = foot->localMatrix->T;
    // The lengths leave out x because the solver bends the leg in the y-z plane and reaches
    // sideways by rolling the thigh.
    thighLength = std::sqrt(kneeRest.y * kneeRest.y + kneeRest.z * kneeRest.z);
    shinLength = std::sqrt(ankleRest.y * ankleRest.y + ankleRest.z * ankleRest.z);
    ankleRestX = transform(*calf->localMatrix, ankleRest).x;
    restAngle = std::atan2(kneeRest.z, -kneeRest.y);
    if (thighLength > 0 && shinLength > 0) {
      // The law of cosines, prepared once: with bones of 3 and 4 these are -25 and 1/24, so a
      // target 5 away gives (25 - 25) / 24 = 0, a knee at a right angle, and 7 away gives 1, a
      // straight leg.
      negSumSquares = -(thighLength * thighLength + shinLength * shinLength);
      inverseTwoL1L2 = 1.0f / (2.0f * thighLength * shinLength);
      posable = 1;
    } else {
      Q_REPORT(QERR_FAILURE, "Leg %s of chassis %d has a bone of length 0 (thigh %g, shin %g); it is not posed",
               node->description, mech->chassis, double(thighLength), double(shinLength));
    }
  } else {
    Q_REPORT(QERR_FAILURE, "Leg %s of chassis %d lacks its calf or foot node; it is not posed", node->description,
             mech->chassis);
  }
  if (calf) calf->Init();
  if (foot) foot->Init();
  return true;
}

void CMechLeg::SolveIK(const qVec3& t) {
  if (!posable || !localMatrix) return;
  const qVec3 joint = localMatrix->T;
  float Y = -(t.y - joint.y);
  float Z = -(t.z - joint.z);
  const float X = t.x - ankleRestX;
  const float d2 = Y * Y + Z * Z;
  // A target at the hip joint has no direction: the leg keeps its last pose.
  if (!(d2 > 0) || !std::isfinite(d2)) return;
  float c = (d2 + negSumSquares) * inverseTwoL1L2;
  // Beyond reach the target is pulled in along its own direction: at 10 away with bones of 3 and
  // 4, c is 3.125, Y and Z are scaled by 0.7 and the leg goes straight at length 7.
  if (c > 1.0f || c < -1.0f) {
    const float k = (thighLength + shinLength) / std::sqrt(d2);
    Y *= k;
    Z *= k;
    c = 1.0f;
  }
  rollAngle = kRollOn ? std::atan2(X, Y) * kRollFactor : 0.0f;
  // The cosine leaves two mirrored knees; the sign of s picks the one for the chassis. The max
  // keeps a rounding error from reaching the root as a negative number.
  float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
  if (!chicken) s = -s;
  kneeAngle = std::atan2(s, c);
  // The direction to the target less the angle between the thigh and that direction. With bones of
  // 3 and 4, a target 5 straight below and chicken set, the knee is 90 degrees and the thigh 0 -
  // 53.1; without chicken both signs flip.
  thighAngle = std::atan2(Z, Y) - std::atan2(shinLength * s, thighLength + shinLength * c);
  thighRotation = quatX(thighAngle);
  if (kRollOn) thighRotation = quatMul(thighRotation, quatZ(rollAngle));
  calfRotation = quatX(kneeAngle);
}

bool CMechLeg::SetFootTarget(const qVec3& position, const qQuat& footRotation) {
  atRest = 0;
  // The crouch moves the hip but not the foot, so it is taken out of the target: a hip 1 lower
  // sees the foot 1 higher and the knee bends more.
  const qVec3 hipOffset = (GetMech() && mech->hip) ? mech->hip->offset : qVec3{};
  SolveIK(sub(position, hipOffset));
  if (posable) {
    SetWorldTransform(nullptr, &thighRotation);
    if (calf) calf->SetWorldTransform(nullptr, &calfRotation);
  }
  if (foot) foot->SetWorldTransform(&position, &footRotation);
  return true;
}

void CMechLeg::RestFoot() {
  // atRest makes repeated calls do nothing until SetFootTarget clears it.
  if (atRest || destroyed) return;
  atRest = 1;
  thighAngle = kneeAngle = rollAngle = 0;
  thighRotation = calfRotation = quatIdentity();
  CMechPart* bones[3] = {this, calf, foot};
  for (int i = 0; i < 3; ++i) {
    CMechPart* p = bones[i];
    if (!p || !p->node || !p->localMatrix) continue;
    *p->localMatrix = restPose[i];
    p->ApplyTransform();
  }
  if (!foot) return;
  foot->target = restFoot;
  foot->pendingRotation = quatIdentity();
  foot->groundRotation = quatIdentity();
  foot->counterRequested = 0;
  foot->counterAngle = 0;
  // Planted, so that coming to rest makes no footfall; the next one needs the foot to rise above
  // 0.2 first.
  foot->contactState = 3;
}

float CMechLeg::GroundFoot() { return foot ? foot->GroundContact() : 0.0f; }

void CMechLeg::Update(float dt) {
  if (foot) foot->Update(dt);
}

float CMechLeg::SetLightOn(bool on) {
  CMechPart::SetLightOn(on);
  if (foot && foot->node) {
    if (on) {
      const qVec3 red{1, 0, 0};
      gwObject3DSetTintColor(foot->node, &red, (1.0f - internal) * 0.6f);
    }
    gwObject3DSetTint(foot->node, on ? 1 : 0);
  }
  return internal;
}

int CMechLeg::DamageGroup(int /*section*/) { return IsLeft() ? 10 : 11; }

void CMechLeg::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  CMechPart::OnHit(type, unused, damage * LegDamageScale, impact);
  CMech* m = GetMech();
  if (!m || m->IsRemote() || m->motionState == 0 || m->motionState == 1) return;
  const float p = m->isPlayer ? 0.35f : 1.0f;
  const float i = internal;
  // This equals (1 - i) * (p - i), with i taken after the hit. With p = 1, half strength left
  // gives 0.25. The player's 0.35 gives 0.12 at i = 0.2 and no chance from 0.35 up, where only the
  // limit can start a limp.
  const float chance = p + i * i - i * (p + 1.0f);
  if (rand01() < chance || i < LegDamageLimit) m->StartLimp(IsLeft() ? 0 : 1, qRand() & 1);
}

bool CMechLeg::OnCritical(int kind, int section) {
  if (kind != 4) return CMechPart::OnCritical(kind, section);
  CMech* m = GetMech();
  if (!m || m->motionState == 0 || m->motionState == 1) return false;
  m->StartLimp(IsLeft() ? 0 : 1, qRand() & 1);
  return true;
}

void CMechLeg::OnDestroyed(int mode, int flag) {
  // Calf and foot send their destruction here too, so the guard makes a leg die once.
  if (destroyed) return;
  if (foot) {
    if (foot->wake) foot->wake->Stop();
    if (foot->node) gwNodeSetActive(foot->node, 0);
  }
  CMechPart::OnDestroyed(mode, flag);
  // Both are marked directly, since their own OnDestroyed would only come back to this leg.
  for (CMechPart* p : {static_cast<CMechPart*>(foot), static_cast<CMechPart*>(calf)}) {
    if (!p) continue;
    p->destroyed = 1;
    p->BindNode(nullptr);
  }
  if (CMech* m = GetMech()) {
    m->FallByMotion();
    // A lost leg kills the mech: it blows up as a destroyed torso does when its chassis has no
    // death animation of its own, so that the death shows on screen, not only in its sound.
    if (m->motionState != CMech::kDead && !(m->chassisData && m->chassisData->disableEffect))
      MechBlowUp(m, m->torso ? m->torso->GetNode() : nullptr);
    m->Destroy();
  }
}

gw_node* CMechLeg::CopyStub(qVec3* position, qVec3* rotation, qVec3* velocity, bool useStubModel) {
  CMech* m = GetMech();
  if (m) {
    // The stub stands for the whole limb, so calf and foot are reported destroyed with the thigh.
    // Two chassis also lose the arm on the same side.
    if (calf) m->OnPartDestroyed(calf);
    if (foot) m->OnPartDestroyed(foot);
    if ((m->chassis == 2 || m->chassis == 11) && m->arms[IsLeft() ? 0 : 1]) {
      CMechArm* arm = m->arms[IsLeft() ? 0 : 1];
      arm->OnDestroyed(0, 0);
      arm->SetInternal(0, 0);
    }
  }
  return CMechPart::CopyStub(position, rotation, velocity, useStubModel);
}
