// The loading display's messages: every message of the current load in order (the loader's
// start clears them), under the lock that the loader and the main thread share.
#pragma once

#include <mutex>
#include <string>
#include <vector>

extern std::mutex gBriefingLoadLock;
extern std::vector<std::string> gBriefingLoadMessages;  // under gBriefingLoadLock
