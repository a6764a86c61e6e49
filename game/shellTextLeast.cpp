/*
 * Replaces every full stop in a writable string with a comma, in place.
 */
#include "shellTextLeast.h"

void DecimalPointToComma(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p)
    if (*p == '.') *p = ',';
}
