// Small stylesheets for the XSLT tests: a body inside the XSLT 2.0 element
// (with the xs and f prefixes), written to a test folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "test_dirs.h"

namespace tarvelo::xml::testing {

inline void write_stylesheet(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "<xsl:stylesheet version='2.0' "
                         "xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                         "xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:f='urn:f'>"
                      << body << "</xsl:stylesheet>";
}

// `<test folder>/<name>/sheet.xslt` with `body`.
inline std::filesystem::path stylesheet(const std::string& name, const std::string& body) {
  const std::filesystem::path path = tarvelo::testing::fresh_test_dir(name) / "sheet.xslt";
  write_stylesheet(path, body);
  return path;
}

// A function that never returns, called by the root template.
inline const std::string kSpinningBody =
    "<xsl:function name='f:spin' as='xs:integer'><xsl:param name='n' as='xs:integer'/>"
    "<xsl:sequence select='if ($n lt 0) then $n else f:spin($n + 1)'/></xsl:function>"
    "<xsl:template match='/'><out><xsl:value-of select='f:spin(0)'/></out></xsl:template>";

}  // namespace tarvelo::xml::testing
