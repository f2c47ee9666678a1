/*
 * Turns the engine's comment and link edits into calls to the annot library, and the library's
 * listings into the engine's own records. Session::run_edit picks a row by the edit's kind; the
 * row unpacks the edit, adds a name and date from the EditCtx where the call takes them, and
 * passes the outcome through done. Rows change the given document directly and undo nothing on
 * failure: Session::apply hands them a clone and drops it when they fail. Library values travel
 * inside edits as type-erased records that the rows cast back. A batch of erasings alone bypasses
 * the table through run_erase_group.
 */
#include "annot_rows.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "annot/add.h"
#include "annot/change.h"
#include "annot/dict.h"
#include "annot/geometry.h"
#include "annot/links.h"
#include "annot/listing.h"
#include "annot/pictures.h"
#include "annot/read.h"
#include "annot/review.h"
#include "engine/comments.h"
#include "engine/edit_ctx.h"
#include "engine/images.h"
#include "engine/link_safety.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace {

// Each call asks the context for its meta afresh, so a row that makes two annotations calls this
// twice, as the ReplaceText row does.
annot::Meta meta_of(EditCtx& ctx) {
  AnnotationMeta meta = ctx.meta();
  return annot::Meta{std::move(meta.name), std::move(meta.date)};
}

// Keeps only success or failure and drops the library's value. Where a successful value can still
// mean that nothing happened (false from erase_ink, 0 from remove_all), the caller must test it
// before or instead of calling this.
template <class T>
EditResult<> done(const annot::AnnotResult<T>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::Annot, result.error().display()));
  return {};
}

// After a reply or state is added: its parent gets a unique name when it has
// none, so that the reply is listed under it.
EditResult<> named_parent(cos::Document& doc, const AnnotRef& parent, EditCtx& ctx,
                          const annot::AnnotResult<std::size_t>& added) {
  // The addition has already run as the caller's argument; if it failed, the parent is left
  // untouched.
  if (!added) return done(added);
  // The name is passed as a callback, so the context is asked for one only if the library calls
  // it. The parent's index is the one from before the addition, so this relies on the addition not
  // shifting the parent's entry.
  return done(annot::name_if_unnamed(doc, parent.page, parent.index, [&] { return ctx.meta().name; }));
}

// Style also has a fill, which a StrokeLook does not set here: it stays at the library's default.
annot::Style look_of(const StrokeLook& look) {
  annot::Style style;
  style.color = look.colour;
  style.opacity = look.opacity;
  style.width = look.width;
  return style;
}

// Links take their addresses from outside (a tool call, a document's
// text): an address that may not be opened must not be planted in a file
// either. An empty one is left to the library, which asks for one.
EditResult<> check_address(const annot::links::LinkAction& action) {
  // Only web addresses are checked; a link action of another kind passes as it is.
  const auto* uri = std::get_if<annot::links::LinkAction::Uri>(&action.value);
  // An address of nothing but white space counts as empty, too.
  if (!uri || platform::trim_white_space(uri->text).empty()) return {};
  auto checked = links::document_url(uri->text);
  if (checked) return {};
  return std::unexpected(
      EditError(EditError::Kind::Annot, "this address can't be used for a link: " + checked.error().display()));
}

// The pointer form of any_cast gives null, not an exception, when the record is empty or holds
// another type, so callers must test it. The match is on the exact type. The result points into
// the record and lives no longer than it does.
template <class T>
const T* record(const LibraryRecord& value) {
  return std::any_cast<T>(&value);
}

// A missing style is no error, unlike a missing action, for which the link rows fail the edit.
annot::links::LinkStyle style_or_default(const LibraryRecord& value) {
  const auto* style = record<annot::links::LinkStyle>(value);
  return style ? *style : annot::links::LinkStyle{};
}

