/*
 * Packs a mech's state into a little-endian message, reads it back, and moves a remote mech
 * smoothly between messages. NetBuildMechState writes what NetReadMechState checks and unpacks,
 * and NetRemoteMotion::Take then turns that into a target which Step approaches frame by frame.
 * NetStateClock paces the sending: Due is asked first, and Sent must follow each message so the
 * next interval can be judged. The Mp functions pack and unpack a player's published record and
 * spread spawn points around a position.
 */
#include "mech/netMechState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(std::vector<uint8_t>& b, size_t at, float v) { PutU32(b, at, std::bit_cast<uint32_t>(v)); }
// Does no bounds check; the callers test the size first. The top byte is widened before its shift
// so that it cannot overflow a signed int.
uint32_t GetU32(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
float GetF32(std::span<const uint8_t> b, size_t at) { return std::bit_cast<float>(GetU32(b, at)); }

// x * 127 toward zero, held inside the 16-bit field.
int16_t Quantise16(float v) {
  const float s = v * 127.0f;
  if (!std::isfinite(s)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(s), -32767.0f, 32767.0f));
}
int8_t Quantise8(float v) {
  const float s = v * 127.0f;
  // Infinity and NaN become 0, as converting them to an integer is undefined. Otherwise 0.5 gives
  // 63, and anything above 1 gives 127.
  if (!std::isfinite(s)) return 0;
  return static_cast<int8_t>(std::trunc(std::clamp(s, -127.0f, 127.0f)));
}
// x * 255 toward zero; a part that still stands keeps at least 1, or the others' copies of the
// mech would lose it while it stands here.
uint8_t Quantise255(float v) {
  const float s = v * 255.0f;
  if (!std::isfinite(s)) return 0;
  const auto q = static_cast<uint8_t>(std::trunc(std::clamp(s, 0.0f, 255.0f)));
  // A value of 0.001 scales to 0.255 and truncates to 0, so it is raised to 1; an exact zero stays
  // 0.
  return q == 0 && s > 0 ? 1 : q;
}

}  // namespace

std::vector<uint8_t> NetBuildMechState(const NetMechStateIn& in) {
  // The fire count has seven bits in the flags word, hence at most 127; further fires are dropped.
  const uint32_t f = static_cast<uint32_t>(std::min<size_t>(in.fires.size(), 127));
  uint32_t d = std::popcount(in.damagedParts & 0x3FF);
  d = std::min<uint32_t>(d, 15);
  std::vector<uint8_t> b(kStateFixedSize + f + 4 * d, 0);
  PutU16(b, 0, 15);
  PutU16(b, 2, static_cast<uint16_t>(b.size()));
  PutF32(b, 4, in.position.x);
  PutF32(b, 8, in.position.y);
  PutF32(b, 12, in.position.z);
  PutU16(b, 16, static_cast<uint16_t>(Quantise16(in.velocity.x)));
  PutU16(b, 18, static_cast<uint16_t>(Quantise16(in.velocity.y)));
  PutU16(b, 20, static_cast<uint16_t>(Quantise16(in.velocity.z)));
  PutU16(b, 22, in.order);
  // This is half the yaw, since it comes straight from the quaternion: a 90 degree heading is sent
  // as about 0.785. NetRemoteMotion::Take uses it without halving again.
  PutF32(b, 24, std::atan2(in.orientation.y, in.orientation.w));
  qVec3 euler{};
  qQuatToEuler(&in.torso, &euler);
  PutF32(b, 28, euler.x);
  PutF32(b, 32, euler.y);
  b[36] = static_cast<uint8_t>(Quantise8(in.throttle));
  b[37] = static_cast<uint8_t>(Quantise8(in.turn));
  // The aim travels as a rotation from straight ahead plus a distance. Turning away from the z
  // axis needs an axis in the x-y plane, so the logarithm's x and y are enough. An aim point on
  // the torso itself has no direction and is sent as straight ahead.
  qVec3 dir{in.aimPoint.x - in.torsoPosition.x, in.aimPoint.y - in.torsoPosition.y, in.aimPoint.z - in.torsoPosition.z};
  const float distance = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (distance > 0) {
    dir = {dir.x / distance, dir.y / distance, dir.z / distance};
  } else {
    dir = {0, 0, -1};
  }
  const qVec3 ahead{0, 0, -1};
  qQuat q{};
  qQuatFromTo(&ahead, &dir, &q);
  qVec3 lg{};
  qQuatLog(&q, &lg);
  PutF32(b, 40, lg.x);
  PutF32(b, 44, lg.y);
  PutF32(b, 48, distance);
  PutU32(b, 52, in.target);
  uint32_t flags = 0;
  flags |= in.noContact ? 1u : 0u;
  flags |= in.dead ? 2u : 0u;
  flags |= uint32_t(in.motionState & 31) << 2;
  flags |= uint32_t(in.cannedMotion & 15) << 7;
  flags |= in.gait ? 1u << 11 : 0u;
  flags |= f << 12;
  flags |= d << 19;
  flags |= in.flagBit2 ? 1u << 23 : 0u;
  flags |= in.shutDown ? 1u << 24 : 0u;
  flags |= in.boost ? 1u << 25 : 0u;
  flags |= in.flagByte ? 1u << 26 : 0u;
  flags |= in.effectTimer ? 1u << 27 : 0u;
  flags |= in.auxiliary ? 1u << 30 : 0u;
  flags |= in.crouched ? 1u << 31 : 0u;
  PutU32(b, 56, flags);
  for (uint32_t i = 0; i < f; ++i) {
    const NetFireRecord& r = in.fires[i];
    // Weapon 3 in mode 1 with a target packs to 0x53.
    b[60 + i] = static_cast<uint8_t>((r.weapon & 15) | ((r.mode & 3) << 4) | (r.hasTarget ? 0x40 : 0));
  }
  size_t at = 60 + f;
  uint32_t written = 0;
  // Records go out in rising part number. Parts 0 and 9 get an all-zero record, which keeps the
  // number of records equal to the count in the flags.
  for (int id = 0; id <= 9 && written < d; ++id) {
    if (!(in.damagedParts & (1u << id))) continue;
    uint32_t rec = 0;
    if (id >= 1 && id <= 8)
      rec = uint32_t(id) | uint32_t(Quantise255(in.parts[id][0])) << 8 | uint32_t(Quantise255(in.parts[id][1])) << 16 |
            uint32_t(Quantise255(in.parts[id][2])) << 24;
    PutU32(b, at, rec);
    at += 4;
    ++written;
  }
  return b;
}

