// A stand-in for `tarvelo --manage ...` in the launcher's tests: `migrate` and
// `runserver` behave as the environment tells them, and each run records its
// arguments, process id and environment in `stand_in_<command>.record` in its
// working folder.
//
// STAND_IN_MIGRATE_EXIT: the migrate status (default 0).
// STAND_IN_MIGRATE_SAYS: a line migrate writes to standard error before it ends.
// Answers to a request with the window's challenge cookie carry the proof of
// the secret the launcher wrote on standard input, as the real server's do
// (TARVELO_SERVER_TOKEN when that is set).
//
// STAND_IN_SERVER: ok (default) | redirect | status500 | no_token (no proof) |
// replayed (the proof of an earlier challenge) | silent | ignore_term | bridge (an HTML page whose
// script saves a download through the window's bridge, asks twice for an attachment, and then, once
// the test has created the file `proceed` in the working folder, closes the window for an update).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "framework/server_proof.h"

extern char** environ;

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

void record(const std::string& command, int argc, char** argv) {
  std::ofstream out("stand_in_" + command + ".record");
  for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << "\n";
  out << "pid=" << getpid() << "\n";
  for (char** e = environ; *e; ++e) out << "env:" << *e << "\n";
}

// The page tries what a foreign page would: a frame from another origin that
// calls the bridge's channel directly, a move of the whole window to another
// origin, and a page of this origin whose answer lacks the server's proof.
// Only when all are refused does it save, show the answer and close.
const char* kBridgePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Bridge</title></head>
<body><p id="answer">waiting</p>
<iframe src="http://localhost:PORT/frame"></iframe>
<script>
window.addEventListener('load', async () => {
  const show = (text) => { document.getElementById('answer').textContent = text; };
  const api = window.tarveloDesktop;
  if (!api) { show('no bridge'); return; }
  window.location.href = 'http://localhost:PORT/frame';
  await new Promise((done) => setTimeout(done, 500));
  window.location.href = '/unproven';
  await new Promise((done) => setTimeout(done, 500));
  const saved = await api.save_download('../R\u0113\u0137ins 12.pdf', 'aW52b2ljZQ==');
  show(JSON.stringify(saved));
  // The window's preferred language, as the page sees it (dates in inputs follow it).
  await api.save_download('language.pdf', btoa(navigator.language));
  // The test says when downloads are on the disk (/first-saved, /proceed). A
  // request may fail while a download takes over the page's loads: ask again.
  const ready = async (signal) => {
    try { return (await fetch(signal)).status === 200; } catch (e) { return false; }
  };
  const wait_for = async (signal) => {
    while (!(await ready(signal))) await new Promise((done) => setTimeout(done, 100));
  };
  // An attachment answer, twice, the second once the first is saved (a new
  // navigation would cancel one not yet begun): both land in the downloads folder.
  window.location.href = '/attachment';
  await wait_for('/first-saved');
  window.location.href = '/attachment';
  await wait_for('/proceed');
  api.close_for_update();
});
</script></body></html>
)";

const char* kForeignPage = R"(<!doctype html>
<html><body><script>
window.webkit.messageHandlers.tarveloBridge.postMessage(
    {operation: 'save_download', arguments: ['foreign.pdf', 'aW52b2ljZQ==']});
</script></body></html>
)";

// Served without the proof, as another program on the port would.
const char* kUnprovenPage = R"(<!doctype html>
<html><body><script>
if (window.tarveloDesktop) window.tarveloDesktop.save_download('unproven.pdf', 'aW52b2ljZQ==');
window.webkit.messageHandlers.tarveloBridge.postMessage(
    {operation: 'save_download', arguments: ['unproven-direct.pdf', 'aW52b2ljZQ==']});
</script></body></html>
)";

// The challenge of the request's cookie, or "".
std::string challenge_of(const std::string& request) {
  const std::string name = std::string(tarvelo::framework::SERVER_CHALLENGE_COOKIE) + "=";
  auto at = request.find(name);
  if (at == std::string::npos) return "";
  at += name.size();
  return request.substr(at, request.find_first_of(";\r\n", at) - at);
}

