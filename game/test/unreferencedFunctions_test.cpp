// The game functions the program never reaches: every function the game library defines must
// be referenced by something linked into korv3 (a call, a jump, an address taken, a virtual
// table slot), or stand on the allowance list beside this file with its reason. A function kept
// only for tests belongs in a test folder instead.
//
// Method: the library's defined functions (nm) against the symbols that the relocations of the
// program's objects name (readelf -r over the game, engine and platform libraries and main's
// object, debug and unwind tables left out). A call inlined in its own file leaves no
// relocation, nor does a jump the assembler resolved within its section (a tail call): the
// library's debug information names the functions inlined somewhere or called at a call site
// (readelf --debug-dump=info), and those count as called. It works on the optimised build
// (-O2 -g) and on the sanitized one (-O1 -g1), whose lists differ only by what is inlined.
// Constructor and destructor variants and the optimiser's clones (name.constprop.0,
// name.isra.0, name.part.0, name.cold) count for the function they come from.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Runs a command and hands each line of its output to the callback; false when it could not
// run or ended with an error.
bool eachLine(const std::string& command, const std::function<void(const std::string&)>& take) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return false;
  std::string line;
  char block[65536];
  while (std::fgets(block, sizeof block, pipe)) {
    line += block;
    if (line.empty() || line.back() != '\n') continue;
    line.pop_back();
    take(line);
    line.clear();
  }
  if (!line.empty()) take(line);
  return ::pclose(pipe) == 0;
}

std::string demangle(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && text ? text : name;
  std::free(text);
  return out;
}

