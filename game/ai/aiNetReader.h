// AI net files: one reader file per net (its name with ".qrd"), a header (version, name,
// optional position, and whatever other keys the net's builders read) followed by one record
// per node. The file object reads records on demand, keeps the editor's changes to records in
// a cache until they are written, and prints a header and single records; the whole-file
// writer writes the header and the records with the cache applied. One file object per name
// lives in a registry for the whole run; nets hold references on it.
//
// - aiNetReader.*: CQRdrAiNet, the file object (one per net name in a registry that lives for the
//   run; CQRdrAiNetRef acquires it): header rules, ReadNode with typed reads (ints and floats
//   convert, any other kind or a short list keeps that key's defaults, reported with file, record
//   and key), the record cache (Store, IsModified), WriteHeader (it also keeps every other header
//   element as read: the keys of vehicle path nets), WriteNode and WriteFile (header, file records
//   with the cache applied, new ones by id, into a temporary file renamed over the old; the cache
//   then empties). It is a reader record list (aivReader.h); files not found beside themselves are
//   looked for in the folder where "aiv.qrd" was found.
//
// - tools/aiNetWrite writes nets through the editable net: the sample mission's data/c1/qrdr/aipath
//   and the fixtures in game/test/nets. Fuzz targets aiNetFile, aiNetBuild.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ai/aiNetEdit.h"
#include "ai/aiNodeParams.h"
#include "ai/aivName.h"
#include "ai/aivReader.h"

struct qRdrValue;

// A record list that keeps the record its last lookup found as the current record (its value
// and name; none after a lookup that found nothing, and none once the data is freed).
class CQRdrNamedList : public CQRdrRecordList {
 public:
  CQRdrNamedList(const char* name, int32_t maxRefs, int32_t recordOffset, int32_t quiet)
      : CQRdrRecordList(name, maxRefs, recordOffset, quiet) {}
  // The current record forgotten, then the data freed.
  int32_t Free() override;
  // Record i (null out of range), made the current record.
  const qRdrValue* RecordAt(int32_t i, const char** name);
  // The record of that name (null when the file has none), made the current record.
  const qRdrValue* FindRecord(const char* name);
  const qRdrValue* CurrentValue() const { return currentValue_; }
  const char* CurrentName() const { return currentValue_ ? currentName_.c_str() : nullptr; }

 private:
  const qRdrValue* currentValue_ = nullptr;
  std::string currentName_;
};

class CQRdrAiNet : public CQRdrNamedList {
 public:
  CQRdrAiNet(const char* name, int32_t number);
  ~CQRdrAiNet() override;
  // Empties the cache, then frees the data.
  int32_t Free() override;
  // Parses the header; the records start after it.
  void OnLoaded() override;
  // The net file's folder, else the folder of the AI vehicle definitions.
  const char* Directory() override;

  // The node record's parameters into params (reset first); null for no value. Arguments
  // of the wrong kind or too few keep the key's defaults, reported with file, record and key.
  CAiNodeParams* ReadNode(CAiNodeParams* params, const qRdrValue* value, const char* name);
  // Appends one record's text; the characters written.
  int32_t WriteNode(const CAiNodeParams* params, std::string* out, const char* netName);
  // Appends the header's text: version, name and position lines, then every other header
  // element as it was read; the characters written.
  int32_t WriteHeader(std::string* out);
  void ParseHeader(const qRdrValue* top, const char* baseName, bool report = true);

  // Record i, the cache first (null for a record deleted in the cache).
  const CAiNodeParams* NodeParams(int32_t i, const char** name);
  // Record i parsed from the file.
  const CAiNodeParams* FileNodeParams(int32_t i, const char** name);
  // The cache entry of the name, else the file's record parsed; null when neither.
  const CAiNodeParams* Lookup(const char* name, bool* cached);
  // Stores the edited state of a record (null: deleted) into the cache.
  void Store(const char* name, const CAiNodeParams* p);
  bool IsModified();
  const char* BaseName();
  // The header, then the file's records with the cache applied (file order, deleted ones left
  // out, new ones after them by id), into a temporary file renamed over dir/file name; the
  // cache empties on success. 0 on success.
  int32_t WriteFile(const char* dir);

  AiNetRecord header;
  int32_t headerCount = 0;
  std::map<CNameStr, CAiNodeParams*> cache;  // null: deleted from the file

 private:
  CAiNodeParams template_;
  CAiNodeParams fileRecord_;
  std::string baseName_;
  bool baseNameMade_ = false;
  void ClearCache();
};

// The file object of the net name, made and registered on first use.
CQRdrAiNet* AiNetFileFind(const char* name, int32_t number);
// Program exit: every file object deleted.
void AiNetFileRegistryClear();
// The folder used for net files that are not found (the AI vehicle definitions' folder).
void AiNetSetSharedFolder(const char* folder);

class CQRdrAiNetRef {
 public:
  // The file object of the name ("net_%02d" of the number without one), acquired.
  CQRdrAiNetRef(int32_t number, const char* name);
  ~CQRdrAiNetRef() { Release(); }
  CQRdrAiNetRef(const CQRdrAiNetRef&) = delete;
  CQRdrAiNetRef& operator=(const CQRdrAiNetRef&) = delete;
  void Release();
  const AiNetRecord* HeaderRecord() { return file_ ? &file_->header : nullptr; }
  void SetHeaderRecord(const AiNetRecord& r) {
    if (file_) file_->header = r;
  }
  int32_t NodeRecordCount() { return file_ && file_->Data() ? file_->RecordCount() : 0; }
  const CAiNodeParams* NodeParams(int32_t i, const char** name) { return file_ ? file_->NodeParams(i, name) : nullptr; }
  const CAiNodeParams* FileNodeParams(int32_t i, const char** name) {
    return file_ ? file_->FileNodeParams(i, name) : nullptr;
  }
  void StoreNode(const char* name, const CAiNodeParams* p) {
    if (file_) file_->Store(name, p);
  }
  void StoreRecord(const char* name, const CAiNodeParams* p) { StoreNode(name, p); }
  bool IsModified() { return file_ && file_->IsModified(); }
  const char* FileName() { return file_ ? file_->FileName() : nullptr; }
  const qRdrValue* RootValue() { return file_ ? file_->Data() : nullptr; }
  CQRdrAiNet* File() { return file_; }

 private:
  CQRdrAiNet* file_ = nullptr;
  bool held_ = false;
};
