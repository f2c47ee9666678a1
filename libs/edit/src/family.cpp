/*
 * Maps a family, bold and italic to a standard font name and reads such names back by prefix and
 * substring; other names keep the default family.
 */
#include "edit/family.h"

#include <string>

#include "platform/text.h"

namespace tavrel::edit::added {

std::string_view base_font(Family family, bool bold, bool italic) {
  return fonts::standard_face_name(fonts::standard_face(family, bold, italic));
}

FamilyStyle from_base(std::string_view name) {
  const std::string text = platform::utf8_lossy(name);
  const std::string_view t = text;
  FamilyStyle style;
  if (t.starts_with("Times")) {
    style.family = Family::Times;
  } else if (t.starts_with("Courier")) {
    style.family = Family::Courier;
  }
  style.bold = t.find("Bold") != std::string_view::npos;
  // Both words count, so Times-Italic and Helvetica-Oblique are each read as italic.
  style.italic = t.find("Italic") != std::string_view::npos || t.find("Oblique") != std::string_view::npos;
  return style;
}

}  // namespace tavrel::edit::added
