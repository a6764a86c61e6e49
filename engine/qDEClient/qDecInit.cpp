// The deformable-terrain client's start and stop: the configuration file, the materials it
// names, the feature list with its save client, and the crater hook.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/plSeed.h"
#include "qDecLocal.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRandom.h"
#include "qReader.h"
#include "qSave.h"

namespace {

constexpr const char* kSource = "qDEClient\\qdec_init";
constexpr const char* kFile = "declient.qrd";

// The state is built on the first call, so it already holds the built-in request defaults when it
// is used before qDecInit.
QDecState& fresh() {
  static QDecState s = [] {
    QDecState t;
    qDecBuiltInDefaults(&t.craterDefaults, &t.quicksandDefaults);
    return t;
  }();
  return s;
}
// Kept outside QDecState so that the reset in qDecShutdown, which qDecInit runs first, does not
// undo the caller's choice.
int gSaveEnabled = 1;

// Textures the configuration added to the directory, loaded once it has been read.
std::vector<TextureEntry*> gAdded;

// ---- reading the configuration ---------------------------------------------------------------

const char* stringOf(const qRdrValue* v) {
  // Items of a reader list are counted from 1, so list[1] is the first. A bare string and a list
  // that starts with a string give the same result; anything else gives null.
  if (!v) return nullptr;
  if (v->type == Q_RDR_STRING) return v->s;
  if (v->type == Q_RDR_LIST && qRdrItemCount(v) >= 1 && v->list[1].type == Q_RDR_STRING) return v->list[1].s;
  return nullptr;
}

// POINTS, SLOPE, DEPTH and RADIUS of a section; values a request could not be built with are
// reported and the default kept.
void readShape(const qRdrValue* section, const char* name, int32_t* points, float* slope, float* depth, float* radius) {
  int p = 0;
  if (qRdrGetInt(section, "POINTS", &p)) {
    if (p >= QDEC_MIN_RIM_POINTS && p <= QDEC_MAX_RIM_POINTS)
      *points = p;
    else
      qErrReport(0x100, kSource, __LINE__, "%s: %s: POINTS %d ignored (%d to %d)", kFile, name, p, QDEC_MIN_RIM_POINTS,
                 QDEC_MAX_RIM_POINTS);
  }
  float v = 0.0f;
  if (qRdrGetFloat(section, "SLOPE", &v)) {
    // A slope may be negative or zero; just infinities and NaN are refused.
    if (std::isfinite(v))
      *slope = v;
    else
      qErrReport(0x100, kSource, __LINE__, "%s: %s: SLOPE ignored", kFile, name);
  }
  if (qRdrGetFloat(section, "DEPTH", &v)) {
    if (std::isfinite(v) && v >= 0.0f && v <= QDEC_MAX_DEPTH)
      *depth = v;
    else
      qErrReport(0x100, kSource, __LINE__, "%s: %s: DEPTH %g ignored", kFile, name, static_cast<double>(v));
  }
  if (qRdrGetFloat(section, "RADIUS", &v)) {
    // Zero is refused here though DEPTH allows it, because the builders divide by 2 * radius for
    // their texture scale.
    if (std::isfinite(v) && v > 0.0f && v <= 1.0e5f)
      *radius = v;
    else
      qErrReport(0x100, kSource, __LINE__, "%s: %s: RADIUS %g ignored", kFile, name, static_cast<double>(v));
  }
}

QEffAnimation* animationNamed(const char* name) { return name ? qEffAnimFind(name) : nullptr; }

// Needs textures[0] to exist already: it is the fallback that qDecMakeCrater uses when no later
// entry's key matches the ground.
void readCrater(QDecState& s, const qRdrValue* crater) {
  QDecCraterRequest& d = s.craterDefaults;
  readShape(crater, "CRATER", &d.points, &d.slope, &d.depth, &d.radius);
  if (const char* name = stringOf(qRdrFind(crater, "DEFAULT_TEXTURE")))
    s.textures[0].material = qDecMaterialForTexture(name);
  // Read before the TEXTURE_ANIM table because entries that name no animation of their own take
  // this one.
  QEffAnimation* const defaultAnimation = animationNamed(stringOf(qRdrFind(crater, "DEFAULT_ANIM")));
  s.textures[0].animation = defaultAnimation;
  const qRdrValue* list = qRdrFind(crater, "TEXTURE_ANIM");
  if (!list || list->type != Q_RDR_LIST) return;
  const int n = qRdrItemCount(list);
  // Items come in pairs of ground texture and crater description. With n = 5 the pairs are (1, 2)
  // and (3, 4), and the fifth item, having no partner, is passed over without a report.
  for (int i = 1; i + 1 <= n; i += 2) {
    const char* ground = list->list[i].type == Q_RDR_STRING ? list->list[i].s : nullptr;
    const qRdrValue& pair = list->list[i + 1];
    const char* craterName = stringOf(&pair);
    if (!ground || !craterName) {
      qErrReport(0x100, kSource, __LINE__, "%s: CRATER: TEXTURE_ANIM entry %d ignored", kFile, (i + 1) / 2);
      continue;
    }
    const char* animName = pair.type == Q_RDR_LIST && qRdrItemCount(&pair) >= 2 && pair.list[2].type == Q_RDR_STRING
                               ? pair.list[2].s
                               : nullptr;
    QDecTextureAnim e{};
    e.key = qDecMaterialKey(qDecMaterialForTexture(ground));
    e.material = qDecMaterialForTexture(craterName);
    // A name that is given but not found leaves the entry without animation; the default stands in
    // just for a missing name.
    e.animation = animName ? animationNamed(animName) : defaultAnimation;
    s.textures.push_back(e);
  }
}

// Reads the shape defaults and the frame names, then makes one material for the quicksand's
// surface and one for its bank.
void readQuicksand(QDecState& s, const qRdrValue* section) {
  QDecQuicksandRequest& d = s.quicksandDefaults;
  readShape(section, "QUICK_SAND", &d.points, &d.slope, &d.depth, &d.radius);
  float speed = 0.0f;
  const qRdrValue* list = qRdrFind(section, "DEFAULT_TEXTURE");
  if (list && list->type == Q_RDR_LIST) {
    const int n = qRdrItemCount(list);
    for (int i = 1; i <= n; ++i) {
      const qRdrValue& v = list->list[i];
      // A number counts as the speed just in first place, while strings are frame names wherever
      // they stand: 0.5, "a", "b" gives speed 0.5 and two frames. Numbers further on are ignored.
      if (i == 1 && v.type == Q_RDR_INT) speed = static_cast<float>(v.i);
      if (i == 1 && v.type == Q_RDR_FLOAT) speed = v.f;
      if (v.type == Q_RDR_STRING) s.quicksandNames.emplace_back(v.s);
    }
  } else if (const char* one = stringOf(list)) {
    s.quicksandNames.emplace_back(one);
  }
  if (!std::isfinite(speed) || speed < 0.0f) speed = 0.0f;
  s.quicksandNames.resize(std::min<size_t>(s.quicksandNames.size(), 256));
  if (s.quicksandNames.empty()) {
    qErrReport(0x100, kSource, __LINE__, "Quick sand will NOT be textured");
  } else {
    std::vector<TextureEntry*> frames;
    for (const std::string& name : s.quicksandNames) {
      TextureEntry* t = qImgFindTexture(name.c_str());
      if (!t) {
        t = TextureAdd(name.c_str());
        if (t && t != qImgGetDefaultTexture()) gAdded.push_back(t);
      }
      frames.push_back(t);
    }
    // One template serves two separate materials, because they are then set apart: the surface
    // gets the frame cycle and soil 3, the bank stays on the first frame with soil 0.
    Material t{};
    MatlNew(&t);
    t.flags |= QMATL_TEXTURED;
    t.texture = frames[0];
    Material* surface = gModMatlNew(&t);
    // With a single name there is nothing to cycle, so the speed goes unused.
    if (surface && frames.size() > 1) {
      gModMatlMakeCycled(surface, static_cast<int>(frames.size()));
      SetCycleTextureSpeed(surface, speed);
      SetCycleTextureLoop(surface, 1);
      for (TextureEntry* f : frames) gModMatlAddCycleFrame(surface, f);
    }
    if (surface) {
      gModMatlSetSoil(surface, 3);
      surface->flags |= QMATL_PERMANENT;
    }
    Material* bank = gModMatlNew(&t);
    if (bank) {
      gModMatlSetSoil(bank, 0);
      bank->flags |= QMATL_PERMANENT;
    }
    s.quicksandSurface = surface;
    s.quicksandBank = bank;
  }
  // Set even when no texture was named: qDecMakeQuicksand refuses to work without this flag, but
  // falls back to plain colours when the materials are null.
  s.quicksandConfigured = true;
}

}  // namespace

