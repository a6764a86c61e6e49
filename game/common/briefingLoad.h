// What the mission loader (on its own thread) tells the briefing screen: the progress fraction
// it has reached and its messages; the main thread reads them while it draws. Both sides may
// call at any time.
#pragma once

void BriefingSetLoadProgress(float fraction);
float BriefingGetLoadProgress();
// One message of the load: it goes to the sink (the briefing's load console) and to the game
// event log as a "message" event from "load".
void BriefingSetLoadMessage(const char* text);
// Where every message goes (the load console of the briefing being shown; null: none), called
// under a lock the setter shares, so that the console can go while the loader still runs.
void BriefingSetMessageSink(void (*sink)(const char* text));
