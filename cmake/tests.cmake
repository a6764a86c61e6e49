# One GoogleTest program per folder named test/ (engine/qReader/test -> test_qReader,
# platform/video/test -> test_platform_video, game/test -> test_game). Every case runs in its
# own temporary directory (see test_support/testMain.cpp). CTest runs the play scenarios one
# process per case, and the other programs one process per suite (cmake/gtestSuites.cmake).
find_package(GTest REQUIRED)
include(GoogleTest)
include(cmake/gtestSuites.cmake)

add_library(korv3_testmain STATIC "${CMAKE_SOURCE_DIR}/test_support/testMain.cpp"
                                  "${CMAKE_SOURCE_DIR}/test_support/testSupport.cpp")
target_include_directories(korv3_testmain PUBLIC "${CMAKE_SOURCE_DIR}/test_support")
target_link_libraries(korv3_testmain PUBLIC GTest::gtest korv3_game)

# Test bodies and replay mains compile without optimisation and without the sanitizers'
# instrumentation: optimising or instrumenting their many assertions more than doubles the
# build, while what they check is the engine and the game, which keep both (their programs
# still link the sanitizers' run-time, so every allocation is watched). The compiler's own mark
# of an instrumented build is then missing in them: KORV3_SANITIZED_BUILD says it instead.
function(korv3_unoptimised_under_sanitizers target)
  if(KORV3_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=all)
    target_compile_definitions(${target} PRIVATE KORV3_SANITIZED_BUILD=1)
  endif()
endfunction()
# Under the sanitizers the test programs parse GoogleTest's header once, as a precompiled
# header made by one small target with the test bodies' flags and shared by every program,
# instead of once per source file.
function(korv3_gtest_precompiled target)
  if(KORV3_SANITIZE)
    if(NOT TARGET korv3_gtest_pch)
      file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/gtestPch.cpp"
           CONTENT "// GoogleTest's header, precompiled once for every test program.\n")
      add_library(korv3_gtest_pch OBJECT "${CMAKE_BINARY_DIR}/generated/gtestPch.cpp")
      target_link_libraries(korv3_gtest_pch PRIVATE korv3_testmain)
      korv3_unoptimised_under_sanitizers(korv3_gtest_pch)
      target_precompile_headers(korv3_gtest_pch PRIVATE <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} REUSE_FROM korv3_gtest_pch)
  endif()
endfunction()

# Each test program compiles its sources a few at a time as one translation unit (a unity
# build): the engine's and GoogleTest's headers are then parsed and their templates instantiated
# once per batch instead of once per file. The batch is small enough that the larger programs
# still compile on every core. Names a test file keeps to itself (anonymous namespaces, static
# functions, fixtures) must therefore differ between the files of one program; a source that
# cannot share its translation unit is marked SKIP_UNITY_BUILD_INCLUSION.
set(KORV3_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per unity translation unit (0: one per program)")
option(KORV3_TEST_UNITY "Compile the test programs as unity translation units" ON)
function(korv3_test_unity target)
  if(KORV3_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORV3_TEST_UNITY_BATCH})
  endif()
endfunction()

