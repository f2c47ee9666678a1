// The page-marks dialog's forms: each edits the draft in place and checks
// nothing beyond the ranges of its fields; the dialog decides whether OK
// may be pressed and builds the edit.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "marks/marks_dialog.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::marks_ui {
namespace {

namespace i18n = ui::i18n;

// The draft keeps the chosen format as an index into this list, so the order matters. Each entry
// has exactly two brackets at either end, which bare() cuts off by count: "<<1 of n>>" has 10
// characters and shows as the 6 of "1 of n".
constexpr std::array<std::string_view, 5> kNumberTokens{"<<1>>", "<<1 of n>>", "<<1/n>>", "<<Page 1>>",
                                                        "<<Page 1 of n>>"};
constexpr std::array<std::string_view, 6> kDateTokens{"<<m/d/yyyy>>",   "<<mm/dd/yyyy>>", "<<d/m/yyyy>>",
                                                      "<<yyyy-mm-dd>>", "<<m/d/yy>>",     "<<mmmm d, yyyy>>"};

// A token as its list shows it: without the angle brackets.
std::string_view bare(std::string_view token) { return token.substr(2, token.size() - 4); }

// A list of tokens on `index`, then the button that appends the chosen one
// to the box that last had the focus.
template <std::size_t N>
void token_picker(ui::Ui& row, std::string_view id, std::string_view label, std::string_view button,
                  const std::array<std::string_view, N>& tokens, std::size_t& index, std::string& box) {
  // Written back to the draft, not just used for display: with five tokens a stored 9 becomes 4.
  // The list must not be empty, as N - 1 would wrap around.
  index = std::min(index, N - 1);
  row.combo(id, label, bare(tokens[index]), [&](ui::Ui& list) {
    for (std::size_t i = 0; i < N; ++i) {
      if (list.selectable(i == index, bare(tokens[i])).clicked) {
        index = i;
        list.close_popup();
      }
    }
  });
  // The token goes in with its brackets, at the end of the text and with no space added.
  if (row.button(button).clicked) box += tokens[index];
}

// A number field whose value is written back only when it changed, so a
// value the user never touched keeps its exact form.
void field(ui::Ui& row, double& value, double lo, double hi, std::string_view suffix, std::string_view label,
           float width = 64) {
  double shown = value;
  if (row.number_field(shown, lo, hi, suffix, label, width).changed) value = shown;
}

// Unlike field(), it shows an out-of-range value clamped but leaves the stored one alone until the
// user edits it: with a lower bound of 1, a stored 0 shows as 1 and stays 0.
void whole(ui::Ui& row, std::size_t& value, std::size_t lo, std::size_t hi, std::string_view label) {
  double shown = static_cast<double>(std::clamp(value, lo, hi));
  // Rounded first because the cast alone would cut 2.6 down to 2; clamped because a negative
  // double has no valid conversion to an unsigned type.
  if (row.number_field(shown, static_cast<double>(lo), static_cast<double>(hi), "", label, 64).changed)
    value = static_cast<std::size_t>(std::clamp(std::round(shown), static_cast<double>(lo), static_cast<double>(hi)));
}

// A slider on a fraction shown as a percentage from `lo` to `hi`, then the
// percentage; a click or a drag sets it, as do the arrow keys (1 each) and
// a value asked for by assistive technology.
void percent(ui::Ui& row, double& fraction, double lo, double hi, std::string_view label) {
  ui::Context& ctx = row.ctx();
  const ui::Id id = row.make_id(label).with("slider");
  const ui::Rect rect = row.allocate_exact_size({140, 18});
  const ui::Response r = row.interact(rect, id, ui::Sense{true, true, true});
  // The fraction is scaled for display, 0.25 to 25, and clamped only in this copy.
  const double shown = std::clamp(fraction * 100, lo, hi);
  // Stays empty while nothing asks for a change. The sources below run in order and the later one
  // wins within a frame: assistive technology, then the pointer, then the arrow keys.
  std::optional<double> wanted;
  if (r.enabled) {
    for (const ui::event::AccessRequest& request :
         ctx.input_mut().consume_access_requests(id.value, ui::AccessAction::SetValue)) {
      if (request.value && std::isfinite(*request.value)) wanted = *request.value;
    }
    // The width test guards the division. On the 140-wide track with a range of 5 to 100, a
    // pointer 70 from the left gives 5 + 0.5 * 95 = 52.5, rounded to 53.
    if ((r.dragged || r.clicked) && ctx.input().pointer_pos && rect.width() > 0)
      wanted =
          std::round(lo + std::clamp((ctx.input().pointer_pos->x - rect.min.x) / rect.width(), 0.0f, 1.0f) * (hi - lo));
    // Keys are consumed only with the focus, so other widgets still get theirs. A step starts from
    // the rounded percentage, so 12.4 goes to 13 or 11, and several presses in one frame count as
    // one.
    if (r.has_focus) {
      if (ctx.input_mut().consume_key_any(ui::Key::ArrowRight) > 0) wanted = std::round(shown) + 1;
      if (ctx.input_mut().consume_key_any(ui::Key::ArrowLeft) > 0) wanted = std::round(shown) - 1;
    }
  }
  // Comparing after the clamp avoids needless writes: at 100 the right arrow asks for 101, which
  // clamps back to 100, and the fraction keeps its exact value.
  if (wanted && std::clamp(*wanted, lo, hi) != shown) fraction = std::clamp(*wanted, lo, hi) / 100;
  // Worked out again from the fraction so that the knob, the text and the accessible value show
  // this frame's change.
  const double value = std::clamp(fraction * 100, lo, hi);
  const ui::Tokens colours = ui::Tokens::get(ctx);
  ui::Painter p = row.painter();
  const float mid = rect.center().y;
  // `hi` must be greater than `lo`, or this divides by zero. With 5 to 100, a value of 52.5 puts
  // the knob at half the track.
  const float knob = rect.min.x + static_cast<float>((value - lo) / (hi - lo)) * rect.width();
  const ui::Color32 fill = r.enabled ? colours.accent : colours.text_faint;
  p.rect_filled({{rect.min.x, mid - 2}, {rect.max.x, mid + 2}}, ui::CornerRadius::same(2), colours.border);
  p.rect_filled({{rect.min.x, mid - 2}, {knob, mid + 2}}, ui::CornerRadius::same(2), fill);
  p.circle_filled({knob, mid}, 6, fill);
  // At most two decimals are shown: a fraction of 0.33333 reads as 33.33%, though the stored value
  // isn't rounded.
  const std::string text = platform::plain_number(std::round(value * 100) / 100) + "%";
  ui::AccessNode& node = ctx.access_node(id, ui::Role::Slider);
  node.label = std::string(label);
  node.value = text;
  // Reported in percent, the unit of the two bounds and of the SetValue requests read above, not
  // as the stored fraction.
  node.numeric_value = value;
  node.min_value = lo;
  node.max_value = hi;
  node.bounds = rect;
  node.disabled = !r.enabled;
  // Offered only while enabled, to match the request loop above, which doesn't run for a disabled
  // slider.
  if (r.enabled) node.actions = {ui::AccessAction::SetValue, ui::AccessAction::Focus};
  row.label(text);
}

ui::Color32 opaque(const engine::Rgb& c) {
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return ui::Color32::rgb(byte(c[0]), byte(c[1]), byte(c[2]));
}

// A swatch of the colour that opens its red, green and blue fields (0 to
// 255); the colour changes only when one of them does.
void colour_button(ui::Ui& row, engine::Rgb& colour, std::string_view label) {
  const ui::Rect rect = row.allocate_exact_size({28, 20});
  const ui::Id id = row.make_id(label);
  const ui::Response r = row.interact(rect, id, ui::Sense::clickable());
  ui::Painter p = row.painter();
  p.rect_filled(rect, ui::CornerRadius::same(3), opaque(colour));
  p.rect_stroke_inside(rect, ui::CornerRadius::same(3), 1, ui::Color32::rgb(0xa0, 0xa0, 0xa0));
  ui::AccessNode& node = row.ctx().access_node(r.id, ui::Role::Button);
  node.label = std::string(label);
  node.bounds = rect;
  node.disabled = !r.enabled;
  if (r.enabled) node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  row.menu_below(r, [&](ui::Ui& menu) {
    const std::array<std::string_view, 3> parts{i18n::t("Red"), i18n::t("Green"), i18n::t("Blue")};
    for (std::size_t i = 0; i < 3; ++i) {
      menu.horizontal([&](ui::Ui& line) {
        line.label(parts[i]);
        double shown = std::round(std::clamp(colour[i], 0.0, 1.0) * 255);
        // Writes only the edited channel, back as a fraction: 128 is stored as 128 / 255, about
        // 0.502. The other two keep their exact fractions even where the rounded number shown
        // differs slightly.
        if (line.number_field(shown, 0, 255, "", parts[i], 56).changed) colour[i] = shown / 255;
      });
    }
  });
}

void opacity_row(ui::Ui& ui, double& opacity) {
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Opacity"));
    percent(row, opacity, 0, 100, i18n::t("Opacity"));
  });
}

}  // namespace

