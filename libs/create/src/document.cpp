// Blank, image and text documents, built page by page on the object layer's
// empty document.
#include "create/document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "edit/undrawable.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "platform/number_text.h"

namespace tavrel::create {

namespace {

// Builds new PDF documents from blank pages, image files or plain text. The builders check their
// input, start from the object layer's empty document, add any shared objects such as a font or
// images, and collect pending pages that are then written in one go. A page object points to its
// parent first and becomes part of the tree only when the parent's Kids array is rewritten.
// Failures come back as results, and the half-built document is dropped.
constexpr double kMargin = 72;

std::string three(double v) { return platform::fixed_decimals(platform::drawing_value(v), 3); }
std::string shortest(double v) { return platform::shortest_decimal(platform::drawing_value(v)); }

// The Pages node that the catalog names, when the trailer leads to one.
CreateResult<cos::ObjRef> page_tree(const cos::Document& doc) {
  // Both steps follow indirect references, since append_kids later replaces the Pages node by its
  // object number.
  const auto root = doc.trailer().reference("Root");
  if (root) {
    const cos::SharedObject catalog = doc.get(*root);
    if (const cos::Dict* d = catalog->as_dict()) {
      if (auto pages = d->reference("Pages")) return *pages;
    }
  }
  return std::unexpected(CreateError::message("the new document has no page tree"));
}

cos::ObjRef page_object(cos::Document& doc, cos::ObjRef parent, double width, double height, cos::Dict resources,
                        std::optional<std::string_view> content) {
  // The parent does not list this page yet; append_kids must follow with the returned reference.
  cos::Dict page;
  page.set("Type", cos::Object::name("Page"));
  page.set("Parent", parent);
  page.set("MediaBox", cos::Array{0, 0, width, height});
  page.set("Resources", std::move(resources));
  if (content) {
    const std::uint32_t num = doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, *content)));
    page.set("Contents", cos::ObjRef{num, 0});
  }
  return cos::ObjRef{doc.add(std::move(page)), 0};
}

// Appends the pages to the node's Kids at once: one rewrite of the node for
// any number of pages keeps a 10,000-page document linear.
void append_kids(cos::Document& doc, cos::ObjRef node, std::span<const cos::ObjRef> pages) {
  const cos::SharedObject current = doc.get(node);
  // Works on a copy of the node and its old kids, then replaces the whole node, so its other
  // entries are kept.
  cos::Dict dict = current->as_dict() ? *current->as_dict() : cos::Dict{};
  cos::Array kids;
  if (const cos::Object* old = dict.get("Kids"); old && old->as_array()) kids = *old->as_array();
  kids.insert(kids.end(), pages.begin(), pages.end());
  // Count equals the length of Kids only as long as each kid is a leaf page. It is taken before
  // the array is moved away.
  dict.set("Count", static_cast<std::int64_t>(kids.size()));
  dict.set("Kids", std::move(kids));
  doc.set(node.num, node.gen, std::move(dict));
}

// A page waiting to be written, with its sides in points. Without content the page gets no
// Contents entry, while an empty string would still write a stream.
struct PendingPage {
  double width = 0, height = 0;
  cos::Dict resources;
  std::optional<std::string> content;
};

CreateResult<void> add_pages(cos::Document& doc, std::vector<PendingPage> pages) {
  // Looked up first, so a document without a page tree gets no orphan page objects.
  auto tree = page_tree(doc);
  if (!tree) return std::unexpected(tree.error());
  std::vector<cos::ObjRef> refs;
  refs.reserve(pages.size());
  for (PendingPage& p : pages)
    refs.push_back(page_object(doc, *tree, p.width, p.height, std::move(p.resources), p.content));
  append_kids(doc, *tree, refs);
  return {};
}

// The content that fills a width × height page with the image seen upright:
// the matrix puts the image's stored rows and columns where its orientation
// says they are seen, so no pixel is decoded or turned.
std::string upright_content(std::uint8_t orientation, double w, double h) {
  std::array<double, 6> m{w, 0, 0, h, 0, 0};
  switch (orientation) {
    case 2: m = {-w, 0, 0, h, w, 0}; break;
    case 3: m = {-w, 0, 0, -h, w, h}; break;
    case 4: m = {w, 0, 0, -h, 0, h}; break;
    case 5: m = {0, -h, -w, 0, w, h}; break;
    case 6: m = {0, -h, w, 0, 0, h}; break;
    case 7: m = {0, h, w, 0, 0, 0}; break;
    case 8: m = {0, h, -w, 0, w, 0}; break;
    default: break;
  }
  std::string content = "q";
  for (const double v : m) {
    content += ' ';
    content += v == 0 ? "0" : three(v);
  }
  // Im0 must match the name under which the page's XObject resources list the image.
  return content + " cm /Im0 Do Q\n";
}

