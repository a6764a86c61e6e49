// The HUD layout file's typed lookups.
#include "hudLayout.h"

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

}  // namespace

void HudLayoutSetNames(const char* file, const char* section) {
  gFile = file ? file : "hud.qrd";
  gSection = section ? section : "";
}

bool HudLayoutPair(const qRdrValue* section, const char* sub, const char* key, int out[2]) {
  const qRdrValue* v = Lookup(section, sub, key);
  if (!v) return false;
  if (v->type == Q_RDR_LIST && qRdrItemCount(v) == 2 && v->list[1].type == Q_RDR_INT && v->list[2].type == Q_RDR_INT) {
    out[0] = v->list[1].i;
    out[1] = v->list[2].i;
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
    *out = v->i;
    return true;
  }
  Q_REPORT(1, "%s: %s: %s \"%s\" is not an int; skipped", gFile, gSection, sub, key);
  return false;
}
