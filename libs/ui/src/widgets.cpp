/*
 * Draws the interface's small controls afresh each frame and reports what happened to them. A
 * button measures its label, has measured_button claim the space, sense the pointer and fill the
 * accessibility node, and then paints itself with the tokens stored in the context. The toast and
 * the progress notice float in top-layer areas instead. They are linked through the context's
 * data: progress_notice leaves its height there with the frame number, and toast reads it to sit
 * above, so the notice has to be drawn first in a frame.
 */
#include "ui/widgets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace tavrel::ui::widgets {

// The product mark's PNG (generated from data/tavrel-mark.png).
extern const unsigned char kMarkPng[];
// The array above has no known length here, so this is the only way to find its end.
extern const std::size_t kMarkPngSize;

namespace {

// Where the toast and the progress notice keep what they keep.
constexpr Id kToastArea{0x746f617374};           // "toast"
constexpr Id kNoticeArea{0x6e6f74696365};        // "notice"
constexpr Id kNoticeValue{0x6e6f746963652e76};   // "notice.v"
// Separate from the animated value, as each key holds a value of its own type.
constexpr Id kNoticeHeight{0x6e6f746963652e68};  // "notice.h"

// The notice's height, valid for the frame that drew it only.
struct NoticeHeight {
  // Zero counts as no notice, and the toast then keeps its usual place.
  float height = 0;
  // Compared with the context's current frame, so a height left by a notice that has since gone is
  // ignored.
  std::uint64_t frame = 0;
};

// The toast and the notice stand out by inverting the theme: a dark box with white text in the
// light theme, a near-white box with dark text in the dark one.
constexpr Color32 kInvertedLight = Color32::rgb(0x2A, 0x2A, 0x2F);
constexpr Color32 kInvertedDark = Color32::rgb(0xEC, 0xEC, 0xEF);
constexpr Color32 kInvertedDarkText = Color32::rgb(0x22, 0x22, 0x26);

// A button of a measured label: takes `size`, senses clicks and records
// itself for accessibility as a button labelled with its text.
Response measured_button(Ui& ui, std::string_view label, Vec2 size, std::optional<bool> selected = {}) {
  const Rect rect = ui.allocate_exact_size(size);
  // The id set here is the one callers use again to change the role or add to the node.
  Response r = ui.interact(rect, ui.auto_id(label), Sense::clickable());
  AccessNode& n = ui.ctx().access_node(r.id, Role::Button);
  n.label = std::string(label);
  n.bounds = rect;
  n.disabled = !r.enabled;
  // Stays empty for plain buttons, so that only controls with a selected state, such as tabs,
  // report one.
  n.selected = selected;
  // A disabled button offers no actions, so assistive tools cannot trigger what the pointer
  // cannot.
  if (r.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};
  return r;
}

// The text's top so that a line of `font` is centred on `center_y`.
float centred_top(float center_y, const FontId& font) { return center_y - font.size / 2; }

// The pill shapes of pill_button and icon_pill.
struct PillLook {
  // Already faded for a disabled button, so the label and icon are drawn with it as it is.
  Color32 fg;
};
PillLook paint_pill(Ui& ui, const Response& r, bool primary, std::uint8_t radius) {
  const Tokens t = Tokens::get(ui.ctx());
  Painter p = ui.painter();
  const CornerRadius round = CornerRadius::same(radius);
  // A disabled button is drawn faded and never looks hovered.
  const bool hovered = r.hovered && r.enabled;
  auto shown = [&](Color32 c) {
    // Keeps two fifths of the opacity, so 255 becomes 102. The product is computed as an int and
    // does not overflow the byte.
    if (!r.enabled) c.a = static_cast<std::uint8_t>(c.a * 2 / 5);
    return c;
  };
  // The primary pill is a solid accent shape without an outline, and its text is white in both
  // themes.
  if (primary) {
    p.rect_filled(r.rect, round, shown(hovered ? t.accent_strong : t.accent));
    return {shown(Color32::white())};
  }
  p.rect_filled(r.rect, round, shown(hovered ? t.hover : t.surface));
  // Drawn after the fill, which would otherwise cover it, since the stroke lies inside the
  // rectangle.
  p.rect_stroke_inside(r.rect, round, 1.2f, shown(t.text_muted));
  return {shown(t.text)};
}

}  // namespace

