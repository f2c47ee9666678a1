// The notice bar at the top of a tab's canvas: the one thing that matters
// most about the document (its signatures, its security, its XFA or other
// form, its repair), chosen afresh every frame; and the organiser's page
// gaps, their buttons and the outline of files dragged over it.
#include <algorithm>
#include <any>
#include <cmath>
#include <limits>

#include "canvas/area/canvas.h"
#include "engine/signatures.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::canvas {
namespace {

namespace i18n = ui::i18n;

constexpr ui::Color32 kCertified{20, 115, 230, 255};
constexpr ui::Color32 kInvalid{215, 55, 63, 255};
constexpr ui::Color32 kProblems{230, 134, 25, 255};
constexpr ui::Color32 kValid{45, 157, 120, 255};
// Below this width the message stays on one line and is cut short.
constexpr float kWrapWidth = 120;
// The bar's row, the icon's slot and the least line height of its text.
constexpr float kBarRow = 28;
constexpr float kIconSlot = 16;
constexpr float kMinLine = 16;

// Without a colour, `notice_bar` paints the icon in the theme's strong accent. The button flags
// keep their defaults here; the caller sets the ones its notice needs.
Notice notice(std::string text, std::string_view icon, std::optional<ui::Color32> color = {}) {
  Notice n;
  n.text = std::move(text);
  n.icon = std::string(icon);
  n.color = color;
  return n;
}

// Fields that are not signed yet are left out, so a document with nothing but empty signature
// fields gets no signature bar and the other notices have their turn.
std::optional<Notice> signature_notice(const NoticeFacts& facts) {
  std::vector<const NoticeFacts::Signature*> counted;
  for (const auto& s : facts.signatures) {
    if (s.is_signed) counted.push_back(&s);
  }
  if (counted.empty()) return std::nullopt;
  using Status = NoticeFacts::Status;
  std::optional<Notice> out;
  // Only the first certification is looked at. One that is not valid falls through to the tests
  // below, where its status counts like that of any other signature.
  const auto certified = std::ranges::find_if(counted, [](const auto* s) { return s->certification; });
  if (certified != counted.end() && (*certified)->status == Status::Valid) {
    std::string by;
    if (const auto& signer = (*certified)->signer) {
      by = signer->display_name;
      if (signer->organization) by += ", " + *signer->organization;
      by += ", certificate issued by ";
      by += signer->issuer_cn ? *signer->issuer_cn : std::string(i18n::t("an unknown issuer"));
      by += ".";
    }
    out = notice(i18n::fmt(i18n::t("Certified by {by}"), {{"by", by}}), "badge-check", kCertified);
  } else if (std::ranges::any_of(counted, [](const auto* s) { return s->status == Status::Invalid; })) {
    // Tested before the wider "not Valid" case, which an invalid signature would match too and
    // then be reported as a mere problem.
    out = notice(std::string(i18n::t("At least one signature is invalid.")), "circle-x", kInvalid);
  } else if (std::ranges::any_of(counted, [](const auto* s) { return s->status != Status::Valid; })) {
    out = notice(std::string(i18n::t("At least one signature has problems.")), "triangle-alert", kProblems);
  } else {
    out = notice(std::string(i18n::t("Signed and all signatures are valid.")), "circle-check", kValid);
  }
  // Makes `notice_bar` offer the signature panel in place of Dismiss.
  out->signature_bar = true;
  return out;
}

}  // namespace

// Gives one state for each listed signature, in the same order, unsigned ones included;
// `signature_notice` filters them. A document without a signature list gives an empty result.
std::vector<SignatureState> signature_states(const engine::Document& doc) {
  std::vector<SignatureState> out;
  if (!doc.signatures) return out;
  for (const engine::SignatureInfo& s : *doc.signatures) {
    SignatureState state{s.is_signed};
    // The pointer form of `any_cast` gives null instead of throwing when the details are empty or
    // of another type; the state then keeps its defaults apart from `is_signed`.
    if (const auto* info = std::any_cast<sign::pdf::SignatureInfo>(&s.details)) {
      state.certification = info->certified;
      // The status is carried over by number, so the two enums must keep matching values;
      // reordering one of them alone would change which notice appears.
      state.status = static_cast<SignatureState::Status>(info->status);
      if (info->signer) {
        SignatureState::Signer signer{*info->signer, std::nullopt, std::nullopt};
        // Without a certificate the organisation and the issuer stay unset, and the certified
        // notice then speaks of an unknown issuer.
        if (info->certificate) {
          signer.organization = info->certificate->subject.organization();
          signer.issuer_cn = info->certificate->issuer.common_name();
        }
        state.signer = std::move(signer);
      }
    }
    out.push_back(std::move(state));
  }
  return out;
}

