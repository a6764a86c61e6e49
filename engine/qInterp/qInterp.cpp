// The interpreter's language: tokens, the preprocessor (conditions, macros, variables, nested
// scripts), the argument readers, output, and running scripts line by line.
#include "qInterp.h"

#include <sys/stat.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/plCore.h"
#include "qClass.h"
#include "qError.h"
#include "qReader.h"

namespace {

// The first word of a line (its keyword as the tokenizer would cut it), for reports about a
// line that is refused before it is cut.
std::string firstWord(const std::string& text) {
  // Mirrors the tokenizer's cutting without changing the text: leading blanks are skipped and the
  // word ends at a separator or at '#', so "  AddChild,box" gives "AddChild". A text of blanks
  // alone, or one that starts with '#', gives an empty string.
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  const size_t end = text.find_first_of(", \t\r\n#", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A comma is a separator but not a blank. The tokenizer skips runs of blanks, while a comma ends
// exactly one token.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Cuts the buffer in place; the number of tokens, or -1 when there are more than max.
int tokenizeInPlace(char* p, char** tokens, int max) {
  // The comment is cut off before any token is read. There is no quoting, so a '#' inside a word
  // ends the line too: "set color#red" runs as "set color".
  if (char* hash = std::strchr(p, '#')) *hash = 0;
  while (isBlank(*p)) ++p;
  // Tokens are pointers into the buffer, with a 0 written over the separator behind each. The
  // buffer must therefore outlive them and must not grow or move afterwards.
  int count = 0;
  while (*p) {
    // When p already stands on a comma, q does not move and the token is empty. "A,,B" gives "A",
    // "" and "B", so an argument can be left out without shifting the ones behind it. "A , B"
    // gives the same three, because the blank ends A and the comma then ends an empty token.
    char* q = p;
    while (*q && !isSeparator(*q)) ++q;
    // Taken before *q is overwritten below, as the newline could no longer be recognised after
    // that.
    const bool last = (*q == 0 || *q == '\n');
    // Checked before the store, so the array of max pointers is not overrun. A line with exactly
    // max tokens still passes.
    if (count == max) return -1;
    tokens[count++] = p;
    if (*q == 0) break;
    *q = 0;
    // A newline ends the line even when more text follows it in the buffer.
    if (last) break;
    p = q + 1;
    while (isBlank(*p)) ++p;
  }
  return count;
}

}  // namespace

// Cuts a copy of the line by the rules the interpreter itself uses, so the caller's text stays
// whole. False means too many tokens. An empty or commented-out line is true with no tokens.
bool qInterpTokenize(std::string_view line, std::vector<std::string>* tokens) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);
  // One slot more than a line may have, so a line that is one token too long is cut completely and
  // its first Q_INTERP_MAX_TOKENS tokens are still handed out with the false result. Two or more
  // too many make n -1 and leave the list empty.
  char* cut[Q_INTERP_MAX_TOKENS + 1];
  const int n = tokenizeInPlace(buffer.data(), cut, Q_INTERP_MAX_TOKENS + 1);
  tokens->clear();
  for (int i = 0; i < n && i < Q_INTERP_MAX_TOKENS; ++i) tokens->emplace_back(cut[i]);
  return n >= 0 && n <= Q_INTERP_MAX_TOKENS;
}

// ---- life ------------------------------------------------------------------------------------

CQInterp::CQInterp(const char* archiveName, const char* archiveSearchPath)
    : archiveName_(archiveName ? archiveName : ""), archiveSearch_(archiveSearchPath ? archiveSearchPath : "") {
  // The same call the MatlNew keyword makes, so a script that adds polygons without saying MatlNew
  // starts from the same template.
  MatlNew(&builder_.templ);
}

CQInterp::~CQInterp() {
  Reset();
  CloseArchive();
}

// Forgets macros, variables and the search paths but keeps the archive open. Variables are just
// addresses, so the storage behind them is not touched. Do not call it while a nested script runs:
// Source takes its frame back from stack_ when that script ends.
void CQInterp::Reset() {
  macros_.clear();
  variables_.clear();
  stack_.clear();
  // OpenCompiledArchive builds the list again when it finds this pointer null.
  if (archivePaths_) archivePaths_ = qPathListDestroy(archivePaths_);
}

