// Building the tree from expat's events. The parser runs with namespace
// processing (names arrive as "uri SEP local SEP prefix") and with the input
// encoding fixed to UTF-8, so that byte offsets are offsets into the caller's
// text whatever the document declares.
#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <unordered_map>

#include "tree.h"

namespace tavrel::xml {
namespace {

using detail::kNone;
using detail::NodeData;

// Cannot occur in XML names or namespace names.
constexpr char kSeparator = '\x01';
// The input goes to expat in pieces of this size, so that between two of
// them a start tag still being read can be measured (and expat never holds a
// copy of the whole input).
constexpr std::size_t kChunk = std::size_t{4} << 20;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class Builder {
 public:
  Builder(XML_Parser parser, std::size_t max_nodes) : parser_(parser), max_nodes_(max_nodes) {
    tree_->nodes.emplace_back();  // the document
    open_.push_back(0);
  }

  void install() {
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Builder::on_start, &Builder::on_end);
    XML_SetCharacterDataHandler(parser_, &Builder::on_text);
    XML_SetCdataSectionHandler(parser_, &Builder::on_cdata_start, &Builder::on_cdata_end);
    XML_SetCommentHandler(parser_, &Builder::on_comment);
    XML_SetProcessingInstructionHandler(parser_, &Builder::on_pi);
    // Called at "<!DOCTYPE name", before anything of an internal subset is
    // read, so no entity is ever declared, let alone expanded.
    XML_SetStartDoctypeDeclHandler(parser_, &Builder::on_doctype);
    // Everything else (the declaration, white space around the document
    // element) only moves the end of what has been read.
    XML_SetDefaultHandlerExpand(parser_, &Builder::on_other);
  }

  std::expected<std::unique_ptr<detail::Tree>, Error> run(std::string_view text) {
    std::size_t at = 0;
    do {
      const std::size_t n = std::min(text.size() - at, kChunk);
      const bool last = at + n == text.size();
      if (XML_Parse(parser_, text.data() + at, static_cast<int>(n), last) == XML_STATUS_ERROR) break;
      at += n;
      if (!last && refuse_long_start_tag(text, at)) break;
    } while (at < text.size());
    if (thrown_) std::rethrow_exception(thrown_);
    if (error_) return std::unexpected(std::move(*error_));
    if (XML_GetErrorCode(parser_) != XML_ERROR_NONE) {
      return std::unexpected(Error(Error::Kind::Syntax, XML_ErrorString(XML_GetErrorCode(parser_)),
                                   XML_GetCurrentLineNumber(parser_), XML_GetCurrentColumnNumber(parser_) + 1));
    }
    tree_->nodes[0].end = static_cast<std::uint32_t>(tree_->nodes.size());
    return std::move(tree_);
  }

 private:
  static Builder& of(void* data) { return *static_cast<Builder*>(data); }

  // expat is C: nothing may unwind through it. A failure is kept, parsing
  // stops, and the failure is raised again once expat has returned.
  template <class F>
  static void guarded(void* data, F&& f) {
    Builder& b = of(data);
    if (b.error_ || b.thrown_) return;
    try {
      f(b);
    } catch (...) {
      b.thrown_ = std::current_exception();
      XML_StopParser(b.parser_, XML_FALSE);
    }
  }

  static void on_start(void* data, const XML_Char* name, const XML_Char** atts) {
    guarded(data, [&](Builder& b) {
      b.seen();
      b.start(name, atts);
    });
  }
  static void on_end(void* data, const XML_Char*) {
    guarded(data, [](Builder& b) {
      b.seen();
      b.end();
    });
  }
  static void on_text(void* data, const XML_Char* s, int len) {
    guarded(data, [&](Builder& b) {
      b.seen();
      b.characters(NodeKind::Text, s, static_cast<std::size_t>(len));
    });
  }
  static void on_cdata_start(void* data) {
    guarded(data, [](Builder& b) {
      b.seen();
      b.close_text();
      b.characters(NodeKind::CData, "", 0);
    });
  }
  static void on_cdata_end(void* data) {
    guarded(data, [](Builder& b) {
      b.seen();
      b.close_text();
    });
  }
  static void on_comment(void* data, const XML_Char* text) {
    guarded(data, [&](Builder& b) {
      b.seen();
      b.close_text();
      b.add_leaf(NodeKind::Comment, kNone, text);
    });
  }
  static void on_pi(void* data, const XML_Char* target, const XML_Char* text) {
    guarded(data, [&](Builder& b) {
      b.seen();
      b.close_text();
      b.add_leaf(NodeKind::ProcessingInstruction, b.intern(target), text);
    });
  }
  static void on_other(void* data, const XML_Char*, int) {
    guarded(data, [](Builder& b) { b.seen(); });
  }
  static void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    guarded(data, [](Builder& b) { b.fail(Error::Kind::DocumentType, "document type declarations are not allowed"); });
  }

