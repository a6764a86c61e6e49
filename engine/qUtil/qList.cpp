// The pooled list: rings of nodes taken from one process-wide free chain.
#include "qList.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct PoolState {
  std::mutex lock;        // take and put run on the main thread and the mission loader
  qList* pool = nullptr;  // a list head whose ring holds the free nodes
  int allocated = 0;      // nodes allocated by the pool and not freed yet
};

PoolState& ps() {
  static PoolState s;
  return s;
}

// Links node between prev and next (which may be the node itself for a one-node ring).
void qListLinkBefore(qListNode* node, qListNode* prev, qListNode* next) {
  node->prev = prev;
  node->next = next;
  prev->next = node;
  next->prev = node;
}

// Unlinks node from the ring of list, keeping the first node valid.
void unlink(qList* list, qListNode* node) {
  if (node->next == node) {
    list->head = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (list->head == node) list->head = node->next;
  }
  node->next = node->prev = nullptr;
  --list->count;
}

// Inserts node before the first node of list (at the end of the ring).
void linkAtEnd(qList* list, qListNode* node) {
  if (!list->head) {
    list->head = node;
    node->next = node->prev = node;
  } else {
    qListLinkBefore(node, list->head->prev, list->head);
  }
  ++list->count;
}

qList* newHead() { return static_cast<qList*>(std::calloc(1, sizeof(qList))); }

// The pool's own take and put; the caller holds the lock.
qListNode* qListPoolTake(PoolState& s) {
  if (!s.pool || !s.pool->head) return nullptr;
  qListNode* node = s.pool->head;
  unlink(s.pool, node);
  return node;
}

void qListPoolPut(PoolState& s, qListNode* node) {
  if (!s.pool) s.pool = newHead();
  if (!s.pool) {
    std::free(node);
    --s.allocated;
    return;
  }
  node->data = nullptr;
  linkAtEnd(s.pool, node);
  s.pool->head = node;  // the most recently freed node is reused first
}

// Allocates one node into the pool.
bool qListPoolGrow(PoolState& s) {
  auto* node = static_cast<qListNode*>(std::malloc(sizeof(qListNode)));
  if (!node) return false;
  ++s.allocated;
  qListPoolPut(s, node);
  return true;
}

qListNode* qListNewNode(void* data) {
  PoolState& s = ps();
  qListNode* node;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.pool) s.pool = newHead();
    if (!s.pool || (!s.pool->head && !qListPoolGrow(s))) return nullptr;
    node = qListPoolTake(s);
  }
  node->data = data;
  return node;
}

void* qListFreeNode(qListNode* node) {
  void* data = node->data;
  PoolState& s = ps();
  std::lock_guard<std::mutex> g(s.lock);
  qListPoolPut(s, node);
  return data;
}

}  // namespace

// ---- pool ----------------------------------------------------------------------------------

void qListPoolInit(int count) {
  PoolState& s = ps();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.pool) return;
  s.pool = newHead();
  for (int i = 0; i < count; ++i)
    if (!qListPoolGrow(s)) break;
}

void* qListPoolTerm() {
  PoolState& s = ps();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.pool) return nullptr;
  while (qListNode* node = qListPoolTake(s)) {
    std::free(node);
    --s.allocated;
  }
  std::free(s.pool);
  s.pool = nullptr;
  return nullptr;
}

void qListPoolStats(int* freeNodes, int* allocatedNodes) {
  PoolState& s = ps();
  std::lock_guard<std::mutex> g(s.lock);
  if (freeNodes) *freeNodes = s.pool ? s.pool->count : 0;
  if (allocatedNodes) *allocatedNodes = s.allocated;
}

// ---- lists ---------------------------------------------------------------------------------

qList* qListCreate() { return newHead(); }

qList* qListDestroy(qList* list) {
  if (!list) return nullptr;
  while (list->head) qListPopFront(list);
  std::free(list);
  return nullptr;
}

int qListPrepend(qList* list, void* data) {
  if (!list) return -1;
  qListNode* node = qListNewNode(data);
  if (!node) return list->count;
  linkAtEnd(list, node);
  list->head = node;
  return list->count;
}

int qListAppend(qList* list, void* data) {
  if (!list) return -1;
  qListNode* node = qListNewNode(data);
  if (!node) return list->count;
  linkAtEnd(list, node);
  return list->count;
}

int qListRemove(qList* list, void* data) {
  qListNode* node = qListFind(list, data);
  if (!node) return -1;
  unlink(list, node);
  qListFreeNode(node);
  return list->count;
}

qListNode* qListFind(qList* list, const void* data) {
  if (!list || !list->head) return nullptr;
  qListNode* node = list->head;
  do {
    if (node->data == data) return node;
    node = node->next;
  } while (node != list->head);
  return nullptr;
}

void* qListGetAt(qList* list, int index) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  qListNode* node = list->head;
  while (index-- > 0) node = node->next;
  return node->data;
}

void* qListPopFront(qList* list) {
  if (!list || !list->head) return nullptr;
  qListNode* node = list->head;
  unlink(list, node);
  return qListFreeNode(node);
}

void* qListFindIf(qList* list, qListCompareFn compare, const void* key) {
  if (!list || !list->head || !compare) return nullptr;
  qListNode* node = list->head;
  do {
    if (compare(node->data, key) == 0) return node->data;
    node = node->next;
  } while (node != list->head);
  return nullptr;
}

void* qListFindIfStr(qList* list, qListCompareStrFn compare, const char* key) {
  if (!list || !list->head || !compare) return nullptr;
  qListNode* node = list->head;
  do {
    if (compare(static_cast<const char*>(node->data), key) == 0) return node->data;
    node = node->next;
  } while (node != list->head);
  return nullptr;
}

void* qListFindByKey(qList* list, int key) {
  if (!list || !list->head) return nullptr;
  qListNode* node = list->head;
  do {
    int first;
    std::memcpy(&first, node->data, sizeof first);
    if (first == key) return node->data;
    node = node->next;
  } while (node != list->head);
  return nullptr;
}

int qListCount(const qList* list) { return list ? list->count : 0; }

int qStrCompare(const char* a, const char* b) {
  if (!a || !b) return 1;
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && *x == *y) ++x, ++y;
  if (*x == *y) return 0;
  return *x < *y ? -1 : 1;
}
