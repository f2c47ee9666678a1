/*
 * Turns the redaction drafts held in the room's state into engine edits and plugs the dialogs that
 * fill those drafts into the host. `plug_in` has to run first: it registers a body for each
 * dialog, which draws and edits a draft, and callbacks that act on it. The page range, the search
 * and the Redact tool get their marks from `RedactPrefs::mark`, so they share one look. Applying
 * marks, removing hidden items and sanitising send their own edits, and report a status only when
 * the host accepts them.
 */
#include "redaction/redaction.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "create/source.h"
#include "dialogs/dialog_kinds.h"
#include "engine/comments.h"
#include "files/files.h"
#include "platform/excerpt.h"
#include "redact/patterns.h"
#include "redaction/bodies.h"
#include "ui/i18n.h"

namespace tavrel::desktop::redact_ui {

namespace i18n = ui::i18n;
using engine::Edit;
using Kind = Dialog::Kind;

namespace {

// The outline of every mark until it is applied.
constexpr Rgb kOutline{0.89, 0.13, 0.13};
// The size auto-size off starts from.
constexpr double kUnsizedFont = 10;

// The word list's words into the search draft, one a line, in the Multiple
// mode; a list over the limit is refused.
void load_word_list(RoomContext cx, const NamedFile& file) {
  // A file without bytes counts as size 0 and goes on as empty text, so it passes the limit. A
  // refused list leaves the draft's words and mode as they were.
  const std::size_t size = file.bytes ? file.bytes->size() : 0;
  if (size > kMaxWordListBytes) {
    cx.notify(i18n::fmt(i18n::t("{name} is too large for a word list (at most 1 MB)."),
                        {{"name", platform::excerpt(file.name)}}));
    return;
  }
  // The list is parsed here and rejoined one entry a line, because the draft holds plain text that
  // the search parses again. The result replaces the earlier words rather than adding to them.
  const std::vector<std::string> words = redact::patterns::word_list(
      create::decode_text(file.bytes ? std::span<const std::uint8_t>(*file.bytes) : std::span<const std::uint8_t>()));
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += '\n';
    text += words[i];
  }
  SearchDraft& search = cx.state<SearchDraft>();
  search.words = std::move(text);
  search.mode = SearchMode::Multiple;
}

// A kind's heading, width (none: the host's), body and confirmation.
void fill(RoomContext cx, Kind kind, std::string_view title, std::optional<float> width,
          std::function<bool(ui::Ui&, Dialog, const ui::Tokens&, DialogOutcome&)> body,
          std::function<void(DialogOutcome&, Dialog)> confirm = nullptr, std::function<void()> closed = nullptr) {
  dialogs::DialogKind entry;
  entry.title = title;
  entry.width = width;
  entry.body = std::move(body);
  entry.confirm = std::move(confirm);
  entry.closed = std::move(closed);
  cx.dialog_kinds.fill(kind, std::move(entry));
}

// The lower of two coordinates, the first when the second is not a number.
std::pair<double, double> ordered(double a, double b) {
  // Both ends become `a`, so the box has no extent on this axis. Otherwise the pair is sorted:
  // (612, 0) gives {0, 612}.
  if (std::isnan(b)) return {a, a};
  return {std::min(a, b), std::max(a, b)};
}

// Applies marks: one alone, several as one step labelled `label`.
void apply_marks(RoomContext cx, std::vector<Edit> marks, std::string_view label) {
  // No marks means no edit, so an empty range leaves no undo step behind.
  if (marks.empty()) return;
  // `label` goes unused for a single mark. A caller that needs its label on one mark too has to
  // build the batch itself, as `run_search` does.
  if (marks.size() == 1) {
    (void)cx.host.apply_edit(std::move(marks.front()));
    return;
  }
  (void)cx.host.apply_edit(Edit::Batch{std::string(label), std::move(marks)});
}

}  // namespace

// --- The preferences ---

