# Helpers every module and test folder uses, so each CMakeLists.txt stays a few lines.

include(${CMAKE_CURRENT_LIST_DIR}/lazy_library.cmake)

# tarvelo_module(<name> SOURCES ... [DEPS ...] [LAZY_DEPS ...]) -> static library
# tarvelo_<name>, with src/ on the include path (headers are included as
# "<module>/<file>.h"). Every module ends up in the one executable, which every
# process of the application runs: a heavy library that only some requests or
# commands use (libvips, cairo/pango, libcurl) goes under LAZY_DEPS as its
# pkg-config imported target, so it is loaded on its first call rather than at
# every start (see lazy_library.cmake for what such code may not do).
function(tarvelo_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LAZY_DEPS" ${ARGN})
  add_library(tarvelo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tarvelo_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tarvelo_${name} PUBLIC ${ARG_DEPS})
  tarvelo_lazy_link(tarvelo_${name} PUBLIC ${ARG_LAZY_DEPS})
  target_compile_definitions(tarvelo_${name} PUBLIC
    TARVELO_SOURCE_APP_DIR="${CMAKE_SOURCE_DIR}/app")
endfunction()

# The environment of every test: the build folder, and the source tree's
# application folder, so that the programs the tests start read no channel
# marker of the build (a test that wants a channel sets it).
set(TARVELO_TEST_ENVIRONMENT
  ENVIRONMENT "TARVELO_TEST_BUILD_DIR=${CMAKE_BINARY_DIR}"
  ENVIRONMENT_MODIFICATION "TARVELO_APP_DIR=set:${CMAKE_SOURCE_DIR}/app")

# tarvelo_test(<name> SOURCES ... [DEPS ...] [PROPERTIES ...]) -> a GoogleTest
# binary run by ctest; PROPERTIES are ctest properties of each of its tests.
# Tests find the shared data beside the checkout through TARVELO_SHARED_DIR
# (cmake/rule_files.cmake); a test that needs it and finds it absent skips
# itself with GTEST_SKIP (shared_data.h), which ctest reports as skipped
# (gtest_discover_tests gives every test the skip pattern).
function(tarvelo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TARVELO_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TARVELO_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARVELO_SHARED_DIR="${TARVELO_SHARED_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ${TARVELO_TEST_ENVIRONMENT} ${ARG_PROPERTIES})
endfunction()
