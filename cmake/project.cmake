# Shared build settings and the helpers every folder uses.

add_library(dm_warnings INTERFACE)
target_compile_options(dm_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
# GCC 12 reports string concatenations inlined at -O3 as overlapping copies (GCC bug 105329).
target_compile_options(dm_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(DM_WERROR)
  target_compile_options(dm_warnings INTERFACE -Werror)
endif()

if(DM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument every library for coverage, so libFuzzer can steer into the code under
# test and not only the target's own file.
if(DM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/build_paths.cmake)

set(DM_TEST_ENV "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# dm_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(dm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE dm_warnings ${A_PRIVATE_DEPS})
endfunction()

# dm_test(name SOURCES ... [DEPS ...] [ENV ...]): one GoogleTest program under CTest.
function(dm_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main dm_warnings)
  dm_build_paths(${name} DM_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${DM_TEST_ENV};${A_ENV}")
endfunction()

# dm_window_test(target [TIMEOUT s] [ENV ...]): runs a built test program in a real window under an
# Xvfb server of its own (cmake/xvfb_run.sh) with software OpenGL and no sound device, one CTest
# entry per test case (target.Suite.Case, found by listing the program after each build), so
# `ctest -j` spreads a program's cases over the machine; TIMEOUT is each case's. The server picks a
# free display itself, so window tests run side by side; each counts as two processors to CTest,
# since the software renderer draws on several threads, and starts ahead of the unit tests (COST)
# in a fresh build tree, where CTest has no times of its own yet. `ctest -L window` picks them.
# The environment goes in front of the command, not into a test property: the case list's
# properties cannot carry a list. No leak check: SDL's D-Bus connection and the dlopened Mesa
# driver keep allocations to the end; our own code is leak-checked by the unit tests.
include(GoogleTest)
function(dm_window_test target)
  cmake_parse_arguments(A "" "TIMEOUT" "ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(env ${DM_TEST_ENV} ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ${A_ENV})
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;${env};${PROJECT_SOURCE_DIR}/cmake/xvfb_run.sh")
  gtest_discover_tests(${target} TEST_PREFIX "${target}." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${A_TIMEOUT} PROCESSORS 2 COST 100 LABELS window)
endfunction()

# dm_fuzz(name SOURCES ... [DEPS ...]): a libFuzzer target, built only in the fuzz preset.
# scripts/test runs every target in <build>/fuzzers for a bounded time.
function(dm_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT DM_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} dm_warnings)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()

# dm_bench(name SOURCES ... [DEPS ...]): a benchmark program that prints figures.
function(dm_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark dm_warnings)
  dm_build_paths(${name} DM_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# g++ 12 at -O3 reports the strings inside a plugin built in place in an App::add_plugins call
# (DefaultPlugins{.window = {.title = ...}}) as maybe uninitialised on the temporary's clean-up
# path, a false positive that stays when add_plugins takes its plugins by reference; test
# programs that build window plugins inline use this.
function(dm_quiet_plugin_moves target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endfunction()
