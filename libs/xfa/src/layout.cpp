// The laid-out form's state and the sizing of template nodes. Sizing
// recurses on the template, whose depth the parser bounds; past kMaxDepth or
// the step limit a node answers its own size without looking inside.
#include "xfa/layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "layout_internal.h"
#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/image.h"

namespace tavrel::xfa::layout {

namespace {

using model::Layout;
using model::Node;
using model::Placement;

// Whether a caption shows nothing. An embedded reference counts as content even when its run has
// no text, since its text is only known once it is resolved. Values that are neither empty, text
// nor rich, such as images, are not blank.
bool caption_blank(const model::Value& value) {
  if (std::holds_alternative<model::Value::Empty>(value.content)) return true;
  if (const auto* t = std::get_if<model::Value::Text>(&value.content)) return blank(t->text);
  if (const auto* r = std::get_if<model::Value::Rich>(&value.content)) {
    for (const auto& p : r->rich.paragraphs)
      for (const auto& run : p.runs)
        if (run.embed || !blank(run.text)) return false;
    return true;
  }
  return false;
}

// Stays at the maximum instead of wrapping to 0, which would bring the step count back under
// kMaxSteps and switch the limit off.
std::uint64_t saturating_add(std::uint64_t a) { return a == std::numeric_limits<std::uint64_t>::max() ? a : a + 1; }

}  // namespace

bool blank(std::string_view text) { return platform::trim_white_space(text).empty(); }

std::string plain_text(const model::Value& value) {
  if (const auto* t = std::get_if<model::Value::Text>(&value.content)) return t->text;
  if (const auto* r = std::get_if<model::Value::Rich>(&value.content)) return r->rich.plain();
  return {};
}

std::optional<std::vector<model::Paragraph>> paragraphs_of(const model::Value& value) {
  if (const auto* t = std::get_if<model::Value::Text>(&value.content)) return text::plain(t->text);
  if (const auto* r = std::get_if<model::Value::Rich>(&value.content)) return r->rich.paragraphs;
  return std::nullopt;
}

// trim_white_space cuts both ends, so the offset of its view within text is used to put the
// leading white space back. For "  ab " the trimmed view starts at 2 and is 2 long, which keeps
// the first 4 characters, "  ab".
std::string trimmed_end(std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size()));
}

XfaError nested_too_deeply() { return XfaError::message("the form is nested too deeply to lay out"); }

std::uint64_t SomIndex::next(const model::Common& node) {
  if (!node.name) return 0;
  // A name seen for the first time starts at 0, and the increment comes after the read: three
  // siblings of one name get 0, 1 and 2.
  return seen_[*node.name]++;
}

// Each pair holds the saved value first and the shown text second. An item without a saved value
// saves its own text: items Red and Green with the single save item 1 give (1, Red) and (Green,
// Green). Save items beyond the last item are ignored.
std::vector<std::pair<std::string, std::string>> choice_items(const std::vector<std::string>& items,
                                                              const std::vector<std::string>& save_items) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    pairs.emplace_back(i < save_items.size() ? save_items[i] : items[i], items[i]);
  return pairs;
}

// Fills the table that embed looks references up in, from field ids to the template's own values,
// not the data's. When an id occurs twice, the field visited last wins. Levels below kMaxDepth are
// skipped without an error.
void collect_values(const std::vector<Node>& nodes, std::unordered_map<std::string, std::string>& values,
                    std::size_t depth) {
  if (depth > kMaxDepth) return;
  for (const Node& node : nodes) {
    if (const auto* f = node.field()) {
      if (f->common.id) values.insert_or_assign(*f->common.id, plain_text(f->value));
    } else if (const auto* s = node.subform()) {
      collect_values(s->children, values, depth + 1);
      if (s->page_set)
        for (const auto& area : s->page_set->page_areas) collect_values(area.nodes, values, depth + 1);
    } else if (const auto* a = node.area()) {
      collect_values(a->children, values, depth + 1);
    }
  }
}

// --- Ctx ---

