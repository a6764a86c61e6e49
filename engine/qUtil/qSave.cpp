// The save-game archive: registered save clients write named items into one archive file
// and get them back on load.
#include "qSave.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "qError.h"

namespace {

// Keeps one registry of named clients and turns it into a save file or plays a save file back to
// it. Saving sorts the clients, runs their savers against a shared archive under a temporary name,
// and moves that file over the old one only if no step set the failure flag. Loading walks the
// archive's entries and splits "client/item" names to pick the loader. Savers write through the
// context they are handed, and the manager's state flags refuse nested runs and writes outside a
// save. The free functions need qSaveInit first; without it they return 0 or null.
CQSaveManager* gSaveManager = nullptr;

const char kHeaderEntry[] = "qSaveHeader";
constexpr uint32_t kHeaderSize = 8;
// The archive keeps 63 characters of a name and its terminator.
constexpr size_t kMaxEntryName = 63;

// Least significant byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01, and getU32 reverses it.
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A new temporary file that disappears when closed.
FILE* newTmpFile() {
  // mkstemp overwrites the six X's in place, so the name must be a writable string. The file is
  // unlinked while open, which leaves the stream as the only way to reach it.
  std::string name = plTempDir() + "korv3-save-XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  ::unlink(name.c_str());
  FILE* f = ::fdopen(fd, "w+b");
  // A successful fdopen hands the descriptor to the stream; after a failed one it is still ours
  // and has to be closed here.
  if (!f) ::close(fd);
  return f;
}

}  // namespace

// ---- manager -------------------------------------------------------------------------------

CQSaveManager::~CQSaveManager() {
  for (FILE* f : tmpFiles_) std::fclose(f);
}

// Names must be unique because LoadGame finds the loader by name. Only the name's pointer is kept,
// so the text must outlive the registration. Returns 0 for a null or duplicate name.
int CQSaveManager::RegisterClient(const qSaveClient& client) {
  if (!client.name) return 0;
  for (const qSaveClient& c : clients_)
    if (std::strcmp(c.name, client.name) == 0) return 0;
  clients_.push_back(client);
  return 1;
}

// Uses an archive of its own, so archive_ is left untouched. The value is accepted only from an
// 8-byte entry whose first word is also 8. Since -1 reports failure, a stored value of -1 cannot
// be told from a bad file.
int CQSaveManager::ReadHeader(const char* path) {
  CQArchive archive;
  if (!path || !archive.Open(path)) return -1;
  int index = archive.Find(kHeaderEntry);
  uint8_t header[kHeaderSize];
  uint32_t size = sizeof header;
  if (index < 0 || archive.Read(index, header, &size) != 0 || size != kHeaderSize || getU32(header) != kHeaderSize)
    return -1;
  return static_cast<int>(getU32(header + 4));
}

// Returns 1 only after the finished file has taken the place of the old one.
int CQSaveManager::SaveGame(const char* path, int value) {
  if (!path || busy_) {
    Q_REPORT(QERR_FAILURE, "Save game: %s", path ? "a save or load is already under way" : "no file name");
    return 0;
  }
  // Written beside the old file under a new name; the old one is replaced only at the end.
  std::string tmp = plCreateTempBeside(path);
  if (tmp.empty()) {
    Q_REPORT(QERR_FAILURE, "Save game %s cannot be created", path);
    return 0;
  }
  if (!archive_.Create(tmp.c_str())) {
    plRemoveFile(tmp.c_str());
    Q_REPORT(QERR_FAILURE, "Save game %s cannot be created", path);
    return 0;
  }
  // Set before the savers run: busy_ blocks a nested save or load that would reuse archive_, and
  // saving_ opens WriteItem.
  busy_ = saving_ = true;
  failed_ = false;
  uint8_t header[kHeaderSize];
  putU32(header, kHeaderSize);
  // For value 5 the header bytes are 08 00 00 00 05 00 00 00.
  putU32(header + 4, static_cast<uint32_t>(value));
  if (!archive_.AddEntry(kHeaderEntry, header, kHeaderSize)) failed_ = true;

  // Stable, so clients of equal order keep their relative places: orders 2, 1, 1 run as second,
  // third, first.
  std::stable_sort(clients_.begin(), clients_.end(),
                   [](const qSaveClient& a, const qSaveClient& b) { return a.order < b.order; });
  // A saver may register clients: work on the list as it stands now.
  std::vector<qSaveClient> clients = clients_;
  for (qSaveClient& c : clients) {
    if (!c.saver) continue;
    // The context points into the local copy, which stays put even if a saver's registration makes
    // clients_ reallocate. It lives for this one call, so a saver must not keep it.
    qSaveContext context{this, &c};
    c.saver(&context, c.user);
  }

  // Closing comes before the check of failed_, because a failure while finishing the archive must
  // also stop the replacement.
  if (!archive_.Close()) failed_ = true;
  busy_ = saving_ = false;
  if (failed_) {
    plRemoveFile(tmp.c_str());
    Q_REPORT(QERR_FAILURE, "Save game %s not written; the previous one is kept", path);
    return 0;
  }
  if (!plCommitFile(tmp.c_str(), path)) {
    Q_REPORT(QERR_FAILURE, "Save game %s cannot be put in place; the previous one is kept", path);
    return 0;
  }
  return 1;
}

