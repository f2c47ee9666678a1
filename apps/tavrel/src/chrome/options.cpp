// The option surface: the one way the outside world sets the window's state
// by name, shared by the command line ("--name value") and the control
// channel ("ui.set"). Names, value words and error texts are an external
// interface: callers hand the texts on unchanged, so they are not
// translated. A failing option changes nothing.
#include <charconv>
#include <cmath>
#include <limits>

#include "annot/kinds.h"
#include "app/tavrel_app.h"
#include "combine/page/look.h"
#include "comments/comment_author.h"
#include "comments/panel/comment_view.h"
#include "comments/stamps/custom_stamp.h"
#include "comments/tool_choice.h"
#include "engine/catalog.h"
#include "fmt/format.h"
#include "measure/measure_view.h"
#include "platform/excerpt.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/ui_scale.h"

namespace tavrel::desktop {
namespace {

using Result = std::expected<void, std::string>;

// The bare error converts to any `std::expected` with a string error, so the number readers and
// the option handlers share this helper.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// --- Numbers ---

// An unsigned decimal integer, with an optional leading "+" and nothing else.
std::expected<std::uint64_t, std::string> parse_integer(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return fail("invalid digit found in string");
  // Checked beforehand because `from_chars` stops at the first foreign character and still reports
  // success: "12a" would read as 12. After this loop only overflow can fail.
  for (const char c : digits) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The largest accepted value is 18446744073709551615; one more is refused, not wrapped.
  if (error == std::errc::result_out_of_range) return fail("number too large to fit in target type");
  (void)end;
  return value;
}

// Whether a decimal text beyond the range of a double is too large rather
// than too small: the power of ten of its first significant digit plus its
// exponent.
bool beyond_largest(std::string_view text) {
  // Needed because `from_chars` reports the same error for both cases. Only the sign of the final
  // sum counts, so `place` need not be exact: values out of range lie hundreds of powers of ten
  // from 1.
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // An exponent too long even for 64 bits counts as the largest 32-bit one. The sign was taken
    // off before, so "1e-99999999999999999999" still ends up hugely negative.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc{}) {
      exponent = std::numeric_limits<std::int32_t>::max();
    }
    // Capped so that adding `place` below cannot overflow.
    exponent = std::min<std::int64_t>(exponent, std::numeric_limits<std::int32_t>::max());
    if (negative) exponent = -exponent;
  }
  // Without a point, the whole mantissa is the integer part.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  std::int64_t place = static_cast<std::int64_t>(point);
  // `place` starts as the number of digits before the point and drops by one for each leading
  // zero, whichever side of the point it is on.
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.') continue;
    if (mantissa[i] != '0') break;
    --place;
  }
  if (point < mantissa.size() && place <= 0) ++place;
  // "1e400" gives 1 + 400, so too large. "0.001e-400" starts at 1, loses 3 for its zeros, gains 1
  // for the fraction and gives -1 - 400, so too small.
  return place + exponent > 0;
}

