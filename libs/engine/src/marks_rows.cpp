/*
 * Fills the page mark entries of Features: the query for marks present and the rows that set or
 * remove them. Each row sits at the index of its Edit alternative, takes its settings out of a
 * std::any where it has them, and reports the edit library's failures as an EditError. The
 * watermark and background rows store a picture file in the document first and then pass its
 * reference on in a copy of the settings.
 */
#include <any>
#include <numeric>
#include <vector>

#include "added_rows.h"
#include "engine/edit_ctx.h"
#include "engine/marks.h"
#include "model/page.h"

namespace tavrel::engine {
namespace {

// The library's message is kept as the text, under the PageEdit kind.
EditResult<> done(const edit::EditResult<void>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::PageEdit, result.error().display()));
  return {};
}

// The picture of a mark file, stored in the document.
EditResult<std::optional<edit::MarkPicture>> picture_of(cos::Document& doc, const std::optional<MarkFile>& file) {
  // No file is a success with an empty picture, not an error, so callers test the result first and
  // the optional second.
  if (!file) return std::nullopt;
  auto source = mark_source(doc, *file);
  if (!source) return std::unexpected(source.error());
  const Placed& placed = source->placed;
  // The picture is named by object and generation number, which mean something only in the
  // document it was placed in.
  return edit::MarkPicture{placed.ref.num, placed.ref.gen, placed.width, placed.height, source->is_image};
}

// Kinds are matched by name, so the two enums need not share an order. The last return is reached
// only by a value outside the enumerators.
commands::MarkKind command_kind(edit::MarkKind kind) {
  switch (kind) {
    case edit::MarkKind::HeaderFooter: return commands::MarkKind::HeaderFooter;
    case edit::MarkKind::Watermark: return commands::MarkKind::Watermark;
    case edit::MarkKind::Background: return commands::MarkKind::Background;
  }
  return commands::MarkKind::HeaderFooter;
}

}  // namespace

void plug_marks(Features& features) {
  features.marks.marks_present = [](const cos::Document& doc) {
    std::vector<commands::MarkKind> kinds;
    for (const auto kind : edit::marks_present(doc)) kinds.push_back(command_kind(kind));
    return kinds;
  };
  // An empty edit is built just to ask for its index, so the row follows the alternative if the
  // order of the edits changes.
  features.rows[Edit(Edit::SetHeaderFooter{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                            EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetHeaderFooter>();
    // any_cast on a pointer gives null for an empty or differently typed value instead of
    // throwing, which lets the row fail with a message.
    const auto* settings = std::any_cast<edit::HeaderFooter>(&e.settings);
    if (!settings) return std::unexpected(EditError::failed("the header and footer settings are missing"));
    // The date comes from the edit's context, not from a clock read here.
    const edit::Date date{ctx.today.year, ctx.today.month, ctx.today.day};
    return done(edit::add_header_footer(doc, e.pages, *settings, e.update, date));
  };
  features.rows[Edit(Edit::SetWatermark{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                         EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetWatermark>();
    const auto* record = std::any_cast<WatermarkRecord>(&e.settings);
    if (!record) return std::unexpected(EditError::failed("the watermark settings are missing"));
    // The edit is const, so the picture reference goes into a copy.
    edit::WatermarkSettings settings = record->settings;
    auto pic = picture_of(doc, record->file);
    if (!pic) return std::unexpected(pic.error());
    // Without a file, the picture member stays as the record had it.
    if (*pic) settings.picture = *pic;
    return done(edit::add_watermark(doc, e.pages, settings, e.update));
  };
  features.rows[Edit(Edit::SetBackground{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetBackground>();
    const auto* record = std::any_cast<BackgroundRecord>(&e.settings);
    if (!record) return std::unexpected(EditError::failed("the background settings are missing"));
    edit::BackgroundSettings settings = record->settings;
    auto pic = picture_of(doc, record->file);
    if (!pic) return std::unexpected(pic.error());
    if (*pic) settings.picture = *pic;
    return done(edit::add_background(doc, e.pages, settings, e.update));
  };
  features.rows[Edit(Edit::RemoveMarks{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                        EditCtx&) -> EditResult<> {
    const auto which = edit.as<Edit::RemoveMarks>()->which;
    // The number is cast to MarkKind below, so values past 2 must stop here.
    if (which > 2) return std::unexpected(EditError::invalid("unknown kind of page mark"));
    // Removal covers the whole document: three pages give the indexes 0, 1 and 2.
    std::vector<std::size_t> pages(model::pages(doc).size());
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    auto removed = edit::remove_marks(doc, pages, static_cast<edit::MarkKind>(which));
    if (!removed) return std::unexpected(EditError(EditError::Kind::PageEdit, removed.error().display()));
    return {};
  };
  plug_added(features);
}

}  // namespace tavrel::engine