void plug_link_rows(Features& features) {
  features.annotations.links = [](const cos::Document& doc) {
    std::vector<LinkItem> out;
    for (annot::links::LinkItem& item : annot::links::list(doc)) {
      // Page, index and rectangle are read before the next line moves the item away; the whole
      // library item then travels on in details.
      LinkItem link{item.page, item.index, item.rect, {}};
      link.details = std::move(item);
      out.push_back(std::move(link));
    }
    return out;
  };
  features.annotations.find_urls = [](std::u32string_view chars) {
    std::vector<links::UrlMatch> out;
    for (annot::links::TextAddress& found : annot::links::find_urls(chars))
      out.push_back(links::UrlMatch{found.start, found.end, std::move(found.url)});
    return out;
  };
  // The slot is the index of a default-built edit of the kind, the same number that run_edit looks
  // up with edit.index(). That is why a row may dereference edit.as<...>() without a test: filed
  // under another kind's index, it would dereference null.
  features.rows[Edit(Edit::AddLink{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::AddLink>();
    const auto* action = record<annot::links::LinkAction>(e.action);
    if (!action) return std::unexpected(EditError::failed("the link's target is missing"));
    // The check comes before the library call, so a refused address leaves no link behind.
    if (auto checked = check_address(*action); !checked) return checked;
    return done(annot::links::add(doc, e.page, e.rect, *action, style_or_default(e.style)));
  };
  features.rows[Edit(Edit::SetLinkProps{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                         EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetLinkProps>();
    std::optional<annot::links::LinkAction> action;
    // An absent action stays absent in the call to the library, while one that is present but
    // holds no LinkAction fails the edit.
    if (e.action) {
      const auto* given = record<annot::links::LinkAction>(*e.action);
      if (!given) return std::unexpected(EditError::failed("the link's target is missing"));
      if (auto checked = check_address(*given); !checked) return checked;
      action = *given;
    }
    std::optional<annot::links::LinkStyle> style;
    // A style is passed on only when the edit has one, so the library can tell no style from a
    // default style.
    if (e.style) style = style_or_default(*e.style);
    return done(annot::links::set(doc, e.page, e.index, e.rect, action, style));
  };
  features.rows[Edit(Edit::DeleteLink{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::DeleteLink>();
    return done(annot::links::remove(doc, e.page, e.index));
  };
  features.rows[Edit(Edit::RemoveAllLinks{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                           EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::RemoveAllLinks>();
    // The page numbers are copied into 64-bit ones because the library takes a span of those. The
    // span only views this vector, so the vector must outlive the call. No page list and an empty
    // list stay distinct: the first is passed as nullopt, the second as a span of length zero.
    std::optional<std::vector<std::uint64_t>> pages;
    if (e.pages) pages.emplace(e.pages->begin(), e.pages->end());
    std::optional<std::span<const std::uint64_t>> chosen;
    if (pages) chosen = std::span<const std::uint64_t>(*pages);
    auto removed = annot::links::remove_all(doc, chosen);
    if (!removed) return done(removed);
    // Reported as a failure so that apply returns before it pushes an undo step for a change that
    // did nothing.
    if (*removed == 0) return std::unexpected(EditError(EditError::Kind::Annot, "there are no links to remove"));
    return {};
  };
  features.rows[Edit(Edit::CreateLinksFromText{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                                EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::CreateLinksFromText>();
    const auto* found = record<std::vector<links::FoundUrl>>(e.found);
    if (!found) return std::unexpected(EditError::failed("the found addresses are missing"));
    std::vector<annot::links::UrlMatch> matches;
    matches.reserve(found->size());
    for (const links::FoundUrl& f : *found) {
      const annot::links::LinkAction action{annot::links::LinkAction::Uri{f.url}};
      // All addresses are checked while the list is built, before add_many runs. If the second of
      // three is refused, the edit fails and not even the first link is added.
      if (auto checked = check_address(action); !checked) return checked;
      matches.push_back(annot::links::UrlMatch{f.page, f.url, {f.rects.begin(), f.rects.end()}});
    }
    return done(annot::links::add_many(doc, matches, style_or_default(e.style)));
  };
}

// The overview's record of a listed comment; its date stays as written.
Annotation record_of(annot::Summary s) {
  // The summary is taken by value so that its strings and lists can be moved out; comment_records
  // gives up its own listing for this.
  Annotation a;
  a.subtype = std::move(s.subtype);
  a.author = std::move(s.author);
  a.contents = std::move(s.contents);
  a.modified = std::move(s.modified);
  a.name = std::move(s.name);
  a.in_reply_to = std::move(s.in_reply_to);
  a.color = s.color;
  a.state = std::move(s.state);
  a.quads = std::move(s.quads);
  a.intent = std::move(s.intent);
  a.page = s.page;
  a.index = s.index;
  a.rect = {s.rect[0], s.rect[1], s.rect[2], s.rect[3]};
  a.locked = s.locked;
  a.fill_sign_mark = s.fill_sign;
  return a;
}

// The rectangle of a stamp: as given, or for two equal corners the stamp's
// natural size (each side at least 1 pt), shrunk to 200 pt on its longer
// side and never enlarged, centred on that point. A picture on a page
// turned a quarter has its sides swapped, so that it shows upright once
// turned with the page.
Rect4 stamp_rect(const Rect4& given, const Placed& placed, bool picture, int rotation) {
  // Both pairs must be exactly equal. A rectangle flat in one direction only, such as {10, 10, 10,
  // 50}, is returned as given.
  if (given[0] != given[2] || given[1] != given[3]) return given;
  // The lower bound of 1 also keeps the division below away from zero when a source has no size.
  double w = std::max(placed.width, 1.0), h = std::max(placed.height, 1.0);
  // A source of 800 x 400 gets the scale 200 / 800 = 0.25 and becomes 200 x 100; one of 100 x 50
  // would get 2, is capped at 1 and keeps its size.
  const double scale = std::min(200 / std::max(w, h), 1.0);
  w *= scale;
  h *= scale;
  // The swap comes after scaling and before centring. The 200 x 100 picture placed at (300, 400)
  // gets {200, 350, 400, 450} on an upright page and {250, 300, 350, 500} on one turned by 90.
  if (picture && (rotation == 90 || rotation == 270)) std::swap(w, h);
  return {given[0] - w / 2, given[1] - h / 2, given[0] + w / 2, given[1] + h / 2};
}

// A picture is drawn as an image stamp (its unit square stretched over the
// rectangle, turned with the page); a PDF page as a form of its own size.
EditResult<> add_stamp(cos::Document& doc, const Edit::AddImageStamp& e, EditCtx& ctx) {
  auto source = mark_source(doc, e.file);
  if (!source) return std::unexpected(source.error());
  const std::vector<model::Page> pages = model::pages(doc);
  // A page number past the end gets rotation 0, which avoids reading outside the list; the number
  // itself still goes to add_annotation in the request.
  const int rotation = e.page < pages.size() ? pages[e.page].rotation(doc) : 0;
  annot::Shape shape{annot::Shape::Picture{
      .fill_sign = source->is_image,
      .rect = stamp_rect(e.rect, source->placed, source->is_image, rotation),
      .image = source->placed.ref,
      .size = {source->placed.width, source->placed.height},
      .name = e.name,
  }};
  // The kind must be read here, before the request below moves the shape away.
  const annot::Style look = annot::Style::default_for(shape.kind(), 0);
  const annot::NewAnnotation request{e.page,       std::move(shape), look.color, look.fill,
                                     look.opacity, look.width,       "",         e.author};
  auto index = annot::add_annotation(doc, request, meta_of(ctx));
  if (!index) return done(index);
  // Only a picture is turned with the page. The turning needs the index that add_annotation
  // returned, so it has to follow the addition.
  if (!source->is_image) return {};
  return done(annot::orient_image_stamp(doc, e.page, *index, rotation));
}

}  // namespace

std::vector<Annotation> comment_records(const cos::Document& doc) {
  std::vector<annot::Summary> listed = annot::summaries(doc);
  std::vector<Annotation> out;
  out.reserve(listed.size());
  for (annot::Summary& s : listed) out.push_back(record_of(std::move(s)));
  return out;
}

// Packs a library annotation into an edit. It goes in as a type-erased record that the
// AddAnnotation row casts back to annot::NewAnnotation; the kind beside it repeats a few facts
// that can be read without that cast.
Edit::AddAnnotation add_annotation_edit(annot::NewAnnotation annotation) {
  AnnotationKind kind;
  kind.kind = static_cast<std::uint8_t>(annotation.shape.kind());
  std::visit(
      [&](const auto& shape) {
        using S = std::decay_t<decltype(shape)>;
        // The branches are chosen at compile time because the members they read exist only on
        // those shapes; for other shapes the kind keeps its defaults.
        if constexpr (std::is_same_v<S, annot::Shape::TextMarkup> || std::is_same_v<S, annot::Shape::Mark>) {
          kind.variety = static_cast<std::uint8_t>(shape.kind);
        } else if constexpr (std::is_same_v<S, annot::Shape::Line> || std::is_same_v<S, annot::Shape::PolyLine>) {
          kind.start = shape.start;
          kind.end = shape.end;
        } else if constexpr (std::is_same_v<S, annot::Shape::Polygon>) {
          kind.cloudy = shape.cloud;
        }
      },
      annotation.shape.value);
  // The annotation is moved only now, after the kind and its details have been read from it.
  return Edit::AddAnnotation{std::move(annotation), kind};
}

// The emptiness test is needed because all_of is true for an empty range: an empty batch would
// otherwise reach run_erase_group and fail there for touching no ink. That function also relies on
// this check, since it dereferences each member as an EraseInk without a test.
bool is_erase_group(const Edit::Batch& batch) {
  return !batch.edits.empty() &&
         std::ranges::all_of(batch.edits, [](const Edit& e) { return e.as<Edit::EraseInk>() != nullptr; });
}

// Works in two passes: the first turns page and index pairs into object references while the
// indexes still hold, the second erases by reference.
EditResult<> run_erase_group(cos::Document& doc, const Edit::Batch& batch, EditCtx& ctx) {
  // Erasing a drawing whole takes its pop-up and replies with it, which
  // moves the /Annots entries after them: each drawing is found before the
  // first erasing, and found again by its object before its own.
  struct Target {
    // Points into the batch, which must stay alive and unchanged until the second pass is over.
    const Edit::EraseInk* edit;
    cos::ObjRef ref;
  };
  // A drawing the page names by reference is found again by that reference,
  // its object not read here: erasing it tells what it is.
  auto pages = annot::page_refs(doc);
  if (!pages) return done(pages);
  std::vector<Target> targets;
  for (const Edit& member : batch.edits) {
    const auto& e = *member.as<Edit::EraseInk>();
    // A page number past the end gives an empty array, so the member falls through to annot_ref
    // instead of reading outside the page list.
    const cos::Array list =
        e.annotation.page < pages->size() ? annot::annots(doc, (*pages)[e.annotation.page]) : cos::Array();
    if (e.annotation.index < list.size() && list[e.annotation.index].as_ref()) {
      targets.push_back({&e, *list[e.annotation.index].as_ref()});
      continue;
    }
    // The second pass compares references only, so a drawing whose entry is not one needs its
    // reference from annot_ref.
    auto found = annot::annot_ref(doc, e.annotation.page, e.annotation.index);
    if (!found) return done(found);
    targets.push_back({&e, found->second});
  }
  bool touched = false;
  for (const Target& t : targets) {
    // The array is read again for each drawing, because the erasing before it may have removed
    // entries.
    const cos::Array list = annot::annots(doc, (*pages)[t.edit->annotation.page]);
    // Suppose drawings sit at 2 and 5, and the first goes together with its pop-up and reply at 3
    // and 4: the second is now at 2, and its stored index would be wrong. Two erasings of one
    // drawing share a reference, so the later one finds it again if it is still there.
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < list.size() && !at; ++i) {
      if (list[i].as_ref() == t.ref) at = i;
    }
    // Gone with a drawing erased before it.
    if (!at) continue;
    auto erased = annot::erase_ink(doc, t.edit->annotation.page, *at, t.edit->path, t.edit->width, meta_of(ctx));
    // An error ends the group with the earlier erasings already made in this document; they are
    // discarded only because the caller works on a copy.
    if (!erased) return done(erased);
    touched = touched || *erased;
  }
  // A drawing whose frame met the eraser but whose ink it missed is left
  // as it was; only a group that rubbed out nothing at all fails.
  if (!touched) return std::unexpected(EditError::failed("the eraser touched no ink"));
  return {};
}

// Entries are assigned, not added up, so plugging again replaces them. The rows capture nothing
// and get all they need as arguments.
void plug_annot_rows(Features& features) {
  plug_link_rows(features);
  features.annotations.summaries = comment_records;
  features.annotations.with_missing_appearances = [](const cos::Document& doc) {
    return annot::with_missing_appearances(doc);
  };
  features.annotations.props = [](const cos::Document& doc, PageIndex page, std::size_t index) {
    return annot::props(doc, page, index);
  };
  features.rows[Edit(Edit::MoveAnnotation{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                           EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::MoveAnnotation>();
    return done(annot::move_annotation(doc, e.annotation.page, e.annotation.index, e.dx, e.dy, meta_of(ctx)));
  };
  features.rows[Edit(Edit::ResizeAnnotation{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                             EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::ResizeAnnotation>();
    return done(annot::set_rect(doc, e.annotation.page, e.annotation.index, e.rect, meta_of(ctx)));
  };
  // The width is the eraser's radius. A path that rubs out nothing makes no
  // undo step.
  features.rows[Edit(Edit::EraseInk{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                     EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::EraseInk>();
    auto erased = annot::erase_ink(doc, e.annotation.page, e.annotation.index, e.path, e.width, meta_of(ctx));
    if (!erased) return done(erased);
    // Here a single miss fails the edit, whereas run_erase_group tolerates misses as long as one
    // drawing lost ink.
    if (!*erased) return std::unexpected(EditError::failed("the eraser touched no ink"));
    return {};
  };
  features.rows[Edit(Edit::AddAnnotation{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx& ctx) -> EditResult<> {
    // Counterpart of add_annotation_edit: the record must hold exactly an annot::NewAnnotation, or
    // the cast gives null and the edit fails.
    const auto* request = std::any_cast<annot::NewAnnotation>(&edit.as<Edit::AddAnnotation>()->annotation);
    if (!request) return std::unexpected(EditError::failed("the new comment is missing"));
    return done(annot::add_annotation(doc, *request, meta_of(ctx)));
  };
  features.rows[Edit(Edit::AddImageStamp{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx& ctx) -> EditResult<> {
    return add_stamp(doc, *edit.as<Edit::AddImageStamp>(), ctx);
  };
  features.rows[Edit(Edit::EditAnnotationText{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                               EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::EditAnnotationText>();
    return done(annot::set_contents(doc, e.annotation.page, e.annotation.index, e.contents, meta_of(ctx)));
  };
  // The caret of a replacement gets an identifier of its own, with the
  // strike-out's date.
  features.rows[Edit(Edit::ReplaceText{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                        EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::ReplaceText>();
    const annot::Meta strike = meta_of(ctx);
    const annot::Meta caret = meta_of(ctx);
    return done(annot::add_text_replacement(doc, e.page, e.quads, e.replacement, e.author, look_of(e.strike),
                                            look_of(e.caret), strike, caret));
  };
  features.rows[Edit(Edit::Reply{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::Reply>();
    // The reply is added while the arguments are evaluated, so it exists by the time named_parent
    // looks at the parent.
    return named_parent(doc, e.annotation, ctx,
                        annot::add_reply(doc, e.annotation.page, e.annotation.index, e.text, e.author, meta_of(ctx)));
  };
  features.rows[Edit(Edit::SetReviewState{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                           EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetReviewState>();
    // Numbers above 4 are clamped before the cast: a state of 7 is treated as 4 and not refused.
    const auto state = static_cast<annot::ReviewState>(std::min<std::uint8_t>(e.state, 4));
    return named_parent(
        doc, e.annotation, ctx,
        annot::set_review_state(doc, e.annotation.page, e.annotation.index, state, e.author, meta_of(ctx)));
  };
  features.rows[Edit(Edit::SetMarked{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                      EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetMarked>();
    return named_parent(
        doc, e.annotation, ctx,
        annot::set_marked(doc, e.annotation.page, e.annotation.index, e.marked, e.author, meta_of(ctx)));
  };
  features.rows[Edit(Edit::SetLocked{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetLocked>();
    // Unlike the style and text rows, this one passes no name or date to the library.
    return done(annot::set_locked(doc, e.annotation.page, e.annotation.index, e.locked));
  };
  features.rows[Edit(Edit::DeleteAnnotation{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                             EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::DeleteAnnotation>();
    return done(annot::delete_annotation(doc, e.annotation.page, e.annotation.index));
  };
  features.rows[Edit(Edit::SetAnnotationStyle{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                               EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetAnnotationStyle>();
    return done(annot::set_style(doc, e.annotation.page, e.annotation.index, e.colour, e.opacity, e.width,
                                 e.line_endings, meta_of(ctx)));
  };
  features.rows[Edit(Edit::SetAnnotationFill{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                              EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetAnnotationFill>();
    return done(annot::set_fill(doc, e.annotation.page, e.annotation.index, e.fill, meta_of(ctx)));
  };
  // An icon number beyond the seven icons means no icon change.
  features.rows[Edit(Edit::SetAnnotationInfo{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                              EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetAnnotationInfo>();
    std::optional<annot::NoteIcon> icon;
    // With seven names, 6 picks the last icon and 7 leaves the icon empty; the author and subject
    // are passed on in both cases.
    if (e.icon < std::size(annot::NoteIcon::kNames))
      icon = annot::NoteIcon(static_cast<annot::NoteIcon::Value>(e.icon));
    return done(annot::set_info(doc, e.annotation.page, e.annotation.index, e.author, e.subject, icon, meta_of(ctx)));
  };
}

}  // namespace tavrel::engine
