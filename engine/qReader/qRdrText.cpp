// The reader text syntax: a file is a list of items (words, numbers, quoted strings and
// parenthesised lists) with ';' comments and #ifdef/#else/#endif sections.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qRdrPrivate.h"

namespace {

constexpr int kTokenMax = 255;  // bytes a token or directive word may hold

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// How a token ended.
enum class End { Space, Open, Close, Eof, TooLong };

struct Parser {
  const unsigned char* p = nullptr;
  const unsigned char* end = nullptr;
  int sections = 0;  // open #ifdef sections of this file
  bool failed = false;
  std::vector<qRdrValue> items;  // items of the lists being read, innermost last

  int get() { return p < end ? *p++ : -1; }
  void unget(int c) {
    if (c >= 0) --p;
  }
};

// Parenthesis pre-check: the parentheses outside strings and comments must pair up, and no
// ')' may come before its '('.
bool qRdrCheckParens(const unsigned char* p, const unsigned char* end) {
  bool comment = false, quote = false;
  long depth = 0;
  for (; p < end; ++p) {
    int c = *p;
    if (c == '\n' || c == '\r') comment = false;
    if (!quote && c == ';') comment = true;
    if (comment) continue;
    if (c == '"') quote = !quote;
    if (quote) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

void tooLong(const char* bytes, int length) { std::printf("token[%.*s] too long\n", length, bytes); }

// Reads a directive word (or a name after #ifdef): the bytes up to white space. The byte that
// ended it is left unread. Returns the length, or -1 when the word was too long (the rest of
// it is skipped).
int readWord(Parser& ps, char* word) {
  int length = 0;
  for (;;) {
    int c = ps.get();
    if (c < 0) return length;
    if (isSpace(c)) {
      ps.unget(c);
      return length;
    }
    if (length == kTokenMax) {
      tooLong(word, length);
      while ((c = ps.get()) >= 0 && !isSpace(c)) {
      }
      ps.unget(c);
      return -1;
    }
    word[length++] = static_cast<char>(c);
  }
}

bool wordIs(const char* word, int length, const char* what) {
  return length >= 0 && static_cast<size_t>(length) == std::strlen(what) && std::memcmp(word, what, length) == 0;
}

// Reads the name after "ifdef": white space, then a word.
int readName(Parser& ps, char* name) {
  int c;
  while ((c = ps.get()) >= 0 && isSpace(c)) {
  }
  ps.unget(c);
  return readWord(ps, name);
}

// Skips text of a section. Only '#' is looked at, so nested sections stay matched. Stops
// after the section's #endif (closing it) or, when elseEnds, after its #else.
void skipSection(Parser& ps, bool elseEnds) {
  char word[kTokenMax];
  int nested = 0;
  for (;;) {
    int c = ps.get();
    if (c < 0) return;
    if (c != '#') continue;
    int length = readWord(ps, word);
    if (wordIs(word, length, "ifdef")) {
      readName(ps, word);
      ++nested;
    } else if (wordIs(word, length, "else")) {
      if (nested == 0 && elseEnds) return;
    } else if (wordIs(word, length, "endif")) {
      if (nested == 0) {
        --ps.sections;
        return;
      }
      --nested;
    }
  }
}

// A directive: the '#' has been read at the start of a token.
void directive(Parser& ps) {
  char word[kTokenMax];
  int length = readWord(ps, word);
  if (wordIs(word, length, "ifdef")) {
    int nameLength = readName(ps, word);
    ++ps.sections;
    if (nameLength < 0 || !qRdrIsDefined(word, nameLength)) skipSection(ps, true);
  } else if (wordIs(word, length, "else")) {
    if (ps.sections > 0) skipSection(ps, false);
  } else if (wordIs(word, length, "endif")) {
    if (ps.sections > 0) --ps.sections;
  }
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// [sign] digits
bool isInteger(const char* s, int n) {
  int i = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == n) return false;
  for (; i < n; ++i)
    if (!isDigit(s[i])) return false;
  return true;
}

// [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits]
bool isDecimal(const char* s, int n) {
  int i = 0, digits = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < n && isDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    int expDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

// Base-10 integer; values beyond the 32-bit range become the nearest limit.
int32_t toInt32(const char* s, int n) {
  bool negative = s[0] == '-';
  int i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  int64_t v = 0;
  for (; i < n; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648ll) v = 2147483648ll;
  }
  if (negative) return static_cast<int32_t>(-v);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

qRdrValue qRdrMakeAtom(const char* bytes, int length, bool quoted) {
  qRdrValue v;
  v.list = nullptr;
  if (!quoted && isInteger(bytes, length)) {
    v.type = Q_RDR_INT;
    v.i = toInt32(bytes, length);
    return v;
  }
  if (!quoted && isDecimal(bytes, length)) {
    // Parsed as a double, then rounded to float (an overflow gives an infinity).
    v.type = Q_RDR_FLOAT;
    v.f = static_cast<float>(qRdrParseDecimal(bytes, length));
    return v;
  }
  v.type = Q_RDR_STRING;
  v.s = static_cast<char*>(std::malloc(length + 1));
  if (v.s) {
    std::memcpy(v.s, bytes, length);
    v.s[length] = 0;
  }
  return v;
}

// Reads one token; *atom is set and true returned in *made when it produced one.
End qRdrReadToken(Parser& ps, qRdrValue* atom, bool* made) {
  char buf[kTokenMax + 1];
  int length = 0;
  int valueLength = -1;  // where the first quoted string closed: the value ends there
  bool quoted = false;
  *made = false;
  auto finish = [&](End how) {
    if (length > 0 || quoted) {
      *atom = qRdrMakeAtom(buf, valueLength >= 0 ? valueLength : length, quoted);
      *made = true;
    }
    return how;
  };
  auto append = [&](int c) {
    if (length == kTokenMax) {
      tooLong(buf, length);
      return false;
    }
    buf[length++] = static_cast<char>(c);
    return true;
  };
  for (;;) {
    int c = ps.get();
    if (c < 0) return finish(End::Eof);
    if (c == ';') {
      // A comment runs to the line feed; the token goes on after it.
      while ((c = ps.get()) >= 0 && c != '\n') {
      }
      continue;
    }
    if (c == '#' && length == 0 && !quoted) {
      directive(ps);
      continue;
    }
    if (c == '(') return finish(End::Open);
    if (c == ')') return finish(End::Close);
    if (isSpace(c)) return finish(End::Space);
    if (c == '"') {
      for (;;) {
        c = ps.get();
        if (c < 0) {
          Q_REPORT(QERR_WARNING, "reader: quoted string not closed before the end of the file");
          return End::Eof;
        }
        if (c == '"') break;
        if (!append(c)) return End::TooLong;
      }
      if (valueLength < 0) valueLength = length;
      quoted = true;
      continue;
    }
    if (!append(c)) return End::TooLong;
  }
}

// Moves the items from base on into a new list value.
bool makeList(Parser& ps, size_t base, qRdrValue* out) {
  size_t items = ps.items.size() - base;
  auto* array = static_cast<qRdrValue*>(std::malloc(sizeof(qRdrValue) * (items + 1)));
  if (!array) return false;
  array[0].type = Q_RDR_INT;
  array[0].list = nullptr;
  array[0].i = static_cast<int32_t>(items + 1);
  if (items) std::memcpy(&array[1], &ps.items[base], sizeof(qRdrValue) * items);
  ps.items.resize(base);
  out->type = Q_RDR_LIST;
  out->list = array;
  return true;
}

// Reads a list up to its ')' (or the end of the file) into out.
bool qRdrParseList(Parser& ps, int depth, qRdrValue* out) {
  size_t base = ps.items.size();
  for (;;) {
    qRdrValue atom;
    bool made;
    End how = qRdrReadToken(ps, &atom, &made);
    if (made) ps.items.push_back(atom);
    if (how == End::Space) continue;
    if (how == End::Open) {
      if (depth + 1 > Q_RDR_MAX_DEPTH) {
        Q_REPORT(QERR_FAILURE, "reader: lists nested deeper than %d levels", Q_RDR_MAX_DEPTH);
        ps.failed = true;
      }
      qRdrValue inner;
      if (ps.failed || !qRdrParseList(ps, depth + 1, &inner)) {
        ps.failed = true;
        return false;
      }
      ps.items.push_back(inner);
      continue;
    }
    // ')', the end of the file, or a token too long: the list is complete.
    return makeList(ps, base, out);
  }
}

}  // namespace

qRdrValue* qRdrParseText(const char* text, size_t size) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text ? text : "");
  if (!text) size = 0;
  if (!qRdrCheckParens(begin, begin + size)) return nullptr;
  Parser ps;
  ps.p = begin;
  ps.end = begin + size;
  auto* root = static_cast<qRdrValue*>(std::malloc(sizeof(qRdrValue)));
  if (root && qRdrParseList(ps, 0, root)) return root;
  // Failed: free what was collected.
  for (qRdrValue& v : ps.items) qRdrFreeContents(&v);
  std::free(root);
  return nullptr;
}