Response pill_button(Ui& ui, std::string_view label, bool primary) {
  const FontId font = theme::medium(12.5f);
  const float w = ui.ctx().text_width(font, label);
  // Leaves 13 at either side of the label: a text 60 wide gives a pill of 86. The radius of 14
  // below is half the height, which makes the ends round, so the two change together.
  const Response r = measured_button(ui, label, {w + 26, 28});
  const PillLook look = paint_pill(ui, r, primary, 14);
  const Vec2 c = r.rect.center();
  ui.painter().text({c.x - w / 2, centred_top(c.y, font)}, font, label, look.fg);
  return r;
}

Response ghost_button_sized(Ui& ui, std::string_view icon, std::string_view label, float height) {
  const FontId font = theme::medium(13);
  const float w = ui.ctx().text_width(font, label);
  // The 38 is made up of 6 before the icon box, 18 for the box, 6 between box and label, and 8
  // after the label. The offsets below have to add up to the same.
  const Response r = measured_button(ui, label, {w + 38, height});
  const Tokens t = Tokens::get(ui.ctx());
  if (r.hovered) ui.painter().rect_filled(r.rect, CornerRadius::same(6), t.hover);
  // Centres the box vertically: in a height of 32 it starts 7 down.
  const Rect box = Rect::from_min_size({r.rect.min.x + 6, r.rect.min.y + (height - 18) / 2}, {18, 18});
  icons::paint(ui, box, icon, 17, t.icon);
  ui.painter().text({r.rect.min.x + 30, centred_top(r.rect.center().y, font)}, font, label, t.text);
  return r;
}

Response icon_pill(Ui& ui, std::string_view icon, std::string_view label, bool primary) {
  const FontId font = theme::medium(12.5f);
  const float w = ui.ctx().text_width(font, label);
  // The 46 is 12 before the icon, 16 for it, a gap of 6 and 12 after the label, which therefore
  // starts at 34. The 7 above the icon centres it in the height of 30.
  const Response r = measured_button(ui, label, {w + 46, 30});
  const PillLook look = paint_pill(ui, r, primary, 15);
  icons::paint(ui, Rect::from_min_size(r.rect.min + Vec2{12, 7}, {16, 16}), icon, 15, look.fg);
  ui.painter().text({r.rect.min.x + 34, centred_top(r.rect.center().y, font)}, font, label, look.fg);
  return r;
}

Response mode_tab(Ui& ui, std::string_view label, bool selected) {
  // Chosen before measuring, because the semibold label is wider; a tab's width can therefore
  // change when it is selected.
  const FontId font = selected ? theme::semibold(13.5f) : theme::medium(13.5f);
  const float w = ui.ctx().text_width(font, label);
  const Response r = measured_button(ui, label, {w + 22, 48}, selected);
  // Asks for the node again under the same id, to make it a tab where measured_button made it a
  // button.
  ui.ctx().access_node(r.id, Role::Tab);
  const Tokens t = Tokens::get(ui.ctx());
  Painter p = ui.painter();
  if (!selected && r.hovered) {
    // The hover ground is inset, so it is 30 high in a tab of 48 and leaves 4 between neighbouring
    // tabs that touch.
    p.rect_filled({r.rect.min + Vec2{2, 9}, r.rect.max - Vec2{2, 9}}, CornerRadius::same(6), t.hover);
  }
  const Vec2 c = r.rect.center();
  p.text({c.x - w / 2, centred_top(c.y, font)}, font, label, selected ? t.text : t.text_muted);
  if (selected) {
    // Insets of 11 are half of the 22 added to the label's width, so the underline is exactly as
    // wide as the label.
    p.rect_filled({{r.rect.min.x + 11, r.rect.max.y - 3}, {r.rect.max.x - 11, r.rect.max.y}}, CornerRadius::same(1),
                  t.text);
  }
  return r;
}

