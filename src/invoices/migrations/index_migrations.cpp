// Indexes over what the number draw and the list search decide on.
#include "invoices/migrations/index_migrations.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/migrations/client_year_figure_migration.h"
#include "invoices/migrations/currency_figure_migration.h"
#include "invoices/migrations/draft_vat_mapping_migration.h"
#include "invoices/migrations/handed_out_repair_migration.h"
#include "invoices/migrations/line_figure_migration.h"
#include "invoices/migrations/line_vat_share_migration.h"
#include "invoices/migrations/party_copy_migration.h"
#include "invoices/migrations/unissued_parties_migration.h"
#include "invoices/migrations/untouched_lines_repair_migration.h"

namespace tarvelo::invoices {

namespace {

// The figure tables of 0032 and the steps its triggers share: a document is
// counted into the groups of its new values and out of those of its old ones
// (an update does both).
constexpr const char* kFigureTables = R"sql(
CREATE TABLE invoices_invoicefigure (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_type TEXT NOT NULL,
  issue_date TEXT NOT NULL,
  status TEXT NOT NULL,
  due_date TEXT NULL,
  document_count INTEGER NOT NULL,
  total INTEGER NOT NULL,
  xml_valid INTEGER NOT NULL,
  xml_invalid INTEGER NOT NULL
);
CREATE INDEX invoices_invoicefigure_key
  ON invoices_invoicefigure (document_type, issue_date, status, due_date);
CREATE TABLE invoices_invoiceclientfigure (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  client_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  document_count INTEGER NOT NULL,
  total INTEGER NOT NULL
);
CREATE INDEX invoices_invoiceclientfigure_key ON invoices_invoiceclientfigure (client_id, status);
INSERT INTO invoices_invoicefigure (document_type, issue_date, status, due_date, document_count,
                                    total, xml_valid, xml_invalid)
  SELECT document_type, issue_date, status, due_date, COUNT(*), SUM(total),
         SUM(xml_validation_status = 'valid'), SUM(xml_validation_status = 'invalid')
    FROM invoices_invoice GROUP BY document_type, issue_date, status, due_date;
INSERT INTO invoices_invoiceclientfigure (client_id, status, document_count, total)
  SELECT client_id, status, COUNT(*), SUM(total) FROM invoices_invoice
   WHERE document_type = 'invoice' GROUP BY client_id, status;
)sql";
constexpr const char* kCountNewIn = R"sql(
  INSERT INTO invoices_invoicefigure (document_type, issue_date, status, due_date, document_count,
                                      total, xml_valid, xml_invalid)
    SELECT new.document_type, new.issue_date, new.status, new.due_date, 0, 0, 0, 0
     WHERE NOT EXISTS (SELECT 1 FROM invoices_invoicefigure f
                        WHERE f.document_type = new.document_type AND f.issue_date = new.issue_date
                          AND f.status = new.status AND f.due_date IS new.due_date);
  UPDATE invoices_invoicefigure
     SET document_count = document_count + 1, total = total + new.total,
         xml_valid = xml_valid + (new.xml_validation_status = 'valid'),
         xml_invalid = xml_invalid + (new.xml_validation_status = 'invalid')
   WHERE document_type = new.document_type AND issue_date = new.issue_date
     AND status = new.status AND due_date IS new.due_date;
  INSERT INTO invoices_invoiceclientfigure (client_id, status, document_count, total)
    SELECT new.client_id, new.status, 0, 0
     WHERE new.document_type = 'invoice'
       AND NOT EXISTS (SELECT 1 FROM invoices_invoiceclientfigure f
                        WHERE f.client_id = new.client_id AND f.status = new.status);
  UPDATE invoices_invoiceclientfigure
     SET document_count = document_count + 1, total = total + new.total
   WHERE new.document_type = 'invoice' AND client_id = new.client_id AND status = new.status;
)sql";
constexpr const char* kCountOldOut = R"sql(
  UPDATE invoices_invoicefigure
     SET document_count = document_count - 1, total = total - old.total,
         xml_valid = xml_valid - (old.xml_validation_status = 'valid'),
         xml_invalid = xml_invalid - (old.xml_validation_status = 'invalid')
   WHERE document_type = old.document_type AND issue_date = old.issue_date
     AND status = old.status AND due_date IS old.due_date;
  DELETE FROM invoices_invoicefigure
   WHERE document_type = old.document_type AND issue_date = old.issue_date
     AND status = old.status AND due_date IS old.due_date AND document_count = 0;
  UPDATE invoices_invoiceclientfigure
     SET document_count = document_count - 1, total = total - old.total
   WHERE old.document_type = 'invoice' AND client_id = old.client_id AND status = old.status;
  DELETE FROM invoices_invoiceclientfigure
   WHERE client_id = old.client_id AND status = old.status AND document_count = 0;
)sql";
constexpr const char* kFigureUpdateTrigger = R"sql(
CREATE TRIGGER invoices_invoicefigure_update
  AFTER UPDATE OF document_type, issue_date, status, due_date, total, xml_validation_status,
                  client_id ON invoices_invoice
  WHEN old.document_type IS NOT new.document_type OR old.issue_date IS NOT new.issue_date
    OR old.status IS NOT new.status OR old.due_date IS NOT new.due_date
    OR old.total IS NOT new.total OR old.xml_validation_status IS NOT new.xml_validation_status
    OR old.client_id IS NOT new.client_id BEGIN
)sql";

