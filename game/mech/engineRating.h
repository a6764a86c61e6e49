// Engine ratings: a row of the built-in engine table (rating, name, mass) and an extra-light
// flag. Configurations, the lab and salvage store the value as five bytes.
//
// - engineRating.cpp: kEngineTable (79 rows, ratings 10..400) and CEngineRating (row, XL flag; five
//   stored bytes; a damaged stored row is brought into the table).
#pragma once

#include <cstdint>

#include "core/plFile.h"

struct EngineRow {
  int32_t rating;
  uint32_t nameId;  // message id of the maker's name
  float mass;       // tons
};

inline constexpr int kEngineRowCount = 79;
extern const EngineRow kEngineTable[kEngineRowCount];

class CEngineRating {
 public:
  int32_t row = 0;
  uint8_t xl = 0;

  // The last row whose rating does not exceed the rating clamped to 10..400.
  static int RowFromRating(int rating);
  // Sets the row from a rating (the XL flag stays) and returns it.
  int SetRating(int rating);
  void StepUp();
  void StepDown();
  int GetRating() const;
  // Localised maker's name; static buffer, overwritten by the next call.
  const char* GetName() const;
  // "<name> <rating>[ XL]"; a second static buffer.
  const char* GetDisplayName() const;
  // Tons: the table's mass, an XL engine half of it rounded up to whole tons.
  float GetMass() const;
  // Critical slots: 6 standard; XL 10 for clan (tech base 1), else 12.
  int GetCriticalSlots(int techBase) const;
  float GetSpeedKmh(float tonnage, uint8_t topSpeed) const;
  // The speed in km/h the lab shows for a mech of the tonnage: running (rating / tonnage x 1.5
  // x 10.8) or walking (x 1.0).
  float TopSpeed(float tonnage, bool running) const { return GetSpeedKmh(tonnage, running ? 1 : 0); }
  float GetSpeed(float tonnage, uint8_t topSpeed) const;
  // Row (4 bytes) then the XL flag (1 byte); bytes written (5), 0 on failure.
  int Write(plFileHandle file) const;
  // The same five bytes; a row outside the table is brought to its nearest end. False on a
  // short read (the value is then unchanged).
  bool Read(plFileHandle file);

 private:
  int SafeRow() const;
};
