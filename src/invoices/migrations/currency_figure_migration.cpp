// The kept figures rebuilt with the currency in every group.
#include "invoices/migrations/currency_figure_migration.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "db/migrations.h"

namespace tarvelo::invoices {

namespace {

// The tables and triggers of 0032 and 0036 again, with the currency beside
// the other keys; the triggers keep their names (the bulk seeding drops and
// recreates them by name).
constexpr const char* kRebuild = R"sql(
DROP TRIGGER invoices_invoicefigure_insert;
DROP TRIGGER invoices_invoicefigure_delete;
DROP TRIGGER invoices_invoicefigure_update;
DROP TRIGGER invoices_invoiceclientmonthfigure_insert;
DROP TRIGGER invoices_invoiceclientmonthfigure_delete;
DROP TRIGGER invoices_invoiceclientmonthfigure_update;
DROP TABLE invoices_invoicefigure;
DROP TABLE invoices_invoiceclientfigure;
DROP TABLE invoices_invoiceclientmonthfigure;
CREATE TABLE invoices_invoicefigure (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_type TEXT NOT NULL,
  issue_date TEXT NOT NULL,
  status TEXT NOT NULL,
  due_date TEXT NULL,
  currency TEXT NOT NULL,
  document_count INTEGER NOT NULL,
  total INTEGER NOT NULL,
  xml_valid INTEGER NOT NULL,
  xml_invalid INTEGER NOT NULL
);
CREATE INDEX invoices_invoicefigure_key
  ON invoices_invoicefigure (document_type, issue_date, status, due_date, currency);
CREATE TABLE invoices_invoiceclientfigure (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  client_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  currency TEXT NOT NULL,
  document_count INTEGER NOT NULL,
  total INTEGER NOT NULL
);
CREATE INDEX invoices_invoiceclientfigure_key
  ON invoices_invoiceclientfigure (client_id, status, currency);
CREATE TABLE invoices_invoiceclientmonthfigure (
  month TEXT NOT NULL,
  client_id INTEGER NOT NULL,
  currency TEXT NOT NULL,
  document_count INTEGER NOT NULL,
  total INTEGER NOT NULL,
  PRIMARY KEY (month, client_id, currency)
) WITHOUT ROWID;
INSERT INTO invoices_invoicefigure (document_type, issue_date, status, due_date, currency,
                                    document_count, total, xml_valid, xml_invalid)
  SELECT document_type, issue_date, status, due_date, currency, COUNT(*), SUM(total),
         SUM(xml_validation_status = 'valid'), SUM(xml_validation_status = 'invalid')
    FROM invoices_invoice GROUP BY document_type, issue_date, status, due_date, currency;
INSERT INTO invoices_invoiceclientfigure (client_id, status, currency, document_count, total)
  SELECT client_id, status, currency, COUNT(*), SUM(total) FROM invoices_invoice
   WHERE document_type = 'invoice' GROUP BY client_id, status, currency;
INSERT INTO invoices_invoiceclientmonthfigure (month, client_id, currency, document_count, total)
  SELECT substr(issue_date, 1, 7), client_id, currency, COUNT(*), SUM(total)
    FROM invoices_invoice
   WHERE document_type = 'invoice' AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3;
CREATE TRIGGER invoices_invoicefigure_insert AFTER INSERT ON invoices_invoice BEGIN
{NEW_IN}END;
CREATE TRIGGER invoices_invoicefigure_delete AFTER DELETE ON invoices_invoice BEGIN
{OLD_OUT}END;
CREATE TRIGGER invoices_invoicefigure_update
  AFTER UPDATE OF document_type, issue_date, status, due_date, currency, total,
                  xml_validation_status, client_id ON invoices_invoice
  WHEN old.document_type IS NOT new.document_type OR old.issue_date IS NOT new.issue_date
    OR old.status IS NOT new.status OR old.due_date IS NOT new.due_date
    OR old.currency IS NOT new.currency OR old.total IS NOT new.total
    OR old.xml_validation_status IS NOT new.xml_validation_status
    OR old.client_id IS NOT new.client_id BEGIN
{OLD_OUT}{NEW_IN}END;
CREATE TRIGGER invoices_invoiceclientmonthfigure_insert AFTER INSERT ON invoices_invoice BEGIN
{MONTH_IN}END;
CREATE TRIGGER invoices_invoiceclientmonthfigure_delete AFTER DELETE ON invoices_invoice BEGIN
{MONTH_OUT}END;
CREATE TRIGGER invoices_invoiceclientmonthfigure_update
  AFTER UPDATE OF document_type, status, issue_date, client_id, currency, total
  ON invoices_invoice
  WHEN old.document_type IS NOT new.document_type OR old.status IS NOT new.status
    OR old.issue_date IS NOT new.issue_date OR old.client_id IS NOT new.client_id
    OR old.currency IS NOT new.currency OR old.total IS NOT new.total BEGIN
{MONTH_OUT}{MONTH_IN}END;
)sql";

// Counts a new row into invoices_invoicefigure, and a final invoice into
// invoices_invoiceclientfigure. Neither table has a unique key on its group columns, only an
// index, so ON CONFLICT cannot find the group. Instead a zero row is inserted when no group
// exists, and the UPDATE then adds to whichever group matches. due_date is compared with IS so
// that a NULL due date matches a NULL group. A status of 'valid' adds 1 to xml_valid, and
// 'invalid' adds 1 to xml_invalid. The client figure counts every status of a final invoice,
// drafts included.
constexpr const char* kNewIn = R"sql(
  INSERT INTO invoices_invoicefigure (document_type, issue_date, status, due_date, currency,
                                      document_count, total, xml_valid, xml_invalid)
    SELECT new.document_type, new.issue_date, new.status, new.due_date, new.currency, 0, 0, 0, 0
     WHERE NOT EXISTS (SELECT 1 FROM invoices_invoicefigure f
                        WHERE f.document_type = new.document_type AND f.issue_date = new.issue_date
                          AND f.status = new.status AND f.due_date IS new.due_date
                          AND f.currency = new.currency);
  UPDATE invoices_invoicefigure
     SET document_count = document_count + 1, total = total + new.total,
         xml_valid = xml_valid + (new.xml_validation_status = 'valid'),
         xml_invalid = xml_invalid + (new.xml_validation_status = 'invalid')
   WHERE document_type = new.document_type AND issue_date = new.issue_date
     AND status = new.status AND due_date IS new.due_date AND currency = new.currency;
  INSERT INTO invoices_invoiceclientfigure (client_id, status, currency, document_count, total)
    SELECT new.client_id, new.status, new.currency, 0, 0
     WHERE new.document_type = 'invoice'
       AND NOT EXISTS (SELECT 1 FROM invoices_invoiceclientfigure f
                        WHERE f.client_id = new.client_id AND f.status = new.status
                          AND f.currency = new.currency);
  UPDATE invoices_invoiceclientfigure
     SET document_count = document_count + 1, total = total + new.total
   WHERE new.document_type = 'invoice' AND client_id = new.client_id AND status = new.status
     AND currency = new.currency;
)sql";

