// The management command `cleanup_demo_data [--confirm]`: counts, and with
// --confirm deletes, every client, every document (final, advance and credit
// invoices with their lines, e-invoice metadata and validation runs), every
// number sequence and the documents' own PDF and XML export files.
//
// Before it deletes anything it takes a single-file database copy through the
// online backup and says where it is; a copy that fails stops the command
// with nothing deleted. The deletion is one transaction: delivery notes
// protect their documents and clients, so while any exists the whole deletion
// is rolled back and the command ends with that refusal. Company profiles,
// bank accounts, the catalogue, users, delivery notes, backups and the
// user's documents folder are left alone.
#pragma once

#include "framework/commands.h"

namespace tarvelo::services {

framework::Command cleanup_demo_data_command();

}  // namespace tarvelo::services
