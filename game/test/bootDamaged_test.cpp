// Damaged and missing sample files run through the headless game: each ends with the status
// that says whether the program could show its world, and with a report that names the file
// and the cause, once.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../tools/sampleData.h"
#include "gameRun.h"
#include "qClass.h"
#include "qError.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;

void quitBootAt(uint64_t pass, void* ctx) {
  if (pass == *static_cast<uint64_t*>(ctx)) plMsgPostQuit(0);
}

int runFor(uint64_t passes) { return gametest::runSampleWorld(quitBootAt, &passes); }

uint32_t u32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void setU32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Header words of the scene file: its version, the model and node sections, the slot count.
constexpr size_t kVersionAt = 4, kModelsAt = 20, kSlotCountAt = 24, kSlotsAt = 32;

TEST(BootDamaged, EveryDamagedFileEndsWithItsStatusAndOneReportNamingFileAndCause) {
  ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "sample"), 0);
  gametest::prepareRunTree("sample");
  qErrSetEcho(1);  // the program's reports go to its .err log, as they do when it runs alone
  struct Case {
    const char* name;
    const char* file;                          // below the run folder
    std::function<void(std::string&)> damage;  // null: the file is removed
    bool fails;                                // the world cannot be shown
    std::vector<std::string> reports;          // each appears exactly once
  };
  const std::string world = sampledata::kWorld, library = sampledata::kLibrary, textures = sampledata::kTextures;
  const Case cases[] = {
      {"world cut in the header",
       sampledata::kWorld,
       [](std::string& b) { b.resize(20); },
       true,
       {"qbd\\world1.qbd: file ends at byte 20 inside the header (expected 36 bytes)"}},
      {"world cut in the node section",
       sampledata::kWorld,
       [](std::string& b) { b.resize(u32At(b, kSlotsAt) + 300); },
       true,
       {"inside the node section (expected " + std::to_string(GW_NODE_FILE_SLOT_SIZE) + "-byte slots to byte"}},
      {"world cut in the model section",
       sampledata::kWorld,
       [](std::string& b) { b.resize(u32At(b, kModelsAt) + 10); },
       true,
       {"the header places the node section at byte"}},
      {"slot count raised",
       sampledata::kWorld,
       [](std::string& b) { setU32(b, kSlotCountAt, u32At(b, kSlotCountAt) + 1000); },
       true,
       {"inside the node section"}},
      {"wrong version",
       sampledata::kWorld,
       [](std::string& b) { setU32(b, kVersionAt, u32At(b, kVersionAt) + 1); },
       true,
       {"qbd\\world1.qbd: header at byte 4: expected version"}},
      {"world missing", sampledata::kWorld, nullptr, true, {"Scene file qbd\\world1.qbd not found"}},
      {"library cut short",
       sampledata::kLibrary,
       [](std::string& b) { b.resize(b.size() / 2); },
       false,
       {"The walker of qbd\\mechlib.qbd could not be read"}},
      {"textures missing", sampledata::kTextures, nullptr, false, {"Image archive world not found"}},
      {"textures cut in the directory",
       sampledata::kTextures,
       [](std::string& b) { b.resize(40); },
       false,
       {"world.qbd: directory or palettes beyond the end of the file: file ends at byte 40"}},
  };
  for (const Case& c : cases) {
    fs::remove_all("run");
    fs::copy("sample", "run", fs::copy_options::recursive);
    const std::string path = std::string("run/") + c.file;
    if (c.damage) {
      std::string bytes = korv3test::readFile(path);
      c.damage(bytes);
      korv3test::writeFile(path, bytes);
    } else {
      fs::remove(path);
    }
    fs::current_path("run/bin");
    const int rc = runFor(20);
    const std::string err = korv3test::readFile("korv3.err");
    fs::current_path("../..");
    if (c.fails)
      EXPECT_NE(rc, 0) << c.name;
    else
      EXPECT_EQ(rc, 0) << c.name;
    for (const std::string& r : c.reports) EXPECT_EQ(count(err, r), 1u) << c.name << ": " << r << "\n" << err;
  }
}

}  // namespace
