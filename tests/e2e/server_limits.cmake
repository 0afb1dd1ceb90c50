# The real server under hostile input: bounded memory, slow clients, anonymous
# load, password hashing and the data home's permissions.
tarvelo_test(server_limits_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_limits_test.cpp
  DEPS PkgConfig::TARVELO_E2E_HTTPLIB Threads::Threads)
add_dependencies(server_limits_e2e_test tarvelo)
