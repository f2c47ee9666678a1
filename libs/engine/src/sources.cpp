/*
 * Opens the bytes of a PDF that pages are to be taken from, and turns each reason for refusing it
 * into a message. Parsing comes first, then the permission check on the opened document. A caller
 * with a file name gets the same result as an edit error that starts with that name.
 */
#include "engine/sources.h"

#include <fmt/format.h>

#include "engine/session.h"
#include "object_layer.h"

namespace tavrel::engine {
std::string SourceProblem::display() const {
  switch (kind_) {
    case Kind::PasswordRequired: return "it is password-protected";
    case Kind::WrongPassword: return "the password is wrong";
    case Kind::CopyingNotAllowed: return "its security settings don't allow copying pages";
    case Kind::Unreadable: return text_;
  }
  return text_;
}

std::expected<cos::Document, SourceProblem> source_document(const cos::SharedBuffer& bytes,
                                                            const std::optional<std::string>& password) {
  auto parsed = guard([&] { return cos::Document::open_with_stream_limit(bytes, password, kDecodeBound); });
  // Two layers can fail: the outer result is guard's own, the inner one the parser's. The outer
  // must be tested first, since parsed->error() reads the inner one.
  if (!parsed) return std::unexpected(SourceProblem(SourceProblem::Kind::Unreadable, "the file could not be read"));
  if (!*parsed) {
    const cos::CosError& error = parsed->error();
    if (error.kind() == cos::CosError::Kind::PasswordRequired)
      return std::unexpected(SourceProblem(SourceProblem::Kind::PasswordRequired));
    if (error.kind() == cos::CosError::Kind::WrongPassword)
      return std::unexpected(SourceProblem(SourceProblem::Kind::WrongPassword));
    return std::unexpected(SourceProblem(SourceProblem::Kind::Unreadable, error.display()));
  }
  cos::Document doc = std::move(**parsed);
  if (copying_refused(doc)) return std::unexpected(SourceProblem(SourceProblem::Kind::CopyingNotAllowed));
  return doc;
}

bool copying_refused(const cos::Document& doc) {
  constexpr std::uint32_t kModify = 8, kAssemble = 1024;
  // Refused only if permissions exist, the file wasn't opened as owner, and both bits are clear.
  // Bits of 1024 alone pass (1024 & 1032 is 1024); bits of 4 are refused (4 & 1032 is 0).
  const auto permissions = opening_permissions(doc);
  return permissions && !permissions->owner && (permissions->bits & (kModify | kAssemble)) == 0;
}

EditResult<cos::Document> open_source_with(std::string_view name, const cos::SharedBuffer& bytes,
                                           const std::optional<std::string>& password) {
  auto doc = source_document(bytes, password);
  if (!doc)
    return std::unexpected(EditError(EditError::Kind::Source, fmt::format("{}: {}", name, doc.error().display())));
  return std::move(*doc);
}

}  // namespace tavrel::engine
