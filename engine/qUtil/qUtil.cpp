// The utility module: start and stop, file helpers, the sockets test and the message library.
#include "qUtil.h"

#include <cstring>
#include <set>
#include <string>

#include "core/plCore.h"
#include "qError.h"
#include "qReader.h"

int qUtlInit() {
  qCrcBuildTable();
  return 0;
}

int qUtlTerm() {
  qPathListFreeDefault();
  return 0;
}

// ---- files ------------------------------------------------------------------------------

int qFileExists(const char* path) { return plFileExists(path); }

long qFileSize(FILE* file) {
  if (!file) return 0;
  long pos = std::ftell(file);
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, pos, SEEK_SET);
  return size;
}

const char* qUtlFindFileOnDrive(int driveType, const char* relativePath) {
  static std::string result;
  if (!relativePath) return nullptr;
  for (const std::string& root : plDriveRoots(driveType)) {
    std::string candidate = root + relativePath;
    plStatInfo info;
    if (plStat(candidate.c_str(), &info)) {
      result = candidate;
      return result.c_str();
    }
  }
  return nullptr;
}

// ---- sockets ------------------------------------------------------------------------------

int qUtlCheckWinsock(int* major, int* minor) {
  int gotMajor = 0, gotMinor = 0;
  if (plWinsockStartup(*major, *minor, &gotMajor, &gotMinor) != 0) {
    *major = 0;
    *minor = 0;
    return 0;
  }
  if (gotMajor == *major && gotMinor == *minor) return 1;
  *major = gotMajor;
  *minor = gotMinor;
  return 0;
}

// ---- message library -------------------------------------------------------------------------

namespace {
struct LocState {
  plMsgCatalog* library = nullptr;
  int languageId = 0;
  char ring[16][512];
  int ringIndex = 0;
  std::set<int> reported;  // messages whose unfit inserts were reported
};
LocState gLoc;
}  // namespace

int qLocInit(const char* fileName) {
  qLocTerm();
  gLoc.library = plMsgCatalogLoad(fileName);
  gLoc.languageId = 0;
  return gLoc.library ? 1 : 0;
}

void qLocTerm() {
  plMsgCatalogFree(gLoc.library);
  gLoc.library = nullptr;
  gLoc.reported.clear();
}

int qLocVersion() { return plMsgCatalogVersion(gLoc.library); }

int qLocGetId(const char* name) {
  if (!name || !gLoc.library) return 0;
  return QLocGetID(gLoc.library, name);
}

const char* qLocString(const char* name) {
  int id = qLocGetId(name);
  if (id) {
    if (const char* s = qLocGetString(id)) return s;
  }
  if (name && *name) Q_REPORT(QERR_WARNING, "Using non-localized string (%s)", name);
  return name;
}

int qLocFormatV(char* buffer, int size, int id, plMsgArgs args) {
  // Without a library the buffer still holds a text (an empty one): most callers show it
  // without looking at the length.
  if (buffer && size > 0) buffer[0] = 0;
  if (!gLoc.library) return 0;
  int unfit = 0;
  int n = plMsgCatalogFormat(gLoc.library, id, buffer, size, &args, &unfit);
  // The catalogue is a data file: a text that names inserts the caller does not pass, or
  // reads one insert in two types, is shown as written and reported once per message.
  if (unfit > 0 && gLoc.reported.insert(id).second)
    Q_REPORT(QERR_WARNING, "Message %d: %d insert(s) do not fit the arguments given and are shown as written", id,
             unfit);
  // The texts end with a line break: cut it, keep the length.
  if (n > 2 && buffer[n - 2] == '\r') buffer[n - 2] = 0;
  return n;
}

char* qLocGetString(int id) {
  if (!gLoc.library) return nullptr;
  gLoc.ringIndex = (gLoc.ringIndex + 1) % 16;
  char* buf = gLoc.ring[gLoc.ringIndex];
  int n = plMsgCatalogFormat(gLoc.library, id, buf, 512, nullptr);
  if (n <= 0) return nullptr;
  if (n > 2 && buf[n - 2] == '\r') buf[n - 2] = 0;
  return buf;
}
