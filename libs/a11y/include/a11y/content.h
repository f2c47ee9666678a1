// What the accessibility checker reads from page content and page
// annotations: painting outside tagged content and artifacts, the fonts the
// pages select, whether any text or image is drawn at all, and the seven
// rules judged from these facts (tagged content, annotations, multimedia and
// form fields, tab order, character encoding and field descriptions).
//
// Content comes from the file and may be anything. One page's walk keeps to
// the page budget every page reader shares (decoded bytes and operations,
// forms counted each time they are drawn); forms nest at most
// kMaxFormDepth levels and never re-enter themselves. Nothing here fails:
// what cannot be read counts as absent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/rules.h"
#include "content/budget.h"
#include "cos/document.h"
#include "model/page.h"

namespace tavrel::a11y::content {

// Forms drawn deeper than this below the page are not walked.
inline constexpr std::uint32_t kMaxFormDepth = 12;

// The facts of one check, gathered over all the pages it looks at.
struct Scan {
  // Per page index, the painting operations outside tagged content and
  // artifacts; only counts above zero are kept.
  std::map<std::uint32_t, std::uint64_t> untagged;
  // Per page index, the font objects selected with Tf on the page or in the
  // forms it draws (only fonts named through a reference).
  std::map<std::uint32_t, std::set<cos::ObjRef>> fonts;
  // Some text was shown, tagged or not.
  bool text_shown = false;
  // Some image was painted (inline, or an image XObject).
  bool image_painted = false;

  friend bool operator==(const Scan&, const Scan&) = default;
};

// The walker of one page's content.
struct Walk {
  const cos::Document& doc;
  Scan& facts;
  // Forms entered and not yet left.
  std::set<cos::ObjRef> seen;
  std::uint32_t page = 0;
  // What the page may still cost; shared with the reading of its content.
  tavrel::content::PageBudget& budget;

  // The first `key` entry of `dict`, resolved: a copy of it when it is a
  // dictionary (a stream's dictionary for a stream), else empty.
  static cos::Dict sub(const cos::Document& doc, const cos::Dict& dict, std::string_view key);

  // Walks one content stream with its resources; `inherited` is true when
  // what draws it is covered already, `depth` counts the forms above it.
  void content(std::span<const std::uint8_t> bytes, const cos::Dict& resources, bool inherited, std::uint32_t depth);
};

// Walks the page's content (alt::page_content) with its /Resources into
// `facts`, the page budget shared by both.
void scan_page(const cos::Document& doc, const cos::Dict& page, std::uint32_t index, Scan& facts);

// An annotation the annotation rules look at.
struct Annotation {
  cos::ObjRef ref;
  // Only the entries the rules read (/Subtype, /StructParent, /T and
  // /Parent), in the dictionary's order: a page may list hundreds of
  // thousands.
  cos::Dict entries;
  const cos::Dict& dict() const { return entries; }
};

// The page's /Annots reached through references (direct dictionaries are
// skipped), Popup annotations left out.
std::vector<Annotation> page_rule(const cos::Document& doc, const cos::Dict& page);

// The first `key` entry, resolved, as text without white space at its ends;
// none when absent, not a string or blank.
std::optional<std::string> text_of(const cos::Document& doc, const cos::Dict& dict, std::string_view key);

// One finding without a page.
std::vector<Finding> doc_finding(std::string_view message);

// The pages a check looks at, each with its annotation list (indices below
// the page count only, in the check's order, repeats kept).
struct CheckedPage {
  std::uint32_t index = 0;
  const model::Page* page = nullptr;
  std::vector<Annotation> annotations;
};

// "Tagged content": one document finding for an untagged document that
// paints untagged content, else one finding per page with untagged items.
std::vector<Finding> tagged_content(const Scan& scan, bool has_root);
// "Tagged annotations", "Tagged multimedia" and "Tagged form fields": the
// annotations the rule looks at that are not tagged.
std::vector<Finding> untagged_annotations(Rule rule, const std::vector<CheckedPage>& pages, bool has_root);
// "Tab order": pages with annotations that do not tab in structure order.
std::vector<Finding> tab_order(const std::vector<CheckedPage>& pages);
// Whether a font dictionary maps its character codes to Unicode: a
// ToUnicode map, an encoding a composite font's registry can be read
// through, or a simple font that is not symbolic (or is Symbol or
// ZapfDingbats), a named or differences encoding, a Type 3 font's encoding.
bool maps_to_unicode(const cos::Document& doc, const cos::Dict& font);
// "Character encoding": each font judged once, at the first page using it.
std::vector<Finding> character_encoding(const cos::Document& doc, const Scan& scan);
// "Field descriptions": each field judged once, at its first listed widget.
std::vector<Finding> field_descriptions(const cos::Document& doc, const std::vector<CheckedPage>& pages);

}  // namespace tavrel::a11y::content
