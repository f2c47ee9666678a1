/*
 * Turns an inspected document into the JSON values that the automation tools answer with. The full
 * report is put together by info, which walks the document's overview list by list, hands
 * bookmarks to outline and access rights to security, and adds one member of its own to the
 * security object. Page positions are zero-based in the records and one-based in the answers, and
 * optional values that are absent come out as null. The tree builder close_row stands apart: it
 * works on a stack that its caller keeps and folds the innermost open row into its parent.
 */
#include "automation/report.h"

#include <cstdint>
#include <string_view>

#include "automation/automation.h"
#include "automation/comments.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

// An absent text becomes null, while a text that is present but empty stays an empty string, so a
// reader can tell the two apart.
Value text_or_null(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// In displayed points with the page's own geometry; page space unchanged
// when the record names no page of the document.
Value rect_on(const inspect::DocInfo& overview, std::uint64_t page, const inspect::Rect& r) {
  // The page is the zero-based position in the overview, so callers must pass the stored number
  // and not the one they print, which is one higher.
  std::array<float, 4> rect{r.x0, r.y0, r.x1, r.y1};
  if (page < overview.pages.size()) rect = comments::rect_to_view(overview.pages[page], rect);
  return Array{rect[0], rect[1], rect[2], rect[3]};
}

std::string_view state_name(inspect::LayerState state) {
  switch (state) {
    case inspect::LayerState::On: return "on";
    case inspect::LayerState::Off: return "off";
    case inspect::LayerState::Toggle: return "toggle";
  }
  // Reached only by a value outside the three enumerators. The switch has no default label, so a
  // compiler that warns about unhandled enumerators can point here when one is added.
  return "on";
}

// The answer's key tells the reader which kind of target it is: page, uri, layers or other. The
// last line takes whatever is left to be T::Other, and std::get throws for anything else, so a new
// kind of target needs its own test above it.
Value link_target(const inspect::DocInfo& overview, const inspect::LinkTarget& target) {
  using T = inspect::LinkTarget;
  if (const auto* page = std::get_if<T::Page>(&target.value)) return Object{{"page", page->dest.page + 1}};
  if (const auto* uri = std::get_if<T::Uri>(&target.value)) return Object{{"uri", uri->uri}};
  if (const auto* layers = std::get_if<T::Layers>(&target.value)) {
    Array changes;
    for (const inspect::LayerChange& change : layers->changes) {
      Value name;
      // Layer changes refer to layers by id, but the answer gives names. The first layer with the
      // id wins, and the name stays null when no layer has it, so the change is still listed with
      // its state.
      for (const inspect::Layer& layer : overview.layers) {
        if (layer.id != change.layer) continue;
        name = layer.name;
        break;
      }
      changes.push_back(Object{{"layer", std::move(name)}, {"state", state_name(change.state)}});
    }
    return Object{{"layers", std::move(changes)}, {"preserve_rb", layers->preserve_rb}};
  }
  return Object{{"other", std::get<T::Other>(target.value).action}};
}

}  // namespace

// Calls itself for the children, so the answer nests exactly as the items do and an item without
// children gets an empty array. An item without a destination has a null page; a stored page of 0
// is answered as 1.
Value outline(const std::vector<inspect::OutlineItem>& items) {
  // The overview bounds the outline's depth.
  Array out;
  out.reserve(items.size());
  for (const inspect::OutlineItem& item : items) {
    out.push_back(Object{{"children", outline(item.children)},
                         {"page", item.dest ? Value(item.dest->page + 1) : Value()},
                         {"title", item.title}});
  }
  return out;
}

// An unprotected document yields an object holding nothing but protected = false, so a reader must
// look at that member before asking for any other.
Value security(const engine::Document& doc) {
  const auto summary = doc.security_summary();
  if (!summary) return Object{{"protected", false}};
  // The bits of the standard security handler's permission flags, as its
  // revision defines them.
  const std::uint32_t p = summary->in_effect();
  const auto allows = [&](std::uint32_t bit) { return (p & bit) != 0; };
  // Unrestricted access overrides every flag below, whatever bits are set in p.
  const bool all = summary->unrestricted;
  const bool modify = all || allows(8);
  const bool annotate = all || allows(32);
  // The 2048 bit matters only when the 4 bit is set too: p = 4 gives "low", p = 4 + 2048 = 2052
  // gives "high", and p = 2048 alone gives "none".
  const std::string_view printing = all ? "high" : !allows(4) ? "none" : allows(2048) ? "high" : "low";
  // Wider rights carry narrower ones with them. With p = 8, modify is true and so is assemble,
  // though 1024 is clear; with p = 32, annotate is true and so is fill_forms; with p = 256,
  // filling forms is allowed but annotating is not.
  return Object{{"accessibility", all || allows(512)},
                {"annotate", annotate},
                {"assemble", allows(1024) || modify},
                {"copy", all || allows(16)},
                {"fill_forms", allows(256) || annotate},
                {"method", summary->method},
                {"modify", modify},
                {"pending", summary->changed},
                {"printing", printing},
                {"protected", true}};
}

