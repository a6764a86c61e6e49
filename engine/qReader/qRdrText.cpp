// The reader text syntax: a file is a list of items (words, numbers, quoted strings and
// parenthesised lists) with ';' comments and #ifdef/#else/#endif sections.
//
// One pass over the text builds the tree straight into the tree's arena: the items of the
// lists being read wait on one stack and are copied once into their list's array when it
// closes; a token that is a plain word or a plain quoted string is taken where it lies in the
// text. A token of any other shape (a comment or a quote inside it, or too long) is read again
// byte by byte from its start by the general token reader, which gives every rule its exact
// meaning.
//
// A text whose parentheses do not pair up (counted outside comments and quoted strings, the
// way the pre-check counts them) gives no tree. While the parse reads the text the way the
// pre-check does, its own list nesting is the pre-check's count, so a text that ends with every
// list closed needs no separate pass. Where the two read the text differently (a directive or
// skipped section whose bytes would change the count, a carriage return inside a comment, a
// token of unusual shape, a list left open or a ')' too many) the pre-check runs over the
// whole text. It also runs before anything is printed or reported, so a text it refuses prints
// and reports nothing.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qRdrPrivate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

thread_local const char* gParsingName = nullptr;

const char* ParsingName() { return gParsingName ? gParsingName : "text"; }

constexpr int kTokenMax = 255;  // bytes a token or directive word may hold

// What a byte means to the tokenizer. '#' is an ordinary byte except at a token's start.
enum : uint8_t { kPlain = 0, kSpace, kOpen, kClose, kComment, kQuote };

struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) of[c] = kSpace;
    of[static_cast<int>('(')] = kOpen;
    of[static_cast<int>(')')] = kClose;
    of[static_cast<int>(';')] = kComment;
    of[static_cast<int>('"')] = kQuote;
  }
};
constexpr ByteClasses kClass;

bool isSpace(int c) { return c >= 0 && kClass.of[c] == kSpace; }
// A byte that ends a token without being part of it: white space or a parenthesis.
bool isDelimiter(uint8_t cls) { return cls == kSpace || cls == kOpen || cls == kClose; }

// How a token ended.
enum class End { Space, Open, Close, Eof, TooLong };

// The items of the lists being read, innermost last. An item is written straight into the
// slot past the top and then counted: building it elsewhere and copying it in would read its
// 16 bytes back right after writing them in pieces, which the processor serves slowly.
struct ItemStack {
  qRdrValue* items = nullptr;
  size_t size = 0, capacity = 0;
  ~ItemStack() { std::free(items); }
  // The slot past the top, or null without memory.
  qRdrValue* slot() {
    if (size == capacity) {
      size_t grown = capacity ? capacity * 2 : 256;
      auto* more = static_cast<qRdrValue*>(std::realloc(items, grown * sizeof(qRdrValue)));
      if (!more) return nullptr;
      items = more;
      capacity = grown;
    }
    return &items[size];
  }
};

struct Parser {
  const unsigned char* begin = nullptr;
  const unsigned char* p = nullptr;
  const unsigned char* end = nullptr;
  int sections = 0;  // open #ifdef sections of this file
  bool failed = false;
  bool needCheck = false;  // the parse read some text otherwise than the pre-check does
  int checked = -1;        // the pre-check's answer once it ran: 1 the parentheses pair up
  ItemStack items;
  qRdrArena arena;

  int get() { return p < end ? *p++ : -1; }
  void unget(int c) {
    if (c >= 0) --p;
  }
};

// The state of the parenthesis pre-check; false from step once a ')' came before its '('.
struct ParenCheck {
  bool comment = false, quote = false;
  long depth = 0;
  bool step(int c) {
    if (c == '\n' || c == '\r') comment = false;
    if (!quote && c == ';') comment = true;
    if (comment) return true;
    if (c == '"') quote = !quote;
    if (quote) return true;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
    return true;
  }
  // Steps through p..end. Only the six bytes that change the state are looked at; with SSE2
  // sixteen bytes are searched for them at a time.
  bool run(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), semi = _mm_set1_epi8(';'),
                  quote = _mm_set1_epi8('"'), open = _mm_set1_epi8('('), close = _mm_set1_epi8(')');
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                                                    _mm_or_si128(_mm_cmpeq_epi8(v, semi), _mm_cmpeq_epi8(v, quote))),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask; mask &= mask - 1)
        if (!step(p[__builtin_ctz(mask)])) return false;
    }
#endif
    for (; p < end; ++p)
      if (!step(*p)) return false;
    return true;
  }
};