Response menu_item(Ui& ui, std::string_view label, std::string_view shortcut) {
  const Style& st = ui.ctx().style();
  const FontId font = st.text_style(TextStyle::Button);
  const Vec2 pad = st.spacing.button_padding;
  const float label_w = ui.ctx().text_width(font, label);
  const float shortcut_w = shortcut.empty() ? 0 : ui.ctx().text_width(font, shortcut);
  const float min_w = 2 * pad.x + label_w + (shortcut.empty() ? 0 : st.spacing.item_spacing.x + shortcut_w);
  // Entries stretch to the space on offer, which lines their shortcuts up at the right; an entry
  // that needs more takes its own minimum.
  const float width = std::max(min_w, ui.available_rect().width());
  const Response r = measured_button(ui, label, {width, font.size + 2 * pad.y});
  AccessNode& n = ui.ctx().access_node(r.id, Role::MenuItem);
  // Goes in as the description, which keeps the label the bare name of the command.
  if (!shortcut.empty()) n.description = std::string(shortcut);
  // Pressed is tested before hovered, because both are usually true while the button is held over
  // the entry.
  const WidgetVisuals& v = r.is_pointer_button_down_on ? st.visuals.widgets.active
                           : r.hovered                 ? st.visuals.widgets.hovered
                                                       : st.visuals.widgets.inactive;
  Painter p = ui.painter();
  p.rect_filled(r.rect, v.corner_radius, v.weak_bg_fill);
  const float top = centred_top(r.rect.center().y, font);
  // With the style from theme::apply the override is set, so the state's own colour is only used
  // under other styles.
  Color32 fg = st.visuals.override_text_color.value_or(v.fg_stroke.color);
  // A greyed entry is drawn faded.
  if (!r.enabled) fg.a = static_cast<std::uint8_t>(fg.a * 2 / 5);
  p.text({r.rect.min.x + pad.x, top}, font, label, fg);
  if (!shortcut.empty()) {
    p.text({r.rect.max.x - pad.x - shortcut_w, top}, font, shortcut, st.visuals.weak_text_color());
  }
  return r;
}

void section_title(Ui& ui, std::string_view english) {
  ui.add_space(10);
  // Translated first and upper-cased after, since the lookup needs the English text as written.
  // The string has to outlive the letters below, which are views into it.
  const std::string text = i18n::upper_case(i18n::t(english));
  const FontId font = theme::semibold(10.5f);
  constexpr float kLetterSpacing = 0.6f;
  Context& ctx = ui.ctx();
  // Letter by letter, 0.6 apart.
  std::vector<std::pair<std::string_view, float>> letters;
  float width = 0;
  // Steps by whole UTF-8 characters: bytes of the form 10xxxxxx continue the one before, so the
  // two bytes C3 89 make one letter. Cutting between them would give text that cannot be drawn.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    const std::string_view letter = std::string_view(text).substr(start, i - start);
    const float w = ctx.text_width(font, letter);
    letters.emplace_back(letter, w);
    // The gap is counted from the second letter on, so three letters 10 wide make 31.2, and 32 is
    // claimed after rounding up.
    width += w + (letters.size() > 1 ? kLetterSpacing : 0);
  }
  const Rect rect = ui.allocate_exact_size({std::ceil(width), font.size});
  const Color32 color = Tokens::get(ctx).text_faint;
  Painter p = ui.painter();
  float x = rect.min.x;
  for (const auto& [letter, w] : letters) {
    p.text({x, rect.min.y}, font, letter, color);
    x += w + kLetterSpacing;
  }
  // One node carries the whole title, so that it is read as a word and not letter by letter. Its
  // id comes from the English text, whatever the language shown.
  AccessNode& n = ctx.access_node(ui.auto_id(english), Role::Label);
  n.label = text;
  n.bounds = rect;
  ui.add_space(2);
}

void row_text(Ui& ui, float x, float center_y, std::string_view text, const FontId& font, Color32 color,
              float max_width) {
  // A width that is infinite or not a number counts as 0, not as unlimited, and a negative one
  // does too, so callers have to pass a real limit.
  const float limit = std::isfinite(max_width) ? std::max(0.0f, max_width) : 0;
  const std::string shown = ui.ctx().elided(font, text, limit);
  ui.painter().text({x, centred_top(center_y, font)}, font, shown, color);
}

Response tavrel_mark(Ui& ui, float size) {
  static constexpr std::string_view kUri = "bytes://tavrel-mark.png";
  Context& ctx = ui.ctx();
  // The bytes are copied into the context on first use only; later frames find them under the URI.
  if (!ctx.has_bytes(kUri)) {
    ctx.include_bytes(std::string(kUri),
                      std::make_shared<const std::vector<std::uint8_t>>(kMarkPng, kMarkPng + kMarkPngSize));
  }
  const float side = std::isfinite(size) ? std::max(0.0f, size) : 0;
  // The texture is asked for in physical pixels to stay sharp: 20 points at a scale of 1.5 make 30
  // pixels.
  const int px = static_cast<int>(std::lround(side * ctx.input().pixels_per_point));
  TextureHandle texture;
  if (px > 0) {
    // Without a texture, because the size is zero or the image is not to be had, the empty handle
    // goes on and the layout keeps its space.
    if (auto t = ctx.image_texture(kUri, px, px)) texture = *t;
  }
  return ui.image(texture, {side, side}, "Tavrel");
}