  // Moves the end of what expat has reported past the current event.
  void seen() {
    const XML_Index index = XML_GetCurrentByteIndex(parser_);
    if (index < 0) return;
    const std::size_t end =
        static_cast<std::size_t>(index) + static_cast<std::size_t>(std::max(0, XML_GetCurrentByteCount(parser_)));
    reported_ = std::max(reported_, end);
  }

  static std::string attributes_too_long() {
    return fmt::format("an element's attributes take more than {} bytes", kMaxAttributeBytes);
  }

  // Between two pieces of input: what expat holds unreported is one token.
  // When that is a start tag already longer than the limit, reading stops
  // here instead of when the tag ends. True when it stopped.
  bool refuse_long_start_tag(std::string_view text, std::size_t fed) {
    if (error_ || thrown_ || fed - reported_ <= kMaxAttributeBytes) return false;
    const std::string_view pending = text.substr(reported_, fed - reported_);
    if (pending.size() < 2 || pending[0] != '<' || pending[1] == '!' || pending[1] == '?' || pending[1] == '/')
      return false;
    // The position of the tag's "<", as expat would give it: lines counted
    // from 1, columns in characters from 1.
    const std::string_view before = text.substr(0, reported_);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::size_t column = 1 + static_cast<std::size_t>(std::count_if(
                                       before.begin() + static_cast<std::ptrdiff_t>(line_start), before.end(),
                                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    error_.emplace(Error::Kind::AttributesTooLong, attributes_too_long(), line, column);
    return true;
  }

  void fail(Error::Kind kind, std::string message) {
    error_.emplace(kind, std::move(message), XML_GetCurrentLineNumber(parser_),
                   XML_GetCurrentColumnNumber(parser_) + 1);
    XML_StopParser(parser_, XML_FALSE);
  }

  // Appends a node under the innermost open element; kNone past the limit.
  std::uint32_t add_node(NodeKind kind) {
    if (tree_->nodes.size() - 1 >= max_nodes_) {
      fail(Error::Kind::TooManyNodes, fmt::format("the document has more than {} nodes", max_nodes_));
      return kNone;
    }
    const auto index = static_cast<std::uint32_t>(tree_->nodes.size());
    const std::uint32_t parent = open_.back();
    NodeData& n = tree_->nodes.emplace_back();
    n.kind = kind;
    n.parent = parent;
    n.end = index + 1;
    NodeData& p = tree_->nodes[parent];
    if (p.last_child == kNone) {
      p.first_child = index;
    } else {
      tree_->nodes[p.last_child].next_sibling = index;
    }
    p.last_child = index;
    return index;
  }

  void add_leaf(NodeKind kind, std::uint32_t name, const XML_Char* text) {
    const std::uint32_t index = add_node(kind);
    if (index == kNone) return;
    NodeData& n = tree_->nodes[index];
    n.name = name;
    n.text_begin = tree_->text.size();
    tree_->text.append(text);
    n.text_size = tree_->text.size() - n.text_begin;
  }

  void start(const XML_Char* name, const XML_Char** atts) {
    close_text();
    if (open_.size() > kMaxDepth) {
      fail(Error::Kind::TooDeep, fmt::format("elements are nested more than {} levels deep", kMaxDepth));
      return;
    }
    const auto tag_bytes = static_cast<std::size_t>(std::max(0, XML_GetCurrentByteCount(parser_)));
    if (tag_bytes > kMaxAttributeBytes) {
      fail(Error::Kind::AttributesTooLong, attributes_too_long());
      return;
    }
    std::size_t count = 0;
    for (const XML_Char** a = atts; *a; a += 2) ++count;
    if (count > kMaxAttributes) {
      fail(Error::Kind::TooManyAttributes, fmt::format("an element has more than {} attributes", kMaxAttributes));
      return;
    }
    const std::uint32_t index = add_node(NodeKind::Element);
    if (index == kNone) return;
    const std::uint32_t name_id = intern(name);
    const auto attr_begin = static_cast<std::uint32_t>(tree_->attrs.size());
    for (const XML_Char** a = atts; *a; a += 2) {
      const std::uint32_t attr_name = intern(a[0]);
      const std::size_t begin = tree_->text.size();
      tree_->text.append(a[1]);
      tree_->attrs.push_back({attr_name, begin, tree_->text.size() - begin});
    }
    NodeData& n = tree_->nodes[index];
    n.name = name_id;
    n.attr_begin = attr_begin;
    n.attr_end = static_cast<std::uint32_t>(tree_->attrs.size());
    n.range_begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
    // Kept as the range's end when the element is an empty-element tag.
    n.range_end = n.range_begin + static_cast<std::size_t>(XML_GetCurrentByteCount(parser_));
    if (tree_->root == kNone && open_.size() == 1) tree_->root = index;
    open_.push_back(index);
  }

  void end() {
    close_text();
    const std::uint32_t index = open_.back();
    open_.pop_back();
    NodeData& n = tree_->nodes[index];
    // expat counts no bytes for the end of an empty-element tag.
    const int count = XML_GetCurrentByteCount(parser_);
    if (count > 0) n.range_end = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_)) + count;
    n.end = static_cast<std::uint32_t>(tree_->nodes.size());
  }

