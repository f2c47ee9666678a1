// New files: blank, image and text documents, the PDF form of source files,
// splitting, extracting and combining. Each returns written bytes and leaves
// every open document as it was.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "create/document.h"
#include "engine/creation.h"
#include "engine/session.h"
#include "object_layer.h"
#include "organize/combine.h"
#include "organize/outline.h"
#include "organize/pages.h"
#include "platform/text.h"
#include "print/range.h"

namespace tavrel::engine {

namespace {

constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;
constexpr double kTextSize = 11;

EditError created(const create::CreateError& e) { return EditError(EditError::Kind::Create, e.display()); }
EditError organized(const organize::OrganizeError& e) { return EditError(EditError::Kind::Organize, e.display()); }

std::vector<create::ImageFile> image_files(const std::vector<SourceFile>& images) {
  std::vector<create::ImageFile> files;
  files.reserve(images.size());
  for (const SourceFile& f : images) {
    files.push_back({f.name, f.bytes ? create::ByteView(*f.bytes) : create::ByteView()});
  }
  return files;
}

create::ByteView view(const cos::SharedBuffer& bytes) { return bytes ? create::ByteView(*bytes) : create::ByteView(); }

// The document's graph when pages may be copied out of it.
EditResult<const cos::Document*> copyable(const Session& session, DocId id, const char* what) {
  const Document* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  if (copying_refused(doc->editor->graph)) return std::unexpected(EditError::not_permitted(what));
  return &doc->editor->graph;
}

}  // namespace

EditResult<cos::Document> open_source(std::string_view name, const cos::SharedBuffer& bytes) {
  return open_source_with(name, bytes, std::nullopt);
}

std::optional<SourceProblem> combine_source_check(const cos::SharedBuffer& bytes,
                                                  const std::optional<std::string>& password) {
  auto doc = source_document(bytes, password);
  if (doc) return std::nullopt;
  return doc.error();
}

std::optional<std::size_t> source_page_count(const cos::SharedBuffer& bytes,
                                             const std::optional<std::string>& password) {
  auto count = guard([&]() -> std::optional<std::size_t> {
    auto parsed = cos::Document::open_with_stream_limit(bytes, password, kDecodeBound);
    if (!parsed) return std::nullopt;
    auto n = organize::page_count(*parsed);
    if (!n) return std::nullopt;
    return *n;
  });
  return count ? *count : std::nullopt;
}

EditResult<cos::SharedBuffer> Session::create_blank(double width, double height, std::size_t count) const {
  auto doc = create::blank(width, height, count);
  if (!doc) return std::unexpected(created(doc.error()));
  return write_new(*doc);
}

EditResult<cos::SharedBuffer> Session::create_from_text(std::string_view title, std::string_view text) const {
  auto doc = create::from_text(title, text, kLetterWidth, kLetterHeight, kTextSize);
  if (!doc) return std::unexpected(created(doc.error()));
  return write_new(*doc);
}

EditResult<cos::SharedBuffer> Session::summarize_comments(DocId id, SummarySort sort) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  const std::string text = comment_summary(doc->name, doc->info.annotations, sort);
  return create_from_text(fmt::format("Summary of Comments on {}", doc->name), text);
}

EditResult<cos::SharedBuffer> Session::create_from_images(const std::vector<SourceFile>& images) const {
  return create_from_images_with_resolution(images, std::nullopt);
}

EditResult<cos::SharedBuffer> Session::create_from_images_with_resolution(const std::vector<SourceFile>& images,
                                                                          std::optional<double> dpi) const {
  const auto files = image_files(images);
  auto doc = create::from_images_with_resolution(files, dpi);
  if (!doc) return std::unexpected(created(doc.error()));
  return write_new(*doc);
}

EditResult<Converted> Session::convert_to_pdf(std::string_view name, const cos::SharedBuffer& bytes) const {
  auto converted = guard([&]() -> EditResult<Converted> {
    const auto kind = create::source_kind(name, view(bytes));
    if (!kind)
      return std::unexpected(
          EditError(EditError::Kind::Source,
                    fmt::format("{}: this file type can't be converted; use a PDF, an image or a .txt file", name)));
    switch (*kind) {
      case create::SourceKind::Pdf: {
        if (auto parsed = open_source(name, bytes); !parsed) return std::unexpected(parsed.error());
        return Converted{*kind, bytes};
      }
      case create::SourceKind::Image: {
        const create::ImageFile file{std::string(name), view(bytes)};
        auto doc = create::from_images_with_resolution(std::span(&file, 1), std::nullopt);
        if (!doc) return std::unexpected(created(doc.error()));
        auto written = write_new(*doc);
        if (!written) return std::unexpected(written.error());
        return Converted{*kind, *written};
      }
      case create::SourceKind::Text: {
        const std::string text = create::decode_text(view(bytes));
        auto doc = create::from_text(create::title_of(name), text, kLetterWidth, kLetterHeight, kTextSize);
        if (!doc) return std::unexpected(created(doc.error()));
        auto written = write_new(*doc);
        if (!written) return std::unexpected(written.error());
        return Converted{*kind, *written};
      }
    }
    return std::unexpected(EditError::failed("unknown source kind"));
  });
  if (!converted)
    return std::unexpected(EditError(EditError::Kind::Source, fmt::format("{}: the file could not be read", name)));
  return std::move(*converted);
}

