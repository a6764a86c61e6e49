// qArchive: the engine's container file (qar): many named entries of bytes in one file, the
// entry data first, then a directory of 148-byte entries, then an 8-byte trailer {version 1,
// count}, all little-endian. Reader archives, the mech library, sound banks, configurations
// and saved games are archives. An archive is written once from scratch (Create, AddEntry...,
// Close) and afterwards read at random (Open, Find, Seek or Read).
//
// Also here: the length-prefixed string encoding shared by several file formats.
#pragma once

#include <cstdint>

#include "core/plFile.h"

// One directory entry (148 bytes in the file).
struct qArchiveEntry {
  uint32_t offset;  // position of the data from the start of the file
  uint32_t size;    // length of the data
  char name[64];    // zero-padded; names of 64 characters have no terminator
  uint32_t flags;   // Q_ARCHIVE_HAS_SOURCE when source and time are recorded
  char source[64];  // name of the file the entry was made from
  plFileTime time;  // its last-write time
};

enum : uint32_t {
  Q_ARCHIVE_ENTRY_SIZE = 148,
  Q_ARCHIVE_TRAILER_SIZE = 8,
  Q_ARCHIVE_VERSION = 1,
  Q_ARCHIVE_HAS_SOURCE = 2,
};

// Results of CQArchive::Read besides 0.
enum : int { Q_ARCHIVE_BAD_INDEX = 0x10001, Q_ARCHIVE_TOO_SMALL = 0x10002 };

// Writes an entry's data at the file's position and returns its size in bytes.
using qArchiveWriter = uint32_t (*)(plFileHandle file, void* user);

class CQArchive {
 public:
  CQArchive();
  virtual ~CQArchive();
  CQArchive(const CQArchive&) = delete;
  CQArchive& operator=(const CQArchive&) = delete;

  // Opens an existing archive for reading and reads its directory; 1 when it was read. A
  // file that cannot be opened is reported; a file that is no archive gives 0 and stays
  // open until Close.
  int Open(const char* path);
  // Creates (truncates) the file for writing entries; 1, or 0 with a report.
  int Create(const char* path);
  // Writes the directory of a created archive, closes the file, forgets the entries; 1,
  // or 0 when the directory could not be written (reported).
  int Close();

  // Index of the first entry named name without regard to case, -1 when none.
  int Find(const char* name) const;
  // Positions the file at entry index's data, stores its size (size may be null) and returns
  // the archive's handle (shared: its position is the archive's); -1 for a bad index.
  plFileHandle Seek(int index, uint32_t* size);
  // On input *size is the buffer's capacity, on output the entry's size. 0 after reading the
  // whole entry (or with a null buffer when it would fit), Q_ARCHIVE_BAD_INDEX (size
  // untouched), Q_ARCHIVE_TOO_SMALL (nothing read), 1 when the read failed (reported).
  int Read(int index, void* buffer, uint32_t* size);

  // Appends an entry of size bytes; with a source name the time must be given too. 1, or 0
  // (reported) when the data could not be written; the entry is then not recorded.
  int AddEntry(const char* name, const void* data, uint32_t size, const char* source = nullptr,
               const plFileTime* time = nullptr);
  // Appends an entry whose data writer(file, user) writes at the end of the file; the
  // writer's result is its size. With a source but no time, the archive's own last-write
  // time is recorded. 1.
  int AddEntryWith(const char* name, qArchiveWriter writer, void* user, const char* source = nullptr,
                   const plFileTime* time = nullptr);

  // The directory steps of Open and Close. ReadDirectory refuses (0, reported) a trailer
  // whose count does not fit the file and entries whose data lie outside the data area.
  int ReadDirectory();
  int WriteDirectory();

  // Inspection.
  const char* GetPath() const { return path_; }
  plFileHandle GetHandle() const { return file_; }
  int GetCount() const { return count_; }
  const qArchiveEntry* GetEntry(int index) const;

 protected:
  // Makes room for entry index (capacity doubles, at least index + 1).
  bool Grow(int index);
  // Builds the directory entry of the next data (offset = the file's size) and positions
  // the file at its end; false when the file is closed or too large for a 32-bit offset.
  bool BeginEntry(const char* name, const char* source, const plFileTime* time, qArchiveEntry* entry);
  void StoreEntry(const qArchiveEntry& entry);

  char* path_;
  plFileHandle file_;
  uint8_t dirty_;
  int count_;
  int capacity_;
  qArchiveEntry* entries_;
};

// ---- length-prefixed strings -----------------------------------------------------------------

// Writes u32 length (0 for null) and the text without terminator; the bytes written.
int qFileWriteString(plFileHandle file, const char* text);
// Reads that form into a new zero-filled buffer of length + 1 (free with free()); the bytes
// read. The length must fit the bytes left in the file and maxLength; otherwise, or on a
// short read, -1 and *text = null.
int qFileReadString(plFileHandle file, char** text, uint32_t maxLength = 0xFFFFFFFFu);
