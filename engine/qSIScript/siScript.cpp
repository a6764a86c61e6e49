// Scripted animations: key tracks, the clock-to-key mapping, the binary and text .qan forms
// and the module's script archive and search paths.
#include <strings.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qArchive.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qSIScript.h"

namespace {

// Loads scripted animations from a binary archive entry or a text file into key tracks, and
// samples those tracks by time. A load by name tries the archive, then the search paths, then the
// name as a path, and ends in ReadWithin or ParseText, which set frameCount before allocating
// frameCount + 1 keys for a track. The extra key closes the loop. Sampling goes through the owning
// script's SetTime, which leaves a key pair and a fraction for the track to interpolate with. The
// archive and path list held here are shared by all scripts.
struct SiModule {
  CQArchive* archive = nullptr;
  qList* paths = nullptr;
};
SiModule gSi;

const qQuat kIdentity = {1, 0, 0, 0};
const qMat34 kIdentityMatrix = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// Cuts the text to kNameSize - 1 characters; calloc of one byte more supplies the terminator. The
// result belongs to the caller and must be released with free, as the track destructor does.
char* copyName(std::string_view s) {
  const size_t n = std::min<size_t>(s.size(), CQSIScript::kNameSize - 1);
  char* out = static_cast<char*>(std::calloc(n + 1, 1));
  std::memcpy(out, s.data(), n);
  return out;
}

qVec3 lerp(const qVec3& a, const qVec3& b, float u) {
  return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

// Treats p as a row vector: X, Y and Z are the images of the axes and T is added last. With the
// identity axes and T = (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
qVec3 transformPoint(const qMat34& m, const qVec3& p) {
  return {p.x * m.X.x + p.y * m.Y.x + p.z * m.Z.x + m.T.x, p.x * m.X.y + p.y * m.Y.y + p.z * m.Z.y + m.T.y,
          p.x * m.X.z + p.y * m.Y.z + p.z * m.Z.z + m.T.z};
}

// Row-vector product a x b with the translation rows included.
qMat34 compose(const qMat34& a, const qMat34& b) {
  qMat34 r;
  const qVec3* ar[4] = {&a.X, &a.Y, &a.Z, &a.T};
  qVec3* rr[4] = {&r.X, &r.Y, &r.Z, &r.T};
  // The first three rows are directions and take no translation from b; only row 3, a's own
  // translation, is moved as a point. Applying the result therefore equals applying a and then b.
  for (int i = 0; i < 4; ++i) {
    const qVec3& v = *ar[i];
    rr[i]->x = v.x * b.X.x + v.y * b.Y.x + v.z * b.Z.x + (i == 3 ? b.T.x : 0);
    rr[i]->y = v.x * b.X.y + v.y * b.Y.y + v.z * b.Z.y + (i == 3 ? b.T.y : 0);
    rr[i]->z = v.x * b.X.z + v.y * b.Y.z + v.z * b.Z.z + (i == 3 ? b.T.z : 0);
  }
  return r;
}

// The little-endian 32-bit field at b.
uint32_t le32(const uint8_t* b) {
  // Built from single bytes, so the value does not depend on the host's byte order or on the
  // alignment of b.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Reads at most `left` bytes of the file (a script is thousands of 4-byte fields, read through
// a buffer); the first failure sticks.
struct Bounded : plBoundedRead {
  bool ok = true;
  using plBoundedRead::plBoundedRead;
  // Once ok is false no further read is tried, so a caller may read several fields in a row and
  // test ok once at the end.
  bool bytes(void* p, uint64_t n) { return ok && (ok = Read(p, n)); }
  uint32_t u32() {
    // Zeroed so that a failed read that stores nothing yields 0 and not stack contents. The value
    // still means nothing until ok has been checked.
    uint8_t b[4] = {};
    bytes(b, 4);
    return le32(b);
  }
  float f32() { return std::bit_cast<float>(u32()); }
  // `keys` groups of `per` (at most 4) floats, read a block at a time rather than a field at a
  // time; put(k, floats) takes each group.
  template <typename Put>
  void groups(uint64_t keys, int per, Put put) {
    // 4080 bytes hold exactly 340 groups of 3 floats or 255 groups of 4, so no group is split
    // between two blocks.
    uint8_t b[4080];  // whole groups of 3 and of 4 floats
    const uint64_t fit = sizeof b / (4 * uint64_t(per));
    for (uint64_t k = 0; k < keys && ok;) {
      // The last block is cut to the groups that remain, so nothing behind the keys is consumed.
      // For 341 translations the loop reads 340 and then 1.
      const uint64_t n = std::min(fit, keys - k);
      if (!bytes(b, n * per * 4)) return;
      for (uint64_t i = 0; i < n; ++i, ++k) {
        float f[4];
        for (int j = 0; j < per; ++j) f[j] = std::bit_cast<float>(le32(b + 4 * (i * per + j)));
        put(k, f);
      }
    }
  }
};

bool putU32(plFileHandle f, uint32_t v) {
  // Low byte first, the mirror of le32, so files written on one host read the same on another.
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return plFileWrite(f, b, 4, nullptr);
}
bool putF32(plFileHandle f, float v) { return putU32(f, std::bit_cast<uint32_t>(v)); }

constexpr uint32_t MASK_VELOCITY = 2, MASK_ROTATION = 4, MASK_TRANSLATION = 8;

// Whitespace-separated tokens of a text held in memory.
struct Tokens {
  std::string_view text;
  size_t pos = 0;
  // Returns a view into text, so the token lives only as long as the text does. At the end it
  // returns false and leaves *out as it was. The cast to unsigned char is needed because isspace
  // is undefined for negative values.
  bool next(std::string_view* out) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) return false;
    const size_t start = pos;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    *out = text.substr(start, pos - start);
    return true;
  }
  bool number(float* out) {
    std::string_view t;
    if (!next(&t)) return false;
    // strtof needs a terminated string and a token is only a slice of the text, hence the copy. A
    // token counts as a number when at least its start converts: "1.5x" gives 1.5, while
    // "Rotation" fails.
    const std::string s(t);
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    return end != s.c_str();
  }
};

bool startsWith(std::string_view s, const char* prefix) { return s.substr(0, std::strlen(prefix)) == prefix; }

// Angles are in radians, and each single-axis quaternion uses half its angle. The product is qz *
// qy * qx, so the order of the two multiplications matters. For (0.3, 0, 0) the key is about w =
// 0.989, x = 0.149.
qQuat eulerToKey(float a, float b, float c) {
  const qQuat qx = {std::cos(a / 2), std::sin(a / 2), 0, 0};
  const qQuat qy = {std::cos(b / 2), 0, std::sin(b / 2), 0};
  const qQuat qz = {std::cos(c / 2), 0, 0, std::sin(c / 2)};
  qQuat zy, zyx, out;
  qQuatMultiply(&qz, &qy, &zy);
  qQuatMultiply(&zy, &qx, &zyx);
  qQuatNormalize(&zyx, &out);
  return out;
}

}  // namespace