// An expected value of -1 skips the header check. Otherwise the header is compared before any
// loader runs, so a mismatch leaves the clients untouched.
int CQSaveManager::LoadGame(const char* path, int expected) {
  if (!path || busy_) return 0;
  if (expected != -1) {
    int value = ReadHeader(path);
    if (value != expected) {
      Q_REPORT(QERR_FAILURE, "Save game %s: header %d, expected %d", path, value, expected);
      return 0;
    }
  }
  if (!archive_.Open(path)) {
    archive_.Close();
    return 0;
  }
  // saving_ stays false here, so a loader that calls WriteItem gets 0.
  busy_ = true;
  for (int i = 0; i < archive_.GetCount(); ++i) {
    const qArchiveEntry* e = archive_.GetEntry(i);
    std::string name(e->name, strnlen(e->name, sizeof e->name));
    if (name == kHeaderEntry) continue;
    size_t slash = name.find('/');
    if (slash == std::string::npos) {
      Q_REPORT(QERR_WARNING, "Save game %s: entry %s names no client", path, name.c_str());
      continue;
    }
    std::string clientName = name.substr(0, slash);
    std::string item = name.substr(slash + 1);
    // Only the part before the first space reaches the loader: "hud/score 2" gives client "hud"
    // and item "score". Without a space, find returns npos and the whole item name is kept.
    item = item.substr(0, item.find(' '));
    auto it =
        std::find_if(clients_.begin(), clients_.end(), [&](const qSaveClient& c) { return clientName == c.name; });
    // Items of clients that are not registered or have no loader are passed over without a report.
    if (it == clients_.end() || !it->loader) continue;
    // Copied because the loader may register clients, and a growing clients_ would invalidate the
    // iterator.
    qSaveClient client = *it;
    // The directory was checked against the file, so the size is bounded by it.
    uint32_t size = e->size;
    // Grown to the item's size; never empty, so that even an empty item has a buffer.
    if (scratch_.size() < size || scratch_.empty()) scratch_.resize(std::max<size_t>(size, 1));
    uint32_t got = size;
    if (archive_.Read(i, scratch_.data(), &got) != 0) continue;
    qSaveContext context{this, &client};
    // The data sits in scratch_, which the next item overwrites, so a loader must copy what it
    // wants to keep. The buffer may be larger than the item; only the first size bytes belong to
    // it.
    client.loader(&context, item.c_str(), scratch_.data(), size, client.user);
  }
  archive_.Close();
  busy_ = false;
  return 1;
}

int CQSaveManager::WriteItem(qSaveContext* context, const char* item, const void* data, uint32_t size) {
  if (!context || !context->client || !item || !saving_) return 0;
  std::string name = std::string(context->client->name) + "/" + item;
  // The client name and the slash count too: with client "hud", 59 characters are left for the
  // item.
  if (name.size() > kMaxEntryName) {
    Q_REPORT(QERR_FAILURE, "Save item %s: the name is longer than %zu characters; not saved", name.c_str(),
             kMaxEntryName);
    return 0;
  }
  if (!archive_.AddEntry(name.c_str(), data, size)) {
    // Makes SaveGame drop the whole file, even if the saver ignores the 0 returned here.
    failed_ = true;
    return 0;
  }
  return 1;
}

