// tarvelo_invoice_previews <folder> <fonts folder>: writes the layout preview
// pictures; run by the build.
#include <cstdio>
#include <exception>

#include "invoices/pdf/pdf_previews.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <output folder> <fonts folder>\n", argv[0]);
    return 2;
  }
  try {
    tarvelo::invoices::write_invoice_layout_previews(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "invoice previews failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