// The sales report's kept sums of 0035: per month of the issue date,
// catalogue item (0 for a typed line), typed description ('' for an item),
// unit, VAT rate and whether the invoice is paid, the lines of final
// invoices that are neither drafts nor cancelled. A line counts while it and
// its invoice exist and the invoice qualifies; the invoice's steps count all
// its lines in or out, the line's steps that line alone.
constexpr const char* kLineFigureTable = R"sql(
CREATE TABLE invoices_invoicelinefigure (
  month TEXT NOT NULL,
  product_service_id INTEGER NOT NULL,
  description TEXT NOT NULL,
  unit TEXT NOT NULL,
  vat_rate INTEGER NOT NULL,
  paid INTEGER NOT NULL,
  line_count INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (month, product_service_id, description, unit, vat_rate, paid)
) WITHOUT ROWID;
INSERT INTO invoices_invoicelinefigure (month, product_service_id, description, unit, vat_rate,
                                        paid, line_count, quantity, amount)
  SELECT substr(i.issue_date, 1, 7), COALESCE(l.product_service_id, 0),
         CASE WHEN COALESCE(l.product_service_id, 0) = 0 THEN l.description ELSE '' END,
         l.unit, l.vat_rate, i.status = 'paid', COUNT(*), SUM(l.quantity), SUM(l.line_total)
    FROM invoices_invoiceline l JOIN invoices_invoice i ON i.id = l.invoice_id
   WHERE i.document_type = 'invoice' AND i.status NOT IN ('draft', 'cancelled')
   GROUP BY 1, 2, 3, 4, 5, 6;
)sql";
constexpr const char* kAddToLineFigure = R"sql(
  ON CONFLICT (month, product_service_id, description, unit, vat_rate, paid) DO UPDATE
     SET line_count = line_count + excluded.line_count, quantity = quantity + excluded.quantity,
         amount = amount + excluded.amount;
)sql";
// All lines of the invoice `new` in, all of `old` out.
constexpr const char* kInvoiceLinesIn = R"sql(
  INSERT INTO invoices_invoicelinefigure (month, product_service_id, description, unit, vat_rate,
                                          paid, line_count, quantity, amount)
    SELECT substr(new.issue_date, 1, 7), COALESCE(product_service_id, 0),
           CASE WHEN COALESCE(product_service_id, 0) = 0 THEN description ELSE '' END,
           unit, vat_rate, new.status = 'paid', COUNT(*), SUM(quantity), SUM(line_total)
      FROM invoices_invoiceline
     WHERE invoice_id = new.id AND new.document_type = 'invoice'
       AND new.status NOT IN ('draft', 'cancelled')
     GROUP BY 2, 3, 4, 5
)sql";
constexpr const char* kInvoiceLinesOut = R"sql(
  UPDATE invoices_invoicelinefigure
     SET line_count = line_count - x.n, quantity = quantity - x.q, amount = amount - x.a
    FROM (SELECT COALESCE(product_service_id, 0) AS ps,
                 CASE WHEN COALESCE(product_service_id, 0) = 0 THEN description ELSE '' END AS d,
                 unit AS u, vat_rate AS r, COUNT(*) AS n, SUM(quantity) AS q,
                 SUM(line_total) AS a
            FROM invoices_invoiceline WHERE invoice_id = old.id GROUP BY 1, 2, 3, 4) AS x
   WHERE old.document_type = 'invoice' AND old.status NOT IN ('draft', 'cancelled')
     AND month = substr(old.issue_date, 1, 7) AND product_service_id = x.ps
     AND description = x.d AND unit = x.u AND vat_rate = x.r AND paid = (old.status = 'paid');
  DELETE FROM invoices_invoicelinefigure
   WHERE month = substr(old.issue_date, 1, 7) AND line_count = 0;
)sql";
// The line `new` in, the line `old` out, while its invoice qualifies.
constexpr const char* kLineIn = R"sql(
  INSERT INTO invoices_invoicelinefigure (month, product_service_id, description, unit, vat_rate,
                                          paid, line_count, quantity, amount)
    SELECT substr(issue_date, 1, 7), COALESCE(new.product_service_id, 0),
           CASE WHEN COALESCE(new.product_service_id, 0) = 0 THEN new.description ELSE '' END,
           new.unit, new.vat_rate, status = 'paid', 1, new.quantity, new.line_total
      FROM invoices_invoice
     WHERE id = new.invoice_id AND document_type = 'invoice'
       AND status NOT IN ('draft', 'cancelled')
)sql";
constexpr const char* kLineOut = R"sql(
  UPDATE invoices_invoicelinefigure
     SET line_count = line_count - 1, quantity = quantity - old.quantity,
         amount = amount - old.line_total
    FROM (SELECT substr(issue_date, 1, 7) AS m, status = 'paid' AS p FROM invoices_invoice
           WHERE id = old.invoice_id AND document_type = 'invoice'
             AND status NOT IN ('draft', 'cancelled')) AS i
   WHERE month = i.m AND paid = i.p AND product_service_id = COALESCE(old.product_service_id, 0)
     AND description = CASE WHEN COALESCE(old.product_service_id, 0) = 0
                            THEN old.description ELSE '' END
     AND unit = old.unit AND vat_rate = old.vat_rate;
  DELETE FROM invoices_invoicelinefigure
   WHERE month IN (SELECT substr(issue_date, 1, 7) FROM invoices_invoice WHERE id = old.invoice_id)
     AND line_count = 0;
)sql";
constexpr const char* kLineFigureTriggers = R"sql(
CREATE TRIGGER invoices_invoicelinefigure_line_insert AFTER INSERT ON invoices_invoiceline BEGIN
{LINE_IN}END;
CREATE TRIGGER invoices_invoicelinefigure_line_delete AFTER DELETE ON invoices_invoiceline BEGIN
{LINE_OUT}END;
CREATE TRIGGER invoices_invoicelinefigure_line_update
  AFTER UPDATE OF invoice_id, product_service_id, description, unit, vat_rate, quantity,
                  line_total ON invoices_invoiceline
  WHEN old.invoice_id IS NOT new.invoice_id OR old.product_service_id IS NOT new.product_service_id
    OR old.description IS NOT new.description OR old.unit IS NOT new.unit
    OR old.vat_rate IS NOT new.vat_rate OR old.quantity IS NOT new.quantity
    OR old.line_total IS NOT new.line_total BEGIN
{LINE_OUT}{LINE_IN}END;
CREATE TRIGGER invoices_invoicelinefigure_insert AFTER INSERT ON invoices_invoice BEGIN
{INVOICE_IN}END;
CREATE TRIGGER invoices_invoicelinefigure_delete BEFORE DELETE ON invoices_invoice BEGIN
{INVOICE_OUT}END;
CREATE TRIGGER invoices_invoicelinefigure_update
  AFTER UPDATE OF document_type, status, issue_date ON invoices_invoice
  WHEN old.document_type IS NOT new.document_type OR old.status IS NOT new.status
    OR old.issue_date IS NOT new.issue_date BEGIN
{INVOICE_OUT}{INVOICE_IN}END;
)sql";

