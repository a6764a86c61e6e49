// plNet: sessions, players and messages between machines, the service the network layer of
// the engine is written against.
//
// A `plNetDp` is one machine's session object. It lists the providers (connection kinds) of
// its backend, binds to one with an address, finds sessions, hosts or joins one, and then
// keeps the session's players, groups, their data and the session description in step with
// the other machines. Sessions are peer to peer: every machine links to every other one; the
// host assigns player and group ids, keeps the roster and tells the others of every change;
// when the host goes, the earliest joiner that is left succeeds it. Only the host destroys
// another machine's player.
//
// Results are 32-bit codes in the form of the platform's results: PL_DP_OK, or one of the
// PL_DPERR_* values below (negative).
//
// Two backends carry the bytes, chosen by name: "enet" (UDP through ENet; its provider is
// TCP/IP with addresses "host[:port]", empty for the local network's broadcast) and
// "loopback" (machines in one process; seeded loss, delay, jitter, reordering and a
// bandwidth cap; fake modem, IPX and serial-cable providers beside TCP/IP). KORV3_NET chooses;
// else loopback when the core runs headless, enet otherwise.
//
// Everything runs on the calling thread: every call that waits or receives services every
// session object of the process, so several machines can live in one process (tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/plLobby.h"

// ---- results -------------------------------------------------------------------------------------

