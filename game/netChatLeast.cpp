/*
 * Keeps chat lines, with null stored as empty text, in one process-wide list.
 */
#include "netChatLeast.h"

std::vector<std::pair<std::string, bool>>& NetChatSentLeast() {
  static std::vector<std::pair<std::string, bool>> sent;
  return sent;
}

void MpSendChat(const char* text, bool toAll) { NetChatSentLeast().emplace_back(text ? text : "", toAll); }