Value info(const engine::Document& doc) {
  const inspect::DocInfo& o = doc.info;

  Array pages;
  pages.reserve(o.pages.size());
  for (std::size_t i = 0; i < o.pages.size(); ++i) {
    const inspect::PageInfo& p = o.pages[i];
    pages.push_back(Object{
        {"height", p.height}, {"label", p.label}, {"page", i + 1}, {"rotation", p.rotation}, {"width", p.width}});
  }
  Array annotations;
  annotations.reserve(o.annotations.size());
  for (const inspect::Annotation& a : o.annotations) {
    // Every annotation of the overview is listed here, pop-ups included, whereas
    // Automation::comments leaves those out. The rectangle lookup takes the stored page, the page
    // member the one-based number.
    annotations.push_back(Object{{"author", text_or_null(a.author)},
                                 {"contents", text_or_null(a.contents)},
                                 {"in_reply_to", text_or_null(a.in_reply_to)},
                                 {"modified", text_or_null(a.modified)},
                                 {"name", text_or_null(a.name)},
                                 {"page", a.page + 1},
                                 {"rect", rect_on(o, a.page, a.rect)},
                                 {"type", a.subtype}});
  }
  Array fields;
  fields.reserve(o.fields.size());
  for (const inspect::Field& f : o.fields) {
    fields.push_back(Object{{"has_actions", f.has_actions},
                            {"kind", inspect::to_string(f.kind)},
                            {"name", f.name},
                            {"page", f.page ? Value(*f.page + 1) : Value()},
                            {"tooltip", text_or_null(f.tooltip)},
                            {"value", text_or_null(f.value)}});
  }
  Array links;
  links.reserve(o.links.size());
  for (const inspect::Link& l : o.links) {
    links.push_back(
        Object{{"page", l.page + 1}, {"rect", rect_on(o, l.page, l.rect)}, {"target", link_target(o, l.target)}});
  }
  Array layers;
  for (const inspect::Layer& l : o.layers) layers.push_back(Object{{"name", l.name}, {"visible", l.visible}});
  Array attachments;
  for (const inspect::Attachment& a : o.attachments) {
    attachments.push_back(Object{
        {"description", text_or_null(a.description)}, {"name", a.name}, {"size", a.size ? Value(*a.size) : Value()}});
  }
  Array fonts;
  for (const inspect::FontInfo& f : o.fonts) {
    fonts.push_back(Object{{"embedded", f.embedded},
                           {"encoding", text_or_null(f.encoding)},
                           {"kind", f.kind},
                           {"name", f.name},
                           {"subset", f.subset}});
  }
  Array warnings(o.warnings.begin(), o.warnings.end());
  Array repairs;
  for (std::string& note : doc.repair_log()) repairs.emplace_back(std::move(note));
  Array xfa_warnings(doc.warnings.begin(), doc.warnings.end());

  // Stays null when the document carries no XFA layout, so the key is present in the answer either
  // way.
  Value xfa_layout;
  if (doc.xfa_layout) {
    xfa_layout = Object{{"fields", doc.xfa_layout->fields},
                        {"pages", doc.xfa_layout->pages},
                        {"warnings", Array(doc.xfa_layout->warnings.begin(), doc.xfa_layout->warnings.end())}};
  }
  Value sec = security(doc);
  // The pointer can be used unchecked because security returns an object on both of its paths. The
  // summary is asked for again so that opened_as_owner is added only for a protected document.
  if (const auto summary = doc.security_summary()) sec.as_object()->insert("opened_as_owner", summary->unrestricted);

  // The local summary ended with the if statement above, so summary(doc) here calls the function
  // of that name. The xfa member has three outcomes: null without a value, "dynamic" for true and
  // "static" for false.
  return Object{{"annotations", std::move(annotations)},
                {"attachments", std::move(attachments)},
                {"author", text_or_null(o.author)},
                {"creator", text_or_null(o.creator)},
                {"document", summary(doc)},
                {"fields", std::move(fields)},
                {"file_size", o.file_size},
                {"fonts", std::move(fonts)},
                {"has_javascript", o.has_javascript},
                {"keywords", text_or_null(o.keywords)},
                {"layers", std::move(layers)},
                {"links", std::move(links)},
                {"outline", outline(o.outline)},
                {"outline_more", o.outline_more},
                {"pages", std::move(pages)},
                {"pdf_version", o.pdf_version},
                {"producer", text_or_null(o.producer)},
                {"repairs", std::move(repairs)},
                {"security", std::move(sec)},
                {"subject", text_or_null(o.subject)},
                {"tagged", o.tagged},
                {"title", text_or_null(o.title)},
                {"warnings", std::move(warnings)},
                {"xfa", o.xfa ? Value(*o.xfa ? "dynamic" : "static") : Value()},
                {"xfa_layout", std::move(xfa_layout)},
                {"xfa_warnings", std::move(xfa_warnings)}};
}

// Rows close from the innermost outwards. With A and then B on the stack, the first call moves B
// into A's children, and the second finds no parent left and moves A into top. An empty stack is
// left as it is, so a surplus call does nothing.
void close_row(std::vector<OpenRow>& stack, json::Array& top) {
  if (stack.empty()) return;
  OpenRow closed = std::move(stack.back());
  // The row has to leave the stack before the parent is chosen, or stack.back() would still be the
  // row itself and not the one that encloses it.
  stack.pop_back();
  closed.row.insert("children", std::move(closed.children));
  json::Array& parent = stack.empty() ? top : stack.back().children;
  parent.emplace_back(std::move(closed.row));
}

}  // namespace tavrel::automation
