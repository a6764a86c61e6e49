// The storage of a parsed text tree: a chain of blocks owned by the tree, so that a file of
// thousands of values costs a few allocations and one walk down the chain to free. Blocks stay
// below the size at which the C library maps memory afresh, so that a file parsed again and
// again reuses the same heap pages; only a list larger than a quarter block gets a block of
// its own size.
//
// The trees made this way are remembered by their root, so that qRdrFree can tell them from
// values built piece by piece (those of the binary form) and release the blocks at once.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include "qRdrPrivate.h"

struct qRdrArenaBlock {
  qRdrArenaBlock* next;  // the block filled before this one
  size_t size;
  alignas(16) unsigned char bytes[16];  // the block's room begins here
};

namespace {

constexpr size_t kBlockBytes = 64 * 1024 - 128;  // a block with its headers stays under 64 KiB
constexpr size_t kFirstMin = 1024;

struct TreeList {
  std::mutex lock;
  std::unordered_map<const qRdrValue*, qRdrArenaBlock*> roots;
};

TreeList& trees() {
  static TreeList t;
  return t;
}

// The room of a block, taken from the block's address: indexing the declared array past its
// sixteen bytes would be out of its bounds as far as the language (and a bounds check) goes.
unsigned char* room(qRdrArenaBlock* b) { return reinterpret_cast<unsigned char*>(b) + offsetof(qRdrArenaBlock, bytes); }

qRdrArenaBlock* newBlock(size_t size, qRdrArenaBlock* next) {
  auto* b = static_cast<qRdrArenaBlock*>(std::malloc(offsetof(qRdrArenaBlock, bytes) + size));
  if (!b) return nullptr;
  b->next = next;
  b->size = size;
  return b;
}

void freeBlocks(qRdrArenaBlock* b) {
  while (b) {
    qRdrArenaBlock* next = b->next;
    std::free(b);
    b = next;
  }
}

}  // namespace

bool qRdrArenaInit(qRdrArena* a, size_t textSize) {
  // A tree takes about three times its text; a small file gets one small block.
  size_t first = textSize < kBlockBytes ? textSize * 3 + 256 : kBlockBytes;
  if (first < kFirstMin) first = kFirstMin;
  if (first > kBlockBytes) first = kBlockBytes;
  first &= ~size_t{15};  // the back, where list arrays are cut, stays aligned
  a->head = newBlock(first, nullptr);
  if (!a->head) return false;
  a->front = room(a->head);
  a->back = room(a->head) + first;
  return true;
}

void qRdrArenaRelease(qRdrArena* a) {
  freeBlocks(a->head);
  a->head = nullptr;
  a->front = a->back = nullptr;
}

void* qRdrArenaMore(qRdrArena* a, size_t bytes, bool forValues) {
  if (bytes > kBlockBytes / 4 && a->head) {
    // Kept behind the current block, whose room is not lost.
    qRdrArenaBlock* own = newBlock(bytes, a->head->next);
    if (!own) return nullptr;
    a->head->next = own;
    return room(own);
  }
  qRdrArenaBlock* b = newBlock(kBlockBytes, a->head);
  if (!b) return nullptr;
  a->head = b;
  a->front = room(b);
  a->back = room(b) + kBlockBytes;
  if (forValues) {
    a->back -= bytes;
    return a->back;
  }
  a->front += bytes;
  return room(b);
}

bool qRdrArenaAdopt(qRdrArena* a, const qRdrValue* root) {
  TreeList& t = trees();
  std::lock_guard<std::mutex> g(t.lock);
  try {
    t.roots.emplace(root, a->head);
  } catch (const std::bad_alloc&) {
    return false;
  }
  a->head = nullptr;
  a->front = a->back = nullptr;
  return true;
}

int qRdrArenaFreeTree(const qRdrValue* root) {
  qRdrArenaBlock* blocks;
  {
    TreeList& t = trees();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.roots.find(root);
    if (it == t.roots.end()) return 0;
    blocks = it->second;
    t.roots.erase(it);
  }
  freeBlocks(blocks);
  return 1;
}

int qRdrArenaBlockCount(const qRdrValue* root) {
  TreeList& t = trees();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.roots.find(root);
  if (it == t.roots.end()) return 0;
  int n = 0;
  for (qRdrArenaBlock* b = it->second; b; b = b->next) ++n;
  return n;
}
