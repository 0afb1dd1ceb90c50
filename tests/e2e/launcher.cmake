# The desktop launcher's window under a private Xvfb display: the real executable
# from start to close, and the script bridge as a page of a stand-in server sees it.
pkg_check_modules(TARVELO_X11 REQUIRED IMPORTED_TARGET x11)
# One web view at a time: each starts WebKit's own processes, which on a busy
# machine take long enough without company.
tarvelo_test(launcher_window_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_window_test.cpp
  DEPS tarvelo_launcher PkgConfig::TARVELO_X11
  PROPERTIES RESOURCE_LOCK tarvelo_web_view)
add_dependencies(launcher_window_e2e_test tarvelo)

tarvelo_test(launcher_bridge_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_bridge_test.cpp
  DEPS tarvelo_launcher
  PROPERTIES RESOURCE_LOCK tarvelo_web_view)
target_compile_definitions(launcher_bridge_e2e_test PRIVATE
  TARVELO_STAND_IN_CHILD="$<TARGET_FILE:launcher_stand_in_child>"
  TARVELO_WINDOW_MODULE="$<TARGET_FILE:tarvelo_window>")
add_dependencies(launcher_bridge_e2e_test launcher_stand_in_child)

# The real server's pages worked in the window's engine at a maximised
# window's size: the first run, the invoice form, a PDF download.
pkg_check_modules(TARVELO_XTST REQUIRED IMPORTED_TARGET xtst)
tarvelo_test(launcher_window_walk_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_window_walk_test.cpp
  DEPS tarvelo_launcher PkgConfig::TARVELO_X11 PkgConfig::TARVELO_XTST
  PROPERTIES RESOURCE_LOCK tarvelo_web_view)
target_compile_definitions(launcher_window_walk_e2e_test PRIVATE
  TARVELO_WINDOW_MODULE="$<TARGET_FILE:tarvelo_window>")
add_dependencies(launcher_window_walk_e2e_test tarvelo)

# The window trusts its server, not its port: the bridge opens only documents,
# and an impostor on the killed server's port gets no page and no bridge.
tarvelo_test(launcher_window_trust_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_window_trust_test.cpp
  DEPS tarvelo_launcher PkgConfig::TARVELO_X11
  PROPERTIES RESOURCE_LOCK tarvelo_web_view)
target_compile_definitions(launcher_window_trust_e2e_test PRIVATE
  TARVELO_WINDOW_MODULE="$<TARGET_FILE:tarvelo_window>")
add_dependencies(launcher_window_trust_e2e_test tarvelo)

# The window goes on when what it stands on changes: an opener that answers
# late is heard, and a restarted network process of WebKit costs no page.
tarvelo_test(launcher_window_recovery_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_window_recovery_test.cpp
  DEPS tarvelo_launcher PkgConfig::TARVELO_X11
  PROPERTIES RESOURCE_LOCK tarvelo_web_view)
target_compile_definitions(launcher_window_recovery_e2e_test PRIVATE
  TARVELO_WINDOW_MODULE="$<TARGET_FILE:tarvelo_window>")
add_dependencies(launcher_window_recovery_e2e_test tarvelo)
