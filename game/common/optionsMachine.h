// The machine values the option rules test (CPU_CLASS, CPU_MHZ, RAM_KB, VIDEO_KB, HW_ACCEL):
// OptionsInit copies them from the machine profile.
#pragma once

struct OptionsMachine {
  int cpuClass, cpuMhz, ramKb, videoKb, hwAccel;
};
extern OptionsMachine gOptionsMachine;