// Parenthesis pre-check: the parentheses outside strings and comments must pair up, and no
// ')' may come before its '('.
bool qRdrCheckParens(const unsigned char* p, const unsigned char* end) {
  ParenCheck check;
  return check.run(p, end) && check.depth == 0;
}

// The pre-check's answer for the whole text, run once.
bool parensPair(Parser& ps) {
  if (ps.checked < 0) ps.checked = qRdrCheckParens(ps.begin, ps.end) ? 1 : 0;
  return ps.checked == 1;
}

// Before anything is printed or reported: a text the pre-check refuses fails here, silently.
bool mayReport(Parser& ps) {
  if (parensPair(ps)) return true;
  ps.failed = true;
  return false;
}

// The text from..to, which the parse read otherwise than the pre-check would, at list depth
// depth: the pre-check must leave it as it entered it (outside comments and strings, at the
// same depth; at the end of the text only the depth counts), or it runs over the whole text.
void shadow(Parser& ps, const unsigned char* from, const unsigned char* to, int depth) {
  if (ps.needCheck) return;
  ParenCheck check;
  check.depth = depth;
  if (!check.run(from, to) || check.depth != depth || (to < ps.end && (check.comment || check.quote)))
    ps.needCheck = true;
}

void tooLong(Parser& ps, const char* bytes, int length) {
  if (mayReport(ps)) std::printf("token[%.*s] too long\n", length, bytes);
}

// Reads a directive word (or a name after #ifdef): the bytes up to white space, left where
// they lie in the text (*word). The byte that ended it is left unread. Returns the length, or
// -1 when the word was too long.
int readWord(Parser& ps, const char** word) {
  const unsigned char* stop = ps.p;
  while (stop < ps.end && kClass.of[*stop] != kSpace) ++stop;
  const ptrdiff_t length = stop - ps.p;
  *word = reinterpret_cast<const char*>(ps.p);
  ps.p = stop;
  if (length > kTokenMax) {
    tooLong(ps, *word, kTokenMax);
    return -1;
  }
  return static_cast<int>(length);
}

bool wordIs(const char* word, int length, const char* what) {
  return length >= 0 && static_cast<size_t>(length) == std::strlen(what) && std::memcmp(word, what, length) == 0;
}

// Reads the name after "ifdef": white space, then a word.
int readName(Parser& ps, const char** name) {
  while (ps.p < ps.end && kClass.of[*ps.p] == kSpace) ++ps.p;
  return readWord(ps, name);
}

// Skips text of a section. Only '#' is looked at, so nested sections stay matched. Stops
// after the section's #endif (closing it) or, when elseEnds, after its #else.
void skipSection(Parser& ps, bool elseEnds) {
  const char* word;
  int nested = 0;
  for (;;) {
    const void* hash = ps.p < ps.end ? std::memchr(ps.p, '#', static_cast<size_t>(ps.end - ps.p)) : nullptr;
    if (!hash) {
      ps.p = ps.end;
      return;
    }
    ps.p = static_cast<const unsigned char*>(hash) + 1;
    int length = readWord(ps, &word);
    if (wordIs(word, length, "ifdef")) {
      readName(ps, &word);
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
  const char* word;
  int length = readWord(ps, &word);
  if (wordIs(word, length, "ifdef")) {
    int nameLength = readName(ps, &word);
    ++ps.sections;
    if (nameLength < 0 || !qRdrIsDefined(word, nameLength)) skipSection(ps, true);
  } else if (wordIs(word, length, "else")) {
    if (ps.sections > 0) skipSection(ps, false);
  } else if (wordIs(word, length, "endif")) {
    if (ps.sections > 0) --ps.sections;
  }
}

// Stores a value with one 16-byte write (its padding zero): the items are copied into their
// list soon after with 16-byte reads, which the processor serves from the pending write only
// when it was written whole.
static_assert(sizeof(qRdrValue) == 16 && offsetof(qRdrValue, s) == 8);
void setValue(qRdrValue* v, uint32_t type, uint64_t payload) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v),
                   _mm_set_epi64x(static_cast<long long>(payload), static_cast<long long>(type)));
#else
  const uint64_t words[2] = {type, payload};
  std::memcpy(static_cast<void*>(v), words, sizeof words);
#endif
}

