// Parsing speed of the reader text syntax over a 1 MB reader file (MB/s), of the same tree in
// its binary form, and of the same records written as JSON through RapidJSON's DOM parser
// (Debian's rapidjson-dev, which `make bench` installs; left out when its header is missing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qReader.h"

#if __has_include(<rapidjson/document.h>)
#include <rapidjson/document.h>
#define KORV3_HAVE_RAPIDJSON 1
#endif

namespace {

// A reader text of about size bytes in the style of the game's files: nested lists of keys,
// integers, floats, quoted strings, comments and a conditional section.
std::string makeText(size_t size) {
  std::string text;
  char line[512];
  for (int i = 0; text.size() < size; ++i) {
    std::snprintf(line, sizeof line,
                  "; object %d\n(object name \"obj_%d\" kind %d\n"
                  "  (pos (%d.5 %d.25 -%d.75) rot (0 %d 0) scale 1.0)\n"
                  "  (model \"models\\obj%d.qbd\" lod (100 250.5 600))\n"
                  "#ifdef FRENCH_BUILD\n  label \"objet %d\"\n#else\n  label \"object %d\"\n#endif\n"
                  "  flags (solid visible) health %d armor 1e2)\n",
                  i, i, i % 7, i, i * 3, i * 5, i % 360, i, i, i, 100 + i % 50);
    text += line;
  }
  return text;
}

// The records of makeText as JSON (the section taken as its #else branch), about size bytes.
std::string makeJson(size_t size) {
  std::string text = "[\n";
  char line[512];
  for (int i = 0; text.size() < size; ++i) {
    std::snprintf(line, sizeof line,
                  "%s{\"object\": {\"name\": \"obj_%d\", \"kind\": %d,\n"
                  "  \"pos\": [%d.5, %d.25, -%d.75], \"rot\": [0, %d, 0], \"scale\": 1.0,\n"
                  "  \"model\": {\"file\": \"models\\\\obj%d.qbd\", \"lod\": [100, 250.5, 600]},\n"
                  "  \"label\": \"object %d\",\n"
                  "  \"flags\": [\"solid\", \"visible\"], \"health\": %d, \"armor\": 1e2}}\n",
                  i == 0 ? "" : ",", i, i % 7, i, i * 3, i * 5, i % 360, i, i, 100 + i % 50);
    text += line;
  }
  text += "]\n";
  return text;
}

#ifdef KORV3_HAVE_RAPIDJSON
void BM_ParseJson1MBRapidJson(benchmark::State& state) {
  const std::string text = makeJson(1 << 20);
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError()) state.SkipWithError("JSON does not parse");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseJson1MBRapidJson)->Unit(benchmark::kMillisecond);
#endif

void BM_ParseText1MB(benchmark::State& state) {
  qRdrDefine("FRENCH_BUILD", nullptr);
  std::string text = makeText(1 << 20);
  for (auto _ : state) {
    qRdrValue* root = qRdrParseText(text.data(), text.size());
    if (!root) state.SkipWithError("no tree");
    benchmark::DoNotOptimize(root);
    qRdrFree(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseText1MB)->Unit(benchmark::kMillisecond);

void BM_ReadBinary(benchmark::State& state) {
  std::string text = makeText(1 << 20);
  qRdrValue* root = qRdrParseText(text.data(), text.size());
  std::vector<uint8_t> bytes;
  qRdrEncode(root, &bytes);
  qRdrFree(root);
  for (auto _ : state) {
    qRdrValue v;
    benchmark::DoNotOptimize(qRdrReadBuffer(bytes.data(), bytes.size(), &v));
    qRdrFreeContents(&v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);

}  // namespace