// The inverse of kNewIn. It subtracts the old row from its groups, then deletes a group whose
// count reached 0, so the insert-then-update pattern never meets an empty duplicate. The
// client-figure UPDATE is guarded by old.document_type; its DELETE is not, but it only removes
// rows already at 0.
constexpr const char* kOldOut = R"sql(
  UPDATE invoices_invoicefigure
     SET document_count = document_count - 1, total = total - old.total,
         xml_valid = xml_valid - (old.xml_validation_status = 'valid'),
         xml_invalid = xml_invalid - (old.xml_validation_status = 'invalid')
   WHERE document_type = old.document_type AND issue_date = old.issue_date
     AND status = old.status AND due_date IS old.due_date AND currency = old.currency;
  DELETE FROM invoices_invoicefigure
   WHERE document_type = old.document_type AND issue_date = old.issue_date
     AND status = old.status AND due_date IS old.due_date AND currency = old.currency
     AND document_count = 0;
  UPDATE invoices_invoiceclientfigure
     SET document_count = document_count - 1, total = total - old.total
   WHERE old.document_type = 'invoice' AND client_id = old.client_id AND status = old.status
     AND currency = old.currency;
  DELETE FROM invoices_invoiceclientfigure
   WHERE client_id = old.client_id AND status = old.status AND currency = old.currency
     AND document_count = 0;
)sql";