// ---- save client --------------------------------------------------------------------------------

void qDecSaveCallback(qSaveContext* context, void*) {
  uint8_t bytes[QDEC_FEATURE_SIZE];
  // The dummy goes first, even with no features to save, because loading it clears the present
  // features before the saved ones are rebuilt.
  QDecFeature dummy{};
  dummy.dummy = 1;
  qDecPackFeature(&dummy, bytes);
  qSaveWriteItem(context, "Dummy", bytes, QDEC_FEATURE_SIZE);
  int craters = 0, sands = 0;
  for (const QDecFeature& f : qDecState().features) {
    // Each kind has its own counter, so a crater, a quicksand and a crater become Crater0, QSand0
    // and Crater1.
    char name[32];
    if (f.kind == QDEC_KIND_CRATER)
      std::snprintf(name, sizeof name, "Crater%d", craters++);
    else
      std::snprintf(name, sizeof name, "QSand%d", sands++);
    QDecFeature copy = f;
    copy.dummy = 0;
    qDecPackFeature(&copy, bytes);
    qSaveWriteItem(context, name, bytes, QDEC_FEATURE_SIZE);
  }
}

// The packed record decides what is done; the item's name serves just for the error report.
void qDecLoadCallback(qSaveContext*, const char* item, void* data, uint32_t size, void*) {
  QDecFeature f{};
  if (qDecUnpackFeature(data, size, &f) != 0) {
    qErrReport(0x100, kSource, __LINE__, "qDEClient: item %s refused", item ? item : "?");
    return;
  }
  if (f.dummy) {
    // Removing the features restores the ground but leaves their records, so those are cleared
    // separately. Each feature rebuilt afterwards adds its own record again.
    qDecRemoveAllFeatures();
    qDecClearFeatureRecords();
    qDecState().modified.clear();
  } else if (f.kind == QDEC_KIND_CRATER) {
    // Rebuilt without starting the animation and without asking the crater hook.
    qDecMakeCrater(&f.request.crater, 0);
  } else {
    qDecMakeQuicksand(&f.request.quicksand);
  }
}

