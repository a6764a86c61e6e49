// The node hooks' records: every record made, owned by the hooks' registry, which deletes them
// when the world unloads and empties them when the mission does.
#pragma once

#include <vector>

struct NodeHookRecord;

extern std::vector<NodeHookRecord*> gNodeHookRecords;
