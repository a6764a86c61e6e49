// plRegistry: the registry store that stands in for the system registry: keys named by
// backslash paths ("SOFTWARE\Westmoor\Title\1.0") holding named, typed values, in two
// scopes, per user and per machine. Each scope is one text file in the per-user directory
// (plUserDir: "user.reg" and "machine.reg"), so that a player or a modder can read and edit
// it:
//
//     # korv3 registry store
//     [SOFTWARE\Westmoor\Title\1.0]
//     "MuteSound"=dword:00000001
//     "SoundVolume"=hex:00,00,80,3f
//     "Other"=hex(7):01,02
//
// Key paths and value names are found whatever their letter case, as in the system registry.
// In value names '"' and '\' are escaped with '\'. A line that cannot be read is reported on
// standard error and skipped. A key opened for writing keeps its changes until it is closed;
// closing it writes the scope's file atomically (plWriteFileAtomic), merged with what the file
// holds by then.
//
// Keys of both scopes closed together (plRegCloseTogether) are stored as one commit: both
// new files are written beside the old ones ("user.reg.new", "machine.reg.new"), then the
// commit mark "registry.commit" is put in place, then both are renamed and the mark removed.
// Every reader first mends an interrupted commit: with the mark, the renames are finished;
// without it, the new files are dropped. A kill at any point leaves both scopes old or both new.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Scopes, numbered as the settings store numbers them.
enum plRegScope : int { PL_REG_MACHINE = 0, PL_REG_USER = 1 };

// Value types, numbered as the system registry numbers them.
enum : uint32_t { PL_REG_BINARY = 3, PL_REG_DWORD = 4 };

struct plRegKeyRec;
using plRegKey = plRegKeyRec*;

struct plRegValue {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

// The file that holds a scope.
std::string plRegFilePath(plRegScope scope);
// Opens an existing key for reading; null when the scope holds no such key (or its file
// cannot be read).
plRegKey plRegOpen(plRegScope scope, const char* path);
// Opens a key for writing, creating it when missing (it is stored, empty or not, when the key
// is closed). Null when the path is empty or holds a line break.
plRegKey plRegCreate(plRegScope scope, const char* path);
// Reads a value: false when the key has no value of that name.
bool plRegQuery(plRegKey key, const char* name, plRegValue* out);
// Sets a value of a key opened for writing; false for a key opened for reading or a name
// that is null or holds a line break.
bool plRegSet(plRegKey key, const char* name, uint32_t type, const void* data, uint32_t size);
// Closes the key; for a key opened for writing, stores its changes. false when they could not
// be stored (the scope's file is then as it was before). Null is accepted.
bool plRegClose(plRegKey key);
// Closes count keys (nulls are skipped), storing the changes of all of them as one commit.
// false when they could not be stored (the files are then as they were).
bool plRegCloseTogether(plRegKey* keys, int count);