// ---- tracks -----------------------------------------------------------------------------------

CQSITrack::CQSITrack() : transform(kIdentityMatrix) {}

CQSITrack::~CQSITrack() {
  // A track of a copied script borrows its keys and its name from the source script. One flag
  // covers all four pointers, so they must be owned together or borrowed together.
  if (ownsKeys) {
    std::free(translation);
    std::free(velocity);
    std::free(rotation);
    std::free(name);
  }
}

void CQSITrack::GetTranslation(float t, qVec3* out) {
  // SetTime must come first: it sets the owner's keyA, keyB and fraction read below. These belong
  // to the script and not to the track, so sampling another track at another time replaces them.
  owner->SetTime(t);
  qVec3 p = lerp(translation[owner->keyA], translation[owner->keyB], owner->fraction);
  *out = hasTransform ? transformPoint(transform, p) : p;
}

void CQSITrack::GetRotation(float t, qQuat* out) {
  owner->SetTime(t);
  // Only the keys are interpolated here; the track's transform is not applied to rotations.
  qQuatSlerp(&rotation[owner->keyA], &rotation[owner->keyB], owner->fraction, out);
}

void CQSITrack::GetVelocity(float t, qVec3* out) {
  if (!velocity) {
    *out = {0, 0, 0};
    return;
  }
  owner->SetTime(t);
  qVec3 v = lerp(velocity[owner->keyA], velocity[owner->keyB], owner->fraction);
  if (hasTransform) v = transformPoint(transform, v);
  // Velocity keys are per second of script time. With timeScale 2 the script runs twice as fast,
  // so the speed seen by the caller doubles too.
  const float s = owner->timeScale;
  *out = {v.x * s, v.y * s, v.z * s};
}

// The key pair comes from this track's owner and indexes both tracks, so other needs at least as
// many keys. w = 0 gives this track and w = 1 gives other. Neither track's transform takes part.
void CQSITrack::BlendTranslation(float t, const CQSITrack* other, float w, qVec3* out) {
  owner->SetTime(t);
  const int a = owner->keyA, b = owner->keyB;
  const float u = owner->fraction;
  *out = lerp(lerp(translation[a], translation[b], u), lerp(other->translation[a], other->translation[b], u), w);
}

