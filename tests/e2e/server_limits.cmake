# The real server under hostile input: bounded memory, slow clients, anonymous
# load, password hashing and the data home's permissions.
tarvelo_test(server_limits_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_limits_test.cpp
  DEPS PkgConfig::TARVELO_E2E_HTTPLIB Threads::Threads)
add_dependencies(server_limits_e2e_test tarvelo)

# Input at the edge of what the pages take: the longest note's PDF, a
# 1,000-line invoice, parallel logo uploads, a login flood, PUT on a form.
tarvelo_test(safe_input_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safe_input_test.cpp
  DEPS PkgConfig::TARVELO_E2E_HTTPLIB Threads::Threads)
add_dependencies(safe_input_e2e_test tarvelo)
