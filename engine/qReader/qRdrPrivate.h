// Shared inside the reader module.
#pragma once

#include <cstddef>

#include "qReader.h"

// 1 when the name was given to qRdrDefine (exact comparison).
int qRdrIsDefined(const char* name, size_t length);

// The double that strtod gives for the decimal text s[0..n) in the C locale.
double qRdrParseDecimal(const char* s, int n);
