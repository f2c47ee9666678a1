// Field detection: the page's rules and boxes read from its content, the
// four kinds of blank proposed in turn, the collision filter, reading
// order, labels and names.
#include "forms/detect.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "content/budget.h"
#include "content/matrix.h"
#include "content/op.h"
#include "filters/flate_pieces.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::forms::detect {
namespace {

using content::Matrix;

// Rectangle members by name.
constexpr std::size_t L = 0, B = 1, R = 2, T = 3;

constexpr double kCell = 32;
// Size classes past this one would hold rectangles too large to index.
constexpr int kTopLevel = 1000;

bool paints(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kPaint{"S", "s", "f", "F", "B", "b", "f*", "B*", "b*"};
  return std::find(kPaint.begin(), kPaint.end(), name) != kPaint.end();
}

double width(const Rect& r) { return r[R] - r[L]; }
double height(const Rect& r) { return r[T] - r[B]; }
double mid_y(const Rect& r) { return (r[B] + r[T]) / 2; }

bool only_underscores(std::string_view text) {
  return !text.empty() && text.find_first_not_of('_') == std::string_view::npos;
}

bool is_blank(const Word& w) { return w.text.size() >= 3 && only_underscores(w.text); }

}  // namespace

bool overlaps(const Rect& a, const Rect& b) {
  return a[R] - 1 > b[L] && b[R] - 1 > a[L] && a[T] - 1 > b[B] && b[T] - 1 > a[B];
}

// --- Shapes ---

