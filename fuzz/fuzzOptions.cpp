// Sanitizer defaults of every fuzz target (an ASAN_OPTIONS setting given when it runs still
// overrides them).
//
// By default the allocator hands the free pages of its size classes back to the system every
// few seconds. A fuzz target allocates and frees much the same memory for every input, so each
// page given back is faulted in again by the next inputs, and every hand-back flushes the page
// tables of each core the process has run on. Keeping the pages takes a seventh to a quarter of
// the page faults off an input of the slowest targets (labMenu, interpScript) and nearly all of
// their page-table flushes. What the sanitizers detect is unchanged (freed memory still waits in
// the quarantine); the process keeps its peak footprint, which the fuzzer's memory limit bounds.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }
