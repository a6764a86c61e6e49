// The message catalogue that stands in for the localised message library, and the
// FormatMessage insert expansion over its texts.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>

#include "core/plCore.h"

struct plMsgCatalog {
  int version = 0;
  std::unordered_map<std::string, int> ids;
  std::map<int, std::string> texts;
};

namespace {

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default:
          out += '\\';
          out += c;
          break;
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

// Whether c is one of the characters of set (a zero byte never is: strchr would find the
// set's own terminator).
bool oneOf(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// Keeps only what printf may safely take from a data file: flags, width, precision, a
// length modifier and one of d i o u x X c s. Anything else becomes "s".
std::string sanitizeFormat(std::string f) {
  size_t pos = f.find("I64");
  if (pos != std::string::npos) f.replace(pos, 3, "ll");
  size_t i = 0;
  while (i < f.size() && oneOf(f[i], "-+ #0")) ++i;
  // Width and precision of at most three digits: a field never outgrows the piece buffer.
  size_t digits = i;
  while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  if (i - digits > 3) return "s";
  if (i < f.size() && f[i] == '.') {
    digits = ++i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
    if (i - digits > 3) return "s";
  }
  size_t lenStart = i;
  while (i < f.size() && oneOf(f[i], "hlz")) ++i;
  if (i - lenStart > 2) return "s";
  if (i + 1 != f.size() || !oneOf(f[i], "diouxXcs")) return "s";
  if (f[i] == 's' || f[i] == 'c') {
    if (i != lenStart) return "s";  // no wide strings or characters
  }
  return f;
}

// The type an insert's conversion reads: a string, or an integer of 32 or 64 bits.
enum class InsertType { String, Narrow, Wide };

InsertType insertType(const std::string& f) {
  char conv = f.empty() ? 's' : f.back();
  if (conv == 's') return InsertType::String;
  return f.find_first_of("lz") != std::string::npos ? InsertType::Wide : InsertType::Narrow;
}

bool isStringType(InsertType t) { return t == InsertType::String; }

// Whether an argument can be read by a conversion of the given type.
bool argumentFits(const plMsgArg& a, InsertType t) {
  if (isStringType(t)) return a.kind == plMsgArg::STRING;
  return a.kind == plMsgArg::SIGNED || a.kind == plMsgArg::UNSIGNED;
}

// One printf conversion of one argument (which fits it), into out.
void formatOne(std::string& out, const std::string& f, const plMsgArg& a) {
  char piece[512];
  if (a.kind == plMsgArg::STRING) {
    std::snprintf(piece, sizeof piece, ("%" + f).c_str(), a.text ? a.text : "(null)");
  } else if (insertType(f) == InsertType::Wide) {
    // Any wide modifier reads the argument as a 64-bit integer.
    std::string g = f;
    size_t k = g.find_first_of("lz");
    size_t e = g.find_last_of("lz");
    g.replace(k, e - k + 1, "ll");
    std::snprintf(piece, sizeof piece, ("%" + g).c_str(), a.number);
  } else {
    // A 32-bit conversion reads the low 32 bits, as the original formatter did.
    std::snprintf(piece, sizeof piece, ("%" + f).c_str(), static_cast<int>(static_cast<uint32_t>(a.number)));
  }
  out += piece;
}

// Reads "%<n>[!fmt!]" at text[i] (text[i] == '%', digit follows). Returns the insert number
// and moves i past the insert.
int parseInsert(std::string_view text, size_t& i, std::string* fmt) {
  size_t j = i + 1;
  int n = 0;
  int digits = 0;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && digits < 2) {
    n = n * 10 + (text[j] - '0');
    ++j;
    ++digits;
  }
  std::string f = "s";
  if (j < text.size() && text[j] == '!') {
    size_t end = text.find('!', j + 1);
    if (end != std::string_view::npos) {
      f = sanitizeFormat(std::string(text.substr(j + 1, end - j - 1)));
      j = end + 1;
    }
  }
  if (fmt) *fmt = f;
  i = j;
  return n;
}

// The CRC-32 of the text (the polynomial of zip and PNG).
uint32_t crc32Of(std::string_view text) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : text) {
    c ^= static_cast<uint8_t>(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Where the first version line begins and ends (the loader's rule for a version line: its first
// word after blanks, on a line that is no comment); false without one.
bool versionLine(std::string_view text, size_t* begin, size_t* end) {
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    size_t p = start;
    while (p < stop && isBlank(text[p])) ++p;
    if (text.substr(p, 8) == "version ") {
      *begin = p;
      *end = stop;
      return true;
    }
    start = stop + 1;
  }
  return false;
}

// Where the version line's number ends; npos without a version line.
size_t versionNumberEnd(std::string_view text) {
  size_t p = 0, end = 0;
  if (!versionLine(text, &p, &end)) return std::string_view::npos;
  p += 8;
  while (p < end && isBlank(text[p])) ++p;
  if (p < end && (text[p] == '-' || text[p] == '+')) ++p;
  while (p < end && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
  return p;
}

constexpr size_t kSealDigits = 8;

// Where the seal's digits lie: after the word "seal" and its blanks, anywhere on the version
// line (a damaged number before it does not hide it); npos when the line has no seal. The
// digits may be damaged themselves (fewer than eight, or not hexadecimal): see sealHolds.
size_t sealDigitsAt(std::string_view text) {
  size_t begin = 0, end = 0;
  if (!versionLine(text, &begin, &end)) return std::string_view::npos;
  const std::string_view line = text.substr(0, end);
  for (size_t at = line.find("seal", begin); at != std::string_view::npos; at = line.find("seal", at + 1)) {
    size_t p = at + 4;
    if (p >= end || !isBlank(text[p])) continue;
    while (p < end && isBlank(text[p])) ++p;
    return p;
  }
  return std::string_view::npos;
}

// Whether a sealed text holds what was sealed (an unsealed one passes).
bool sealHolds(const std::string& text) {
  const size_t at = sealDigitsAt(text);
  if (at == std::string::npos) return true;
  if (at + kSealDigits > text.size()) return false;
  for (size_t i = 0; i < kSealDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[at + i]))) return false;
  const uint32_t sealed = static_cast<uint32_t>(std::strtoul(text.substr(at, kSealDigits).c_str(), nullptr, 16));
  std::string zeroed = text;
  zeroed.replace(at, kSealDigits, kSealDigits, '0');
  return crc32Of(zeroed) == sealed;
}

}  // namespace

