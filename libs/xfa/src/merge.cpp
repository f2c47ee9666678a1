// Values merged into the datasets XML as splices of its text: the parsed
// tree only says where elements are, the text itself is never rebuilt.
#include <algorithm>
#include <unordered_map>

#include "platform/text.h"
#include "xfa/write_back.h"
#include "xml/xml.h"

namespace tavrel::xfa::data {

namespace {

constexpr std::string_view kCannotRead = "The XFA data could not be read ({}); the field values were not written to it";
constexpr std::string_view kNoDatasets =
    "The XFA datasets packet holds no datasets element; the field values were not written to it";
constexpr std::string_view kPacketsNotExtended =
    "The XFA packets could not be extended with data; the field values were not written";
constexpr std::string_view kDatasetsNotExtended =
    "The XFA datasets could not be extended with data; the field values were not written";
constexpr std::string_view kNodesNotAdded =
    "Some XFA data nodes could not be added; their field values were not written";
constexpr std::string_view kSameNode = "XFA data not written for fields bound to the same data node as another field";
constexpr std::string_view kNotUpdated = "The XFA data could not be updated; the field values were not written to it";
constexpr std::string_view kTooDeep =
    "XFA data not written for fields whose data path is too deep or repeats too often";
constexpr std::string_view kStructured = "XFA data not written for fields whose data node holds structured content";
constexpr std::string_view kDropped = "Characters XML can't hold were left out of the XFA data of";

// The four characters XML itself counts as white space; remove_edit() relies on this to decide how
// far back it may cut.
bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The position of the ">" that ends the start tag of the element at
// `start`; quoted attribute values (either quote) are passed over.
std::optional<std::size_t> start_tag_end(std::string_view text, std::size_t start, std::size_t end) {
  // Holds the quote character that opened the current attribute value, so the other kind of quote
  // inside it does not end it. In <a t="x>y"> the ">" at 7 is passed over and 10 is returned.
  char quote = 0;
  for (std::size_t i = start; i < end && i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::nullopt;
}

// Where the content of an element can be spliced: the start tag's ">", and
// either the empty-element tag's "/" or the last "</" of the element.
struct Content {
  std::size_t open = 0;
  bool empty_tag = false;
  // The "/" of an empty-element tag, else the last "</".
  std::size_t close = 0;
};

// For <a>hi</a> at 0 to 9 this gives open 2 and close 5; for <a/> at 0 to 4 it gives open 3,
// empty_tag set and close 2. None means the range does not have the shape of an element, and
// callers must then leave the text alone.
std::optional<Content> content_of(std::string_view text, std::size_t start, std::size_t end) {
  if (start >= end || end > text.size()) return std::nullopt;
  const auto open = start_tag_end(text, start, end);
  if (!open) return std::nullopt;
  // An empty-element tag is taken as such only when its ">" is also the last character of the
  // element's range.
  if (*open + 1 == end && *open > start && text[*open - 1] == '/') return Content{*open, true, *open - 1};
  // The range ends with the element's own end tag, so searching backwards finds that one and not
  // the end tag of a child.
  const std::size_t last = text.substr(start, end - start).rfind("</");
  if (last == std::string_view::npos || start + last <= *open) return std::nullopt;
  return Content{*open, false, start + last};
}

// The index of each visited element's children by local name, built once
// per element and merge.
class ChildIndex {
 public:
  // Children are matched by local name, so the prefix plays no part, and they stay in document
  // order, which makes the vector index the occurrence number. Null means no child has the name.
  // The pointer stays good while other elements are indexed, because an unordered_map does not
  // move its values when it grows.
  const std::vector<xml::Node>* children(xml::Node element, std::string_view name) {
    auto [it, fresh] = by_element_.try_emplace(element.position());
    if (fresh)
      for (xml::Node c : element.children())
        if (c.is_element()) it->second[c.local_name()].push_back(c);
    const auto found = it->second.find(name);
    return found == it->second.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::uint32_t, std::unordered_map<std::string_view, std::vector<xml::Node>>> by_element_;
};

// An empty-element tag opened around the content: its "/" and ">" become
// ">", the content and the end tag.
std::optional<Edit> opened_edit(std::string_view text, std::size_t start, std::size_t end, const Content& where,
                                std::string_view content) {
  // The end tag has to repeat the name exactly as written, prefix included, so it is read from the
  // text.
  const auto name = qname(text, start, end);
  if (!name) return std::nullopt;
  // The splice runs from the "/" to the end of the element: for <a/> and content x, the characters
  // 2 to 4 become >x</a>, which gives <a>x</a>.
  Edit edit{{}, where.close, end};
  edit.text.reserve(content.size() + name->size() + 4);
  edit.text.append(">").append(content).append("</").append(*name).append(">");
  return edit;
}

// The splice that gives a leaf element the escaped value as its content.
std::optional<Edit> replace_edit(std::string_view text, xml::Node element, std::string_view escaped) {
  const xml::ByteRange r = element.range();
  const auto content = content_of(text, r.begin, r.end);
  if (!content) return std::nullopt;
  // Only what lies between the tags is replaced, so attributes and the tags' own spelling survive:
  // in <a>hi</a> that is 3 to 5.
  if (!content->empty_tag) return Edit{std::string(escaped), content->open + 1, content->close};
  return opened_edit(text, r.begin, r.end, *content, escaped);
}

bool has_child_elements(xml::Node element) {
  for (xml::Node c : element.children())
    if (c.is_element()) return true;
  return false;
}

// Gathers text at every depth, so want_edits() can tell whether structured content already reads
// the same as the wanted value.
std::string subtree_text(xml::Node element) {
  std::string text;
  for (xml::Node n : element.descendants())
    if (n.is_text()) text += n.text();
  return text;
}

std::string direct_text(xml::Node element) {
  std::string text;
  for (xml::Node c : element.children())
    if (c.is_text()) text += c.text();
  return text;
}

// The first element in document order that `accept` takes.
template <class Accept>
std::optional<xml::Node> first_element(const xml::Document& doc, Accept accept) {
  if (accept(doc.root())) return doc.root();
  for (xml::Node n : doc.root().descendants())
    if (n.is_element() && accept(n)) return n;
  return std::nullopt;
}

// The pattern must contain "{}"; the position is used without a check, and only the first pair is
// replaced.
std::string filled(std::string_view pattern, std::string_view value) {
  const std::size_t at = pattern.find("{}");
  std::string out;
  out.reserve(pattern.size() + value.size());
  out.append(pattern.substr(0, at)).append(value).append(pattern.substr(at + 2));
  return out;
}

void add_note(std::vector<std::string>& notes, std::string_view note) { notes.emplace_back(note); }

// The wrapper that declares the prefixes a bare packet may use undeclared.
std::string wrapper_open() {
  // merge() compares the edited text with this exact string, and uses its length, to take the
  // wrapper off again.
  return "<tavrel-wrap xmlns:xfa=\"" + std::string(kDataNamespace) + "\" xmlns:xdp=\"" + std::string(kXdpNamespace) +
         "\">";
}
constexpr std::string_view kWrapperClose = "</tavrel-wrap>";

// A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before it would split the
// character; 0xA9 masked with 0xC0 is 0x80 and is refused. The end of the text counts as a
// boundary.
bool on_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The kept splices applied; none (with a note) when one does not fit the
// text.
std::optional<std::string> apply_edits(std::string_view text, std::vector<Edit>& edits,
                                       std::vector<std::string>& notes) {
  // The sort is stable so that, of several splices for the same range, the one from the earliest
  // want comes first and is the one kept.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return std::pair(a.start, a.end) < std::pair(b.start, b.end); });
  std::vector<const Edit*> kept;
  for (const Edit& e : edits) {
    // Splices that merely touch do not overlap: after one for 3 to 5, another starting at 5 is
    // kept.
    if (!kept.empty() && e.start < kept.back()->end) {
      // Two fields that put the same text in the same node do not conflict, so only differing
      // texts are reported, and just once.
      if (e.text != kept.back()->text && std::find(notes.begin(), notes.end(), kSameNode) == notes.end())
        add_note(notes, kSameNode);
      continue;
    }
    kept.push_back(&e);
  }
  std::string out;
  std::size_t at = 0;
  for (const Edit* e : kept) {
    // All kept splices are checked before any output is built, so one bad position rejects the
    // whole set instead of giving half-edited text.
    if (e->start > e->end || e->end > text.size() || !on_boundary(text, e->start) || !on_boundary(text, e->end)) {
      add_note(notes, kNotUpdated);
      return std::nullopt;
    }
  }
  out.reserve(text.size());
  for (const Edit* e : kept) {
    // The kept splices are sorted and do not overlap, so e->start is never below at and the
    // subtraction can't wrap.
    out.append(text.substr(at, e->start - at));
    out.append(e->text);
    at = e->end;
  }
  out.append(text.substr(at));
  return out;
}

// The wants of one batch turned into splices below the data element.
void want_edits(std::string_view text, xml::Node data, const std::vector<Want>& wants, std::vector<Edit>& edits,
                std::vector<std::string>& notes) {
  // One allowance of new elements shared by all builders of the batch, not one for each place of
  // insertion.
  std::size_t budget = kMaxNewElements;
  ChildIndex index;
  // One builder per element where walks stopped, in order of first use.
  std::vector<std::pair<xml::Node, Build>> builders;
  // Maps an element's position to an index in builders; an index stays right when the vector
  // grows, where a pointer would not.
  std::unordered_map<std::uint32_t, std::size_t> builder_of;

  for (const Want& want : wants) {
    const auto [escaped, dropped] = escape(want.value);
    xml::Node at = data;
    std::size_t matched = 0;
    std::uint64_t existing = 0;
    // Follows the path through elements that exist and stops at the first missing step. Afterwards
    // matched counts the steps found, and existing tells how many siblings of the missing step's
    // name are already there.
    for (const Step& step : want.path) {
      const std::vector<xml::Node>* same = index.children(at, step.name);
      const std::size_t have = same ? same->size() : 0;
      if (step.occurrence >= have) {
        existing = have;
        break;
      }
      at = (*same)[step.occurrence];
      ++matched;
    }
    bool written = false;
    if (matched < want.path.size()) {
      // A missing node and an empty value say the same, so no element is added for it; an instance
      // want still needs its element.
      if (!want.instance && want.value.empty()) continue;
      DataPath rest(want.path.begin() + static_cast<std::ptrdiff_t>(matched), want.path.end());
      // The builder counts only new elements, so those already present are taken off. With one b
      // in the text and b wanted at occurrence 2, the rest asks for occurrence 1; two are built
      // and the parent ends up with three.
      rest.front().occurrence -= std::min(existing, rest.front().occurrence);
      // Wants that stop at the same element share a builder, so common ancestors are created once
      // and the element gets a single splice.
      auto [slot, fresh] = builder_of.try_emplace(at.position(), builders.size());
      if (fresh) builders.emplace_back(at, Build{});
      Build* node = builders[slot->second].second.at(rest, budget);
      if (!node) {
        skipped(notes, kTooDeep, want.som);
        continue;
      }
      // An instance want only asks for the element; it keeps a value an
      // earlier want of the batch gave it.
      if (!want.instance) node->value = want.value;
      written = true;
    } else {
      // The element exists, which is all an instance want asks for.
      if (want.instance) continue;
      // Replacing the content would delete the child elements, so the node is left alone. The
      // field is reported only when its value really differs, ignoring white space at the ends.
      if (has_child_elements(at)) {
        if (platform::trim_white_space(subtree_text(at)) != platform::trim_white_space(want.value))
          skipped(notes, kStructured, want.som);
        continue;
      }
      // An unchanged value makes no splice, so a merge that alters nothing leaves the text byte
      // for byte as it was. The comparison uses the unescaped value.
      if (direct_text(at) == want.value) continue;
      if (auto edit = replace_edit(text, at, escaped)) {
        edits.push_back(std::move(*edit));
      } else {
        skipped(notes, kStructured, want.som);
      }
      written = true;
    }
    if (written && dropped) skipped(notes, kDropped, want.som);
  }

  // The new elements go in after each element's present children, so the occurrence numbers of
  // those already there do not shift.
  bool reported = false;
  for (const auto& [element, build] : builders) {
    std::string content;
    build.write_children(content);
    const xml::ByteRange r = element.range();
    if (auto edit = append_edit(text, r.begin, r.end, content)) {
      edits.push_back(std::move(*edit));
    } else if (!reported) {
      add_note(notes, kNodesNotAdded);
      reported = true;
    }
  }
}

// The edit that deletes the element at the path with the white space
// before it; none when the path leads nowhere.
std::optional<Edit> remove_edit(std::string_view text, xml::Node data, const DataPath& path) {
  // An empty path would name the data element itself, which must stay.
  if (path.empty()) return std::nullopt;
  ChildIndex index;
  xml::Node at = data;
  for (const Step& step : path) {
    const std::vector<xml::Node>* same = index.children(at, step.name);
    if (!same || step.occurrence >= same->size()) return std::nullopt;
    at = (*same)[step.occurrence];
  }
  const xml::ByteRange r = at.range();
  // In a text where a line break and a space precede <a/>, the cut starts at the line break, so no
  // blank line is left behind.
  std::size_t start = r.begin;
  while (start > 0 && xml_space(text[start - 1])) --start;
  return Edit{{}, start, r.end};
}

}  // namespace

// Turns a step name into one that can stand in a tag: "1a" becomes "_1a", an empty name becomes
// "_", and each code point outside ASCII becomes a single "_", however many bytes it takes.
std::string safe_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 1);
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      const bool keep = ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
      out += keep ? c : '_';
      ++i;
    } else {
      bool ok = true;
      platform::next_code_point(name, i, ok);
      out += '_';
    }
  }
  // Digits, "-" and "." are kept inside a name but may not begin an XML name, hence the leading
  // underscore.
  if (out.empty() || !(ascii_letter(out[0]) || out[0] == '_')) out.insert(out.begin(), '_');
  return out;
}