std::string RedactPrefs::overlay_text() const {
  // The switch wins over both sources: text or codes left in the preferences stay out of the mark
  // while `overlay` is off.
  if (!overlay) return {};
  if (!use_code) return custom_text;
  // The set, not the tick order, decides how the codes are joined. When it yields no text the mark
  // simply has no overlay.
  auto text = code_set.overlay(codes);
  return text ? std::move(*text) : std::string();
}

// The look is copied into the edit at this moment, overlay text included, so later changes to the
// preferences don't reach marks already made.
Edit RedactPrefs::mark(std::size_t page, std::vector<annot::Quad> quads, std::string author) const {
  annot::Shape::Redact shape;
  shape.font_size = style.font_size;
  shape.text_color = style.font_colour;
  shape.align = style.align;
  // `font` is a plain number, so it is capped before the cast: 7 becomes 2, the last font, rather
  // than a value outside the three known ones.
  shape.font = static_cast<annot::RedactFont>(std::min<std::uint8_t>(style.font, 2));
  shape.repeat = style.repeat;
  shape.quads = std::move(quads);
  shape.overlay_text = overlay_text();
  annot::NewAnnotation a{page, annot::Shape{std::move(shape)}};
  // The outline is fixed while the fill follows the preferences; with "No colour" the fill stays
  // unset and the outline still shows where the mark is.
  a.color = kOutline;
  a.fill = fill;
  a.opacity = 1;
  a.width = 1;
  a.author = std::move(author);
  return engine::add_annotation_edit(std::move(a));
}

void RedactPrefs::set_no_colour(bool none) { fill = none ? std::nullopt : std::optional<Rgb>(Rgb{0, 0, 0}); }

void RedactPrefs::choose_code_set(const redact::CodeSet& set) {
  // Choosing the current set again must keep the ticks, so all three fields are compared before
  // anything is cleared. Ticks can't survive a real change, since they belong to the old set's
  // codes.
  if (set.id == code_set.id && set.name == code_set.name && set.codes == code_set.codes) return;
  code_set = set;
  codes.clear();
}

void RedactPrefs::toggle_code(const std::string& code) {
  // Looked up before the erase, which removes the evidence. With {A, B}, toggling A gives {B};
  // toggling it again gives {B, A}.
  const bool ticked = std::ranges::find(codes, code) != codes.end();
  std::erase(codes, code);
  if (!ticked) codes.push_back(code);
}

// 0 is the size that means "fit the area". Switching auto-size off starts from the fixed size
// again, not from the one used earlier.
void RedactPrefs::set_auto_size(bool on) { style.font_size = on ? 0 : kUnsizedFont; }

void RedactPrefs::set_font_size(double points) {
  // NaN needs its own case because `std::clamp` would hand it back unchanged. Otherwise 1 becomes
  // 2 and 200 becomes 144.
  style.font_size = std::isnan(points) ? kUnsizedFont : std::clamp(points, kMinFontSize, kMaxFontSize);
}

// --- Mark Page Range ---

std::vector<Edit> page_marks(const PageRangeDraft& draft, std::size_t current_page,
                             std::span<const engine::PageInfo> pages, const RedactPrefs& prefs,
                             const std::string& author) {
  // The range is zero-based and half-open from here on: current page 4 gives 4 to 5, and the typed
  // pages 3 to 5 give 2 to 5, so indices 2, 3 and 4.
  std::size_t first = current_page;
  std::size_t end = current_page + 1;
  if (!draft.current_page) {
    // A `from` of 0 is read as page 1; subtracting from it would wrap round to a huge index. A
    // `from` beyond `to` gives an empty range, not a swapped one.
    first = draft.from > 0 ? draft.from - 1 : 0;
    end = std::min(draft.to, pages.size());
  }
  std::vector<Edit> marks;
  // The second bound matters for the current page, whose `end` is not limited to the page count
  // above.
  for (std::size_t p = first; p < end && p < pages.size(); ++p) {
    const auto& box = pages[p].crop_box;
    // A box may name its corners in either order, so they are sorted first. The quad then runs
    // upper left, upper right, lower left, lower right, with `y1` as the top edge.
    const auto [x0, x1] = ordered(box.x0, box.x1);
    const auto [y0, y1] = ordered(box.y0, box.y1);
    marks.push_back(prefs.mark(p, {annot::Quad{x0, y1, x1, y1, x0, y0, x1, y0}}, author));
  }
  return marks;
}