// Unlike the two tables above, the month table has a primary key on its group, so a single upsert
// does the work. The month is the first seven characters of issue_date: '2024-03-15' gives
// '2024-03'. Only final invoices outside draft and cancelled count, so moving a draft to sent adds
// it here through the update trigger.
constexpr const char* kMonthIn = R"sql(
  INSERT INTO invoices_invoiceclientmonthfigure (month, client_id, currency, document_count, total)
    SELECT substr(new.issue_date, 1, 7), new.client_id, new.currency, 1, new.total
     WHERE new.document_type = 'invoice' AND new.status NOT IN ('draft', 'cancelled')
  ON CONFLICT (month, client_id, currency) DO UPDATE
     SET document_count = document_count + 1, total = total + excluded.total;
)sql";

// Subtracts only when the old row qualified, so taking out an invoice that was never counted
// changes nothing. The zero-count DELETE then removes the group it emptied.
constexpr const char* kMonthOut = R"sql(
  UPDATE invoices_invoiceclientmonthfigure
     SET document_count = document_count - 1, total = total - old.total
   WHERE old.document_type = 'invoice' AND old.status NOT IN ('draft', 'cancelled')
     AND month = substr(old.issue_date, 1, 7) AND client_id = old.client_id
     AND currency = old.currency;
  DELETE FROM invoices_invoiceclientmonthfigure
   WHERE month = substr(old.issue_date, 1, 7) AND client_id = old.client_id
     AND currency = old.currency AND document_count = 0;
)sql";

// `sql` with each mark replaced by its text.
std::string with_parts(std::string sql,
                       std::initializer_list<std::pair<std::string_view, std::string>> parts) {
  // Each mark is replaced everywhere before the next mark is handled. A mark that appears inside
  // inserted text is therefore replaced only by a later entry of the list, so a part that carries
  // marks must come before those marks. The search resumes at the start of the inserted text, so a
  // text must not contain its own mark.
  for (const auto& [mark, text] : parts)
    for (std::size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at))
      sql.replace(at, mark.size(), text);
  return sql;
}

// None of these four parts carries a mark, so their order does not matter here. Each update
// trigger receives its out part before its in part, which moves a changed row from its old group
// to its new one.
std::string rebuild_sql() {
  return with_parts(kRebuild, {{"{NEW_IN}", kNewIn},
                               {"{OLD_OUT}", kOldOut},
                               {"{MONTH_IN}", kMonthIn},
                               {"{MONTH_OUT}", kMonthOut}});
}

