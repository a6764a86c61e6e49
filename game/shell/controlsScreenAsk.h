// Who answers the questions the controls screen asks (caption, text, three inserts; the
// answer): null, the game's message box asks the player.
#pragma once

extern int (*gControlsScreenAsk)(int caption, int text, const char* a, const char* b, const char* c);