file(GLOB_RECURSE test_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/engine/*" "${CMAKE_SOURCE_DIR}/platform/*" "${CMAKE_SOURCE_DIR}/game/*" "${CMAKE_SOURCE_DIR}/tools/*" "${CMAKE_SOURCE_DIR}/lobbyreg/*")
list(FILTER test_dirs INCLUDE REGEX "/test$")
foreach(dir ${test_dirs})
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    continue()
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
  string(REGEX REPLACE "/test$" "" rel "${rel}")
  string(REGEX REPLACE "^engine/" "" rel "${rel}")
  string(REPLACE "/" "_" rel "${rel}")
  set(name "test_${rel}")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE korv3_testmain)
  target_compile_definitions(${name} PRIVATE KORV3_TEST_DIR="${dir}" KORV3_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  korv3_unoptimised_under_sanitizers(${name})
  korv3_gtest_precompiled(${name})
  korv3_test_unity(${name})
  # The program-driving scenarios carry the label play (ctest -L play); a case named DISABLED_
  # waits for a capability of the game and is listed by CTest as disabled. A scenario's own
  # limits are on the game's scripted clock (KORV3_EXIT_AFTER_FRAMES, the script's waits);
  # CTest's time limit only ends a hang, long enough for a scenario on a loaded machine.
  # A suite runs all its cases in one process: its time limit is that of a long case.
  if(name STREQUAL "test_game_integration")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "KORV3_BACKEND=headless" TIMEOUT 1200 LABELS play)
  else()
    korv3_add_gtest_suites(${name} TIMEOUT 600 PROPERTIES ENVIRONMENT "KORV3_BACKEND=headless")
  endif()
endforeach()

# The registration program's tests call it in-process and also run the program itself.
if(TARGET test_lobbyreg)
  target_link_libraries(test_lobbyreg PRIVATE korv3_lobbyreg)
  add_dependencies(test_lobbyreg lobbyreg)
  target_compile_definitions(test_lobbyreg PRIVATE KORV3_LOBBYREG_PROGRAM="$<TARGET_FILE:lobbyreg>")
  # The lobby launch over ENet starts the game itself, which needs the sample data set.
  add_dependencies(test_lobbyreg korv3 installer)
  foreach(data sample_data sample_images sample_rules sample_world sample_animations sample_sounds sample_force
               sample_weapons sample_movies sample_mission sample_mechs)
    if(TARGET ${data})
      add_dependencies(test_lobbyreg ${data})
    endif()
  endforeach()
  target_compile_definitions(test_lobbyreg PRIVATE KORV3_PROGRAM="$<TARGET_FILE:korv3>"
                                                   KORV3_INSTALLER="$<TARGET_FILE:installer>")
endif()

# The cut-scene tests render in the sample worlds of the run tree and read the movies the data
# build wrote there.
if(TARGET test_tools)
  foreach(data sample_rules sample_images sample_world sample_sounds sample_mission sample_mechs sample_movies)
    if(TARGET ${data})
      add_dependencies(test_tools ${data})
    endif()
  endforeach()
  target_compile_definitions(test_tools PRIVATE KORV3_RUN_DIR="${KORV3_RUN_DIR}")
endif()

# Fuzz targets replay their seed corpus as ordinary tests, so a crash found once stays fixed.
# One replay program holds every target: each target's entry point is renamed after it, and the
# program's first argument picks one. Linked once instead of once a target (each link carries the
# whole checked game), the test build is several gigabytes and a few minutes of two cores smaller.
file(GLOB fuzz_targets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fuzz/*.cpp")
list(FILTER fuzz_targets EXCLUDE REGEX "/(replayMain|fuzzOptions)\\.cpp$")
set(fuzz_table "// Made by cmake/tests.cmake: the fuzz targets the replay program holds.\n#include <cstddef>\n#include <cstdint>\n\n")
set(fuzz_rows "")
foreach(src ${fuzz_targets})
  get_filename_component(name "${src}" NAME_WE)
  set_property(SOURCE "${src}" APPEND PROPERTY COMPILE_DEFINITIONS "LLVMFuzzerTestOneInput=korv3FuzzEntry_${name}")
  string(APPEND fuzz_table "extern \"C\" int korv3FuzzEntry_${name}(const uint8_t* data, size_t size);\n")
  string(APPEND fuzz_rows "    {\"${name}\", korv3FuzzEntry_${name}},\n")
endforeach()
string(APPEND fuzz_table "\nstruct ReplayTarget {\n  const char* name;\n  int (*entry)(const uint8_t*, size_t);\n};\n"
       "extern const ReplayTarget kReplayTargets[] = {\n${fuzz_rows}    {nullptr, nullptr}};\n")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/replayTargets.cpp" CONTENT "${fuzz_table}")
add_executable(replay_fuzz "${CMAKE_SOURCE_DIR}/fuzz/replayMain.cpp" "${CMAKE_BINARY_DIR}/generated/replayTargets.cpp"
                           ${fuzz_targets})
korv3_unoptimised_under_sanitizers(replay_fuzz)
target_link_libraries(replay_fuzz PRIVATE korv3_game)
set_target_properties(replay_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
foreach(src ${fuzz_targets})
  get_filename_component(name "${src}" NAME_WE)
  add_test(NAME fuzz_replay_${name} COMMAND replay_fuzz ${name} "${CMAKE_SOURCE_DIR}/fuzz/corpus/${name}")
  # Per-user files (pilots, settings) go to a folder of the replay's own, never the user's.
  set(home "${CMAKE_BINARY_DIR}/replay-home/${name}")
  set_tests_properties(
    fuzz_replay_${name}
    PROPERTIES ENVIRONMENT "KORV3_BACKEND=headless;KORV3_HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config"
               TIMEOUT 300)
endforeach()

# The software rasteriser's pictures against Mesa's llvmpipe on a small scene (no timing).
if(OSMESA_FOUND)
  add_executable(render_vs_llvmpipe_check "${CMAKE_SOURCE_DIR}/bench/render_vs_llvmpipe.cpp")
  target_link_libraries(render_vs_llvmpipe_check PRIVATE korv3_game PkgConfig::OSMESA)
  set_target_properties(render_vs_llvmpipe_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME render_vs_llvmpipe_agreement COMMAND render_vs_llvmpipe_check --check)
  # Mesa's own allocations outlive the context; only ours are checked for leaks elsewhere. The
  # banded picture is drawn on three threads.
  set_tests_properties(render_vs_llvmpipe_agreement PROPERTIES ENVIRONMENT "KORV3_BACKEND=headless;ASAN_OPTIONS=detect_leaks=0" TIMEOUT 300
                                                               PROCESSORS 3)
else()
  message(STATUS "OSMesa not found: the llvmpipe agreement test is not built")
endif()

# The program driven by the sample input scripts, on a copy of the run tree.
if(TARGET test_game_integration)
  add_dependencies(test_game_integration korv3 installer lobbyreg)
  foreach(data sample_data sample_images sample_rules sample_world sample_animations sample_sounds sample_force
               sample_weapons sample_movies sample_mission sample_mechs)
    if(TARGET ${data})
      add_dependencies(test_game_integration ${data})
    endif()
  endforeach()
  target_compile_definitions(test_game_integration PRIVATE KORV3_PROGRAM="$<TARGET_FILE:korv3>"
                                                           KORV3_INSTALLER="$<TARGET_FILE:installer>"
                                                           KORV3_PLAY_ARTIFACTS="${CMAKE_BINARY_DIR}/play-artifacts"
                                                           KORV3_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                                           KORV3_RUN_DIR="${KORV3_RUN_DIR}")
endif()

# The game functions the program never references: the check reads the program's own link
# inputs (the three libraries and main's object) with nm and readelf.
if(TARGET test_game)
  add_dependencies(test_game korv3)
  # Set on the check's own source only, so that the other test sources keep their compile line.
  set_source_files_properties("${CMAKE_SOURCE_DIR}/game/test/unreferencedFunctions_test.cpp" PROPERTIES
    COMPILE_DEFINITIONS "KORV3_GAME_LIBRARY=\"$<TARGET_FILE:korv3_game>\";KORV3_ENGINE_LIBRARY=\"$<TARGET_FILE:korv3_engine>\";KORV3_PLATFORM_LIBRARY=\"$<TARGET_FILE:korv3_platform>\";KORV3_MAIN_OBJECTS=\"$<JOIN:$<TARGET_OBJECTS:korv3>, >\"")
endif()

# ---- the cores each test occupies ------------------------------------------------------------
# Every test program draws on one thread, and so do the programs its cases start
# (test_support/testMain.cpp sets KORV3_RENDER_THREADS=1 and, for OpenGL's llvmpipe, which then
# draws in the thread that calls it, LP_NUM_THREADS=0): CTest counts such a test as one of its
# processors. A test that draws on more threads or runs more programs at once is named here, by
# a regular expression of its CTest name, with the cores it occupies (CTest's PROCESSORS), so
# that `ctest -j N` never runs more drawing threads than N cores.
set(KORV3_TEST_PROCESSORS
    # The rasteriser's render workers, on up to 8 threads.
    "^(Bands|FormatsAndThreads/Scene|Threads/TexturedScene)\\.\\*$" 8
    # The sample world drawn on 1, 2, 3 and 8 threads.
    "^MechApp\\.\\*$" 8
    # Two programs of a network match, each drawing on one thread; the lobby's launches of the
    # game, the second joining the first.
    "^NetworkMatch\\." 2
    "^SessionFloods\\." 2
    "^LobbyLaunchEnet\\." 2
    # The program under an X server of its own, which takes each frame it shows.
    "^(Paths/)?PlayWindow" 2
    "^FrontEndPointer\\." 2)
set(processors_script "")
foreach(rule IN LISTS KORV3_TEST_PROCESSORS)
  string(APPEND processors_script "[==[${rule}]==] ")
endforeach()
# Run by CTest after every test has been listed (the suites' and the scenarios' listings set
# KORV3_SUITE_TESTS and test_game_integration_TESTS).
file(WRITE "${CMAKE_BINARY_DIR}/korv3_test_processors.cmake" "
set(rules ${processors_script})
foreach(test IN LISTS KORV3_SUITE_TESTS test_game_integration_TESTS)
  set(remaining \${rules})
  while(remaining)
    list(POP_FRONT remaining pattern count)
    if(test MATCHES \"\${pattern}\")
      set_tests_properties(\"\${test}\" PROPERTIES PROCESSORS \${count})
      break()
    endif()
  endwhile()
endforeach()
# The developer windows drawn over a software frame in llvmpipe's own context: at the program's
# end the leak checker's last scan, reading the driver's thread-local blocks as its threads wind
# down, faults inside the checker and fails a run whose tests passed. As for the rasteriser's
# agreement with llvmpipe, leaks are not checked there.
list(FIND KORV3_SUITE_TESTS \"DevUiSoftware.*\" devUiSoftware)
if(NOT devUiSoftware EQUAL -1)
  set_tests_properties(\"DevUiSoftware.*\" PROPERTIES ENVIRONMENT \"KORV3_BACKEND=headless;ASAN_OPTIONS=detect_leaks=0\")
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/korv3_test_processors.cmake")