NoticeFacts notice_facts(const engine::Document& doc, std::vector<SignatureState> signatures) {
  NoticeFacts facts;
  facts.signatures = std::move(signatures);
  // The optional has three states: unset leaves the default, true means dynamic and false means
  // static, so testing it for a value alone would not tell the two forms apart.
  if (doc.info.xfa) facts.xfa = *doc.info.xfa ? NoticeFacts::Xfa::Dynamic : NoticeFacts::Xfa::Static;
  if (doc.xfa_layout)
    facts.xfa_layout = NoticeFacts::XfaLayout{doc.xfa_layout->pages, doc.xfa_layout->fields, doc.xfa_layout->warnings};
  facts.security = doc.security_summary();
  facts.repaired = !doc.repair_log().empty();
  // One entry for each field, push buttons included, because `choose_notice` uses both the kinds
  // and their number.
  for (const inspect::Field& f : doc.info.fields) facts.field_kinds.push_back(f.kind);
  return facts;
}

// The first match wins, so the order of the tests is the ranking. The signature notice is asked
// for before `notices_hidden` is read, which keeps it on screen after another notice was
// dismissed.
std::optional<Notice> choose_notice(const NoticeFacts& facts, bool notices_hidden) {
  if (auto signed_bar = signature_notice(facts)) return signed_bar;
  if (notices_hidden) return std::nullopt;
  // Shown only when the bit of value 8 is clear and neither `owner` nor `unrestricted` is set:
  // permissions of 4 pass this test for the bar, 12 do not.
  if (facts.security && (facts.security->permissions & 8) == 0 && !facts.security->owner &&
      !facts.security->unrestricted) {
    Notice n =
        notice(std::string(i18n::t("This document is secured. Some changes are restricted by its security settings.")),
               "lock");
    n.security_button = true;
    return n;
  }
  // Has to come before the test for a dynamic form: a document with both would otherwise be told
  // that it can't be displayed.
  if (const auto& layout = facts.xfa_layout) {
    std::string text = i18n::fmt(i18n::t("Dynamic XFA form laid out from its template: {pages}, {fields}."),
                                 {{"pages", i18n::trn(layout->pages, "{n} page", "{n} pages")},
                                  {"fields", i18n::trn(layout->fields, "{n} field", "{n} fields")}});
    if (!layout->notes.empty()) {
      text += ' ';
      // The notes run together as one sentence: "a" and "b" add "a; b." after the space.
      for (std::size_t i = 0; i < layout->notes.size(); ++i) text += (i > 0 ? "; " : "") + layout->notes[i];
      text += '.';
    }
    Notice n = notice(std::move(text), "text-cursor-input");
    n.field_button = true;
    return n;
  }
  if (facts.xfa == NoticeFacts::Xfa::Dynamic) {
    return notice(std::string(i18n::t("This is a dynamic XFA form, which Tavrel can't display yet. What you see is the "
                                      "file's placeholder page.")),
                  "triangle-alert");
  }
  if (facts.xfa == NoticeFacts::Xfa::Static) {
    Notice n = notice(
        std::string(
            i18n::t("XFA form: its fields and its XFA data are kept in step, so other viewers show what you fill in.")),
        "text-cursor-input");
    n.field_button = true;
    return n;
  }
  const bool any_field = !facts.field_kinds.empty();
  if (std::ranges::any_of(facts.field_kinds,
                          [](inspect::FieldKind k) { return k != inspect::FieldKind::PushButton; })) {
    // A form of push buttons alone doesn't get here, but once another kind is present they are
    // counted too: 3 text fields and 1 push button read as 4.
    Notice n = notice(i18n::fmt(i18n::t("This document contains {n} interactive form fields."),
                                {{"n", std::to_string(facts.field_kinds.size())}}),
                      "text-cursor-input");
    n.field_button = true;
    return n;
  }
  if (facts.repaired) {
    Notice n =
        notice(std::string(i18n::t("This file was damaged and has been repaired. Saving keeps the repaired version.")),
               "bandage");
    // Fields can still be present here when all of them are push buttons; the Details button is
    // then left out.
    n.details_button = !any_field;
    return n;
  }
  if (!facts.note.empty()) return notice(facts.note, "triangle-alert");
  return std::nullopt;
}

