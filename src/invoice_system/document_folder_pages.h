// Helpers of the documents-folder pages that the start page shares: saving the
// choice from a posted form and the folder's template entries.
#pragma once

#include <filesystem>

#include "framework/request.h"
#include "framework/template_data.h"

namespace tarvelo::invoice_system {

// Form fields `action` (default "save_document_folder") and
// `documents_folder`: "use_default_document_folder" stores the default folder,
// any other action the typed one. Throws core::DocumentStorageError.
std::filesystem::path save_document_folder_from_request(const framework::Request& request);

// `document_folder` (the status record), `document_folder_path`,
// `default_document_folder`, then `extra`, whose entries win.
framework::TemplateData document_folder_context(const framework::TemplateData& extra = {});

}  // namespace tarvelo::invoice_system