// A decimal floating-point number: an optional sign, digits with an optional
// fraction and exponent, or "inf", "infinity" and "nan" in any case; no
// hexadecimal form. Beyond the range of a double it is infinite (or zero).
std::expected<double, std::string> parse_number(std::string_view text) {
  if (text.empty()) return fail("cannot parse float from empty string");
  std::string_view body = text;
  // The sign is handled here because `from_chars` does not accept "+". It does accept "-", which
  // is why a second sign is refused below: "+-5" would otherwise read as -5.
  const bool negative = body.front() == '-';
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  // The library's reader takes "nan(…)", which is no number here.
  if (body.empty() || body.front() == '+' || body.front() == '-' || body.find('(') != std::string_view::npos) {
    return fail("invalid float literal");
  }
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // The whole text must have been read, so "12pt" fails, and so does "0x10", where reading stops
  // at the "x". The test can come before the range error because the end is set past the number in
  // that case too.
  if (end != body.data() + body.size()) return fail("invalid float literal");
  // `from_chars` leaves `value` untouched here, so it is chosen by hand: "1e400" becomes infinity
  // and "1e-400" zero, both as successes. Callers that need a finite number must test for it.
  if (error == std::errc::result_out_of_range) {
    value = beyond_largest(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc{}) {
    return fail("invalid float literal");
  }
  return negative ? -value : value;
}

// A percentage: every "%" at its end dropped, the number divided by 100.
std::expected<double, std::string> parse_percentage(std::string_view text) {
  while (text.ends_with('%')) text.remove_suffix(1);
  // "150%%" gives 1.5. A lone "%" leaves nothing and fails with the empty-string error, and "150
  // %" fails because the space stays in the number.
  auto number = parse_number(text);
  if (number) *number /= 100;
  return number;
}

// A factor from a percentage, accepted from `low` to `high`.
std::expected<double, std::string> percentage_within(std::string_view text, double low, double high,
                                                     std::string_view range_error) {
  // Text that is no number keeps its own error; `range_error` is only for numbers outside the
  // limits.
  auto factor = parse_percentage(text);
  if (!factor) return factor;
  // The finite test is needed for NaN, which passes both comparisons. The limits are factors, not
  // percentages, and both ends are accepted.
  if (!std::isfinite(*factor) || *factor < low || *factor > high) return fail(std::string(range_error));
  return factor;
}

// --- The active view ---

DocView& view_of(TavrelApp& app) { return app.tabs[*app.active]; }

// --- Canvas tools of `quick` ---

// The standard stamp named so in any ASCII case, without the private prefix.
std::optional<annot::StampKind> stamp_named(std::string_view name) {
  // The prefix is taken off the stamp's own name, so callers give the short name, which is also
  // what `quick_tool_text` writes.
  for (const annot::StampKind kind : annot::StampKind::all()) {
    std::string_view own = kind.name();
    if (own.starts_with("LV")) own.remove_prefix(2);
    if (platform::ascii_equal_ignoring_case(own, name)) return kind;
  }
  return std::nullopt;
}

// The counterpart of `quick_tool_text`: a word added to one belongs in the other. A success may
// also change `app.comment_prefs`, so this is not a pure parser.
std::expected<CanvasTool, std::string> quick_tool(TavrelApp& app, std::string_view value) {
  using Kind = CanvasTool::Kind;
  const auto unknown = [&] { return fail(fmt::format("unknown tool {}", platform::excerpt(value))); };
  const auto plain = [](Kind kind) { return CanvasTool{kind, 0}; };
  if (value == "select") return plain(Kind::Select);
  if (value == "redact") return plain(Kind::Redact);
  // Once a prefix matches, its branch settles the result. A misspelt "measure-" word is reported
  // as unknown and never tried as a comment tool.
  if (value.starts_with("measure-")) {
    if (const auto tool = measure_ui::Tool::from_name(value.substr(8))) return tool->canvas_tool();
    return unknown();
  }
  if (value == "hand") return plain(Kind::Hand);
  if (value == "crop") return plain(Kind::Crop);
  if (value == "link") return plain(Kind::Link);
  // Signing and certifying are one kind told apart by the choice, 0 or 1; `quick_tool_text` reads
  // it back.
  if (value == "sign") return CanvasTool{Kind::Sign, 0};
  if (value == "certify") return CanvasTool{Kind::Sign, 1};
  if (value == "add-text") return plain(Kind::AddText);
  if (value == "snapshot") return plain(Kind::Snapshot);
  if (value == "edit-text") return plain(Kind::EditText);
  if (value == "marquee-zoom") return plain(Kind::MarqueeZoom);
  if (value == "column-select") return plain(Kind::ColumnSelect);
  if (value == "enhance-camera") return plain(Kind::Straighten);
  if (value.starts_with("custom-stamp-")) {
    const auto n = parse_integer(value.substr(13));
    if (!n) return fail(fmt::format("bad stamp {}", platform::excerpt(value)));
    // The number counts from 0: with three custom stamps, "custom-stamp-2" is the last and
    // "custom-stamp-3" is refused.
    if (*n >= app.custom_stamps.size())
      return fail(fmt::format("there are {} custom stamps", app.custom_stamps.size()));
    return CanvasTool{Kind::CustomStamp, static_cast<std::uint32_t>(*n)};
  }
  if (value.starts_with("stamp-")) {
    // `quick_tool_text` uses this value as an index into `StampKind::all()`, so the two must
    // agree.
    if (const auto kind = stamp_named(value.substr(6))) return CanvasTool{Kind::Stamp, kind->value()};
    return fail(fmt::format("unknown stamp {}", platform::excerpt(value)));
  }
  if (value.starts_with("field-")) {
    // The choice is a position in `kFieldTools`, the table `quick_tool_text` takes the name from.
    // The fill tools work the same way with `kFillTools`.
    if (const auto i = tool_choice(kFieldTools, value.substr(6))) return CanvasTool{Kind::FormField, *i};
    return unknown();
  }
  if (value.starts_with("fill-")) {
    if (const auto i = tool_choice(kFillTools, value.substr(5))) return CanvasTool{Kind::FillSign, *i};
    return unknown();
  }
  // Whatever is left is tried as a comment command, with "comment." put in front.
  const auto choice = comments::choice_of_command("comment." + std::string(value));
  if (!choice) return unknown();
  // Runs only after the lookup has succeeded, so an unknown word leaves the preferences as they
  // were.
  comments::remember_choice(app.comment_prefs, *choice);
  return CanvasTool{Kind::Comment, *choice};
}

}  // namespace

