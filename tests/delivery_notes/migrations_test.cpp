// The quantity step of the schema history refuses non-positive lines and
// changes nothing; on clean data it adds the check.
#include "delivery_notes/migrations.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "delivery_notes/delivery_note_db.h"

namespace tarvelo::delivery_notes {
namespace {

class DeliveryNoteMigrationsTest : public testing::DeliveryNoteDb {
 protected:
  // The fixture starts the schema at this delivery_notes migration, so the quantity check step is
  // still pending. migrate_rest then applies it along with every later step.
  DeliveryNoteMigrationsTest() {
    migrate_to_app_ = "delivery_notes";
    migrate_to_name_ = "0003_deliverynote_dn_cp_status_date_idx_and_more";
  }
  // Writes the stored integer directly, past the model. 2000 reads back as 2.000, so the column
  // holds thousandths.
  void set_quantity(std::int64_t line, std::int64_t minor) {
    db::connection().execute("UPDATE delivery_notes_deliverynoteline SET quantity = ? WHERE id = ?",
                             minor, line);
  }
  void migrate_rest() { db::MigrationRunner(db::connection(), registry_).migrate(); }
};

TEST_F(DeliveryNoteMigrationsTest, QuantityCheckRefusesNonPositiveLines) {
  DeliveryNote note = make_note("REK-250314/7");
  const std::int64_t line = lines_of_note(note.id).at(0).id;
  set_quantity(line, 0);
  // With one line at zero the step throws, its message counting one refused line, and the row is
  // left at 0.
  try {
    migrate_rest();
    ADD_FAILURE() << "migrated";
  } catch (const db::MigrationError& e) {
    EXPECT_NE(std::string(e.what()).find(nonpositive_line_quantity_refusal(1)), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(db::connection()
                .query_one("SELECT quantity FROM delivery_notes_deliverynoteline")
                ->get_int(0),
            0);

  set_quantity(line, 2000);
  migrate_rest();
  EXPECT_EQ(lines_of_note(note.id).at(0).quantity, testing::dec("2.000"));
  // Once the step has run, the schema itself refuses zero and negative quantities.
  EXPECT_ANY_THROW(set_quantity(line, 0));
  EXPECT_ANY_THROW(set_quantity(line, -1000));
}

}  // namespace
}  // namespace tarvelo::delivery_notes
