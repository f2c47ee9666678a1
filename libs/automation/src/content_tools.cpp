// The tools of added content (text boxes and pictures the program places
// and keeps editable) and of page objects (paragraphs, pictures and added
// items listed with references and moved together). The tools speak in
// displayed points from the page's top left; the engine keeps an item's box
// in the displayed frame from the bottom left, so only y is mirrored.
#include "content_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <map>

#include "automation/args.h"
#include "automation/comments.h"
#include "automation/paths.h"
#include "automation/tools.h"
#include "edit/added.h"
#include "edit/objects.h"
#include "platform/text.h"
#include "rounding.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;
namespace added = edit::added;
using Rect4 = std::array<double, 4>;

// The displayed height of the page (0 past the last page).
double height_of(const engine::Document& doc, std::size_t page) {
  return page < doc.info.pages.size() ? static_cast<double>(doc.info.pages[page].height) : 0;
}

// A displayed rectangle (any two opposite corners, y down) in the stored frame.
Rect4 stored(const Rect4& r, double h) {
  // On a page 800 high, the corners (200, 150) and (100, 50) become (100, 650, 200, 750): x is
  // sorted, y is mirrored, and the lower displayed edge becomes the smaller stored y.
  return {std::min(r[0], r[2]), h - std::max(r[1], r[3]), std::max(r[0], r[2]), h - std::min(r[1], r[3])};
}
// The inverse of stored for a box already in order: (100, 650, 200, 750) on a page 800 high gives
// (100, 50, 200, 150). Lists ask for rounding; page_add_image reports the exact box.
Value shown(const Rect4& r, double h, bool rounded) {
  Rect4 v{r[0], h - r[3], r[2], h - r[1]};
  if (rounded)
    for (double& x : v) x = hundredths(x);
  return Array{v[0], v[1], v[2], v[3]};
}

// The document keeps these records type-erased, so those holding another type are passed over. The
// pointers lead into the document's own list and must not be used after an edit; the order of the
// list is kept.
std::vector<const added::Added*> items_of(const engine::Document& doc) {
  std::vector<const added::Added*> out;
  for (const engine::LibraryRecord& record : doc.added)
    if (const auto* item = std::any_cast<added::Added>(&record)) out.push_back(item);
  return out;
}

// The position in this list is the item's index on the page. The numbering of content_list, the
// lookup in item and the ItemRef sent to the engine all depend on the same order.
std::vector<const added::Added*> on_page(const engine::Document& doc, std::size_t page) {
  std::vector<const added::Added*> out = items_of(doc);
  std::erase_if(out, [&](const added::Added* a) { return a->page != page; });
  return out;
}

const char* family_name(added::Family family) {
  switch (family) {
    case added::Family::Times: return "Times";
    case added::Family::Courier: return "Courier";
    default: return "Helvetica";
  }
}

// An explicit null counts as not given.
bool given(const Args& args, std::string_view key) {
  const Value* v = args.get(key);
  return v != nullptr && !v->is_null();
}

// A failed summary, or one that is not an object, passes through unchanged, so callers can wrap a
// result without testing it first.
ToolResult<Value> with_key(ToolResult<Value> summary, std::string key, Value value) {
  if (summary && summary->as_object()) summary->as_object()->insert(std::move(key), std::move(value));
  return summary;
}

