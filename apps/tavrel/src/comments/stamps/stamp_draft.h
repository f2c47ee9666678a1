// The user's custom stamps: the working copy of Create Custom Stamp (kept
// for the whole run and not saved), what a chosen source file becomes, the
// list as the settings keep it, and the room's plug-in (the dialog, the
// palette's Custom section, the settings section and the placing of stamps
// on a page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::json {
class Value;
}

namespace tavrel::desktop {

struct RoomContext;
struct CanvasTool;
namespace comments {
struct CustomStamp;
}

namespace stamps_ui {

struct StampDraft {
  std::string name;
  std::string category;
  // The source file's name and contents.
  std::string file;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// All custom stamps together hold at most this many bytes of source data,
// so that the settings document stays readable.
inline constexpr std::size_t kMaxAllStampBytes = 16u << 20;

// The stamps' categories in byte order, each once.
std::vector<std::string> categories(std::span<const comments::CustomStamp> stamps);

// The draft a chosen file starts: named after the file up to its last full
// stop, in the last stamp's category (else "My stamps"); or the status text
// that refuses a file over 4 MB, or one the stamps have no room left for.
std::expected<StampDraft, std::string> start(std::span<const comments::CustomStamp> stamps, std::string file,
                                             std::shared_ptr<const std::vector<std::uint8_t>> bytes);

// OK may be pressed: category and name are not blank.
bool ready(const StampDraft& draft);

// The stamps kept under "custom_stamps", from the JSON text of that value.
// Each entry is an object (or an array of category, name, file, page, data)
// read on its own: one with a key given twice, a wrong type, a negative or
// fractional page, data that is not canonical padded Base64 or holds more
// than 4 MB, or data past 16 MB in all, is left out.
std::vector<comments::CustomStamp> decode(std::string_view text);
// The list as written: one object per stamp, its data in padded Base64.
json::Value encode(std::span<const comments::CustomStamp> stamps);

// The JSON text of the top-level member `key` of an object's text (the last
// one when given twice), and the texts of an array's elements: spans of
// `text`, found without judging the JSON (the reader does that). None, or
// nothing, when `text` is not such an object or array.
std::optional<std::string_view> member_text(std::string_view text, std::string_view key);
std::vector<std::string_view> element_texts(std::string_view text);

// The room's parts: Create Custom Stamp (its body; the confirmation takes
// the draft, trims name and category, adds the stamp from the source's
// first page last to `stamps` and arms `tool` with it), the Custom section
// of the stamp palette, the "custom_stamps" settings key, and the stamp
// tools' placing on a page.
void plug_in(RoomContext cx, std::vector<comments::CustomStamp>& stamps, CanvasTool& tool);

// A chosen source file read (at most 4 MB) and made the draft of an open
// Create Custom Stamp; a refusal goes to the status.
void take_file(RoomContext cx, const std::string& path);

}  // namespace stamps_ui
}  // namespace tavrel::desktop