QDecState& qDecState() { return fresh(); }

// Compares addresses without reading through the pointer, so a node's owner of unknown type can be
// tested before it is cast to QDecWork.
bool qDecIsWork(const void* owner) {
  if (!owner) return false;
  const std::vector<QDecWork*>& w = qDecState().works;
  return std::find(w.begin(), w.end(), owner) != w.end();
}

// A record that is not in the list is left alone. Records that were never committed are deleted
// directly by their builder.
void qDecFreeWork(QDecWork* work) {
  std::vector<QDecWork*>& w = qDecState().works;
  auto it = std::find(w.begin(), w.end(), work);
  if (it == w.end()) return;
  w.erase(it);
  delete work;
}

// Read when qDecInit runs, so set it before that call; a later change does not withdraw a
// registration already made.
int qDecSetSaveRegistry(int flag) {
  gSaveEnabled = flag;
  return 0;
}

void qDecSetWorld(gw_node* node) { qDecState().world = node; }
gw_node* qDecGetWorld() { return qDecState().world; }
int qDecQuicksandConfigured() { return qDecState().quicksandConfigured ? 1 : 0; }

// Finds or makes the material of a named texture. A texture new to the directory is just queued in
// gAdded here; qDecInit loads it after the whole configuration is read.
Material* qDecMaterialForTexture(const char* name) {
  if (!name || !*name) return nullptr;
  TextureEntry* texture = qImgFindTexture(name);
  Material* m = nullptr;
  if (texture) {
    m = gModMatlFindByTexture(texture);
  } else {
    texture = TextureAdd(name);
    if (texture && texture != qImgGetDefaultTexture() &&
        std::find(gAdded.begin(), gAdded.end(), texture) == gAdded.end())
      gAdded.push_back(texture);
  }
  if (!m && texture) {
    Material t{};
    MatlNew(&t);
    t.flags |= QMATL_TEXTURED;
    t.texture = texture;
    m = gModMatlGet(&t);
  }
  // This also marks a material that existed before and was found by its texture.
  if (m) m->flags |= QMATL_PERMANENT;
  return m;
}

