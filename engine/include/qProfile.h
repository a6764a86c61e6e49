// qProfile: the machine profile: what the processor, memory and sound hardware are, measured
// once at start-up (by qSettingsInit) and matched by the game against its detail rules
// (CPU_CLASS, CPU_MHZ, RAM_KB, VIDEO_KB, HW_ACCEL) to choose default detail levels.
#pragma once

#include <cstdint>

// Profile flags.
enum : uint32_t { Q_PROFILE_MMX = 0x1, Q_PROFILE_3D_HARDWARE = 0x40 };

// CPU class word: bits 0-13 the family (0xFFFF without CPUID level 1), plus these vendor bits.
enum : uint32_t { Q_CPU_AMD = 0x4000, Q_CPU_NOT_INTEL = 0x8000 };

// The profile, zero until gathered.
struct qMachineProfile {
  char vendor[16];    // the 12-character CPUID vendor and a terminator; zero without CPUID
  uint32_t cpuClass;  // the class word (16 bits used)
  uint32_t cpuMhz;    // rounded clock rate, 0 when not measured
  uint32_t flags;     // Q_PROFILE_MMX, Q_PROFILE_3D_HARDWARE
  uint32_t ramKb;     // total physical memory
  uint32_t videoKb;   // the largest local video memory a display device reports
  uint32_t soundKb;   // sound hardware memory (qProfileSoundCaps)
};

// The result of a clock measurement.
struct qCpuSpeedResult {
  uint32_t cycles;  // total cycles counted
  uint32_t micros;  // total microseconds
  uint32_t rawMhz;  // cycles / micros, truncated
  uint32_t mhz;     // rounded
};

// ---- profile -------------------------------------------------------------------------------

// Fills the record: install options first (the 3-D flag needs them), then vendor, class, clock
// rate, MMX, memory and the 3-D flag. Every step degrades to 0 on its own. Returns 0.
int qProfileGather(qMachineProfile* profile);
// Copies the process-wide record to destination and returns destination; with null returns
// the record itself.
qMachineProfile* qProfileGet(qMachineProfile* destination);

// ---- sound hardware ------------------------------------------------------------------------

// What the profile asks of the sound hardware: a 96-byte record whose first word is its size.
struct qProfileSoundCapsRecord {
  uint32_t size;             // 96
  uint32_t flags;            // 0
  uint32_t totalHwMemBytes;  // memory of the sound hardware for buffers of its own
  uint32_t freeHwMemBytes;
  uint32_t reserved[20];
};
static_assert(sizeof(qProfileSoundCapsRecord) == 96);

// The sound device the profile measures (only ever the default output device).
struct qProfileSound {
  int open;  // 1 between qProfileSoundOpen and qProfileSoundClose
};

// The default output device (null device): its record, the one already open when it is; null
// for any other device, which this machine does not name.
qProfileSound* qProfileSoundOpen(const void* deviceGuid);
// Fills the caps of the open device: 0, or 1 without an open device or a record. The mix runs
// in software on the machine's processor, so the hardware holds no memory of its own (0).
int qProfileSoundCaps(qProfileSoundCapsRecord* caps);
// Lets the device go again (nothing when it is not open).
void qProfileSoundClose();

// ---- processor -----------------------------------------------------------------------------

// 1 when the processor has the CPUID instruction.
int qCpuHasCpuid();
// 1 when CPUID(1) reports MMX (EDX bit 23).
int qCpuHasMmx();
// The class word (family and vendor bits).
uint32_t qCpuClass();
// The EDX feature bits of CPUID(1), 0 without CPUID.
uint32_t qCpuFeatures();
// Measures the clock rate against the monotonic clock with the time-stamp counter (or a
// timed loop without one). Processors neither from Intel nor from AMD are not measured (all
// 0). The argument is unused: the method is always chosen automatically.
qCpuSpeedResult qCpuSpeed(int clocks);
