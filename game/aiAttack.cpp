/*
 * Picks the contact a pilot attacks and tests whether the line of fire to it is free.
 * AttackChooseTarget scores contacts through AttackScoreContact, sorts them and offers them to the
 * vehicle until one is taken. The caller's AttackSearch carries the search radius and the
 * friendly-fire victim from one choice to the next. Both the scan and the line-of-fire test stop
 * early, so they rely on contacts ordered nearest first.
 */
#include "aiAttack.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "aiPilot.h"
#include "entities.h"
#include "sensors.h"

namespace {

constexpr float kNear = 30.0f, kSpan = 170.0f;
constexpr float kNearCosine = 0.9486833f, kCosineSpan = 0.0500690f;
constexpr size_t kMaxCandidates = 256;

const qVec3& Direction(SensorContact* c) {
  c->GetDistance();  // the direction comes with the distance
  return c->direction;
}

// The search radius doubles, as long as it stays within the acquisition range.
void Widen(CVehicle* v, AttackSearch* search, float range) {
  if (2 * search->searchRadius <= range) {
    search->searchRadius *= 2;
    v->SetEffectiveSensorRange(search->searchRadius);
  }
}

}  // namespace

bool AttackScoreContact(CAiPilot* pilot, CVehicle* v, SensorContact* c, TargetChoice* out, bool* endScan) {
  CWorldEntity* e = c ? c->GetEntity() : nullptr;
  if (!e || !e->alive) return false;
  const float s = c->squaredDistance;
  if (s < 1.0f) return false;
  const float range = pilot->block.acquisitionRange;
  if (s > range * range) {
    *endScan = true;
    return false;
  }
  if (e->teamMask & v->allies) return false;
  const qVec3& u = Direction(c);
  // At |uy| = 0.5 the elevation term divides by zero: such contacts are out of reach anyway.
  if (std::fabs(u.y) >= 0.5f) return false;
  qVec3 f;
  v->GetForwardXZ(&f);
  // Inside 40 units the base is a flat 100, so distance no longer separates such contacts.
  const float base = s < 1600.0f ? 100.0f : s;
  // A level contact dead ahead gives k = 1 and one straight behind gives 3, which costs nine times
  // the score once squared.
  const float k = 0.25f / (0.25f - u.y * u.y) * (2.0f - (u.x * f.x + u.z * f.z));
  float score = k * k * base;
  out->inArc = v->TestAimArcLocal(&u);
  if (!out->inArc) score *= 2.0f;
  score = (e->GetHealthFraction() + 0.5f) * score * 0.6666667f;
  // Heat above 1.5 would turn the score negative and first in line: it counts as 1.5.
  score = std::max(1.5f - e->GetHeatLevel(), 0.0f) * score * 0.6666667f;
  out->lineOfSight = v->HasLineOfSightTo(e);
  if (!out->lineOfSight) score *= 10.0f;
  out->contact = c;
  out->score = score;
  return true;
}

bool AttackChooseTarget(CAiPilot* pilot, CVehicle* v, AttackSearch* search, TargetChoice* out) {
  if (!pilot || !v || !search || !out) return false;
  const float range = pilot->block.acquisitionRange;
  if (v->contacts.empty()) {
    Widen(v, search, range);
    return false;
  }
  std::vector<TargetChoice> candidates;
  bool endScan = false;
  const size_t n = std::min(v->contacts.size(), kMaxCandidates);
  for (size_t i = 0; i < n && !endScan; ++i) {
    SensorContact* c = v->contacts[i];
    TargetChoice t;
    if (!AttackScoreContact(pilot, v, c, &t, &endScan)) continue;
    if (CWorldEntity* victim = search->friendlyFireVictim) {
      if (victim->alive) {
        const qVec3 *a = v->GetWorldPosition(), *b = victim->GetWorldPosition();
        qVec3 to{b->x - a->x, b->y - a->y, b->z - a->z};
        const float D = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        if (D > 0) to = {to.x / D, to.y / D, to.z / D};
        const qVec3& u = Direction(c);
        const float g = to.x * u.x + to.y * u.y + to.z * u.z;
        // Drops contacts whose line passes roughly within 20 units of the victim: at D = 50, g =
        // 0.95 gives 257 and is skipped, g = 0.9 gives 528 and is kept.
        if (g > 0 && (D < 10.0f || D * D * (1 - g * g) / g < 400.0f)) continue;
      }
      // A dead victim or the first contact to pass the test clears the memory, so later contacts
      // in this scan are not tested against it.
      search->friendlyFireVictim = nullptr;
    }
    candidates.push_back(t);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TargetChoice& a, const TargetChoice& b) { return a.score < b.score; });
  for (const TargetChoice& t : candidates) {
    if (t.contact != v->currentTarget && !v->SetTarget(t.contact, false)) continue;
    const float d = t.contact->GetDistance();
    // The radius at most halves per choice: 400 with a target at 50 and a range of 500 gives
    // max(200, 178) = 200.
    search->searchRadius = std::max(search->searchRadius * 0.5f, std::min(d + 128.0f, range));
    v->SetEffectiveSensorRange(search->searchRadius);
    *out = t;
    return true;
  }
  Widen(v, search, range);
  return false;
}

bool AttackLineOfFireClear(CVehicle* v, SensorContact* target) {
  if (!v || !target) return true;
  const qVec3 toTarget = Direction(target);
  for (SensorContact* c : v->contacts) {
    // Reaching the target ends the walk, so contacts listed behind it never block the shot.
    if (c == target) return true;
    if (!c) continue;
    const float d = c->GetDistance() - kNear;
    const float t = d <= 0 ? 0.0f : d >= kSpan ? 1.0f : d / kSpan;
    const qVec3& u = c->direction;
    if (toTarget.x * u.x + toTarget.y * u.y + toTarget.z * u.z > kNearCosine + t * kCosineSpan) return false;
  }
  return true;
}