// The directory holds offsets into this one file, so the two are dropped together. archiveRefused_
// is left as it is: an archive found damaged is not tried again by this object.
void CQInterp::CloseArchive() {
  if (archive_) std::fclose(archive_);
  archive_ = nullptr;
  directory_.clear();
}

// ---- macros and variables --------------------------------------------------------------------------

void CQInterp::SetMacro(const char* name, const char* value) {
  // Names are compared exactly, with case. An existing macro gets the new value in place, so a
  // name occurs once in the list and "who" shows it once. A null value is stored as empty text.
  if (!name) return;
  for (Macro& m : macros_)
    if (m.name == name) {
      m.value = value ? value : "";
      return;
    }
  macros_.push_back({name, value ? value : ""});
}

// IsDefined asks for the value "true", not for the mere presence of a macro. DefineFalse thus
// leaves a macro that %name% expands to "false" but that ifdef treats as undefined.
void CQInterp::DefineTrue(const char* name) { SetMacro(name, "true"); }
void CQInterp::DefineFalse(const char* name) { SetMacro(name, "false"); }

// The pointer leads into the stored macro, so it holds only until the macros change. Null means
// there is no such macro; an empty value gives a pointer to empty text.
const char* CQInterp::GetMacro(const char* name) const {
  if (!name) return nullptr;
  for (const Macro& m : macros_)
    if (m.name == name) return m.value.c_str();
  return nullptr;
}

// After "set FOO 1" this is false for FOO; after "set FOO true" it is true.
bool CQInterp::IsDefined(const char* name) const {
  const char* v = GetMacro(name);
  return v && std::strcmp(v, "true") == 0;
}

// Stores the address, not the value, so the owner must keep the storage alive as long as the
// variable is registered. Scripts then read and write it directly through "var" and "who".
// Registering a known name again points it at the new address.
bool CQInterp::AddVariable(const char* name, int type, void* address) {
  if (!name || !*name || !address) return false;
  for (Variable& v : variables_)
    if (v.name == name) {
      v.address = address;
      return true;
    }
  variables_.push_back({name, type, address});
  return true;
}

void CQInterp::PrintVariable(const Variable& v) {
  switch (v.type) {
    case Q_VAR_INT: Print("%s = (int) %d", v.name.c_str(), *static_cast<int*>(v.address)); break;
    case Q_VAR_FLOAT:
      Print("%s = (float) %f", v.name.c_str(), static_cast<double>(*static_cast<float*>(v.address)));
      break;
    // For text variables the address is the first character itself, not a pointer to a string.
    default: Print("%s = (char*)\"%s\"", v.name.c_str(), static_cast<const char*>(v.address)); break;
  }
}

std::string CQInterp::ExpandMacros(const char* token, bool* cut) const {
  *cut = false;
  // A token with fewer than two percent signs, such as "50%", has nothing to expand and comes back
  // unchanged.
  const char* first = std::strchr(token, '%');
  if (!first || !std::strchr(first + 1, '%')) return token;
  std::string out;
  // The text is held to Q_INTERP_MAX_EXPANSION characters: a macro set from an argument naming
  // it several times would otherwise grow by that factor with every line.
  const auto add = [&](const char* text, size_t n) {
    // out.size() does not pass the limit at any time, so the subtraction below cannot wrap. The
    // part that still fits is kept, and the false result ends the loop of the caller.
    if (out.size() + n > size_t(Q_INTERP_MAX_EXPANSION)) {
      out.append(text, size_t(Q_INTERP_MAX_EXPANSION) - out.size());
      *cut = true;
      return false;
    }
    out.append(text, n);
    return true;
  };
  // Copies the text before each %name% and then the macro's value. With dir set to "data",
  // "%dir%/a.bmp" becomes "data/a.bmp". An unknown name disappears together with its percent
  // signs, and percent signs inside a value are not expanded again.
  const char* p = token;
  while (*p) {
    const char* open = std::strchr(p, '%');
    const char* close = open ? std::strchr(open + 1, '%') : nullptr;
    // No complete pair is left, so the rest is copied as it stands, including a lone percent sign.
    if (!close) {
      add(p, std::strlen(p));
      break;
    }
    if (!add(p, size_t(open - p))) break;
    const std::string name(open + 1, close);
    if (const char* value = GetMacro(name.c_str()))
      if (!add(value, std::strlen(value))) break;
    // Continues behind the closing sign; otherwise that sign would be taken as the opening of the
    // next name.
    p = close + 1;
  }
  return out;
}

