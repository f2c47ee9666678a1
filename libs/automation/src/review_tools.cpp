// The comment review tools: comments listed with their threads, statuses
// and checkmarks; one comment changed, deleted, replied to, given a status,
// marked or locked (one undo step each); all comments hidden from the
// session's rendering; and the comment summary handed back as a new PDF.
#include "review_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "annot/review.h"
#include "automation/automation.h"
#include "automation/comments.h"
#include "automation/paths.h"
#include "engine/comment_summary.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

// Reply chains that loop, or run deeper, end here.
constexpr std::size_t kMaxReplyLinks = 64;

ToolError invalid(std::string text) { return ToolError::invalid(std::move(text)); }

Value text_or_null(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// "#RRGGBB", each component clamped to 0..1 and rounded half away from zero.
Value colour_text(const std::optional<std::array<float, 3>>& colour) {
  // No colour gives null, which differs from black, "#000000".
  if (!colour) return Value();
  std::string out = "#";
  for (const float c : *colour) {
    // A component of 0.5 gives 127.5, which rounds to 128 and prints as "80"; 1.7 is clamped to 1
    // first and prints as "FF". Two hex digits are enough because the value cannot pass 255.
    const double byte = std::clamp(std::round(std::clamp(static_cast<double>(c), 0.0, 1.0) * 255), 0.0, 255.0);
    out += fmt::format("{:02X}", static_cast<unsigned>(byte));
  }
  return out;
}

// The members every comment and reply object has, with room for `more`.
// Built by moving each value in: an object written as a list of members
// would copy them all, which a listing of 100,000 comments feels.
std::vector<json::Member> base_members(const engine::Document& doc, const engine::Annotation& a, std::size_t more = 0) {
  const auto& pages = doc.info.pages;
  std::array<float, 4> rect{a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1};
  // A page past the end borrows the geometry of the last page: stored page 7 in a document of
  // three pages uses position 2. The page member still reports 8. The test for an empty list comes
  // first because size() - 1 would wrap around.
  if (!pages.empty()) rect = comments::rect_to_view(pages[std::min<std::size_t>(a.page, pages.size() - 1)], rect);
  Array corners;
  corners.reserve(4);
  for (const float v : rect) corners.push_back(Value::shortest(v));
  std::vector<json::Member> out;
  // Nine members are pushed below. A caller that appends more passes their number, as comment_list
  // does with 4 for locked, marked, replies and status, so that the vector is not reallocated.
  // Keep both numbers in step with the pushes.
  out.reserve(9 + more);
  out.push_back({"author", text_or_null(a.author)});
  out.push_back({"color", colour_text(a.color)});
  out.push_back({"contents", text_or_null(a.contents)});
  out.push_back({"id", text_or_null(a.name)});
  // Index and page are one-based here, in the form that comment_target accepts, so a client can
  // hand back the numbers it was given.
  out.push_back({"index", Value(a.index + 1)});
  out.push_back({"modified", text_or_null(a.modified)});
  out.push_back({"page", Value(a.page + 1)});
  out.push_back({"rect", Value(std::move(corners))});
  out.push_back({"type", Value(a.subtype)});
  return out;
}

// Checkmarks and statuses are both stored as comments with a state. This test tells them apart, so
// that ticking a comment does not replace its status.
bool is_checkmark(const std::string& state) { return state == "Marked" || state == "Unmarked"; }

// The members of every thread by the id it leads to: each comment's chain of
// reply targets (at most 64 links, each the first comment of that id) is
// followed, and the comment joins the thread of every id on it, in list
// order. Ids are found once per comment, and the chains are walked by
// position: once to count each thread's members and once to file them, so
// that every thread is a run of one table.
class Threads {
 public:
  // Builds the table in two passes over the same chains: count, turn the counts into start
  // offsets, then fill. For three comments where the second and third answer the first, the counts
  // leave start_ as 0, 2, 0, 0, the running sums make it 0, 2, 2, 2, and members_ becomes 1, 2.
  // Thread 0 is then the run from 0 up to 2, and the other two are empty.
  explicit Threads(const std::vector<const engine::Annotation*>& list) : start_(list.size() + 1, 0) {
    // Comments without a name are not entered, as nothing can answer them. When two share a name,
    // try_emplace keeps the earlier one, and replies to that name go to it.
    first_.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]->name) first_.try_emplace(*list[i]->name, static_cast<std::uint32_t>(i));
    // The comment each one answers; none when it answers no id or an id no
    // comment has.
    std::vector<std::uint32_t> target(list.size(), kNone);
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]->in_reply_to)
        if (const auto found = first_.find(*list[i]->in_reply_to); found != first_.end()) target[i] = found->second;
    std::vector<std::uint32_t> chain;
    // Calls join once for each distinct comment that m leads to, directly or through others. Both
    // passes must see identical chains, or the second would write outside the runs that the first
    // one measured, so target must not change between them.
    const auto walk = [&](const auto& join) {
      for (std::size_t m = 0; m < list.size(); ++m) {
        chain.clear();
        // The step limit is what ends a loop. If A and B answer each other, the walk from A
        // reaches B, then A, then B again until 64 steps are done, and A lands once in B's thread
        // and once in its own.
        for (std::uint32_t at = static_cast<std::uint32_t>(m), step = 0; step < kMaxReplyLinks && target[at] != kNone;
             ++step) {
          at = target[at];
          // Without this test a looping chain would file the same member in a thread many times. A
          // linear search will do, since the chain holds at most 64 entries.
          if (std::find(chain.begin(), chain.end(), at) == chain.end()) {
            chain.push_back(at);
            join(at, static_cast<std::uint32_t>(m));
          }
        }
      }
    };
    // Counts go one slot higher than the thread's own position, so that after the running sum
    // start_[i] is the number of members in all threads before i, which is where thread i begins.
    walk([&](std::uint32_t at, std::uint32_t) { ++start_[at + 1]; });
    for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    members_.resize(start_.back());
    // One write position per thread, starting at the front of its run. The last entry of start_ is
    // the total and not a thread, so it is left out; for an empty list that leaves nothing to
    // copy.
    std::vector<std::size_t> filled(start_.begin(), start_.end() - 1);
    // The walk takes m in rising order, which keeps each thread in list order. comment_list relies
    // on that to find the latest state.
    walk([&](std::uint32_t at, std::uint32_t m) { members_[filled[at]++] = m; });
  }

  // The thread of the id, in list order; empty when nothing answers it.
  std::span<const std::uint32_t> of(const std::string& id) const {
    const auto found = first_.find(id);
    if (found == first_.end()) return {};
    // The span looks into members_, so it is valid only as long as this object lives.
    return std::span(members_).subspan(start_[found->second], start_[found->second + 1] - start_[found->second]);
  }

 private:
  // Positions fit 32 bits: a list of four billion comment records would not
  // fit in memory.
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // The keys are views of the names inside the annotation records, not copies, so those records
  // must outlive this object and stay unchanged while it is used.
  std::unordered_map<std::string_view, std::uint32_t> first_;
  // Thread i is members_[start_[i]] up to members_[start_[i + 1]].
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> members_;
};

}  // namespace