Ctx Ctx::with_font(const model::Font& font) const {
  // Works on a copy and replaces only what the font sets, so whatever the node leaves open is
  // inherited from its parent.
  Ctx c = *this;
  if (font.typeface) c.typeface = font.typeface;
  if (font.size) c.font_size = *font.size;
  if (font.color) c.color = *font.color;
  if (font.bold) c.bold = *font.bold;
  if (font.italic) c.italic = *font.italic;
  if (font.underline) c.underline = *font.underline;
  return c;
}

Ctx Ctx::with_para(const model::Para& p) const {
  Ctx c = *this;
  if (p.line_height) c.para.line_height = *p.line_height;
  if (p.margin_left) c.para.margin_left = *p.margin_left;
  if (p.margin_right) c.para.margin_right = *p.margin_right;
  if (p.space_above) c.para.space_above = *p.space_above;
  if (p.space_below) c.para.space_below = *p.space_below;
  if (p.text_indent) c.para.text_indent = *p.text_indent;
  if (p.v_align) c.para.v_align = static_cast<std::uint8_t>(*p.v_align);
  if (p.h_align) c.para.h_align = static_cast<std::uint8_t>(static_cast<model::HAlign::Value>(*p.h_align));
  return c;
}

// The format a node hands to its content, with the SOM path still that of the parent; with_som is
// the variant that extends the path.
Ctx Ctx::child(const Ctx& parent, const model::Common& node) {
  return parent.with_font(node.font).with_para(node.para);
}

Ctx Ctx::with_som(const Ctx& parent, const model::Common& node, std::uint64_t index) {
  Ctx c = child(parent, node);
  // An unnamed node adds no step to the path, so its children are addressed as if they stood
  // directly in its parent.
  if (node.name) c.som = child_som(c.som, *node.name, index);
  return c;
}

text::Style Ctx::style() const {
  text::Style s;
  // NaN is handled apart because std::clamp would pass it through. Sizes outside 1 to 300 are
  // pulled to the nearer end, so 0 becomes 1. The font_size of the context itself stays as it was.
  s.size = std::isnan(font_size) ? 1 : std::clamp(font_size, 1.0, 300.0);
  s.color = color;
  s.family = text::Family::of(*typeface);
  s.bold = bold;
  s.italic = italic;
  s.underline = underline;
  return s;
}

// Compares the typefaces by content, not by pointer, and leaves the SOM path out. size_of uses
// this to decide whether a stored size still fits.
bool Ctx::same_format(const Ctx& o) const {
  return para == o.para && *typeface == *o.typeface && font_size == o.font_size && color == o.color && bold == o.bold &&
         italic == o.italic && underline == o.underline;
}

// For example "form[0]", "item" and 2 give "form[0].item[2]"; with an empty parent the result is
// "item[2]".
std::string child_som(std::string_view parent, std::string_view name, std::uint64_t index) {
  return parent.empty() ? fmt::format("{}[{}]", name, index) : fmt::format("{}.{}[{}]", parent, name, index);
}

// --- NodeRef ---

NodeRef::NodeRef(const Node& node) {
  // Only the address of the concrete node is kept. The reference owns nothing, so the template has
  // to outlive it.
  switch (node.kind()) {
    case Node::Kind::Subform: v_ = node.subform(); break;
    case Node::Kind::Area: v_ = node.area(); break;
    case Node::Kind::Field: v_ = node.field(); break;
    case Node::Kind::Draw: v_ = node.draw(); break;
    case Node::Kind::ExclGroup: v_ = node.excl_group(); break;
  }
}

// The members of an exclusion group are stored as plain fields, not as nodes; this lets them go
// through the same sizing.
NodeRef::NodeRef(const model::Field& field) : v_(&field) {}

