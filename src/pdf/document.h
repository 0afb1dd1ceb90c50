// Rendering a page flow into a PDF document.
//
// The document is a page size (A4 unless set), a page template for the first
// page and optionally one for the pages after it (margins and a page hook),
// and the document properties. Blocks are placed top to bottom in the frame
// the margins leave; a block that does not fit splits (paragraphs between
// lines, tables between rows) or moves to the next page. Content that cannot
// be placed even on an empty page is a LayoutError. A block is laid out at
// the frame width of the page it starts on and keeps that width when it
// continues on a page of another template.
//
// The page hook runs on every page before its content: it draws on a
// page-sized Drawing (points from the page's lower-left corner, y up), e.g. a
// page background or a footer with the page number.
//
// Thread safety: any number of threads may render at once, also the same
// Story; a rendering runs entirely on the calling thread, hooks included.
// Fonts must have been registered (register_fonts) before rendering.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pdf/block.h"
#include "pdf/drawing.h"
#include "pdf/units.h"

namespace tarvelo::pdf {

struct Margins {
  double left = mm(20);
  double right = mm(20);
  double top = mm(20);
  double bottom = mm(20);
};

struct PageInfo {
  int number = 1;  // from 1
  double width = kA4Width;
  double height = kA4Height;
  Margins margins;
};

using PageHook = std::function<void(const PageInfo& page, Drawing& canvas)>;

struct PageTemplate {
  Margins margins;
  PageHook on_page;  // may be empty
};

// Document properties; empty ones are left out.
struct DocumentInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  std::string creator;
};

struct DocumentSpec {
  double page_width = kA4Width;
  double page_height = kA4Height;
  PageTemplate first_page;
  std::optional<PageTemplate> later_pages;  // none: as the first page
  DocumentInfo info;
};

struct RenderedPdf {
  std::string bytes;
  int page_count = 0;
};

// Lays out `story` and returns the PDF. Throws PdfError (LayoutError,
// MarkupError, ImageError, ...) and whatever a page hook throws. The first
// call in a process raises the C allocator's trim threshold to 1 MB (the
// compression streams of every PDF would otherwise return their memory to
// the system and fault it back in), for the whole process.
RenderedPdf render_pdf(const DocumentSpec& spec, const Story& story);

// render_pdf() written to `file`: into a temporary file in the same folder,
// then renamed over `file`, so a reader never sees half a document and a
// failed rendering leaves an earlier file as it was. Returns the page count;
// throws PdfError when the file cannot be written, with the system error
// nested (a full disk is ENOSPC).
int write_pdf(const std::filesystem::path& file, const DocumentSpec& spec, const Story& story);

// The first page of the document drawn into a PNG picture `width_px` pixels
// wide (the page's shape kept, white behind), written atomically to `file`;
// later pages are not laid out. Throws PdfError.
void write_first_page_png(const std::filesystem::path& file, const DocumentSpec& spec,
                          const Story& story, int width_px);

}  // namespace tarvelo::pdf