void CQSITrack::BlendRotation(float t, const CQSITrack* other, float w, qQuat* out) {
  owner->SetTime(t);
  const int a = owner->keyA, b = owner->keyB;
  const float u = owner->fraction;
  qQuat qa, qb;
  // Each track is first interpolated in time and the two poses are then blended by w. Both steps
  // are spherical, so the result stays a rotation.
  qQuatSlerp(&rotation[a], &rotation[b], u, &qa);
  qQuatSlerp(&other->rotation[a], &other->rotation[b], u, &qb);
  qQuatSlerp(&qa, &qb, w, out);
}

void CQSITrack::BlendVelocity(float t, const CQSITrack* other, float w, qVec3* out) {
  owner->SetTime(t);
  const int a = owner->keyA, b = owner->keyB;
  const float u = owner->fraction;
  const qVec3 zero = {0, 0, 0};
  // A track without velocity keys counts as standing still, so blending it at w = 0.5 with one
  // moving at 4 gives 2 before the time scale.
  const qVec3 va = velocity ? lerp(velocity[a], velocity[b], u) : zero;
  const qVec3 vb = other->velocity ? lerp(other->velocity[a], other->velocity[b], u) : zero;
  const qVec3 v = lerp(va, vb, w);
  const float s = owner->timeScale;
  *out = {v.x * s, v.y * s, v.z * s};
}

void CQSITrack::SetTransform(const qMat34* matrix, bool composeWithOld) {
  if (!matrix) {
    hasTransform = 0;
    return;
  }
  // When composing, the new matrix acts first and the old one after it. The constructor starts
  // transform as the identity, so composing on a fresh track gives just the new matrix.
  transform = composeWithOld ? compose(*matrix, transform) : *matrix;
  hasTransform = 1;
}

// ---- module ----------------------------------------------------------------------------------

bool CQSIScript::OpenArchive(const char* path) {
  // The old archive goes first, whatever happens next: after a failed open no archive is in use,
  // and loads by name go straight to the paths.
  CloseArchive();
  auto* a = new CQArchive;
  if (!path || !a->Open(path)) {
    delete a;
    return false;
  }
  gSi.archive = a;
  return true;
}

void CQSIScript::CloseArchive() {
  if (!gSi.archive) return;
  gSi.archive->Close();
  delete gSi.archive;
  gSi.archive = nullptr;
}

void CQSIScript::AddPaths(const char* dirs) {
  // The first call creates the list and later calls extend it, so directories add up until
  // ClearPaths.
  if (!gSi.paths)
    gSi.paths = qPathListCreate(dirs);
  else
    qPathListAdd(gSi.paths, dirs);
}

void CQSIScript::ClearPaths() { gSi.paths = qPathListDestroy(gSi.paths); }

int CQSIScript::PathCount() { return gSi.paths ? qListCount(gSi.paths) : 0; }

// ---- scripts ---------------------------------------------------------------------------------

CQSIScript::CQSIScript() { valid = 1; }

CQSIScript::CQSIScript(const char* scriptName) {
  if (Load(scriptName)) {
    // Loading by name always ends at 30 frames per second, which replaces the loop time a binary
    // script carries. Callers that want the stored time use Read.
    SetFrameRate(30.0f);
  } else {
    valid = 0;
    Q_REPORT(QERR_FAILURE, "Script (%s) not loaded", scriptName ? scriptName : "");
  }
}

CQSIScript::CQSIScript(const CQSIScript& s)
    : timeScale(s.timeScale),
      rateFactor(s.rateFactor),
      cycleDistance(s.cycleDistance),
      valid(1),
      loopTime(s.loopTime),
      inverseLoopTime(s.inverseLoopTime),
      frameTime(s.frameTime),
      frameRate(s.frameRate),
      frameCount(s.frameCount),
      trackCount(s.trackCount),
      looping(s.looping) {
  std::memcpy(name, s.name, sizeof name);
  // The copy gets its own track objects, but they point at the source's keys and names. At least
  // one slot is allocated, so an empty script still has a valid array.
  tracks = static_cast<CQSITrack**>(std::calloc(trackCount ? trackCount : 1, sizeof(CQSITrack*)));
  for (uint32_t i = 0; i < trackCount; ++i) {
    const CQSITrack* src = s.tracks[i];
    // Slots emptied by FreeUnusedTracks stay null in the copy, so a track keeps its index.
    if (!src) continue;
    auto* t = new CQSITrack;
    t->translation = src->translation;
    t->velocity = src->velocity;
    t->rotation = src->rotation;
    t->hasTransform = src->hasTransform;
    t->transform = src->transform;
    // Marks the keys as borrowed: the source must keep them alive while the copy uses them.
    // SetFrameCount on the copy gives its tracks keys of their own.
    t->ownsKeys = 0;
    t->name = src->name;
    t->owner = this;
    tracks[i] = t;
  }
}

