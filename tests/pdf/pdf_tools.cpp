// Test helpers around the poppler command-line tools.
#include "pdf/pdf_tools.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include "pdf/fonts.h"

namespace tarvelo::pdf::testing {

std::filesystem::path fonts_dir() {
  // The folder is fixed at compile time through TARVELO_SOURCE_APP_DIR, so it does not depend on
  // the directory the test binary runs in.
  return std::filesystem::path(TARVELO_SOURCE_APP_DIR) / "static" / "fonts";
}

// Tests call this in their setup before rendering, so that text is measured and drawn with the
// fonts found in fonts_dir().
void register_test_fonts() { register_fonts(fonts_dir()); }

std::filesystem::path test_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests put slashes in both names: suite "Ways/ChildStart" with test "X/Spawned"
  // becomes "Ways_ChildStart.X_Spawned", which is one folder rather than nested ones.
  for (char& c : name)
    if (c == '/') c = '_';
  auto dir = std::filesystem::path(TARVELO_TEST_BUILD_DIR) / "test-homes" / "pdf" / name;
  // Emptied once per test, so that later calls keep what the test wrote.
  static std::string emptied;
  // The static remembers which test last emptied its folder. A test's first call wipes what an
  // earlier run left behind, and later calls in the same test skip the removal.
  if (emptied != name) {
    std::filesystem::remove_all(dir);
    emptied = name;
  }
  // Recreates the folder after a removal; on later calls it changes nothing.
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path render_to_file(const std::string& name, const DocumentSpec& spec,
                                     const Story& story) {
  auto file = test_dir() / name;
  write_pdf(file, spec, story);
  return file;
}

std::string run_tool(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  pid_t pid = fork();
  // In the child, standard output goes into the pipe and standard error stays the test's own. Both
  // pipe ends are then closed, so only the duplicated descriptor stays open.
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // This is reached only when execvp fails. Status 127 makes the parent's exit check fail, and
    // _exit skips the exit handlers of the forked copy of the test process.
    _exit(127);
  }
  // The parent must drop its write end; otherwise read below would never see end of file, because
  // this process would still hold the pipe open.
  close(pipe_fds[1]);
  std::string out;
  char buffer[65536];
  // All output is read before waitpid, so a child that writes more than the pipe holds cannot
  // block forever.
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A failing tool marks the test as failed but still returns whatever it printed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " failed";
  return out;
}

std::vector<std::string> page_texts(const std::filesystem::path& pdf) {
  std::string all = run_tool({"pdftotext", pdf.string(), "-"});
  std::vector<std::string> pages;
  std::size_t start = 0;
  while (true) {
    // pdftotext ends every page with a form feed, so "a\fb\f" gives {"a", "b"}; any text after the
    // last form feed is not kept.
    std::size_t ff = all.find('\f', start);
    if (ff == std::string::npos) break;
    pages.push_back(all.substr(start, ff - start));
    start = ff + 1;
  }
  return pages;
}

std::string layout_text(const std::filesystem::path& pdf) {
  return run_tool({"pdftotext", "-layout", pdf.string(), "-"});
}

std::vector<FontRow> pdf_fonts(const std::filesystem::path& pdf) {
  std::istringstream in(run_tool({"pdffonts", pdf.string()}));
  std::string line;
  std::vector<FontRow> rows;
  int n = 0;
  while (std::getline(in, line)) {
    // pdffonts prints a title line and a dashed line before its rows; blank lines are skipped as
    // well.
    if (++n <= 2 || line.empty()) continue;  // the two header lines
    std::istringstream fields(line);
    FontRow row;
    fields >> row.name;
    // Subset fonts carry a tag before a plus sign, so "ABCDEF+Name" becomes "Name".
    if (auto plus = row.name.find('+'); plus != std::string::npos) row.name.erase(0, plus + 1);
    // name, type (one or two words), encoding, emb, sub, uni, object, id
    std::vector<std::string> rest;
    std::string f;
    while (fields >> f) rest.push_back(f);
    // The type may be one or two words, so fields are counted from the end: emb is fifth from
    // last, before sub, uni, object and id. A row with fewer fields keeps embedded false.
    if (rest.size() >= 6) row.embedded = rest[rest.size() - 5] == "yes";
    rows.push_back(row);
  }
  return rows;
}

