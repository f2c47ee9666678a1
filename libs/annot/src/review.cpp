/*
 * Adds replies, review states and marks to a comment, and names, locks or deletes it. A state or
 * mark is not written into the comment: it becomes a further annotation that points back by /IRT.
 * Such an addition goes from target, which finds the comment and copies its dictionary, through
 * reply_base to append, which puts it at the end of the page's list. Positions already held
 * therefore stay valid after an addition, but deletion can shift the ones behind it.
 * delete_annotation follows the same links to take the whole thread away.
 */
#include "annot/review.h"

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "annot/dict.h"
#include "annot/read.h"
#include "platform/text.h"

namespace tavrel::annot {
namespace {

// The Locked bit of an annotation's /F entry, bit position 8 in the PDF standard.
constexpr std::int64_t kLocked = 128;

// The comment's references and a copy of its dictionary.
struct Target {
  cos::ObjRef page;
  cos::ObjRef annot;
  // A snapshot: changes made to the document after target returns do not show here.
  cos::Dict dict;
};

// Because this goes through annot_ref, a comment written directly in the list has its own object
// afterwards, which /IRT needs to refer to it.
AnnotResult<Target> target(cos::Document& doc, std::uint64_t page, std::uint64_t index) {
  auto refs = annot_ref(doc, page, index);
  if (!refs) return std::unexpected(refs.error());
  const cos::SharedObject object = doc.get(refs->second);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (!dict) return std::unexpected(AnnotError::cos(cos::CosError::not_dictionary(refs->second)));
  return Target{refs->first, refs->second, *dict};
}

bool is_popup(const cos::Dict& dict) {
  const cos::Object* subtype = dict.get("Subtype");
  return subtype && subtype->is_name("Popup");
}

// An empty author is written as "unknown": "Accepted set by unknown".
std::string state_text(std::string_view state, std::string_view author) {
  return fmt::format("{} set by {}", state, author.empty() ? std::string_view("unknown") : author);
}

// The start of every reply: base entries with the comment's /Rect (unresolved,
// or four zeros) and the given flags, then /IRT.
cos::Dict reply_base(const Target& t, std::string_view contents, std::string_view author, const Meta& meta,
                     std::int64_t flags) {
  cos::Dict reply = base_dict("Text", Rect{0, 0, 0, 0}, t.page, contents, author, meta);
  if (const cos::Object* rect = t.dict.get("Rect")) reply.set("Rect", *rect);
  reply.set("F", cos::Object::integer(flags));
  // This link ties the reply to its comment, and delete_annotation relies on it to find the reply.
  reply.set("IRT", cos::Object(t.annot));
  return reply;
}

// Adds the reply and appends it to the page's list; its position.
AnnotResult<std::size_t> append(cos::Document& doc, const Target& t, cos::Dict reply) {
  const cos::ObjRef made{doc.add(std::move(reply)), 0};
  // The list is read here and not earlier, because target may have stored a new one with a
  // reference in place of a direct entry.
  cos::Array list = annots(doc, t.page);
  // The size before the entry is added is the new entry's index.
  const std::size_t at = list.size();
  list.emplace_back(made);
  if (auto stored = set_annots(doc, t.page, std::move(list)); !stored) return std::unexpected(stored.error());
  return at;
}

// The reference an entry names under `key`, when it is one.
std::optional<cos::ObjRef> ref_entry(const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  return value ? value->as_ref() : std::nullopt;
}

}  // namespace

namespace {
// The order has to match the numeric values of ReviewState: to_string indexes by the value and
// review_state_from_name casts the index back.
constexpr std::array<std::string_view, 5> kStateNames = {"None", "Accepted", "Rejected", "Cancelled", "Completed"};
}  // namespace

std::string_view to_string(ReviewState state) {
  // The limit keeps the index inside the table, so a value above 4 reads as "Completed".
  return kStateNames[std::min<std::size_t>(static_cast<std::size_t>(state), 4)];
}

// Case is ignored: "accepted" matches index 1. Text that matches no name gives an empty result,
// not "None".
std::optional<ReviewState> review_state_from_name(std::string_view text) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i)
    if (platform::ascii_equal_ignoring_case(text, kStateNames[i])) return static_cast<ReviewState>(i);
  return std::nullopt;
}

