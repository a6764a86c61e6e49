# ThreadSanitizer checks of the threads the program runs: each tsan/<name>.cpp is built with
# the sources it names below, with -fsanitize=thread instead of the build's sanitizers, and
# run as a test.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=thread")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=thread")
check_cxx_source_compiles("int main() { return 0; }" KORV3_HAVE_TSAN)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(KORV3_HAVE_TSAN)
  add_executable(tsan_loaderHandoff "${CMAKE_SOURCE_DIR}/tsan/loaderHandoff.cpp"
                                    "${CMAKE_SOURCE_DIR}/platform/core/thread.cpp"
                                    "${CMAKE_SOURCE_DIR}/game/common/briefingLoad.cpp")
  # Not the directory's address and undefined-behaviour sanitizers: they cannot share a program
  # with the thread sanitizer.
  set_property(TARGET tsan_loaderHandoff PROPERTY COMPILE_OPTIONS -fsanitize=thread -g -O1)
  set_property(TARGET tsan_loaderHandoff PROPERTY LINK_OPTIONS -fsanitize=thread)
  target_include_directories(tsan_loaderHandoff PRIVATE "${CMAKE_SOURCE_DIR}/platform" "${CMAKE_SOURCE_DIR}/game")
  target_link_libraries(tsan_loaderHandoff PRIVATE Threads::Threads)
  set_target_properties(tsan_loaderHandoff PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME tsan_loaderHandoff COMMAND tsan_loaderHandoff)
  set_tests_properties(tsan_loaderHandoff PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1" TIMEOUT 120)
else()
  message(STATUS "The compiler has no ThreadSanitizer: the thread checks are not built")
endif()
