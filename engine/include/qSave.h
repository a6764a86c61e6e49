// qSave: the save-game archive. A saved game is one archive file into which every module
// with state worth saving writes its own named items. Modules take part by registering a
// save client (name, saver, loader, order). Saving writes the entry "qSaveHeader" {u32 8,
// u32 value}, then calls the savers in ascending order (equal orders in registration order);
// each writes items, stored as entries "<client>/<item>". Loading checks the header, then
// hands every item to the loader of the client that wrote it, with its true size.
//
// A save is written under a temporary name beside the file and put in place only when every
// write succeeded, so a failed save leaves the previous one as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qArchive.h"

class CQSaveManager;
struct qSaveClient;

// Handed to every callback; items are written through it.
struct qSaveContext {
  CQSaveManager* manager;
  qSaveClient* client;
};

// Writes the client's items with qSaveWriteItem.
using qSaveSaver = void (*)(qSaveContext* context, void* user);
// Restores one item: data holds size bytes (the item's true size), valid during the call;
// item is the item name up to its first blank.
using qSaveLoader = void (*)(qSaveContext* context, const char* item, void* data, uint32_t size, void* user);

// A registered client. The name is not copied: it must live as long as the program.
struct qSaveClient {
  const char* name;
  qSaveSaver saver;
  qSaveLoader loader;
  int order;
  void* user;
};

// ---- manager -------------------------------------------------------------------------------
// Without a manager every operation below does nothing and returns 0 or null.

// Creates the manager (no clients) unless it exists; 0.
int qSaveInit();
// Destroys the manager (and closes temporary files still open).
void qSaveTerm();
// Appends a client unless one of that name (exact) is registered; 1 when added, else 0.
int qSaveRegisterClient(const char* name, qSaveSaver saver, qSaveLoader loader, int order, void* user);

// ---- saving and loading --------------------------------------------------------------------

// Writes a save file with the header value; 1 when it was written whole and put in place, 0
// (reported) otherwise, the previous file at path untouched.
int qSaveGame(const char* path, int value);
// Reads a save file: 0 when the header value differs from expected (unless expected is -1)
// or the file cannot be opened, before any loader runs; else 1 after handing every item of a
// registered client to its loader.
int qLoadGame(const char* path, int expected);

// ---- items ---------------------------------------------------------------------------------

// From a saver: adds the item "<client>/<item>" with the data. 1, or 0 (reported) when it
// could not be written or the entry name would exceed 63 characters (the item is skipped).
int qSaveWriteItem(qSaveContext* context, const char* item, const void* data, uint32_t size);
// A new temporary file for a saver that writes an item through a stream.
FILE* qSaveTmpFile();
// Adds the whole content of that temporary file as the item, then closes and removes the
// file; the result of qSaveWriteItem.
int qSaveWriteTmpItem(FILE* file, qSaveContext* context, const char* item);
// For a loader that reads through a stream: a new temporary file holding the data, rewound.
FILE* qLoadTmpFile(const void* data, uint32_t size);
// Closes and removes a temporary file of qLoadTmpFile or qSaveTmpFile.
void qLoadTmpDone(FILE* file);

// ---- the manager's record ------------------------------------------------------------------

class CQSaveManager {
 public:
  CQSaveManager() = default;
  ~CQSaveManager();
  CQSaveManager(const CQSaveManager&) = delete;
  CQSaveManager& operator=(const CQSaveManager&) = delete;

  // The header value of a save file; -1 when it cannot be opened, has no "qSaveHeader" entry
  // or that entry is not 8 bytes starting with 8.
  int ReadHeader(const char* path);

  int RegisterClient(const qSaveClient& client);
  int SaveGame(const char* path, int value);
  int LoadGame(const char* path, int expected);
  int WriteItem(qSaveContext* context, const char* item, const void* data, uint32_t size);
  int WriteTmpItem(FILE* file, qSaveContext* context, const char* item);
  FILE* TmpFile();
  void TmpDone(FILE* file);

 private:
  std::vector<qSaveClient> clients_;  // sorted by order at each save, stable
  CQArchive archive_;                 // the save file being written or read
  std::vector<uint8_t> scratch_;      // the data of loaded items, grown as needed
  std::vector<FILE*> tmpFiles_;       // temporary files handed out and not yet done
  bool busy_ = false;                 // inside a save or a load
  bool saving_ = false;               // inside a save: items may be written
  bool failed_ = false;               // a write of the save under way failed
};
