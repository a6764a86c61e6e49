// The binary animation file: read whole, every count, size and name bounded by the bytes
// left, then each definition bound to the scene (root, target, lights, sound nodes, puffers,
// node lists, sounds, effects and prerequisites). A file that fails anywhere is reported with
// the file, the definition and the fault, and nothing of it is kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qClass.h"
#include "qEffLocal.h"
#include "qError.h"
#include "qSound.h"
#include "qUtil.h"

namespace {

// A bounded cursor over the file's bytes.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // Either hands out n bytes and moves on, or leaves cursor and out untouched. Since at never
  // exceeds size, the subtraction cannot wrap, while a sum of at and a huge n could.
  bool take(size_t n, const uint8_t** out) {
    if (n > size - at) return false;
    *out = data + at;
    at += n;
    return true;
  }
  size_t left() const { return size - at; }
};

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return qEffGetU32(p); }
float f32(const uint8_t* p) { return qEffGetF32(p); }
qVec3 vec3(const uint8_t* p) { return {f32(p), f32(p + 4), f32(p + 8)}; }
// A name field of n bytes: cut at its first NUL, or at n - 1 characters when unterminated.
void name(char* out, int outSize, const uint8_t* p, int n) {
  const int len = static_cast<int>(strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
  const int keep = std::min(len, std::min(n, outSize) - 1);
  std::memcpy(out, p, static_cast<size_t>(keep));
  out[keep] = '\0';
}

struct Loader {
  Input in;
  const char* path;
  int def = -1;  // definition being read or bound, for reports
  const char* defName = "";

  // Always returns -1, so that int functions can report and give up in one statement.
  int fail(const char* fault) {
    Q_REPORT(QERR_FAILURE, "Animation file %s: definition %d (%s): %s\n", path, def, defName, fault);
    return -1;
  }

  // Reads one sequence header and copies the event data behind it into memory the sequence owns. A
  // value out of range only raises bad, which is never cleared here, so one flag gathers the
  // verdict over all sequences of a definition while reading goes on.
  bool readSequence(QEffSequence* s, bool* bad) {
    const uint8_t* p;
    if (!in.take(QEFF_FILE_SEQUENCE, &p)) return false;
    std::memset(s, 0, sizeof *s);
    name(s->name, sizeof s->name, p, 32);
    s->status = p[32];
    s->mode = p[33];
    s->clock = f32(p + 36);
    s->sincePrevious = f32(p + 40);
    s->loopTime = f32(p + 44);
    s->loopCount = static_cast<int16_t>(u16(p + 48));
    s->size = u32(p + 60);
    if (s->status > QEFF_SEQ_DORMANT || (s->mode != 0 && s->mode != QEFF_SEQ_DORMANT)) *bad = true;
    // Checked before the allocation, so a wild size is never requested. The size goes back to 0 so
    // that the record does not claim data it has no pointer to.
    if (s->size > in.left()) {
      fail("event data size past the end of the file");
      s->size = 0;
      return false;
    }
    if (s->size > 0) {
      const uint8_t* d;
      in.take(s->size, &d);
      s->data = static_cast<uint8_t*>(std::malloc(s->size));
      if (!s->data) return false;
      std::memcpy(s->data, d, s->size);
    }
    return true;
  }

  // Reads count entries of entrySize bytes each into a zeroed array. Fields that parse does not
  // fill, such as node pointers, therefore start as null. A count of 0 leaves the list pointer as
  // it was.
  template <typename T, typename Fn>
  bool readList(T** out, uint8_t count, int entrySize, Fn parse) {
    if (count == 0) return true;
    if (static_cast<size_t>(count) * static_cast<size_t>(entrySize) > in.left()) return false;
    *out = static_cast<T*>(std::calloc(count, sizeof(T)));
    if (!*out) return false;
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = nullptr;
      if (!in.take(static_cast<size_t>(entrySize), &p)) return false;
      parse((*out)[i], p);
    }
    return true;
  }

  // Decodes the fixed record first, because its counts say how long the lists behind it are. The
  // lists have no markers of their own: each starts where the one before ended, so the order of
  // the reads below is the file format.
  int readDefinition(QEffAnimation* a) {
    const uint8_t* p;
    if (!in.take(QEFF_FILE_ANIMATION, &p)) return fail("short definition record");
    name(a->name, sizeof a->name, p, 32);
    // From here on fail can name the definition, not just give its number.
    defName = a->name;
    name(a->rootName, sizeof a->rootName, p + 32, 32);
    name(a->targetName, sizeof a->targetName, p + 68, 32);
    a->startPosition = vec3(p + 120);
    a->secondPosition = vec3(p + 136);
    // Tree ownership, the restore mark and the free-root mark (set while a free root is in
    // the world) belong to the running program, never to a file.
    a->flags = u32(p + 148) & ~(QEFF_ANIM_OWNS_TREE | QEFF_ANIM_RESTORED | QEFF_ANIM_FREE_ROOT);
    a->state = p[152];
    a->kind = p[153];
    a->priority = p[154];
    a->gating = p[155];
    a->rangeMin = f32(p + 156);
    a->rangeMax = f32(p + 160);
    a->rearm = f32(p + 164);
    a->elapsed = f32(p + 168);
    a->maxHealth = f32(p + 172);
    a->health = f32(p + 176);
    a->threshold = f32(p + 180);
    a->velocity = vec3(p + 184);
    a->sequenceCount = p[264];
    a->nodeStateCount = p[265];
    a->nodeRefCount = p[266];
    a->lightCount = p[267];
    a->pufferCount = p[268];
    a->soundNodeCount = p[269];
    a->soundCount = p[270];
    a->effectCount = p[271];
    a->prereqCount = p[272];
    a->prereqRequired = p[273];
    a->linkedCount = p[274];
    bool bad = a->state > ANIM_STATE_RUNNING_INVALID || a->kind > ANIM_KIND_AUTO || a->priority > 5;

    if (!readList(&a->nodeStates, a->nodeStateCount, QEFF_FILE_NODE_STATE, [](QEffNodeState& e, const uint8_t* q) {
          name(e.name, sizeof e.name, q, 36);
          e.active = u32(q + 40);
          e.matrixMode = u32(q + 44);
          // Twelve floats from offset 48, the last at 48 + 44 = 92, so they end at byte 96 of the
          // entry.
          for (int k = 0; k < 12; ++k) e.values[k] = f32(q + 48 + 4 * k);
        }))
      return fail("node-state list past the end of the file");
    if (!readList(&a->nodeRefs, a->nodeRefCount, QEFF_FILE_NODE_REF,
                  [](QEffNodeRef& e, const uint8_t* q) { name(e.name, sizeof e.name, q, 36); }))
      return fail("node-reference list past the end of the file");
    auto named = [](QEffNamedNode& e, const uint8_t* q) { name(e.name, sizeof e.name, q, 36); };
    if (!readList(&a->lights, a->lightCount, QEFF_FILE_NAMED_NODE, named))
      return fail("light list past the end of the file");
    if (!readList(&a->puffers, a->pufferCount, QEFF_FILE_NAMED_NODE, named))
      return fail("puffer list past the end of the file");
    if (!readList(&a->soundNodes, a->soundNodeCount, QEFF_FILE_NAMED_NODE, named))
      return fail("sound-node list past the end of the file");
    if (!readList(&a->sounds, a->soundCount, QEFF_FILE_SOUND,
                  [](QEffSoundRef& e, const uint8_t* q) { name(e.name, sizeof e.name, q, 32); }))
      return fail("sound list past the end of the file");
    if (!readList(&a->effects, a->effectCount, QEFF_FILE_EFFECT, [](QEffEffectRef& e, const uint8_t* q) {
          name(e.name, sizeof e.name, q, 32);
          // Marks the effect as unresolved until bind looks it up; a zero left by the allocation
          // would pass for a found index.
          e.index = -1;
        }))
      return fail("effect list past the end of the file");
    if (!readList(&a->prereqs, a->prereqCount, QEFF_FILE_PREREQ, [](QEffPrerequisite& e, const uint8_t* q) {
          e.counted = u32(q);
          e.kind = q[4];
          // The two layouts share their first eight bytes and both end at byte 40: an animation
          // prerequisite has a 32-byte name at 8, the others a wanted value at 8 and a 28-byte
          // name at 12.
          if (e.kind == QEFF_PREREQ_ANIM) {
            name(e.name, sizeof e.name, q + 8, 32);
          } else {
            e.wanted = u32(q + 8);
            name(e.name, sizeof e.name, q + 12, 28);
          }
        }))
      return fail("prerequisite list past the end of the file");
    if (!readList(&a->linked, a->linkedCount, QEFF_FILE_LINKED,
                  [](QEffLinkedAnim& e, const uint8_t* q) { e.stopWithParent = u32(q + 64); }))
      return fail("linked-animation list past the end of the file");
    // The reset sequence is stored even when sequenceCount is 0, so every definition takes at
    // least one record and one sequence header. The count check in qEffAnimLoadFile relies on that
    // minimum.
    if (!readSequence(&a->reset, &bad)) return fail("short reset sequence");
    if (a->sequenceCount > 0) {
      a->sequences = static_cast<QEffSequence*>(std::calloc(a->sequenceCount, sizeof(QEffSequence)));
      if (!a->sequences) return fail("no memory for the sequences");
      for (int i = 0; i < a->sequenceCount; ++i)
        if (!readSequence(&a->sequences[i], &bad)) {
          // Counts the sequence that failed as well, since it may be partly filled; those after it
          // were never read.
          a->sequenceCount = static_cast<uint8_t>(i + 1);
          return fail("short sequence");
        }
    }
    // A corrupt definition does not fail the load: it keeps its index in the table and is skipped
    // when binding. One already stored as corrupt is not reported again.
    if (bad && a->state != ANIM_STATE_CORRUPT) {
      Q_REPORT(QERR_FAILURE,
               "Animation file %s: definition %d (%s): state %d, kind %d, priority %d or a sequence status out of "
               "range; the definition is corrupt\n",
               path, def, a->name, a->state, a->kind, a->priority);
      a->state = ANIM_STATE_CORRUPT;
    }
    return 0;
  }

  // Ties a definition to the scene. matches and next live in the caller, so consecutive
  // definitions with the same root name take successive nodes of that name: with three such nodes
  // and four definitions, the fourth gets the first node again.
  int bind(QEffAnimation* a, const char* previousRoot, std::vector<gw_node*>* matches, size_t* next) {
    defName = a->name;
    // Lights, puffers and sound nodes are invisible to node lookup until they are made.
    const uint8_t lights = a->lightCount, puffers = a->pufferCount, sounds = a->soundNodeCount;
    a->lightCount = a->pufferCount = a->soundNodeCount = 0;

    if (!previousRoot || std::strcmp(previousRoot, a->rootName) != 0) {
      matches->clear();
      // The call with the name only starts the search, and a non-null answer to it means there is
      // nothing to collect. The calls with a null name then yield one match at a time until null.
      for (gw_node* n = gwListFindExact(a->rootName, GW_LIST_ALL) ? nullptr : gwListFindExact(nullptr, GW_LIST_ALL); n;
           n = gwListFindExact(nullptr, GW_LIST_ALL))
        matches->push_back(n);
      *next = 0;
    }
    if (*next >= matches->size()) *next = 0;
    if (matches->empty()) return fail("root node not found");
    a->root = (*matches)[(*next)++];
    gw_node* top = gwNodeGetRoot(a->root);
    if (!top || (top->class_type != GW_CLASS_WORLD && top->class_type != GW_CLASS_CAMERA)) {
      // A root outside the world (a library tree): the animation runs on its own copy.
      gw_node* copy = gwNodeCopyTreeEx(a->root, 1, 1, 1);
      if (!copy) return fail("the root's tree could not be copied");
      // The copy replaces the root before the target is looked up. ownedTree and the flag are set
      // together to record that this definition owns the tree.
      a->root = a->ownedTree = copy;
      a->flags |= QEFF_ANIM_OWNS_TREE;
    }
    a->target = qEffAnimFindNode(a, a->targetName);
    if (!a->target) return fail("target node not found");

    a->lightCount = lights;
    // Slot 0 is reserved in this list and in those below, so work starts at 1 and the slot is
    // blanked afterwards. The node is only made and named here; it does not join the world yet.
    for (int i = 1; i < a->lightCount; ++i) {
      a->lights[i].node = gwLightNew();
      if (!a->lights[i].node) return fail("a light could not be made");
      gwNodeSetDescription(a->lights[i].node, a->lights[i].name);
    }
    if (a->lights) a->lights[0] = QEffNamedNode{};
    a->soundNodeCount = sounds;
    for (int i = 1; i < a->soundNodeCount; ++i) {
      a->soundNodes[i].node = gwSoundNew();
      if (!a->soundNodes[i].node) return fail("a sound node could not be made");
      gwNodeSetDescription(a->soundNodes[i].node, a->soundNodes[i].name);
      gwSoundSetName(a->soundNodes[i].node, a->soundNodes[i].name);
    }
    if (a->soundNodes) a->soundNodes[0] = QEffNamedNode{};
    a->pufferCount = puffers;
    for (int i = 1; i < a->pufferCount; ++i) {
      a->puffers[i].puffer = gModPufferNew();
      if (!a->puffers[i].puffer) return fail("a puffer could not be made");
    }
    if (a->puffers) a->puffers[0] = QEffNamedNode{};
    if (a->nodeStates) a->nodeStates[0].node = nullptr;
    // The light, sound-node and puffer counts are back in place by now, so these lookups run with
    // those lists visible, unlike the search for the target.
    for (int i = 1; i < a->nodeStateCount; ++i) {
      a->nodeStates[i].node = qEffAnimFindNode(a, a->nodeStates[i].name);
      if (!a->nodeStates[i].node) return fail("node-state node not found");
    }
    if (a->nodeRefs) a->nodeRefs[0].node = nullptr;
    for (int i = 1; i < a->nodeRefCount; ++i) {
      a->nodeRefs[i].node = qEffAnimFindNode(a, a->nodeRefs[i].name);
      if (!a->nodeRefs[i].node) return fail("node-reference node not found");
    }
    // The result is stored unchecked: a missing sound does not stop the load, whereas an unknown
    // effect below does.
    for (int i = 1; i < a->soundCount; ++i) a->sounds[i].sound = qSndFind(a->sounds[i].name);
    for (int i = 1; i < a->effectCount; ++i) {
      a->effects[i].index = qEffFindEffect(a->effects[i].name);
      if (a->effects[i].index < 0) {
        Q_REPORT(QERR_FAILURE, "Animation file %s: definition %d (%s): effect (%s) is not in the effect table\n", path,
                 def, a->name, a->effects[i].name);
        return -1;
      }
    }
    // All definitions were read before the first one is bound, so the names of later definitions
    // are already in the table.
    qEffAnimResolvePrerequisites(a);
    return 0;
  }
};

}  // namespace

