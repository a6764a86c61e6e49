// What the mech asks of the network game's chat line: opened for the player's mech, drawn,
// closed. The network room defines them (net/chatConsole.cpp).
#pragma once

class CChatConsole;
class CMech;

// A chat line to all players or to the team, typed by the owner's player.
CChatConsole* ChatConsoleOpen(bool toAll, CMech* owner);
void ChatConsoleDraw(CChatConsole* console);
void ChatConsoleDelete(CChatConsole* console);