// Returns the value as XML content, with true when something was left out: a "<" becomes &lt; and
// stays, while a control character such as 0x01 disappears and sets the flag.
std::pair<std::string, bool> escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  bool dropped = false;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t from = i;
    bool ok = true;
    const char32_t c = platform::next_code_point(value, i, ok);
    if (!ok) {
      dropped = true;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      // An XML parser turns a raw carriage return into a line feed, so it is written as a
      // character reference to survive reading.
      case '\r': out += "&#xD;"; continue;
      case '\t':
      case '\n': out += static_cast<char>(c); continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) {
      dropped = true;
      continue;
    }
    // Copies the source bytes of the code point, so nothing is encoded anew.
    out.append(value.substr(from, i - from));
  }
  return {std::move(out), dropped};
}

// Keeps one note per message and adds each further field to it, as in "message: a, b". Once the
// note holds kMaxNoteNames names, a single ", …" stands for the rest.
void skipped(std::vector<std::string>& notes, std::string_view message, std::string_view som) {
  for (std::string& note : notes) {
    if (!note.starts_with(message)) continue;
    std::size_t separators = 0;
    for (std::size_t at = note.find(", "); at != std::string::npos; at = note.find(", ", at + 2)) ++separators;
    if (separators + 1 >= kMaxNoteNames) {
      if (!note.ends_with("…")) note += ", …";
    } else {
      note += ", ";
      note += som;
    }
    return;
  }
  // The limit stops only new notes; those already begun still take more names through the loop
  // above.
  if (notes.size() >= kMaxNotes) return;
  std::string note(message);
  note += ": ";
  note += som;
  notes.push_back(std::move(note));
}

