/*
 * Draws comments and form fields into the page content and plugs this into the engine's features.
 * The two edit rows share flatten_all, which takes in every page and differs only by the selection
 * it is given, while flatten_page handles one page and returns a count. Both build their callbacks
 * afresh through helpers, and a library error comes back as an EditError of kind PageEdit.
 */
#include "flatten_rows.h"

#include <memory>
#include <numeric>
#include <vector>

#include "annot/change.h"
#include "annot/listing.h"
#include "edit/flatten.h"
#include "engine/edit_ctx.h"
#include "forms/author.h"
#include "model/page.h"

namespace tavrel::engine {
namespace {

edit::flatten::Helpers helpers() {
  edit::flatten::Helpers h;
  // One flattening's comments leave their pages together: those drawn alike
  // share one appearance.
  h.build_appearance = [shared = std::make_shared<annot::SharedAppearances>()](
                           cos::Document& doc, cos::ObjRef ref) -> std::optional<cos::ObjRef> {
    auto made = annot::leaving_appearance(doc, ref, *shared);
    return made ? std::optional(*made) : std::nullopt;
  };
  h.is_fill_sign = [](const cos::Document& doc, const cos::Dict& dict) { return annot::is_fill_sign(doc, dict); };
  h.redraw_field = [](cos::Document& doc, const std::string& name) -> std::expected<void, std::string> {
    if (auto redrawn = forms::author::redraw_field(doc, name); !redrawn)
      return std::unexpected(redrawn.error().display());
    return {};
  };
  return h;
}

EditResult<> flatten_all(cos::Document& doc, const edit::flatten::FlattenSelection& selection) {
  // Lists every page index for flatten_which: a document of three pages gives 0, 1, 2.
  std::vector<std::size_t> pages(model::pages(doc).size());
  std::iota(pages.begin(), pages.end(), std::size_t{0});
  auto flattened = edit::flatten::flatten_which(doc, pages, selection, helpers());
  if (!flattened) return std::unexpected(EditError(EditError::Kind::PageEdit, flattened.error().display()));
  return {};
}

}  // namespace

EditResult<std::size_t> flatten_page(cos::Document& doc, std::size_t page) {
  auto drawn = edit::flatten::flatten(doc, {page}, true, true, helpers());
  if (!drawn) return std::unexpected(EditError(EditError::Kind::PageEdit, drawn.error().display()));
  return *drawn;
}

void plug_flatten_rows(Features& features) {
  features.annotations.has_visible_fill_sign = [](const cos::Document& doc) {
    return annot::has_visible_fill_sign(doc);
  };
  // A default-built edit is made only to learn its variant index, which is the row's place in the
  // table; the row can then rely on as finding that type.
  features.rows[Edit(Edit::Flatten{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::Flatten>();
    return flatten_all(doc, edit::flatten::FlattenSelection{e.comments, e.fields, false});
  };
  features.rows[Edit(Edit::FlattenFillSign{}).index()] = [](cos::Document& doc, const Edit&, EditCtx&) -> EditResult<> {
    return flatten_all(doc, edit::flatten::FlattenSelection::fill_sign());
  };
}

}  // namespace tavrel::engine
