// A small HTTP server on 127.0.0.1 for transfer tests: fixed answers per
// path, redirects, and a count of the requests each path received. Runs on
// its own thread from construction to destruction.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tarvelo::testing {

// Every map and flag below is shared between the server's handler threads and the test thread, so
// all of it is read and written under mu_.
class LoopbackServer {
 public:
  LoopbackServer() {
    // One handler serves every GET path, in a fixed order. It counts the hit and keeps the
    // headers, then answers a redirect, then waits if the path is held, then sends the body or a
    // 404. A redirected path is therefore counted but never held.
    server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mu_);
      ++hits_[request.path];
      last_headers_ = request.headers;
      auto redirect = redirects_.find(request.path);
      if (redirect != redirects_.end()) {
        response.status = 302;
        response.set_header("Location", redirect->second);
        return;
      }
      if (request.path == held_path_) {
        entered_ = true;
        entered_cv_.notify_all();
        // wait() drops mu_ while blocked, so other requests and the test's calls go on meanwhile.
        // It wakes only after release() sets released_.
        released_cv_.wait(lock, [this] { return released_; });
      }
      auto it = bodies_.find(request.path);
      if (it == bodies_.end()) {
        response.status = 404;
        response.set_content("missing", "text/plain");
        return;
      }
      response.set_content(it->second, "application/octet-stream");
    });
    // The OS picks a free port, and listening runs on thread_. The loop waits until the server is
    // running, so url() and requests work as soon as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // A handler still blocked on a held path would keep stop() and join() waiting, so it is
    // released first.
    release();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void serve(const std::string& path, std::string body) {
    std::lock_guard lock(mu_);
    bodies_[path] = std::move(body);
  }
  void redirect(const std::string& path, std::string location) {
    std::lock_guard lock(mu_);
    redirects_[path] = std::move(location);
  }
  // Answers to `path` wait until release(); wait_until_held() returns once a
  // request for it has arrived.
  void hold(const std::string& path) {
    std::lock_guard lock(mu_);
    held_path_ = path;
    released_ = false;
  }
  bool wait_until_held() {
    std::unique_lock lock(mu_);
    // Returns false after 60 seconds without a held request. entered_ is never reset, so after the
    // first held request every later call returns true at once.
    return entered_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    released_cv_.notify_all();
  }
  int hits(const std::string& path) {
    std::lock_guard lock(mu_);
    // operator[] adds a zero entry for an unseen path, so a path never requested reads 0.
    return hits_[path];
  }
  std::string last_header(const std::string& name) {
    std::lock_guard lock(mu_);
    auto it = last_headers_.find(name);
    // An absent header reads as an empty string.
    return it == last_headers_.end() ? std::string() : it->second;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, int> hits_;
  httplib::Headers last_headers_;
  std::string held_path_;
  bool entered_ = false;
  // Starting as true means no request waits until hold() clears it.
  bool released_ = true;
  std::condition_variable entered_cv_;
  std::condition_variable released_cv_;
};

}  // namespace tarvelo::testing