// The pointers lead into the document's own annotation list, so they must not be used after that
// list has changed. Pop-ups are dropped, but every other subtype stays, replies and state carriers
// included.
ToolResult<std::vector<const engine::Annotation*>> Automation::comments(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  std::vector<const engine::Annotation*> out;
  out.reserve((*d)->info.annotations.size());
  for (const engine::Annotation& a : (*d)->info.annotations)
    if (a.subtype != "Popup") out.push_back(&a);
  return out;
}

// An id takes precedence, and page and index are not looked at when one is given. The result is a
// page and index pair and not a pointer, so callers can put it into an edit without holding on to
// the record.
ToolResult<engine::AnnotRef> Automation::comment_target(const Args& args) {
  auto list = comments(args);
  if (!list) return std::unexpected(list.error());
  if (const Value* id = args.get("id")) {
    const std::string* text = id->as_string();
    if (text == nullptr) return std::unexpected(must_be("id", "a string"));
    // A comment without a name never equals the text, and when several share an id the first in
    // list order is taken, the same choice that Threads makes.
    for (const engine::Annotation* a : *list)
      if (a->name == *text) return engine::AnnotRef{a->page, a->index};
    return std::unexpected(
        ToolError::failed(fmt::format("no comment with id {} (see comment_list)", platform::quoted(*text))));
  }
  auto page = args.opt_int("page");
  if (!page) return std::unexpected(page.error());
  auto index = args.opt_int("index");
  if (!index) return std::unexpected(index.error());
  if (!*page || !*index) return std::unexpected(invalid("pass the comment's id, or page and index"));
  // Numbers below 1 are raised to 1, so page 0 means the first page. The index is compared with
  // the annotation's own stored index and not with its place in the filtered list, so leaving out
  // pop-ups does not renumber the comments.
  const std::int64_t p = std::max<std::int64_t>(**page, 1), i = std::max<std::int64_t>(**index, 1);
  for (const engine::Annotation* a : *list)
    if (a->page + 1 == static_cast<std::uint64_t>(p) && a->index + 1 == static_cast<std::uint64_t>(i))
      return engine::AnnotRef{a->page, a->index};
  return std::unexpected(ToolError::failed(fmt::format("there is no comment {} on page {} (see comment_list)", i, p)));
}

