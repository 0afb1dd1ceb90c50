# The install rules: `cmake --install <build> --prefix <stage>` stages the
# payload of a package (the executable, the application folder with its
# channel marker, and the rule files the channel allows), then the payload
# tool filters it and refuses a package that fails the final guard.
#
# Everything is staged in a private folder of the build tree first and only
# copied into the prefix once the payload tool passed it, so a refused install
# leaves the prefix as it was. A prefix that already holds files is refused
# before anything is staged. The first and the last rule switch the prefix
# that the rules between them install into.

add_executable(tarvelo_payload_tool src/payload_tool.cpp)
target_link_libraries(tarvelo_payload_tool PRIVATE tarvelo_core)

install(CODE "
  set(tarvelo_install_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  # A package is staged into an empty folder only: files already there (an
  # old database, a .env, an old template) would end up in it unseen.
  if(EXISTS \"\${tarvelo_install_prefix}\")
    file(GLOB tarvelo_present LIST_DIRECTORIES true \"\${tarvelo_install_prefix}/*\"
         \"\${tarvelo_install_prefix}/.*\")
    list(FILTER tarvelo_present EXCLUDE REGEX \"/\\\\.\\\\.?$\")
    if(tarvelo_present OR NOT IS_DIRECTORY \"\${tarvelo_install_prefix}\")
      message(FATAL_ERROR \"The install prefix \${tarvelo_install_prefix} already holds files; \"
              \"a package is staged only into an empty folder. Nothing was installed.\")
    endif()
  endif()
  string(RANDOM LENGTH 12 tarvelo_stage_id)
  set(CMAKE_INSTALL_PREFIX \"${CMAKE_BINARY_DIR}/.install-stage-\${tarvelo_stage_id}\")
  file(REMOVE_RECURSE \"\${CMAKE_INSTALL_PREFIX}\")")
install(TARGETS tarvelo RUNTIME DESTINATION .)
# The window module is loaded from beside the executable.
install(TARGETS tarvelo_window LIBRARY DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/tarvelo-xslt-worker.jar DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/app/templates ${CMAKE_SOURCE_DIR}/app/static
                  ${CMAKE_SOURCE_DIR}/app/passwords
        DESTINATION app)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/static DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/build_channel.json DESTINATION app)
# TARVELO_ALLOW_LICENCE_REVIEW=1 at install time stages a commercial package
# while licence questions are still open (never for a release).
install(CODE "
  set(tarvelo_review_flag)
  if(\"\$ENV{TARVELO_ALLOW_LICENCE_REVIEW}\" STREQUAL \"1\")
    set(tarvelo_review_flag --allow-licence-review)
  endif()
  execute_process(
    COMMAND $<TARGET_FILE:tarvelo_payload_tool> ${CMAKE_SOURCE_DIR} ${TARVELO_VALIDATION_DIR}
            \${CMAKE_INSTALL_PREFIX} \${tarvelo_review_flag}
    RESULT_VARIABLE tarvelo_payload_status)
  if(NOT tarvelo_payload_status EQUAL 0)
    file(REMOVE_RECURSE \"\${CMAKE_INSTALL_PREFIX}\")
    message(FATAL_ERROR \"The package payload was refused; \${tarvelo_install_prefix} is unchanged\")
  endif()
  file(GLOB tarvelo_staged LIST_DIRECTORIES true \"\${CMAKE_INSTALL_PREFIX}/*\")
  file(MAKE_DIRECTORY \"\${tarvelo_install_prefix}\")
  file(COPY \${tarvelo_staged} DESTINATION \"\${tarvelo_install_prefix}\")
  file(REMOVE_RECURSE \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_PREFIX \"\${tarvelo_install_prefix}\")")
