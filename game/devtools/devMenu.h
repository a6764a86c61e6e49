// The developer menu: a menu bar of the developer-dialog layer across the top of the game's
// picture, shown when KORV3_DEVTOOLS=1 is in the environment. Its commands enter the in-game
// editor (developer command 154), open the Mech AI dialog (157) and Camera Properties (143).
#pragma once

// Attaches the menu when the environment asks for it; true when attached.
bool DevMenuAttach();
// Runs a developer command: 154 the in-game editor (only while a mission world is loaded),
// 157 the Mech AI dialog, 143 Camera Properties (modal; only while the game camera has a
// mode). Other ids do nothing; false then.
bool DevMenuCommand(int id);
