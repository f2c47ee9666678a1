// Laying a form out into its document: at opening (`render_into`) and again
// after scripts changed it (`script::rerender`).
#include "xfa/render.h"

#include "script_internal.h"

#include <algorithm>
#include <functional>

#include "cos/document.h"
#include "form_text.h"
#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/layout.h"
#include "xfa/packets.h"
#include "xfa/parse.h"
#include "xfa/pdf.h"
#include "xfa/script.h"

namespace tavrel::xfa {
namespace {

// The template laid out with the document's overrides, the given warnings
// first.
XfaResult<LaidOut> lay_out_with(const cos::Document& doc, const model::Template& tmpl, const data::DataNode* data,
                                std::vector<std::string> warnings, std::uint64_t bytes) {
  // The changed template is destroyed when this lambda returns, so the laid-out form has to own
  // whatever it keeps from it.
  XfaResult<layout::Form> form = [&] {
    const model::Template changed = script::apply_overrides(tmpl, script::overrides(doc));
    return layout::layout(changed, data);
  }();
  if (!form) return std::unexpected(std::move(form.error()));
  // A form without pages is an error here, so `write_laid_out` is not handed one from this
  // function.
  if (form->pages.empty()) return std::unexpected(XfaError::bad_template("the template laid out to no pages"));
  // Copied before the form is moved into the result on the next statement; the caller's warnings
  // keep their place in front.
  warnings.insert(warnings.end(), form->warnings.begin(), form->warnings.end());
  return LaidOut{std::move(*form), std::move(warnings), bytes};
}

// Writes a laid-out form; `before_write` runs first.
XfaResult<Report> write_laid_out(cos::Document& doc, XfaResult<LaidOut> laid,
                                 const std::function<XfaResult<void>()>& before_write) {
  // A failed layout ends here, before `before_write` has touched the document.
  if (!laid) return std::unexpected(std::move(laid.error()));
  if (before_write)
    if (auto ready = before_write(); !ready) return std::unexpected(std::move(ready.error()));
  auto written = pdf::write_form(doc, laid->form);
  if (!written) return std::unexpected(std::move(written.error()));
  std::vector<std::string>& warnings = laid->warnings;
  warnings.insert(warnings.end(), written->warnings.begin(), written->warnings.end());
  // This drops repeats that stand next to each other and keeps the order: A, A, B, A becomes A, B,
  // A.
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return Report{std::move(warnings), written->pages, written->field_count, laid->xfa_bytes};
}

}  // namespace

// A document with an existing layout is not dynamic, and neither is one whose packets are absent
// or cannot be read: the read error is turned into false here.
bool is_dynamic(const cos::Document& doc) {
  if (pdf::existing_layout(doc)) return false;
  auto read = packets::read_packets(doc);
  if (!read || !*read) return false;
  return (*read)->needs_rendering || !(*read)->has_fields;
}

XfaResult<LaidOut> lay_out(const cos::Document& doc) {
  auto text = form_text(doc);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::unexpected(XfaError::not_xfa());
  if (platform::trim_white_space((*text)->xml).empty())
    return std::unexpected(XfaError::bad_template("the XFA packets hold no template"));
  auto parsed = parse::parse((*text)->xml);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Must outlive the layout call below, which gets a pointer into it, or null when there are no
  // datasets.
  const std::optional<data::DataNode> data = data::parse_datasets((*text)->xml);
  // Moves the warnings alone out of the text; its byte count is still read two statements later.
  std::vector<std::string> warnings = std::move((*text)->warnings);
  warnings.insert(warnings.end(), parsed->warnings.begin(), parsed->warnings.end());
  return lay_out_with(doc, parsed->model, data ? &*data : nullptr, std::move(warnings), (*text)->bytes);
}

// Since `is_dynamic` answers false on a read error too, such a document is reported as not XFA.
XfaResult<Report> render_into(cos::Document& doc) {
  if (!is_dynamic(doc)) return std::unexpected(XfaError::not_xfa());
  return write_laid_out(doc, lay_out(doc), {});
}

namespace script {

// Lays out the template it is given but reads the data afresh from the document. It does not ask
// `is_dynamic`, which would refuse a document that already has a layout.
XfaResult<Report> rerender(cos::Document& doc, const model::Template& tmpl) {
  auto text = form_text(doc);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::unexpected(XfaError::not_xfa());
  const std::optional<data::DataNode> data = data::parse_datasets((*text)->xml);
  // Fields of an earlier layout go: the new one writes them again.
  auto drop_laid_out = [&]() -> XfaResult<void> {
    if (!doc.root()) return std::unexpected(XfaError::not_xfa());
    auto entry = acroform(doc);
    if (!entry) return {};
    cos::Array kept;
    if (const cos::Object* fields = entry->dict.get("Fields")) {
      // "Fields" may be the array itself or a reference to it.
      const cos::SharedObject resolved = doc.resolve(*fields);
      if (const cos::Array* list = resolved ? resolved->as_array() : nullptr)
        for (const cos::Object& element : *list) {
          if (const auto ref = element.as_ref()) {
            const cos::SharedObject field = doc.get(*ref);
            const cos::Dict* dict = field ? field->dict_of() : nullptr;
            // The "LVSom" key marks a field as laid out. Elements without it stay in their order,
            // as do direct elements and references that lead to no dictionary.
            if (dict && dict->contains("LVSom")) continue;
          }
          kept.push_back(element);
        }
    }
    entry->dict.set("Fields", std::move(kept));
    if (auto stored = store_acroform(doc, *entry); !stored) return std::unexpected(XfaError::cos(stored.error()));
    return {};
  };
  // The layout is finished before `write_laid_out` runs the hook, so old fields are dropped after
  // the new form is known to lay out.
  return write_laid_out(doc, lay_out_with(doc, tmpl, data ? &*data : nullptr, {}, (*text)->bytes), drop_laid_out);
}

}  // namespace script
}  // namespace tavrel::xfa
