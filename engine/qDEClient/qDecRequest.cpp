// Requests of the deformable-terrain client: defaults, material keys, the checks every request
// passes before it is built, and the file layouts in which saves and peers carry them.
#include <cmath>
#include <cstring>

#include "qClass.h"
#include "qDecLocal.h"
#include "qError.h"
#include "qModel.h"

namespace {

constexpr const char* kSource = "qDEClient\\qdec_init";

// Writes the low byte first whatever the host's byte order, so 0x100C is stored as 0C 10 00 00.
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the bit pattern rather than converting the value, so a float comes back from getF32 bit
// for bit, fractions and sign included.
void putF32(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  putU32(p, u);
}
uint32_t getU32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; a plain uint8_t would promote to int, and a
  // top byte of 0x80 or more shifted by 24 would not fit one.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float getF32(const uint8_t* p) {
  const uint32_t u = getU32(p);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// The rim count, radius, depth and position of a request, with its kind's name for reports.
int check(const char* what, int32_t points, float radius, float depth, const float* position) {
  // The count is signed, so a stored count with its top bit set arrives negative and fails the
  // lower bound.
  if (points < QDEC_MIN_RIM_POINTS || points > QDEC_MAX_RIM_POINTS) {
    qErrReport(0x100, kSource, __LINE__, "%s: %d rim points refused (%d to %d)", what, points, QDEC_MIN_RIM_POINTS,
               QDEC_MAX_RIM_POINTS);
    return -1;
  }
  // NaN compares false with everything, so the range tests alone would let it through; hence
  // isfinite first. A depth of 0 passes, a radius of 0 does not.
  if (!std::isfinite(radius) || radius <= 0.0f || !std::isfinite(depth) || depth < 0.0f || depth > QDEC_MAX_DEPTH) {
    qErrReport(0x100, kSource, __LINE__, "%s: radius %g, depth %g refused", what, static_cast<double>(radius),
               static_cast<double>(depth));
    return -1;
  }
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(position[i])) {
      qErrReport(0x100, kSource, __LINE__, "%s: position not finite", what);
      return -1;
    }
  gw_node* world = qDecGetWorld();
  // class_data is read as a gw_world only once class_type says it is one.
  const auto* w =
      world && world->class_type == GW_CLASS_WORLD ? static_cast<const gw_world*>(world->class_data) : nullptr;
  // With no world set, a request passes on its own numbers alone; the cell and position tests
  // below need the world's partition.
  if (!w) return 0;
  // The circle must fit a cell with 1 to spare on each side, and its centre lie in the world.
  if (2.0f * (radius + 1.0f) >= std::fabs(w->cell_size[0]) || 2.0f * (radius + 1.0f) >= std::fabs(w->cell_size[1])) {
    // A circle that fits exactly is refused too: in cells of 100, radius 49 gives 2 * (49 + 1) =
    // 100 and fails, while 48 gives 98 and passes. Cell sizes may be negative along an axis, hence
    // the fabs.
    qErrReport(0x100, kSource, __LINE__, "%s: radius %g does not fit a cell of %g x %g", what,
               static_cast<double>(radius), static_cast<double>(std::fabs(w->cell_size[0])),
               static_cast<double>(std::fabs(w->cell_size[1])));
    return -1;
  }
  int column = 0, row = 0, inside = 0;
  // Both the return value and the inside flag must agree. Only x and z are looked up, so the
  // height is held to nothing but being finite.
  if (gwWorldCellAt(world, &column, position[0], position[2], &row, nullptr, nullptr, &inside) != 0 || !inside) {
    qErrReport(0x100, kSource, __LINE__, "%s: position (%g, %g) outside the world", what,
               static_cast<double>(position[0]), static_cast<double>(position[2]));
    return -1;
  }
  return 0;
}

}  // namespace

