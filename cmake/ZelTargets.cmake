# Helpers that keep the per-folder CMake files short.

# How much slower than a quiet machine the suite may run: CTest's per-test timeouts are
# multiplied by it here, and the tests' own waits by the same number from the environment
# variable ZEL_TEST_TIMESCALE (tools/test.sh sets both).
set(ZEL_TEST_TIMESCALE 1 CACHE STRING "Factor on every test time limit (CTest's and the tests' own waits)")

# zel_add_qtest(<name> LABEL <layer> SOURCES <files...> LIBS <targets...> [SCENE] [TIMEOUT <s>]
#               [RUNS <suffix> <arguments> ...])
# A Qt Test executable registered with CTest. Non-scene tests run on the offscreen platform.
# TIMEOUT is the limit on a quiet machine, in seconds (300 when not given). RUNS registers the
# executable once per pair instead, as <name>_<suffix> with its arguments (one ;-free string,
# such as "function:row"): for rows that each need a process of their own.
function(zel_add_qtest name)
  cmake_parse_arguments(T "SCENE" "LABEL;TIMEOUT" "SOURCES;LIBS;RUNS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test zel_test_common zel_test_process ${T_LIBS})
  # The tests run on the console's allocator (nothing more in a glibc or sanitizer build); a
  # layer's tests built without the console's folder run on glibc's.
  if(TARGET ambrix_allocator)
    target_link_libraries(${name} PRIVATE ambrix_allocator)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${ZEL_TEST_TIMESCALE}")
  if(NOT T_RUNS)
    _zel_register_qtest(${name} ${name} "${T_SCENE}" "${T_LABEL}" ${T_TIMEOUT})
    return()
  endif()
  while(T_RUNS)
    list(POP_FRONT T_RUNS suffix arguments)
    _zel_register_qtest(${name}_${suffix} ${name} "${T_SCENE}" "${T_LABEL}" ${T_TIMEOUT} "${arguments}")
  endwhile()
endfunction()

function(_zel_register_qtest test target scene label timeout)
  if(scene)
    add_test(NAME ${test} COMMAND xvfb-run -a $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  else()
    add_test(NAME ${test} COMMAND ${target} ${ARGN})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${test} PROPERTIES LABELS "${label}" TIMEOUT ${timeout})
endfunction()

# zel_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target with two CTest entries: one replays the committed corpus in
# fuzz/corpus/<name>, the other fuzzes for a short bounded time on a scratch copy. Each takes
# the address sanitizer's defaults of fuzz/sanitizerdefaults.cpp and the leak checker's of the
# test executables (tests/common/sanitizeroptions.cpp).
set(ZEL_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs in the test suite")
function(zel_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/sanitizerdefaults.cpp
                         ${PROJECT_SOURCE_DIR}/tests/common/sanitizeroptions.cpp)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${name})
  add_test(NAME ${name}_replay COMMAND ${name} -runs=0 ${corpus})
  add_test(NAME ${name}_run
           COMMAND ${name} -max_total_time=${ZEL_FUZZ_SECONDS} -rss_limit_mb=1024
                   -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${work} ${corpus})
  file(MAKE_DIRECTORY ${work})
  set_tests_properties(${name}_replay ${name}_run PROPERTIES LABELS "fuzz"
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# zel_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(zel_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()