const model::Common& NodeRef::common() const {
  return std::visit([](const auto* n) -> const model::Common& { return n->common; }, v_);
}
const model::Subform* NodeRef::subform() const {
  const auto* p = std::get_if<const model::Subform*>(&v_);
  return p ? *p : nullptr;
}
const model::Area* NodeRef::area() const {
  const auto* p = std::get_if<const model::Area*>(&v_);
  return p ? *p : nullptr;
}
const model::Field* NodeRef::field() const {
  const auto* p = std::get_if<const model::Field*>(&v_);
  return p ? *p : nullptr;
}
const model::Draw* NodeRef::draw() const {
  const auto* p = std::get_if<const model::Draw*>(&v_);
  return p ? *p : nullptr;
}
const model::ExclGroup* NodeRef::excl_group() const {
  const auto* p = std::get_if<const model::ExclGroup*>(&v_);
  return p ? *p : nullptr;
}
// The address of the node itself, which stays the same however many references are made to it;
// size_of uses it in its cache key.
const void* NodeRef::identity() const {
  return std::visit([](const auto* n) -> const void* { return n; }, v_);
}

// An invisible node still takes up room in the layout. Nodes of other presences are passed over
// when children are sized, packed or given columns.
bool takes_part(model::Presence presence) {
  return presence == model::Presence::Visible || presence == model::Presence::Invisible;
}

// --- Layouter ---

Layouter::Layouter(const model::Template& t, const data::DataNode* d) : tmpl(t), data(d) {
  if (t.root.page_set && !t.root.page_set->page_areas.empty()) {
    // The template's own list, not a copy: the template outlives the run.
    page_areas =
        std::shared_ptr<const std::vector<model::PageArea>>(std::shared_ptr<void>(), &t.root.page_set->page_areas);
  } else {
    // Without a page area in the template, one page of 612 by 792 is used. Its content area leaves
    // 36 free on each side: 612 - 72 = 540 and 792 - 72 = 720.
    model::PageArea fallback;
    fallback.width = 612;
    fallback.height = 792;
    fallback.content_areas = {model::Rect{36, 36, 540, 720}};
    fallback.max_occur = std::nullopt;
    page_areas = std::make_shared<const std::vector<model::PageArea>>(std::vector{std::move(fallback)});
  }
  // One counter for each page area, so page_areas has to be settled before this.
  area_uses.assign(page_areas->size(), 0);
  // The fields of the page areas are collected after those of the body, so a page field wins when
  // both use the same id.
  collect_values(t.root.children, values, 1);
  if (t.root.page_set)
    for (const auto& a : t.root.page_set->page_areas) collect_values(a.nodes, values, 1);
}

XfaResult<void> Layouter::push(Item item) {
  // size_of cannot report an error and merely answers rough sizes once the steps run out. This
  // check turns that state into an error before such sizes reach a page.
  if (steps > kMaxSteps) return std::unexpected(nested_too_deeply());
  if (++items > kMaxItems) return std::unexpected(XfaError::message("the form has too many objects to lay out"));
  // Without a page the item is dropped, yet it has already counted toward kMaxItems.
  if (pages.empty()) return {};
  pages.back().items.push_back(std::move(item));
  return {};
}

void Layouter::warn_once(std::string_view text) {
  if (warned.contains(text)) return;
  // The text is remembered even when the list of warnings is full, so repeats return early either
  // way.
  warned.emplace(text);
  if (warnings.size() < kMaxWarnings) warnings.emplace_back(text);
}

// Turns a name into one that no other field has. Control characters are dropped and a dot becomes
// an underscore, so "a.b" and "a_b" both start from "a_b" and the second of them gets a suffix. A
// name with nothing left becomes "field".
std::string Layouter::unique_name(std::string_view name) {
  std::string kept;
  std::size_t i = 0;
  while (i < name.size()) {
    bool ok = true;
    const char32_t c = platform::next_code_point(name, i, ok);
    if (c == U'.') {
      kept += '_';
    } else if (c >= 32 && (c < 127 || c >= 160)) {
      platform::append_utf8(kept, c);
    }
  }
  std::string base(platform::trim_white_space(kept));
  if (base.empty()) base = "field";
  auto [at, fresh] = names.try_emplace(base, 1);
  if (fresh) return base;
  // Every name handed out is recorded, so a suffixed name never meets a
  // field that took it as its own name, nor one that gets it later.
  std::uint64_t n = at->second;
  std::string candidate = fmt::format("{}_{}", base, n);
  while (names.contains(candidate)) candidate = fmt::format("{}_{}", base, ++n);
  // The base remembers the next number to try, so many fields of one name do not search from 1
  // each time. Three fields called x become x, x_1 and x_2: the first sets the counter to 1, the
  // second raises it to 2.
  names.at(base) = n + 1;
  names.emplace(candidate, 1);
  return candidate;
}

