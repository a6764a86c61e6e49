// The sensor pass's sharing merge table: the contacts of a master and a member merged by
// distance, grown to the most that a merge needs (at least every entity registered).
#pragma once

#include <vector>

class SensorContact;

extern std::vector<SensorContact*> gSensorShareTable;