namespace {

bool pdf_white(std::uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// A page's content read a piece at a time, as though it were parsed whole:
// each piece is parsed from the end of the last operation taken, and an
// operation is taken only when enough bytes follow it that more could not
// change it. Only the operations (within the page's budget) and the bytes
// since the last one are held, not the decoded content.
class ContentReader {
 public:
  // Whether more operations are wanted.
  bool feed(content::ByteSpan bytes) {
    while (!bytes.empty() && !full()) {
      const std::size_t n = std::min(bytes.size(), kPiece);
      window_.insert(window_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      bytes = bytes.subspan(n);
      if (window_.size() >= std::max(kPiece, 2 * left_)) take(false);
    }
    return !full();
  }
  std::vector<content::Op> finish() {
    if (!full()) take(true);
    return std::move(ops_);
  }

  // A stream begins: when it turns out not to decode after some of it was
  // read, `drop_stream` goes back to where the reader stood before it.
  void begin_stream() { mark_ = Mark{ops_.size(), window_.size(), std::nullopt}; }
  void drop_stream() {
    if (!mark_) return;
    ops_.resize(mark_->ops);
    if (mark_->window) window_ = std::move(*mark_->window);
    window_.resize(mark_->held);
    left_ = window_.size();
    mark_.reset();
  }
  void keep_stream() { mark_.reset(); }

 private:
  static constexpr std::size_t kPiece = std::size_t{8} << 20;
  // Bytes after an operation that make it final: far more than any token
  // looks ahead.
  static constexpr std::size_t kMargin = 4096;
  // Bytes without a whole operation kept at most: past them the oldest go.
  static constexpr std::size_t kMostHeld = std::size_t{64} << 20;

  bool full() const { return ops_.size() >= content::PageBudget::kOperations; }

  void take(bool last) {
    // The window as the stream found it, kept once the stream is parsed.
    if (mark_ && !mark_->window) mark_->window = window_;
    content::Parsed parsed = content::parse(window_, content::PageBudget::kOperations - ops_.size());
    const std::size_t safe = last ? window_.size() : window_.size() - std::min(window_.size(), kMargin);
    std::size_t used = 0;
    for (content::Op& op : parsed.ops) {
      if (op.range.end > safe) break;
      used = op.range.end;
      ops_.push_back(std::move(op));
    }
    if (last) {
      window_.clear();
      return;
    }
    // White space after an operation begins no token.
    while (used < window_.size() && pdf_white(window_[used])) ++used;
    if (window_.size() - used > kMostHeld) {
      std::size_t cut = window_.size() - kMargin;
      while (cut > used && !pdf_white(window_[cut - 1])) --cut;
      used = cut > used ? cut : window_.size() - kMargin;
    }
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(used));
    left_ = window_.size();
  }

  struct Mark {
    std::size_t ops = 0;
    std::size_t held = 0;
    std::optional<cos::Buffer> window;
  };
  std::vector<content::Op> ops_;
  cos::Buffer window_;
  std::optional<Mark> mark_;
  // What the window held after the last parse: it is parsed again only once
  // it has doubled, so that a long stretch without operations is not read
  // over and over.
  std::size_t left_ = 0;
};

Shapes shapes_of_ops(const std::vector<content::Op>& ops);

}  // namespace

Shapes content_shapes(std::span<const std::uint8_t> bytes) {
  // No more operations than any reader of a whole page reads: a page of
  // millions would otherwise be held as millions of parsed operations.
  return shapes_of_ops(content::parse(bytes, content::PageBudget::kOperations).ops);
}

namespace {

Shapes shapes_of_ops(const std::vector<content::Op>& ops) {
  Shapes out;
  Matrix ctm;
  std::vector<Matrix> saved;
  std::optional<content::Point> point;
  std::vector<Rect> rects, rules;
  for (const content::Op& op : ops) {
    const std::string& name = op.operator_name;
    if (name == "q") {
      saved.push_back(ctm);
    } else if (name == "Q") {
      if (!saved.empty()) {
        ctm = saved.back();
        saved.pop_back();
      }
    } else if (name == "cm") {
      if (auto n = op.nums<6>()) ctm = Matrix{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]}.then(ctm);
    } else if (name == "m") {
      point.reset();
      if (auto n = op.nums<2>()) point = ctm.apply({(*n)[0], (*n)[1]});
    } else if (name == "l") {
      auto n = op.nums<2>();
      if (!n || !point) continue;
      const content::Point to = ctm.apply({(*n)[0], (*n)[1]});
      if (std::abs(to.y - point->y) < 0.5 && std::abs(to.x - point->x) > 1)
        rules.push_back({std::min(point->x, to.x), point->y, std::max(point->x, to.x), point->y});
      point = to;
    } else if (name == "re") {
      auto n = op.nums<4>();
      if (!n) continue;
      const auto [x, y, w, h] = *n;
      const content::Rect r =
          ctm.bbox({std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)});
      rects.push_back({r.x0, r.y0, r.x1, r.y1});
    } else if (name == "n") {
      rects.clear();
      rules.clear();
      point.reset();
    } else if (paints(name)) {
      for (const Rect& r : rects) {
        if (height(r) < 1.5 && width(r) > 1) {
          const double y = mid_y(r);
          out.lines.push_back({r[L], y, r[R], y});
        } else {
          out.boxes.push_back(r);
        }
      }
      out.lines.insert(out.lines.end(), rules.begin(), rules.end());
      rects.clear();
      rules.clear();
      point.reset();
    }
  }
  return out;
}

}  // namespace

Shapes page_shapes(const cos::Document& doc, std::size_t page) { return read_page(doc, page).shapes; }