EditResult<cos::SharedBuffer> Session::as_pdf(std::string_view name, const cos::SharedBuffer& bytes) const {
  const auto kind = create::source_kind(name, view(bytes));
  if (kind == create::SourceKind::Pdf) return bytes;
  if (!kind && name.size() >= 4 && platform::ascii_equal_ignoring_case(name.substr(name.size() - 4), ".pdf"))
    return bytes;
  auto converted = convert_to_pdf(name, bytes);
  if (!converted) return std::unexpected(converted.error());
  return std::move(converted->bytes);
}

EditResult<std::vector<SplitPart>> Session::split(DocId id, const SplitRule& rule) const {
  auto graph = copyable(*this, id, "splitting the document");
  if (!graph) return std::unexpected(graph.error());
  auto count = organize::page_count(**graph);
  if (!count) return std::unexpected(organized(count.error()));
  std::vector<SplitPart> parts;
  for (const organize::import::PageRange& range : organize::import::split_ranges(*count, rule)) {
    std::vector<std::size_t> pages(range.end - range.start);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = range.start + i;
    auto part = organize::import::extract_pages(**graph, pages);
    if (!part) return std::unexpected(organized(part.error()));
    auto written = write_new(*part);
    if (!written) return std::unexpected(written.error());
    parts.push_back({range.start + 1, range.end, std::move(*written)});
  }
  return parts;
}

EditResult<std::vector<SplitPart>> Session::split_by_size(DocId id, std::uint64_t limit) const {
  auto graph = copyable(*this, id, "splitting the document");
  if (!graph) return std::unexpected(graph.error());
  auto count = organize::page_count(**graph);
  if (!count) return std::unexpected(organized(count.error()));
  organize::import::SplitRule::At at;
  std::uint64_t sum = 0;
  for (std::size_t page = 0; page < *count; ++page) {
    const std::size_t one[] = {page};
    auto alone = organize::import::extract_pages(**graph, one);
    if (!alone) return std::unexpected(organized(alone.error()));
    auto written = write_new(*alone);
    if (!written) return std::unexpected(written.error());
    const std::uint64_t size = (*written)->size();
    if (sum > 0 && (sum + size > limit || sum + size < sum)) {
      at.points.push_back(page);
      sum = 0;
    }
    sum += size;
  }
  return split(id, SplitRule{std::move(at)});
}

std::vector<BookmarkSplit> Session::bookmark_splits(DocId id) const {
  const Document* doc = get(id);
  if (!doc) return {};
  std::vector<BookmarkSplit> points;
  if (doc->editor) {
    for (const organize::outline::Bookmark& b : organize::outline::top_level_bookmarks(doc->editor->graph)) {
      if (b.page) points.push_back({*b.page, b.title});
    }
  } else {
    for (const auto& item : doc->info.outline) {
      if (item.dest) points.push_back({static_cast<std::size_t>(item.dest->page), item.title});
    }
  }
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.page < b.page; });
  points.erase(std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.page == b.page; }),
               points.end());
  return points;
}

EditResult<cos::SharedBuffer> Session::copy_out(DocId id, std::span<const std::size_t> pages) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  const cos::Document& graph = doc->editor->graph;
  constexpr std::uint32_t kCopy = 16;  // bit 5
  const auto permissions = opening_permissions(graph);
  if (copying_refused(graph) && (permissions->bits & kCopy) == 0)
    return std::unexpected(EditError::not_permitted("copying pages"));
  auto part = organize::import::extract_pages(graph, pages);
  if (!part) return std::unexpected(organized(part.error()));
  return write_new(*part);
}

EditResult<cos::SharedBuffer> Session::extract(DocId id, std::span<const std::size_t> pages) const {
  auto graph = copyable(*this, id, "extracting pages");
  if (!graph) return std::unexpected(graph.error());
  auto doc = organize::import::extract_pages(**graph, pages);
  if (!doc) return std::unexpected(organized(doc.error()));
  return write_new(*doc);
}

