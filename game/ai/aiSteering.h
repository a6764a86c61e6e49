// Steering: how orders turn a target into a turn command in -1..1 and a throttle. Everything
// is in the horizontal x-z plane; a positive turn turns toward positive cross products.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "qMath.h"
#include "world/aiOrders.h"

class CAiPilot;
class CVehicle;

struct SteeringTarget {
  int32_t tag = -1;
  float length = 0;  // never below 0.1 once completed
  qVec3 start{};
  qVec3 direction{};  // unit, y 0
};

struct TurnDeadBandRecord {
  float cosine, sine, gain, minimum;
};
// 5 degrees, gain 1.2, minimum turn 0.1.
const TurnDeadBandRecord& TurnDeadBand();
extern const float kCos45, kCos10, kCos135;

void StartSteeringTarget(SteeringTarget* target, const qVec3* point);
// The segment from the target's start to the end; shorter than 1 it takes the fallback
// direction ((0, 0, 1) when that is zero); the length at least 0.1, the start moved back
// from the end along the direction by it.
void CompleteSteeringTarget(SteeringTarget* target, const qVec3* end, const qVec3* fallback, int32_t tag);
// to - from flattened and normalised; the horizontal length.
float FlatDirection(const qVec3* from, const qVec3* to, qVec3* out);
float Normalize2D(float* x, float* z);

// Outside the dead band the scaled cross, never below the minimum turn; behind: full turn.
float TurnFromCross(float cross, const TurnDeadBandRecord& band, float dot);
// Within the dead band of the nose 0; nearly behind the previous turn (1 for none).
float TurnRate(const qVec3* forward, const qVec3* direction, float* dotOut, float* crossOut, float previousTurn,
               const TurnDeadBandRecord& band);
float TurnToward(const qVec3* forward, const qVec3* direction, float dot, float* crossOut, float previousTurn,
                 const TurnDeadBandRecord& band);
// More than 135 degrees off the nose: reverse, steering with the tail.
float TurnRateWithReverse(const qVec3* forward, const qVec3* direction, float* dotOut, float* crossOut,
                          float previousTurn, const TurnDeadBandRecord& band, bool* reverse);

// Steers toward the point, keeping the pilot's approach range (and, with keepDistance, backing
// off inside its minimum range); sets the controller's throttle and turn. True when arrived.
bool ApproachTarget(CAiPilot* pilot, CVehicle* vehicle, const qVec3* target, const qVec3* own, float* turn,
                    float* throttle, bool keepDistance);

// Moves the pilot's aim along the link being travelled while giving way to vehicles ahead.
// The segment runs from the destination (start) back toward the origin; the cursor measures
// the aim point from the destination, falling to 0 as the travel goes on.
class SegmentTracker {
 public:
  void SetSegment(const qVec3* from, const qVec3* to, float rate, CAiPilot* pilot);
  void Update(float dt, CVehicle* vehicle);
  // (along, lateral) of a point relative to the aim point.
  void ToLocal(const qVec3* p, float* along, float* lateral) const;
  qVec3 AimPoint() const;
  // |lateral| plus the distance beyond the segment's ends is below the tolerance.
  bool NearSegment() const;

  qVec3 start{0, 0, 0};
  float dirX = 0, dirZ = 0;
  float minCursor = 0;
  float length = 0;
  float cursor = 0;
  float lateralOffset = 0;
  float lateralTarget = 0;
  float cursorRate = 0;
  float vehicleAlong = 0, vehicleLateral = 0;
  float tolerance = 20.0f;
  float alignCosine;

  SegmentTracker();

 private:
  void Refresh(CVehicle* vehicle);
  void ScanObstacles(CVehicle* vehicle);
};

// Steers along the pilot's tracker: (turn, throttle).
void SteerAlongSegment(CAiPilot* pilot, float threshold, float gain, float alongDeadZone, float lateralDeadZone,
                       float* turn, float* throttle);

// Travel to a place order along the tracker; at the place the next link is chosen (none: wait
// 5 seconds standing and try again).
class CAiPathTravelInstance : public CAiOrderInstance {
 public:
  CAiPathTravelInstance(CAiPilotLayer* layer, CAiOrder* target);
  void Resume() override;
  void Update(float dt) override;
  CAiOrder* CurrentOrder() override { return target; }

  CAiOrder* target;
  int32_t state = 0;  // 0 started, 1 travelling, 2 waiting
  float turn = 0, throttle = 0;
  float brakingDistance = 1, inverseBraking = 1;
  float waitUntil = FLT_MAX;
};

// Cumulative link weights of route choice, reused.
std::vector<float>& RouteChoiceScratch();
// The link of the order to take next from the node the pilot is at; null when none is
// selectable.
CAiOrder* ChooseNextLink(CAiPilot* pilot, CAiOrder* at, float headingX, float headingZ);