// ---- arguments and output ----------------------------------------------------------------------------

const char* CQInterp::NextArg() {
  // Token 0 is the keyword, so arguments start at 1. Null tells the caller that the line has no
  // further argument, which differs from an empty argument between two commas.
  if (line_.cursor < 1 || static_cast<unsigned>(line_.cursor) >= line_.count) return nullptr;
  const char* token = line_.tokens[line_.cursor++];
  bool cut = false;
  // The expanded text is owned by line_ and goes away with it. Callers that need an argument
  // beyond the next read, or while another script runs, copy it first, as the "set" and "source"
  // branches do.
  line_.expansions.push_back(ExpandMacros(token, &cut));
  // The command still receives the shortened argument. The error marks the line as failed, so
  // OnError is called once the line has run.
  if (cut) Error("argument longer than %d characters once its macros are expanded: cut there", Q_INTERP_MAX_EXPANSION);
  return line_.expansions.back().c_str();
}

// The fallback stands in for a missing argument, not for a bad one: atoi turns "abc" into 0 and
// "12abc" into 12.
int CQInterp::NextInt(int fallback) {
  const char* a = NextArg();
  return a ? std::atoi(a) : fallback;
}

// As with NextInt, the leading number counts and a word without one gives 0, not the fallback.
float CQInterp::NextFloat(float fallback) {
  const char* a = NextArg();
  return a ? static_cast<float>(std::strtod(a, nullptr)) : fallback;
}

// "on" and "true" in either case are true. Other words are false, including "1" and "yes"; the
// fallback applies to a missing argument alone.
bool CQInterp::NextBool(bool fallback) {
  const char* a = NextArg();
  if (!a) return fallback;
  return strcasecmp(a, "on") == 0 || strcasecmp(a, "true") == 0;
}

void CQInterp::VPrint(const char* format, va_list args) {
  if (output_) output_(format, args);
}

void CQInterp::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(format, args);
  va_end(args);
}

// A prefix such as "scripts/a.txt(12): " for a line of a script, and nothing for a line entered
// directly, since path_ is empty when no script runs.
std::string CQInterp::Where() const {
  if (path_.empty()) return "";
  return path_ + "(" + std::to_string(lineNumber_) + "): ";
}

void CQInterp::Error(const char* format, ...) {
  // Set before the output is looked at, so OnError is reached even when nobody listens to the
  // messages.
  line_.failed = true;
  if (!output_) return;
  va_list args;
  va_start(args, format);
  // The first vsnprintf, which only measures, uses up its argument list; the second needs an
  // unused one.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size includes the terminating 0, which falls on the string's own terminator. For "abc" n
  // is 3, the string holds 3 characters and 4 bytes are written.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  // The finished text goes out as an argument, not as the format, so a percent sign in a script's
  // own words is printed as it is.
  Print("%s%s", Where().c_str(), text.c_str());
}

// Reports the first thing that does not fit and marks the line as failed, so the caller has only
// to return. A nodeClass of 0 skips the node test, and node may then be null, as SetBFETolerance
// does.
bool CQInterp::CheckArgs(int argCount, int nodeClass, gw_node* node) {
  const char* keyword = line_.count ? line_.tokens[0] : "";
  if (nodeClass) {
    if (!node) {
      Error("Interp: keyword [%s] has NULL node to work with", keyword);
      return false;
    }
    if (node->class_type != static_cast<uint32_t>(nodeClass)) {
      Error("Interp: keyword [%s] has node [%s] of class=%d, expected=%d", keyword, node->description,
            static_cast<int>(node->class_type), nodeClass);
      return false;
    }
  }
  // The keyword is a token but not an argument. The count is a minimum: further arguments are
  // accepted.
  const int found = line_.count > 0 ? static_cast<int>(line_.count) - 1 : 0;
  if (found < argCount) {
    Error("Interp: keyword [%s] requires (%d) args, found (%d) args", keyword, argCount, found);
    return false;
  }
  return true;
}

