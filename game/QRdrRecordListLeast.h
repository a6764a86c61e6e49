// Least stand-in for the reader record lists until the AI definitions' reader lands: a reader
// file whose top list holds named records after some leading elements, read on the first
// reference and freed on the last.
#pragma once

#include <cstdint>

struct qRdrValue;

class CQRdrRecordList {
 public:
  // The file name is the given name with its suffix replaced by ".qrd".
  CQRdrRecordList(const char* name, int32_t maxRefs, int32_t recordOffset, int32_t quiet);
  CQRdrRecordList(const CQRdrRecordList&) = delete;
  CQRdrRecordList& operator=(const CQRdrRecordList&) = delete;
  virtual ~CQRdrRecordList();
  virtual bool IsNameFree(const char* /*name*/) { return true; }
  // Frees the loaded data; 1.
  virtual int32_t Free();
  virtual void OnLoaded() {}
  // The folder the file was found in; null when it is not found.
  virtual const char* Directory();

  // Counts a reference; the first reads the file (OnLoaded on success). False when the file
  // is not loaded afterwards or the count is at its maximum.
  bool Acquire();
  // The last reference frees the data.
  void Release();
  int32_t RecordCount() const;
  // Record i's value and name; null (and no current record) when out of range.
  const qRdrValue* Record(int32_t i, const char** name);
  const qRdrValue* Find(const char* name);
  const char* FileName() const { return fileName_; }
  const qRdrValue* Data() const { return data_; }
  int32_t RefCount() const { return refs_; }
  int32_t loads = 0;  // successful reads so far

 protected:
  char* fileName_ = nullptr;
  char* folder_ = nullptr;
  qRdrValue* data_ = nullptr;
  int32_t refs_ = 0;
  int32_t maxRefs_;
  int32_t recordOffset_;
  int32_t quiet_;
};
