// Signed manifests with a pinned public key: a manifest whose detached
// signature is missing or made with another key is refused before anything
// is downloaded; one signed with the key (also by openssl, as the README
// shows) is taken.
#include "updater/manifest_signature.h"

#include <sodium.h>

#include "loopback_server.h"
#include "run_process.h"
#include "updater/prepare.h"
#include "updater/update_error.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;

// Raw Ed25519 key bytes from libsodium, kept in std::string buffers.
struct KeyPair {
  std::string public_key;
  std::string secret_key;
};

// The buffers are sized to the library's key lengths before being filled. Each call makes a new
// random pair, which supplies the "another key" case.
KeyPair make_key_pair() {
  KeyPair pair{std::string(crypto_sign_PUBLICKEYBYTES, '\0'),
               std::string(crypto_sign_SECRETKEYBYTES, '\0')};
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.public_key.data()),
                      reinterpret_cast<unsigned char*>(pair.secret_key.data()));
  return pair;
}

std::string base64(std::string_view bytes) {
  // The encoded length includes a terminating NUL, which the resize drops again.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::string sign(std::string_view message, const KeyPair& key) {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(key.secret_key.data()));
  // Detached signature of crypto_sign_BYTES bytes, base64 encoded with a trailing newline. The
  // tests expect that newline to be accepted.
  return base64(signature) + "\n";
}

class SignatureTest : public UpdaterTest {
 protected:
  // sodium_init must succeed before keys are made. Each test pins the public half of a fresh key_,
  // so only signatures made with key_ should pass.
  void configure(UpdaterConfig& config) override {
    if (sodium_init() < 0) FAIL();
    key_ = make_key_pair();
    config.manifest_public_key = base64(key_.public_key);
  }
  // No .sig is served here. text_ keeps the exact bytes served, so a signature can be made over
  // them.
  Json release() {
    Json manifest = manifest_for("1.1.0", server_.url("/Tarvelo-Setup.exe"), installer_);
    server_.serve("/Tarvelo-Setup.exe", installer_);
    text_ = support::dump_json(manifest);
    server_.serve("/update_manifest.json", text_);
    return manifest;
  }
  // The refusal must come before the installer is requested (zero hits). It must leave neither a
  // staged installer nor the manifest copy behind.
  void expect_refused() {
    EXPECT_EQ(refusal([&] { prepare_update(server_.url("/update_manifest.json")); }),
              SIGNATURE_REFUSED_MESSAGE);
    EXPECT_EQ(server_.hits("/Tarvelo-Setup.exe"), 0);
    EXPECT_FALSE(std::filesystem::exists(updates_dir() / "Tarvelo-Setup-1.1.0.exe"));
    EXPECT_FALSE(std::filesystem::exists(updates_dir() / "manifest.json"));
  }

  LoopbackServer server_;
  KeyPair key_;
  const std::string installer_ = "signed installer";
  std::string text_;
};

// Three refusals in turn: no .sig, a .sig from another key, and the right key over text_ plus one
// space. The last shows the signature covers the exact bytes served.
TEST_F(SignatureTest, UnsignedOrWronglySignedManifestsAreRefused) {
  release();
  expect_refused();
  EXPECT_THAT(update_log(),
              HasSubstr("Manifest signature check failed: source=" +
                        server_.url("/update_manifest.json") + " reason=missing_signature"));
  // The signature is fetched from the manifest URL with ".sig" appended.
  server_.serve("/update_manifest.json.sig", sign(text_, make_key_pair()));
  expect_refused();
  EXPECT_THAT(update_log(), HasSubstr("reason=signature_mismatch"));
  // The right key over other bytes.
  server_.serve("/update_manifest.json.sig", sign(text_ + " ", key_));
  expect_refused();
}

TEST_F(SignatureTest, SignedManifestsAreTakenOverHttpAndFromFiles) {
  release();
  server_.serve("/update_manifest.json.sig", sign(text_, key_));
  EXPECT_EQ(prepare_update(server_.url("/update_manifest.json"))["status"], "prepared");

  // package_url is set after publishing so it points at the installer placed beside the manifest.
  // The file is then rewritten, and the signature must be made over this final text.
  Json local = manifest_for("1.2.0", "", installer_);
  std::filesystem::path path = publish(local, installer_);
  local["package_url"] = (path.parent_path() / "Tarvelo-Setup-1.2.0.exe").string();
  const std::string text = support::dump_json(local);
  write_text(path, text);
  EXPECT_THROW(prepare_update(path.string()), UpdateError);
  write_text(path.string() + ".sig", sign(text, key_));
  EXPECT_EQ(prepare_update("file://" + path.string())["status"], "prepared");
}

TEST_F(SignatureTest, OpensslMadeKeysAndSignatures) {
  const std::filesystem::path dir = root_ / "openssl";
  std::filesystem::create_directories(dir);
  const std::string key = (dir / "update-signing-key.pem").string();
  // Commands run under /bin/sh, with every path single-quoted.
  auto shell = [](const std::string& command) { return run_process({"/bin/sh", "-c", command}); };
  // The README's steps, as a release manager runs them.
  ASSERT_EQ(shell("openssl genpkey -algorithm ed25519 -out '" + key + "'").status, 0);
  ProcessResult public_key =
      shell("openssl pkey -in '" + key + "' -pubout -outform DER | tail -c 32 | base64");
  ASSERT_EQ(public_key.status, 0);
  UpdaterConfig config = updater_config();
  config.manifest_public_key = support::trim(public_key.output);
  set_updater_config_for_tests(config);

  release();
  const std::string manifest = (dir / "update_manifest.json").string();
  write_text(manifest, text_);
  // -rawin signs the file's bytes as they are, as Ed25519 requires. base64 -w0 writes the
  // signature on one line.
  ASSERT_EQ(shell("openssl pkeyutl -sign -inkey '" + key + "' -rawin -in '" + manifest +
                  "' | base64 -w0 > '" + manifest + ".sig'")
                .status,
            0);
  server_.serve("/update_manifest.json.sig", read_file(manifest + ".sig"));
  EXPECT_EQ(prepare_update(server_.url("/update_manifest.json"))["status"], "prepared");
}

// A pinned key that does not decode refuses every manifest, logged with reason bad_public_key.
TEST_F(SignatureTest, ABrokenPinnedKeyRefusesEverything) {
  UpdaterConfig config = updater_config();
  config.manifest_public_key = "not a key";
  set_updater_config_for_tests(config);
  release();
  expect_refused();
  EXPECT_THAT(update_log(), HasSubstr("reason=bad_public_key"));
}

}  // namespace
}  // namespace tarvelo::updater
