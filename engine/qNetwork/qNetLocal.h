// The records of the network layer, one set per machine of the process (qNetSelectPeer).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/plNet.h"
#include "qNetwork.h"

struct QNetState {
  bool initialised = false;
  plGuid application;
  bool hasApplication = false;
  char sessionName[80] = {};
  std::unique_ptr<plNetDp> dp;
  bool lobby = false;  // launched by a lobby (its settings were found)
  std::unique_ptr<plNetConnectionSettings> lobbyConnection;
  NetSession* currentSession = nullptr;
  std::vector<std::unique_ptr<NetSession>> sessionLists[2];
  int currentList = 0;
  std::unique_ptr<NetSession> keptCurrent;  // the current session when its list was emptied
  NetCaps caps{};
  bool connectionInitialised = false;
  bool asyncSends = false;
  NetPlayer* localPlayer = nullptr;
  uint32_t hostId = 0;
  std::vector<std::unique_ptr<NetPlayer>> players;
  std::vector<std::unique_ptr<NetGroup>> groups;
  std::vector<NetConnectionInfo*> connections;
  // Messages.
  std::vector<std::pair<int, NetHandler>> handlers;
  std::vector<uint8_t> buffer;  // the receive buffer (size() is its size)
  bool bufferAllocated = false;
  uint32_t messageWord = 0;  // where asynchronous sends write their id
  // The system message whose local message the handlers are running.
  plNetSysMsg sys;
  uint32_t sysToken = 0;
  std::string trace;
};

QNetState& qNetState();
// The session object, created on demand with the default backend (or the lobby's).
plNetDp* qNetDp();
void qNetTrace(const std::string& line);
// Names: copied with a bound of 80 (79 characters and a NUL).
void qNetCopyName(char (&to)[80], const std::string& from);
// The module's view of a session description and back.
void qNetSessionFromDesc(NetSession* s, const plNetSessionDesc& d);
plNetSessionDesc qNetDescFromSession(const NetSession& s);
plGuid qNetGuidFromBytes(const void* bytes);
void qNetGuidToBytes(const plGuid& g, uint8_t* out);
// Adds a player record for the id when it is not listed; the record.
NetPlayer* qNetListPlayer(uint32_t id, const std::string& shortName, const std::string& longName);
void qNetFreeConnections();
void qNetHandleSystemMessage(const plNetSysMsg& msg);
