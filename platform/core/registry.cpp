// The registry store: keys of typed values in one text file per scope (see plRegistry.h).
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "core/plCore.h"
#include "core/plRegistry.h"

namespace {

// Turns each scope's text file into a list of keys with typed values and back again. Opening a key
// parses the whole file, copies out that key's values and discards the rest, so an open key holds
// neither a file nor a lock. Queries and sets then work on the copy in memory, and sets are also
// noted as changes. Closing parses the file afresh, lays the noted changes over it and writes the
// whole scope out. Loading a scope first settles any half-done commit, so parsing starts from
// settled files.
struct Value {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

// The path is in normalizePath's form, without leading, trailing or doubled backslashes; findKey
// and keyExists compare it as it stands and rely on that.
struct Key {
  std::string path;
  std::vector<Value> values;
};

struct Store {
  std::vector<Key> keys;
};

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower is undefined for a negative char, which a byte above 0x7f becomes
  // where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// "\SOFTWARE\\A\" -> "SOFTWARE\A"; "" for an empty or unusable path.
std::string normalizePath(std::string_view path) {
  // A path is written inside one "[...]" line, so a line break in it would split the section
  // header. The empty result is what callers treat as unusable.
  if (hasLineBreak(path)) return {};
  std::string out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('\\', pos);
    if (next == std::string_view::npos) next = path.size();
    // Empty segments are dropped here, which removes leading, doubled and trailing backslashes
    // alike.
    if (next > pos) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(pos, next - pos));
    }
    pos = next + 1;
  }
  return out;
}

Key* findKey(Store& store, std::string_view path) {
  for (Key& k : store.keys)
    if (equalNoCase(k.path, path)) return &k;
  return nullptr;
}

// A key exists when it has a section of its own or a subkey has one.
bool keyExists(const Store& store, std::string_view path) {
  for (const Key& k : store.keys) {
    if (equalNoCase(k.path, path)) return true;
    // The backslash test keeps a mere name prefix from counting as a parent: for "SOFTWARE\West"
    // against a stored "SOFTWARE\Westmoor", the character at index 13 is 'm', so it is no match.
    if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
        equalNoCase(std::string_view(k.path).substr(0, path.size()), path))
      return true;
  }
  return false;
}

// Replaces the value of that name or appends it, so names stay unique whatever their case and the
// last write wins. A replaced value keeps its place and the spelling of its first name.
void setValue(std::vector<Value>& values, const Value& v) {
  for (Value& old : values) {
    if (equalNoCase(old.name, v.name)) {
      old.type = v.type;
      old.bytes = v.bytes;
      return;
    }
  }
  values.push_back(v);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void skipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// "01,ff, 3a" -> bytes; false on anything else.
bool parseBytes(std::string_view s, std::vector<uint8_t>* out) {
  size_t i = 0;
  skipBlanks(s, i);
  // An empty list is a valid value of no bytes; formatStore writes one as a bare "hex:".
  if (i == s.size()) return true;
  for (;;) {
    skipBlanks(s, i);
    // Two digits must follow at the start and after each comma, so "1" and "01," are both refused.
    if (i + 2 > s.size()) return false;
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
    skipBlanks(s, i);
    if (i == s.size()) return true;
    if (s[i] != ',') return false;
    ++i;
  }
}

// A value line: "name"=dword:xxxxxxxx | hex:bytes | hex(t):bytes.
bool parseValue(std::string_view line, Value* v) {
  // The caller has already checked that line[0] is the opening quote. On failure v may be partly
  // filled and has to be thrown away.
  size_t i = 1;  // after the opening quote
  for (;;) {
    if (i >= line.size()) return false;
    char c = line[i++];
    if (c == '"') break;
    if (c == '\\') {
      if (i >= line.size()) return false;
      c = line[i++];
      // Only the two escapes formatStore produces are accepted; any other character after a
      // backslash makes the line unreadable.
      if (c != '\\' && c != '"') return false;
    }
    v->name += c;
  }
  skipBlanks(line, i);
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  skipBlanks(line, i);
  std::string_view rest = line.substr(i);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  if (rest.starts_with("dword:")) {
    std::string_view digits = rest.substr(6);
    if (digits.size() != 8) return false;
    uint32_t x = 0;
    for (char c : digits) {
      int d = hexDigit(c);
      if (d < 0) return false;
      x = x * 16 + static_cast<uint32_t>(d);
    }
    v->type = PL_REG_DWORD;
    // The number is stored low byte first: dword:12345678 becomes the bytes 78 56 34 12.
    for (int k = 0; k < 4; ++k) v->bytes.push_back(static_cast<uint8_t>(x >> (8 * k)));
    return true;
  }
  if (rest.starts_with("hex:")) {
    v->type = PL_REG_BINARY;
    return parseBytes(rest.substr(4), &v->bytes);
  }
  if (rest.starts_with("hex(")) {
    size_t close = rest.find("):");
    // The type's digits start at index 4, so close == 4 means there are none, and close up to 12
    // allows eight, which just fill 32 bits. In "hex(7):01,02" close is 5 and the type is 7.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint32_t t = 0;
    for (char c : rest.substr(4, close - 4)) {
      int d = hexDigit(c);
      if (d < 0) return false;
      t = t * 16 + static_cast<uint32_t>(d);
    }
    v->type = t;
    return parseBytes(rest.substr(close + 2), &v->bytes);
  }
  return false;
}

// Values go to the section most recently entered; a value line ahead of the first section is
// reported as unreadable. A section that appears twice is merged into its first occurrence, later
// values replacing earlier ones.
void parseStore(const std::string& text, const std::string& fileName, Store* store) {
  Key* current = nullptr;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    skipBlanks(line, i);
    line.remove_prefix(i);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    bool ok = false;
    if (line[0] == '[') {
      // The last bracket closes the header, because paths are written unescaped: "[A]B]" names the
      // key "A]B". Only blanks may follow it.
      size_t close = line.rfind(']');
      std::string path = close == std::string_view::npos ? std::string() : normalizePath(line.substr(1, close - 1));
      if (!path.empty() && line.find_first_not_of(" \t", close + 1) == std::string_view::npos) {
        current = findKey(*store, path);
        if (!current) {
          store->keys.push_back(Key{path, {}});
          // Adding a key may move the others in memory, so the pointer is taken anew after the
          // push and none is kept from before.
          current = &store->keys.back();
        }
        ok = true;
      }
    } else if (line[0] == '"' && current) {
      Value v;
      if (parseValue(line, &v)) {
        setValue(current->values, v);
        ok = true;
      }
    }
    if (!ok) std::fprintf(stderr, "%s:%d: unreadable line skipped\n", fileName.c_str(), lineNo);
  }
}