// Records the items from first to the current end of the last page as one block, with its top and
// bottom. Nothing is recorded when no item was added since first.
void Layouter::keep_whole(std::size_t first, double top, double height) {
  if (pages.empty() || pages.back().items.size() <= first) return;
  keeps.push_back(Keep{first, pages.back().items.size(), top, top + height});
}

std::string Layouter::embed(std::string_view reference) const {
  // Page roles are looked up before field values, so a role wins over a field with the same id.
  for (const auto& [id, role] : tmpl.page_roles) {
    if (id != reference) continue;
    // The number of pages is not final while pages are still being added, so a mark stands in for
    // it.
    if (role == model::PageRole::PageCount) return std::string(kPageCountMark);
    // The number of pages so far is the number of the current page, counted from 1. It is 0 while
    // no page has been started.
    return std::to_string(pages.size());
  }
  const auto it = values.find(std::string(reference));
  return it == values.end() ? std::string() : it->second;
}

text::Resolve Layouter::resolver() const {
  // Holds a pointer to this layouter and must not outlive it. Each reference is resolved when the
  // function is called, so a page number is the one at that moment.
  return [this](std::string_view reference) { return embed(reference); };
}

// --- Sizing ---

Size Layouter::size_of(NodeRef node, double available, const Ctx& ctx, std::size_t depth) {
  steps = saturating_add(steps);
  const model::Common& c = node.common();
  if (depth > kMaxDepth || steps > kMaxSteps) return {c.w.value_or(available), c.h.value_or(0)};
  const bool cached = node.subform() || node.area();
  // The width goes in by its bits, so only exactly the same width finds an entry. The depth
  // belongs to the key because kMaxDepth cuts the same node off at a different level when it is
  // measured deeper down.
  const auto key = std::tuple{node.identity(), std::bit_cast<std::uint64_t>(available), depth};
  if (cached)
    if (const auto it = measured.find(key); it != measured.end() && it->second.format.same_format(ctx))
      return {it->second.w, it->second.h};
  const Size size = measure(node, available, ctx, depth);
  if (cached) {
    Measured entry{ctx, size.w, size.h};
    entry.format.som.clear();
    // A key holds one entry: a size measured under another font or paragraph format replaces the
    // earlier one.
    measured.insert_or_assign(key, std::move(entry));
  }
  return size;
}