CQSIScript::~CQSIScript() { FreeTracks(); }

void CQSIScript::FreeTracks() {
  // Empty slots need no test, as delete accepts null. The pointer and the count are reset
  // together, so a second call does nothing.
  for (uint32_t i = 0; i < trackCount; ++i) delete tracks[i];
  std::free(tracks);
  tracks = nullptr;
  trackCount = 0;
}

void CQSIScript::AllocateTracks(uint32_t n) {
  FreeTracks();
  tracks = static_cast<CQSITrack**>(std::calloc(n ? n : 1, sizeof(CQSITrack*)));
  trackCount = n;
  // The arrays are sized from frameCount, so it must be set before this call. The one extra key
  // repeats the start of the loop and lets the last frame interpolate towards it.
  const size_t keys = size_t(frameCount) + 1;
  for (uint32_t i = 0; i < n; ++i) {
    auto* t = new CQSITrack;
    t->owner = this;
    t->translation = static_cast<qVec3*>(std::calloc(keys, sizeof(qVec3)));
    t->rotation = static_cast<qQuat*>(std::malloc(keys * sizeof(qQuat)));
    // An all-zero quaternion is no rotation, so keys start as identity and stay valid when the
    // input has no rotations for the track.
    for (size_t k = 0; k < keys; ++k) t->rotation[k] = kIdentity;
    tracks[i] = t;
  }
}

bool CQSIScript::Write(plFileHandle file) {
  uint32_t present = 0;
  // The header holds the number of tracks really written. Null slots are skipped here and in the
  // loop below, so a reader sees the tracks close together.
  for (uint32_t i = 0; i < trackCount; ++i) present += tracks[i] ? 1 : 0;
  bool ok = putU32(file, kBinaryVersion) && putF32(file, loopTime) && putU32(file, frameCount) &&
            putU32(file, present) && putF32(file, cycleDistance) && putF32(file, rateFactor);
  const size_t keys = size_t(frameCount) + 1;
  for (uint32_t i = 0; ok && i < trackCount; ++i) {
    const CQSITrack* t = tracks[i];
    if (!t) continue;
    const uint32_t len = t->name ? uint32_t(std::strlen(t->name)) : 0;
    // The name is stored as its length and its bytes without a terminator. A track without a name
    // is written with length 0.
    ok = putU32(file, len) && (len == 0 || plFileWrite(file, t->name, len, nullptr));
    const uint32_t mask =
        (t->translation ? MASK_TRANSLATION : 0) | (t->velocity ? MASK_VELOCITY : 0) | (t->rotation ? MASK_ROTATION : 0);
    // The mask tells the reader which key arrays follow. Their order is fixed as translation,
    // velocity, rotation and must match ReadWithin.
    ok = ok && putU32(file, mask);
    for (size_t k = 0; ok && t->translation && k < keys; ++k)
      ok = putF32(file, t->translation[k].x) && putF32(file, t->translation[k].y) && putF32(file, t->translation[k].z);
    for (size_t k = 0; ok && t->velocity && k < keys; ++k)
      ok = putF32(file, t->velocity[k].x) && putF32(file, t->velocity[k].y) && putF32(file, t->velocity[k].z);
    for (size_t k = 0; ok && t->rotation && k < keys; ++k)
      ok = putF32(file, t->rotation[k].w) && putF32(file, t->rotation[k].x) && putF32(file, t->rotation[k].y) &&
           putF32(file, t->rotation[k].z);
  }
  return ok;
}

bool CQSIScript::Read(plFileHandle file) {
  const int64_t pos = plFileSeek(file, 0, PL_SEEK_CURRENT);
  const int64_t size = plFileSize(file);
  // The limit is what lies between the current position and the end of the file. If either query
  // fails the limit is 0, and ReadWithin then stops at the version field.
  return ReadWithin(file, (pos < 0 || size < pos) ? 0 : uint64_t(size - pos));
}

