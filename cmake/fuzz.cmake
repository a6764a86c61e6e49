# libFuzzer targets: fuzz/<name>.cpp defines LLVMFuzzerTestOneInput; the seed corpus is
# fuzz/corpus/<name>/. Needs clang; the whole build then carries the fuzzer coverage flags.
file(GLOB fuzz_targets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fuzz/*.cpp")
list(FILTER fuzz_targets EXCLUDE REGEX "/(replayMain|fuzzOptions)\\.cpp$")
foreach(src ${fuzz_targets})
  get_filename_component(name "${src}" NAME_WE)
  add_executable(fuzz_${name} "${src}" "${CMAKE_SOURCE_DIR}/fuzz/fuzzOptions.cpp")
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE korv3_game)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endforeach()
# The intersection queries walk up to thousands of partition cells per segment, and each step
# compares cell indices, counts and box bounds: with a comparison hook on each, the hooks took
# two thirds of a query's time. Those values are derived from float coordinates, which the
# fuzzer's compare-guided mutation cannot map back to input bytes anyway; edge coverage stays.
set_source_files_properties("${CMAKE_SOURCE_DIR}/engine/qClass/gwDI.cpp" PROPERTIES COMPILE_OPTIONS
                            "-fno-sanitize-coverage=trace-cmp")