inline constexpr int32_t plDpErr(uint32_t code) { return static_cast<int32_t>(0x88770000u | code); }
inline constexpr int32_t PL_DPERR_ALREADYINITIALIZED = plDpErr(5);
inline constexpr int32_t PL_DPERR_ACCESSDENIED = plDpErr(10);
inline constexpr int32_t PL_DPERR_ACTIVEPLAYERS = plDpErr(20);
inline constexpr int32_t PL_DPERR_BUFFERTOOSMALL = plDpErr(30);
inline constexpr int32_t PL_DPERR_CANTADDPLAYER = plDpErr(40);
inline constexpr int32_t PL_DPERR_CANTCREATEGROUP = plDpErr(50);
inline constexpr int32_t PL_DPERR_CANTCREATEPLAYER = plDpErr(60);
inline constexpr int32_t PL_DPERR_CANTCREATESESSION = plDpErr(70);
inline constexpr int32_t PL_DPERR_CAPSNOTAVAILABLEYET = plDpErr(80);
inline constexpr int32_t PL_DPERR_EXCEPTION = plDpErr(90);
inline constexpr int32_t PL_DPERR_GENERIC = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t PL_DPERR_INVALIDFLAGS = plDpErr(120);
inline constexpr int32_t PL_DPERR_INVALIDOBJECT = plDpErr(130);
inline constexpr int32_t PL_DPERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t PL_DPERR_INVALIDPLAYER = plDpErr(150);
inline constexpr int32_t PL_DPERR_INVALIDGROUP = plDpErr(155);
inline constexpr int32_t PL_DPERR_NOCAPS = plDpErr(160);
inline constexpr int32_t PL_DPERR_NOCONNECTION = plDpErr(170);
inline constexpr int32_t PL_DPERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t PL_DPERR_NOMESSAGES = plDpErr(190);
inline constexpr int32_t PL_DPERR_NONAMESERVERFOUND = plDpErr(200);
inline constexpr int32_t PL_DPERR_NOPLAYERS = plDpErr(210);
inline constexpr int32_t PL_DPERR_NOSESSIONS = plDpErr(220);
inline constexpr int32_t PL_DPERR_PENDING = static_cast<int32_t>(0x8000000Au);
inline constexpr int32_t PL_DPERR_SENDTOOBIG = plDpErr(230);
inline constexpr int32_t PL_DPERR_TIMEOUT = plDpErr(240);
inline constexpr int32_t PL_DPERR_UNAVAILABLE = plDpErr(250);
inline constexpr int32_t PL_DPERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
inline constexpr int32_t PL_DPERR_BUSY = plDpErr(270);
inline constexpr int32_t PL_DPERR_USERCANCEL = plDpErr(280);
inline constexpr int32_t PL_DPERR_NOINTERFACE = static_cast<int32_t>(0x80004002u);
inline constexpr int32_t PL_DPERR_CANNOTCREATESERVER = plDpErr(290);
inline constexpr int32_t PL_DPERR_PLAYERLOST = plDpErr(300);
inline constexpr int32_t PL_DPERR_SESSIONLOST = plDpErr(310);
inline constexpr int32_t PL_DPERR_UNINITIALIZED = plDpErr(320);
inline constexpr int32_t PL_DPERR_NONEWPLAYERS = plDpErr(330);
inline constexpr int32_t PL_DPERR_INVALIDPASSWORD = plDpErr(340);
inline constexpr int32_t PL_DPERR_CONNECTING = plDpErr(350);
inline constexpr int32_t PL_DPERR_CONNECTIONLOST = plDpErr(360);
inline constexpr int32_t PL_DPERR_UNKNOWNMESSAGE = plDpErr(370);
inline constexpr int32_t PL_DPERR_CANCELFAILED = plDpErr(380);
inline constexpr int32_t PL_DPERR_INVALIDPRIORITY = plDpErr(390);
inline constexpr int32_t PL_DPERR_NOTHANDLED = plDpErr(400);
inline constexpr int32_t PL_DPERR_CANCELLED = plDpErr(410);
inline constexpr int32_t PL_DPERR_ABORTED = plDpErr(420);
inline constexpr int32_t PL_DPERR_BUFFERTOOLARGE = plDpErr(1000);
// PL_DPERR_CANTCREATEPROCESS and PL_DPERR_UNKNOWNAPPLICATION: plLobby.h.
inline constexpr int32_t PL_DPERR_APPNOTSTARTED = plDpErr(1020);
inline constexpr int32_t PL_DPERR_INVALIDINTERFACE = plDpErr(1030);
inline constexpr int32_t PL_DPERR_NOSERVICEPROVIDER = plDpErr(1040);
inline constexpr int32_t PL_DPERR_NOTLOBBIED = plDpErr(1070);
inline constexpr int32_t PL_DPERR_SERVICEPROVIDERLOADED = plDpErr(1080);
inline constexpr int32_t PL_DPERR_ALREADYREGISTERED = plDpErr(1090);
inline constexpr int32_t PL_DPERR_NOTREGISTERED = plDpErr(1100);
inline constexpr int32_t PL_DPERR_AUTHENTICATIONFAILED = plDpErr(2000);
inline constexpr int32_t PL_DPERR_CANTLOADSSPI = plDpErr(2010);
inline constexpr int32_t PL_DPERR_ENCRYPTIONFAILED = plDpErr(2020);
inline constexpr int32_t PL_DPERR_SIGNFAILED = plDpErr(2030);
inline constexpr int32_t PL_DPERR_CANTLOADSECURITYPACKAGE = plDpErr(2040);
inline constexpr int32_t PL_DPERR_ENCRYPTIONNOTSUPPORTED = plDpErr(2050);
inline constexpr int32_t PL_DPERR_CANTLOADCAPI = plDpErr(2060);
inline constexpr int32_t PL_DPERR_NOTLOGGEDIN = plDpErr(2070);
inline constexpr int32_t PL_DPERR_LOGONDENIED = plDpErr(2080);

// ---- providers and addresses -----------------------------------------------------------------------

