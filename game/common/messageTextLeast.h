// Least stand-in for the game's message library until the application's catalogue is reachable
// from the game layer: the text of a message id, set by whoever has it (tests, the start-up).
#pragma once

// The text of the message id; an empty text when it is not known.
const char* GameMessageText(int id);
void SetGameMessageText(int id, const char* text);