bool CQSIScript::ReadWithin(plFileHandle file, uint64_t limit) {
  Bounded r{file, limit};
  if (r.u32() != kBinaryVersion || !r.ok) return false;
  const float loop = r.f32();
  const uint32_t frames = r.u32();
  const uint32_t count = r.u32();
  const float cycle = r.f32();
  const float rate = r.f32();
  if (!r.ok) return false;
  // Every track carries at least its name length, its mask and frames + 1 translations.
  const uint64_t keys = uint64_t(frames) + 1;
  // Checked before anything is allocated, so a damaged count cannot ask for huge memory. The sums
  // are 64-bit, and dividing the bytes left avoids multiplying count by the track size. With 2
  // frames a track needs at least 8 + 3 * 12 = 44 bytes, so 192 bytes left allow at most 4 tracks.
  if (frames == 0 || keys * 12 > r.left || count > r.left / (8 + keys * 12)) {
    Q_REPORT(QERR_FAILURE, "Script %s: %u frames of %u tracks do not fit the %llu bytes left", name, frames, count,
             static_cast<unsigned long long>(r.left));
    return false;
  }
  // Must precede AllocateTracks, which sizes the key arrays from it.
  frameCount = frames;
  AllocateTracks(count);
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    CQSITrack* t = tracks[i];
    const uint32_t len = r.u32();
    // The length comes from the file, so it is held against the bytes left before the string is
    // allocated.
    if (!r.ok || len > r.left) {
      r.ok = false;
      break;
    }
    std::string trackName(len, '\0');
    r.bytes(trackName.data(), len);
    t->name = copyName(trackName);
    const uint32_t mask = r.u32();
    // An unknown bit would mean data of unknown size, after which the next track could not be
    // found. Translations are required because GetTranslation reads them without a null test.
    if (!r.ok || (mask & ~(MASK_TRANSLATION | MASK_VELOCITY | MASK_ROTATION)) || !(mask & MASK_TRANSLATION)) {
      Q_REPORT(QERR_FAILURE, "Script %s: track %s has the key mask %u", name, t->name, mask);
      r.ok = false;
      break;
    }
    r.groups(keys, 3, [t](uint64_t k, const float* f) { t->translation[k] = {f[0], f[1], f[2]}; });
    if (mask & MASK_VELOCITY) {
      // The first size check counted only translations. Velocities are optional, so their room is
      // checked here before they are allocated.
      if (keys * 12 > r.left) {
        r.ok = false;
        break;
      }
      t->velocity = static_cast<qVec3*>(std::calloc(keys, sizeof(qVec3)));
      r.groups(keys, 3, [t](uint64_t k, const float* f) { t->velocity[k] = {f[0], f[1], f[2]}; });
    }
    // Without this bit the identity keys from AllocateTracks stay in place.
    if (mask & MASK_ROTATION)
      r.groups(keys, 4, [t](uint64_t k, const float* f) { t->rotation[k] = {f[0], f[1], f[2], f[3]}; });
  }
  if (!r.ok) {
    FreeTracks();
    return false;
  }
  cycleDistance = cycle;
  rateFactor = rate;
  // Set before the loop time, because SetLoopTime returns at once while valid is 0.
  valid = 1;
  if (loop > 0)
    SetLoopTime(loop);
  else
    SetFrameRate(30.0f);
  return true;
}

bool CQSIScript::Load(const char* scriptName) {
  valid = 0;
  if (!scriptName) return false;
  std::string_view base(scriptName);
  const size_t slash = base.find_last_of("/\\");
  // The name is the part after the last slash, without its last extension: "anims/walk.qan"
  // becomes "walk". Both kinds of slash count.
  if (slash != std::string_view::npos) base = base.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  const size_t n = std::min<size_t>(base.size(), kNameSize - 1);
  std::memset(name, 0, sizeof name);
  std::memcpy(name, base.data(), n);

  if (gSi.archive) {
    // The archive is asked for the name as given, with any directory and extension, while the
    // search paths below get the shortened name plus ".qan". An entry that fails to read does not
    // end the load; the text files are still tried.
    const int index = gSi.archive->Find(scriptName);
    if (index >= 0) {
      uint32_t size = 0;
      const plFileHandle f = gSi.archive->Seek(index, &size);
      if (f != PL_INVALID_FILE && ReadWithin(f, size)) return true;
    }
  }
  const std::string file = std::string(name) + ".qan";
  if (const char* found = qPathListFind(gSi.paths, file.c_str()))
    if (LoadText(found)) return true;
  return LoadText(scriptName);
}

bool CQSIScript::LoadText(const char* path) {
  FILE* f = plFopen(path, "rb");
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  std::fclose(f);
  return ParseText(text);
}