// The sales report's kept sums of 0035 again with the currency of the
// invoice among the keys, rebuilt from the lines of the qualifying final
// invoices (the old sums cannot be split by currency); the triggers keep
// their names, and an invoice whose currency changes moves its lines.
constexpr const char* kLineRebuild = R"sql(
DROP TRIGGER invoices_invoicelinefigure_line_insert;
DROP TRIGGER invoices_invoicelinefigure_line_delete;
DROP TRIGGER invoices_invoicelinefigure_line_update;
DROP TRIGGER invoices_invoicelinefigure_insert;
DROP TRIGGER invoices_invoicelinefigure_delete;
DROP TRIGGER invoices_invoicelinefigure_update;
DROP TABLE invoices_invoicelinefigure;
CREATE TABLE invoices_invoicelinefigure (
  month TEXT NOT NULL,
  currency TEXT NOT NULL,
  product_service_id INTEGER NOT NULL,
  description TEXT NOT NULL,
  unit TEXT NOT NULL,
  vat_rate INTEGER NOT NULL,
  paid INTEGER NOT NULL,
  line_count INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (month, currency, product_service_id, description, unit, vat_rate, paid)
) WITHOUT ROWID;
INSERT INTO invoices_invoicelinefigure (month, currency, product_service_id, description, unit,
                                        vat_rate, paid, line_count, quantity, amount)
  SELECT substr(i.issue_date, 1, 7), i.currency, COALESCE(l.product_service_id, 0),
         CASE WHEN COALESCE(l.product_service_id, 0) = 0 THEN l.description ELSE '' END,
         l.unit, l.vat_rate, i.status = 'paid', COUNT(*), SUM(l.quantity), SUM(l.line_total)
    FROM invoices_invoiceline l JOIN invoices_invoice i ON i.id = l.invoice_id
   WHERE i.document_type = 'invoice' AND i.status NOT IN ('draft', 'cancelled')
   GROUP BY 1, 2, 3, 4, 5, 6, 7;
{TRIGGERS})sql";
// The six triggers that keep it, each line counted at {NEW_AMOUNT} /
// {OLD_AMOUNT} ({AMOUNT} over a document's lines), named in {AMOUNT_COLUMNS}.
constexpr const char* kLineTriggers = R"sql(
CREATE TRIGGER invoices_invoicelinefigure_line_insert AFTER INSERT ON invoices_invoiceline BEGIN
{LINE_IN}END;
CREATE TRIGGER invoices_invoicelinefigure_line_delete AFTER DELETE ON invoices_invoiceline BEGIN
{LINE_OUT}END;
CREATE TRIGGER invoices_invoicelinefigure_line_update
  AFTER UPDATE OF invoice_id, product_service_id, description, unit, vat_rate, quantity,
                  {AMOUNT_COLUMNS} ON invoices_invoiceline
  WHEN old.invoice_id IS NOT new.invoice_id OR old.product_service_id IS NOT new.product_service_id
    OR old.description IS NOT new.description OR old.unit IS NOT new.unit
    OR old.vat_rate IS NOT new.vat_rate OR old.quantity IS NOT new.quantity
    OR {OLD_AMOUNT} IS NOT {NEW_AMOUNT} BEGIN
{LINE_OUT}{LINE_IN}END;
CREATE TRIGGER invoices_invoicelinefigure_insert AFTER INSERT ON invoices_invoice BEGIN
{INVOICE_IN}END;
CREATE TRIGGER invoices_invoicelinefigure_delete BEFORE DELETE ON invoices_invoice BEGIN
{INVOICE_OUT}END;
CREATE TRIGGER invoices_invoicelinefigure_update
  AFTER UPDATE OF document_type, status, issue_date, currency ON invoices_invoice
  WHEN old.document_type IS NOT new.document_type OR old.status IS NOT new.status
    OR old.issue_date IS NOT new.issue_date OR old.currency IS NOT new.currency BEGIN
{INVOICE_OUT}{INVOICE_IN}END;
)sql";
constexpr const char* kAddToLineFigure = R"sql(
  ON CONFLICT (month, currency, product_service_id, description, unit, vat_rate, paid) DO UPDATE
     SET line_count = line_count + excluded.line_count, quantity = quantity + excluded.quantity,
         amount = amount + excluded.amount;
)sql";
// All lines of the invoice `new` in, all of `old` out.
constexpr const char* kInvoiceLinesIn = R"sql(
  INSERT INTO invoices_invoicelinefigure (month, currency, product_service_id, description, unit,
                                          vat_rate, paid, line_count, quantity, amount)
    SELECT substr(new.issue_date, 1, 7), new.currency, COALESCE(product_service_id, 0),
           CASE WHEN COALESCE(product_service_id, 0) = 0 THEN description ELSE '' END,
           unit, vat_rate, new.status = 'paid', COUNT(*), SUM(quantity), SUM({AMOUNT})
      FROM invoices_invoiceline
     WHERE invoice_id = new.id AND new.document_type = 'invoice'
       AND new.status NOT IN ('draft', 'cancelled')
     GROUP BY 3, 4, 5, 6
)sql";
// Subtracts an invoice's lines, grouped by the same keys they were counted under, through UPDATE
// ... FROM over a per-kind summary. The qualifying test on old leaves the sums alone for invoices
// never counted. The delete trigger runs this BEFORE DELETE, so the invoice's lines are still
// present to be summed. The DELETE clears every zero-count group of that month and currency, not
// only the groups touched here.
constexpr const char* kInvoiceLinesOut = R"sql(
  UPDATE invoices_invoicelinefigure
     SET line_count = line_count - x.n, quantity = quantity - x.q, amount = amount - x.a
    FROM (SELECT COALESCE(product_service_id, 0) AS ps,
                 CASE WHEN COALESCE(product_service_id, 0) = 0 THEN description ELSE '' END AS d,
                 unit AS u, vat_rate AS r, COUNT(*) AS n, SUM(quantity) AS q,
                 SUM({AMOUNT}) AS a
            FROM invoices_invoiceline WHERE invoice_id = old.id GROUP BY 1, 2, 3, 4) AS x
   WHERE old.document_type = 'invoice' AND old.status NOT IN ('draft', 'cancelled')
     AND month = substr(old.issue_date, 1, 7) AND currency = old.currency
     AND product_service_id = x.ps AND description = x.d AND unit = x.u AND vat_rate = x.r
     AND paid = (old.status = 'paid');
  DELETE FROM invoices_invoicelinefigure
   WHERE month = substr(old.issue_date, 1, 7) AND currency = old.currency AND line_count = 0;
)sql";
// The line `new` in, the line `old` out, while its invoice qualifies.
constexpr const char* kLineIn = R"sql(
  INSERT INTO invoices_invoicelinefigure (month, currency, product_service_id, description, unit,
                                          vat_rate, paid, line_count, quantity, amount)
    SELECT substr(issue_date, 1, 7), currency, COALESCE(new.product_service_id, 0),
           CASE WHEN COALESCE(new.product_service_id, 0) = 0 THEN new.description ELSE '' END,
           new.unit, new.vat_rate, status = 'paid', 1, new.quantity, {NEW_AMOUNT}
      FROM invoices_invoice
     WHERE id = new.invoice_id AND document_type = 'invoice'
       AND status NOT IN ('draft', 'cancelled')
)sql";
// The subquery yields a row only while the line's invoice qualifies, so a line of a draft or
// cancelled invoice is never subtracted. The month, currency and paid flag come from the invoice,
// not the line. The DELETE removes zero-count groups of the invoice's month in every currency.
constexpr const char* kLineOut = R"sql(
  UPDATE invoices_invoicelinefigure
     SET line_count = line_count - 1, quantity = quantity - old.quantity,
         amount = amount - {OLD_AMOUNT}
    FROM (SELECT substr(issue_date, 1, 7) AS m, currency AS c, status = 'paid' AS p
            FROM invoices_invoice
           WHERE id = old.invoice_id AND document_type = 'invoice'
             AND status NOT IN ('draft', 'cancelled')) AS i
   WHERE month = i.m AND currency = i.c AND paid = i.p
     AND product_service_id = COALESCE(old.product_service_id, 0)
     AND description = CASE WHEN COALESCE(old.product_service_id, 0) = 0
                            THEN old.description ELSE '' END
     AND unit = old.unit AND vat_rate = old.vat_rate;
  DELETE FROM invoices_invoicelinefigure
   WHERE month IN (SELECT substr(issue_date, 1, 7) FROM invoices_invoice WHERE id = old.invoice_id)
     AND line_count = 0;
)sql";

