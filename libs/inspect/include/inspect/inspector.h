// The state of one structure walk of the document inspector, with the small
// reading operations every part of the walk goes through, and the bounded
// readers of form fields, destinations, name trees, attachments and layer
// states. None of them fails on malformed files: what cannot be read is
// skipped.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cos/bytes.h"
#include "inspect/records.h"
#include "inspect/structure.h"

namespace tavrel::inspect {

using structure::Dictionary;
using structure::Object;

// Bounds against hostile files.
inline constexpr std::uint32_t kMaxFieldDepth = 32;
inline constexpr std::uint32_t kMaxNameTreeDepth = 32;
inline constexpr std::uint32_t kMaxDestDepth = 8;
inline constexpr std::size_t kMaxLayerStates = 1024;
// Stream data read during an inspection, and an attachment's decoded bytes.
inline constexpr std::uint64_t kInspectStreamLimit = 268435456;
inline constexpr std::uint64_t kAttachmentLimit = 1073741824;
// The outline: items read in all, and levels.
inline constexpr std::size_t kMaxOutlineItems = 10000;
inline constexpr std::size_t kMaxOutlineDepth = 33;
// A widget's /Parent chain, the widget included, stays below this.
inline constexpr std::size_t kMaxWidgetChain = 65;
// References read from all of a layer configuration's radio groups.
inline constexpr std::size_t kRadioGroupBudget = 4096;

// What a field passes on to its child fields.
struct FieldInherit {
  std::optional<std::string> type;
  std::string full_name;
  std::optional<std::int64_t> flags;
};

// What the calls of one inspection's field walk share.
struct FieldWalk {
  // Every field node entered.
  std::unordered_set<ObjRef> visited;
  // The nodes being read, outermost first: a node's reading is let go when
  // it ends, and not by a node below it that names it again.
  std::vector<ObjRef> open;
};

// A widget that a page's /Annots lists by reference, with what the walk
// of the fields reads of it.
struct ListedWidget {
  ObjRef id;
  // Whether it has /FT, /T or /Parent.
  bool of_field = false;
  // Its /Parent, when that is a reference.
  std::optional<ObjRef> parent;
};

// Destination name (raw bytes) to the destination as stored.
using NamedDests = std::unordered_map<std::string, const Object*>;

class Inspector {
 public:
  // Indexes the view's pages and collects the named destinations.
  explicit Inspector(const structure::Structure& structure);

  const structure::Structure& structure() const { return structure_; }
  // Page id to zero-based page index.
  const std::unordered_map<ObjRef, std::uint64_t>& page_index() const { return page_index_; }
  std::uint64_t page_count() const { return page_index_.size(); }
  const NamedDests& named_dests() const { return named_dests_; }
  // The page ids by ascending page index.
  const std::vector<ObjRef>& pages() const { return pages_; }

  // --- The overview walk ---

  // Fills an overview whose page list is set already: metadata, flags, page
  // labels, outline, comments, links, fields, layers, fonts and attachments.
  // Never fails: what cannot be read is left out; only the page labels say
  // so, in the warnings. A summary reads no fonts.
  void fill(DocInfo& info, Scope scope = Scope::Full) const;

  // --- Reading operations ---

  // Where a reference chain ends; the object itself when it cannot be followed.
  const Object& resolve(const Object& object) const;
  // The resolved object's dictionary (a stream's too).
  const Dictionary* dict(const Object& object) const;
  // A page reference's index, or an integer taken as a zero-based index.
  std::optional<std::uint64_t> page_of(const Object& object) const;
  // The entry's name as UTF-8 text.
  std::optional<std::string> name(const Dictionary& dict, std::string_view key) const;
  // The entry's name as its bytes, for comparing with a name the walk knows.
  std::optional<std::string_view> name_bytes(const Dictionary& dict, std::string_view key) const;
  // The entry's name or text string, trimmed of NULs and then white space;
  // nothing when that leaves it empty.
  std::optional<std::string> text(const Dictionary& dict, std::string_view key) const;
  // The same decoded exactly as stored, blanks and NULs kept.
  std::optional<std::string> stored_text(const Dictionary& dict, std::string_view key) const;
  // The file an action's "F" names: a file specification's "UF", else its
  // "F", or the entry itself as text.
  std::optional<std::string> file_of(const Dictionary& action) const;
  // The entry, resolved, as a dictionary (a stream's too) or as an array.
  const Dictionary* dict_entry(const Dictionary& dict, std::string_view key) const;
  const structure::Array* array_entry(const Dictionary& dict, std::string_view key) const;