void redact_pages(RoomContext cx, const std::string& author) {
  const engine::Document* doc = cx.document();
  // `active` is an optional index into the tabs, so it is checked before the current page is read
  // through it.
  if (doc == nullptr || !cx.active) return;
  const std::size_t current = cx.tabs[*cx.active].page;
  Drafts& d = cx.state<Drafts>();
  apply_marks(cx, page_marks(d.pages, current, doc->info.pages, d.prefs, author), "Mark pages for redaction");
}

// --- Find text and redact ---

void run_search(RoomContext cx, const std::string& author) {
  SearchDraft& draft = cx.state<SearchDraft>();
  // Zero, not none: `result_line` shows nothing for none, so from here on the dialog has a result
  // to show whichever way the search ends.
  draft.last_count = 0;
  draft.last_unsearched = 0;
  const engine::Document* doc = cx.document();
  if (doc == nullptr) return;
  SearchResult found = search(doc->bytes, doc->password, doc->info.pages, draft, cx.state<Drafts>().prefs, author);
  // Stored before the early return, so that pages that couldn't be read are reported even when
  // nothing matched.
  draft.last_unsearched = found.unsearched;
  if (found.marks.empty()) return;
  // Counted before the marks are moved into the batch, which leaves the vector unfit for counting.
  const std::size_t count = found.marks.size();
  // A batch even for one mark: the step is always "Mark for redaction".
  if (cx.host.apply_edit(Edit::Batch{"Mark for redaction", std::move(found.marks)})) draft.last_count = count;
}

std::string result_line(const SearchDraft& draft) {
  // None means no search has run yet, which differs from a search that found nothing. With 3 marks
  // and 2 unread pages the line holds both sentences, one after the other.
  if (!draft.last_count) return {};
  std::string line = *draft.last_count > 0 ? i18n::fmt(i18n::t("{n} match(es) marked for redaction."),
                                                       {{"n", std::to_string(*draft.last_count)}})
                                           : std::string(i18n::t("No matches."));
  if (draft.last_unsearched == 1) {
    line += ' ';
    line += i18n::t("1 page couldn't be searched.");
  } else if (draft.last_unsearched > 1) {
    line += ' ';
    line += i18n::fmt(i18n::t("{n} pages couldn't be searched."), {{"n", std::to_string(draft.last_unsearched)}});
  }
  return line;
}

// Counts with the same parser the Multiple mode searches with, so the number shown is the number
// of terms searched for.
std::size_t word_count(std::string_view words) { return redact::patterns::word_list(words).size(); }

// --- Hidden information and the confirmations ---

void open_remove_hidden(RoomContext cx) {
  const engine::Document* doc = cx.document();
  if (doc == nullptr) return;
  std::vector<HiddenRow> rows;
  // A document the engine cannot read as objects lists nothing.
  if (auto found = doc->hidden_info()) {
    // Kinds that found nothing are still listed, but start unticked; the others start ticked.
    for (const engine::HiddenFinding& f : *found) rows.push_back({f.count, f.kind, f.count > 0, f.label});
  }
  // The rows have to be in place before the dialog opens, because its body draws them from the
  // draft. They are a snapshot: confirming uses these counts and does not scan again.
  cx.state<Drafts>().hidden = std::move(rows);
  cx.dialog = Dialog{Kind::RemoveHidden};
}

