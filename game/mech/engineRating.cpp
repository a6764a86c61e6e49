/*
 * Turns an engine rating into a row of a fixed table and derives name, mass, critical slots and
 * speed from that row and the XL flag. Only the row and the flag are kept, in memory as in the
 * file, so the rating is looked up each time. The getters go through one clamping helper, so a row
 * outside the table reads as its nearest end.
 */
#include "mech/engineRating.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/fileIo.h"
#include "qUtil.h"

// Ratings rise in steps of 5, so row i holds 10 + 5 * i and row 78 holds 400. The search relies on
// the ascending order, and stored values are row numbers, so inserting or moving a row changes
// what existing data means.
const EngineRow kEngineTable[kEngineRowCount] = {
    {10, 528, 0.5f},   {15, 529, 0.5f},   {20, 530, 0.5f},   {25, 528, 0.5f},   {30, 534, 1},      {35, 531, 1},
    {40, 529, 1},      {45, 529, 1},      {50, 532, 1.5f},   {55, 531, 1.5f},   {60, 533, 1.5f},   {65, 534, 2},
    {70, 528, 2},      {75, 529, 2},      {80, 531, 2.5f},   {85, 532, 2.5f},   {90, 532, 3},      {95, 534, 3},
    {100, 535, 3},     {105, 532, 3.5f},  {110, 529, 3.5f},  {115, 529, 4},     {120, 529, 4},     {125, 536, 4},
    {130, 537, 4.5f},  {135, 535, 4.5f},  {140, 533, 5},     {145, 528, 5},     {150, 529, 5.5f},  {155, 529, 5.5f},
    {160, 538, 6},     {165, 531, 6},     {170, 532, 6},     {175, 528, 7},     {180, 529, 7},     {185, 529, 7.5f},
    {190, 532, 7.5f},  {195, 534, 8},     {200, 534, 8.5f},  {205, 536, 8.5f},  {210, 529, 9},     {215, 539, 9.5f},
    {220, 532, 10},    {225, 531, 10},    {230, 533, 10.5f}, {235, 529, 11},    {240, 530, 11.5f}, {245, 537, 12},
    {250, 537, 12.5f}, {255, 540, 13},    {260, 537, 13.5f}, {265, 536, 14},    {270, 529, 14.5f}, {275, 539, 15.5f},
    {280, 531, 16},    {285, 530, 16.5f}, {290, 528, 17.5f}, {295, 529, 18},    {300, 536, 19},    {305, 529, 19.5f},
    {310, 537, 20.5f}, {315, 529, 21.5f}, {320, 530, 22.5f}, {325, 531, 23.5f}, {330, 531, 24.5f}, {335, 533, 25.5f},
    {340, 531, 27},    {345, 536, 28.5f}, {350, 537, 29.5f}, {355, 538, 31.5f}, {360, 535, 33},    {365, 535, 34.5f},
    {370, 537, 36.5f}, {375, 529, 38.5f}, {380, 529, 41},    {385, 538, 43.5f}, {390, 537, 46},    {395, 535, 49},
    {400, 538, 52.5f},
};

int CEngineRating::RowFromRating(int rating) {
  if (rating > 400)
    rating = 400;
  else if (rating < 10)
    rating = 10;
  int result = 0;
  // Stops at the first larger rating: 203 passes row 38 (200), breaks at row 39 (205) and yields
  // 38.
  for (int i = 0; i < kEngineRowCount; ++i) {
    if (kEngineTable[i].rating > rating) break;
    result = i;
  }
  return result;
}

int CEngineRating::SafeRow() const { return row < 0 ? 0 : (row >= kEngineRowCount ? kEngineRowCount - 1 : row); }

int CEngineRating::SetRating(int rating) { return row = RowFromRating(rating); }
void CEngineRating::StepUp() {
  if (row < kEngineRowCount - 1) ++row;
}
void CEngineRating::StepDown() {
  if (row > 0) --row;
}
int CEngineRating::GetRating() const { return kEngineTable[SafeRow()].rating; }

const char* CEngineRating::GetName() const {
  static char name[128];
  const char* text = qLocGetString(int(kEngineTable[SafeRow()].nameId));
  std::snprintf(name, sizeof name, "%s", text ? text : "");
  return name;
}

const char* CEngineRating::GetDisplayName() const {
  static char display[160];
  // GetName fills its own buffer while the arguments are evaluated, so the result needs a separate
  // one; a pointer kept from an earlier GetName call sees the new text.
  std::snprintf(display, sizeof display, "%s %d%s", GetName(), GetRating(), xl ? " XL" : "");
  return display;
}

float CEngineRating::GetMass() const {
  const float mass = kEngineTable[SafeRow()].mass;
  // The mass is rounded up before it is halved, so an XL engine can weigh half tons: rating 250
  // gives 12.5, then 13, then 6.5.
  return xl ? std::ceil(mass) * 0.5f : mass;
}

int CEngineRating::GetCriticalSlots(int techBase) const {
  if (!xl) return 6;
  return techBase == 1 ? 10 : 12;
}

float CEngineRating::GetSpeedKmh(float tonnage, uint8_t topSpeed) const {
  // Rating 300 in 75 tons with topSpeed set gives 4 * 1.5 * 10.8 = 64.8 km/h. The tonnage must not
  // be zero.
  return float(GetRating()) / tonnage * (topSpeed ? 1.5f : 1.0f) * 10.8f;
}
float CEngineRating::GetSpeed(float tonnage, uint8_t topSpeed) const {
  // Converts km/h to metres per second (1 / 3.6), so 64.8 becomes about 18.
  return GetSpeedKmh(tonnage, topSpeed) * 0.2778f;
}

int CEngineRating::Write(plFileHandle file) const {
  if (!fileio::writeI32(file, row) || !fileio::writeU8(file, xl)) return 0;
  return 5;
}

bool CEngineRating::Read(plFileHandle file) {
  int32_t r;
  uint8_t x;
  // Both values go into locals first, so a short read leaves the object untouched.
  if (!fileio::readI32(file, &r) || !fileio::readU8(file, &x)) return false;
  row = r;
  // SafeRow works on the member, hence the assignment before it; a stored row of 100 becomes 78.
  row = SafeRow();
  xl = x ? 1 : 0;
  return true;
}