// The text-style arguments applied to a text box, in the order read.
ToolResult<void> style(const Args& args, added::TextBox& box) {
  // Only arguments that are given overwrite the box, so the same function fills in a new text box
  // and alters an existing one. An error can leave the box partly changed; callers work on a copy
  // and drop it.
  if (const Value* size = args.get("size"); size && !size->is_null()) {
    const auto n = size->is_number() ? size->as_f64() : std::nullopt;
    if (!n || !std::isfinite(*n)) return std::unexpected(must_be("size", "a number"));
    box.size = *n;
  }
  if (const Value* font = args.get("font"); font && !font->is_null()) {
    const std::string* text = font->as_string();
    if (!text) return std::unexpected(must_be("font", "a string"));
    std::string lowered = *text;
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The keys are lower case, hence the lowering above: "Arial" and "sans" both give Helvetica.
    // Only these names are accepted, not arbitrary installed fonts.
    static const std::pair<std::string_view, added::Family> kFamilies[] = {
        {"helvetica", added::Family::Helvetica}, {"arial", added::Family::Helvetica},
        {"sans", added::Family::Helvetica},      {"times", added::Family::Times},
        {"serif", added::Family::Times},         {"courier", added::Family::Courier},
        {"mono", added::Family::Courier},        {"monospace", added::Family::Courier},
    };
    const auto* found =
        std::ranges::find(kFamilies, std::string_view(lowered), &std::pair<std::string_view, added::Family>::first);
    if (found == std::end(kFamilies))
      return std::unexpected(
          ToolError::invalid(fmt::format("unknown font {} (helvetica, times, courier)", platform::quoted(lowered))));
    box.family = found->second;
  }
  // Each key is paired with a pointer to its field. An absent argument leaves the field alone, and
  // false clears it, unlike the flips of a picture.
  for (const auto& [key, flag] : {std::pair{"bold", &box.bold}, std::pair{"italic", &box.italic}}) {
    auto value = args.opt_bool(key);
    if (!value) return std::unexpected(value.error());
    if (*value) *flag = **value;
  }
  auto color = args.opt_str("color");
  if (!color) return std::unexpected(color.error());
  if (*color) {
    auto rgb = comments::parse_color(**color);
    if (!rgb) return std::unexpected(rgb.error());
    box.color = {(*rgb)[0], (*rgb)[1], (*rgb)[2]};
  }
  auto align = args.opt_str("align");
  if (!align) return std::unexpected(align.error());
  if (*align) {
    static const std::pair<std::string_view, std::uint8_t> kAligns[] = {
        {"left", 0}, {"center", 1}, {"centre", 1}, {"right", 2}, {"justify", 3}};
    // Compared exactly, unlike the font name, so "Left" is refused.
    const auto* found = std::ranges::find(kAligns, **align, &std::pair<std::string_view, std::uint8_t>::first);
    if (found == std::end(kAligns))
      return std::unexpected(ToolError::invalid(fmt::format("unknown align {}", platform::quoted(**align))));
    box.align = found->second;
  }
  return {};
}

// A file named by an argument, read whole within the limit of every tool.
struct File {
  // Empty when the path has no last component.
  std::string name;
  cos::SharedBuffer bytes;
};
ToolResult<File> read_file(Automation& a, std::string_view text) {
  auto path = a.resolve(text, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = read_limited(*path);
  if (!bytes) return std::unexpected(bytes.error());
  // The bytes are copied into a shared, read-only buffer, which the edit can hold without another
  // copy.
  return File{path->has_filename() ? lossy_text(path->filename()) : std::string(),
              std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end())};
}

// The item chosen by page and index.
struct Item {
  // A copy of the stored content, so callers can alter it freely; the document changes only when
  // an edit carrying it is applied.
  added::Content content;
  std::size_t page = 0;
  std::size_t index = 0;
  double height = 0;
};
// Finds the item by its place among the added items of the page, counted from one. That is a
// position and not a lasting id, so it is looked up in the current document on each call.
ToolResult<Item> item(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  auto index = args.int_("index");
  if (!index) return std::unexpected(index.error());
  const std::vector<const added::Added*> items = on_page(**doc, *page);
  // The lower bound is tested first, so the cast to unsigned never sees a negative number.
  if (*index < 1 || static_cast<std::uint64_t>(*index) > items.size())
    return std::unexpected(
        ToolError::failed(fmt::format("page {} has no added item {} (see content_list)", *page + 1, *index)));
  const auto i = static_cast<std::size_t>(*index - 1);
  return Item{items[i]->content, *page, i, height_of(**doc, *page)};
}

ToolResult<Value> content_list(Automation& a, const Args& args) {
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  // A new counter starts at zero and is raised before use, so numbering begins at one on each
  // page. Items on pages 1, 2 and 1 get the indexes 1, 1 and 2, the same numbers that item
  // expects.
  std::map<std::size_t, std::size_t> counters;
  Array items;
  for (const added::Added* item : items_of(**doc)) {
    Object o{
        {"page", item->page + 1},
        {"index", ++counters[item->page]},
        {"rect", shown(item->content.rect(), height_of(**doc, item->page), true)},
        {"type", item->content.text() ? "text" : "image"},
    };
    if (const added::TextBox* t = item->content.text()) {
      o.insert("text", t->text);
      o.insert("font", family_name(t->family));
      // JSON has no form for infinity or NaN, so such a size is listed as null.
      o.insert("size", std::isfinite(t->size) ? Value(t->size) : Value());
      o.insert("bold", t->bold);
      o.insert("italic", t->italic);
    }
    if (const added::Picture* im = item->content.image()) {
      // Whole turns are dropped before the conversion to degrees: 5 quarter turns are shown as 90.
      o.insert("rotate", im->quarter_turns % 4 * 90);
      o.insert("flip_h", im->flip_h);
      o.insert("flip_v", im->flip_v);
      o.insert("crop", Array{im->crop[0], im->crop[1], im->crop[2], im->crop[3]});
    }
    items.push_back(std::move(o));
  }
  // Braced lists are evaluated from left to right, so the size is read before the array is moved
  // away. Swapping the two entries would report a count taken from a moved-from array.
  return Object{{"count", items.size()}, {"items", std::move(items)}};
}