inline constexpr plGuid PL_DPSPGUID_TCPIP{0x36E95EE0, 0x8577, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82}};
inline constexpr plGuid PL_DPSPGUID_IPX{0x685BC400, 0x9D2C, 0x11CF, {0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3}};
inline constexpr plGuid PL_DPSPGUID_MODEM{0x44EAA760, 0xCB68, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
inline constexpr plGuid PL_DPSPGUID_SERIAL{
    0x0F1D6860, 0x88D9, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
// Address element kinds.
inline constexpr plGuid PL_DPAID_SERVICEPROVIDER{
    0x07D916C0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
inline constexpr plGuid PL_DPAID_INET{0xC4A54DA0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
inline constexpr plGuid PL_DPAID_MODEM{0xF6DCC200, 0xA2FE, 0x11D0, {0x9C, 0x4F, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
inline constexpr plGuid PL_DPAID_PHONE{0x78EC89A0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};

struct plNetAddressElement {
  plGuid kind;
  uint32_t size;
  const void* data;
};
// Packs the elements into one compound address (our own byte layout: per element the kind,
// a u32 size and the bytes). PL_DPERR_BUFFERTOOSMALL with *size set when buffer is null or
// too small; PL_DPERR_INVALIDPARAMS for a null element list.
int32_t plNetCreateCompoundAddress(const plNetAddressElement* elements, uint32_t count, void* buffer, uint32_t* size);
// Walks a compound address; false when it is damaged. The callback returns false to stop.
bool plNetEnumAddress(std::span<const uint8_t> address,
                      const std::function<bool(const plGuid& kind, std::span<const uint8_t> data)>& fn);

struct plNetProvider {
  plGuid guid;
  std::string name;
  std::vector<uint8_t> connection;  // the listed connection data (the provider alone)
  uint32_t flags = 0;
};

// ---- sessions, players and caps ---------------------------------------------------------------------

inline constexpr uint32_t PL_DPSESSION_MIGRATEHOST = 0x4;
inline constexpr uint32_t PL_DPSESSION_KEEPALIVE = 0x40;
inline constexpr uint32_t PL_DPOPEN_JOIN = 0x1;
inline constexpr uint32_t PL_DPOPEN_CREATE = 0x2;
inline constexpr uint32_t PL_DPOPEN_RETURNSTATUS = 0x80;
inline constexpr uint32_t PL_DPENUMSESSIONS_ALL = 0x2;
inline constexpr uint32_t PL_DPENUMSESSIONS_STOPASYNC = 0x20;
inline constexpr uint32_t PL_DPENUMSESSIONS_ASYNC = 0x10;
inline constexpr uint32_t PL_DPENUMSESSIONS_RETURNSTATUS = 0x80;
inline constexpr uint32_t PL_DPSEND_GUARANTEED = 0x1;
inline constexpr uint32_t PL_DPSEND_ASYNC = 0x200;
inline constexpr uint32_t PL_DPCAPS_ISHOST = 0x2;
inline constexpr uint32_t PL_DPCAPS_GUARANTEEDSUPPORTED = 0x8;
inline constexpr uint32_t PL_DPCAPS_ASYNCSUPPORTED = 0x10000;
inline constexpr uint32_t PL_DPID_SYSMSG = 0;
inline constexpr uint32_t PL_DPID_ALLPLAYERS = 0;

struct plNetSessionDesc {
  uint32_t flags = 0;
  plGuid instance, application;
  uint32_t maxPlayers = 0, currentPlayers = 0;
  std::string name, password;
  uint32_t user[4] = {};
};

struct plNetCaps {
  uint32_t size = 40, flags = 0, maxBufferSize = 0, maxQueueSize = 0, maxPlayers = 0, hundredBaud = 0, latency = 0,
           maxLocalPlayers = 0, headerLength = 0, timeout = 0;
};

// System messages (from id 0), as Receive writes them into the caller's buffer.
enum : uint32_t {
  PL_DPSYS_CREATEPLAYERORGROUP = 0x3,
  PL_DPSYS_DESTROYPLAYERORGROUP = 0x5,
  PL_DPSYS_ADDPLAYERTOGROUP = 0x7,
  PL_DPSYS_DELETEPLAYERFROMGROUP = 0x21,
  PL_DPSYS_SESSIONLOST = 0x31,
  PL_DPSYS_HOST = 0x101,
  PL_DPSYS_SETPLAYERORGROUPDATA = 0x102,
  PL_DPSYS_SETPLAYERORGROUPNAME = 0x103,
  PL_DPSYS_SETSESSIONDESC = 0x104,
  PL_DPSYS_SENDCOMPLETE = 0x10D,
};
inline constexpr uint32_t PL_DPPLAYERTYPE_GROUP = 0;
inline constexpr uint32_t PL_DPPLAYERTYPE_PLAYER = 1;

struct plNetSysMsg {
  uint32_t type = 0;
  uint32_t playerType = PL_DPPLAYERTYPE_PLAYER;
  uint32_t id = 0;     // the player or group concerned
  uint32_t group = 0;  // the group of an add / delete
  uint32_t messageId = 0, sendTime = 0;
  int32_t result = 0;  // a completed send's result
  std::string shortName, longName;
  plNetSessionDesc desc;  // PL_DPSYS_SETSESSIONDESC
};
// The bytes Receive writes for a system message, and their reading (false when damaged).
std::vector<uint8_t> plNetSysMsgEncode(const plNetSysMsg& msg);
bool plNetSysMsgDecode(std::span<const uint8_t> bytes, plNetSysMsg* out);

// What a list of players or groups reports.
struct plNetPlayerInfo {
  uint32_t id;
  uint32_t playerType;
  std::string shortName, longName;
};

// ---- loopback link model (tests) ---------------------------------------------------------------------

struct plNetLinkModel {
  uint32_t seed = 1;
  double loss = 0;              // chance a datagram is lost (guaranteed ones are sent again)
  uint32_t delayMs = 0;         // one-way delay
  uint32_t jitterMs = 0;        // up to this much more, drawn per datagram
  double reorder = 0;           // chance an unguaranteed datagram is held back by the jitter again
  uint32_t bytesPerSecond = 0;  // each machine's sending rate, 0 = unlimited
  bool manualClock = false;     // time moves only by plNetLoopbackAdvance
};
// Applies to every loopback machine from now on (resets the generator and the clock).
void plNetLoopbackConfigure(const plNetLinkModel& model);
void plNetLoopbackAdvance(uint32_t ms);
uint32_t plNetLoopbackNow();

// ---- the session object ------------------------------------------------------------------------------

class plNetTransport;

struct plNetTraffic {
  uint64_t payloadBytes = 0;  // bytes handed to the transport (our frames included)
  uint64_t wireBytes = 0;     // bytes the transport put on the wire (its own headers included)
};

class plNetDp {
 public:
  // The backend of that name ("enet", "loopback"); null for an unknown name.
  static std::unique_ptr<plNetDp> Create(std::string_view backend);
  // KORV3_NET, else loopback when the core is headless, else enet.
  static std::string DefaultBackend();
  ~plNetDp();

  std::string_view Backend() const;
  // The providers of this backend (loopback: TCP/IP, IPX, modem, serial cable).
  int32_t EnumConnections(const plGuid& application, std::vector<plNetProvider>* out);
  // Binds to a provider: `connection` is a listed connection or a compound address.
  int32_t InitializeConnection(std::span<const uint8_t> connection);
  // The modem names a modem provider offers (loopback: "Loopback Modem").
  std::vector<uint8_t> ProviderAddress() const;

  // Asks the address for sessions of the application. Asynchronous (ASYNC flag): returns at
  // once with what has answered so far and keeps asking; STOPASYNC ends it. Otherwise waits
  // for answers (about 300 ms). PL_DPERR_CONNECTING while a first asynchronous ask has had
  // no time yet; PL_DPERR_NOCONNECTION without a bound provider.
  int32_t EnumSessions(const plGuid& application, uint32_t flags, std::vector<plNetSessionDesc>* out);
  // Creates (PL_DPOPEN_CREATE) or joins (PL_DPOPEN_JOIN, desc.instance names the session) a
  // session. A join answers PL_DPERR_CONNECTING until the host has answered, then PL_DP_OK,
  // or the refusal, or PL_DPERR_TIMEOUT / PL_DPERR_NOSESSIONS after about 3 s.
  int32_t Open(const plNetSessionDesc& desc, uint32_t flags);
  int32_t Close();
  int32_t GetCaps(plNetCaps* caps, uint32_t flags);
  int32_t GetPlayerCaps(uint32_t id, plNetCaps* caps);
  int32_t GetSessionDesc(plNetSessionDesc* out);
  int32_t SetSessionDesc(const plNetSessionDesc& desc);

  int32_t CreatePlayer(uint32_t* id, const std::string& shortName, const std::string& longName);
  int32_t DestroyPlayer(uint32_t id);
  int32_t CreateGroup(uint32_t* id, const std::string& name);
  int32_t DestroyGroup(uint32_t id);
  int32_t AddPlayerToGroup(uint32_t group, uint32_t player);
  int32_t DeletePlayerFromGroup(uint32_t group, uint32_t player);
  // The session's players (or, with a session instance, a listed session's players: only
  // this machine's own session can be examined here) and groups.
  int32_t EnumPlayers(std::vector<plNetPlayerInfo>* out);
  int32_t EnumGroups(std::vector<plNetPlayerInfo>* out);
  int32_t EnumGroupPlayers(uint32_t group, std::vector<plNetPlayerInfo>* out);
  int32_t SetPlayerData(uint32_t id, std::span<const uint8_t> data);
  // Copies the data into buffer; *size is set to the data's size (PL_DPERR_BUFFERTOOSMALL
  // when buffer is null or too small).
  int32_t GetPlayerData(uint32_t id, void* buffer, uint32_t* size);
  int32_t SetGroupData(uint32_t id, std::span<const uint8_t> data);
  int32_t GetGroupData(uint32_t id, void* buffer, uint32_t* size);

  // Sends to a player, a group or everyone else (0). Guaranteed messages arrive once and in
  // order; others may be lost. With PL_DPSEND_ASYNC the result is PL_DPERR_PENDING, *messageId
  // is set and a PL_DPSYS_SENDCOMPLETE follows.
  int32_t SendEx(uint32_t from, uint32_t to, uint32_t flags, std::span<const uint8_t> data, uint32_t* messageId);
  int32_t CancelMessage(uint32_t messageId);
  // The next waiting message: PL_DPERR_NOMESSAGES when none; PL_DPERR_BUFFERTOOSMALL with
  // *size set when it does not fit (it stays waiting).
  int32_t Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size);

  const plNetTraffic& Traffic() const;
  // Tests and fuzzing: the backend's raw datagram path into this machine (from a made-up
  // link), and the number of links dropped for flooding or misbehaving.
  void InjectDatagram(uint32_t link, std::span<const uint8_t> bytes, bool guaranteed);
  uint32_t LinkForTests(uint32_t machine) const;
  int DroppedPeers() const;

  struct Impl;

 private:
  explicit plNetDp(std::unique_ptr<plNetTransport> transport, std::string backend);
  std::unique_ptr<Impl> impl_;
};

// Services every session object of the process once (what the waiting calls do).
void plNetServiceAll();

// ---- connection settings of a lobby launch ----------------------------------------------------------

// The switch a lobby appends to the program's command line, followed by a file name.
inline constexpr const char* PL_NET_CONNECTION_SWITCH = "-dpconnect";
inline constexpr uint32_t PL_DPLCONNECTION_CREATESESSION = 2;
inline constexpr uint32_t PL_DPLCONNECTION_JOINSESSION = 1;

struct plNetConnectionSettings {
  uint32_t flags = 0;  // create or join
  plNetSessionDesc session;
  std::string playerShortName, playerLongName;
  plGuid provider = PL_DPSPGUID_TCPIP;
  std::string address;  // "host[:port]"
  std::string backend;  // "" = the default
};
// The text of a connection-settings file, and its reading (false with *why for a damaged file).
std::string plNetConnectionFormat(const plNetConnectionSettings& s);
bool plNetConnectionParse(std::string_view text, plNetConnectionSettings* out, std::string* why);
// Remembers the program's command line (main calls it); the lobby's connection settings are
// then read from the file after the switch. PL_DPERR_NOTLOBBIED without the switch.
void plNetSetCommandLine(int argc, const char* const* argv);
int32_t plNetGetConnectionSettings(plNetConnectionSettings* out, std::string* why);
// Tests: the settings that the next plNetGetConnectionSettings answers (null clears).
void plNetSetConnectionSettingsForTests(const plNetConnectionSettings* s);