// Everything is gathered in a local state and moved to out at the end, so a rejected message
// leaves the caller's state untouched.
bool NetReadMechState(std::span<const uint8_t> b, int weaponCount, NetMechState* out) {
  if (b.size() < kStateFixedSize || b.size() > 0xFFFF) return false;
  if ((b[0] | (b[1] << 8)) != 15 || size_t(b[2] | (b[3] << 8)) != b.size()) return false;
  NetMechState s;
  s.flags = GetU32(b, 56);
  const uint32_t f = (s.flags >> 12) & 127, d = (s.flags >> 19) & 15;
  // The counts must account for the exact size, which keeps the fire and part reads below inside
  // the buffer.
  if (b.size() != kStateFixedSize + f + 4 * d) return false;
  s.position = {GetF32(b, 4), GetF32(b, 8), GetF32(b, 12)};
  for (int i = 0; i < 3; ++i) s.velocity[i] = static_cast<int16_t>(b[16 + 2 * i] | (b[17 + 2 * i] << 8));
  s.heading = GetF32(b, 24);
  s.torso[0] = GetF32(b, 28);
  s.torso[1] = GetF32(b, 32);
  s.throttle = static_cast<int8_t>(b[36]);
  s.turn = static_cast<int8_t>(b[37]);
  s.aim[0] = GetF32(b, 40);
  s.aim[1] = GetF32(b, 44);
  s.aimDistance = GetF32(b, 48);
  s.target = GetU32(b, 52);
  s.order = static_cast<uint16_t>(b[22] | (b[23] << 8));
  // One NaN or infinity would spread through the blending in NetRemoteMotion::Step and stay there.
  for (float v :
       {s.position.x, s.position.y, s.position.z, s.heading, s.torso[0], s.torso[1], s.aim[0], s.aim[1], s.aimDistance})
    if (!std::isfinite(v)) return false;
  for (uint32_t i = 0; i < f; ++i) {
    const uint8_t r = b[60 + i];
    NetFireRecord fire{static_cast<uint8_t>(r & 15), static_cast<uint8_t>((r >> 4) & 3), (r & 0x40) != 0};
    if (fire.weapon >= weaponCount) return false;
    s.fires.push_back(fire);
  }
  for (uint32_t i = 0; i < d; ++i) {
    const size_t at = 60 + f + 4 * i;
    s.parts.push_back({b[at], b[at + 1], b[at + 2], b[at + 3]});
  }
  *out = std::move(s);
  return true;
}

// Adapts the interval to the last message: from 0.1 s, a finished send gives 0.099 and an
// unfinished one is cancelled and gives 0.15. The step repeats on every due call until Sent
// records a new message.
bool NetStateClock::Due(float gameTime, int32_t (*cancel)(uint32_t)) {
  if (gameTime < nextStateTime) return false;
  if (pendingId) {
    if (sendComplete) {
      interval -= 0.001f;
    } else {
      if (cancel) cancel(pendingId);
      interval += 0.05f;
    }
    interval = std::clamp(interval, 0.05f, 0.25f);
  }
  return true;
}

