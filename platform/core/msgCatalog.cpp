// The message catalogue that stands in for the localised message library, and the
// FormatMessage insert expansion over its texts.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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

struct Insert {
  std::string format = "s";  // printf conversion without the '%'
  bool isString = true;
  long long number = 0;
  const char* text = nullptr;
};

// Keeps only what printf may safely take from a data file: flags, width, precision, a
// length modifier and one of d i o u x X c s. Anything else becomes "s".
std::string sanitizeFormat(std::string f) {
  size_t pos = f.find("I64");
  if (pos != std::string::npos) f.replace(pos, 3, "ll");
  size_t i = 0;
  while (i < f.size() && std::strchr("-+ #0", f[i])) ++i;
  while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  if (i < f.size() && f[i] == '.') {
    ++i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  }
  size_t lenStart = i;
  while (i < f.size() && std::strchr("hlz", f[i])) ++i;
  if (i - lenStart > 2) return "s";
  if (i + 1 != f.size() || !std::strchr("diouxXcs", f[i])) return "s";
  if (f[i] == 's' || f[i] == 'c') {
    if (i != lenStart) return "s";  // no wide strings or characters
  }
  return f;
}

bool conversionIsString(const std::string& f) {
  char conv = f.empty() ? 's' : f.back();
  return conv == 's' || conv == 'S';
}

bool conversionIsWide(const std::string& f) {
  return f.find('l') != std::string::npos || f.find('z') != std::string::npos;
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

}  // namespace

plMsgCatalog* plMsgCatalogLoad(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  std::string name = fileName;
  if (name.size() > 4 &&
      (name.compare(name.size() - 4, 4, ".dll") == 0 || name.compare(name.size() - 4, 4, ".DLL") == 0))
    name = name.substr(0, name.size() - 4) + ".msg";
  std::ifstream in(plPathNative(name), std::ios::binary);
  if (!in) return nullptr;
  auto* cat = new plMsgCatalog;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    if (line.compare(p, 8, "version ") == 0) {
      cat->version = std::atoi(line.c_str() + p + 8);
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
    cat->ids[msgName] = static_cast<int>(id);
    cat->texts[static_cast<int>(id)] = text + "\r\n";
  }
  return cat;
}

void plMsgCatalogFree(plMsgCatalog* cat) { delete cat; }

int plMsgCatalogVersion(const plMsgCatalog* cat) { return cat ? cat->version : 0; }

int plMsgCatalogFindId(const plMsgCatalog* cat, const char* name) {
  if (!cat || !name) return 0;
  auto it = cat->ids.find(name);
  return it == cat->ids.end() ? 0 : it->second;
}

int plMsgCatalogFormat(const plMsgCatalog* cat, int id, char* buf, int size, va_list* args) {
  if (!cat) return 0;
  auto it = cat->texts.find(id);
  if (it == cat->texts.end()) return 0;
  return plFormatMessageText(it->second, buf, size, args);
}

int plFormatMessageText(std::string_view text, char* buf, int size, va_list* args) {
  if (!buf || size <= 0) return 0;
  // First pass: the inserts used and their conversions, so the arguments can be taken
  // from the list in order 1..max whatever order the text names them in.
  Insert inserts[100];
  int maxInsert = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      std::string f;
      int n = parseInsert(text, i, &f);
      if (n >= 1 && n <= 99) {
        inserts[n].format = f;
        inserts[n].isString = conversionIsString(f);
        if (n > maxInsert) maxInsert = n;
      }
    } else {
      i += (text[i] == '%' && i + 1 < text.size()) ? 2 : 1;
    }
  }
  if (args) {
    va_list ap;
    va_copy(ap, *args);
    for (int n = 1; n <= maxInsert; ++n) {
      if (inserts[n].isString)
        inserts[n].text = va_arg(ap, const char*);
      else if (conversionIsWide(inserts[n].format))
        inserts[n].number = va_arg(ap, long long);
      else
        inserts[n].number = va_arg(ap, int);
    }
    va_end(ap);
  }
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
      if (!args) {
        out.append(text.substr(start, i - start));
        continue;
      }
      char piece[512];
      std::string conversion = "%" + f;
      if (inserts[n].isString)
        std::snprintf(piece, sizeof piece, conversion.c_str(), inserts[n].text ? inserts[n].text : "(null)");
      else if (conversionIsWide(f)) {
        // Normalise any wide modifier to "ll" for the long long we hold.
        std::string g = f;
        size_t k = g.find_first_of("lz");
        size_t e = g.find_last_of("lz");
        g.replace(k, e - k + 1, "ll");
        std::snprintf(piece, sizeof piece, ("%" + g).c_str(), inserts[n].number);
      } else
        std::snprintf(piece, sizeof piece, conversion.c_str(), static_cast<int>(inserts[n].number));
      out += piece;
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
  if (out.size() + 1 > static_cast<size_t>(size)) {
    buf[0] = 0;
    return 0;
  }
  std::memcpy(buf, out.data(), out.size());
  buf[out.size()] = 0;
  return static_cast<int>(out.size());
}
