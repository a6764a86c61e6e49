// Least stand-in for the AI vehicle definitions' owned name until their reader lands: an
// owned text compared byte by byte, empty by default.
#pragma once

#include <string>

class CNameStr {
 public:
  CNameStr() = default;
  CNameStr(const char* text) : text_(text ? text : "") {}  // NOLINT: names convert implicitly
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  void Set(const char* text) { text_ = text ? text : ""; }
  void Clear() { text_.clear(); }
  bool operator==(const CNameStr& o) const { return text_ == o.text_; }
  bool operator<(const CNameStr& o) const { return text_ < o.text_; }

 private:
  std::string text_;
};
