// The lobby registration file: the setup library's registration entry writes it, the lobby's
// half reads it. One "[{GUID}]" section per application, "key=value" lines, values taken to the
// end of the line as they stand (spaces and backslashes included).
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "net/plLobby.h"
#include "net/plLobbyLocal.h"

namespace {

// Kept per thread, so a text must be asked for on the thread whose call failed. The launching half
// writes to the same slot through plLobbyErrorSlot.
thread_local std::string gLastError;

// Gives false for callers returning bool; those returning int write `return fail(...), 0`.
bool fail(std::string why) {
  gLastError = std::move(why);
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `digits` characters; the caller must have checked that they lie within the text.
// "1A" gives 1 * 16 + 10 = 26. On a bad digit *out is left alone.
bool readHex(std::string_view text, size_t at, int digits, uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = hexDigit(text[at + static_cast<size_t>(i)]);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

enum class Key { Name, File, CommandLine, Path, CurrentDirectory, Unknown };

// Ignores the case of the key but trims nothing, so "name " with a space before the '=' is
// unknown. The names compared against must be in lower case, since only the file's side is
// lowered.
Key keyOf(std::string_view k) {
  auto is = [&](const char* name) {
    if (k.size() != std::strlen(name)) return false;
    for (size_t i = 0; i < k.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(k[i])) != name[i]) return false;
    return true;
  };
  if (is("name")) return Key::Name;
  if (is("file")) return Key::File;
  if (is("commandline")) return Key::CommandLine;
  if (is("path")) return Key::Path;
  if (is("currentdirectory")) return Key::CurrentDirectory;
  return Key::Unknown;
}

// A text fit for one line of the file.
bool fitsLine(std::string_view s) { return s.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos; }

}  // namespace

// The text is always 38 characters, the length plGuidParse asks for.
std::string plGuidText(const plGuid& g) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

bool plGuidParse(std::string_view t, plGuid* out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-')
    return false;
  // Filled in a local value, so a failure halfway leaves *out as it was.
  plGuid g;
  uint64_t v;
  if (!readHex(t, 1, 8, &v)) return false;
  g.data1 = static_cast<uint32_t>(v);
  if (!readHex(t, 10, 4, &v)) return false;
  g.data2 = static_cast<uint16_t>(v);
  if (!readHex(t, 15, 4, &v)) return false;
  g.data3 = static_cast<uint16_t>(v);
  for (int i = 0; i < 8; ++i) {
    // The first two bytes stand before the last dash, at 20 and 22; the other six follow it from
    // 25 to 35, just before the closing brace at 37.
    size_t at = i < 2 ? 20 + static_cast<size_t>(i) * 2 : 25 + static_cast<size_t>(i - 2) * 2;
    if (!readHex(t, at, 2, &v)) return false;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  if (out) *out = g;
  return true;
}

const std::string& plLobbyLastError() { return gLastError; }
std::string& plLobbyErrorSlot() { return gLastError; }

std::string plLobbyFilePath() { return plUserDir() + "lobby.reg"; }

// A line that cannot be used is reported and passed over, and the rest of the text still counts.
// The caller may pass null for `problems` to drop the reports.
std::vector<plLobbyApp> plLobbyParse(std::string_view text, std::string_view fileName,
                                     std::vector<std::string>* problems) {
  std::vector<plLobbyApp> apps;
  plLobbyApp* current = nullptr;
  bool skipping = false;  // inside a section whose header is damaged
  auto report = [&](int line, std::string_view what) {
    if (problems) problems->push_back(std::string(fileName) + ":" + std::to_string(line) + ": " + std::string(what));
  };
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its line feed; pos then ends one past the size, which stops the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // After the split and the removal of one trailing carriage return, this catches a carriage
    // return elsewhere in the line or a zero byte.
    if (!fitsLine(line)) {
      report(lineNo, "a control character in the line");
      continue;
    }
    if (line[0] == '[') {
      plGuid g;
      if (line.size() < 2 || line.back() != ']' || !plGuidParse(line.substr(1, line.size() - 2), &g)) {
        report(lineNo, "a damaged section header (its section is skipped)");
        current = nullptr;
        // The keys below a damaged header are passed over silently, so they neither land in the
        // section before nor bring a report each.
        skipping = true;
        continue;
      }
      skipping = false;
      // A later section with the same id replaces the earlier one whole, so ids stay unique.
      // Erasing and appending may both move the elements, so `current` is taken again right after.
      std::erase_if(apps, [&](const plLobbyApp& a) { return a.guid == g; });
      apps.push_back(plLobbyApp{});
      current = &apps.back();
      current->guid = g;
      continue;
    }
    if (skipping) continue;
    // Only the first '=' separates, so "commandline=-a=b" keeps the value "-a=b".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      report(lineNo, "a line without '='");
      continue;
    }
    if (!current) {
      report(lineNo, "a value outside any section");
      continue;
    }
    std::string value(line.substr(eq + 1));
    switch (keyOf(line.substr(0, eq))) {
      case Key::Name: current->name = value; break;
      case Key::File:
        current->file = value;
        // Tells an empty "file=" from a missing one, which plLobbyFormat leaves out when writing.
        current->hasFile = true;
        break;
      case Key::CommandLine: current->commandLine = value; break;
      case Key::Path:
        current->path = value;
        current->hasPath = true;
        break;
      case Key::CurrentDirectory: current->currentDirectory = value; break;
      case Key::Unknown: report(lineNo, "an unknown key"); break;
    }
  }
  return apps;
}