bool CQSIScript::ParseText(std::string_view text) {
  // First pass: frames and the objects of the first frame.
  uint32_t frames = 0, objects = 0;
  {
    // This pass fixes the sizes of the key arrays before any key is stored. The token after each
    // keyword is consumed as its number or name, so an object called "Frame1" does not count as a
    // frame.
    Tokens tok{text};
    std::string_view t;
    while (tok.next(&t)) {
      if (startsWith(t, "Frame")) {
        ++frames;
        tok.next(&t);
      } else if (startsWith(t, "Object")) {
        if (frames == 1) ++objects;
        tok.next(&t);
      }
    }
  }
  if (frames == 0 || objects == 0) {
    Q_REPORT(QERR_FAILURE, "Script %s: no frames or no objects", name);
    return false;
  }
  frameCount = frames;
  AllocateTracks(objects);
  // One mark for each frame and object, stored frame by frame. It tells keys that were read from
  // keys that still need filling in.
  std::vector<uint8_t> given(size_t(frames) * objects, 0);

  Tokens tok{text};
  std::string_view t;
  int frame = -1, object = -1;
  bool ok = true;
  while (ok && tok.next(&t)) {
    if (startsWith(t, "Frame")) {
      ++frame;
      object = -1;
      tok.next(&t);
      continue;
    }
    if (!startsWith(t, "Object")) continue;
    // Objects are matched to tracks by their position in the frame and not by name. An object
    // ahead of the first frame is refused by the same test.
    if (frame < 0 || ++object >= int(trackCount)) {
      Q_REPORT(QERR_FAILURE, "Script %s: frame %d has more objects than the first", name, frame);
      ok = false;
      break;
    }
    std::string_view objName;
    if (!tok.next(&objName)) {
      ok = false;
      break;
    }
    CQSITrack* track = tracks[object];
    // Names are taken from the first frame only; in later frames the name is read and ignored.
    if (frame == 0) track->name = copyName(objName);
    bool scaling = false, rotation = false, translation = false;
    // The three blocks may come in any order with other words between them, and each is taken
    // once. Scaling must be present with three numbers, but its values are not kept.
    while (!(scaling && rotation && translation)) {
      if (!tok.next(&t)) {
        Q_REPORT(QERR_FAILURE, "Script %s: the text ends inside object %.*s", name, int(objName.size()),
                 objName.data());
        ok = false;
        break;
      }
      float v[3];
      if (!scaling && startsWith(t, "Scaling")) {
        scaling = tok.number(&v[0]) && tok.number(&v[1]) && tok.number(&v[2]);
        if (!scaling) ok = false;
      } else if (!rotation && startsWith(t, "Rotation")) {
        rotation = tok.number(&v[0]) && tok.number(&v[1]) && tok.number(&v[2]);
        if (rotation)
          track->rotation[frame] = eulerToKey(v[0], v[1], v[2]);
        else
          ok = false;
      } else if (!translation && startsWith(t, "Translation")) {
        translation = tok.number(&v[0]) && tok.number(&v[1]) && tok.number(&v[2]);
        if (translation)
          track->translation[frame] = {v[0], v[1], v[2]};
        else
          ok = false;
      }
      if (!ok) break;
    }
    if (ok) given[size_t(frame) * objects + size_t(object)] = 1;
  }
  if (!ok) {
    FreeTracks();
    return false;
  }
  // A frame that lists fewer objects keeps the previous frame's keys for the others.
  for (uint32_t j = 1; j < frames; ++j)
    for (uint32_t o = 0; o < objects; ++o)
      if (!given[size_t(j) * objects + o]) {
        tracks[o]->translation[j] = tracks[o]->translation[j - 1];
        tracks[o]->rotation[j] = tracks[o]->rotation[j - 1];
      }
  for (uint32_t o = 0; o < objects; ++o) {
    // The first pass can count an Object keyword that the second swallows as a stray word inside
    // an unfinished object. Such a track is never named, so it gets an empty name here.
    if (!tracks[o]->name) tracks[o]->name = copyName("");
    // Key F repeats key 0, so the stretch after the last frame leads back to the start.
    tracks[o]->translation[frames] = tracks[o]->translation[0];
    tracks[o]->rotation[frames] = tracks[o]->rotation[0];
  }
  valid = 1;
  SetFrameRate(30.0f);
  return true;
}