ToolResult<Value> page_add_text(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  const double h = height_of(**doc, *page);
  auto rect = four_numbers(args, "rect");
  if (!rect) return std::unexpected(rect.error());
  Rect4 box{};
  // `rect` wins over `at`, and `width` is read only together with `at`.
  if (*rect) {
    box = stored(**rect, h);
  } else if (given(args, "at")) {
    std::vector<double> at;
    if (const Array* items = args.get("at")->as_array())
      for (const Value& v : *items)
        if (v.is_number()) at.push_back(*v.as_f64());
    if (at.size() != 2) return std::unexpected(ToolError::invalid("at must be [x, y]"));
    auto width = args.opt_num("width");
    if (!width) return std::unexpected(width.error());
    const double w = width->value_or(200);
    // `at` is the top-left corner, and the box starts 20 points high. On a page 800 high, [50,
    // 100] with the default width of 200 gives (50, 680, 250, 700).
    box = {at[0], h - at[1] - 20, at[0] + w, h - at[1]};
  } else {
    return std::unexpected(ToolError::invalid("pass at [x, y] (the text's top-left) or rect"));
  }
  auto text = args.str("text");
  if (!text) return std::unexpected(text.error());
  added::TextBox t;
  t.text = std::string(*text);
  t.rect = box;
  if (auto styled = style(args, t); !styled) return std::unexpected(styled.error());
  auto summary = a.apply(args, engine::Edit::AddText{added::Content{t}, *page});
  if (!summary) return summary;
  // The document is fetched again so that the count includes the new item. It is the last one on
  // its page, which makes the count its index from one.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  return with_key(std::move(summary), "index", on_page(**after, *page).size());
}

ToolResult<Value> page_add_image(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  const double h = height_of(**doc, *page);
  auto path = args.str("path");
  if (!path) return std::unexpected(path.error());
  auto file = read_file(a, *path);
  if (!file) return std::unexpected(file.error());
  auto rect = four_numbers(args, "rect");
  if (!rect) return std::unexpected(rect.error());
  // Stays empty without a `rect`, which leaves the placement to the engine. The box it chose is
  // reported in the answer.
  std::optional<Rect4> placement;
  if (*rect) placement = stored(**rect, h);
  auto summary = a.apply(args, engine::Edit::AddImage{placement, std::move(file->name), file->bytes, *page});
  if (!summary) return summary;
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  const std::vector<const added::Added*> items = on_page(**after, *page);
  summary = with_key(std::move(summary), "index", items.size());
  // The last item on the page is the one just added. Its box is given unrounded, or as null if the
  // page lists no items.
  return with_key(std::move(summary), "rect", items.empty() ? Value() : shown(items.back()->content.rect(), h, false));
}

// The picture's turns, flips and crop from the arguments.
ToolResult<void> picture_changes(const Args& args, added::Picture& picture) {
  if (given(args, "text")) return std::unexpected(ToolError::invalid("images have no text"));
  auto rotate = args.opt_int("rotate");
  if (!rotate) return std::unexpected(rotate.error());
  if (*rotate) {
    // Only whole quarter turns can be stored, so 45 is refused.
    if (**rotate % 90 != 0) return std::unexpected(ToolError::invalid("rotate must be a multiple of 90"));
    // The angle is added to the present rotation, not set in its place. One quarter turn with
    // rotate -180 gives 90 - 180 = -90, then 270, so 3 turns. Reducing the argument by 360 first
    // keeps the sum from overflowing.
    const std::int64_t degrees = (static_cast<std::int64_t>(picture.quarter_turns) * 90 + **rotate % 360) % 360;
    picture.quarter_turns = static_cast<std::uint8_t>((degrees < 0 ? degrees + 360 : degrees) / 90);
  }
  for (const auto& [key, flag] : {std::pair{"flip_h", &picture.flip_h}, std::pair{"flip_v", &picture.flip_v}}) {
    auto value = args.opt_bool(key);
    if (!value) return std::unexpected(value.error());
    // True reverses the present state, so sending it twice restores the picture; false changes
    // nothing.
    if (value->value_or(false)) *flag = !*flag;
  }
  auto crop = four_numbers(args, "crop");
  if (!crop) return std::unexpected(crop.error());
  if (*crop) {
    // Each side stays under one half, so opposite crops can never meet: 0.49 from left and right
    // still leaves 0.02 of the width. NaN fails the test as well.
    if (!std::ranges::all_of(**crop, [](double v) { return v >= 0 && v < 0.5; }))
      return std::unexpected(ToolError::invalid("crop takes fractions from 0 to under 0.5 (left, bottom, right, top)"));
    // Comes last, so the crop is applied to the picture as already turned and flipped.
    picture = added::recropped(picture, **crop);
  }
  return {};
}

