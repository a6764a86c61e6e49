// Saves killed half-way: a child process saves the settings (both scopes) and a game in a
// loop and is killed at random moments; after each kill the next start finds both scopes from
// one save, a loadable game and no temporary files left.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/plCore.h"
#include "core/plRegistry.h"
#include "qUtil.h"

namespace {

namespace fs = std::filesystem;

const char* kSave = "saves\\game.kv3";

struct Round {
  int value = 0;
};

// The game's one item: 48 KB all holding the round, so a torn write shows.
void saveRound(qSaveContext* context, void* user) {
  std::vector<int> items(12 * 1024, static_cast<Round*>(user)->value);
  qSaveWriteItem(context, "round", items.data(), static_cast<uint32_t>(items.size() * sizeof(int)));
}

struct Loaded {
  bool whole = false;
  int value = -1;
};

void loadRound(qSaveContext*, const char*, void* data, uint32_t size, void* user) {
  auto* l = static_cast<Loaded*>(user);
  const int* v = static_cast<const int*>(data);
  l->whole = size == 12 * 1024 * sizeof(int);
  l->value = l->whole ? v[0] : -1;
  for (uint32_t i = 0; l->whole && i < size / sizeof(int); ++i) l->whole = v[i] == v[0];
}

// Saves round after round until killed; after the first whole round it writes a byte to
// `ready` (when that is a descriptor).
[[noreturn]] void saveForever(int first, int ready) {
  qSettingsInit("Westmoor", "Title", "1.0");
  qSetting* user = qSettingsAdd("Round", Q_SETTING_INT, 0, Q_SCOPE_USER);
  qSetting* machine = qSettingsAdd("MachineRound", Q_SETTING_INT, 0, Q_SCOPE_MACHINE);
  Round round;
  qSaveInit();
  qSaveRegisterClient("game", saveRound, nullptr, 0, &round);
  for (int i = first;; ++i) {
    user->value.i = machine->value.i = round.value = i;
    qSettingsSave();
    qSaveGame(kSave, i);
    if (ready >= 0) {
      const char done = 1;
      [[maybe_unused]] ssize_t n = ::write(ready, &done, 1);
      ::close(ready);
      ready = -1;
    }
  }
}

std::vector<std::string> leftovers() {
  std::vector<std::string> found;
  for (const std::string& dir : {plUserDir(), std::string("saves")}) {
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name.find(".tmp.") != std::string::npos || name.ends_with(".new") || name == "registry.commit")
        found.push_back(name);
    }
  }
  return found;
}

TEST(SavesKilledHalfWay, LeaveOneSaveOfBothScopesALoadableGameAndNoTemporaryFiles) {
  std::mt19937 random(20);
  const auto start = std::chrono::steady_clock::now();
  int kills = 0, settingsSeen = 0, gamesSeen = 0;
  for (; kills < 30 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20); ++kills) {
    // The first child is killed only once it has saved a whole round, however slow the machine,
    // so that every later check runs on real files; the others die at random moments.
    int ready[2] = {-1, -1};
    if (kills == 0) {
      ASSERT_EQ(::pipe(ready), 0);
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (ready[0] >= 0) ::close(ready[0]);
      saveForever(kills * 100000, ready[1]);
    }
    if (ready[0] >= 0) {
      ::close(ready[1]);
      pollfd wait{ready[0], POLLIN, 0};
      EXPECT_EQ(::poll(&wait, 1, 60000), 1) << "the first child never finished a round";
      ::close(ready[0]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 150));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    // The next start: the folders the program saves to are swept, the settings loaded.
    plSweepTempFiles(plUserDir().c_str());
    plSweepTempFiles("saves");
    qSettingsInit("Westmoor", "Title", "1.0");
    qSetting* user = qSettingsAdd("Round", Q_SETTING_INT, 0, Q_SCOPE_USER);
    qSetting* machine = qSettingsAdd("MachineRound", Q_SETTING_INT, 0, Q_SCOPE_MACHINE);
    user->value.i = machine->value.i = -1;
    if (qSettingsLoad()) {
      EXPECT_EQ(user->value.i, machine->value.i) << "kill " << kills;
      ++settingsSeen;
    }
    qSettingsTerm();
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "kill " << kills;
    if (plFileExists(kSave)) {
      Loaded loaded;
      qSaveInit();
      qSaveRegisterClient("game", nullptr, loadRound, 0, &loaded);
      EXPECT_EQ(qLoadGame(kSave, -1), 1) << "kill " << kills;
      EXPECT_TRUE(loaded.whole) << "kill " << kills;
      qSaveTerm();
      ++gamesSeen;
    }
  }
  EXPECT_GE(kills, 10);
  // Every kill after the first found the saves of an earlier round.
  EXPECT_EQ(settingsSeen, kills);
  EXPECT_EQ(gamesSeen, kills);
}

}  // namespace