PageRead read_page(const cos::Document& doc, std::size_t page) {
  const std::vector<model::Page> pages = model::pages(doc);
  if (page >= pages.size()) return {};
  PageRead out;
  const cos::Object* annots = pages[page].dict.get("Annots");
  const cos::SharedObject listed = annots ? doc.resolve(*annots) : nullptr;
  const cos::Array* annotations = listed ? listed->as_array() : nullptr;
  // Only content read whole and without damage tells for sure.
  bool whole = true;
  const cos::Object* entry = pages[page].dict.get("Contents");
  if (!entry) {
    out.may_show_text = annotations && !annotations->empty();
    return out;
  }
  // All the page's streams decode within one page's budget, so that an
  // array naming one huge stream many times stops where a single one would.
  content::PageBudget budget;
  ContentReader reader;
  static constexpr std::uint8_t kLineFeed[] = {'\n'};
  // Whether more operations are wanted.
  const auto add = [&](const cos::Object& part) {
    const cos::SharedObject value = doc.resolve(part);
    const cos::Stream* stream = value->as_stream();
    if (!stream) return true;
    const filters::Chain chain = stream->filters();
    if (chain.size() == 1 && chain[0].first.kind() == filters::Filter::Kind::Flate &&
        chain[0].second == filters::Params{}) {
      // Plain Flate, the common case, is read as it inflates.
      reader.begin_stream();
      const std::uint64_t left = budget.bytes_left();
      std::uint64_t produced = 0;
      bool more = true;
      auto read = filters::flate::inflate_each(stream->data.span(), std::min(left, filters::kMaxBound),
                                               [&](content::ByteSpan piece) {
                                                 produced += piece.size();
                                                 return more = reader.feed(piece);
                                               });
      if (!read) whole = false;
      if (!read && read.error().kind() != filters::FilterError::Kind::Corrupt) {
        // Past what is left: nothing of it counts, as when decoded whole.
        budget.spend_bytes(left + 1);
        reader.drop_stream();
      } else {
        budget.spend_bytes(produced);
        reader.keep_stream();
      }
      return more && reader.feed(kLineFeed);
    }
    // Other filters may mend damage silently.
    if (!chain.empty()) whole = false;
    if (auto decoded = content::decode_within(*stream, budget)) {
      if (!reader.feed(*decoded)) return false;
    } else {
      whole = false;
    }
    return reader.feed(kLineFeed);
  };
  const cos::SharedObject contents = doc.resolve(*entry);
  if (contents->as_stream()) {
    whole = add(*contents) && whole;
  } else if (const cos::Array* parts = contents->as_array()) {
    for (const cos::Object& part : *parts)
      if (!add(part)) {
        whole = false;
        break;
      }
  }
  const std::vector<content::Op> ops = reader.finish();
  // Past the page's operations the rest is unknown.
  if (ops.size() >= content::PageBudget::kOperations) whole = false;
  static constexpr std::array<std::string_view, 6> kShowing{"Tj", "TJ", "'", "\"", "Do", "BI"};
  const bool shows = std::any_of(ops.begin(), ops.end(), [](const content::Op& op) {
    return std::find(kShowing.begin(), kShowing.end(), op.operator_name) != kShowing.end();
  });
  out.may_show_text = !whole || shows || (annotations && !annotations->empty());
  out.shapes = shapes_of_ops(ops);
  return out;
}

// --- The collision filter ---

void Filter::Grid::add(const Rect& r) {
  const auto at = static_cast<std::uint32_t>(rects.size());
  rects.push_back(r);
  if (std::any_of(r.begin(), r.end(), [](double v) { return std::isnan(v); })) return;
  const double size = std::max(width(r), height(r));
  int level = 0;
  double cell = kCell;
  while (cell < size && level < kTopLevel) {
    cell *= 2;
    ++level;
  }
  const bool finite = std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
  if (!finite || cell < size) {
    rest.push_back(at);
    return;
  }
  // No larger than a cell, the rectangle lies in at most three cells each
  // way; far from the origin neighbouring cell numbers may even be equal.
  const auto cells = [&](double low, double high) {
    const double first = std::floor(low / cell), last = std::floor(high / cell);
    std::vector<double> out{first};
    for (double c = first + 1; c <= last && c > out.back() && out.size() < 3; ++c) out.push_back(c);
    if (last > out.back()) out.push_back(last);
    return out;
  };
  auto& rows = levels[level];
  for (double y : cells(r[B], r[T]))
    for (double x : cells(r[L], r[R])) rows[y][x].push_back(at);
}

