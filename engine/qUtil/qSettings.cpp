// The settings store: typed entries in memory, mirrored in the registry store per user and
// per machine.
#include "qSettings.h"

#include <cstring>
#include <string>

#include "core/plRegistry.h"
#include "qError.h"
#include "qProfile.h"
#include "qSettingsInternal.h"

namespace {

// Holds the settings as a linked list owned by one process-wide state, together with the three
// names that form the registry path. Entries are added with their defaults, then overwritten by a
// load or written out by a save; each entry's scope picks the user or the machine key.
// qSettingsInit empties the list, so entries have to be added after it, and a load fills only
// entries already present. The installer's option word lives in the same state but is read
// separately.
struct SettingsState {
  char* company = nullptr;
  char* product = nullptr;
  char* version = nullptr;
  qSetting* head = nullptr;
  int initialised = 0;
  uint32_t installOptions = 0;
};
SettingsState gSettings;

// Returns a new[] copy that the caller frees with delete[]; null stays null, which keyPath later
// treats as a missing name.
char* copyText(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* out = new char[n];
  std::memcpy(out, s, n);
  return out;
}

void freeEntries() {
  while (qSetting* e = gSettings.head) {
    gSettings.head = e->next;
    // Only types 3 to 7 own a heap buffer; for the smaller types the same value field holds the
    // number itself, so freeing it would release a bogus pointer.
    if (e->type >= 3 && e->type <= 7) delete[] e->value.buffer;
    delete[] e->name;
    delete e;
  }
}

void freeKeyNames() {
  delete[] gSettings.company;
  delete[] gSettings.product;
  delete[] gSettings.version;
  // Cleared so that a second call deletes null pointers, which does nothing.
  gSettings.company = gSettings.product = gSettings.version = nullptr;
}

// "SOFTWARE\company\product\version"; "" without the three names.
std::string keyPath() {
  if (!gSettings.company || !gSettings.product || !gSettings.version) return {};
  return std::string("SOFTWARE\\") + gSettings.company + "\\" + gSettings.product + "\\" + gSettings.version;
}

// Other scopes live in memory only. Types above 7 are kept out because they have no size and no
// buffer.
bool isStored(const qSetting* e) { return (e->scope == Q_SCOPE_USER || e->scope == Q_SCOPE_MACHINE) && e->type <= 7; }

// Types 0 to 2 fit inside the entry, the buffer types point elsewhere; load and save copy bytes
// through this without caring which. Call it only for entries that pass isStored.
uint8_t* storage(qSetting* e) { return e->type <= 2 ? e->value.raw : e->value.buffer; }

}  // namespace

// ---- store ---------------------------------------------------------------------------------

int qSettingsInit(const char* company, const char* product, const char* version) {
  freeEntries();
  freeKeyNames();
  gSettings.company = copyText(company);
  gSettings.product = copyText(product);
  gSettings.version = copyText(version);
  gSettings.initialised = 1;
  // The result is that of gathering the machine profile, which runs once the names are in place.
  return qProfileGather(static_cast<qMachineProfile*>(qProfileGet(nullptr)));
}

void qSettingsTerm() {
  // Entries added without an init are freed too: nothing is left behind.
  freeEntries();
  freeKeyNames();
  // Also resets the option word and the initialised mark, which the two calls above leave alone.
  gSettings = SettingsState{};
}

// ---- entries -------------------------------------------------------------------------------

qSetting* qSettingsAdd(const char* name, uint32_t type, uint32_t size, int scope) {
  if (!name) return nullptr;
  // An existing entry is returned as it is: the new type, size and scope are ignored and its value
  // survives.
  if (qSetting* e = qSettingsFind(name)) return e;
  if (type >= 3 && type <= 7 && size == 0) return nullptr;
  auto* e = new qSetting{};
  e->type = type;
  // The size argument counts only for types 3 to 7: type 1 with size 100 gets 4 bytes, type 2 gets
  // 8, type 5 gets 100, and type 9 gets 0.
  e->size = type <= 1 ? 4 : type == 2 ? 8 : type <= 7 ? size : 0;
  // The trailing parentheses zero the buffer, so a fresh entry has defined contents before any
  // load.
  if (type >= 3 && type <= 7) e->value.buffer = new uint8_t[size]();
  e->name = copyText(name);
  e->scope = scope;
  e->next = gSettings.head;
  // New entries go to the front, so load and save visit them in reverse order of adding.
  gSettings.head = e;
  return e;
}

