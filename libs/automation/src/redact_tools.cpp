// The redaction and hidden-information tools.
#include <algorithm>

#include <fmt/format.h>

#include "annot/model.h"
#include "automation/automation.h"
#include "engine/comments.h"
#include "model/page.h"
#include "platform/text.h"
#include "redact/marks.h"
#include "redact/overlay.h"
#include "redact/patterns.h"
#include "redact/sanitize.h"
#include "render/page_text.h"

namespace tavrel::automation {
namespace {

// Places, applies and clears redaction marks on an open document, and counts and removes its
// hidden information. Marking only adds annotations; taking effect is a separate request that
// works on the marks present by then. Every change goes through apply as an engine edit, and most
// replies are the object it returns with counts added. Tools that report counts keep the
// document's id and fetch the document again after the edit, since the earlier pointer belongs to
// the state before it.
ToolError invalid(std::string text) { return ToolError::invalid(std::move(text)); }

// One mark to place: a page and the quadrilaterals it covers.
struct NewMark {
  // Zero-based, as in the page list of the document; the reply adds one. A mark may hold several
  // quads, for instance one for each line that a match runs across.
  std::size_t page = 0;
  std::vector<annot::Quad> quads;
};

// Flattens the corners in the order given, x at even and y at odd positions: (1,2), (3,4) and so
// on become 1, 2, 3, 4 and so on.
annot::Quad quad_of(const std::array<std::pair<double, double>, 4>& corners) {
  annot::Quad quad{};
  for (std::size_t i = 0; i < 4; ++i) {
    quad[2 * i] = corners[i].first;
    quad[2 * i + 1] = corners[i].second;
  }
  return quad;
}

// The overlay text of the arguments overlay, code_set and codes.
ToolResult<std::string> overlay_text(const Args& args) {
  // Settles on one of three results: the literal overlay, the text built from a code set, or an
  // empty string when neither is given. Types are checked first, so a wrong type is reported ahead
  // of a forbidden combination.
  const json::Value* overlay = args.get("overlay");
  const json::Value* set_id = args.get("code_set");
  if (overlay && !overlay->as_string()) return std::unexpected(invalid("overlay must be a string"));
  if (set_id && !set_id->as_string()) return std::unexpected(invalid("code_set must be a string"));
  if (overlay && set_id) return std::unexpected(invalid("pass overlay or code_set with codes, not both"));
  if (overlay) return *overlay->as_string();
  if (!set_id) {
    // Codes without a set can't be checked against anything, so they are refused and not silently
    // dropped.
    if (args.get("codes")) return std::unexpected(invalid("codes needs code_set"));
    return std::string();
  }
  const redact::CodeSet* set = redact::CodeSet::from_id(*set_id->as_string());
  if (!set)
    return std::unexpected(invalid(
        fmt::format("unknown code_set {}; allowed: foia, privacy-act", platform::quoted(*set_id->as_string()))));
  auto codes = args.strs("codes");
  if (!codes) return std::unexpected(codes.error());
  std::string allowed;
  // Joined as "A, B" for use in both error messages below. The separator is left out only while
  // the string is still empty.
  for (const std::string& code : set->codes) allowed += (allowed.empty() ? "" : ", ") + code;
  auto text = set->overlay(*codes);
  if (!text)
    return std::unexpected(
        invalid(fmt::format("unknown code {}; allowed in {}: {}", platform::quoted(text.error()), set->name, allowed)));
  if (text->empty())
    return std::unexpected(invalid(fmt::format("codes is empty; allowed in {}: {}", set->name, allowed)));
  return std::move(*text);
}

// The area a whole-page mark covers: the crop box the overview gives, grown
// to the media box and the crop box as written, so that nothing drawn
// outside the visible page survives either.
std::array<double, 4> whole_page(const engine::Document& doc, std::size_t index) {
  // The box may name its corners in either order. Taking minimum and maximum puts the area in the
  // order left, bottom, right, top: x values of 612 and 0 become 0 and 612.
  const inspect::Rect& crop = doc.info.pages[index].crop_box;
  std::array<double, 4> area{std::min<double>(crop.x0, crop.x1), std::min<double>(crop.y0, crop.y1),
                             std::max<double>(crop.x0, crop.x1), std::max<double>(crop.y0, crop.y1)};
  // Without an editor there is no object graph to read the written boxes from, so the crop box
  // alone has to do.
  if (!doc.editor) return area;
  const cos::Document& graph = doc.editor->graph;
  const std::vector<model::Page> pages = model::pages(graph);
  if (index >= pages.size()) return area;
  for (const std::string_view key : {"MediaBox", "CropBox"}) {
    const auto box = redact::rect_of(graph, pages[index].dict.get(key));
    if (!box) continue;
    // Forms the union, so the area can grow but never shrink: a crop box from 10 to 600 with a
    // media box from 0 to 612 gives 0 to 612. A box that can't be read is skipped.
    area = {std::min(area[0], (*box)[0]), std::min(area[1], (*box)[1]), std::max(area[2], (*box)[2]),
            std::max(area[3], (*box)[3])};
  }
  return area;
}

// The sum of the scan's counts, or why the document can't be scanned.
ToolResult<std::uint64_t> hidden_total(const engine::Document& doc) {
  auto found = doc.hidden_info();
  if (!found) return std::unexpected(ToolError::failed(found.error()));
  std::uint64_t total = 0;
  for (const engine::HiddenFinding& f : *found) total += f.count;
  return total;
}

}  // namespace

ToolResult<json::Value> Automation::redact_mark(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  std::vector<std::size_t> page_set;
  // Limits the searches and whole_pages; a rect takes its own page argument instead. Without
  // pages, every page of the document is listed.
  if (args.get("pages")) {
    auto listed = pages(args);
    if (!listed) return std::unexpected(listed.error());
    page_set = std::move(*listed);
  } else {
    for (std::size_t i = 0; i < (*d)->page_count(); ++i) page_set.push_back(i);
  }
  auto overlay = overlay_text(args);
  if (!overlay) return std::unexpected(overlay.error());
  auto author = args.opt_str("author");
  if (!author) return std::unexpected(author.error());
  auto fill = args.color("fill");
  if (!fill) return std::unexpected(fill.error());
  auto whole = args.opt_bool("whole_pages");
  if (!whole) return std::unexpected(whole.error());
  const bool whole_pages = whole->value_or(false);
  // Counts the sources that are present, whatever their values, except that whole_pages counts
  // only when true. None gives 0 and rect with find gives 2, and both are refused, so the branches
  // below can assume a single source.
  const std::size_t sources = (args.get("rect") ? 1 : 0) + (args.get("find") ? 1 : 0) + (args.get("words") ? 1 : 0) +
                              (args.get("pattern") ? 1 : 0) + (whole_pages ? 1 : 0);
  if (sources != 1)
    return std::unexpected(invalid("pass exactly one of rect (with page), find, words, pattern or whole_pages: true"));

  std::vector<NewMark> marks;
  // The search list: each text with the marks it made.
  std::vector<std::pair<std::string, std::uint64_t>> searched;
  if (args.get("rect")) {
    auto index = page(args);
    if (!index) return std::unexpected(index.error());
    auto rect = four_numbers(args, "rect");
    if (!rect) return std::unexpected(rect.error());
    const auto& r = **rect;
    const inspect::PageInfo& pg = (*d)->info.pages.at(*index);
    marks.push_back({*index,
                     {quad_of(pg.view_rect_to_quad(static_cast<float>(r[0]), static_cast<float>(r[1]),
                                                   static_cast<float>(r[2]), static_cast<float>(r[3])))}});
  } else if (whole_pages) {
    for (const std::size_t p : page_set) {
      const auto [x0, y0, x1, y1] = whole_page(**d, p);
      // Corner order is upper left, upper right, lower left, lower right. An area of 0, 0, 612,
      // 792 becomes 0, 792, 612, 792, 0, 0, 612, 0.
      marks.push_back({p, {annot::Quad{x0, y1, x1, y1, x0, y0, x1, y0}}});
    }
  } else {
    // Stays empty for find and words, which fill `searched` instead. The loop over the pages tells
    // the two kinds of search apart by this.
    std::optional<redact::patterns::Pattern> pattern;
    if (args.get("pattern")) {
      auto given = args.str("pattern");
      if (!given) return std::unexpected(given.error());
      pattern = redact::patterns::Pattern::from_id(*given);
      if (!pattern) return std::unexpected(invalid(fmt::format("unknown pattern {}", platform::quoted(*given))));
    } else if (args.get("find")) {
      auto text = args.str("find");
      if (!text) return std::unexpected(text.error());
      searched.emplace_back(std::string(*text), 0);
    } else {
      auto words = args.strs("words");
      if (!words) return std::unexpected(words.error());
      // Limits the entries as given, before word_list decides which terms they make.
      if (words->size() > 1000)
        return std::unexpected(invalid(fmt::format("words has {} entries; at most 1000 are allowed", words->size())));
      std::string joined;
      for (const std::string& w : *words) joined += w + "\n";
      // The terms come from word_list, not straight from the argument, so the search list needn't
      // have as many entries as words. Each starts with a count of 0.
      for (std::string& w : redact::patterns::word_list(joined)) searched.emplace_back(std::move(w), 0);
      if (searched.empty()) return std::unexpected(invalid("words must hold at least one non-empty word or phrase"));
    }
    auto texts = page_texts(id, page_set);
    if (!texts) return std::unexpected(texts.error());
    const engine::Document* current = session_.get(id);
    // Texts and page_set run in parallel: entry i of both is the same page, while page_set[i] is
    // its index in the document.
    for (std::size_t i = 0; i < page_set.size() && i < texts->size(); ++i) {
      const render::PageText& text = *(*texts)[i];
      const inspect::PageInfo& pg = current->info.pages.at(page_set[i]);
      // Makes one mark from one match, with a quad for each line rectangle. A match without
      // rectangles makes no mark and returns false, so the counts per word cover only marks really
      // placed.
      const auto add = [&](const render::GlyphRange& range) {
        NewMark mark{page_set[i], {}};
        for (const render::Rect& r : text.line_rects(range.start, range.end))
          mark.quads.push_back(quad_of(pg.view_rect_to_quad(r.x0, r.y0, r.x1, r.y1)));
        if (mark.quads.empty()) return false;
        marks.push_back(std::move(mark));
        return true;
      };
      if (pattern) {
        for (const render::GlyphRange& range : text.find_with(*pattern)) add(range);
        continue;
      }
      // Matches aren't compared with each other: where two terms hit the same text, each adds its
      // own mark and each count goes up.
      for (auto& [query, count] : searched)
        for (const render::GlyphRange& range : text.find_opts(query, false, false)) count += add(range) ? 1 : 0;
    }
    // Reached only by the searches. Stopping here keeps an empty batch from being applied as if
    // something had been marked.
    if (marks.empty()) return std::unexpected(ToolError::failed("nothing matched, so nothing was marked"));
  }

  std::vector<engine::Edit> edits;
  std::vector<std::size_t> marked_pages;
  for (NewMark& mark : marks) {
    annot::Shape::Redact shape;
    shape.quads = std::move(mark.quads);
    shape.overlay_text = *overlay;
    shape.font_size = 0;
    shape.text_color = {1, 0, 0};
    shape.align = 1;
    shape.font = annot::RedactFont::Helvetica;
    shape.repeat = false;
    annot::NewAnnotation request{.page = mark.page, .shape = annot::Shape{std::move(shape)}};
    // Black unless the caller chose a fill. This is separate from the color set next, which stays
    // the same for every mark.
    request.fill = fill->value_or(Rgb{0, 0, 0});
    request.color = {0.89, 0.13, 0.13};
    request.opacity = 1;
    request.width = 1;
    request.author = author->value_or("Tavrel");
    edits.emplace_back(engine::add_annotation_edit(std::move(request)));
    marked_pages.push_back(mark.page + 1);
  }
  // Sorting has to come first, because unique drops only equal neighbours: pages 3, 1, 3 become 1,
  // 3.
  std::sort(marked_pages.begin(), marked_pages.end());
  marked_pages.erase(std::unique(marked_pages.begin(), marked_pages.end()), marked_pages.end());
  // Taken before the edits are moved into apply.
  const std::size_t count = edits.size();
  // A lone mark is applied as a plain edit; several go together in one labelled batch, so they
  // form a single change.
  auto applied = count == 1 ? apply(args, std::move(edits.front()))
                            : apply(args, engine::Edit::Batch{"Mark for redaction", std::move(edits)});
  if (!applied) return applied;
  json::Object& result = *applied->as_object();
  result.insert("marked", count);
  const engine::Document* after = session_.get(id);
  // Counts all marks in the document, including those from earlier calls, so it can be higher than
  // "marked".
  result.insert("marks_pending", after ? after->redaction_marks() : 0);
  json::Array pages_marked;
  for (const std::size_t p : marked_pages) pages_marked.emplace_back(p);
  result.insert("pages_marked", std::move(pages_marked));
  // A search with find fills the list too but gets no breakdown, as its one count is already in
  // "marked". Words that matched nothing stay listed with 0.
  if (args.get("words")) {
    json::Array matched;
    for (const auto& [word, made] : searched) matched.push_back(json::Object{{"marked", made}, {"word", word}});
    result.insert("matched_words", std::move(matched));
  }
  return applied;
}

ToolResult<json::Value> Automation::redact_apply(const Args& args) {
  // Left empty when pages is absent, so the edit can tell "no pages named" from an explicit list.
  std::optional<std::vector<std::size_t>> listed;
  if (args.get("pages")) {
    auto given = pages(args);
    if (!given) return std::unexpected(given.error());
    listed = std::move(*given);
  }
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  // Kept as a number, since the difference after the edit is the only source for "applied".
  const std::size_t before = (*d)->redaction_marks();
  if (before == 0) return std::unexpected(ToolError::failed("there are no redaction marks to apply (see redact_mark)"));
  auto applied = apply(args, engine::Edit::ApplyRedactions{std::move(listed)});
  if (!applied) return applied;
  const engine::Document* after_doc = session_.get(id);
  const std::size_t after = after_doc ? after_doc->redaction_marks() : 0;
  json::Object& result = *applied->as_object();
  // The counts are unsigned, so the comparison guards the subtraction from wrapping round. With 5
  // marks before and 2 after, 3 were applied.
  result.insert("applied", before > after ? before - after : 0);
  result.insert("marks_pending", after);
  return applied;
}

// Works on the whole document and reads no pages argument. With no marks it fails without applying
// an edit.
ToolResult<json::Value> Automation::redact_clear(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  if ((*d)->redaction_marks() == 0) return std::unexpected(ToolError::failed("there are no redaction marks"));
  return apply(args, engine::Edit::ClearRedactionMarks{});
}

// Only reads. The category ids it returns are the ones doc_remove_hidden accepts.
ToolResult<json::Value> Automation::doc_hidden_info(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto found = (*d)->hidden_info();
  if (!found) return std::unexpected(ToolError::failed(found.error()));
  json::Array categories;
  std::uint64_t total = 0;
  for (const engine::HiddenFinding& f : *found) {
    categories.push_back(json::Object{{"category", f.id}, {"count", f.count}, {"label", f.label}});
    total += f.count;
  }
  return json::Object{{"categories", std::move(categories)}, {"total", total}};
}

ToolResult<json::Value> Automation::doc_remove_hidden(const Args& args) {
  // Without categories, or with null, the full sanitizing edit stays in place. A list swaps it for
  // the narrower removal, and an empty list is refused so that it can't be taken for "everything".
  engine::Edit change = engine::Edit::Sanitize{};
  if (const json::Value* given = args.get("categories"); given && !given->is_null()) {
    auto ids = args.strs("categories");
    if (!ids) return std::unexpected(ids.error());
    if (ids->empty()) return std::unexpected(ToolError::invalid("categories is empty"));
    std::vector<std::uint8_t> kinds;
    for (const std::string& id : *ids) {
      // All ids are checked before the document is looked up, so one unknown id stops the call
      // with nothing removed.
      const auto kind = redact::sanitize::Hidden::from_id(id);
      if (!kind)
        return std::unexpected(
            ToolError::invalid(fmt::format("unknown category {} (see doc_hidden_info)", platform::quoted(id))));
      kinds.push_back(kind->number());
    }
    change = engine::Edit::RemoveHiddenInfo{std::move(kinds)};
  }
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  // Scanned before the edit for two reasons: the total is needed for the difference, and a
  // document that can't be scanned is turned away unchanged.
  auto before = hidden_total(**d);
  if (!before) return std::unexpected(before.error());
  auto applied = apply(args, std::move(change));
  if (!applied) return applied;
  const engine::Document* after_doc = session_.get(id);
  auto after = after_doc ? hidden_total(*after_doc) : ToolResult<std::uint64_t>(0);
  if (!after) return std::unexpected(after.error());
  // Reports the drop in the total, held at 0 if the second scan finds as much or more: 7 before
  // and 2 after gives 5.
  applied->as_object()->insert("removed", *after >= *before ? 0 : *before - *after);
  return applied;
}

}  // namespace tavrel::automation
