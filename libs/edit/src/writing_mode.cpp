/*
 * Follows a font's Encoding through the CMaps it builds on until one tells the writing mode. A
 * predefined name settles it at once; in a stream the dictionary is asked first, then the body,
 * then the parent CMap. Where nothing states a mode the answer is horizontal, and a broken, cyclic
 * or overlong chain is an error.
 */
#include "writing_mode.h"

#include <set>
#include <string_view>

#include "fonts/metrics.h"

namespace tavrel::edit::text::detail {
namespace {

// At most eight links are followed, and each CMap may decode to at most 8 MiB, so a hostile or
// damaged file can't hold up the caller.
constexpr std::size_t kSteps = 8;
constexpr std::uint64_t kCMapBound = std::uint64_t{8} << 20;

EditError message(const char* text) { return EditError::message(text); }

}  // namespace

// The font metrics read the same chain leniently (a cycle reads as
// horizontal); a move must not shift text it cannot place, so here every
// doubt refuses.
EditResult<bool> vertical_writing(const cos::Document& doc, const cos::Dict& font) {
  const cos::Object* encoding = font.get("Encoding");
  if (!encoding) return false;
  cos::Object current = *encoding;
  std::set<cos::ObjRef> visited;
  for (std::size_t step = 0; step < kSteps; ++step) {
    if (const auto ref = current.as_ref()) {
      // Only references are remembered, since a loop has to come back through one.
      if (!visited.insert(*ref).second) return std::unexpected(message("the text encoding is cyclic"));
    }
    const cos::SharedObject object = doc.resolve(current);
    if (const auto name = object ? object->as_name() : std::nullopt) return fonts::pdf::predefined_vertical(*name);
    const cos::Stream* stream = object ? object->as_stream() : nullptr;
    if (!stream) return std::unexpected(message("the text encoding is invalid"));
    if (stream->dict.contains("WMode")) {
      const auto mode = stream->dict.integer("WMode");
      if (mode == 1) return true;
      // A 0 here doesn't end the search: the body is still read and may state its own mode.
      if (mode != 0) return std::unexpected(message("the text writing mode is invalid"));
    }
    auto data = stream->decoded_within(kCMapBound);
    if (!data) return std::unexpected(message("the text encoding cannot be decoded within its size limit"));
    const fonts::pdf::EncodingCMap cmap =
        fonts::pdf::parse_cmap(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (cmap.wmode) {
      if (*cmap.wmode > 1) return std::unexpected(message("the text writing mode is invalid"));
      return *cmap.wmode == 1;
    }
    // The dictionary's UseCMap wins over the name found in the body, and can be a stream as well
    // as a name.
    if (const cos::Object* used = stream->dict.get("UseCMap")) {
      current = *used;
    } else if (!cmap.use_cmap.empty()) {
      current = cos::Object::name(cmap.use_cmap);
    } else {
      return false;
    }
  }
  return std::unexpected(message("the text encoding is nested too deeply"));
}

}  // namespace tavrel::edit::text::detail