// Reads the name as written: <xfa:data a="1"> gives "xfa:data". An end tag has "/" straight after
// "<", so its name is empty and the result is none.
std::optional<std::string> qname(std::string_view text, std::size_t start, std::size_t end) {
  if (start >= end || end > text.size() || text[start] != '<') return std::nullopt;
  std::size_t i = start + 1;
  while (i < end) {
    const char c = text[i];
    if (c == '/' || c == '>') break;
    if (static_cast<unsigned char>(c) < 0x80) {
      if (platform::is_white_space(static_cast<char32_t>(c))) break;
      ++i;
      continue;
    }
    // Decoded from a copy of the position, so that i moves on only when the code point belongs to
    // the name.
    std::size_t next = i;
    bool ok = true;
    const char32_t u = platform::next_code_point(text, next, ok);
    if (ok && platform::is_white_space(u)) break;
    i = next;
  }
  // Reaching the end without a delimiter means the tag is cut short.
  if (i >= end || i == start + 1) return std::nullopt;
  return std::string(text.substr(start + 1, i - start - 1));
}

std::optional<Edit> append_edit(std::string_view text, std::size_t start, std::size_t end, std::string_view content) {
  const auto where = content_of(text, start, end);
  if (!where) return std::nullopt;
  // Start and end are equal, so this inserts without replacing: in <a><b/></a> the content goes in
  // at 7, before the end tag.
  if (!where->empty_tag) return Edit{std::string(content), where->close, where->close};
  return opened_edit(text, start, end, *where, content);
}