// Takes only files that TmpFile handed out and closes them whether or not the item was written, so
// the caller must not use the stream afterwards. An unknown file is left open and gives 0.
int CQSaveManager::WriteTmpItem(FILE* file, qSaveContext* context, const char* item) {
  if (std::find(tmpFiles_.begin(), tmpFiles_.end(), file) == tmpFiles_.end()) return 0;
  int result = 0;
  bool readOk = false;
  long length = -1;
  if (std::fflush(file) == 0 && std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // Archive sizes are 32-bit, so a longer file counts as unreadable rather than being cut.
  if (length >= 0 && static_cast<unsigned long>(length) <= 0xFFFFFFFFul && std::fseek(file, 0, SEEK_SET) == 0) {
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (std::fread(data.data(), 1, data.size(), file) == data.size()) {
      // Separates a file that could not be read from an item that WriteItem refused, which has its
      // own handling.
      readOk = true;
      result = WriteItem(context, item, data.data(), static_cast<uint32_t>(data.size()));
    }
  }
  if (!readOk) {
    // The item is lost: the save as a whole fails.
    if (saving_) failed_ = true;
    Q_REPORT(QERR_FAILURE, "Save item %s: the temporary file cannot be read", item ? item : "");
  }
  TmpDone(file);
  return result;
}

FILE* CQSaveManager::TmpFile() {
  FILE* f = newTmpFile();
  if (f) tmpFiles_.push_back(f);
  return f;
}

void CQSaveManager::TmpDone(FILE* file) {
  auto it = std::find(tmpFiles_.begin(), tmpFiles_.end(), file);
  if (it == tmpFiles_.end()) return;
  // Off the list before closing, so the destructor does not close it a second time.
  tmpFiles_.erase(it);
  std::fclose(file);
}

// ---- the functions over the process-wide manager ---------------------------------------------

int qSaveInit() {
  // Repeated calls keep the existing manager and its clients.
  if (!gSaveManager) gSaveManager = new CQSaveManager;
  return 0;
}

void qSaveTerm() {
  // The destructor also closes temporary files still on the list, so streams from qSaveTmpFile end
  // here.
  delete gSaveManager;
  gSaveManager = nullptr;
}

int qSaveRegisterClient(const char* name, qSaveSaver saver, qSaveLoader loader, int order, void* user) {
  return gSaveManager ? gSaveManager->RegisterClient({name, saver, loader, order, user}) : 0;
}

int qSaveGame(const char* path, int value) { return gSaveManager ? gSaveManager->SaveGame(path, value) : 0; }

int qLoadGame(const char* path, int expected) { return gSaveManager ? gSaveManager->LoadGame(path, expected) : 0; }

int qSaveWriteItem(qSaveContext* context, const char* item, const void* data, uint32_t size) {
  // Goes through the context's manager rather than the global one, so the item lands in the
  // archive being saved.
  return context && context->manager ? context->manager->WriteItem(context, item, data, size) : 0;
}

FILE* qSaveTmpFile() { return gSaveManager ? gSaveManager->TmpFile() : nullptr; }

int qSaveWriteTmpItem(FILE* file, qSaveContext* context, const char* item) {
  return gSaveManager ? gSaveManager->WriteTmpItem(file, context, item) : 0;
}

FILE* qLoadTmpFile(const void* data, uint32_t size) {
  if (!gSaveManager) return nullptr;
  FILE* f = gSaveManager->TmpFile();
  if (!f) return nullptr;
  // A size of 0 skips fwrite, so data may then be null. The rewind lets the reader start at the
  // first byte.
  if ((size && std::fwrite(data, 1, size, f) != size) || std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    gSaveManager->TmpDone(f);
    return nullptr;
  }
  return f;
}

void qLoadTmpDone(FILE* file) {
  if (gSaveManager) gSaveManager->TmpDone(file);
}