// Settles the width first, because the height of text and of packed children depends on it.
// Children are sized through size_of, which counts the steps and stops the recursion.
Size Layouter::measure(NodeRef node, double available, const Ctx& ctx, std::size_t depth) {
  const model::Common& c = node.common();
  // Repeated nodes are measured as their first instance, so data is looked up under index 0.
  const Ctx inner = Ctx::with_som(ctx, c, 0);
  const model::Subform* subform = node.subform();
  const model::Area* area = node.area();
  const model::ExclGroup* group = node.excl_group();
  // Nodes without a layout of their own count as positioned.
  const Layout layout = subform ? subform->layout : group ? group->layout : Layout(Layout::Position);

  // The visible and invisible children, as nodes.
  std::vector<NodeRef> children;
  auto take = [&](const auto& list) {
    for (const auto& child : list)
      if (takes_part(NodeRef(child).common().presence)) children.emplace_back(child);
  };
  if (subform) take(subform->children);
  if (area) take(area->children);
  if (group) take(group->fields);

  double width = 0;
  if (c.w) {
    width = *c.w;
  } else if (node.field() || node.draw()) {
    // Fields and draws without a width fill what is offered, while containers shrink to their
    // content.
    width = available;
  } else {
    const double insets = c.margin.left + c.margin.right;
    // The margins are taken off before the children are sized and added back at the end. With 200
    // available, margins of 10 on each side and children 50 and 60 wide side by side, room is 180,
    // content 110 and the width 130.
    const double room = std::max(available - insets, 1.0);
    double content = 0;
    if (subform && layout == Layout::Table && !subform->column_widths.empty()) {
      double sum = 0;
      for (double w : subform->column_widths) sum += w;
      content = std::min(room, sum);
    } else if (!area && (layout == Layout::LrTb || layout == Layout::RlTb || layout == Layout::Row)) {
      double sum = 0;
      for (const NodeRef& child : children) sum += size_of(child, room, inner, depth + 1).w;
      // The slack of 0.05 lets a sum that passes the room by a rounding error still count as
      // fitting; Rows::place uses the same slack when it breaks rows.
      content = sum <= room + 0.05 ? sum : room;
    } else if (!area && (layout == Layout::Tb || layout == Layout::Table)) {
      for (const NodeRef& child : children) content = std::max(content, size_of(child, room, inner, depth + 1).w);
      content = std::min(room, content);
    } else {
      // Positioned children may overlap, so the width reaches to the rightmost edge, x plus width,
      // instead of adding up the widths.
      for (const NodeRef& child : children)
        content = std::max(content, child.common().x.value_or(0) + size_of(child, room, inner, depth + 1).w);
      content = std::min(room, content);
    }
    width = std::min(available, content + insets);
  }
  // The maximum is applied after the minimum and wins when the two conflict. A maximum of 0 means
  // no limit.
  if (c.min_w) width = std::max(width, *c.min_w);
  if (c.max_w && *c.max_w > 0) width = std::min(width, *c.max_w);
  width = std::max(width, 0.0);

  double height = 0;
  if (c.h) {
    height = *c.h;
  } else {
    // At least 1, so margins wider than the node do not pass a zero or negative width on to its
    // children.
    const double cw = std::max(width - c.margin.left - c.margin.right, 1.0);
    double content = 0;
    // The largest bottom of children placed at their own x and y.
    auto positioned = [&](const std::vector<NodeRef>& list) {
      double bottom = 0;
      for (const NodeRef& child : list) {
        const double x = child.common().x.value_or(0);
        bottom =
            std::max(bottom, child.common().y.value_or(0) + size_of(child, std::max(cw - x, 1.0), inner, depth + 1).h);
      }
      return bottom;
    };
    if (subform) {
      switch (layout) {
        case Layout::Position: content = positioned_height(subform->children, cw, inner, depth); break;
        case Layout::Tb:
          // One instance is sized and multiplied by the count: a child 20 high with three
          // instances takes 60.
          for (const NodeRef& child : children)
            content += size_of(child, cw, inner, depth + 1).h * instances(child, inner.som);
          break;
        case Layout::LrTb:
        case Layout::RlTb: content = pack_instances(subform->children, cw, inner, depth, inner.som).height; break;
        case Layout::Table: {
          // All rows share the columns of the table. Children that are not laid out as a row are
          // sized on their own and ignore the columns.
          const std::vector<double> cols = columns(*subform, cw);
          for (const NodeRef& child : children) {
            const model::Subform* row = child.subform();
            content += (row && row->layout == Layout::Row ? cells(*row, cols, cw, inner, depth + 1).height
                                                          : size_of(child, cw, inner, depth + 1).h) *
                       instances(child, inner.som);
          }
          break;
        }
        case Layout::Row: content = row_height(*subform, columns(*subform, cw), cw, inner, depth + 1); break;
      }
    } else if (area) {
      content = positioned(children);
    } else if (group) {
      if (layout == Layout::Position) {
        content = positioned(children);
      } else if (layout == Layout::Tb) {
        for (const NodeRef& child : children) content += size_of(child, cw, inner, depth + 1).h;
      } else {
        content = pack(group->fields, cw, inner, depth).height;
      }
    } else if (const model::Field* field = node.field()) {
      content = field_height(*field, cw, inner);
    } else if (const model::Draw* draw = node.draw()) {
      if (const auto* img = std::get_if<model::Value::Image>(&draw->value.content)) {
        // Only the header is read, so sizing does not decode pixels. The height keeps the
        // proportions: a 400 by 300 image at a width of 200 is 150 high. An image without a usable
        // size, or over the limits, takes a square of the content width.
        const auto px = image::header_size(img->data);
        content = px && px->first <= image::kMaxSide && px->second <= image::kMaxSide &&
                          image::within_limits(px->first, px->second)
                      ? cw * px->second / px->first
                      : cw;
      } else if (const auto paragraphs = paragraphs_of(draw->value)) {
        content = text::measure_height(*paragraphs, cw, inner.para, inner.style(), resolver());
      }
    }
    height = content + c.margin.top + c.margin.bottom;
  }
  // A subform that flows its children and has no height of its own answers its content height,
  // even when that is below min_h. For other nodes min_h applies, and max_h comes after it and
  // wins.
  const bool flowed_growable = subform && subform->layout != Layout::Position && !c.h;
  if (c.min_h && !flowed_growable) height = std::max(height, *c.min_h);
  if (c.max_h && *c.max_h > 0) height = std::min(height, *c.max_h);
  height = std::max(height, 0.0);
  return {width, height};
}

