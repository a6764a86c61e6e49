// Shared by the lobby files of platform/net: the calling thread's last failure text.
#pragma once

#include <string>

std::string& plLobbyErrorSlot();
