// How a mech stands on the ground: two invisible skis, one under each foot, with three contact
// points each (back, middle, front) and a centre point under the body. Each frame the ground
// under every point is found with one vertical query; the points fall or stand on their
// support, each ski tilts to its slope, the body rises or sinks with the points' average
// vertical speed, slopes too steep slide the mech off, and the airborne state is decided.
//
// Point index k: 0 left back, 1 left middle, 2 left front, 3 right back, 4 right middle,
// 5 right front, 6 centre. A ski's "back" points lie at local z -L, which is the mech's front.
//
// - mechSkis.*: CMechSkis, seven points and one gwDIPoints query a frame, supports (SkiFindSupport:
//   water never supports, only a point's own height without hits), the vertical integration
//   (SkiIntegrateVertical), snapping within 3 (a zero-length frame takes no speed out), slope slides,
//   ski pitch and curve, the jet ceiling and the airborne answer.
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qMath.h"

class CMech;

class CMechSkis {
 public:
  enum { kPoints = 7, kCentre = 6 };
  static constexpr float kMaxPitch = 0.5735760f;  // just below sin 35 degrees

  // The skis' nodes go under the mech's node (none without one).
  CMechSkis(CMech* mech, float halfSpacing, float length);
  ~CMechSkis();
  CMechSkis(const CMechSkis&) = delete;
  CMechSkis& operator=(const CMechSkis&) = delete;

  void BuildSki(int i);
  void FreeNodes();
  // Ski points back to their rest places, skis flat (the mech was placed).
  void ResetPoints();
  void SetSkiPose(int i, float angle, float height);
  // Height profile h(z) = a z^2 - b z + c through the back, middle and front supports.
  void UpdateCurve(int i);
  float CurveHeight(int i, float z, const gw_di_hit** hit) const;
  // How far y lies above the straight line from the ski's middle point to its front point at
  // local z; the ground hit of z's section when asked.
  float LineClearance(int i, float y, float z, const gw_di_hit** hit) const;
  bool GetSectionWater(int i, float z, float* waterHeight) const;
  bool BendPoint(int /*i*/, qVec3* /*point*/) const { return true; }
  void SetVerticalSpeed(float v);
  void UpdateGroundZone();
  // One frame of ground contact; true while airborne.
  bool Update(float dt);

  // The point index of the section of a ski that holds local z.
  int SectionPoint(int i, float z) const;

  CMech* mech;
  int32_t state = 0;
  uint8_t sliding = 0;
  qMat34 predicted{};
  gw_node* skiBase = nullptr;
  gw_node* skis[2] = {};
  float sines[2] = {0, 0}, cosines[2] = {1, 1};
  float curve[2][3] = {};
  uint8_t grounded[2] = {1, 1};
  float pitch[2] = {0, 0};
  float heightOffset[2] = {0, 0};
  float halfSpacing;
  qVec3 worldPoints[kPoints] = {};
  qVec3 localPoints[kPoints] = {};
  float support[kPoints] = {};
  float verticalSpeed[kPoints] = {};
  float waterHeight[kPoints] = {};
  int32_t waterFlag[kPoints] = {};
  gw_di_hit groundHit[kPoints] = {};
  uint8_t hasGround[kPoints] = {};  // a hit was found under the point this frame
  float heightAbove[kPoints] = {};
  float pointHeight[kPoints] = {};
  uint8_t pushedUp[kPoints] = {};
  float length;
  float halfLength;
  float middleWidth;
  float inverseHalfLength;
  float inverseHalfLengthSq;
};

// Ground height under a point from its vertical hits: the highest one at most step above y
// (water never, with skipWater), else the lowest one; y without hits. The water flag is 1 when
// water was met and y is at most a step above its surface; index is the chosen hit (-1: none).
float SkiFindSupport(const gw_di_result& hits, float y, float step, bool skipWater, int32_t* waterFlag,
                     float* waterHeight, int* index);
// The point falls under gravity or stands on its support; true when the support pushed it up
// faster than 20 per second.
bool SkiIntegrateVertical(float* height, float* speed, float dt, float support, float gravity);
// Pushes the slide velocity down a slope too steep to stand on; whether it did.
bool SkiSlopeSlide(const gw_di_hit& hit, qVec3* slide, float dt);
