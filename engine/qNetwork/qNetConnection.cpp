// Connections: the usable providers, the objects that bind the session object to one of them
// with an address, and the enumeration of the sessions seen through it.
#include <cstring>

#include "qNetLocal.h"
#include "qUtil.h"

namespace {

// The terminator is copied along with the text (n + 1 bytes), and the caller owns the result.
// FreeInfo releases it with delete[]. The text must not be null, since strlen reads it.
char* CopyText(const char* t) {
  const size_t n = std::strlen(t);
  char* c = new char[n + 1];
  std::memcpy(c, t, n + 1);
  return c;
}

void FreeInfo(NetConnectionInfo* info) {
  if (!info) return;
  delete[] info->displayName;
  delete[] info->providerName;
  delete info;
}

// A fresh session object of the same backend.
bool RecreateDp() {
  // The backend's name is copied to a string before the reset, because it is read through the
  // object that the reset destroys. If creation fails, the state is left with no session object.
  QNetState& s = qNetState();
  const std::string backend = s.dp ? std::string(s.dp->Backend()) : plNetDp::DefaultBackend();
  s.dp.reset();
  s.dp = plNetDp::Create(backend);
  return s.dp != nullptr;
}

class CNetTcpConnection : public CNetConnection {
 public:
  // Turns asynchronous sends on as a side effect of being built. qNetCreateConnection clears the
  // flag just before, so the kind of connection made last decides it.
  explicit CNetTcpConnection(NetConnectionInfo* i) : CNetConnection(i, 0x90) { qNetState().asyncSends = true; }
  void SetAddress(const char* a) override { address_ = a ? a : ""; }
  const void* AddressElements() override {
    // The elements only point at provider_ and address_, so provider_ may be filled after its
    // pointer is stored. The result holds until SetAddress changes the text or the object goes.
    // The size counts the terminator: 9 characters give 10.
    elements_[0] = {PL_DPAID_SERVICEPROVIDER, 16, &provider_};
    elements_[1] = {PL_DPAID_INET, static_cast<uint32_t>(address_.size() + 1), address_.c_str()};
    provider_ = qNetGuidFromBytes(info->provider);
    return elements_;
  }
  int AddressElementCount() override { return 2; }

 private:
  std::string address_;
  plGuid provider_;
  plNetAddressElement elements_[2];
};

class CNetIpxConnection : public CNetConnection {
 public:
  explicit CNetIpxConnection(NetConnectionInfo* i) : CNetConnection(i, 0x90) {}
  // The argument is ignored: this kind binds with the connection data the provider listed, so no
  // address is built.
  bool Connect(bool) override { return CNetConnection::Connect(true); }
};

class CNetModemConnection : public CNetConnection {
 public:
  explicit CNetModemConnection(NetConnectionInfo* i) : CNetConnection(i, 0x82) {}
  void SetModemName(const char* n) override { modem_ = n ? n : ""; }
  void SetPhoneNumber(const char* n) override { phone_ = n ? n : ""; }
  const void* AddressElements() override {
    provider_ = qNetGuidFromBytes(info->provider);
    elements_[0] = {PL_DPAID_SERVICEPROVIDER, 16, &provider_};
    elements_[1] = {PL_DPAID_MODEM, static_cast<uint32_t>(modem_.size() + 1), modem_.c_str()};
    elements_[2] = {PL_DPAID_PHONE, static_cast<uint32_t>(phone_.size() + 1), phone_.c_str()};
    return elements_;
  }
  int AddressElementCount() override { return 3; }
  bool Connect(bool) override {
    // FindModem comes first because the address is built from modem_. The name it finds replaces
    // the one given to SetModemName, while the phone number stays as set.
    if (connected) return true;
    if (!FindModem()) return false;
    return CNetConnection::Connect(false);
  }

 private:
  // The provider's own address names its modem: a temporary session object bound to the
  // listed modem connection reads it, and the first modem element gives the name.
  bool FindModem() {
    // A second object of the same backend is used, so the session object in the state is not
    // touched by the lookup.
    auto probe = plNetDp::Create(qNetDp() ? qNetDp()->Backend() : plNetDp::DefaultBackend());
    if (!probe || probe->InitializeConnection(info->connection) != PL_DP_OK) return false;
    const std::vector<uint8_t> address = probe->ProviderAddress();
    bool found = false;
    plNetEnumAddress(address, [&](const plGuid& kind, std::span<const uint8_t> data) {
      if (kind != PL_DPAID_MODEM) return true;
      modem_.assign(data.begin(), data.end());
      // A terminator that came with the data is dropped, since AddressElements adds one to the
      // size again: 5 bytes "COM1" and NUL become 4 characters, sent back as 5 bytes.
      if (!modem_.empty() && modem_.back() == '\0') modem_.pop_back();
      found = true;
      return false;
    });
    return found;
  }
  std::string modem_, phone_;
  plGuid provider_;
  plNetAddressElement elements_[3];
};

}  // namespace

CNetConnection::CNetConnection(NetConnectionInfo* i, uint32_t flags) : enumFlags(flags), info(i) {}

// The info record is not deleted here: the list in the state owns it, and qNetFreeConnections
// releases it.
CNetConnection::~CNetConnection() { qNetStopEnumSessions(this); }

