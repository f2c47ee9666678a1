// The whole opening path of a file: the object layer opens the bytes
// without a password or, when one is needed, with one of two; the page list
// is walked and every page's geometry read; then the copy with a rebuilt
// page tree that the interpreter is handed for a tree it refuses is made and
// opened again, and must hold the same pages. Seed it with the corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cos/document.h"
#include "model/page.h"
#include "page_tree_copy.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  std::string password;
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, cos::Document::kDefaultStreamLimit);
  if (!doc && doc.error().kind() == cos::CosError::Kind::PasswordRequired) {
    password = size % 2 ? "view" : "user";
    doc = cos::Document::open_with_stream_limit(buffer, password, cos::Document::kDefaultStreamLimit);
  }
  if (!doc) return 0;
  const std::vector<model::Page> pages = model::pages(*doc);
  for (const model::Page& page : pages) (void)page.display_size(*doc);

  const cos::SharedBuffer copy = render::rebuilt_copy(buffer, password);
  if (!copy) return 0;
  auto again = cos::Document::open_with_stream_limit(copy, std::nullopt, cos::Document::kDefaultStreamLimit);
  if (!again || model::pages(*again).size() != pages.size()) std::abort();
  return 0;
}
