// The session layer until network play exists: no lobby ever launches the program, no
// session opens, and handlers are kept and called by type.
#include <algorithm>
#include <utility>
#include <vector>

#include "qNetwork.h"

namespace {
std::vector<std::pair<int, NetHandler>>& handlers() {
  static std::vector<std::pair<int, NetHandler>> h;
  return h;
}
}  // namespace

int qNetInit(const void*) {
  handlers().clear();
  return 0;
}

int qNetShutdown() {
  handlers().clear();
  return 0;
}

bool qNetIsLobbyLaunched() { return false; }
bool qNetConnectLobby(const void*) { return false; }
uint32_t qNetGetLocalPlayerId() { return 0; }
uint32_t qNetCreateLocalPlayer(const char*) { return 0; }
const char* qNetGetLobbyPlayerName() { return nullptr; }
bool qNetGetSessionInfo(NetSessionInfo*) { return false; }

int qNetAddHandler(int type, NetHandler handler) {
  handlers().emplace_back(type, handler);
  return 1;
}

int qNetRemoveHandler(int type, NetHandler handler) {
  auto& h = handlers();
  h.erase(std::remove(h.begin(), h.end(), std::make_pair(type, handler)), h.end());
  return 1;
}

int qNetDispatch(uint32_t from, const NetMsgHeader* message) {
  if (!message) return 0;
  int called = 0;
  const auto list = handlers();  // a handler may change the registry
  for (const auto& [type, handler] : list)
    if (type == message->type && handler) {
      handler(from, message);
      ++called;
    }
  return called;
}
