// The page flow: pages, frames, page hooks, splitting and keep-together
// groups, and the PDF output.
#include "pdf/document.h"

#include <cairo-pdf.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <deque>
#include <memory>
#include <system_error>

#include "pdf/errors.h"
#include "pdf/keep_together_node.h"
#include "pdf/layout.h"
#include "pdf/painter.h"
#include "support/json_file.h"

namespace tarvelo::pdf {
namespace {

constexpr double kFuzz = 1e-6;

// A PDF that could not be written, with the system's reason nested, so a
// caller can tell a full disk from other failures.
[[noreturn]] void write_failed(const std::filesystem::path& file, int error) {
  try {
    throw std::system_error(error, std::generic_category(), "write " + file.string());
  } catch (...) {
    std::throw_with_nested(PdfError("cannot write PDF file " + file.string() + ": " +
                                    std::generic_category().message(error)));
  }
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// A block waiting to be placed: not laid out yet, or the rest of a split.
struct Pending {
  const BlockNode* node = nullptr;
  std::unique_ptr<LaidBlock> laid;
};

// Thrown inside the flow when a page limit is reached.
struct PageLimitReached {};

class Flow {
 public:
  Flow(const DocumentSpec& spec, LayoutContext& context, Painter& painter, int max_pages = 0)
      : spec_(spec), context_(context), painter_(painter), max_pages_(max_pages) {}

  int run(const Story& story) {
    for (const Block& block : story) queue_.push_back(Pending{&block.node(), nullptr});
    begin_page();
    while (!queue_.empty()) {
      Pending item = std::move(queue_.front());
      queue_.pop_front();
      place(std::move(item));
    }
    painter_.finish_page();
    return page_;
  }

 private:
  const PageTemplate& page_template() const {
    return page_ > 1 && spec_.later_pages ? *spec_.later_pages : spec_.first_page;
  }

  void begin_page() {
    ++page_;
    const PageTemplate& t = page_template();
    frame_x_ = t.margins.left;
    frame_y_ = t.margins.top;
    frame_w_ = spec_.page_width - t.margins.left - t.margins.right;
    frame_h_ = spec_.page_height - t.margins.top - t.margins.bottom;
    if (frame_w_ <= 0 || frame_h_ <= 0) throw LayoutError("page margins leave no room for content");
    used_ = 0;
    empty_ = true;
    if (t.on_page) {
      Drawing canvas(spec_.page_width, spec_.page_height);
      t.on_page(PageInfo{page_, spec_.page_width, spec_.page_height, t.margins}, canvas);
      drawing(std::move(canvas), HAlign::left)
          .node()
          .layout(context_, frame_w_)
          ->draw(painter_, 0, 0);
    }
  }

  void new_page() {
    painter_.finish_page();
    if (max_pages_ > 0 && page_ >= max_pages_) throw PageLimitReached{};
    begin_page();
  }

  double remaining() const { return frame_h_ - used_; }

  void put(const LaidBlock& laid) {
    double x = frame_x_;
    if (laid.flow_align() == HAlign::center) x += (frame_w_ - laid.width()) / 2;
    if (laid.flow_align() == HAlign::right) x += frame_w_ - laid.width();
    laid.draw(painter_, x, frame_y_ + used_);
    used_ += laid.height();
    empty_ = false;
  }

  void place(Pending item) {
    if (!item.laid) {
      if (const KeepTogetherNode* group = item.node->as_keep_together()) {
        place_group(*group);
        return;
      }
      item.laid = item.node->layout(context_, frame_w_);
    }
    LaidBlock& laid = *item.laid;
    if (laid.is_spacer()) {
      // A spacer neither opens a continued page nor carries over to the next one.
      if (empty_ && page_ > 1) return;
      if (item.node->is_closing_spacer()) {
        // The closing block ends this page rather than stand alone on the next.
        const double closing = height_ahead(0);
        if (closing >= 0 && laid.height() + closing > remaining() + kFuzz &&
            closing <= remaining() + kFuzz) {
          used_ = frame_h_ - closing;
          return;
        }
      }
      if (laid.height() > remaining() + kFuzz) {
        new_page();
        return;
      }
      put(laid);
      return;
    }
    if (laid.height() <= remaining() + kFuzz) {
      put_before_closing(item.node, std::move(item.laid));
      return;
    }
    std::unique_ptr<LaidBlock> first, rest;
    if (laid.split(context_, remaining(), frame_h_, first, rest)) {
      put(*first);
      new_page();
      queue_.push_front(Pending{item.node, std::move(rest)});
      return;
    }
    if (empty_) {
      throw LayoutError(std::string("a ") + std::string(item.node->kind()) +
                        " is taller than the page frame and cannot be split");
    }
    new_page();
    queue_.push_front(std::move(item));
  }

  void place_group(const KeepTogetherNode& group) {
    auto laid = group.layout(context_, frame_w_);
    if (laid->height() <= remaining() + kFuzz) {
      put_before_closing(&group, std::move(laid));
      return;
    }
    if (!empty_ && laid->height() <= frame_h_ + kFuzz) {
      new_page();
      put(*laid);
      return;
    }
    // Taller than a page: its blocks flow on their own.
    const auto& blocks = group.blocks();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      queue_.push_front(Pending{&it->node(), nullptr});
    }
  }

  // The height at this page's width of the block `ahead` places down the
  // queue, else -1. It is measured only: the next page may have another width.
  double height_ahead(std::size_t ahead) {
    if (queue_.size() <= ahead) return -1;
    const Pending& block = queue_[ahead];
    if (block.laid) return block.laid->height();
    return block.node->layout(context_, frame_w_)->height();
  }
  // The height of the closing block when a closing spacer comes next, else -1.
  double laid_closing_height() {
    if (queue_.empty() || !queue_[0].node->is_closing_spacer()) return -1;
    return height_ahead(1);
  }

  // Puts `laid`, which fits, unless the closing block after it would then
  // open a page of its own: then `laid` leaves its last part, or all of
  // itself, to go with the closing block onto the next page.
  void put_before_closing(const BlockNode* node, std::unique_ptr<LaidBlock> laid) {
    if (queue_.empty() || !queue_[0].node->is_closing_spacer()) {
      put(*laid);
      return;
    }
    const double closing = laid_closing_height();
    const bool closing_fits_after = laid->height() + closing <= remaining() + kFuzz;
    const bool together_fit_a_page = laid->height() + closing <= frame_h_ + kFuzz;
    if (closing_fits_after || !together_fit_a_page) {
      put(*laid);
      return;
    }
    std::unique_ptr<LaidBlock> first, rest;
    if (laid->split(context_, laid->height() - kCarryFuzz, frame_h_, first, rest)) {
      put(*first);
      new_page();
      queue_.push_front(Pending{node, std::move(rest)});
      return;
    }
    if (!empty_) new_page();
    put(*laid);
  }

  // Less than any line or row, more than rounding: what a split must leave over.
  static constexpr double kCarryFuzz = 0.01;

  const DocumentSpec& spec_;
  LayoutContext& context_;
  Painter& painter_;
  int max_pages_ = 0;
  std::deque<Pending> queue_;
  int page_ = 0;
  double frame_x_ = 0, frame_y_ = 0, frame_w_ = 0, frame_h_ = 0;
  double used_ = 0;
  bool empty_ = true;
};

void set_metadata(cairo_surface_t* surface, cairo_pdf_metadata_t key, const std::string& value) {
  if (!value.empty()) cairo_pdf_surface_set_metadata(surface, key, value.c_str());
}

// Each PDF opens several compression streams, each with about 270 KB of
// state that is freed at the stream's end. With the C library's default trim
// threshold (128 KB) that memory goes back to the system at every free and
// is faulted in again by the next stream, which doubled the time of some
// layouts. Keeping up to 1 MB free at the top of each heap lets the next
// stream reuse it. Process-wide, set once by the first rendering.
void keep_freed_memory_for_reuse() {
  static const bool set = [] { return mallopt(M_TRIM_THRESHOLD, 1 << 20) == 1; }();
  (void)set;
}

}  // namespace

RenderedPdf render_pdf(const DocumentSpec& spec, const Story& story) {
  keep_freed_memory_for_reuse();
  TextEngine& engine = TextEngine::for_this_thread();
  LayoutContext context(engine);
  RenderedPdf out;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_pdf_surface_create_for_stream(
      append_bytes, &out.bytes, spec.page_width, spec.page_height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw PdfError(std::string("cannot create a PDF surface: ") +
                   cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, spec.info.title);
  set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, spec.info.author);
  set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, spec.info.subject);
  set_metadata(surface.get(), CAIRO_PDF_METADATA_KEYWORDS, spec.info.keywords);
  set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, spec.info.creator);
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    Painter painter(cr.get());
    Flow flow(spec, context, painter);
    out.page_count = flow.run(story);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      throw PdfError(std::string("PDF drawing failed: ") +
                     cairo_status_to_string(cairo_status(cr.get())));
    }
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw PdfError(std::string("PDF output failed: ") +
                   cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return out;
}

