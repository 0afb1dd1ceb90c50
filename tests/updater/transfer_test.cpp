// HTTP transfers against a loopback server: headers, the log line of each
// attempt, failures that leave no partial file, redirects, size limits, and
// manifests read over HTTP.
#include "updater/transfer.h"

#include "loopback_server.h"
#include "updater/manifest_source.h"
#include "updater/update_error.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;

// Each test gets its own loopback server, which records hits and the headers of the last request.
class TransferTest : public UpdaterTest {
 protected:
  LoopbackServer server_;
};

TEST_F(TransferTest, SuccessLogsTheAttemptAndSendsTheHeaders) {
  server_.serve("/data.bin", "payload");
  const auto dest = updates_dir() / "data.part";
  // The token in the query must be left out of the log. The stage is "manifest" and the timeout is
  // 15.
  TransportResult result =
      download_http_resource(server_.url("/data.bin?token=secret"), dest, "manifest", 15);
  EXPECT_EQ(read_file(dest), "payload");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.attempt, 1);
  // Without an attempt argument, two attempts are allowed.
  EXPECT_EQ(result.max_attempts, 2);
  // "payload" is 7 bytes.
  EXPECT_EQ(result.downloaded_bytes, 7u);
  EXPECT_EQ(result.transport, "libcurl");
  // The manifest stage asks for JSON.
  EXPECT_EQ(server_.last_header("Accept"), "application/json");
  // The user agent is built from version 1.0.0, the dev channel and the platform.
  EXPECT_EQ(server_.last_header("User-Agent"), "Tarvelo/1.0.0 (dev; Linux)");
  const std::string log = update_log();
  // The logged url has no query string.
  EXPECT_THAT(log, HasSubstr("HTTP request completed: stage=manifest method=GET transport=libcurl "
                             "attempt=1/2 status=200 url=" +
                             server_.url("/data.bin") + " final_url="));
  EXPECT_THAT(log, Not(HasSubstr("secret")));
  EXPECT_THAT(log,
              HasSubstr("downloaded_bytes=7 timeout=15 user_agent=Tarvelo/1.0.0 (dev; Linux)"));
}

TEST_F(TransferTest, FailedAttemptsAreLoggedAndLeaveNoFile) {
  const auto dest = updates_dir() / "missing.part";
  // refusal returns the UpdateError message. A 404 on the package stage ends with the package
  // stage's message.
  EXPECT_EQ(
      refusal([&] { download_http_resource(server_.url("/missing.exe"), dest, "package", 600); }),
      PACKAGE_STAGE_MESSAGE);
  // A failed transfer removes its partial file.
  EXPECT_FALSE(std::filesystem::exists(dest));
  // Both default attempts reached the server.
  EXPECT_EQ(server_.hits("/missing.exe"), 2);
  const std::string log = update_log();
  for (const char* attempt : {"attempt=1/2", "attempt=2/2"}) {
    EXPECT_THAT(log, HasSubstr(std::string("HTTP request failed: stage=package method=GET "
                                           "transport=libcurl ") +
                               attempt + " status=404"));
  }
  EXPECT_THAT(log, HasSubstr("error_type=UnexpectedHttpStatus detail=Unexpected HTTP status: 404"));

  // Nobody listening: a connection error, with the manifest stage's message.
  EXPECT_EQ(refusal([&] {
              // Nothing listens on port 9. The last argument allows a single attempt.
              download_http_resource("http://127.0.0.1:9/x.json", dest, "manifest", 5, {}, 1);
            }),
            MANIFEST_STAGE_MESSAGE);
  // Without any HTTP response, the status is logged as "-".
  EXPECT_THAT(update_log(), HasSubstr("status=- url=http://127.0.0.1:9/x.json"));
  // An unknown stage name and zero attempts are argument errors, not UpdateErrors.
  EXPECT_THROW(download_http_resource(server_.url("/x"), dest, "other", 5), std::invalid_argument);
  EXPECT_THROW(download_http_resource(server_.url("/x"), dest, "package", 5, {}, 0),
               std::invalid_argument);
}

TEST_F(TransferTest, RedirectsOnlyToHttpAndAtMostFive) {
  server_.serve("/final.json", "{}");
  server_.redirect("/moved.json", "/final.json");
  const auto dest = updates_dir() / "r.part";
  TransportResult moved = download_http_resource(server_.url("/moved.json"), dest, "manifest", 15);
  EXPECT_EQ(moved.final_url, server_.url("/final.json"));

  write_text(root_ / "local.json", "{}");
  // A redirect to a file: address is refused.
  server_.redirect("/to-file.json", "file://" + (root_ / "local.json").string());
  EXPECT_THROW(download_http_resource(server_.url("/to-file.json"), dest, "manifest", 15, {}, 1),
               UpdateError);
  // loop0 through loop6 makes six redirects, one more than the five allowed.
  for (int i = 0; i < 6; ++i)
    server_.redirect("/loop" + std::to_string(i), "/loop" + std::to_string(i + 1));
  // loop6 answers normally, so only the redirect count can fail.
  server_.serve("/loop6", "{}");
  EXPECT_THROW(download_http_resource(server_.url("/loop0"), dest, "manifest", 15, {}, 1),
               UpdateError);
  EXPECT_THAT(update_log(), HasSubstr("error_type=TooManyRedirects"));
}

TEST_F(TransferTest, ManifestsOverHttp) {
  const Json manifest = manifest_for("1.1.0", "x", "bytes");
  // The UTF-8 byte order mark is accepted in front of the manifest.
  server_.serve("/update_manifest.json", "\xEF\xBB\xBF" + support::dump_json(manifest));
  EXPECT_EQ(fetch_update_manifest(server_.url("/update_manifest.json"))["version"], "1.1.0");
  // An address of an installer is refused after it was downloaded.
  server_.serve("/Setup.EXE", support::dump_json(manifest));
  // An address ending in .EXE, matched in any case, is refused only after one download.
  EXPECT_EQ(refusal([&] { fetch_update_manifest(server_.url("/Setup.EXE")); }), EXE_SOURCE_MESSAGE);
  EXPECT_EQ(server_.hits("/Setup.EXE"), 1);
  // More than 1 MiB ends the transfer.
  server_.serve("/huge.json", std::string(MAX_MANIFEST_BYTES + 10, ' '));
  EXPECT_THROW(fetch_update_manifest(server_.url("/huge.json")), UpdateError);
  EXPECT_THAT(update_log(), HasSubstr("error_type=ResponseTooLarge"));
  // No .part file is left behind in the updates folder.
  for (const auto& entry : std::filesystem::directory_iterator(updates_dir()))
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".part")));
}

}  // namespace
}  // namespace tarvelo::updater
