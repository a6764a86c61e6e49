// qNetwork: the network session and message layer.
#pragma once

// ---- messages ----------------------------------------------------------------------------------

// Receives up to maxCount waiting messages (-1: all) and hands them to their handlers;
// the number received, 0 at once without a session.
int qNetReceive(int maxCount, int freeBuffer);

// ---- players -----------------------------------------------------------------------------------

// Destroys the local player of the open session; 1, or 0 without a session.
int qNetDestroyPlayer();

// ---- session, lobby and handlers (qNetSessionLeast.cpp until the network layer lands) ----------

#include <cstdint>

// The header every network message begins with.
struct NetMsgHeader {
  uint16_t type;
  uint16_t size;  // total size including the header
};
using NetHandler = int (*)(uint32_t from, const NetMsgHeader* message);

struct NetSessionInfo {
  uint32_t user[4];
  int32_t index;
  uint32_t maxPlayers;
  uint32_t currentPlayers;
  char name[80];
};

// Starts the layer for the application id; 0.
int qNetInit(const void* applicationId);
// Stops it; 0.
int qNetShutdown();
// True when a lobby started the program.
bool qNetIsLobbyLaunched();
// Connects through the lobby; false on failure.
bool qNetConnectLobby(const void* applicationId);
// The local player's id, 0 without one.
uint32_t qNetGetLocalPlayerId();
// Creates the local player; its id, 0 on failure.
uint32_t qNetCreateLocalPlayer(const char* name);
// The player's name in the lobby connection settings, null without one.
const char* qNetGetLobbyPlayerName();
// The current session's user words and player counts; false without a session.
bool qNetGetSessionInfo(NetSessionInfo* out);
// Registers and removes a handler of a message type; 1.
int qNetAddHandler(int type, NetHandler handler);
int qNetRemoveHandler(int type, NetHandler handler);
// Calls the handlers of the message's type (the receive loop's dispatch); the number called.
int qNetDispatch(uint32_t from, const NetMsgHeader* message);
