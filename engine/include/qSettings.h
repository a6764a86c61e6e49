// qSettings: the settings store: the program's persistent options as named, typed entries,
// kept in the registry store (platform/core/plRegistry.h) under the key
// "SOFTWARE\<company>\<product>\<version>", per user or per machine. Modules register the
// settings they use, store their defaults through the returned entry and keep the pointer;
// the game loads every registered value once at start-up and saves them when the player
// confirms option changes.
#pragma once

#include <cstdint>

// Setting types. 3 to 7 are byte buffers of the registered size, handled alike (by
// convention 3 holds text and 7 binary records).
enum : uint32_t {
  Q_SETTING_INT = 0,    // 32-bit integer, stored as a DWORD
  Q_SETTING_FLOAT = 1,  // 32-bit float, stored as 4 binary bytes (its bits)
  Q_SETTING_QWORD = 2,  // 8-byte value, stored as 8 binary bytes
  Q_SETTING_TEXT = 3,
  Q_SETTING_BINARY = 7,
};

// Scopes: per machine, per user; any other value (the game uses 2) is kept in memory only.
enum : int { Q_SCOPE_MACHINE = 0, Q_SCOPE_USER = 1, Q_SCOPE_MEMORY = 2 };

// One registered setting. The value comes first, so a pointer to the entry is a pointer to
// its 32-bit value for types 0 and 1.
struct qSetting {
  union {
    int32_t i;        // type 0
    float f;          // type 1
    uint64_t q;       // type 2
    uint8_t raw[8];   // types 0 to 2 as bytes
    uint8_t* buffer;  // types 3 to 7: size bytes, owned, zero-filled when created
  } value;
  uint32_t type;
  uint32_t size;  // 4 for types 0 and 1, 8 for type 2, the registered size for 3 to 7
  char* name;     // owned; also the stored value's name
  int scope;
  qSetting* next;
};

// ---- store ---------------------------------------------------------------------------------

// Copies the three key names, empties the entry list, then gathers the machine profile
// (qProfileGather), which also reads "InstallOptions"; returns that step's result (0).
int qSettingsInit(const char* company, const char* product, const char* version);
// Frees every entry and the key names.
void qSettingsTerm();

// ---- entries -------------------------------------------------------------------------------

// The entry of that name when one exists (whatever its type); otherwise a new entry at the
// front of the list (size only used for types 3 to 7; types above 7 get no storage). Null
// for a null name or a size of 0 with types 3 to 7. Store the default right after adding.
qSetting* qSettingsAdd(const char* name, uint32_t type, uint32_t size, int scope);
// The entry of exactly that name (case-sensitive), or null.
qSetting* qSettingsFind(const char* name);

// ---- registry ------------------------------------------------------------------------------

// Reads every per-user and per-machine entry whose stored value has the entry's size exactly
// (others keep what they hold). 1 when both keys could be opened, else 0 with nothing read.
int qSettingsLoad();
// Writes every per-user and per-machine entry (DWORD for type 0, binary of the entry's size
// otherwise). 1 on success; 0 without key names, when a key cannot be created or when a value
// cannot be stored.
int qSettingsSave();

// ---- install options -----------------------------------------------------------------------

// mask AND the installer's option word (the per-machine DWORD "InstallOptions", 0 when
// missing). Bits 0xFF: a 3-D accelerator was chosen at installation.
uint32_t qInstallOptionTest(uint32_t mask);