// Writes a tool as the word `quick_tool` reads. Choices outside a name table must not be used as
// an index, so they yield the bare prefix.
std::string quick_tool_text(const CanvasTool& tool) {
  using Kind = CanvasTool::Kind;
  // A prefix goes as often as it repeats.
  const auto without = [](std::string_view text, std::string_view prefix) {
    while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return std::string(text);
  };
  const auto named = [&](std::span<const std::string_view> names, std::string_view prefix) {
    // With two names in the table, choice 1 gives the prefix and the second name, while choice 2
    // gives only the prefix, such as "fill-".
    return tool.choice < names.size() ? fmt::format("{}{}", prefix, names[tool.choice]) : std::string(prefix);
  };
  switch (tool.kind) {
    case Kind::Select: return "select";
    case Kind::Hand: return "hand";
    case Kind::Comment: return without(comments::command_of_choice(tool.choice), "comment.");
    case Kind::Measure: return named(measure_ui::kMeasureTools, "measure-");
    case Kind::Crop: return "crop";
    case Kind::Straighten: return "enhance-camera";
    case Kind::FillSign: return named(kFillTools, "fill-");
    case Kind::FormField: return named(kFieldTools, "field-");
    case Kind::Redact: return "redact";
    case Kind::AddText: return "add-text";
    case Kind::EditText: return "edit-text";
    case Kind::Stamp: {
      // Tested before `all()` is indexed below.
      if (tool.choice >= annot::StampKind::kCount) return "stamp-";
      return "stamp-" + platform::ascii_lowercase(without(annot::StampKind::all()[tool.choice].name(), "LV"));
    }
    case Kind::CustomStamp: return fmt::format("custom-stamp-{}", tool.choice);
    case Kind::Link: return "link";
    // Any choice other than 1 reads as plain signing.
    case Kind::Sign: return tool.choice == 1 ? "certify" : "sign";
    case Kind::MarqueeZoom: return "marquee-zoom";
    case Kind::Snapshot: return "snapshot";
    case Kind::ColumnSelect: return "column-select";
  }
  // Reached only for a kind value that no case names.
  return "select";
}

