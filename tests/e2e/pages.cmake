# The real server on loopback checked from outside, and the browser walk.
pkg_check_modules(TARVELO_E2E_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
tarvelo_test(server_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_test.cpp
  DEPS PkgConfig::TARVELO_E2E_HTTPLIB Threads::Threads)
add_dependencies(server_e2e_test tarvelo)

# Headless Chromium through playwright-core walks the first run, the recovery
# code, logout, login and the settings page; screenshots are kept in
# <build>/test-artifacts/.
find_program(TARVELO_NODE node)
if(TARVELO_NODE AND EXISTS ${CMAKE_SOURCE_DIR}/node_modules/playwright-core AND EXISTS /usr/bin/chromium)
  add_test(NAME browser_e2e_test
    COMMAND ${TARVELO_NODE} ${CMAKE_CURRENT_LIST_DIR}/browser_test.mjs ${CMAKE_BINARY_DIR})
  set_tests_properties(browser_e2e_test PROPERTIES TIMEOUT 300 ${TARVELO_TEST_ENVIRONMENT})
  # The company and client pages: company with a logo, a client deactivated
  # and restored; screenshots in <build>/test-artifacts/master-data/.
  add_test(NAME master_data_browser_e2e_test
    COMMAND ${TARVELO_NODE} ${CMAKE_CURRENT_LIST_DIR}/master_data_browser_test.mjs ${CMAKE_BINARY_DIR})
  set_tests_properties(master_data_browser_e2e_test PROPERTIES TIMEOUT 300 ${TARVELO_TEST_ENVIRONMENT})
  # The invoice pages: an invoice of two lines with the page script's live
  # totals, the list and its search, the PDF download; screenshots in
  # <build>/test-artifacts/invoices/.
  add_test(NAME invoice_browser_e2e_test
    COMMAND ${TARVELO_NODE} ${CMAKE_CURRENT_LIST_DIR}/invoice_browser_test.mjs ${CMAKE_BINARY_DIR}
            ${TARVELO_SHARED_DIR})
  # It exports against the rule files: without them it reports itself skipped.
  set_tests_properties(invoice_browser_e2e_test PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ${TARVELO_TEST_ENVIRONMENT})
  # Opening pages sends nothing a click did not: a dev build's delete
  # confirmation keeps the user, a commercial login page stays quiet;
  # screenshots in <build>/test-artifacts/background-requests/.
  add_test(NAME background_requests_browser_e2e_test
    COMMAND ${TARVELO_NODE} ${CMAKE_CURRENT_LIST_DIR}/background_requests_browser_test.mjs ${CMAKE_BINARY_DIR})
  set_tests_properties(background_requests_browser_e2e_test PROPERTIES TIMEOUT 300 ${TARVELO_TEST_ENVIRONMENT})
else()
  message(WARNING "node, playwright-core or chromium is missing; the browser test is not registered")
endif()
