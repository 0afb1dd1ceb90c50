// Where the company logo files live: company_logos/ under the media folder
// of the installed settings. The profile keeps the stored name relative to
// the media folder ("company_logos/company_logo_<hex>.png").
//
// Filesystem errors propagate as std::filesystem::filesystem_error from
// storing; deleting never throws. Any thread may call.
#pragma once

#include <string>
#include <string_view>

#include "framework/request.h"

namespace tarvelo::companies {

// Writes the (already sanitised) logo under company_logos/ and returns its
// stored name. The file name must be a bare name.
std::string store_company_logo(const framework::UploadedFile& logo);

// Removes the stored logo file. A name that leads outside the media folder,
// or a file that is already gone, is left alone.
void delete_company_logo(std::string_view stored_name);

}  // namespace tarvelo::companies