// `sql` with each mark replaced by its text.
std::string with_parts(std::string sql,
                       std::initializer_list<std::pair<std::string, std::string>> parts) {
  for (const auto& [mark, text] : parts)
    for (std::size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at))
      sql.replace(at, mark.size(), text);
  return sql;
}

std::string line_figure_migration() {
  return with_parts(std::string(kLineFigureTable) + kLineFigureTriggers,
                    {{"{LINE_IN}", std::string(kLineIn) + kAddToLineFigure},
                     {"{LINE_OUT}", kLineOut},
                     {"{INVOICE_IN}", std::string(kInvoiceLinesIn) + kAddToLineFigure},
                     {"{INVOICE_OUT}", kInvoiceLinesOut}});
}

// The year report's revenue per client of 0036: per month of the issue date
// and client, the final invoices that are neither drafts nor cancelled; a
// table without row ids, so a period's rows are read in key order alone.
constexpr const char* kClientMonthFigures = R"sql(
CREATE TABLE invoices_invoiceclientmonthfigure (
  month TEXT NOT NULL,
  client_id INTEGER NOT NULL,
  document_count INTEGER NOT NULL,
  total INTEGER NOT NULL,
  PRIMARY KEY (month, client_id)
) WITHOUT ROWID;
INSERT INTO invoices_invoiceclientmonthfigure (month, client_id, document_count, total)
  SELECT substr(issue_date, 1, 7), client_id, COUNT(*), SUM(total) FROM invoices_invoice
   WHERE document_type = 'invoice' AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2;