  // --- Form fields, destinations, name trees ---

  // Appends the terminal fields under `node`. `walk` is shared by all the
  // calls of one inspection.
  void field(const Object& node, const FieldInherit* inherited, std::vector<Field>& out, FieldWalk& walk,
             std::uint32_t depth) const;
  // The page and view that a destination (explicit, named or in an action)
  // leads to.
  std::optional<Destination> dest(const Object& destination, std::uint32_t depth) const;
  // Collects a name tree's pairs by raw key; the first of equal keys wins.
  void name_tree_raw(const Dictionary& node, std::unordered_set<const Dictionary*>& visited, std::uint32_t depth,
                     NamedDests& out) const;
  // Lists a name tree's pairs in order with the keys as text, duplicates kept.
  std::vector<std::pair<std::string, const Object*>> name_tree(const Dictionary& node,
                                                               std::unordered_set<const Dictionary*>& visited,
                                                               std::uint32_t depth) const;

  // --- Attachments and layer states ---

  Attachment attachment(const Object& file_spec, std::string fallback_name, AttachmentSource source) const;
  // The layer changes of a set-layer-state action.
  LinkTarget::Layers layer_state(const Dictionary& action) const;

 private:
  // The lowest page index whose /Annots lists one of the ids.
  std::optional<std::uint64_t> page_listing(std::span<const ObjRef> ids) const;

  // Sections of the walk.
  void read_page_labels(const Dictionary& catalog, DocInfo& info) const;
  void read_outline(const Dictionary& catalog, DocInfo& info) const;
  // Also gives the widget annotations listed by reference, in page order.
  void read_annotations(DocInfo& info, std::vector<ListedWidget>& widgets) const;
  // The /NM of each comment that replies were found to answer, by its id.
  using ReplyTargets = std::unordered_map<ObjRef, std::optional<std::string>>;
  // One entry of page `page_index`'s /Annots, at `index`, read from `brief`
  // when the view gave it in brief.
  void read_annotation(DocInfo& info, std::vector<Annotation>& comments, std::vector<ListedWidget>& widgets,
                       ReplyTargets& targets, const Object& entry, const Dictionary* brief, std::uint64_t page_index,
                       std::uint64_t index) const;
  // The /NM of the comment that the annotation `d` replies to.
  std::optional<std::string> reply_target(const Dictionary& d, ReplyTargets& targets) const;
  // The fields of the form, then those that only these widgets lead to.
  void read_fields(const Dictionary& catalog, DocInfo& info, std::span<const ListedWidget> widgets) const;
  // A field node's dictionary, in brief where the view reads fields so.
  const Dictionary* field_dict(const Object& node) const;
  void read_layers(const Dictionary& catalog, DocInfo& info) const;
  void read_fonts(DocInfo& info) const;
  void read_names(const Dictionary& catalog, DocInfo& info) const;

  const structure::Structure& structure_;
  // The document's catalog, found once: every named destination looks in it.
  const Dictionary* catalog_ = nullptr;
  std::unordered_map<ObjRef, std::uint64_t> page_index_;
  // The page index's ids by ascending index.
  std::vector<ObjRef> pages_;
  NamedDests named_dests_;
  // Annotation id to the lowest page index whose /Annots lists it; built on
  // first use.
  mutable std::optional<std::unordered_map<ObjRef, std::uint64_t>> annotation_pages_;
};

// The text of a PDF text string (UTF-16BE, UTF-8 or PDFDocEncoding).
std::string text_string(std::string_view bytes);
// A four-number array as a normalised rectangle; anything else gives zeros.
Rect rect4(const Object& object);
// A PDF date as "YYYY-MM-DD HH:MM"; other texts unchanged.
std::string pretty_date(std::string_view text);

// The bytes of an attachment, read afresh from the file with the fallback
// reader; or a short message saying why they cannot be had.
std::expected<cos::Buffer, std::string> attachment_data(const cos::SharedBuffer& bytes,
                                                        const std::optional<std::string>& password,
                                                        const AttachmentSource& source);

}  // namespace tavrel::inspect
