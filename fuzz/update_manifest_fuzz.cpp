// Fuzz target: reading an update manifest from a local source the way the
// update check does -- the bytes (byte-order mark, UTF-8, JSON), the detached
// Base64 Ed25519 signature beside it against the pinned key, the form check,
// the fitness for the running application and the version comparison.
//
// The input is the manifest, a NUL byte and the signature text. When the
// first byte is odd the signature is replaced by a true one of the manifest,
// so the checks after the signature are reached too; a manifest signed with
// the pinned key must never be refused for its signature.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_home.h"
#include "updater/config.h"
#include "updater/manifest.h"
#include "updater/manifest_signature.h"
#include "updater/manifest_source.h"
#include "updater/update_error.h"
#include "updater/versions.h"

namespace fs = std::filesystem;

namespace {

unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
unsigned char secret_key[crypto_sign_SECRETKEYBYTES];

std::string base64(const unsigned char* bytes, std::size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarvelo::fuzzing::fuzz_home();
  if (sodium_init() < 0) abort();
  // A fixed key pair, so that a found input replays the same way.
  unsigned char seed[crypto_sign_SEEDBYTES] = {7};
  crypto_sign_seed_keypair(public_key, secret_key, seed);
  tarvelo::updater::UpdaterConfig config = tarvelo::updater::updater_config();
  config.manifest_public_key = base64(public_key, sizeof public_key);
  tarvelo::updater::set_updater_config_for_tests(config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvelo::updater;
  if (size == 0 || size > 256 * 1024) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = input.find('\0');
  const std::string manifest = input.substr(0, cut);
  std::string signature = cut == std::string::npos ? "" : input.substr(cut + 1);
  const bool sign = data[0] % 2 == 1;
  if (sign) {
    unsigned char made[crypto_sign_BYTES];
    crypto_sign_detached(made, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()),
                         manifest.size(), secret_key);
    signature = base64(made, sizeof made);
  }
  const fs::path source = tarvelo::fuzzing::fuzz_home() / "update_manifest.json";
  write(source, manifest);
  write(fs::path(source.string() + ".sig"), signature);

  if (sign) {
    // A true signature passes, whatever the bytes.
    try {
      verify_manifest_signature(manifest, signature,
                                std::string(reinterpret_cast<char*>(public_key), sizeof public_key),
                                source.string());
    } catch (const UpdateError& e) {
      std::cerr << "a true signature was refused: " << e.what() << "\n";
      abort();
    }
  }
  try {
    Json checked = fetch_update_manifest(source.string());
    validate_manifest_for_current_app(checked);
    validate_manifest_for_current_app(checked, true);
    validate_target_version_is_newer(checked);
    (void)compare_versions(get_current_version(), json_text(checked, "version"));
    (void)safe_file_component(json_text(checked, "package_name"));
  } catch (const UpdateError&) {
  } catch (const ManifestFormError&) {
  } catch (const nlohmann::json::exception&) {
  } catch (const fs::filesystem_error&) {
  }
  (void)version_tuple(manifest);
  (void)normalize_update_channel(manifest);
  return 0;
}