void NetStateClock::Sent(float gameTime, uint32_t messageId) {
  pendingId = messageId;
  nextStateTime = gameTime + interval;
  sendComplete = false;
}

float NetFastExp(float x) {
  // Beyond these the pattern leaves the positive normal floats.
  x = std::clamp(x, -87.0f, 88.0f);
  // Adding a scaled x to the bits of 1.0 moves the exponent field, with the mantissa filling in
  // linearly between powers of two. Zero gives exactly 1; other results are approximate.
  const int32_t bits = 0x3F800000 + static_cast<int32_t>(x * 12102200.0f);
  return std::bit_cast<float>(bits);
}

// The shown position is left alone, so Step can glide to the new one instead of jumping.
void NetRemoteMotion::Take(const NetMechState& s) {
  flags = s.flags;
  received = s.position;
  velocity = {s.velocity[0] / 127.0f, s.velocity[1] / 127.0f, s.velocity[2] / 127.0f};
  heading = {std::cos(s.heading), 0, std::sin(s.heading), 0};
}

void NetRemoteMotion::Step(float dt) {
  // A dead mech stays where it is. With the no-contact flag it jumps straight to the received
  // place and heading.
  if (flags & 2) return;
  if (flags & 1) {
    position = received;
    orientation = heading;
    return;
  }
  // b is the share of the old position that is kept, roughly half after 0.1 s. Being exponential
  // in dt, it makes the smoothing nearly independent of the frame rate.
  const float b = std::clamp(NetFastExp(-6.5f * dt), 0.0f, 1.0f);
  position = {b * position.x + (1 - b) * received.x, b * position.y + (1 - b) * received.y,
              b * position.z + (1 - b) * received.z};
  // The target itself moves on with the last known velocity, which dies away so that a mech
  // without news comes to rest.
  received = {received.x + velocity.x * dt, received.y + velocity.y * dt, received.z + velocity.z * dt};
  const float decay = NetFastExp(-3.5f * dt);
  velocity = {velocity.x * decay, velocity.y * decay, velocity.z * decay};
  qQuat q{};
  qQuatSlerp(&orientation, &heading, b, &q);
  orientation = q;
}

// Slots 1 to 8 form a square around the point: 1 is (0, +10), 3 is (+10, 0), 5 is (0, -10) and 7
// is (-10, 0), with the even slots at the corners. Slot 0 shares slot 8's place, and numbers above
// 8 share slot 6's.
qVec3 MpSpawnOffset(const qVec3& p, int n) {
  qVec3 out = p;
  if (n == 2 || n == 3 || n == 4)
    out.x += 10;
  else if (n != 1 && n != 5)
    out.x -= 10;
  // Slot 8 takes the ring's free place (-10, +10) rather than doubling slot 6.
  if (n < 3 || n == 8)
    out.z += 10;
  else if (n != 3 && n != 7)
    out.z -= 10;
  return out;
}

std::vector<uint8_t> MpEncodeRecord(const MpPublishedRecord& r) {
  std::vector<uint8_t> b(8 + r.configuration.size());
  PutU32(b, 0, uint32_t(r.skin & 15) << 28 | uint32_t(r.chassis) << 16 | r.version);
  PutU32(b, 4, r.teamValue);
  if (!r.configuration.empty()) std::memcpy(b.data() + 8, r.configuration.data(), r.configuration.size());
  return b;
}

bool MpDecodeRecord(std::span<const uint8_t> b, MpPublishedRecord* out) {
  if (b.size() <= 8) return false;
  const uint32_t header = GetU32(b, 0);
  // Bits 24 to 27 lie between the chassis and the skin and must be clear.
  if (header & 0x0F000000u) return false;
  MpPublishedRecord r;
  r.version = header & 0xFFFF;
  r.chassis = (header >> 16) & 0xFF;
  r.skin = header >> 28;
  r.teamValue = GetU32(b, 4);
  if (b.size() < 12) return false;
  // The configuration's own first 16 bits give its length, counted from offset 8. It must be at
  // least 4 and fit the buffer; extra bytes are dropped, so 20 bytes with a length of 10 yield
  // bytes 8 to 17.
  const uint32_t n = GetU32(b, 8) & 0xFFFF;
  if (n < 4 || n > b.size() - 8) return false;
  r.configuration.assign(b.begin() + 8, b.begin() + 8 + n);
  *out = std::move(r);
  return true;
}
