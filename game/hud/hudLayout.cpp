// The HUD layout file's typed lookups.
#include "hud/hudLayout.h"

#include "qError.h"
#include "qReader.h"

namespace {

const char* gFile = "hud.qrd";
const char* gSection = "";

// The value of key inside the sub-section (the list after the sub-section's name).
const qRdrValue* Lookup(const qRdrValue* section, const char* sub, const char* key) {
  if (!section) return nullptr;
  const qRdrValue* s = qRdrFind(section, sub);
  if (!s || s->type != Q_RDR_LIST) return nullptr;
  return qRdrFind(s, key);
}

// Layout values are screen pixels. Anything beyond this is off every screen, and bounding it keeps
// the sums and panel areas the displays build from it inside an int.
constexpr int kLimit = 4096;

int Bounded(int v, const char* sub, const char* key) {
  if (v >= -kLimit && v <= kLimit) return v;
  Q_REPORT(1, "%s: %s: %s \"%s\" value %d is outside -%d..%d; clamped", gFile, gSection, sub, key, v, kLimit, kLimit);
  return v < 0 ? -kLimit : kLimit;
}

}  // namespace

void HudLayoutSetNames(const char* file, const char* section) {
  gFile = file ? file : "hud.qrd";
  gSection = section ? section : "";
}

bool HudLayoutPair(const qRdrValue* section, const char* sub, const char* key, int out[2]) {
  const qRdrValue* v = Lookup(section, sub, key);
  if (!v) return false;
  if (v->type == Q_RDR_LIST && qRdrItemCount(v) == 2 && v->list[1].type == Q_RDR_INT && v->list[2].type == Q_RDR_INT) {
    out[0] = Bounded(v->list[1].i, sub, key);
    out[1] = Bounded(v->list[2].i, sub, key);
    return true;
  }
  Q_REPORT(1, "%s: %s: %s \"%s\" is not two ints; skipped", gFile, gSection, sub, key);
  return false;
}

bool HudLayoutInt(const qRdrValue* section, const char* sub, const char* key, int* out) {
  const qRdrValue* v = Lookup(section, sub, key);
  if (!v) return false;
  if (v->type == Q_RDR_LIST && qRdrItemCount(v) == 1) v = &v->list[1];
  if (v->type == Q_RDR_INT) {
    *out = Bounded(v->i, sub, key);
    return true;
  }
  Q_REPORT(1, "%s: %s: %s \"%s\" is not an int; skipped", gFile, gSection, sub, key);
  return false;
}
