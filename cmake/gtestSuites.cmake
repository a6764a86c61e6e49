# One CTest test per GoogleTest suite: `<Suite>.*` runs the program once with
# --gtest_filter=<Suite>.*, so a program of many short cases starts once per suite instead of
# once per case (under the sanitizers a start costs a quarter of a second). The cases still
# run each in a fresh directory of their own (test_support/testMain.cpp), and a failing case
# names itself in the output CTest shows. A case named DISABLED_ is listed as a disabled test
# of its own, as gtest_discover_tests lists it.
#
# Like gtest_discover_tests(... DISCOVERY_MODE PRE_TEST), the program is asked for its cases
# when CTest starts, once per build of the program.
#
#   korv3_add_gtest_suites(<target> [TIMEOUT <s>] [PROPERTIES <name> <value> ...])

set(_KORV3_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(korv3_add_gtest_suites target)
  cmake_parse_arguments(arg "" "TIMEOUT" "PROPERTIES" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(tests_file "${base}_tests.cmake")
  set(props "${arg_PROPERTIES}")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${_KORV3_GTEST_SUITES_SCRIPT}\")\n"
    "    set(KORV3_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(KORV3_SUITES_OUT [==[${tests_file}]==])\n"
    "    set(KORV3_SUITES_TIMEOUT [==[${arg_TIMEOUT}]==])\n"
    "    set(KORV3_SUITES_PROPERTIES [==[${props}]==])\n"
    "    include([==[${_KORV3_GTEST_SUITES_SCRIPT}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# ---- at CTest's start: list the program's cases and write one test per suite ----------------
if(DEFINED KORV3_SUITES_PROGRAM)
  # Quotes a value for the generated file.
  function(_korv3_quote out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    string(REPLACE ";" "\\;" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
  endfunction()

  execute_process(COMMAND "${KORV3_SUITES_PROGRAM}" --gtest_list_tests
                  TIMEOUT 60
                  RESULT_VARIABLE rc
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${KORV3_SUITES_PROGRAM} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
  endif()

  # The listing: "Suite." lines, each followed by "  Case" lines; parameterised and typed
  # ones carry a "  # GetParam() = ..." remark after the name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(disabled "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      set(name "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_" OR name MATCHES "^DISABLED_")
        list(APPEND disabled "${suite}.${name}")
      endif()
    endif()
  endforeach()

  _korv3_quote(program "${KORV3_SUITES_PROGRAM}")
  set(extra "")
  set(props ${KORV3_SUITES_PROPERTIES})
  while(props)
    list(POP_FRONT props pname pvalue)
    _korv3_quote(pvalue "${pvalue}")
    string(APPEND extra " ${pname} ${pvalue}")
  endwhile()
  if(NOT KORV3_SUITES_TIMEOUT STREQUAL "")
    string(APPEND extra " TIMEOUT ${KORV3_SUITES_TIMEOUT}")
  endif()

  set(out "")
  list(REMOVE_DUPLICATES suites)
  foreach(suite IN LISTS suites)
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    _korv3_quote(name "${suite}.*")
    string(APPEND out "add_test(${name} ${program} \"--gtest_filter=${suite}.*\")\n")
    string(APPEND out "set_tests_properties(${name} PROPERTIES${extra})\n")
    # The names, for the properties set after every test is listed (cmake/tests.cmake).
    string(APPEND out "list(APPEND KORV3_SUITE_TESTS ${name})\n")
  endforeach()
  foreach(case IN LISTS disabled)
    _korv3_quote(name "${case}")
    string(APPEND out "add_test(${name} ${program} \"--gtest_filter=${case}\" --gtest_also_run_disabled_tests)\n")
    string(APPEND out "set_tests_properties(${name} PROPERTIES${extra} DISABLED TRUE)\n")
  endforeach()
  file(WRITE "${KORV3_SUITES_OUT}" "${out}")
endif()
