// The developer's interpreter console in a mission: Scroll Lock, a key outside the player's key
// map, makes the console over the picture and a second press deletes it. While it is open it
// takes the keyboard (typed keys run no game command); each line entered is run by the game's
// interpreter and what the interpreter prints shows in it.
#pragma once

// Scroll Lock's scan code.
inline constexpr int kDevConsoleKey = 0x46;

// Once a mission frame, over the picture: the key opens or closes the console; an open
// console draws itself.
void DevConsoleFrame();
// Deletes the console when it is open (the mission's end).
void DevConsoleClose();