// Builds the six line triggers around one amount. `amount` is read over invoices_invoiceline rows,
// `new_amount` and `old_amount` inside row triggers, and `columns` fills the UPDATE OF list. The
// parts that carry {NEW_AMOUNT}, {OLD_AMOUNT} and {AMOUNT} are listed first, so those marks are
// still present when their own entries run.
std::string line_triggers(std::string_view amount, std::string_view new_amount,
                          std::string_view old_amount, std::string_view columns) {
  return with_parts(kLineTriggers,
                    {{"{LINE_IN}", std::string(kLineIn) + kAddToLineFigure},
                     {"{LINE_OUT}", kLineOut},
                     {"{INVOICE_IN}", std::string(kInvoiceLinesIn) + kAddToLineFigure},
                     {"{INVOICE_OUT}", kInvoiceLinesOut},
                     {"{AMOUNT_COLUMNS}", std::string(columns)},
                     {"{NEW_AMOUNT}", std::string(new_amount)},
                     {"{OLD_AMOUNT}", std::string(old_amount)},
                     {"{AMOUNT}", std::string(amount)}});
}

// Counts each line at its line_total. This matches the seeding in kLineRebuild, which sums
// l.line_total, so the triggers continue the same sums that the seed starts.
std::string line_rebuild_sql() {
  return with_parts(kLineRebuild, {{"{TRIGGERS}", line_triggers("line_total", "new.line_total",
                                                                "old.line_total", "line_total")}});
}

}  // namespace

