// The PDF and XML endpoints of a document and their JSON answers (the URL
// map in invoice_system routes to them): generating the PDF or the XML,
// downloading the stored files, re-validating the stored XML (POST only).
//
// A background request (header X-Requested-With "XMLHttpRequest") gets JSON
// with the status 200, 400 or 500; any other request a flash message and the
// detail page, or the file as an attachment (Content-Disposition,
// X-Content-Type-Options nosniff). Download failures are 404 pages with the
// reason. Pages run on request threads and keep no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/request.h"
#include "framework/response.h"
#include "invoices/invoice.h"

namespace tarvelo::invoices {

using framework::Request;
using framework::Response;

bool is_ajax_request(const Request& request);

// The PDF answer: success, document_type, message, download_url, file_name,
// filename, folder_path, display_path, pdf_file, storage_path, errors. The
// file it names (file_name, filename, storage_path, the folder) is the
// documents-folder copy when `copy_path` is given, else `pdf_path`, else the
// stored file; `pdf_file` stays the stored reference.
std::string pdf_status_payload(const Request& request, const Invoice& invoice, bool success,
                               std::string_view message, const std::vector<std::string>& errors,
                               const std::optional<std::filesystem::path>& pdf_path,
                               const std::optional<std::filesystem::path>& copy_path,
                               bool include_downloads);
// The XML answer: success, document_type, xml_status, message, download_url,
// file_name, filename, folder_path, display_path, xml_file, storage_path,
// generated_at (Riga time, DD.MM.YYYY HH:MM), errors, checks (given as a
// JSON list, else the latest run's status entries). The file it names is
// the copy when `copy_path` is given, else the stored file. A refusal
// answers with none of the stored file's name, folder, state or checks.
std::string xml_status_payload(const Request& request, const Invoice& invoice, bool success,
                               std::string_view message, const std::vector<std::string>& errors,
                               const std::optional<std::filesystem::path>& copy_path,
                               bool include_downloads,
                               const std::optional<std::string>& checks_json);

Response invoice_download_pdf_auto_view(Request& request);  // invoice_download_pdf_auto
Response invoice_pdf_file_download_view(Request& request);  // invoice_pdf_file_download
Response invoice_download_xml_auto_view(Request& request);  // invoice_download_xml_auto
Response invoice_validate_xml_view(Request& request);       // invoice_validate_xml, POST
Response invoice_xml_file_download_view(Request& request);  // invoice_xml_file_download

}  // namespace tarvelo::invoices
