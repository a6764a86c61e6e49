// qReader: reader files. A reader file (.qrd) is a text of nested parenthesised lists of
// words, numbers and quoted strings; it becomes a tree of qRdrValue. Files are found through
// search paths or, in their compact binary form, as entries of reader archives; an entry of
// an open archive always wins over a loose file of the same name.
//
// Settings are read out of a tree by key: a key is a word followed by the item that holds
// its value. Lookups never report: a missing key, a value of another type or a list too
// short is "not found" (0 or null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/plFile.h"
#include "qList.h"

// ---- values --------------------------------------------------------------------------------

enum : uint32_t { Q_RDR_INT = 1, Q_RDR_FLOAT = 2, Q_RDR_STRING = 3, Q_RDR_LIST = 4 };

// A value: an integer, a float, an owned string or an owned array of list elements. In a
// list's array element 0 is the integer n, the number of elements including itself; the
// items are elements 1 to n-1 (an empty list has n = 1).
struct qRdrValue {
  uint32_t type;
  union {
    int32_t i;
    float f;
    char* s;
    qRdrValue* list;
  };
};

// Deepest list nesting a reader file may have (text or binary); deeper files are refused.
enum : int { Q_RDR_MAX_DEPTH = 256 };

// Items of a list value (n - 1), 0 for anything else.
int qRdrItemCount(const qRdrValue* value);

// Frees a tree: strings, list arrays recursively, then the root value itself. Null.
qRdrValue* qRdrFree(qRdrValue* value);
// Frees what a value owns but not the value itself (one filled by qRdrRead), leaving it the
// integer 0.
void qRdrFreeContents(qRdrValue* value);
// Defines a name for the conditional sections of every file read afterwards (#ifdef NAME).
// The value is kept but never used.
void qRdrDefine(const char* name, const char* value);

// ---- lookups -------------------------------------------------------------------------------

// The value after the first string item equal to key (exact) in a depth-first walk of root
// (a sub-list is searched before the items after it); null when root is no list, nothing
// matches, or the key is the last item of its list.
const qRdrValue* qRdrFind(const qRdrValue* root, const char* key);
// The same among items start to n-1 of that one list, without descending into sub-lists.
const qRdrValue* qRdrFindKeyFrom(const qRdrValue* list, const char* key, int start);

// Typed lookups by key. Each finds the value after the key; a list value stands for its item 1
// where noted. Outputs are changed only when the result says so.
// A string, or a list whose item 1 is a string: the text; null otherwise.
const char* qRdrGetString(const qRdrValue* root, const char* key);
const char* qRdrGetStringFrom(const qRdrValue* list, const char* key, int start);
// An integer (converted) or a float, or a list whose item 1 is one: 1 when stored.
int qRdrGetFloat(const qRdrValue* root, const char* key, float* out);
// An integer, or a list whose item 1 is one (floats are not taken): 1 when stored.
int qRdrGetInt(const qRdrValue* root, const char* key, int* out);
int qRdrGetDword(const qRdrValue* root, const char* key, uint32_t* out);
// As qRdrGetInt; the low 8 bits are stored.
int qRdrGetChar(const qRdrValue* root, const char* key, char* out);
// As the conversions of the value after the key (below).
int qRdrGetStringEx(const qRdrValue* root, const char* key, const char** out);
int qRdrGetVec3(const qRdrValue* root, const char* key, float out[3]);
int qRdrGetVec2(const qRdrValue* root, const char* key, float out[2]);
int qRdrGetInt3(const qRdrValue* root, const char* key, int out[3]);
int qRdrGetInt2(const qRdrValue* root, const char* key, int out[2]);
int qRdrGetBool(const qRdrValue* root, const char* key, int* out);
// As qRdrGetBool; the byte is 1 exactly when the truth value is 1.
int qRdrGetFlag(const qRdrValue* root, const char* key, char* out);

// ---- conversions -----------------------------------------------------------------------------
// A null value gives 0 and stores nothing; outputs are unchanged whenever 0 is returned.