std::string plMsgCatalogSeal(std::string_view text) {
  std::string out(text);
  size_t at = sealDigitsAt(out);
  if (at == std::string::npos) {
    const size_t end = versionNumberEnd(out);
    if (end == std::string::npos) return out;
    out.insert(end, " seal " + std::string(kSealDigits, '0'));
    at = end + 6;
  } else {
    out.replace(at, kSealDigits, kSealDigits, '0');
  }
  char digits[kSealDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(crc32Of(out)));
  out.replace(at, kSealDigits, digits);
  return out;
}

plMsgCatalog* plMsgCatalogLoad(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  std::string name = fileName;
  if (name.size() > 4 &&
      (name.compare(name.size() - 4, 4, ".dll") == 0 || name.compare(name.size() - 4, 4, ".DLL") == 0))
    name = name.substr(0, name.size() - 4) + ".msg";
  std::ifstream file(plPathNative(name), std::ios::binary);
  if (!file) return nullptr;
  std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The message compiler ends every line with a line break: a last line without one (blanks
  // aside) is a file cut short, whose later messages are missing.
  const size_t last = whole.find_last_not_of(" \t\r\f");
  if (last != std::string::npos && whole[last] != '\n') {
    errno = EBADMSG;
    return nullptr;
  }
  // A sealed catalogue changed anywhere since it was sealed is damaged: a flipped bit in a text
  // would be shown, or in the game's title would look for the settings in another place.
  if (!sealHolds(whole)) {
    errno = EILSEQ;
    return nullptr;
  }
  std::istringstream in(whole);
  auto* cat = new plMsgCatalog;
  bool sawVersion = false;
  long counted = -1, read = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    if (line.compare(p, 8, "version ") == 0) {
      cat->version = std::atoi(line.c_str() + p + 8);
      sawVersion = true;
      continue;
    }
    if (line.compare(p, 9, "messages ") == 0) {
      counted = std::atol(line.c_str() + p + 9);
      continue;
    }
    char* end = nullptr;
    long id = std::strtol(line.c_str() + p, &end, 0);
    if (end == line.c_str() + p || id <= 0 || id > 0x7FFFFFFF) continue;
    size_t q = static_cast<size_t>(end - line.c_str());
    q = line.find_first_not_of(" \t", q);
    if (q == std::string::npos) continue;
    size_t nameEnd = line.find_first_of(" \t", q);
    std::string msgName = line.substr(q, nameEnd == std::string::npos ? std::string::npos : nameEnd - q);
    std::string text;
    if (nameEnd != std::string::npos && nameEnd + 1 <= line.size())
      text = unescape(std::string_view(line).substr(nameEnd + 1));
    // The message compiler ends every message with a line break.
    ++read;
    cat->ids[msgName] = static_cast<int>(id);
    cat->texts[static_cast<int>(id)] = text + "\r\n";
  }
  // A file without its version line or without a single message is no catalogue (emptied,
  // overwritten, or another kind of file).
  if (!sawVersion || cat->texts.empty()) {
    delete cat;
    errno = EINVAL;
    return nullptr;
  }
  // A catalogue that counts its messages ("messages N" beside its version) and holds fewer was
  // cut short, even where the cut fell between two lines.
  if (read < counted) {
    delete cat;
    errno = EBADMSG;
    return nullptr;
  }
  return cat;
}