// Opens nothing itself: it returns the command of the link clicked in this frame, for the caller
// to run, or nothing. The commands are string literals, so the returned view stays valid.
std::optional<std::string_view> community_links(Ui& ui) {
  std::optional<std::string_view> clicked;
  ui.horizontal_wrapped({8, 8}, ui.layout_right_to_left(), [&](Ui& row) {
    auto link = [&](std::string_view label, std::string_view icon, bool primary, std::string_view address,
                    std::string_view command) {
      const Response r = icon_pill(row, icon, label, primary);
      row.hover_text(r, address);
      if (r.clicked) clicked = command;
    };
    link(i18n::t("Contact us"), "messages-square", true, kContactAddress, "help.contact");
    link(i18n::t("Tavrel web page"), "globe", false, kProductPage, "help.app_page");
    link(i18n::t("Veltrane Labs website"), "external-link", false, kMakerSite, "help.website");
  });
  return clicked;
}

void toast(StatusRecord& app, Context& ctx) {
  if (!app.status) return;
  const double now = ctx.input().time;
  // Zero marks a message not yet shown, and its time starts with the first frame that draws it.
  // Whoever sets a new status has to set this back to 0, or the previous message's time counts on.
  if (app.status_since == 0.0) app.status_since = now;
  if (now - app.status_since > kToastSeconds) {
    app.status.reset();
    return;
  }
  float offset = 28;
  if (app.progress) {
    const auto notice = ctx.data_get<NoticeHeight>(kNoticeHeight);
    // A notice 60 high gives 98: its own 28 from the bottom, its height, and a gap of 10 between
    // the two.
    if (notice && notice->frame == ctx.frame_nr() && notice->height > 0) offset = notice->height + 28 + 10;
  }
  const bool dark = Tokens::get(ctx).dark;
  const Color32 fill = dark ? kInvertedDark : kInvertedLight;
  const Color32 fg = dark ? kInvertedDarkText : Color32::white();
  const Rect content = ctx.content_rect();
  const std::string& message = *app.status;
  // The pivot {0.5, 1} puts the middle of the box's lower edge on this point, so longer messages
  // grow upwards.
  ctx.top_layer_area(kToastArea, {content.center().x, content.max.y - offset}, {0.5f, 1}, [&](Ui& ui) {
    FrameStyle frame;
    frame.inner_margin = {16, 16, 10, 10};
    frame.fill = fill;
    frame.corner_radius = CornerRadius::same(8);
    ui.frame(frame, std::nullopt, [&](Ui& inside) {
      // Keeps 32 free at either side in a narrow window, so 400 wide allows 336, and never lets
      // the limit fall below 1.
      inside.set_max_width(std::clamp(content.width() - 64, 1.0f, 560.0f));
      inside.label_wrapped(message, ctx.style().text_style(TextStyle::Body), fg);
    });
  });
  // Without input nothing else would bring another frame, and the message would stay past its
  // time.
  ctx.request_repaint_after(0.1);
}

