/*
 * Turns the parsed list of an AI net file into header fields and node parameters, keeps edits on
 * top of it and prints the result back as text. Loading runs OnLoaded, which parses the header and
 * so learns where the records begin. NodeParams and Lookup ask the edit cache first and otherwise
 * decode the record into one shared template, so a returned pointer holds its values only until
 * the next such read. Store keeps in the cache what differs from the file, with a null entry for a
 * deleted record. WriteFile merges file and cache, then empties the cache. The file objects belong
 * to a registry keyed by name, and CQRdrAiNetRef counts references on them.
 */
#include "ai/aiNetReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "qError.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "world/valves.h"

namespace {

constexpr const char* kIndent = "              ";  // 14 spaces

// Items count from 1. A missing list, a value of another type or an index out of range gives null,
// which the converters below refuse, so calls such as ToInt(Item(a, 2), &v) need no check between
// them.
const qRdrValue* Item(const qRdrValue* list, int k) {
  return list && list->type == Q_RDR_LIST && k >= 1 && k <= qRdrItemCount(list) ? &list->list[k] : nullptr;
}

bool ToInt(const qRdrValue* v, int32_t* out) {
  if (!v) return false;
  if (v->type == Q_RDR_INT) {
    *out = v->i;
    return true;
  }
  // The self-comparison rejects NaN and the bounds keep the cast defined, since converting a float
  // outside the int range is undefined. The cast drops the fraction: 3.9 gives 3 and -3.9 gives
  // -3.
  if (v->type == Q_RDR_FLOAT && v->f == v->f && v->f > -2147483648.0f && v->f < 2147483648.0f) {
    *out = static_cast<int32_t>(v->f);
    return true;
  }
  return false;
}

bool ToFloat(const qRdrValue* v, float* out) {
  if (!v) return false;
  if (v->type == Q_RDR_FLOAT) {
    *out = v->f;
    return true;
  }
  if (v->type == Q_RDR_INT) {
    *out = static_cast<float>(v->i);
    return true;
  }
  return false;
}

// The text handed out is the reader's own string, not a copy, so it must be copied to outlive the
// parsed data.
bool ToText(const qRdrValue* v, const char** out) {
  if (!v || v->type != Q_RDR_STRING) return false;
  *out = v->s;
  return true;
}

// True when a string item equal to the key is anywhere in the value, depth first.
bool HasAtom(const qRdrValue* v, const char* key) {
  if (!v || v->type != Q_RDR_LIST) return false;
  for (int k = 1; k <= qRdrItemCount(v); ++k) {
    const qRdrValue* e = &v->list[k];
    if (e->type == Q_RDR_STRING && std::strcmp(e->s, key) == 0) return true;
    if (e->type == Q_RDR_LIST && HasAtom(e, key)) return true;
  }
  return false;
}

// The id after "node_": decimal, 0 without digits, clamped to the int range.
int32_t NodeIdOf(const char* name) {
  // Names shorter than the five-character prefix give 0. For "node_07" parsing starts at "07", and
  // the explicit base 10 keeps the leading zero from meaning octal.
  if (!name || std::strlen(name) < 5) return 0;
  errno = 0;
  const long long v = std::strtoll(name + 5, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(v);
}

// An empty name stands for no valve and creates none; ValveName prints a null valve as an empty
// string again, so the pair survives a save and reload.
CValve* ValveNamed(const char* name) { return name && *name ? ValveFindOrCreate(name) : nullptr; }
const char* ValveName(const CValve* v) { return v ? v->GetName() : ""; }

void Appendf(std::string* out, int32_t* count, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Appendf(std::string* out, int32_t* count, const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (n < 0) return;
  // The return value is the full length without the terminator, so 512 or more means the stack
  // buffer cut the text off. The second pass then has a buffer of exactly n + 1 bytes.
  if (static_cast<size_t>(n) >= sizeof buf) {
    std::vector<char> big(n + 1);
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second pass.
    va_start(args, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    va_end(args);
    out->append(big.data(), n);
  } else {
    out->append(buf, n);
  }
  *count += n;
}

// A string printed bare when it is one plain word, else quoted.
void PrintValue(std::string* out, const qRdrValue* v) {
  char buf[64];
  switch (v->type) {
    case Q_RDR_INT:
      std::snprintf(buf, sizeof buf, "%d", v->i);
      *out += buf;
      break;
    case Q_RDR_FLOAT:
      std::snprintf(buf, sizeof buf, "%.9g", v->f);
      // %.9g prints 3.0 as "3", which would read back as an integer, so ".0" is added. The 'n' in
      // the set leaves "inf" and "nan" as they are.
      if (!std::strpbrk(buf, ".eEn")) std::strcat(buf, ".0");
      *out += buf;
      break;
    case Q_RDR_STRING: {
      // An empty string, or one that starts like a number (a digit, '-' or '.'), is quoted so that
      // it stays a string when read back.
      bool plain = *v->s != 0 && !(*v->s >= '0' && *v->s <= '9') && *v->s != '-' && *v->s != '.';
      for (const char* c = v->s; *c && plain; ++c)
        plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
      if (plain) {
        *out += v->s;
      } else {
        *out += '"';
        *out += v->s;
        *out += '"';
      }
      break;
    }
    case Q_RDR_LIST:
      *out += "(";
      for (int k = 1; k <= qRdrItemCount(v); ++k) {
        *out += ' ';
        PrintValue(out, &v->list[k]);
      }
      *out += " )";
      break;
    default: break;
  }
}

// Reports a key whose arguments are of the wrong kind or too few.
void BadKey(CQRdrAiNet* f, const char* record, const char* key) {
  // Only reports: the callers must leave their target untouched themselves for the message to be
  // true.
  Q_REPORT(1, "%s: record %s: bad arguments for \"%s\", defaults kept", f->FileName(), record ? record : "?", key);
}

// Deletes its file objects at program exit.
struct FileRegistry {
  std::map<CNameStr, CQRdrAiNet*> files;
  ~FileRegistry() {
    for (auto& e : files) delete e.second;
  }
};

std::map<CNameStr, CQRdrAiNet*>& Registry() {
  // Built on the first call, so it can be used during the start-up of other static objects
  // whatever their order.
  static FileRegistry r;
  return r.files;
}

std::string& SharedFolder() {
  static std::string s;
  return s;
}

}  // namespace

// ---- the file object -------------------------------------------------------------------------

// ---- the named list -------------------------------------------------------------------------

int32_t CQRdrNamedList::Free() {
  // The current value points into the parsed data, so it is forgotten before the base class frees
  // that data.
  currentValue_ = nullptr;
  currentName_.clear();
  return CQRdrRecordList::Free();
}

const qRdrValue* CQRdrNamedList::RecordAt(int32_t i, const char** name) {
  const char* n = nullptr;
  // The record asked for becomes the current one. A record without a name hands null to the caller
  // but leaves an empty string as the current name.
  currentValue_ = Record(i, &n);
  currentName_ = currentValue_ && n ? n : "";
  if (name) *name = n;
  return currentValue_;
}

const qRdrValue* CQRdrNamedList::FindRecord(const char* name) {
  // A null or unknown name also clears the current record, so a failed search doesn't leave the
  // previous one selected.
  currentValue_ = name ? Find(name) : nullptr;
  currentName_ = currentValue_ ? name : "";
  return currentValue_;
}

// ---- the net file -----------------------------------------------------------------------------

CQRdrAiNet::CQRdrAiNet(const char* name, int32_t number) : CQRdrNamedList(name, 128, 0, 1) { header.number = number; }

CQRdrAiNet::~CQRdrAiNet() { ClearCache(); }

// Null entries, the marks of deleted records, pass through delete harmlessly.
void CQRdrAiNet::ClearCache() {
  for (auto& e : cache) delete e.second;
  cache.clear();
}

// Freeing the data also discards edits that were not written, since the cache means something only
// in relation to the loaded records.
int32_t CQRdrAiNet::Free() {
  ClearCache();
  return CQRdrNamedList::Free();
}

void CQRdrAiNet::OnLoaded() {
  // The header is read from the list that holds the records (the file's top list, or the one
  // list it wraps them in), so the record offset counts the same elements the records follow.
  ParseHeader(TopList(), BaseName());
  // Must follow ParseHeader, which computes headerCount.
  recordOffset_ = headerCount;
}

// The file's own directory wins; the shared folder is the fallback, and null means that neither is
// set.
const char* CQRdrAiNet::Directory() {
  if (const char* d = CQRdrRecordList::Directory()) return d;
  return SharedFolder().empty() ? nullptr : SharedFolder().c_str();
}

// Made once and kept. Only the part from the last dot is cut: "net_07.qrd" gives "net_07" and
// "a.b.qrd" gives "a.b".
const char* CQRdrAiNet::BaseName() {
  if (!baseNameMade_) {
    baseName_ = fileName_ ? fileName_ : "";
    const size_t dot = baseName_.rfind('.');
    if (dot != std::string::npos) baseName_.erase(dot);
    baseNameMade_ = true;
  }
  return baseName_.c_str();
}

void CQRdrAiNet::ParseHeader(const qRdrValue* top, const char* baseName, bool report) {
#define Q_HEADER_REPORT(...)           \
  do {                                 \
    if (report) Q_REPORT(__VA_ARGS__); \
  } while (0)
  if (!top || top->type != Q_RDR_LIST) return;
  if (const qRdrValue* v = qRdrFind(top, "version")) {
    int32_t version = 0;
    // The value may be a list or stand bare, so "version ( 106 )" and "version 106" both give 106.
    // The same holds for the name below.
    if (!ToInt(v->type == Q_RDR_LIST ? Item(v, 1) : v, &version)) {
      Q_HEADER_REPORT(1, "%s has no version", baseName);
    } else {
      header.version = version;
      if (version < 105) Q_HEADER_REPORT(1, "%s has past version: %d will update on save", baseName, version);
      if (version >= 109) Q_HEADER_REPORT(1, "%s has future version: %d", baseName, version);
      const qRdrValue* second = Item(v, 2);
      // A version 105 file whose list has "korv3" as second item is treated as 106 from here on,
      // so it gets the 106 checks and output. Any other second item is reported and the version
      // stays 105.
      if (version == 105 && second) {
        const char* text = nullptr;
        if (ToText(second, &text) && std::strcmp(text, "korv3") == 0)
          header.version = 106;
        else
          Q_HEADER_REPORT(1, "%s has incompatible version string: expected %s got %s", baseName, "korv3",
                          text ? text : "(not a string)");
      }
    }
  } else {
    Q_HEADER_REPORT(1, "%s has no version", baseName);
  }
  if (const qRdrValue* v = qRdrFind(top, "name")) {
    const char* text = nullptr;
    if (!ToText(v->type == Q_RDR_LIST ? Item(v, 1) : v, &text)) {
      if (report) BadKey(this, "header", "name");
    } else if (std::strcmp(text, "mcbwaynet") == 0) {
      // The reserved name is not stored, so the header keeps the name it had before.
      Q_HEADER_REPORT(1, "%s: ignoring attempt to assign reserved net name: %s", baseName, text);
    } else {
      header.SetName(text);
    }
  }
  if (const qRdrValue* v = qRdrFind(top, "netparams")) {
    // Cleared before the position is read, so a "netparams" without a usable "pos" leaves the net
    // without a position. All three coordinates must convert before any is stored.
    header.hasPosition = 0;
    float p[3];
    const qRdrValue* pos = qRdrFind(v, "pos");
    if (pos && qRdrItemCount(pos) >= 3 && ToFloat(Item(pos, 1), &p[0]) && ToFloat(Item(pos, 2), &p[1]) &&
        ToFloat(Item(pos, 3), &p[2])) {
      header.position = {p[0], p[1], p[2]};
      header.hasPosition = 1;
    } else if (pos) {
      if (report) BadKey(this, "header", "pos");
    }
  }
  char expected[32];
  // Two digits at least: number 7 gives "net_07" and number 123 gives "net_123".
  std::snprintf(expected, sizeof expected, "net_%02d", header.number);
  const char* name = header.name;
  // The checks from here on only report; a mismatched name stays in the header as read.
  if (header.version == 105 && name) {
    if (std::strcmp(name, expected) != 0)
      Q_HEADER_REPORT(1, "%s.qrd: name field (\"%s\") must be \"%s\" for this net version (%d)", baseName, name,
                      expected, 105);
    if (std::strcmp(baseName, expected) != 0)
      Q_HEADER_REPORT(1, "%s.qrd: file name must be \"%s.qrd\" for this net version (%d)", baseName, expected, 105);
  } else if (header.version == 107 && !name) {
    Q_HEADER_REPORT(1, "%s.qrd: name field must be present for this net version (%d)", baseName, 107);
  } else if (header.version == 108 && (!name || std::strcmp(name, baseName) != 0)) {
    Q_HEADER_REPORT(1, "%s.qrd: name field must be present and set to \"%s\" for this net version (%d)", baseName,
                    baseName, 108);
  }
  const int items = qRdrItemCount(top);
  // Without a node record the whole list counts as header. Otherwise the header ends just before
  // the first "node_" string: in "version ( 107 ) name ( x ) node_01 ( ... )" that string is item
  // 5, so headerCount is 4.
  headerCount = items;
  for (int k = 1; k <= items; ++k) {
    const qRdrValue* e = &top->list[k];
    if (e->type == Q_RDR_STRING && std::strncmp(e->s, "node_", 5) == 0) {
      headerCount = k - 1;
      break;
    }
  }
#undef Q_HEADER_REPORT
}

// Decodes one record into p, which is reset first so that nothing of an earlier record remains. A
// place node reads "( 12 ( x y z ) ( links ) keys )" and a link-only node "( ( links ) keys )", so
// the type of the first item tells them apart. A bad key is reported and skipped while the others
// are still read. Null comes back only when value or p is null; a value of neither form gives the
// defaults.
CAiNodeParams* CQRdrAiNet::ReadNode(CAiNodeParams* p, const qRdrValue* value, const char* name) {
  if (!value || !p) return nullptr;
  p->Reset();
  if (value->type != Q_RDR_LIST) return p;
  const qRdrValue* first = Item(value, 1);
  const qRdrValue* linkList = nullptr;
  bool readKeys = false;
  // Any integer marks a place node; its value is not looked at.
  if (first && first->type == Q_RDR_INT) {
    p->kind = 0;
    p->id = NodeIdOf(name);
    const qRdrValue* pos = Item(value, 2);
    float xyz[3];
    if (pos && qRdrItemCount(pos) >= 3 && ToFloat(Item(pos, 1), &xyz[0]) && ToFloat(Item(pos, 2), &xyz[1]) &&
        ToFloat(Item(pos, 3), &xyz[2]))
      p->position = {xyz[0], xyz[1], xyz[2]};
    else if (pos)
      BadKey(this, name, "position");
    linkList = Item(value, 3);
    // The first three items are the integer, the position and the links, so keys can start only at
    // the fourth.
    readKeys = qRdrItemCount(value) >= 4;
  } else if (first && first->type == Q_RDR_LIST) {
    p->kind = 1;
    p->id = NodeIdOf(name);
    linkList = first;
    readKeys = true;
  } else {
    return p;
  }
  if (linkList) {
    if (linkList->type != Q_RDR_LIST) BadKey(this, name, "links");
    for (int k = 1; k <= qRdrItemCount(linkList); ++k) {
      int32_t id = -1;
      if (!ToInt(Item(linkList, k), &id)) {
        BadKey(this, name, "links");
        continue;
      }
      // Negative ids are empty places, such as the -1 padding WriteNode puts into version 105
      // records, and are dropped: "4 -1 7" becomes the links 4 and 7.
      if (id >= 0) p->links.push_back(id);
    }
  }
  if (!readKeys) return p;

  // Keys with a fixed argument list: all arguments must convert, else the defaults stay.
  auto args = [&](const char* key, int count) -> const qRdrValue* {
    const qRdrValue* a = qRdrFind(value, key);
    // An absent key is no error: null comes back without a report. A key with too few arguments is
    // reported here, so callers report only arguments that fail to convert.
    if (!a) return nullptr;
    if (a->type != Q_RDR_LIST || qRdrItemCount(a) < count) {
      BadKey(this, name, key);
      return nullptr;
    }
    return a;
  };
  auto flagFloat = [&](const char* key, AiFlagFloat* out) {
    const qRdrValue* a = args(key, 2);
    // Both arguments go into a local first, so "speed ( 1 fast )" changes neither the flag nor the
    // value.
    AiFlagFloat v;
    if (a && ToInt(Item(a, 1), &v.flag) && ToFloat(Item(a, 2), &v.value))
      *out = v;
    else if (a)
      BadKey(this, name, key);
  };
  auto flagInt = [&](const char* key, AiFlagInt* out) {
    const qRdrValue* a = args(key, 2);
    AiFlagInt v;
    if (a && ToInt(Item(a, 1), &v.change) && ToInt(Item(a, 2), &v.value))
      *out = v;
    else if (a)
      BadKey(this, name, key);
  };
  auto givenBool = [&](const char* key, AiGivenBool* out) {
    const qRdrValue* a = args(key, 1);
    int32_t v = 0;
    if (a && ToInt(Item(a, 1), &v))
      *out = {true, v != 0};
    else if (a)
      BadKey(this, name, key);
  };
  const char* text = nullptr;
  int32_t i1 = 0, i2 = 0, i3 = 0;
  float f1 = 0;

  flagFloat("speed", &p->speed);
  if (const qRdrValue* a = args("canleave", 2)) {
    if (ToInt(Item(a, 1), &i1) && ToInt(Item(a, 2), &i2)) {
      p->canLeave[0] = i1;
      p->canLeave[1] = i2;
    } else {
      BadKey(this, name, "canleave");
    }
  }
  flagFloat("wait_interval", &p->waitInterval);
  flagFloat("wait_time", &p->waitTime);
  if (const qRdrValue* a = args("valve", 2)) {
    // The third argument is optional. Its absence is remembered, because the order net builder
    // then picks the value itself: 1 for the node's last link and 0 for the others.
    if (ToInt(Item(a, 1), &i1) && ToText(Item(a, 2), &text) && (qRdrItemCount(a) != 3 || ToInt(Item(a, 3), &i2))) {
      p->valveFlag = i1;
      p->valve = ValveNamed(text);
      p->valveHasValue = qRdrItemCount(a) == 3;
      p->valveValue = p->valveHasValue ? i2 : 0;
    } else {
      BadKey(this, name, "valve");
    }
  }
  // Stays null unless "name" converts; the auxiliary name below falls back to it.
  const char* rawName = nullptr;
  if (const qRdrValue* a = args("name", 1)) {
    if (ToText(Item(a, 1), &rawName))
      CAiNodeParams::SetText(&p->name, qLocString(rawName));
    else
      BadKey(this, name, "name");
  }
  // The text before localization is kept beside the localized one, so saving writes back the
  // file's own string and not the translation.
  CAiNodeParams::SetText(&p->rawName, rawName);
  if (const qRdrValue* a = args("auxname", 1)) {
    if (ToText(Item(a, 1), &text)) {
      CAiNodeParams::SetText(&p->auxName, text);
      p->auxNameGiven = true;
    } else {
      BadKey(this, name, "auxname");
    }
  }
  // Copies the name without setting auxNameGiven, so WriteNode doesn't add an "auxname" key the
  // file never had.
  if (!p->auxNameGiven) CAiNodeParams::SetText(&p->auxName, rawName);
  flagFloat("jump", &p->jump);
  flagInt("scan_aim", &p->scanAim);
  flagInt("scan_time", &p->scanTime);
  flagInt("scan_hit", &p->scanHit);
  givenBool("hidden", &p->hidden);
  givenBool("fixed", &p->fixed);
  givenBool("autonext", &p->autonext);
  givenBool("visible", &p->visible);
  if (const qRdrValue* a = args("deploy", 5)) {
    const char* v2 = nullptr;
    // Every argument must convert before the valves are looked up, so a bad key creates no valve.
    // The two values are stored in 8 bits and the node in 16.
    if (ToText(Item(a, 1), &text) && ToInt(Item(a, 2), &i1) && ToText(Item(a, 3), &v2) && ToInt(Item(a, 4), &i2) &&
        ToInt(Item(a, 5), &i3)) {
      p->deploy = {true,           ValveNamed(text),         static_cast<uint8_t>(i1),
                   ValveNamed(v2), static_cast<uint8_t>(i2), static_cast<int16_t>(i3)};
    } else {
      BadKey(this, name, "deploy");
    }
  }
  if (const qRdrValue* a = args("mcbwait", 3)) {
    if (ToText(Item(a, 1), &text) && ToInt(Item(a, 2), &i1) && ToFloat(Item(a, 3), &f1))
      p->mcbWait = {true, static_cast<uint8_t>(i1), f1, ValveNamed(text)};
    else
      BadKey(this, name, "mcbwait");
  }
  if (const qRdrValue* a = args("arrangenodes", 1)) {
    if (ToFloat(Item(a, 1), &f1))
      p->arrangeNodes = {true, f1};
    else
      BadKey(this, name, "arrangenodes");
  }
  if (const qRdrValue* a = args("sound", 1)) {
    if (ToText(Item(a, 1), &text))
      p->sound = qSndFind(text);
    else
      BadKey(this, name, "sound");
  }
  // Searched as a word at any depth, so it needs no argument list; "shunt" below works the same
  // way.
  if (HasAtom(value, "backup")) p->backup = true;
  if (const qRdrValue* a = args("gate", 1)) {
    if (ToText(Item(a, 1), &text))
      CAiNodeParams::SetText(&p->gate, text);
    else
      BadKey(this, name, "gate");
  }
  if (HasAtom(value, "shunt")) p->shunt = true;
  // Entries stand alone: a bad one is reported and skipped, and one with flag 0 is passed over.
  // The union is created at the first entry kept, so it stays null when none is. A missing third
  // item means 1: ( 1 "a" ) ( 0 "b" ) ( 1 "c" 0 ) gives a = 1 and c = 0.
  if (const qRdrValue* a = qRdrFind(value, "valveunion")) {
    if (a->type != Q_RDR_LIST) BadKey(this, name, "valveunion");
    CValveUnion* u = nullptr;
    for (int k = 1; k <= qRdrItemCount(a); ++k) {
      const qRdrValue* e = Item(a, k);
      if (!e || e->type != Q_RDR_LIST || qRdrItemCount(e) < 2 || !ToInt(Item(e, 1), &i1) ||
          !ToText(Item(e, 2), &text) || (qRdrItemCount(e) == 3 && !ToInt(Item(e, 3), &i2))) {
        BadKey(this, name, "valveunion");
        continue;
      }
      if (i1 == 0) continue;
      if (!u) u = new (std::nothrow) CValveUnion();
      if (u) u->Add(ValveNamed(text), qRdrItemCount(e) == 3 ? i2 : 1);
    }
    p->valveUnion = u;
  }
  if (const qRdrValue* a = args("valve_assign", 2)) {
    if (ToText(Item(a, 1), &text) && ToInt(Item(a, 2), &i1))
      p->valveAssign = new (std::nothrow) AiValveAssign{ValveNamed(text), i1};
    else
      BadKey(this, name, "valve_assign");
  }
  return p;
}

// ---- records through the cache -------------------------------------------------------------

const CAiNodeParams* CQRdrAiNet::FileNodeParams(int32_t i, const char** name) {
  // Reads the file's own values and ignores the cache, so edits and deletions don't show here.
  const char* n = nullptr;
  const qRdrValue* v = RecordAt(i, &n);
  if (name) *name = n;
  return v ? ReadNode(&template_, v, n) : nullptr;
}

const CAiNodeParams* CQRdrAiNet::NodeParams(int32_t i, const char** name) {
  const char* n = nullptr;
  const qRdrValue* v = RecordAt(i, &n);
  if (name) *name = n;
  if (!v) return nullptr;
  if (n) {
    auto it = cache.find(CNameStr(n));
    // The cached pointer may be null, which tells the caller that the record was deleted. A record
    // without a name can't be in the cache and comes straight from the file.
    if (it != cache.end()) return it->second;
  }
  return ReadNode(&template_, v, n);
}

// The flag separates two null results: with cached true the record was deleted, with cached false
// neither cache nor file has it.
const CAiNodeParams* CQRdrAiNet::Lookup(const char* name, bool* cached) {
  *cached = false;
  if (!name) return nullptr;
  auto it = cache.find(CNameStr(name));
  if (it != cache.end()) {
    *cached = true;
    return it->second;
  }
  const qRdrValue* v = FindRecord(name);
  return v ? ReadNode(&template_, v, name) : nullptr;
}

// Keeps the cache down to real differences from the file, because IsModified takes any entry as a
// change. A null p deletes the record; any other p is copied, so the caller keeps its own object.
void CQRdrAiNet::Store(const char* name, const CAiNodeParams* p) {
  if (!name) return;
  const CNameStr key(name);
  auto it = cache.find(key);
  const qRdrValue* fileValue = FindRecord(name);
  // Decoded into fileRecord_ and not template_, because p may be the template pointer an earlier
  // NodeParams or Lookup returned, and reading into it would overwrite the values to be stored.
  const CAiNodeParams* fileRec = fileValue ? ReadNode(&fileRecord_, fileValue, name) : nullptr;
  auto copy = [&]() -> CAiNodeParams* { return p ? new (std::nothrow) CAiNodeParams(*p) : nullptr; };
  if (it == cache.end()) {
    // An unedited record that equals the file's needs no entry. A record the file lacks, a changed
    // one and a deletion each get one, the deletion as null.
    if (!fileRec || !p || !CAiNodeParams::Equals(*p, *fileRec)) cache[key] = copy();
    return;
  }
  CAiNodeParams*& entry = it->second;
  if (!entry) {  // a deleted record comes back as a copy, even with the file's own values
    entry = copy();
    return;
  }
  if (!p) {
    delete entry;
    entry = nullptr;
    // A record that existed only in the cache vanishes entirely; one from the file keeps its null
    // entry, which hides the file's version.
    if (!fileRec) cache.erase(it);
    return;
  }
  if (CAiNodeParams::Equals(*p, *entry)) return;
  // An edit that returns to the file's values drops its entry, so the net can count as unmodified
  // again.
  if (fileRec && CAiNodeParams::Equals(*p, *fileRec)) {
    delete entry;
    cache.erase(it);
    return;
  }
  *entry = *p;
}

bool CQRdrAiNet::IsModified() {
  if (!cache.empty() || !data_) return true;
  // A scratch object with the same name and number parses the loaded list again, and its header is
  // compared with the current one. This finds header edits, which have no cache entries.
  CQRdrAiNet fresh(fileName_, header.number);
  fresh.ParseHeader(TopList(), BaseName(), false);  // its problems were reported at load
  return !fresh.header.Equals(header);
}

// ---- printers --------------------------------------------------------------------------------

int32_t CQRdrAiNet::WriteHeader(std::string* out) {
  int32_t n = 0;
  const int32_t v = header.version;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "net_%02d", header.number);
  // The layout depends on the version: 105 gets no position, 107 and 108 get it before the name
  // and the others after it.
  Appendf(out, &n, "  version ( %d )    ;;reader file version\n", v);
  if (v == 105) {
    Appendf(out, &n, "  name ( %s )\n", header.name ? header.name : fallback);
  } else if (v == 107 || v == 108) {
    if (header.hasPosition)
      Appendf(out, &n, "netparams ( pos ( %6.1f %6.1f %6.1f ) )\n", header.position.x, header.position.y,
              header.position.z);
    Appendf(out, &n, "  name ( %s )\n", header.name ? header.name : BaseName());
  } else {
    Appendf(out, &n, "  name ( %s )\n", header.name ? header.name : fallback);
    if (header.hasPosition)
      Appendf(out, &n, "netparams ( pos ( %6.1f %6.1f %6.1f ) )\n", header.position.x, header.position.y,
              header.position.z);
  }
  // Every other header element as read: the keys only the builders read stay in the file. They
  // are counted in the list that holds the records, whichever form the file has.
  const qRdrValue* top = TopList();
  // The limit guards against a headerCount larger than the list now loaded; without loaded data
  // nothing is copied.
  const int count = top ? std::min(headerCount, static_cast<int32_t>(qRdrItemCount(top))) : 0;
  for (int k = 1; k <= count; ++k) {
    const qRdrValue* e = &top->list[k];
    const bool own = e->type == Q_RDR_STRING &&
                     (!std::strcmp(e->s, "version") || !std::strcmp(e->s, "name") || !std::strcmp(e->s, "netparams"));
    const qRdrValue* next = k < count ? &top->list[k + 1] : nullptr;
    if (own) {
      // These keys were printed above from the header fields, so the old argument list is skipped
      // together with its key. Otherwise it would be printed as an element of its own.
      if (next && next->type == Q_RDR_LIST) ++k;
      continue;
    }
    std::string line = "  ";
    PrintValue(&line, e);
    if (e->type == Q_RDR_STRING && next && next->type == Q_RDR_LIST) {
      line += ' ';
      PrintValue(&line, next);
      ++k;
    }
    line += '\n';
    // Passed through "%s" because the line holds file text, where a percent sign would be taken as
    // a format.
    Appendf(out, &n, "%s", line.c_str());
  }
  return n;
}

int32_t CQRdrAiNet::WriteNode(const CAiNodeParams* p, std::string* out, const char* netName) {
  if (!p) return 0;
  int32_t n = 0;
  const CAiNodeParams& d = AiNodeParamsDefaults();
  const int32_t links = static_cast<int32_t>(p->links.size());
  // Version 105 records have exactly three link places and no keys. Links 4 and 7 are written as
  // 4, 7, -1; a fourth link is reported and left out.
  if (header.version == 105) {
    Appendf(out, &n, "  node_%02d ( 12 ( %6.1f %6.1f %6.1f ) ( ", p->id, p->position.x, p->position.y, p->position.z);
    if (links > 3)
      Q_REPORT(1, "net %d %s has too many connections for a SK style net: %d > 3", header.number,
               netName ? netName : "", links);
    for (int32_t i = 0; i < 3; ++i) Appendf(out, &n, " %2d", i < links ? p->links[i] : -1);
    Appendf(out, &n, " ) )\n");
    return n;
  }
  if (p->kind == 0)
    Appendf(out, &n, "  node_%02d ( 12 ( %6.1f %6.1f %6.1f ) ( ", p->id, p->position.x, p->position.y, p->position.z);
  else if (p->kind == 1)
    Appendf(out, &n, "  node_%02d ( ( ", p->id);
  else
    return 0;
  for (int32_t i = 0; i < links; ++i) Appendf(out, &n, " %2d", p->links[i]);
  Appendf(out, &n, " )");
  // Remembers the length before the keys, so the end of the function can tell whether any was
  // printed and put the closing bracket on its own line only then.
  const int32_t before = n;
  const char* in = kIndent;
  // Values equal to the defaults are left out, since ReadNode starts from those defaults. The same
  // rule serves the integer pairs below.
  auto ff = [&](const char* key, const AiFlagFloat& v, const AiFlagFloat& dv) {
    if (v.flag != dv.flag || v.value != dv.value) Appendf(out, &n, "\n%s%s ( %d %6.3f )", in, key, v.flag, v.value);
  };
  auto fi = [&](const char* key, const AiFlagInt& v, const AiFlagInt& dv) {
    if (v.change != dv.change || v.value != dv.value) Appendf(out, &n, "\n%s%s ( %d %d )", in, key, v.change, v.value);
  };
  auto gb = [&](const char* key, const AiGivenBool& v, const AiGivenBool& dv) {
    if (v.given || v.value != dv.value) Appendf(out, &n, "\n%s%s ( %d )", in, key, v.value ? 1 : 0);
  };
  // The unlocalized name comes first; the shown name is used only for nodes without one, such as a
  // node named in memory.
  const char* shownName = p->rawName ? p->rawName : p->name;
  if (shownName) Appendf(out, &n, "\n%sname ( \"%s\" )", in, shownName);
  ff("speed", p->speed, d.speed);
  ff("wait_interval", p->waitInterval, d.waitInterval);
  ff("wait_time", p->waitTime, d.waitTime);
  if (p->valve && (p->valveFlag != d.valveFlag || p->valve != d.valve || p->valveHasValue != d.valveHasValue ||
                   p->valveValue != d.valveValue)) {
    if (p->valveHasValue)
      Appendf(out, &n, "\n%svalve ( %d \"%s\" %d )", in, p->valveFlag, ValveName(p->valve), p->valveValue);
    else
      Appendf(out, &n, "\n%svalve ( %d \"%s\" )", in, p->valveFlag, ValveName(p->valve));
  }
  if (p->canLeave[0] != d.canLeave[0] || p->canLeave[1] != d.canLeave[1])
    Appendf(out, &n, "\n%scanleave ( %d %d )", in, p->canLeave[0], p->canLeave[1]);
  ff("jump", p->jump, d.jump);
  fi("scan_aim", p->scanAim, d.scanAim);
  fi("scan_time", p->scanTime, d.scanTime);
  fi("scan_hit", p->scanHit, d.scanHit);
  gb("hidden", p->hidden, d.hidden);
  gb("fixed", p->fixed, d.fixed);
  gb("autonext", p->autonext, d.autonext);
  gb("visible", p->visible, d.visible);
  if (p->deploy.given)
    Appendf(out, &n, "\n%sdeploy ( \"%s\" %d \"%s\" %d %d )", in, ValveName(p->deploy.valve1), p->deploy.value1,
            ValveName(p->deploy.valve2), p->deploy.value2, p->deploy.node);
  if (p->mcbWait.given)
    Appendf(out, &n, "\n%smcbwait ( \"%s\" %d %6.3f )", in, ValveName(p->mcbWait.valve), p->mcbWait.value,
            p->mcbWait.time);
  if (p->arrangeNodes.given) Appendf(out, &n, "\n%sarrangenodes ( %6.3f )", in, p->arrangeNodes.radius);
  if (p->backup) Appendf(out, &n, "\n%sbackup ( )", in);
  if (p->gate) Appendf(out, &n, "\n%sgate ( \"%s\" )", in, p->gate);
  if (p->shunt) Appendf(out, &n, "\n%sshunt ( )", in);
  if (p->valveUnion) {
    Appendf(out, &n, "\n%svalveunion (", in);
    // The leading 1 is the flag ReadNode requires, as it passes over entries with 0. Pairs without
    // a valve are not printed.
    for (const ValveValuePair& pr : p->valveUnion->pairs)
      if (pr.valve) Appendf(out, &n, "\n%s  ( 1 \"%s\" %d )", in, pr.valve->GetName(), pr.value);
    Appendf(out, &n, "\n%s)", in);
  }
  if (p->valveAssign)
    Appendf(out, &n, "\n%svalve_assign ( \"%s\" %d )", in, ValveName(p->valveAssign->valve), p->valveAssign->value);
  if (p->auxName && p->auxNameGiven) Appendf(out, &n, "\n%sauxname ( \"%s\" )", in, p->auxName);
  if (n != before) Appendf(out, &n, "\n%s", in);
  Appendf(out, &n, " )\n");
  return n;
}

// Builds the whole text in memory, writes it to a temporary file and renames that over the target,
// so a failed write leaves the old file in place. Returns 0 on success and 1 on failure.
int32_t CQRdrAiNet::WriteFile(const char* dir) {
  std::string text;
  WriteHeader(&text);
  const char* netName = header.name ? header.name : BaseName();
  // Holds the cached records the file lacks, keyed by id so that they follow the file's own
  // records in ascending order.
  std::map<int32_t, const CAiNodeParams*> added;
  for (const auto& e : cache)
    if (e.second && !Find(e.first.c_str())) added[e.second->id] = e.second;
  for (int32_t i = 0; i < RecordCount(); ++i) {
    // Gives the edited copy where there is one and null for a deleted record, which is how
    // deletions drop out of the new file.
    const CAiNodeParams* p = NodeParams(i, nullptr);
    if (p) WriteNode(p, &text, netName);
  }
  for (const auto& a : added) WriteNode(a.second, &text, netName);
  std::string path = dir && *dir ? std::string(dir) + "/" + fileName_ : std::string(fileName_);
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    Q_REPORT(1, "unable to write %s", path.c_str());
    return 1;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed first whatever happened, since closing flushes data and can fail itself.
  // The rename runs only when both the write and the close succeeded.
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    Q_REPORT(1, "unable to write %s", path.c_str());
    return 1;
  }
  // Reached only on success, so after a failure the edits are still in the cache for another try.
  ClearCache();
  return 0;
}

// ---- registry and references -----------------------------------------------------------------

CQRdrAiNet* AiNetFileFind(const char* name, int32_t number) {
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "net_%02d", number);
  const char* n = name ? name : fallback;
  auto& r = Registry();
  auto it = r.find(CNameStr(n));
  // The lookup goes by name alone: an object already registered is returned with the number it was
  // created with, and the number passed in is ignored.
  if (it != r.end()) return it->second;
  CQRdrAiNet* f = new (std::nothrow) CQRdrAiNet(n, number);
  if (f) r[CNameStr(n)] = f;
  return f;
}

void AiNetFileRegistryClear() {
  // Deletes every file object whatever its reference count, so no pointer from AiNetFileFind and
  // no CQRdrAiNetRef may be used after this.
  for (auto& e : Registry()) delete e.second;
  Registry().clear();
  SharedFolder().clear();
}

void AiNetSetSharedFolder(const char* folder) { SharedFolder() = folder ? folder : ""; }

CQRdrAiNetRef::CQRdrAiNetRef(int32_t number, const char* name) {
  file_ = AiNetFileFind(name, number);
  if (file_) {
    // The count is compared before and after because Acquire may not add a reference. Only one
    // that was really taken is given back later.
    const int32_t before = file_->RefCount();
    file_->Acquire();
    held_ = file_->RefCount() > before;
  }
}

void CQRdrAiNetRef::Release() {
  if (file_ && held_) file_->Release();
  // Makes a second call do nothing, so one reference can't be given back twice. The file pointer
  // itself is kept.
  held_ = false;
}