// Arguments are checked before the streamed part is set up, so a bad page or document is answered
// as an error and not in the middle of a written listing.
ToolResult<std::vector<Content>> Automation::comment_list(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto page = args.opt_int("page");
  if (!page) return std::unexpected(page.error());
  auto list = comments(args);
  if (!list) return std::unexpected(list.error());
  // Turns the one-based argument into a stored page: 3 becomes 2, and both 1 and 0 become 0.
  // Without the argument it stays empty and no page is filtered out.
  const std::optional<std::uint64_t> only =
      *page ? std::optional<std::uint64_t>(std::max<std::int64_t>(**page, 1) - 1) : std::nullopt;
  // The closure shares this list through the pointer, so copying the closure does not copy the
  // list. It captures the document beside it because the listed pointers lead into that document's
  // annotations.
  const auto held = std::make_shared<const std::vector<const engine::Annotation*>>(std::move(*list));
  std::vector<Content> out;
  out.emplace_back(Streamed{[doc = *d, held, only](json::Stream& s) {
    const std::vector<const engine::Annotation*>& list = *held;
    // Built from the whole list and not from the chosen page, so a reply stored on another page
    // still shows up under its comment.
    const Threads threads(list);
    s.begin_object();
    s.key("comments");
    s.begin_array();
    std::uint64_t count = 0;
    for (const engine::Annotation* listed : list) {
      const engine::Annotation& a = *listed;
      // The page filter applies to the top-level comments alone. Replies are skipped here because
      // they are written inside the thread of the comment they lead to, and the count therefore
      // leaves them out.
      if (a.in_reply_to || (only && a.page != *only)) continue;
      std::vector<json::Member> members = base_members(*doc, a, 4);
      const std::span<const std::uint32_t> thread = a.name ? threads.of(*a.name) : std::span<const std::uint32_t>();
      Value status;
      std::optional<bool> marked;
      Array replies;
      // Goes backwards so that the last state in list order wins; modification times play no part.
      // For a thread with the states Accepted, Marked, Rejected, the status is Rejected and marked
      // is true.
      for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        const engine::Annotation& m = *list[*it];
        if (!m.state) continue;
        if (is_checkmark(*m.state)) {
          // The optional records whether a checkmark was seen at all. With a plain bool, a later
          // Unmarked would look like no answer yet, and an older Marked would then replace it.
          if (!marked) marked = *m.state == "Marked";
        } else if (status.is_null()) {
          status = *m.state;
        }
      }
      // Forward this time, so replies read in list order. Replies to replies come in the same flat
      // array, as the thread holds every comment that leads here, and comments carrying a state
      // are left out because they were folded into marked and status above.
      for (const std::uint32_t m : thread)
        if (!list[m]->state) replies.emplace_back(Object(base_members(*doc, *list[m])));
      members.push_back({"locked", Value(a.locked)});
      members.push_back({"marked", Value(marked.value_or(false))});
      members.push_back({"replies", Value(std::move(replies))});
      members.push_back({"status", std::move(status)});
      s.value(Object(std::move(members)));
      ++count;
    }
    // Closes the array, and the later end() closes the object. The count follows the array because
    // it is known only once every comment has been written.
    s.end();
    s.key("count");
    s.value(count);
    s.end();
  }});
  return out;
}