// Presses are noted while the bar is drawn and carried out afterwards, so the bar shows one state
// for the whole frame. The result tells whether the signature panel was asked for, which is left
// to the caller; the other buttons are handled here.
bool notice_bar(DocView& view, ViewDefaults& defaults, std::optional<Dialog>& dialog, ui::Ui& ui, const Notice& n) {
  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  ui::FrameStyle style;
  style.inner_margin = ui::Margin::symmetric(14, 7);
  style.fill = tokens.accent_tint;
  const ui::Rect available = ui.available_rect();
  bool dismiss = false;
  bool highlight = false;
  bool security = false;
  bool details = false;
  bool signatures = false;
  const bool highlighted = view.highlight_fields;
  // The 28 points are the frame's two side margins of 14, so content and margins together fill the
  // width: 600 available leaves 572.
  ui.frame(style, available.width() - 28, [&](ui::Ui& bar) {
    ui::Context& ctx = bar.ctx();
    const ui::Rect inner = bar.available_rect();
    const float spacing = ctx.style().spacing.item_spacing.x;
    // The buttons from the right; the message takes what they leave.
    float buttons_left = inner.max.x + spacing;
    // Besides passing on the click it records the left edge of the leftmost button. A button that
    // bypasses it would be overlapped by the message.
    const auto pressed = [&](const ui::Response& r) {
      buttons_left = std::min(buttons_left, r.rect.min.x);
      return r.clicked;
    };
    bar.horizontal_right_to_left([&](ui::Ui& row) {
      if (n.signature_bar) {
        signatures = pressed(ui::widgets::pill_button(row, i18n::t("Signature panel"), false));
      } else {
        // The row runs from right to left, so the button added first sits at the outer edge.
        dismiss = pressed(ui::icons::button(row, "x", 22, false, i18n::t("Dismiss")));
        if (n.field_button) {
          highlight = pressed(ui::widgets::pill_button(
              row, highlighted ? i18n::t("Hide field highlights") : i18n::t("Highlight fields"), highlighted));
        }
        if (n.security_button) {
          security = pressed(ui::widgets::pill_button(row, i18n::t("Security settings"), false));
        } else if (n.details_button) {
          details = pressed(ui::widgets::pill_button(row, i18n::t("Details"), false));
        }
      }
      // The row is at least this high.
      row.allocate_exact_size({0, kBarRow});
    });

    const ui::FontId font = ctx.style().text_style(ui::TextStyle::Body);
    const float line = std::max(ctx.text_size(font, "Ag").y, kMinLine);
    // One line of text sits in the middle of the bar.
    const float drop = std::max(std::round((kBarRow - line) / 2 * 32) / 32, 0.0f);
    // One spacing stays free before the buttons. With the bar starting at 14, the leftmost button
    // at 500 and a spacing of 8, the message gets 478 points and its text 478 - 16 - 8 = 454.
    const float message_width = std::max(buttons_left - spacing - inner.min.x, 0.0f);
    const float text_width = message_width - kIconSlot - spacing;
    const bool wraps = text_width >= kWrapWidth;
    // The wrapped form serves only to measure the height; the label below wraps `n.text` itself.
    // Both must use the same font and width, or the bar's height won't match the text.
    const std::string shown =
        wraps ? ctx.wrap_text(font, n.text, text_width) : ellipsized(ctx, n.text, font, std::max(text_width, 0.0f));
    const float height = std::max(kBarRow, drop + ctx.text_size(font, shown).y);
    // The row has already claimed its 28 points, so only the excess is added: a drop of 5.5 and 51
    // points of text make 56.5 and claim 28.5 more.
    if (height > kBarRow) bar.allocate_exact_size({0, height - kBarRow});
    // Starts again at the top of the bar, so the message lies beside the buttons and not under
    // their row.
    const ui::Rect area = ui::Rect::from_min_size(inner.min, {message_width, height});
    bar.child(bar.make_id("notice-message"), area, [&](ui::Ui& message) {
      const ui::Rect icon = ui::Rect::from_min_size(area.min + ui::Vec2{0, drop}, {kIconSlot, line});
      ui::icons::paint(message, ui::Rect::from_center_size(icon.center(), {16, 16}), n.icon, 16,
                       n.color.value_or(tokens.accent_strong));
      message.child(message.make_id("text"), ui::Rect{{icon.max.x + spacing, icon.min.y}, {area.max.x, area.max.y}},
                    [&](ui::Ui& label) {
                      if (wraps) {
                        label.label_wrapped(n.text, font, tokens.text);
                      } else {
                        label.label_in(shown, font, tokens.text);
                      }
                    });
    });
  });
  if (dismiss) view.notices_hidden = true;
  if (highlight) {
    view.highlight_fields = !view.highlight_fields;
    // Saved with the settings.
    defaults.highlight_fields = view.highlight_fields;
  }
  if (security) dialog = Dialog::properties(PropertiesTab::Security);
  if (details) dialog = Dialog::properties(PropertiesTab::Advanced);
  return signatures;
}

