// The image library: pictures the screens and the HUD load by name, shared with a count so
// that a picture used in several places is read once.
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qImgLocal.h"
#include "qImgMark.h"

using namespace qimg;

// Shares loaded images by name through a counted list in state(). qImgLibraryGet raises the count
// of a known name or loads the image, and qImgLibraryRelease frees it when the count reaches zero.
// Names are compared with exact case here, so two spellings of one image make two entries. Marks
// and qImgLibraryFreeSince drop everything added after a point, whatever its count.
Image* qImgLibraryGet(const char* name) {
  if (!name) return nullptr;
  Guard g(lock());
  State& s = state();
  if (!s.library) s.library = new std::vector<LibraryEntry>();
  for (LibraryEntry& e : *s.library)
    if (std::strcmp(e.name, name) == 0) {
      ++e.count;
      return e.image;
    }
  Image* image = qImgFindImage(name);
  if (!image) return nullptr;
  char* copy = strdup(name);
  if (!copy) {
    qImgFree(image);
    return nullptr;
  }
  s.library->push_back({copy, image, 1, s.nextLibrarySerial++});
  return image;
}

Image* qImgLibraryRelease(Image* image) {
  Guard g(lock());
  State& s = state();
  if (!s.library) {
    Q_REPORT(QERR_WARNING, "lazy programmer alert!");
    return nullptr;
  }
  for (size_t i = 0; i < s.library->size(); ++i) {
    LibraryEntry& e = (*s.library)[i];
    if (e.image != image) continue;
    if (--e.count <= 0) {
      std::free(e.name);
      qImgFreeUnlessDefault(e.image);
      s.library->erase(s.library->begin() + static_cast<std::ptrdiff_t>(i));
    }
    return nullptr;
  }
  qImgFreeUnlessDefault(image);
  return nullptr;
}

void qImgLibraryShutdown() {
  Guard g(lock());
  State& s = state();
  if (!s.library) return;
  for (LibraryEntry& e : *s.library) {
    std::free(e.name);
    qImgFreeUnlessDefault(e.image);
  }
  delete s.library;
  s.library = nullptr;
}

uint32_t qImgLibraryMark() {
  Guard g(lock());
  return state().nextLibrarySerial;
}

// Kept entries slide forward over the freed ones, preserving their order. With a mark of 5 and
// serials 3, 4, 5 and 6, the last two are freed and kept ends at 2.
void qImgLibraryFreeSince(uint32_t mark) {
  Guard g(lock());
  State& s = state();
  if (!s.library) return;
  std::vector<LibraryEntry>& entries = *s.library;
  size_t kept = 0;
  for (LibraryEntry& e : entries) {
    if (e.serial >= mark) {
      std::free(e.name);
      qImgFreeUnlessDefault(e.image);
    } else {
      entries[kept++] = e;
    }
  }
  entries.resize(kept);
}
