// Ski ground contact.
#include "mech/mechSkis.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/worldState.h"
#include "entity/worldConditions.h"
#include "mech/mech.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "qError.h"
#include "qModel.h"
#include "qRandom.h"

using namespace mechmath;

namespace {

// A hit whose material has this soil sets a point's water level in SkiFindSupport; with skipWater,
// as Update calls it, it cannot become the support.
constexpr int kWaterSoil = 1;
// Ground of this soil does not start a slide through SkiSlopeSlide, however steep it is.
constexpr int kNoSlipSoil = 10;

}  // namespace

// Sets up the constants derived from the ski length, then the rest points, then the nodes.
// ResetPoints needs halfLength, so it runs after the initialiser list. Without a mech node no ski
// nodes exist, and the contact arithmetic works on arrays alone.
CMechSkis::CMechSkis(CMech* owner, float spacing, float skiLength)
    : mech(owner), halfSpacing(spacing), length(skiLength), halfLength(skiLength / 2.0f) {
  // A ski of zero length gets 0 here instead of a division by zero. A length of 8 gives halfLength
  // 4, this value 0.25 and its square 0.0625.
  inverseHalfLength = halfLength != 0 ? 1.0f / halfLength : 0.0f;
  inverseHalfLengthSq = inverseHalfLength * inverseHalfLength;
  // A foot within a quarter of the ski's half length of the middle point stands on the middle.
  middleWidth = halfLength * 0.5f;
  predicted = identity();
  // The same level SkiFindSupport reports when no water was met, so a read before the first Update
  // gives the no-water answer.
  for (float& w : waterHeight) w = -300.0f;
  ResetPoints();
  gw_node* mechNode = mech ? mech->GetNode() : nullptr;
  if (mechNode) {
    skiBase = gwObject3DNew();
    if (skiBase) {
      gwNodeSetDescription(skiBase, "ski base");
      gwNodeAddChild(mechNode, skiBase);
      BuildSki(0);
      BuildSki(1);
    }
  }
  // ResetPoints already posed the skis, but before their nodes existed; this second pass writes
  // the matrices into the nodes.
  for (int i = 0; i < 2; ++i) SetSkiPose(i, 0, 0);
  for (gw_node* s : skis)
    if (s) gwNodeSetActive(s, 0);
}

CMechSkis::~CMechSkis() { FreeNodes(); }

// Needs skiBase. It overwrites skis[i], so a rebuild has to go through FreeNodes first or the old
// node is lost.
void CMechSkis::BuildSki(int i) {
  gw_node* n = gwObject3DNew();
  if (!n) return;
  gwNodeSetDescription(n, i == 0 ? "left ski" : "right ski");
  gwNodeAddChild(skiBase, n);
  skis[i] = n;
  Material t{};
  MatlNew(&t);
  int r, g, b;
  // Draws again while the colour is too dark: 40, 50, 60 sums to 150 and passes, 40, 50, 59 does
  // not.
  do {
    r = qRand() % 256;
    g = qRand() % 256;
    b = qRand() % 256;
  } while (r + g + b < 150);
  t.color[0] = float(r);
  t.color[1] = float(g);
  t.color[2] = float(b);
  // Packs the colour as 5-6-5 bits. For 200, 100, 50 the parts are 25, 25 and 6, giving 51200 +
  // 800 + 6 = 52006.
  t.pixel = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  Material* m = gModMatlGet(&t);
  if (Model3D* model = gModModelNew()) {
    const float x = i == 0 ? -halfSpacing : halfSpacing;
    // Two quads one unit wide, meeting at z = 0, cover the back and front halves of the ski.
    for (int q = 0; q < 2; ++q) {
      const float z0 = q == 0 ? -halfLength : 0.0f, z1 = q == 0 ? 0.0f : halfLength;
      qVec3 quad[4] = {{x - 0.5f, 0, z0}, {x - 0.5f, 0, z1}, {x + 0.5f, 0, z1}, {x + 0.5f, 0, z0}};
      gModModelAddPolygon(model, 4, quad, nullptr, nullptr, 0, nullptr, nullptr, m, 1, 0, nullptr, nullptr);
    }
    gModModelSetPriority(model, 1);
    gwNodeSetModel(n, model);
  }
  gwNodeSetAltitudeSurface(n, 0);
}

