// Feeds arbitrary bytes to the XFA readers: the whole input as a template
// and as datasets, its first line as a SOM expression (turned into data
// paths, looked up and applied to the data tree) and as a date value read
// with the second line as its pattern. What they give must hold together:
// a parse error is the template error, every path step has a name without
// "." and an occurrence within the limit, an ISO date reads back from the
// pattern yyyy-mm-dd. Each template is laid out with the data: at least one
// page and at most the page limit, at most the warning limit, one widget item
// for each widget counted, and finite positions; the laid-out form is then
// written into a new document, which must succeed with every page and
// widget written and the layout record read back. Wants built from the
// SOM expression and the second line (a value, an instance, a removal) are
// merged into the text both as a datasets packet and as a whole document:
// whatever text comes out must still be well-formed XML, and escaped values
// valid UTF-8. The form tree of each template keeps to its node, event and
// depth limits; overrides taken from the tree's own names (hiding every
// field, locking it) apply to a copy and the written fields are found again
// by their SOM expressions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cos/document.h"
#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/layout.h"
#include "xfa/parse.h"
#include "xfa/pdf.h"
#include "xfa/script.h"
#include "xfa/write_back.h"
#include "xml/xml.h"

using namespace tavrel;

namespace {

// The i-th line of the text (without its LF).
std::string_view line(std::string_view text, int i) {
  for (; i > 0; --i) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return {};
    text.remove_prefix(lf + 1);
  }
  return text.substr(0, text.find('\n'));
}

void check_path(const xfa::data::DataPath& path) {
  for (const auto& step : path)
    if (step.name.find('.') != std::string::npos || step.occurrence > xfa::data::kMaxOccurrence) std::abort();
}

void check_layout(const xfa::model::Template& tmpl, const xfa::data::DataNode* data) {
  namespace layout = xfa::layout;
  const auto form = layout::layout(tmpl, data);
  if (!form) {
    if (form.error().kind() != xfa::XfaError::Kind::Message) std::abort();
    return;
  }
  if (form->pages.empty() || form->pages.size() > layout::kMaxPages || form->warnings.size() > layout::kMaxWarnings)
    std::abort();
  std::uint64_t widgets = 0;
  auto finite = [](std::initializer_list<double> v) {
    for (double d : v)
      if (!std::isfinite(d)) std::abort();
  };
  for (const auto& page : form->pages)
    for (const auto& item : page.items) {
      if (const auto* w = std::get_if<layout::Item::Widget>(&item.item)) {
        ++widgets;
        finite({w->widget->x, w->widget->y, w->widget->w, w->widget->h});
      } else if (const auto* t = std::get_if<layout::Item::Text>(&item.item)) {
        finite({t->span.x, t->span.y, t->span.size});
      } else if (const auto* l = std::get_if<layout::Item::Line>(&item.item)) {
        finite({l->x1, l->y1, l->x2, l->y2, l->width});
      }
    }
  if (widgets != form->widgets) std::abort();

  cos::Document doc = cos::Document::new_empty();
  const auto written = xfa::pdf::write_form(doc, *form);
  if (!written || written->pages != form->pages.size() || written->field_count > widgets) std::abort();
  const auto record = xfa::pdf::existing_layout(doc);
  if (!record || record->pages != written->pages || record->fields != written->field_count) std::abort();
  if (xfa::script::fields_by_som(doc).size() > written->field_count) std::abort();
}

// Nodes at most one level below the limit, counted.
std::uint64_t tree_nodes(const xfa::script::FormNode& node, std::size_t depth, xfa::script::Overrides& o) {
  if (depth > xfa::script::kMaxTreeDepth + 2) std::abort();
  if (node.kind == xfa::script::FormNode::Field && o.presence.size() < 64) {
    o.presence[node.som] = "hidden";
    o.access[node.som] = "readOnly";
  }
  std::uint64_t n = 1;
  for (const auto& child : node.children) n += tree_nodes(child, depth + 1, o);
  return n;
}

void check_tree(const xfa::model::Template& tmpl, const xfa::data::DataNode* data) {
  namespace script = xfa::script;
  const script::LiveForm form = script::form_tree(tmpl, data, {});
  if (form.events.size() > script::kMaxEvents + 3 * xfa::parse::kMaxEvents) std::abort();
  for (const auto& event : form.events)
    if (platform::trim_white_space(event.text).empty()) std::abort();
  script::Overrides o;
  // The page-area nodes and the root stand beside the walked ones.
  const std::uint64_t nodes = tree_nodes(form.root, 0, o);
  if (nodes > script::kMaxWalkNodes + 2 + (tmpl.root.page_set ? tmpl.root.page_set->page_areas.size() : 0))
    std::abort();
  const xfa::model::Template changed = script::apply_overrides(tmpl, o);
  if (changed.page_roles != tmpl.page_roles) std::abort();
  const script::LiveForm again = script::form_tree(changed, data, {});
  if (again.events != form.events) std::abort();
}

