# Writes the helper scripts into a C++ source as raw string literals, so the
# program carries their exact texts. Run with -DOUT=<file> -DSH=<file> -DPS1=<file>.
file(READ ${SH} sh_text)
file(READ ${PS1} ps1_text)
file(WRITE ${OUT}.tmp
"// Generated from src/updater/helper/ by embed_scripts.cmake; do not edit.
#include \"updater/helper_scripts.h\"

namespace tarvelo::updater {

std::string_view posix_helper_script_text() {
  return R\"TARVELO_HELPER(${sh_text})TARVELO_HELPER\";
}

std::string_view windows_helper_script_text() {
  return R\"TARVELO_HELPER(${ps1_text})TARVELO_HELPER\";
}

}  // namespace tarvelo::updater
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