// The skis are detached and deleted before their base, so deleting the base's tree does not reach
// them through it. Nulling the pointers makes a second call do nothing.
void CMechSkis::FreeNodes() {
  for (gw_node*& s : skis) {
    if (s) {
      if (s->parent_count > 0) gwNodeRemoveChild(s->parents[0], s);
      gwNodeDeleteTree(s);
      s = nullptr;
    }
  }
  if (skiBase) {
    if (skiBase->parent_count > 0) gwNodeRemoveChild(skiBase->parents[0], skiBase);
    gwNodeDeleteTree(skiBase);
    skiBase = nullptr;
  }
}

void CMechSkis::ResetPoints() {
  const float w = halfSpacing, l = halfLength;
  // The order fixes the indexing used throughout: 3 * i + 0, 1, 2 for back, middle, front of ski
  // i, then the centre. Update later moves only the z of the two middle points.
  const qVec3 p[kPoints] = {{-w, 0, -l}, {-w, 0, 0}, {-w, 0, l}, {w, 0, -l}, {w, 0, 0}, {w, 0, l}, {0, 0, 0}};
  for (int k = 0; k < kPoints; ++k) localPoints[k] = p[k];
  for (int i = 0; i < 2; ++i) SetSkiPose(i, 0, 0);
}

// Tilts ski i about its x axis and lifts it by height. A positive angle lowers the +z end: at 30
// degrees the point z = 4 drops by 2. The curve is refreshed too, so supports must be up to date
// before the call.
void CMechSkis::SetSkiPose(int i, float angle, float height) {
  sines[i] = std::sin(angle);
  cosines[i] = std::cos(angle);
  if (skis[i]) {
    const qMat34 m{{1, 0, 0}, {0, cosines[i], sines[i]}, {0, -sines[i], cosines[i]}, {0, height, 0}};
    gwObject3DSetMatrix(skis[i], &m);
  }
  UpdateCurve(i);
}

// Fits the parabola with the middle support taken at z = 0. With halfLength 4 and supports 1, 2, 5
// it gets a = 0.0625, b = -0.5, c = 2, and so h(4) = 1 + 2 + 2 = 5 and h(-4) = 1 - 2 + 2 = 1.
void CMechSkis::UpdateCurve(int i) {
  const float hb = support[3 * i], hm = support[3 * i + 1], hf = support[3 * i + 2];
  curve[i][0] = (hb + hf) / 2.0f * inverseHalfLengthSq - hm * inverseHalfLengthSq;
  curve[i][1] = (hb - hf) * inverseHalfLength / 2.0f;
  curve[i][2] = hm;
}

int CMechSkis::SectionPoint(int i, float z) const {
  const float zm = localPoints[3 * i + 1].z;
  if (std::fabs(z - zm) < middleWidth / 2.0f) return 3 * i + 1;
  return z >= zm ? 3 * i + 2 : 3 * i;
}

// The hit handed out points into groundHit, so the next Update changes what it shows.
float CMechSkis::CurveHeight(int i, float z, const gw_di_hit** hit) const {
  if (hit) *hit = &groundHit[SectionPoint(i, z)];
  return curve[i][0] * z * z - curve[i][1] * z + curve[i][2];
}

float CMechSkis::LineClearance(int i, float y, float z, const gw_di_hit** hit) const {
  if (hit) *hit = &groundHit[SectionPoint(i, z)];
  const float ym = worldPoints[3 * i + 1].y, yf = worldPoints[3 * i + 2].y;
  // The line is extended for negative z as well. With middle 2, front 4 and halfLength 4, it
  // stands at 3 for z = 2 and at 1 for z = -2.
  return y - (ym + (yf - ym) * z * inverseHalfLength);
}

// The level is written even when the answer is false; it is then -300 if no water was met at all.
bool CMechSkis::GetSectionWater(int i, float z, float* out) const {
  const int k = SectionPoint(i, z);
  if (out) *out = waterHeight[k];
  return waterFlag[k] == 1;
}

void CMechSkis::SetVerticalSpeed(float v) {
  for (float& s : verticalSpeed) s = v;
}