int qDecInit(gw_node* world) {
  if (!world) {
    qErrReport(0x200, kSource, __LINE__, "Failed to DEClient: world node is NULL.");
    return -1;
  }
  // Must come before the world and textures are set, since it resets the whole state. A missing
  // file is not a failure: the built-in defaults stay and quicksand remains unconfigured.
  qDecShutdown();
  QDecState& s = qDecState();
  s.world = world;
  s.textures.assign(1, QDecTextureAnim{});
  qSRand(plTimeRandomSeed());
  gAdded.clear();
  qRdrValue* tree = qRdrOpen(kFile, nullptr, 0);
  if (!tree) {
    qErrReport(0x100, kSource, __LINE__, "Failed to read (%s), using defaults", kFile);
  } else {
    if (const qRdrValue* crater = qRdrFind(tree, "CRATER"); crater && crater->type == Q_RDR_LIST) readCrater(s, crater);
    if (const qRdrValue* sand = qRdrFind(tree, "QUICK_SAND"); sand && sand->type == Q_RDR_LIST) readQuicksand(s, sand);
    for (TextureEntry* t : gAdded) qImgLoadTexture(t, 0);
    gAdded.clear();
    qRdrFree(tree);
  }
  if (gSaveEnabled) qSaveRegisterClient("qDEClient", qDecSaveCallback, qDecLoadCallback, 1000, nullptr);
  return 0;
}

// Frees the working records but touches neither nodes nor ground, and forgets which nodes were
// cut. To restore the ground, call qDecRemoveAllFeatures first.
int qDecShutdown() {
  QDecState& s = qDecState();
  for (QDecWork* w : s.works) delete w;
  // The hook outlives the reset, so one set before qDecInit still applies afterwards.
  const QDecCraterHook hook = s.hook;
  s = QDecState{};
  s.hook = hook;
  qDecBuiltInDefaults(&s.craterDefaults, &s.quicksandDefaults);
  s.textures.assign(1, QDecTextureAnim{});
  gAdded.clear();
  return 0;
}

// Returns the previous hook so that the caller can put it back; null turns the check off.
QDecCraterHook qDecSetCraterHook(QDecCraterHook hook) {
  const QDecCraterHook old = qDecState().hook;
  qDecState().hook = hook;
  return old;
}

// A hook that returns 0 vetoes the crater, and the caller gets the same -1 as for a failed build.
int qDecMakeCraterChecked(const QDecCraterRequest* request) {
  if (!request) return -1;
  if (QDecCraterHook hook = qDecState().hook; hook && hook(request) == 0) return -1;
  return qDecMakeCrater(request, 1);
}

void qDecForEachFeature(void (*crater)(const QDecCraterRequest*), void (*quicksand)(const QDecQuicksandRequest*)) {
  // A copy: the functions may make or remove features.
  const std::vector<QDecFeature> list = qDecState().features;
  for (const QDecFeature& f : list) {
    if (f.kind == QDEC_KIND_CRATER && crater) crater(&f.request.crater);
    if (f.kind == QDEC_KIND_QUICKSAND && quicksand) quicksand(&f.request.quicksand);
  }
}

// Drops just the records; the nodes, the cut ground and the working records stay.
int qDecClearFeatureRecords() {
  qDecState().features.clear();
  return 0;
}

// Adds a record without building anything, so it is counted and saved like a built feature. The
// kind decides how the request is cast and must match its real type.
int qDecAddFeatureRecord(int kind, const void* request) {
  if (!request || (kind != QDEC_KIND_CRATER && kind != QDEC_KIND_QUICKSAND)) return -1;
  QDecFeature f{};
  f.kind = static_cast<uint32_t>(kind);
  if (kind == QDEC_KIND_CRATER)
    f.request.crater = *static_cast<const QDecCraterRequest*>(request);
  else
    f.request.quicksand = *static_cast<const QDecQuicksandRequest*>(request);
  qDecState().features.push_back(f);
  return 0;
}

int qDecFeatureCount() { return static_cast<int>(qDecState().features.size()); }
// The pointer leads into the list itself, so do not keep it once features are added or cleared.
const QDecFeature* qDecFeatureAt(int index) {
  const std::vector<QDecFeature>& f = qDecState().features;
  return index >= 0 && index < static_cast<int>(f.size()) ? &f[static_cast<size_t>(index)] : nullptr;
}
