// qNetwork: the network session and message layer, the game's only contact with the network.
// One session object per machine (platform/net), the players and groups of the joined
// session, handlers per message type and the receive loop, connections and session discovery.
// Several machines may live in one process (tests, benchmarks): the module's records sit
// behind a current-peer switch (qNetSelectPeer).
#pragma once

#include <cstdint>
#include <vector>

using HRESULT_Q = int32_t;
inline constexpr HRESULT_Q Q_S_OK = 0;
inline constexpr HRESULT_Q Q_E_FAIL = static_cast<int32_t>(0x80004005u);

// ---- message header and types ------------------------------------------------------------------

// The header every network message begins with (little-endian on the wire).
struct NetMsgHeader {
  uint16_t type;
  uint16_t size;  // total size including the header
};
using NetHandler = int (*)(uint32_t from, const NetMsgHeader* message);

enum NetMsgType : uint16_t {
  NETMSG_GROUP_MEMBER_LEFT = 2,
  NETMSG_PLAYER_JOINED = 3,
  NETMSG_GROUP_CREATED = 4,
  NETMSG_GROUP_MEMBER_ADDED = 5,
  NETMSG_PLAYER_LEFT = 6,
  NETMSG_LOCAL_PLAYER_LEFT = 7,
  NETMSG_GROUP_DESTROYED = 8,
  NETMSG_PLAYER_DATA = 9,
  NETMSG_GROUP_DATA = 10,
  NETMSG_NAME_CHANGED = 11,
  NETMSG_NOTICE = 12,
  NETMSG_HOST = 13,
  NETMSG_SEND_COMPLETE = 14,
  NETMSG_MECH_STATE = 15,
  NETMSG_TIMING = 16,
  NETMSG_GAME_RESULT = 17,
  NETMSG_RESPAWN = 18,
  NETMSG_KILL = 19,
  NETMSG_SCORES = 20,
  NETMSG_PART_DESTROYED = 23,
  NETMSG_IMPULSE = 24,
  NETMSG_WORLD_EFFECT = 25,
  NETMSG_ANIM_TRIGGER = 26,
  NETMSG_LOBBY_SLOTS = 29,
  NETMSG_CHAT = 30,
  NETMSG_LOBBY_SETTINGS = 31,
  NETMSG_PART_DAMAGE = 32,
};

// ---- records ------------------------------------------------------------------------------------

// The record through which callers read and write session settings (zero it before use).
struct NetSessionInfo {
  uint32_t user[4];  // user[0] bit 0 team play; user[1] network version; user[3] session state
  int32_t index;     // the list index of the session to join
  uint32_t maxPlayers;
  uint32_t currentPlayers;
  char name[80];
};

// A session found or created: its description and its own copy of the name.
struct NetSession {
  uint32_t flags;
  uint8_t instance[16];
  uint8_t application[16];
  uint32_t maxPlayers, currentPlayers;
  uint32_t user[4];
  char name[256];
};

struct NetCaps {
  uint32_t size, flags, maxBufferSize, maxQueueSize, maxPlayers, hundredBaud, latency, maxLocalPlayers, headerLength,
      timeout;
};

struct NetPlayer {
  bool isHost;
  uint32_t id;
  NetCaps caps;
  char shortName[80];
  char longName[80];
  uint32_t group;  // the group (team) of the player, 0 for none
};

struct NetGroup {
  char name[80];
  uint32_t id;
};

// One usable service-provider connection.
struct NetConnectionInfo {
  uint8_t provider[16];
  int32_t kind;                     // 0 modem, 1 IPX, 2 TCP/IP
  char* displayName;                // owned
  char* providerName;               // owned
  std::vector<uint8_t> connection;  // the listed connection data
  uint32_t flags;
};

// ---- start, stop and state ------------------------------------------------------------------------

// Starts the layer for the application id (16 bytes in GUID layout, borrowed); 0.
int qNetInit(const void* applicationId);
// Stops it (receives nothing more, frees the lists, closes the session object); 0.
int qNetShutdown();
// Initialised and (a connection is bound or a lobby connection is held).
bool qNetIsActive();
// The local player's id, 0 without one.
uint32_t qNetGetLocalPlayerId();
// A local player exists and its id is the recorded host id.
bool qNetIsHost();
// Whether the transport says that player is the session's host (the local player too).
bool qNetIsPlayerHost(uint32_t id);
// True when a lobby started the program (its connection settings are there).
bool qNetIsLobbyLaunched();
// Connects through the lobby's settings: creates or joins its session; false on failure
// (with the message box "Failed to connect to the lobby.").
bool qNetConnectLobby(const void* applicationId);
// The long name of the player in the lobby's settings, null without one.
const char* qNetGetLobbyPlayerName();
// Several machines in one process: selects the records of machine n (0..7); 0 at start.
void qNetSelectPeer(int n);
int qNetCurrentPeer();

// ---- sessions --------------------------------------------------------------------------------------

// The listed session's name; "" when there is none (index -1: the current session).
const char* qNetGetSessionName(int index);
char* qNetGetSessionNameBuffer();
// User words, players and name ("Unknown" for an empty one); false without such a session.
bool qNetGetListedSessionInfo(int index, NetSessionInfo* out);
void qNetGetListedSessionPlayers(int index, uint32_t* current, uint32_t* max);
// The current session's user words and player counts; false without one.
bool qNetGetSessionInfo(NetSessionInfo* out);
// Host only: writes user words, max players and the module's session name; false otherwise.
bool qNetSetSessionInfo(const NetSessionInfo* info);
// Reads the session description again into the current session; false without one.
bool qNetRefreshSessionDesc();
// Creates a session from the record; Q_S_OK or Q_E_FAIL.
HRESULT_Q qNetHostSession(NetSessionInfo* info);
// Joins the listed session of info->index; the result of the open (or of the caps).
HRESULT_Q qNetJoinSession(NetSessionInfo* info);