bool Filter::Grid::hits(const Rect& r) const {
  for (std::uint32_t i : rest)
    if (overlaps(r, rects[i])) return true;
  if (std::any_of(r.begin(), r.end(), [](double v) { return std::isnan(v); })) return false;
  for (const auto& [level, rows] : levels) {
    const double cell = std::ldexp(kCell, level);
    const double y0 = std::floor(r[B] / cell), y1 = std::floor(r[T] / cell);
    const double x0 = std::floor(r[L] / cell), x1 = std::floor(r[R] / cell);
    for (auto row = rows.lower_bound(y0); row != rows.end() && row->first <= y1; ++row)
      for (auto c = row->second.lower_bound(x0); c != row->second.end() && c->first <= x1; ++c)
        for (std::uint32_t i : c->second)
          if (overlaps(r, rects[i])) return true;
  }
  return false;
}

Filter::Filter(std::span<const Rect> widgets) {
  for (const Rect& w : widgets) widgets_.add(w);
}

bool Filter::accept(Candidate candidate, std::vector<Candidate>& accepted) {
  if (widgets_.hits(candidate.rect) || accepted_.hits(candidate.rect)) return false;
  accepted_.add(candidate.rect);
  accepted.push_back(std::move(candidate));
  return true;
}

// --- Labels and names ---

std::string clean(std::string_view text) {
  const std::u32string chars = platform::decode_utf8_lossy(text);
  std::u32string kept;
  bool space = false;
  for (char32_t c : chars) {
    if (platform::is_alphanumeric(c) || c == U'-' || c == U'/') {
      if (space && !kept.empty()) kept.push_back(U' ');
      space = false;
      kept.push_back(c);
    } else {
      space = true;
    }
  }
  if (kept.size() > 40) kept.resize(40);
  while (!kept.empty() && kept.back() == U' ') kept.pop_back();
  return platform::to_utf8(kept);
}

std::string label_for(std::span<const Word> labels, const Rect& rect, bool check_box) {
  const double mid = mid_y(rect);
  const double tol = std::max(height(rect), 10.0) * 0.7;
  const auto on_line = [&](const Word& w) { return std::abs(mid_y(w.rect) - mid) < tol; };
  const auto joined = [](const std::vector<const Word*>& words) {
    std::string text;
    for (const Word* w : words) {
      if (!text.empty()) text += ' ';
      text += w->text;
    }
    return clean(text);
  };
  const auto by_left = [](const Word* a, const Word* b) { return a->rect[L] < b->rect[L]; };

  std::vector<const Word*> line;
  if (check_box) {
    for (const Word& w : labels)
      if (on_line(w) && w.rect[L] >= rect[R] - 1 && w.rect[L] < rect[R] + 200) line.push_back(&w);
    std::stable_sort(line.begin(), line.end(), by_left);
    std::vector<const Word*> taken;
    double edge = rect[R];
    for (const Word* w : line) {
      if (w->rect[L] > edge + 24) break;
      taken.push_back(w);
      edge = w->rect[R];
    }
    return joined(taken);
  }

  for (const Word& w : labels)
    if (on_line(w) && w.rect[R] <= rect[L] + 1 && w.rect[R] > rect[L] - 250) line.push_back(&w);
  std::stable_sort(line.begin(), line.end(), by_left);
  std::vector<const Word*> taken;
  for (auto it = line.rbegin(); it != line.rend(); ++it) {
    const Word* w = *it;
    if (only_underscores(w->text)) break;
    if (!taken.empty() && w->rect[R] < taken.back()->rect[L] - 24) break;
    taken.push_back(w);
  }
  std::reverse(taken.begin(), taken.end());
  std::string left = joined(taken);
  if (!left.empty()) return left;

  std::vector<const Word*> above;
  for (const Word& w : labels)
    if (w.rect[B] >= rect[T] - 1 && w.rect[B] < rect[T] + 24 && w.rect[L] < rect[R] && w.rect[R] > rect[L] - 4)
      above.push_back(&w);
  if (above.empty()) return {};
  double lowest = mid_y(above.front()->rect);
  for (const Word* w : above) lowest = std::min(lowest, mid_y(w->rect));
  std::vector<const Word*> row;
  for (const Word* w : above)
    if (std::abs(mid_y(w->rect) - lowest) <= 3) row.push_back(w);
  std::stable_sort(row.begin(), row.end(), by_left);
  return joined(row);
}

