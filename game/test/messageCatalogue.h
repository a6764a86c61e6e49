// A message library of the test's own texts: written to a file in the test's folder and opened
// as the game's catalogue (qLocInit), so that code reading texts by id sees them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qUtil.h"
#include "testSupport.h"

namespace korv3test {

// Opens a library holding exactly the (id, text) pairs; true when it opened.
inline bool OpenMessageCatalogue(const std::vector<std::pair<int, std::string>>& texts) {
  std::string file = "version 1536\n";
  for (const auto& [id, text] : texts)
    file += std::to_string(id) + " MSG_TEST_" + std::to_string(id) + " " + text + "\n";
  writeFile("testMessages.msg", file);
  qLocTerm();
  return qLocInit("testMessages.msg") == 1;
}

}  // namespace korv3test
