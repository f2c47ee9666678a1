// Page boxes, the initial view and replacing pages.
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/paths.h"
#include "automation/report.h"
#include "organize/boxes.h"
#include "organize/view.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;
using organize::view::InitialView;
using organize::view::Layout;
using organize::view::Magnification;
using organize::view::Navigation;

namespace {

using MagKind = Magnification::Kind;

// The argument words, in the order of the values they name.
constexpr std::array<std::string_view, 5> kNavigationArgs = {"page", "bookmarks", "pages", "attachments", "layers"};
// Parallel to kNavigationArgs: choice turns an argument word into its index, doc_initial_view
// casts that index to Navigation, and view_value uses the enumerator's value to pick a name here.
// Both lists and the enum must therefore keep the same order.
constexpr std::array<std::string_view, 5> kNavigationNames = {"PageOnly", "Bookmarks", "Pages", "Attachments",
                                                              "Layers"};

// The position is the value here too: "two_up" is index 3, is cast to the Layout of value 3 and is
// reported as kLayoutNames[3], "TwoUp".
constexpr std::array<std::string_view, 7> kLayoutArgs = {
    "default", "single", "continuous", "two_up", "two_up_continuous", "two_up_cover", "two_up_continuous_cover"};
// Indexed by the value of a Layout, so a new layout needs its entry at the matching place in both
// lists.
constexpr std::array<std::string_view, 7> kLayoutNames = {
    "Default",         "SinglePage",     "SinglePageContinuous",    "TwoUp",
    "TwoUpContinuous", "TwoUpCoverPage", "TwoUpContinuousCoverPage"};

// Each word carries its kind beside it, so the order of these rows is free. Percent has no word,
// because a caller asks for it by passing a number.
constexpr std::array<std::pair<std::string_view, MagKind>, 6> kMagnification{{
    {"default", MagKind::Default},
    {"actual", MagKind::ActualSize},
    {"fit_page", MagKind::FitPage},
    {"fit_width", MagKind::FitWidth},
    {"fit_height", MagKind::FitHeight},
    {"fit_visible", MagKind::FitVisible},
}};
// Indexed by the value of the kind, unlike the table above, so the order must follow the
// enumerators. Percent has no entry and must be dealt with before the lookup, as
// magnification_text does.
constexpr std::array<std::string_view, 6> kMagnificationNames = {"Default",  "ActualSize", "FitPage",
                                                                 "FitWidth", "FitHeight",  "FitVisible"};

// The window and interface flags, with their argument keys.
constexpr std::array<std::pair<std::string_view, bool InitialView::*>, 7> kFlags{{
    {"fit_window", &InitialView::fit_window},
    {"center_window", &InitialView::center_window},
    {"full_screen", &InitialView::full_screen},
    {"display_title", &InitialView::display_title},
    {"hide_menubar", &InitialView::hide_menubar},
    {"hide_toolbar", &InitialView::hide_toolbar},
    {"hide_window_ui", &InitialView::hide_window_ui},
}};

// A string argument that must be one of the names; the index of the match.
template <std::size_t N>
ToolResult<std::optional<std::size_t>> choice(const Args& args, std::string_view key,
                                              const std::array<std::string_view, N>& names) {
  // Absent and null both give an empty optional, which the caller takes as "keep the current
  // value" and not as an error.
  const json::Value* value = args.get(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  const std::string* text = value->as_string();
  if (text == nullptr) return std::unexpected(ToolError::invalid(fmt::format("{} must be a string", key)));
  // The comparison is exact, letter case included: for layout, "single" gives 1 while "Single"
  // falls through to the error below.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == *text) return i;
  return std::unexpected(ToolError::invalid(fmt::format("unknown {} {}", key, platform::quoted(*text))));
}

// "Percent(150.0)": the shortest decimal, always with a fraction.
std::string magnification_text(const Magnification& m) {
  if (m.kind != MagKind::Percent) return std::string(kMagnificationNames[static_cast<std::size_t>(m.kind)]);
  // A percentage of 87.5 has its point already and stays as it is, while one that comes out as
  // "150" gets ".0" added. The finite test keeps that suffix off an infinity or NaN.
  std::string number = platform::shortest_decimal(m.percent);
  if (number.find('.') == std::string::npos && std::isfinite(m.percent)) number += ".0";
  return fmt::format("Percent({})", number);
}

// Builds the report of a view for both outcomes of doc_initial_view, unchanged and edited. The
// stored page index counts from 0 and is reported from 1, and a missing language becomes null
// instead of a missing key.
Value view_value(const InitialView& view) {
  Object out;
  out.insert("navigation", std::string(kNavigationNames[static_cast<std::size_t>(view.navigation)]));
  out.insert("layout", std::string(kLayoutNames[static_cast<std::size_t>(view.layout)]));
  out.insert("magnification", magnification_text(view.magnification));
  out.insert("page", view.page + 1);
  // Walking the same table that the argument loop uses keeps the reported keys equal to the
  // accepted ones.
  for (const auto& [key, field] : kFlags) out.insert(std::string(key), view.*field);
  out.insert("language", view.language ? Value(*view.language) : Value());
  out.insert("binding", std::string(view.right_to_left ? "right" : "left"));
  return out;
}

}  // namespace

// Sets or removes one kind of box on the chosen pages. The geometry follows from which argument is
// present: rect, margins, or neither, which removes the box. The arguments are checked before the
// edit is applied.
ToolResult<Value> Automation::page_set_box(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto chosen = pages_or_all(args);
  if (!chosen) return std::unexpected(chosen.error());

  // CropBox stands when box is absent or null; an unknown name is an error and does not fall back
  // to it.
  organize::boxes::PageBox box = organize::boxes::PageBox::CropBox;
  if (const json::Value* value = args.get("box"); value != nullptr && !value->is_null()) {
    const std::string* text = value->as_string();
    if (text == nullptr) return std::unexpected(ToolError::invalid("box must be a string"));
    auto named = organize::boxes::PageBox::from_name(*text);
    if (!named) return std::unexpected(ToolError::invalid(fmt::format("unknown box {}", platform::quoted(*text))));
    box = *named;
  }
  auto margins = four_numbers(args, "margins");
  if (!margins) return std::unexpected(margins.error());
  auto rect = four_numbers(args, "rect");
  if (!rect) return std::unexpected(rect.error());
  // The outer result says whether an argument could be read, the inner optional whether it was
  // given. Both results were tested above, so this looks at presence alone.
  if (*margins && *rect) return std::unexpected(ToolError::invalid("pass margins or rect, not both"));

  engine::Edit::BoxGeometry geometry;
  if (*rect) {
    // The rectangle is in displayed points and is converted through one page's own mapping, so the
    // result would not carry over to pages with another mapping.
    if (chosen->size() != 1)
      return std::unexpected(ToolError::invalid("rect applies to a single page; use margins for several"));
    const auto& page = (*d)->info.pages.at(chosen->front());
    const auto [ax, ay] = page.view_to_user(static_cast<float>((**rect)[0]), static_cast<float>((**rect)[1]));
    const auto [bx, by] = page.view_to_user(static_cast<float>((**rect)[2]), static_cast<float>((**rect)[3]));
    // The two opposite corners are mapped separately and can change sides on the way, so min and
    // max restore the order: mapped corners (10, 700) and (200, 50) give {10, 50, 200, 700}.
    geometry = {
        engine::Edit::BoxGeometry::Kind::Rect,
        {std::min<double>(ax, bx), std::min<double>(ay, by), std::max<double>(ax, bx), std::max<double>(ay, by)}};
  } else if (*margins) {
    geometry = {engine::Edit::BoxGeometry::Kind::Margins, **margins};
  } else {
    geometry = {engine::Edit::BoxGeometry::Kind::Remove, {}};
  }
  // The page list is moved into the edit here, so the single page test and the conversion that
  // read it have to come earlier.
  auto result = apply(args, engine::Edit::SetPageBox{geometry, std::move(*chosen), static_cast<std::uint8_t>(box)});
  if (!result) return result;
  // The sizes are read from the session after the edit, so they show its effect. They cover the
  // whole document, not just the chosen pages, and the list stays empty if the document is no
  // longer found.
  Array sizes;
  if (const engine::Document* now = session_.get((*d)->id))
    for (const auto& page : now->info.pages)
      sizes.push_back(Array{Value(static_cast<double>(page.width)), Value(static_cast<double>(page.height))});
  result->as_object()->insert("page_sizes", std::move(sizes));
  return result;
}

// Reports the initial view and changes it when arguments ask for that. They are laid over a copy
// of the current view, so a key left out keeps its value, and a bad one returns before anything is
// applied.
ToolResult<Value> Automation::doc_initial_view(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  const InitialView current = (*d)->initial_view();
  InitialView view = current;

  auto navigation = choice(args, "navigation", kNavigationArgs);
  if (!navigation) return std::unexpected(navigation.error());
  if (*navigation) view.navigation = static_cast<Navigation>(**navigation);
  auto layout = choice(args, "layout", kLayoutArgs);
  if (!layout) return std::unexpected(layout.error());
  if (*layout) view.layout = static_cast<Layout>(**layout);

  // Takes a word or a number. A number is held to the range 1 to 6400 and not refused, so 0
  // becomes 1 and 10000 becomes 6400.
  if (const json::Value* value = args.get("magnification"); value != nullptr && !value->is_null()) {
    if (const std::string* text = value->as_string()) {
      auto it = std::find_if(kMagnification.begin(), kMagnification.end(),
                             [&](const auto& entry) { return entry.first == *text; });
      if (it == kMagnification.end())
        return std::unexpected(ToolError::invalid(fmt::format("unknown magnification {}", platform::quoted(*text))));
      view.magnification = Magnification::of(it->second);
    } else if (value->is_number()) {
      view.magnification = Magnification::percentage(std::clamp(*value->as_f64(), 1.0, 6400.0));
    } else {
      return std::unexpected(ToolError::invalid("magnification is a name or a percentage"));
    }
  }

  auto page = args.opt_int("page");
  if (!page) return std::unexpected(page.error());
  // The small values are caught before the cast to unsigned, so they cannot wrap: 5 becomes index
  // 4, while 1, 0 and -3 all give index 0.
  if (*page) view.page = **page < 2 ? 0 : static_cast<std::size_t>(**page - 1);

  for (const auto& [key, field] : kFlags) {
    const json::Value* value = args.get(key);
    if (value == nullptr || value->is_null()) continue;
    auto flag = value->as_bool();
    if (!flag) return std::unexpected(ToolError::invalid(fmt::format("{} must be true or false", key)));
    view.*field = *flag;
  }

  auto language = args.opt_str("language");
  if (!language) return std::unexpected(language.error());
  if (*language) {
    // A language of white space alone clears the setting, whereas an absent one leaves it alone.
    const std::string_view trimmed = platform::trim_white_space(**language);
    view.language = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
  }
  auto binding = args.opt_str("binding");
  if (!binding) return std::unexpected(binding.error());
  if (*binding) {
    if (**binding == "left")
      view.right_to_left = false;
    else if (**binding == "right")
      view.right_to_left = true;
    else
      return std::unexpected(
          ToolError::invalid(fmt::format("binding is left or right, not {}", platform::quoted(**binding))));
  }

  // With no difference the call is a plain read and makes no edit. This also covers arguments that
  // merely repeat the current values.
  if (view == current) return Value(Object{{"initial_view", view_value(view)}});
  // Counted before the edit so that its own messages can be told from older ones: with 3 before
  // and 5 after, entries 3 and 4 become the warnings.
  const std::size_t messages_before = (*d)->js_output.messages.size();
  auto result = apply(args, engine::Edit::SetInitialView{view});
  if (!result) return result;
  // Looked up again by the id saved at the start, so the report comes from the document as it
  // stands after the edit. If it is not found, the requested view is reported instead.
  const engine::Document* now = session_.get(id);
  result->as_object()->insert("initial_view", view_value(now ? now->initial_view() : view));
  // What the edit had to say, such as an opening script it replaced.
  if (now != nullptr && now->js_output.messages.size() > messages_before) {
    // The key is added only when there are new messages, so a caller must not expect an empty
    // list.
    Array warnings;
    for (std::size_t i = messages_before; i < now->js_output.messages.size(); ++i)
      warnings.emplace_back(now->js_output.messages[i]);
    result->as_object()->insert("warnings", std::move(warnings));
  }
  return result;
}

// Swaps the listed pages for pages of another file. The target pages are read first because their
// number decides the default choice of source pages.
ToolResult<Value> Automation::page_replace(const Args& args) {
  auto list = pages(args);
  if (!list) return std::unexpected(list.error());
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = resolve(*text, false);
  if (!path) return std::unexpected(path.error());
  auto pinned = pin_input(*path);
  if (!pinned) return std::unexpected(pinned.error());
  // The file is opened through the pinned path, while a failure is reported under the resolved
  // path.
  auto read = cos::map_file(pinned->path);
  if (!read) return std::unexpected(read_failure(*path, read.error()));
  const cos::SharedBuffer bytes = std::move(*read);
  auto from = args.opt_ints("from_pages");
  if (!from) return std::unexpected(from.error());
  std::vector<std::size_t> source_pages;
  if (*from) {
    auto indexes = one_based(**from);
    if (!indexes) return std::unexpected(indexes.error());
    source_pages = std::move(*indexes);
  } else {
    // Without from_pages the source is taken from its start, one page for each page replaced:
    // replacing three pages, wherever they are, uses source indexes 0, 1 and 2.
    for (std::size_t i = 0; i < list->size(); ++i) source_pages.push_back(i);
  }
  // The page list is moved only now, after its size has served to fill source_pages.
  return apply(
      args, engine::Edit::ReplacePages{std::move(*list), lossy_text(path->filename()), std::move(source_pages), bytes});
}

}  // namespace tavrel::automation