// The content height of a field that has no height of its own; measure adds the margins of the
// node. The ui margins are included here for all kinds but check buttons.
double Layouter::field_height(const model::Field& field, double cw, const Ctx& inner) {
  const double size = inner.font_size;
  const double lines = field.multi_line ? 3 : 1;
  const auto [placement, reserve] = caption_reserve(field, cw, inner);
  double height = 0;
  if (field.kind == model::UiKind::CheckButton) {
    height = std::max(field.mark_size.value_or(10), 1.15 * size);
  } else {
    double t = 0;
    // Only a named multi-line text field without a fixed height grows with its value. The others
    // get their height from the font size and the number of lines.
    if (field.kind == model::UiKind::TextEdit && field.multi_line && !field.common.h && field.common.name) {
      std::optional<std::string> value;
      // Data comes before the template's value, but a blank entry counts as missing.
      if (data)
        if (auto v = data->value_at(data::data_path(tmpl.root, inner.som)); v && !blank(*v)) value = std::move(v);
      if (!value) value = plain_text(field.value);
      if (!blank(*value)) {
        const bool beside = placement == Placement::Left || placement == Placement::Right;
        // A caption at the side narrows the text, one above or below does not. The 4 taken off the
        // width here has its counterpart in the 4 added to the height.
        const double w = std::max(cw - (beside ? reserve : 0) - field.ui_margin.left - field.ui_margin.right - 4, 1.0);
        t = text::measure_height(text::plain(trimmed_end(*value)), w, inner.para, inner.style(), {});
      }
    }
    // At size 10 without ui margins or a value, a single-line field is 1.15 * 10 + 4 = 15.5 high
    // and a multi-line one, with room for three lines, 38.5.
    height = std::max(t, 1.15 * size * lines) + 4 + field.ui_margin.top + field.ui_margin.bottom;
  }
  if (placement == Placement::Top || placement == Placement::Bottom) {
    height += reserve;
  } else if (placement) {
    const model::Caption& caption = *field.caption;
    const Ctx cap = inner.with_font(caption.font).with_para(caption.para);
    if (const auto paragraphs = paragraphs_of(caption.value))
      height = std::max(
          height, text::measure_height(*paragraphs, std::max(cw - reserve, 1.0), cap.para, cap.style(), resolver()));
  }
  return height;
}

