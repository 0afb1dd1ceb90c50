// Error types of the PDF layout layer. Every failure of the layer is a
// PdfError (or a subclass) carrying an English message for logs; callers that
// show a message to the user wrap it in their own error type.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarvelo::pdf {

// Base of every error the layer raises.
class PdfError : public std::runtime_error {
 public:
  explicit PdfError(const std::string& message) : std::runtime_error(message) {}
};

// A font file that registration needs is missing; file() names it.
class FontMissingError : public PdfError {
 public:
  explicit FontMissingError(std::filesystem::path file)
      : PdfError("PDF font file not found: " + file.string()), file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// Paragraph markup that the layer cannot read (an unknown or unbalanced tag,
// a bad attribute). Stored text never causes it once it is escaped.
class MarkupError : public PdfError {
 public:
  using PdfError::PdfError;
};

// Content that cannot be placed, such as a block taller than an empty frame.
class LayoutError : public PdfError {
 public:
  using PdfError::PdfError;
};

// An image file that cannot be read or decoded.
class ImageError : public PdfError {
 public:
  using PdfError::PdfError;
};

}  // namespace tarvelo::pdf