void CQSIScript::SetLoopTime(float t) {
  if (!valid) return;
  // Written as a negation so that NaN is refused along with zero and negative times. The old
  // timing stays in force.
  if (!(t > 0)) {
    Q_REPORT(QERR_FAILURE, "CQSIScript::SetLoopTime( t=%.2f )", double(t));
    return;
  }
  loopTime = t;
  inverseLoopTime = 1.0f / t;
  // The four values describe one timing and must change together. With 10 frames and t = 2 a frame
  // lasts 0.2 s and the rate is 5.
  frameTime = t / float(frameCount);
  frameRate = float(frameCount) / t;
  lastTime = 0;
}

void CQSIScript::SetFrameRate(float fps) {
  if (!(fps > 0)) {
    Q_REPORT(QERR_FAILURE, "CQSIScript::SetLoopTime( t=%.2f )", 0.0);
    return;
  }
  SetLoopTime(float(frameCount) / fps);
}

void CQSIScript::SetTime(float t, bool force) {
  // The key pair is kept while t stays the same, which makes sampling many tracks at one moment
  // cheap. After changing looping or timeScale directly, pass force to map the same t again.
  if (t == lastTime && !force) return;
  lastTime = t;
  const float s = t * timeScale;
  // A time or scale from a damaged file that is not finite counts as the start.
  if (s == 0 || !std::isfinite(s / loopTime) || !(loopTime > 0) || frameCount == 0) {
    phase = fraction = 0;
    keyA = 0;
    keyB = frameCount ? 1 : 0;
    return;
  }
  const float q = s / loopTime;
  // At its exact end a script that does not loop holds its last frame: with 10 frames the keys are
  // 9 and 10 with fraction 0, so only key 9 counts. The wrap below would send it back to the
  // start.
  if (!looping && s == loopTime) {
    phase = 1;
    fraction = 0;
    keyB = int32_t(frameCount);
    keyA = int32_t(frameCount) - 1;
    return;
  }
  // floor wraps negative times as well: q = -0.25 gives p = 0.75.
  const float p = q - std::floor(q);
  // Looping spans all F intervals, including the one back to the start; otherwise only the F - 1
  // between real frames count. Halfway through 10 frames f is 5 when looping and 4.5 when not.
  const float f = p * float(looping ? frameCount : frameCount - 1);
  keyA = std::clamp(int32_t(std::floor(f)), 0, int32_t(frameCount));
  keyB = std::clamp(int32_t(std::ceil(f)), 0, int32_t(frameCount));
  fraction = f - float(keyA);
  phase = p;
}

bool CQSIScript::SetFrameCount(uint32_t n) {
  if (n == 0) return false;
  if (n == frameCount) return true;
  const float loop = loopTime;
  const size_t keys = size_t(n) + 1;
  for (uint32_t i = 0; i < trackCount; ++i) {
    CQSITrack* tr = tracks[i];
    if (!tr) continue;
    timeScale = 1.0f;
    // The new keys are sampled through the getters, which apply the transform and the time scale.
    // Both are neutral first, so the stored keys are the plain ones.
    tr->transform = kIdentityMatrix;
    auto* tk = static_cast<qVec3*>(std::calloc(keys, sizeof(qVec3)));
    auto* rk = static_cast<qQuat*>(std::malloc(keys * sizeof(qQuat)));
    qVec3* vk = tr->velocity ? static_cast<qVec3*>(std::calloc(keys, sizeof(qVec3))) : nullptr;
    float t = 0;
    // Samples n evenly spaced times over the old loop. From 10 to 20 frames over 1 s, new key 3 is
    // taken at 0.15 s, halfway between old keys 1 and 2.
    for (uint32_t k = 0; k < n; ++k) {
      tr->GetTranslation(t, &tk[k]);
      tr->GetRotation(t, &rk[k]);
      if (vk) tr->GetVelocity(t, &vk[k]);
      t += loop / float(n);
    }
    tk[n] = tk[0];
    rk[n] = rk[0];
    if (vk) vk[n] = vk[0];
    // Freed only after sampling, since the getters read the old arrays. Borrowed arrays are left
    // to the script that owns them.
    if (tr->ownsKeys) {
      std::free(tr->translation);
      std::free(tr->rotation);
      std::free(tr->velocity);
    }
    tr->translation = tk;
    tr->rotation = rk;
    tr->velocity = vk;
    if (!tr->ownsKeys) {
      // ownsKeys also covers the name, so a borrowed name must be copied before the flag is set.
      // Otherwise the destructor would free another script's name.
      tr->name = copyName(tr->name ? tr->name : "");
      tr->ownsKeys = 1;
    }
  }
  // Changed only after the last track: SetTime maps times with the old count for as long as old
  // keys are being sampled.
  frameCount = n;
  SetLoopTime(loop);
  return true;
}

