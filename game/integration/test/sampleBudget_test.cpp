// The sample data's budget: made again from nothing into a run tree of the test's own, by the
// very commands the build runs for the sample targets (the data tools, the copies), one after
// another, it takes under 60 seconds (two cores would share the work: one core is the stricter
// bound; a build with the sanitizers is timed but not held to it) and the tree it leaves is
// under 150 MB.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build's own commands for the sample targets, as ninja lists them, that write into the
// run tree; null when ninja cannot list them (another generator, no ninja installed).
bool sampleCommands(std::vector<std::string>* out) {
  std::string list = "ninja -C '" KORV3_BUILD_DIR "' -t commands";
  for (const char* target :
       {"sample_data", "sample_images", "sample_rules", "sample_world", "sample_animations", "sample_sounds",
        "sample_force", "sample_weapons", "sample_movies", "sample_mission", "sample_mechs", "sample_lab"})
    list += std::string(" ") + target;
  list += " 2>/dev/null";
  FILE* pipe = ::popen(list.c_str(), "r");
  if (!pipe) return false;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // The data's commands; the tools themselves and the program are built already.
    if (line.find(KORV3_RUN_DIR) != std::string::npos && line.find("c++") == std::string::npos) out->push_back(line);
    line.clear();
  }
  return ::pclose(pipe) == 0 && !out->empty();
}

uint64_t treeBytes(const fs::path& root) {
  uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

TEST(SampleBudget, TheSampleDataIsMadeInUnderAMinuteAndTakesUnder150Megabytes) {
  std::vector<std::string> commands;
  if (!sampleCommands(&commands)) GTEST_SKIP() << "the build's commands cannot be listed (no ninja build)";
  const std::string run = fs::absolute("budgetRun").string();
  fs::remove_all(run);
  const std::string from = KORV3_RUN_DIR;
  const auto start = std::chrono::steady_clock::now();
  for (std::string c : commands) {
    for (size_t at = c.find(from); at != std::string::npos; at = c.find(from, at + run.size()))
      c.replace(at, from.size(), run);
    ASSERT_EQ(std::system(c.c_str()), 0) << c;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double megabytes = static_cast<double>(treeBytes(run)) / (1024.0 * 1024.0);
  std::printf("sample data: %zu commands, %.1f s, %.1f MB\n", commands.size(), seconds, megabytes);
#if defined(KORV3_SANITIZED_BUILD)
  // The sanitizers slow the tools several times over: the time is the optimised build's budget.
  (void)seconds;
#else
  EXPECT_LT(seconds, 60.0);
#endif
  EXPECT_LT(megabytes, 150.0);
  // It is the whole set: the world's scene, the chassis library, the sounds and the movies, drawn
  // and rendered.
  for (const char* f : {"bin/c1.gs", "bin/qbd/mechlib.qbd", "bin/qbd/motion.qbd", "data/common/movies/c4win.avi",
                        "data/common/movies/campaign.avi"})
    EXPECT_TRUE(fs::exists(run + "/" + f)) << f;
  fs::remove_all(run);
}

}  // namespace