// ---- hooks -------------------------------------------------------------------------------------------

bool CQInterp::PreHook(const char*) {
  // Unhandled is called by three stages that may know a keyword: this hook, the keyword table and
  // PostHook. RunTokens prints BadCommand when all three have called it, so an override that does
  // know the keyword must not pass it on here. Returning false keeps the keyword from the table
  // and from PostHook.
  Unhandled();
  return true;
}
void CQInterp::PostHook(const char*) { Unhandled(); }
void CQInterp::OnError(const char*) {}

// ---- lines -------------------------------------------------------------------------------------------

bool CQInterp::Tokenize() {
  // The buffer arrives without a terminator, which the cutter needs. It must not be changed in
  // size after this call, as the tokens point into it.
  line_.buffer.push_back(0);
  const int n = tokenizeInPlace(line_.buffer.data(), line_.tokens, Q_INTERP_MAX_TOKENS);
  // A refused line is left with no tokens, so nothing of it can run.
  line_.count = n < 0 ? 0 : static_cast<unsigned>(n);
  if (n >= 0) return true;
  Error("line with more than %d tokens refused", Q_INTERP_MAX_TOKENS);
  return false;
}

// Runs one line given as text. The result is false just for a line that asks to quit; a refused or
// failed line is told through Error and OnError and still returns true. line_ is replaced, so
// arguments of an earlier line are gone.
bool CQInterp::Execute(const char* text) {
  line_ = Line{};
  if (!text) return true;
  const size_t length = std::strlen(text);
  // The limit leaves one byte of the line size for the terminating 0.
  if (length >= Q_INTERP_LINE_SIZE) {
    Error("line of %zu characters refused (at most %d)", length, Q_INTERP_LINE_SIZE - 1);
    OnError(firstWord(text).c_str());
    return true;
  }
  line_.buffer.assign(text, text + length);
  if (!Tokenize()) {
    OnError(firstWord(text).c_str());
    return true;
  }
  return RunTokens(text);
}

// Takes an already cut line through Preprocess, PreHook, the keyword table and PostHook, each
// stage able to stop it as described there. whole is the text for the BadCommand message. False
// means the script should end.
bool CQInterp::RunTokens(const std::string& whole) {
  line_.quit = false;
  line_.failed = false;
  line_.unhandled = 0;
  // Skips the keyword, so the first NextArg returns the first argument.
  line_.cursor = 1;
  if (line_.count == 0) return true;
  // A copy, because the tokens belong to line_, and line_ is set aside while a nested script runs.
  const std::string keyword = line_.tokens[0];
  if (Preprocess(keyword.c_str()) && PreHook(keyword.c_str())) {
    ExecuteKeyword(keyword.c_str());
    PostHook(keyword.c_str());
    // The count was set to 0 above, so 3 means that none of the stages knew the word.
    if (line_.unhandled == 3) Print("BadCommand (%s): %s", keyword.c_str(), whole.c_str());
  }
  // Called once per line, however many errors the line produced.
  if (line_.failed) OnError(keyword.c_str());
  const bool quit = line_.quit;
  // The tokens pointed into this memory, so none of them may be read from here on.
  line_.buffer.clear();
  line_.buffer.shrink_to_fit();
  return !quit;
}

// Works strictly from left to right without precedence: "A || B && C" means (A || B) && C, which
// is false when A is true and C is not. Names and operators must be separate tokens, since "A||B"
// is one name. An unknown operator ends the reading and the value so far counts.
bool CQInterp::EvalCondition() const {
  if (line_.count < 2) return false;
  bool value = IsDefined(line_.tokens[1]);
  for (unsigned i = 2; i < line_.count; i += 2) {
    const char* op = line_.tokens[i];
    // An operator with no name behind it is combined with false.
    const char* name = i + 1 < line_.count ? line_.tokens[i + 1] : nullptr;
    const bool other = name && IsDefined(name);
    if (std::strncmp(op, "||", 2) == 0)
      value = value || other;
    else if (std::strncmp(op, "&&", 2) == 0)
      value = value && other;
    else
      break;
  }
  return value;
}