ToolResult<Value> content_update(Automation& a, const Args& args) {
  auto chosen = item(a, args);
  if (!chosen) return std::unexpected(chosen.error());
  // All changes are made to this copy and sent in one apply at the end, so an error on the way
  // leaves the document untouched.
  added::Content content = chosen->content;
  auto rect = four_numbers(args, "rect");
  if (!rect) return std::unexpected(rect.error());
  // The new box is set before the text or picture arguments are looked at, since it applies to
  // both kinds.
  if (*rect) content = content.with_rect(stored(**rect, chosen->height));
  const engine::ItemRef ref{chosen->page, chosen->index};

  if (auto* picture = std::get_if<added::Picture>(&content.item)) {
    if (auto changed = picture_changes(args, *picture); !changed) return std::unexpected(changed.error());
    auto image = args.opt_str("image");
    if (!image) return std::unexpected(image.error());
    // Without a new picture file, a single update carries the box, turns, flips and crop.
    if (!*image) return a.apply(args, engine::Edit::UpdateContent{content, ref});
    auto file = read_file(a, **image);
    if (!file) return std::unexpected(file.error());
    // One step: the other changes and the new picture stand or fall together.
    std::vector<engine::Edit> both;
    both.emplace_back(engine::Edit::UpdateContent{content, ref});
    both.emplace_back(engine::Edit::ReplaceAddedImage{std::move(file->name), file->bytes, ref});
    return a.apply(args, engine::Edit::Batch{"Replace image", std::move(both)});
  }

  // The picture case has returned on every path above, so the text box is what remains.
  auto& box = std::get<added::TextBox>(content.item);
  // Null or absent keeps the present text, while an empty string replaces it.
  if (const Value* text = args.get("text"); text && !text->is_null()) {
    if (!text->as_string()) return std::unexpected(must_be("text", "a string"));
    box.text = *text->as_string();
  }
  if (auto styled = style(args, box); !styled) return std::unexpected(styled.error());
  // The counterpart of the `text` check for pictures: arguments that fit only the other kind are
  // refused rather than ignored. Null values pass, as given treats them as absent.
  for (const char* key : {"rotate", "flip_h", "flip_v", "crop", "image"})
    if (given(args, key)) return std::unexpected(ToolError::invalid("rotate, flip, crop and image apply to images"));
  return a.apply(args, engine::Edit::UpdateContent{content, ref});
}

ToolResult<Value> content_delete(Automation& a, const Args& args) {
  auto chosen = item(a, args);
  if (!chosen) return std::unexpected(chosen.error());
  return a.apply(args, engine::Edit::DeleteContent{{chosen->page, chosen->index}});
}

// The order must match edit::objects::ObjectKind: object_list indexes this array by the kind, and
// reference casts a position back to it.
constexpr std::string_view kKinds[] = {"added", "text", "image"};

ToolResult<Value> object_list(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  if (*page >= (*doc)->info.pages.size()) return std::unexpected(ToolError::invalid("the page no longer exists"));
  auto objects = (*doc)->editable_objects(*page);
  if (!objects) return std::unexpected(ToolError::failed(objects.error()));
  const inspect::PageInfo& info = (*doc)->info.pages[*page];
  Array listed;
  for (const edit::objects::EditableObject& o : *objects) {
    const auto& b = o.bounds;
    const std::array<float, 4> view = comments::rect_to_view(
        info, {static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]), static_cast<float>(b[3])});
    Array rect;
    // Widening brings back the single-precision error, so 12.34 would print as 12.3400001525…;
    // rounding once more in double precision gives 12.34.
    for (const float v : view) rect.push_back(hundredths(static_cast<double>(v)));
    listed.push_back(Object{
        {"kind", std::string(kKinds[static_cast<std::size_t>(o.target.kind)])},
        {"index", o.target.index + 1},
        {"type", o.label},
        {"rect", std::move(rect)},
        {"text", o.text ? Value(*o.text) : Value()},
    });
  }
  // `generation` is the document's revision at the time of listing. Handed back to object_move, it
  // shows whether the references are still current.
  return Object{
      {"count", listed.size()}, {"generation", (*doc)->revision}, {"objects", std::move(listed)}, {"page", *page + 1}};
}

