// The pages that the OCR example is measured on: real pages kept in tests/ocr/pages (each with its truth
// typed by hand and its licence in the folder's README), and pages rendered here with a known layout.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vindral::test {

struct SetPage {
  std::string name;
  cv::Mat image;  ///< 8-bit BGR, as a reader decodes the page's file
  std::vector<std::string> truth;
  bool ordered = true;  ///< false: a page without one reading order (a chart, a dialog)
  std::string file;     ///< the page's image file (for rendered pages: where writePages put it)
  std::vector<unsigned char> encoded;  ///< a rendered page's JPEG bytes, which `image` decodes
};

/// The real pages of `folder`, in the order of its pages.tsv (a line per page: file name, then "ordered" or
/// "any"); a page that cannot be read is left out.
std::vector<SetPage> realPages(const std::string& folder);

/// The rendered pages: two justified columns, three columns, 12-pixel print stored as JPEG at quality 70,
/// print from 12 to 48 pixels, a bar chart with labels at 45 degrees, and a dialog.
std::vector<SetPage> renderedPages();

/// Writes each rendered page to `folder` (the JPEG page as JPEG, the others as PNG) and sets its file.
bool writePages(std::vector<SetPage>& pages, const std::string& folder);

}  // namespace vindral::test
