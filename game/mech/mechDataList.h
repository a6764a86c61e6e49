// What the mech definition records keep between missions: the list of every record (each
// adds itself when made and leaves when deleted) and the node copies that SpawnEffect made.
#pragma once

#include <vector>

class CMechData;
struct gw_node;

extern std::vector<CMechData*> gMechDataRecords;
extern std::vector<gw_node*> gMechSpawnedNodes;