// The order of drawing matters: the six text boxes update active_box, and the token pickers below
// them then append to that box, so the pickers have to come last.
void header_footer_form(ui::Ui& ui, MarksDraft& d) {
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Font: Helvetica"));
    row.label(i18n::t("Size"));
    field(row, d.size, 4, 72, "", i18n::t("Size"), 48);
    if (row.checkbox(d.underline, i18n::t("Underline")).clicked) d.underline = !d.underline;
    colour_button(row, d.color, i18n::t("Text colour"));
    row.add_space(16);
    row.label(i18n::t("Margins (in)"));
    // The order is that of d.margins: 0 top, 1 bottom, 2 left, 3 right. preview_of reads the
    // margins by the same indexes.
    const std::array<std::string_view, 4> names{i18n::t("Top"), i18n::t("Bottom"), i18n::t("Left"), i18n::t("Right")};
    for (std::size_t i = 0; i < 4; ++i) {
      row.label(names[i]);
      // Shown in inches to two decimals; written back only when changed,
      // so an untouched margin keeps its exact points.
      double inches = std::round(d.margins[i] / 72 * 100) / 100;
      // Margins are stored in points, 72 to the inch: 0.75 typed here is stored as 54.
      if (row.number_field(inches, 0, 10, "", names[i], 44).changed) d.margins[i] = inches * 72;
    }
  });
  ui.add_space(8);
  // The order is that of d.texts: 0 to 2 are the header's left, centre and right, 3 to 5 the
  // footer's. preview_of takes the column from i % 3 and the half from i < 3.
  const std::array<std::string_view, 6> boxes{i18n::t("Left Header Text"),   i18n::t("Center Header Text"),
                                              i18n::t("Right Header Text"),  i18n::t("Left Footer Text"),
                                              i18n::t("Center Footer Text"), i18n::t("Right Footer Text")};
  // Made outside the two rows and extended by the box's index, so all six boxes get distinct ids
  // from one base.
  const ui::Id grid = ui.make_id("hf-boxes");
  for (std::size_t half = 0; half < 2; ++half) {
    ui.horizontal([&](ui::Ui& row) {
      for (std::size_t i = half * 3; i < half * 3 + 3; ++i) {
        const float width = row.ctx().text_width(row.ctx().style().text_style(ui::TextStyle::Body), boxes[i]);
        row.label(boxes[i]);
        // Pads each label to the 220 width of the box beneath plus the gap of 10, so the next
        // label starts over its own box. A label 90 wide gets 140 more; one wider than 220 still
        // gets the 10.
        if (i % 3 != 2) row.allocate_exact_size({std::max(0.0f, 220 - width) + 10, 1});
      }
    });
    ui.add_space(4);
    ui.horizontal([&](ui::Ui& row) {
      for (std::size_t i = half * 3; i < half * 3 + 3; ++i) {
        const ui::Response r = row.text_area(grid.with(i), d.texts[i], boxes[i], {220, 40}, false);
        // Nothing clears this when the focus leaves, so a click on an insert button still finds
        // the box the user was typing in.
        if (r.gained_focus || r.has_focus) d.active_box = i;
        if (i % 3 != 2) row.add_space(10);
      }
    });
    ui.add_space(4);
  }
  // active_box indexes d.texts just below, so a stale value has to be pulled into 0 to 5 first.
  d.active_box = std::min<std::size_t>(d.active_box, 5);
  ui.horizontal([&](ui::Ui& row) {
    token_picker(row, "hf-number-token", i18n::t("Page number format"), i18n::t("Insert Page Number"), kNumberTokens,
                 d.number_format, d.texts[d.active_box]);
    row.add_space(12);
    token_picker(row, "hf-date-token", i18n::t("Date format"), i18n::t("Insert Date"), kDateTokens, d.date_format,
                 d.texts[d.active_box]);
    row.add_space(12);
    row.label(i18n::t("Start page number"));
    double start = d.start;
    // Rounded and clamped while still a double, so the cast to 32 bits gets a whole number in
    // range: 2.6 becomes 3.
    if (row.number_field(start, 1, 999999, "", i18n::t("Start page number"), 72).changed)
      d.start = static_cast<std::uint32_t>(std::clamp(std::round(start), 1.0, 999999.0));
  });
}