// --- Detection ---

std::vector<Candidate> detect(std::span<const Word> words, const Shapes& shapes, std::span<const Rect> widgets,
                              std::span<const std::string> used) {
  std::vector<Word> labels;
  std::vector<const Word*> blanks;
  for (const Word& w : words)
    if (is_blank(w))
      blanks.push_back(&w);
    else
      labels.push_back(w);
  const auto word_inside = [&](const Rect& r) {
    return std::any_of(labels.begin(), labels.end(), [&](const Word& w) { return overlaps(w.rect, r); });
  };

  Filter filter(widgets);
  std::vector<Candidate> accepted;
  // Labels are looked up only for proposals that are kept.
  const auto propose = [&](const Rect& rect, std::uint8_t kind, const Rect& labelled) {
    if (!filter.accept(Candidate{{}, rect, kind}, accepted)) return;
    accepted.back().name = label_for(labels, labelled, kind == kCheckBox);
  };

  for (const Word* blank : blanks) {
    const Rect& b = blank->rect;
    const double h = std::clamp(std::max(height(b), 10.0) * 1.4, 12.0, 22.0);
    const Rect rect{b[L], b[B], b[R], b[B] + h};
    propose(rect, kText, rect);
  }
  for (const Rect& box : shapes.boxes) {
    const double w = width(box), h = height(box);
    if (w >= 5 && w <= 20 && h >= 5 && h <= 20 && std::abs(w / h - 1) < 0.25) propose(box, kCheckBox, box);
  }
  for (const Rect& box : shapes.boxes) {
    if (width(box) < 40 || height(box) < 12 || height(box) > 60 || word_inside(box)) continue;
    propose({box[L] + 1, box[B] + 1, box[R] - 1, box[T] - 1}, kText, box);
  }
  for (const Rect& rule : shapes.lines) {
    if (width(rule) < 40) continue;
    const Rect rect{rule[L], rule[B] + 1, rule[R], rule[B] + 17};
    if (word_inside(rect)) continue;
    propose(rect, kText, rect);
  }

  // Reading order: rows anchored by their first candidate's middle.
  std::stable_sort(accepted.begin(), accepted.end(),
                   [](const Candidate& a, const Candidate& b) { return mid_y(a.rect) > mid_y(b.rect); });
  std::vector<std::pair<std::size_t, Candidate*>> rows;
  std::size_t row = 0;
  double anchor = 0;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const double mid = mid_y(accepted[i].rect);
    if (i == 0) {
      anchor = mid;
    } else if (mid < anchor - 8) {
      ++row;
      anchor = mid;
    }
    rows.emplace_back(row, &accepted[i]);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->rect[L] < b.second->rect[L];
  });

  // A number found taken stays taken, so each base's search goes on from
  // where its last one stopped: the answers of searching from 2 each time.
  std::unordered_set<std::string> taken(used.begin(), used.end());
  std::unordered_map<std::string, std::size_t> next;
  std::vector<Candidate> out;
  out.reserve(rows.size());
  for (auto& [_, candidate] : rows) {
    const bool labelled = !candidate->name.empty();
    const std::string base = labelled ? candidate->name : (candidate->kind == kCheckBox ? "Check Box" : "Text");
    std::string choice = labelled ? base : base + "1";
    if (taken.contains(choice)) {
      std::size_t& n = next.try_emplace(base, 2).first->second;
      while (taken.contains(choice = base + std::to_string(n))) ++n;
    }
    taken.insert(choice);
    candidate->name = std::move(choice);
    out.push_back(std::move(*candidate));
  }
  return out;
}

}  // namespace tavrel::forms::detect
