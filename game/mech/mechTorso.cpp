// The torso: twist and pitch by aim, by command or from the network, free look, recoil, sway
// and shake, the six armour sections and which one a shot struck, and the mech's death.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/eventLog.h"
#include "common/worldState.h"
#include "entity/gameCamera.h"
#include "entity/nodeObjectRef.h"
#include "mech/hudValues.h"
#include "mech/mech.h"
#include "mech/mechCamera.h"
#include "mech/mechConfig.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechExplosion.h"
#include "mech/mechLib.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "qEffect.h"
#include "qError.h"
#include "qInput.h"
#include "qSound.h"

using namespace mechmath;

namespace {

// 100 degrees of twist to either side, 20 degrees up and 12 down, in radians.
constexpr float kDefaultTwist = 1.7453293f, kDefaultHigh = 0.3490659f, kDefaultLow = -0.2094395f;
constexpr float kFastForward = 13.888889f;  // 50 km/h
bool gCollapseToggle = false;

bool finiteAll(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Where segments p0-p1 and q0-q1 cross in the x-z plane: the parameter along p0-p1, or -1.
float crossingXZ(const qVec3& p0, const qVec3& p1, const qVec3& q0, const qVec3& q1) {
  const float rx = p1.x - p0.x, rz = p1.z - p0.z;
  const float sx = q1.x - q0.x, sz = q1.z - q0.z;
  // Zero for parallel or empty segments, which count as not crossing. For (0, 0)-(10, 0) and (4,
  // -1)-(4, 1) it is 20, giving t = 8 / 20 = 0.4 and u = 10 / 20 = 0.5. Valid parameters lie in
  // 0..1, so -1 cannot be mistaken for one.
  const float denom = rx * sz - rz * sx;
  if (denom == 0) return -1;
  const float qpx = q0.x - p0.x, qpz = q0.z - p0.z;
  const float t = (qpx * sz - qpz * sx) / denom;
  const float u = (qpx * rz - qpz * rx) / denom;
  if (t < 0 || t > 1 || u < 0 || u > 1) return -1;
  return t;
}

}  // namespace

namespace {

void spawnFireballs(const qVec3& centre) {
  const int fireball = qEffFindEffect("explosion");
  // If the effect table has no such entry, no fireballs appear.
  if (fireball < 0) return;
  const qVec3 offsets[] = {{0, 0, 0}, {-2.0f, 1.5f, 0.5f}, {1.8f, -1.0f, -0.5f}};
  for (const qVec3& o : offsets) {
    const qVec3 at = add(centre, o);
    qEffSpawnEffect(fireball, &at);
  }
}

// Explosions that wait for the view to draw back: where they burst and the seconds left.
struct PendingBlast {
  qVec3 centre;
  float wait;
};
std::vector<PendingBlast>& pendingBlasts() {
  static std::vector<PendingBlast> blasts;
  return blasts;
}
// How long the fireballs of the viewed mech wait: the death takes the camera out of the cockpit
// and the chase view draws back from the torso; the effect module drops an effect that starts
// within 7.5 units of the eye, as one in the cockpit would.
constexpr float kViewedBlastDelay = 0.3f;

}  // namespace

// The explosion of a mech whose chassis has no death animation of its own: three fireballs of
// the effect table's "explosion" around the torso and the large explosion's sound there.
void MechBlowUp(CMech* m, gw_node* torsoNode) {
  qVec3 centre{};
  if (torsoNode)
    gwNodeGetWorldPosition(torsoNode, &centre);
  else if (const qVec3* p = m->GetWorldPosition())
    centre = *p;
  // Only the fireballs wait, in the queue MechUpdateExplosions works off; the sound below plays at
  // once in both cases.
  if (m->IsViewed())
    pendingBlasts().push_back({centre, kViewedBlastDelay});
  else
    spawnFireballs(centre);
  if (QSndSound* boom = qSndFind("snd_expl_large")) qSndPlay3D(boom, &centre, 1.0f, nullptr);
}

// Counts the waiting blasts down and bursts those that are due. With a wait of 0.3 and frames of
// 0.125 the rest is 0.175, 0.05, then -0.075, so the third call bursts it.
void MechUpdateExplosions(float dt) {
  auto& blasts = pendingBlasts();
  for (size_t i = 0; i < blasts.size();) {
    blasts[i].wait -= dt;
    if (blasts[i].wait > 0) {
      ++i;
      continue;
    }
    // Copied first, since erase invalidates the entry; the index stays put because the next blast
    // moves into its place.
    const qVec3 centre = blasts[i].centre;
    blasts.erase(blasts.begin() + static_cast<std::ptrdiff_t>(i));
    spawnFireballs(centre);
  }
}

void MechClearExplosions() { pendingBlasts().clear(); }

CMechTorso::~CMechTorso() {
  for (QEffAnimation*& e : deathEffects) {
    if (e) {
      // The callback was registered with this torso as its argument, so it is removed before the
      // stop, which could otherwise reach an object being destroyed.
      qEffAnimSetCallback(e, nullptr, nullptr);
      qEffAnimStop(e);
      e = nullptr;
    }
  }
}

// Accepts the chassis limits only as a whole: one value that is not finite, a lowest pitch above
// the highest or a negative twist replaces all three by the defaults. Without a definition the
// present limits stay.
void CMechTorso::ReadLimits() {
  const CMechDefinition* d = GetMech() ? mech->definition : nullptr;
  if (!d) return;
  const float* l = d->torsoLimits;  // twist limit, highest pitch, lowest pitch
  if (!finiteAll(l, 3) || l[2] > l[1] || l[0] < 0) {
    // Update reads the limits again in control mode 1, so the last chassis reported is remembered
    // to keep the same warning from repeating every frame.
    static const CMechDefinition* reported = nullptr;
    if (reported != d) {
      Q_REPORT(QERR_WARNING, "Torso limits of chassis %d refused (twist %g, pitch %g..%g); defaults used",
               mech->chassis, double(l[0]), double(l[2]), double(l[1]));
      reported = d;
    }
    twistLimit = kDefaultTwist;
    highestPitch = kDefaultHigh;
    lowestPitch = kDefaultLow;
    return;
  }
  twistLimit = l[0];
  highestPitch = l[1];
  lowestPitch = l[2];
}

// The free look has the limits of the chassis's camera mode 1, where leftLimit serves for both
// sides. Without such a camera it falls back to the torso's own.
CMechTorso::Limits CMechTorso::LookLimits() const {
  Limits out{lowestPitch, highestPitch, twistLimit};
  if (!mech || !mech->chassisData) return out;
  CCameraMode* mode = mech->chassisData->FindCameraMode(1);
  CMechTetherCamera* cam = mode ? mode->AsMechCamera() : nullptr;
  if (!cam) return out;
  return {cam->downLimit, cam->upLimit, cam->leftLimit};
}

bool CMechTorso::Init() {
  if (!CMechPart::Init()) return false;
  if (const CMechDefinition* d = mech->definition) {
    // A NaN let in here would stay in the spring state for good, so the shake values are taken
    // together or not at all.
    if (finiteAll(d->shakeAmp, 3) && std::isfinite(d->shakeFreq) && std::isfinite(d->shakeDamp)) {
      for (int i = 0; i < 3; ++i) shakeAmp[i] = d->shakeAmp[i];
      shakeFrequency = d->shakeFreq;
      shakeDamping = d->shakeDamp;
    } else {
      Q_REPORT(QERR_WARNING, "Torso shake of chassis %d is not finite; none used", mech->chassis);
    }
  }
  ReadLimits();
  // Brings the node matrices up to date before the bounds are measured below.
  if (gw_node* mechNode = mech->GetNode()) gwNodeUpdateSubtree(mechNode);
  gw_node* box = gwNodeFindSubNode(node, "torso_polys");
  if (!box) box = node;
  gwNodeUpdateSubtree(box);
  float b[6];
  // The bounds come as minimum x, y, z followed by maximum x, y, z. If the call fails, the half
  // sizes keep their earlier values.
  if (gwNodeGetBounds(box, b) == 0) {
    halfWidth = (b[3] - b[0]) / 2.0f;
    halfDepth = (b[5] - b[2]) / 2.0f;
  }
  AttachHudCage(false);
  return true;
}

// Armour and structure are held as fractions starting at 1, with a scale derived from the
// configured points. Section 0 is left out of the loop because it uses the base part's armour and
// armourScale.
bool CMechTorso::SetupFromConfig(const CMechConfig* config) {
  if (!CMechPart::SetupFromConfig(config)) return false;
  for (int s = 1; s < 6; ++s) {
    sectionArmour[s] = 1.0f;
    const int points = config->armorPoints[s];
    // 40 points give 1 / 0.4 = 2.5. With no points the scale is 100, the same as for a single
    // point, which avoids a division by zero.
    sectionArmourScale[s] = points ? 1.0f / (float(points) * 0.01f) : 100.0f;
  }
  const int side = CMechLib::InternalSideTorso(GetMech() ? mech->chassis : -1);
  for (int i = 0; i < 2; ++i) {
    sideInternal[i] = 1.0f;
    sideInternalScale[i] = side ? 1.0f / (float(side) * 0.01f) : 1.0f;
  }
  return true;
}

// Sections 0 to 2 are the front and 3 to 5 the back, in the order centre, left, right. Section 4
// is thus column 1, the left side; the front and back of a column share one internal structure.
int CMechTorso::ColumnOf(int section) { return section >= 0 ? section % 3 : 0; }

float CMechTorso::GetInternal(int s) {
  if (s < 0 || s > 5) return 0;
  const int c = ColumnOf(s);
  return c == 0 ? internal : sideInternal[c - 1];
}

// Armour reads as 0 once the structure behind it is gone, even if a value is still stored.
float CMechTorso::GetArmor(int s) {
  if (s < 0 || s > 5) return 0;
  if (GetInternal(s) <= 0) return 0;
  return s == 0 ? armour : sectionArmour[s];
}

float CMechTorso::GetArmorScale(int s) {
  if (s < 0 || s > 5) return 0;
  return s == 0 ? armourScale : sectionArmourScale[s];
}

float CMechTorso::GetInternalScale(int s) {
  if (s < 0 || s > 5) return 0;
  const int c = ColumnOf(s);
  return c == 0 ? internalScale : sideInternalScale[c - 1];
}

void CMechTorso::SetArmor(float v, int s) {
  if (s < 0 || s > 5) return;
  // A dead torso or a lost column cannot get armour back.
  if (destroyed || GetInternal(s) <= 0) v = 0;
  if (s == 0)
    armour = v;
  else
    sectionArmour[s] = v;
}

// Sets the structure of a whole column. Reaching 0 in the centre kills the mech through
// OnDestroyed; reaching 0 at a side takes the arm on that side with it. A value equal to the
// stored one sends no event, but damageChanged is set all the same.
void CMechTorso::SetInternal(float v, int s) {
  if (s < 0 || s > 5) return;
  const int c = ColumnOf(s);
  float& stored = c == 0 ? internal : sideInternal[c - 1];
  if (destroyed) v = 0;
  if (v != stored) {
    stored = v;
    CMech* m = GetMech();
    if (v <= 0) {
      // Negative values are stored as exactly 0.
      stored = 0;
      if (c == 0) {
        OnDestroyed(0, 1);
      } else if (m && m->arms[c - 1]) {
        m->arms[c - 1]->SetInternal(0, 0);
      }
    }
    // Every change of the structure reaches the other players' copies of the mech.
    if (m) m->SendPartEvent(c == 0 ? PART_TORSO : (c == 1 ? PART_LTORSO : PART_RTORSO));
  }
  if (GetMech()) mech->damageChanged = 1;
}

int CMechTorso::DamageGroup(int s) {
  switch (s) {
    case 0:
    case 3: return 6;
    case 1:
    case 4: return 5;
    case 2:
    case 5: return 7;
    default: return -1;
  }
}

float CMechTorso::SetLightOn(bool on) {
  CMechPart::SetLightOn(on);
  if (GetMech() && mech->hip && mech->hip->node) {
    gw_node* h = mech->hip->node;
    if (on) {
      const qVec3 red{1, 0, 0};
      // The red deepens with damage: intact structure gives strength 0, a quarter left gives 0.75
      // * 0.6 = 0.45.
      gwObject3DSetTintColor(h, &red, (1.0f - internal) * 0.6f);
    }
    gwObject3DSetTint(h, on ? 1 : 0);
  }
  return internal;
}

// ---- sections --------------------------------------------------------------------------------

int CMechTorso::HitSection(const qVec3& start, const qVec3& hit) {
  // Finds the section by crossing the shot's line, seen from above, with the torso's rectangular
  // outline. The centre strip takes a fifth of the width: with halfWidth 2 it runs from -0.4 to
  // 0.4, so a shot from the front at x = 1 crosses the edge of section 2.
  const float w = halfWidth, d = halfDepth, c = 0.2f * w;
  struct Edge {
    float x0, z0, x1, z1;
    int section;
  };
  const Edge edges[8] = {{c, -d, -c, -d, 0}, {-c, d, c, d, 3}, {-c, -d, -w, -d, 1}, {-w, d, -c, d, 4},
                         {w, -d, c, -d, 2},  {c, d, w, d, 5},  {-w, -d, -w, d, 1},  {w, d, w, -d, 2}};
  const qMat34 m = GetWorldMatrix();
  const bool ident = isIdentity(m);
  // The line is extended far beyond both ends, so a hit point lying short of the outline or inside
  // it still yields a crossing.
  const qVec3 p0 = add(hit, mul(sub(start, hit), 10.0f));
  const qVec3 p1 = add(start, mul(sub(hit, start), 10.0f));
  int section = 0;
  // Above the largest possible parameter of 1, so the first crossing found is accepted. With no
  // crossing at all the answer stays at the front centre.
  float best = 2.0f;
  for (const Edge& e : edges) {
    qVec3 a{e.x0, 0, e.z0}, b{e.x1, 0, e.z1};
    if (!ident) {
      a = transform(m, a);
      b = transform(m, b);
    }
    // The shot meets the edges in the order of their distance from its start; the list
    // order only breaks ties.
    const float t = crossingXZ(p0, p1, a, b);
    if (t >= 0 && t < best) {
      best = t;
      section = e.section;
    }
  }
  // Where a side's structure is gone the shot goes on to the centre, front or back as it came.
  if (GetInternal(section) <= 0) section = section < 3 ? 0 : 3;
  return section;
}

// ---- commands --------------------------------------------------------------------------------

void CMechTorso::StopServo() {
  if (GetMech() && mech->servoVoice) {
    qSndStop(mech->servoVoice);
    mech->servoVoice = nullptr;
  }
  // Cleared even when no sound was playing, because Update uses this flag to decide whether to
  // start one.
  servoRunning = 0;
}

void CMechTorso::SetControlMode(int mode) {
  // A remote mech is forced into mode 2, in which Update leaves twist and pitch alone and only
  // adds recoil, sway and shake.
  controlMode = (GetMech() && mech->IsRemote()) ? 2 : mode;
  StopServo();
}

void CMechTorso::SetTwistCommand(float t, float lookT) {
  twistCommand = t;
  lookTwistCommand = lookT;
  // Steering by hand drops the aim target; a command of 0 leaves it in place.
  if (t != 0) aimValid = 0;
}

void CMechTorso::SetPitchCommand(float p, float lookP) {
  pitchCommand = p;
  lookPitchCommand = lookP;
  if (p != 0) aimValid = 0;
}

void CMechTorso::SetPitchReturn(bool on) { pitchReturn = on ? 1 : 0; }

void CMechTorso::SetLookFlag(bool on) {
  if ((look != 0) == on) return;
  look = on ? 1 : 0;
  if (on) {
    // The free look begins where the torso points now, with its own offsets at 0.
    lookRotation = twistRotation;
    lookTwist = lookPitch = 0;
  }
}

// In control mode 0 the centring is done at once through the mouse position or a straight-ahead
// aim, and the mode is cleared again. In the other modes it stays set, and in mode 1 Update works
// it off.
void CMechTorso::CenterTorso(int mode) {
  if (!GetMech() || !node || mech->IsShutDown()) return;
  centringMode = mode;
  if (controlMode != 0) return;
  CController* c = mech->GetController();
  CMechController* mc = c ? c->AsMechController() : nullptr;
  if (mech->isPlayer && mc && (mc->controlFlags & CMechController::kFlagMouseAxes)) {
    qInMouseSetNormPos(0, 0);
  } else {
    const qVec3 ahead{0, 0, -1};
    AimAtDirection(&ahead, false);
  }
  centringMode = 0;
}

bool CMechTorso::ClampToArcs(const qVec3& dir, float* outPitch, float* outYaw) const {
  float p = std::asin(clampf(dir.y, -1.0f, 1.0f));
  float y = std::atan2(dir.x, -dir.z);
  bool inside = true;
  if (p < lowestPitch || p > highestPitch) {
    p = clampf(p, lowestPitch, highestPitch);
    inside = false;
  }
  if (y < -twistLimit || y > twistLimit) {
    y = clampf(y, -twistLimit, twistLimit);
    inside = false;
  }
  if (outPitch) *outPitch = p;
  if (outYaw) *outYaw = y;
  return inside;
}

bool CMechTorso::ClampWorldToArcs(const qVec3& dir, float* outPitch, float* outYaw) {
  qVec3 local = dir;
  if (GetMech() && mech->GetNode()) local = unrotate(nodeWorldMatrix(mech->GetNode()), dir);
  return ClampToArcs(local, outPitch, outYaw);
}

// True when the target lies outside the arcs, the reverse of ClampToArcs. It also stores in
// aimMeasure the cosine between the present aim and the unclamped target, which is all
// UpdateAimMeasure wants from it.
bool CMechTorso::AimAtTarget(qVec3* outDir, float* outPitch, float* outYaw) {
  qVec3 target = aimTarget;
  if (aimIsWorld && GetMech() && mech->GetNode()) {
    const qVec3 from = node ? GetWorldMatrix().T : nodeWorldMatrix(mech->GetNode()).T;
    // A world point becomes a direction from the torso, turned into the mech's frame in which the
    // arcs are defined.
    target = unrotate(nodeWorldMatrix(mech->GetNode()), sub(aimTarget, from));
  }
  target = normalised(target);
  aimMeasure = dot(aimDirection, target);
  float p = 0, y = 0;
  const bool inside = ClampToArcs(target, &p, &y);
  if (outPitch) *outPitch = p;
  if (outYaw) *outYaw = y;
  if (outDir) *outDir = inside ? target : qVec3{std::sin(y), std::sin(p), -std::cos(y)};
  return !inside;
}

void CMechTorso::UpdateAimMeasure() {
  if (aimValid) AimAtTarget(nullptr, nullptr, nullptr);
}

// True when the target can be reached within the arcs, or when null cleared it. A target outside
// is kept all the same, and Update then turns to the edge of the arcs.
bool CMechTorso::SetAimTarget(const qVec3* point, bool isWorld) {
  if (!point) {
    aimValid = 0;
    return true;
  }
  aimTarget = *point;
  aimIsWorld = isWorld ? 1 : 0;
  aimValid = 1;
  return !AimAtTarget(nullptr, nullptr, nullptr);
}

float CMechTorso::GetYawCommandIfFree() const {
  // The exact comparison works because clamping stores the limit itself.
  return (twist == twistLimit || twist == -twistLimit) ? 0.0f : twistCommand;
}

float CMechTorso::GetPitchCommandIfFree() const {
  return (pitch == lowestPitch || pitch == highestPitch) ? 0.0f : pitchCommand;
}

void CMechTorso::AttachHudCage(bool attach) {
  // The cage is the chassis record's, made with its cockpit display (which the cockpit view
  // shows, so it is made here when the view comes first); the mech keeps it for the display
  // and the cockpit's effects.
  if (GetMech() && attach && !mech->hudCage && mech->chassisData) {
    mech->chassisData->GetHud();
    mech->hudCage = mech->chassisData->hudCage;
  }
  gw_node* cage = GetMech() ? mech->hudCage : nullptr;
  if (!cage || !node) return;
  if (ChildDepth(cage, true, 0) > 0 && cage->parent_count > 0) {
    gwNodeRemoveChild(cage->parents[0], cage);
    UntagNode(cage);
  }
  // Attached only when it has no parent, so a cage still held elsewhere is left alone.
  if (attach && cage->parent_count == 0) {
    gwNodeAddChild(node, cage);
    TagNode(PART_TORSO, cage);
  }
}

// ---- motion ----------------------------------------------------------------------------------

bool CMechTorso::IntegrateRates(float dt, const Limits& limits, float* t, float* p, float twistRate, float pitchRate) {
  // Treats the commands as speeds and reports whether a limit stopped the motion, which silences
  // the servo sound. While pitchReturn is set, the pitch runs back to level and its command is
  // ignored.
  if (pitchReturn) {
    *p -= 1.75f * dt * *p;
    // The decay alone would only creep towards level, so the last bit is cut off.
    if (std::fabs(*p) < 0.05f) *p = 0;
    pitchRate = 0;
  }
  // An open zoom window slows the torso to three tenths, for finer aiming.
  const float f = (GetMech() && mech->zoomWindow) ? 0.3f : 1.0f;
  *p += dt * pitchRate * f;
  *t += f * dt * twistRate;
  bool clamped = false;
  if (*t > limits.twist || *t < -limits.twist) {
    *t = clampf(*t, -limits.twist, limits.twist);
    clamped = true;
  }
  if (*p > limits.highest || *p < limits.lowest) {
    *p = clampf(*p, limits.lowest, limits.highest);
    clamped = true;
  }
  return clamped;
}

// Recoil, sway and shake are laid over the aim only here. twistRotation itself stays free of them,
// and so does aimDirection, which is derived from it.
qQuat CMechTorso::ComposeRotation() const {
  qQuat shake;
  qQuatExp(&shakePosition, &shake);
  qQuat q = quatMul(twistRotation, quatY(recoilYaw));
  q = quatMul(q, swayRotation);
  q = quatMul(q, shake);
  return quatUnit(q);
}

void CMechTorso::ApplyTransform() {
  if (!node || !localMatrix) return;
  const qQuat q = quatMul(bodyRotation, ComposeRotation());
  qQuatToMatrix(&q, localMatrix);
  gwObject3DSetMatrix(node, localMatrix);
}

void CMechTorso::SetBodyRotation(const qVec3* /*translation*/, const qQuat* rotation) {
  if (!rotation) return;
  if (GetMech() && mech->cockpitView && mech->hip) {
    qQuat scaled;
    // In the cockpit view only a tenth of the body's rotation comes through, so the view does not
    // swing with the walk.
    qQuatScaleAngle(rotation, &scaled, 0.1f);
    bodyRotation = quatUnit(quatMul(mech->hip->inverseRest, scaled));
  } else {
    bodyRotation = *rotation;
  }
}

static void approach(float* angle, float target, float rate, float dt) {
  *angle += (target - *angle) * rate * dt;
  // Without this the exponential approach would never quite arrive, and tests such as twist == 0
  // would not come true.
  if (std::fabs(target - *angle) < 0.01f) *angle = target;
}

// Turns the torso by control mode: 0 follows the aim target, 1 the twist and pitch commands, and
// other modes leave the twist as it was set. The springs, the aim directions and the node's matrix
// are then updated for all modes.
void CMechTorso::Update(float dt) {
  if (!GetMech()) return;
  if (controlMode == 0) {
    if (aimValid) {
      qVec3 desired;
      float p = 0, y = 0;
      AimAtTarget(&desired, &p, &y);
      if (!pitchReturn) {
        // k is the share of the old angle that remains, about 0.82 for a frame of 0.1, so the
        // approach hardly depends on the frame rate. Very long frames jump straight to the target.
        float k = FastExpBits(-2.0f * dt);
        if (k < 0.03f) k = 0;
        pitch = (1 - k) * p + k * pitch;
        // Twist runs opposite to yaw, hence the minus. With k = 0.8, twist 0 and y = 0.5 the new
        // twist is -0.1.
        twist = k * twist - (1 - k) * y;
      }
      twistRotation = quatUnit(quatMul(quatY(twist), quatX(pitch)));
      aimDirection = quatRotate(twistRotation, {0, 0, -1});
      flatAimDirection = normalised({aimDirection.x, 0, aimDirection.z});
      // Measured against the clamped direction, so a torso resting at the edge of its arcs counts
      // as fully aimed.
      aimMeasure = dot(aimDirection, desired);
    }
  } else if (controlMode == 1) {
    aimMeasure = 1.0f;
    if (pitchReturn) {
      pitch -= 1.75f * dt * pitch;
      if (std::fabs(pitch) < 0.05f) pitch = 0;
      pitchCommand = 0;
    }
    bool zoom = mech->viewedWithHud && mech->zoomWindow;
    const bool anyCommand = twistCommand != 0 || pitchCommand != 0 || lookTwistCommand != 0 || lookPitchCommand != 0;
    if (anyCommand) centringMode = 0;
    CController* c = mech->GetController();
    CMechController* mc = c ? c->AsMechController() : nullptr;
    if (centringMode == 2) {
      if (mc && mc->GetTurn() == 0 && twist != 0) {
        zoom = false;
        const float rate = mech->GetTurnRateAt(std::fabs(mc->GetThrottle()));
        // Mode 2 turns the legs under the torso: the forced turn is in proportion to the remaining
        // twist and is taken back right after the motion step, so it does not stay as a player's
        // command.
        mc->ForceTurn(rate != 0 ? 1.75f * twist / rate : 0.0f);
        mech->UpdateMotion(dt);
        mc->ForceTurn(0);
      } else if (twist == 0) {
        centringMode = 0;
      }
    }
    ReadLimits();
    const Limits own{lowestPitch, highestPitch, twistLimit};
    const Limits lookLimits = LookLimits();
    bool clamped = false;
    // Here the commands are speeds. In the other branch they are positions, fractions of the
    // limits, so a released control or a centring request brings the torso back to the middle.
    if (!autoReturn && centringMode == 0) {
      clamped = IntegrateRates(dt, own, &twist, &pitch, twistCommand, pitchCommand);
      IntegrateRates(dt, lookLimits, &lookTwist, &lookPitch, lookTwistCommand, lookPitchCommand);
    } else {
      const float r = centringMode != 0 ? (zoom ? 0.3f : 1.4f) : 1.75f;
      // Upward and downward commands scale by different limits: pc = -1 with a lowest pitch of
      // -0.209 gives -0.209.
      auto targets = [](const Limits& l, float tc, float pc, float* tt, float* pt) {
        *tt = l.twist * tc;
        *pt = pc >= 0 ? l.highest * pc : -(l.lowest * pc);
      };
      float tt, pt;
      targets(own, twistCommand, pitchCommand, &tt, &pt);
      approach(&twist, tt, r, dt);
      approach(&pitch, pt, r, dt);
      targets(lookLimits, lookTwistCommand, lookPitchCommand, &tt, &pt);
      approach(&lookTwist, tt, r, dt);
      approach(&lookPitch, pt, r, dt);
    }
    twistRotation = quatUnit(quatMul(quatY(twist), quatX(pitch)));
    lookRotation = quatUnit(quatMul(quatY(lookTwist + twist), quatX(lookPitch + pitch)));
    const bool command = twistCommand != 0 || pitchCommand != 0;
    if (!look && !servoRunning && command && !clamped) {
      if (mech->chassisData) mech->servoVoice = mech->chassisData->PlaySound(4, 0.6f, nullptr, nullptr);
      // Set even if no sound could be started, so it is not tried again each frame.
      servoRunning = 1;
    } else if (servoRunning && (look || !command || clamped)) {
      StopServo();
    }
  }
  // Springs: recoil twist, sway from hits, and the damped shake.
  recoilYawTarget *= 1.0f - 3.0f * dt;
  // The target fades at 3 per second while the shown yaw chases it at 5, so a kick builds up
  // quickly and then dies away.
  recoilYaw = recoilYawTarget + (recoilYaw - recoilYawTarget) * (1.0f - 5.0f * dt);
  swayTarget = mul(swayTarget, 1.0f - 0.9f * dt);
  sway = add(swayTarget, mul(sub(sway, swayTarget), 1.0f - 2.5f * dt));
  qQuatExp(&sway, &swayRotation);
  if (dt > 0) {
    float left = dt;
    while (left > 0) {
      // Splits long frames into steps of at most a fifteenth of a second, because the shake spring
      // can grow instead of settling if the step is too large. A frame of 0.1 takes steps of 0.067
      // and 0.033.
      const float step = left > 1.0f / 15.0f ? 1.0f / 15.0f : left;
      left -= step;
      shakePosition = add(shakePosition, mul(shakeVelocity, step));
      shakeVelocity = add(shakeVelocity, mul(shakePosition, -(shakeFrequency * shakeFrequency) * step));
      shakeVelocity = mul(shakeVelocity, 1.0f - step * shakeDamping);
    }
  }
  aimDirection = quatRotate(twistRotation, {0, 0, -1});
  flatAimDirection = normalised({aimDirection.x, 0, aimDirection.z});
  ApplyTransform();
  CMechPart::Update(dt);
}

// ---- hits and death --------------------------------------------------------------------------

void CMechTorso::OnHit(const QWepType* type, int unused, float damage, const qVec3* impact) {
  if (GetMech() && mech->viewedWithHud) {
    const PartWeaponValues v = GetPartWeaponValues(type);
    if (v.hudZap[0] > 0) HudAddValue(mech, 4, v.hudZap[0], v.hudZap[1]);
  }
  CMechPart::OnHit(type, unused, damage, impact);
}

void CMechTorso::OnImpact(const qVec3* v, float force) {
  if (!v) return;
  // A push without a horizontal part has no axis to sway about, and its length would be a zero
  // divisor below.
  if (v->x == 0 && v->z == 0) {
    swayTarget = {};
    return;
  }
  const qMat34 m = GetWorldMatrix();
  // The sway turns about the horizontal axis across the impact, 15 degrees per unit of the
  // weapon's force, halved. The impact vector is the mech's accumulated push, whose length is
  // already a force: the axis is its direction alone, or one hit of force 6 would turn the torso
  // by 36 x 7.5 degrees, right over.
  const float across = std::sqrt(v->x * v->x + v->z * v->z);
  const qVec3 axis = unrotate(m, {v->z / across, 0, -v->x / across});
  swayTarget = mul(axis, force * 0.2617994f * -0.5f);
  const qVec3 shake{shakeAmp[0] * v->z * -0.5f, shakeAmp[1] * v->x * 0.5f, shakeAmp[2] * v->x * 0.5f};
  // Replaces the shake speed instead of adding to it, so quick hits do not pile up.
  shakeVelocity = unrotate(m, shake);
}

// Picks the death effect and the way of falling, starts them, and then marks the torso and
// destroys the mech. The destroyed test at the top makes a second call do nothing.
void CMechTorso::OnDestroyed(int mode, int /*flag*/) {
  CMech* m = GetMech();
  if (destroyed || !m) return;
  if (mode == 1) m->killedBySpecial = 1;
  CMechData* data = m->chassisData;
  QEffAnimation* effect = nullptr;
  // This branch neither ejects the pilot nor queues a fall.
  if (mode == 1 || m->chassis == 7) {
    effect = data ? data->destroyEffect : nullptr;
    CMechLeg* l = m->legs[0];
    CMechLeg* r = m->legs[1];
    // The splash needs both feet in water and starts at the left foot's water level.
    if (data && data->nukeSplashEffect && l && r && l->foot && r->foot && l->foot->inWater && r->foot->inWater) {
      const qVec3* p = m->GetWorldPosition();
      deathEffects[0] =
          qEffAnimStart(data->nukeSplashEffect, nullptr, p->x, l->foot->waterLevel, p->z, 0, 0, 0, 0, 0, 0);
    }
  } else {
    const float v = m->localVelocity.z;
    int fall;
    // Forward is negative z. Fast forward motion or being airborne gives a forward fall, fast
    // backward motion a fall on the back, and anything slower a collapse.
    if (!m->IsAirborne() && v >= -kFastForward) {
      if (v > kFastForward) {
        effect = data ? data->backDisableEffect : nullptr;
        fall = CMechData::kFallB;
      } else {
        effect = data ? data->disableEffect : nullptr;
        fall = gCollapseToggle ? CMechData::kCollapseR : CMechData::kCollapseL;
        // The toggle is shared by all mechs, so successive collapses alternate sides whichever
        // mech dies.
        gCollapseToggle = !gCollapseToggle;
      }
    } else {
      effect = data ? data->forwardDisableEffect : nullptr;
      fall = CMechData::kFallF;
    }
    m->Eject();
    m->QueueFallMotion(fall);
  }
  if (!effect) MechBlowUp(m, node);
  // Named before the node takes its dead name, for the log only.
  const std::string who = EventLogOn() ? ShownName(m) : "";
  if (gw_node* mechNode = m->GetNode()) {
    gwNodeSetDescription(mechNode, "deadmech");
    if (effect) deathEffects[1] = qEffAnimStartMoving(effect, mechNode, m->velocity.x, m->velocity.y, m->velocity.z);
  }
  if (deathEffects[1] && EventLogOn())
    EventLog("animation", {{"name", effect->name}, {"on", who}, {"player", m == GetPlayerMech()}});
  // Done once for both effects; the destructor clears these callbacks again if the torso goes
  // first.
  for (QEffAnimation* e : deathEffects)
    if (e) qEffAnimSetCallback(e, OnEffectStopped, this);
  MarkDestroyed();
  m->Destroy();
}
