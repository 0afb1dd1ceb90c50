// The management command `seed_test_data [--clients N] [--invoices N] [--year Y]
// [--reset-demo-data]`: realistic clients and final invoices of one year for
// checking the dashboard and the reports by hand.
//
// It takes a single-file database copy first (a failed copy is only a
// warning), fills the company's clients up to the client target and its
// documents of the year up to the invoice target, and marks what it makes
// with "TEST_DATA_SEED" so that --reset-demo-data can remove exactly that.
// The same year, target and existing count always give the same data. Each
// invoice is written in its own transaction: an error ends the command and
// the invoices made before it stay.
#pragma once

#include <vector>

#include "framework/commands.h"

namespace tarvelo::services {

inline constexpr const char* SEED_MARKER = "TEST_DATA_SEED";

// `count` invoices over `months` months weighted 2, 3, 4, ... in order: each
// month the integer part of its share, the shortfall added one by one from
// the last month backwards.
std::vector<int> monthly_invoice_counts(int count, int months);

framework::Command seed_test_data_command();

}  // namespace tarvelo::services
