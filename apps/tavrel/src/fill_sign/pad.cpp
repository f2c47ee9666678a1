// The signature pad: Type, Draw or Image, its previews, and Apply, which
// saves the draft into its slot and arms the slot's tool; and the picture
// import behind "Browse…".
#include <algorithm>
#include <cmath>

#include "app/room_context.h"
#include "fill_sign/fill_sign.h"
#include "platform/files.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::fill_sign {
namespace {

namespace i18n = ui::i18n;

std::string_view what_of(bool initials) { return initials ? i18n::t("initials") : i18n::t("signature"); }

// The English text is the translation key and is looked up before {what} is filled, so translators
// see the whole sentence: "Draw your {what} below." becomes "Draw your initials below."
std::string with_what(std::string_view english, bool initials) {
  return i18n::fmt(i18n::t(english), {{"what", what_of(initials)}});
}

// The white area of every mode, 460 by 150.
ui::Rect pad_area(ui::Ui& ui, const ui::Tokens& colours) {
  const ui::Rect r = ui.allocate_exact_size({kPadWidth, kPadHeight});
  ui.painter().rect_filled(r, ui::CornerRadius::same(6), ui::Color32{255, 255, 255, 255});
  ui.painter().rect_stroke_inside(r, ui::CornerRadius::same(6), 1, colours.border);
  return r;
}

void hint(ui::Ui& ui, std::string_view text, const ui::Tokens& colours) {
  ui.label_wrapped(text, ui.ctx().style().text_style(ui::TextStyle::Body), colours.text_muted);
}

void type_mode(ui::Ui& ui, FillSign& s, const ui::Tokens& colours) {
  SigDraft& d = s.draft;
  const std::string label = with_what("Type your {what}.", d.initials);
  hint(ui, label, colours);
  // The field edits d.text in place, so the limit check needs this copy of the text from before
  // the edit.
  const std::string before = d.text;
  const ui::Response field =
      ui.text_field_with_id(ui.make_id("signature-pad-text"), d.text, i18n::t(d.initials ? "Initials" : "Your name"),
                            kPadWidth, ui.ctx().style().text_style(ui::TextStyle::Body), false);
  if (field.changed) keep_within_limit(d.text, before);
  // Named by the label above it; the hint is what it shows while empty.
  if (ui::AccessNode* node = ui.ctx().find_access_node(field.id)) {
    // The old label has to move to the description before it is overwritten; the other way round
    // both would hold the new one.
    node->description = node->label;
    node->label = label;
  }
  ui.add_space(6);
  const ui::Rect area = pad_area(ui, colours);
  // 920 by 300 is twice the pad's size in each direction. The cache s.pad is shared with the image
  // mode; its key tells which value the texture shows.
  const ui::TextureHandle texture = typed_texture(ui.ctx(), d.text, 920, 300, "typed-signature", s.pad);
  if (texture) ui.painter().image(texture, area.shrink(4), ui::Color32{255, 255, 255, 255});
}

void draw_mode(ui::Ui& ui, SigDraft& d, const ui::Tokens& colours) {
  const std::string label = with_what("Draw your {what} below.", d.initials);
  hint(ui, label, colours);
  const ui::Rect area = pad_area(ui, colours);
  // The white area is only painted, so the drag sensing and the accessibility node have to be
  // added for it by hand.
  const ui::Response r = ui.interact(area, ui.make_id("signature-pad-drawing"), ui::Sense::draggable());
  ui::AccessNode& node = ui.ctx().access_node(r.id, ui::Role::Image);
  node.label = i18n::t("Drawing pad");
  node.description = label;
  node.bounds = area;
  ui::Painter p = ui.painter();
  // A guide to write on, painted before the ink so that strokes cover it; it never enters the
  // draft's strokes.
  p.line({area.min.x + 24, area.max.y - 34}, {area.max.x - 24, area.max.y - 34}, 1, colours.border);
  // A new stroke must exist before extend_stroke adds to it. The frame that starts the drag adds
  // no point of its own.
  if (r.drag_started) begin_stroke(d.strokes);
  const ui::InputState& in = ui.ctx().input();
  // Only a pointer that moved adds a point: a press that never moves leaves
  // its stroke empty.
  if (r.dragged && !r.drag_started && in.pointer_pos && in.pointer_delta != ui::Vec2{}) {
    extend_stroke(d.strokes, *in.pointer_pos, area);
  }
  const ui::Color32 ink{0, 0, 0, 255};
  // The ink never leaves the pad, whatever the draft holds.
  p.clipped(area, [&] {
    for (const auto& stroke : d.strokes) {
      // Starting at 1 joins each point to the one before it, so an empty or one-point stroke draws
      // nothing here.
      for (std::size_t i = 1; i < stroke.size(); ++i)
        p.line(on_pad(stroke[i - 1], area), on_pad(stroke[i], area), 2, ink);
    }
  });
}

void image_mode(ui::Ui& ui, FillSign& s, const ui::Tokens& colours, RoomContext cx) {
  hint(ui, i18n::t("Choose a PNG or JPEG image (up to 4 MiB). Transparency is preserved."), colours);
  if (ui::widgets::ghost_button_sized(ui, "folder", i18n::t("Browse…"), 30).clicked) pick_signature_image(cx);
  const ui::Rect area = pad_area(ui, colours);
  // Until a picture is chosen the pad stays an empty white area.
  if (!s.draft.image) return;
  const ui::TextureHandle texture = image_texture(ui.ctx(), *s.draft.image, s.pad);
  if (!texture) return;
  const ui::Vec2 size{static_cast<float>(s.draft.image->width()), static_cast<float>(s.draft.image->height())};
  ui.painter().image(texture, fitted(size, area.shrink(8)), ui::Color32{255, 255, 255, 255});
}

}  // namespace