// Drops the six triggers that 0042 made and recreates them with COALESCE(figure_total, line_total)
// as each line's amount; the table itself is not reseeded. figure_total is added to the UPDATE OF
// list, so a line whose kept figure changes is counted out at its old amount and in at its new
// one. The WHEN compares the COALESCE values, so setting figure_total equal to line_total fires
// nothing.
std::string kept_line_figure_triggers_sql() {
  return std::string(R"sql(
DROP TRIGGER invoices_invoicelinefigure_line_insert;
DROP TRIGGER invoices_invoicelinefigure_line_delete;
DROP TRIGGER invoices_invoicelinefigure_line_update;
DROP TRIGGER invoices_invoicelinefigure_insert;
DROP TRIGGER invoices_invoicelinefigure_delete;
DROP TRIGGER invoices_invoicelinefigure_update;
)sql") + line_triggers("COALESCE(figure_total, line_total)",
                       "COALESCE(new.figure_total, new.line_total)",
                       "COALESCE(old.figure_total, old.line_total)", "line_total, figure_total");
}

void register_invoices_currency_figure_migrations(db::MigrationRegistry& registry) {
  // Drops the tables of 0032 and 0036 and recomputes them from invoices_invoice in the same
  // script, since existing sums cannot be split by currency.
  registry.add("invoices", "0040_kept_figures_per_currency", rebuild_sql());
  // An invoice's applicable credits (prepared or sent) by their original,
  // with what the open amounts and the net revenue per client ask of them,
  // so those figures read the credits alone. The queries repeat the
  // condition.
  registry.add("invoices", "0041_applicable_credit_index", R"sql(
CREATE INDEX inv_applicable_credit_idx
  ON invoices_invoice (original_invoice_id, client_id, currency, issue_date, total)
  WHERE document_type = 'credit' AND status IN ('prepared', 'sent');
)sql");
  // Registered last, after 0040 has rebuilt the invoice-level figures.
  registry.add("invoices", "0042_invoice_line_figures_per_currency", line_rebuild_sql());
}

}  // namespace tarvelo::invoices
