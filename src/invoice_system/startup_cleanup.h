// What the server does before it serves: it clears what operations killed in
// an earlier run left behind, so nothing half-written stays and no page keeps
// showing an operation that no longer runs.
#pragma once

namespace tarvelo::invoice_system {

// Removes the work folders, snapshots and temporary archives of dead backups,
// the temporary files of killed PDF and XML writes in the exports folders and
// of killed copies into the documents folder, and the partial files of dead
// update operations, and marks an update operation left mid-way as
// interrupted. Failures are logged; they never stop the start.
void clean_up_interrupted_operations();

}  // namespace tarvelo::invoice_system
