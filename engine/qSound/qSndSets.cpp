// The sound configuration (sounds.qrd, two layouts) and the sound sets with their banks.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/plCore.h"
#include "qArchive.h"
#include "qSndLocal.h"

namespace {

// Turns the parsed sound configuration into sound sets, then loads, searches, unloads and frees
// them. qSndReadConfig1 and qSndReadConfig2 read the shared settings first, because sounds copy
// the default formats, and then build the sets of their layout into gSets. Building a set records
// names and settings; loadSet fills the buffers later, from a bank when banks are on and then from
// loose files for what is still missing. Sound lookups by name walk gSets, see only sounds that
// have a buffer, and fall back to the groups. qSndFreeAllSets unloads every set before it frees
// the first.
constexpr const char* kBanks[3] = {"soundsH.qbd", "soundsM.qbd", "soundsL.qbd"};

// Owns the sets, in the order they were read. That order decides which of two equal names is found
// and which sets a SUB_SET can refer to.
std::vector<QSndSet*> gSets;
// Indexed high, medium, low, like kBanks. Only the three numbers are used; the file pointer stays
// null.
QSndFormat gDefaults[3];

const char* cfgName() { return gSnd.configName.empty() ? "sounds.qrd" : gSnd.configName.c_str(); }

// Items count from 1 and list[0].i is one more than the last index: a value of 4 there allows 1 to
// 3. A bad index, a null or a value that is no list gives null, which isString and number both
// accept.
const qRdrValue* item(const qRdrValue* list, int i) {
  return (list && list->type == Q_RDR_LIST && i >= 1 && i < list->list[0].i) ? &list->list[i] : nullptr;
}

bool isString(const qRdrValue* v, const char* text = nullptr) {
  return v && v->type == Q_RDR_STRING && v->s && (!text || std::strcmp(v->s, text) == 0);
}

// Takes integers as well as floats. On failure *out is not written, so callers must test the
// result before using it.
bool number(const qRdrValue* v, float* out) {
  if (!v) return false;
  if (v->type == Q_RDR_FLOAT) return *out = v->f, true;
  if (v->type == Q_RDR_INT) return *out = static_cast<float>(v->i), true;
  return false;
}

// The item after the key among items start.. of one list (no descent); null when absent.
const qRdrValue* after(const qRdrValue* list, const char* key, int start) {
  // Stops before the last item, since a key there has no value after it. If a key is repeated, the
  // first one counts.
  for (int i = start; i < qRdrItemCount(list); ++i)
    if (isString(item(list, i), key)) return item(list, i + 1);
  return nullptr;
}

bool hasKey(const qRdrValue* list, const char* key, int start) {
  // Includes the last item, unlike after(), because a bare flag needs no value.
  for (int i = start; i <= qRdrItemCount(list); ++i)
    if (isString(item(list, i), key)) return true;
  return false;
}

void readFormat(const qRdrValue* v, QSndFormat* f) {
  if (!v || v->type != Q_RDR_LIST || qRdrItemCount(v) < 3) return;
  // Seeded with the current numbers, so anything qRdrToInt3 does not write keeps its old value.
  int n[3] = {f->rate, f->bits, f->channels};
  qRdrToInt3(v, n);
  f->rate = n[0], f->bits = n[1], f->channels = n[2];
}

// Overwrites the format file pointers without freeing them, so it has to run on a zeroed record
// and before readQuality stores a file name.
void setDefaults(QSndSound* s) {
  s->kind = 0;
  s->queueDelay = 5.0f;
  s->volume = 1.0f;
  s->rangeMin = 50.0f;
  s->rangeMax = 400.0f;
  s->frequencyMax = 90000.0f;
  s->frequencyMin = 20000.0f;
  s->distanceScale = 1.0f;
  s->high = {nullptr, gDefaults[0].rate, gDefaults[0].bits, gDefaults[0].channels};
  s->medium = {nullptr, gDefaults[1].rate, gDefaults[1].bits, gDefaults[1].channels};
  s->low = {nullptr, gDefaults[2].rate, gDefaults[2].bits, gDefaults[2].channels};
}

// Has to run before readSets: setDefaults copies gDefaults as each sound is read, so a later
// change would not reach it.
void readCommon() {
  const qRdrValue* cfg = gSnd.config;
  qCdOpen(qRdrFind(cfg, "CD_TRACKS"));
  if (const char* path = qRdrGetString(cfg, "SOUND_PATH")) {
    if (!gSnd.soundPath) gSnd.soundPath = qPathListCreate(nullptr);
    qPathListAdd(gSnd.soundPath, path);
  }
  // Set again on each read, so numbers from an earlier configuration do not carry over into keys
  // that this one leaves out.
  gDefaults[0] = {nullptr, 44100, 16, 2};
  gDefaults[1] = {nullptr, 22050, 16, 1};
  gDefaults[2] = {nullptr, 11025, 8, 1};
  readFormat(qRdrFind(cfg, "HIGH_DEFAULT"), &gDefaults[0]);
  readFormat(qRdrFind(cfg, "MEDIUM_DEFAULT"), &gDefaults[1]);
  readFormat(qRdrFind(cfg, "LOW_DEFAULT"), &gDefaults[2]);
  float speed;
  if (number(qRdrFind(cfg, "SPEED_OF_SOUND"), &speed)) qSndSetSpeedOfSound(speed);
}

// Name and file of a definition; false (reported) when either is missing.
bool nameAndFile(const qRdrValue* def, QSndSound* s, const char* set) {
  const qRdrValue* name = item(def, 1);
  const qRdrValue* file = item(def, 2);
  if (!isString(name) || !isString(file)) {
    Q_REPORT(QERR_WARNING, "%s: a sound of set %s has no name and file; skipped", cfgName(), set);
    return false;
  }
  // The name is stored only once both strings are known to exist; readSets takes a non-null name
  // as the sign of a usable definition.
  s->name = strdup(name->s);
  s->fileName = strdup(file->s);
  return true;
}

void readSound1(const qRdrValue* def, QSndSound* s, const char* set) {
  setDefaults(s);
  s->queueDelay = 0.0f;
  s->distanceScale = 0.0f;
  if (!nameAndFile(def, s, set)) return;
  const int n = qRdrItemCount(def);
  // Fields go by position, and the optional volume shifts the rest by one. For ( a a.wav 0.5 TRUE
  // FALSE TRUE 10 200 ) at becomes 4, items 4 to 6 switch on looped and purgeable, and n is 8,
  // equal to at + 4, so 10 and 200 become the range.
  int at = 3;
  float v;
  if (number(item(def, 3), &v)) {
    s->volume = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    at = 4;
  }
  if (isString(item(def, at), "TRUE")) s->flags |= Q_SND_LOOPED;
  if (isString(item(def, at + 1), "TRUE")) s->flags |= Q_SND_3D;
  if (isString(item(def, at + 2), "TRUE")) s->flags |= Q_SND_PURGEABLE;
  float lo, hi;
  // The range counts only when the definition ends exactly after it and both values are numbers;
  // otherwise 50 to 400 stays.
  if (n == at + 4 && number(item(def, at + 3), &lo) && number(item(def, at + 4), &hi)) {
    s->rangeMin = lo;
    s->rangeMax = hi;
  }
}

// A string names a separate file for this quality and zeroes its numbers; a list changes the
// numbers and leaves no file. Without the key the defaults stay.
void readQuality(const qRdrValue* def, const char* key, QSndFormat* f) {
  const qRdrValue* v = after(def, key, 3);
  if (isString(v)) {
    *f = {strdup(v->s), 0, 0, 0};
  } else if (v && v->type == Q_RDR_LIST) {
    f->file = nullptr;
    readFormat(v, f);
  }
}

// Keywords may come in any order after the name and file, which is why the searches start at item
// 3.
void readSound2(const qRdrValue* def, QSndSound* s, const char* set, QSndConfigFn callback) {
  setDefaults(s);
  if (!nameAndFile(def, s, set)) return;
  struct {
    const char* key;
    uint32_t flag;
  } const flags[] = {{"3D", Q_SND_3D},
                     {"LOOPED", Q_SND_LOOPED},
                     {"FREQUENCY", Q_SND_FREQUENCY},
                     {"HARDWARE", Q_SND_HARDWARE},
                     {"PURGEABLE", Q_SND_PURGEABLE},
                     {"VOICE", Q_SND_VOICE}};
  for (const auto& f : flags)
    if (hasKey(def, f.key, 3)) s->flags |= f.flag;
  if (hasKey(def, "QUEUE", 3)) {
    const qRdrValue* q = after(def, "QUEUE", 3);
    // QUEUE as the last item yields null here and gets the warning. An empty list does queue the
    // sound, with the default delay of 5.
    if (q && q->type == Q_RDR_LIST) {
      s->flags |= Q_SND_QUEUE;
      float d;
      if (qRdrItemCount(q) >= 1) {
        if (number(item(q, 1), &d))
          s->queueDelay = d;
        else
          Q_REPORT(QERR_WARNING, "%s: sound %s: the QUEUE delay is not a number", cfgName(), s->name);
      }
    } else {
      Q_REPORT(QERR_WARNING, "%s: sound %s: QUEUE needs a list ( delay ); not queued", cfgName(), s->name);
    }
  }
  float v;
  if (number(after(def, "VOLUME", 3), &v)) s->volume = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  if (number(after(def, "A3DDIST", 3), &v)) s->distanceScale = v;
  const qRdrValue* range = after(def, "RANGE", 3);
  if (range && range->type == Q_RDR_LIST) {
    float lo, hi;
    if (number(item(range, 1), &lo) && number(item(range, 2), &hi)) {
      s->rangeMin = lo;
      s->rangeMax = hi;
    }
    // A RANGE list makes the sound 3D without the 3D key, even if its two values are not numbers
    // and the default range stays.
    s->flags |= Q_SND_3D;
  }
  readQuality(def, "HIGH", &s->high);
  readQuality(def, "MED", &s->medium);
  readQuality(def, "LOW", &s->low);
  // Called last, so the callback sees the finished sound next to its raw definition. Skipped
  // definitions return earlier and never reach it.
  if (callback) s->userData = callback(s, def);
}

bool inList(const qRdrValue* names, const char* name) {
  for (int i = 1; i <= qRdrItemCount(names); ++i)
    if (isString(item(names, i), name)) return true;
  return false;
}

// Reads SETS: pairs of a name and a set list.
void readSets(int syntax, QSndConfigFn callback, const qRdrValue* demoSets) {
  const qRdrValue* sets = qRdrFind(gSnd.config, "SETS");
  if (!sets) return;
  if (sets->type != Q_RDR_LIST) {
    Q_REPORT(QERR_WARNING, "%s: SETS is not a list", cfgName());
    return;
  }
  const int n = qRdrItemCount(sets);
  // Steps over name and list pairs; an odd item at the end is ignored. In the warning below, i = 3
  // is reported as entry 2.
  for (int i = 1; i + 1 <= n; i += 2) {
    const qRdrValue* name = item(sets, i);
    const qRdrValue* body = item(sets, i + 1);
    if (!isString(name) || !body || body->type != Q_RDR_LIST) {
      Q_REPORT(QERR_WARNING, "%s: SETS entry %d is not a name and a list; skipped", cfgName(), (i + 1) / 2);
      continue;
    }
    if (demoSets && !inList(demoSets, name->s)) continue;
    auto* set = static_cast<QSndSet*>(std::calloc(1, sizeof(QSndSet)));
    set->name = strdup(name->s);
    // Gathered first so that the sounds can be allocated once at full size. The array must not
    // move later, because firstVoice.sound and callers hold pointers into it.
    std::vector<const qRdrValue*> defs;
    const qRdrValue* subs = nullptr;
    for (int k = 1; k <= qRdrItemCount(body); ++k) {
      const qRdrValue* e = item(body, k);
      if (syntax == 2 && isString(e, "SUB_SET")) {
        subs = item(body, k + 1);
        ++k;
      } else if (e->type == Q_RDR_LIST) {
        defs.push_back(e);
      }
    }
    if (!defs.empty()) {
      set->sounds = static_cast<QSndSound*>(std::calloc(defs.size(), sizeof(QSndSound)));
      for (const qRdrValue* d : defs) {
        QSndSound* s = &set->sounds[set->soundCount];
        if (syntax == 1)
          readSound1(d, s, set->name);
        else
          readSound2(d, s, set->name, callback);
        // A rejected definition does not advance soundCount, so its slot is wiped and reused by
        // the next one. The sounds stay contiguous, with spare slots only at the end.
        if (s->name) {
          ++set->soundCount;
        } else {
          std::free(s->fileName);
          *s = QSndSound{};
        }
      }
    }
    if (subs && subs->type == Q_RDR_LIST && qRdrItemCount(subs) > 0) {
      set->subSetCount = qRdrItemCount(subs);
      set->subSets = static_cast<QSndSet**>(std::calloc(set->subSetCount, sizeof(QSndSet*)));
      for (int k = 0; k < set->subSetCount; ++k) {
        const qRdrValue* sn = item(subs, k + 1);
        // This set joins gSets only at the end of the loop, so the search finds earlier sets alone
        // and sub-sets cannot form a cycle. An unknown name leaves a null slot, which loadSet,
        // unloadSet and findIn tolerate.
        set->subSets[k] = isString(sn) ? qSndFindSet(sn->s) : nullptr;
        if (!set->subSets[k])
          Q_REPORT(QERR_WARNING, "%s: set %s: sub-set %s is not declared before it", cfgName(), set->name,
                   isString(sn) ? sn->s : "?");
      }
    }
    gSets.push_back(set);
  }
}

bool fileExists(const char* path) {
  std::error_code ec;
  // The error_code form returns false for a missing path instead of throwing.
  return std::filesystem::is_regular_file(plPathNative(path), ec);
}

void loadFromBank(QSndSet* set, CQArchive* bank) {
  for (int i = 0; i < set->soundCount; ++i) {
    QSndSound* s = &set->sounds[i];
    if (s->flags & Q_SND_LOADED) continue;
    QSndWave w;
    qSndWaveInit(&w, s->fileName);
    if (qSndWaveReadEntry(&w, bank) && qSndCreateBuffer(s, &w)) s->flags |= Q_SND_LOADED;
    qSndWaveFree(&w);
  }
}

// Returns 1 once the set has been gone through, even if some of its sounds could not be loaded,
// and 0 for a null or already loaded set.
int loadSet(QSndSet* set, int depth) {
  if (!set || set->loaded) return 0;
  if (gSnd.useBanks) {
    int lod = gSnd.soundLOD ? *gSnd.soundLOD : 0;
    int index = (lod >= 0 && lod <= 2) ? lod : 0;
    // Starts at the wanted level and wraps round: level 1 tries medium, low, then high. The first
    // bank that opens ends the search, even if it lacks some of the sounds.
    for (int tries = 0; tries < 3; ++tries) {
      const char* name = kBanks[index];
      const char* path = fileExists(name) ? name : qPathListFind(gSnd.soundPath, name);
      CQArchive bank;
      if (path && bank.Open(path)) {
        loadFromBank(set, &bank);
        bank.Close();
        break;
      }
      if (tries < 2) index = (index + 1) % 3;
    }
    // Follows the bank that was opened, not the level asked for. If none opened, index is still
    // the last one tried, which is 0 for level 1.
    qSndSetPlaybackFormat(index);
  }
  for (int i = 0; i < set->soundCount; ++i) {
    QSndSound* s = &set->sounds[i];
    // Sounds already filled from the bank are skipped, so a loose file only fills a gap and does
    // not override the bank.
    if (s->flags & Q_SND_LOADED) continue;
    const char* path = qPathListFind(gSnd.soundPath, s->fileName);
    if (!path) continue;
    QSndWave w;
    qSndWaveInit(&w, path);
    if (qSndWaveReadFile(&w) && qSndCreateBuffer(s, &w)) s->flags |= Q_SND_LOADED;
    qSndWaveFree(&w);
  }
  if (depth < 64)
    for (int i = 0; i < set->subSetCount; ++i) loadSet(set->subSets[i], depth + 1);
  set->loaded = 1;
  return 1;
}

void unloadSet(QSndSet* set, int depth) {
  if (!set) return;
  for (int i = 0; i < set->soundCount; ++i) {
    qSndCancelQueued(&set->sounds[i]);
    qSndReleaseSound(&set->sounds[i]);
  }
  if (depth < 64)
    for (int i = 0; i < set->subSetCount; ++i)
      if (set->subSets[i] && set->subSets[i]->loaded) unloadSet(set->subSets[i], depth + 1);
  std::free(set->subSets);
  set->subSets = nullptr;
  set->subSetCount = 0;
  set->loaded = 0;
}

// Searches depth first, the set's own sounds before its sub-sets. A sound without a buffer is
// passed over, so a loaded one of the same name further on can still be found.
QSndSound* findIn(QSndSet* set, const char* name, int depth) {
  if (!set) return nullptr;
  for (int i = 0; i < set->soundCount; ++i) {
    QSndSound* s = &set->sounds[i];
    if (s->firstVoice.buffer && std::strcmp(s->name, name) == 0) return s;
  }
  if (depth < 64)
    for (int i = 0; i < set->subSetCount; ++i)
      if (QSndSound* s = findIn(set->subSets[i], name, depth + 1)) return s;
  return nullptr;
}

}  // namespace