std::pair<std::vector<std::uint8_t>, std::size_t> hidden_codes(std::span<const HiddenRow> rows) {
  std::vector<std::uint8_t> codes;
  std::size_t items = 0;
  for (const HiddenRow& r : rows) {
    // A ticked row without items adds neither a code nor a count. Rows of 3 ticked, 0 ticked and 2
    // unticked give one code and 3 items.
    if (!r.ticked || r.count == 0) continue;
    items += r.count;
    codes.push_back(r.kind);
  }
  return {std::move(codes), items};
}

bool can_remove(std::span<const HiddenRow> rows) {
  // The same test as in `hidden_codes`, so this is true exactly when that returns at least one
  // code. Change the two together.
  return std::ranges::any_of(rows, [](const HiddenRow& r) { return r.ticked && r.count > 0; });
}

std::string redactions_applied(std::size_t marks) {
  if (marks == 1) return std::string(i18n::t("Applied 1 redaction mark. Save to remove the content from the file."));
  return i18n::fmt(i18n::t("Applied {n} redaction marks. Save to remove the content from the file."),
                   {{"n", std::to_string(marks)}});
}

std::string hidden_removed(std::size_t items) {
  if (items == 1) return std::string(i18n::t("Removed 1 hidden item. Save to remove them from the file."));
  return i18n::fmt(i18n::t("Removed {n} hidden items. Save to remove them from the file."),
                   {{"n", std::to_string(items)}});
}

std::string apply_sentence(std::size_t marks) {
  if (marks == 1) {
    return std::string(
        i18n::t("You are about to apply 1 redaction mark. Text, images and drawings under the marks, and comments "
                "and form fields that overlap them, are removed permanently."));
  }
  return i18n::fmt(i18n::t("You are about to apply {n} redaction marks. Text, images and drawings under the marks, "
                           "and comments and form fields that overlap them, are removed permanently."),
                   {{"n", std::to_string(marks)}});
}

