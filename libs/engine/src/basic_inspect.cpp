// The engine's own overview of a document: version and page list from the
// PDF interpreter that draws the pages, metadata and the encryption flag
// through the object layer. A program that links the full inspector sets
// `Features::inspect` to it instead.
#include <fmt/format.h>

#include <vector>

#include "basic_inspect.h"
#include "cos/document.h"
#include "engine/session.h"
#include "platform/text.h"
#include "render/inspect.h"

namespace tavrel::engine {
namespace {

// The inspector's decode bound: a document read with it cannot be saved.
constexpr std::uint64_t kInspectBound = 268435456;

// Both the Info entry and the value under `key` may be indirect references, so each goes through
// `resolve` before its type is looked at. A value that is not a string counts as absent, so a
// broken entry costs that one field and not the overview.
std::optional<std::string> info_text(const cos::Document& doc, std::string_view key) {
  const cos::Object* info = doc.trailer().get("Info");
  if (!info) return std::nullopt;
  // Kept in a local because `dict` and `value` are plain pointers reached through it.
  auto dict_obj = doc.resolve(*info);
  const cos::Dict* dict = dict_obj->dict_of();
  if (!dict) return std::nullopt;
  const cos::Object* value = dict->get(key);
  if (!value) return std::nullopt;
  auto resolved = doc.resolve(*value);
  const cos::PdfString* s = resolved->as_string();
  if (!s) return std::nullopt;
  return clean_info_text(s->to_text());
}

}  // namespace

std::optional<std::string> clean_info_text(std::string text) {
  // NULs go before the trim, so that spaces standing between them and the text are trimmed too:
  // NUL, space, "Report", NUL ends as "Report".
  std::erase(text, '\0');
  std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  // `trimmed` is a view into the local `text`, so the result has to be a copy.
  return std::string(trimmed);
}

std::optional<std::string> info_entry(const cos::Document& doc, std::string_view key) { return info_text(doc, key); }

std::expected<DocInfo, OpenError> basic_inspect(const cos::SharedBuffer& bytes,
                                                const std::optional<std::string>& password,
                                                const render::Interpreter& interpreter) {
  // Two layers of failure come back: the outer one is a crash caught by `guard`, the inner one is
  // the parser's own refusal.
  auto parsed = guard([&] { return interpreter.open(bytes, password.value_or("")); });
  if (!parsed) return std::unexpected(OpenError::not_pdf(fmt::format("the parser crashed: {}", parsed.error())));
  if (!*parsed) {
    const render::ParseFailure& failure = parsed->error();
    switch (failure.kind) {
      case render::ParseFailure::Kind::Password:
        // The presence of a password decides, not its text: an empty string that was passed in
        // still reports a wrong password.
        return std::unexpected(password ? OpenError::wrong_password() : OpenError::password_required());
      case render::ParseFailure::Kind::Encryption:
        return std::unexpected(OpenError::other(fmt::format("encryption not supported: {}", failure.message)));
      case render::ParseFailure::Kind::Structure:
        // Leaves the switch for the general message below.
        break;
    }
    return std::unexpected(OpenError::not_pdf("no readable page tree or cross-reference data was found"));
  }
  const render::Document& pdf = ***parsed;

  DocInfo info;
  const render::PdfVersion version = pdf.version();
  info.pdf_version = fmt::format("{}.{}", version.major, version.minor);
  info.file_size = bytes ? bytes->size() : 0;
  // The list is built inside the guard and moved out on success, so a crash halfway never leaves a
  // partial page list in `info`.
  auto pages = guard([&] {
    std::vector<PageInfo> list;
    for (std::size_t i = 0; i < pdf.page_count(); ++i) list.push_back(render::inspect::page_info(i, pdf.page(i)));
    return list;
  });
  if (!pages)
    return std::unexpected(OpenError::not_pdf(fmt::format("the page tree could not be read: {}", pages.error())));
  info.pages = std::move(*pages);

  // The structure through the object layer: metadata and encryption.
  auto structure = guard([&]() -> std::optional<std::string> {
    // A second, separate reading of the same bytes. Its failure is returned as text and ends as a
    // warning, because the page list above is already usable without it.
    auto opened = cos::Document::open_with_stream_limit(bytes, password, kInspectBound);
    if (!opened) return opened.error().display();
    const cos::Document& doc = *opened;
    // `info` is captured by reference, so fields set before a crash in a later line keep their
    // values.
    info.encrypted = doc.trailer().contains("Encrypt");
    info.title = info_text(doc, "Title");
    info.author = info_text(doc, "Author");
    info.subject = info_text(doc, "Subject");
    info.keywords = info_text(doc, "Keywords");
    info.creator = info_text(doc, "Creator");
    info.producer = info_text(doc, "Producer");
    return std::nullopt;
  });
  // Three outcomes: a crash, a returned reason, or an empty optional for success.
  if (!structure)
    info.warnings.push_back(fmt::format("Document structure inspection crashed and was skipped: {}", structure.error()));
  else if (*structure)
    info.warnings.push_back(
        fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}", **structure));

  // A count of zero passes the page loop without an error, so it needs its own check.
  if (info.pages.empty()) return std::unexpected(OpenError::not_pdf("the document has no pages"));
  return info;
}

}  // namespace tavrel::engine