// Finds the node for a path, creating what is missing, or returns null when a limit is exceeded.
// Callers use the pointer at once, because a later call may add to the children lists it points
// into.
Build* Build::at(const DataPath& path, std::size_t& budget) {
  if (path.size() > kMaxBuildDepth) return nullptr;
  Build* node = this;
  for (const Step& step : path) {
    if (step.occurrence > kMaxBuildOccurrence) return nullptr;
    std::string name = safe_name(step.name);
    std::vector<std::size_t>& same = node->index[name];
    if (step.occurrence >= same.size()) {
      // Occurrences below the wanted one must exist too: asking for occurrence 1 of a name not yet
      // present creates two elements and takes two from the budget.
      const std::uint64_t missing = step.occurrence - same.size() + 1;
      if (missing > budget) return nullptr;
      budget -= static_cast<std::size_t>(missing);
      for (std::uint64_t k = 0; k < missing; ++k) {
        same.push_back(node->children.size());
        node->children.emplace_back(name);
      }
    }
    node = &node->children[same[static_cast<std::size_t>(step.occurrence)]];
  }
  return node;
}

void Build::write_children(std::string& out) const {
  // Depth is bounded by kMaxBuildDepth, so recursion stays shallow.
  for (const Build& child : children) {
    out += '<';
    out += child.name;
    out += '>';
    // A node with children writes only these; its own value is left out, so an element never mixes
    // text and elements.
    if (child.children.empty()) {
      out += escape(child.value).first;
    } else {
      child.write_children(out);
    }
    out += "</";
    out += child.name;
    out += '>';
  }
}