// The proof header line for `challenge` (none without a challenge).
std::string& secret() {
  static std::string value = env_or("TARVELO_SERVER_TOKEN", "");
  return value;
}

std::string proof_line(const std::string& challenge) {
  if (challenge.empty()) return "";
  return std::string(tarvelo::framework::SERVER_PROOF_HEADER) + ": " +
         tarvelo::framework::server_proof(secret(), challenge) + "\r\n";
}

std::string html_answer(std::string body, const std::string& port, const std::string& proof) {
  for (auto at = body.find("PORT"); at != std::string::npos; at = body.find("PORT")) {
    body.replace(at, 4, port);
  }
  return "HTTP/1.1 200 OK\r\n" + proof +
         "Content-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string answer(const std::string& mode, const std::string& path, const std::string& port,
                   const std::string& challenge) {
  const std::string proof = proof_line(mode == "replayed" ? "an-earlier-challenge" : challenge);
  if (mode == "bridge" && path == "/attachment") {
    return "HTTP/1.1 200 OK\r\n" + proof +
           "Content-Type: application/pdf\r\n"
           "Content-Disposition: attachment; filename=\"faktura 1.pdf\"\r\n"
           "Content-Length: 7\r\nConnection: close\r\n\r\ninvoice";
  }
  // The test's signals, files in the working folder: the first download is on
  // the disk (first-saved), both are (proceed).
  if (mode == "bridge" && (path == "/proceed" || path == "/first-saved")) {
    const bool go = access(path.c_str() + 1, F_OK) == 0;
    return std::string("HTTP/1.1 ") + (go ? "200 OK" : "404 Not Found") + "\r\n" + proof +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
  }
  if (mode == "bridge" && path == "/unproven") return html_answer(kUnprovenPage, port, "");
  if (mode == "bridge")
    return html_answer(path == "/frame" ? kForeignPage : kBridgePage, port, proof);
  std::string status = "200 OK";
  std::string extra = proof;
  if (mode == "status500") status = "500 Internal Server Error";
  if (mode == "no_token") extra.clear();
  if (mode == "redirect" && path == "/") {
    status = "302 Found";
    extra += "Location: /start\r\n";
  }
  return "HTTP/1.1 " + status + "\r\n" + extra +
         "Content-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
}

int serve(const std::string& address, const std::string& mode) {
  if (mode == "silent") {
    while (true) pause();
  }
  if (mode == "ignore_term") signal(SIGTERM, SIG_IGN);
  int port = std::stoi(address.substr(address.rfind(':') + 1));
  int server = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(server, 16) != 0) {
    std::perror("stand-in server");
    return 1;
  }
  std::cout << "Stand-in server listening on " << address << std::endl;
  while (true) {
    int client = accept(server, nullptr, nullptr);
    if (client < 0) continue;
    std::string request;
    char buffer[2048];
    ssize_t n;
    while (request.find("\r\n\r\n") == std::string::npos &&
           (n = read(client, buffer, sizeof buffer)) > 0) {
      request.append(buffer, static_cast<size_t>(n));
    }
    auto first_space = request.find(' ');
    auto second_space = request.find(' ', first_space + 1);
    std::string path = first_space == std::string::npos
                           ? "/"
                           : request.substr(first_space + 1, second_space - first_space - 1);
    std::string reply = answer(mode, path, std::to_string(port), challenge_of(request));
    if (write(client, reply.data(), reply.size()) < 0) std::perror("stand-in write");
    close(client);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "--manage") return 64;
  const std::string command = argv[2];
  record(command, argc, argv);
  if (command == "migrate") {
    std::cout << "Applying stand-in migrations" << std::endl;
    if (const std::string says = env_or("STAND_IN_MIGRATE_SAYS", ""); !says.empty())
      std::cerr << says << std::endl;
    return std::atoi(env_or("STAND_IN_MIGRATE_EXIT", "0").c_str());
  }
  if (command == "runserver" && argc >= 4) {
    if (env_or("TARVELO_SERVER_TOKEN_STDIN", "") == "1") std::getline(std::cin, secret());
    std::ofstream("stand_in_runserver.secret") << secret();
    return serve(argv[3], env_or("STAND_IN_SERVER", "ok"));
  }
  return 64;
}