// Text that fits comes back unchanged; otherwise its end is cut until the rest fits with the
// ellipsis. If nothing fits, as at width 0, the ellipsis stands alone, even though it is wider
// than asked.
std::string ellipsized(ui::Context& ctx, std::string_view text, const ui::FontId& font, float width) {
  if (ctx.text_size(font, text).x <= width) return std::string(text);
  std::string cut(text);
  while (!cut.empty()) {
    // Back to the start of the last UTF-8 character.
    do cut.pop_back();
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
    if (ctx.text_size(font, cut + "…").x <= width) break;
  }
  return cut + "…";
}

// Finds the cell nearest to the point, then the gap on the nearer side of it. Gap g lies before
// page g, so the result can be one more than the last page's index. Without cells there is no gap.
std::optional<std::size_t> drop_gap(std::span<const std::pair<std::size_t, ui::Rect>> cells, float x, float y) {
  std::optional<std::size_t> best;
  float best_distance = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const ui::Rect& r = cells[i].second;
    // A cell with inverted edges keeps the infinite distance, so it loses to a cell with a finite
    // one.
    float d = std::numeric_limits<float>::infinity();
    if (!(r.min.x > r.max.x || r.min.y > r.max.y)) {
      // An axis adds nothing while the point is within the cell's extent on it, so a point inside
      // has distance 0. At 30 points to the side and 40 below, d is 900 + 1600 = 2500; the square
      // root isn't needed for comparing.
      const float dx = x < r.min.x ? r.min.x - x : (x > r.max.x ? x - r.max.x : 0);
      const float dy = y < r.min.y ? r.min.y - y : (y > r.max.y ? y - r.max.y : 0);
      d = dx * dx + dy * dy;
    }
    // The earlier cell wins a tie; a NaN distance never wins.
    if (!best || d < best_distance) {
      if (best && !(d < best_distance)) continue;
      best = i;
      best_distance = d;
    }
  }
  if (!best) return std::nullopt;
  const auto& [page, r] = cells[*best];
  // For page 4 in a cell from x 100 to 200, x = 149 gives gap 4 and x = 150 gives gap 5.
  return x < (r.min.x + r.max.x) / 2 ? page : page + 1;
}

namespace {

constexpr float kGapButtonSide = 22;
constexpr float kGapButtonRadius = 9;

// A plus sign of 1.5-point strokes 8 points across.
void plus_sign(ui::Painter& p, ui::Vec2 c, ui::Color32 color) {
  p.line({c.x - 4, c.y}, {c.x + 4, c.y}, 1.5f, color);
  p.line({c.x, c.y - 4}, {c.x, c.y + 4}, 1.5f, color);
}

}  // namespace