int qSndReadConfig1() {
  readCommon();
  readSets(1, nullptr, nullptr);
  qSndLoadGroups(qRdrFind(gSnd.config, "SOUND_GROUPS"), nullptr, nullptr);
  return 1;
}

int qSndReadConfig2(QSndConfigFn callback, int demo) {
  readCommon();
  const qRdrValue* pf = qRdrFind(gSnd.config, "PLAYBACK_FORMAT");
  const char* levels[3] = {"HIGH", "MED", "LOW"};
  for (int i = 0; i < 3; ++i) {
    const qRdrValue* v = after(pf, levels[i], 1);
    // A level without a full list of three keeps hasPlayback as it was.
    if (v && v->type == Q_RDR_LIST && qRdrItemCount(v) >= 3) {
      readFormat(v, &gSnd.playback[i]);
      gSnd.hasPlayback[i] = 1;
    }
  }
  const qRdrValue* demoSets = demo ? qRdrFind(gSnd.config, "DEMO_SETS") : nullptr;
  // With no usable DEMO_SETS list the filter is off, and a demo reads all sets.
  if (demoSets && demoSets->type != Q_RDR_LIST) demoSets = nullptr;
  readSets(2, callback, demoSets);
  qSndLoadGroups(qRdrFind(gSnd.config, "SOUND_GROUPS"), demo ? qRdrFind(gSnd.config, "DEMO_GROUPS") : nullptr,
                 callback);
  return 1;
}

