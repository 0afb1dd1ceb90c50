# What the executable's processes map at start, and `make run` without a display.
tarvelo_test(startup_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  DEPS tarvelo_launcher)
add_dependencies(startup_e2e_test tarvelo)