uint64_t payloadOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// An atom of the token bytes[0..length): a number when unquoted and written as one, else a
// string copied into the tree. False without memory.
[[gnu::always_inline]] inline bool qRdrMakeAtom(Parser& ps, const char* bytes, int length, bool quoted, qRdrValue* v) {
  // Only a token starting with a digit, a sign or a point can be a number.
  if (!quoted && length > 0 &&
      ((bytes[0] >= '0' && bytes[0] <= '9') || bytes[0] == '-' || bytes[0] == '+' || bytes[0] == '.')) {
    // Integers of up to nine digits, the commonest numbers, without the call.
    const int sign = bytes[0] == '-' || bytes[0] == '+' ? 1 : 0;
    if (length > sign && length - sign <= 9) {
      uint32_t magnitude = 0;
      int k = sign;
      for (; k < length && bytes[k] >= '0' && bytes[k] <= '9'; ++k)
        magnitude = magnitude * 10 + static_cast<uint32_t>(bytes[k] - '0');
      if (k == length) {
        setValue(v, Q_RDR_INT, bytes[0] == '-' ? 0u - magnitude : magnitude);
        return true;
      }
    }
    int32_t integer;
    float real;  // parsed as a double, then rounded to float (an overflow gives an infinity)
    const uint32_t kind = qRdrParseNumber(bytes, length, &integer, &real);
    if (kind == Q_RDR_INT) {
      setValue(v, Q_RDR_INT, static_cast<uint32_t>(integer));
      return true;
    }
    if (kind == Q_RDR_FLOAT) {
      setValue(v, Q_RDR_FLOAT, std::bit_cast<uint32_t>(real));
      return true;
    }
  }
  char* text;
#if defined(__SSE2__)
  // A short string whose bytes lie in the text, 16 of them readable: one 16-byte copy into
  // the free room of the block (what lies past the string there is overwritten later).
  if (length < 16 && reinterpret_cast<const unsigned char*>(bytes) + 16 <= ps.end &&
      reinterpret_cast<const unsigned char*>(bytes) >= ps.begin && ps.arena.back - ps.arena.front >= 16) {
    text = reinterpret_cast<char*>(ps.arena.front);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    ps.arena.front += length + 1;
  } else
#endif
  {
    text = qRdrArenaChars(&ps.arena, static_cast<size_t>(length) + 1);
    if (!text) return false;
    std::memcpy(text, bytes, static_cast<size_t>(length));
  }
  text[length] = 0;
  setValue(v, Q_RDR_STRING, payloadOf(text));
  return true;
}