// Handles the words that belong to the language itself and returns true when the line should go on
// to the hooks and the keyword table. Apart from Quit the words match as prefixes, with case, so
// "set" also takes "settings" but leaves "SetLandmark" to the table.
bool CQInterp::Preprocess(const char* keyword) {
  auto is = [keyword](const char* word) { return std::strncmp(keyword, word, std::strlen(word)) == 0; };
  // Tested before the skip check below, or a skipped block could not be ended. The endif of a
  // block whose condition held finds the depth at 0 and changes nothing.
  if (is("endif")) {
    if (skipDepth_ > 0) --skipDepth_;
    return false;
  }
  if (skipDepth_ > 0) return false;
  if (is("ifdef")) {
    if (!EvalCondition()) ++skipDepth_;
    return false;
  }
  // The whole expression is negated: after "ifndef A || B" the block runs only when neither is
  // true.
  if (is("ifndef")) {
    if (EvalCondition()) ++skipDepth_;
    return false;
  }
  if (is("mkdir")) {
    const char* arg = NextArg();
    const std::string path = arg ? arg : "";
    // A directory that already exists counts as success, so a script can be run again.
    if (::mkdir(plPathNative(path).c_str(), 0777) != 0 && errno != EEXIST)
      Error("%s %s FAILED (errno == %d)", keyword, path.c_str(), errno);
    return false;
  }
  // Ends the script the line stands in. A script that called this one goes on, because Source puts
  // the caller's line back and the source branch clears its flag.
  if (std::strcmp(keyword, "Quit") == 0) {
    line_.quit = true;
    return false;
  }
  if (is("set")) {
    const char* name = NextArg();
    if (!name) {
      Unhandled();
      return false;
    }
    // Copied before the value is read. The value is expanded before the macro is stored, so "set
    // list %list%;b" appends to the old value. Just one token is taken as the value.
    const std::string copy = name;
    const char* value = NextArg();
    SetMacro(copy.c_str(), value ? value : "");
    return false;
  }
  if (is("source")) {
    const char* arg = NextArg();
    if (!arg) {
      Error("%s: no script named", keyword);
      return false;
    }
    // Source moves line_ aside, and arg points into the expansions that line_ owns.
    const std::string path = arg;
    Source(path.c_str());
    line_.quit = false;
    return false;
  }
  if (is("who")) {
    Print("%d Macros", static_cast<int>(macros_.size()));
    for (const Macro& m : macros_) Print("%12s: %s", m.name.c_str(), m.value.c_str());
    Print("%d Variables", static_cast<int>(variables_.size()));
    for (const Variable& v : variables_) PrintVariable(v);
    return false;
  }
  if (is("var")) {
    // The form is "var speed = 5" or "var speed set 5", four tokens with the keyword.
    if (line_.count < 4) {
      Unhandled();
      return false;
    }
    // Name and operator are read as written; macros are expanded in the value alone, which goes
    // through NextInt or NextFloat.
    const char* name = line_.tokens[1];
    const char* op = line_.tokens[2];
    Variable* found = nullptr;
    for (Variable& v : variables_)
      if (v.name == name) found = &v;
    if (!found) {
      Print("Can't find variable ( %s )", name);
      return false;
    }
    if (std::strncmp(op, "set", 3) != 0 && op[0] != '=') {
      Unhandled();
      return false;
    }
    // Points at the value, behind keyword, name and operator.
    line_.cursor = 3;
    if (found->type == Q_VAR_INT)
      *static_cast<int*>(found->address) = NextInt(*static_cast<int*>(found->address));
    else if (found->type == Q_VAR_FLOAT)
      *static_cast<float*>(found->address) = NextFloat(*static_cast<float*>(found->address));
    else
      Print("Can't modify string variables (yet!)");
    PrintVariable(*found);
    return false;
  }
  return true;
}

