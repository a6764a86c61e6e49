// What the net editor keeps across its holders: how many contexts share each editable net (the
// last to let go deletes it), and every message text asked or shown since the start.
#pragma once

#include <map>
#include <string>
#include <vector>

class CQAiNetEdit;

extern std::map<const CQAiNetEdit*, int> gNetEditShares;
extern std::vector<std::string> gNetEditMessages;
