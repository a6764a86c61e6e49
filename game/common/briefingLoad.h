// What the mission loader (on its own thread) tells the briefing screen: the progress fraction
// it has reached and its messages; the main thread reads them while it draws. Both sides may
// call at any time.
#pragma once

#include <string>
#include <vector>

void BriefingSetLoadProgress(float fraction);
float BriefingGetLoadProgress();
void BriefingSetLoadMessage(const char* text);
// Every message of the current load is kept in order; the loader's start clears them.
void BriefingClearLoadMessages();
// Where every message also goes (the load console of the briefing being shown; null: none),
// called under the same lock, so that the console can go while the loader still runs.
void BriefingSetMessageSink(void (*sink)(const char* text));
