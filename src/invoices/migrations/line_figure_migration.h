// One set of line figures for every report (0050). A document an earlier
// version stored may keep lines whose own rounding does not add up to its
// stored totals (each line's VAT rounded on its own, each VAT group's once):
// the lines print what the buyer holds, and the reports, which add lines up
// per item, would then not add up to the documents. Such a line gets a kept
// figure, `invoices_invoiceline.figure_total`: its net plus its share of its
// group's stored VAT (line_vat_allocation.h over stored_vat_breakdown), so a
// document's kept figures add up to its stored total. Every other line has
// none (NULL) and counts at its line_total. The sales report's sums per kind
// of line and its credit lines read COALESCE(figure_total, line_total).
//
// An edit that changes a document's lines computes figures that add up and
// drops its kept figures (forget_kept_line_figures, invoice_line.h).
#pragma once

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// Gives each line of a document whose line totals do not add up to its
// stored total its kept figure, where the shares of its stored group VAT add
// up to that total; a second run changes nothing.
void keep_stored_line_figures(db::Connection& conn);

// Registered after 0049.
void register_invoices_line_figure_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