void plug_in(RoomContext cx, const std::string& author) {
  // The callbacks keep this pointer and read the name when a mark is made, so a changed author
  // name applies to later marks. They also hold references to both drafts, which must therefore
  // stay where they are.
  const std::string* by = &author;
  Drafts& d = cx.state<Drafts>();
  SearchDraft& search_draft = cx.state<SearchDraft>();
  cx.requests.handle<asks::WordList>([cx](asks::WordList& list) { load_word_list(cx, list.file); });
  // The Redact tool's marks join the tab's other queued edits.
  cx.requests.handle<asks::RedactMark>([cx, by, &d](asks::RedactMark& m) {
    // A request for a tab index that doesn't exist is dropped; the mark must not land in another
    // tab.
    if (m.tab >= cx.tabs.size()) return;
    cx.tabs[m.tab].queued_edits.push_back(d.prefs.mark(m.page, std::move(m.quads), *by));
  });

  fill(
      cx, Kind::RedactProps, "Redaction Tool Properties", 380,
      [&d](ui::Ui& ui, Dialog, const ui::Tokens& t, DialogOutcome& o) {
        // The preferences change as they are edited; what they were is
        // kept until "OK".
        if (!d.prefs_before) d.prefs_before = d.prefs;
        props_body(ui, t, d.prefs);
        const Buttons b = buttons(ui, "OK");
        // "OK" discards the copy before closing, so the closing callback finds nothing to restore.
        // Cancel leaves it in place.
        if (b.primary) d.prefs_before.reset();
        if (b.primary || b.cancel) o.close = true;
        return true;
      },
      nullptr,
      [&d] {
        // The exchange also empties the copy, so the next opening takes a fresh one instead of
        // keeping this one.
        if (d.prefs_before) d.prefs = *std::exchange(d.prefs_before, std::nullopt);
      });
  fill(
      cx, Kind::RedactPages, "Mark Page Range", std::nullopt,
      [cx, &d](ui::Ui& ui, Dialog dialog, const ui::Tokens&, DialogOutcome& o) {
        const engine::Document* doc = cx.document();
        // The page limit is at least 1, also without a document, which keeps the 1-based range
        // from being empty.
        pages_body(ui, d.pages, doc != nullptr ? std::max<std::size_t>(doc->page_count(), 1) : 1);
        const Buttons b = buttons(ui, "OK");
        if (b.primary) o.confirmed = dialog;
        if (b.primary || b.cancel) o.close = true;
        return true;
      },
      [cx, by](DialogOutcome&, Dialog) { redact_pages(cx, *by); });
  fill(
      cx, Kind::RedactSearch, "Find text and redact", 420,
      [&search_draft](ui::Ui& ui, Dialog dialog, const ui::Tokens& t, DialogOutcome& o) {
        const SearchAsks asked = search_body(ui, t, search_draft);
        const Buttons b = buttons(ui, "Mark all");
        // The dialog stays open to show what the search marked.
        if (b.primary || asked.run) o.confirmed = dialog;
        // This only asks for a file to be picked; the chosen list comes back later as an
        // `asks::WordList` request.
        if (asked.import_list) o.pick_word_list = true;
        if (b.cancel) o.close = true;
        return true;
      },
      [cx, by](DialogOutcome&, Dialog) { run_search(cx, *by); });
  fill(
      cx, Kind::RedactApply, "Apply redactions", 420,
      [cx](ui::Ui& ui, Dialog dialog, const ui::Tokens& t, DialogOutcome& o) {
        const engine::Document* doc = cx.document();
        const std::size_t marks = doc != nullptr ? doc->redaction_marks() : 0;
        apply_body(ui, t, marks);
        // Nothing to apply: "Apply" waits for a mark.
        const Buttons b = buttons(ui, "Apply", marks > 0);
        if (b.primary) o.confirmed = dialog;
        if (b.primary || b.cancel) o.close = true;
        return true;
      },
      [cx](DialogOutcome&, Dialog) {
        const engine::Document* doc = cx.document();
        // Counted before the edit, since applying uses up the marks the message is about.
        const std::size_t marks = doc != nullptr ? doc->redaction_marks() : 0;
        if (cx.host.apply_edit(Edit::ApplyRedactions{std::nullopt})) cx.notify(redactions_applied(marks));
      });
  fill(
      cx, Kind::RemoveHidden, "Remove hidden information", 440,
      [&d](ui::Ui& ui, Dialog dialog, const ui::Tokens& t, DialogOutcome& o) {
        // `hidden_body` draws its own buttons and returns their state, unlike the other bodies
        // here, which call `buttons` themselves.
        const Buttons b = hidden_body(ui, t, d.hidden);
        if (b.primary) o.confirmed = dialog;
        if (b.primary || b.cancel) o.close = true;
        return true;
      },
      [cx, &d](DialogOutcome&, Dialog) {
        // The item count is kept apart from the codes because the codes are moved into the edit,
        // and the message still needs the count.
        auto [codes, items] = hidden_codes(d.hidden);
        if (cx.host.apply_edit(Edit::RemoveHiddenInfo{std::move(codes)})) cx.notify(hidden_removed(items));
      });
  fill(
      cx, Kind::Sanitize, "Sanitize document", 440,
      [](ui::Ui& ui, Dialog dialog, const ui::Tokens& t, DialogOutcome& o) {
        sanitize_body(ui, t);
        const Buttons b = buttons(ui, "Sanitize");
        if (b.primary) o.confirmed = dialog;
        if (b.primary || b.cancel) o.close = true;
        return true;
      },
      [cx](DialogOutcome&, Dialog) {
        if (cx.host.apply_edit(Edit::Sanitize{})) {
          cx.notify_tr("Document sanitized. Save to finish: saving rewrites the whole file.");
        }
      });
}

}  // namespace tavrel::desktop::redact_ui
