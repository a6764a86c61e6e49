// Least stand-in for the network layer's chat send until network play has one: the lines
// sent, each with whether it went to every player (else only to the own team).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Sends a chat line (network message 30) to every player or to the own team.
void MpSendChat(const char* text, bool toAll);
std::vector<std::pair<std::string, bool>>& NetChatSentLeast();
