// Spawn records answered in place of the mission's AI vehicle definitions "remote_<n>", by n.
#pragma once

#include <map>

#include "net/netRemote.h"

extern std::map<int, MpSpawnRecord> gMpSpawnRecords;