// Undoes the numbering of object_list: kind "text" with index 3 becomes kind 1 with index 2.
ToolResult<edit::objects::ObjectTarget> reference(const Value& element) {
  const Object* o = element.as_object();
  if (!o) return std::unexpected(ToolError::invalid("each object must contain kind and index"));
  // Other keys are refused, so a whole entry from object_list cannot be passed back; its type,
  // rect and text have to be left out.
  for (const json::Member& m : *o)
    if (m.key != "kind" && m.key != "index")
      return std::unexpected(ToolError::invalid("an object reference accepts only kind and index"));
  const Value* kind = o->find("kind");
  const std::string* word = kind ? kind->as_string() : nullptr;
  const auto* found = word ? std::ranges::find(kKinds, std::string_view(*word)) : std::end(kKinds);
  if (found == std::end(kKinds))
    return std::unexpected(ToolError::invalid("object kind must be added, text or image (see object_list)"));
  const Value* index = o->find("index");
  const auto n = index && index->is_integer() ? index->as_u64() : std::nullopt;
  // Zero is refused before one is subtracted, which would otherwise wrap round to a huge index.
  if (!n || *n < 1)
    return std::unexpected(ToolError::invalid("object index must be a positive integer from object_list"));
  return edit::objects::ObjectTarget{static_cast<edit::objects::ObjectKind>(found - std::begin(kKinds)),
                                     static_cast<std::size_t>(*n - 1)};
}

ToolResult<Value> object_move(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  const Value* objects = args.get("objects");
  const Array* list = objects ? objects->as_array() : nullptr;
  // The size is checked before any reference is parsed, so an oversized list costs no further
  // work.
  if (!list || list->empty() || list->size() > edit::objects::kMaxSelection)
    return std::unexpected(ToolError::invalid("objects must contain 1\u20131000 references from object_list"));
  std::vector<std::pair<std::size_t, std::size_t>> targets;
  for (const Value& element : *list) {
    auto target = reference(element);
    if (!target) return std::unexpected(target.error());
    targets.emplace_back(static_cast<std::size_t>(target->kind), target->index);
  }
  const Value* offset = args.get("offset");
  const Array* pair = offset ? offset->as_array() : nullptr;
  const auto number = [](const Value& v) { return v.is_number() ? v.as_f64() : std::nullopt; };
  std::array<double, 2> move{};
  bool sound = pair && pair->size() == 2;
  for (std::size_t i = 0; sound && i < 2; ++i) {
    const auto n = number((*pair)[i]);
    // The bound of 1e9 either way applies to each axis. The first bad number clears the flag,
    // which also ends the loop.
    sound = n && std::isfinite(*n) && std::fabs(*n) <= 1e9;
    if (sound) move[i] = *n;
  }
  if (!sound)
    return std::unexpected(ToolError::invalid("offset must contain two finite numbers [dx, dy] in displayed points"));
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  if (const Value* generation = args.get("generation"); generation && !generation->is_null()) {
    const auto g = generation->is_integer() ? generation->as_u64() : std::nullopt;
    if (!g) return std::unexpected(ToolError::invalid("generation must be a non-negative integer from object_list"));
    // References are positions, so after an edit they may point at other objects. A list made at
    // revision 7 is refused once the document is at 8. Leaving `generation` out skips this check.
    if (*g != (*doc)->revision)
      return std::unexpected(ToolError::failed("the document changed; call object_list again before moving"));
  }
  // The offset is in displayed points, so it has to be turned into user space for this page: down
  // on the screen is a smaller user y, and rotation exchanges the axes.
  auto user = (*doc)->object_move_offset(*page, move);
  if (!user) return std::unexpected(ToolError::failed(user.error()));
  // Taken before the targets are moved into the edit. All of them travel in one MoveObjects edit.
  const std::size_t count = targets.size();
  auto summary = a.apply(args, engine::Edit::MoveObjects{std::move(targets), *page, (*user)[0], (*user)[1]});
  return with_key(std::move(summary), "moved", count);
}

}  // namespace

void install_content_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"content_list", &content_list},     {"page_add_text", &page_add_text},   {"page_add_image", &page_add_image},
      {"content_update", &content_update}, {"content_delete", &content_delete}, {"object_list", &object_list},
      {"object_move", &object_move},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
