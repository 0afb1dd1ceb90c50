// Fuzz target: the JSON files the application reads back from its data home
// -- the documents-folder setting, the login preferences, the build channel
// marker, and the updater's status, pending-update, manifest and operation
// files -- each read the way its pages read it.
//
// The first byte picks the file; the rest is its content. A file the reader
// refuses (an exception) is fine; a crash, leak or hang is not.
#include <cstdint>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/build_channel.h"
#include "core/document_storage.h"
#include "core/login_preferences.h"
#include "framework/request.h"
#include "fuzz_home.h"
#include "updater/update_check.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"
#include "updater/updates_page_context.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

template <typename F>
void refused_is_fine(F&& read) {
  try {
    read();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarvelo::fuzzing::fuzz_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  tarvelo::fuzzing::fuzz_home();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace tarvelo;
  switch (data[0] % 7) {
    case 0:
      write(core::document_storage_config_path(), bytes);
      refused_is_fine([] { core::document_folder_status(); });
      refused_is_fine([] { core::get_documents_folder(); });
      fs::remove(core::document_storage_config_path());
      return 0;
    case 1:
      write(core::login_preferences_path(), bytes);
      refused_is_fine([] { core::get_last_successful_username(); });
      fs::remove(core::login_preferences_path());
      return 0;
    case 2: {
      const fs::path marker = fuzzing::fuzz_home() / "channel-marker.json";
      write(marker, bytes);
      refused_is_fine(
          [&] { core::normalize_build_channel(core::read_packaged_build_channel(marker)); });
      return 0;
    }
    default: {
      static const char* const files[] = {updater::STATUS_FILE, updater::PENDING_UPDATE_FILE,
                                          updater::MANIFEST_FILE, updater::OPERATION_STATE_FILE};
      const fs::path path = updater::updates_file(files[(data[0] % 7) - 3]);
      write(path, bytes);
      refused_is_fine([] { updater::get_update_status(); });
      refused_is_fine([] { updater::get_update_availability(); });
      refused_is_fine([] {
        framework::Request request = framework::make_request("GET", "/updates/");
        updater::get_updates_page_context(request);
      });
      fs::remove(path);
      return 0;
    }
  }
}