// The symbol a clone of the optimiser stands for: the name up to its first '.'.
std::string origin(const std::string& name) {
  const size_t dot = name.find('.', 1);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The debug information names a constructor or destructor by its unified variant (C4, D4),
// the symbol tables by its complete and base variants (C1, C2; D0, D1, D2).
std::string unified(const std::string& name) {
  for (const char* v : {"C1E", "C2E", "C3E", "D0E", "D1E", "D2E"}) {
    const size_t at = name.find(v, 2);
    if (at != std::string::npos) return name.substr(0, at + 1) + "4" + name.substr(at + 2);
  }
  return name;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Symbols named by the relocations of code and data (not of debug or unwind tables).
bool relocatedSymbols(const std::string& files, std::unordered_set<std::string>* refs) {
  bool skip = false;
  return eachLine("readelf -rW " + files, [&](const std::string& line) {
    if (line.rfind("Relocation section '", 0) == 0) {
      const std::string section = line.substr(20, line.find('\'', 20) - 20);
      skip = section.rfind(".rela.debug", 0) == 0 || section.rfind(".rela.eh_frame", 0) == 0;
      return;
    }
    if (skip || line.size() < 17 || line[16] != ' ') return;
    const std::vector<std::string> w = words(line);
    if (w.size() >= 5 && w[0].size() == 16 && w[0].find_first_not_of("0123456789abcdef") == std::string::npos)
      refs->insert(origin(w[4]));
  });
}

// Linkage names of the functions that the debug information shows inlined or called somewhere.
bool inlinedFunctions(const std::string& library, std::unordered_set<std::string>* inlined) {
  struct Die {
    std::string linkage;
    long spec = -1, abstract = -1;
  };
  std::unordered_map<long, Die> dies;
  std::vector<long> calls;
  long current = -1;
  bool callSite = false;
  auto finishUnit = [&] {
    for (long at : calls) {
      long d = at;
      for (int hop = 0; hop < 6 && d >= 0; ++hop) {
        auto it = dies.find(d);
        if (it == dies.end()) break;
        if (!it->second.linkage.empty()) {
          inlined->insert(it->second.linkage);
          break;
        }
        d = it->second.abstract >= 0 ? it->second.abstract : it->second.spec;
      }
    }
    dies.clear();
    calls.clear();
  };
  auto ref = [](const std::string& line) {
    const size_t at = line.rfind("<0x");
    return at == std::string::npos ? -1L : std::strtol(line.c_str() + at + 3, nullptr, 16);
  };
  const bool ok = eachLine("readelf --debug-dump=info " + library, [&](const std::string& line) {
    if (line.rfind("File: ", 0) == 0 || line.find("Compilation Unit @ offset") != std::string::npos) {
      finishUnit();
      current = -1;
      return;
    }
    // " <2><e017>: Abbrev Number: 41 (DW_TAG_inlined_subroutine)"
    if (line.size() > 3 && line[0] == ' ' && line[1] == '<' && line.find(">: Abbrev Number") != std::string::npos) {
      const size_t open = line.find('<', 2);
      current = std::strtol(line.c_str() + open + 1, nullptr, 16);
      callSite =
          line.find("DW_TAG_inlined_subroutine") != std::string::npos || line.find("call_site)") != std::string::npos;
      return;
    }
    if (current < 0) return;
    if (line.find("DW_AT_inline") != std::string::npos &&
        (line.find("(inlined)") != std::string::npos || line.find("and inlined)") != std::string::npos)) {
      // A function the compiler inlined somewhere; with line tables only (-g1) its inlined
      // copies are not described one by one, but this mark stays.
      calls.push_back(current);
    } else if (line.find("DW_AT_call_origin") != std::string::npos) {
      calls.push_back(ref(line));
    } else if (line.find("DW_AT_abstract_origin") != std::string::npos) {
      if (callSite)
        calls.push_back(ref(line));
      else
        dies[current].abstract = ref(line);
    } else if (line.find("DW_AT_specification") != std::string::npos) {
      dies[current].spec = ref(line);
    } else if (line.find("DW_AT_linkage_name") != std::string::npos ||
               line.find("DW_AT_MIPS_linkage_name") != std::string::npos) {
      dies[current].linkage = words(line).back();
    }
  });
  finishUnit();
  return ok;
}

// The allowance may only shrink: lower this number as functions leave the list. A function
// the design specifies stays in the game whether or not it is called; it comes onto the list
// with the reason "specified, no caller in the game".
constexpr size_t kMostAllowed = 57;

struct Allowance {
  std::map<std::string, std::string> reasons;  // function -> why it stays
  std::vector<std::string> faults;             // lines of the wrong shape, names twice
};

// One function a line: its demangled signature, two blanks, '#', a blank and the reason.
// Lines that begin with '#' and empty lines are comments.
Allowance readAllowance(const std::string& path) {
  Allowance a;
  std::ifstream in(path);
  if (!in) a.faults.push_back("cannot read " + path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t mark = line.find("  # ");
    const std::string name = mark == std::string::npos ? line : line.substr(0, mark);
    const std::string reason = mark == std::string::npos ? "" : line.substr(mark + 4);
    if (reason.find_first_not_of(' ') == std::string::npos)
      a.faults.push_back("no reason given: " + line);
    else if (!a.reasons.emplace(name, reason).second)
      a.faults.push_back("listed twice: " + name);
  }
  return a;
}

TEST(GameFunctions, EveryOneIsReferencedByTheProgramOrAllowedWithAReason) {
  const std::string library = KORV3_GAME_LIBRARY;
  std::string files = library;
  for (const char* f : {KORV3_ENGINE_LIBRARY, KORV3_PLATFORM_LIBRARY, KORV3_MAIN_OBJECTS})
    files += " " + std::string(f);

  // Defined functions, grouped by their demangled name (a constructor's or destructor's
  // variants share one).
  std::multimap<std::string, std::string> defined;  // demangled -> mangled
  ASSERT_TRUE(eachLine("nm --defined-only " + library,
                       [&](const std::string& line) {
                         const std::vector<std::string> w = words(line);
                         if (w.size() == 3 && w[1] == "T") defined.emplace(demangle(w[2]), w[2]);
                       }))
      << "nm over " << library;
  ASSERT_GT(defined.size(), 1000u) << "the game library defines its functions";

  std::unordered_set<std::string> used;
  ASSERT_TRUE(relocatedSymbols(files, &used)) << "readelf -r over " << files;
  ASSERT_TRUE(inlinedFunctions(library, &used)) << "readelf --debug-dump=info over " << library;
  ASSERT_GT(used.size(), 1000u) << "the objects carry relocations";

  std::set<std::string> unreferenced;
  for (auto it = defined.begin(); it != defined.end();) {
    const auto range = defined.equal_range(it->first);
    bool reached = false;
    for (auto v = range.first; v != range.second; ++v)
      reached = reached || used.count(v->second) > 0 || used.count(unified(v->second)) > 0;
    if (!reached) unreferenced.insert(it->first);
    it = range.second;
  }

  const Allowance allowance = readAllowance(std::string(KORV3_SOURCE_DIR) + "/game/test/unreferencedFunctions.txt");
  for (const std::string& fault : allowance.faults) ADD_FAILURE() << "unreferencedFunctions.txt: " << fault;
  EXPECT_LE(allowance.reasons.size(), kMostAllowed) << "the allowance only shrinks";

  std::string missing;
  for (const std::string& name : unreferenced)
    if (!allowance.reasons.count(name)) missing += "\n  " + name;
  EXPECT_TRUE(missing.empty()) << "game functions nothing in the program references (call them where the game "
                                  "needs them, delete them, move test helpers into a test folder, or list them "
                                  "with a reason in game/test/unreferencedFunctions.txt):"
                               << missing;

  // Entries the program now reaches are told, not failed: whether a call is inlined away
  // differs between optimisation levels.
  int reached = 0;
  for (const auto& [name, reason] : allowance.reasons)
    if (!unreferenced.count(name)) {
      if (reached++ == 0) std::printf("allowed functions the program references now (can leave the list):\n");
      std::printf("  %s\n", name.c_str());
    }
  std::printf("%zu unreferenced game functions, %zu allowed\n", unreferenced.size(), allowance.reasons.size());
}

}  // namespace
