// The component catalogue of the Help window's open-source section:
// `static/licenses/components.json` of the application folder, read once per
// process and kept until it ends (a catalogue replaced while the server runs
// is seen after a restart). A failed read is not kept, so the next page tries
// again. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "framework/template_data.h"

namespace tarvelo::core {

// The catalogue file is missing: "Open-source component catalogue is missing
// at canonical path: <path>".
class CatalogueMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed catalogue as template values (the JSON's keys; texts as they
// stand, numbers as texts). Throws CatalogueMissing, or std::runtime_error
// for a file that is not UTF-8 JSON.
std::shared_ptr<const framework::TemplateData> component_data();

// The catalogue of `base_dir` read now, without the process-wide copy.
framework::TemplateData read_component_catalogue(const std::filesystem::path& base_dir);

}  // namespace tarvelo::core
