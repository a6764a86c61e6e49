// The text of a message id of the game's message library (the catalogue the application opens
// at start): what the game compares or shows by id where it holds no text of its own.
#pragma once

// The text of the message id; an empty text when no library is open or it lacks the id.
const char* GameMessageText(int id);