// An unknown name and a set that is already loaded both give 0.
int qSndLoadSet(const char* name) { return loadSet(qSndFindSet(name), 0); }

int qSndUnloadSet(const char* name) {
  QSndSet* set = qSndFindSet(name);
  if (!set || !set->loaded) return 0;
  unloadSet(set, 0);
  return 1;
}

int qSndUnloadAllSets() {
  for (QSndSet* set : gSets) unloadSet(set, 0);
  return 1;
}

void qSndFreeAllSets(QSndCloseFn callback) {
  // Unloading follows sub-set pointers into other sets, so all of it must be done before the loop
  // below frees any set.
  qSndUnloadAllSets();
  for (QSndSet* set : gSets) {
    for (int i = 0; i < set->soundCount; ++i) {
      QSndSound* s = &set->sounds[i];
      // Runs while name and fileName are still valid, but after the unload has released the
      // buffers.
      if (s->userData && callback) callback(s);
      s->userData = nullptr;
      qSndReleaseSound(s);
      std::free(s->name);
      std::free(s->fileName);
    }
    std::free(set->sounds);
    std::free(set->subSets);
    std::free(set->name);
    std::free(set);
  }
  gSets.clear();
}

QSndSound* QSndSet::FindSound(const char* soundName) { return soundName ? findIn(this, soundName, 0) : nullptr; }