// The text is built from the parsed keys alone, so comments and skipped lines of the old file do
// not reappear. What it writes, parseStore reads back to the same types and bytes.
std::string formatStore(const Store& store) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "# korv3 registry store\n";
  for (const Key& k : store.keys) {
    out += "\n[" + k.path + "]\n";
    for (const Value& v : k.values) {
      out += '"';
      for (char c : v.name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += "\"=";
      // A DWORD whose size is not 4 falls through to the "hex(4):" form, which keeps its bytes as
      // they are.
      if (v.type == PL_REG_DWORD && v.bytes.size() == 4) {
        char buf[16];
        // The top byte is cast before its shift so that a value of 0x80 or more does not run into
        // the sign bit of an int.
        uint32_t x = v.bytes[0] | v.bytes[1] << 8 | v.bytes[2] << 16 | static_cast<uint32_t>(v.bytes[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", x);
        out += buf;
      } else {
        if (v.type == PL_REG_BINARY) {
          out += "hex:";
        } else {
          char buf[24];
          std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
          out += buf;
        }
        for (size_t i = 0; i < v.bytes.size(); ++i) {
          if (i) out += ',';
          out += kHex[v.bytes[i] >> 4];
          out += kHex[v.bytes[i] & 15];
        }
      }
      out += '\n';
    }
  }
  return out;
}

std::string commitMarkPath() { return plUserDir() + "registry.commit"; }
std::string pendingPath(plRegScope scope);

// Finishes or drops a commit of both scopes that a kill interrupted (see the header).
// Returns false when a commit could not be finished (its mark is then kept).
bool mendInterruptedCommit(bool report = true) {
  const std::string mark = commitMarkPath();
  bool committed = ::access(mark.c_str(), F_OK) == 0;
  bool done = true;
  for (plRegScope scope : {PL_REG_USER, PL_REG_MACHINE}) {
    const std::string pending = pendingPath(scope);
    if (::access(pending.c_str(), F_OK) != 0) continue;
    if (!committed) {
      ::unlink(pending.c_str());
    } else if (std::rename(pending.c_str(), plRegFilePath(scope).c_str()) != 0) {
      done = false;
    } else if (report) {
      std::fprintf(stderr, "%s: finished a save that was interrupted\n", plRegFilePath(scope).c_str());
    }
  }
  // The mark goes last. Were it removed before both renames, a kill in between would make the
  // remaining new file look uncommitted and leave one scope old and one new.
  if (committed && done) ::unlink(mark.c_str());
  return done;
}

// Reads a scope's file; a missing file is an empty store. false when it exists but cannot
// be read.
bool loadStore(plRegScope scope, Store* store) {
  mendInterruptedCommit();
  std::string path = plRegFilePath(scope);
  FILE* f = std::fopen(path.c_str(), "rb");
  // Only a file that does not exist counts as empty. Any other failure must be reported, or a
  // later close would write a nearly empty store over existing settings.
  if (!f) return errno == ENOENT;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) parseStore(text, path, store);
  return ok;
}

}  // namespace

