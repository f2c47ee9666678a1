// Small PDF files written by the tests: numbered objects, a correct
// cross-reference table and a trailer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cos/bytes.h"

namespace tavrel::render::testing {

class PdfFixture {
 public:
  // Adds an object and returns its number (from 1).
  int add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size());
  }
  int add_stream(const std::string& dict_entries, const std::string& data) {
    return add("<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream");
  }
  // Reserves a number for an object written later with set().
  int reserve() { return add("null"); }
  void set(int num, std::string body) { objects_.at(static_cast<std::size_t>(num - 1)) = std::move(body); }

  std::string build(int root, const std::string& extra_trailer = "") const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
      std::string n = std::to_string(offset);
      out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(root) + " 0 R " +
           extra_trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

inline cos::SharedBuffer shared(const std::string& data) {
  return std::make_shared<const cos::Buffer>(data.begin(), data.end());
}

// A document of one page with the given content stream. `page_entries` and
// `catalog_entries` are added to the page and catalog dictionaries;
// `resources` is the page's resource dictionary body.
inline std::string one_page(const std::string& content, const std::string& page_entries = "/MediaBox [0 0 612 792]",
                            const std::string& resources = "", const std::string& catalog_entries = "") {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int stream = pdf.add_stream("", content);
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R " + page_entries +
                           " /Resources << " + resources + " >> /Contents " + std::to_string(stream) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R " + catalog_entries + " >>");
  return pdf.build(catalog);
}

// The page that a hostile three-page document holds in the middle.
enum class HostilePage {
  // A content stream that is a JBIG2 stream declaring a 60000 × 60000 page.
  Jbig2Content,
  // An image XObject declaring 100000 × 100000 pixels of Flate data.
  HugeImage,
};

// Three pages showing "first page", the hostile page, "third page".
inline std::string hostile_pdf(HostilePage kind) {
  // A JBIG2 stream without file header: a page information segment (type
  // 48) and an end-of-page segment (type 49).
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto segment = [&](std::uint32_t number, char type, const std::string& data) {
    return be32(number) + std::string{type, '\0', '\1'} + be32(static_cast<std::uint32_t>(data.size())) + data;
  };
  const std::string page_info = be32(60000) + be32(60000) + be32(0) + be32(0) + std::string(3, '\0');
  const std::string jbig2 = segment(0, 48, page_info) + segment(1, 49, "");

  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string resources = "/Font << /F1 " + std::to_string(font) + " 0 R >>";
  std::string kids;
  auto add_page = [&](int content, const std::string& more_resources) {
    const int page =
        pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] /Resources << " +
                resources + more_resources + " >> /Contents " + std::to_string(content) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  };
  add_page(pdf.add_stream("", "BT /F1 24 Tf 72 700 Td (first page) Tj ET"), "");
  if (kind == HostilePage::Jbig2Content) {
    add_page(pdf.add_stream("/Filter /JBIG2Decode", jbig2), "");
  } else {
    // Deflate's stored blocks of zeros, far fewer than the image declares.
    const std::string zeros = std::string("\x78\x01\x01\x00\x04\xff\xfb", 7) + std::string(1024, '\0');
    const int image = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /FlateDecode",
        zeros);
    add_page(pdf.add_stream("", "q 612 0 0 792 0 0 cm /Im1 Do Q BT /F1 24 Tf 72 700 Td (image page) Tj ET"),
             " /XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  }
  add_page(pdf.add_stream("", "BT /F1 24 Tf 72 700 Td (third page) Tj ET"), "");
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

}  // namespace tavrel::render::testing