// Reads the zone set out of the attribute word under the centre point and passes both on to the
// mech, with 255 for "no zone". Copying the bytes avoids reading the word through a foreign type.
void CMechSkis::UpdateGroundZone() {
  if (!mech) return;
  const uint32_t word = groundHit[kCentre].attribute;
  gw_zone_set zones;
  static_assert(sizeof zones == sizeof word);
  std::memcpy(&zones, &word, sizeof zones);
  mech->SetGroundInfo(&word, zones.count > 0 ? zones.ids[0] : 255);
}

// Keeps two candidates in one pass: the highest hit within reach and the lowest of all. With y =
// 10 and step 3, hits at 0, 12 and 20 give 12; hits at 20 and 30 are both out of reach, so 20 is
// taken.
float SkiFindSupport(const gw_di_result& r, float y, float step, bool skipWater, int32_t* waterFlag, float* waterOut,
                     int* index) {
  int32_t flag = 0;
  float water = -300.0f, best = -250.0f, lowest = std::numeric_limits<float>::infinity();
  int at = 0, lowestAt = -1;
  bool waterMet = false;
  // The count is capped at the array's size, so a larger reported count cannot read past the hits.
  const int n = r.count < GW_DI_MAX_HITS ? r.count : GW_DI_MAX_HITS;
  for (int i = 0; i < n; ++i) {
    const gw_di_hit& h = r.hits[i];
    const float height = h.point.y;
    if (h.material && h.material->soil == kWaterSoil) {
      water = height;
      waterMet = true;
      // Skipped water enters neither candidate, so a point over water comes to stand on the bed
      // below.
      if (skipWater) continue;
    }
    if (height < lowest) {
      lowest = height;
      lowestAt = i;
    }
    if (height > best && height - y <= step) {
      best = height;
      at = i;
    }
  }
  if (waterMet && y <= water + step) flag = 1;
  if (waterFlag) *waterFlag = flag;
  if (waterOut) *waterOut = water;
  float result = y;
  if (lowestAt >= 0) {
    // Nothing within a step above: the lowest surface (a point inside a wall still lands).
    if (best > lowest) {
      result = best;
    } else {
      result = lowest;
      at = lowestAt;
    }
  } else {
    at = -1;
  }
  if (index) *index = at;
  return result;
}

// Slopes count as steep from about 32 degrees, where the normal's y falls below 0.85. The push
// adds up over calls: a normal of (0.6, 0.8, 0) with dt 0.02 adds 30 * 0.02 * 0.6 = 0.36 to x.
bool SkiSlopeSlide(const gw_di_hit& hit, qVec3* slide, float dt) {
  if (hit.normal.y >= 0.85f) return false;
  if (hit.material && hit.material->soil == kNoSlipSoil) return false;
  slide->x += 30.0f * dt * hit.normal.x;
  slide->z += 30.0f * dt * hit.normal.z;
  return true;
}

bool SkiIntegrateVertical(float* h, float* speed, float dt, float support, float g) {
  *speed -= g * dt;
  // The new speed, not the old one, moves the point, so gravity already acts in this frame.
  const float next = *h + *speed * dt;
  if (next > support) {
    *h = next;
    return false;
  }
  *speed = (support - *h) / (dt > 0.0333f ? dt : 0.0333f);
  *h = support;
  // After contact the speed is the one that carried the point to its support, over at least a
  // thirtieth of a second. A rise of 1 in a short frame gives about 30 and answers true; a rise of
  // 0.5 gives 15 and does not.
  return *speed > 20.0f;
}