CREATE TRIGGER invoices_invoiceclientmonthfigure_insert AFTER INSERT ON invoices_invoice BEGIN
{IN}END;
CREATE TRIGGER invoices_invoiceclientmonthfigure_delete AFTER DELETE ON invoices_invoice BEGIN
{OUT}END;
CREATE TRIGGER invoices_invoiceclientmonthfigure_update
  AFTER UPDATE OF document_type, status, issue_date, client_id, total ON invoices_invoice
  WHEN old.document_type IS NOT new.document_type OR old.status IS NOT new.status
    OR old.issue_date IS NOT new.issue_date OR old.client_id IS NOT new.client_id
    OR old.total IS NOT new.total BEGIN
{OUT}{IN}END;
)sql";
constexpr const char* kClientMonthIn = R"sql(
  INSERT INTO invoices_invoiceclientmonthfigure (month, client_id, document_count, total)
    SELECT substr(new.issue_date, 1, 7), new.client_id, 1, new.total
     WHERE new.document_type = 'invoice' AND new.status NOT IN ('draft', 'cancelled')
  ON CONFLICT (month, client_id) DO UPDATE
     SET document_count = document_count + 1, total = total + excluded.total;
)sql";
constexpr const char* kClientMonthOut = R"sql(
  UPDATE invoices_invoiceclientmonthfigure
     SET document_count = document_count - 1, total = total - old.total
   WHERE old.document_type = 'invoice' AND old.status NOT IN ('draft', 'cancelled')
     AND month = substr(old.issue_date, 1, 7) AND client_id = old.client_id;
  DELETE FROM invoices_invoiceclientmonthfigure
   WHERE month = substr(old.issue_date, 1, 7) AND client_id = old.client_id
     AND document_count = 0;
)sql";

}  // namespace