void write_first_page_png(const std::filesystem::path& file, const DocumentSpec& spec,
                          const Story& story, int width_px) {
  if (width_px <= 0) throw PdfError("a page picture needs a positive width");
  const double scale = width_px / spec.page_width;
  const int height_px = static_cast<int>(std::lround(spec.page_height * scale));
  TextEngine& engine = TextEngine::for_this_thread();
  LayoutContext context(engine);
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_px, height_px));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw PdfError("cannot create an image surface");
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    Painter painter(cr.get());
    Flow flow(spec, context, painter, 1);
    try {
      flow.run(story);
    } catch (const PageLimitReached&) {
    }
  }
  std::filesystem::path temp = file;
  temp += ".tmp-" + std::to_string(::getpid());
  if (cairo_surface_write_to_png(surface.get(), temp.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw PdfError("cannot write picture " + file.string());
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) throw PdfError("cannot write picture " + file.string() + ": " + ec.message());
}

int write_pdf(const std::filesystem::path& file, const DocumentSpec& spec, const Story& story) {
  RenderedPdf pdf = render_pdf(spec, story);
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = file;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  int error = 0;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
  } else {
    if (!support::write_all(fd, pdf.bytes)) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
  }
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    write_failed(file, error);
  }
  return pdf.page_count;
}

}  // namespace tarvelo::pdf
