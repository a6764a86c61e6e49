// Writes a reader tree as one line, for comparing trees in tables: integers as 1, floats as
// 2.5f, strings in double quotes, lists in parentheses; "null" for no tree.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "qReader.h"

inline std::string rdrDump(const qRdrValue* v) {
  if (!v) return "null";
  char buf[64];
  switch (v->type) {
    case Q_RDR_INT: return std::to_string(v->i);
    case Q_RDR_FLOAT: std::snprintf(buf, sizeof buf, "%gf", static_cast<double>(v->f)); return buf;
    case Q_RDR_STRING: return "\"" + std::string(v->s ? v->s : "") + "\"";
    case Q_RDR_LIST: {
      std::string out = "(";
      for (int i = 1; i <= qRdrItemCount(v); ++i) out += (i > 1 ? " " : "") + rdrDump(&v->list[i]);
      return out + ")";
    }
    default: return "?" + std::to_string(v->type);
  }
}

// Parses text and dumps the tree (freeing it).
inline std::string rdrParseDump(std::string_view text) {
  qRdrValue* root = qRdrParseText(text.data(), text.size());
  std::string out = rdrDump(root);
  qRdrFree(root);
  return out;
}