// Reads one token byte by byte; *atom is set and true returned in *made when it produced one.
End qRdrReadToken(Parser& ps, qRdrValue* atom, bool* made) {
  char buf[kTokenMax + 1];
  int length = 0;
  int valueLength = -1;  // where the first quoted string closed: the value ends there
  bool quoted = false;
  *made = false;
  auto finish = [&](End how) {
    if (length > 0 || quoted) {
      if (qRdrMakeAtom(ps, buf, valueLength >= 0 ? valueLength : length, quoted, atom))
        *made = true;
      else
        ps.failed = true;
    }
    return how;
  };
  auto append = [&](int c) {
    if (length == kTokenMax) {
      tooLong(ps, buf, length);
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
          if (mayReport(ps))
            Q_REPORT(QERR_WARNING, "reader: %s: quoted string not closed before the end of the file", ParsingName());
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

// The token at ps.p when it is a plain word or a plain quoted string followed by a delimiter
// or the end of the text: its atom in *atom, ps.p past the delimiter, and how it ended. Any
// other token: false, nothing read.
bool quickToken(Parser& ps, qRdrValue* atom, End* how) {
  const unsigned char* start = ps.p;
  const unsigned char* stop;  // the byte after the token's value
  const unsigned char* next;  // the byte that ended the token
  bool quoted = false;
  if (*start == '"') {
    const void* close = std::memchr(start + 1, '"', static_cast<size_t>(ps.end - start - 1));
    if (!close) return false;
    stop = static_cast<const unsigned char*>(close);
    next = stop + 1;
    quoted = true;
    ++start;
  } else {
    next = start;
    while (next < ps.end && kClass.of[*next] == kPlain) ++next;
    stop = next;
  }
  if (stop - start > kTokenMax) return false;
  if (next == ps.end) {
    *how = End::Eof;
  } else {
    const uint8_t cls = kClass.of[*next];
    if (!isDelimiter(cls)) return false;
    *how = cls == kSpace ? End::Space : cls == kOpen ? End::Open : End::Close;
    ++next;
  }
  if (!qRdrMakeAtom(ps, reinterpret_cast<const char*>(start), static_cast<int>(stop - start), quoted, atom)) {
    ps.failed = true;
    return false;
  }
  ps.p = next;
  return true;
}

// Moves the items from base on into a new list array.
qRdrValue* makeList(Parser& ps, size_t base) {
  const size_t items = ps.items.size - base;
  qRdrValue* array = qRdrArenaValues(&ps.arena, items + 1);
  if (!array) return nullptr;
  setValue(array, Q_RDR_INT, static_cast<uint32_t>(items + 1));
  const qRdrValue* from = &ps.items.items[base];
#if defined(__SSE2__)
  if (items <= 8) {
    // Most lists are short: copied in place of a call.
    for (size_t k = 0; k < items; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&array[1 + k]),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(&from[k])));
  } else
#endif
    std::memcpy(static_cast<void*>(&array[1]), from, sizeof(qRdrValue) * items);
  ps.items.size = base;
  return array;
}

// Reads a list up to its ')' (or the end of the file): its array, or null on failure.
qRdrValue* qRdrParseList(Parser& ps, int depth) {
  const size_t base = ps.items.size;
  for (;;) {
    // White space, comments and directives between tokens end no token and make no atom.
    while (ps.p < ps.end && kClass.of[*ps.p] == kSpace) ++ps.p;
    End how = End::Eof;
    if (ps.p < ps.end) {
      const unsigned char c = *ps.p;
      const uint8_t cls = kClass.of[c];
      if (cls == kComment) {
        // The pre-check ends a comment at a carriage return too.
        const unsigned char* start = ps.p;
        const void* lf = std::memchr(start, '\n', static_cast<size_t>(ps.end - start));
        ps.p = lf ? static_cast<const unsigned char*>(lf) + 1 : ps.end;
        if (std::memchr(start, '\r', static_cast<size_t>(ps.p - start))) shadow(ps, start, ps.p, depth);
        continue;
      }
      if (c == '#') {
        const unsigned char* start = ps.p++;
        directive(ps);
        if (ps.failed) return nullptr;
        shadow(ps, start, ps.p, depth);
        continue;
      }
      if (cls == kOpen || cls == kClose) {
        ++ps.p;
        how = cls == kOpen ? End::Open : End::Close;
      } else {
        qRdrValue* atom = ps.items.slot();
        if (!atom) return nullptr;
        bool made = true;
        if (!quickToken(ps, atom, &how)) {
          if (ps.failed) return nullptr;
          ps.needCheck = true;
          how = qRdrReadToken(ps, atom, &made);
          if (ps.failed) return nullptr;
        }
        if (made) ++ps.items.size;
        if (how == End::Space) continue;
      }
    }
    if (how == End::Open) {
      if (depth + 1 > Q_RDR_MAX_DEPTH) {
        if (mayReport(ps))
          Q_REPORT(QERR_FAILURE, "reader: %s: lists nested deeper than %d levels", ParsingName(), Q_RDR_MAX_DEPTH);
        ps.failed = true;
        return nullptr;
      }
      qRdrValue* inner = qRdrParseList(ps, depth + 1);
      qRdrValue* item = inner ? ps.items.slot() : nullptr;
      if (!item) {
        ps.failed = true;
        return nullptr;
      }
      setValue(item, Q_RDR_LIST, payloadOf(inner));
      ++ps.items.size;
      continue;
    }
    // ')', the end of the file, or a token too long: the list is complete. A nested list left
    // open at the end of the text, or a ')' that closes the text's own list, leaves the
    // parentheses unpaired as the pre-check counts them (when it read all as the parse did).
    if ((how == End::Eof) != (depth == 0)) ps.needCheck = true;
    qRdrValue* array = makeList(ps, base);
    if (!array) ps.failed = true;
    return array;
  }
}

}  // namespace

qRdrValue* qRdrParseText(const char* text, size_t size) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text ? text : "");
  if (!text) size = 0;
  Parser ps;
  ps.begin = begin;
  ps.p = begin;
  ps.end = begin + size;
  if (!qRdrArenaInit(&ps.arena, size)) return nullptr;
  qRdrValue* root = qRdrArenaValues(&ps.arena, 1);
  qRdrValue* top = root ? qRdrParseList(ps, 0) : nullptr;
  if (top && (!ps.needCheck || parensPair(ps))) {
    root->type = Q_RDR_LIST;
    root->list = top;
    if (qRdrArenaAdopt(&ps.arena, root)) return root;
  }
  // Failed: everything collected lies in the arena.
  qRdrArenaRelease(&ps.arena);
  return nullptr;
}

void qRdrSetParsingName(const char* name) { gParsingName = name; }
