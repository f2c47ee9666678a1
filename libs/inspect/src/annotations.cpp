// The overview's outline, and the pass over every page's annotations that
// gives its comments, links and the files attached to comments.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cos/parser.h"
#include "inspect/inspector.h"
#include "platform/float_order.h"
#include "platform/text.h"
#include "ref_set.h"

namespace tavrel::inspect {

namespace {

// An annotation's /F as the integer it holds: an Integer, or a finite whole
// Real (saturated), as the editing operations read it; anything else is 0.
std::int64_t flag_bits(const Object& flags) {
  if (const std::int64_t* f = flags.as_integer()) return *f;
  const float* r = flags.as_real();
  if (!r || !std::isfinite(*r) || std::trunc(*r) != *r) return 0;
  if (*r >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
  if (*r <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(*r);
}

// Annotations read ahead at a time by the pass over every page's, and
// whose records are kept at most for later pages that list them too.
constexpr std::size_t kAnnotationWindow = 16384;
// Marks a count of later uses whose annotation's records are being kept.
constexpr std::uint32_t kHeld = std::uint32_t{1} << 31;
// Where one reading of an annotation put its records (kNone: it made none).
constexpr std::size_t kNone = std::size_t(-1);
struct Made {
  std::size_t link = kNone;
  std::size_t comment = kNone;
  std::size_t attachment = kNone;
  std::size_t widget = kNone;
};

// Kinds that are neither comments nor links.
bool skipped_kind(std::string_view subtype) {
  static constexpr std::string_view kSkipped[] = {"3D",    "RichMedia", "Watermark",   "Widget", "Screen",
                                                  "Popup", "Movie",     "PrinterMark", "TrapNet"};
  return std::ranges::find(kSkipped, subtype) != std::end(kSkipped);
}

// The fill colour that a FreeText's default appearance sets with its first
// "rg" operator.
std::optional<std::array<float, 3>> appearance_colour(std::string_view da) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < da.size()) {
    const std::size_t start = da.find_first_not_of(" \t\r\n\f\v", at);
    if (start == std::string_view::npos) break;
    std::size_t end = da.find_first_of(" \t\r\n\f\v", start);
    if (end == std::string_view::npos) end = da.size();
    tokens.push_back(da.substr(start, end - start));
    at = end;
  }
  const auto rg = std::ranges::find(tokens, std::string_view("rg"));
  if (rg == tokens.end() || rg - tokens.begin() < 3) return std::nullopt;
  std::array<float, 3> colour{};
  for (std::size_t i = 0; i < 3; ++i) {
    colour[i] = static_cast<float>(cos::parser::parse_float(*(rg - 3 + static_cast<std::ptrdiff_t>(i))).value_or(0));
  }
  return colour;
}

}  // namespace

std::optional<std::string> Inspector::file_of(const Dictionary& action) const {
  const Object* entry = action.get("F");
  if (entry == nullptr) return std::nullopt;
  if (const Dictionary* spec = dict(*entry)) {
    if (auto name = text(*spec, "UF")) return name;
    return text(*spec, "F");
  }
  return text(action, "F");
}

void Inspector::read_outline(const Dictionary& catalog, DocInfo& info) const {
  const Dictionary* root = dict_entry(catalog, "Outlines");
  const Object* first = root ? root->get("First") : nullptr;
  if (!first) return;

  // One cursor per open level: the next sibling to read there, if any.
  std::vector<const Object*> levels{first};
  std::unordered_set<ObjRef> visited;
  std::vector<std::pair<std::size_t, OutlineItem>> flat;
  bool more = false;
  while (!levels.empty()) {
    const Object* value = std::exchange(levels.back(), nullptr);
    if (!value) {
      levels.pop_back();
      continue;
    }
    if (const ObjRef* ref = value->as_reference(); ref && !visited.insert(*ref).second) continue;
    const Dictionary* item = dict(*value);
    if (!item) continue;
    if (flat.size() >= kMaxOutlineItems) {
      more = true;
      break;
    }
    levels.back() = item->get("Next");

    OutlineItem out;
    if (const Object* d = item->get("Dest")) out.dest = dest(*d, 0);
    if (!out.dest) {
      if (const Dictionary* action = dict_entry(*item, "A")) {
        // The destination of a remote action is a page of the other file.
        const std::optional<std::string> kind = name(*action, "S");
        if (kind == "GoToR" || kind == "GoToE") {
          out.file = file_of(*action).value_or("");
        } else if (const Object* d = action->get("D")) {
          out.dest = dest(*d, 0);
        }
      }
    }
    const std::size_t depth = levels.size() - 1;
    if (const Object* children = item->get("First")) {
      if (levels.size() >= kMaxOutlineDepth) {
        more = true;
      } else {
        levels.push_back(children);
      }
    }
    const Object* count = item->get("Count");
    out.open = count && count->as_integer() && *count->as_integer() > 0;
    // Spaces around a title are part of it; only NULs padding it go.
    out.title =
        std::string(platform::trim_if(stored_text(*item, "Title").value_or(""), [](char32_t c) { return c == 0; }));
    flat.emplace_back(depth, std::move(out));
  }

  // Depth-first order back into a tree.
  std::vector<std::pair<std::size_t, OutlineItem>> open;
  const auto close_top = [&] {
    OutlineItem item = std::move(open.back().second);
    open.pop_back();
    (open.empty() ? info.outline : open.back().second.children).push_back(std::move(item));
  };
  for (auto& [depth, item] : flat) {
    while (!open.empty() && open.back().first >= depth) close_top();
    open.emplace_back(depth, std::move(item));
  }
  while (!open.empty()) close_top();
  if (more) info.outline_more = true;
}

std::optional<std::string> Inspector::reply_target(const Dictionary& d, ReplyTargets& targets) const {
  const Object* entry = d.get("IRT");
  if (!entry) return std::nullopt;
  const ObjRef* id = entry->as_reference();
  if (!id) {
    const Dictionary* parent = dict(*entry);
    return parent ? text(*parent, "NM") : std::nullopt;
  }
  if (auto known = targets.find(*id); known != targets.end()) return known->second;
  // The comment answered is read in brief and let go, not kept whole for
  // the rest of the walk; each once, however many replies answer it.
  std::optional<std::string> name;
  if (const Dictionary* parent = structure_.brief_annotation(*id)) {
    name = text(*parent, "NM");
    // A reply to itself is the reading the walk still holds.
    if (parent != &d) structure_.done_with_annotation(*id);
  } else if (const Dictionary* whole = dict(*entry)) {
    name = text(*whole, "NM");
  }
  targets.emplace(*id, name);
  return name;
}

void Inspector::read_annotation(DocInfo& info, std::vector<Annotation>& comments, std::vector<ListedWidget>& widgets,
                                ReplyTargets& targets, const Object& entry, const Dictionary* brief,
                                std::uint64_t page_index, std::uint64_t index) const {
  const Dictionary* d = brief ? brief : dict(entry);
  if (!d) return;
  // Compared as bytes: a known name is one in its UTF-8 text too.
  const std::optional<std::string_view> subtype = name_bytes(*d, "Subtype");
  if (const ObjRef* id = entry.as_reference(); id && subtype == "Widget") {
    // What the fields' walk needs of it, taken now: the reading is let go
    // before that walk.
    const Object* parent = d->get("Parent");
    const ObjRef* parent_id = parent ? parent->as_reference() : nullptr;
    widgets.push_back(
        {*id, d->contains("FT") || d->contains("T") || parent, parent_id ? std::optional(*parent_id) : std::nullopt});
  }
  if (!subtype || skipped_kind(*subtype)) return;

  if (*subtype == "Link") {
    const Object* rect = d->get("Rect");
    if (!rect) return;
    std::optional<LinkTarget> target;
    if (const Object* destination = d->get("Dest")) {
      if (auto found = dest(*destination, 0)) target = LinkTarget{LinkTarget::Page{*found}};
    } else if (const Dictionary* action = dict_entry(*d, "A")) {
      // Compared as bytes, as the subtype is; made text only to be kept.
      const std::optional<std::string_view> kind = name_bytes(*action, "S");
      if (!kind) return;
      if (*kind == "URI") {
        const Object* uri = action->get("URI");
        const auto* s = uri ? resolve(*uri).as_string() : nullptr;
        if (s) target = LinkTarget{LinkTarget::Uri{platform::utf8_lossy(s->bytes)}};
      } else if (*kind == "GoTo") {
        const Object* destination = action->get("D");
        if (auto found = destination ? dest(*destination, 0) : std::nullopt) {
          target = LinkTarget{LinkTarget::Page{*found}};
        }
      } else if (*kind == "SetOCGState") {
        target = LinkTarget{layer_state(*action)};
      } else {
        if (*kind == "JavaScript") info.has_javascript = true;
        target = LinkTarget{LinkTarget::Other{platform::utf8_lossy(*kind)}};
      }
    }
    if (!target) return;
    info.links.push_back(Link{std::move(*target), page_index, rect4(resolve(*rect))});
    return;
  }

  if (*subtype == "FileAttachment") {
    if (const Object* fs = d->get("FS")) {
      info.attachments.push_back(attachment(*fs, text(*d, "Contents").value_or("attachment"),
                                            AttachmentSource{AttachmentSource::Annotation{page_index, index}}));
    }
  }

  Annotation a;
  if (const Object* rect = d->get("Rect")) a.rect = rect4(resolve(*rect));
  if (const Object* c = d->get("C")) {
    if (const auto* list = resolve(*c).as_array(); list && list->size() == 3) {
      a.color = {(*list)[0].as_number().value_or(0), (*list)[1].as_number().value_or(0),
                 (*list)[2].as_number().value_or(0)};
    }
  }
  if (*subtype == "FreeText") {
    if (auto da = text(*d, "DA")) {
      if (auto colour = appearance_colour(*da)) a.color = colour;
    }
  }
  if (const structure::Array* points = array_entry(*d, "QuadPoints")) {
    for (std::size_t at = 0; at + 8 <= points->size(); at += 8) {
      std::array<float, 8> quad;
      for (std::size_t i = 0; i < 8; ++i) quad[i] = (*points)[at + i].as_number().value_or(0);
      a.quads.push_back(quad);
    }
  }
  a.in_reply_to = reply_target(*d, targets);

  const Object* marker = d->get("LVFillSign");
  const bool* marked = marker ? resolve(*marker).as_bool() : nullptr;
  if (marked && *marked) {
    a.fill_sign_mark = true;
  } else if (*subtype == "Ink") {
    a.fill_sign_mark = text(*d, "Subj") == "Signature";
  } else if (*subtype == "Stamp") {
    const std::optional<std::string> stamp = name(*d, "Name");
    if (stamp == "LVDot" || stamp == "LVLine" || stamp == "LVCheck" || stamp == "LVCross" ||
        stamp == "LVTypedSignature") {
      a.fill_sign_mark = true;
    } else if (stamp == "LVCustomInitials" || stamp == "LVCustomSignature") {
      const Object* picture = d->get("LVPictureImage");
      const bool* is_picture = picture ? resolve(*picture).as_bool() : nullptr;
      a.fill_sign_mark = is_picture && *is_picture;
    }
  } else if (*subtype == "FreeText") {
    a.fill_sign_mark = name(*d, "IT") == "FreeTextTypeWriter";
  }

  a.author = text(*d, "T");
  a.contents = text(*d, "Contents");
  if (auto modified = text(*d, "M")) a.modified = pretty_date(*modified);
  a.name = text(*d, "NM");
  a.state = text(*d, "State");
  if (const Object* flags = d->get("F")) a.locked = (flag_bits(resolve(*flags)) & 128) != 0;
  a.intent = name(*d, "IT");
  a.subtype = platform::utf8_lossy(*subtype);
  a.page = page_index;
  a.index = index;
  comments.push_back(std::move(a));
}

void Inspector::read_annotations(DocInfo& info, std::vector<ListedWidget>& widgets) const {
  std::vector<Annotation> comments;
  ReplyTargets targets;
  // Each page's annotations in the order the pass below takes them: an
  // annotation that a page's /Annots names more than once is listed once
  // there, where it is named first (naming one large annotation many times
  // must not cost its reading as often). Which entries those are is found
  // once, and kept as a flag for each entry of every page in page order.
  std::vector<ObjRef> listed;
  std::vector<bool> taken_entry;
  // A page's few annotations are told apart by a look through those before
  // them; a long list by a set.
  constexpr std::size_t kLookedThrough = 32;
  RefSet seen;
  for (const ObjRef& page_id : pages_) {
    auto page = structure_.get_page_node(page_id);
    const structure::Array* annots = page ? array_entry(**page, "Annots") : nullptr;
    if (!annots) continue;
    seen.clear();
    const std::size_t first = listed.size();
    for (std::uint64_t index = 0; index < annots->size(); ++index) {
      const ObjRef* id = (*annots)[index].as_reference();
      bool take = id == nullptr;
      if (id && annots->size() <= kLookedThrough) {
        take = std::find(listed.begin() + static_cast<std::ptrdiff_t>(first), listed.end(), *id) == listed.end();
      } else if (id) {
        take = seen.insert(*id);
      }
      taken_entry.push_back(take);
      if (take && id) listed.push_back(*id);
    }
  }
  // Annotations that later pages list too (pages copied from one file share
  // their lists): the uses left of each, so that the records its reading
  // made are copied for them rather than made again, for at most a window of
  // them at a time (the reading itself is let go at once).
  // They are found with a table of open addressing: most files share none,
  // and a sort or a set of nodes would cost them more.
  std::unordered_map<ObjRef, std::uint32_t> later_uses;
  {
    RefSet named(listed.size());
    for (const ObjRef& id : listed)
      if (!named.insert(id)) ++later_uses[id];
  }
  std::size_t held = 0;
  std::unordered_map<ObjRef, Made> made;
  // Room for a record of each named annotation at once, and for a link of
  // each: growing one step at a time would move every record read so far at
  // each step, and hold both copies while it moves them. Room never written
  // costs no memory.
  comments.reserve(listed.size());
  info.links.reserve(info.links.size() + listed.size());
  // Read ahead a window at a time, and each let go once taken: a view then
  // holds a window's annotations, not a file's hundreds of thousands.
  std::size_t taken = 0;
  std::size_t ahead = 0;
  std::size_t entry = 0;
  // Pages in ascending index, so that links and attachments come in the
  // same order on every run.
  for (const ObjRef& page_id : pages_) {
    const std::uint64_t page_index = page_index_.at(page_id);
    auto page = structure_.get_page_node(page_id);
    if (!page) continue;
    const structure::Array* annots = array_entry(**page, "Annots");
    if (!annots) continue;
    for (std::uint64_t index = 0; index < annots->size(); ++index) {
      if (!taken_entry[entry++]) continue;
      const ObjRef* id = (*annots)[index].as_reference();
      const auto later = id && !later_uses.empty() ? later_uses.find(*id) : later_uses.end();
      const bool kept = later != later_uses.end() && (later->second & kHeld);
      if (id && taken++ == ahead) {
        const std::size_t window = std::min(kAnnotationWindow, listed.size() - ahead);
        if (window >= structure::kBriefAheadFrom) {
          const std::span<const ObjRef> next = std::span(listed).subspan(ahead, window);
          if (made.empty()) {
            structure_.brief_ahead(next, structure::Structure::Brief::Annotation);
          } else {
            // Those whose records are kept are not read again.
            std::vector<ObjRef> unread;
            unread.reserve(next.size());
            for (const ObjRef& one : next)
              if (!made.contains(one)) unread.push_back(one);
            structure_.brief_ahead(unread, structure::Structure::Brief::Annotation);
          }
        }
        ahead += window;
      }
      if (kept) {
        // The records an earlier page's reading made, at this page's place.
        const Made& from = made.at(*id);
        if (from.widget != kNone) widgets.push_back(ListedWidget(widgets[from.widget]));
        if (from.link != kNone) {
          Link link = info.links[from.link];
          link.page = page_index;
          info.links.push_back(std::move(link));
        }
        if (from.attachment != kNone) {
          Attachment attachment = info.attachments[from.attachment];
          attachment.source = AttachmentSource{AttachmentSource::Annotation{page_index, index}};
          info.attachments.push_back(std::move(attachment));
        }
        if (from.comment != kNone) {
          Annotation comment = comments[from.comment];
          comment.page = page_index;
          comment.index = index;
          comments.push_back(std::move(comment));
        }
        // Let go at its last use.
        if (const std::uint32_t left = (later->second & ~kHeld) - 1; left > 0) {
          later->second = left | kHeld;
        } else {
          made.erase(*id);
          later_uses.erase(later);
          --held;
        }
        continue;
      }
      const Made before{info.links.size(), comments.size(), info.attachments.size(), widgets.size()};
      const Dictionary* brief = id ? structure_.brief_annotation(*id) : nullptr;
      read_annotation(info, comments, widgets, targets, (*annots)[index], brief, page_index, index);
      if (!brief) continue;
      if (later != later_uses.end()) {
        if (later->second > 0 && held < kAnnotationWindow) {
          ++held;
          const auto at = [](std::size_t first, std::size_t size) { return size > first ? first : kNone; };
          made.emplace(*id, Made{at(before.link, info.links.size()), at(before.comment, comments.size()),
                                 at(before.attachment, info.attachments.size()), at(before.widget, widgets.size())});
          later->second |= kHeld;
        } else {
          later_uses.erase(later);
        }
      }
      structure_.done_with_annotation(*id);
    }
  }
  if (info.links.size() < info.links.capacity() / 2) info.links.shrink_to_fit();

  // Links and widgets make no records: room left mostly unused is let go.
  if (comments.size() < comments.capacity() / 2) comments.shrink_to_fit();

  // By page, then from the top of the page down. The order is found on
  // positions and applied in place: a stable sort of the records themselves
  // would hold a second copy of them all (hundreds of megabytes on a file of
  // a few hundred thousand comments).
  std::vector<std::size_t> order(comments.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t x, std::size_t y) {
    const Annotation& a = comments[x];
    const Annotation& b = comments[y];
    if (a.page != b.page) return a.page < b.page;
    return platform::total_cmp(b.rect.y1, a.rect.y1) < 0;
  });
  // Position i takes the record at order[i]; each cycle of the permutation
  // is followed once, with one record held aside.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    Annotation held = std::move(comments[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      comments[at] = std::move(comments[from]);
      order[at] = at;
      at = from;
    }
    comments[at] = std::move(held);
    order[at] = at;
  }
  if (info.annotations.empty()) {
    info.annotations = std::move(comments);
  } else {
    info.annotations.insert(info.annotations.end(), std::make_move_iterator(comments.begin()),
                            std::make_move_iterator(comments.end()));
  }
}

}  // namespace tavrel::inspect
