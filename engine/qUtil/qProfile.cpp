// The machine profile: processor vendor, class and clock rate, MMX, memory, 3-D hardware.
#include "qProfile.h"

#include <sys/sysinfo.h>

#include <cstdlib>
#include <cstring>

#include "core/plCore.h"
#include "qProfileMeasure.h"
#include "qSettings.h"
#include "qSettingsInternal.h"
#include "qVideo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define Q_HAVE_CPUID 1
#endif

namespace {

// Filled by qProfileGather when it is passed null, and zero until then.
qMachineProfile gProfile;
qProfileSound gProfileSound;

// Bits 4 and 23 of EDX from CPUID leaf 1, kept as edx1.
constexpr uint32_t kFeatureTsc = 1u << 4;
constexpr uint32_t kFeatureMmx = 1u << 23;

// qCpuSystemClock declares a frequency of 1000000 for this counter, so the division is right only
// while plPerfCounter counts nanoseconds.
uint64_t systemMicros(void*) { return plPerfCounter() / 1000; }

uint64_t systemTimestamp(void*) {
#ifdef Q_HAVE_CPUID
  return __rdtsc();
#else
  return 0;
#endif
}

// 4000 bit scans of 0x80000000, the loop the cycle counts per family were taken for.
void bitScanLoop() {
  // volatile makes the compiler read the value and store the result on every turn; otherwise the
  // loop could be dropped and nothing would be timed.
  volatile uint32_t value = 0x80000000u;
  volatile uint32_t sink = 0;
  for (int i = 0; i < 4000; ++i) sink = static_cast<uint32_t>(__builtin_ctz(value));
  (void)sink;
}

uint32_t totalRamKb() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return 0;
  // Widened before the multiplication, as totalram counts units of mem_unit bytes and the product
  // may not fit in 32 bits.
  uint64_t kb = (static_cast<uint64_t>(info.totalram) * info.mem_unit) >> 10;
  return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(kb);
}

}  // namespace

// ---- readings ------------------------------------------------------------------------------

qCpuIdReadings qCpuReadId() {
  qCpuIdReadings r;
#ifdef Q_HAVE_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return r;
  r.hasCpuid = true;
  r.maxLevel = a;
  // CPUID returns the vendor text in the order EBX, EDX, ECX. The terminator is needed because
  // qCpuClassOf compares with strcmp.
  std::memcpy(r.vendor, &b, 4);
  std::memcpy(r.vendor + 4, &d, 4);
  std::memcpy(r.vendor + 8, &c, 4);
  r.vendor[12] = 0;
  // Leaf 1 may be asked for only if leaf 0 reported it.
  if (a >= 1) {
    __cpuid(1, a, b, c, d);
    r.eax1 = a;
    r.edx1 = d;
  }
#endif
  return r;
}

qCpuClockSource qCpuSystemClock() {
  // A microsecond counter: each pass then spans about a millisecond.
  qCpuClockSource clock;
  clock.frequency = 1000000;
  clock.counter = systemMicros;
  clock.timestamp = systemTimestamp;
  return clock;
}

// ---- rules ---------------------------------------------------------------------------------

uint32_t qCpuClassOf(const qCpuIdReadings& id) {
  // Without CPUID: a 486-class processor of another maker (the older flag tests only tell
  // apart processors that cannot run this program).
  if (!id.hasCpuid) return 4 | Q_CPU_NOT_INTEL;
  // Bits 8 to 11 are the base family, so 0x543 gives 5. The extended family field is not added, so
  // newer families that use it share the value 15.
  uint32_t cls = id.maxLevel >= 1 ? (id.eax1 >> 8) & 0xF : 0xFFFF;
  if (std::strcmp(id.vendor, "GenuineIntel") != 0) {
    cls |= Q_CPU_NOT_INTEL;
    if (std::strcmp(id.vendor, "AuthenticAMD") == 0) cls |= Q_CPU_AMD;
  }
  return cls;
}