// Either pointer may be null to skip that request. Each structure is zeroed first, so position,
// materials and whatever else is not set below start as 0.
void qDecBuiltInDefaults(QDecCraterRequest* crater, QDecQuicksandRequest* quicksand) {
  if (crater) {
    std::memset(crater, 0, sizeof *crater);
    crater->flags = 0x100C;
    crater->points = 7;
    crater->slope = 0.0f;
    crater->depth = 4.0f;
    crater->radius = 20.0f;
  }
  if (quicksand) {
    std::memset(quicksand, 0, sizeof *quicksand);
    quicksand->flags = 0x1008;
    quicksand->points = 7;
    quicksand->slope = 40.0f;
    quicksand->depth = 4.0f;
    quicksand->radius = 20.0f;
  }
}

int qDecCraterDefaults(QDecCraterRequest* request) {
  // Hands out a copy, so the caller can change its request without touching the shared defaults. A
  // null request is ignored and still returns 0.
  if (request) *request = qDecState().craterDefaults;
  return 0;
}

int qDecQuicksandDefaults(QDecQuicksandRequest* request) {
  if (request) *request = qDecState().quicksandDefaults;
  return 0;
}

// Keys are the material's index plus one, which leaves 0 free for "no material": index 0 becomes
// key 1, and a null or unlisted material becomes 0.
uint32_t qDecMaterialKey(Material* material) {
  const int index = material ? gModMatlToIndex(material) : -1;
  return index < 0 ? 0u : static_cast<uint32_t>(index) + 1u;
}

Material* qDecMaterialFromKey(uint32_t key) {
  // Key 0 would wrap round when 1 is subtracted, and larger keys than this are refused so that the
  // index stays within a positive int.
  if (key == 0 || key > 0x7FFFFFFFu) return nullptr;
  return gModMatlFromIndex(static_cast<int>(key - 1));
}

// Flags, slope and ground key are not examined here; they pass through as given.
int qDecCheckCrater(const QDecCraterRequest* request) {
  if (!request) return -1;
  return check("crater", request->points, request->radius, request->depth, request->position);
}

int qDecCheckQuicksand(const QDecQuicksandRequest* request) {
  if (!request) return -1;
  return check("quick sand", request->points, request->radius, request->depth, request->position);
}

// The offsets must stay in step with readCrater, as nothing in the bytes names the fields. The
// ground key is already a number and is stored as it is.
void qDecPackCrater(const QDecCraterRequest* r, uint8_t out[QDEC_CRATER_REQUEST_SIZE]) {
  putU32(out + 0, r->flags);
  putU32(out + 4, static_cast<uint32_t>(r->points));
  putU32(out + 8, r->groundKey);
  putF32(out + 12, r->slope);
  putF32(out + 16, r->depth);
  putF32(out + 20, r->radius);
  for (int i = 0; i < 3; ++i) putF32(out + 24 + 4 * i, r->position[i]);
  putU32(out + 36, r->unused);
}

namespace {
// Only decodes; callers run the request check before they hand the result on.
void readCrater(const uint8_t* p, QDecCraterRequest* r) {
  r->flags = getU32(p + 0);
  r->points = static_cast<int32_t>(getU32(p + 4));
  r->groundKey = getU32(p + 8);
  r->slope = getF32(p + 12);
  r->depth = getF32(p + 16);
  r->radius = getF32(p + 20);
  for (int i = 0; i < 3; ++i) r->position[i] = getF32(p + 24 + 4 * i);
  r->unused = getU32(p + 36);
}
void readQuicksand(const uint8_t* p, QDecQuicksandRequest* r) {
  r->flags = getU32(p + 0);
  r->points = static_cast<int32_t>(getU32(p + 4));
  // Turns the stored key back into a pointer through the material list as it stands now, so the
  // materials must be loaded before a request is read.
  r->surface = qDecMaterialFromKey(getU32(p + 8));
  r->bank = qDecMaterialFromKey(getU32(p + 12));
  r->slope = getF32(p + 16);
  r->depth = getF32(p + 20);
  r->radius = getF32(p + 24);
  for (int i = 0; i < 3; ++i) r->position[i] = getF32(p + 28 + 4 * i);
  r->unused = getU32(p + 40);
}
}  // namespace

