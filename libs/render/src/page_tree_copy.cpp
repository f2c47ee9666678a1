/*
 * Opens the source, lays its pages flat and writes the whole result into a new buffer, giving null
 * as soon as one of these steps fails.
 */
#include "page_tree_copy.h"

#include <optional>

#include "cos/document.h"
#include "cos/writer.h"
#include "model/page.h"

namespace tavrel::render {

cos::SharedBuffer rebuilt_copy(const cos::SharedBuffer& source, const std::string& password) {
  // An empty password is passed on as no password at all.
  auto opened = cos::Document::open_with_stream_limit(
      source, password.empty() ? std::nullopt : std::optional<std::string>(password),
      cos::Document::kDefaultStreamLimit);
  if (!opened) return nullptr;
  cos::Document& doc = *opened;
  if (!model::lay_pages_flat(doc)) return nullptr;
  // The copy never leaves memory: written without encryption.
  if (doc.handlers()[0]) doc.remove_encryption();
  auto written = cos::writer::write_full(doc, cos::writer::WriteOptions{});
  if (!written) return nullptr;
  return std::make_shared<const cos::Buffer>(std::move(*written));
}

}  // namespace tavrel::render