// A list of at least 3 (2) items: floats stored, integers converted, anything else leaves
// that component; 1.
int qRdrToVec3(const qRdrValue* value, float out[3]);
int qRdrToVec2(const qRdrValue* value, float out[2]);
// A list of at least 3 (2) items: integers stored, floats truncated toward zero, anything
// else leaves that component; 1.
int qRdrToInt3(const qRdrValue* value, int out[3]);
int qRdrToInt2(const qRdrValue* value, int out[2]);
// A list with items stands for its item 1; an integer is converted, a float copied: 1.
int qRdrToFloat(const qRdrValue* value, float* out);
// A list with items stands for its item 1; a string gives its text, the integer 0 null: 1.
// A null output gives 0.
int qRdrToString(const qRdrValue* value, const char** out);
// A list with items stands for its item 1; an integer is 1 when nonzero; "true"/"on" are 1
// and "false"/"off" 0 in any case: 1 when converted. The output may be null.
int qRdrToBool(const qRdrValue* value, int* out);
// As qRdrToBool, but the integers 0, 1 and 2 are kept, any other integer gives 2, and
// "none" and "default" also give 0.
int qRdrToTriState(const qRdrValue* value, int* out);

// ---- text and binary forms -----------------------------------------------------------------------

// Parses a reader text held in memory into its top-level list; null when its parentheses do
// not pair up or its lists nest deeper than Q_RDR_MAX_DEPTH.
qRdrValue* qRdrParseText(const char* text, size_t size);

// Reads one value in binary form at the file's position into out (allocating its storage)
// and returns the bytes consumed. Lengths and counts must fit the bytes left in the file;
// otherwise (or on a short read) the read fails: -1, reported, out holds nothing. An unknown
// type code is reported, stays in out with no payload, and gives 0.
int qRdrRead(plFileHandle file, qRdrValue* out);
// The same from a buffer.
int qRdrReadBuffer(const void* data, size_t size, qRdrValue* out);
// Appends the binary form of a value (the form reader archives hold); for the tools that make
// archives. Returns the bytes appended.
size_t qRdrEncode(const qRdrValue* value, std::vector<uint8_t>* out);

// ---- search-path lists -------------------------------------------------------------------------
// A search-path list is a qList of heap copies of directory paths, searched from the front.
// One process-wide default list is fed by every addition to any list.

// A new empty list, then qPathListAdd(list, dirs).
qList* qPathListCreate(const char* dirs);
// Adds each existing directory of a ';'-separated string that the list does not hold yet at
// the front (a later directory comes before an earlier one), and to the default list. A null
// list adds to the default list only.
void qPathListAdd(qList* list, const char* dirs);
// Frees the strings of the list (the default list for null) and empties it.
void qPathListClear(qList* list);
// Clears and frees the list; its directories stay in the default list. Null.
qList* qPathListDestroy(qList* list);
// "<dir>\<name><ext>" of the first directory of the list, then of the default list, that
// holds the file's name and extension (its directories are ignored); null when none. The
// result stays valid until the next call on the same thread.
const char* qPathListFind(qList* list, const char* path);
// Opens the file qPathListFind finds, or the path as given when it finds nothing.
FILE* qPathListOpen(qList* list, const char* path, const char* mode);
// Frees the process-wide default search-path list and its strings (utility module stop).
void qPathListFreeDefault();

// ---- reader files ------------------------------------------------------------------------------

// Creates the open-archive list and sets the reader search path, once; later calls do
// nothing. 0.
int qRdrInit(const char* path);
// Destroys the search path, closes every reader archive and the open-archive list.
void qRdrTerm();
// Replaces the reader search path with the ';'-separated directories; 0.
int qRdrSetPath(const char* dirs);
// Adds directories to the reader search path; 0.
int qRdrAddPath(const char* dirs);
// The loose file: the path itself when it exists, else found through extraDirs (which also
// join the default list) or the reader search path. Null when not found.
const char* qRdrFindFile(const char* path, const char* extraDirs);
// Opens a reader file by name: an open archive's entry of its name and extension, else the
// loose text file. Null when not found or unreadable. Free the tree with qRdrFree.
qRdrValue* qRdrOpen(const char* path, const char* extraDirs, int unused);
// Files qRdrOpen found damaged (unreadable, no text, parentheses that do not pair up, no
// definitions, cut short, or a damaged archive entry), as its reports name them: a mark (the
// count so far), then the files found since it, each once, in order. Safe from any thread.
long qRdrDamageMark();
std::vector<std::string> qRdrDamagedSince(long mark);
// Opens an archive read-only and appends it to the open archives (the kept one when keep is
// nonzero); 1, or 0 when it cannot be opened.
int qRdrOpenArchive(const char* path, int keep);
// Closes every open archive; with all = 0 the kept archive stays open.
void qRdrCloseArchives(int all);
// The handle of the first open archive holding the entry, positioned at its data; its size
// through size (may be null). PL_INVALID_FILE when none holds it.
plFileHandle qRdrFindInArchives(const char* name, uint32_t* size = nullptr);