// Returns true in the frame where the button is clicked and opens nothing itself; both forms pass
// the result on to their caller. `kind` only selects which of the draft's two scales the slider
// edits.
bool file_source(ui::Ui& ui, MarksDraft& d, std::uint8_t kind) {
  bool browse = false;
  ui.horizontal([&](ui::Ui& row) {
    browse = row.button(i18n::t("Browse…")).clicked;
    if (d.picked) {
      row.label(d.picked->first);
    } else {
      row.label(i18n::t("No file chosen"));
    }
    // A page can be chosen only when the picked bytes start like a PDF. The field allows 1 to 9999
    // whatever the file's real page count.
    if (picked_pdf(d)) {
      row.label(i18n::t("Page number"));
      whole(row, d.file_page, 1, 9999, i18n::t("Page number"));
    }
  });
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Scale relative to target page"));
    percent(row, kind == kWatermark ? d.wm_scale : d.bg_scale, 5, 100, i18n::t("Scale relative to target page"));
  });
  return browse;
}

bool watermark_form(ui::Ui& ui, MarksDraft& d) {
  bool browse = false;
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Source"));
    if (row.radio(!d.from_file, i18n::t("Text")).clicked) d.from_file = false;
    if (row.radio(d.from_file, i18n::t("File")).clicked) d.from_file = true;
  });
  // Drawn after the radio buttons, so a switch to File shows these rows in the same frame.
  if (d.from_file) browse = file_source(ui, d, kWatermark);
  // The text box is disabled rather than hidden for a file source, and its text stays in the draft
  // for a switch back.
  ui.add_enabled(!d.from_file, [&](ui::Ui& area) {
    area.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Text"));
      row.text_area(row.make_id("wm-text"), d.wm_text, "CONFIDENTIAL", {320, 40}, false);
    });
  });
  ui.horizontal([&](ui::Ui& row) {
    row.add_enabled(!d.from_file, [&](ui::Ui& r) {
      if (r.checkbox(d.fit, i18n::t("Fit to page")).clicked) d.fit = !d.fit;
    });
    // The draft starts without a size; the form's first showing gives it one.
    if (d.wm_size == 0) d.wm_size = 72;
    row.add_enabled(!d.fit, [&](ui::Ui& r) {
      r.label(i18n::t("Size"));
      field(r, d.wm_size, 6, 300, "", i18n::t("Size"), 56);
    });
    colour_button(row, d.wm_color, i18n::t("Watermark colour"));
  });
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Rotation"));
    // The radios and the number field share one value. The exact comparison works because a click
    // stores the same literals; a typed 30 leaves all three unselected, and a typed 45 selects the
    // last.
    if (row.radio(d.wm_rotation == -45, "-45°").clicked) d.wm_rotation = -45;
    if (row.radio(d.wm_rotation == 0, i18n::t("None")).clicked) d.wm_rotation = 0;
    if (row.radio(d.wm_rotation == 45, "45°").clicked) d.wm_rotation = 45;
    field(row, d.wm_rotation, -180, 180, "°", i18n::t("Rotation"), 56);
  });
  opacity_row(ui, d.wm_opacity);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Location"));
    if (row.radio(d.wm_behind, i18n::t("Appear behind page")).clicked) d.wm_behind = true;
    if (row.radio(!d.wm_behind, i18n::t("Appear on top of page")).clicked) d.wm_behind = false;
  });
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Offset from centre"));
    row.label(i18n::t("Horizontal"));
    // Offsets are in points, index 0 across and 1 up: the preview subtracts the vertical one
    // because its y grows downwards.
    field(row, d.wm_offset[0], -20000, 20000, " pt", i18n::t("Horizontal"));
    row.label(i18n::t("Vertical"));
    field(row, d.wm_offset[1], -20000, 20000, " pt", i18n::t("Vertical"));
  });
  return browse;
}

