# The open-source notices of the application folder (app/static/licenses/).
# The original notice texts are copied from the installed packages themselves
# (Debian copyright files, the npm packages' licence files, the rule files'
# licence), as each notice's `origin` in third_party/components.json names
# them; then the notices tool writes the five generated files. Both are build
# output, not kept in git. A text whose digest no longer matches the inventory
# stops the build; without the e-invoice rule files their component is left
# out of the notices, as it is out of the build.
set(TARVELO_LICENSES_DIR ${CMAKE_SOURCE_DIR}/app/static/licenses)
set(tarvelo_inventory_file ${CMAKE_SOURCE_DIR}/third_party/components.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarvelo_inventory_file})
file(READ ${tarvelo_inventory_file} tarvelo_inventory)
string(JSON tarvelo_component_count LENGTH "${tarvelo_inventory}" components)
set(tarvelo_notice_texts)
set(tarvelo_notices_flags)
math(EXPR tarvelo_last_component "${tarvelo_component_count} - 1")
foreach(component RANGE ${tarvelo_last_component})
  string(JSON notice_count LENGTH "${tarvelo_inventory}" components ${component} notices)
  if(notice_count EQUAL 0)
    continue()
  endif()
  math(EXPR last_notice "${notice_count} - 1")
  foreach(notice RANGE ${last_notice})
    string(JSON path GET "${tarvelo_inventory}" components ${component} notices ${notice} path)
    string(JSON origin GET "${tarvelo_inventory}" components ${component} notices ${notice} origin)
    set(from_rule_files OFF)
    if(origin MATCHES "^validation:(.*)$")
      set(origin ${TARVELO_VALIDATION_DIR}/${CMAKE_MATCH_1})
      set(from_rule_files ON)
    elseif(NOT IS_ABSOLUTE ${origin})
      set(origin ${CMAKE_SOURCE_DIR}/${origin})
    endif()
    if(EXISTS ${origin})
      configure_file(${origin} ${TARVELO_LICENSES_DIR}/${path} COPYONLY)
      list(APPEND tarvelo_notice_texts ${TARVELO_LICENSES_DIR}/${path})
    elseif(from_rule_files)
      # A build without the rule files carries none, so it owes their notice
      # nothing (rule_files.cmake has said they are missing).
      set(tarvelo_notices_flags --without-rule-files)
      file(REMOVE ${TARVELO_LICENSES_DIR}/${path})
    else()
      message(WARNING "Notice text ${origin} is missing (run scripts/install-deps); "
                      "the open-source notices cannot be generated")
    endif()
  endforeach()
endforeach()

add_executable(tarvelo_notices_tool src/notices_tool.cpp)
target_link_libraries(tarvelo_notices_tool PRIVATE tarvelo_core)
set(tarvelo_generated_notices
    ${TARVELO_LICENSES_DIR}/components.json ${TARVELO_LICENSES_DIR}/THIRD_PARTY_NOTICES.txt
    ${TARVELO_LICENSES_DIR}/third_party_source_manifest.json ${TARVELO_LICENSES_DIR}/SHA256SUMS
    ${TARVELO_LICENSES_DIR}/licenses_manifest.json)
add_custom_command(
  OUTPUT ${tarvelo_generated_notices}
  COMMAND tarvelo_notices_tool ${CMAKE_SOURCE_DIR} ${tarvelo_notices_flags}
  DEPENDS tarvelo_notices_tool ${tarvelo_inventory_file}
          ${CMAKE_SOURCE_DIR}/third_party/third_party_source_manifest.json ${tarvelo_notice_texts}
  COMMENT "Generating the open-source notices in app/static/licenses")
add_custom_target(tarvelo_third_party_notices ALL DEPENDS ${tarvelo_generated_notices})