// Gives sounds by position whether or not they are loaded, unlike FindSound.
QSndSound* QSndSet::GetSound(int index) {
  return index >= 0 && index < soundCount && sounds ? &sounds[index] : nullptr;
}

QSndSet* qSndFindSet(const char* name) {
  if (!name) return nullptr;
  for (QSndSet* set : gSets)
    if (std::strcmp(set->name, name) == 0) return set;
  return nullptr;
}

QSndSet* qSndGetSet(int index) { return (index >= 0 && index < qSndSetCount()) ? gSets[index] : nullptr; }

int qSndSetCount() { return static_cast<int>(gSets.size()); }

// Sounds come before groups, so a group sharing its name with a loaded sound is hidden. The result
// may really be a QSndGroup: check kind, 0 for a sound and 1 for a group, before using any other
// field.
QSndSound* qSndFind(const char* name) {
  if (!gSnd.open || !name) return nullptr;
  for (QSndSet* set : gSets)
    if (QSndSound* s = set->FindSound(name)) return s;
  return reinterpret_cast<QSndSound*>(qSndFindGroup(name));
}

const char* qSndGetName(const QSndSound* sound) {
  if (!sound) return nullptr;
  // kind is read before the real type is known, so QSndSound and QSndGroup must both keep it at
  // the same place.
  if (sound->kind == 0) return sound->name;
  if (sound->kind == 1) return reinterpret_cast<const QSndGroup*>(sound)->name;
  return nullptr;
}

void* qSndGetUserData(const QSndSound* sound) {
  if (!sound) return nullptr;
  if (sound->kind == 0) return sound->userData;
  if (sound->kind == 1) return reinterpret_cast<const QSndGroup*>(sound)->userData;
  return nullptr;
}