bool CMechSkis::Update(float dt) {
  gw_node* mechNode = mech ? mech->GetNode() : nullptr;
  if (!mechNode) return false;
  // Off skis only the centre point is queried and its results are copied to the other six.
  const bool onSkis = (mech->flagsWord & 0x10) && mech->active;
  const bool held = mech->motionHold[0] || mech->motionHold[1] || mech->motionHold[2];

  // Where the body will be after this frame's horizontal motion.
  predicted = nodeWorldMatrix(mechNode);
  if (!held) {
    const qVec3 v = rotate(predicted, mech->localVelocity);
    predicted.T.x += dt * v.x;
    predicted.T.z += dt * v.z;
  }
  sliding = 0;
  const float step = 0.7f * mech->height;
  for (int i = 0; i < 2; ++i) {
    float z = 0;
    CMechLeg* leg = mech->legs[i];
    if (leg && leg->foot && leg->foot->node && leg->foot->contactState != 0) {
      const qVec3 p = leg->foot->GetWorldMatrix().T;
      // Measured from the node's present position, so the predicted horizontal step does not shift
      // the foot along the ski.
      z = unrotate(predicted, sub(p, nodeWorldMatrix(mechNode).T)).z;
    }
    localPoints[3 * i + 1].z = z;
  }

  worldPoints[kCentre] = transform(predicted, localPoints[kCentre]);
  const int first = onSkis ? 0 : kCentre;
  if (onSkis) {
    for (int i = 0; i < 2; ++i) {
      // This is the pose SetSkiPose left last frame; this frame's pose is set only after the
      // supports are known.
      const qMat34* skiMatrix = skis[i] ? gwObject3DGetMatrix(skis[i]) : nullptr;
      const qMat34 m = skiMatrix ? compose(predicted, *skiMatrix) : predicted;
      for (int k = 3 * i; k < 3 * i + 3; ++k) worldPoints[k] = transform(m, localPoints[k]);
    }
  }

  // One vertical query for every processed point.
  static gw_di_result results[kPoints];
  // The buffer is static and shared by all mechs, so counts from an earlier call must be cleared.
  for (gw_di_result& r : results) r.count = 0;
  gw_node* world = GetMissionWorld();
  const int count = kPoints - first;
  const int rc = world ? gwDIPoints(world, &worldPoints[first], count, predicted.T.y + 50.0f, &results[first]) : 5;
  if (rc != 0) {
    Q_REPORT(QERR_WARNING, "No altitude");
    // With no hits a point's support is its own height, so a failed query holds the mech up
    // instead of dropping it.
    for (gw_di_result& r : results) r.count = 0;
  }

  // heightAbove still holds last frame's value here.
  const bool airborne = mech->airborneVelocity > 0 || heightAbove[kCentre] >= 4.0f;
  const float g = WorldGravity() * (airborne ? 1.0f : 4.0f);

  // Runs downwards so that the centre is done first; the last step of the loop compares ski points
  // with its new speed.
  for (int k = kCentre; k >= first; --k) {
    // Drops the upward speed left by last frame's push, which would otherwise throw a grounded
    // mech into the air.
    if (pushedUp[k] && !airborne && verticalSpeed[k] > 0) verticalSpeed[k] = 0;
    verticalSpeed[k] += mech->airborneVelocity;
    int index = -1;
    support[k] = SkiFindSupport(results[k], worldPoints[k].y, step, true, &waterFlag[k], &waterHeight[k], &index);
    hasGround[k] = index >= 0;
    groundHit[k] = index >= 0 ? results[k].hits[index] : gw_di_hit{};
    groundHit[k].point.x = worldPoints[k].x;
    groundHit[k].point.z = worldPoints[k].z;
    if (index < 0) groundHit[k].point.y = support[k];
    float h = worldPoints[k].y;
    pushedUp[k] = SkiIntegrateVertical(&h, &verticalSpeed[k], dt, support[k], g) ? 1 : 0;
    pointHeight[k] = h;
    worldPoints[k].y = h;
    heightAbove[k] = h - support[k];
    if (!airborne) {
      if (heightAbove[k] < 3.0f) {
        pointHeight[k] = worldPoints[k].y = support[k];
        // A zero-length frame has no speed to take the height out of.
        if (dt > 0) verticalSpeed[k] -= heightAbove[k] / dt;
        heightAbove[k] = 0;
      }
      // hasGround matters: an empty hit has a normal of zero and would pass for a steep slope.
      if (hasGround[k] && SkiSlopeSlide(groundHit[k], &mech->slideVelocity, dt)) sliding = 1;
    }
    if (verticalSpeed[k] < 0 && verticalSpeed[k] < verticalSpeed[kCentre] && k != kCentre)
      verticalSpeed[k] = verticalSpeed[kCentre];
  }

  if (!onSkis) {
    for (int k = 0; k < kCentre; ++k) {
      verticalSpeed[k] = verticalSpeed[kCentre];
      support[k] = support[kCentre];
      waterHeight[k] = waterHeight[kCentre];
      waterFlag[k] = waterFlag[kCentre];
      groundHit[k] = groundHit[kCentre];
      hasGround[k] = hasGround[kCentre];
      heightAbove[k] = heightAbove[kCentre];
      pointHeight[k] = pointHeight[kCentre];
      pushedUp[k] = pushedUp[kCentre];
    }
    if (sliding) mech->slideVelocity = mul(mech->slideVelocity, 3.0f);
  }

  for (int i = 0; i < 2; ++i) {
    const int b = 3 * i, m = b + 1, f = b + 2;
    const float hb = support[b], hm = support[m], hf = support[f];
    const float zb = localPoints[b].z, zm = localPoints[m].z, zf = localPoints[f].z;
    float slope = 0;
    // The tilt follows the half of the ski whose height differs least from the middle; a tie takes
    // the front. Supports 0, 2, 2.5 over half lengths of 4 give 0.5 / 4 = 0.125, and a single high
    // or low end does not tip the ski.
    if (std::fabs(hf - hm) <= std::fabs(hb - hm)) {
      slope = zf != zm ? (hf - hm) / (zf - zm) : 0.0f;
      verticalSpeed[b] = verticalSpeed[m];
    } else {
      slope = zm != zb ? (hm - hb) / (zm - zb) : 0.0f;
      verticalSpeed[f] = verticalSpeed[m];
    }
    grounded[i] = std::fabs(heightAbove[m]) < 0.2f;
    const float target = -slope;
    pitch[i] += (target - pitch[i]) * 2.0f * dt;
    if (std::fabs(target - pitch[i]) < 0.01f) pitch[i] = target;
    // Tested before the clamp, after which the excess could no longer be seen.
    const bool clamped = pitch[i] > kMaxPitch || pitch[i] < -kMaxPitch;
    pitch[i] = clampf(pitch[i], -kMaxPitch, kMaxPitch);
    // The target term carries the middle point's height back along the slope to the ski's origin.
    // With centre 10, middle 10.5, target 0.1 and zm 1 the offset is 0.6.
    heightOffset[i] = clampf(-(pointHeight[kCentre] - (target * zm + pointHeight[m])), -0.8f, 1.0f);
    if (clamped && !airborne) {
      sliding = 1;
      qVec3 u;
      float factor;
      if (target > 0) {
        u = normalised(sub(worldPoints[m], worldPoints[b]));
        factor = target - kMaxPitch;
      } else {
        u = normalised(sub(worldPoints[b], worldPoints[m]));
        factor = target + kMaxPitch;
      }
      mech->slideVelocity.x += u.x * factor;
      mech->slideVelocity.z += u.z * factor;
    }
  }

  // On the ground the body stands on the ground under its centre; the ski points pose the feet.
  // Their speeds, each taking its own point to its own support, would lift the body off the
  // ground wherever the skis' pitch lags a change of slope. In the air the body moves as all of
  // its points do.
  float average = verticalSpeed[kCentre];
  if (onSkis && airborne) {
    average = 0;
    for (float s : verticalSpeed) average += s;
    average *= 1.0f / 7.0f;
  }
  // Allows a rise of a quarter of the remaining distance per second: 20 below the ceiling permits
  // 5. Above the ceiling the limit is negative and brings the mech down.
  const float ceilingRise = (JetCeiling() - predicted.T.y) / 4.0f;
  if (average > ceilingRise) average = ceilingRise;
  for (qVec3& p : worldPoints) p.y += average * dt;

  for (int i = 0; i < 2; ++i) {
    // pitch holds a sine, and the clamp to kMaxPitch keeps it inside the range asin accepts.
    const float angle = (onSkis && pitch[i] != 0) ? std::asin(pitch[i]) : 0.0f;
    SetSkiPose(i, angle, heightOffset[i]);
  }
  mech->localVelocity.y = average;
  // Comes after the speed was handed to the mech, so this frame's motion stays while gravity does
  // not pile up at rest.
  if (grounded[0] && grounded[1] && !airborne) SetVerticalSpeed(0);
  UpdateGroundZone();
  const bool onGround = heightAbove[kCentre] < 0.2f || grounded[0] || grounded[1];
  return !(mech->airborneVelocity <= 0 && onGround);
}