int qDecUnpackCrater(const void* data, uint32_t size, QDecCraterRequest* out) {
  if (!data || !out || size != QDEC_CRATER_REQUEST_SIZE) {
    qErrReport(0x100, kSource, __LINE__, "crater request of %u bytes refused (wanted %d)", size,
               QDEC_CRATER_REQUEST_SIZE);
    return -1;
  }
  // Decoded into a local first, so a refused request leaves the caller's structure untouched.
  QDecCraterRequest r{};
  readCrater(static_cast<const uint8_t*>(data), &r);
  // The check uses the world set at this moment, so the same bytes can pass with one world and
  // fail with another.
  if (qDecCheckCrater(&r) != 0) return -1;
  *out = r;
  return 0;
}

void qDecPackQuicksand(const QDecQuicksandRequest* r, uint8_t out[QDEC_QUICKSAND_REQUEST_SIZE]) {
  putU32(out + 0, r->flags);
  putU32(out + 4, static_cast<uint32_t>(r->points));
  // Pointers mean nothing in a save or to a peer, so materials travel as keys; a null one is
  // written as 0 and read back as null.
  putU32(out + 8, qDecMaterialKey(r->surface));
  putU32(out + 12, qDecMaterialKey(r->bank));
  putF32(out + 16, r->slope);
  putF32(out + 20, r->depth);
  putF32(out + 24, r->radius);
  for (int i = 0; i < 3; ++i) putF32(out + 28 + 4 * i, r->position[i]);
  putU32(out + 40, r->unused);
}

int qDecUnpackQuicksand(const void* data, uint32_t size, QDecQuicksandRequest* out) {
  if (!data || !out || size != QDEC_QUICKSAND_REQUEST_SIZE) {
    qErrReport(0x100, kSource, __LINE__, "quick sand request of %u bytes refused (wanted %d)", size,
               QDEC_QUICKSAND_REQUEST_SIZE);
    return -1;
  }
  QDecQuicksandRequest r{};
  readQuicksand(static_cast<const uint8_t*>(data), &r);
  if (qDecCheckQuicksand(&r) != 0) return -1;
  *out = r;
  return 0;
}

void qDecPackFeature(const QDecFeature* f, uint8_t out[QDEC_FEATURE_SIZE]) {
  // The request sits between the kind at 0 and the dummy word at 48. A crater fills only bytes 4
  // to 43, so clearing first keeps leftover memory out of the rest; a kind that is neither leaves
  // the whole request zero.
  std::memset(out, 0, QDEC_FEATURE_SIZE);
  putU32(out, f->kind);
  if (f->kind == QDEC_KIND_CRATER) qDecPackCrater(&f->request.crater, out + 4);
  if (f->kind == QDEC_KIND_QUICKSAND) qDecPackQuicksand(&f->request.quicksand, out + 4);
  putU32(out + 48, f->dummy);
}

int qDecUnpackFeature(const void* data, uint32_t size, QDecFeature* out) {
  if (!data || !out || size != QDEC_FEATURE_SIZE) {
    qErrReport(0x100, kSource, __LINE__, "qDEClient: item of %u bytes refused (wanted %d)", size, QDEC_FEATURE_SIZE);
    return -1;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  QDecFeature f{};
  f.kind = getU32(p);
  f.dummy = getU32(p + 48);
  // A dummy item is accepted before its kind or request is looked at: the kind is kept as stored,
  // and the request stays zeroed even if the bytes hold one.
  if (f.dummy) {
    *out = f;
    return 0;
  }
  if (f.kind == QDEC_KIND_CRATER) {
    // The kind decides which layout the shared bytes from offset 4 are read in, so it has to be
    // known before any field is decoded.
    readCrater(p + 4, &f.request.crater);
    if (qDecCheckCrater(&f.request.crater) != 0) return -1;
  } else if (f.kind == QDEC_KIND_QUICKSAND) {
    readQuicksand(p + 4, &f.request.quicksand);
    if (qDecCheckQuicksand(&f.request.quicksand) != 0) return -1;
  } else {
    qErrReport(0x100, kSource, __LINE__, "qDEClient: item of kind %u refused (1 or 3 wanted)", f.kind);
    return -1;
  }
  *out = f;
  return 0;
}