std::string pdf_info(const std::filesystem::path& pdf, const std::string& field) {
  std::istringstream in(run_tool({"pdfinfo", pdf.string()}));
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test. For field "Pages", the line "Pages:   12" gives "12";
    // a field that never appears gives an empty string.
    if (line.rfind(field + ":", 0) == 0) {
      std::string value = line.substr(field.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return {};
}

std::vector<Word> pdf_words(const std::filesystem::path& pdf) {
  std::string html = run_tool({"pdftotext", "-bbox", pdf.string(), "-"});
  std::vector<Word> words;
  static const std::regex word_re(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  int page = 0;
  std::size_t pos = 0;
  while (true) {
    // Both searches restart from pos. Each <page tag found before the next word raises the
    // counter, so words on the first page get page 1.
    std::size_t next_page = html.find("<page ", pos);
    std::size_t next_word = html.find("<word ", pos);
    if (next_word == std::string::npos) break;
    if (next_page != std::string::npos && next_page < next_word) {
      ++page;
      pos = next_page + 1;
      continue;
    }
    std::size_t end = html.find("</word>", next_word);
    std::smatch m;
    // The chunk runs from <word through the 7 characters of </word>, so regex_match sees exactly
    // one element; a chunk that does not match adds no word.
    std::string chunk = html.substr(next_word, end + 7 - next_word);
    if (std::regex_match(chunk, m, word_re)) {
      // Entities are undone below with &amp; last, so "&amp;lt;" ends as "&lt;" and not "<".
      std::string text = m[5];
      // pdftotext -bbox writes XML entities.
      for (auto [from, to] : {std::pair{"&lt;", "<"},
                              {"&gt;", ">"},
                              {"&quot;", "\""},
                              {"&apos;", "'"},
                              {"&amp;", "&"}}) {
        std::size_t at;
        while ((at = text.find(from)) != std::string::npos) text.replace(at, std::strlen(from), to);
      }
      words.push_back(
          Word{text, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), page});
    }
    pos = end + 7;
  }
  return words;
}

PageImage::PageImage(const std::filesystem::path& pdf, int page, int dpi) : dpi_(dpi) {
  // -singlefile drops pdftoppm's page-number suffix, so the image is exactly <stem>-page.png
  // beside the PDF. Another PageImage of the same file overwrites it after this one has loaded it.
  auto prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
  std::string n = std::to_string(page);
  run_tool({"pdftoppm", "-png", "-r", std::to_string(dpi), "-f", n, "-l", n, "-singlefile",
            pdf.string(), prefix.string()});
  surface_ = cairo_image_surface_create_from_png((prefix.string() + ".png").c_str());
  EXPECT_EQ(cairo_surface_status(surface_), CAIRO_STATUS_SUCCESS);
}

PageImage::~PageImage() { cairo_surface_destroy(surface_); }

Color PageImage::at(double x, double y) const {
  // Flushes the surface before its raw pixel data is read directly.
  cairo_surface_flush(surface_);
  int w = cairo_image_surface_get_width(surface_);
  int h = cairo_image_surface_get_height(surface_);
  // Converts points to pixels: at 144 dpi pixel() is 0.5, so x = 100 points is pixel column 200.
  int px = static_cast<int>(x / pixel()), py = static_cast<int>(y / pixel());
  if (px < 0 || py < 0 || px >= w || py >= h) {
    ADD_FAILURE() << "pixel outside the page";
    return {};
  }
  const unsigned char* row =
      cairo_image_surface_get_data(surface_) + py * cairo_image_surface_get_stride(surface_);
  std::uint32_t v;
  // Each pixel is one native 32-bit word with red in bits 16 to 23, green in 8 to 15 and blue in 0
  // to 7; alpha is ignored.
  std::memcpy(&v, row + 4 * px, 4);
  return Color{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v)};
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  // Each search starts after the previous match, so matches never overlap: "aa" occurs twice in
  // "aaaa", not three times.
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

}  // namespace tarvelo::pdf::testing