bool background_form(ui::Ui& ui, MarksDraft& d) {
  bool browse = false;
  ui.horizontal([&](ui::Ui& row) {
    // The same from_file flag serves the watermark form, so the two forms share this choice within
    // one draft.
    if (row.radio(!d.from_file, i18n::t("From colour")).clicked) d.from_file = false;
    row.add_enabled(!d.from_file, [&](ui::Ui& r) { colour_button(r, d.bg_color, i18n::t("Background colour")); });
    row.add_space(12);
    if (row.radio(d.from_file, i18n::t("File")).clicked) d.from_file = true;
  });
  if (d.from_file) browse = file_source(ui, d, kBackground);
  opacity_row(ui, d.bg_opacity);
  return browse;
}

// Goes by the first four bytes, not the file's name. No pick, a null buffer or fewer than four
// bytes gives false; the length is tested before the bytes are viewed.
bool picked_pdf(const MarksDraft& d) {
  if (!d.picked || !d.picked->second) return false;
  const std::span<const std::uint8_t> bytes = d.picked->second->span();
  return bytes.size() >= 4 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == "%PDF";
}

// Returns nothing on success and the message to show on failure. The earlier pick is dropped
// first, so after a failure the draft holds no file rather than the old one.
std::optional<std::string> take_picture(MarksDraft& d, const std::filesystem::path& path) {
  d.picked.reset();
  const std::string name = platform::utf8_lossy(path.filename().native());
  const auto unreadable = [&](std::string why) {
    return i18n::fmt(i18n::t("Couldn't read {name}: {e}"), {{"name", platform::excerpt(name)}, {"e", why}});
  };
  std::error_code ec;
  // The size is checked before a byte is read; the read's own limit holds
  // against a file that grew in between.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return unreadable(ec.message());
  // A file of exactly the limit is accepted. The message spells the limit out, so it has to change
  // along with kMaxPicture.
  if (size > kMaxPicture) {
    return i18n::fmt(i18n::t("{path}: the file is larger than 256 MiB"), {{"path", platform::excerpt(name)}});
  }
  auto bytes = platform::read_file_bytes(path, static_cast<std::size_t>(kMaxPicture));
  if (!bytes) return unreadable(bytes.error().display());
  // Keeps the file name without its folder, as the form's label shows it, and moves the bytes into
  // a shared buffer instead of copying them.
  d.picked.emplace(name, cos::SharedBuffer(std::make_shared<cos::Buffer>(std::move(*bytes))));
  return std::nullopt;
}

}  // namespace tavrel::desktop::marks_ui