namespace {

// Every entry's source opened (entries sharing a group number share the
// first one's parse and password), then each entry's range selected: all
// sources are checked before anything is combined.
EditResult<std::vector<organize::import::CombineEntry>> opened_entries(
    std::span<const CombineEntry> entries, std::span<const std::optional<std::uint64_t>> groups,
    std::span<const std::optional<std::string>> passwords) {
  std::vector<std::shared_ptr<const cos::Document>> opened;
  // `source_of[i]` is entry i's position among the distinct sources.
  std::vector<std::size_t> source_of(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::optional<std::size_t> shared;
    if (i < groups.size() && groups[i]) {
      for (std::size_t j = 0; j < i && !shared; ++j) {
        if (j < groups.size() && groups[j] == groups[i]) shared = source_of[j];
      }
    }
    if (shared) {
      source_of[i] = *shared;
      continue;
    }
    const std::optional<std::string> password = i < passwords.size() ? passwords[i] : std::nullopt;
    auto doc = open_source_with(entries[i].name, entries[i].bytes, password);
    if (!doc) return std::unexpected(doc.error());
    source_of[i] = opened.size();
    opened.push_back(std::make_shared<const cos::Document>(std::move(*doc)));
  }
  std::vector<organize::import::CombineEntry> combine;
  combine.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CombineEntry& entry = entries[i];
    organize::import::CombineEntry out{entry.name, opened[source_of[i]], source_of[i], std::nullopt};
    const std::string_view range = entry.pages ? platform::trim_white_space(*entry.pages) : std::string_view();
    if (!range.empty()) {
      auto count = organize::page_count(*out.document);
      if (!count) return std::unexpected(organized(count.error()));
      auto pages = print::range::select_pages(*count, range, {}, print::PageSubset::All, false);
      if (!pages)
        return std::unexpected(
            EditError(EditError::Kind::Message, fmt::format("{}: {}", entry.name, pages.error().display())));
      out.pages = std::move(*pages);
    }
    combine.push_back(std::move(out));
  }
  return combine;
}

}  // namespace

EditResult<cos::SharedBuffer> Session::combine_grouped(std::span<const CombineEntry> entries,
                                                       std::span<const std::optional<std::uint64_t>> groups,
                                                       std::span<const std::optional<std::string>> passwords) const {
  auto combine = opened_entries(entries, groups, passwords);
  if (!combine) return std::unexpected(combine.error());
  auto doc = organize::import::combine_grouped(*combine);
  if (!doc) return std::unexpected(organized(doc.error()));
  return write_new(*doc);
}

EditResult<cos::SharedBuffer> Session::combine_unlocked(std::span<const CombineEntry> entries,
                                                        std::span<const std::optional<std::string>> passwords) const {
  auto opened = opened_entries(entries, {}, passwords);
  if (!opened) return std::unexpected(opened.error());
  std::vector<organize::import::Selected> selected;
  selected.reserve(opened->size());
  for (organize::import::CombineEntry& entry : *opened)
    selected.push_back({std::move(entry.name), entry.document.get(), std::move(entry.pages)});
  auto doc = organize::import::combine_selected(selected);
  if (!doc) return std::unexpected(organized(doc.error()));
  return write_new(*doc);
}

EditResult<cos::SharedBuffer> Session::combine(std::span<const SourceFile> sources) const {
  std::vector<cos::Document> opened;
  opened.reserve(sources.size());
  for (const SourceFile& source : sources) {
    auto doc = open_source(source.name, source.bytes);
    if (!doc) return std::unexpected(doc.error());
    opened.push_back(std::move(*doc));
  }
  std::vector<organize::import::Titled> titled;
  titled.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) titled.push_back({sources[i].name, &opened[i]});
  auto doc = organize::import::combine(titled);
  if (!doc) return std::unexpected(organized(doc.error()));
  return write_new(*doc);
}

EditResult<std::size_t> Session::page_count_of(std::string_view name, const cos::SharedBuffer& bytes) const {
  auto doc = open_source(name, bytes);
  if (!doc) return std::unexpected(doc.error());
  auto count = organize::page_count(*doc);
  if (!count) return std::unexpected(organized(count.error()));
  return *count;
}

std::expected<DocId, OpenError> Session::open_new(std::string name, cos::SharedBuffer bytes) {
  auto id = open(std::move(name), std::nullopt, std::move(bytes), std::nullopt);
  if (!id) return id;
  if (Document* doc = get(*id)) {
    doc->modified = true;
    ++doc->revision;
  }
  return id;
}

}  // namespace tavrel::engine
