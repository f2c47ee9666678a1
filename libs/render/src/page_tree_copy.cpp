#include "page_tree_copy.h"

#include <optional>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "model/page.h"

namespace tavrel::render {

cos::SharedBuffer rebuilt_copy(const cos::SharedBuffer& source, const std::string& password) {
  auto opened = cos::Document::open_with_stream_limit(
      source, password.empty() ? std::nullopt : std::optional<std::string>(password),
      cos::Document::kDefaultStreamLimit);
  if (!opened) return nullptr;
  cos::Document& doc = *opened;
  const std::optional<cos::ObjRef> root = doc.root();
  std::vector<model::Page> pages = model::pages(doc);
  if (!root || pages.empty()) return nullptr;

  // The copy is written without encryption, which takes the encryption
  // dictionary with it: a damaged file can list that very object as a page,
  // which then moves to an object of its own.
  const bool decrypted = doc.handlers()[0] != nullptr;
  const std::optional<cos::ObjRef> encryption = decrypted ? doc.trailer().reference("Encrypt") : std::nullopt;
  std::optional<cos::ObjRef> moved;
  const std::uint32_t node = doc.add(cos::Dict{});
  cos::Array kids;
  kids.reserve(pages.size());
  for (model::Page& page : pages) {
    cos::ObjRef id = page.id;
    if (id == encryption) {
      if (!moved) moved = cos::ObjRef{doc.add(cos::Dict{}), 0};
      id = *moved;
    }
    cos::Dict dict = std::move(page.dict);
    dict.set("Type", cos::Object::name("Page"));
    dict.set("Parent", cos::Object(cos::ObjRef{node, 0}));
    doc.set(id.num, id.gen, cos::Object(std::move(dict)));
    kids.emplace_back(id);
  }
  const auto count = static_cast<std::int64_t>(kids.size());
  doc.set(node, 0,
          cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                {"Kids", cos::Object(std::move(kids))},
                                {"Count", cos::Object(count)}}));
  if (!doc.update_dict(root->num, root->gen, [&](cos::Dict& catalog) {
        catalog.set("Pages", cos::Object(cos::ObjRef{node, 0}));
      })) {
    return nullptr;
  }
  if (decrypted) doc.remove_encryption();
  auto written = cos::writer::write_full(doc, cos::writer::WriteOptions{});
  if (!written) return nullptr;
  return std::make_shared<const cos::Buffer>(std::move(*written));
}

}  // namespace tavrel::render