  // Text arrives in pieces (expat splits at line ends and references); the
  // pieces of one run go into one node. A CDATA section's node is made when
  // the section starts, and its characters arrive through the text handler.
  void characters(NodeKind kind, const XML_Char* s, std::size_t len) {
    if (open_text_ == kNone) {
      open_text_ = add_node(kind);
      if (open_text_ == kNone) return;
      tree_->nodes[open_text_].text_begin = tree_->text.size();
    }
    tree_->text.append(s, len);
    tree_->nodes[open_text_].text_size += len;
  }

  void close_text() { open_text_ = kNone; }

  std::uint32_t intern(const XML_Char* raw) {
    const std::string_view key(raw);
    if (auto it = ids_.find(key); it != ids_.end()) return it->second;
    detail::NameData d;
    const auto first = key.find(kSeparator);
    if (first == std::string_view::npos) {
      d.local = std::string(key);
      d.name = d.local;
    } else {
      d.ns = std::string(key.substr(0, first));
      const std::string_view rest = key.substr(first + 1);
      const auto second = rest.find(kSeparator);
      d.local = std::string(rest.substr(0, second));
      d.name = second == std::string_view::npos ? d.local : std::string(rest.substr(second + 1)) + ":" + d.local;
    }
    const auto id = static_cast<std::uint32_t>(tree_->names.size());
    tree_->names.push_back(std::move(d));
    ids_.emplace(std::string(key), id);
    return id;
  }

  XML_Parser parser_;
  std::size_t max_nodes_;
  std::unique_ptr<detail::Tree> tree_ = std::make_unique<detail::Tree>();
  // The open elements, innermost last, under the document (index 0).
  std::vector<std::uint32_t> open_;
  std::uint32_t open_text_ = kNone;
  // The end of the last event expat reported, as a byte offset.
  std::size_t reported_ = 0;
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> ids_;
  std::optional<Error> error_;
  std::exception_ptr thrown_;
};

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

Result<Document> parse(std::string_view utf8, std::size_t max_nodes) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreateNS("UTF-8", kSeparator));
  if (!parser) throw std::bad_alloc();
  XML_SetReturnNSTriplet(parser.get(), XML_TRUE);
  Builder builder(parser.get(), max_nodes);
  builder.install();
  auto tree = builder.run(utf8);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return Document(std::move(*tree));
}

namespace {

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Whether the "&" at `i` starts a reference the reader resolves without a
// document type: one of the five predefined entities or a character reference.
bool starts_reference(std::string_view text, std::size_t i) {
  constexpr std::size_t kLongest = 12;  // "&#x10FFFF;" with room to spare
  std::size_t end = i + 1;
  while (end < text.size() && end - i <= kLongest && name_char(text[end])) ++end;
  if (end >= text.size() || text[end] != ';') return false;
  const std::string_view name = text.substr(i + 1, end - i - 1);
  if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  for (const char c : digits)
    if (!((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))) return false;
  return true;
}

}  // namespace

std::optional<std::string> escape_stray_ampersands(std::string_view text) {
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '<') {
      // Comments, CDATA sections and processing instructions hold "&" as it is.
      std::string_view close;
      if (text.substr(i, 4) == "<!--")
        close = "-->";
      else if (text.substr(i, 9) == "<![CDATA[")
        close = "]]>";
      else if (text.substr(i, 2) == "<?")
        close = "?>";
      if (!close.empty()) {
        const std::size_t end = text.find(close, i + 2);
        if (end == std::string_view::npos) break;
        i = end + close.size();
        continue;
      }
    } else if (c == '&' && !starts_reference(text, i)) {
      // Once: a packet can be tens of megabytes.
      if (!changed) out.reserve(text.size() + text.size() / 64 + 16);
      out.append(text.substr(copied, i + 1 - copied));
      out += "amp;";
      copied = i + 1;
      changed = true;
    }
    ++i;
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace tavrel::xml