// Returns the new reply's index in the page's list. With a state the reply also carries the three
// entries that make it a status; without one it is a plain text reply.
AnnotResult<std::size_t> reply(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::string_view contents,
                               std::string_view author, const Meta& meta, std::optional<ReviewState> state) {
  auto t = target(doc, page, index);
  if (!t) return std::unexpected(t.error());
  if (is_popup(t->dict)) return std::unexpected(AnnotError::message("pop-ups can't be replied to"));
  // 28 is 4 + 8 + 16, the PDF flags Print, NoZoom and NoRotate.
  cos::Dict made = reply_base(*t, contents, author, meta, 28);
  made.set("Name", cos::Object::name("Comment"));
  if (const cos::Object* color = t->dict.get("C")) made.set("C", *color);
  if (state) {
    made.set("State", cos::PdfString::text(to_string(*state)));
    made.set("StateModel", cos::PdfString::text("Review"));
    made.set("Subj", cos::PdfString::text("Status"));
  }
  // A form with an empty box and no content draws nothing. As /N is then present,
  // with_missing_appearances passes the reply over and draws no icon for it.
  cos::Stream empty;
  empty.dict = cos::Dict{{"Type", cos::Object::name("XObject")},
                         {"Subtype", cos::Object::name("Form")},
                         {"BBox", num_array(std::array<double, 4>{0, 0, 0, 0})}};
  const cos::ObjRef ap{doc.add(cos::Object(std::move(empty))), 0};
  made.set("AP", cos::Object(cos::Dict{{"N", cos::Object(ap)}}));
  return append(doc, *t, std::move(made));
}

// Each call adds another status reply, and earlier ones stay in the list. The sentence from
// state_text serves as the reply's contents.
AnnotResult<std::size_t> set_review_state(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                                          ReviewState state, std::string_view author, const Meta& meta) {
  return reply(doc, page, index, state_text(to_string(state), author), author, meta, state);
}

// Unmarking also appends a reply, with the state "Unmarked", and does not remove the earlier mark.
// Unlike reply, this sets no /Name, /C or /AP of its own.
AnnotResult<std::size_t> set_marked(cos::Document& doc, std::uint64_t page, std::uint64_t index, bool marked,
                                    std::string_view author, const Meta& meta) {
  auto t = target(doc, page, index);
  if (!t) return std::unexpected(t.error());
  if (is_popup(t->dict)) return std::unexpected(AnnotError::message("pop-ups can't be marked"));
  const std::string_view state = marked ? "Marked" : "Unmarked";
  // 30 is the 28 of an ordinary reply plus 2, the Hidden flag, so the mark is not shown on the
  // page.
  cos::Dict made = reply_base(*t, state_text(state, author), author, meta, 30);
  made.set("State", cos::PdfString::text(state));
  made.set("StateModel", cos::PdfString::text("Marked"));
  return append(doc, *t, std::move(made));
}

// The callback runs only when the comment has no usable /NM. True means that a name was stored; an
// existing name or an empty string from the callback gives false.
AnnotResult<bool> name_if_unnamed(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                                  const std::function<std::string()>& name) {
  auto t = target(doc, page, index);
  if (!t) return std::unexpected(t.error());
  if (text_value(doc, t->dict, "NM")) return false;
  const std::string made = name();
  if (made.empty()) return false;
  auto stored = doc.update_dict(t->annot.num, t->annot.gen,
                                [&](cos::Dict& d) { d.set("NM", cos::Object(cos::PdfString::text(made))); });
  if (!stored) return std::unexpected(AnnotError::cos(stored.error()));
  return true;
}

