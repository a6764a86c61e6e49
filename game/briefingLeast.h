// Least stand-in for the briefing screen's loading display until the briefing exists: the
// mission loader (on its own thread) stores the progress fraction and the last message; the
// main thread reads them while it draws. Both sides may call at any time.
#pragma once

#include <string>
#include <vector>

void BriefingSetLoadProgress(float fraction);
float BriefingGetLoadProgress();
void BriefingSetLoadMessage(const char* text);
std::string BriefingGetLoadMessage();
// Every message stored since the last clear, in order (tests read what a load said).
std::vector<std::string> BriefingLoadMessages();
void BriefingClearLoadMessages();