uint32_t qCpuTicksToMicros(uint64_t ticks, uint64_t frequency) {
  // Dividing by a tenth of the frequency keeps the product ten times smaller than ticks * 1000000.
  // At 3579545 Hz, 3580 ticks give 358000000 / 357954 = 1000. Below 10 Hz the divisor would be
  // zero, so the result is 0.
  uint64_t tenth = frequency / 10;
  if (tenth == 0) return 0;
  uint64_t us = ticks * 100000 / tenth;
  return us > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

uint32_t qCpuMhzNearest(uint32_t cycles, uint32_t micros) {
  if (micros == 0) return 0;
  uint32_t m = cycles / micros;
  // 64 bits so that doubling cannot overflow. An exact half rounds down: 2500 cycles in 1000 us
  // give 2, 2501 give 3.
  uint64_t rest = cycles % micros;
  return rest * 2 > micros ? m + 1 : m;
}

uint32_t qCpuMhzRounded(uint32_t cycles, uint32_t micros) {
  if (micros == 0) return 0;
  // Rounds in two steps, each upwards from 6: 100.56 becomes 100.6 and then 101, while 100.55
  // stays at 100. For 99.96 tenth reaches 10, which still adds just one.
  uint64_t hundredths = static_cast<uint64_t>(cycles) * 100 / micros;
  uint32_t tenth = static_cast<uint32_t>(hundredths / 10 % 10);
  if (hundredths % 10 >= 6) ++tenth;
  return cycles / micros + (tenth >= 6 ? 1 : 0);
}

bool qCpuPassesSettled(const uint32_t last3[3]) {
  int64_t sum = int64_t{last3[0]} + last3[1] + last3[2];
  for (int i = 0; i < 3; ++i) {
    // Compares three times each value with the sum, so each must lie within 1 MHz of the mean
    // without any division. 100, 101, 102 pass; 100, 100, 102 do not, since 306 - 302 is 4.
    if (std::llabs(3 * int64_t{last3[i]} - sum) > 3) return false;
  }
  return true;
}

// Runs at least 3 and at most 20 passes, stopping once the last three agree. The result averages
// all passes made, not just those three.
qCpuSpeedResult qCpuSpeedFromPasses(uint64_t frequency, qCpuPassReading (*pass)(void* user), void* user) {
  qCpuSpeedResult r{};
  uint32_t mhz[20];
  for (int n = 1; n <= 20; ++n) {
    qCpuPassReading p = pass(user);
    uint32_t us = qCpuTicksToMicros(p.ticks, frequency);
    r.cycles += p.cycles;
    r.micros += us;
    mhz[n - 1] = qCpuMhzNearest(p.cycles, us);
    if (n >= 3 && qCpuPassesSettled(&mhz[n - 3])) break;
  }
  r.rawMhz = r.micros ? r.cycles / r.micros : 0;
  r.mhz = qCpuMhzRounded(r.cycles, r.micros);
  return r;
}

qCpuPassReading qCpuTscPass(const qCpuClockSource& clock) {
  // The time-critical thread priority of the original is not asked for: the passes are short
  // and a disturbed one only delays the settling.
  uint64_t start = clock.counter(clock.user);
  uint64_t t0, ts0, t1, ts1;
  // Each counter reading is paired with a timestamp taken right after it, so both differences
  // cover nearly the same span. The limits are in counter ticks, and the counter has to advance or
  // the loops do not end.
  do {
    t0 = clock.counter(clock.user);
    ts0 = clock.timestamp(clock.user);
  } while (t0 - start < 50);
  do {
    t1 = clock.counter(clock.user);
    ts1 = clock.timestamp(clock.user);
  } while (t1 - t0 < 1000);
  // Subtracting the low 32 bits gives the right count even if they wrap, as long as a pass takes
  // fewer than 2^32 cycles.
  return {static_cast<uint32_t>(ts1) - static_cast<uint32_t>(ts0), t1 - t0};
}

qCpuSpeedResult qCpuSpeedTsc(const qCpuClockSource& clock) {
  // The same test as in qCpuTicksToMicros: such a frequency would turn each pass into 0
  // microseconds.
  if (clock.frequency / 10 == 0 || !clock.counter || !clock.timestamp) return {};
  return qCpuSpeedFromPasses(
      clock.frequency, [](void* user) { return qCpuTscPass(*static_cast<const qCpuClockSource*>(user)); },
      const_cast<qCpuClockSource*>(&clock));
}

// cycles is the known cost of one bitScanLoop; 172000 cycles in 1720 us mean 100 MHz.
qCpuSpeedResult qCpuSpeedLoop(const qCpuClockSource& clock, uint32_t cycles) {
  if (clock.frequency / 10 == 0 || !clock.counter) return {};
  uint64_t best = ~uint64_t{0};
  for (int run = 0; run < 10; ++run) {
    uint64_t before = clock.counter(clock.user);
    bitScanLoop();
    uint64_t ticks = clock.counter(clock.user) - before;
    // Interruptions only add time, so the shortest of the ten runs is closest to the true cost.
    if (ticks < best) best = ticks;
  }
  uint32_t us = qCpuTicksToMicros(best, clock.frequency);
  return {cycles, us, us ? cycles / us : 0, qCpuMhzNearest(cycles, us)};
}

qCpuSpeedResult qCpuSpeedOf(const qCpuIdReadings& id, const qCpuClockSource& clock) {
  uint32_t cls = qCpuClassOf(id);
  // The cycle counts are applied to Intel and AMD only; another maker gets an all-zero result even
  // if it has a timestamp counter.
  if ((cls & Q_CPU_NOT_INTEL) && !(cls & Q_CPU_AMD)) return {};
  uint32_t features = id.hasCpuid ? id.edx1 : 0;
  if (features & kFeatureTsc) return qCpuSpeedTsc(clock);
  uint32_t family = cls & 0x3FFF;
  if (family < 3) return {};
  // Cycles for one turn of bitScanLoop by family; 6 and above share the last value. The factor
  // 4000 below must match the loop's count.
  uint32_t perIteration = family == 3 ? 115 : family == 4 ? 47 : family == 5 ? 43 : 38;
  return qCpuSpeedLoop(clock, perIteration * 4000);
}

// ---- processor -----------------------------------------------------------------------------

int qCpuHasCpuid() { return qCpuReadId().hasCpuid ? 1 : 0; }

int qCpuHasMmx() { return (qCpuReadId().edx1 & kFeatureMmx) ? 1 : 0; }

uint32_t qCpuClass() { return qCpuClassOf(qCpuReadId()); }

uint32_t qCpuFeatures() {
  qCpuIdReadings id = qCpuReadId();
  return id.hasCpuid ? id.edx1 : 0;
}

// The argument is ignored.
qCpuSpeedResult qCpuSpeed(int) { return qCpuSpeedOf(qCpuReadId(), qCpuSystemClock()); }

// ---- profile -------------------------------------------------------------------------------

int qProfileGather(qMachineProfile* profile) {
  qMachineProfile p{};
  // Has to come before qInstallOptionTest below, which asks about the options read here.
  qInstallOptionsRead();
  qCpuIdReadings id = qCpuReadId();
  // Copies 12 characters without the terminator; p starts zeroed.
  if (id.hasCpuid) std::memcpy(p.vendor, id.vendor, 12);
  p.cpuClass = qCpuClassOf(id) & 0xFFFF;
  p.cpuMhz = qCpuSpeedOf(id, qCpuSystemClock()).mhz;
  if (id.hasCpuid && (id.edx1 & kFeatureMmx)) p.flags |= Q_PROFILE_MMX;
  p.ramKb = totalRamKb();
  if (qVidGetDriverCount() >= 1 && qInstallOptionTest(0xFF)) p.flags |= Q_PROFILE_3D_HARDWARE;
  p.videoKb = qVidMeasureVideoMemory() >> 10;
  // Sound memory stays 0 if opening or querying fails, and the close runs only after a successful
  // open.
  if (qProfileSoundOpen(nullptr)) {
    qProfileSoundCapsRecord caps{};
    caps.size = sizeof caps;
    if (qProfileSoundCaps(&caps) == 0) p.soundKb = caps.totalHwMemBytes >> 10;
    qProfileSoundClose();
  }
  *(profile ? profile : &gProfile) = p;
  return 0;
}

// ---- sound hardware ------------------------------------------------------------------------

qProfileSound* qProfileSoundOpen(const void* deviceGuid) {
  if (deviceGuid) return nullptr;
  gProfileSound.open = 1;
  return &gProfileSound;
}

// Returns 0 for success and 1 for a null record or a device that is not open. Apart from its size,
// the record comes back in its default state.
int qProfileSoundCaps(qProfileSoundCapsRecord* caps) {
  if (!caps || !gProfileSound.open) return 1;
  *caps = qProfileSoundCapsRecord{};
  caps->size = sizeof *caps;
  return 0;
}

void qProfileSoundClose() { gProfileSound.open = 0; }

// Null returns the shared record itself, which a later qProfileGather(nullptr) changes under the
// caller; passing a destination gives a separate copy.
qMachineProfile* qProfileGet(qMachineProfile* destination) {
  if (!destination) return &gProfile;
  *destination = gProfile;
  return destination;
}