CQSITrack* CQSIScript::FindTrack(const char* trackName, bool exact) {
  if (!trackName) return nullptr;
  const size_t len = std::strlen(trackName);
  for (uint32_t i = 0; i < trackCount; ++i) {
    CQSITrack* t = tracks[i];
    if (!t || !t->name) continue;
    // Case is ignored both ways. Without exact, trackName need only be the start of the track's
    // name and the first match in track order wins.
    if (exact ? strcasecmp(t->name, trackName) == 0 : strncasecmp(t->name, trackName, len) == 0) {
      // A lookup is what protects a track from FreeUnusedTracks, so find the needed tracks before
      // calling it.
      t->used = 1;
      return t;
    }
  }
  return nullptr;
}

int CQSIScript::FreeUnusedTracks() {
  for (uint32_t i = 0; i < trackCount; ++i)
    if (tracks[i] && !tracks[i]->used) {
      delete tracks[i];
      // The slot stays and becomes null, so the other tracks keep their indices. The return value
      // is the number of slots, empty ones included.
      tracks[i] = nullptr;
    }
  return int(trackCount);
}

bool CQSIScript::ComputeVelocity(CQSITrack* t) {
  if (!t) return false;
  if (t->velocity || frameCount < 2) return true;
  const uint32_t F = frameCount;
  auto* v = static_cast<qVec3*>(std::calloc(size_t(F) + 1, sizeof(qVec3)));
  qVec3 prev = {0, 0, 0};
  for (uint32_t i = 0; i < F; ++i) {
    const qVec3& p = t->translation[i];
    // Each velocity is the step from the previous key times the frame rate: a step of -1 at 30
    // frames per second gives -30.
    v[i] = {frameRate * (p.x - prev.x), frameRate * (p.y - prev.y), frameRate * (p.z - prev.z)};
    prev = p;
  }
  // Key 0 has no previous key, so its first value is only a difference from the origin. The mean
  // of its neighbours, the last frame and key 1, replaces it and keeps the loop smooth.
  v[0] = lerp(v[F - 1], v[1], 0.5f);
  v[F] = v[0];
  t->velocity = v;
  return true;
}

bool CQSIScript::FreeVelocity(CQSITrack* t) {
  if (!t) return false;
  // Borrowed velocities are only forgotten, as the script that owns them still uses them.
  if (t->ownsKeys) std::free(t->velocity);
  t->velocity = nullptr;
  return true;
}

// ---- start frame, mirroring and swapping ---------------------------------------------------------

namespace {

template <typename T>
void rotateKeys(T* keys, uint32_t frames, uint32_t a) {
  if (!keys) return;
  // Works from a copy because the keys are overwritten in place. With 5 frames and a = 2, key 0
  // takes old key 2 and key 3 takes old key 0. The closing key is left out of the rotation and
  // rewritten afterwards.
  std::vector<T> old(keys, keys + frames);
  for (uint32_t k = 0; k < frames; ++k) keys[k] = old[(k + a) % frames];
  keys[frames] = keys[0];
}

}  // namespace

bool CQSIScript::SetStartFrame(uint32_t a) {
  if (a == 0) return true;
  if (a >= frameCount) return false;
  for (uint32_t i = 0; i < trackCount; ++i) {
    CQSITrack* t = tracks[i];
    if (!t) continue;
    rotateKeys(t->translation, frameCount, a);
    rotateKeys(t->rotation, frameCount, a);
    rotateKeys(t->velocity, frameCount, a);
  }
  return true;
}

void CQSITrack::Mirror(uint32_t lastKey) {
  if (!owner || !translation || !rotation) return;
  // lastKey is inclusive and limited to frameCount, the index of the closing key. Pass at least
  // frameCount to keep that key equal to key 0.
  const uint32_t last = std::min(lastKey, owner->frameCount);
  for (uint32_t k = 0; k <= last; ++k) {
    translation[k].x = -translation[k].x;
    qVec3 e;
    qQuatToEuler(&rotation[k], &e);
    qQuatFromEuler(&rotation[k], -e.y, e.x, -e.z);
  }
}

void CQSITrack::SwapKeys(CQSITrack* other) {
  // Both tracks must own their keys or both must borrow them, since the flag stays behind while
  // the pointers move. Name, owner and the used mark also stay with their track.
  if (!other || other == this || other->ownsKeys != ownsKeys) return;
  std::swap(translation, other->translation);
  std::swap(velocity, other->velocity);
  std::swap(rotation, other->rotation);
  std::swap(hasTransform, other->hasTransform);
  std::swap(transform, other->transform);
}
