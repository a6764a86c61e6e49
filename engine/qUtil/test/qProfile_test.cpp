// The machine profile: its rules over injected CPUID and clock readings, and one real
// gathering on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../qProfileMeasure.h"
#include "core/plRegistry.h"
#include "qUtil.h"
#include "qVideo.h"
#include "video/plVideo.h"

namespace {

TEST(ProfileRules, FinalMhzRounding) {
  struct Case {
    uint32_t cycles, micros, want;
  } cases[] = {
      {29955, 100, 299},  // 299.55
      {29956, 100, 300},  // 299.56: the first decimal rounds up to 6
      {2996, 10, 300},    // 299.6
      {2995, 10, 299},    // 299.5
      {29994, 100, 300},  // 299.94
      {3000, 10, 300},   {5, 0, 0},
  };
  for (auto& c : cases) EXPECT_EQ(qCpuMhzRounded(c.cycles, c.micros), c.want) << c.cycles << "/" << c.micros;
}

TEST(ProfileRules, PassMhzRoundsToNearest) {
  struct Case {
    uint32_t cycles, micros, want;
  } cases[] = {{2995, 10, 299}, {2996, 10, 300}, {1, 3, 0}, {2, 3, 1}, {3, 2, 1}, {7, 0, 0}};
  for (auto& c : cases) EXPECT_EQ(qCpuMhzNearest(c.cycles, c.micros), c.want) << c.cycles << "/" << c.micros;
}

TEST(ProfileRules, CounterTicksBecomeMicroseconds) {
  EXPECT_EQ(qCpuTicksToMicros(1000, 1000000), 1000u);
  EXPECT_EQ(qCpuTicksToMicros(1000, 1193182), 838u);  // 1000 x 100000 / 119318
  EXPECT_EQ(qCpuTicksToMicros(1000, 9), 0u);          // no usable counter
}

// Passes reading the given MHz over 1000 microsecond ticks each.
struct ScriptedPasses {
  std::vector<uint32_t> mhz;
  size_t taken = 0;
  static qCpuPassReading next(void* user) {
    auto* s = static_cast<ScriptedPasses*>(user);
    uint32_t m = s->mhz[s->taken % s->mhz.size()];
    ++s->taken;
    return {m * 1000, 1000};
  }
};

TEST(ProfileRules, PassesStopOnceTheLastThreeAgree) {
  struct Case {
    std::vector<uint32_t> mhz;
    size_t passes;
  } cases[] = {
      {{300, 301, 300}, 3},
      {{250, 300, 301, 300}, 4},
      {{300, 302, 301}, 3},            // 3m - sum: -3, 3, 0
      {{300, 303, 300, 301, 301}, 5},  // 300, 303, 300 is not close enough (6)
      {{300, 320}, 20},                // never settles
  };
  for (auto& c : cases) {
    ScriptedPasses s{c.mhz};
    qCpuSpeedResult r = qCpuSpeedFromPasses(1000000, ScriptedPasses::next, &s);
    EXPECT_EQ(s.taken, c.passes) << c.mhz.size();
    // The result is computed from every pass taken.
    uint32_t cycles = 0;
    for (size_t i = 0; i < s.taken; ++i) cycles += c.mhz[i % c.mhz.size()] * 1000;
    EXPECT_EQ(r.cycles, cycles);
    EXPECT_EQ(r.micros, 1000 * s.taken);
    EXPECT_EQ(r.rawMhz, cycles / r.micros);
    EXPECT_EQ(r.mhz, qCpuMhzRounded(cycles, r.micros));
  }
  ScriptedPasses s{{300, 320}};
  EXPECT_EQ(qCpuSpeedFromPasses(1000000, ScriptedPasses::next, &s).mhz, 310u);
}

// A counter that advances one tick per reading, and a time stamp of `perTick` cycles a tick
// that starts just below the 32-bit wrap.
struct FakeClock {
  uint64_t now = 0;
  uint64_t perTick = 3;
  int reads = 0;
  std::vector<uint64_t> steps;  // when given: the advance of each reading in turn
  static uint64_t counter(void* user) {
    auto* c = static_cast<FakeClock*>(user);
    c->now += c->steps.empty() ? 1 : c->steps[c->reads % c->steps.size()];
    ++c->reads;
    return c->now;
  }
  static uint64_t timestamp(void* user) {
    auto* c = static_cast<FakeClock*>(user);
    return 0xFFFFF000ull + c->now * c->perTick;
  }
  qCpuClockSource source() {
    qCpuClockSource s;
    s.frequency = 1000000;
    s.counter = counter;
    s.timestamp = timestamp;
    s.user = this;
    return s;
  }
};

TEST(ProfileRules, ATimeStampPassSpinsFiftyTicksThenMeasuresAThousand) {
  FakeClock clock;
  qCpuPassReading p = qCpuTscPass(clock.source());
  EXPECT_EQ(p.ticks, 1000u);
  EXPECT_EQ(p.cycles, 3000u);  // across the 32-bit wrap of the time stamp
  EXPECT_EQ(clock.reads, 1 + 50 + 1000);
}

qCpuIdReadings readings(const char* vendor, uint32_t maxLevel, uint32_t family, uint32_t edx) {
  qCpuIdReadings id;
  id.hasCpuid = true;
  std::memcpy(id.vendor, vendor, std::min<size_t>(12, std::strlen(vendor)));
  id.maxLevel = maxLevel;
  id.eax1 = maxLevel >= 1 ? family << 8 | 0x3 : 0;  // stepping bits are not the family
  id.edx1 = maxLevel >= 1 ? edx : 0;
  return id;
}

TEST(ProfileRules, VendorAndFamilyMakeTheClassAndChooseTheMeasurement) {
  const uint32_t tsc = 1u << 4;
  struct Case {
    qCpuIdReadings id;
    uint32_t cls;
    bool measured;
  } cases[] = {
      {readings("GenuineIntel", 2, 6, tsc), 6, true},
      {readings("AuthenticAMD", 1, 15, tsc), 0xC00F, true},
      {readings("CentaurHauls", 1, 6, tsc), 0x8006, false},
      {readings("GenuineIntel", 0, 0, 0), 0xFFFF, true},  // no level 1: timed loop
      {readings("GenuineIntel", 1, 5, 0), 5, true},       // no time-stamp counter: timed loop
      {readings("GenuineIntel", 1, 2, 0), 2, false},      // too old to time
      {qCpuIdReadings{}, 0x8004, false},                  // no CPUID
  };
  for (auto& c : cases) {
    EXPECT_EQ(qCpuClassOf(c.id), c.cls) << c.id.vendor;
    FakeClock clock;
    qCpuSpeedResult r = qCpuSpeedOf(c.id, clock.source());
    EXPECT_EQ(r.mhz != 0, c.measured) << c.id.vendor << " " << c.cls;
    if (!c.measured) {
      EXPECT_EQ(clock.reads, 0);
    }
  }
  // The time-stamp method: 3 cycles a microsecond tick settle at 3 MHz after 3 passes.
  FakeClock clock;
  qCpuSpeedResult r = qCpuSpeedOf(readings("AuthenticAMD", 1, 15, tsc), clock.source());
  EXPECT_EQ(r.cycles, 9000u);
  EXPECT_EQ(r.micros, 3000u);
  EXPECT_EQ(r.mhz, 3u);
}

TEST(ProfileRules, TheTimedLoopKeepsTheFastestOfTenRuns) {
  // Each run reads the counter twice; the second reading's step is the run's length.
  FakeClock clock;
  clock.steps = {1, 500, 1, 400, 1, 450, 1, 401, 1, 999, 1, 400, 1, 402, 1, 403, 1, 404, 1, 405};
  qCpuSpeedResult r = qCpuSpeedOf(readings("GenuineIntel", 1, 5, 0), clock.source());
  EXPECT_EQ(clock.reads, 20);
  EXPECT_EQ(r.cycles, 43u * 4000);
  EXPECT_EQ(r.micros, 400u);
  EXPECT_EQ(r.rawMhz, 430u);
  EXPECT_EQ(r.mhz, 430u);
  // Without a counter nothing is measured.
  qCpuClockSource none;
  EXPECT_EQ(qCpuSpeedLoop(none, 1000).mhz, 0u);
  EXPECT_EQ(qCpuSpeedTsc(none).mhz, 0u);
}

// Video memory is the largest any display device reports; a device that cannot be opened or
// that reports nothing adds nothing.
TEST(Profile, VideoMemoryIsTheLargestDevicesReport) {
  auto device = [](bool primary, uint8_t id, uint32_t videoMiB, bool createFails) {
    plVidFakeDevice d;
    d.primary = primary;
    d.guid.bytes[0] = id;
    d.totalVideoMemory = d.freeVideoMemory = videoMiB << 20;
    d.createFails = createFails;
    return d;
  };
  struct Case {
    const char* name;
    std::vector<plVidFakeDevice> devices;
    uint32_t wantKb;
  } cases[] = {
      {"the display alone", {device(true, 0, 8, false)}, 8192},
      {"a larger second card", {device(true, 0, 4, false), device(false, 1, 32, false)}, 32768},
      {"a larger card that cannot open", {device(true, 0, 4, false), device(false, 1, 32, true)}, 4096},
      {"no memory reported", {device(true, 0, 0, false)}, 0},
  };
  for (const Case& c : cases) {
    plVidSetDeviceList(c.devices);
    qMachineProfile p{};
    qProfileGather(&p);
    EXPECT_EQ(p.videoKb, c.wantKb) << c.name;
  }
  plVidResetDeviceList();
}

TEST(Profile, GatheredOnceBySettingsInit) {
  plRegKey k = plRegCreate(PL_REG_MACHINE, "SOFTWARE\\Westmoor\\Title\\1.0");
  uint32_t allChoices = 0xFFFFFFFF;
  plRegSet(k, "InstallOptions", PL_REG_DWORD, &allChoices, 4);
  ASSERT_TRUE(plRegClose(k));
  ASSERT_EQ(qSettingsInit("Westmoor", "Title", "1.0"), 0);
  qMachineProfile* p = qProfileGet(nullptr);
  qMachineProfile copy;
  std::memset(&copy, 0xcc, sizeof copy);
  EXPECT_EQ(qProfileGet(&copy), &copy);
  EXPECT_EQ(std::memcmp(&copy, p, sizeof copy), 0);

  EXPECT_EQ(p->vendor[12], 0);
  EXPECT_EQ(p->cpuClass, qCpuClass() & 0xFFFF);
  EXPECT_GT(p->ramKb, 0u);
  EXPECT_EQ(p->videoKb, qVidMeasureVideoMemory() >> 10);
  EXPECT_GT(p->videoKb, 0u);  // the display's own record reports its memory
  EXPECT_EQ(p->soundKb, 0u);
  // The 3-D flag needs a Direct3D driver as well as the installer's choice.
  EXPECT_EQ(p->flags & Q_PROFILE_3D_HARDWARE, qVidGetDriverCount() > 0 ? Q_PROFILE_3D_HARDWARE : 0u);
  EXPECT_EQ((p->flags & Q_PROFILE_MMX) != 0, qCpuHasCpuid() && qCpuHasMmx());
#if defined(__x86_64__)
  EXPECT_EQ(qCpuHasCpuid(), 1);
  EXPECT_EQ(std::strlen(p->vendor), 12u);
  EXPECT_NE(p->flags & Q_PROFILE_MMX, 0u);
  bool measured = !std::strcmp(p->vendor, "GenuineIntel") || !std::strcmp(p->vendor, "AuthenticAMD");
  EXPECT_EQ(p->cpuMhz != 0, measured) << p->vendor;
#endif
  qSettingsTerm();
}

}  // namespace
