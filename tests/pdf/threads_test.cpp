// Several threads rendering the same document at once give what one thread gives.
#include <gtest/gtest.h>

#include <thread>

#include "pdf/document.h"
#include "pdf/keep_together.h"
#include "pdf/markup.h"
#include "pdf/paragraph.h"
#include "pdf/pdf_tools.h"
#include "pdf/table.h"

namespace tarvelo::pdf {
namespace {

// Builds the story anew on each call: a heading line, a 300-row table with a repeated header, and
// a kept-together pair, which together span several pages.
Story sample() {
  ParagraphStyle normal;
  normal.font_size = 8.2;
  normal.leading = 11;
  ParagraphStyle bold = normal;
  bold.font = std::string(kFontBold);
  // escape_text keeps "<&>" from being read as markup.
  Story story{paragraph("<b>Rēķins</b> Nr. " + escape_text("REK-2024/001 <&>"), normal)};
  TableSpec t;
  t.column_widths = {40, 250, 80};
  t.repeat_rows = 1;
  t.rows.push_back({paragraph("Nr.", bold), paragraph("Apraksts", bold), paragraph("Summa", bold)});
  for (int i = 1; i <= 300; ++i) {
    t.rows.push_back({paragraph(std::to_string(i) + ".", normal),
                      paragraph("Ūdens sūkņa apkope ķēdē " + std::to_string(i), normal),
                      paragraph(std::to_string(i * 7) + ".50", normal)});
  }
  t.style.grid(CellRange::all(), 0.25, kBlack);
  story.push_back(table(std::move(t)));
  story.push_back(keep_together({paragraph("Paraksts", bold), paragraph("Datums", normal)}));
  return story;
}

TEST(ThreadsTest, ConcurrentRenderingsMatchASingleOne) {
  testing::register_test_fonts();
  auto dir = testing::test_dir();
  DocumentSpec spec;
  spec.info.title = "Paraugs";
  const Story shared = sample();
  // The single-thread reference is rendered before any thread starts.
  RenderedPdf single = render_pdf(spec, shared);
  write_pdf(dir / "single.pdf", spec, shared);
  auto expected = testing::page_texts(dir / "single.pdf");

  constexpr int kThreads = 6;
  constexpr int kRounds = 3;
  std::vector<std::thread> threads;
  // Each thread appends only to its own vector, so the threads need no lock.
  std::vector<std::vector<int>> counts(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value and everything else by reference; all of it outlives the join below.
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Half the threads share one story, the others build their own.
        Story own = t % 2 == 0 ? shared : sample();
        // File names carry the thread and the round, so no two renderings write the same file.
        auto file = dir / ("t" + std::to_string(t) + "_" + std::to_string(r) + ".pdf");
        counts[t].push_back(write_pdf(file, spec, own));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      // Each rendering must match the reference both in page count and in the text of every page.
      EXPECT_EQ(counts[t][r], single.page_count);
      auto file = dir / ("t" + std::to_string(t) + "_" + std::to_string(r) + ".pdf");
      EXPECT_EQ(testing::page_texts(file), expected) << file;
    }
  }
}

}  // namespace
}  // namespace tarvelo::pdf
