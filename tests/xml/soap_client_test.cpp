/*
 * Tests call_soap against a loopback HTTP server started for each test. It checks the request's
 * body and headers, reading an answer envelope, treating a SOAP fault as an answer, and mapping
 * each bad reply, redirect, oversized body, timeout and unreachable host to a SoapError kind. The
 * /ok route records what it received under mu_ so the test thread can read it after the call. The
 * /slow route waits on release_ until TearDown sets released_.
 */
#include "xml/soap_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "xml/soap_error.h"
#include "xml/xpath.h"

namespace tarvelo::xml {
namespace {
using namespace std::chrono_literals;

constexpr const char* kAnswer =
    "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
    "<r:okResponse xmlns:r=\"urn:t\"><r:value>42</r:value></r:okResponse></e:Body></e:Envelope>";
constexpr const char* kFault =
    "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
    "<faultcode>S:Server</faultcode><faultstring> MS_UNAVAILABLE </faultstring></S:Fault>"
    "</S:Body></S:Envelope>";

// A loopback HTTP server with one route per behaviour; a slow route waits
// until the test ends, or a minute at most (so a time limit that does not
// work shows as an answer rather than a hang).
class SoapClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes a handler that always answers with the given body and status.
    auto xml = [](const char* body, int status = 200) {
      return [body, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/xml; charset=utf-8");
      };
    };
    server_.Post("/ok", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      // These are written on the server thread and read by the test under the same mutex.
      seen_body_ = req.body;
      seen_action_ = req.get_header_value("SOAPAction");
      seen_type_ = req.get_header_value("Content-Type");
      res.set_content(kAnswer, "text/xml");
    });
    server_.Post("/fault", xml(kFault, 500));
    server_.Post("/error500", xml("<x/>", 500));
    server_.Post("/notsoap", xml("<x/>"));
    server_.Post("/missing", xml(kAnswer, 404));
    server_.Post("/html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><p>down<br></html>", "text/html");
    });
    server_.Post("/big", [](const httplib::Request&, httplib::Response& res) {
      // The leading spaces push the body past the 100000-byte limit that call uses, even though it
      // ends in a valid envelope.
      res.set_content(std::string(200000, ' ') + kAnswer, "text/xml");
    });
    server_.Post("/redirect", [](const httplib::Request&, httplib::Response& res) {
      // Redirects with 307 to a route that would answer well; the client must not follow it.
      res.set_redirect("/ok", 307);
    });
    server_.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu_);
      // Waits until TearDown releases it, or 60 seconds at most.
      release_.wait_for(lock, 60s, [this] { return released_; });
      res.set_content(kAnswer, "text/xml");
    });
    // Binds first so the port is known before the listening thread starts; the loop then waits
    // until the server accepts requests.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The default limits are 30 s and 100000 bytes, and each call sends action urn:act with one
  // parameter q=1 in namespace urn:t.
  SoapAnswer call(const std::string& path, HttpLimits limits = {30000ms, 100000}) {
    return call_soap({url(path), "urn:act"}, {"urn:t", "ok", {{"q", "1"}}}, limits);
  }
  // Returns the kind of SoapError that a call raised. A call that answers is recorded as a test
  // failure, and ClientMissing is returned, which none of the callers expect, so their comparison
  // fails as well.
  SoapError::Kind failure(const std::string& path, HttpLimits limits = {30000ms, 100000}) {
    try {
      call(path, limits);
    } catch (const SoapError& e) {
      return e.kind();
    }
    ADD_FAILURE() << path << " gave an answer";
    return SoapError::Kind::ClientMissing;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable release_;
  bool released_ = false;
  std::string seen_body_, seen_action_, seen_type_;
};

TEST_F(SoapClientTest, PostsTheEnvelopeAndReadsTheAnswer) {
  SoapAnswer answer = call("/ok");
  EXPECT_FALSE(answer.fault);
  XPath xpath(answer.envelope, {{"s", kSoap11EnvelopeNamespace}, {"t", "urn:t"}});
  EXPECT_EQ(xpath.first_text("/s:Envelope/s:Body/t:okResponse/t:value"), "42");
  std::lock_guard lock(mu_);
  // The action is sent quoted in the SOAPAction header.
  EXPECT_EQ(seen_action_, "\"urn:act\"");
  EXPECT_EQ(seen_type_, "text/xml; charset=utf-8");
  EXPECT_NE(seen_body_.find("<tns:q>1</tns:q>"), std::string::npos);
}

TEST_F(SoapClientTest, FaultIsAnAnswer) {
  SoapAnswer answer = call("/fault");
  ASSERT_TRUE(answer.fault);
  EXPECT_EQ(answer.fault->code, "S:Server");
  // The fault string is trimmed of its surrounding spaces.
  EXPECT_EQ(answer.fault->string, "MS_UNAVAILABLE");
}

TEST_F(SoapClientTest, AnswersThatAreNoEnvelopeAreErrors) {
  // A 500 without a fault, a 200 holding no envelope, and an HTML page that is not well-formed XML
  // are all Malformed. A 404 is an HTTP status error even though its body holds a valid envelope.
  EXPECT_EQ(failure("/error500"), SoapError::Kind::Malformed);
  EXPECT_EQ(failure("/notsoap"), SoapError::Kind::Malformed);
  EXPECT_EQ(failure("/html"), SoapError::Kind::Malformed);
  EXPECT_EQ(failure("/missing"), SoapError::Kind::HttpStatus);
  EXPECT_EQ(failure("/redirect"), SoapError::Kind::HttpStatus);  // not followed
  EXPECT_EQ(failure("/big"), SoapError::Kind::TooLarge);
  // No route is registered for /nowhere, so the server answers with an error status.
  EXPECT_EQ(failure("/nowhere"), SoapError::Kind::HttpStatus);
}

// The time limit's own error ends the wait: without it the slow route would
// answer, within a minute, with a valid reply.
TEST_F(SoapClientTest, TimeLimitEndsASlowAnswer) {
  EXPECT_EQ(failure("/slow", {200ms, 100000}), SoapError::Kind::Timeout);
}

TEST_F(SoapClientTest, NoListenerIsATransportError) {
  // Nothing is expected to listen on this loopback port, so the connection fails before any HTTP
  // exchange.
  SoapOperation nowhere{"http://127.0.0.1:9/x", ""};
  try {
    call_soap(nowhere, {"urn:t", "ok", {}}, {2000ms, 1000});
    FAIL();
  } catch (const SoapError& e) {
    EXPECT_EQ(e.kind(), SoapError::Kind::Transport);
  }
}

}  // namespace
}  // namespace tarvelo::xml
