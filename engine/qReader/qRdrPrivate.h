// Shared inside the reader module.
#pragma once

#include <cstddef>

#include "qReader.h"

// 1 when the name was given to qRdrDefine (exact comparison).
int qRdrIsDefined(const char* name, size_t length);