// The lines of a page's text wrapped to `width`. fonts::wrap drops the
// spaces that lead a line; text set as a document keeps them, so they ride
// through the wrap as no-break spaces of the same width and come back.
std::vector<std::string> wrap_keeping_indents(std::string_view text, double size, double width) {
  constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  std::vector<std::string> lines;
  while (true) {
    const std::size_t brk = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view hard = text.substr(0, brk);
    // The count of leading spaces also limits how many no-break spaces are turned back below, so
    // those that belong to the text itself stay.
    std::size_t lead = std::min(hard.find_first_not_of(' '), hard.size());
    std::string held;
    for (std::size_t i = 0; i < lead; ++i) held += kNoBreakSpace;
    held += hard.substr(lead);
    for (std::string& line : fonts::wrap(held, size, width)) {
      // Each replacement shortens two bytes to one, so the position moves on by one. What is left
      // of the count carries over to the next wrapped line, in case the indent itself was split.
      for (std::size_t at = 0; lead > 0 && line.compare(at, kNoBreakSpace.size(), kNoBreakSpace) == 0; ++at, --lead)
        line.replace(at, kNoBreakSpace.size(), " ");
      lines.push_back(std::move(line));
    }
    if (brk == text.size()) break;
    // Skips a single break character, so CR LF would end two lines here; normalised must have
    // joined the pair before.
    text.remove_prefix(brk + 1);
  }
  return lines;
}

// NaN and infinities fail whatever the bounds are.
bool within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// CR LF as one LF, then a tab as four spaces.
std::string normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops only the CR, and the LF is copied on the next turn. A CR on its own stays and later
    // ends a line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\t') {
      out += "    ";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Cuts at the last dot: "scan.tar.gz" gives "scan.tar", and a name without a dot stays whole.
