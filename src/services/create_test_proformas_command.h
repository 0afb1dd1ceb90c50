// The management command `create_test_proformas [--skip-pdf]`: one advance
// invoice per active PDF layout (at most ten), each for its own test client,
// replacing the command's own earlier dataset (clients named "TEST-CLEANUP ..."
// or noted with the dataset's marker), then the PDFs and a check that the
// dashboard counts them.
//
// The dataset is written in one transaction: a failure there leaves the
// database as it was. A PDF or dashboard failure afterwards ends the command
// with its error (status 1), the dataset already stored.
#pragma once

#include "framework/commands.h"

namespace tarvelo::services {

inline constexpr const char* TEST_PREFIX = "TEST-CLEANUP";
inline constexpr const char* TEST_MARKER = "TEST-CLEANUP PROFORMA QA DATASET";

framework::Command create_test_proformas_command();

}  // namespace tarvelo::services