// Returns the bytes stored including the terminator, so a path of 5 characters gives 6. A return
// of 0 means the path was null or too long and the earlier one still stands.
int qEffAnimSetQBDFile(const char* path) {
  if (!path) return 0;
  const size_t len = std::strlen(path);
  if (len >= sizeof qEffAnim.path) {
    Q_REPORT(QERR_FAILURE, "Animation QBD filename too long: %s\n", path);
    return 0;
  }
  std::memcpy(qEffAnim.path, path, len + 1);
  return static_cast<int>(len + 1);
}

void qEffAnimSetFileEnabled(int on) { qEffAnim.fileEnabled = on; }
void qEffAnimSetSaveRegistry(int on) { qEffAnim.saveClients = on; }
void qEffAnimSetWorld(gw_node* world) { qEffAnim.world = world; }
gw_node* qEffAnimGetWorld() { return qEffAnim.world; }

// Works in two passes, reading all definitions and then binding them, and takes the messages last
// because they follow the definitions in the file. Returns 0 on success and -1 otherwise, without
// a report when loading is disabled or no path is set.
int qEffAnimLoadFile() {
  if (!qEffAnim.fileEnabled || !qEffAnim.path[0]) return -1;
  const char* path = qEffAnim.path;
  FILE* f = plFopen(path, "rb");
  if (!f) {
    Q_REPORT(QERR_FAILURE, "Animation file %s cannot be opened\n", path);
    return -1;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);

  // The cursor points into bytes, which is released on return, so whatever the module keeps has to
  // be copied out of it.
  Loader L{Input{bytes.data(), bytes.size()}, path};
  const uint8_t* p;
  if (!L.in.take(QEFF_FILE_HEADER, &p)) return L.fail("short header");
  if (u32(p) != QEFF_ANIM_MAGIC) return L.fail("not an animation file (wrong magic)");
  if (u32(p + 4) != QEFF_ANIM_VERSION) return L.fail("version is not 39");
  const uint32_t skipped = u32(p + 8);
  // Dividing the bytes left, rather than multiplying the count, avoids overflow and guarantees
  // that the jump below stays inside the file.
  if (skipped > L.in.left() / QEFF_FILE_SKIPPED) return L.fail("skipped records past the end of the file");
  L.in.at += static_cast<size_t>(skipped) * QEFF_FILE_SKIPPED;
  if (!L.in.take(QEFF_FILE_GLOBALS, &p)) return L.fail("short module block");
  // The count is signed: a stored 40000 reads as -25536 and is refused below.
  const int16_t count = static_cast<int16_t>(u16(p + 10));
  const uint32_t messages = u32(p + 16);
  if (count <= 0) return L.fail("no definitions (count below 1)");
  if (static_cast<size_t>(count) > L.in.left() / (QEFF_FILE_ANIMATION + QEFF_FILE_SEQUENCE))
    return L.fail("definition count past the end of the file");

  qEffAnim.defs = static_cast<QEffAnimation*>(std::calloc(static_cast<size_t>(count), sizeof(QEffAnimation)));
  if (!qEffAnim.defs) return L.fail("no memory for the definitions");
  qEffAnim.count = count;
  for (int i = 0; i < count; ++i) {
    L.def = i;
    L.defName = "";
    if (L.readDefinition(&qEffAnim.defs[i]) != 0) {
      // Only what was read is counted; the caller frees it.
      qEffAnim.count = static_cast<int16_t>(i + 1);
      return -1;
    }
  }
  std::vector<gw_node*> matches;
  size_t next = 0;
  const char* previousRoot = nullptr;
  // Definition 0 is read but not bound, so a file with a count of 1 loads without touching the
  // scene.
  for (int i = 1; i < count; ++i) {
    QEffAnimation* a = &qEffAnim.defs[i];
    // A corrupt definition uses up no match and leaves previousRoot alone, so the hand-out of
    // equally named roots continues across it.
    if (a->state == ANIM_STATE_CORRUPT) continue;
    L.def = i;
    if (L.bind(a, previousRoot, &matches, &next) != 0) return -1;
    previousRoot = a->rootName;
  }
  L.def = -1;
  L.defName = "";
  if (messages > L.in.left() / QEFF_FILE_MESSAGE) return L.fail("message count past the end of the file");
  if (messages > 0) {
    qEffAnim.messages = static_cast<QEffMessageRef*>(std::calloc(messages, sizeof(QEffMessageRef)));
    if (!qEffAnim.messages) return L.fail("no memory for the messages");
    qEffAnim.messageCount = messages;
    for (uint32_t m = 0; m < messages; ++m) {
      // Cannot fail, as the check above made sure that all message records fit.
      L.in.take(QEFF_FILE_MESSAGE, &p);
      name(qEffAnim.messages[m].name, sizeof qEffAnim.messages[m].name, p, 32);
      qEffAnim.messages[m].id = static_cast<uint32_t>(qLocGetId(qEffAnim.messages[m].name));
    }
  }
  return 0;
}
