// Strict readers of the lab's definition keys.
#include "lab/labKeys.h"

#include <algorithm>

#include "qTwoD.h"

// The clamp runs in long long before the cast, so 5000 becomes 4096 and a number too big for an
// int cannot wrap.
int LabLayoutValue(long long v) {
  return static_cast<int>(std::clamp<long long>(v, -kLabLayoutLimit, kLabLayoutLimit));
}

int LabReadPair(const qRdrValue* node, const char* key, int out[2]) {
  const qRdrValue* v = qRdrFind(node, key);
  if (!v) return 0;
  if (v->type != Q_RDR_LIST || qRdrItemCount(v) < 2) return -1;
  const qRdrValue* a = &v->list[1];
  const qRdrValue* b = &v->list[2];
  // Both types are checked before either number is stored, so a refused pair leaves the caller's
  // defaults whole.
  if (a->type != Q_RDR_INT || b->type != Q_RDR_INT) return -1;
  out[0] = LabLayoutValue(a->i);
  out[1] = LabLayoutValue(b->i);
  return 1;
}

int LabReadInt(const qRdrValue* node, const char* key, int* out) {
  const qRdrValue* v = qRdrFind(node, key);
  if (!v) return 0;
  // A list stands for its item 1. An empty list stays a list and fails the type check below,
  // giving -1.
  if (v->type == Q_RDR_LIST && qRdrItemCount(v) >= 1) v = &v->list[1];
  if (v->type != Q_RDR_INT) return -1;
  *out = LabLayoutValue(v->i);
  return 1;
}

bool LabBindNested(CQTwoDDialog* dialog, const qRdrValue* parent, CQTwoDButton* button, const char* name) {
  const qRdrValue* found = parent && name ? qRdrFind(parent, name) : nullptr;
  if (!button || !found || found->type != Q_RDR_LIST) {
    // A missing entry returns false without this report.
    if (dialog && found) dialog->ReportEntry(name, "is not a button entry");
    return false;
  }
  button->LoadButton(found, dialog);
  button->OnLoaded();
  return true;
}
