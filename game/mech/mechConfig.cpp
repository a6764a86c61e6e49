/*
 * Keeps a mech's configuration (chassis, engine, armour and fitted items) within the rules of
 * weight, slots and armour points, and carries it between memory, a packed byte form, single files
 * and a list per chassis. Pack yields the bytes that ComputeChecksum works on together with the
 * name and the motion values; Write renews the checksum, and Read ends by checking it, so a record
 * altered in those parts is refused. The free slots are cached, so UpdateFreeSlots must run after
 * a change of items or engine and before they are asked for. The list owns its configurations and
 * compares a signature of the user ones with the one taken at loading to tell whether a save is
 * due.
 */
#include "mech/mechConfig.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/fileIo.h"
#include "core/plCore.h"
#include "mech/mechLib.h"
#include "qArchive.h"
#include "qError.h"
#include "qMath.h"
#include "qUtil.h"

namespace {

// Reads within a byte budget: every field first checks that its bytes are left.
struct BoundedReader {
  plFileHandle f;
  uint64_t left;
  bool ok = true;
  // A failure sticks: once ok is false nothing more is read. A caller can therefore read a whole
  // run of fields and test ok once at the end.
  bool take(uint64_t n) {
    if (!ok || left < n) return ok = false;
    left -= n;
    return true;
  }
  int32_t i32() {
    int32_t v = 0;
    if (take(4) && !fileio::readI32(f, &v)) ok = false;
    return v;
  }
  uint32_t u32() { return uint32_t(i32()); }
  float f32() {
    float v = 0;
    if (take(4) && !fileio::readF32(f, &v)) ok = false;
    return ok ? v : 0.0f;
  }
  uint8_t u8() {
    uint8_t v = 0;
    if (take(1) && !fileio::readU8(f, &v)) ok = false;
    return v;
  }
  std::string str(uint32_t maxLength) {
    const uint32_t n = u32();
    // The length is tested against the limit and the bytes left before the string is made, so a
    // damaged length cannot ask for a huge allocation.
    if (!ok || n > maxLength || !take(n)) {
      ok = false;
      return {};
    }
    std::string s(n, '\0');
    if (n && !fileio::readBytes(f, s.data(), n)) ok = false;
    return s;
  }
};

constexpr uint32_t kMaxNameLength = 4096;
// Indexed by location 1 to 8; entry 0 is a filler. Together they hold 78 slots.
constexpr int kLocationCapacity[9] = {0, 12, 12, 12, 6, 6, 6, 12, 12};

// Writes the lowest byte first whatever the machine: 0x01020304 becomes 04 03 02 01. getWord reads
// the same order back.
void putWord(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
uint32_t getWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------

CMechConfig::CMechConfig(int chassisId, const char* configName)
    : chassis(chassisId),
      name(configName ? configName : ""),
      armorKind(CMechLib::ChassisTechBase(chassisId)),
      heatSinkTech(CMechLib::ChassisTechBase(chassisId)) {}

// A deep copy: each item is cloned, so both configurations can be changed and deleted apart. The
// copy counts as a user configuration even if its source does not.
CMechConfig::CMechConfig(const CMechConfig& o)
    : CSalvageInventory(false),
      chassis(o.chassis),
      name(o.name),
      user(1),
      saved(o.saved),
      spare(o.spare),
      modified(o.modified),
      endoSteel(o.endoSteel),
      engine(o.engine),
      armorTons(o.armorTons),
      armorKind(o.armorKind),
      ferro(o.ferro),
      heatSinkTech(o.heatSinkTech),
      heatSinkCount(o.heatSinkCount),
      doubleSinks(o.doubleSinks),
      checksum(o.checksum),
      freeSlots(o.freeSlots) {
  std::memcpy(armorPoints, o.armorPoints, sizeof armorPoints);
  std::memcpy(motionVector, o.motionVector, sizeof motionVector);
  std::memcpy(motionValues, o.motionValues, sizeof motionValues);
  std::memcpy(freeSlotsAt, o.freeSlotsAt, sizeof freeSlotsAt);
  for (const CSalvageItem* i : o.items_) {
    CSalvageItem* c = i->CloneKey();
    c->count = i->count;
    c->aux = i->aux;
    c->location = i->location;
    c->unlimited = i->unlimited;
    Append(c);
  }
}

// Returns a copy the caller owns, or null without a source. With a stock that cannot supply the
// source, the copy is cut down to what is there and marked as modified.
CMechConfig* CMechConfig::CreateCopy(const char* newName, const CMechConfig* source, CSalvageInventory* stock,
                                     bool take) {
  if (!source) return nullptr;
  auto* copy = new CMechConfig(*source);
  copy->name = newName ? newName : "";
  copy->modified = 0;
  if (stock && !stock->CheckConfiguration(-1, nullptr, source)) {
    std::vector<CSalvageItem*> keep;
    for (CSalvageItem* i : copy->items_) {
      // A wish for 4 with 1 in stock becomes 1; an item with none in stock is deleted and left out
      // of the kept list.
      i->count = std::max(0, std::min(i->count, stock->CountMatching(i)));
      if (i->count > 0)
        keep.push_back(i);
      else
        delete i;
    }
    copy->items_ = std::move(keep);
    copy->modified = 1;
    // The count includes ten sinks that are not items, so 3 fitted sinks give 13. GetMass takes
    // the same ten off again.
    copy->heatSinkCount = copy->CountHeatSinks() + 10;
  }
  // Taken out after the cut, so the stock is asked for what the copy really holds.
  if (stock && take) stock->RemoveAllOf(copy);
  copy->UpdateFreeSlots();
  return copy;
}

// Front and rear of a torso part share one limit, and either of them returns the whole of it.
// Whoever adds points must check the sum of both.
int MaxArmorPoints(int chassis, int loc) {
  switch (loc) {
    case CMechConfig::CT_FRONT:
    case CMechConfig::CT_REAR: return 2 * CMechLib::InternalCentreTorso(chassis);
    case CMechConfig::HEAD: return 9;
    case CMechConfig::LARM:
    case CMechConfig::RARM: return 2 * CMechLib::InternalArm(chassis);
    case CMechConfig::LLEG:
    case CMechConfig::RLEG: return 2 * CMechLib::InternalLeg(chassis);
    default: return 2 * CMechLib::InternalSideTorso(chassis);
  }
}

// Spreads the points that the tons buy over the locations, roughly in their old proportions. It
// scales and rounds first, then corrects the sum point by point.
void CMechConfig::DistributeArmor(ArmorBlock* b, int chassis) {
  if (!b) return;
  const int total = ArmorPointsFromTons(b->kind, b->ferro, b->tons);
  int capacity = 0;
  // Starting at the first rear location leaves the fronts out, so each limit shared by front and
  // rear is counted once.
  for (int l = CT_REAR; l < kArmorLocations; ++l) capacity += MaxArmorPoints(chassis, l);
  int sum = 0;
  for (int p : b->points) sum += p;
  // A total above the capacity must be turned away here: the filling loop at the end would find no
  // room and never stop.
  if (capacity < total || sum == total) return;
  if (total == 0) {
    for (int& p : b->points) p = 0;
    return;
  }
  // The partner of a torso front is its rear and the other way round; -1 for the rest.
  auto partner = [](int l) { return l <= RT_FRONT ? l + 3 : (l <= RT_REAR ? l - 3 : -1); };
  float ratio[kArmorLocations];
  for (int l = 0; l < kArmorLocations; ++l) ratio[l] = float(b->points[l]) / float(total);
  const int head = std::min(total, 9);
  for (int l = 0; l < kArmorLocations; ++l) {
    if (l == HEAD) {
      b->points[l] = head;
      continue;
    }
    // The head is served first with up to 9 points and the rest shares what remains. With a total
    // of 100, a location that held 20 gets floor(91 * 0.2 + 0.5) = 18.
    const int v = int(std::floor(float(total - head) * ratio[l] + 0.5f));
    b->points[l] = std::clamp(v, 0, MaxArmorPoints(chassis, l));
  }
  // The front keeps its points and the rear gives way: with a limit of 40 and a front of 30, a
  // rear of 20 drops to 10.
  for (int rear = CT_REAR; rear <= RT_REAR; ++rear)
    b->points[rear] = std::max(0, std::min(b->points[rear], MaxArmorPoints(chassis, rear) - b->points[rear - 3]));
  sum = 0;
  for (int p : b->points) sum += p;
  // Goes round the locations taking one point from each, so that the rounding surplus is spread.
  // Empty locations and the head are passed over.
  for (int l = 0; sum > total; l = (l + 1) % kArmorLocations) {
    if (l == HEAD || b->points[l] == 0) continue;
    --b->points[l];
    --sum;
  }
  for (int l = 0; sum < total; l = (l + 1) % kArmorLocations) {
    const int p = partner(l);
    // The partner's points count against the room, which keeps front and rear together within
    // their shared limit.
    const int room = MaxArmorPoints(chassis, l) - b->points[l] - (p >= 0 ? b->points[p] : 0);
    if (room <= 0) continue;
    ++b->points[l];
    ++sum;
  }
}

// ---- rules ------------------------------------------------------------------------------------

int CMechConfig::ArmorPointsFromTons(int kind, bool isFerro, float tons) {
  // A ton buys 16 points; the small extra keeps a product that should be whole from being rounded
  // down by a float error. 7.5 tons give 120 points, with ferro 144 for kind 1 and 134 for the
  // rest.
  float points = tons * 16.0001f;
  if (isFerro) points *= kind == 1 ? 1.2f : 1.12f;
  // Tons come from files: a value past the int range is held to it (NaN counts as none).
  if (std::isnan(points)) return 0;
  // The upper limit is the largest float below 2^31. The next one up no longer fits an int, and
  // converting it would be undefined.
  return int(std::clamp(std::floor(points), -2147483648.0f, 2147483520.0f));
}

int CMechConfig::SumArmorPoints() const {
  // Points come from files: summed wide and held to the int range.
  long long sum = 0;
  for (int p : armorPoints) sum += p;
  return int(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// Categories 0 to 7 are the parts of the mech's weight, 8 is the chassis tonnage it is held
// against, and -1 is the sum of the parts. Unknown categories weigh nothing.
float CMechConfig::GetMass(int category) const {
  auto sumItems = [&](auto pick) {
    float t = 0;
    for (const CSalvageItem* i : items_)
      if (pick(i)) t += i->GetTonnage(-1);
    return t;
  };
  auto isEquip = [](const CSalvageItem* i, int id) { return i->GetKind() == SALVAGE_EQUIPMENT && i->GetId() == id; };
  switch (category) {
    case 0: return engine.GetMass();
    case 1:
      // The first ten sinks are free: 14 sinks weigh as much as 4, and fewer than ten are held to
      // 0.
      return std::max(0.0f, CMechLib::EquipmentTonnage(doubleSinks ? 10 : 9, heatSinkTech) *
                                float(static_cast<long long>(heatSinkCount) - 10));  // a file may hold any count
    case 2: return sumItems([&](const CSalvageItem* i) { return isEquip(i, 11); });
    case 3: {
      const float x = CMechLib::ChassisTonnage(chassis) * 0.1f;
      // Endo steel halves the weight and rounds to half tons: a 75 ton chassis needs 7.5 tons
      // plain and floor(8.0) * 0.5 = 4 with it.
      return endoSteel ? std::floor(x + 0.5f) * 0.5f : x;
    }
    case 4: return armorTons;
    case 5: return sumItems([](const CSalvageItem* i) { return i->GetKind() == SALVAGE_WEAPON; });
    case 6: return sumItems([](const CSalvageItem* i) { return i->GetKind() == SALVAGE_AMMO; });
    case 7:
      return sumItems([&](const CSalvageItem* i) {
        // Ids 9, 10 and 11 are left out because the categories for heat sinks and id 11 already
        // weigh them; counting them here would add them twice to the sum.
        return i->GetKind() == SALVAGE_EQUIPMENT && !isEquip(i, 11) && !isEquip(i, 9) && !isEquip(i, 10) &&
               !isEquip(i, 1) && !isEquip(i, 2);
      });
    case 8: return CMechLib::ChassisTonnage(chassis);
    case -1: {
      float total = 0;
      for (int c = 0; c <= 7; ++c) total += GetMass(c);
      // One ton for each started hundred of the rating, plus 3. The factor just under 0.01 keeps
      // full hundreds from tipping over: 300 gives 3, 305 gives 4.
      total += std::ceil(float(engine.GetRating()) * 0.009999f) + 3.0f;
      if (chassis == 9) total -= 0.5f;
      return total;
    }
    default: return 0.0f;
  }
}

int CMechConfig::CountHeatSinks() const { return CountEquipmentItems(9, 3) + CountEquipmentItems(10, 3); }
int CMechConfig::CountJumpJets() const {
  int n = 0;
  for (const CSalvageItem* i : items_)
    if (i->GetKind() == SALVAGE_EQUIPMENT && i->GetId() == 11) n += i->count;
  return n;
}
int CMechConfig::MaxJumpJets() const {
  const float t = CMechLib::ChassisTonnage(chassis);
  return t <= 40.0f ? 2 : (t <= 65.0f ? 3 : 4);
}
int CMechConfig::CountWeaponsAndTag() const {
  int n = 0;
  for (const CSalvageItem* i : items_)
    if (i->GetKind() == SALVAGE_WEAPON || (i->GetKind() == SALVAGE_EQUIPMENT && i->GetId() == 13)) n += i->count;
  return n;
}
bool CMechConfig::HasUnplacedItem() const {
  // Items that need no slots may stay without a location.
  for (const CSalvageItem* i : items_)
    if (i->location == -1 && i->GetCriticalSlots() > 0) return true;
  return false;
}
void CMechConfig::ClearEquipmentState() {
  for (CSalvageItem* i : items_)
    if (i->GetKind() == SALVAGE_EQUIPMENT) i->aux = 0;
}

// Battle armour passes before any test, the checksum included. For the rest, the checksum is
// compared only if asked for, and weight, placement, jump jets and armour points must all hold.
bool CMechConfig::IsValid(bool checkChecksum) const {
  if (IsBattleArmour(chassis)) return true;
  if (checkChecksum && checksum != ComputeChecksum()) return false;
  // The 0.1 absorbs rounding in the summed floats: 75.05 tons pass on a 75 ton chassis, 75.2 do
  // not.
  if (GetMass(-1) - 0.1f > CMechLib::ChassisTonnage(chassis)) return false;
  if (HasUnplacedItem()) return false;
  if (CountJumpJets() > MaxJumpJets()) return false;
  return SumArmorPoints() <= ArmorPointsFromTons(armorKind, ferro, armorTons);
}

// Recounts the cached slots from nothing: capacity, less the placed items, less the fixed parts.
// Values may go below zero when a location is overfilled. The total leaves out the engine, ferro
// and endo steel, which GetFreeSlots takes off when asked.
int CMechConfig::UpdateFreeSlots() {
  int total = CMechLib::kMechSlots;
  for (int l = 1; l <= 8; ++l) freeSlotsAt[l] = kLocationCapacity[l];
  for (const CSalvageItem* i : items_) {
    const int loc = i->GetLocation(chassis);
    if (loc == -1) continue;
    const int slots = i->GetCriticalSlots();
    if (loc >= 1 && loc <= 8) freeSlotsAt[loc] -= slots;
    total -= slots;
  }
  freeSlotsAt[2] -= 2;
  freeSlotsAt[3] -= 2;
  freeSlotsAt[1] -= 10;
  freeSlotsAt[6] -= 5;
  freeSlotsAt[4] -= 4;
  freeSlotsAt[5] -= 4;
  total -= 21;
  if (engine.xl) {
    // An XL engine also fills slots in locations 7 and 8, two each for tech base 1 and three each
    // otherwise. They are taken from the locations here and not from the total.
    const int side = CMechLib::ChassisTechBase(chassis) == 1 ? 2 : 3;
    freeSlotsAt[7] -= side;
    freeSlotsAt[8] -= side;
  }
  return freeSlots = total;
}

// With 30 slots cached, ferro of kind 1 and endo steel on tech base 1 leave 30 - 7 - 7 = 16 before
// the engine's slots come off.
int CMechConfig::GetFreeSlots() const {
  int free = freeSlots;
  const int tech = CMechLib::ChassisTechBase(chassis);
  // The special armour and structure take their slots only when fitted.
  if (ferro) free -= armorKind == 1 ? 7 : 14;
  if (endoSteel) free -= tech == 1 ? 7 : 14;
  return free - engine.GetCriticalSlots(tech);
}

int CMechConfig::GetLocationFreeSlots(int location) const {
  if (location == -1) return GetFreeSlots();
  return (location >= 1 && location <= 8) ? freeSlotsAt[location] : 0;
}
int CMechConfig::GetLocationUsedSlots(int location) const {
  if (location >= 1 && location <= 8) return kLocationCapacity[location] - freeSlotsAt[location];
  return 0;
}

// ---- packed form and checksum ------------------------------------------------------------------

std::vector<uint8_t> CMechConfig::Pack() const {
  std::vector<uint8_t> out;
  const uint32_t size = uint32_t(52 + 12 * items_.size());
  out.reserve(size);
  putWord(&out, (size & 0xFFFF) | uint32_t(chassis) << 16);
  // Armour tons read from a damaged file may be no number at all: the x86 conversion.
  const uint32_t halfTons = uint32_t(qFtoiTrunc(armorTons * 2.0f));
  // Armour tons travel as half tons from bit 11 up: 7.5 is stored as 15, and Unpack divides by 2.
  // Finer steps are lost.
  putWord(&out, (user & 1u) | (endoSteel & 1u) << 1 | (uint32_t(engine.row) & 0x7F) << 2 | (engine.xl & 1u) << 9 |
                    (ferro & 1u) << 10 | (halfTons & 0x7FFFF) << 11 | (uint32_t(armorKind) & 3u) << 30);
  for (int p : armorPoints) putWord(&out, uint32_t(p));
  for (const CSalvageItem* i : items_) {
    const uint32_t kind = uint32_t(i->GetKind());
    const uint32_t sub = (kind == SALVAGE_WEAPON || kind == SALVAGE_EQUIPMENT) ? uint32_t(i->GetSubValue()) & 3u : 0u;
    // Three bits of kind, sixteen of id, two of sub value and eleven of count, so a count is
    // carried up to 2047.
    putWord(&out, (kind & 7u) | (uint32_t(i->GetId()) & 0xFFFF) << 3 | sub << 19 | (uint32_t(i->count) & 0x7FF) << 21);
    putWord(&out, uint32_t(i->aux));
    putWord(&out, uint32_t(i->location));
  }
  return out;
}

// Returns a new configuration that the caller owns, or null if the bytes do not fit the layout. It
// compares no checksum and does not call IsValid.
CMechConfig* CMechConfig::Unpack(const uint8_t* data, size_t size) {
  if (!data || size < 52) return nullptr;
  const uint32_t w0 = getWord(data);
  const uint32_t total = w0 & 0xFFFF;
  const int chassisId = int(w0 >> 16);
  // The stated size must lie within the given bytes and leave whole items: 76 means (76 - 52) / 12
  // = 2 items.
  if (total < 52 || total > size || (total - 52) % 12 != 0 || chassisId >= CMechLib::kChassisCount) return nullptr;
  const size_t items = (total - 52) / 12;
  // Every item must name a kind and a type the tables know before anything is built.
  for (size_t k = 0; k < items; ++k) {
    const uint32_t w = getWord(data + 52 + 12 * k);
    const int kind = int(w & 7u), id = int((w >> 3) & 0xFFFF);
    // An unknown kind gets a limit of 0, which refuses every id, so the loop that makes the items
    // meets known kinds only.
    const int limit = kind == SALVAGE_CHASSIS     ? CMechLib::kChassisCount
                      : kind == SALVAGE_WEAPON    ? CMechLib::kWeaponCount
                      : kind == SALVAGE_AMMO      ? CMechLib::kWeaponCount
                      : kind == SALVAGE_EQUIPMENT ? CMechLib::kEquipmentCount
                      : kind == SALVAGE_ENGINE    ? kEngineRowCount
                                                  : 0;
    if (id >= limit) return nullptr;
  }
  auto* c = new CMechConfig(chassisId, "remote config");
  c->user = 1;
  const uint32_t w1 = getWord(data + 4);
  c->endoSteel = (w1 >> 1) & 1;
  // The seven bits can hold up to 127, so a row past the table is held to the last one.
  c->engine.row = std::min(int((w1 >> 2) & 0x7F), kEngineRowCount - 1);
  c->engine.xl = (w1 >> 9) & 1;
  c->ferro = (w1 >> 10) & 1;
  c->armorTons = float((w1 >> 11) & 0x7FFFF) / 2.0f;
  // The stored kind is used only with ferro; without it the kind becomes 3.
  c->armorKind = c->ferro ? int(w1 >> 30) : 3;
  for (int l = 0; l < kArmorLocations; ++l) c->armorPoints[l] = int32_t(getWord(data + 8 + 4 * l));
  for (size_t k = 0; k < items; ++k) {
    const uint8_t* p = data + 52 + 12 * k;
    const uint32_t w = getWord(p);
    CSalvageItem* i = SalvageMakeItem(int32_t(w & 7u));
    i->SetId(int32_t((w >> 3) & 0xFFFF));
    if (i->GetKind() == SALVAGE_WEAPON || i->GetKind() == SALVAGE_EQUIPMENT) i->SetSubValue(int32_t((w >> 19) & 3u));
    i->count = int32_t(w >> 21);
    i->aux = int32_t(getWord(p + 4));
    i->location = int32_t(getWord(p + 8));
    c->Append(i);
  }
  // The packed form carries no free slots, so they are counted from the items just added.
  c->UpdateFreeSlots();
  return c;
}

// Runs one CRC on through the name, the packed form and the motion values. A rename therefore
// changes it, and so does the user flag, which Pack puts into its second word.
uint32_t CMechConfig::ComputeChecksum() const {
  unsigned crc = 0;
  qCrc32(&crc, name.data(), int(name.size()));
  const std::vector<uint8_t> packed = Pack();
  qCrc32(&crc, packed.data(), int(packed.size()));
  uint8_t floats[24];
  for (int k = 0; k < 3; ++k) {
    const uint32_t a = std::bit_cast<uint32_t>(motionVector[k]);
    const uint32_t b = std::bit_cast<uint32_t>(motionValues[k]);
    for (int j = 0; j < 4; ++j) {
      // The bytes are laid out lowest first by hand, so the sum does not depend on the machine's
      // byte order. The vector fills bytes 0 to 11, the values 12 to 23.
      floats[4 * k + j] = uint8_t(a >> (8 * j));
      floats[12 + 4 * k + j] = uint8_t(b >> (8 * j));
    }
  }
  qCrc32(&crc, floats, 24);
  return crc;
}

// ---- the record ---------------------------------------------------------------------------------

int CMechConfig::Write(plFileHandle file) {
  if (file == PL_INVALID_FILE) return 0;
  UpdateChecksum();
  using namespace fileio;
  const int nameBytes = qFileWriteString(file, name.c_str());
  if (nameBytes <= 0) return 0;
  const int block = WriteBlock(file);
  if (!block) return 0;
  bool ok = writeI32(file, chassis);
  for (float v : motionVector) ok = ok && writeF32(file, v);
  for (float v : motionValues) ok = ok && writeF32(file, v);
  ok = ok && writeU8(file, endoSteel) && writeU32(file, checksum) && writeU8(file, saved) && writeU8(file, modified) &&
       writeF32(file, armorTons) && writeI32(file, armorKind) && writeU8(file, ferro);
  for (int p : armorPoints) ok = ok && writeI32(file, p);
  ok = ok && engine.Write(file) == 5 && writeI32(file, heatSinkTech) && writeI32(file, heatSinkCount) &&
       writeU8(file, doubleSinks);
  // The sizes in the order written: 44 is eleven armour values, 5 the engine, 9 the heat sink
  // fields. A field added above must be added here, because the archive entry's writer returns
  // this number.
  return ok ? nameBytes + block + 4 + 12 + 12 + 1 + 4 + 1 + 1 + 4 + 4 + 1 + 44 + 5 + 9 : 0;
}

// Takes the fields in exactly the order Write puts them. They are overwritten as they are read, so
// after a false the object is half filled and should be dropped, as ReadEntry does.
bool CMechConfig::Read(plFileHandle file, uint64_t limit) {
  if (file == PL_INVALID_FILE) return false;
  BoundedReader r{file, limit};
  r.str(kMaxNameLength);  // the record's own copy of the name; the entry's name is kept
  if (!r.ok || !ReadBlockWithin(file, &r.left)) return false;
  // Must be set before the check at the end, because the flag is part of the packed form that the
  // checksum covers.
  user = 1;
  chassis = r.i32();
  for (float& v : motionVector) v = r.f32();
  for (float& v : motionValues) v = r.f32();
  endoSteel = r.u8();
  checksum = r.u32();
  saved = r.u8();
  modified = r.u8();
  armorTons = r.f32();
  armorKind = r.i32();
  ferro = r.u8();
  for (int32_t& p : armorPoints) p = r.i32();
  const int32_t row = r.i32();
  engine.xl = r.u8();
  heatSinkTech = r.i32();
  heatSinkCount = r.i32();
  doubleSinks = r.u8();
  if (!r.ok) return false;
  // The ranges are tested before UpdateFreeSlots and IsValid, which use the chassis to look things
  // up. The row goes into the engine only once it has passed.
  if (chassis < 0 || chassis >= CMechLib::kChassisCount || row < 0 || row >= kEngineRowCount) return false;
  engine.row = row;
  UpdateFreeSlots();
  return IsValid(true);
}

CMechConfig* CMechConfig::ReadEntry(const char* entryName, plFileHandle file, uint64_t limit) {
  if (file == PL_INVALID_FILE || !entryName) return nullptr;
  // The chassis of -1 stands only until Read fills in the real one.
  auto* c = new CMechConfig(-1, entryName);
  if (!c->Read(file, limit)) {
    delete c;
    return nullptr;
  }
  return c;
}

// Writes to a temporary file and puts it in place once everything, the closing included, has
// succeeded; a failure leaves an earlier file as it was. The name goes in twice, once in front for
// ImportFromFile and once inside the record.
bool CMechConfig::ExportToFile(const char* path) const {
  // Written as a user configuration, so that its checksum is the one import checks.
  CMechConfig copy(*this);
  copy.user = 1;
  const std::string tmp = plCreateTempBeside(path);
  if (tmp.empty()) return false;
  const plFileHandle f = plFileCreate(tmp.c_str());
  bool ok = f != PL_INVALID_FILE && qFileWriteString(f, name.c_str()) > 0 && copy.Write(f) > 0;
  if (f != PL_INVALID_FILE) ok = plFileClose(f) && ok;
  if (!ok) {
    plRemoveFile(tmp.c_str());
    return false;
  }
  return plCommitFile(tmp.c_str(), path);
}

// The size of the file is the budget for the reads. The leading name becomes the configuration's
// name and so takes part in the checksum test; the result belongs to the caller.
CMechConfig* CMechConfig::ImportFromFile(const char* path) {
  const plFileHandle f = plFileOpenRead(path);
  if (f == PL_INVALID_FILE) return nullptr;
  BoundedReader r{f, fileio::bytesLeft(f)};
  const std::string leading = r.str(kMaxNameLength);
  CMechConfig* c = nullptr;
  if (r.ok) c = ReadEntry(leading.c_str(), f, r.left);
  plFileClose(f);
  if (!c) Q_REPORT(QERR_WARNING, "Configuration file %s is damaged or not valid; nothing imported", path);
  return c;
}

bool CMechConfig::ExportDialog(bool allowed) const {
  const std::string proposed = std::string(CMechLib::ChassisName(chassis)) + "_" + name;
  plFileDialogRequest request;
  request.title = "Export Mech Configuration";
  request.filterName = "Korv3 Configurations";
  request.filterPattern = "*.k3c";
  request.defaultExt = ".k3c";
  request.initialDir = nullptr;  // the player's data folder
  request.proposedName = proposed.c_str();
  // The cursor is shown just while the dialog is open and hidden again before any return.
  plCursorShow(true);
  std::string path;
  const bool chosen = plFileDialogSave(request, &path);
  plCursorShow(false);
  if (!chosen || !allowed) return false;
  return ExportToFile(path.c_str());
}

CMechConfig* CMechConfig::ImportDialog() {
  plFileDialogRequest request;
  request.title = "Import Mech Configuration";
  request.filterName = "Korv3 Configurations";
  request.filterPattern = "*.k3c";
  request.defaultExt = ".k3c";
  request.initialDir = nullptr;  // the player's data folder
  plCursorShow(true);
  std::string path;
  const bool chosen = plFileDialogOpen(request, &path);
  plCursorShow(false);
  return chosen ? ImportFromFile(path.c_str()) : nullptr;
}

// ---- the per-chassis list ------------------------------------------------------------------------

CMechConfigList::CMechConfigList(int chassis, int capacity) : chassis_(chassis) {
  // The capacity is no more than a hint; one outside the range is ignored and the list grows as
  // needed.
  if (capacity > 0 && capacity < 4096) configs_.reserve(size_t(capacity));
}

CMechConfigList::~CMechConfigList() {
  for (CMechConfig* c : configs_) delete c;
}

std::string CMechConfigList::FilePath() const {
  return plUserDataDir() + "configs/" + CMechLib::ChassisName(chassis_) + ".kv3";
}

void CMechConfigList::Append(CMechConfig* config) {
  if (config) configs_.push_back(config);
}

// The first match wins if two configurations bear the same name.
CMechConfig* CMechConfigList::Find(const char* name) const {
  if (!name) return nullptr;
  for (CMechConfig* c : configs_)
    if (c->name == name) return c;
  return nullptr;
}

int CMechConfigList::IndexOf(const CMechConfig* config) const {
  for (size_t i = 0; i < configs_.size(); ++i)
    if (configs_[i] == config) return int(i);
  return -1;
}

// Takes a user configuration out without deleting it, so it belongs to the caller again. Others,
// and those not in the list, are refused.
bool CMechConfigList::Remove(CMechConfig* config) {
  const int i = IndexOf(config);
  if (i < 0 || !config->user) return false;
  configs_.erase(configs_.begin() + i);
  return true;
}

std::string CMechConfigList::UserSignature() const {
  // The names and checksums of the user configurations, in order: what the file would hold.
  std::string sig;
  for (const CMechConfig* c : configs_) {
    if (!c->user) continue;
    sig += c->name;
    sig += '\0';
    // Worked out anew and not read from the field, so changes made since the last save show up.
    const uint32_t crc = c->ComputeChecksum();
    sig.append(reinterpret_cast<const char*>(&crc), 4);
  }
  return sig;
}

// A missing file returns false but counts as loaded whole, so a later save may create it. A wrong
// version returns whether the archive opened and bars saving over it. Otherwise the result is
// true, even if single entries were skipped.
bool CMechConfigList::Load() {
  const std::string path = FilePath();
  loadedWhole_ = true;
  if (!plFileExists(path.c_str())) {
    loadedSignature_ = UserSignature();
    return false;
  }
  CQArchive archive;
  bool opened = archive.Open(path.c_str()) != 0;
  int version = 0;
  if (opened && archive.GetCount() > 0) {
    uint32_t size = 0;
    const plFileHandle f = archive.Seek(0, &size);
    int32_t v = 0;
    // The first entry must be the four version bytes; anything else leaves the version at 0.
    if (f != PL_INVALID_FILE && size == 4 && fileio::readI32(f, &v)) version = v;
  }
  if (!opened || version != CMechConfig::kFormatVersion) {
    Q_REPORT(QERR_WARNING, "Configuration list %s is damaged or of another version (%d); left as it is", path.c_str(),
             version);
    loadedWhole_ = false;
    archive.Close();
    return opened;
  }
  for (int i = 1; i < archive.GetCount(); ++i) {
    const qArchiveEntry* e = archive.GetEntry(i);
    // The stored name may fill its 64 bytes with no end mark; the extra zero byte closes it.
    char entryName[65] = {};
    std::memcpy(entryName, e->name, 64);
    uint32_t size = 0;
    const plFileHandle f = archive.Seek(i, &size);
    CMechConfig* c = CMechConfig::ReadEntry(entryName, f, size);
    if (!c || c->chassis != chassis_) {
      Q_REPORT(QERR_WARNING, "Configuration %s in %s is damaged or not valid; skipped", entryName, path.c_str());
      delete c;
      // A skipped entry is still in the file, so the list no longer stands for all of it and must
      // not be saved over it by SaveIfChanged.
      loadedWhole_ = false;
      continue;
    }
    Append(c);
  }
  archive.Close();
  // Taken after the entries are in, so that SaveIfChanged sees only later changes.
  loadedSignature_ = UserSignature();
  return true;
}

namespace {

uint32_t writeConfigEntry(plFileHandle file, void* user) {
  return uint32_t(static_cast<CMechConfig*>(user)->Write(file));
}

}  // namespace

// Builds a new archive beside the old one and swaps it in at the end, so a failed write keeps the
// old list. Configurations that are not the user's are left out.
bool CMechConfigList::Save() {
  const std::string path = FilePath();
  const std::string tmp = plCreateTempBeside(path.c_str());
  if (tmp.empty()) {
    Q_REPORT(QERR_FAILURE, "Cannot create configuration list %s", path.c_str());
    return false;
  }
  CQArchive archive;
  bool ok = archive.Create(tmp.c_str()) != 0;
  uint8_t version[4];
  for (int k = 0; k < 4; ++k) version[k] = uint8_t(uint32_t(CMechConfig::kFormatVersion) >> (8 * k));
  ok = ok && archive.AddEntry("version", version, 4);
  for (CMechConfig* c : configs_) {
    if (!c->user) continue;
    const std::string entry = c->name.substr(0, 64);
    ok = ok && archive.AddEntryWith(entry.c_str(), writeConfigEntry, c);
  }
  // Close stands first so that it runs even after an earlier failure; the temporary file is
  // removed afterwards.
  ok = archive.Close() && ok;
  if (!ok) {
    plRemoveFile(tmp.c_str());
    Q_REPORT(QERR_FAILURE, "Cannot write configuration list %s", path.c_str());
    return false;
  }
  if (!plCommitFile(tmp.c_str(), path.c_str())) return false;
  // The file now holds exactly this list, so the mark of a partial load is lifted and changes are
  // counted from here.
  loadedWhole_ = true;
  loadedSignature_ = UserSignature();
  return true;
}

// True also means there was nothing to save. After a partial load it refuses, because writing
// would erase the entries that could not be read.
bool CMechConfigList::SaveIfChanged() {
  if (UserSignature() == loadedSignature_) return true;
  if (!loadedWhole_) {
    Q_REPORT(QERR_WARNING, "Configuration list %s did not load whole; changes not saved over it", FilePath().c_str());
    return false;
  }
  return Save();
}
