/*
 * Keeps one reader file in memory while references to it are held. The constructor settles the
 * file name, Acquire reads the file on the first reference and Release frees it on the last.
 * Record and Find point into the loaded list, so their results die with it.
 */
#include "QRdrRecordListLeast.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qError.h"
#include "qReader.h"

CQRdrRecordList::CQRdrRecordList(const char* name, int32_t maxRefs, int32_t recordOffset, int32_t quiet)
    : maxRefs_(maxRefs), recordOffset_(recordOffset), quiet_(quiet) {
  std::string n = name ? name : "";
  // A dot before the last slash belongs to a folder name: "a.b/c" becomes "a.b/c.qrd", while
  // "a/c.txt" becomes "a/c.qrd".
  const size_t slash = n.find_last_of("/\\");
  const size_t dot = n.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) n.erase(dot);
  n += ".qrd";
  fileName_ = strdup(n.c_str());
}

CQRdrRecordList::~CQRdrRecordList() {
  qRdrFree(data_);
  std::free(fileName_);
  std::free(folder_);
}

int32_t CQRdrRecordList::Free() {
  data_ = qRdrFree(data_);
  return 1;
}

const char* CQRdrRecordList::Directory() {
  if (!folder_) {
    const char* found = qRdrFindFile(fileName_, nullptr);
    if (!found) return nullptr;
    std::string f = found;
    const size_t slash = f.find_last_of("/\\");
    f = slash == std::string::npos ? std::string(".") : f.substr(0, slash);
    folder_ = strdup(f.c_str());
  }
  return folder_;
}

bool CQRdrRecordList::Acquire() {
  if (refs_ >= maxRefs_) return false;
  // The reference counts even if the read below fails, and no later call retries until the count
  // has returned to zero.
  ++refs_;
  if (refs_ == 1 && !data_) {
    data_ = qRdrOpen(fileName_, nullptr, 0);
    if (data_ && data_->type != Q_RDR_LIST) data_ = qRdrFree(data_);
    if (data_) {
      ++loads;
      OnLoaded();
    } else if (!quiet_) {
      Q_REPORT(1, "unable to read %s", fileName_);
    }
  }
  return data_ != nullptr;
}

void CQRdrRecordList::Release() {
  if (refs_ <= 0) return;
  if (--refs_ == 0) Free();
}

int32_t CQRdrRecordList::RecordCount() const {
  const int items = data_ ? qRdrItemCount(data_) : 0;
  return items > recordOffset_ ? (items - recordOffset_) / 2 : 0;
}

const qRdrValue* CQRdrRecordList::Record(int32_t i, const char** name) {
  if (name) *name = nullptr;
  if (i < 0 || i >= RecordCount()) return nullptr;
  // Items start at list[1]. With an offset of 1 and 5 items there are two records: keys at list[2]
  // and list[4], each value right after its key.
  const qRdrValue* key = &data_->list[1 + recordOffset_ + 2 * i];
  if (name) *name = key->type == Q_RDR_STRING ? key->s : nullptr;
  return key + 1;
}

const qRdrValue* CQRdrRecordList::Find(const char* name) {
  for (int32_t i = 0; name && i < RecordCount(); ++i) {
    const char* n = nullptr;
    const qRdrValue* v = Record(i, &n);
    if (n && std::strcmp(n, name) == 0) return v;
  }
  return nullptr;
}