qSetting* qSettingsFind(const char* name) {
  if (!name) return nullptr;
  for (qSetting* e = gSettings.head; e; e = e->next)
    if (std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

// ---- registry ------------------------------------------------------------------------------

int qSettingsLoad() {
  // Both keys must open before any entry is touched; if either is missing the result is 0 and the
  // values in memory stay. A value missing under an open key does not change the result of 1.
  std::string path = keyPath();
  if (path.empty()) return 0;
  plRegKey user = plRegOpen(PL_REG_USER, path.c_str());
  if (!user) return 0;
  plRegKey machine = plRegOpen(PL_REG_MACHINE, path.c_str());
  if (!machine) {
    plRegClose(user);
    return 0;
  }
  for (qSetting* e = gSettings.head; e; e = e->next) {
    if (!isStored(e)) continue;
    plRegValue v;
    // A value of another size (a buffer that grew since) keeps the entry's own value.
    if (plRegQuery(e->scope == Q_SCOPE_USER ? user : machine, e->name, &v) && v.bytes.size() == e->size && e->size > 0)
      std::memcpy(storage(e), v.bytes.data(), e->size);
  }
  plRegClose(user);
  plRegClose(machine);
  return 1;
}

int qSettingsSave() {
  std::string path = keyPath();
  if (path.empty()) return 0;
  // Both scopes are files of the user's own, so both can always be created here.
  plRegKey user = plRegCreate(PL_REG_USER, path.c_str());
  plRegKey machine = user ? plRegCreate(PL_REG_MACHINE, path.c_str()) : nullptr;
  if (!user || !machine) {
    plRegClose(user);
    Q_REPORT(QERR_FAILURE, "Settings not saved: key %s cannot be written", path.c_str());
    return 0;
  }
  int result = 1;
  for (qSetting* e = gSettings.head; e; e = e->next) {
    if (!isStored(e)) continue;
    // Only Q_SETTING_INT is written as a number; the other stored types go out as raw bytes.
    uint32_t type = e->type == Q_SETTING_INT ? PL_REG_DWORD : PL_REG_BINARY;
    if (!plRegSet(e->scope == Q_SCOPE_USER ? user : machine, e->name, type, storage(e), e->size)) {
      Q_REPORT(QERR_FAILURE, "Setting %s cannot be saved", e->name);
      result = 0;
      break;
    }
  }
  // Both scopes are one commit: a save cut short leaves both as they were or both new.
  plRegKey keys[2] = {user, machine};
  bool stored = plRegCloseTogether(keys, 2);
  if (!stored) {
    Q_REPORT(QERR_FAILURE, "Settings not saved: the registry store cannot be written");
    result = 0;
  }
  return result;
}

// ---- install options -----------------------------------------------------------------------

uint32_t qInstallOptionTest(uint32_t mask) { return mask & gSettings.installOptions; }

void qInstallOptionsRead() {
  // Cleared first, so a failed read leaves no options set instead of old ones.
  gSettings.installOptions = 0;
  std::string path = keyPath();
  if (path.empty()) return;
  plRegKey key = plRegOpen(PL_REG_MACHINE, path.c_str());
  plRegValue v;
  // The bytes are joined lowest first: 01 02 00 00 gives 0x00000201. The top byte is widened to
  // unsigned before its shift so that it cannot run into the sign bit of an int.
  if (plRegQuery(key, "InstallOptions", &v) && v.bytes.size() == 4)
    gSettings.installOptions =
        v.bytes[0] | v.bytes[1] << 8 | v.bytes[2] << 16 | static_cast<uint32_t>(v.bytes[3]) << 24;
  plRegClose(key);
}
