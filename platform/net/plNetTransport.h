// The bytes under a session object: links to other machines (guaranteed or lossy frames),
// connectionless datagrams for finding sessions, and send completions. Private to platform/net.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/plNet.h"

struct plNetEvent {
  enum Kind { kNone, kConnected, kDisconnected, kReceived, kRaw, kSendDone } kind = kNone;
  uint32_t link = 0;
  uint32_t ticket = 0;
  bool guaranteed = false;
  std::vector<uint8_t> data;
  std::string from;  // kRaw: "host:port" of the sender
};

class plNetTransport {
 public:
  virtual ~plNetTransport() = default;
  virtual std::vector<plNetProvider> Providers() = 0;
  // Listens on the port (0: any free one) of the address (empty: every interface); false when
  // it is taken. Binding again rebinds.
  virtual bool Bind(uint16_t port, const std::string& address = std::string()) = 0;
  virtual bool Bound() const = 0;
  // Starts a link; a kConnected (or kDisconnected) event follows. 0 when it cannot start.
  virtual uint32_t Connect(const std::string& host, uint16_t port) = 0;
  virtual void Disconnect(uint32_t link) = 0;
  // "host:port" the other end of the link listens on.
  virtual std::string LinkAddress(uint32_t link) const = 0;
  // Queues a frame; the ticket's kSendDone follows once it has left. 0 when the link is gone.
  virtual uint32_t Send(uint32_t link, bool guaranteed, std::span<const uint8_t> bytes) = 0;
  // Takes back a frame that has not left yet.
  virtual bool Cancel(uint32_t ticket) = 0;
  // A connectionless datagram; an empty host broadcasts on the local network.
  virtual void SendRaw(const std::string& host, uint16_t port, std::span<const uint8_t> bytes) = 0;
  // Services the backend and hands out the next event; false when there is none.
  virtual bool Poll(plNetEvent* event) = 0;
  // Milliseconds of the backend's clock.
  virtual uint32_t Now() const = 0;
  // Lets time pass while a caller waits (sleeps, or moves the loopback clock).
  virtual void Wait(uint32_t ms) = 0;
  plNetTraffic traffic;
};

std::unique_ptr<plNetTransport> plNetMakeLoopback();
std::unique_ptr<plNetTransport> plNetMakeEnet();  // null when ENet is not built in

// The port a session is hosted on when the address names none.
inline constexpr uint16_t PL_NET_DEFAULT_PORT = 28770;
// The largest frame a link carries (the largest game message and our framing fit).
inline constexpr uint32_t PL_NET_MAX_FRAME = 128 * 1024;
// Splits "host[:port]"; false when the port is not a number 1..65535.
bool plNetSplitAddress(const std::string& text, std::string* host, uint16_t* port);