AnnotResult<> set_locked(cos::Document& doc, std::uint64_t page, std::uint64_t index, bool locked) {
  auto refs = annot_ref(doc, page, index);
  if (!refs) return std::unexpected(refs.error());
  const std::int64_t old = flags(doc, refs->second);
  // Only the lock bit changes: flags of 4 become 132 when locked and 4 again when unlocked.
  const std::int64_t now = locked ? (old | kLocked) : (old & ~kLocked);
  auto stored =
      doc.update_dict(refs->second.num, refs->second.gen, [&](cos::Dict& d) { d.set("F", cos::Object::integer(now)); });
  if (!stored) return std::unexpected(AnnotError::cos(stored.error()));
  return {};
}

// Removes the entry together with the replies and pop-ups that hang on it, directly or through
// other replies. Only the page's list is rewritten; the objects themselves are not removed here.
AnnotResult<> delete_annotation(cos::Document& doc, std::uint64_t page, std::uint64_t index) {
  auto pages = page_refs(doc);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(AnnotError::page_missing(page));
  const cos::ObjRef page_ref = (*pages)[page];
  const cos::Array list = annots(doc, page_ref);
  if (index >= list.size()) return std::unexpected(AnnotError::no_comment(index, page));

  // The set is both the result and the record of what was already reached; the vector holds those
  // whose links are still to be followed.
  std::unordered_set<cos::ObjRef> doomed;
  std::vector<cos::ObjRef> pending;
  // Entries are matched by the annotation they lead to.
  const auto annotation = [&](const cos::Object& entry) {
    // A direct entry has no reference, so nothing can be matched to it and it yields an empty
    // result.
    return entry.as_ref() ? follow(doc, entry).ref : std::nullopt;
  };
  if (const auto first = annotation(list[index])) {
    // Tested before anything is collected, so a refusal leaves the list as it was.
    if (flags(doc, *first) & kLocked) return std::unexpected(AnnotError::message("the comment is locked"));
    doomed.insert(*first);
    pending.push_back(*first);
  }
  if (!pending.empty()) {
    // One index of the list's links: the entries that name a reference by
    // /IRT or, failing that, by /Parent. Growing the doomed set from it
    // reaches the same closure as repeated passes over the list.
    std::unordered_map<cos::ObjRef, std::vector<cos::ObjRef>> hanging;
    for (const cos::Object& entry : list) {
      const auto ref = annotation(entry);
      if (!ref) continue;
      const cos::SharedObject object = doc.get(*ref);
      const cos::Dict* dict = object ? object->dict_of() : nullptr;
      if (!dict) continue;
      const auto irt = ref_entry(*dict, "IRT");
      const auto parent = ref_entry(*dict, "Parent");
      // An entry with both links to different targets is filed under each and goes when either
      // goes. The comparison below avoids filing it twice under the same one.
      if (irt) hanging[*irt].push_back(*ref);
      if (parent && parent != irt) hanging[*parent].push_back(*ref);
    }
    // With 11 replying to 10 and 12 replying to 11, deleting 10 reaches 11 and then 12. A
    // reference is queued only when newly inserted, so links that form a circle still end.
    while (!pending.empty()) {
      const cos::ObjRef at = pending.back();
      pending.pop_back();
      if (auto it = hanging.find(at); it != hanging.end()) {
        for (const cos::ObjRef& r : it->second)
          if (doomed.insert(r).second) pending.push_back(r);
      }
      // The link is followed from the owner's side too, which catches a pop-up that has no
      // /Parent.
      const cos::SharedObject object = doc.get(at);
      const cos::Dict* dict = object ? object->dict_of() : nullptr;
      if (const auto popup = dict ? ref_entry(*dict, "Popup") : std::nullopt; popup && doomed.insert(*popup).second)
        pending.push_back(*popup);
    }
  }

  cos::Array kept;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The chosen entry is dropped by position, because a direct one has no reference to be found
    // in the set.
    if (i == index) continue;
    const auto ref = annotation(list[i]);
    // A second entry that leads to a removed annotation goes as well.
    if (ref && doomed.contains(*ref)) continue;
    kept.push_back(list[i]);
  }
  return set_annots(doc, page_ref, std::move(kept));
}

}  // namespace tavrel::annot