std::string_view title_of(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Rewrites the Kids array on each call, so a long run of single pages copies the list again and
// again; add_pages does it once for a batch.
CreateResult<cos::ObjRef> add_page(cos::Document& doc, double width, double height, cos::Dict resources,
                                   std::optional<std::string_view> content) {
  auto tree = page_tree(doc);
  if (!tree) return std::unexpected(tree.error());
  const cos::ObjRef page = page_object(doc, *tree, width, height, std::move(resources), content);
  append_kids(doc, *tree, std::span(&page, 1));
  return page;
}

void set_title(cos::Document& doc, std::string_view title) {
  cos::Dict info;
  info.set("Title", cos::PdfString::text(title));
  info.set("Producer", cos::PdfString::text("Tavrel"));
  doc.trailer_mut().set("Info", cos::ObjRef{doc.add(std::move(info)), 0});
}

CreateResult<cos::Document> blank(double width, double height, std::size_t count) {
  // The count is bounded here, before a vector of that many pages is made.
  if (!within(width, 3, kMaxSide) || !within(height, 3, kMaxSide) || count < 1 || count > kMaxPages)
    return std::unexpected(CreateError::message("invalid page size or count"));
  cos::Document doc = cos::Document::new_empty();
  std::vector<PendingPage> pages(count, PendingPage{width, height, {}, std::nullopt});
  if (auto added = add_pages(doc, std::move(pages)); !added) return std::unexpected(added.error());
  return doc;
}

CreateResult<cos::Document> from_images(std::span<const ImageFile> files) {
  return from_images_with_resolution(files, std::nullopt);
}

CreateResult<cos::Document> from_images_with_resolution(std::span<const ImageFile> files, std::optional<double> dpi) {
  if (dpi && !within(*dpi, 1, 1200))
    return std::unexpected(CreateError::message("image DPI must be finite and between 1 and 1200"));
  if (files.empty()) return std::unexpected(CreateError::message("no images"));
  std::vector<Embedded> images;
  for (const ImageFile& file : files) {
    // The files are all read before a document exists, so one unreadable file fails the whole
    // call. A multi-page TIFF adds several images, each with its own page.
    auto read = embed(file.name, file.bytes);
    if (!read) return std::unexpected(read.error());
    std::move(read->begin(), read->end(), std::back_inserter(images));
  }
  cos::Document doc = cos::Document::new_empty();
  ProfileCache profiles;
  std::vector<PendingPage> pages;
  pages.reserve(images.size());
  for (Embedded& image : images) {
    // A given dpi replaces the file's resolution on both axes. At 200 dpi, 1700 pixels become 1700
    // * 72 / 200 = 612 points.
    const Resolution res = dpi ? Resolution{*dpi, *dpi} : image.resolution;
    double width = image.width * 72.0 / res.x;
    double height = image.height * 72.0 / res.y;
    // A quarter turn makes the stored width the page's height.
    if (image.orientation >= 5) std::swap(width, height);
    // One factor for both sides keeps the proportions, and the cap of 1 means that a small image
    // is never enlarged.
    const double scale = std::min(1.0, kMaxSide / std::max(width, height));
    width *= scale;
    height *= scale;
    // Copied out because the record is moved away on the next line.
    const std::uint8_t orientation = image.orientation;
    const cos::ObjRef ref = add_image(doc, std::move(image), profiles);
    cos::Dict xobjects;
    xobjects.set("Im0", ref);
    cos::Dict resources;
    resources.set("XObject", std::move(xobjects));
    pages.push_back({width, height, std::move(resources), upright_content(orientation, width, height)});
  }
  if (auto added = add_pages(doc, std::move(pages)); !added) return std::unexpected(added.error());
  set_title(doc, title_of(files.front().name));
  return doc;
}

CreateResult<cos::Document> from_text(std::string_view title, std::string_view text, double width, double height,
                                      double size) {
  // Text the font cannot show is refused rather than written as "?".
  if (auto c = edit::first_undrawable_plain(text))
    return std::unexpected(CreateError::message(edit::undrawable_message(*c)));
  // The finite test must come before the clamp, which would let NaN through. Zero, negative and
  // non-finite sizes become 11, while 2 becomes 4 and 200 becomes 72.
  size = std::isfinite(size) && size > 0 ? std::clamp(size, 4.0, 72.0) : 11.0;
  const double leading = 1.25 * size;
  const double text_width = std::max(width - 2 * kMargin, 36.0);
  // Whole lines between the margins: a height of 792 at size 11 gives 648 / 13.75, so 47 lines.
  const double fit = std::floor((height - 2 * kMargin) / leading);
  // A page too low for one line still takes one. The cap keeps the conversion in range, since
  // converting a double that the integer can't hold is undefined.
  const std::size_t per_page = std::isfinite(fit) && fit >= 1 ? static_cast<std::size_t>(std::min(fit, 1e9)) : 1;

  const std::string body = normalised(text);
  // Starts with one page, so that empty text still gives a document with a page.
  std::vector<std::vector<std::string>> page_lines(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(body.find('\f', start), body.size());
    for (std::string& line :
         wrap_keeping_indents(std::string_view(body).substr(start, end - start), size, text_width)) {
      // A page is opened only when a line needs it, so text that exactly fills a page leaves no
      // blank one behind.
      if (page_lines.back().size() >= per_page) page_lines.emplace_back();
      page_lines.back().push_back(std::move(line));
    }
    if (end == body.size()) break;
    // A form feed opens a page at once, so text that ends in one gets a blank last page.
    page_lines.emplace_back();
    start = end + 1;
  }

  cos::Document doc = cos::Document::new_empty();
  const cos::ObjRef font_ref{doc.add(fonts::standard_font_dict("Helvetica")), 0};
  // The first baseline lies one font size below the top margin: 792 - 72 - 11 = 709. TL sets the
  // step down that T* takes after each line.
  const std::string head = "BT /F1 " + shortest(size) + " Tf " + three(leading) + " TL " + shortest(kMargin) + " " +
                           three(height - kMargin - size) + " Td\n";
  std::vector<PendingPage> pages;
  pages.reserve(page_lines.size());
  for (const auto& lines : page_lines) {
    std::string content = head;
    for (const std::string& line : lines) {
      content += fonts::literal(fonts::win_ansi(line));
      content += " Tj T*\n";
    }
    content += "ET\n";
    cos::Dict fonts_dict;
    fonts_dict.set("F1", font_ref);
    cos::Dict resources;
    resources.set("Font", std::move(fonts_dict));
    pages.push_back({width, height, std::move(resources), std::move(content)});
  }
  if (auto added = add_pages(doc, std::move(pages)); !added) return std::unexpected(added.error());
  set_title(doc, title);
  return doc;
}

}  // namespace tavrel::create
