// One set of line figures for every report (0050). A document an earlier
// version stored may keep lines whose own rounding does not add up to its
// stored totals (each line's VAT rounded on its own, each VAT group's once):
// the lines print what the buyer holds, and the reports, which add lines up
// per item, would then not add up to the documents. Such a line gets a kept
// figure, `invoices_invoiceline.figure_total`: its net plus its share of its
// group's stored VAT (the shares and stored reading of frozen_line_vat.h), so a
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

// 0052: the kept figures of a final or advance invoice whose lines do not
// carry, group by group, the VAT it states (stored_vat_breakdown: also a
// document of two rates whose lines' own rounding adds up to the same VAT
// total, 26,30 + 0,00 against the 26,25 + 0,05 it states) follow what its
// credits returned: a line its counting credits (prepared or sent) returned
// in full, by quantity or as a whole line, is kept at what they credited of
// it, and the group's other lines share the rest of the group's stated VAT.
// So a line returned in full nets 0,00 in the reports, and a later credit of
// the other lines, which takes what is left of the group, credits what they
// count at. A group whose lines all came back but not to its stated VAT, or
// whose rest cannot be shared, keeps the plain shares of the stated VAT.
// Figures that would not add up to the stored total are not written.
void keep_returned_line_figures(db::Connection& conn);

// Registered after 0051.
void register_invoices_returned_line_figure_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