void register_invoices_index_migrations(db::MigrationRegistry& registry) {
  // The date code and the sequence number of a whole final or advance number
  // (one or more characters other than '-', '-', six digits, '/', digits),
  // computed by SQLite from the stored number so they can never drift from
  // it, and indexed per company: the next number of a day is one lookup.
  // A sequence too large for 64 bits reads as the largest integer here; the
  // draw re-reads the number itself and skips it, as the number parser does.
  registry.add("invoices", "0030_invoice_number_date_code_sequence", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN number_date_code TEXT
  GENERATED ALWAYS AS (CASE
    WHEN instr(invoice_number, '-') > 1
     AND substr(invoice_number, instr(invoice_number, '-') + 1, 6)
         GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]'
     AND substr(invoice_number, instr(invoice_number, '-') + 7, 1) = '/'
     AND length(invoice_number) > instr(invoice_number, '-') + 7
     AND substr(invoice_number, instr(invoice_number, '-') + 8) NOT GLOB '*[^0-9]*'
    THEN substr(invoice_number, instr(invoice_number, '-') + 1, 6) END) VIRTUAL;
ALTER TABLE invoices_invoice ADD COLUMN number_sequence INTEGER
  GENERATED ALWAYS AS (CASE WHEN number_date_code IS NOT NULL
    THEN CAST(substr(invoice_number, instr(invoice_number, '-') + 8) AS INTEGER) END) VIRTUAL;
CREATE INDEX inv_number_draw_idx
  ON invoices_invoice (company_profile_id, number_date_code, number_sequence);
)sql");
  // The list search's number rule: a trigram index of every document's
  // case-folded number (row id = the document's id), so "the number contains
  // the text" is an index lookup. The triggers keep it in step with every
  // write of a document, whoever writes it; casefold() is the connection's
  // full Unicode case folding, the same the search folds its text with.
  registry.add("invoices", "0031_invoice_number_search", R"sql(
CREATE VIRTUAL TABLE invoices_invoicenumbersearch
  USING fts5(number, tokenize = 'trigram case_sensitive 1');
INSERT INTO invoices_invoicenumbersearch (rowid, number)
  SELECT id, casefold(invoice_number) FROM invoices_invoice;
CREATE TRIGGER invoices_invoicenumbersearch_insert AFTER INSERT ON invoices_invoice BEGIN
  INSERT INTO invoices_invoicenumbersearch (rowid, number)
    VALUES (new.id, casefold(new.invoice_number));
END;
CREATE TRIGGER invoices_invoicenumbersearch_update
  AFTER UPDATE OF id, invoice_number ON invoices_invoice
  WHEN old.id IS NOT new.id OR old.invoice_number IS NOT new.invoice_number BEGIN
  DELETE FROM invoices_invoicenumbersearch WHERE rowid = old.id;
  INSERT INTO invoices_invoicenumbersearch (rowid, number)
    VALUES (new.id, casefold(new.invoice_number));
END;
CREATE TRIGGER invoices_invoicenumbersearch_delete AFTER DELETE ON invoices_invoice BEGIN
  DELETE FROM invoices_invoicenumbersearch WHERE rowid = old.id;
END;
)sql");
  // The dashboard's sums, kept in step with every write of a document by
  // triggers: per type, issue date, status and due date (what its figures
  // and the year choice ask) and per final invoice's client and status (its
  // top customers). They grow with the days and the clients, not with the
  // documents, so the dashboard reads a few thousand rows, not every
  // document. A group that loses its last document is removed.
  registry.add("invoices", "0032_invoice_figures",
               std::string(kFigureTables) +
                   "CREATE TRIGGER invoices_invoicefigure_insert AFTER INSERT ON invoices_invoice "
                   "BEGIN\n" +
                   kCountNewIn +
                   "END;\n"
                   "CREATE TRIGGER invoices_invoicefigure_delete AFTER DELETE ON invoices_invoice "
                   "BEGIN\n" +
                   kCountOldOut + "END;\n" + kFigureUpdateTrigger + kCountOldOut + kCountNewIn +
                   "END;\n");
  // The open final invoices alone, for the overdue page (its count and its
  // order) and the dashboard's unpaid list: in a long history nearly every
  // invoice is paid, so these read the few open ones instead of every final
  // invoice. SQLite uses a partial index only for a query whose conditions
  // hold the index's own, so each WHERE below is written as its page writes
  // it; a page that changes its conditions changes its index with them.
  registry.add("invoices", "0033_open_invoice_indexes", R"sql(
CREATE INDEX inv_overdue_due_idx ON invoices_invoice (document_type, due_date, status)
  WHERE document_type = 'invoice' AND status NOT IN ('paid', 'cancelled');
CREATE INDEX inv_overdue_order_idx ON invoices_invoice (document_type, issue_date DESC,
  created_at DESC, id DESC, due_date, status)
  WHERE document_type = 'invoice' AND status NOT IN ('paid', 'cancelled');
CREATE INDEX inv_unpaid_due_idx ON invoices_invoice (document_type, COALESCE(due_date, issue_date),
  id, status, due_date)
  WHERE document_type = 'invoice' AND status NOT IN ('cancelled', 'credited', 'draft', 'paid');
)sql");
  // The year report's open invoices of a period, read whole from the index:
  // the paid ones come from the kept figures, so a busy year costs no more
  // than its few open invoices. The report's query repeats this condition.
  registry.add("invoices", "0034_open_report_invoice_index", R"sql(
CREATE INDEX inv_open_report_idx ON invoices_invoice (document_type, issue_date DESC,
  created_at DESC, id DESC, client_id, invoice_number, status, due_date, total)
  WHERE document_type = 'invoice' AND status NOT IN ('cancelled', 'credited', 'draft', 'paid');
)sql");
  // The sales report's sums per month and kind of line (see kLineFigureTable),
  // kept by triggers on the lines and on the invoices: a busy year is a few
  // hundred rows, not every line. The invoice's delete step runs before the
  // row goes, while its lines (deleted with it) are still there to count out.
  registry.add("invoices", "0035_invoice_line_figures", line_figure_migration());
  // The year report's top clients from sums per month and client, not from
  // every invoice of the period.
  registry.add(
      "invoices", "0036_invoice_client_month_figures",
      with_parts(kClientMonthFigures, {{"{IN}", kClientMonthIn}, {"{OUT}", kClientMonthOut}}));
  // The year report takes the open invoices of a period in groups from the
  // kept figures; those whose total is not above 0.00 it reads one by one
  // from this index (nearly always empty). Its query repeats the condition.
  registry.add("invoices", "0037_open_nonpositive_invoice_index", R"sql(
CREATE INDEX inv_open_nonpositive_idx ON invoices_invoice (document_type, issue_date)
  WHERE document_type = 'invoice' AND status NOT IN ('cancelled', 'credited', 'draft', 'paid')
    AND total <= 0;
)sql");
  // The overdue page's count and order indexes of 0033 with the payment time
  // among their columns, for queries that once asked paid_at IS NULL too
  // (the status alone now decides, invoices/unpaid_set.h; the indexes serve
  // the same queries without it).
  registry.add("invoices", "0038_overdue_indexes_with_payment_time", R"sql(
DROP INDEX inv_overdue_due_idx;
CREATE INDEX inv_overdue_due_idx ON invoices_invoice (document_type, due_date, status, paid_at)
  WHERE document_type = 'invoice' AND status NOT IN ('paid', 'cancelled');
DROP INDEX inv_overdue_order_idx;
CREATE INDEX inv_overdue_order_idx ON invoices_invoice (document_type, issue_date DESC,
  created_at DESC, id DESC, due_date, status, paid_at)
  WHERE document_type = 'invoice' AND status NOT IN ('paid', 'cancelled');
)sql");
  // The open invoices that carry a payment time all the same (nearly always
  // none), which the overdue page once left out of its count. No query reads
  // it since the status alone decides whether an invoice is unpaid
  // (invoices/unpaid_set.h); it stays, as every migration run stays.
  registry.add("invoices", "0039_open_invoice_payment_time_index", R"sql(
CREATE INDEX inv_open_paid_at_idx ON invoices_invoice (document_type, due_date)
  WHERE document_type = 'invoice' AND status NOT IN ('paid', 'cancelled')
    AND paid_at IS NOT NULL;
)sql");
  register_invoices_currency_figure_migrations(registry);
  register_invoices_draft_vat_mapping_migration(registry);
  // The year report's open invoices in a currency other than the company's
  // own, read one by one for what they still owe: nearly always none, where
  // the period's open invoices can be tens of thousands. Its query repeats
  // the condition.
  registry.add("invoices", "0044_open_other_currency_invoice_index", R"sql(
CREATE INDEX inv_open_other_currency_idx ON invoices_invoice (document_type, issue_date)
  WHERE document_type = 'invoice' AND status NOT IN ('cancelled', 'credited', 'draft', 'paid')
    AND currency <> 'EUR';
)sql");
  register_invoices_client_year_figure_migration(registry);
  register_invoices_line_vat_share_migration(registry);
  // Credits made before they kept their parties take their original's.
  db::Migration credit_parties;
  credit_parties.app = "invoices";
  credit_parties.name = "0047_credit_invoice_parties";
  credit_parties.run = copy_credit_parties_from_originals;
  registry.add(std::move(credit_parties));
  register_invoices_handed_out_repair_migration(registry);
  register_invoices_untouched_lines_repair_migration(registry);
  register_invoices_line_figure_migration(registry);
  register_invoices_unissued_parties_migration(registry);
  register_invoices_returned_line_figure_migration(registry);
}

