// Shared inside the reader module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "qReader.h"

// One definition of qRdrDefine: the name and the value (never used), which may be null.
struct qRdrDefineEntry {
  std::string name;
  std::string value;
  bool hasValue;
};
// The define list: every definition in the order made, from program start to program end
// (entries are never removed). Written at start-up, read by every parse of a conditional
// section, also on the mission loader's thread.
struct qRdrDefineList {
  std::mutex lock;
  std::vector<qRdrDefineEntry> entries;
};
qRdrDefineList& qRdrGetDefineList();
// 1 when the name was given to qRdrDefine (exact comparison).
int qRdrIsDefined(const char* name, size_t length);

// The double that strtod gives for the decimal text s[0..n) in the C locale.
double qRdrParseDecimal(const char* s, int n);
// The int32 that strtol gives for the base-10 integer s[0..n) (optional sign, digits) in the C
// locale, a value beyond the 32-bit range taken as the nearest limit.
int32_t qRdrParseInteger(const char* s, int n);
// Reads the token s[0..n) as a number in one pass: Q_RDR_INT with *integer set when it is a
// base-10 integer (as qRdrParseInteger), Q_RDR_FLOAT with *real set when it is a decimal
// ([sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits], as qRdrParseDecimal, rounded
// to float), 0 when it is neither.
uint32_t qRdrParseNumber(const char* s, int n, int32_t* integer, float* real);

// ---- the storage of a parsed text tree --------------------------------------------------------

struct qRdrArenaBlock;

// Room for one tree: string bytes are cut from the front of the current block, list arrays
// from its back (which stays aligned).
struct qRdrArena {
  qRdrArenaBlock* head = nullptr;  // the current block; earlier ones hang behind it
  unsigned char* front = nullptr;
  unsigned char* back = nullptr;
};

// Starts an arena whose first block suits a text of textSize bytes; false without memory.
bool qRdrArenaInit(qRdrArena* a, size_t textSize);
// Frees every block of an arena that was not adopted.
void qRdrArenaRelease(qRdrArena* a);
// Room cut from a new block (the slow path of the two below); null without memory.
void* qRdrArenaMore(qRdrArena* a, size_t bytes, bool forValues);

inline qRdrValue* qRdrArenaValues(qRdrArena* a, size_t count) {
  const size_t bytes = count * sizeof(qRdrValue);
  if (static_cast<size_t>(a->back - a->front) < bytes) return static_cast<qRdrValue*>(qRdrArenaMore(a, bytes, true));
  a->back -= bytes;
  return reinterpret_cast<qRdrValue*>(a->back);
}

inline char* qRdrArenaChars(qRdrArena* a, size_t bytes) {
  if (static_cast<size_t>(a->back - a->front) < bytes) return static_cast<char*>(qRdrArenaMore(a, bytes, false));
  char* s = reinterpret_cast<char*>(a->front);
  a->front += bytes;
  return s;
}

// Hands the arena's blocks to the tree whose root value lies in them; false (the arena still
// owning them) without memory.
bool qRdrArenaAdopt(qRdrArena* a, const qRdrValue* root);
// Frees the blocks of a tree made by the text parser, given its root: 1, or 0 when root is
// not such a tree.
int qRdrArenaFreeTree(const qRdrValue* root);
// Blocks holding a tree made by the text parser (0 for any other value); for tests.
int qRdrArenaBlockCount(const qRdrValue* root);

// The file the text parser reads, named in its reports (null: a text given by the caller, "text").
// Set by the file opener around its parse; one for each thread.
void qRdrSetParsingName(const char* name);
