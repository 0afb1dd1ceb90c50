/*
 * Tests run_xslt_in_worker, which keeps one long-lived Java worker process and sends it each
 * transform. Its output must match a fresh run_xslt, and one worker must serve repeated calls.
 * Failures are reported while the worker keeps serving, and a dead, timed-out or unstartable
 * worker is replaced. The class archive is used when usable and passed over otherwise. The worker
 * ends with the process that started it, and none is started without a worker jar. worker_children
 * finds the workers through /proc so the tests can count, kill and inspect them.
 */
#include "xml/xslt_worker.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shared_data.h"
#include "xslt_sheets.h"

namespace tarvelo::xml {
namespace {
namespace fs = std::filesystem;
using testing::write_stylesheet;

fs::path stylesheet(const std::string& body) { return testing::stylesheet("sheet", body); }

// Returns the XsltError message of a worker run on <a/>, or an empty string on success.
std::string failure(const fs::path& sheet, const XsltProcessor& processor = {}) {
  try {
    run_xslt_in_worker(sheet, "<a/>", processor);
    return "";
  } catch (const XsltError& e) {
    return e.what();
  }
}

// The worker processes this process started (their command line names the class).
std::vector<pid_t> worker_children() {
  std::vector<pid_t> pids;
  // Entries that are not processes have no stat file, so getline fails and they are skipped before
  // their name is read as a pid.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // The command name in stat is in parentheses and may itself contain ')', so fields are read
    // after the last one; +2 skips the ") ".
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    // Only living children of this test process count; a zombie is a worker that has already
    // ended.
    if (parent != ::getpid() || state == 'Z') continue;
    if (tarvelo::testing::read_file(entry.path() / "cmdline").find("XsltWorker") !=
        std::string::npos)
      pids.push_back(std::stoi(entry.path().filename().string()));
  }
  return pids;
}

TEST(XsltWorkerTest, GivesTheOutputOfANewProcessorAndCompilesAChangedStylesheetAgain) {
  // The default processor's worker jar comes from the build, and the worker cannot be tested
  // without it.
  ASSERT_FALSE(XsltProcessor{}.worker_jar.empty()) << "the build makes the worker jar";
  // The serialisation the rule stylesheets ask for, and what a stylesheet
  // may read of its source document.
  const fs::path sheet = stylesheet(
      "<xsl:output indent='yes' method='xml' omit-xml-declaration='no' standalone='yes'/>"
      "<xsl:template match='/'><r n='{count(//b)}' u='{document-uri(/)}' s='{static-base-uri()}'>"
      "<v><xsl:value-of select='upper-case(/a/@v)'/></v><xsl:copy-of select='//b'/></r>"
      "</xsl:template>");
  const std::string document = "<a v='rīga'><b x='1'>č</b><b/></a>";
  // A fresh processor run is the reference that the worker's output must match exactly.
  const std::string once = run_xslt(sheet, document);
  EXPECT_EQ(run_xslt_in_worker(sheet, document), once);
  EXPECT_EQ(run_xslt_in_worker(sheet, document), once);
  // Two calls leave one worker, because the process is reused between calls.
  EXPECT_EQ(worker_children().size(), 1u);

  write_stylesheet(sheet,
                   "<xsl:output method='text'/><xsl:template match='/'>changed"
                   "</xsl:template>");
  // Rewriting the same path must change the output, so a changed file is not answered from the
  // earlier compilation.
  EXPECT_EQ(run_xslt_in_worker(sheet, document), "changed");
}

TEST(XsltWorkerTest, FailuresAreReportedAndTheWorkerServesTheNextCall) {
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  const fs::path broken = tarvelo::testing::fresh_test_dir("broken") / "broken.xslt";
  write_stylesheet(broken, "<xsl:template match='/'><xsl:bogus/></xsl:template>");
  std::string reason = failure(broken);
  // The worker's message prefix differs from run_xslt's, but the reason still names the bad
  // element.
  EXPECT_EQ(reason.rfind("the XSLT processor failed: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("bogus"), std::string::npos) << reason;
  // The failure left the worker able to serve the next call.
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");

  // A worker that died between calls is started again.
  for (pid_t pid : worker_children()) ::kill(pid, SIGKILL);
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");

  const fs::path big = tarvelo::testing::fresh_test_dir("big") / "big.xslt";
  write_stylesheet(big,
                   "<xsl:output method='text'/><xsl:template match='/'>"
                   "<xsl:for-each select='1 to 5000'>0123456789</xsl:for-each>"
                   "</xsl:template>");
  // 5000 repetitions of ten digits make 50000 bytes, five times the 10000-byte limit.
  XsltProcessor small;
  small.max_output_bytes = 10000;
  EXPECT_EQ(failure(big, small), "the XSLT output exceeded 10000 bytes");

  XsltProcessor no_java;
  no_java.java = "/nonexistent/java";
  // A missing Java fails to start, and the default processor works again on the next call.
  EXPECT_EQ(failure(good, no_java).rfind("the XSLT processor could not be started: ", 0), 0u);
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");
}

TEST(XsltWorkerTest, StylesheetThatNeverFinishesIsStoppedAtTheLimitAndTheWorkerRestarts) {
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");
  // Records the workers before the stop, to show afterwards that a new one was started.
  const std::vector<pid_t> before = worker_children();

  const fs::path spin = tarvelo::testing::fresh_test_dir("spin") / "spin.xslt";
  write_stylesheet(spin, testing::kSpinningBody);
  XsltProcessor processor;
  processor.time_limit = std::chrono::milliseconds(1500);
  EXPECT_EQ(failure(spin, processor),
            "the XSLT processor did not finish within 1500 ms and was stopped");
  // The time limit kills the worker itself, not only the call.
  EXPECT_TRUE(worker_children().empty()) << "the stopped worker is gone";

  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");
  // A different process list shows that the worker was started again.
  EXPECT_NE(worker_children(), before);
}

// True if the file appears in the process's memory map.
bool maps_file(pid_t pid, const fs::path& file) {
  return tarvelo::testing::read_file("/proc/" + std::to_string(pid) + "/maps")
             .find(file.string()) != std::string::npos;
}

TEST(XsltWorkerTest, UsesTheBuildsClassArchiveAndWorksWithoutAUsableOne) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  const XsltProcessor built;
  ASSERT_FALSE(built.worker_archive.empty()) << "the build records the class archive";
  // Stops any worker started with other settings, so this call starts one with the built archive.
  stop_xslt_worker();
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");
  ASSERT_EQ(worker_children().size(), 1u);
  // The archive appears in the worker's memory map only if the JVM accepted it.
  EXPECT_TRUE(maps_file(worker_children().front(), built.worker_archive))
      << "the JVM accepted the archive";

  // Each of these starts a JVM that cannot use the archive: one recorded for
  // another jar (the JVM says so in a log line, which must not reach the
  // answers), a file that is no archive, and none, which the JVM passes over;
  // and one cut short, which stops the JVM at once, so that the worker is
  // started again without it.
  const fs::path dir = tarvelo::testing::fresh_test_dir("archives");
  // This is a copy of the jar at another path, so the archive, recorded for the original jar, does
  // not match it.
  fs::copy_file(built.worker_jar, dir / "other.jar");
  const std::string archive = tarvelo::testing::read_file(built.worker_archive);
  std::ofstream(dir / "garbage.jsa") << std::string(4096, 'x');
  // Keeps only the first eighth of the archive's bytes.
  std::ofstream(dir / "short.jsa", std::ios::binary) << archive.substr(0, archive.size() / 8);
  struct Case {
    const char* name;
    fs::path jar, archive;
    bool refused;
  } cases[] = {{"another jar's", dir / "other.jar", built.worker_archive, false},
               {"not an archive", built.worker_jar, dir / "garbage.jsa", false},
               {"cut short", built.worker_jar, dir / "short.jsa", true},
               {"missing", built.worker_jar, dir / "missing.jsa", false}};
  // The JVM's crash report goes to the temporary folder: this test's.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string saved = tmpdir ? tmpdir : "";
  ::setenv("TMPDIR", dir.c_str(), 1);
  for (const Case& c : cases) {
    XsltProcessor processor;
    processor.worker_jar = c.jar;
    processor.worker_archive = c.archive;
    // Each case runs twice, both calls must succeed with the worker started for these settings,
    // and only one worker may exist.
    EXPECT_EQ(run_xslt_in_worker(good, "<a/>", processor), "ok") << c.name;
    EXPECT_EQ(run_xslt_in_worker(good, "<a/>", processor), "ok") << c.name;
    ASSERT_EQ(worker_children().size(), 1u) << c.name;
    const std::string command = tarvelo::testing::read_file(
        "/proc/" + std::to_string(worker_children().front()) + "/cmdline");
    // refused is true only for the cut-short archive: the restarted worker's command line then has
    // no archive option, while the other cases keep it.
    EXPECT_EQ(command.find("-XX:SharedArchiveFile=") == std::string::npos, c.refused) << c.name;
  }
  // Stops the worker started with a test archive before later tests use the default processor.
  stop_xslt_worker();
  if (tmpdir) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST(XsltWorkerTest, EndsWhenTheProcessThatStartedItIsKilled) {
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  stop_xslt_worker();  // the child starts its own
  int report[2];
  // The child reports the worker's pid to the parent through this pipe.
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A stand-in for the server: starts the worker, says which it is, waits.
    ::close(report[0]);
    pid_t worker = 0;
    try {
      // worker stays 0 if the call fails or does not leave exactly one worker, and the parent's
      // assertion then catches it.
      if (run_xslt_in_worker(good, "<a/>") == "ok" && worker_children().size() == 1)
        worker = worker_children().front();
    } catch (...) {
    }
    // _exit leaves the child without running the test framework's exit handling, and pause keeps
    // it alive until the parent kills it.
    if (::write(report[1], &worker, sizeof worker) != sizeof worker) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(report[1]);
  pid_t worker = 0;
  const bool told = ::read(report[0], &worker, sizeof worker) == sizeof worker;
  ::close(report[0]);
  // The pidfd is opened while the child, and so the worker, is still alive, so it keeps referring
  // to that worker even if the pid is later reused.
  const int ended =
      told && worker > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, worker, 0)) : -1;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The assertions come after the child is killed and reaped, so a failure does not leave the
  // child running.
  ASSERT_GT(worker, 0) << "the child started a worker";
  ASSERT_GE(ended, 0);
  pollfd fd{ended, POLLIN, 0};
  // A pidfd becomes readable when its process exits, and the worker gets 30 seconds to end after
  // the child is killed.
  EXPECT_EQ(::poll(&fd, 1, 30000), 1) << "the worker outlived the process that started it";
  ::close(ended);
}

TEST(XsltWorkerTest, WithoutAWorkerJarEachCallStartsANewProcessor) {
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  stop_xslt_worker();
  XsltProcessor processor;
  // With an empty worker jar each call runs a fresh processor, so no worker process remains.
  processor.worker_jar.clear();
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>", processor), "ok");
  EXPECT_TRUE(worker_children().empty());
}

}  // namespace
}  // namespace tarvelo::xml
