// Libraries by name: the platform's own services answer in place of shared libraries loaded at
// run time, so that a program finds its entries by name as it would elsewhere.
#include <strings.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/plLobby.h"

struct plLibrary {
  std::vector<std::pair<std::string, void*>> entries;
};

namespace {

// Stands in for a library of that name. With `present` false the load fails, even for a name
// answered here.
struct Override {
  std::string name;
  std::vector<std::pair<std::string, void*>> entries;
  bool present;
};

std::mutex gLock;
// Made on first use, so it is ready even during static initialisation.
std::vector<Override>& overrides() {
  static std::vector<Override> o;
  return o;
}

}  // namespace

// Overrides come before the built-in setup library. The result holds its own copy of the entries,
// so a later restore does not affect it; the caller releases it with plLibraryFree.
plLibrary* plLibraryLoad(const char* name) {
  if (!name) return nullptr;
  std::lock_guard lock(gLock);
  for (const Override& o : overrides())
    if (::strcasecmp(o.name.c_str(), name) == 0) {
      if (!o.present) return nullptr;
      return new plLibrary{o.entries};
    }
  if (::strcasecmp(name, PL_SETUP_LIBRARY) == 0)
    return new plLibrary{{{PL_SETUP_REGISTER_ENTRY, reinterpret_cast<void*>(&plDxRegisterApplication)}}};
  return nullptr;
}

// Entry names must match in case, unlike library names.
void* plLibraryFind(plLibrary* library, const char* entry) {
  if (!library || !entry) return nullptr;
  for (const auto& [name, fn] : library->entries)
    if (name == entry) return fn;
  return nullptr;
}

void plLibraryFree(plLibrary* library) { delete library; }

void plLibraryOverride(const char* name, std::span<const plLibraryEntry> entries, bool present) {
  std::lock_guard lock(gLock);
  auto& list = overrides();
  // Drops an earlier override of the name, so each has one at most.
  std::erase_if(list, [&](const Override& o) { return ::strcasecmp(o.name.c_str(), name) == 0; });
  Override o{name, {}, present};
  for (const plLibraryEntry& e : entries) o.entries.emplace_back(e.name, e.function);
  list.push_back(std::move(o));
}

void plLibraryRestore() {
  std::lock_guard lock(gLock);
  overrides().clear();
}
