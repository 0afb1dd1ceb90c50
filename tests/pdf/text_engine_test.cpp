// The shaped-text store of a thread: bounded by its byte budget, and a
// rendering that outgrows it prints the same as one that does not.
#include "pdf/text_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/document.h"
#include "pdf/paragraph.h"
#include "pdf/pdf_tools.h"
#include "pdf/table.h"

namespace tarvelo::pdf {
namespace {

class TextEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::register_test_fonts(); }
  // The engine is per thread and outlives each test, so a budget lowered here is restored for the
  // next test that runs on this thread.
  void TearDown() override {
    TextEngine::for_this_thread().set_shape_budget(TextEngine::kDefaultShapeBudget);
  }
};

TEST_F(TextEngineTest, KeptShapesStayWithinTheBudget) {
  TextEngine& engine = TextEngine::for_this_thread();
  constexpr std::size_t kBudget = 64 * 1024;
  engine.set_shape_budget(kBudget);
  const FontInstance& font = engine.font(Face::regular, 8.2);
  // 5000 distinct strings go well past 64 KiB, so the store must drop entries as it goes; the
  // bound is checked after every insert.
  for (int i = 0; i < 5000; ++i) {
    engine.shaped(font, "Ūdens sūkņa apkope, rinda " + std::to_string(i));
    ASSERT_LE(engine.shaped_bytes(), kBudget);
  }
  // Between 50 and 1000 entries kept: eviction has happened, yet the budget still holds many
  // shapes.
  EXPECT_GT(engine.shaped_count(), 50u);
  EXPECT_LT(engine.shaped_count(), 1000u);

  // The most recent texts are kept: asking again shapes nothing new.
  std::size_t count = engine.shaped_count();
  std::vector<ShapedGlyph> fresh;
  // shape() fills a separate vector, which gives a reference result; the unchanged count below
  // shows that shaped() then found the stored entry.
  engine.shape(font, "Ūdens sūkņa apkope, rinda 4999", fresh);
  const auto& kept = engine.shaped(font, "Ūdens sūkņa apkope, rinda 4999");
  EXPECT_EQ(engine.shaped_count(), count);
  ASSERT_EQ(kept.size(), fresh.size());
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].id, fresh[i].id);

  // Lowering the budget drops the oldest at once; one entry always stays.
  engine.set_shape_budget(0);
  EXPECT_EQ(engine.shaped_count(), 1u);
}

TEST_F(TextEngineTest, ARenderingLargerThanTheBudgetPrintsTheSame) {
  Story story;
  ParagraphStyle normal;
  normal.font_size = 8.2;
  normal.leading = 11;
  TableSpec t;
  t.column_widths = {30, 300, 80};
  t.repeat_rows = 1;
  t.rows.push_back(
      {paragraph("Nr.", normal), paragraph("Apraksts", normal), paragraph("Summa", normal)});
  for (int i = 1; i <= 150; ++i) {
    t.rows.push_back({paragraph(std::to_string(i) + ".", normal),
                      paragraph("Ķieģeļu piegāde un izkraušana objektā Nr. " + std::to_string(i) +
                                    ", ieskaitot transportu līdz būvlaukumam un atpakaļ",
                                normal),
                      paragraph(std::to_string(i * 13) + ".25", normal)});
  }
  story.push_back(table(std::move(t)));

  // The story is rendered first with the default budget and then with a budget of 1, which forces
  // eviction on almost every shaping; both must print the same text.
  auto roomy = testing::render_to_file("roomy.pdf", DocumentSpec{}, story);
  TextEngine::for_this_thread().set_shape_budget(1);
  auto cramped = testing::render_to_file("cramped.pdf", DocumentSpec{}, story);
  // Only one entry remains, which shows the tiny budget was in force during the second rendering.
  EXPECT_EQ(TextEngine::for_this_thread().shaped_count(), 1u);
  auto expected = testing::page_texts(roomy);
  EXPECT_GT(expected.size(), 1u);
  EXPECT_EQ(testing::page_texts(cramped), expected);
}

}  // namespace
}  // namespace tarvelo::pdf
