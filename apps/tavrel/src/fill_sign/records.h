// The saved signature and initials of Fill & Sign (drawn, typed or a
// picture), their form in the settings, and the pad's working copy with its
// rules: what the pad may apply and how a drag becomes stroke points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/signature_image.h"
#include "ui/types.h"

#include "json/value.h"

namespace tavrel::desktop::fill_sign {

// Points of the drawing pad: x from its left edge and y up from its bottom
// edge, both divided by the pad's width (so y runs 0..150/460).
using Strokes = std::vector<std::vector<std::array<float, 2>>>;

// The drawing pad, in points.
inline constexpr float kPadWidth = 460;
inline constexpr float kPadHeight = 150;
// The longest typed signature or initials, in characters.
inline constexpr std::size_t kMaxTypedChars = 256;
// The Base64 length of a 4 MiB picture: a longer text is not decoded.
inline constexpr std::size_t kMaxPictureBase64 = (engine::SignatureImage::kMaxFileBytes + 2) / 3 * 4;

namespace saved_sig {
struct Drawn {
  Strokes strokes;
};
struct Typed {
  std::string text;
};
struct Image {
  engine::SignatureImage picture;
};
}  // namespace saved_sig

// A saved signature or initials, in one of its three forms.
struct SavedSig : std::variant<saved_sig::Drawn, saved_sig::Typed, saved_sig::Image> {
  using variant::variant;

  // The same form and content: every coordinate equal (a NaN never is), the
  // same text bytes, or the same file and pixels (a shared buffer is
  // recognised without comparing its bytes) and size.
  static bool eq(const SavedSig& a, const SavedSig& b);

  // {"Drawn": strokes}, {"Typed": text} or {"Image": Base64 of the PNG}.
  json::Value serialize() const;
  // That form read back ("Draw" and "Type" are taken for "Drawn" and
  // "Typed"); a picture's Base64 must be canonical and the picture pass its
  // checks. The error says why not.
  static std::expected<SavedSig, std::string> deserialize(const json::Value& v);
};

// The settings' form of drawn strokes: [[[x, y], …], …].
json::Value strokes_value(const Strokes& strokes);
// Strokes read back; every coordinate must be a finite single-precision number.
std::optional<Strokes> strokes_of(const json::Value& v);

// The four settings keys: "signature" (drawn strokes), "signature_text",
// "signature_image" and "initials" (a serialized value), null when unused.
void write_saved(const std::optional<SavedSig>& signature, const std::optional<SavedSig>& initials, json::Object& doc);
// Each key only when present; a value that does not read leaves the slot.
void read_saved(const json::Object& doc, std::optional<SavedSig>& signature, std::optional<SavedSig>& initials);

// The pad's working copy of a signature or initials.
struct SigDraft {
  Strokes strokes;
  std::string text;
  std::optional<engine::SignatureImage> image;
  // The Draw mode is chosen.
  bool draw = false;
  // The Image mode is chosen; it wins over `draw`. Neither: Type.
  bool picture = false;
  bool initials = false;
  // Opened from a saved value.
  bool editing = false;

  enum class Mode : std::uint8_t { Type, Draw, Image };
  Mode mode() const { return picture ? Mode::Image : draw ? Mode::Draw : Mode::Type; }

  // A fresh draft in Type mode holding the author's name trimmed, or for
  // initials the first character of each of its words.
  static SigDraft fresh(bool initials, std::string_view author);
  // A draft opened from a saved value, in its mode, with `editing` set.
  static SigDraft from_saved(bool initials, const SavedSig& saved);
  // What applying the draft saves: the picture in Image mode (none without
  // one), the strokes in Draw mode, the text trimmed in Type mode.
  static std::optional<SavedSig> saved(const SigDraft& draft);
  // Apply may be pressed: a picture; a stroke of two points or more; a text
  // not blank and at most 256 characters.
  bool usable() const;
  // Clear: no strokes, no text, no picture, whatever the mode.
  void clear();
};

// The first character of each word, their case kept ("Émile Zola": "ÉZ").
std::string initials_of(std::string_view name);
// Characters (code points) of UTF-8 text.
std::size_t char_count(std::string_view text);
// The text field's limit: an edit that takes the text past 256 characters
// is undone, while a longer text that only got shorter is kept.
void keep_within_limit(std::string& text, const std::string& before);

// A drag on the pad (`pad` its rectangle on the screen): a new empty
// stroke, and a pointer position clamped into the pad and added to the
// last stroke unless it lies within 0.002 pad units (|dx| + |dy|) of that
// stroke's last point.
void begin_stroke(Strokes& strokes);
void extend_stroke(Strokes& strokes, ui::Vec2 pointer, ui::Rect pad);
// A drawing that reaches outside the pad ([0, 1] across, [0, 150 / 460]
// up) scaled down evenly and moved to lie inside it, centred; one that fits
// stays as it is.
void fit_to_pad(Strokes& strokes);
// A pad point on the screen.
ui::Vec2 on_pad(const std::array<float, 2>& point, ui::Rect pad);

}  // namespace tavrel::desktop::fill_sign