// An open key: a private copy of its values, which later writes by others do not alter. The caller
// owns it until plRegClose or plRegCloseTogether deletes it.
struct plRegKeyRec {
  plRegScope scope = PL_REG_USER;
  std::string path;
  bool writable = false;
  // Set when the key had no section of its own at opening, so that closing stores it even without
  // values.
  bool created = false;
  std::vector<Value> values;   // as found at open, with this key's own changes
  std::vector<Value> changes;  // what this key set, to be stored at close
};

std::string plRegFilePath(plRegScope scope) {
  return plUserDir() + (scope == PL_REG_MACHINE ? "machine.reg" : "user.reg");
}

namespace {
std::string pendingPath(plRegScope scope) { return plRegFilePath(scope) + ".new"; }
}  // namespace

plRegKey plRegOpen(plRegScope scope, const char* path) {
  std::string p = normalizePath(path ? path : "");
  if (p.empty()) return nullptr;
  Store store;
  if (!loadStore(scope, &store) || !keyExists(store, p)) return nullptr;
  auto* key = new plRegKeyRec;
  key->scope = scope;
  key->path = p;
  // A key that exists only through its subkeys has no section, and opens with no values.
  if (Key* k = findKey(store, p)) key->values = k->values;
  return key;
}

plRegKey plRegCreate(plRegScope scope, const char* path) {
  std::string p = normalizePath(path ? path : "");
  if (p.empty()) return nullptr;
  Store store;
  if (!loadStore(scope, &store)) return nullptr;
  auto* key = new plRegKeyRec;
  key->scope = scope;
  key->path = p;
  key->writable = true;
  if (Key* k = findKey(store, p))
    key->values = k->values;
  else
    key->created = true;
  return key;
}

// Answers from the key's copy, including values set through this key but not yet stored. A null
// out just tests whether the name is there.
bool plRegQuery(plRegKey key, const char* name, plRegValue* out) {
  if (!key || !name) return false;
  for (const Value& v : key->values) {
    if (equalNoCase(v.name, name)) {
      if (out) {
        out->type = v.type;
        out->bytes = v.bytes;
      }
      return true;
    }
  }
  return false;
}

bool plRegSet(plRegKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  // Size 0 with null data is allowed and sets an empty value.
  if (!key || !key->writable || !name || hasLineBreak(name) || (size && !data)) return false;
  Value v;
  v.name = name;
  v.type = type;
  const auto* p = static_cast<const uint8_t*>(data);
  if (size) v.bytes.assign(p, p + size);
  setValue(key->values, v);
  // Changes are kept apart from the full copy so that closing stores only what was set here, and
  // does not put back old values over those another key has stored since.
  setValue(key->changes, v);
  return true;
}

bool plRegClose(plRegKey key) { return plRegCloseTogether(&key, 1); }

bool plRegCloseTogether(plRegKey* keys, int count) {
  // The changes of every key, merged per scope with the file as it is now, so that keys
  // written meanwhile are kept.
  Store stores[2];
  bool touched[2] = {false, false};
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    plRegKey key = keys[i];
    if (!key || !key->writable || (!key->created && key->changes.empty())) continue;
    int s = key->scope == PL_REG_MACHINE ? 0 : 1;
    // Each scope is loaded once, at its first key with something to store; further keys of that
    // scope add to the same store, and for the same value the later key in the array wins.
    if (!touched[s]) ok = loadStore(key->scope, &stores[s]);
    touched[s] = true;
    if (!ok) break;
    Key* k = findKey(stores[s], key->path);
    if (!k) {
      stores[s].keys.push_back(Key{key->path, {}});
      k = &stores[s].keys.back();
    }
    for (const Value& v : key->changes) setValue(k->values, v);
  }
  // Every key is deleted whatever the outcome, so no handle may be used afterwards, even when
  // false is returned.
  for (int i = 0; i < count; ++i) delete keys[i];
  if (!ok || (!touched[0] && !touched[1])) return ok;
  if (!plMkdirs(plUserDir().c_str())) return false;
  const plRegScope scopes[2] = {PL_REG_MACHINE, PL_REG_USER};
  // With one scope touched, a single atomic write is already all or nothing, and no mark is
  // needed.
  if (!touched[0] || !touched[1]) {
    int s = touched[0] ? 0 : 1;
    return plWriteFileAtomic(plRegFilePath(scopes[s]).c_str(), formatStore(stores[s]));
  }
  // Both scopes: the new files, then the commit mark, then the renames.
  for (int s = 0; s < 2 && ok; ++s) ok = plWriteFileAtomic(pendingPath(scopes[s]).c_str(), formatStore(stores[s]));
  // This is the commit point, so both new files must be complete before it. Only the mark's
  // existence is tested, not its text.
  if (ok) ok = plWriteFileAtomic(commitMarkPath().c_str(), "user.reg.new machine.reg.new\n");
  if (!ok) {
    // No mark was placed, so the new files count for nothing and the scope files have not been
    // touched.
    for (plRegScope scope : scopes) ::unlink(pendingPath(scope).c_str());
    return false;
  }
  // The renames use the same code that recovers after a kill; false silences its message about an
  // interrupted save.
  return mendInterruptedCommit(false);
}