// The values go out raw, without quoting, so each must fit on one line; plDxRegisterApplication
// checks its fields before they get here.
std::string plLobbyFormat(std::span<const plLobbyApp> apps) {
  std::string out = "# Applications a lobby may start (one section per application id).\n";
  for (const plLobbyApp& a : apps) {
    out += "\n[" + plGuidText(a.guid) + "]\n";
    out += "name=" + a.name + "\n";
    if (a.hasFile) out += "file=" + a.file + "\n";
    out += "commandline=" + a.commandLine + "\n";
    if (a.hasPath) out += "path=" + a.path + "\n";
    out += "currentdirectory=" + a.currentDirectory + "\n";
  }
  return out;
}

namespace {

// The program file a record names, as the directory holds it: a Windows program name
// ("Korv3.exe") is the file without its extension here, and either is found whatever its
// case. A name found neither way is kept as the record gives it (the launch looks for it the
// same way).
std::string programFileIn(const std::string& dir, const std::string& file) {
  std::string bare = file;
  // A name that is nothing but ".exe" keeps it, since no program name would be left.
  if (bare.size() > 4 && ::strcasecmp(bare.c_str() + bare.size() - 4, ".exe") == 0) bare.resize(bare.size() - 4);
  // The name as given is tried before the bare one, so a real "Korv3.exe" wins over "Korv3". Names
  // with a separator are not looked up, which keeps the search inside the directory.
  for (const std::string& name : {file, bare}) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) continue;
    const std::string native = plPathNative(dir + "\\" + name);
    struct stat st {};
    // Only a regular file counts. The last part of the native path is returned, so the record
    // takes the spelling of that path and not the caller's.
    if (::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return native.substr(native.find_last_of('/') + 1);
  }
  return file;
}

// The file's text; false when it exists but cannot be read (a missing file is empty).
bool readText(const std::string& path, std::string* text) {
  text->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file counts as success with an empty text, so the first registration can start from
  // nothing.
  if (!f) return errno == ENOENT;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

// An unreadable file gives an empty list and a message on stderr, so callers cannot tell it from a
// file without applications.
std::vector<plLobbyApp> plLobbyRead() {
  const std::string path = plLobbyFilePath();
  std::string text;
  if (!readText(path, &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    return {};
  }
  std::vector<std::string> problems;
  auto apps = plLobbyParse(text, path, &problems);
  for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
  return apps;
}

// Reads the file afresh on each call, so a registration made since the last one is seen.
bool plLobbyFind(const plGuid& guid, plLobbyApp* out) {
  for (plLobbyApp& a : plLobbyRead())
    if (a.guid == guid) {
      if (out) *out = std::move(a);
      return true;
    }
  return false;
}

// Returns 1 on success and 0 with a text in the error slot. The size is checked before the other
// fields are used, since they mean something only in a record of the expected layout.
int plDxRegisterApplication(void*, const plDxRegisterApp* r) {
  gLastError.clear();
  if (!r) return fail("no registration record"), 0;
  if (r->size != PL_DXREGISTERAPP_SIZE) return fail("the registration record has size " + std::to_string(r->size)), 0;
  if (!r->applicationName || !r->guid || !r->filename || !r->path || !r->currentDirectory)
    return fail("the registration record lacks a field"), 0;
  const char* commandLine = r->commandLine ? r->commandLine : "";
  // A line break inside a value would start a new line in the file, which could be read back as
  // another key or section.
  for (const char* field : {r->applicationName, r->filename, commandLine, r->path, r->currentDirectory})
    if (!fitsLine(field)) return fail("a line break in the registration record"), 0;
  if (!*r->path) return fail("the registration record has an empty path"), 0;
  if (std::strlen(r->path) >= PATH_MAX || std::strlen(r->currentDirectory) >= PATH_MAX)
    return fail("the path is longer than the system allows"), 0;

  const std::string file = plLobbyFilePath();
  std::string text;
  // Stops here instead of going on with an empty list, because the write below replaces the whole
  // file and would lose the other registrations.
  if (!readText(file, &text)) return fail(file + " cannot be read"), 0;
  std::vector<std::string> problems;
  std::vector<plLobbyApp> apps = plLobbyParse(text, file, &problems);
  for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());

  plLobbyApp app;
  app.guid = *r->guid;
  app.name = r->applicationName;
  // The file as the path holds it, which is what a lobby starts and what a player reads.
  app.file = programFileIn(r->path, r->filename);
  app.hasFile = true;
  app.commandLine = commandLine;
  app.path = r->path;
  app.hasPath = true;
  app.currentDirectory = r->currentDirectory;
  bool replaced = false;
  // Registering again overwrites the record in place, so the order of the sections is kept.
  for (plLobbyApp& a : apps)
    if (a.guid == app.guid) {
      a = app;
      replaced = true;
    }
  if (!replaced) apps.push_back(app);

  plMkdirs(plUserDir().c_str());
  // The file is made anew from the parsed records, so comments, unknown keys and damaged sections
  // are not carried over.
  if (!plWriteFileAtomic(file.c_str(), plLobbyFormat(apps))) return fail(file + " could not be written"), 0;
  return 1;
}