// Used when there is no data element to walk, so every path is built from its first step. Unlike
// want_edits(), it also creates elements for empty values.
std::string build_children(const std::vector<Want>& wants, std::vector<std::string>& notes) {
  Build root;
  std::size_t budget = kMaxNewElements;
  for (const Want& want : wants) {
    Build* node = root.at(want.path, budget);
    if (!node) {
      skipped(notes, kTooDeep, want.som);
      continue;
    }
    if (!want.instance) node->value = want.value;
    if (escape(want.value).second) skipped(notes, kDropped, want.som);
  }
  std::string out;
  root.write_children(out);
  return out;
}

Merged merge(std::string_view text, bool whole, const DataBatch& batch, std::vector<std::string>& notes) {
  const std::string open = wrapper_open();
  std::string wrapped;
  auto doc = xml::parse(text, kDatasetsNodes);
  // A packet cut out of its document may use prefixes declared outside it, so it gets a second try
  // inside the wrapper. A whole document must parse by itself.
  if (!doc && !whole) {
    wrapped = open;
    wrapped += text;
    wrapped += kWrapperClose;
    if (auto second = xml::parse(wrapped, kDatasetsNodes)) doc = std::move(second);
  }
  if (!doc) {
    // A bare "&" in a value: the packet is written back mended, so the file
    // never keeps the damaged data beside the new values.
    if (auto mended = xml::escape_stray_ampersands(text); mended) {
      Merged m = merge(*mended, whole, batch, notes);
      if (m.kind == Merged::Kind::Failed) return m;
      // Even when the batch itself changes nothing, the mended text counts as a change and is
      // handed back.
      return {Merged::Kind::Changed, m.kind == Merged::Kind::Changed ? std::move(m.text) : std::move(*mended)};
    }
    // The error shown is that of the first parse, of the text as given, since the wrapped attempt
    // replaces doc only when it succeeds.
    add_note(notes, filled(kCannotRead, doc.error().display()));
    return {Merged::Kind::Failed, {}};
  }
  // Element ranges are offsets into the text that was parsed, so every splice must be made against
  // that same text, wrapper included.
  const std::string_view source = wrapped.empty() ? text : std::string_view(wrapped);
  const auto* remove = std::get_if<DataBatch::Remove>(&batch.batch);
  const auto* wants = std::get_if<DataBatch::Wants>(&batch.batch);

  std::vector<Edit> edits;
  auto datasets = first_element(
      *doc, [](xml::Node n) { return n.local_name() == "datasets" && n.namespace_uri() == kDataNamespace; });
  // Falls back to the local name alone when no datasets element is in the expected namespace.
  if (!datasets) datasets = first_element(*doc, [](xml::Node n) { return n.local_name() == "datasets"; });
  std::optional<xml::Node> data;
  if (datasets)
    for (xml::Node c : datasets->children())
      if (c.is_element() && c.local_name() == "data") {
        data = c;
        break;
      }

  if (!datasets || !data) {
    // Without a data element there is nothing to remove, and that is no failure.
    if (remove) return {};
    // Only a whole document has a root that can take a new datasets element; a bare packet without
    // one can't be extended.
    if (!datasets && !whole) {
      add_note(notes, kNoDatasets);
      return {Merged::Kind::Failed, {}};
    }
    const std::string children = build_children(wants->wants, notes);
    std::string element;
    xml::Node into = doc->root();
    if (!datasets) {
      element = "<xfa:datasets xmlns:xfa=\"" + std::string(kDataNamespace) + "\"><xfa:data>" + children +
                "</xfa:data></xfa:datasets>";
    } else {
      into = *datasets;
      const xml::ByteRange r = datasets->range();
      std::string prefix;
      // The new data element takes the prefix of its parent, and so its namespace: xfa:datasets
      // gives xfa:data, and an unprefixed datasets gives data.
      if (const auto name = qname(source, r.begin, r.end); name && name->find(':') != std::string::npos)
        prefix = name->substr(0, name->find(':') + 1);
      element = "<" + prefix + "data>" + children + "</" + prefix + "data>";
    }
    const xml::ByteRange r = into.range();
    auto edit = append_edit(source, r.begin, r.end, element);
    if (!edit) {
      add_note(notes, datasets ? kDatasetsNotExtended : kPacketsNotExtended);
      return {Merged::Kind::Failed, {}};
    }
    edits.push_back(std::move(*edit));
  } else if (remove) {
    if (auto edit = remove_edit(source, *data, remove->path)) edits.push_back(std::move(*edit));
  } else {
    want_edits(source, *data, wants->wants, edits, notes);
  }

  if (edits.empty()) return {};
  auto applied = apply_edits(source, edits, notes);
  if (!applied) return {Merged::Kind::Failed, {}};
  if (!wrapped.empty()) {
    // The wrapper must be intact at both ends before it is cut off by length; otherwise the cut
    // would take away packet text.
    if (applied->size() < open.size() + kWrapperClose.size() || !applied->starts_with(open) ||
        !applied->ends_with(kWrapperClose))
      return {Merged::Kind::Failed, {}};
    *applied = applied->substr(open.size(), applied->size() - open.size() - kWrapperClose.size());
  }
  return {Merged::Kind::Changed, std::move(*applied)};
}

std::optional<std::string> merge_all(std::string_view text, bool whole, const std::vector<DataBatch>& batches,
                                     std::vector<std::string>& notes) {
  std::optional<std::string> current;
  for (const DataBatch& batch : batches) {
    // Each batch parses the result of the one before, because earlier splices shift offsets and
    // later batches may refer to nodes just added. A batch that fails or changes nothing leaves
    // current as it was; none is returned when no batch changed the text.
    Merged m = merge(current ? std::string_view(*current) : text, whole, batch, notes);
    if (m.kind == Merged::Kind::Changed) current = std::move(m.text);
  }
  return current;
}

}  // namespace tavrel::xfa::data
