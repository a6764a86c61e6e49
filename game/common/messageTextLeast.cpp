/*
 * Keeps texts in a process-wide map; a returned pointer stays valid only until that id is set
 * again or erased.
 */
#include "common/messageTextLeast.h"

#include <map>
#include <string>

namespace {
std::map<int, std::string>& texts() {
  static std::map<int, std::string> t;
  return t;
}
}  // namespace

const char* GameMessageText(int id) {
  auto it = texts().find(id);
  return it == texts().end() ? "" : it->second.c_str();
}

void SetGameMessageText(int id, const char* text) {
  if (text)
    texts()[id] = text;
  else
    texts().erase(id);
}
