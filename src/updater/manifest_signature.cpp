// Ed25519 checks of manifest signatures (libsodium).
#include "updater/manifest_signature.h"

#include <sodium.h>

#include "updater/config.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"

namespace tarvelo::updater {
namespace {

// The buffer is sized to the Base64 text, which is never shorter than the bytes it decodes to.
// Blanks, tabs and line breaks are skipped, and any other character that is not Base64 gives no
// value.
std::optional<std::string> decode_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \t\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Shrinks the buffer to the decoded length that libsodium reports.
  out.resize(length);
  return out;
}

// The reason and source go only to the update log. The thrown error always carries the one shared
// refusal message, so callers cannot tell the reasons apart.
[[noreturn]] void refuse(std::string_view source, std::string_view reason) {
  append_update_log("Manifest signature check failed: source=" + std::string(source) +
                    " reason=" + std::string(reason));
  throw UpdateError(SIGNATURE_REFUSED_MESSAGE);
}

}  // namespace

std::optional<std::string> configured_manifest_public_key() {
  std::string text = updater_config().manifest_public_key;
  if (text.empty()) return std::nullopt;
  // libsodium has to be initialised before its functions are used. A failed start is refused like
  // a bad signature rather than treated as "no key".
  if (sodium_init() < 0) throw UpdateError(SIGNATURE_REFUSED_MESSAGE);
  std::optional<std::string> key = decode_base64(text);
  // A key that is configured but does not decode to exactly crypto_sign_PUBLICKEYBYTES bytes is
  // refused, never ignored.
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
    refuse("(configuration)", "bad_public_key");
  return key;
}

void verify_manifest_signature(std::string_view manifest_bytes,
                               const std::optional<std::string>& signature_text,
                               const std::string& key, std::string_view source) {
  if (!signature_text) refuse(source, "missing_signature");
  std::optional<std::string> signature = decode_base64(*signature_text);
  // A detached Ed25519 signature must decode to exactly crypto_sign_BYTES bytes. Any other length
  // is refused before the check is tried.
  if (!signature || signature->size() != crypto_sign_BYTES) refuse(source, "malformed_signature");
  int rc = crypto_sign_verify_detached(
      reinterpret_cast<const unsigned char*>(signature->data()),
      reinterpret_cast<const unsigned char*>(manifest_bytes.data()), manifest_bytes.size(),
      reinterpret_cast<const unsigned char*>(key.data()));
  // A nonzero result means the signature does not match these exact bytes under this key.
  if (rc != 0) refuse(source, "signature_mismatch");
}

}  // namespace tarvelo::updater
