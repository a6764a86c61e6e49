// Compiles interpreter scripts into the compiled script archive ("interp.qbd"): a header
// {0x08971119, 7, n}, n directory entries of 128 bytes {the path as scripts name it, the
// source's modification time, the offset of its first line}, then each script as lines
// {token block length, token count, the tokens NUL-terminated} ended by a length 0. Lines are
// cut with the interpreter's own tokenizer; lines without tokens are left out. Used by
// tools/interpCompile, tools/sampleData and the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qInterp.h"

namespace interpcompile {

inline void put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One script's compiled lines (ended by the length 0), or false with the reason.
inline bool compileText(const std::string& text, std::string* out, std::string* error) {
  size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    ++number;
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != 0) ++end;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() >= Q_INTERP_LINE_SIZE) {
      *error = "line " + std::to_string(number) + " is longer than " + std::to_string(Q_INTERP_LINE_SIZE - 1) +
               " characters";
      return false;
    }
    std::vector<std::string> tokens;
    if (!qInterpTokenize(line, &tokens)) {
      *error = "line " + std::to_string(number) + " has more than " + std::to_string(Q_INTERP_MAX_TOKENS) + " tokens";
      return false;
    }
    if (tokens.empty()) continue;
    std::string block;
    for (const std::string& t : tokens) block += t, block.push_back(0);
    put32(out, static_cast<uint32_t>(block.size()));
    put32(out, static_cast<uint32_t>(tokens.size()));
    *out += block;
  }
  put32(out, 0);
  return true;
}

struct Script {
  std::string path;  // as scripts name it (the file is read there, relative to the current folder)
};

// The whole archive's bytes, or false with the reason.
inline bool compileArchive(const std::vector<Script>& scripts, std::string* bytes, std::string* error) {
  std::string body;
  std::string directory;
  const uint32_t base = Q_INTERP_QBD_HEADER_SIZE + Q_INTERP_QBD_ENTRY_SIZE * static_cast<uint32_t>(scripts.size());
  for (const Script& s : scripts) {
    if (s.path.empty() || s.path.size() >= Q_INTERP_QBD_PATH_SIZE) {
      *error = s.path + ": the path must have 1 to " + std::to_string(Q_INTERP_QBD_PATH_SIZE - 1) + " characters";
      return false;
    }
    FILE* f = plFopen(s.path.c_str(), "rb");
    plStatInfo info;
    if (!f || !plStat(s.path.c_str(), &info)) {
      if (f) std::fclose(f);
      *error = s.path + ": cannot be read";
      return false;
    }
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    const uint32_t offset = base + static_cast<uint32_t>(body.size());
    std::string why;
    if (!compileText(text, &body, &why)) {
      *error = s.path + ": " + why;
      return false;
    }
    std::string entry(Q_INTERP_QBD_PATH_SIZE, '\0');
    entry.replace(0, s.path.size(), s.path);
    put32(&entry, static_cast<uint32_t>(info.mtime));
    put32(&entry, offset);
    directory += entry;
  }
  bytes->clear();
  put32(bytes, Q_INTERP_QBD_MAGIC);
  put32(bytes, Q_INTERP_QBD_VERSION);
  put32(bytes, static_cast<uint32_t>(scripts.size()));
  *bytes += directory;
  *bytes += body;
  return true;
}

// Compiles the scripts and writes the archive whole (or not at all).
inline bool write(const std::string& archive, const std::vector<Script>& scripts, std::string* error) {
  std::string bytes;
  if (!compileArchive(scripts, &bytes, error)) return false;
  if (!plWriteFileAtomic(archive.c_str(), bytes)) {
    *error = archive + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace interpcompile