// Collects one edit per kind of change and applies them at the end, so an argument that fails its
// check leaves the comment untouched even if earlier ones were fine.
ToolResult<Value> Automation::comment_edit(const Args& args) {
  auto target = comment_target(args);
  if (!target) return std::unexpected(target.error());
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& pages = (*d)->info.pages;
  // The page record supplies the geometry for rect and move. A missing one is refused at once,
  // even for a change that would not need it.
  if (target->page >= pages.size())
    return std::unexpected(ToolError::failed(fmt::format("page {} has no page record", target->page + 1)));
  const inspect::PageInfo pg = pages[target->page];

  std::vector<engine::Edit> edits;
  if (const Value* contents = args.get("contents")) {
    const std::string* text = contents->as_string();
    if (text == nullptr) return std::unexpected(must_be("contents", "a string"));
    edits.emplace_back(engine::Edit::EditAnnotationText{*text, *target});
  }
  auto color = args.color("color");
  if (!color) return std::unexpected(color.error());
  auto opacity = args.opt_num("opacity");
  if (!opacity) return std::unexpected(opacity.error());
  auto width = args.opt_num("width");
  if (!width) return std::unexpected(width.error());
  // Colour, opacity and width share one style edit. Those not given stay empty in it.
  if (*color || *opacity || *width) {
    engine::Edit::SetAnnotationStyle style;
    style.colour = *color;
    style.opacity = *opacity;
    // A negative width is no width, as for a new comment.
    if (*width) style.width = std::max(**width, 0.0);
    style.annotation = *target;
    edits.emplace_back(std::move(style));
  }
  auto fill = args.opt_str("fill");
  if (!fill) return std::unexpected(fill.error());
  if (*fill) {
    // An empty colour inside the edit stands for "none", while a missing fill argument adds no
    // edit at all. The word is matched in any letter case before parse_color sees the text.
    std::optional<Rgb> colour;
    if (!platform::ascii_equal_ignoring_case(**fill, "none")) {
      auto parsed = comments::parse_color(**fill);
      if (!parsed) return std::unexpected(parsed.error());
      colour = *parsed;
    }
    edits.emplace_back(engine::Edit::SetAnnotationFill{colour, *target});
  }
  auto rect = args.nums<4>("rect");
  if (!rect) return std::unexpected(rect.error());
  if (*rect) edits.emplace_back(engine::Edit::ResizeAnnotation{comments::rect_to_user(pg, **rect), *target});
  auto move = args.nums<2>("move");
  if (!move) return std::unexpected(move.error());
  // Taking the difference of two converted points cancels any offset of the page's origin, leaving
  // a pure displacement. Converting the move alone as if it were a point would add that offset to
  // it.
  if (*move) {
    // Both ends of the drag in user space, so that a turned page turns it.
    const auto from = comments::to_user(pg, 0, 0);
    const auto to = comments::to_user(pg, (**move)[0], (**move)[1]);
    edits.emplace_back(engine::Edit::MoveAnnotation{*target, to[0] - from[0], to[1] - from[1]});
  }
  if (edits.empty())
    return std::unexpected(invalid("nothing to change: pass contents, color, opacity, width, rect or move"));
  // A lone edit is applied as it is; two or more travel in one batch, so that undoing once takes
  // back the whole call.
  if (edits.size() == 1) return apply(args, std::move(edits.front()));
  return apply(args, engine::Edit::Batch{"Edit comment", std::move(edits)});
}

ToolResult<Value> Automation::comment_delete(const Args& args) {
  auto target = comment_target(args);
  if (!target) return std::unexpected(target.error());
  return apply(args, engine::Edit::DeleteAnnotation{*target});
}

namespace {

// The author argument, "Tavrel" when absent.
ToolResult<std::string> author_of(const Args& args) {
  auto author = args.opt_str("author");
  if (!author) return std::unexpected(author.error());
  return std::string(author->value_or("Tavrel"));
}

}  // namespace

ToolResult<Value> Automation::comment_reply(const Args& args) {
  auto target = comment_target(args);
  if (!target) return std::unexpected(target.error());
  auto author = author_of(args);
  if (!author) return std::unexpected(author.error());
  auto text = args.str("text");
  if (!text) return std::unexpected(text.error());
  return apply(args, engine::Edit::Reply{std::string(*text), std::move(*author), *target});
}

