// The game's own lines of input scripts (docs/input-scripts.md):
//   F state NAME...   holds the script until the state named NAME (e.g. "Core State") is on top
//                     of the state stack: the mission loader runs in real time, so a script
//                     waits for it instead of guessing a frame;
//   F picture FILE    writes the frame presented last as a binary PPM (8 bits a channel),
//                     relative to the program's directory;
//   F quit            ends the program as closing its window does.
//
// - Input script lines of the game (scriptLines.cpp, added when the application is made): "state
//   NAME" holds the script until that state is on top, "picture FILE" writes the last presented
//   frame as a PPM, "quit" ends the program as closing its window does. At that end
//   (CQMechApp::ShutdownEngine) a network mission still running lets go of its handlers and the
//   other players' mechs before the mission unloads.
#pragma once

#include <string>

// Adds both kinds to the input scripts' table; the application does so before its input
// starts.
void RegisterGameScriptLines();
// Writes the last presented frame as a PPM; false when there is none or the file cannot be
// written.
bool WritePresentedFrame(const std::string& path);
// Network play's lines: "lobby players N", "lobby locked", "lobby startable", "lobby chat WORD" and "remote N"
// hold the script until this machine's lobby lists N players, has its settings locked, lets
// the host start, or until the mission shows N other players' mechs.
void MpRegisterScriptLines();
// The lines that play as a player does (scriptSteerLines.cpp): "walk", "face", "fire", "wait",
// "throttle" and "stop" steer the player's mech by what the game shows each frame.
void RegisterSteeringScriptLines();