// ---- scripts ------------------------------------------------------------------------------------------

bool CQInterp::ReadLine(FILE* file, bool compiled, bool* refused) {
  if (compiled) return ReadCompiledLine(file, refused);
  ++lineNumber_;
  line_.buffer.clear();
  bool tooLong = false;
  int c;
  // The line is read to its end even after the buffer is full, so that the next call starts at the
  // next line and not in the middle of this one.
  while ((c = std::getc(file)) != EOF && c != 0) {
    if (line_.buffer.size() < Q_INTERP_LINE_SIZE - 1)
      line_.buffer.push_back(static_cast<char>(c));
    else if (c != '\n')
      tooLong = true;
    if (c == '\n') break;
  }
  if (tooLong) {
    // A cut line could run another command than the one written: the whole line is refused.
    refusedKeyword_ = firstWord(std::string(line_.buffer.begin(), line_.buffer.end()));
    line_.buffer.clear();
    Error("line longer than %d characters refused", Q_INTERP_LINE_SIZE - 1);
    *refused = true;
  }
  // False also for a last line without a line break, whose text is in the buffer all the same. For
  // "a\nb" the second call returns false with "b", and RunFile runs it before it stops.
  return c != EOF;
}

// A stored line is its byte length, its token count and then the tokens, each ended by a 0; both
// numbers are 4 bytes, lowest first. "AddChild box" is length 13 (9 + 4) and count 2. A length of
// 0 ends the script. Tokens keep their macros, which are expanded when the arguments are read.
bool CQInterp::ReadCompiledLine(FILE* file, bool* refused) {
  ++lineNumber_;
  uint8_t head[4];
  if (std::fread(head, 1, 4, file) != 4) return false;
  const uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  if (length == 0) return false;
  uint32_t count = 0;
  bool ok = std::fread(head, 1, 4, file) == 4;
  if (ok) count = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  // Both numbers are held to their limits before the buffer is sized by one and the token array
  // filled by the other.
  ok = ok && length <= Q_INTERP_LINE_SIZE && count >= 1 && count <= Q_INTERP_MAX_TOKENS;
  if (ok) {
    line_.buffer.resize(length);
    // The closing 0 keeps the strlen walk below inside the buffer.
    ok = std::fread(line_.buffer.data(), 1, length, file) == length && line_.buffer.back() == 0;
  }
  if (ok) {
    unsigned n = 0;
    // Collects the start of each token. Past the array's size n is parked one above the maximum,
    // which cannot equal a valid count.
    for (uint32_t i = 0; i < length; i = i + static_cast<uint32_t>(std::strlen(&line_.buffer[i])) + 1)
      if (n < Q_INTERP_MAX_TOKENS)
        line_.tokens[n++] = &line_.buffer[i];
      else
        n = Q_INTERP_MAX_TOKENS + 1;
    ok = n == count;
    line_.count = ok ? count : 0;
  }
  // Once a length or a read is wrong, the start of the next line is unknown, so the script ends
  // here instead of continuing with the next line.
  if (!ok) {
    line_.count = 0;
    refusedKeyword_.clear();
    Error("damaged compiled line; the script stops");
    *refused = true;
    return false;
  }
  return true;
}

// Shared by both kinds of script. Every line starts with a fresh Line, so no token, argument or
// flag of the previous one remains. It ends at the end of the script or at Quit and returns true
// in both cases.
bool CQInterp::RunFile(FILE* file, bool compiled) {
  for (;;) {
    line_ = Line{};
    bool refused = false;
    const bool more = ReadLine(file, compiled, &refused);
    bool go = true;
    if (refused) {
      // A refused line failed like a line whose command failed: the owner hears of it.
      OnError(refusedKeyword_.c_str());
    } else if (compiled) {
      std::string whole;
      // Rebuilt for the BadCommand message, as a compiled line has no original text. Tokens are
      // joined by single blanks.
      for (unsigned i = 0; i < line_.count; ++i) whole += (i ? " " : "") + std::string(line_.tokens[i]);
      go = RunTokens(whole);
    } else {
      // Copied before Tokenize, which writes zeros into the buffer.
      std::string text(line_.buffer.begin(), line_.buffer.end());
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (Tokenize())
        go = RunTokens(text);
      else
        OnError(firstWord(text).c_str());
    }
    // Tested after the line has run, because the last line can arrive together with the end of the
    // file.
    if (!more || !go) break;
  }
  line_ = Line{};
  return true;
}

