// The owned, byte-wise compared name that the AI readers use as a map key.
#pragma once

// An owned copy of a text, or none (null); compared byte by byte.
class CNameStr {
 public:
  CNameStr() = default;
  CNameStr(const char* text) { Set(text); }  // NOLINT: names convert implicitly
  CNameStr(const CNameStr& o) { Set(o.text_); }
  CNameStr& operator=(const CNameStr& o) {
    Assign(o);
    return *this;
  }
  ~CNameStr();
  void Set(const char* text);
  void Assign(const CNameStr& o) {
    if (&o != this) Set(o.text_);
  }
  void Clear() { Set(nullptr); }
  // The text; "" for none.
  const char* c_str() const { return text_ ? text_ : ""; }
  // The text; null for none.
  const char* Get() const { return text_; }
  bool empty() const { return !text_ || !*text_; }
  // False when both are the same storage or either is none; else byte-wise a < b.
  static bool Less(const CNameStr& a, const CNameStr& b);
  // False when either is none; else the texts are byte-wise equal.
  static bool Equal(const CNameStr& a, const CNameStr& b);
  // Map order: none before every text, texts by Less.
  bool operator<(const CNameStr& o) const;
  bool operator==(const CNameStr& o) const { return Equal(*this, o); }

 private:
  char* text_ = nullptr;
};
