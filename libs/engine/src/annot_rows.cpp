#include "annot_rows.h"

#include <variant>

#include "annot/add.h"
#include "annot/change.h"
#include "engine/comments.h"
#include "engine/edit_ctx.h"

namespace tavrel::engine {
namespace {

annot::Meta meta_of(EditCtx& ctx) {
  AnnotationMeta meta = ctx.meta();
  return annot::Meta{std::move(meta.name), std::move(meta.date)};
}

template <class T>
EditResult<> done(const annot::AnnotResult<T>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::Annot, result.error().display()));
  return {};
}

}  // namespace

Edit::AddAnnotation add_annotation_edit(annot::NewAnnotation annotation) {
  AnnotationKind kind;
  kind.kind = static_cast<std::uint8_t>(annotation.shape.kind());
  std::visit(
      [&](const auto& shape) {
        using S = std::decay_t<decltype(shape)>;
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
  return Edit::AddAnnotation{std::move(annotation), kind};
}

void plug_annot_rows(Features& features) {
  features.rows[Edit(Edit::AddAnnotation{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx& ctx) -> EditResult<> {
    const auto* request = std::any_cast<annot::NewAnnotation>(&edit.as<Edit::AddAnnotation>()->annotation);
    if (!request) return std::unexpected(EditError::failed("the new comment is missing"));
    return done(annot::add_annotation(doc, *request, meta_of(ctx)));
  };
  features.rows[Edit(Edit::EditAnnotationText{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                               EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::EditAnnotationText>();
    return done(annot::set_contents(doc, e.annotation.page, e.annotation.index, e.contents, meta_of(ctx)));
  };
}

}  // namespace tavrel::engine