// Draws the notice for one frame and returns true in the frame in which Cancel was clicked. It
// only reports the click; stopping the work is up to the caller.
bool progress_notice(Context& ctx, const Progress& progress) {
  const Tokens t = Tokens::get(ctx);
  const Color32 fill = t.dark ? kInvertedDark : kInvertedLight;
  const Color32 fg = t.dark ? kInvertedDarkText : Color32::white();
  // Tested for being finite first, since clamp would let a NaN through to the bar's geometry.
  const float target = std::isfinite(progress.fraction) ? std::clamp(progress.fraction, 0.0f, 1.0f) : 0.0f;
  // Glides towards the target, so the bar does not jump when progress comes in large steps.
  const float shown = ctx.animate_value(kNoticeValue, target, 0.3f);
  const Rect content = ctx.content_rect();
  const double now = ctx.input().time;
  bool cancel = false;
  float height_now = 0;
  ctx.top_layer_area(kNoticeArea, {content.center().x, content.max.y - 28}, {0.5f, 1}, [&](Ui& ui) {
    FrameStyle frame;
    frame.inner_margin = {16, 16, 12, 12};
    frame.fill = fill;
    frame.corner_radius = CornerRadius::same(10);
    const float width = std::clamp(content.width() - 64, 160.0f, 340.0f);
    height_now =
        ui.frame(frame, width, [&](Ui& inside) {
            const FontId text_font = ctx.style().text_style(TextStyle::Body);
            const FontId pct_font = theme::medium(12);
            const FontId cancel_font = theme::medium(12.5f);
            const Vec2 pad = ctx.style().spacing.button_padding;
            const std::string_view cancel_label = i18n::t("Cancel");
            const Vec2 cancel_size{ctx.text_width(cancel_font, cancel_label) + 2 * pad.x, cancel_font.size + 2 * pad.y};
            const float row_h = std::max(text_font.size, pct_font.size);
            // Text row, gap of 6, bar of 6 and, when it can be cancelled, a gap of 4 and the
            // button. With the fonts and padding of theme::apply that is 13 + 6 + 6 + 4 + 22.5 =
            // 51.5. The positions below follow the same sums.
            const float height = row_h + 6 + 6 + (progress.cancellable ? 4 + cancel_size.y : 0);
            const Rect r = inside.allocate_exact_size({width, height});
            Painter p = inside.painter();

            // The text, and the percentage at the right.
            p.text({r.min.x, r.min.y + (row_h - text_font.size) / 2}, text_font, progress.text, fg);
            AccessNode& label = ctx.access_node(inside.auto_id(progress.text), Role::Label);
            label.label = progress.text;
            label.bounds = Rect::from_min_size(r.min, {ctx.text_width(text_font, progress.text), row_h});
            const std::string pct = fmt::format("{:.0f}%", static_cast<double>(shown) * 100);
            const float pct_w = ctx.text_width(pct_font, pct);
            p.text({r.max.x - pct_w, r.min.y + (row_h - pct_font.size) / 2}, pct_font, pct, scaled(fg, 0.7f));

            // The bar: track, fill and its shine.
            const Rect bar{{r.min.x, r.min.y + row_h + 6}, {r.max.x, r.min.y + row_h + 12}};
            const Response bar_r = inside.interact(bar, inside.auto_id("progress"), Sense::hover());
            AccessNode& node = ctx.access_node(bar_r.id, Role::ProgressIndicator);
            node.label = progress.text;
            node.bounds = bar;
            // The number is the real progress, while the text below is the percentage being shown,
            // which trails it during the animation.
            node.numeric_value = static_cast<double>(target) * 100;
            node.min_value = 0;
            node.max_value = 100;
            node.value = pct;
            p.rect_filled(bar, CornerRadius::same(3), scaled(fg, 0.18f));
            const float fill_w = bar.width() * shown;
            // A sliver under half a point is left out, and with it the shine, which moves across
            // the filled part only.
            if (fill_w > 0.5f) {
              const Rect filled{bar.min, {bar.min.x + fill_w, bar.max.y}};
              p.rect_filled(filled, CornerRadius::same(3), t.accent);
              // The shine runs at 160 a second from 48 left of the fill to its right end, then
              // starts over; a fill of 112 makes a pass of 160, one second. The remainder is taken
              // in double, as a float would lose the fractions of a long running time.
              const float offset = static_cast<float>(std::fmod(now * 160, static_cast<double>(fill_w) + 48));
              const float start = filled.min.x - 48 + offset;
              // Needed because the strips start and end outside the filled part.
              p.clipped(filled, [&] {
                const std::uint8_t alphas[] = {26, 56, 26};
                for (int i = 0; i < 3; ++i) {
                  const float x = start + 16 * static_cast<float>(i);
                  p.rect_filled({{x, bar.min.y}, {x + 16, bar.max.y}}, {}, Color32{255, 255, 255, alphas[i]});
                }
              });
            }

            // Cancel, at the right.
            if (progress.cancellable) {
              const Rect button = Rect::from_min_size({r.max.x - cancel_size.x, bar.max.y + 4}, cancel_size);
              const Response b = inside.interact(button, inside.auto_id(cancel_label), Sense::clickable());
              const Vec2 c = button.center();
              // Taking the padding off again gives the label's width, so the text is centred
              // without a second measurement.
              p.text({c.x - (cancel_size.x - 2 * pad.x) / 2, centred_top(c.y, cancel_font)}, cancel_font, cancel_label,
                     fg);
              AccessNode& n = ctx.access_node(b.id, Role::Button);
              n.label = std::string(cancel_label);
              n.bounds = button;
              n.disabled = !b.enabled;
              if (b.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};
              // The only assignment, so a notice that cannot be cancelled returns false.
              cancel = b.clicked;
            }
          }).height();
  });
  // Stored after the area has run, when the height is known, and stamped so that the toast accepts
  // it in this frame alone.
  ctx.data_insert(kNoticeHeight, NoticeHeight{height_now, ctx.frame_nr()});
  // About 30 frames a second, which keeps the shine moving even when neither progress nor input
  // arrives.
  ctx.request_repaint_after(0.033);
  return cancel;
}

}  // namespace tavrel::ui::widgets
