// The worker's child process and its request protocol (see XsltWorker.java):
// standard input is one end of a socket pair, so that writing to a worker that
// has died fails with EPIPE instead of raising SIGPIPE here; standard error is
// drained while a request runs and kept for the failure text. The JVM's own
// messages (a class archive it cannot use, say) are sent to standard error, so
// that standard output carries answers only; an answer that does not start
// with a status byte is a broken worker.
#include "xml/xslt_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "support/spawn.h"
#include "xml/xslt_failure.h"

namespace tarvelo::xml {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_ERROR_BYTES = 64 * 1024;

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void put_u64(std::string& out, std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

std::uint32_t get_u32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

std::vector<std::string> worker_command(const XsltProcessor& processor, bool with_archive) {
  std::vector<std::string> argv{processor.java};
  argv.insert(argv.end(), processor.jvm_options.begin(), processor.jvm_options.end());
  // A JVM crash report goes to the temporary folder, not the current one.
  std::error_code ec;
  fs::path temporary = fs::temp_directory_path(ec);
  if (ec) temporary = "/tmp";
  argv.insert(argv.end(), {"-Xlog:disable", "-Xlog:all=warning:stderr",
                           "-XX:ErrorFile=" + (temporary / "tarvelo-xslt-worker-%p.log").string()});
  if (with_archive) argv.push_back("-XX:SharedArchiveFile=" + processor.worker_archive.string());
  argv.insert(
      argv.end(),
      {"-cp", processor.saxon_jar.string() + ":" + processor.worker_jar.string(), "XsltWorker"});
  return argv;
}

// A worker whose streams ended while it had a request.
class WorkerEnded : public XsltError {
 public:
  explicit WorkerEnded(const XsltError& error) : XsltError(error) {}
};

// The running child, its three streams, and what it has said on standard error.
class Worker {
 public:
  ~Worker() { stop(); }

  const std::vector<std::string>& command() const { return command_; }

  bool running() {
    if (pid_ <= 0) return false;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == 0) return true;
    pid_ = -1;  // ended or reaped: nothing left to kill
    stop();
    return false;
  }

  void start(std::vector<std::string> command) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw xslt_start_failure(system_error("socketpair", errno));
    to_ = pair[0];
    int child_in = pair[1];
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      int error = errno;
      ::close(child_in);
      stop();
      throw xslt_start_failure(system_error("pipe", error));
    }
    from_ = out[0];
    errors_fd_ = err[0];
    pid_t pid = -1;
    int error = support::spawn_with_streams(command, child_in, out[1], err[1], pid);
    ::close(child_in);
    ::close(out[1]);
    ::close(err[1]);
    if (error != 0) {
      stop();
      throw xslt_start_failure(system_error("cannot start " + command.front(), error));
    }
    pid_ = pid;
    command_ = std::move(command);
    ::shutdown(to_, SHUT_RD);
    for (int fd : {to_, from_, errors_fd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  void stop() {
    for (int* fd : {&to_, &from_, &errors_fd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    if (pid_ > 0) support::kill_group_and_reap(pid_);
    pid_ = -1;
    command_.clear();
  }

  // Sends `request` and returns the answer's status byte and body; throws
  // WorkerEnded when it dies, XsltError when the deadline or the output limit
  // passes; the worker is stopped after either.
  std::pair<char, std::string> exchange(const std::string& request, Clock::time_point deadline,
                                        const XsltProcessor& processor) {
    errors_.clear();
    std::size_t written = 0;
    std::string answer;
    std::optional<std::size_t> expected;  // header + body, once the header is in
    for (;;) {
      if (!answer.empty() && std::string_view("OEL").find(answer[0]) == std::string_view::npos)
        throw died(deadline);
      if (answer.size() >= 5 && !expected) {
        std::size_t body = get_u32(answer, 1);
        if (body > processor.max_output_bytes) {
          stop();
          throw xslt_output_limit_failure(processor.max_output_bytes);
        }
        expected = 5 + body;
      }
      if (expected && answer.size() >= *expected) {
        return {answer[0], answer.substr(5, *expected - 5)};
      }
      auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (remaining.count() <= 0) {
        stop();
        throw xslt_time_limit_failure(processor.time_limit);
      }
      pollfd fds[3];
      nfds_t count = 0;
      const bool writing = written < request.size();
      if (writing) fds[count++] = {to_, POLLOUT, 0};
      fds[count++] = {from_, POLLIN, 0};
      fds[count++] = {errors_fd_, POLLIN, 0};
      int ready = ::poll(
          fds, count, static_cast<int>(std::min<long long>(remaining.count() + 1, 1000 * 60 * 60)));
      if (ready < 0) {
        if (errno == EINTR) continue;
        int error = errno;
        stop();
        throw XsltError(system_error("poll", error));
      }
      bool ended = false;
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == to_) {
          ssize_t n = ::send(to_, request.data() + written, request.size() - written, MSG_NOSIGNAL);
          if (n > 0) {
            written += static_cast<std::size_t>(n);
          } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            ended = true;
          }
        } else if (!support::read_available(
                       fds[i].fd, fds[i].fd == from_ ? answer : errors_,
                       fds[i].fd == from_ ? std::string::npos : MAX_ERROR_BYTES)) {
          ended = true;
        }
      }
      if (ended) throw died(deadline);
    }
  }

 private:
  // The failure of a worker whose streams ended: its exit status and last words.
  WorkerEnded died(Clock::time_point deadline) {
    deadline = std::min(deadline, Clock::now() + std::chrono::seconds(2));
    while (support::read_available(errors_fd_, errors_, MAX_ERROR_BYTES) &&
           Clock::now() < deadline) {
      pollfd fd{errors_fd_, POLLIN, 0};
      ::poll(&fd, 1, 10);
    }
    std::optional<int> status = support::wait_until(pid_, deadline);
    if (status) pid_ = -1;
    std::string errors = errors_;
    stop();
    return WorkerEnded(xslt_exit_failure(status.value_or(-1), errors));
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1, errors_fd_ = -1;
  std::vector<std::string> command_;
  std::string errors_;
};

std::mutex worker_mutex;
Worker& the_worker() {
  static Worker worker;
  return worker;
}
// A class archive a worker could not start with (guarded by worker_mutex).
fs::path refused_archive;

}  // namespace

fs::path default_xslt_worker_archive() {
  static const fs::path archive = [] {
    fs::path jar = default_xslt_worker_jar();
    std::error_code ec;
    if (jar.empty() || !fs::is_regular_file(fs::path(jar).replace_extension(".jsa"), ec))
      return fs::path();
    return jar.replace_extension(".jsa");
  }();
  return archive;
}

fs::path default_xslt_worker_jar() {
  static const fs::path jar = [] {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (fs::path candidate : {ec ? fs::path() : self.parent_path() / "tarvelo-xslt-worker.jar",
                               fs::path(TARVELO_BUILD_XSLT_WORKER_JAR)}) {
      if (!candidate.empty() && fs::is_regular_file(candidate, ec)) return candidate;
    }
    return fs::path();
  }();
  return jar;
}

std::string run_xslt_in_worker(const fs::path& stylesheet, std::string_view document,
                               const XsltProcessor& processor) {
  if (processor.worker_jar.empty()) return run_xslt(stylesheet, document, processor);
  if (document.size() > 0x7fffffff)
    throw XsltError("the document is too large for the XSLT processor");
  const std::string path = fs::absolute(stylesheet).string();
  std::string request;
  request.reserve(16 + path.size() + document.size());
  put_u32(request, static_cast<std::uint32_t>(path.size()));
  request += path;
  put_u64(request, processor.max_output_bytes);
  put_u32(request, static_cast<std::uint32_t>(document.size()));
  request += document;

  std::lock_guard lock(worker_mutex);
  const Clock::time_point deadline = Clock::now() + processor.time_limit;
  Worker& worker = the_worker();
  const bool archive =
      !processor.worker_archive.empty() && processor.worker_archive != refused_archive;
  std::vector<std::string> command = worker_command(processor, archive);
  if (worker.running() && worker.command() != command) worker.stop();
  const bool fresh = !worker.running();
  if (fresh) worker.start(command);
  std::pair<char, std::string> answer;
  try {
    answer = worker.exchange(request, deadline, processor);
  } catch (const WorkerEnded&) {
    // A running worker that ended before it could answer (killed from
    // outside, say), or a new one that could not start with its class archive
    // (a damaged file can stop the JVM at once): a new worker, without the
    // archive in the second case, gets the request once more.
    if (fresh) {
      if (!archive) throw;
      refused_archive = processor.worker_archive;
      command = worker_command(processor, false);
    }
    worker.start(command);
    answer = worker.exchange(request, deadline, processor);
  }
  auto& [status, body] = answer;
  if (status == 'O') return std::move(body);
  if (status == 'L') throw xslt_output_limit_failure(processor.max_output_bytes);
  throw XsltError("the XSLT processor failed: " + xslt_error_summary(body));
}

void stop_xslt_worker() {
  std::lock_guard lock(worker_mutex);
  the_worker().stop();
}

}  // namespace tarvelo::xml
