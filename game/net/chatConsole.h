// The in-mission chat entry of a network game: a text console of the player's mech with the
// prompt of a line to all players or to the team. Enter sends what was typed after the prompt
// and closes the console through its mech.
//
// - CChatConsole (chatConsole.*) over CQTwoDConsole: a network game's chat line (prompt message 286
//   to all, 287 to the team, 41 bytes); Enter sends the text after the prompt (NetSendChat, the
//   network game's chat message) and closes the console.
#pragma once

#include <cstdint>

#include "qTwoD.h"

class CMech;

class CChatConsole : public CQTwoDConsole {
 public:
  // The prompt is message 286 (to all) or 287 (to the team); lines hold 41 bytes at most.
  CChatConsole(bool toAll, CMech* owner);
  ~CChatConsole() override = default;
  // Sends the text after the prompt (trimmed; nothing when empty) and closes the chat: this
  // console is deleted by the call.
  void OnEnter() override;

  uint8_t toAll = 0;
  CMech* owner = nullptr;  // borrowed
};

// Sends a chat line (network message 30) to every player, or only to the own team, and shows it
// on the own screen as a received line.
void NetSendChat(const char* text, bool toAll);