namespace {

// --- Dialogs of `dialog` ---

void open_dialog(TavrelApp& app, std::string_view name) {
  using Kind = Dialog::Kind;
  struct Named {
    std::string_view name;
    Dialog dialog;
  };
  using engine::commands::MarkKind;
  // Built on the first call and kept. The chosen entry is copied into the app, so changes to an
  // open dialog do not reach the table.
  static const Named kDialogs[] = {
      {"properties", Dialog::properties(PropertiesTab::Description)},
      {"security", Dialog::properties(PropertiesTab::Security)},
      {"fonts", Dialog::properties(PropertiesTab::Fonts)},
      {"advanced", Dialog::properties(PropertiesTab::Advanced)},
      {"split", {Kind::Split}},
      {"shortcuts", {Kind::Shortcuts}},
      {"protect", {Kind::Protect}},
      {"page-boxes", {Kind::PageBoxes}},
      {"number-pages", {Kind::NumberPages}},
      {"header-footer", Dialog::marks(MarkKind::HeaderFooter)},
      {"watermark", Dialog::marks(MarkKind::Watermark)},
      {"background", Dialog::marks(MarkKind::Background)},
      {"export-image", Dialog::export_of(ExportKind::Image)},
      {"export-text", Dialog::export_of(ExportKind::Text)},
      {"export-all-images", Dialog::export_of(ExportKind::AllImages)},
      {"signature", {Kind::Signature}},
      {"sign", {Kind::Sign}},
      {"certify", {Kind::Sign}},
      {"optimize", {Kind::Optimize}},
      {"recognize-text", {Kind::RecognizeText}},
      {"js-console", {Kind::JsConsole}},
      {"document-js", {Kind::DocumentJs}},
      {"preferences", {Kind::Preferences}},
      {"compare-files", {Kind::CompareFiles}},
      {"action-wizard", {Kind::ActionWizard}},
      {"accessibility-options", {Kind::AccessibilityOptions}},
      {"pdfa", {Kind::PdfA}},
  };
  // Handled before the lookup, where a name that is not in the table would open the About dialog.
  if (name == "none") {
    app.dialog.reset();
    return;
  }
  // The fallback for every unknown name, which is why `dialog` has no error text.
  Dialog chosen{Kind::About};
  for (const Named& entry : kDialogs) {
    if (entry.name == name) chosen = entry.dialog;
  }
  // The command runs before `app.dialog` is assigned at the end, so the dialog chosen here is the
  // one that stays.
  if (name == "number-pages") (void)app.execute("page.number");
  // Both names open the same dialog; what differs is the certify flag in the queued request.
  // `view_of` needs an active document, so without one page 0 is used.
  if (name == "sign" || name == "certify") {
    const std::size_t page = app.active_doc() ? view_of(app).page : 0;
    app.start_signing(page, std::nullopt, std::nullopt, name == "certify", 2);
  }
  app.dialog = chosen;
}

// --- The keys ---

std::string language_choices() {
  // Used in the error text of `language`. It is built from the language table, so a new language
  // appears there by itself.
  std::string out = "auto";
  for (const ui::i18n::LangInfo& lang : ui::i18n::LANGUAGES) {
    out += ", ";
    out += lang.code;
  }
  return out;
}

using Apply = Result (*)(TavrelApp&, std::string_view);

// One option. `apply` is a plain function pointer, so a handler cannot capture anything and works
// only on the app it is given. It must check its value before it writes to the app, because a
// failing option may change nothing.
struct OptionRow {
  std::string_view key;
  // Refused without an active document, whatever the value.
  bool needs_document;
  Apply apply;
};

// In the order the keys are tested: by length, then as listed.
const OptionRow kOptions[] = {
    {"mode", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       // An unknown word selects All tools instead of failing; `default-mode` is the strict one.
       const Mode mode = Mode::parse(value).value_or(Mode::AllTools);
       app.requested_mode = mode;
       // Assigned directly, without `select_mode` or `settle_read_mode`, so the left panel and the
       // inspector stay as they are.
       app.mode = mode;
       return {};
     }},
    {"tool", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       // The value must be the id of a catalogue group; it is checked before the panel is touched.
       if (engine::catalog::group(value) == nullptr)
         return fail(fmt::format("unknown tool {}", platform::excerpt(value)));
       app.selected_tool = LeftPanel{std::string(value)};
       app.reveal_tools();
       return {};
     }},
    {"left", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       // Every word except "closed" opens the panel.
       app.docking_left_open = value != "closed";
       if (app.docking_left_open) app.reveals.push_back(Panel::tools);
       return {};
     }},
    {"home", false,
     [](TavrelApp& app, std::string_view) -> Result {
       // The value is ignored. The tabs stay open; none of them is active any more.
       app.active.reset();
       return {};
     }},
    {"page", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto page = parse_integer(value);
       if (!page) return fail(page.error());
       // Pages count from 1 outside and from 0 inside: "5" goes to index 4. Zero is raised to 1
       // first, since the unsigned subtraction would otherwise wrap to a huge page.
       view_of(app).go_to_page(std::max<std::uint64_t>(*page, 1) - 1);
       return {};
     }},
    {"zoom", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto factor = parse_percentage(value);
       if (!factor) return fail(factor.error());
       // Tested before the clamp, which would pass NaN through and turn infinity into the largest
       // zoom. Finite values out of range are moved to the nearest limit, unlike in `grid-zoom`,
       // which refuses them.
       if (!std::isfinite(*factor)) return fail("zoom must be a finite percentage");
       view_of(app).set_zoom(static_cast<float>(std::clamp<double>(*factor, kMinZoom, kMaxZoom)));
       return {};
     }},
    {"find", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       DocView& view = view_of(app);
       // An existing search is kept and only its query replaced. The query has to be set before
       // `rerun_find` uses it.
       if (!view.find) view.find.emplace();
       view.find->query = std::string(value);
       view.rerun_find();
       return {};
     }},
    {"theme", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto preference = value == "light"    ? std::optional(ui::ThemePreference::Light)
                               : value == "dark"   ? std::optional(ui::ThemePreference::Dark)
                               : value == "system" ? std::optional(ui::ThemePreference::System)
                                                   : std::nullopt;
       if (!preference) return fail("theme must be light, dark, or system");
       app.set_theme_preference(*preference);
       return {};
     }},
    {"panel", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       if (value == "none") {
         // Clears the page directly, so `comments_panel_closed` is not set as it is when
         // `choose_right_panel` closes the Comments page.
         app.right_panel.reset();
         return {};
       }
       // The saved names, capitalised.
       std::optional<RightPanel> page;
       // Only a lower-case first letter is accepted: "comments" is looked up as "Comments", while
       // "Comments" itself is refused. The empty test protects `front()`.
       if (!value.empty() && value.front() >= 'a' && value.front() <= 'z') {
         std::string name(value);
         name.front() = static_cast<char>(name.front() - 'a' + 'A');
         page = right_panel_from_name(name);
       }
       if (!page) return fail(fmt::format("unknown panel {}", platform::excerpt(value)));
       app.right_panel = page;
       app.reveals.push_back(Panel::inspector);
       return {};
     }},
    {"tools", false, [](TavrelApp&, std::string_view) -> Result { return {}; }},
    {"cover", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       DocView& view = view_of(app);
       if (value != "on" && value != "off") return fail("cover must be on or off");
       const bool on = value == "on";
       // Only turning the cover on depends on the two-page view; "off" is accepted in every
       // layout.
       if (on && view.layout != PageLayout::TwoUp) {
         return fail("switch to two-page view first to show the cover page");
       }
       // Returning here keeps the scroll position when nothing changes; a real change moves the
       // pages, so the view scrolls back to the current one.
       if (view.two_up_cover == on) return {};
       view.two_up_cover = on;
       view.scroll_to_current();
       return {};
     }},
    {"layer", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       // Split at the last "=", so a layer's name may contain one: "A=B=off" hides the layer
       // "A=B".
       const std::size_t split = value.rfind('=');
       if (split == std::string_view::npos) return fail("expected NAME=on|off");
       // Tested here and not through `needs_document`, so a value without "=" is reported first
       // even when no document is open.
       const std::optional<engine::DocId> doc = app.active_doc();
       if (!doc) return fail("`layer` needs an open document");
       const std::string_view name = value.substr(0, split);
       const engine::Document* document = app.session.get(*doc);
       const auto& layers = document->info.layers;
       // If several layers share the name, the first one is switched.
       const auto found = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.name == name; });
       if (found == layers.end()) return fail(fmt::format("no layer named {}", platform::excerpt(name)));
       // Every word except "off" shows the layer.
       const bool visible = value.substr(split + 1) != "off";
       // The drawn content is discarded only when the session answers true.
       if (app.session.set_layer_visible(*doc, static_cast<std::size_t>(found - layers.begin()), visible)) {
         view_of(app).invalidate_content();
       }
       return {};
     }},
    {"quick", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       auto tool = quick_tool(app, value);
       // A failed lookup leaves the current canvas tool in place.
       if (!tool) return fail(tool.error());
       app.canvas_tool = *tool;
       return {};
     }},
    {"dialog", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       open_dialog(app, value);
       return {};
     }},
    {"layout", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto layout = PageLayout::try_parse(value);
       if (!layout) return fail("layout must be continuous, single or two-up");
       DocView& view = view_of(app);
       // Setting the same layout again must not scroll the view.
       if (view.layout == *layout) return {};
       view.layout = *layout;
       view.scroll_to_current();
       return {};
     }},
    {"rotate", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto degrees = parse_integer(value);
       // Any multiple of 90 up to 65535 is accepted and reduced to one turn: 450 becomes 90 and
       // 360 becomes 0. "-90" fails because `parse_integer` takes no minus sign.
       if (!degrees || *degrees > 65535 || *degrees % 90 != 0) return fail("rotate: 0, 90, 180 or 270");
       view_of(app).rotation = static_cast<std::uint16_t>(*degrees % 360);
       return {};
     }},
    {"fields", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       view_of(app).highlight_fields = value != "off";
       return {};
     }},
    {"select", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       // All numbers are read before `select_pages` is called, so one bad piece leaves the
       // selection unchanged.
       std::vector<std::size_t> pages;
       std::size_t start = 0;
       while (true) {
         // Without a further comma the piece runs to the end of the text, which also ends the loop
         // below.
         const std::size_t comma = std::min(value.find(',', start), value.size());
         // Spaces around a number are allowed: "1, 3" gives 1 and 3. An empty piece is an error,
         // so an empty value and a trailing comma both fail.
         const auto page = parse_integer(platform::trim_white_space(value.substr(start, comma - start)));
         if (!page || *page > std::numeric_limits<std::size_t>::max()) {
           return fail("select: comma-separated page numbers");
         }
         // The numbers are passed on as typed, without the step to a zero-based index that `page`
         // makes.
         pages.push_back(static_cast<std::size_t>(*page));
         if (comma == value.size()) break;
         start = comma + 1;
       }
       view_of(app).select_pages(pages);
       return {};
     }},
    {"notice", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       // The stored flag is the reverse of the option: "off" hides the notices, every other word
       // shows them.
       view_of(app).notices_hidden = value == "off";
       return {};
     }},
    {"author", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       app.comment_author() = comments::author_name(value);
       return {};
     }},
    {"palette", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       app.palette_open = true;
       // The query is replaced even when the palette was already open; an empty value clears it.
       app.palette_query = std::string(value);
       return {};
     }},
    {"comment", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       const std::size_t colon = value.find(':');
       if (colon == std::string_view::npos) return fail("comment: PAGE:INDEX");
       const auto page = parse_integer(platform::trim_white_space(value.substr(0, colon)));
       const auto index = parse_integer(platform::trim_white_space(value.substr(colon + 1)));
       if (!page || !index) return fail("comment: PAGE:INDEX");
       DocView& view = view_of(app);
       // Both numbers count from 1, with 0 taken as 1, so "3:2" selects index 1 on page index 2.
       view.comments->selected = CommentRef{static_cast<std::size_t>(std::max<std::uint64_t>(*page, 1) - 1),
                                            static_cast<std::size_t>(std::max<std::uint64_t>(*index, 1) - 1)};
       view.comments->scroll_to_selected = true;
       return {};
     }},
    {"language", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto language = ui::i18n::normalize_pref(value);
       if (!language) return fail("language must be one of " + language_choices());
       // The normalised code is stored, not the text as it was given.
       app.language = std::string(*language);
       return {};
     }},
    {"organize", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       view_of(app).organize = value != "off";
       return {};
     }},
    {"ui-scale", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       auto scale = ui::ui_scale::parse(value);
       if (!scale) return fail(std::move(scale.error()));
       app.ui_scale = *scale;
       return {};
     }},
    {"grid-zoom", true,
     [](TavrelApp& app, std::string_view value) -> Result {
       // The limits are factors: "75" and "75%" both give 0.75, while "40" is refused rather than
       // raised to 50.
       const auto zoom = percentage_within(value, 0.5, 3.0, "grid-zoom must be between 50 and 300");
       if (!zoom) return fail(zoom.error());
       view_of(app).grid_zoom = static_cast<float>(*zoom);
       return {};
     }},
    {"date-format", false,
     [](TavrelApp& app, std::string_view value) -> Result { return app.session.set_date_format(value); }},
    {"scroll_speed", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       // Upper and lower case are treated alike here, so "Fast" works; `theme` compares its words
       // exactly.
       const std::string word = platform::ascii_lowercase(value);
       const auto speed = word == "slow"     ? std::optional(ui::ScrollSpeed::Slow)
                          : word == "normal" ? std::optional(ui::ScrollSpeed::Normal)
                          : word == "fast"   ? std::optional(ui::ScrollSpeed::Fast)
                                             : std::nullopt;
       if (!speed) return fail("scroll_speed must be slow, normal, or fast");
       app.scroll_speed = *speed;
       return {};
     }},
    {"default-mode", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto mode = Mode::parse(value);
       // A misspelt word is an error here, where `mode` would fall back to All tools.
       if (!mode) return fail("default-mode must be all, read, edit, convert or sign");
       app.default_mode = *mode;
       return {};
     }},
    {"default-zoom", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       // `with_zoom` hands back a changed set of defaults or nothing, so the current ones are
       // replaced only when the value was understood.
       const auto defaults = app.view_defaults.with_zoom(value);
       if (!defaults) return fail("default-zoom must be fit-width, fit-page or a percentage from 8 to 6400");
       app.view_defaults = *defaults;
       return {};
     }},
    {"combine-view", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       if (value != "grid" && value != "list") return fail("combine-view must be grid or list");
       // The view is stored as a number: 0 for the grid, 1 for the list.
       app.combine_look->view = value == "grid" ? 0 : 1;
       return {};
     }},
    {"combine-zoom", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto zoom = percentage_within(value, 0.6, 2.0, "combine-zoom must be between 60 and 200");
       if (!zoom) return fail(zoom.error());
       app.combine_look->zoom = static_cast<float>(*zoom);
       return {};
     }},
    {"date-language", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       // "auto" is passed on as no language at all. The session's own result, with its error text,
       // is returned unchanged.
       return app.session.set_date_language(value == "auto" ? std::nullopt : std::optional(value));
     }},
    {"default-layout", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       const auto layout = PageLayout::try_parse(value);
       if (!layout) return fail("default-layout must be continuous, single or two-up");
       // Only the layout is replaced; the default zoom set by `default-zoom` stays.
       app.view_defaults.layout = *layout;
       return {};
     }},
    {"flatten-fill-sign", false,
     [](TavrelApp& app, std::string_view value) -> Result {
       if (value != "true" && value != "false") return fail("flatten-fill-sign must be true or false");
       app.flatten_fill_sign = value == "true";
       return {};
     }},
};

}  // namespace

// Walks the table to the row with exactly this key and returns what its handler returns. Both the
// command line and the control channel depend on the error texts passing through unchanged.
std::expected<void, std::string> TavrelApp::set_option(std::string_view key, std::string_view value) {
  for (const OptionRow& row : kOptions) {
    if (row.key != key) continue;
    // Must come before `apply`: the handlers of these rows call `view_of`, which uses the active
    // tab without testing that there is one. A bad value without a document therefore reports the
    // missing document, not the value.
    if (row.needs_document && !active_doc())
      return fail(fmt::format("`{}` needs an open document", platform::excerpt(key)));
    return row.apply(*this, value);
  }
  return fail(fmt::format("unknown option {}", platform::excerpt(key)));
}

}  // namespace tavrel::desktop
