// Shared inside the reader module.
#pragma once

#include <cstddef>

#include "qReader.h"

// 1 when the name was given to qRdrDefine (exact comparison).
int qRdrIsDefined(const char* name, size_t length);
// Frees what a value owns (not the value itself) and leaves it an integer 0.
void qRdrFreeContents(qRdrValue* value);
