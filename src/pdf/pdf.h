// The PDF layout layer: what a document renderer includes.
//
// A document is a Story (a list of blocks) rendered onto A4 pages by
// render_pdf()/write_pdf() (document.h) with margins, a per-page hook and
// document properties. Blocks: paragraph() of markup in a ParagraphStyle
// (paragraph.h, markup.h for escape_text()), spacer(), image() of PNG or
// JPEG (image.h), table() with spans, rules, backgrounds and repeated header
// rows (table.h, table_style.h), drawing() with bar and ring charts
// (drawing.h, charts.h) and keep_together(). The two fonts are registered
// once per process (fonts.h); errors are PdfError and its kinds (errors.h).
#pragma once

#include "pdf/align.h"
#include "pdf/block.h"
#include "pdf/charts.h"
#include "pdf/color.h"
#include "pdf/document.h"
#include "pdf/drawing.h"
#include "pdf/errors.h"
#include "pdf/fonts.h"
#include "pdf/image.h"
#include "pdf/keep_together.h"
#include "pdf/markup.h"
#include "pdf/paragraph.h"
#include "pdf/paragraph_style.h"
#include "pdf/spacer.h"
#include "pdf/table.h"
#include "pdf/table_style.h"
#include "pdf/units.h"