const std::vector<std::string>& kept_figure_triggers() {
  static const std::vector<std::string> names = {"invoices_invoicenumbersearch_insert",
                                                 "invoices_invoicenumbersearch_update",
                                                 "invoices_invoicenumbersearch_delete",
                                                 "invoices_invoicefigure_insert",
                                                 "invoices_invoicefigure_delete",
                                                 "invoices_invoicefigure_update",
                                                 "invoices_invoicelinefigure_line_insert",
                                                 "invoices_invoicelinefigure_line_delete",
                                                 "invoices_invoicelinefigure_line_update",
                                                 "invoices_invoicelinefigure_insert",
                                                 "invoices_invoicelinefigure_delete",
                                                 "invoices_invoicelinefigure_update",
                                                 "invoices_invoiceclientmonthfigure_insert",
                                                 "invoices_invoiceclientmonthfigure_delete",
                                                 "invoices_invoiceclientmonthfigure_update",
                                                 "invoices_invoiceclientyearfigure_insert",
                                                 "invoices_invoiceclientyearfigure_delete",
                                                 "invoices_invoiceclientyearfigure_update"};
  return names;
}

void count_in_new_invoices(db::Connection& conn, std::int64_t last_id) {
  // Each group's sums are added to its row, or the row is made: the same
  // counts and sums as the triggers' steps, in one statement per table.
  conn.execute(
      "INSERT INTO invoices_invoicenumbersearch (rowid, number) "
      "SELECT id, casefold(invoice_number) FROM invoices_invoice WHERE id > ?",
      last_id);
  conn.execute(
      "UPDATE invoices_invoicefigure SET document_count = document_count + x.n, "
      "total = total + x.t, xml_valid = xml_valid + x.v, xml_invalid = xml_invalid + x.i "
      "FROM (SELECT document_type AS dt, issue_date AS d, status AS s, due_date AS due, "
      "currency AS cur, COUNT(*) AS n, SUM(total) AS t, SUM(xml_validation_status = 'valid') "
      "AS v, SUM(xml_validation_status = 'invalid') AS i FROM invoices_invoice WHERE id > ? "
      "GROUP BY 1, 2, 3, 4, 5) AS x "
      "WHERE document_type = x.dt AND issue_date = x.d AND status = x.s AND due_date IS x.due "
      "AND currency = x.cur",
      last_id);
  conn.execute(
      "INSERT INTO invoices_invoicefigure (document_type, issue_date, status, due_date, "
      "currency, document_count, total, xml_valid, xml_invalid) "
      "SELECT document_type, issue_date, status, due_date, currency, COUNT(*), SUM(total), "
      "SUM(xml_validation_status = 'valid'), SUM(xml_validation_status = 'invalid') "
      "FROM invoices_invoice i WHERE id > ? AND NOT EXISTS (SELECT 1 FROM "
      "invoices_invoicefigure f WHERE f.document_type = i.document_type "
      "AND f.issue_date = i.issue_date AND f.status = i.status AND f.due_date IS i.due_date "
      "AND f.currency = i.currency) "
      "GROUP BY 1, 2, 3, 4, 5",
      last_id);
  conn.execute(
      "UPDATE invoices_invoiceclientfigure SET document_count = document_count + x.n, "
      "total = total + x.t FROM (SELECT client_id AS c, status AS s, currency AS cur, "
      "COUNT(*) AS n, SUM(total) AS t FROM invoices_invoice WHERE id > ? "
      "AND document_type = 'invoice' GROUP BY 1, 2, 3) AS x "
      "WHERE client_id = x.c AND status = x.s AND currency = x.cur",
      last_id);
  conn.execute(
      "INSERT INTO invoices_invoiceclientfigure (client_id, status, currency, document_count, "
      "total) SELECT client_id, status, currency, COUNT(*), SUM(total) FROM invoices_invoice i "
      "WHERE id > ? AND document_type = 'invoice' AND NOT EXISTS (SELECT 1 FROM "
      "invoices_invoiceclientfigure f WHERE f.client_id = i.client_id AND f.status = i.status "
      "AND f.currency = i.currency) GROUP BY 1, 2, 3",
      last_id);
  conn.execute(
      "INSERT INTO invoices_invoiceclientmonthfigure (month, client_id, currency, "
      "document_count, total) "
      "SELECT substr(issue_date, 1, 7), client_id, currency, COUNT(*), SUM(total) "
      "FROM invoices_invoice WHERE id > ? AND document_type = 'invoice' "
      "AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3 "
      "ON CONFLICT (month, client_id, currency) DO UPDATE "
      "SET document_count = document_count + excluded.document_count, "
      "total = total + excluded.total",
      last_id);
  conn.execute(
      "INSERT INTO invoices_invoiceclientyearfigure (year, client_id, currency, "
      "document_count, total) "
      "SELECT substr(issue_date, 1, 4), client_id, currency, COUNT(*), SUM(total) "
      "FROM invoices_invoice WHERE id > ? AND document_type = 'invoice' "
      "AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3 "
      "ON CONFLICT (year, client_id, currency) DO UPDATE "
      "SET document_count = document_count + excluded.document_count, "
      "total = total + excluded.total",
      last_id);
  conn.execute(
      "INSERT INTO invoices_invoicelinefigure (month, currency, product_service_id, "
      "description, unit, vat_rate, paid, line_count, quantity, amount) "
      "SELECT substr(i.issue_date, 1, 7), i.currency, COALESCE(l.product_service_id, 0), "
      "CASE WHEN COALESCE(l.product_service_id, 0) = 0 THEN l.description ELSE '' END, "
      "l.unit, l.vat_rate, i.status = 'paid', COUNT(*), SUM(l.quantity), SUM(l.line_total) "
      "FROM invoices_invoiceline l JOIN invoices_invoice i ON i.id = l.invoice_id "
      "WHERE i.id > ? AND i.document_type = 'invoice' AND i.status NOT IN ('draft', 'cancelled') "
      "GROUP BY 1, 2, 3, 4, 5, 6, 7 "
      "ON CONFLICT (month, currency, product_service_id, description, unit, vat_rate, paid) "
      "DO UPDATE SET line_count = line_count + excluded.line_count, "
      "quantity = quantity + excluded.quantity, amount = amount + excluded.amount",
      last_id);
}

}  // namespace tarvelo::invoices