// Answers the side a caption stands on and the room it takes there: a height above or below, a
// width at the left or right. No placement means the caption takes no room, as for buttons.
std::pair<std::optional<Placement>, double> Layouter::caption_reserve(const model::Field& field, double width,
                                                                      const Ctx& ctx) {
  if (!field.caption || !takes_part(field.caption->presence) || field.kind == model::UiKind::Button)
    return {std::nullopt, 0};
  const model::Caption& caption = *field.caption;
  // A blank caption still keeps its room when the template reserves some for it.
  if (caption_blank(caption.value) && !caption.reserve) return {std::nullopt, 0};
  const Placement placement = caption.placement == Placement::Inline ? Placement::Left : caption.placement;
  if (caption.reserve) return {placement, *caption.reserve};
  const Ctx cap = ctx.with_font(caption.font).with_para(caption.para);
  const text::Style style = cap.style();
  if (placement == Placement::Top || placement == Placement::Bottom) {
    const auto paragraphs = paragraphs_of(caption.value);
    return {placement, paragraphs ? text::measure_height(*paragraphs, width, cap.para, style, resolver()) : 0};
  }
  const double one_line =
      text::width(plain_text(caption.value), style.family, style.bold, style.italic, style.size) + 2;
  // A side caption asks for its text on one line plus 2, but gets at most 60% of the width. In a
  // field 100 wide, a text of 40 gets 42 and one of 90 gets 60.
  return {placement, std::min(one_line, 0.6 * width)};
}

Occurrences occurrences(const model::Subform& s, const model::Subform& root, const data::DataNode* data,
                        std::string_view parent_som) {
  // The template's initial count holds unless data entries are found; finding none does not lower
  // it.
  Occurrences out{s.initial_occur, false};
  // A subform that may be left out counts its data even when it cannot repeat.
  if (data && s.common.name && (s.max_occur != 1u || s.min_occur == 0))
    if (const std::size_t found = data->count(data::data_path(root, parent_som), *s.common.name); found > 0)
      out = {found, true};
  // Without max_occur the count is not cut here. The flag for data stays set after a cut, so three
  // entries with a maximum of 1 give 1 from data.
  if (s.max_occur) out.count = std::min<std::uint64_t>(out.count, *s.max_occur);
  return out;
}

// How many times a node is laid out; anything but a subform counts once. The result stays within
// kMaxInstances, whatever the data or the template ask for.
std::uint32_t Layouter::instances(NodeRef node, std::string_view som) {
  const model::Subform* s = node.subform();
  if (!s) return 1;
  // from_data is only set for a named subform, which is why the warning can use the name without a
  // check.
  const auto [n, from_data] = occurrences(*s, tmpl.root, data, som);
  // Data cut by the limit would otherwise be left out without a word.
  if (from_data && n > kMaxInstances)
    warn_once(fmt::format("{}: only the first {} of {} data entries are laid out", *s->common.name, kMaxInstances, n));
  // A subform that may be absent (minimum 0) and that no data asks for has
  // no instance; the root subform always has its one.
  const std::uint64_t least = s->min_occur == 0 && s != &tmpl.root ? 0 : 1;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, least, kMaxInstances));
}

// The lowest bottom edge of the children, not the sum of their heights. Each child is offered the
// width to the right of its x, but at least 1.
double Layouter::positioned_height(const std::vector<Node>& children, double width, const Ctx& ctx, std::size_t depth) {
  double bottom = 0;
  for (const Node& child : children) {
    const model::Common& c = child.common();
    if (!takes_part(c.presence)) continue;
    const double x = c.x.value_or(0);
    bottom = std::max(bottom, c.y.value_or(0) + size_of(child, std::max(width - x, 1.0), ctx, depth + 1).h);
  }
  return bottom;
}

namespace {

// Packs sized children (each with its instance count) into rows.
struct Rows {
  double width;
  Packed packed;
  double x = 0, y = 0, row = 0;
  bool row_used = false;

