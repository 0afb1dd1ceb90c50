# The data beside the checkout that is its publishers', not ours to commit:
# the e-invoice rule files (validation/) and the VIES service description
# (vies/). A build without the rule files still builds and runs: the levels
# they serve report "Nav konfigurēts", the tests that need them are skipped
# (saying why), and this file says once which levels lack them and where
# they go. TARVELO_REQUIRE_RULE_FILES=1 in the environment (CI) makes their
# absence an error instead.
cmake_path(SET tarvelo_beside_checkout NORMALIZE "${CMAKE_SOURCE_DIR}/../shared")
set(TARVELO_SHARED_DIR ${tarvelo_beside_checkout} CACHE PATH
    "The shared data beside the checkout (validation/, vies/)")

# The rule files of the repository's app/validation, else the shared copy:
# what a package carries, and what the build trains the XSLT worker's class
# archive on.
if(EXISTS ${CMAKE_SOURCE_DIR}/app/validation)
  set(tarvelo_default_validation ${CMAKE_SOURCE_DIR}/app/validation)
else()
  set(tarvelo_default_validation ${TARVELO_SHARED_DIR}/validation)
endif()
set(TARVELO_VALIDATION_DIR ${tarvelo_default_validation} CACHE PATH
    "The e-invoice rule files that a package carries")

# Each level and the rule file it starts from.
set(tarvelo_rule_levels
    "UBL 2.1 XSD=xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd"
    "EN16931=schematron/en16931/xslt/EN16931-UBL-validation.xslt"
    "Peppol BIS Billing 3.0 pre-check=schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch")
set(tarvelo_levels_without_rules)
foreach(entry IN LISTS tarvelo_rule_levels)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 level)
  list(GET entry 1 file)
  if(NOT EXISTS ${TARVELO_VALIDATION_DIR}/${file})
    list(APPEND tarvelo_levels_without_rules "${level} (${file})")
  endif()
endforeach()
set(TARVELO_HAVE_RULE_FILES ON)
if(tarvelo_levels_without_rules)
  set(TARVELO_HAVE_RULE_FILES OFF)
  list(JOIN tarvelo_levels_without_rules "\n  " tarvelo_missing_text)
  set(tarvelo_rule_files_text
      "The e-invoice rule files are not in ${TARVELO_VALIDATION_DIR}. These levels "
      "lack them and will report \"Nav konfigurēts\":\n  ${tarvelo_missing_text}\n"
      "The tests that need them are skipped. Put the rule files in "
      "${TARVELO_SHARED_DIR}/validation (beside the checkout) or in app/validation, "
      "or name their folder with -DTARVELO_VALIDATION_DIR=..., and configure again. "
      "scripts/install-deps does not fetch them: they are their publishers' data.")
  if("$ENV{TARVELO_REQUIRE_RULE_FILES}" STREQUAL "1")
    message(FATAL_ERROR ${tarvelo_rule_files_text})
  endif()
  message(WARNING ${tarvelo_rule_files_text})
endif()
if(NOT EXISTS ${TARVELO_SHARED_DIR}/vies/checkVatService.wsdl)
  set(tarvelo_vies_text
      "The VIES service description is not in ${TARVELO_SHARED_DIR}/vies/checkVatService.wsdl: "
      "the tests of the VAT-number check that need it are skipped.")
  if("$ENV{TARVELO_REQUIRE_RULE_FILES}" STREQUAL "1")
    message(FATAL_ERROR ${tarvelo_vies_text})
  endif()
  message(WARNING ${tarvelo_vies_text})
endif()