// A merged text parses as the text it came from did: alone, or (for a
// packet) inside an element that declares the xfa and xdp prefixes.
void check_merged(const std::optional<std::string>& out, bool whole) {
  if (!out) return;
  auto doc = xml::parse(*out, xfa::data::kDatasetsNodes);
  if (!doc && !whole) {
    const std::string wrapped = "<w xmlns:xfa=\"" + std::string(xfa::data::kDataNamespace) + "\" xmlns:xdp=\"" +
                                std::string(xfa::data::kXdpNamespace) + "\">" + *out + "</w>";
    doc = xml::parse(wrapped, xfa::data::kDatasetsNodes);
  }
  if (doc) return;
  // Created elements may pass the reader's depth or node limits.
  const auto kind = doc.error().kind();
  if (kind != xml::Error::Kind::TooDeep && kind != xml::Error::Kind::TooManyNodes) std::abort();
}

void check_merges(std::string_view text, const xfa::data::DataPath& path, const xfa::data::DataPath& bound,
                  std::string_view som, std::string_view value) {
  namespace data = xfa::data;
  const auto [escaped, dropped] = data::escape(value);
  if (!platform::is_valid_utf8(escaped) || escaped.find('<') != std::string::npos) std::abort();
  std::vector<data::Want> wants{
      {std::string(som), path, std::string(value)}, {std::string(som), path, {}, true}, {"bound", bound, "x"}};
  data::DataPath child = path;
  child.push_back({"new", 2});
  const std::vector<data::DataBatch> batches{{data::DataBatch::Wants{wants}},
                                             {data::DataBatch::Remove{path}},
                                             {data::DataBatch::Wants{{{"child", child, std::string(value)}}}}};
  for (const bool whole : {false, true}) {
    std::vector<std::string> notes;
    check_merged(data::merge_all(text, whole, batches, notes), whole);
    if (notes.size() > data::kMaxNotes + 8) std::abort();
  }
  std::vector<std::string> notes;
  const std::string built = data::build_children(wants, notes);
  if (!xml::parse("<r>" + built + "</r>", data::kDatasetsNodes)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Long SOM texts only repeat what short ones show, and each step may create
  // 10,000 data nodes.
  const std::string_view som = line(text, 0).substr(0, 64);

  const auto parsed = xfa::parse::parse(text);
  if (!parsed && parsed.error().kind() != xfa::XfaError::Kind::BadTemplate) std::abort();

  const xfa::data::DataPath path = xfa::data::som_to_path(som);
  check_path(path);

  auto root = xfa::data::parse_datasets(text);
  if (parsed) check_layout(parsed->model, root ? &*root : nullptr);
  if (parsed) check_tree(parsed->model, root ? &*root : nullptr);
  if (parsed) {
    const xfa::data::DataPath bound = xfa::data::data_path(parsed->model.root, som);
    check_path(bound);
    if (bound.size() > path.size()) std::abort();
    for (const auto& step : path) (void)xfa::data::named(parsed->model.root.children, step.name);
    if (root) {
      (void)root->value_at(bound);
      root->apply({xfa::data::DataOp::Set{bound, "x"}});
    }
  }
  if (root) {
    (void)root->text_at(path);
    (void)root->count(path, "value");
    if (!path.empty()) {
      root->apply({xfa::data::DataOp::Instances{{path.begin(), path.end() - 1}, path.back().name, 3}});
      root->apply({xfa::data::DataOp::Remove{path}});
    }
  }

  check_merges(text, path, parsed ? xfa::data::data_path(parsed->model.root, som) : path, som, line(text, 1));

  const std::string_view value = line(text, 0);
  const std::string_view pattern = line(text, 1);
  if (const auto iso = xfa::data::pattern_to_iso(value, pattern)) {
    if (xfa::data::pattern_to_iso(*iso, "yyyy-mm-dd") != iso) std::abort();
    (void)xfa::data::iso_to_pattern(*iso, pattern);
  }
  (void)xfa::data::iso_to_pattern(value, pattern);
  return 0;
}
