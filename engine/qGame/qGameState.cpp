// The game-state interface.
#include <cstring>

#include "qGame.h"

// Keeps its own copy of the name; a null name leaves it unset.
CQGameState::CQGameState(const char* name) {
  if (name) {
    size_t n = std::strlen(name);
    name_.reset(new char[n + 1]);
    std::memcpy(name_.get(), name, n + 1);
  }
}

CQGameState::~CQGameState() = default;