  void place(std::size_t child, std::uint32_t instance, Size size) {
    // A child that does not fit starts a new row, unless the row is still empty: a child wider
    // than the whole width is placed anyway and sticks out. At a width of 100, children of 60 by
    // 20 and 50 by 30 land at (0, 0) and (0, 20).
    if (row_used && x + size.w > width + 0.05) {
      y += row;
      x = 0;
      row = 0;
      row_used = false;
    }
    packed.placements.push_back(Placed{child, instance, x, y, size.w, std::max(size.h, 0.0)});
    x += size.w;
    row = std::max(row, size.h);
    row_used = true;
  }
  Packed done() {
    // y only moves when a row breaks, so the height of the last row is still to be added: 20 + 30
    // = 50 for the two children above. The placements are moved out, so this is called once, at
    // the end.
    packed.height = y + row;
    return std::move(packed);
  }
};

}  // namespace

Packed Layouter::pack_instances(const std::vector<Node>& children, double width, const Ctx& ctx, std::size_t depth,
                                std::string_view som) {
  Rows rows{width, {}};
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!takes_part(children[i].common().presence)) continue;
    // Sized once and reused for all instances, which therefore share one size.
    const Size size = size_of(children[i], width, ctx, depth + 1);
    const std::uint32_t n = instances(children[i], som);
    // The index is that of the full list, hidden children included, so a placement leads straight
    // back to its node.
    for (std::uint32_t k = 0; k < n; ++k) rows.place(i, k, size);
  }
  return rows.done();
}

// The same packing for the fields of a group, which do not repeat, so each gets instance 0.
Packed Layouter::pack(const std::vector<model::Field>& fields, double width, const Ctx& ctx, std::size_t depth) {
  Rows rows{width, {}};
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (takes_part(fields[i].common.presence)) rows.place(i, 0, size_of(fields[i], width, ctx, depth + 1));
  return rows.done();
}

std::vector<double> Layouter::columns(const model::Subform& table, double width) {
  // Widths given by the template are used as they are and not scaled to the width on offer.
  if (!table.column_widths.empty()) return table.column_widths;
  std::size_t n = 1;
  for (const Node& child : table.children)
    if (const auto* s = child.subform()) n = std::max(n, s->children.size());
  // Equal columns, as many as the subform child with the most children has. Rows of two and three
  // children in a width of 300 give three columns of 100. n starts at 1, so an empty table does
  // not divide by zero.
  return std::vector<double>(n, width / static_cast<double>(n));
}

// Places the children of a row side by side on the table's columns and finds the height they need.
// The cells all start from the same top, so the tallest one decides.
Row Layouter::cells(const model::Subform& row, std::span<const double> columns, double width, const Ctx& ctx,
                    std::size_t depth) {
  const Ctx inner = Ctx::child(ctx, row.common);
  Row out;
  double used = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < row.children.size(); ++i) {
    const model::Common& c = row.children[i].common();
    if (!takes_part(c.presence)) continue;
    double w = 0;
    if (column < columns.size()) {
      // With columns of 50, 60 and 70, a first cell spanning two is 110 wide and the next one
      // starts at 110 with 70. A span that reaches past the last column gets the columns that are
      // left.
      for (std::size_t k = column; k < columns.size() && k < column + c.col_span; ++k) w += columns[k];
    } else {
      // Once the columns are used up, a cell takes its own width, or else what is left of the row,
      // but at least 1.
      w = c.w.value_or(std::max(width - used, 1.0));
    }
    column += c.col_span;
    const double h = std::max(size_of(row.children[i], w, inner, depth + 1).h, 0.0);
    out.cells.push_back(Cell{i, used, w, h});
    used += w;
    out.height = std::max(out.height, h);
  }
  const model::Common& rc = row.common;
  if (rc.h) {
    // A height set on the row replaces that of the cells and already includes the margins.
    out.height = *rc.h;
  } else {
    out.height += rc.margin.top + rc.margin.bottom;
  }
  if (rc.min_h) out.height = std::max(out.height, *rc.min_h);
  if (rc.max_h && *rc.max_h > 0) out.height = std::min(out.height, *rc.max_h);
  out.height = std::max(out.height, 0.0);
  return out;
}

double Layouter::row_height(const model::Subform& row, std::span<const double> columns, double width, const Ctx& ctx,
                            std::size_t depth) {
  return cells(row, columns, width, ctx, depth).height;
}

}  // namespace tavrel::xfa::layout
