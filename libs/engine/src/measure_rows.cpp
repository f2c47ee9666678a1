/*
 * Connects the measuring library to Features with queries that read a document and two rows that
 * change one. Failed queries return the library's error as text, while failed rows return an
 * EditError of kind Measure. measure_edit and scale_edit pack the library's own types into edits,
 * and the rows take them out again with std::any_cast, so the type packed and the type asked for
 * must stay the same.
 */
#include "measure_rows.h"

#include <any>

#include "engine/edit_ctx.h"
#include "engine/measures.h"
#include "measure/scale.h"
#include "measure/snap.h"

namespace tavrel::engine {
namespace {

// The result is taken by value so that its content, such as a page's paths, can be moved out.
template <class T>
std::expected<T, std::string> text_of(measure::MeasureResult<T> result) {
  if (!result) return std::unexpected(result.error().display());
  return std::move(*result);
}

EditError failure(const measure::MeasureError& error) { return EditError(EditError::Kind::Measure, error.display()); }

}  // namespace

Edit::Measure measure_edit(measure::NewMeasurement measurement) {
  // The kind is read before the measurement is moved from. The cast keeps the number, so both
  // enums must number their kinds alike.
  const auto kind = static_cast<MeasuredKind>(measurement.kind);
  return Edit::Measure{std::move(measurement), kind};
}

Edit::SetScale scale_edit(PageIndex page, Rect4 rect, std::string name, measure::Scale scale) {
  return Edit::SetScale{std::move(name), std::move(scale), page, rect};
}

void plug_measure(Features& features) {
  features.measure.list = [](const cos::Document& doc) { return measure::list(doc); };
  features.measure.scale_at = [](const cos::Document& doc, PageIndex page, MeasurePoint point) {
    return text_of(measure::scale_at(doc, page, point));
  };
  features.measure.to_user = [](const cos::Document& doc, PageIndex page, MeasurePoint point) {
    return text_of(measure::view_to_user(doc, page, point));
  };
  features.measure.to_view = [](const cos::Document& doc, PageIndex page, MeasurePoint point) {
    return text_of(measure::user_to_view(doc, page, point));
  };
  features.measure.to_view_all = [](const cos::Document& doc,
                                    std::span<const std::pair<PageIndex, MeasurePoint>> points) {
    std::vector<std::expected<MeasurePoint, std::string>> out;
    out.reserve(points.size());
    // Each point has a result of its own, so one that fails leaves the others usable. The output
    // keeps the order the library returns.
    for (auto& point : measure::users_to_view(doc, points)) out.push_back(text_of(std::move(point)));
    return out;
  };
  features.measure.paths = [](const cos::Document& doc, PageIndex page) {
    return text_of(measure::snap::geometry(doc, page));
  };

  features.rows[Edit(Edit::Measure{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                    EditCtx& ctx) -> EditResult<> {
    // Null means the edit was made without a measurement or with another type, and nothing has
    // been changed yet.
    const auto* request = std::any_cast<measure::NewMeasurement>(&edit.as<Edit::Measure>()->measurement);
    if (!request) return std::unexpected(EditError::failed("the new measurement is missing"));
    // The name and date written with the annotation come from the edit's context, not from the
    // request.
    AnnotationMeta meta = ctx.meta();
    const auto added = measure::add(doc, *request, annot::Meta{std::move(meta.name), std::move(meta.date)});
    if (!added) return std::unexpected(failure(added.error()));
    return {};
  };
  features.rows[Edit(Edit::SetScale{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetScale>();
    const auto* scale = std::any_cast<measure::Scale>(&e.scale);
    if (!scale) return std::unexpected(EditError::failed("the drawing scale is missing"));
    // The scale goes to one rectangle of one page, under the name the edit carries.
    const auto set = measure::set_scale(doc, e.page, e.rect, e.name, *scale);
    if (!set) return std::unexpected(failure(set.error()));
    return {};
  };
}

}  // namespace tavrel::engine