void plMsgCatalogFree(plMsgCatalog* cat) { delete cat; }

int plMsgCatalogVersion(const plMsgCatalog* cat) { return cat ? cat->version : 0; }

int QLocGetID(const plMsgCatalog* cat, const char* name) {
  if (!cat || !name) return 0;
  auto it = cat->ids.find(name);
  return it == cat->ids.end() ? 0 : it->second;
}

int plMsgCatalogFormat(const plMsgCatalog* cat, int id, char* buf, int size, const plMsgArgs* args, int* unfit) {
  if (unfit) *unfit = 0;
  // A message that cannot be given leaves an empty text: callers show the buffer as it is.
  if (buf && size > 0) buf[0] = 0;
  if (!cat) return 0;
  auto it = cat->texts.find(id);
  if (it == cat->texts.end()) return 0;
  return plFormatMessageText(it->second, buf, size, args, unfit);
}

int plFormatMessageText(std::string_view text, char* buf, int size, const plMsgArgs* args, int* unfit) {
  if (unfit) *unfit = 0;
  if (!buf || size <= 0) return 0;
  // Each insert's type is that of its first use; the argument is read once in that type.
  bool seen[100] = {};
  InsertType first[100] = {};
  int unfitCount = 0;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    char d = text[i + 1];
    if (d >= '1' && d <= '9') {
      size_t start = i;
      std::string f;
      int n = parseInsert(text, i, &f);
      std::string_view literal = text.substr(start, i - start);
      if (!args) {
        out.append(literal);
        continue;
      }
      InsertType t = insertType(f);
      if (!seen[n]) {
        seen[n] = true;
        first[n] = t;
      }
      bool fits = n <= static_cast<int>(args->size()) && isStringType(t) == isStringType(first[n]) &&
                  argumentFits((*args)[static_cast<size_t>(n - 1)], first[n]);
      if (!fits) {
        out.append(literal);
        ++unfitCount;
        continue;
      }
      formatOne(out, f, (*args)[static_cast<size_t>(n - 1)]);
      continue;
    }
    i += 2;
    switch (d) {
      case '0': goto done;  // end of text, no trailing line break
      case 'n': out += "\r\n"; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += ' '; break;
      default: out += d; break;  // "%%", "%.", "%!", "% " and anything else: the character itself
    }
  }
done:
  if (unfit) *unfit = unfitCount;
  if (out.size() + 1 > static_cast<size_t>(size)) {
    buf[0] = 0;
    return 0;
  }
  std::memcpy(buf, out.data(), out.size());
  buf[out.size()] = 0;
  return static_cast<int>(out.size());
}
