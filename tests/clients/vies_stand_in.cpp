// A stand-in for the VIES checkVat service on loopback, for tests and for
// trying the application by hand (point VIES_WSDL_URL at the address it prints).
//
// It serves the real service description, its port address pointed at itself,
// at /taxation_customs/vies/checkVatService.wsdl, and answers checkVat posts by
// the number asked for (country code and number, e.g. "DE123456789"):
//   valid        a valid answer with a name and an address (blanks around them)
//   invalid      valid false
//   no-valid     an answer whose `valid` is no yes/no value
//   malformed    an envelope without a checkVatResponse
//   html         an HTML error page with status 200
//   slow         the valid answer after --slow-ms milliseconds
//   fault:TEXT   a SOAP fault (HTTP 500) with the fault string TEXT; the bare
//                names INVALID_INPUT, SERVICE_UNAVAILABLE, MS_UNAVAILABLE,
//                TIMEOUT and SERVER_BUSY mean the same
//
// Options: --wsdl FILE (the description to serve), --port N (0: any free port),
// --answer NUMBER=KIND (repeatable), --default KIND (for other numbers; valid),
// --slow-ms N (20000), --description-delay-ms N (0), --endpoint URL (the port
// address written into the description instead of its own), --record FILE
// (each request appended as one JSON line before it is answered).
// Once listening it prints "VIES_WSDL_URL=<address>" on its own line.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "xml/safe_parse.h"
#include "xml/xpath.h"

