// What the rooms below the shell ask of the application: its state stack (the fade state pushes
// and pops through it) and the network game's exit through the fade. The shell defines them
// (shell/app.cpp, shell/states.cpp).
#pragma once

class CQGameApp;

// The application as the engine's game application (its state stack); null without one.
CQGameApp* AppStates();
// The network game is over: a fade switch to the multiplayer exit state. With `sessionOver`
// (nobody is left to play with) the network goes off first, so the player lands on the menu
// rather than back in the lobby room.
void SwitchFadeToMultiplayerExit(bool sessionOver = false);