void signature_pad(ui::Ui& ui, SigDraft& d) {
  ui.horizontal([&](ui::Ui& row) {
    // Read once for the whole row, so a click changes the highlighted button only from the next
    // frame. The buttons set flags and nothing else: text, strokes and picture stay in the draft
    // when the mode changes.
    const SigDraft::Mode mode = d.mode();
    if (ui::widgets::pill_button(row, i18n::contextual("signature pad", "Type"), mode == SigDraft::Mode::Type)
            .clicked) {
      d.draw = d.picture = false;
    }
    if (ui::widgets::pill_button(row, i18n::t("Draw"), mode == SigDraft::Mode::Draw).clicked) {
      d.draw = true;
      // Image sets `picture` and leaves `draw` as it was, so Draw has to clear `picture` as well
      // as set its own flag.
      d.picture = false;
    }
    if (ui::widgets::pill_button(row, i18n::t("Image"), mode == SigDraft::Mode::Image).clicked) d.picture = true;
  });
}

std::pair<bool, bool> pad_buttons(ui::Ui& ui, SigDraft& d) {
  bool applied = false;
  bool cancelled = false;
  ui.horizontal([&](ui::Ui& row) {
    // Clear comes before the usable() test, so Apply is already judged on the emptied draft in the
    // same frame.
    if (row.button(i18n::t("Clear")).clicked) d.clear();
    row.add_enabled(d.usable(),
                    [&](ui::Ui& on) { applied = ui::widgets::pill_button(on, i18n::t("Apply"), true).clicked; });
    cancelled = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
  });
  return {applied, cancelled};
}

void open_pad(RoomContext cx, bool initials, std::string_view author, bool change) {
  FillSign& s = cx.state<FillSign>();
  const std::optional<SavedSig>& saved = s.slot(initials);
  // Replaces whatever Cancel left in the draft. A change asked for while the slot is empty starts
  // a fresh draft too, and only a fresh one uses `author`.
  s.draft = change && saved ? SigDraft::from_saved(initials, *saved) : SigDraft::fresh(initials, author);
  // Makes the answer of a picker started by an earlier opening stale; see picture_chosen.
  ++s.opening;
  cx.dialog = Dialog{Dialog::Kind::Signature};
}