namespace {

constexpr const char* kDescriptionPath = "/taxation_customs/vies/checkVatService.wsdl";
constexpr const char* kServicePath = "/taxation_customs/vies/services/checkVatService";
constexpr const char* kSoapNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kTypesNs = "urn:ec.europa.eu:taxud:vies:services:checkVat:types";

struct Options {
  std::string wsdl_file;
  int port = 0;
  std::map<std::string, std::string> answers;
  std::string default_kind = "valid";
  int slow_ms = 20000;
  int description_delay_ms = 0;
  std::string endpoint;
  std::string record_file;
};

std::mutex record_mutex;

void record(const Options& options, const nlohmann::json& entry) {
  if (options.record_file.empty()) return;
  std::lock_guard lock(record_mutex);
  std::ofstream out(options.record_file, std::ios::app);
  out << entry.dump() << "\n";
  out.flush();
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The description with the soap:address location replaced.
std::string pointed_description(const std::string& description, const std::string& endpoint) {
  const std::string marker = "<wsdlsoap:address location=\"";
  auto start = description.find(marker);
  if (start == std::string::npos) return description;
  start += marker.size();
  auto end = description.find('"', start);
  return description.substr(0, start) + endpoint + description.substr(end);
}

std::string envelope(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + "<env:Envelope xmlns:env=\"" +
         kSoapNs + "\"><env:Header/><env:Body>" + body + "</env:Body></env:Envelope>";
}

std::string check_vat_response(const std::string& country, const std::string& number,
                               const std::string& valid, bool with_identity) {
  std::string body = std::string("<ns2:checkVatResponse xmlns:ns2=\"") + kTypesNs + "\">" +
                     "<ns2:countryCode>" + country + "</ns2:countryCode>" + "<ns2:vatNumber>" +
                     number + "</ns2:vatNumber>" +
                     "<ns2:requestDate>2024-05-01+02:00</ns2:requestDate>" + "<ns2:valid>" + valid +
                     "</ns2:valid>";
  if (with_identity) {
    body +=
        "<ns2:name>  Stand-in GmbH  </ns2:name>"
        "<ns2:address>\n  Musterstra\xc3\x9f"
        "e 1\n10115 Berlin  \n</ns2:address>";
  } else {
    body += "<ns2:name>---</ns2:name><ns2:address>---</ns2:address>";
  }
  return envelope(body + "</ns2:checkVatResponse>");
}

std::string fault(const std::string& text) {
  return envelope("<env:Fault><faultcode>env:Server</faultcode><faultstring>" + text +
                  "</faultstring></env:Fault>");
}

void answer_check(const Options& options, const httplib::Request& request,
                  httplib::Response& response) {
  std::string country, number;
  bool parsed = false;
  try {
    auto doc = tarvelo::xml::parse_untrusted_xml(request.body);
    tarvelo::xml::XPath xpath(doc, {{"s", kSoapNs}, {"v", kTypesNs}});
    auto c = xpath.first_text("/s:Envelope/s:Body/v:checkVat/v:countryCode");
    auto n = xpath.first_text("/s:Envelope/s:Body/v:checkVat/v:vatNumber");
    if (c && n) {
      country = *c;
      number = *n;
      parsed = true;
    }
  } catch (const std::exception&) {
  }
  nlohmann::json entry = {{"kind", "checkVat"},
                          {"path", request.path},
                          {"soapAction", request.get_header_value("SOAPAction")},
                          {"contentType", request.get_header_value("Content-Type")}};
  if (parsed) {
    entry["countryCode"] = country;
    entry["vatNumber"] = number;
  }
  record(options, entry);
  if (!parsed) {
    response.status = 500;
    response.set_content(fault("INVALID_INPUT"), "text/xml; charset=utf-8");
    return;
  }
  auto it = options.answers.find(country + number);
  std::string kind = it == options.answers.end() ? options.default_kind : it->second;
  for (const char* name :
       {"INVALID_INPUT", "SERVICE_UNAVAILABLE", "MS_UNAVAILABLE", "TIMEOUT", "SERVER_BUSY"}) {
    if (kind == name) kind = std::string("fault:") + name;
  }
  const char* xml_type = "text/xml; charset=utf-8";
  if (kind == "slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.slow_ms));
    kind = "valid";
  }
  if (kind == "valid") {
    response.set_content(check_vat_response(country, number, "true", true), xml_type);
  } else if (kind == "invalid") {
    response.set_content(check_vat_response(country, number, "false", false), xml_type);
  } else if (kind == "no-valid") {
    response.set_content(check_vat_response(country, number, "unknown", false), xml_type);
  } else if (kind == "malformed") {
    response.set_content(envelope("<checkVatAnswer>yes</checkVatAnswer>"), xml_type);
  } else if (kind == "html") {
    response.set_content("<html><body><h1>Service temporarily down</h1><br></body></html>",
                         "text/html");
  } else if (kind.rfind("fault:", 0) == 0) {
    response.status = 500;
    response.set_content(fault(kind.substr(6)), xml_type);
  } else {
    response.status = 500;
    response.set_content(fault("stand-in: unknown answer kind " + kind), xml_type);
  }
}

Options parse_options(int argc, char** argv) {
  Options options;
#ifdef TARVELO_SHARED_DIR
  options.wsdl_file = std::string(TARVELO_SHARED_DIR) + "/vies/checkVatService.wsdl";
#endif
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--wsdl") {
      options.wsdl_file = value();
    } else if (arg == "--port") {
      options.port = std::stoi(value());
    } else if (arg == "--answer") {
      std::string pair = value();
      auto eq = pair.find('=');
      if (eq == std::string::npos) {
        std::cerr << "--answer takes NUMBER=KIND\n";
        std::exit(2);
      }
      options.answers[pair.substr(0, eq)] = pair.substr(eq + 1);
    } else if (arg == "--default") {
      options.default_kind = value();
    } else if (arg == "--slow-ms") {
      options.slow_ms = std::stoi(value());
    } else if (arg == "--description-delay-ms") {
      options.description_delay_ms = std::stoi(value());
    } else if (arg == "--endpoint") {
      options.endpoint = value();
    } else if (arg == "--record") {
      options.record_file = value();
    } else {
      std::cerr << "unknown option " << arg << "\n";
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  const std::string description = read_whole(options.wsdl_file);
  if (description.empty()) {
    std::cerr << "service description not readable: " << options.wsdl_file << "\n";
    return 2;
  }
  httplib::Server server;
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "cannot listen on 127.0.0.1\n";
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string endpoint = options.endpoint.empty() ? base + kServicePath : options.endpoint;
  const std::string served = pointed_description(description, endpoint);

  server.Get(kDescriptionPath, [&](const httplib::Request& request, httplib::Response& response) {
    record(options, {{"kind", "description"}, {"path", request.path}});
    if (options.description_delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.description_delay_ms));
    }
    response.set_content(served, "text/xml; charset=utf-8");
  });
  server.Post(kServicePath, [&](const httplib::Request& request, httplib::Response& response) {
    answer_check(options, request, response);
  });
  std::cout << "VIES_WSDL_URL=" << base << kDescriptionPath << std::endl;
  server.listen_after_bind();
  return 0;
}