bool gap_button(ui::Ui& ui, std::size_t gap, float x, float y, float height, std::string_view tooltip,
                const ui::Tokens& tokens) {
  // The gap's number is part of the id, so buttons drawn in the same `ui` don't share their
  // interaction.
  const ui::Id id = ui.make_id("gap-button").with(static_cast<std::uint64_t>(gap));
  const ui::Rect square = ui::Rect::from_center_size({x, y}, {kGapButtonSide, kGapButtonSide});
  const ui::Rect clip = ui.clip_rect();
  // Cut to the visible region, so a part scrolled out of sight can't take clicks.
  const ui::Rect hit{{std::max(square.min.x, clip.min.x), std::max(square.min.y, clip.min.y)},
                     {std::min(square.max.x, clip.max.x), std::min(square.max.y, clip.max.y)}};
  const ui::Response r = ui.interact(hit, id, ui::Sense::clickable());
  // The button is painted by hand, so its role, label and bounds must be given to the
  // accessibility tree here.
  ui::AccessNode& node = ui.ctx().access_node(id, ui::Role::Button);
  node.label = std::string(tooltip);
  node.bounds = r.rect;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};

  ui::Painter p = ui.painter();
  const ui::Vec2 c{x, y};
  if (r.hovered) {
    // The line marking the gap is drawn first, so that the disc and its plus sign cover its
    // middle.
    p.line({x, y - height / 2}, {x, y + height / 2}, 3, tokens.accent);
    p.circle_filled(c, kGapButtonRadius + 0.5f, tokens.accent);
    plus_sign(p, c, ui::Color32::white());
  } else {
    // A 1-point outline centred on the circle's edge.
    p.circle_filled(c, kGapButtonRadius + 0.5f, tokens.border);
    p.circle_filled(c, kGapButtonRadius - 0.5f, tokens.surface);
    plus_sign(p, c, tokens.text_muted);
  }
  ui.hover_text(r, tooltip);
  return r.clicked;
}

void file_drop_feedback(ui::Ui& ui, DocView& view, std::span<const std::pair<std::size_t, ui::Rect>> cells,
                        ui::Rect area, bool may_organise, bool grid_drag, const ui::Tokens& tokens) {
  const ui::InputState& in = ui.ctx().input();
  const auto pointer = in.pointer_pos;
  const bool over = pointer && area.contains(*pointer);
  // Set before the early return below, so the target is refreshed or cleared on every call, even
  // when no files hover.
  view.drop_target = over && may_organise && !grid_drag ? drop_gap(cells, pointer->x, pointer->y) : std::nullopt;
  if (in.hovered_files.empty() || !may_organise) return;
  ui::Painter p = ui.painter();
  p.rect_stroke_inside(area.shrink(2), ui::CornerRadius::same(6), 2, tokens.accent);
  if (view.drop_target && !cells.empty()) {
    const std::size_t gap = *view.drop_target;
    // Looked up by page number, not by position in `cells`. The gap after the last page has no
    // cell of its own: with pages 0 to 4, gap 5 is drawn at the right edge of the last cell.
    const auto before = std::ranges::find(cells, gap, &std::pair<std::size_t, ui::Rect>::first);
    if (before != cells.end()) {
      const ui::Rect& r = before->second;
      p.line({r.min.x + 3, r.min.y + 10}, {r.min.x + 3, r.max.y - 10}, 3, tokens.accent);
    } else {
      const ui::Rect& r = cells.back().second;
      p.line({r.max.x - 3, r.min.y + 10}, {r.max.x - 3, r.max.y - 10}, 3, tokens.accent);
    }
  }
  // The outline appears wherever the files hover, the badge only with the pointer inside the area,
  // set off by 16 points so that it isn't under the pointer.
  if (over) {
    const ui::Vec2 badge = *pointer + ui::Vec2{16, 16};
    p.circle_filled(badge, kGapButtonRadius, tokens.accent);
    plus_sign(p, badge, ui::Color32::white());
  }
}

}  // namespace tavrel::desktop::canvas
