// qList: the engine's pooled doubly linked list of untyped data pointers.
//
// A list is a ring of nodes: the first node's previous is the last one. Nodes come from one
// process-wide pool with a free chain (most recently freed node reused first), so adding and
// removing entries does not call the allocator once the pool is warm. A list never owns the
// data its entries point at, and entries never hold null data: every operation that returns
// data returns null to mean "none". Every operation accepts a null list and does nothing.
//
// The pool is shared by every thread (the main thread and the mission loader); taking and
// giving back nodes is locked. A single list is used by one thread at a time.
#pragma once

struct qListNode {
  void* data;
  qListNode* next;
  qListNode* prev;
};

struct qList {
  int count;        // number of nodes in the ring
  qListNode* head;  // the first node, null when empty
};

// Comparison functions follow strcmp's convention: 0 means a match.
using qListCompareFn = int (*)(const void* data, const void* key);
using qListCompareStrFn = int (*)(const char* data, const char* key);

// ---- node pool -----------------------------------------------------------------------------

// Creates the pool with count free nodes unless it exists already (then nothing happens).
void qListPoolInit(int count);
// Frees every free node and the pool itself; nodes still held by lists are not freed. Null.
void* qListPoolTerm();
// Inspection (tests): free nodes in the pool and nodes allocated by it and not freed.
void qListPoolStats(int* freeNodes, int* allocatedNodes);

// ---- lists ---------------------------------------------------------------------------------

// A new empty list.
qList* qListCreate();
// Takes every entry off the front, then frees the list (not the data). Null.
qList* qListDestroy(qList* list);
// Inserts data before the first node and makes it the first; the new count, -1 for null.
int qListPrepend(qList* list, void* data);
// Inserts data at the end of the ring (the first node stays); the new count, -1 for null.
int qListAppend(qList* list, void* data);
// Unlinks the first node holding data; the new count, -1 when absent, null or empty.
int qListRemove(qList* list, void* data);
// The first node holding data, or null.
qListNode* qListFind(qList* list, const void* data);
// The data index steps after the first node; null when index is not below the count.
void* qListGetAt(qList* list, int index);
// Unlinks the first node and returns its data (its successor becomes the first); null if empty.
void* qListPopFront(qList* list);
// The data of the first entry for which compare(data, key) returns 0, or null.
void* qListFindIf(qList* list, qListCompareFn compare, const void* key);
// The same with a string key (and the entries read as strings).
void* qListFindIfStr(qList* list, qListCompareStrFn compare, const char* key);
// The first entry whose data begins with an int equal to key, or null.
void* qListFindByKey(qList* list, int key);
// The count; 0 for null.
int qListCount(const qList* list);

// Byte-wise (unsigned) string comparison: -1, 0 or 1 by the first differing byte; 1 when either
// string is null.
int qStrCompare(const char* a, const char* b);