void apply(RoomContext cx) {
  FillSign& s = cx.state<FillSign>();
  // Takes the draft out and resets it in one step. From here on `initials` must be read from the
  // local draft, as s.draft is back to its defaults.
  SigDraft draft = std::exchange(s.draft, SigDraft{});
  // A draft that yields no value leaves the slot as it was. The slot is filled before the tool is
  // chosen, so the tool finds the value there.
  if (auto saved = SigDraft::saved(draft)) s.slot(draft.initials) = std::move(*saved);
  const CommandOutcome armed = cx.host.execute(draft.initials ? "sign.fill.initials" : "sign.fill.signature");
  // Clears the status before the notice below, which would otherwise be lost.
  cx.status.status.reset();
  // Without a document the tool can't be armed; the value is kept all the same.
  if (armed.kind != CommandOutcome::Kind::Ran) {
    cx.notify(with_what("Your {what} is saved. Open a document to place it.", draft.initials));
  }
}

bool pad_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& colours) {
  FillSign& s = cx.state<FillSign>();
  signature_pad(ui, s.draft);
  ui.add_space(6);
  // The mode is read after the mode row has run, so a click there shows the new mode's body in the
  // same frame.
  switch (s.draft.mode()) {
    case SigDraft::Mode::Type: type_mode(ui, s, colours); break;
    case SigDraft::Mode::Draw: draw_mode(ui, s.draft, colours); break;
    case SigDraft::Mode::Image: image_mode(ui, s, colours, cx); break;
  }
  ui.add_space(10);
  const auto [applied, cancelled] = pad_buttons(ui, s.draft);
  if (applied && s.draft.usable()) {
    apply(cx);
    return true;
  }
  return cancelled;
}

// Each stage can fail with its own text, and the draft is written only after the last one, so a
// failed import keeps the picture it already had.
std::expected<void, std::string> import_picture(SigDraft& draft, const std::filesystem::path& path) {
  auto file = platform::open_regular(path);
  if (!file) return std::unexpected(engine::SignatureImageError::unreadable(file.error().display()).display());
  auto picture = engine::SignatureImage::read(std::move(*file));
  if (!picture) return std::unexpected(picture.error().display());
  auto cleared = picture->remove_white_background(245, 35);
  if (!cleared) return std::unexpected(cleared.error().display());
  draft.image = std::move(*cleared);
  return {};
}

void picture_chosen(RoomContext cx, std::uint64_t opening, bool initials, const std::filesystem::path& path) {
  FillSign& s = cx.state<FillSign>();
  // The counter alone is not enough: Cancel does not change it, so the dialog is checked too. If
  // the picker started at opening 3 and the pad was reopened as 4, the numbers differ and the
  // picture is dropped.
  if (!cx.dialog || cx.dialog->kind != Dialog::Kind::Signature || s.opening != opening ||
      s.draft.initials != initials) {
    return;
  }
  if (auto imported = import_picture(s.draft, path); !imported) {
    cx.notify(std::string(i18n::t("Couldn't import the signature image: ")) + imported.error());
  } else {
    // Success clears an error left by an earlier try. The pad's mode is not touched, even if it
    // was switched while the picker was open.
    cx.status.status.reset();
  }
}

void pick_signature_image(RoomContext cx) {
  const FillSign& s = cx.state<FillSign>();
  Ask request;
  request.kind = ui::file_dialog::Kind::OpenOne;
  request.title = std::string(i18n::t("Choose a signature image"));
  // The filter goes by file extension; whether the content can be read as a picture shows only in
  // import_picture.
  request.filters = {{std::string(i18n::t("Image")), {"png", "jpg", "jpeg"}}};
  cx.ask_one(std::move(request), std::nullopt,
             [opening = s.opening, initials = s.draft.initials](RoomContext later, std::filesystem::path chosen) {
               picture_chosen(later, opening, initials, chosen);
             });
}

}  // namespace tavrel::desktop::fill_sign
