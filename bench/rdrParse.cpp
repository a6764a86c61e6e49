// KORV3_BENCH_OWN_MAIN
// Parsing speed of the reader text syntax over a 1 MB reader file (MiB/s), of the same tree in
// its binary form, and of the same records written as JSON through RapidJSON's DOM parser
// (Debian's rapidjson-dev, which `make bench` installs; left out when its header is missing).
//
// After the Google Benchmark table, a comparison run alternates the two text parsers, takes
// each one's best time over the rounds (the least disturbed by other work on the machine) and
// prints both speeds and their ratio on the last line; the program exits 1 when the reader is
// slower than RapidJSON. Without the header it prints the reader's figure, says that the
// comparison is skipped, and exits 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qError.h"
#include "qReader.h"

#if __has_include(<rapidjson/document.h>)
#include <rapidjson/document.h>
#define KORV3_HAVE_RAPIDJSON 1
#endif

namespace {

// A reader text of about size bytes in the style of the game's files: nested lists of keys,
// integers, floats, quoted strings, comments and a conditional section.
std::string makeText(size_t size, int* records = nullptr) {
  std::string text;
  char line[512];
  int i = 0;
  for (; text.size() < size; ++i) {
    std::snprintf(line, sizeof line,
                  "; object %d\n(object name \"obj_%d\" kind %d\n"
                  "  (pos (%d.5 %d.25 -%d.75) rot (0 %d 0) scale 1.0)\n"
                  "  (model \"models\\obj%d.qbd\" lod (100 250.5 600))\n"
                  "#ifdef FRENCH_BUILD\n  label \"objet %d\"\n#else\n  label \"object %d\"\n#endif\n"
                  "  flags (solid visible) health %d armor 1e2)\n",
                  i, i, i % 7, i, i * 3, i * 5, i % 360, i, i, i, 100 + i % 50);
    text += line;
  }
  if (records) *records = i;
  return text;
}

// The records of makeText as JSON (with the one label the conditional section leaves), about
// size bytes.
[[maybe_unused]] std::string makeJson(size_t size, int* records = nullptr) {
  std::string text = "[\n";
  char line[512];
  int i = 0;
  for (; text.size() < size; ++i) {
    std::snprintf(line, sizeof line,
                  "%s{\"object\": {\"name\": \"obj_%d\", \"kind\": %d,\n"
                  "  \"pos\": [%d.5, %d.25, -%d.75], \"rot\": [0, %d, 0], \"scale\": 1.0,\n"
                  "  \"model\": {\"file\": \"models\\\\obj%d.qbd\", \"lod\": [100, 250.5, 600]},\n"
                  "  \"label\": \"objet %d\",\n"
                  "  \"flags\": [\"solid\", \"visible\"], \"health\": %d, \"armor\": 1e2}}\n",
                  i == 0 ? "" : ",", i, i % 7, i, i * 3, i * 5, i % 360, i, i, 100 + i % 50);
    text += line;
  }
  text += "]\n";
  if (records) *records = i;
  return text;
}

bool parseReader(const std::string& text) {
  qRdrValue* root = qRdrParseText(text.data(), text.size());
  benchmark::DoNotOptimize(root);
  const bool ok = root && qRdrItemCount(root) > 0;
  qRdrFree(root);
  return ok;
}

#ifdef KORV3_HAVE_RAPIDJSON
bool parseJson(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.data(), text.size());
  benchmark::DoNotOptimize(d);
  return !d.HasParseError();
}

void BM_ParseJson1MBRapidJson(benchmark::State& state) {
  const std::string text = makeJson(1 << 20);
  for (auto _ : state)
    if (!parseJson(text)) state.SkipWithError("JSON does not parse");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseJson1MBRapidJson)->Unit(benchmark::kMillisecond);
#endif

void BM_ParseText1MB(benchmark::State& state) {
  std::string text = makeText(1 << 20);
  for (auto _ : state)
    if (!parseReader(text)) state.SkipWithError("no tree");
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

// Seconds of one parse: the best of the batches given.
template <class Parse>
double bestOf(Parse parse, int batch, double best) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < batch; ++k) parse();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / batch;
  return std::min(best, s);
}

double mibPerSecond(size_t bytes, double seconds) { return static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds; }

}  // namespace

int main(int argc, char** argv) {
  qErrSetEcho(0);
  qRdrDefine("FRENCH_BUILD", nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  int textRecords = 0;
  const std::string text = makeText(1 << 20, &textRecords);
  if (!parseReader(text)) {
    std::printf("rdrParse: the reader gives no tree for its text\n");
    return 1;
  }
  constexpr int kRounds = 15, kBatch = 10;
  double reader = 1e9;
#ifdef KORV3_HAVE_RAPIDJSON
  int jsonRecords = 0;
  const std::string json = makeJson(1 << 20, &jsonRecords);
  if (!parseJson(json)) {
    std::printf("rdrParse: RapidJSON refuses its JSON\n");
    return 1;
  }
  double rapid = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    reader = bestOf([&] { parseReader(text); }, kBatch, reader);
    rapid = bestOf([&] { parseJson(json); }, kBatch, rapid);
  }
  const double readerRate = mibPerSecond(text.size(), reader), rapidRate = mibPerSecond(json.size(), rapid);
  const double ratio = readerRate / rapidRate;
  std::printf("per record: reader %.0f ns (%d records in %zu bytes), RapidJSON %.0f ns (%d records in %zu bytes)\n",
              reader / textRecords * 1e9, textRecords, text.size(), rapid / jsonRecords * 1e9, jsonRecords,
              json.size());
  std::printf("rdrParse: reader text %.0f MiB/s, RapidJSON DOM %.0f MiB/s, ratio %.2f (at least 1.00)\n", readerRate,
              rapidRate, ratio);
  return ratio >= 1.0 ? 0 : 1;
#else
  for (int round = 0; round < kRounds; ++round) reader = bestOf([&] { parseReader(text); }, kBatch, reader);
  std::printf("rdrParse: reader text %.0f MiB/s; RapidJSON's header is missing: the comparison is skipped\n",
              mibPerSecond(text.size(), reader));
  return 0;
#endif
}
