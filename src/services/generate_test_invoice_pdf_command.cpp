// `tarvelo --manage generate_test_invoice_pdf`.
#include "services/generate_test_invoice_pdf_command.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "core/settings.h"
#include "framework/command_style.h"
#include "invoices/pdf_style/pdf_errors.h"
#include "invoices/pdf_style/pdf_fonts.h"
#include "pdf/pdf.h"

namespace tarvelo::services {

// Fonts are registered before the styles below name kFontBold and kFontRegular, and the folder
// with any missing parents exists before the file is written; the fixed file name means each run
// writes the same path.
std::filesystem::path write_unicode_font_test_pdf(const std::filesystem::path& folder) {
  invoices::register_fonts();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "unicode-font-test.pdf";

  pdf::ParagraphStyle title;
  title.name = "UnicodeTestTitle";
  title.font = std::string(pdf::kFontBold);
  title.font_size = 16;
  title.leading = 20;
  pdf::ParagraphStyle normal;
  normal.name = "UnicodeTestNormal";
  normal.font = std::string(pdf::kFontRegular);
  normal.font_size = 12;
  normal.leading = 16;

  pdf::Story story;
  // Only the text is passed through escape_text, while the "<br/>" joins stay raw, so the
  // paragraph keeps its line breaks and the Latvian letters arrive as text.
  story.push_back(pdf::paragraph(pdf::escape_text("Latviešu simbolu tests"), title));
  story.push_back(pdf::spacer(12));
  story.push_back(pdf::paragraph(
      pdf::escape_text("Rēķins sagatavots elektroniski un ir derīgs bez paraksta.") + "<br/>" +
          pdf::escape_text(
              "Maksātājs, Nosūtītājs, Apmaksas kārtība, Pakalpojuma sniegšanas datums.") +
          "<br/>" + pdf::escape_text("ĀČĒĢĪĶĻŅŠŪŽ āčēģīķļņšūž"),
      normal));
  // Only the title is set on the spec; every other document setting keeps the default of
  // pdf::DocumentSpec.
  pdf::DocumentSpec spec;
  spec.info.title = "Unicode font test";
  pdf::write_pdf(file, spec, story);
  return file;
}

framework::Command generate_test_invoice_pdf_command() {
  // The setup lambda takes the CLI app but adds no options; it returns the action that runs when
  // the command is invoked.
  return {"generate_test_invoice_pdf", "Ģenerē testa PDF latviešu Unicode simbolu pārbaudei.",
          [](CLI::App&) {
            return [] {
              // UTF-8 output is switched on first so the Latvian success message prints intact.
              framework::use_utf8_output();
              std::filesystem::path file;
              try {
                file = write_unicode_font_test_pdf(core::settings().pdf_export_dir);
              } catch (const invoices::InvoicePdfValidationError& e) {
                throw framework::CommandError(e.what());
              }
              std::cout << framework::style_success("Testa PDF izveidots: " + file.string())
                        << std::endl;
              return 0;
            };
          }};
}

}  // namespace tarvelo::services