// A text script is read whole before it runs: one that holds nothing or bytes no text holds
// (a NUL or another control character than tab, line and page breaks: damaged, or another kind
// of file) is refused, one whose last line has no line break was probably cut short and runs
// with a warning. Either is reported by the script's path.
bool CQInterp::TextScriptIsSound(FILE* file, const char* path) {
  std::string text;
  char block[8192];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
  // The check has read to the end; without going back RunFile would find no lines.
  std::rewind(file);
  if (text.empty()) {
    Q_REPORT(QERR_FAILURE, "script %s is empty; it is not run", path);
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up, such as accented letters, are not negative and pass
    // the test below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
      Q_REPORT(QERR_FAILURE, "script %s is no text (byte 0x%02x at offset %zu); it is not run", path,
               static_cast<unsigned>(c), i);
      return false;
    }
  }
  if (text.back() != '\n') {
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    Q_REPORT(QERR_WARNING, "script %s ends inside its line %ld: the file may be cut short", path, lines);
  }
  return true;
}

// Runs a script from the compiled archive if it is found there, else from its text, and then
// restores the state of the script that called it. The result is true when a script was run,
// whatever became of its lines.
bool CQInterp::Source(const char* path) {
  if (!path) return false;
  // The outermost script has no frame, so the size of the stack is the depth below it. The limit
  // also ends a script that sources itself.
  if (stack_.size() >= Q_INTERP_MAX_NESTING) {
    Error("source %s: scripts nested more than %d deep", path, Q_INTERP_MAX_NESTING);
    return false;
  }
  const bool pushed = file_ != nullptr;
  // The position is kept because the nested script may come from the same archive handle, whose
  // reading would move it.
  if (pushed) stack_.push_back({file_, std::ftell(file_), compiled_, path_, lineNumber_});
  FILE* file = nullptr;
  bool compiled = false;
  if (useCompiled_ && OpenCompiledArchive(archiveName_.c_str())) {
    file = FindCompiledScript(path);
    compiled = file != nullptr;
  }
  if (!file) {
    file = plFopen(path, "r");
    if (file) ++textOpened_;
    if (file && !TextScriptIsSound(file, path)) {
      std::fclose(file);
      file = nullptr;
      ++scriptsRefused_;
    }
  }
  bool result = false;
  // Running the script overwrites line_. Moving the vectors keeps their memory, so the outer
  // line's tokens still point to their text when it is moved back.
  Line outer = std::move(line_);
  if (file) {
    file_ = file;
    compiled_ = compiled;
    path_ = path;
    lineNumber_ = 0;
    result = RunFile(file, compiled);
    // The archive's handle is shared by the scripts in it and stays open until CloseArchive.
    if (file != archive_) std::fclose(file);
    // A script that ends between a polygon's begin and its end lost its tail: every line of it
    // may be whole (the cut fell on a line break), but the polygon and what came after it are
    // missing.
    if (builder_.polygonLine && builder_.polygonScript == path) {
      Q_REPORT(QERR_WARNING, "script %s ends inside a polygon begun at its line %d: the file may be cut short", path,
               builder_.polygonLine);
      // Cleared so that an outer script of the same name does not report this polygon again.
      builder_.polygonLine = 0;
    }
  }
  line_ = std::move(outer);
  if (pushed) {
    const Frame f = stack_.back();
    stack_.pop_back();
    file_ = f.file;
    // Puts the stream back behind the calling line, wherever the nested script left it.
    std::fseek(file_, f.position, SEEK_SET);
    compiled_ = f.compiled;
    path_ = f.path;
    lineNumber_ = f.lineNumber;
  } else {
    file_ = nullptr;
    compiled_ = false;
    path_.clear();
    lineNumber_ = 0;
  }
  return result;
}
