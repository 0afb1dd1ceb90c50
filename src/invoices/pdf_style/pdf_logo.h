// The company logo block of the PDFs.
//
// The logo is drawn at its natural size (a pixel per point) scaled down to
// fit the box, keeping its shape and never enlarged. Whenever no logo can be
// drawn the result is empty and the layouts print the company name instead:
// no logo stored, a file that is gone, a stored name that would lead outside
// the media folder, or a file that cannot be decoded (the last two are logged
// as warnings). A logo never makes a rendering fail. Any thread may call.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "pdf/block.h"
#include "pdf/units.h"

namespace tarvelo::invoices {

// The logo stored under `stored_logo` (its name relative to the media folder
// of the installed settings, e.g. "company_logos/company_logo_<hex>.png").
std::optional<pdf::Block> logo_flowable(std::string_view stored_logo,
                                        double box_width = pdf::mm(50),
                                        double box_height = pdf::mm(22));

// The same with the media folder given.
std::optional<pdf::Block> logo_flowable(const std::filesystem::path& media_root,
                                        std::string_view stored_logo,
                                        double box_width = pdf::mm(50),
                                        double box_height = pdf::mm(22));

}  // namespace tarvelo::invoices