bool CNetConnection::BuildAddress() {
  const auto* elements = static_cast<const plNetAddressElement*>(AddressElements());
  const int count = AddressElementCount();
  if (!elements || count <= 0) return false;
  uint32_t size = 0;
  // The first call has no buffer and only asks for the size, so "buffer too small" is the one good
  // answer. The second call fills the address.
  const int32_t r = plNetCreateCompoundAddress(elements, count, nullptr, &size);
  if (r != PL_DPERR_BUFFERTOOSMALL) return false;
  address.assign(size, 0);
  plNetCreateCompoundAddress(elements, count, address.data(), &size);
  return true;
}

bool CNetConnection::Connect(bool useListedData) {
  if (connected) return true;
  if (!info) return false;
  if (!useListedData && !BuildAddress()) return false;
  // The address is ready before the old session object is dropped, so a failed build leaves that
  // object in place.
  if (!RecreateDp()) return false;
  const std::vector<uint8_t>& data = useListedData ? info->connection : address;
  if (!qNetCheck(qNetDp()->InitializeConnection(data))) return false;
  connected = true;
  qNetState().connectionInitialised = true;
  return true;
}

void CNetConnection::Disconnect() {
  // The stop comes first: it needs connected still true and the object that runs the enumeration.
  // The new object at the end is bound to nothing and serves the next Connect.
  qNetStopEnumSessions(this);
  qNetState().connectionInitialised = false;
  connected = false;
  address.clear();
  RecreateDp();
}

void qNetFreeConnections() {
  for (NetConnectionInfo* i : qNetState().connections) FreeInfo(i);
  qNetState().connections.clear();
}

// The list is rebuilt on every call and the old records are freed, so connections made from them
// must not use their info afterwards. Without a session object, or when the enumeration fails, the
// list is empty.
std::vector<NetConnectionInfo*>& qNetEnumConnections() {
  QNetState& s = qNetState();
  qNetFreeConnections();
  if (!s.dp) return s.connections;
  std::vector<plNetProvider> providers;
  if (s.dp->EnumConnections(s.application, &providers) != PL_DP_OK) return s.connections;
  for (const plNetProvider& p : providers) {
    int kind;
    const char* name;
    if (p.guid == PL_DPSPGUID_TCPIP)
      kind = 2, name = "MSG_QNET_TCPIPCONNECTION";
    else if (p.guid == PL_DPSPGUID_IPX)
      kind = 1, name = "MSG_QNET_IPXCONNECTION";
    else if (p.guid == PL_DPSPGUID_MODEM)
      kind = 0, name = "MSG_QNET_MODEMCONNECTION";
    else
      continue;
    // The kind numbers chosen above must match the switch in qNetCreateConnection: 0 modem, 1 IPX,
    // 2 TCP/IP.
    auto* info = new NetConnectionInfo{};
    qNetGuidToBytes(p.guid, info->provider);
    info->kind = kind;
    const char* shown = qLocString(name);
    info->displayName = CopyText(shown && *shown ? shown : "Unknown Connection");
    info->providerName = CopyText(p.name.c_str());
    info->connection = p.connection;
    info->flags = p.flags;
    s.connections.push_back(info);
  }
  return s.connections;
}

CNetConnection* qNetCreateConnection(NetConnectionInfo* info) {
  qNetState().asyncSends = false;
  if (!info) return nullptr;
  switch (info->kind) {
    case 0: return new CNetModemConnection(info);
    case 1: return new CNetIpxConnection(info);
    case 2: return new CNetTcpConnection(info);
    case 3: return new CNetConnection(info, 0);
    default: return nullptr;
  }
}

HRESULT_Q qNetEnumSessions(int* count, CNetConnection* connection) {
  QNetState& s = qNetState();
  if (!s.connectionInitialised || !connection || !s.dp) return Q_E_FAIL;
  const plGuid app = s.hasApplication ? s.application : plGuid{};
  const int previous = s.currentList;
  // The two lists take turns: with list 0 current, this call fills list 1, and the records of list
  // 0 live until the call after. A failure switches back to the previous list.
  s.currentList ^= 1;
  // Moving the owner keeps the record at its address, so currentSession stays valid after the
  // clear.
  auto& list = s.sessionLists[s.currentList];
  // The current session outlives the list it was found in.
  for (auto& rec : list)
    if (rec.get() == s.currentSession) s.keptCurrent = std::move(rec);
  list.clear();
  std::vector<plNetSessionDesc> found;
  const int32_t r = s.dp->EnumSessions(app, connection->enumFlags, &found);
  if (r != PL_DP_OK) {
    s.currentList = previous;
    // "Connecting" goes back to the caller without a notice; other errors post one. The count is
    // not written in either case.
    if (r != PL_DPERR_CONNECTING) qNetPostLocalNotice(qNetErrorText(r));
    return r;
  }
  for (const plNetSessionDesc& d : found) {
    auto rec = std::make_unique<NetSession>();
    *rec = NetSession{};
    qNetSessionFromDesc(rec.get(), d);
    list.push_back(std::move(rec));
  }
  if (count) *count = static_cast<int>(list.size());
  return Q_S_OK;
}

// False also means there was nothing to stop: no connection, no asynchronous flag or no session
// object.
bool qNetStopEnumSessions(CNetConnection* connection) {
  QNetState& s = qNetState();
  if (!connection || !connection->connected || !(connection->enumFlags & PL_DPENUMSESSIONS_ASYNC) || !s.dp)
    return false;
  return s.dp->EnumSessions(s.application, PL_DPENUMSESSIONS_STOPASYNC, nullptr) == PL_DP_OK;
}
