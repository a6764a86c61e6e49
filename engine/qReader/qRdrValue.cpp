// Reader values: freeing, the define list, lookups by key and conversions.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "qMath.h"
#include "qRdrPrivate.h"

namespace {

bool isList(const qRdrValue* v) { return v && v->type == Q_RDR_LIST && v->list; }

// A list with at least one item stands for its item 1.
const qRdrValue* firstItemOf(const qRdrValue* v) {
  if (isList(v) && qRdrItemCount(v) >= 1) return &v->list[1];
  return v;
}

bool isKey(const qRdrValue& v, const char* key) { return v.type == Q_RDR_STRING && v.s && std::strcmp(v.s, key) == 0; }

// The key search runs for every key a definition asks for, over every item before it, and
// was the largest part of loading a dialog in the fuzz build. There (clang) it carries no
// coverage hooks: a hook per item visited tells the fuzzer nothing about the file, while the
// key comparisons still reach the fuzzer through strcmp, whose interceptor shows it the keys.
// The address and undefined-behaviour checks stay. Never inlined: hooks are added after
// inlining, so an inlined copy would carry its caller's.
#if defined(__clang__)
#define QRDR_SEARCH_LOOP __attribute__((no_sanitize("coverage"), noinline))
#else
#define QRDR_SEARCH_LOOP
#endif

// Depth-first search; *found is set once the first match was met (its successor or null).
QRDR_SEARCH_LOOP bool findIn(const qRdrValue* list, const char* key, int depth, const qRdrValue** result) {
  int n = qRdrItemCount(list) + 1;
  for (int i = 1; i < n; ++i) {
    const qRdrValue& item = list->list[i];
    if (isKey(item, key)) {
      // The key ends its list: it has no value, and that is the answer for the first match.
      *result = i + 1 < n ? &list->list[i + 1] : nullptr;
      return true;
    }
    if (isList(&item) && depth < Q_RDR_MAX_DEPTH && findIn(&item, key, depth + 1, result)) return true;
  }
  return false;
}

bool sameNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

int qRdrItemCount(const qRdrValue* value) {
  if (!isList(value) || value->list[0].i < 1) return 0;
  return value->list[0].i - 1;
}

void qRdrFreeContents(qRdrValue* value) {
  if (!value) return;
  if (value->type == Q_RDR_STRING) {
    std::free(value->s);
  } else if (value->type == Q_RDR_LIST && value->list) {
    int n = value->list[0].i;
    for (int i = 1; i < n; ++i) qRdrFreeContents(&value->list[i]);
    std::free(value->list);
  }
  value->type = Q_RDR_INT;
  value->list = nullptr;
  value->i = 0;
}

qRdrValue* qRdrFree(qRdrValue* value) {
  if (!value) return nullptr;
  // A tree of the text parser lies in blocks of its own, freed together.
  if (qRdrArenaFreeTree(value)) return nullptr;
  qRdrFreeContents(value);
  std::free(value);
  return nullptr;
}

qRdrDefineList& qRdrGetDefineList() {
  static qRdrDefineList list;
  return list;
}

void qRdrDefine(const char* name, const char* value) {
  if (!name) return;
  qRdrDefineList& d = qRdrGetDefineList();
  std::lock_guard<std::mutex> g(d.lock);
  d.entries.push_back({name, value ? value : "", value != nullptr});
}

int qRdrIsDefined(const char* name, size_t length) {
  qRdrDefineList& d = qRdrGetDefineList();
  std::lock_guard<std::mutex> g(d.lock);
  for (const qRdrDefineEntry& e : d.entries)
    if (e.name.size() == length && std::memcmp(e.name.data(), name, length) == 0) return 1;
  return 0;
}

// ---- lookups -------------------------------------------------------------------------------

const qRdrValue* qRdrFind(const qRdrValue* root, const char* key) {
  if (!isList(root) || !key) return nullptr;
  const qRdrValue* result = nullptr;
  findIn(root, key, 0, &result);
  return result;
}

const qRdrValue* qRdrFindKeyFrom(const qRdrValue* list, const char* key, int start) {
  if (!isList(list) || !key) return nullptr;
  int n = qRdrItemCount(list) + 1;
  for (int i = start < 1 ? 1 : start; i < n; ++i)
    if (isKey(list->list[i], key)) return i + 1 < n ? &list->list[i + 1] : nullptr;
  return nullptr;
}

namespace {

const char* stringOf(const qRdrValue* v) {
  v = firstItemOf(v);
  return v && v->type == Q_RDR_STRING ? v->s : nullptr;
}

bool intOf(const qRdrValue* v, int* out) {
  v = firstItemOf(v);
  if (!v || v->type != Q_RDR_INT) return false;
  *out = v->i;
  return true;
}

}  // namespace

const char* qRdrGetString(const qRdrValue* root, const char* key) { return stringOf(qRdrFind(root, key)); }

const char* qRdrGetStringFrom(const qRdrValue* list, const char* key, int start) {
  return stringOf(qRdrFindKeyFrom(list, key, start));
}

int qRdrGetFloat(const qRdrValue* root, const char* key, float* out) {
  const qRdrValue* v = firstItemOf(qRdrFind(root, key));
  if (!v || !out) return 0;
  if (v->type == Q_RDR_FLOAT) {
    *out = v->f;
    return 1;
  }
  if (v->type == Q_RDR_INT) {
    *out = static_cast<float>(v->i);
    return 1;
  }
  return 0;
}

int qRdrGetInt(const qRdrValue* root, const char* key, int* out) {
  int v;
  if (!out || !intOf(qRdrFind(root, key), &v)) return 0;
  *out = v;
  return 1;
}

int qRdrGetDword(const qRdrValue* root, const char* key, uint32_t* out) {
  int v;
  if (!out || !intOf(qRdrFind(root, key), &v)) return 0;
  *out = static_cast<uint32_t>(v);
  return 1;
}

int qRdrGetChar(const qRdrValue* root, const char* key, char* out) {
  int v;
  if (!out || !intOf(qRdrFind(root, key), &v)) return 0;
  *out = static_cast<char>(v & 0xFF);
  return 1;
}

int qRdrGetStringEx(const qRdrValue* root, const char* key, const char** out) {
  return qRdrToString(qRdrFind(root, key), out);
}
int qRdrGetVec3(const qRdrValue* root, const char* key, float out[3]) { return qRdrToVec3(qRdrFind(root, key), out); }
int qRdrGetVec2(const qRdrValue* root, const char* key, float out[2]) { return qRdrToVec2(qRdrFind(root, key), out); }
int qRdrGetInt3(const qRdrValue* root, const char* key, int out[3]) { return qRdrToInt3(qRdrFind(root, key), out); }
int qRdrGetInt2(const qRdrValue* root, const char* key, int out[2]) { return qRdrToInt2(qRdrFind(root, key), out); }
int qRdrGetBool(const qRdrValue* root, const char* key, int* out) { return qRdrToBool(qRdrFind(root, key), out); }

int qRdrGetFlag(const qRdrValue* root, const char* key, char* out) {
  int truth;
  if (!out || !qRdrToBool(qRdrFind(root, key), &truth)) return 0;
  *out = truth == 1 ? 1 : 0;
  return 1;
}

// ---- conversions -----------------------------------------------------------------------------

namespace {

int toFloats(const qRdrValue* value, float* out, int count) {
  if (!out || qRdrItemCount(value) < count) return 0;
  for (int k = 0; k < count; ++k) {
    const qRdrValue& item = value->list[k + 1];
    if (item.type == Q_RDR_FLOAT)
      out[k] = item.f;
    else if (item.type == Q_RDR_INT)
      out[k] = static_cast<float>(item.i);
  }
  return 1;
}

int toInts(const qRdrValue* value, int* out, int count) {
  if (!out || qRdrItemCount(value) < count) return 0;
  for (int k = 0; k < count; ++k) {
    const qRdrValue& item = value->list[k + 1];
    if (item.type == Q_RDR_INT)
      out[k] = item.i;
    else if (item.type == Q_RDR_FLOAT)
      out[k] = qFtoiTrunc(item.f);
  }
  return 1;
}

// Truth of a value: 1, 0, or -1 when it has none; tri = the three-state rules.
int truthOf(const qRdrValue* value, bool tri) {
  value = firstItemOf(value);
  if (!value) return -1;
  if (value->type == Q_RDR_INT) {
    if (!tri) return value->i != 0 ? 1 : 0;
    return value->i >= 0 && value->i <= 2 ? value->i : 2;
  }
  if (value->type == Q_RDR_STRING && value->s) {
    const char* s = value->s;
    if (sameNoCase(s, "true") || sameNoCase(s, "on")) return 1;
    if (sameNoCase(s, "false") || sameNoCase(s, "off")) return 0;
    if (tri && (sameNoCase(s, "none") || sameNoCase(s, "default"))) return 0;
  }
  return -1;
}

}  // namespace

int qRdrToVec3(const qRdrValue* value, float out[3]) { return toFloats(value, out, 3); }
int qRdrToVec2(const qRdrValue* value, float out[2]) { return toFloats(value, out, 2); }
int qRdrToInt3(const qRdrValue* value, int out[3]) { return toInts(value, out, 3); }
int qRdrToInt2(const qRdrValue* value, int out[2]) { return toInts(value, out, 2); }

int qRdrToFloat(const qRdrValue* value, float* out) {
  value = firstItemOf(value);
  if (!value || !out) return 0;
  if (value->type == Q_RDR_INT) {
    *out = static_cast<float>(value->i);
    return 1;
  }
  if (value->type == Q_RDR_FLOAT) {
    *out = value->f;
    return 1;
  }
  return 0;
}

int qRdrToString(const qRdrValue* value, const char** out) {
  if (!out) return 0;
  value = firstItemOf(value);
  if (!value) return 0;
  if (value->type == Q_RDR_STRING) {
    *out = value->s;
    return 1;
  }
  if (value->type == Q_RDR_INT && value->i == 0) {
    *out = nullptr;
    return 1;
  }
  return 0;
}

int qRdrToBool(const qRdrValue* value, int* out) {
  int t = truthOf(value, false);
  if (t < 0) return 0;
  if (out) *out = t;
  return 1;
}

int qRdrToTriState(const qRdrValue* value, int* out) {
  int t = truthOf(value, true);
  if (t < 0) return 0;
  if (out) *out = t;
  return 1;
}
