// The connection settings a lobby hands the program: a small text file named after a switch
// on the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/plCore.h"
#include "net/plNet.h"

namespace {

// Turns lobby launch settings into key=value text and back, and finds the settings this process
// was started with. The command line is scanned once into shared state, which a later query uses
// to open the named file, read it and parse it; a query made before the scan answers that there
// was no lobby. Settings planted for tests sit in the same state and take precedence over the
// command line. Callers receive settings only after the whole text has been accepted.
struct State {
  std::string file;  // after the switch
  bool switched = false;
  std::optional<plNetConnectionSettings> forTests;
};
// Built on first use, so a caller running during static initialisation still finds it ready.
State& state() {
  static State s;
  return s;
}

bool Number(const std::string& v, uint32_t* out) {
  // strtoull would accept signs and leading spaces, so only digits pass. Ten digits cannot
  // overflow 64 bits, which leaves the range to the next check: 4294967295 is accepted, 4294967296
  // is not.
  if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long n = std::strtoull(v.c_str(), nullptr, 10);
  if (n > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

std::string plNetConnectionFormat(const plNetConnectionSettings& s) {
  std::string t = "# connection settings of a lobby launch\n";
  t += std::string("mode=") + (s.flags & PL_DPLCONNECTION_CREATESESSION ? "create" : "join") + "\n";
  t += "application=" + plGuidText(s.session.application) + "\n";
  // An all-zero instance is left out; the parser treats the key as optional.
  if (s.session.instance != plGuid{}) t += "instance=" + plGuidText(s.session.instance) + "\n";
  t += "session=" + s.session.name + "\n";
  t += "maxplayers=" + std::to_string(s.session.maxPlayers) + "\n";
  for (int i = 0; i < 4; ++i) t += "user" + std::to_string(i + 1) + "=" + std::to_string(s.session.user[i]) + "\n";
  t += "player=" + s.playerShortName + "\n";
  t += "playerlong=" + s.playerLongName + "\n";
  t += "provider=" + plGuidText(s.provider) + "\n";
  t += "address=" + s.address + "\n";
  // The parser refuses an empty backend, so an unset one must not be written.
  if (!s.backend.empty()) t += "backend=" + s.backend + "\n";
  return t;
}

// Keys may come in any order, and a repeated key keeps its last value. Only mode and application
// are required. On failure *out is untouched, and why, which may be null, gets the reason.
bool plNetConnectionParse(std::string_view text, plNetConnectionSettings* out, std::string* why) {
  plNetConnectionSettings s;
  bool hasMode = false, hasApp = false;
  int line = 0;
  auto fail = [&](const std::string& w) {
    if (why) *why = "line " + std::to_string(line) + ": " + w;
    return false;
  };
  if (text.size() > 64 * 1024) return fail("the file is too long");
  if (text.find('\0') != std::string_view::npos) return fail("the file holds a NUL byte");
  size_t p = 0;
  while (p < text.size()) {
    ++line;
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    std::string l(text.substr(p, e - p));
    // When the last line has no newline, e is the text's size, so p passes the end and the loop
    // stops.
    p = e + 1;
    // Every CR before the line end goes: a value kept with one would not read back the same.
    while (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    // The first '=' splits the line, so a value may contain more of them. Spaces are not trimmed:
    // "mode =join" has the key "mode " and is refused as unknown.
    const size_t eq = l.find('=');
    if (eq == std::string::npos) return fail("no '=' in \"" + l + "\"");
    const std::string k = l.substr(0, eq), v = l.substr(eq + 1);
    if (v.size() > 255) return fail(k + " is too long");
    uint32_t n = 0;
    if (k == "mode") {
      if (v == "create")
        s.flags = PL_DPLCONNECTION_CREATESESSION;
      else if (v == "join")
        s.flags = PL_DPLCONNECTION_JOINSESSION;
      else
        return fail("mode is neither create nor join");
      hasMode = true;
    } else if (k == "application") {
      if (!plGuidParse(v, &s.session.application)) return fail("application is not a GUID");
      hasApp = true;
    } else if (k == "instance") {
      if (!plGuidParse(v, &s.session.instance)) return fail("instance is not a GUID");
    } else if (k == "provider") {
      if (!plGuidParse(v, &s.provider)) return fail("provider is not a GUID");
    } else if (k == "session") {
      s.session.name = v;
    } else if (k == "maxplayers") {
      if (!Number(v, &n)) return fail("maxplayers is not a number");
      s.session.maxPlayers = n;
    } else if (k.size() == 5 && k.compare(0, 4, "user") == 0 && k[4] >= '1' && k[4] <= '4') {
      if (!Number(v, &n)) return fail(k + " is not a number");
      // user1 to user4 land in user[0] to user[3].
      s.session.user[k[4] - '1'] = n;
    } else if (k == "player") {
      s.playerShortName = v;
    } else if (k == "playerlong") {
      s.playerLongName = v;
    } else if (k == "address") {
      s.address = v;
    } else if (k == "backend") {
      if (v != "enet" && v != "loopback") return fail("backend is neither enet nor loopback");
      s.backend = v;
    } else {
      return fail("unknown key \"" + k + "\"");
    }
  }
  line = 0;
  if (!hasMode) return fail("no mode");
  if (!hasApp) return fail("no application");
  *out = std::move(s);
  return true;
}

void plNetSetCommandLine(int argc, const char* const* argv) {
  State& s = state();
  s.switched = false;
  s.file.clear();
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], PL_NET_CONNECTION_SWITCH) == 0) {
      s.switched = true;
      // A switch with nothing after it still counts as given, so the query reports invalid
      // parameters and not a missing lobby. If the switch is repeated, the last one wins.
      s.file = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
    }
}

int32_t plNetGetConnectionSettings(plNetConnectionSettings* out, std::string* why) {
  State& s = state();
  if (s.forTests) {
    if (out) *out = *s.forTests;
    return PL_DP_OK;
  }
  if (!s.switched) return PL_DPERR_NOTLOBBIED;
  std::string text;
  FILE* f = s.file.empty() ? nullptr : plFopen(s.file.c_str(), "rb");
  if (!f) {
    if (why) *why = "cannot read the connection settings \"" + s.file + "\"";
    return PL_DPERR_INVALIDPARAMS;
  }
  // Reading stops once the text has passed 64 KiB, not at the limit, so the parser sees an
  // oversized file as too long and never accepts a truncated one.
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= 64 * 1024) text.append(buf, n);
  std::fclose(f);
  plNetConnectionSettings c;
  std::string w;
  if (!plNetConnectionParse(text, &c, &w)) {
    if (why) *why = s.file + ": " + w;
    return PL_DPERR_INVALIDPARAMS;
  }
  if (out) *out = std::move(c);
  return PL_DP_OK;
}

// Keeps a copy of the settings; null removes it and brings the command line back into force.
void plNetSetConnectionSettingsForTests(const plNetConnectionSettings* c) {
  if (c)
    state().forTests = *c;
  else
    state().forTests.reset();
}