// ---- players and groups ------------------------------------------------------------------------------

// Creates the local player (name or "noname"); its id, 0 on failure (posted as a notice).
uint32_t qNetCreateLocalPlayer(const char* name);
// Destroys the local player; false without one.
bool qNetDestroyLocalPlayer();
// Removes another player from the session (the host only).
bool qNetDestroyPlayer(uint32_t id);
int qNetEnumPlayers();
int qNetEnumSessionPlayers(int index);
int qNetEnumGroups();
bool qNetEnumGroupMembers();
uint32_t qNetCreateGroup(const char* name);
bool qNetAddPlayerToGroup(uint32_t group, uint32_t player);
bool qNetRemovePlayerFromGroup(uint32_t group, uint32_t player);
bool qNetDestroyGroup(uint32_t group);
// The player's short name, null for an unknown id.
const char* qNetGetPlayerName(uint32_t id);
bool qNetPlayerNameExists(const char* name);
bool qNetGroupNameExists(const char* name);
// Calls fn for every listed player (id, group, is host, short name); the count.
int qNetForEachPlayer(void (*fn)(uint32_t id, uint32_t group, bool isHost, const char* name, void* ctx), void* ctx);
// Calls fn for every listed group; the count.
int qNetForEachGroup(void (*fn)(uint32_t id, const NetGroup* group, void* ctx), void* ctx);
const NetPlayer* qNetFindPlayer(uint32_t id);
bool qNetSetLocalPlayerData(uint32_t size, const void* data);
bool qNetSetPlayerData(uint32_t id, const void* data, uint32_t size);
uint32_t qNetGetPlayerDataSize(uint32_t id);
bool qNetGetPlayerData(uint32_t id, void* buffer, uint32_t size);
bool qNetSetGroupData(uint32_t group, const void* data, uint32_t size);
bool qNetGetGroupData(uint32_t group, void* buffer, uint32_t size);

// ---- errors --------------------------------------------------------------------------------------

// True for success; otherwise traces "DirectPlay Error (0x%08x)[%s]" and answers false.
bool qNetCheck(HRESULT_Q result);
// The text of a result (looked up in the message library where it has one).
const char* qNetErrorText(HRESULT_Q result);
// The last trace line of the layer (tests).
const char* qNetLastTrace();

// ---- messages ------------------------------------------------------------------------------------

// Appends a handler of a message type; 1.
int qNetAddHandler(int type, NetHandler handler);
// Removes every registration of this handler for this type; 1.
int qNetRemoveHandler(int type, NetHandler handler);
// Calls the handlers of the message's type in registration order; the number called.
int qNetDispatch(uint32_t from, const NetMsgHeader* message);
// Sends to a player or group, or to everyone else (0); the message id (0 when synchronous
// or on failure).
uint32_t qNetSend(const void* message, uint32_t size, bool guaranteed, uint32_t to);
// Takes back an asynchronous send that has not left; Q_E_FAIL without a session object.
HRESULT_Q qNetCancelSend(uint32_t messageId);
// Receives up to count waiting messages (0 or less: all) and hands them to their handlers;
// the number received. freeBuffer frees the receive buffer afterwards.
int qNetReceive(int count, bool freeBuffer);
// Builds a notice (type 12) of the text and dispatches it from the local player; 0.
int qNetPostLocalNotice(const char* text);
// The handler of type 13: records the sender as host when the session says it is; 1.
int qNetHostIdHandler(uint32_t from, const NetMsgHeader* message);
// Inside a handler of type 14 or 2: what the system message said. False for another message.
bool qNetGetSendComplete(const NetMsgHeader* message, uint32_t* messageId, uint32_t* sendTime, int32_t* result);
bool qNetGetGroupMemberLeft(const NetMsgHeader* message, uint32_t* group, uint32_t* player);
// Whether asynchronous sends are on; the size of the receive buffer (tests).
bool qNetAsyncSends();
uint32_t qNetReceiveBufferSize();
// Traffic of this machine: bytes handed to the transport, and what went on the wire.
uint64_t qNetPayloadBytes();
uint64_t qNetWireBytes();

// ---- connections and session discovery ----------------------------------------------------------------

class CNetConnection {
 public:
  CNetConnection(NetConnectionInfo* info, uint32_t enumFlags);
  virtual ~CNetConnection();
  virtual bool Connect(bool useListedData);
  virtual void Disconnect();
  virtual void SetAddress(const char*) {}
  virtual void SetModemName(const char*) {}
  virtual void SetPhoneNumber(const char*) {}
  virtual void Reserved(int, int, int, int, int) {}
  virtual const void* AddressElements() { return nullptr; }
  virtual int AddressElementCount() { return 0; }
  virtual bool BuildAddress();

  uint32_t enumFlags;
  std::vector<uint8_t> address;
  NetConnectionInfo* info;
  bool connected = false;
};

// Lists the usable connections (modem, IPX, TCP/IP); empty on failure.
std::vector<NetConnectionInfo*>& qNetEnumConnections();
// A connection object for the info's kind; null for another kind.
CNetConnection* qNetCreateConnection(NetConnectionInfo* info);
// Lists the sessions seen through a bound connection into the other list; *count set.
HRESULT_Q qNetEnumSessions(int* count, CNetConnection* connection);
bool qNetStopEnumSessions(CNetConnection* connection);