// The status name is checked before the edit is built, so an unknown one is answered as an invalid
// argument that quotes the text.
ToolResult<Value> Automation::comment_set_status(const Args& args) {
  auto target = comment_target(args);
  if (!target) return std::unexpected(target.error());
  auto status = args.str("status");
  if (!status) return std::unexpected(status.error());
  const auto state = annot::review_state_from_name(*status);
  if (!state) return std::unexpected(invalid(fmt::format("unknown status {}", platform::quoted(*status))));
  auto author = author_of(args);
  if (!author) return std::unexpected(author.error());
  return apply(args, engine::Edit::SetReviewState{std::move(*author), *target, static_cast<std::uint8_t>(*state)});
}

ToolResult<Value> Automation::comment_mark(const Args& args) {
  auto target = comment_target(args);
  if (!target) return std::unexpected(target.error());
  auto marked = args.opt_bool("marked");
  if (!marked) return std::unexpected(marked.error());
  auto author = author_of(args);
  if (!author) return std::unexpected(author.error());
  // Leaving out marked means true, so a bare call ticks the comment; taking the tick away needs an
  // explicit false. comment_lock treats locked in the same way.
  return apply(args, engine::Edit::SetMarked{std::move(*author), *target, marked->value_or(true)});
}

ToolResult<Value> Automation::comment_lock(const Args& args) {
  auto target = comment_target(args);
  if (!target) return std::unexpected(target.error());
  auto locked = args.opt_bool("locked");
  if (!locked) return std::unexpected(locked.error());
  return apply(args, engine::Edit::SetLocked{*target, locked->value_or(true)});
}

// Sets a switch on the session for this document and applies no edit, unlike the tools above.
// Without an argument it hides, and the answer repeats the value that was set.
ToolResult<Value> Automation::comments_hide(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto hidden = args.opt_bool("hidden");
  if (!hidden) return std::unexpected(hidden.error());
  const bool value = hidden->value_or(true);
  session_.set_hide_comments((*d)->id, value);
  return Object{{"hidden", value}};
}

ToolResult<Value> Automation::comments_summarize(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // A document without a path falls back to its name. For a file called plan.pdf the stem is
  // "plan", and the result is offered as "Summary of comments on plan.pdf".
  const std::filesystem::path opened = (*d)->path.value_or(std::filesystem::path((*d)->name));
  const std::string stem = opened.has_filename() ? lossy_text(opened.stem()) : std::string();
  auto sort_text = args.opt_str("sort");
  if (!sort_text) return std::unexpected(sort_text.error());
  // Page order is the default; a sort that is given but cannot be parsed is refused and does not
  // fall back to it.
  engine::SummarySort sort = engine::SummarySort::Page;
  if (*sort_text) {
    const auto parsed = engine::SummarySort::parse(**sort_text);
    if (!parsed) return std::unexpected(invalid(fmt::format("unknown sort {}", platform::quoted(**sort_text))));
    sort = *parsed;
  }
  auto bytes = session_.summarize_comments((*d)->id, sort);
  if (!bytes) return std::unexpected(failed(bytes.error()));
  return deliver(args, fmt::format("Summary of comments on {}.pdf", stem), std::move(*bytes));
}

// The tools in the table share one signature and return a single value, so one adapter serves them
// all. comment_list is installed separately because it already returns content of its own, the
// streamed listing.
void install_review_tools(Automation& automation) {
  using Method = ToolResult<Value> (Automation::*)(const Args&);
  static const std::pair<const char*, Method> kTools[] = {
      {"comment_edit", &Automation::comment_edit},   {"comment_delete", &Automation::comment_delete},
      {"comment_reply", &Automation::comment_reply}, {"comment_set_status", &Automation::comment_set_status},
      {"comment_mark", &Automation::comment_mark},   {"comment_lock", &Automation::comment_lock},
      {"comments_hide", &Automation::comments_hide}, {"comments_summarize", &Automation::comments_summarize},
  };
  for (const auto& [name, method] : kTools) {
    // The member pointer is captured by value, as the loop variable is gone by the time the tool
    // is called. The adapter passes an error on unchanged and wraps a success in a list of one
    // item.
    automation.install(name, [method](Automation& a, const Args& args) -> ToolResult<std::vector<Content>> {
      auto result = (a.*method)(args);
      if (!result) return std::unexpected(result.error());
      std::vector<Content> out;
      out.emplace_back(std::move(*result));
      return out;
    });
  }
  automation.install("comment_list", [](Automation& a, const Args& args) { return a.comment_list(args); });
}

}  // namespace tavrel::automation
