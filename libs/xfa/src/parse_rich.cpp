// The rich-text walk. It recurses on the element tree, at most kMaxDepth
// levels.
#include "xfa/parse_rich.h"

#include <algorithm>

#include "numbers.h"
#include "platform/text.h"
#include "xfa/parse.h"

namespace tavrel::xfa::parse::parse_rich {

using platform::trim_white_space;

namespace {

// Each "name: value" declaration of a CSS text, both trimmed; parts without
// a colon are skipped.
template <class F>
void each_declaration(std::string_view css, F&& f) {
  // A part without a semicolon after it is still read, so the last declaration needs none. The
  // split is at the first colon, so "a: b:c" reports name "a" and value "b:c".
  while (true) {
    const std::size_t semicolon = css.find(';');
    const std::string_view part = css.substr(0, semicolon);
    if (const std::size_t colon = part.find(':'); colon != std::string_view::npos)
      f(trim_white_space(part.substr(0, colon)), trim_white_space(part.substr(colon + 1)));
    if (semicolon == std::string_view::npos) return;
    css.remove_prefix(semicolon + 1);
  }
}

// Once an alignment is held, later "text-align" declarations are ignored, whereas in styled a
// later declaration overrides an earlier one.
std::optional<model::HAlign> text_align(std::optional<std::string_view> css) {
  std::optional<model::HAlign> align;
  if (!css) return align;
  each_declaration(*css, [&](std::string_view name, std::string_view value) {
    if (!align && name == "text-align") align = model::HAlign::parse(value);
  });
  return align;
}

// Both vectors grow here together, so that marks[i] always describes paragraphs[i]; parse_rich
// indexes them in step. A true mark keeps a paragraph that has no content.
void add_paragraph(std::vector<model::Paragraph>& paragraphs, std::vector<bool>& marks,
                   std::optional<model::HAlign> align, bool mark) {
  paragraphs.push_back(model::Paragraph{{}, align});
  marks.push_back(mark);
}

model::Run run_of(const RunStyle& style, std::string_view text) {
  model::Run run;
  run.text = std::string(text);
  run.size = style.size;
  run.bold = style.bold;
  run.italic = style.italic;
  run.underline = style.underline;
  return run;
}

// An embed counts as content even though its text is empty, while runs of white space alone do
// not.
bool has_content(const model::Paragraph& p) {
  return std::any_of(p.runs.begin(), p.runs.end(),
                     [](const model::Run& r) { return r.embed || !trim_white_space(r.text).empty(); });
}

}  // namespace

// Starts from a copy of the parent's style, so properties the CSS leaves out are inherited.
RunStyle styled(const RunStyle& parent, std::optional<std::string_view> css) {
  RunStyle s = parent;
  if (!css) return s;
  each_declaration(*css, [&](std::string_view name, std::string_view value) {
    if (name == "font-size") {
      const auto size = measure(value);
      // A size that can't be read or isn't positive clears the inherited size instead of keeping
      // it.
      s.size = size && *size > 0 ? size : std::nullopt;
    } else if (name == "font-style") {
      s.italic = value == "italic" || value == "oblique";
    } else if (name == "font-weight") {
      const auto weight = read_unsigned(value);
      // A declared weight replaces the inherited one either way: "700" turns bold on, "400" turns
      // it off.
      s.bold = value == "bold" || (weight && *weight >= 600 && *weight <= 0xFFFFFFFF);
    } else if (name == "text-decoration") {
      // A substring search, since the value may list several decorations; a value without
      // "underline", such as "none", ends an inherited underline.
      s.underline = value.find("underline") != std::string_view::npos;
    }
  });
  return s;
}

// Text may come before the first "p" or "br"; it then gets an unmarked paragraph without
// alignment.
void push_run(std::vector<model::Paragraph>& paragraphs, std::vector<bool>& marks, model::Run run) {
  if (paragraphs.empty()) add_paragraph(paragraphs, marks, std::nullopt, false);
  paragraphs.back().runs.push_back(std::move(run));
}

void walk(xml::Node element, const RunStyle& style, std::vector<model::Paragraph>& paragraphs, std::vector<bool>& marks,
          std::size_t depth) {
  // Only the subtree below the limit is dropped; the caller goes on with the next sibling.
  if (depth > kMaxDepth) return;
  for (xml::Node n : element.children()) {
    if (n.is_text()) {
      // White space is kept as a run because it may separate words of neighbouring spans;
      // parse_rich later drops paragraphs that hold nothing else.
      if (!n.text().empty()) push_run(paragraphs, marks, run_of(style, n.text()));
      continue;
    }
    if (!n.is_element()) continue;
    const std::string_view name = n.local_name();
    if (name == "br") {
      // Marked, so that two breaks in a row leave a blank paragraph between the texts.
      add_paragraph(paragraphs, marks, std::nullopt, true);
    } else if (name == "p") {
      const auto css = n.attribute("style");
      add_paragraph(paragraphs, marks, text_align(css), false);
      walk(n, styled(style, css), paragraphs, marks, depth + 1);
      // Keeps text that follows the closing "p" out of that paragraph. If nothing follows, it
      // stays empty and unmarked, and parse_rich drops it.
      add_paragraph(paragraphs, marks, std::nullopt, false);
    } else if (name == "div" || name == "span" || name == "font" || name == "a" || name == "b" || name == "i" ||
               name == "u") {
      RunStyle inner = styled(style, n.attribute("style"));
      // The tag is applied after its style attribute and so wins over it: "b" with "font-weight:
      // normal" is still bold.
      if (name == "b") inner.bold = true;
      if (name == "i") inner.italic = true;
      if (name == "u") inner.underline = true;
      for (xml::Attribute a : n.attributes()) {
        if (a.local_name != "embed") continue;
        model::Run run = run_of(inner, "");
        std::string_view id = a.value;
        // Drops leading "#" signs, so "#img1" becomes "img1". For a value that is empty or only
        // "#" the search gives npos, which min cuts to the size, leaving an empty id.
        id.remove_prefix(std::min(id.find_first_not_of('#'), id.size()));
        run.embed = std::string(id);
        push_run(paragraphs, marks, std::move(run));
        break;
      }
      walk(n, inner, paragraphs, marks, depth + 1);
    } else {
      // Other elements are transparent: their content is walked with the outer style and their own
      // style attribute is not read.
      walk(n, style, paragraphs, marks, depth + 1);
    }
  }
}

model::RichText parse_rich(xml::Node node) {
  std::vector<model::Paragraph> paragraphs;
  std::vector<bool> marks;
  walk(node, {}, paragraphs, marks, 0);
  model::RichText rich;
  // For "<p>a</p><br/><p>b</p>" the walk makes five paragraphs: a, empty, marked empty, b, empty.
  // The unmarked empty ones go, leaving a, blank, b. The loop after this one then trims blank
  // paragraphs from the end, marked or not.
  for (std::size_t i = 0; i < paragraphs.size(); ++i)
    if (marks[i] || has_content(paragraphs[i])) rich.paragraphs.push_back(std::move(paragraphs[i]));
  while (!rich.paragraphs.empty() && !has_content(rich.paragraphs.back())) rich.paragraphs.pop_back();
  return rich;
}

}  // namespace tavrel::xfa::parse::parse_rich
