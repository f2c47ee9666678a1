/*
 * Connects the edits for added text and images to the library that stores such items in a page.
 * Each row unpacks its edit, checks the content it carries and calls that library; image rows
 * first embed the picture in the document and then refer to it by the reference they got. Library
 * failures are turned into EditError on the way out.
 */
#include "added_rows.h"

#include <algorithm>
#include <any>

#include "edit/added.h"
#include "engine/edit_ctx.h"
#include "engine/images.h"
#include "model/page.h"

namespace tavrel::engine {
namespace {

namespace added = edit::added;

EditError page_edit(const edit::EditError& error) { return EditError(EditError::Kind::PageEdit, error.display()); }

// Drops the success value, whatever its type, because a row reports only success or an error.
template <class T>
EditResult<> done(const edit::EditResult<T>& result) {
  if (!result) return std::unexpected(page_edit(result.error()));
  return {};
}

EditResult<Placed> embedded(cos::Document& doc, std::string_view name, const cos::SharedBuffer& image) {
  // A null buffer becomes an empty span, so the pointer is not dereferenced and embed_image judges
  // the empty input.
  const std::span<const std::uint8_t> bytes =
      image ? std::span<const std::uint8_t>(*image) : std::span<const std::uint8_t>();
  auto placed = embed_image(doc, name, bytes);
  if (!placed) return std::unexpected(EditError(EditError::Kind::Create, placed.error().display()));
  return *placed;
}

// Centred on the displayed page at its natural size, shrunk to fit within
// 80 % of the page each way, never enlarged.
added::Rect4 centred(double page_width, double page_height, double width, double height) {
  // A 1200 × 600 picture on a 612 × 792 page gives the ratios 0.408 and 1.056, so s is 0.408. The
  // picture becomes 489.6 × 244.8 and lies from (61.2, 273.6) to (550.8, 518.4).
  const double s = std::min({0.8 * page_width / width, 0.8 * page_height / height, 1.0});
  return {(page_width - s * width) / 2, (page_height - s * height) / 2, (page_width + s * width) / 2,
          (page_height + s * height) / 2};
}

}  // namespace

void plug_added(Features& features) {
  features.marks.list_added = [](const cos::Document& doc) {
    std::vector<LibraryRecord> items;
    for (added::Added& a : added::list_added(doc)) items.emplace_back(std::move(a));
    return items;
  };
  features.rows[Edit(Edit::AddText{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::AddText>();
    // The pointer form of any_cast gives null for an empty record or another type instead of
    // throwing, so one test covers both. Content that is not text is refused as well.
    const auto* content = std::any_cast<added::Content>(&e.content);
    if (!content || !content->text()) return std::unexpected(EditError::failed("the text box is missing"));
    return done(added::add_content(doc, e.page, *content));
  };
  features.rows[Edit(Edit::AddImage{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::AddImage>();
    // The page is looked up before embedding, so a missing page is reported without an image
    // having been added. It also supplies the display size used below.
    const auto page = model::page_at(doc, e.page);
    if (!page) return std::unexpected(EditError::failed(edit::EditError::page_missing(e.page).display()));
    auto placed = embedded(doc, e.image_name, e.image);
    if (!placed) return std::unexpected(placed.error());
    added::Picture picture;
    picture.image = placed->ref;
    if (e.placement) {
      // A given placement is used as it stands; the 80 % limit applies only to the automatic one.
      picture.rect = *e.placement;
    } else {
      const model::Size size = page->display_size(doc);
      picture.rect = centred(size.width, size.height, placed->width, placed->height);
    }
    return done(added::add_content(doc, e.page, added::Content{picture}));
  };
  features.rows[Edit(Edit::UpdateContent{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::UpdateContent>();
    const auto* content = std::any_cast<added::Content>(&e.content);
    // Unlike AddText, this row accepts any kind of content, text or image.
    if (!content) return std::unexpected(EditError::failed("the item's content is missing"));
    return done(added::update_content(doc, e.item.page, e.item.index, *content));
  };
  features.rows[Edit(Edit::DeleteContent{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::DeleteContent>();
    return done(added::delete_content(doc, e.item.page, e.item.index));
  };
  features.rows[Edit(Edit::ReplaceAddedImage{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                              EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::ReplaceAddedImage>();
    // The item must exist and be an image before the new picture is embedded, so a refused edit
    // embeds nothing.
    auto found = added::find(doc, e.item.page, e.item.index);
    if (!found) return std::unexpected(page_edit(found.error()));
    const added::Picture* old = found->content.image();
    if (!old) return std::unexpected(EditError::invalid("that item is not an image"));
    auto placed = embedded(doc, e.image_name, e.image);
    if (!placed) return std::unexpected(placed.error());
    // Copying the old picture keeps its rectangle, and only the image reference changes; the new
    // image therefore takes over the old one's place, whatever its own size.
    added::Picture picture = *old;
    picture.image = placed->ref;
    return done(added::update_content(doc, e.item.page, e.item.index, added::Content{picture}));
  };
}

}  // namespace tavrel::engine
